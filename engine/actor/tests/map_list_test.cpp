// The campaign map table: its rows, the accessors, the name search, the
// language codes and the save paths (made under a temporary "ms0:").
#include "engine/actor/map_list.h"

#include "core/base/runtime_helpers.h"
#include "core/io/file_manager_psp.h"
#include "core/object/utility_classes.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/test_support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The globals outlive a test, so the fixture rebuilds them before and clears them after. Allocator
// is a member: it is constructed before SetUp runs and destroyed after TearDown, so the table is
// built and released while it exists.
class MapListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the build, so that the count, the built mark and the current row seen by
        // a test come from this call and not from the test before.
        GMapList.Empty();
        GMapListBuilt = 0;
        GMapListCurrent = 0;
        FMapList::BuildCampaignTable();
    }
    void TearDown() override
    {
        // The rows have to be released here. Once TearDown returns, the fixture's members go, and
        // the allocator with them.
        GMapList.Empty();
        GMapListBuilt = GCampaignMapCount = GMapListCurrent = 0;
    }
    ScopedCLibraryAllocator Allocator;
};

TEST_F(MapListTest, TheBuiltTable)
{
    // 36 rows take the indices 0 to 35. The end marker is a row like the others, so it counts here
    // and is the last index.
    EXPECT_EQ(GMapList.Num(), 36);
    EXPECT_EQ(GCampaignMapCount, 36);
    EXPECT_EQ(GMapListBuilt, 1);
    EXPECT_EQ(FMapList::GetLastIndex(), 35);
    EXPECT_STREQ(FMapList::GetMapNameByIndex(35), "EndOfGame");
    EXPECT_STREQ(FMapList::GetMapNameByIndex(0), "LvS00A1_Menu");
    EXPECT_STREQ(FMapList::GetMapNameByIndex(16), "LvS04C_Ketrane");
    EXPECT_STREQ(FMapList::GetMapNameByIndex(17), "LvS05A2_Dunmarr");

    // Chapter starts, and chapters that never go down.
    std::string Starts;
    // Collects the indices of the flagged rows into one string, so a single comparison shows a
    // missing or extra flag. Row 0 skips the chapter comparison because it has no row before it.
    for (s32 i = 0; i < GMapList.Num(); i++)
    {
        if (FMapList::IsFlaggedByIndex(i)) Starts += std::to_string(i) + " ";
        EXPECT_STREQ(GMapList[i].Label, "") << i;
        if (i)
        {
            EXPECT_GE(FMapList::GetChapterByIndex(i), FMapList::GetChapterByIndex(i - 1)) << i;
        }
    }
    // A flag is not the same as a change of chapter: rows 0 and 1 are both flagged and both in
    // chapter 0.
    EXPECT_EQ(Starts, "0 1 7 11 17 22 28 32 35 ");
    EXPECT_EQ(FMapList::GetChapterByIndex(1), 0);
    EXPECT_EQ(FMapList::GetChapterByIndex(34), 6);
    EXPECT_EQ(FMapList::GetChapterByIndex(35), 7);

    // Outside the table.
    for (s32 Index : {36, 100, -1})
    {
        // Chapter 0 is also a real chapter, so the chapter alone does not tell a caller that the
        // index was bad; the null name does. 36 is the first index past the end.
        EXPECT_EQ(FMapList::GetChapterByIndex(Index), 0) << Index;
        EXPECT_EQ(FMapList::GetMapNameByIndex(Index), nullptr) << Index;
        EXPECT_FALSE(FMapList::IsFlaggedByIndex(Index)) << Index;
    }
}

// The chapter is that of the current row, not of the one returned: from row 34 the next map is the
// end marker of chapter 7, yet the chapter is still 6. Asking for the next name does not move the
// current index.
TEST_F(MapListTest, NextMapWrapsAfterTheEndMarker)
{
    struct FCase
    {
        s32 Current;
        const char* Next;
        s32 Chapter;
    };
    for (const FCase& Case : {FCase{0, "LvS02A1_Orbalis", 0}, FCase{10, "LvS04A1_Ketrane", 1},
                              FCase{34, "EndOfGame", 6}, FCase{35, "LvS00A1_Menu", 7}})
    {
        GMapListCurrent = Case.Current;
        EXPECT_STREQ(FMapList::GetNextMapName(), Case.Next) << Case.Current;
        EXPECT_EQ(FMapList::GetCurrentChapter(), Case.Chapter) << Case.Current;
        EXPECT_EQ(FMapList::GetCurrentIndex(), Case.Current);
    }
}

// This search ignores case and drops what follows the first dot, then wants the whole name: one
// letter less or more misses. A miss gives 0, which is also the menu's row, so callers cannot tell
// the two apart.
TEST_F(MapListTest, NameSearch)
{
    struct FCase
    {
        const char* Name;
        s32 Index;
    };
    const FCase Cases[] = {
        {"lvs03a1_vennic.vnt", 7},
        {"LVS00A1_MENU", 0},
        {"lvs00a1_menu.vnt", 0},
        {"EndOfGame", 35},
        {"LvS03A1_Venni", 0},
        {"LvS03A1_Vennic2", 0},
        {"Nowhere.vnt", 0},
        {"", 0},
        {".vnt", 0},
        {"LvS09C1_Pellmar.a.b", 34},
        {nullptr, 0},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(FMapList::FindIndexByName(Case.Name), Case.Index) << (Case.Name ? Case.Name : "null");
        // 12 is no case's answer, so a miss is seen to write 0 rather than leave the old row in
        // place.
        GMapListCurrent = 12;
        FMapList::SetCurrentByName(Case.Name);
        EXPECT_EQ(GMapListCurrent, Case.Index) << (Case.Name ? Case.Name : "null");
    }
    // A long name is compared, not copied into a fixed buffer.
    const std::string Long(5000, 'x');
    EXPECT_EQ(FMapList::FindIndexByName(Long.c_str()), 0);
}

// Unlike FindIndexByName, this one minds case and reports a miss as -1. Four characters are cut
// when ".vnt" occurs anywhere in the name: "LvS03A1_Vennic.vntX" becomes "LvS03A1_Vennic.", which
// matches no row.
TEST_F(MapListTest, CampaignIndexSearch)
{
    struct FCase
    {
        const char* Name;
        s32 Index;
    };
    const FCase Cases[] = {
        {"LvS00A1_Menu.vnt", 0},
        {"LvS00A1_Menu.vnt?won", -1}, // cut to "LvS00A1_Menu.vnt"
        {"LvS00A1_Menu", 0},
        {"lvs00a1_menu", -1}, // case counts
        {"LvS03A1_Vennic.vnt", 7},
        {"LvS03A1_Vennic.vntX", -1}, // the last four characters go, not the match
        {"EndOfGame", 35},           // every row, the end marker too
        {"Nowhere", -1},
        {".vnt", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const FCase& Case : Cases)
        EXPECT_EQ(FMapList::FindCampaignIndex(Case.Name), Case.Index) << (Case.Name ? Case.Name : "null");
}

TEST_F(MapListTest, CampaignProgress)
{
    // The last index is the divisor and the fraction is dropped: 17 * 100 / 35 is 48.57, so 48.
    // Dividing by the 36 rows would give 47, and row 35 would not reach 100.
    EXPECT_EQ(FMapList::GetCampaignProgress(17), 48);
    EXPECT_EQ(FMapList::GetCampaignProgress(0), 0);
    EXPECT_EQ(FMapList::GetCampaignProgress(35), 100);
    EXPECT_EQ(FMapList::GetCampaignProgress(7), 20);
}

// Case is ignored. Unknown, short, empty and null suffixes share code 1 with "int", so the result
// does not show that a suffix was unknown.
TEST(LanguageCode, Suffixes)
{
    struct FCase
    {
        const char* Suffix;
        s32 Code;
    };
    for (const FCase& Case :
         {FCase{"int", 1}, FCase{"FRA", 4}, FCase{"fra", 4}, FCase{"Deu", 3}, FCase{"esp", 5},
          FCase{"ITA", 6}, FCase{"jpn", 1}, FCase{"", 1}, FCase{"fr", 1}, FCase{nullptr, 1}})
        EXPECT_EQ(GetLanguageCode(Case.Suffix), Case.Code) << (Case.Suffix ? Case.Suffix : "null");
}

class SavePathTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("SavePathTests", 1));
        System = new (Package, FName::FromText("TestSystem", 1)) USystem;
        // The old globals are kept and put back in TearDown before the base class shuts down,
        // because the system object and Log do not outlive this test.
        SavedSystem = GSys;
        GSys = System;
        SavedLog = GLogDevice;
        GLogDevice = &Log;
    }
    void TearDown() override
    {
        GSys = SavedSystem;
        GLogDevice = SavedLog;
        ObjectSystemTest::TearDown();
    }
    bool IsFolder(const std::string& Path)
    {
        SceIoStat Stat;
        // Stat is not initialised, so its mode may be read only after the call has succeeded; the
        // order of the two conditions ensures that.
        return sceIoGetstat(Path.c_str(), &Stat) >= 0 && (Stat.st_mode & FIO_S_IFMT) == FIO_S_IFDIR;
    }

    // Order matters: Main refers to Files, so it is declared after it and destroyed before it.
    host::ScopedFileRoot Root;
    FFileManagerPSP Files;
    ScopedMainFileManager Main{Files};
    USystem* System = nullptr;
    USystem* SavedSystem = nullptr;
    FCapturingOutput Log;
    FOutputDevice* SavedLog = nullptr;
};

TEST_F(SavePathTest, EmptySavePathGivesARootedName)
{
    FString Out;
    EXPECT_TRUE(MakeQuickSavePath(Out));
    EXPECT_STREQ(*Out, "/QuickSave.sav");
    EXPECT_TRUE(MakeTempSavePath(Out));
    EXPECT_STREQ(*Out, "/TempSave.sav");
    // Without a system object the path is built as if the save folder were empty.
    GSys = nullptr;
    EXPECT_TRUE(MakeQuickSavePath(Out));
    EXPECT_STREQ(*Out, "/QuickSave.sav");
}

TEST_F(SavePathTest, TheSaveFolderIsMade)
{
    // Putting a file there creates the parent folder, which leaves just SAVES to be made.
    Root.Put("ms0/PSP/keep.txt", "x");
    System->SavePath = "ms0:/PSP/SAVES";
    FString Out;
    EXPECT_TRUE(MakeQuickSavePath(Out));
    EXPECT_STREQ(*Out, "ms0:/PSP/SAVES/QuickSave.sav");
    EXPECT_TRUE(IsFolder("ms0:/PSP/SAVES"));
    // A folder that exists already is fine.
    EXPECT_TRUE(MakeTempSavePath(Out));
    EXPECT_STREQ(*Out, "ms0:/PSP/SAVES/TempSave.sav");
    EXPECT_TRUE(Log.Lines.empty());

    // A long save folder makes a long path, not an overrun.
    const std::string Long = "ms0:/PSP/" + std::string(300, 'L');
    System->SavePath = Long.c_str();
    // The result is not checked, as many host file systems refuse a 300-character folder name; the
    // path text has to be whole either way.
    MakeQuickSavePath(Out);
    EXPECT_EQ(std::string(*Out), Long + "/QuickSave.sav");
}

TEST_F(SavePathTest, AFolderThatCannotBeMadeIsReported)
{
    System->SavePath = "ms0:/Missing/Parent";
    FString Out;
    EXPECT_FALSE(MakeQuickSavePath(Out));
    // The path is filled in although the call fails, so a caller has to look at the result and not
    // at Out.
    EXPECT_STREQ(*Out, "ms0:/Missing/Parent/QuickSave.sav");
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("could not be made"), std::string::npos);
}

TEST_F(SavePathTest, ParentComponentsAreRefused)
{
    for (const char* Path : {"ms0:/../outside", "ms0:/PSP/..", "..\\x", ".."})
    {
        System->SavePath = Path;
        // Starts with text so that the refusal is seen to clear it, in contrast to a folder that
        // could not be made, where the path stays.
        FString Out("old");
        EXPECT_FALSE(MakeQuickSavePath(Out)) << Path;
        EXPECT_EQ(Out.Len(), 0) << Path;
    }
    EXPECT_FALSE(IsFolder("ms0:/../outside"));
    // Dots inside a name are not a parent component.
    System->SavePath = "ms0:/PSP..SAVE";
    FString Out;
    EXPECT_TRUE(MakeQuickSavePath(Out));
    EXPECT_STREQ(*Out, "ms0:/PSP..SAVE/QuickSave.sav");
}
} // namespace
