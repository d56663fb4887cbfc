// Fuzz target: names that scene and font files carry resolve against a base
// path (climbing with "..\"), compare with other names and get a file kind.
// Input: base text, a 0 byte, the name, a 0 byte, a text to compare with.
#include "core/tests/support/memory_file_manager.h"
#include "ui/pyrel/ui_file_system.h"

#include <cstdint>
#include <string>

namespace
{
// The UI runtime allocates through the engine allocator: serve it from the C library.
FCLibraryAllocator GLibraryAllocator;

std::string NextText(const uint8_t*& Data, const uint8_t* End)
{
    std::string Text;
    while (Data < End && *Data)
        Text.push_back(char(*Data++));
    if (Data < End) ++Data;
    return Text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    GAllocator = &GLibraryAllocator;
    const uint8_t* End = Data + Size;
    const std::string Base = NextText(Data, End);
    const std::string Name = NextText(Data, End);
    const std::string Other = NextText(Data, End);

    pyrel::UiPath BasePath, Path;
    BasePath.Set(Base.c_str());
    Path.SetRelative(BasePath, Name.c_str());
    Path.GetKind();
    Path.Equals(Other.c_str());
    Path.SetRelative(Path, Name.c_str());
    pyrel::UiString Text;
    Path.GetText(Text);
    return 0;
}
