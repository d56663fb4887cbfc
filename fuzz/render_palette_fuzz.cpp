// The glow palette's stored record (from the offline display-list file):
// a used count, then that many 32-bit entries.
#include "core/io/archive.h"
#include "platform/psp/render/render_palette.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Reads the input bytes; past their end it yields zeros and sets Error, as
// the file readers do.
class FPaletteInputReader : public FArchive
{
public:
    FPaletteInputReader(const uint8_t* InData, size_t InSize) : Data(InData), Size(InSize) { Loading = 1; }
    void Serialize(void* Out, s32 Length) override
    {
        for (s32 I = 0; I < Length; ++I)
        {
            static_cast<u8*>(Out)[I] = At < Size ? Data[At] : 0;
            if (At++ >= Size) Error = 1;
        }
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FPaletteInputReader Reader(Data, Size);
    PSPRenderPalette Palette;
    Palette.Reset();
    Palette.Load(Reader);
    if (Palette.FreeIndex < 0 || Palette.FreeIndex > 255 || Palette.Entries[0] != 0) __builtin_trap();
    return 0;
}
