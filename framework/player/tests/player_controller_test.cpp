// The framework player controller: the stick queries against the tuning
// object's zones, the field-of-view request list (its order by requester,
// its getters on an empty list), the reported value's tolerance, the ledge
// test over scripted traces, the brightness applied once by the tick, the
// pawn natives and the goal messages handed to the UI host.
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "core/tests/support/build_matrix.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/runtime/engine.h"
#include "platform/psp/render/display_list_manager.h"
#include "core/object/class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// An instantiable player information that the brightness test can add to the world.
class ABrightnessPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ABrightnessPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ABrightnessPlayerInfo() {}
};

// Each test gets a fresh world with the player, its pawn, a tuning object and two more pawns that
// act as requesters or bystanders. Natives are called with their operands written as text, in
// which ObjectConst names one of the Symbols.
class PlayerControllerTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "PC");
        Player = World->Player;
        Player->EPawn = World->PlayerPawn;
        // The tuning class is built at run time. Its properties must be added before FinishClass,
        // and the class finished before an object of it is spawned.
        UClass* TuningClass = MakeClass("MoveTuningObject");
        for (const char* Name : {"ReferenceSpeed", "Spare", "StickDeadZone", "StickMidZone", "StickFullZone"})
            AddProperty<UFloatProperty>(TuningClass, Name);
        FinishClass(TuningClass);
        Tuning = Spawn(TuningClass, "Tuning");
        Tune("ReferenceSpeed", 200.0f);
        // The three zones rise, 0.2, 0.5 and 0.9, so that a stick length can be chosen between any
        // two of them.
        Tune("StickDeadZone", 0.2f);
        Tune("StickMidZone", 0.5f);
        Tune("StickFullZone", 0.9f);
        Player->MoveTuning = Tuning;
        Other1 = World->AddActor<ATestEPawn>("Other1");
        Other2 = World->AddActor<ATestEPawn>("Other2");
        Symbols["Player"] = Player;
        Symbols["Other1"] = Other1;
        Symbols["Other2"] = Other2;
        Symbols["Tuning"] = Tuning;
        // The brightness factor is a global that outlives the world, so TearDown puts it back for
        // the tests that follow.
        SavedBrightness = GBrightnessFactor;
    }
    void TearDown() override
    {
        GBrightnessFactor = SavedBrightness;
        // The world was built on what the base class set up, so it goes before the base class is
        // torn down.
        World.reset();
        EventRecorderTest::TearDown();
    }
    // Writes a float at the offset the named property was given in the run-time class, as there is
    // no C++ member to assign to. The name must be one of those added in SetUp, since the look-up
    // is not checked.
    void Tune(const char* Name, float Value)
    {
        UProperty* P = FindFieldOfClass<UProperty>(Tuning->GetClass(), N(Name));
        std::memcpy(reinterpret_cast<u8*>(Tuning) + P->Offset, &Value, sizeof(Value));
    }
    // Calls a native on the player and returns its result as T. Each call also checks that the
    // native stepped over the end of its operands, so even a call whose result is ignored tests
    // the operand reading.
    template <class T>
    T Run(u32 (AEPlayerController::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        FNativeCallResult R;
        const T Value = Harness.CallForValue<T>(Player, static_cast<FNativeFunction>(Native), Operands, &R);
        EXPECT_TRUE(R.EndStepped) << Operands;
        return Value;
    }
    // The yes-or-no natives answer with a whole u32 word, and a non-zero word means yes.
    bool Stick(u32 (AEPlayerController::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        return Run<u32>(Native, Operands) != 0;
    }
    void SetStick(float X, float Y)
    {
        Player->InputAxes[0] = X;
        Player->InputAxes[1] = Y;
    }

    std::unique_ptr<FFrameworkWorld> World;
    ATestEPlayerController* Player = nullptr;
    UObject* Tuning = nullptr;
    ATestEPawn* Other1 = nullptr;
    ATestEPawn* Other2 = nullptr;
    float SavedBrightness = 1.0f;
    // Raw storage for the script frame's local variables. A test that places an object here must
    // also destroy it.
    alignas(16) u8 Locals[32] = {};
};

using PC = AEPlayerController;

TEST_F(PlayerControllerTest, AStickAtRestAnswersNothing)
{
    SetStick(0.0f, 0.0f);
    const FVector Direction = Run<FVector>(&PC::execGetStickDirection);
    EXPECT_EQ(Direction, kZeroVector);
    EXPECT_EQ(Run<float>(&PC::execGetStickMagnitude), 0.0f);
    // The dot product of two unit vectors is at least -1 and that of a zero vector is 0, so a
    // forward threshold of -2 would pass for either. The false answer therefore has to come from
    // the stick being at rest.
    EXPECT_FALSE(Stick(&PC::execIsStickForward, "FloatConst -2"));
    EXPECT_FALSE(Stick(&PC::execIsStickBackward, "FloatConst -2"));
    EXPECT_FALSE(Stick(&PC::execIsStickToward, "VectorConst 1 0 0 FloatConst -2"));
    for (auto Zone :
         {&PC::execIsStickOutsideDeadZone, &PC::execIsStickOutsideMidZone, &PC::execIsStickOutsideFullZone})
        EXPECT_FALSE(Stick(Zone));
}

TEST_F(PlayerControllerTest, TheStickIsMeasuredAgainstTheTuningZones)
{
    struct FCase
    {
        float X, Y;
        bool Dead, Mid, Full;
    };
    // The length of the stick decides, not a single axis or its sign. (0.8, 0.6) has length 1.0
    // and leaves the full zone of 0.9 although neither axis does; (0.1, 0.1) has length 0.14 and
    // stays inside the dead zone of 0.2.
    for (const FCase& C : {FCase{0.3f, 0.0f, true, false, false}, FCase{0.0f, -0.6f, true, true, false},
                           FCase{0.8f, 0.6f, true, true, true}, FCase{0.1f, 0.1f, false, false, false}})
    {
        SetStick(C.X, C.Y);
        EXPECT_EQ(Stick(&PC::execIsStickOutsideDeadZone), C.Dead) << C.X << " " << C.Y;
        EXPECT_EQ(Stick(&PC::execIsStickOutsideMidZone), C.Mid) << C.X << " " << C.Y;
        EXPECT_EQ(Stick(&PC::execIsStickOutsideFullZone), C.Full) << C.X << " " << C.Y;
    }
    // A stick of length 1 with the controller unturned, so the expected direction is the stick's
    // own X and Y.
    SetStick(0.6f, 0.8f);
    EXPECT_FLOAT_EQ(Run<float>(&PC::execGetStickMagnitude), 1.0f);
    const FVector Direction = Run<FVector>(&PC::execGetStickDirection);
    EXPECT_NEAR(Direction.X, 0.6f, 1e-5f);
    EXPECT_NEAR(Direction.Y, 0.8f, 1e-5f);
}

TEST_F(PlayerControllerTest, StickDirectionsTurnWithTheControllerAndFaceThePawn)
{
    // Forward and backward are never both true for a stick outside the dead zone.
    for (const s32 PawnYaw : {0, 8000, 30000, -20000})
        for (const float Angle : {0.0f, 1.0f, 2.5f, 4.0f})
        {
            // Yaw counts 65536 units to the turn: these are about 0, 44, 165 and -110 degrees. The
            // stick angles are in radians.
            World->PlayerPawn->Rotation = FRotator{0, PawnYaw, 0};
            SetStick(0.9f * std::cos(Angle), 0.9f * std::sin(Angle));
            EXPECT_FALSE(Stick(&PC::execIsStickForward, "FloatConst 0") &&
                         Stick(&PC::execIsStickBackward, "FloatConst 0"));
        }
    // The stick's angle is added to the controller's yaw: straight "right" on
    // the stick with the controller turned a quarter back points along +X.
    Player->Rotation = FRotator{0, -16384, 0};
    World->PlayerPawn->Rotation = FRotator{0, 0, 0};
    // The stick's angle is a quarter turn, 16384, and the controller's yaw is -16384, so the sum
    // is 0. The pawn faces yaw 0 as well, which makes the dot product 1 and passes the threshold
    // of 0.99.
    SetStick(0.0f, 1.0f);
    EXPECT_TRUE(Stick(&PC::execIsStickForward, "FloatConst 0.99"));
    EXPECT_FALSE(Stick(&PC::execIsStickBackward, "FloatConst -0.99"));
    // D is not normalised: a length of 2 doubles the dot product.
    EXPECT_TRUE(Stick(&PC::execIsStickToward, "VectorConst 2 0 0 FloatConst 1.9"));
    // The dot product is 2, so the thresholds 1.9 and 2.1 enclose it from both sides.
    EXPECT_FALSE(Stick(&PC::execIsStickToward, "VectorConst 2 0 0 FloatConst 2.1"));
}

// The requests form an ordered list whose last entry sets the field of view. The controller's own
// entry is kept first, so it decides only when no other request is left.
TEST_F(PlayerControllerTest, TheLastViewRequestDecidesAndTheControllerNeverOverrides)
{
    Run<u32>(&PC::execSetFOVRequest, "ObjectConst Player FloatConst 90");
    EXPECT_FLOAT_EQ(Player->FieldOfView, 90.0f);
    Run<u32>(&PC::execSetFOVRequest, "ObjectConst Other1 FloatConst 60");
    Run<u32>(&PC::execSetFOVRequest, "ObjectConst Other2 FloatConst 40");
    // The list now reads Player 90, Other1 60, Other2 40.
    EXPECT_FLOAT_EQ(Player->FieldOfView, 40.0f);
    // The controller's own request, made again later, stays beneath.
    Run<u32>(&PC::execSetFOVRequest, "ObjectConst Player FloatConst 95");
    EXPECT_FLOAT_EQ(Player->FieldOfView, 40.0f);
    // Removing the last entry brings back the one beneath it: 60 from Other1, then 95 from the
    // controller, whose entry was updated in place while it was covered.
    Run<u32>(&PC::execRemoveViewRequest, "ObjectConst Other2");
    EXPECT_FLOAT_EQ(Player->FieldOfView, 60.0f);
    Run<u32>(&PC::execRemoveViewRequest, "ObjectConst Other1");
    EXPECT_FLOAT_EQ(Player->FieldOfView, 95.0f);

    // A flagged actor comes after the controller and before other actors.
    Other2->RuntimeFlags |= 0x8000000;
    Run<u32>(&PC::execSetFOVRequest, "ObjectConst Other1 FloatConst 30");
    // Other2 asks later but is placed between Player and Other1 because of its flag, so Other1's
    // 30 still decides.
    Run<u32>(&PC::execSetFOVRequest, "ObjectConst Other2 FloatConst 50");
    EXPECT_FLOAT_EQ(Player->FieldOfView, 30.0f);
    ASSERT_EQ(Player->ViewRequests.Num(), 3);
    EXPECT_EQ(Player->ViewRequests[0].Requester, Player);
    EXPECT_EQ(Player->ViewRequests[1].Requester, Other2);
    EXPECT_EQ(Player->ViewRequests[1].RequestClass, 1);
    // SetFOVRequest gives no value, so the entry keeps the 5 that a new one starts with.
    EXPECT_EQ(Player->ViewRequests[2].Value, 5);
}

TEST_F(PlayerControllerTest, ViewRequestValuesAndTheEmptyList)
{
    // Nothing requested: the value of a new entry, and the view stays.
    Player->FieldOfView = 85.0f;
    EXPECT_EQ(Run<s32>(&PC::execGetViewRequestValue, "ObjectConst Other1"), 5);
    // Removing a request that was never made must leave the view at 85.
    Run<u32>(&PC::execRemoveViewRequest, "ObjectConst Other1");
    EXPECT_FLOAT_EQ(Player->FieldOfView, 85.0f);

    // The last entry decides the value and the field of view together. This request sets only the
    // value, so the view drops from 85 to the new entry's 0.
    Run<u32>(&PC::execSetViewRequestValue, "ObjectConst Other1 IntConst 7");
    EXPECT_EQ(Player->ViewRequestValue, 7);
    EXPECT_FLOAT_EQ(Player->FieldOfView, 0.0f); // a new entry's field of view
    // The controller's entry goes in beneath Other1's, so the value in force stays 7 while the
    // controller's own reads back as 3.
    Run<u32>(&PC::execSetViewRequestValue, "ObjectConst Player IntConst 3");
    EXPECT_EQ(Player->ViewRequestValue, 7);
    EXPECT_EQ(Run<s32>(&PC::execGetViewRequestValue, "ObjectConst Player"), 3);
    EXPECT_EQ(Run<s32>(&PC::execGetViewRequestValue, "ObjectConst Other2"), 7); // none: the last entry's
    Run<u32>(&PC::execRemoveViewRequest, "ObjectConst Other1");
    Run<u32>(&PC::execRemoveViewRequest, "ObjectConst Player");
    EXPECT_EQ(Player->ViewRequests.Num(), 0);
    // Emptying the list restores nothing: the view keeps the 0 of the last entry that decided, not
    // the 85 from before the requests.
    EXPECT_FLOAT_EQ(Player->FieldOfView, 0.0f);
}

TEST_F(PlayerControllerTest, AReportedValueChangesOnlyBeyondItsTolerance)
{
    // The first report counts as a change whatever its value, as there is nothing yet to compare
    // it with.
    Run<u32>(&PC::execReportValue, "ObjectConst Player FloatConst 1.0");
    EXPECT_EQ(Player->PlayerFlags & (EPLAYER_ReportedValueSet | EPLAYER_ReportedValueChanged),
              u32(EPLAYER_ReportedValueSet | EPLAYER_ReportedValueChanged));
    EXPECT_FLOAT_EQ(Player->ReportedValue, 1.0f);
    // Only the changed flag is cleared. The set flag stays, so the next reports are compared with
    // the stored 1.0.
    Player->PlayerFlags &= ~u32(EPLAYER_ReportedValueChanged);
    // A difference of 0.0005 either way is within the tolerance. The two reports of 9 are far
    // beyond it, but are ignored because their object is another actor or none, not the controller
    // itself.
    for (const char* Same :
         {"ObjectConst Player FloatConst 1.0", "ObjectConst Player FloatConst 1.0005",
          "ObjectConst Player FloatConst 0.9995", "ObjectConst Other1 FloatConst 9", "NoObject FloatConst 9"})
    {
        Run<u32>(&PC::execReportValue, Same);
        EXPECT_FALSE(Player->PlayerFlags & EPLAYER_ReportedValueChanged) << Same;
        // A report within the tolerance is not stored either, so small steps are measured from the
        // old value and add up until one exceeds it.
        EXPECT_FLOAT_EQ(Player->ReportedValue, 1.0f) << Same;
    }
    // 0.002 away from the stored 1.0 is beyond the tolerance, so the value is taken and the change
    // flagged.
    Run<u32>(&PC::execReportValue, "ObjectConst Player FloatConst 1.002");
    EXPECT_TRUE(Player->PlayerFlags & EPLAYER_ReportedValueChanged);
    EXPECT_FLOAT_EQ(Player->ReportedValue, 1.002f);
}

TEST_F(PlayerControllerTest, ALedgeIsFoundOnAStepHighEnoughToClimb)
{
    ATestEPawn* Pawn = World->PlayerPawn;
    // The height is measured from the pawn's middle, which puts the feet 40 below its position and
    // the head 40 above.
    Pawn->CollisionHeight = 40.0f;
    ATestEPawn* Crate = World->AddActor<ATestEPawn>("Crate");
    struct FCase
    {
        float StepHeight;
        AActor* Floor;
        float NormalZ;
        bool bHeadBlocked;
        bool Found;
    };
    // Only the second case is a ledge. The others each spoil one condition: a step too low at 30,
    // one too high at 121, a floor too steep with a normal of 0.6, no head room, a floor that is a
    // movable actor, and no floor at all. The step of 121 puts the floor at z 81, just above the
    // 80 where the downward trace starts.
    const FCase Cases[] = {
        {30.0f, World->Info, 1.0f, false, false},  {60.0f, World->Info, 1.0f, false, true},
        {121.0f, World->Info, 1.0f, false, false}, {60.0f, World->Info, 0.6f, false, false},
        {60.0f, World->Info, 1.0f, true, false},   {60.0f, Crate, 1.0f, false, false},
        {60.0f, nullptr, 1.0f, false, false},
    };
    for (const FCase& C : Cases)
    {
        // Answers are used up in the order the native traces: head room first, then the floor. A
        // blocked head ends the test after one trace, so no second answer is queued, or it would
        // be left over for the next case.
        World->Traces.QueueTrace(
            C.bHeadBlocked ? FScriptedTraces::Blocked(World->Info, {0, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f)
                           : FScriptedTraces::Clear());
        // Start at z 0: the pawn's feet at -40, so the floor lies at step - 40.
        if (!C.bHeadBlocked)
            World->Traces.QueueTrace(C.Floor
                                         ? FScriptedTraces::Blocked(C.Floor, {30, 0, C.StepHeight - 40.0f, 0},
                                                                    {0, 0, C.NormalZ, 0}, 0.5f)
                                         : FScriptedTraces::Clear());
        // A value the native would not produce here, so that the zero rotation expected below
        // proves it was written.
        Player->LedgeRotation = FRotator{1, 1, 1};
        const bool Found =
            Stick(&PC::execFindLedge, "FloatConst 30 IntConst 0 VectorConst 0 0 0 VectorConst -1 0 0");
        EXPECT_EQ(Found, C.Found) << C.StepHeight;
        if (Found)
        {
            // The wall's normal is (-1, 0, 0). Facing into the wall means facing +X, which is the
            // zero rotation.
            EXPECT_EQ(Player->LedgeRotation, (FRotator{0, 0, 0}));
        }
    }
    // The two traces: head room into the wall, then down ahead of it.
    const auto& Traces = World->Traces.Traces;
    // The first case made traces 0 and 1, so 2 and 3 belong to the second case, the one that found
    // a ledge.
    ASSERT_GE(Traces.size(), 4u);
    EXPECT_EQ(Traces[2].Start, (FVector{0, 0, 80, 0}));
    EXPECT_EQ(Traces[2].End, (FVector{100, 0, 80, 0}));
    EXPECT_EQ(Traces[3].Start, (FVector{30, 0, 80, 0}));
    EXPECT_EQ(Traces[3].End, (FVector{30, 0, -100, 0}));
    // Static world geometry counts as the level does.
    Crate->MotionFlags |= 0x100;
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Crate, {30, 0, 20, 0}, {0, 0, 1, 0}, 0.5f));
    EXPECT_TRUE(Stick(&PC::execFindLedge, "FloatConst 30 IntConst 0 VectorConst 0 0 0 VectorConst 0 1 0"));
    EXPECT_EQ(Player->LedgeRotation, (FVector{0, -1, 0, 0}.ToRotator())); // facing into the wall
}

// The brightness is applied once the player information asks for it and a frame has passed since
// the load. The test adds these conditions one by one and ticks after each.
TEST_F(PlayerControllerTest, TheTickAppliesTheBrightnessOnceAfterTheMapLoad)
{
    // The single-player program's tick runs the staged start instead (the
    // game's controller tests).
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    World->PlayerPawn->EPawnTickFlags = EPAWNTICK_LeanUpdated;
    // What the UI host answers when asked to turn the brightness option into a scale.
    World->Ui.ScaleAnswer = 1.25f;
    GBrightnessFactor = 1.0f;
    // No player information: nothing is read.
    Run<u32>(&PC::execApplyBrightness);
    EXPECT_FLOAT_EQ(GBrightnessFactor, 1.0f);
    // With no player information yet the setter has nothing to write to, and the call must simply
    // return.
    Player->SetPlayerInfoValueA(4);

    ABrightnessPlayerInfo* Info = World->AddActor<ABrightnessPlayerInfo>("Info");
    Info->BrightnessSetting = 50;
    Player->PlayerInfo = Info;
    // Holds the frame counter at 0 until Advance, which lets the test tick without a frame
    // passing.
    ScopedFrameCounter Frame(0);
    Player->ControlFlags |= 0x1;
    Player->Tick(0.01f, 0);
    EXPECT_FALSE(Player->ControlFlags & 0x1); // cleared with a pawn
    EXPECT_FLOAT_EQ(GBrightnessFactor, 1.0f); // no brightness asked for
    // This flag is the request for the brightness. The next tick still leaves the factor alone
    // because the counter stands at 0.
    Info->PlayerInfoFlags = 0x10;
    Player->Tick(0.01f, 0);
    EXPECT_FLOAT_EQ(GBrightnessFactor, 1.0f); // no frame since the load yet
    Frame.Advance();
    Player->Tick(0.01f, 0);
    EXPECT_FLOAT_EQ(GBrightnessFactor, 1.25f);
    // The mark that the brightness has been applied.
    EXPECT_TRUE(Player->ControlFlags & 0x200);
    // A second application would now fetch 2.0, so a factor still at 1.25 and a single question to
    // the UI host both show that the later tick did nothing.
    World->Ui.ScaleAnswer = 2.0f;
    Player->Tick(0.01f, 0);
    EXPECT_FLOAT_EQ(GBrightnessFactor, 1.25f);
    EXPECT_EQ(std::count(World->Ui.Calls.begin(), World->Ui.Calls.end(), "OptionValueToScale 50"), 1);

    // With player information in place, the controller's setters write through to its fields.
    Player->SetPlayerInfoValueA(4);
    Player->SetPlayerInfoValueB(6);
    EXPECT_EQ(Info->PlayerInfoValueA, 4);
    EXPECT_EQ(Info->PlayerInfoValueB, 6);
}

TEST_F(PlayerControllerTest, PawnNativesStopItAndEstimateItsTravel)
{
    ATestEPawn* Pawn = World->PlayerPawn;
    Pawn->PlacementStart = FVector{0, 0, 0, 0};
    Pawn->PlacementTarget = FVector{300, 400, 0, 0};
    Pawn->Velocity = FVector{100, 0, 0, 0};
    // The way from start to target is 500 long. The pawn moves at only 100, so the estimate uses
    // 400 instead, which equals the ReferenceSpeed of 200 times the operand 2, and gives 1.25.
    EXPECT_FLOAT_EQ(Run<float>(&PC::execEstimateTravelTime, "FloatConst 2"), 500.0f / 400.0f);
    Pawn->Velocity = FVector{0, 1000, 0, 0};
    // At 1000 the pawn is faster than 400, so its own speed counts: 500 / 1000 = 0.5.
    EXPECT_FLOAT_EQ(Run<float>(&PC::execEstimateTravelTime, "FloatConst 2"), 0.5f);
    // Every field starts non-zero, so that the zeros below can only come from StopPawn.
    Pawn->Acceleration = FVector{1, 2, 3, 0};
    Pawn->WalkTopSpeed = 400.0f;
    Pawn->SoundSpeedFactor = 0.5f;
    Run<u32>(&PC::execStopPawn);
    EXPECT_EQ(Pawn->Velocity, kZeroVector);
    EXPECT_EQ(Pawn->Acceleration, kZeroVector);
    EXPECT_EQ(Pawn->WalkTopSpeed, 0.0f);
    EXPECT_EQ(Pawn->SoundSpeedFactor, 0.0f);
    // The operands are read and nothing else happens.
    Run<u32>(&PC::execDiscardFloat, "FloatConst 3");
    Run<u32>(&PC::execDiscardInt, "IntConst 3");
    Run<u32>(&PC::execDoNothing);
    Run<u32>(&PC::execEmptyStringList);
    Run<u32>(&PC::execUpdateStickInput);
}

TEST_F(PlayerControllerTest, GoalMessagesGoToTheUiHost)
{
    // Constructs a string inside Locals that the operands reach as LocalVariable S0. Assigning to
    // Text changes what the next native reads.
    FString& Text = AddStringLocal(Locals, "ControllerLocals");
    // Drops whatever was recorded before, since the whole list of calls is compared below.
    World->Ui.Calls.clear();
    Text = "Compact";
    Run<u32>(&PC::execSetGoalDisplayMode, "LocalVariable S0");
    Text = "Reach the gate";
    Run<u32>(&PC::execShowMapGoal, "NameConst Goal7 LocalVariable S0 IntConst 2");
    Run<u32>(&PC::execShowGoalCompleted, "NameConst Goal7");
    // Comparing the full list checks the order and the wording, and also that no further message
    // was sent.
    EXPECT_EQ(World->Ui.Calls,
              (std::vector<std::string>{"SetGoalDisplayMode Compact", "ShowMapGoal Goal7 Reach the gate 2",
                                        "ShowGoalCompleted Goal7"}));
    // Locals is plain bytes, so nothing else runs this destructor and the string's storage would
    // leak.
    Text.~FString();
}

} // namespace
