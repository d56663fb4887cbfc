// The save-data manager over the host's dialog: set-up, list save and load
// of the profile record, result classification, refused starts, the detail
// text and the UTF-8 conversion.
#include "platform/psp/tests/support/save_data_fixture.h"

#include "core/tests/support/fatal_check.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/launcher_callbacks.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <sys/statvfs.h>

namespace
{

FUserConfig Profile(const char* Name)
{
    FUserConfig C;
    WriteProfileDefaults(C);
    std::snprintf(C.ProfileName, sizeof(C.ProfileName), "%s", Name);
    return C;
}

TEST_F(SaveDataTest, SetupKeepsTwelveCharactersOfTheProductAndNamesTheSlots)
{
    FPSPSaveDataManager* M = FPSPSaveDataManager::Get();
    M->Setup("ABCDEFGHIJKLMNOPQRST", "Title", "x");
    EXPECT_STREQ(M->GameName, "ABCDEFGHIJKL");
    EXPECT_EQ(M->Status, SAVEDATA_Ready);
    EXPECT_STREQ(M->FileName, "DATA.BIN");
    EXPECT_STREQ(M->SaveNameList[0], "0int");
    EXPECT_STREQ(M->SaveNameList[4], "4int");
    EXPECT_STREQ(M->SaveNameList[5], "");
    EXPECT_EQ(M->ButtonSwap, 1); // English confirms with cross
    host::SetSystemLanguage(PSP_SYSTEMPARAM_LANGUAGE_JAPANESE);
    M->Setup("A", "T", "x");
    EXPECT_EQ(M->ButtonSwap, 0);
}

TEST_F(SaveDataTest, ListSaveOnAnEmptySlotStoresTheRecordAndNamesTheSlot)
{
    FUserConfig C = Profile("Ayla");
    C.ContinueMap = 5;
    host::ChooseSavedataEntry(2);
    ASSERT_EQ(Manager->ListSave(C), 1);
    EXPECT_EQ(Manager->Status, SAVEDATA_Running);
    EXPECT_EQ(Pump(), SAVEDATA_Success);
    EXPECT_STREQ(C.UserID, "2int");
    const std::string Bytes = Stored("2int");
    ASSERT_EQ(Bytes.size(), kUserConfigSize);
    FUserConfig Back;
    ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Bytes.data()), u32(Bytes.size()), Back));
    EXPECT_STREQ(Back.ProfileName, "Ayla");
    EXPECT_EQ(Back.ContinueMap, 5);
    EXPECT_EQ(Manager->Params.sfoParam.parentalLevel, 1);
    EXPECT_STREQ(Manager->SaveDataTitle, "Ayla");

    // Loaded back from the slot the player picks.
    FUserConfig Loaded = Profile("");
    ASSERT_EQ(Manager->ListLoad(Loaded), 1);
    EXPECT_EQ(Pump(), SAVEDATA_Success);
    EXPECT_STREQ(Loaded.ProfileName, "Ayla");
    EXPECT_STREQ(Loaded.UserID, "2int");
}

TEST_F(SaveDataTest, LoadingAnEmptySlotGivesNoDataAndStillNamesIt)
{
    FUserConfig C = Profile("P");
    host::ChooseSavedataEntry(3);
    ASSERT_EQ(Manager->ListLoad(C), 1);
    EXPECT_EQ(Pump(), SAVEDATA_NoData);
    EXPECT_STREQ(C.UserID, "3int");
    EXPECT_STREQ(C.ProfileName, "P") << "the profile stays as it was";

    host::ScriptSavedataOutcome(int32_t(0x80110306));
    host::ChooseSavedataEntry(1);
    ASSERT_EQ(Manager->ListLoad(C), 1);
    EXPECT_EQ(Pump(), SAVEDATA_NoData);
    EXPECT_STREQ(C.UserID, "1int");
}

TEST_F(SaveDataTest, ADamagedProfileIsReportedAndNothingOfItApplies)
{
    FUserConfig Good = Profile("Stored");
    Good.ContinueMap = 3;
    Good.bLoaded = Good.bActive = 1;
    u8 Bytes[kUserConfigSize];
    WriteUserConfig(Good, Bytes);
    const std::string Whole(reinterpret_cast<const char*>(Bytes), kUserConfigSize);
    const auto Word = [&](u32 Offset, u32 Value)
    {
        std::string Out = Whole;
        for (u32 i = 0; i < 4; i++)
            Out[Offset + i] = char(Value >> (8 * i));
        return Out;
    };
    const auto Byte = [&](u32 Offset, char Value)
    {
        std::string Out = Whole;
        Out[Offset] = Value;
        return Out;
    };
    std::string Unterminated = Whole;
    std::memset(Unterminated.data() + 0x2C, 'A', 10);
    // The first 64 bytes zeroed: no name, volumes and brightness 0, every
    // field in range; only the check tells it.
    std::string Wiped = Whole;
    std::memset(Wiped.data(), 0, 64);
    // A record of an earlier build (no check) with a field out of range.
    std::string OldOutOfRange = Word(0x18, 101);
    OldOutOfRange[0x8A] = OldOutOfRange[0x8B] = 0;
    const struct
    {
        const char* What;
        std::string Stored;
    } Cases[] = {
        {"first 64 bytes wiped", Wiped},
        {"a wrong check", Byte(0x8A, char(Whole[0x8A] ^ 1))},
        {"unchecked, a volume out of range", OldOutOfRange},
        {"cut short", Whole.substr(0, 76)},
        {"empty", std::string()},
        {"longer", Whole + "xx"},
        {"difficulty", Word(0x0C, 805306369)},
        {"music volume", Word(0x18, 101)},
        {"brightness", Word(0x20, u32(-1))},
        {"loaded flag", Word(0x00, 2)},
        {"continue map", Word(0x94, 9999)},
        {"replay map", Word(0x90, u32(-7))},
        {"team synergy", Word(0x8C, 0x80000000u)},
        {"spare bytes", Byte(0x8A, 1)},
        {"unterminated name", Unterminated},
    };
    for (const auto& Case : Cases)
    {
        Files->Put("ms0/HALV00001/0int/DATA.BIN", Case.Stored);
        FUserConfig C = Profile("Keep");
        C.iMusicVol = 40;
        ASSERT_EQ(Manager->ListLoad(C), 1);
        EXPECT_EQ(Pump(), SAVEDATA_Damaged) << Case.What;
        EXPECT_STREQ(C.ProfileName, "Keep") << Case.What;
        EXPECT_EQ(C.iMusicVol, 40) << Case.What;
        EXPECT_EQ(C.Difficulty, 1) << Case.What;
    }
    // The record as written loads, and so does one of an earlier build,
    // written without the check (its two bytes zero).
    std::string Unchecked = Whole;
    Unchecked[0x8A] = Unchecked[0x8B] = 0;
    for (const std::string& Stored : {Whole, Unchecked})
    {
        Files->Put("ms0/HALV00001/0int/DATA.BIN", Stored);
        FUserConfig C = Profile("Keep");
        ASSERT_EQ(Manager->ListLoad(C), 1);
        EXPECT_EQ(Pump(), SAVEDATA_Success);
        EXPECT_STREQ(C.ProfileName, "Stored");
        EXPECT_EQ(C.ContinueMap, 3);
        EXPECT_EQ(C.Padding[0] | C.Padding[1], 0) << "the check stays in the file";
    }
}

// A load that cannot read its save (no data, or a damaged record) leads to
// the delete list: it opens on that save, never on the first (intact) one; a
// delete list opened otherwise starts on the first row.
TEST_F(SaveDataTest, TheDeleteListAfterAnUnreadLoadOpensOnThatSave)
{
    const struct
    {
        const char* What;
        bool Missing; // else a record cut short
        s32 LoadStatus;
    } Cases[] = {{"its data gone, its texts left", true, SAVEDATA_NoData},
                 {"its data cut short", false, SAVEDATA_Damaged}};
    for (const auto& Case : Cases)
    {
        std::filesystem::remove_all(Files->Path() + "/ms0/HALV00001");
        for (s32 Slot = 0; Slot < 3; Slot++)
        {
            FUserConfig C = Profile("P");
            host::ChooseSavedataEntry(Slot);
            ASSERT_EQ(Manager->ListSave(C), 1);
            ASSERT_EQ(Pump(), SAVEDATA_Success);
        }
        const std::string Data = Files->Path() + "/ms0/HALV00001/1int/DATA.BIN";
        if (Case.Missing)
            std::filesystem::remove(Data);
        else
            std::filesystem::resize_file(Data, 76);
        FUserConfig Loaded = Profile("L");
        host::ChooseSavedataEntry(1);
        ASSERT_EQ(Manager->ListLoad(Loaded), 1);
        EXPECT_EQ(Pump(), Case.LoadStatus) << Case.What;

        host::ChooseSavedataEntry(kSavedataFocusedEntry);
        ASSERT_EQ(Manager->ListDelete(), 1);
        EXPECT_EQ(Pump(), SAVEDATA_Success) << Case.What;
        EXPECT_FALSE(std::filesystem::exists(Files->Path() + "/ms0/HALV00001/1int")) << Case.What;
        EXPECT_EQ(Stored("0int").size(), kUserConfigSize) << Case.What;
        EXPECT_EQ(Stored("2int").size(), kUserConfigSize) << Case.What;
        ASSERT_EQ(Manager->ListDelete(), 1);
        EXPECT_EQ(Pump(), SAVEDATA_Success) << Case.What;
        EXPECT_FALSE(std::filesystem::exists(Files->Path() + "/ms0/HALV00001/0int")) << Case.What;
    }
}

TEST_F(SaveDataTest, TheSaveListOffersNewDataFirstAndAsksBeforeReplacing)
{
    const auto Save = [&](const char* Name)
    {
        FUserConfig C = Profile(Name);
        EXPECT_EQ(Manager->ListSave(C), 1);
        const s32 Status = Pump();
        return std::make_pair(Status, std::string(C.UserID));
    };
    // The focused entry is "new data": each new profile takes the next free
    // slot and none is overwritten.
    EXPECT_EQ(Save("First"), std::make_pair(s32(SAVEDATA_Success), std::string("0int")));
    EXPECT_EQ(Save("Second"), std::make_pair(s32(SAVEDATA_Success), std::string("1int")));
    EXPECT_EQ(host::SavedataReplaceQuestions(), 0);
    EXPECT_NE(Stored("0int").find("First"), std::string::npos);

    // Picking an existing save asks; "no" keeps it and ends as cancelled.
    host::ChooseSavedataEntry(0);
    EXPECT_EQ(Save("Third").first, SAVEDATA_Cancelled);
    EXPECT_EQ(host::SavedataReplaceQuestions(), 1);
    EXPECT_NE(Stored("0int").find("First"), std::string::npos);
    host::AnswerSavedataReplace(true);
    EXPECT_EQ(Save("Third"), std::make_pair(s32(SAVEDATA_Success), std::string("0int")));
    EXPECT_NE(Stored("0int").find("Third"), std::string::npos);

    // With every slot taken the list has no new entry: the focus is on the
    // first save, which asks.
    host::ChooseSavedataEntry(kSavedataFocusedEntry);
    host::AnswerSavedataReplace(false);
    for (const char* Name : {"C", "D", "E"})
        EXPECT_EQ(Save(Name).first, SAVEDATA_Success);
    EXPECT_EQ(Stored("4int").size(), kUserConfigSize);
    EXPECT_EQ(Save("Sixth").first, SAVEDATA_Cancelled);
    EXPECT_EQ(host::SavedataReplaceQuestions(), 3);
    EXPECT_NE(Stored("0int").find("Third"), std::string::npos);
}

// A save away from the list goes back into the slot the profile was loaded
// from, after the size query every save makes first: the query leaves the
// slot's name alone, and the changed record lands in that slot's file.
TEST_F(SaveDataTest, AProfileSavedAfterTheSizeQueryKeepsItsSlot)
{
    FUserConfig C = Profile("Ayla");
    host::ChooseSavedataEntry(2);
    ASSERT_EQ(Manager->ListSave(C), 1);
    ASSERT_EQ(Pump(), SAVEDATA_Success);
    ASSERT_STREQ(C.UserID, "2int");

    ASSERT_EQ(Manager->QuerySizes(), 1);
    ASSERT_EQ(Pump(), SAVEDATA_Success);
    EXPECT_STREQ(C.UserID, "2int");
    C.iBrightness = 30;
    ASSERT_EQ(Manager->Save(C), 1);
    ASSERT_EQ(Pump(), SAVEDATA_Success);
    FUserConfig Back;
    const std::string Bytes = Stored("2int");
    ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Bytes.data()), u32(Bytes.size()), Back));
    EXPECT_EQ(Back.iBrightness, 30);
}

TEST_F(SaveDataTest, TheSizeQueryReportsTheStickFoldersFreeSpace)
{
    ASSERT_EQ(Manager->QuerySizes(), 1);
    EXPECT_EQ(Pump(), SAVEDATA_Success);
    struct statvfs Info = {};
    ASSERT_EQ(statvfs(Files->Path().c_str(), &Info), 0); // the stick's folder is made by a first save
    const s64 Free = s64(Info.f_bavail) * s64(Info.f_frsize);
    const s64 Reported = s64(Manager->MsFreeInfo.clusterSize) * Manager->MsFreeInfo.freeClusters;
    EXPECT_EQ(Manager->MsFreeInfo.clusterSize, s32(Info.f_frsize));
    // Another program may write meanwhile: within a megabyte.
    EXPECT_LT(std::llabs(Reported - std::min<s64>(Free, s64(INT32_MAX) * Info.f_frsize)), 1 << 20);
}

TEST_F(SaveDataTest, ResultsClassifyByTheTableAndTheRestFail)
{
    const struct
    {
        u32 Result;
        s32 Status;
    } Cases[] = {
        {0, 2},          {1, 3},          {0x80110301, 7}, {0x80110306, 6}, {0x80110303, 4}, {0x80110341, 7},
        {0x80110344, 4}, {0x80110346, 4}, {0x80110383, 5}, {0x80110387, 4}, {0x801103C1, 7}, {0x801103C7, 4},
        {0x801103C6, 4}, {0x8011030B, 4}, {0x80110309, 4}, {0x80110311, 4}, {0x80110101, 4}, {5, 4},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ClassifySaveDataResult(s32(Case.Result)), Case.Status) << std::hex << Case.Result;
}

TEST_F(SaveDataTest, AnAbortedDialogTakesItsAbortStatus)
{
    host::ScriptSavedataOutcome(2, 1);
    ASSERT_EQ(Manager->ListDelete(), 1);
    EXPECT_EQ(Pump(), SAVEDATA_Cancelled);
    // An unclassified result ends the dialog as a failure.
    host::ScriptSavedataOutcome(int32_t(0x80110F99));
    ASSERT_EQ(Manager->Delete(), 1);
    EXPECT_EQ(Pump(), SAVEDATA_Failed);
}

TEST_F(SaveDataTest, RefusedStartFailsAndRestoresTheLockAndSound)
{
    static s32 Muted = -1;
    GSoundOutputMute = [](s32 M) { Muted = M; };
    host::RefuseSavedataStart();
    FUserConfig C = Profile("P");
    EXPECT_EQ(Manager->Save(C), 0);
    EXPECT_EQ(Manager->Status, SAVEDATA_Failed);
    EXPECT_EQ(Muted, 0);
    ASSERT_EQ(Manager->QuerySizes(), 1);
    EXPECT_EQ(Muted, 1);
    EXPECT_EQ(Pump(), SAVEDATA_Success);
    EXPECT_EQ(Muted, 0);
    EXPECT_GT(Manager->MsFreeInfo.clusterSize, 0);
    GSoundOutputMute = nullptr;
}

TEST_F(SaveDataTest, OperationBeforeSetupIsAFatalCheck)
{
    FPSPSaveDataManager::Release();
    FPSPSaveDataManager* Fresh = FPSPSaveDataManager::Get();
    Manager = Fresh;
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Fresh->ListDelete(), FFatalCheckFailed);
}

TEST_F(SaveDataTest, DetailTextNamesChapterAndMapOnlyInsideTheCampaign)
{
    FUserConfig C = Profile("P");
    C.ContinueMap = 0;
    ASSERT_EQ(Manager->Save(C), 1);
    const std::string First = Manager->Params.sfoParam.detail;
    EXPECT_EQ(First.find(" - "), std::string::npos) << First;
    EXPECT_NE(First.find("(0%)"), std::string::npos) << First;
    Pump();

    C.ContinueMap = 3;
    ASSERT_EQ(Manager->Save(C), 1);
    const std::string Middle = Manager->Params.sfoParam.detail;
    char Expected[64];
    std::snprintf(Expected, sizeof(Expected), "Chapter%02d - %s (%d%%)", FMapList::GetChapterByIndex(3) + 1,
                  FMapList::GetMapNameByIndex(3), FMapList::GetCampaignProgress(3));
    EXPECT_EQ(Middle, Expected);
    Pump();

    C.ContinueMap = FMapList::GetLastIndex();
    ASSERT_EQ(Manager->Save(C), 1);
    EXPECT_EQ(std::string(Manager->Params.sfoParam.detail).find(" - "), std::string::npos);
    Pump();
}

TEST(SaveDataText, ConvertToUtf8)
{
    char Out[16];
    EXPECT_EQ(ConvertToUtf8("a\\nb", Out, sizeof(Out)), 3);
    EXPECT_STREQ(Out, "a\nb");
    EXPECT_EQ(ConvertToUtf8("\xE9t\xE9", Out, sizeof(Out)), 5);
    EXPECT_STREQ(Out, "\xC3\xA9t\xC3\xA9");
    char Small[8];
    EXPECT_EQ(ConvertToUtf8("abcdefgh", Small, sizeof(Small)), 4);
    EXPECT_STREQ(Small, "abcd");
}

} // namespace
