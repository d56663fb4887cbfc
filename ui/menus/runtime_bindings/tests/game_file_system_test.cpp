// The UI file system over the engine's file manager: paths confined to the
// UI data folder, quiet failures, reads bounded by the file.
#include "core/tests/support/memory_file_manager.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/pyrel/tests/support/ui_fakes.h"

#include <gtest/gtest.h>

using namespace pyrel;

namespace
{
// Tests how UI file paths are confined to one data folder and how files are then read through the
// engine's file manager. ConfineToUiDataFolder is checked as a plain string function;
// EngineFileReader is then opened on an in-memory manager, which must be installed as the main one
// before Open. A failed open leaves a reader that reports size 0, reads nothing and raises no UI
// error.
TEST(UiDataFolder, PathsAreConfinedToTheFolder)
{
    // The folder prefix matches whatever its case or slashes and comes back in one spelling. In
    // fonts\..\.\a.tga the ".." cancels fonts and the "." drops out, leaving a.tga; a\..\..\b.pyb
    // climbs one level above the folder and is refused.
    const struct
    {
        const char* Path;
        const char* Confined; // "" refused
    } Cases[] = {
        {"..\\DataPSP\\pyrel\\hv_common.pyb", "..\\DataPSP\\pyrel\\hv_common.pyb"},
        {"../datapsp/PYREL/fonts/menu.pyf", "..\\DataPSP\\pyrel\\fonts\\menu.pyf"},
        {"..\\DataPSP\\pyrel\\fonts\\..\\.\\a.tga", "..\\DataPSP\\pyrel\\a.tga"},
        {"..\\DataPSP\\pyrel\\\\a.pyb", "..\\DataPSP\\pyrel\\a.pyb"},
        {"..\\DataPSP\\pyrel\\..\\System\\Default.ini", ""},
        {"..\\DataPSP\\pyrel\\a\\..\\..\\b.pyb", ""},
        {"..\\DataPSP\\pyrel\\", ""},
        {"..\\DataPSP\\pyrel", ""},
        {"..\\DataPSP\\pyrelx\\a.pyb", ""},
        {"hv_common.pyb", ""},
        {"disc0:/DataPSP/pyrel/a.pyb", ""},
        {"..\\DataPSP\\pyrel\\ms0:\\a.pyb", ""},
        {"\\DataPSP\\pyrel\\a.pyb", ""},
        {"", ""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ConfineToUiDataFolder(Case.Path), Case.Confined) << Case.Path;
    EXPECT_EQ(ConfineToUiDataFolder(nullptr), "");
}

class EngineFileTest : public test::UiTest
{
protected:
    s32 Open(const char* Text)
    {
        UiPath Path;
        Path.Set(Text);
        return Reader.Open(Path);
    }

    // Declared before Reader, so it is destroyed after it.
    FMemoryFileManager Files;
    EngineFileReader Reader;
};

TEST_F(EngineFileTest, ReadsAFileOfTheFolderUpToItsEnd)
{
    ScopedMainFileManager Installed(Files);
    Files.Files["..\\DataPSP\\pyrel\\a.pyb"] = {1, 2, 3, 4, 5};
    // The file is stored without the sub\.. detour, so this opens only if the path is reduced
    // before the lookup.
    ASSERT_TRUE(Open("..\\DataPSP\\pyrel\\sub\\..\\a.pyb"));
    EXPECT_EQ(Reader.GetSize(), 5);
    u8 Buffer[8] = {};
    EXPECT_EQ(Reader.Read(Buffer, 0), 0);
    EXPECT_EQ(Reader.Read(Buffer, 3), 3);
    EXPECT_EQ(Buffer[2], 3);
    // Three of the five bytes are consumed, so a request for 8 returns the remaining 2, written
    // from the buffer's start.
    EXPECT_EQ(Reader.Read(Buffer, 8), 2);
    EXPECT_EQ(Buffer[1], 5);
    EXPECT_EQ(Reader.Read(Buffer, 8), 0);
    Reader.Close();
    EXPECT_EQ(Reader.Reader, nullptr);
    EXPECT_EQ(Reader.GetSize(), 0);
}

TEST_F(EngineFileTest, MissingFilesPathsOutsideAndNoFileManagerFailQuietly)
{
    ScopedMainFileManager Installed(Files);
    // This file does exist, so its failed open below comes from the confinement and not from a
    // missing file.
    Files.Files["..\\DataPSP\\System\\secret.ini"] = {1};
    for (const char* Path : {"..\\DataPSP\\pyrel\\missing.pyb", "..\\DataPSP\\pyrel\\..\\System\\secret.ini"})
    {
        EXPECT_FALSE(Open(Path)) << Path;
        EXPECT_EQ(Reader.GetSize(), 0);
        u8 Byte = 7;
        EXPECT_EQ(Reader.Read(&Byte, 1), 0);
        EXPECT_EQ(Byte, 7);
    }
    {
        FFileManager* Saved = GFileManagerMain;
        GFileManagerMain = nullptr;
        // The file is present, so only the null manager can make this open fail.
        Files.Files["..\\DataPSP\\pyrel\\a.pyb"] = {1};
        EXPECT_FALSE(Open("..\\DataPSP\\pyrel\\a.pyb"));
        GFileManagerMain = Saved;
    }
    EXPECT_FALSE(Errors.Raised());
}

TEST_F(EngineFileTest, TheFileSystemMakesReadersAndPathsButNoWriters)
{
    GameFileSystem System;
    UiFile* File = System.CreateFile(UIFILE_Scene);
    EXPECT_NE(dynamic_cast<EngineFileReader*>(File), nullptr);
    delete File;
    UiPathBase* Path = System.CreatePath(UIFILE_Font);
    ASSERT_NE(Path, nullptr);
    UiString Text;
    Path->GetText(Text);
    EXPECT_STREQ(Text.CStr(), "");
    delete Path;
    // No file of the working folder (or anywhere) can be made through it.
    EXPECT_EQ(System.CreateWriteFile(), nullptr);
    EXPECT_EQ(System.CreateSpare(), nullptr);
}
} // namespace
