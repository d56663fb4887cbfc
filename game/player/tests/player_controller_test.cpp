// The game's player controller: named input commands (whole words, any
// case, the cursor moved), running them (the trigger gates, an unknown id
// stopped by the fatal check), the deferred state change, difficulty
// scaling, the walk/run blend, the pitch test, the game-speed natives (and
// their refusal in a network game), the menus' bridge natives for the local
// viewer only, weapon notifications, the view actors and the controller
// access the programs install.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "core/base/program_variant.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/net_session.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

// Adds no behaviour to AEPlayerInfo. The tests need an instance in the world whose difficulty they
// can set and whose two progress values they can read back.
class ATestKVTPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ATestKVTPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ATestKVTPlayerInfo() {}
};

using KController = AKVTPlayerController;

// Adds nothing to the shared fixture; it names this suite and is the base of the stick and game
// speed fixtures below.
class KVTPlayerControllerTest : public KVTPlayerTest
{
};

TEST_F(KVTPlayerControllerTest, InputCommandsMatchWholeWordsOfAnyCase)
{
    struct FCase
    {
        const char* Text;
        s32 Id;
        const char* Rest; // where the cursor ends
    };
    // Leading blanks are skipped, and a match also consumes the blanks after the word, so the
    // cursor ends on the next word. A letter or digit directly after a name makes it a different
    // word, and then the cursor stays at the start of the text.
    const FCase Cases[] = {
        {"triggerl rest", KVTCMD_TriggerL, "rest"},
        {"  TriggerR", KVTCMD_TriggerR, ""},
        {"SetFreeLookOn", KVTCMD_SetFreeLookOn, ""},
        {"setfreelookoff  x", KVTCMD_SetFreeLookOff, "x"},
        {"SetFreeLookOnX", KVTCMD_None, "SetFreeLookOnX"},
        {"SetFreeLookOn2", KVTCMD_None, "SetFreeLookOn2"},
        {"Fire", KVTCMD_None, "Fire"},
    };
    for (const FCase& C : Cases)
    {
        const char* Cursor = C.Text;
        // The cursor is passed by reference and moved by the call. The second argument decides
        // whether the command is also run: 0 only looks it up, 1 raises its event as well.
        EXPECT_EQ(Player->FindCommandId(Cursor, 0), C.Id) << C.Text;
        EXPECT_STREQ(Cursor, C.Rest) << C.Text;
    }
    EXPECT_TRUE(Raised().empty()); // nothing runs without the flag
    const char* Cursor = "SetFreeLookOff";
    EXPECT_EQ(Player->FindCommandId(Cursor, 1), KVTCMD_SetFreeLookOff);
    EXPECT_EQ(Raised(), (std::vector<std::string>{"SetFreeLookOff"}));
}

// A key binding's named command reaches the controller through the input's
// command chain: interpreted it raises its event at once; compiled it
// becomes an action holding the command's id and raises nothing yet.
TEST_F(KVTPlayerControllerTest, TheInputsCommandChainRunsTheNamedCommands)
{
    UTestViewport* Viewport = new (Pkg, N("KPViewport")) UTestViewport;
    // The command chain starts from the viewport and finds the controller through this pointer.
    Viewport->Actor = Player;
    // A null action list means interpret, so the event is raised inside this call. The call with a
    // list further down stores an action instead.
    EXPECT_EQ(UInput::ExecFunction(Viewport, "setfreelookon", *GLogDevice, nullptr, IE_Press), 1);
    EXPECT_EQ(Raised(), (std::vector<std::string>{"SetFreeLookOn"}));
    FInputActionList List;
    EXPECT_EQ(UInput::ExecFunction(Viewport, "SetFreeLookOff", *GLogDevice, &List, IE_Release), 1);
    ASSERT_EQ(List.Num(), 1);
    // The list holds base pointers, so the cast also proves which kind of action was compiled.
    auto* Action = dynamic_cast<FInputCommandIdAction*>(List[0]);
    ASSERT_NE(Action, nullptr);
    EXPECT_EQ(Action->CommandId, KVTCMD_SetFreeLookOff);
    EXPECT_EQ(Action->TriggerMode, IE_Release);
    // The one event is still the one from the interpreted call; compiling has added none.
    EXPECT_EQ(Raised().size(), 1u);
    // The compiled action was created for this list and has to be released by the test.
    FreeInputActions(List);
}

TEST_F(KVTPlayerControllerTest, TriggerCommandsTurnFreeLookOnOnlyWhileTheirTriggerIsHeld)
{
    struct FCase
    {
        s32 Id;
        u8 Left, Right;
        bool Blocked;
        bool Raises;
    };
    // Each trigger has three rows: its own trigger held, only the other one held, and its own held
    // while the block flag is set. Only the first of them raises the event.
    const FCase Cases[] = {
        {KVTCMD_TriggerL, 1, 0, false, true},  {KVTCMD_TriggerL, 0, 1, false, false},
        {KVTCMD_TriggerL, 1, 0, true, false},  {KVTCMD_TriggerR, 0, 1, false, true},
        {KVTCMD_TriggerR, 1, 0, false, false}, {KVTCMD_TriggerR, 0, 1, true, false},
    };
    for (const FCase& C : Cases)
    {
        // The log gathers events across calls, so it is emptied for each case to keep the
        // comparison exact.
        Player->Log.Events.clear();
        Player->bLeftTriggerHeld = C.Left;
        Player->bRightTriggerHeld = C.Right;
        Player->ControllerFlags = C.Blocked ? u32(KVTCF_BlockTriggerFreeLook) : 0u;
        Player->ExecCommandId(C.Id);
        EXPECT_EQ(Raised(), C.Raises ? std::vector<std::string>{"SetFreeLookOn"} : std::vector<std::string>{})
            << C.Id << " " << int(C.Left) << int(C.Right) << C.Blocked;
    }
    Player->Log.Events.clear();
    // The last case leaves the block flag set. The two explicit commands still raise their events,
    // so the flag gates the trigger commands only.
    Player->ExecCommandId(KVTCMD_SetFreeLookOn);
    Player->ExecCommandId(KVTCMD_SetFreeLookOff);
    EXPECT_EQ(Raised(), (std::vector<std::string>{"SetFreeLookOn", "SetFreeLookOff"}));
}

TEST_F(KVTPlayerControllerTest, AnUnknownCommandIdIsAFatalCheck)
{
    // The guard has to exist before the call, since it receives the fatal check's report and lets
    // the test go on to inspect it.
    FGuardedErrorDevice Guard;
    Player->ExecCommandId(7);
    EXPECT_TRUE(Guard.Reported("0")) << GErrorHistory;
    EXPECT_TRUE(Raised().empty());
}

TEST_F(KVTPlayerControllerTest, AStateChangeWaitsForTheEndingOfTheCurrentState)
{
    // The fixture's controller class has these states. Ending carries an AutoEnd label, which is
    // used at the end of this test; Plain has none.
    const FName Ending = N("s_Ending"), Plain = N("s_Plain"), Next = N("s_Next"), Label = N("Other");
    const FName None(NAME_None);
    // From a state with an ending: the ending runs, the request waits.
    Player->GotoState(Ending);
    Player->GotoStateAndLabel(Next, Label);
    // The state itself has not changed yet. The target and the label are stored, and the flag
    // marks that a change is waiting.
    EXPECT_EQ(Player->CurrentStateName(), Ending);
    EXPECT_TRUE(Player->StateChangeFlags & KVTSTATE_AutoEndPending);
    EXPECT_EQ(Player->PendingState, Next);
    EXPECT_EQ(Player->PendingLabel, Label);
    // While pending: the current state is ignored, a later request replaces
    // the earlier one, and a direct change goes through.
    Player->GotoStateAndLabel(Ending, None);
    // Had the request for the current state been taken, the pending state would now be Ending.
    EXPECT_EQ(Player->PendingState, Next);
    Player->GotoStateAndLabel(Plain, None);
    EXPECT_EQ(Player->PendingState, Plain);
    // A replacing request brings its own label, so the earlier one must not survive next to the
    // new state.
    EXPECT_EQ(Player->PendingLabel, None);
    EXPECT_EQ(Player->CurrentStateName(), Ending);
    // The bit is added to the word, so the pending flag stays set. The next request therefore
    // shows that a direct change goes through even while another one waits.
    Player->StateChangeFlags |= KVTSTATE_DirectStateChange;
    Player->GotoStateAndLabel(Next, None);
    EXPECT_EQ(Player->CurrentStateName(), Next);
    EXPECT_TRUE(Player->StateChangeFlags & KVTSTATE_AutoEndPending); // script's to clear

    // From a state without an ending the change happens at once.
    Player->StateChangeFlags = 0;
    Player->PendingState = Player->PendingLabel = None;
    // GotoState switches at once without the deferral, which makes it the way to place the
    // controller in a starting state.
    Player->GotoState(Plain);
    Player->GotoStateAndLabel(Next, None);
    EXPECT_EQ(Player->CurrentStateName(), Next);
    EXPECT_FALSE(Player->StateChangeFlags & KVTSTATE_AutoEndPending);
    EXPECT_EQ(Player->PendingState, None);

    // To the current state: a jump to the label, nothing pending.
    Player->GotoState(Ending);
    // Ending has an ending of its own, yet the request is not deferred, because its target is the
    // state the controller is already in.
    Player->GotoStateAndLabel(Ending, N("AutoEnd"));
    EXPECT_EQ(Player->CurrentStateName(), Ending);
    EXPECT_FALSE(Player->StateChangeFlags & KVTSTATE_AutoEndPending);
    EXPECT_EQ(Player->PendingState, None);
}

TEST_F(KVTPlayerControllerTest, DifficultyScalesHealthAndTheEnergyMaximum)
{
    auto* Info = World->AddActor<ATestKVTPlayerInfo>("KPInfo");
    Player->PlayerInfo = Info;
    Player->EasyHealthScale = 1.5f;
    Player->HardHealthScale = 0.5f;
    Player->EasyEnergyScale = 1.25f;
    Player->HardEnergyScale = 0.75f;
    // An odd maximum makes the rounding visible: 101 × 1.25 is 126.25 and gives 126, and 101 ×
    // 0.75 is 75.75 and gives 75. Fractions are cut off, not rounded.
    Player->EnergyBankMaximum = 101;
    struct FCase
    {
        s32 Difficulty;
        s32 Health, HealthMax; // after, from 7 of 15
        s32 Energy;            // the event's value; -1 no event
    };
    // The health values are cut off in the same way. On easy, 7 × 1.5 is 10.5 and gives 10, and 15
    // × 1.5 is 22.5 and gives 22; on hard, 3.5 gives 3 and 7.5 gives 7.
    const FCase Cases[] = {
        {1, 7, 15, -1}, // normal: nothing, no event
        {0, 10, 22, 126},
        {2, 3, 7, 75},
        {5, 7, 15, -1}, // unknown: nothing
    };
    for (const FCase& C : Cases)
    {
        Player->Log.Events.clear();
        Info->Difficulty = C.Difficulty;
        // The scaling overwrites the pawn's own values, so they are set again for each case;
        // otherwise the factors would multiply up from one case to the next.
        Pawn->Health = 7;
        Pawn->HealthMax = 15;
        Player->ApplyDifficulty();
        EXPECT_EQ(Pawn->Health, C.Health) << C.Difficulty;
        EXPECT_EQ(Pawn->HealthMax, C.HealthMax) << C.Difficulty;
        if (C.Energy < 0)
            EXPECT_TRUE(Player->Log.Events.empty()) << C.Difficulty;
        else
        {
            ASSERT_EQ(Raised(), std::vector<std::string>{"SetEnergyBankMaximum"}) << C.Difficulty;
            EXPECT_EQ(s32(Player->Log.Events[0].Words[0]), C.Energy) << C.Difficulty;
        }
    }
    // Without the pawn or the player information nothing changes.
    Info->Difficulty = 0;
    Player->Log.Events.clear();
    Player->EPawn = nullptr;
    Player->ApplyDifficulty();
    // The pawn is put back so that the second call lacks the player information alone.
    Player->EPawn = Pawn;
    Player->PlayerInfo = nullptr;
    Player->ApplyDifficulty();
    EXPECT_EQ(Pawn->Health, 7);
    EXPECT_TRUE(Player->Log.Events.empty());
}

class KVTStickTest : public KVTPlayerControllerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerControllerTest::SetUp();
        // The tuning is a script object whose floats are found by name, so a class with these four
        // fields is built for it. The tests set only the dead zone and the full zone.
        UClass* TuningClass = MakeClass("KVTMoveTuning");
        for (const char* Name : {"ReferenceSpeed", "StickDeadZone", "StickMidZone", "StickFullZone"})
            AddProperty<UFloatProperty>(TuningClass, Name);
        FinishClass(TuningClass);
        UObject* Tuning = Spawn(TuningClass, "KVTTuning");
        Tune(Tuning, "StickDeadZone", 0.2f);
        Tune(Tuning, "StickFullZone", 1.0f);
        Player->MoveTuning = Tuning;
        // The blend rate falls from the maximum to the minimum over the ramp. Halfway through, 4
        // and 2 give 3 per second, and a frame of 0.1 s moves the blend by 0.3.
        Player->RunBlendRateMax = 4.0f;
        Player->RunBlendRateMin = 2.0f;
        Player->RunRampDuration = 1.0f;
        Player->RunRampTime = 0.5f; // rate 3
        Player->RunBlockLimit = 10.0f;
        // The top speed runs from walking to running with the blend: 100 + 0.8 × 200 is 260, and
        // 100 + 0.2 × 200 is 140.
        Player->WalkSpeed = 100.0f;
        Player->RunSpeed = 300.0f;
        // The frame time is a global shared with other tests, so it is saved here and restored in
        // TearDown.
        SavedDelta = GTickDeltaTime;
        GTickDeltaTime = 0.1f;
    }
    void TearDown() override
    {
        GTickDeltaTime = SavedDelta;
        KVTPlayerControllerTest::TearDown();
    }
    // Writes a float at the property's offset in the script object. The name has to be one of the
    // four fields added in SetUp.
    void Tune(UObject* Tuning, const char* Name, float Value)
    {
        UProperty* P = FindFieldOfClass<UProperty>(Tuning->GetClass(), N(Name));
        std::memcpy(reinterpret_cast<u8*>(Tuning) + P->Offset, &Value, sizeof(Value));
    }
    // Sets both axes and runs one update, which stands for one frame. The first axis is forward
    // and the second sideways.
    void Stick(float X, float Y)
    {
        Player->InputAxes[0] = X;
        Player->InputAxes[1] = Y;
        Player->UpdateStickInput();
    }
    float SavedDelta = 0.0f;
};

TEST_F(KVTStickTest, OnlyAStickAtFullDeflectionRuns)
{
    struct FCase
    {
        float X, Y;
        float Blend; // after one frame from 0.5
        float Speed;
        bool Straight, WalkingPace;
    };
    // The blend moves one step of 0.3 from 0.5, up to 0.8 or down to 0.2. A deflection of 0.995
    // already counts as full, while 0.98 does not, so the limit lies slightly below the full zone
    // of 1.
    const FCase Cases[] = {
        {0.995f, 0.0f, 0.8f, 260.0f, true, false}, // target 1, step 3 × 0.1
        {0.98f, 0.0f, 0.2f, 140.0f, true, true},   // target 0
        {0.0f, 0.98f, 0.2f, 140.0f, false, true},  // sideways: not straight
    };
    for (const FCase& C : Cases)
    {
        Player->RunBlend = 0.5f;
        // Cleared for each case, so the straight flag can only come from this update.
        Player->ControlFlags = 0;
        Stick(C.X, C.Y);
        EXPECT_FLOAT_EQ(Player->RunBlend, C.Blend) << C.X;
        EXPECT_FLOAT_EQ(Pawn->RunBlendValues[0], C.Blend) << C.X;
        EXPECT_FLOAT_EQ(Pawn->RunBlendValues[1], C.Blend) << C.X;
        EXPECT_FLOAT_EQ(Pawn->WalkTopSpeed, C.Speed) << C.X;
        EXPECT_EQ((Player->ControlFlags & KVTCTRL_StickStraight) != 0, C.Straight) << C.X;
        EXPECT_EQ(Pawn->bWalkingPace != 0, C.WalkingPace) << C.X;
    }
    // A stick pointing backwards leaves the straight flag as it was.
    Player->ControlFlags = KVTCTRL_StickStraight;
    // The stick is fully deflected, its length being about 1.03, so it is the backward direction
    // and not the dead zone that leaves the flag alone.
    Stick(-0.5f, 0.9f);
    EXPECT_TRUE(Player->ControlFlags & KVTCTRL_StickStraight);
}

TEST_F(KVTStickTest, InsideTheDeadZoneEverythingStops)
{
    // The values start away from zero, so the zeros below must have been written. The blend drops
    // at once: a normal step would only take it from 0.7 to 0.4.
    Player->RunBlend = 0.7f;
    Player->RunBlockTime = 3.0f;
    Pawn->RunBlendValues[0] = Pawn->RunBlendValues[1] = 0.7f;
    // Both axes together give a length of about 0.14, which is inside the dead zone of 0.2.
    Stick(0.1f, 0.1f);
    EXPECT_EQ(Player->RunBlend, 0.0f);
    EXPECT_EQ(Player->RunBlockTime, 0.0f);
    EXPECT_EQ(Pawn->RunBlendValues[0], 0.0f);
    EXPECT_EQ(Pawn->RunBlendValues[1], 0.0f);
}

TEST_F(KVTStickTest, SprintButtonLockOnAndTheRunBlockDecideTheSpeed)
{
    // The sprint button mode asks script whether circle is held.
    Player->ControllerFlags = KVTCF_SprintButtonMode;
    // With this answer in place the full stick stays at walking speed and both blend values are
    // zero. Once the answer is removed, the same stick gives the usual 260.
    Player->Log.Answers["PressingCircle"] = {0, 1};
    Player->RunBlend = 0.5f;
    Stick(1.0f, 0.0f);
    EXPECT_EQ(Raised(), std::vector<std::string>{"PressingCircle"});
    EXPECT_EQ(Pawn->WalkTopSpeed, 100.0f);
    EXPECT_EQ(Pawn->RunBlendValues[0], 0.0f);
    EXPECT_EQ(Pawn->RunBlendValues[1], 0.0f);
    Player->Log.Answers.clear();
    // Each update changes the blend, so it is set back to 0.5 to make the two runs comparable.
    Player->RunBlend = 0.5f;
    Stick(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(Pawn->WalkTopSpeed, 260.0f);
    // Locked on: full running speed, whatever the blend.
    Player->ControllerFlags = 0;
    Player->HudModeFlags = KVTHUD_LockedOn;
    // A blend of 0 with a half deflected stick would give the walking speed of 100, so the 300 can
    // only come from the lock-on.
    Player->RunBlend = 0.0f;
    Stick(0.5f, 0.0f);
    EXPECT_EQ(Pawn->WalkTopSpeed, 300.0f);
    // The run block stops the first blend value only.
    Player->HudModeFlags = 0;
    // The time equals the limit set in SetUp, so reaching the limit is enough to block the run.
    // The speed falls to walking while the second blend value still steps from 0.5 to 0.8.
    Player->RunBlockTime = 10.0f;
    Player->RunBlend = 0.5f;
    Stick(1.0f, 0.0f);
    EXPECT_EQ(Pawn->RunBlendValues[0], 0.0f);
    EXPECT_FLOAT_EQ(Pawn->RunBlendValues[1], 0.8f);
    EXPECT_EQ(Pawn->WalkTopSpeed, 100.0f);
}

TEST_F(KVTStickTest, ARampOfNoLengthStepsAtTheEndRate)
{
    // The ramp's progress is time over duration, so a duration of 0 needs its own path. It counts
    // as a finished ramp and uses the minimum rate.
    Player->RunRampDuration = 0.0f;
    Player->RunBlend = 0.0f;
    Stick(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(Player->RunBlend, 0.2f); // rate 2 × 0.1
}

TEST_F(KVTPlayerControllerTest, ThePitchRangeHasTwoBandsBelowAndAbove)
{
    struct FCase
    {
        s32 Pitch;
        bool Outside;
    };
    // The rows sit on both sides of each limit, and the limits themselves count as inside. The
    // value is compared as given, without wrapping it to one turn. A turn is 65536 units, so the
    // upper end at 59036 is the same angle as the lower limit of -6500.
    const FCase Cases[] = {
        {0, false},     {6000, false}, {6001, true},   {19999, true},   {20000, false},
        {-6500, false}, {-6501, true}, {-19999, true}, {-20000, false}, {40000, false},
        {40001, true},  {59035, true}, {59036, false},
    };
    for (const FCase& C : Cases)
        EXPECT_EQ(
            KController::IsPitchOutsideRange(C.Pitch, kDefaultAimPitchUpLimit, kDefaultAimPitchDownLimit),
            C.Outside)
            << C.Pitch;

    // From the eye above Vessa: level is inside, steeply up outside; a
    // locked target's own limits replace the defaults.
    Vessa->Location = {0, 0, 0, 0};
    // Vessa stands at the origin, so the eye is at height 50, and the first point at that height
    // is seen level with a pitch of 0.
    Player->AimEyeHeight = 50.0f;
    EXPECT_FALSE(Run<u32>(&KController::execIsPitchOutOfRange, "VectorConst 1000 0 50"));
    // This point is almost straight above the eye, some 16000 units up, and so falls in the band
    // between 6001 and 19999.
    EXPECT_TRUE(Run<u32>(&KController::execIsPitchOutOfRange, "VectorConst 10 0 1000"));
    EXPECT_FALSE(Run<u32>(&KController::execIsPitchOutOfRange, "VectorConst 1000 0 250")); // about 2300 up
    auto* Target = World->AddActor<ATestEPawn>("KPTarget");
    // An up limit of 1000 puts the same point outside that the default of 6000 kept inside.
    Target->AimPitchUpLimit = 1000;
    Target->AimPitchDownLimit = 6500;
    Player->LockedTarget = Target;
    EXPECT_TRUE(Run<u32>(&KController::execIsPitchOutOfRange, "VectorConst 1000 0 250"));
    // Without Vessa nothing is outside.
    Player->Vessa = nullptr;
    // The same steep point was outside while Vessa was set.
    EXPECT_FALSE(Run<u32>(&KController::execIsPitchOutOfRange, "VectorConst 10 0 1000"));
}

class KVTGameSpeedTest : public KVTPlayerControllerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerControllerTest::SetUp();
        // The speed, the debug factor and the log device are globals, so all three are saved here
        // and put back in TearDown.
        SavedSpeed = GGameSpeed;
        SavedFactor = GDebugGameSpeedFactor;
        SavedLog = GLogDevice;
        // Sends the log lines to the capturing device so that the tests can compare the messages.
        GLogDevice = &Log;
    }
    void TearDown() override
    {
        GGameSpeed = SavedSpeed;
        GDebugGameSpeedFactor = SavedFactor;
        GLogDevice = SavedLog;
        KVTPlayerControllerTest::TearDown();
    }
    float SavedSpeed = 1.0f, SavedFactor = 1.0f;
    FOutputDevice* SavedLog = nullptr;
    FCapturingOutput Log;
};

TEST_F(KVTGameSpeedTest, TheDebugFactorStepsByAFifthOfATenthAndStopsAtZero)
{
    RunNoValue(&KController::execSetGameSpeed, "FloatConst 0.5");
    EXPECT_EQ(GGameSpeed, 0.5f);
    // A step is 0.05, so going down from 0.03 would give -0.02; the factor stops at 0 instead.
    GDebugGameSpeedFactor = 0.03f;
    RunNoValue(&KController::execDebugGameSpeedDown);
    EXPECT_EQ(GDebugGameSpeedFactor, 0.0f);
    RunNoValue(&KController::execDebugGameSpeedUp);
    EXPECT_FLOAT_EQ(GDebugGameSpeedFactor, 0.05f);
    RunNoValue(&KController::execDebugGameSpeedUp);
    EXPECT_FLOAT_EQ(GDebugGameSpeedFactor, 0.1f);
    // Each step logs the factor after its change, and the clamped step logs as well. Setting the
    // game speed adds no line.
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"Debug GameSpeed Factor: 0.000000",
                                                   "Debug GameSpeed Factor: 0.050000",
                                                   "Debug GameSpeed Factor: 0.100000"}));
}

TEST_F(KVTGameSpeedTest, TheDebugFactorStaysInANetworkGame)
{
    FNetSession* Saved = GNetSession;
    FNetSession Session{};
    // A session with a second peer is what makes the natives treat this as a network game.
    Session.PeerCount = 2;
    GNetSession = &Session;
    GDebugGameSpeedFactor = 1.0f;
    // One step up and two down would end at 0.95, so steps that were applied could not cancel out
    // and pass for refused ones.
    RunNoValue(&KController::execDebugGameSpeedUp);
    RunNoValue(&KController::execDebugGameSpeedDown);
    RunNoValue(&KController::execDebugGameSpeedDown);
    // The session is a local object, so the global must stop pointing at it before the test
    // returns.
    GNetSession = Saved;
    EXPECT_EQ(GDebugGameSpeedFactor, 1.0f);
    // A refused step also logs nothing.
    EXPECT_TRUE(Log.Lines.empty());
    // The game speed itself is the same script call on both peers.
    GNetSession = &Session;
    RunNoValue(&KController::execSetGameSpeed, "FloatConst 0.25");
    GNetSession = Saved;
    EXPECT_EQ(GGameSpeed, 0.25f);
}

// The multiplayer program serves the local viewer only; the single-player
// program every controller.
TEST_F(KVTPlayerControllerTest, TheMenusHearTheLocalViewerOrEveryControllerOfTheSinglePlayerProgram)
{
    // Drops the calls recorded while the fixture was set up, so the comparison starts from an
    // empty list.
    World->Ui.Calls.clear();
    RunNoValue(&KController::execShowOverlayPage, "True");
    RunNoValue(&KController::execUiHookA, "IntConst 1 IntConst 2 IntConst 3");
    RunNoValue(
        &KController::execUiHookB,
        "FloatConst 1 IntConst 2 IntConst 3 FloatConst 4 FloatConst 5 FloatConst 6 IntConst 7 IntConst 8");
    RunNoValue(&KController::execShowOverlayPage, "False");
    // The overlay call passes its flag on as 1 or 0. The two hooks are recorded by name alone, so
    // their operands are not checked here.
    EXPECT_EQ(World->Ui.Calls, (std::vector<std::string>{"ShowOverlayPage 1", "EmptyUiHook1", "EmptyUiHook2",
                                                         "ShowOverlayPage 0"}));
    World->Ui.Calls.clear();
    // Clears just this bit, so the calls repeated below differ from the first ones in nothing but
    // the viewer.
    Player->InputFlags &= ~PLAYER_LocalViewer;
    RunNoValue(&KController::execShowOverlayPage, "True");
    RunNoValue(&KController::execUiHookA, "IntConst 1 IntConst 2 IntConst 3");
    RunNoValue(
        &KController::execUiHookB,
        "FloatConst 1 IntConst 2 IntConst 3 FloatConst 4 FloatConst 5 FloatConst 6 IntConst 7 IntConst 8");
    if (GBuildSinglePlayer)
        EXPECT_EQ(World->Ui.Calls,
                  (std::vector<std::string>{"ShowOverlayPage 1", "EmptyUiHook1", "EmptyUiHook2"}));
    else
        EXPECT_TRUE(World->Ui.Calls.empty());
}

TEST_F(KVTPlayerControllerTest, SmallNativesAnswerFromTheController)
{
    EXPECT_EQ(Run<u32>(&KController::execAlwaysTrue), 1u);
    Player->InputAxes[0] = 0.25f;
    Player->InputAxes[1] = -0.5f;
    const FVector Axes = Run<FVector>(&KController::execGetStickAxes);
    EXPECT_EQ(Axes.X, 0.25f);
    EXPECT_EQ(Axes.Y, -0.5f);
    // The axes come back as a vector, and its third component has no axis behind it.
    EXPECT_EQ(Axes.Z, 0.0f);
    RunNoValue(&KController::execRestoreTravelGoals);
    // The player-information setters' slots mirror the campaign progress in
    // the single-player program and hold empty travel hooks in the other.
    auto* Info = World->AddActor<ATestKVTPlayerInfo>("KPInfo2");
    Player->PlayerInfo = Info;
    // The setters are called through the engine's base class, the way engine code reaches them, so
    // the game's overrides are what is tested.
    APlayerController* Base = Player;
    Base->SetPlayerInfoValueA(5);
    Base->SetPlayerInfoValueB(6);
    // The new player information starts with zeros, so a 0 in the other program means that the
    // setter wrote nothing.
    EXPECT_EQ(Info->PlayerInfoValueA, GBuildSinglePlayer ? 5 : 0);
    EXPECT_EQ(Info->PlayerInfoValueB, GBuildSinglePlayer ? 6 : 0);
}

TEST_F(KVTPlayerControllerTest, WeaponNotificationsAndViewActorsPassThrough)
{
    ATestEWeapon* Weapon = World->GiveWeapon(Pawn, "KPWeapon");
    Player->ControllerHookB(12);
    ASSERT_EQ(Weapon->Hooks.size(), 1u);
    EXPECT_EQ(Weapon->Hooks[0].first, 12);
    // The weapon receives the number unchanged together with the pawn that holds it.
    EXPECT_EQ(Weapon->Hooks[0].second, Pawn);
    Pawn->Weapon = nullptr;
    Player->ControllerHookB(13); // no current weapon: nothing
    // With the pawn link itself gone, the hook has to stop before it looks for a weapon. The count
    // below stays at the one call from the start.
    Player->EPawn = nullptr;
    Player->ControllerHookB(14);
    EXPECT_EQ(Weapon->Hooks.size(), 1u);

    Player->ViewActors.AddItem(Weapon);
    Player->ViewActors.AddItem(Vessa);
    TArray<AActor*> Actors;
    APlayerController* Base = Player;
    // Filled through the base class; the actors come back in the order in which they were added.
    Base->GetViewActors(Actors);
    ASSERT_EQ(Actors.Num(), 2);
    EXPECT_EQ(Actors[0], Weapon);
    EXPECT_EQ(Actors[1], Vessa);
}

TEST_F(KVTPlayerControllerTest, TheAccessAnswersTheControllersFields)
{
    FPlayerControllerAccess* Access = GetKorvathControllerAccess();
    EXPECT_EQ(Access->GetPawn(Player), Pawn);
    // No companion is set at first, so the answer is null until the next line assigns one.
    EXPECT_EQ(Access->GetCompanion(Player), nullptr);
    Player->CompanionController = World->AI;
    EXPECT_EQ(Access->GetCompanion(Player), World->AI);
    Player->LockCountdown = 3;
    // The access hands out a pointer to the countdown, not a copy, so it is tested for null before
    // it is read.
    ASSERT_NE(Access->GetLockCountdown(Player), nullptr);
    EXPECT_EQ(*Access->GetLockCountdown(Player), 3);
    // The whole word is replaced, so only this flag is set and the test for the other one must
    // fail.
    Player->InputFlags = PLAYER_InputLocked;
    EXPECT_TRUE(Access->HasFlag(Player, PLAYER_InputLocked));
    EXPECT_FALSE(Access->HasFlag(Player, PLAYER_CheatButtonsOnly));
    // Only index 1 is filled, so the null answers on both sides show that the index is respected.
    Player->CommandObjects[1] = Vessa;
    EXPECT_EQ(Access->GetCommandObject(Player, 0), nullptr);
    EXPECT_EQ(Access->GetCommandObject(Player, 1), Vessa);
    EXPECT_EQ(Access->GetCommandObject(Player, 2), nullptr);
    // A plain engine controller has no companion.
    EXPECT_EQ(Access->GetCompanion(nullptr), nullptr);
    // A null controller gives a null pointer in place of a flag word, so a caller has to test the
    // result before reading it.
    EXPECT_EQ(Access->GetFlagWord(nullptr), nullptr);
}

} // namespace
