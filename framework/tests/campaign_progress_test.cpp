// Campaign progress over the framework test world: the profile's counters
// only grow and the player information mirrors them (single-player program),
// a new game keeps the replayable chapters, the URL records cut ".vnt", a
// game without a player controller or a level without a game records nothing,
// replay mode records nothing, and the multiplayer program records nothing.
#include "framework/hud/hud.h"
#include "framework/tests/support/framework_world.h"

#include "core/base/program_variant.h"
#include "core/tests/support/build_matrix.h"
#include "core/tests/support/object_fixture.h"
#include "engine/actor/map_list.h"
#include "engine/actor/tests/support/native_call.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/base/user_config.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Adds no behaviour of its own. The tests read its PlayerInfoValueA and PlayerInfoValueB, which
// follow the profile's MaxReplayMap and ContinueMap when a record is made.
class ACampaignPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ACampaignPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ACampaignPlayerInfo() {}
};

// The profile, the map table and the replay flag are global, so every test starts from profile
// defaults, replay mode off and a built table, and TearDown puts the profile back. Info is hung on
// the player because a record reaches it through the engine, level, game info and player
// controller.
class CampaignProgressTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("CampaignTests", 2));
        World = std::make_unique<FFrameworkWorld>(Pkg, "CP");
        Info = World->AddActor<ACampaignPlayerInfo>("Info");
        World->Player->PlayerInfo = Info;
        World->Engine->Level = World->Level;
        // The copy has to be taken before the defaults overwrite the profile, since TearDown
        // restores the whole structure from it.
        SavedConfig = *UserConfigPtr;
        WriteProfileDefaults(*UserConfigPtr);
        GReplayMode = 0;
        if (!GMapListBuilt) FMapList::BuildCampaignTable();
    }
    void TearDown() override
    {
        GMapList.Empty();
        // The built flag must fall together with the list. If it stayed set, the next SetUp would
        // skip the build and look up maps in an empty table.
        GMapListBuilt = GCampaignMapCount = GMapListCurrent = 0;
        GReplayMode = 0;
        *UserConfigPtr = SavedConfig;
        World.reset();
        ObjectSystemTest::TearDown();
    }
    // Writes the profile directly, past the functions that only let it grow, so a test can also
    // lower a counter. Info is not updated by this.
    void Counters(s32 MaxReplay, s32 Continue)
    {
        UserConfigPtr->MaxReplayMap = MaxReplay;
        UserConfigPtr->ContinueMap = Continue;
    }
    void ExpectCounters(s32 MaxReplay, s32 Continue, const char* What)
    {
        EXPECT_EQ(UserConfigPtr->MaxReplayMap, MaxReplay) << What;
        EXPECT_EQ(UserConfigPtr->ContinueMap, Continue) << What;
    }

    UObject* Pkg = nullptr;
    std::unique_ptr<FFrameworkWorld> World;
    ACampaignPlayerInfo* Info = nullptr;
    FUserConfig SavedConfig{};
};

TEST_F(CampaignProgressTest, CountersOnlyGrowAndAreMirrored)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Counters(2, 3);
    // The two counters store different numbers for the same map: the replay counter takes the
    // index less one, the continue counter the index itself. Map 5 therefore turns 2 and 3 into 4
    // and 5.
    FMapList::SetMaxReplayMap(5);
    FMapList::SetContinueMap(5);
    ExpectCounters(4, 5, "map 5");
    EXPECT_EQ(Info->PlayerInfoValueA, 4);
    EXPECT_EQ(Info->PlayerInfoValueB, 5);
    // Map 3 would store 2 and 3, both below the present 4 and 5, so neither counter moves.
    FMapList::SetMaxReplayMap(3);
    FMapList::SetContinueMap(3);
    ExpectCounters(4, 5, "map 3 afterwards");

    // A new game keeps the chapters unlocked for replay.
    Counters(7, 9);
    UserConfigPtr->TeamSynergy = 12;
    // Counters left Info alone, so the mirror is set by hand to a value that the renewal must
    // visibly clear.
    Info->PlayerInfoValueB = 9;
    RenewPlayerProfile();
    EXPECT_EQ(UserConfigPtr->TeamSynergy, 0);
    EXPECT_EQ(Info->PlayerInfoValueB, 0);
    // Map 1 is accepted although the continue counter stood at 9, which shows that the renewal
    // lowered it. The replay counter would get 0 and so keeps its 7.
    FMapList::SetContinueMap(1);
    FMapList::SetMaxReplayMap(1);
    ExpectCounters(7, 1, "new game");
}

TEST_F(CampaignProgressTest, UrlRecordsCutTheExtension)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // Both counters start below every value a record could store. Map index 0 then shows up as -1
    // in the replay counter, and the unknown map's -1 would show in the continue counter if it
    // were recorded.
    Counters(-5, -5);
    FString Url("LvS00A1_Menu.vnt?won");
    // The call edits the caller's string: the options from the question mark on are gone
    // afterwards, while the extension is still there.
    EXPECT_EQ(FMapList::RecordMaxReplayMapForUrl(Url), 0);
    EXPECT_STREQ(*Url, "LvS00A1_Menu.vnt");
    FString Nowhere("Nowhere");
    EXPECT_EQ(FMapList::RecordContinueMapForUrl(Nowhere), -1);
    ExpectCounters(-1, -5, "menu map and an unknown map");

    const char* Map7 = FMapList::GetMapNameByIndex(7);
    const FString Url7 = FString::Printf("%s.vnt", Map7);
    RecordCampaignProgress(*Url7);
    ExpectCounters(6, 7, "native record");
    GReplayMode = 1;
    // Map 9 would raise the counters to 8 and 9, so the unchanged 6 and 7 come from replay mode
    // alone.
    RecordCampaignProgress(FMapList::GetMapNameByIndex(9));
    ExpectCounters(6, 7, "replay mode");
}

// Script records a map URL through native 1320, the canvas's; the
// multiplayer program only consumes the parameter.
TEST_F(CampaignProgressTest, Native1320RecordsTheMapOfAUrl)
{
    EXPECT_TRUE(GNativeTable[1320] ==
                MakeNative(static_cast<FNativeFunction>(&UECanvas::execRecordCampaignProgress)));
    Counters(0, 0);
    // The URL comes from a string variable S of the call's locals.
    UStrProperty* S = new (Pkg, FName::FromText("S", 1)) UStrProperty(EC_CppProperty, 0, "", 0);
    S->ElementSize = sizeof(FString);
    alignas(16) u8 Locals[32] = {};
    // The string is built inside the raw locals buffer, where no destructor runs by itself, so it
    // is destroyed explicitly after the call.
    FString* Url = new (Locals) FString(FString::Printf("%s.vnt", FMapList::GetMapNameByIndex(6)));
    FNativeCallHarness Harness(
        [S](const std::string& Symbol) -> UObject* { return Symbol == "S" ? S : nullptr; }, Locals);
    alignas(16) u8 Result[32] = {};
    UECanvas* Canvas = new (Pkg, FName::FromText("ProgressCanvas", 1)) UECanvas;
    const FNativeCallResult R =
        Harness.Call(Canvas, static_cast<FNativeFunction>(&UECanvas::execRecordCampaignProgress),
                     "LocalVariable S", Result);
    Url->~FString();
    // Holds in both programs: even when nothing is recorded, the native has to read its parameter
    // up to the end marker, or the script code after it would be misread.
    EXPECT_TRUE(R.EndStepped) << R.Error;
    if (GBuildSinglePlayer)
        ExpectCounters(5, 6, "map 6 reached");
    else
        ExpectCounters(0, 0, "the multiplayer program records nothing");
}

TEST_F(CampaignProgressTest, NothingWithoutThePlayerOrTheGame)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Counters(0, 0);
    World->Game->PlayerController = nullptr;
    FMapList::SetContinueMap(1);
    FMapList::SetMaxReplayMap(4);
    // A value other than zero, so that a renewal that went through would be noticed.
    UserConfigPtr->TeamSynergy = 3;
    RenewPlayerProfile();
    ExpectCounters(0, 0, "no player controller");
    EXPECT_EQ(UserConfigPtr->TeamSynergy, 3);
    World->Game->PlayerController = World->Player;
    // The chain from the engine to the game info is tested link by link.
    World->Info->Game = nullptr;
    // Index 2 is above the stored 0, so a record would show if the broken link did not stop it.
    // The same call is repeated for each link and succeeds once all are back.
    FMapList::SetContinueMap(2);
    ExpectCounters(0, 0, "no game info");
    World->Info->Game = World->Game;
    UGameEngine* Engine = GGameEngine;
    GGameEngine = nullptr;
    FMapList::SetContinueMap(2);
    ExpectCounters(0, 0, "no engine");
    GGameEngine = Engine;
    FMapList::SetContinueMap(2);
    ExpectCounters(0, 2, "all links");
}

TEST_F(CampaignProgressTest, TheMultiplayerProgramRecordsNothing)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Counters(2, 3);
    UserConfigPtr->TeamSynergy = 4;
    FMapList::SetMaxReplayMap(9);
    FMapList::SetContinueMap(9);
    RenewPlayerProfile();
    // With 2 and 3 stored, map 9 would raise both counters if any of these calls took effect.
    RecordCampaignProgress(FMapList::GetMapNameByIndex(9));
    ExpectCounters(2, 3, "multiplayer");
    EXPECT_EQ(UserConfigPtr->TeamSynergy, 4);
    EXPECT_EQ(Info->PlayerInfoValueA, 0);
}

} // namespace
