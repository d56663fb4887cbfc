/*
 * Turns a path supplied by the runtime into one inside the UI data folder and reads that file
 * through the engine's file manager. Open sends the path text through ConfineToUiDataFolder, and
 * only a non-empty result reaches the file manager. The archive it gets back is held in Reader,
 * which Read and GetSize work on and Close deletes.
 */
#include "ui/menus/runtime_bindings/game_file_system.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/text/output_device.h"

#include <cctype>
#include <vector>

using namespace pyrel;

namespace
{
bool IsSeparator(char C)
{
    return C == '\\' || C == '/';
}
} // namespace

// Example: "../datapsp/pyrel/a/./b/../c" passes the prefix test, then the steps go a, b, b
// removed, c, and the result is "..\DataPSP\pyrel\a\c".
std::string ConfineToUiDataFolder(const char* Text)
{
    if (!Text) return {};
    const char* Folder = kUiDataFolder;
    const char* At = Text;
    // A Text shorter than the folder fails at its own terminator, which matches no folder
    // character, so At never runs past the end.
    for (; *Folder; ++Folder, ++At)
    {
        const bool Match = IsSeparator(*Folder) ? IsSeparator(*At)
                                                : std::tolower(static_cast<unsigned char>(*At)) ==
                                                      std::tolower(static_cast<unsigned char>(*Folder));
        if (!Match) return {};
    }
    // Scene files name other files relatively: resolve the steps and refuse
    // any that leaves the folder.
    std::vector<std::string> Steps;
    std::string Step;
    for (;; ++At)
    {
        if (*At && !IsSeparator(*At))
        {
            if (*At == ':') return {};
            Step += *At;
            continue;
        }
        if (Step == "..")
        {
            // A ".." with nothing left to remove is refused at once, even if later steps would
            // lead back into the folder.
            if (Steps.empty()) return {};
            Steps.pop_back();
        }
        else if (!Step.empty() && Step != ".")
            Steps.push_back(Step);
        Step.clear();
        // The terminator is tested only here, after the step it ends was handled, so a last name
        // without a separator still counts.
        if (!*At) break;
    }
    if (Steps.empty()) return {};
    std::string Confined = kUiDataFolder;
    for (size_t I = 0; I < Steps.size(); ++I)
    {
        if (I) Confined += '\\';
        Confined += Steps[I];
    }
    return Confined;
}

s32 EngineFileReader::Open(UiPathBase& Path)
{
    // Closing first frees the archive of an earlier Open and leaves the reader closed on each
    // failing return below.
    Close();
    if (!GFileManagerMain) return 0;
    UiString Text;
    Path.GetText(Text);
    const std::string Confined = ConfineToUiDataFolder(Text.CStr());
    if (Confined.empty()) return 0;
    Reader = GFileManagerMain->CreateFileReader(Confined.c_str(), 0, GSilentDevice);
    return Reader != nullptr;
}

void EngineFileReader::Close()
{
    delete Reader;
    Reader = nullptr;
}

s32 EngineFileReader::Read(void* Buffer, u32 Count)
{
    if (!Reader || Count == 0) return 0;
    // The runtime reads up to what it asks; the archive must not be asked for
    // bytes past its end.
    const s32 Remaining = Reader->RemainingBytes();
    // Example: 100 bytes asked with 30 left reads 30 and returns 30; the next call returns 0.
    if (Remaining >= 0 && Count > u32(Remaining)) Count = u32(Remaining);
    if (Count == 0) return 0;
    Reader->Serialize(Buffer, s32(Count));
    return s32(Count);
}

s32 EngineFileReader::GetSize()
{
    return Reader ? Reader->TotalSize() : 0;
}

UiFile* GameFileSystem::CreateFile(s32 Kind)
{
    (void)Kind;
    return new EngineFileReader;
}

UiPathBase* GameFileSystem::CreatePath(s32 Kind)
{
    (void)Kind;
    return new UiPath;
}
