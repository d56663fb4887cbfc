// The game player controller's travel state (single-player program): the
// capture's reset on a menu level, its limits (19 checkpoint flags and the
// terminator, 20 goal-list entries), the fatal check on the initial health,
// the restores by transition kind (gauge only, unarmed kind 5, kind 7 with
// its ammunition floor, checkpoints, goals in reverse and checkpoint music),
// the launcher's restore-then-capture step and the staged map start over
// the first engine ticks; the multiplayer program does none of it.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/build_matrix.h"
#include "engine/runtime/engine.h"
#include "framework/ai/patterns.h"
#include "framework/player/player_info.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/base/travel_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks what survives a map change by playing both sides of it. A capture writes the player's
// values into GTravelState and the goals into separate string tables; the test then spoils the
// live values as a new map would, and Restore() sets the transition kind and reads them back.
// Goals come back as events in the player's log, and checkpoint music as events in the
// checkpoint's own log. State and tables are globals that outlive a test, so the fixture resets
// them before each one and puts the borrowed engine globals back after it.
class ATravelPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ATravelPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ATravelPlayerInfo() {}
};

// Notes each raised event instead of running script, so a test can tell which checkpoint was asked
// to start which music.
class ARecordingCheckPoint : public TNeutralVolumeSlots<AESaveCheckPointVolume>
{
    DECLARE_CLASS(ARecordingCheckPoint, AESaveCheckPointVolume, 0, Core)
public:
    ARecordingCheckPoint() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

class ATravelPattern : public TNeutralActorSlots<AEScriptedPattern>
{
    DECLARE_CLASS(ATravelPattern, AEScriptedPattern, 0, Core)
public:
    ATravelPattern() {}
};

class TravelStateTest : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        // A value left by an earlier test, above all Armed, would change what the next restore
        // does.
        GTravelState = FTravelState{};
        // The goal strings live outside FTravelState, so the assignment above does not empty them.
        EmptyTravelGoalTables();
        GRestoreGaugeOnly = 0;
        SavedTransition = GMapTransitionParameter;
        SavedTickCount = GEngineTickCount;
        SavedBrightness = GBrightnessFactor;
        Info = World->AddActor<ATravelPlayerInfo>("TSInfo");
        Player->PlayerInfo = Info;
        Pawn->Health = 60;
        Pawn->HealthMax = 120;
        Pawn->Location = {10, 20, 30, 0};
        Player->NoteList = World->MakeList("TSNotes");
        CheckPointClass = MakeClass("CheckPointScript", ARecordingCheckPoint::StaticClass());
        AddFunction(CheckPointClass, "StartLevelMusicAndSfx");
        AddFunction(CheckPointClass, "StartCheckPointMusic");
        FinishClass(CheckPointClass);
        CheckPointClass->Defaults = ARecordingCheckPoint::StaticClass()->Defaults;
    }
    void TearDown() override
    {
        GMapTransitionParameter = SavedTransition;
        GEngineTickCount = SavedTickCount;
        GBrightnessFactor = SavedBrightness;
        GRestoreGaugeOnly = 0;
        GUseTravelData = 0;
        for (TArray<FString>* Table :
             {&GTravelGoalIds, &GTravelNoteSections, &GTravelNoteKeys, &GTravelNotePackages,
              &GTravelShrinkSections, &GTravelShrinkKeys, &GTravelShrinkPackages})
            Table->Empty();
        KVTPlayerTest::TearDown();
    }
    // Appends to the level's list, so the order of the calls is the index used in
    // CheckpointReached, while Id is what CurrentCheckPoint holds. The name comes from a counter,
    // not from Id, so ids may repeat.
    ARecordingCheckPoint* AddCheckPoint(s32 Id, u32 Flags)
    {
        const std::string Name = "TSCheck" + std::to_string(CheckPointCount++);
        auto* Point = static_cast<ARecordingCheckPoint*>(
            UObject::CreateObject(CheckPointClass, Pkg, N(Name.c_str()), 0, nullptr, GErrorDevice, 0));
        Point->Level = World->Level;
        Point->LevelInfo = World->Info;
        Point->CheckPointId = Id;
        Point->CheckPointFlags = Flags;
        World->Info->CheckPoints.AddItem(Point);
        return Point;
    }
    // Derives the strings from Id, "G2" giving "G2Sec" and "G2Key", so a captured entry can be
    // traced to its note. The note's own key stays unset, and Id has to be new since the object
    // name is built from it.
    UENote* AddNote(const char* Id, s32 Priority, bool Completed)
    {
        UENote* Note = new (Pkg, N((std::string("TSNote_") + Id).c_str())) UENote;
        Note->NoteId = N(Id);
        Note->Priority = Priority;
        Note->NoteFlags = Completed ? NOTE_Completed : 0;
        Note->NoteSection = FString((std::string(Id) + "Sec").c_str());
        Note->ShrinkKey = FString((std::string(Id) + "Key").c_str());
        Player->NoteList->Append(Note);
        return Note;
    }
    // Ammo is the count that is captured and restored; MaxAmmo is what the floor of kind 7 is
    // taken from.
    ATestEWeapon* Weapon(s32 Slot, s32 Ammo, s32 MaxAmmo)
    {
        ATestEWeapon* W = World->GiveWeapon(Pawn, ("TSWeapon" + std::to_string(Slot)).c_str());
        Pawn->WeaponSlots[Slot] = W;
        W->WeaponCountA = Ammo;
        W->WeaponCountB = MaxAmmo;
        return W;
    }
    // The framework controller's flag word (the game's controller has a
    // word of its own under the same name).
    u32& Flags() { return static_cast<AEPlayerController*>(Player)->ControlFlags; }
    // The kind travels in a global, not as an argument. The log is cleared first, so GoalIds()
    // sees only the events of this restore.
    void Restore(s32 Kind)
    {
        GMapTransitionParameter = Kind;
        Player->Log.Events.clear();
        Player->RestoreTravelGoals();
    }
    std::vector<u32> GoalIds() const
    {
        std::vector<u32> Out;
        for (const FRaisedEvent& E : Player->Log.Events)
            if (E.Name == "AddGoal") Out.push_back(E.Words[0]);
        return Out;
    }

    ATravelPlayerInfo* Info = nullptr;
    UClass* CheckPointClass = nullptr;
    s32 CheckPointCount = 0;
    s32 SavedTransition = 0;
    u64 SavedTickCount = 1;
    float SavedBrightness = 1.0f;
};

TEST_F(TravelStateTest, ACaptureOnAMenuLevelResetsButKeepsGoalsCheckpointAndArmed)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    AddNote("GoalA", 3, true);
    Player->GaugeLevel = 1.5f;
    Player->CaptureTravelState(nullptr, nullptr);
    ASSERT_EQ(GTravelGoalIds.Num(), 1);
    // Planted between the captures: the menu capture has to wipe the 9 and leave the other two
    // alone.
    GTravelState.Armed = 1;
    GTravelState.CurrentCheckpoint = 4;
    GTravelState.WeaponAmmo[2] = 9;
    World->Info->LevelFlags |= LVF_MenuLevel;
    Player->CaptureTravelState(nullptr, nullptr);
    const FTravelState& T = GTravelState;
    EXPECT_EQ(T.GaugeLevel, 0.0f);
    EXPECT_EQ(T.Location, (FVector{}));
    EXPECT_EQ(T.WeaponAmmo[2], 0);
    // -1 is the terminator, so in the first place it means no checkpoints.
    EXPECT_EQ(T.CheckpointReached[0], -1);
    // The numbers in the state stay behind, but the string tables below are empty, and without an
    // id there the restore adds no goal.
    EXPECT_EQ(T.GoalPriority[0], 3);
    EXPECT_EQ(T.GoalCompleted[0], 1);
    EXPECT_EQ(T.CurrentCheckpoint, 4);
    EXPECT_EQ(T.Armed, 1);
    EXPECT_EQ(GTravelGoalIds.Num(), 0);
    EXPECT_EQ(GTravelShrinkKeys.Num(), 0);
    World->Info->LevelFlags &= ~LVF_MenuLevel;
    Restore(7);
    EXPECT_TRUE(GoalIds().empty()) << "no goals to add back";
}

TEST_F(TravelStateTest, CheckpointsAndGoalsAreCappedAndComeBackInReverse)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // 25 is more than the 19 flags that fit. Bit 0 alternates, so place i is expected to hold i %
    // 2 and a shift by one would show.
    for (s32 i = 0; i < 25; i++)
        AddCheckPoint(100 + i, u32(i % 2));
    World->Info->CurrentCheckPoint = 103;
    // 30 entries, the second not a note: the first 20 entries are looked at.
    std::vector<UENote*> Notes;
    for (s32 i = 0; i < 30; i++)
    {
        // The odd entry uses up one of the 20 that are looked at and yields no goal, which leaves
        // 19 and puts G2 at index 1.
        if (i == 1)
            Player->NoteList->Append(World->Info);
        else
            Notes.push_back(AddNote(("G" + std::to_string(i)).c_str(), i, i % 3 == 0));
    }
    Player->CaptureTravelState(nullptr, nullptr);
    const FTravelState& T = GTravelState;
    for (s32 i = 0; i < 19; i++)
        EXPECT_EQ(T.CheckpointReached[i], i % 2) << i;
    EXPECT_EQ(T.CheckpointReached[19], -1);
    EXPECT_EQ(T.CurrentCheckpoint, 103);
    ASSERT_EQ(GTravelGoalIds.Num(), 19);
    EXPECT_STREQ(*GTravelGoalIds[1], "G2");
    EXPECT_EQ(T.GoalPriority[1], 2);
    EXPECT_STREQ(*GTravelNoteSections[1], "G2Sec");
    EXPECT_STREQ(*GTravelShrinkKeys[1], "G2Key");
    // Nothing set this key, yet an empty entry is stored, which keeps the tables in step by index.
    EXPECT_STREQ(*GTravelNoteKeys[1], "");

    // The next map: every checkpoint flag turned, then the reload.
    for (s32 i = 0; i < 25; i++)
        World->Info->CheckPoints[i]->CheckPointFlags = 0x10 | u32((i + 1) % 2);
    World->Info->CurrentCheckPoint = 0;
    Restore(7);
    // Only bit 0 is written back and 0x10 survives. Checkpoint 5 was captured as 1, turned to 0
    // and returns to 1; checkpoint 20 lies past the cap and keeps its turned value, 1.
    for (s32 i = 0; i < 25; i++)
        EXPECT_EQ(World->Info->CheckPoints[i]->CheckPointFlags, 0x10 | u32(i < 19 ? i % 2 : (i + 1) % 2))
            << i;
    EXPECT_EQ(World->Info->CurrentCheckPoint, 103);
    EXPECT_EQ(Player->NoteList->Head, nullptr) << "the list is emptied; script adds the goals back";
    const std::vector<u32> Ids = GoalIds();
    ASSERT_EQ(Ids.size(), 19u);
    // Notes has no element for the entry that was not a note, so Notes[18] is G19.
    EXPECT_EQ(Ids.front(), Notes[18]->NoteId.GetIndex()); // entry 19 of the list
    EXPECT_EQ(Ids.back(), Notes[0]->NoteId.GetIndex());
}

TEST_F(TravelStateTest, KindSevenReloadsTheLastSave)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ATestEWeapon* Low = Weapon(0, 3, 40);
    ATestEWeapon* High = Weapon(3, 25, 40);
    ARecordingCheckPoint* Further = AddCheckPoint(1, 0);
    ARecordingCheckPoint* Linked = AddCheckPoint(2, 0);
    ARecordingCheckPoint* Saved = AddCheckPoint(7, 0);
    // The chain runs from 7 over 2 to 1. The checkpoint linked to the saved one gets the
    // checkpoint music; the end of the chain gets the level music and its reached bit.
    Linked->LinkedCheckPoint = Further;
    Saved->LinkedCheckPoint = Linked;
    World->Info->CurrentCheckPoint = 7;
    Player->GaugeLevel = 1.75f;
    Player->TravelScriptValue = 11;
    const FVector Place{100, 200, 300, 0};
    const FRotator Turn{0, 16384, 0};
    Player->CaptureTravelState(&Place, &Turn);
    Pawn->AttachFlags |= AF_Movable;
    EXPECT_FLOAT_EQ(GTravelState.HealthRatio, 0.5f);

    Player->GaugeLevel = 0.0f;
    Player->TravelScriptValue = 0;
    Low->WeaponCountA = High->WeaponCountA = 0;
    World->Info->CurrentCheckPoint = 0;
    Pawn->Location = {};
    Restore(7);
    // The captured 3 is below the floor of 40 / 2 = 20 and is raised; the 25 of the other weapon
    // is above it and stays.
    EXPECT_EQ(Low->WeaponCountA, 20) << "half the maximum";
    EXPECT_EQ(High->WeaponCountA, 25);
    EXPECT_EQ(Player->GaugeLevel, 1.75f) << "not truncated";
    EXPECT_EQ(Player->TravelScriptValue, 11);
    EXPECT_EQ(World->Info->CurrentCheckPoint, 7);
    EXPECT_EQ(Pawn->Location, Place);
    EXPECT_EQ(Pawn->Rotation, Turn);
    EXPECT_EQ(Pawn->Health, 60) << "kind 7 leaves the health";
    EXPECT_EQ(Further->Log.Names(), std::vector<std::string>{"StartLevelMusicAndSfx"});
    // The capture stored 0 for it, so the bit has to be set after the stored flags are written
    // back.
    EXPECT_EQ(Further->CheckPointFlags & 1, 1u);
    EXPECT_EQ(Linked->Log.Names(), std::vector<std::string>{"StartCheckPointMusic"});
    EXPECT_TRUE(Saved->Log.Events.empty());
}

TEST_F(TravelStateTest, NextMapKindsRestoreByArmingAndTheGaugeOnlyFlag)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ATestEWeapon* Gun = Weapon(1, 8, 40);
    // 1.9 tells truncation (1) from rounding (2).
    Player->GaugeLevel = 1.9f;
    Player->CaptureTravelState(nullptr, nullptr);
    Pawn->Health = 5;
    Gun->WeaponCountA = 1;
    // Unarmed kind 5: the gauge only, truncated.
    Restore(5);
    EXPECT_EQ(Player->GaugeLevel, 1.0f);
    // The restore also hands the whole number to the player information, which the gauge-only case
    // reads from.
    EXPECT_EQ(Info->GaugeLevelCopy, 1);
    EXPECT_EQ(Pawn->Health, 5);
    EXPECT_EQ(Gun->WeaponCountA, 1);
    // Kind 4 with the gauge-only flag: the player information's gauge, the flag cleared.
    Info->GaugeLevelCopy = 2;
    // The copy is 2 and the captured gauge 1.9, so the result shows which one was read. The flag
    // serves one restore.
    GRestoreGaugeOnly = 1;
    Restore(4);
    EXPECT_EQ(Player->GaugeLevel, 2.0f);
    EXPECT_EQ(GRestoreGaugeOnly, 0);
    EXPECT_EQ(Pawn->Health, 5);
    // Armed kind 5: health and ammunition too, then disarmed.
    GTravelState.Armed = 1;
    Restore(5);
    EXPECT_EQ(Pawn->Health, 60);
    // No floor here: kind 7 would have given 20.
    EXPECT_EQ(Gun->WeaponCountA, 8);
    EXPECT_EQ(GTravelState.Armed, 0);
    // Kinds that restore nothing.
    for (s32 Kind : {0, 1, 2, 6, 8, 9, 10, 11})
    {
        Player->GaugeLevel = 0.5f;
        Restore(Kind);
        EXPECT_EQ(Player->GaugeLevel, 0.5f) << Kind;
    }
}

TEST_F(TravelStateTest, ACaptureNeedsPositiveInitialHealth)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Weapon(0, 6, 40);
    // The health ratio divides by this value, so a 0 has to stop the capture first.
    Pawn->HealthMax = 0;
    FGuardedErrorDevice Guard;
    Player->CaptureTravelState(nullptr, nullptr);
    EXPECT_TRUE(Guard.Reported("Pawn->InitialHealth > 0")) << GErrorHistory;
    EXPECT_EQ(GTravelState.WeaponAmmo[0], 0) << "the capture stopped at the check";
}

TEST_F(TravelStateTest, TheEngineStartRestoresThenCaptures)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    World->Game->PlayerController = Player;
    World->Engine->Level = World->Level;
    Player->GaugeLevel = 1.25f;
    // The two values tell the orders apart: a capture first would have stored 1.25 and left the
    // player with 1.
    GTravelState.GaugeLevel = 0.5f;
    GMapTransitionParameter = 4;
    RestoreKorvathTravelState(World->Engine);
    EXPECT_EQ(Player->GaugeLevel, 0.0f) << "restored first (truncated)";
    EXPECT_EQ(GTravelState.GaugeLevel, 0.0f) << "then captured";
    EXPECT_EQ(GTravelState.Location, Pawn->Location);
}

// A checkpoint's script arms the travel state (native 1315) and records the
// player's place through a pattern that speaks to him (native 1316): the
// record a quick load returns to. Unarmed, the report records nothing.
TEST_F(TravelStateTest, APatternArmsAndRecordsTheCheckpoint)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ATravelPattern* Pattern = World->AddActor<ATravelPattern>("TSPattern");
    Pattern->Speakers[0] = Player;
    AddCheckPoint(7, 1);
    World->Info->CurrentCheckPoint = 7;
    AddNote("ReachIt", 1, true);
    Player->GaugeLevel = 2.5f;

    RunNoValueOn(Pattern, &AEPattern::execReportPlayerPlacement);
    EXPECT_EQ(GTravelState.CurrentCheckpoint, 0) << "not armed: nothing recorded";
    EXPECT_EQ(GTravelGoalIds.Num(), 0);

    RunNoValueOn(Pattern, &AEPattern::execEnablePlacementReport);
    EXPECT_EQ(GTravelState.Armed, 1);
    RunNoValueOn(Pattern, &AEPattern::execReportPlayerPlacement);
    EXPECT_EQ(GTravelState.CurrentCheckpoint, 7);
    EXPECT_EQ(GTravelState.CheckpointReached[0], 1);
    EXPECT_EQ(GTravelState.CheckpointReached[1], -1);
    EXPECT_EQ(GTravelState.Location, Pawn->Location);
    // The capture keeps the fraction; truncation belongs to the restore.
    EXPECT_EQ(GTravelState.GaugeLevel, 2.5f);
    ASSERT_EQ(GTravelGoalIds.Num(), 1);
    EXPECT_STREQ(*GTravelGoalIds[0], "ReachIt");
    EXPECT_EQ(GTravelState.GoalCompleted[0], 1);
}

TEST_F(TravelStateTest, TheMapStartRunsInFourStagesOneATick)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Info->BrightnessSetting = 50;
    World->Ui.ScaleAnswer = 1.25f;
    GBrightnessFactor = 1.0f;
    World->Info->CurrentCheckPoint = 2;
    // Beyond the count that any stage waits for, so each tick runs the next stage at once.
    GEngineTickCount = 5000;
    const std::vector<std::vector<std::string>> Stages = {
        {},
        {"AddMultiMapInformation", "SetEnergyBankMaximum"}, // the difficulty (easy) applied
        {"InitSceneManagerPatterns", "InitEMoverPatterns", "StartInitialPattern",
         "LaunchStartPatternsFromCheckPoint"},
        {}};
    // The bits pile up, one more for each stage: 0x200, then 0x400, 0x800 and 0x1000 added.
    const u32 Done[] = {0x200, 0x600, 0xE00, 0x1E00};
    for (s32 Tick = 0; Tick < 4; Tick++)
    {
        Player->Log.Events.clear();
        Player->Tick(0.01f, 0);
        EXPECT_EQ(Flags() & 0x1E00, Done[Tick]) << Tick;
        EXPECT_EQ(Raised(), Stages[Tick]) << Tick;
        if (Tick == 0)
        {
            EXPECT_EQ(GBrightnessFactor, 0.0f);
        }
        if (Tick < 3)
        {
            // These bits hold until the last stage, which also brings the brightness back from 0
            // to the scale the interface answers.
            EXPECT_EQ(Flags() & 0xC060, 0xC060u) << Tick;
        }
    }
    EXPECT_EQ(GBrightnessFactor, 1.25f);
    EXPECT_EQ(Flags() & 0xC060, 0u);

    // A fresh start at tick count 1 waits for the counts of each stage, and
    // a menu level keeps the hold bits.
    Flags() = 0;
    World->Info->LevelFlags |= LVF_MenuLevel;
    const struct
    {
        u64 Count;
        u32 Done;
    } Steps[] = {{1, 0x200}, {3, 0x200}, {4, 0x600}, {19, 0x600}, {20, 0xE00}, {22, 0xE00}, {23, 0x1E00}};
    for (const auto& Step : Steps)
    {
        // Rising counts find the thresholds: nothing more at 3, the second stage at 4, the third
        // at 20 and the fourth at 23.
        GEngineTickCount = Step.Count;
        Player->Tick(0.01f, 0);
        EXPECT_EQ(Flags() & 0x1E00, Step.Done) << Step.Count;
    }
    EXPECT_EQ(Flags() & 0xC060, 0x60u);
}

TEST_F(TravelStateTest, TheMultiplayerProgramCarriesNothing)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Weapon(0, 6, 40);
    Player->GaugeLevel = 1.5f;
    Player->CaptureTravelState(nullptr, nullptr);
    EXPECT_EQ(GTravelState.GaugeLevel, 0.0f);
    EXPECT_EQ(GTravelState.WeaponAmmo[0], 0);
    GTravelState.GaugeLevel = 2.0f;
    Restore(7);
    EXPECT_EQ(Player->GaugeLevel, 1.5f);
    GEngineTickCount = 5000;
    Player->Tick(0.01f, 0);
    // The mask leaves out 0x200, so nothing is said here about the first stage's bit.
    EXPECT_EQ(Flags() & 0x1C00, 0u);
}

} // namespace
