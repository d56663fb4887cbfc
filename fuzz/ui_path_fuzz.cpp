// Fuzz target: names that scene and font files carry resolve against a base
// path (climbing with "..\"), compare with other names and get a file kind;
// the game's file system then confines the result to the UI data folder.
// Input: base text, a 0 byte, the name, a 0 byte, a text to compare with.
#include "core/tests/support/memory_file_manager.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/pyrel/files/ui_file_system.h"

#include <cstdint>
#include <string>

namespace
{
// The UI runtime allocates through the engine allocator: serve it from the C library.
FCLibraryAllocator GPathAllocator;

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
    GAllocator = &GPathAllocator;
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

    // What is confined stays inside the folder: no step climbs and no device.
    const std::string Confined = ConfineToUiDataFolder(Text.CStr());
    if (!Confined.empty() &&
        (Confined.rfind(kUiDataFolder, 0) != 0 || Confined.find(':') != std::string::npos ||
         Confined.find("\\..\\", 1) != std::string::npos ||
         (Confined.size() >= 3 && Confined.compare(Confined.size() - 3, 3, "\\..") == 0)))
        __builtin_trap();
    return 0;
}
