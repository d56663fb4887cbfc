// The console's save-game device: requests performed through the save-data
// dialog with their results, the profile copied to and from the player, the
// difficulty switches, the unlock codes, free space and the relaunch copy.
#include "platform/psp/save/save_game_device.h"

#include "core/tests/support/build_matrix.h"
#include "core/tests/support/object_fixture.h"
#include "core/text/config_cache.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/tests/support/save_data_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace
{

// Stands in for the player's profile object. Read and Write copy the whole value set, so a test
// fills Values beforehand or inspects it afterwards. Brightness and Applied count calls and are
// separate from Values.Brightness.
class FFakeProfile : public FPlayerProfileAccess
{
public:
    FPlayerProfileValues Values{};
    s32 Brightness = 0, Applied = 0;
    u32 Bits = 0;
    void Read(FPlayerProfileValues& Out) override { Out = Values; }
    void Write(const FPlayerProfileValues& In) override { Values = In; }
    void ApplyBrightness() override { Brightness++; }
    void ApplyProfileSettings() override { Applied++; }
    // Bits add up over calls, so a test that compares them exactly has to zero Bits before each
    // case.
    void Unlock(u32 B) override { Bits |= B; }
    void GetLevelMap(FString& Map) override { Map = LevelMap; }
    FString LevelMap;
};
// GFindPlayerProfile is a plain function pointer, so its lambda cannot capture the fixture; it
// reaches the fixture's profile through this pointer.
FFakeProfile* GProfile = nullptr;

// The object system for the device object, inside the save-data fixture.
class ObjectScope : public ObjectSystemTest
{
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    // Google Test leaves TestBody pure virtual; the empty body allows an ObjectScope to be an
    // ordinary member of another fixture.
    void TestBody() override {}
};

// Joins two fixtures: the save-data one by inheritance and the object system as a member. Each
// test gets a new device over an empty configuration, a fake player and a default record.
class SaveDeviceTest : public SaveDataTest
{
protected:
    void SetUp() override
    {
        Objects.Start();
        SaveDataTest::SetUp();
        // Drops the manager left by the base fixture, so the device has to set up its own from the
        // product and title put into Cache below.
        FPSPSaveDataManager::Release();
        // Cache dies with the fixture, so the previous pointer is kept here and put back in
        // TearDown.
        SavedCache = GConfigCache;
        GConfigCache = &Cache;
        // The product names the folder on the stick; the paths under ms0/HALV00001 in the tests
        // depend on it.
        Cache.SetString("PSPDrv.PSPClient", "ProductID", "HALV00001", nullptr);
        Cache.SetString("PSPDrv.PSPClient", "TitleName", "Halvorn", nullptr);
        std::memset(GLauncherCommandLine, 0, sizeof(GLauncherCommandLine));
        // This flag and the command line are globals that outlive a test; a leftover value would
        // change which settings and difficulty the next device applies.
        GProfileSettingsApplied = 0;
        Profile.Values.Name = FString("Player");
        // 11 and 12 differ from what the tests expect out of the record (77 for brightness, 100
        // for effects volume), which shows whether the player's own values were kept or replaced.
        Profile.Values.Brightness = 11;
        Profile.Values.SfxVol = 12;
        GProfile = &Profile;
        GFindPlayerProfile = [] { return static_cast<FPlayerProfileAccess*>(GProfile); };
        WriteProfileDefaults(*UserConfigPtr);
        Engine = new (Outer(), N("Engine")) UFakeEngine;
        Device = new (Outer(), N("Device")) UPSPSaveGameDevice;
        Device->Init(Engine);
    }
    void TearDown() override
    {
        // The finder goes first because it leads to Profile, a member that is about to be
        // destroyed. The object system stops last, mirroring SetUp.
        GFindPlayerProfile = nullptr;
        GProfile = nullptr;
        GReplayMode = 0;
        GPendingDifficulty = -1;
        GConfigCache = SavedCache;
        SaveDataTest::TearDown();
        Objects.Stop();
    }
    // The object tests' heap serves the campaign table too.
    bool CampaignOnCLibrary() const override { return false; }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("SaveDeviceTests")); }
    // Ticks until the kind's result can be read.
    s32 Run(s32 Kind)
    {
        // The limit of 12 ticks turns a request that never ends into a failed test instead of a
        // hang. Nothing is ticked when Done is already set, so call this after the matching Start
        // method.
        for (s32 Frame = 0; Frame < 12 && !Device->Done[Kind]; Frame++)
            Device->TickSubsystem(0.05f);
        // An ASSERT cannot be used in a function that returns a value; after a failure here the
        // result is still returned and the test goes on.
        EXPECT_EQ(Device->Done[Kind], 1) << "kind " << Kind;
        return Device->Results[Kind];
    }

    ObjectScope Objects;
    FIniConfigCache Cache;
    FConfigCache* SavedCache = nullptr;
    FFakeProfile Profile;
    UFakeEngine* Engine = nullptr;
    UPSPSaveGameDevice* Device = nullptr;
};

TEST_F(SaveDeviceTest, CreateSaveAndLoadAProfile)
{
    host::ChooseSavedataEntry(1);
    Device->StartCreateProfile();
    EXPECT_EQ(Run(1), 0);
    EXPECT_STREQ(UserConfigPtr->UserID, "1int");
    EXPECT_STREQ(UserConfigPtr->ProfileName, "Player");
    EXPECT_STREQ(UserConfigPtr->CurrentMap, "LvS02A1_Orbalis");
    EXPECT_EQ(Profile.Brightness, 1) << "kind 1 applies the brightness";
    EXPECT_EQ(Device->IsProfileLoaded(), 1);

    // Changes the record in memory but not the one on the stick, which still holds 0, so reading 0
    // after the load proves the record was replaced.
    UserConfigPtr->MaxReplayMap = 9;
    Device->StartListLoad();
    EXPECT_EQ(Run(5), 0);
    EXPECT_EQ(UserConfigPtr->MaxReplayMap, 0) << "the stored record came back";
    EXPECT_EQ(GProfileSettingsApplied, 1);
    EXPECT_EQ(Profile.Values.SfxVol, 100) << "a loaded profile's volumes apply";
}

// A mount of this test's own, in a mount namespace of the test process's
// own, undone (detached) when it goes. Making one needs root.
class ScopedPrivateMount
{
public:
    // A tmpfs of Kilobytes at Folder.
    bool Tmpfs(const std::string& InFolder, s32 Kilobytes)
    {
        // The private namespace must exist before the first mount; otherwise the mount would be
        // visible to the rest of the machine.
        if (!Private()) return false;
        std::filesystem::create_directories(InFolder);
        const std::string Options = "size=" + std::to_string(Kilobytes) + "k";
        if (mount("halvorn-test", InFolder.c_str(), "tmpfs", 0, Options.c_str()) != 0) return Fail("tmpfs");
        Folders.push_back(InFolder);
        return true;
    }
    // Folder bound onto itself and made read-only.
    bool ReadOnly(const std::string& InFolder)
    {
        if (!Private()) return false;
        // Linux ignores the read-only flag in the call that creates a bind mount, so it takes two
        // calls: bind the folder, then remount that bind read-only.
        if (mount(InFolder.c_str(), InFolder.c_str(), nullptr, MS_BIND, nullptr) != 0) return Fail("bind");
        // Recorded before the remount, so the bind is undone even when the remount fails.
        Folders.push_back(InFolder);
        if (mount(nullptr, InFolder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return Fail("read-only remount");
        return true;
    }
    ~ScopedPrivateMount()
    {
        // Newest first: a read-only bind can lie over a tmpfs at the same folder, and each call
        // takes off the topmost mount. Detaching works even while files there are still open.
        for (auto It = Folders.rbegin(); It != Folders.rend(); ++It)
            umount2(It->c_str(), MNT_DETACH);
    }
    std::string Why;

private:
    bool Private()
    {
        if (Made) return true;
        if (unshare(CLONE_NEWNS) != 0) return Fail("unshare of the mount namespace");
        // A new namespace starts with copies of the mounts, which may still pass changes on to the
        // original ones; marking the whole tree private stops that.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Fail("private mounts");
        Made = true;
        return true;
    }
    // Call it directly after the failing system call, since it reads errno. It returns false so
    // that callers can return its result.
    bool Fail(const char* What)
    {
        Why = std::string(What) + ": " + std::strerror(errno) + " (the test needs root)";
        return false;
    }
    bool Made = false;
    std::vector<std::string> Folders;
};

// Fills the file system holding Folder until it has no byte left.
void FillUp(const std::string& Folder)
{
    std::FILE* File = std::fopen((Folder + "/filler").c_str(), "wb");
    ASSERT_NE(File, nullptr);
    const std::string Block(4096, 'f');
    // The flush after each block matters: fwrite alone may just fill the buffer and report success
    // on a full file system.
    while (std::fwrite(Block.data(), 1, Block.size(), File) == Block.size() && std::fflush(File) == 0)
    {
    }
    std::fclose(File);
}

TEST_F(SaveDeviceTest, AFullOrWriteProtectedStickKeepsTheOldProfile)
{
    const std::string Stick = Files->Path() + "/ms0";
    ScopedPrivateMount Mounts;
    ASSERT_TRUE(Mounts.Tmpfs(Stick, 64)) << "cannot make a small memory stick: " << Mounts.Why;

    // The stick's real room: 64 KB, not the 384 KB a profile wants.
    s32 Missing = 0;
    Device->StartSizeQuery();
    EXPECT_EQ(Run(7), 0);
    EXPECT_EQ(Device->HasFreeSpace(Missing), 0);
    // 0x60000 is 393216 bytes; less the 65536 of the whole stick, at least 327680 are missing, one
    // more than the bound. Whole clusters may push the figure higher.
    EXPECT_GT(Missing, 0x60000 - 64 * 1024 - 1);

    host::ChooseSavedataEntry(0);
    Device->StartCreateProfile();
    ASSERT_EQ(Run(1), 0);
    const std::string Old = Files->Get("ms0/HALV00001/0int/DATA.BIN");
    ASSERT_EQ(Old.size(), kUserConfigSize);
    // Run after each refused save: the first profile must be byte for byte the same, with no
    // temporary file and no folder for slot 1.
    const auto Unchanged = [&]
    {
        EXPECT_EQ(Files->Get("ms0/HALV00001/0int/DATA.BIN"), Old);
        // Nothing a writer left unfinished, beside the file or the slots.
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Stick + "/HALV00001"))
            EXPECT_EQ(Entry.path().filename().string().find(".new"), std::string::npos) << Entry.path();
        EXPECT_FALSE(std::filesystem::exists(Stick + "/HALV00001/1int")) << "no empty slot is left";
    };
    // Row 0 already holds a save, so the dialog asks before replacing it. Without a yes the
    // request would end as cancelled and never reach the write.
    host::AnswerSavedataReplace(true);

    // Full: the save reports the full stick (-4) and the new profile too,
    // whether the free space said so first or the write found out.
    FillUp(Stick);
    for (const bool ClaimRoom : {false, true})
    {
        // Claims 4096 free clusters of 32768 bytes, 128 MB, on a stick that is really full, so the
        // free-space figure no longer stops the save and the write itself has to fail.
        if (ClaimRoom) host::SetMemoryStick(true, 32768, 4096);
        Device->StartListSave();
        EXPECT_EQ(Run(3), -4) << ClaimRoom;
        Unchanged();
        host::ChooseSavedataEntry(1);
        Device->StartCreateProfile();
        EXPECT_EQ(Run(1), -4) << ClaimRoom;
        EXPECT_EQ(Device->IsProfileLoaded(), 0);
        Unchanged();
        host::ChooseSavedataEntry(0);
    }
    host::SetMemoryStick(true);
    // Removed before the write protection: afterwards it could not be deleted, and a full stick
    // would hide the cause this part is after.
    std::filesystem::remove(Stick + "/filler");

    // Write-protected: the save fails (-2), the old profile stays.
    ASSERT_TRUE(Mounts.ReadOnly(Stick)) << "cannot write-protect the memory stick: " << Mounts.Why;
    Device->StartListSave();
    EXPECT_EQ(Run(3), -2);
    Unchanged();
    host::ChooseSavedataEntry(1);
    Device->StartCreateProfile();
    EXPECT_EQ(Run(1), -2);
    Unchanged();

    // It still loads.
    host::ChooseSavedataEntry(0);
    Device->StartListLoad();
    EXPECT_EQ(Run(5), 0);
    EXPECT_STREQ(UserConfigPtr->UserID, "0int");
}

TEST_F(SaveDeviceTest, ADamagedProfileLoadsAsDamagedAndIsNotApplied)
{
    FUserConfig Bad;
    WriteProfileDefaults(Bad);
    // 805306369 is 0x30000001, whose lowest byte is a valid 1, so the whole word has to be tested.
    // WriteUserConfig writes this record, so its check fits and the range is what gives it away.
    Bad.Difficulty = 805306369;
    u8 Bytes[kUserConfigSize];
    WriteUserConfig(Bad, Bytes);
    Files->Put("ms0/HALV00001/0int/DATA.BIN", Bytes, sizeof(Bytes));
    UserConfigPtr->iMusicVol = 30;
    for (const s32 Kind : {2, 5})
    {
        Kind == 2 ? Device->StartLoadProfile() : Device->StartListLoad();
        // For a load, -4 means a damaged record; for the saves in the stick test it means a full
        // stick. The result has to be read together with the kind.
        EXPECT_EQ(Run(Kind), -4) << Kind;
        EXPECT_EQ(UserConfigPtr->Difficulty, 1) << Kind;
        EXPECT_EQ(UserConfigPtr->iMusicVol, 30) << Kind;
        EXPECT_EQ(Device->IsProfileLoaded(), 0) << Kind;
    }
    // Cut short, the same.
    Files->Put("ms0/HALV00001/0int/DATA.BIN", Bytes, 76);
    Device->StartLoadProfile();
    EXPECT_EQ(Run(2), -4);
}

TEST_F(SaveDeviceTest, CancelledLoadClearsLoadedAndKeepsActive)
{
    UserConfigPtr->bLoaded = UserConfigPtr->bActive = 1;
    // Outcome 1 is classified as cancelled, which the device reports as -1.
    host::ScriptSavedataOutcome(1);
    Device->StartLoadProfile();
    EXPECT_EQ(Run(2), -1);
    EXPECT_EQ(UserConfigPtr->bLoaded, 0);
    EXPECT_EQ(UserConfigPtr->bActive, 1);
}

TEST_F(SaveDeviceTest, SizeQueryFailsOnlyWithoutAStick)
{
    // Even with an error from the dialog the query counts as done while a stick is inserted; the
    // second half takes the stick out and gets -1.
    host::ScriptSavedataOutcome(int32_t(0x801103C5));
    Device->StartSizeQuery();
    EXPECT_EQ(Run(7), 0);
    host::SetMemoryStick(false);
    Device->StartSizeQuery();
    EXPECT_EQ(Run(7), -1);
}

TEST_F(SaveDeviceTest, FreeSpaceInWholeClustersAndQueriedBeforeAnySizeQuery)
{
    s32 Missing = -1;
    host::SetMemoryStick(true, 32768, 10);
    // No size query yet: the stick is asked directly.
    EXPECT_EQ(Device->HasFreeSpace(Missing), 0);
    // 0x60000 bytes are 12 clusters of 32768. With 10 free, two are missing: 65536 bytes. With 12
    // free, below, nothing is missing.
    EXPECT_EQ(Missing, 65536);
    host::SetMemoryStick(true, 32768, 12);
    Device->StartSizeQuery();
    Run(7);
    EXPECT_EQ(Device->HasFreeSpace(Missing), 1);
    EXPECT_EQ(Missing, 0);
    host::SetMemoryStick(false);
    // A cluster size of 0 stands for no size query made yet, so the device asks again; with no
    // stick to answer, the full 0x60000 counts as missing.
    Device->m_oPSPMCMrg->MsFreeInfo.clusterSize = 0;
    EXPECT_EQ(Device->HasFreeSpace(Missing), 0);
    EXPECT_EQ(Missing, 0x60000);
}

TEST_F(SaveDeviceTest, UnsupportedKindsCompleteWithAFailureAndTheQueueGoesOn)
{
    EXPECT_EQ(Device->StartSlotExtraRequest(1), 0);
    EXPECT_EQ(Device->StartSlotExtraRequest(-1), 0);
    EXPECT_EQ(Device->StartSlotExtraRequest(0), 1);
    Device->StartSizeQuery();
    // The request accepted for slot 0 is kind 10. It must finish, though with -1, or the size
    // query queued behind it would never run.
    EXPECT_EQ(Run(10), -1);
    EXPECT_EQ(Device->GetCurrentRequest(), 7);
    EXPECT_EQ(Run(7), 0);
}

TEST_F(SaveDeviceTest, DifficultyComesFromTheCommandLineSwitches)
{
    // Without a switch: the multiplayer program plays at 1, the single-player
    // one at the record's difficulty (no new-game choice pending).
    const s32 Base = GBuildSinglePlayer ? 0 : 1;
    const struct
    {
        // A switch needs a leading "-" or "/", so "xdl0y" leaves the base value. With both -dl2
        // and -dl0 on the line, 2 is the result although -dl0 comes last.
        const char* Line;
        s32 Difficulty;
    } Cases[] = {{"", Base},      {"map.vnt -dl2", 2}, {"/dl0", 0},
                 {"xdl0y", Base}, {"-dl2 -dl0", 2},    {"-dl1", 1}};
    GPendingDifficulty = -1;
    for (const auto& Case : Cases)
    {
        std::snprintf(GLauncherCommandLine, sizeof(GLauncherCommandLine), "%s", Case.Line);
        UserConfigPtr->Difficulty = 0;
        Device->SetUserConfig();
        EXPECT_EQ(Profile.Values.Difficulty, Case.Difficulty) << Case.Line;
    }
}

TEST_F(SaveDeviceTest, SinglePlayerDifficultyFromTheNewGameChoice)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    UserConfigPtr->Difficulty = 1;
    // Three sources in falling priority: the command-line switch, the pending new-game choice (-1
    // when there is none), then the record. The test removes them from the top down.
    GPendingDifficulty = 2;
    Device->SetUserConfig();
    EXPECT_EQ(Profile.Values.Difficulty, 2);
    std::snprintf(GLauncherCommandLine, sizeof(GLauncherCommandLine), "%s", "-dl0");
    Device->SetUserConfig();
    EXPECT_EQ(Profile.Values.Difficulty, 0) << "the switch wins";
    GPendingDifficulty = -1;
    std::memset(GLauncherCommandLine, 0, sizeof(GLauncherCommandLine));
    Device->SetUserConfig();
    EXPECT_EQ(Profile.Values.Difficulty, 1) << "the record's";
}

std::string GSaveDevicePrinted;

TEST_F(SaveDeviceTest, SinglePlayerGetUserConfigRecordsTheMapOutsideReplayMode)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    GSaveDevicePrinted.clear();
    const FDebugPrintHook SavedHook = GDebugPrintHook;
    GDebugPrintHook = [](const char* Text) { GSaveDevicePrinted += Text; };
    Profile.LevelMap = FString("LvS02A1_Orbalis.vnt");
    // The player's values differ from the record's set below, so each check tells a copied field
    // from a kept one. In replay mode the current map is still recorded, while progress is kept.
    Profile.Values.MapCompleted = 6;
    Profile.Values.TeamSynergy = 8;
    UserConfigPtr->MapCompleted = 1;
    UserConfigPtr->TeamSynergy = 2;
    UserConfigPtr->MaxReplayMap = 3;
    UserConfigPtr->ContinueMap = 4;
    GReplayMode = 1;
    Device->GetUserConfig();
    EXPECT_STREQ(UserConfigPtr->CurrentMap, "LvS02A1_Orbalis");
    EXPECT_EQ(UserConfigPtr->MapCompleted, 1);
    EXPECT_EQ(UserConfigPtr->TeamSynergy, 2);
    EXPECT_EQ(UserConfigPtr->MaxReplayMap, 3);
    EXPECT_EQ(UserConfigPtr->ContinueMap, 4);
    EXPECT_NE(GSaveDevicePrinted.find("\n\tMaxReplayMap\t  3 (Not Updated in Replay/Multi Mode)"),
              std::string::npos);
    EXPECT_NE(GSaveDevicePrinted.find("\n  Team Synergy      2 (Not Updated in Replay/Multi Mode)\n"),
              std::string::npos);

    // Emptied so that the "Not Updated" notes of the replay pass cannot be found in the output of
    // the second one.
    GSaveDevicePrinted.clear();
    GReplayMode = 0;
    Device->GetUserConfig();
    EXPECT_EQ(UserConfigPtr->MapCompleted, 6);
    EXPECT_EQ(UserConfigPtr->TeamSynergy, 8);
    EXPECT_EQ(GSaveDevicePrinted.find("Not Updated"), std::string::npos);
    EXPECT_NE(GSaveDevicePrinted.find("\n  Team Synergy      8\n"), std::string::npos);
    GDebugPrintHook = SavedHook;
}

TEST_F(SaveDeviceTest, TheProfileNameStaysTerminated)
{
    // A record whose name fills all ten bytes (from a crafted save or an
    // older copy) is read as its ten characters, never past them.
    std::memcpy(UserConfigPtr->ProfileName, "ABCDEFGHIJ", 10);
    Device->SetUserConfig();
    EXPECT_STREQ(*Profile.Values.Name, "ABCDEFGHIJ");
    FString Name;
    Device->GetProfileName(Name);
    EXPECT_STREQ(*Name, "ABCDEFGHIJ");
    Profile.Values.Name = FString("ABCDEFGHIJKLMNOP");
    Device->GetUserConfig();
    // Copying from the player keeps nine characters and puts the zero in the tenth byte, so the
    // 16-character name ends at "I".
    EXPECT_EQ(UserConfigPtr->ProfileName[9], 0);
    EXPECT_STREQ(UserConfigPtr->ProfileName, "ABCDEFGHI");
}

TEST_F(SaveDeviceTest, SettingsApplyAfterARelaunchOfEitherBuild)
{
    UserConfigPtr->iBrightness = 77;
    Device->SetUserConfig();
    EXPECT_EQ(Profile.Values.Brightness, 11) << "a fresh start keeps the player's own";
    for (u32 Restarted : {1u, 2u})
    {
        // Both are reset on each pass; otherwise the second would find the first one's 77 already
        // in place and prove nothing.
        GProfileSettingsApplied = 0;
        Profile.Values.Brightness = 11;
        CommunicationStructurePtr->Restarted = Restarted;
        Device->SetUserConfig();
        EXPECT_EQ(Profile.Values.Brightness, 77) << Restarted;
    }
    CommunicationStructurePtr->Restarted = 0;
}

TEST_F(SaveDeviceTest, UnlockCodes)
{
    // The value expected from a code that opens all replays: one below the last map index. The
    // other cases keep the record's 4.
    const s32 ReplayAll = FMapList::GetLastIndex() - 1;
    const struct
    {
        const char* Name;
        s32 Replay;
        // The codes are case-sensitive: "qwr7plz" changes nothing. "M4XVELD" sets bits 2 and 8 but
        // leaves the replay limit alone.
        u32 Bits;
    } Cases[] = {{"QWR7PLZ", ReplayAll, 0},         {"M4XVELD", 4, 2 | 8}, {"TR0GNIK", ReplayAll, 2 | 8},
                 {"PX2LUMA", ReplayAll, 2 | 4 | 8}, {"qwr7plz", 4, 0},     {"ZEB7RO", 4, 0}};
    for (const auto& Case : Cases)
    {
        Profile.Bits = 0;
        std::snprintf(UserConfigPtr->ProfileName, sizeof(UserConfigPtr->ProfileName), "%s", Case.Name);
        UserConfigPtr->MaxReplayMap = 4;
        Device->SetUserConfig();
        EXPECT_EQ(Profile.Values.ReplayLimit, Case.Replay) << Case.Name;
        EXPECT_EQ(Profile.Bits, Case.Bits) << Case.Name;
    }
    FNetSession* Session = FNetSession::Get() ? FNetSession::Get() : FNetSession::Create();
    ASSERT_NE(Session, nullptr);
    // The loop leaves its last name, "ZEB7RO", in the record, and that name turns the debug
    // display on here. A case added after it would break this part.
    Session->bDebugDisplay = 0;
    Device->SetUserConfig();
    EXPECT_EQ(Session->bDebugDisplay, 1);
    Session->bDebugDisplay = 0;
}

TEST_F(SaveDeviceTest, CurrentMapStopsAtTheFirstDotAndProfileCopiesBack)
{
    Device->SetCurrentMap(FString("LvS04B_Mire.vnt.bak"));
    EXPECT_STREQ(UserConfigPtr->CurrentMap, "LvS04B_Mire");
    Device->SetCurrentMap(FString());
    EXPECT_STREQ(UserConfigPtr->CurrentMap, "");
    Profile.Values.Name = FString("LongerThanNine");
    Profile.Values.ControllerScheme = 3;
    // Direction 0 copies from the player into the record; the name is cut to nine characters on
    // the way.
    Device->TransferUserConfig(0);
    EXPECT_STREQ(UserConfigPtr->ProfileName, "LongerTha");
    EXPECT_EQ(UserConfigPtr->ControllerScheme, 3);
    EXPECT_EQ(Device->GetContinueMap(), Profile.Values.ContinueMap);
    // With no way to find a player, both getters answer -1 instead of falling back to the record.
    GFindPlayerProfile = nullptr;
    EXPECT_EQ(Device->GetContinueMap(), -1);
    EXPECT_EQ(Device->GetMaxReplayMap(), -1);
}

TEST_F(SaveDeviceTest, TheDeviceLetsTheProfileTravel)
{
    ASSERT_NE(GRelaunchHooks.HasSaveGameDevice, nullptr);
    EXPECT_TRUE(GRelaunchHooks.HasSaveGameDevice());
    // The hook stays installed and is called again after the device is gone, so its answer must
    // not depend on the destroyed object.
    UObject::DestroyOnce(Device);
    EXPECT_FALSE(GRelaunchHooks.HasSaveGameDevice());
}

} // namespace
