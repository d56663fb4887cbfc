// The game's file system of the UI runtime: scene and font files are read
// through the engine's file manager, confined to the UI data folder
// "..\DataPSP\pyrel\". Paths are the runtime's own text paths. It makes no
// writers: nothing the game runs writes a UI file.
// Costs: opening a file copies and normalises its path once.
#pragma once

#include "ui/pyrel/files/ui_file_system.h"

#include <string>

class FArchive;

// The folder every UI file lives in; LoadUiScene puts it before scene names.
inline constexpr const char* kUiDataFolder = "..\\DataPSP\\pyrel\\";

// The path inside the UI data folder that Text names, with '\' separators
// and "." and ".." steps resolved; empty when Text does not start with the
// folder (either separator, any letter case), climbs out of it, names a
// device (':') or names the folder itself.
std::string ConfineToUiDataFolder(const char* Text);

// Reads one file through the engine's file manager.
class EngineFileReader final : public pyrel::UiFile
{
public:
    ~EngineFileReader() override { Close(); }
    // Non-zero when the file is open: false without a file manager, for a
    // path outside the UI data folder and when the engine cannot open it
    // (quietly: the runtime reports the failed load itself).
    s32 Open(pyrel::UiPathBase& Path) override;
    void Close() override;
    // Nothing when closed or Count is 0; never past the end of the file.
    s32 Read(void* Buffer, u32 Count) override;
    // 0 while closed.
    s32 GetSize() override;

    FArchive* Reader = nullptr;
};

class GameFileSystem final : public pyrel::UiFileSystem
{
public:
    pyrel::UiFile* CreateFile(s32 Kind) override;
    pyrel::UiPathBase* CreatePath(s32 Kind) override;
};
