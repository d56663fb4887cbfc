// The offline display-list archive (".dsl"): the input is the whole file,
// loaded as a start-up does (pools in volatile memory, the video image in
// its window, every fixup applied), then the set is dropped again.
#include "core/base/launcher_services.h"
#include "core/tests/support/memory_file_manager.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static FMemoryFileManager Files;
    Files.Files["Fuzz.dsl"] = std::vector<u8>(Data, Data + Size);
    FFuzzCore Core;
    // The glow palette lived on the previous input's heap.
    PSPRenderPaletteInstance = nullptr;
    qelVolatileRelease();
    PSPRenderOfflineDisplayList::SetFileManager(&Files);
    PSPRenderOfflineDisplayList::SetFileName("Fuzz.dsl");
    FuzzGuarded([] { PSPRenderOfflineDisplayList::GenerateSingletonFromArchive(); });
    PSPRenderOfflineDisplayList::DestroySingleton();
    qelVolatileRelease();
    return 0;
}
