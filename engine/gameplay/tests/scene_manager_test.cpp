// Scripted scenes: the sub-actions' status machine and effects, the path and
// fractions a scene precomputes, playback by time and by length with its
// events, the orientation modes and the ease-in, the bank roll, the attached
// actors, the natives and the delayed followers.
#include "engine/gameplay/scene_manager.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/gameplay/navigation.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Builds small scripted scenes in a test level and checks what they compute and do as time passes.
// Actions and their path points form a closed path; PrecomputePath turns these into samples and
// into start and end fractions of the whole scene, which runs from 0 to 1. Ticks then move the
// affected actor along the samples, update the sub-actions and raise events that a recording class
// collects, while other cases call a single step directly with hand-set fractions. Fractions,
// samples and the current action are shared state, so a case that skips Tick has to precompute the
// path or set them first.
class ATestSceneManager : public TNeutralActorSlots<ASceneManager>
{
    DECLARE_CLASS(ATestSceneManager, ASceneManager, 0, Core)
public:
    ATestSceneManager() {}
    // Names the scene manager's own version outright, so the call goes past the actor template
    // that stands between the two classes. Cases that call UpdateMaterialFlags need the real one,
    // as it builds the path.
    void UpdateMaterialFlags() override { ASceneManager::UpdateMaterialFlags(); }
};

class ATestPathPoint : public TNeutralActorSlots<AInterpolationPoint>
{
    DECLARE_CLASS(ATestPathPoint, AInterpolationPoint, 0, Core)
public:
    ATestPathPoint() {}
};

class ATestResetActors : public TNeutralActorSlots<AResetAttachedActors>
{
    DECLARE_CLASS(ATestResetActors, AResetAttachedActors, 0, Core)
public:
    ATestResetActors() {}
};

class ATestFollower : public TNeutralActorSlots<AResetAttachedActorsDelayed>
{
    DECLARE_CLASS(ATestFollower, AResetAttachedActorsDelayed, 0, Core)
public:
    ATestFollower() {}
};

// Compares axis by axis, so the tolerance holds for each coordinate and not for the distance. The
// fourth component is not looked at.
void ExpectSceneVectorNear(const FVector& A, const FVector& B, float Tolerance = 0.01f)
{
    EXPECT_NEAR(A.X, B.X, Tolerance);
    EXPECT_NEAR(A.Y, B.Y, Tolerance);
    EXPECT_NEAR(A.Z, B.Z, Tolerance);
}

// Fixture with one recording scene and one movable actor it affects. The helpers append actions
// and sub-actions, and the tests set the scene's fields directly.
class Scenes : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "SC");
        Level = Builder->Level;
        // The access pointer and the speeds are globals. The pointer is kept for the teardown to
        // restore, and the speeds and fade state are set here so that no earlier test decides the
        // results.
        SavedAccess = GPlayerControllerAccess;
        GGameSpeed = 1.0f;
        GDebugGameSpeedFactor = 1.0f;
        GFadeState = {};
        UClass* Class = MakeRecordingClass("RecScene", {"SceneStarted", "SceneEnded", "TriggerEvent"},
                                           ATestSceneManager::StaticClass());
        // The scene is spawned from a class made at run time that records the three named events.
        // It does not come from the level builder, so its level, level info and place in the actor
        // list are filled in by hand.
        Scene = static_cast<ASceneManager*>(Spawn(Class, "Scene"));
        Scene->Level = Level;
        Scene->LevelInfo = Builder->Info;
        Scene->LevelIndex = Level->Actors.AddItem(Scene);
        Actor = Movable<ATestActor>("Camera");
        Scene->AffectedActor = Actor;
    }
    // Undoes what single tests change, among them the hash switch, which one case below leaves on.
    // The builder was made from the base fixture's package, so it goes before the base teardown.
    void TearDown() override
    {
        GPlayerControllerAccess = SavedAccess;
        GGameSpeed = 1.0f;
        GUseCollisionHash = 0;
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    // The running number lets helpers use the same base name repeatedly without two objects in the
    // package sharing a name.
    std::string Unique(const char* Base) { return std::string(Base) + std::to_string(Count++); }
    // Adds an actor of the wanted type and marks it movable, since the scene is to move it.
    template <class T> T* Movable(const char* Name)
    {
        T* A = Builder->AddActor<T>(Unique(Name).c_str());
        A->AttachFlags |= AF_Movable;
        return A;
    }
    // An action ending at a new point at Where, appended to the scene.
    UMatAction* AddAction(const FVector& Where, float Duration, FRotator Facing = {})
    {
        // A point is where its action ends. The segment starts at the point of the action before,
        // and for the first action that is the last one's, because the path closes on itself.
        ATestPathPoint* Point = Builder->AddActor<ATestPathPoint>(Unique("Point").c_str());
        Point->Location = Where;
        Point->Rotation = Facing;
        UActionMoveCamera* Action = new (Pkg, N(Unique("Action").c_str())) UActionMoveCamera;
        Action->PathPoint = Point;
        Action->Duration = Duration;
        Scene->Actions.AddItem(Action);
        return Action;
    }
    // Delay and duration are in seconds of the action, and PrecomputePath turns them into
    // fractions. Without an action the sub-action stays loose, and its fractions have to come from
    // somewhere else.
    template <class T> T* AddSub(UMatAction* Action, float Delay, float Duration)
    {
        T* Sub = new (Pkg, N(Unique("Sub").c_str())) T;
        Sub->Delay = Delay;
        Sub->Duration = Duration;
        if (Action) Action->SubActions.AddItem(Sub);
        return Sub;
    }
    // A sub-action spanning From..To of the scene, updated by hand.
    template <class T> T* Spanning(float From, float To)
    {
        T* Sub = AddSub<T>(nullptr, 0, 0);
        // Sets the three values that PrecomputePath would otherwise derive. The span has to equal
        // the end minus the start, as the alpha is worked out from it.
        Sub->StartFraction = From;
        Sub->EndFraction = To;
        Sub->SpanFraction = To - From;
        return Sub;
    }
    // Three actions around a corner: (100,0,0) -> (400,0,0) -> (400,300,0),
    // lasting 1, 2 and 1 seconds.
    void CornerScene()
    {
        AddAction({100, 0, 0, 0}, 1.0f);
        AddAction({400, 0, 0, 0}, 2.0f);
        AddAction({400, 300, 0, 0}, 1.0f);
    }
    std::vector<std::string> SceneEvents() { return EventsOf(Scene); }
    // Runs a native on the scene and leaves its return value in Result, which the caller reads as
    // the type that native returns.
    FNativeCallResult Call(FNativeFunction Native, const char* Operands, void* Result)
    {
        FNativeCallHarness Harness(Resolver());
        return Harness.Call(Scene, Native, Operands, Result);
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    ASceneManager* Scene = nullptr;
    ATestActor* Actor = nullptr;
    FPlayerControllerAccess* SavedAccess = nullptr;
    s32 Count = 0;
};

// ---------------------------------------------------------------------------
// Sub-actions.

TEST_F(Scenes, SubActionStatusRunsWaitingRunningEndingExpired)
{
    // A scene-speed ramp from 1 to 3 shows the alpha each step applied.
    USubActionSceneSpeed* Sub = Spanning<USubActionSceneSpeed>(0.3f, 0.5f);
    Sub->StartSpeed = 1.0f;
    Sub->EndSpeed = 3.0f;
    // A value outside the ramp from 1 to 3, so the first step shows that a waiting sub-action does
    // not write the speed at all.
    Scene->SceneSpeed = 7.0f;
    struct
    {
        float Fraction;
        u8 Status;
        s32 Returned;
        float Speed;
    } Steps[] = {
        {0.2f, SASTATUS_Waiting, 1, 7.0f},
        {0.4f, SASTATUS_Running, 1, 2.0f},
        {0.6f, SASTATUS_Ending, 1, 3.0f}, // alpha exactly 1
        {0.7f, SASTATUS_Expired, 0, 3.0f},
    };
    // At 0.4 the alpha is (0.4 - 0.3) / 0.2 = 0.5 and the speed 1 + 0.5 x 2 = 2. The first update
    // past the end still applies the effect with an alpha of 1, so the end value is reached
    // however large the frame was. The update after that expires the sub-action and returns 0.
    for (const auto& Step : Steps)
    {
        EXPECT_EQ(Sub->Update(Step.Fraction, Scene), Step.Returned) << Step.Fraction;
        EXPECT_EQ(Sub->Status, Step.Status) << Step.Fraction;
        EXPECT_NEAR(Scene->SceneSpeed, Step.Speed, 1e-5f) << Step.Fraction;
    }

    // A span of no width is never running.
    UMatSubAction* Point = Spanning<USubActionCameraShake>(0.3f, 0.3f);
    // The start itself does not count as inside the span, so 0.3 still waits. The next update is
    // already past the end and goes straight from Waiting to Ending, which gives even an empty
    // span its one effect.
    for (float F : {0.2f, 0.3f})
    {
        EXPECT_EQ(Point->Update(F, Scene), 1);
        EXPECT_EQ(Point->Status, SASTATUS_Waiting);
    }
    EXPECT_EQ(Point->Update(0.4f, Scene), 0); // the shake answers 0 while its effect runs
    EXPECT_EQ(Point->Status, SASTATUS_Ending);
    EXPECT_TRUE(Point->IsRunning());
    EXPECT_EQ(Point->Update(0.5f, Scene), 0);
    EXPECT_EQ(Point->Status, SASTATUS_Expired);
    EXPECT_FALSE(Point->IsRunning());
}

TEST_F(Scenes, SceneSpeedCapturesItsStartOnceAndReusesIt)
{
    USubActionSceneSpeed* Sub = Spanning<USubActionSceneSpeed>(0.0f, 1.0f);
    // StartSpeed is left at 0, which has the sub-action take the scene's speed of 1 when it first
    // runs. Halfway to 2 that gives 1.5.
    Sub->EndSpeed = 2.0f;
    Scene->SceneSpeed = 1.0f;
    Sub->Update(0.5f, Scene);
    EXPECT_EQ(Sub->StartSpeed, 1.0f);
    EXPECT_NEAR(Scene->SceneSpeed, 1.5f, 1e-6f);

    // The next run of a looping scene starts from the captured speed.
    Sub->Status = SASTATUS_Waiting;
    // The scene's speed differs this time, to show that it is not captured again: 1 + 0.25 x (2 -
    // 1) = 1.25, where a new capture of 5 would give 4.25.
    Scene->SceneSpeed = 5.0f;
    Sub->Update(0.25f, Scene);
    EXPECT_EQ(Sub->StartSpeed, 1.0f);
    EXPECT_NEAR(Scene->SceneSpeed, 1.25f, 1e-6f);
}

TEST_F(Scenes, GameSpeedTakesTheCurrentSpeedForNegativesAndAFloorForZero)
{
    GGameSpeed = 0.5f;
    USubActionGameSpeed* Keep = Spanning<USubActionGameSpeed>(0.0f, 1.0f);
    // A negative speed stands for the speed at the moment the run begins. Both ends are
    // overwritten with the 0.5 found there, so the blend leaves the game speed as it is.
    Keep->StartSpeed = Keep->EndSpeed = -1.0f;
    Keep->Update(0.5f, Scene);
    EXPECT_EQ(GGameSpeed, 0.5f);
    EXPECT_EQ(Keep->StartSpeed, 0.5f);
    EXPECT_EQ(Keep->EndSpeed, 0.5f);
    EXPECT_EQ(Keep->SpeedFlags & 0x1, 0x1u);

    USubActionGameSpeed* Stop = Spanning<USubActionGameSpeed>(0.0f, 1.0f);
    // Both ends are still 0 here. They are raised to 0.0001, so the game speed never becomes an
    // exact zero that a later division by it would meet.
    Stop->Update(0.5f, Scene);
    EXPECT_EQ(Stop->StartSpeed, 0.0001f);
    EXPECT_EQ(Stop->EndSpeed, 0.0001f);
    EXPECT_EQ(GGameSpeed, 0.0001f);
    // Past the end: the final value once more and the run's values let go.
    Stop->Update(1.5f, Scene);
    EXPECT_EQ(Stop->Status, SASTATUS_Ending);
    // Flag 0x1 is set while a run holds its start and end values, and clearing it lets the next
    // run resolve them afresh.
    EXPECT_EQ(Stop->SpeedFlags & 0x1, 0u);
}

TEST_F(Scenes, FieldOfViewBlendsOnlyAPlayerController)
{
    USubActionFOV* Sub = Spanning<USubActionFOV>(0.0f, 1.0f);
    // StartFOV stays 0, meaning not yet captured. The first update meets an actor without a view
    // and has to leave it at 0, or the player controller later would blend from a wrong start.
    Sub->EndFOV = 30.0f;
    ATestActor* Plain = Actor;
    Sub->Update(0.5f, Scene);
    EXPECT_EQ(Sub->StartFOV, 0.0f); // nothing captured from an actor that has no view
    ASSERT_EQ(Scene->AffectedActor, Plain);

    ATestPlayerController* Player = Movable<ATestPlayerController>("Player");
    Player->FieldOfView = 90.0f;
    Scene->AffectedActor = Player;
    Sub->Update(0.5f, Scene);
    EXPECT_EQ(Sub->StartFOV, 90.0f);
    // Halfway from the captured 90 to 30.
    EXPECT_NEAR(Player->FieldOfView, 60.0f, 1e-4f);
}

TEST_F(Scenes, TriggerRaisesItsEventEveryRunningFrameAndOnceAtTheEnd)
{
    USubActionTrigger* Sub = Spanning<USubActionTrigger>(0.2f, 0.4f);
    Sub->EventName = N("Go");
    std::vector<s32> Returned;
    // 0.1 is before the span. 0.3 and 0.35 lie inside and 0.5 is the ending step, which makes
    // three events, and 0.6 finds the sub-action expired. It answers 0 even while it raises the
    // event, so the return value does not tell whether it is finished.
    for (float F : {0.1f, 0.3f, 0.35f, 0.5f, 0.6f})
        Returned.push_back(Sub->Update(F, Scene));
    EXPECT_EQ(Returned, (std::vector<s32>{1, 0, 0, 0, 0}));
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>(3, "TriggerEvent")));

    Recorded.clear();
    USubActionTrigger* Once = Spanning<USubActionTrigger>(0.5f, 0.5f);
    // The span has no width, so no fraction falls inside it, and the single event comes from the
    // ending step at 0.6.
    for (float F : {0.4f, 0.6f, 0.7f})
        Once->Update(F, Scene);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"TriggerEvent"}));
}

TEST_F(Scenes, OrientationAppliesItsRecordWithBlendedOffsetsEveryFrame)
{
    USubActionOrientation* Sub = Spanning<USubActionOrientation>(0.0f, 1.0f);
    FSceneOrientation& Record = Sub->OrientationRecord;
    Record.OrientationType = 1;
    // Each offset axis has a start and an end value, blended by the alpha. At 0.5 X is halfway
    // from 10 to 30 and Z halfway from 0 to -8, and at 0.75 they are 25 and -6.
    Record.OffsetRangeX[0] = 10.0f;
    Record.OffsetRangeX[1] = 30.0f;
    Record.OffsetRangeZ[1] = -8.0f;
    Actor->Rotation = {1, 2, 3};
    Sub->Update(0.5f, Scene);
    EXPECT_EQ(Sub->OrientFlags & 0x1, 0x1u);
    EXPECT_EQ(Scene->Orientation.OrientationType, 1);
    ExpectSceneVectorNear(Scene->Orientation.Offset, {20.0f, 0.0f, -4.0f, 0});
    EXPECT_EQ(Scene->Orientation.StartRotation, (FRotator{1, 2, 3}));
    // The next frame captures the rotation of that frame.
    Actor->Rotation = {4, 5, 6};
    Sub->Update(0.75f, Scene);
    // The start rotation is taken anew on each running update, so the record does not keep the
    // rotation of the first frame.
    EXPECT_EQ(Scene->Orientation.StartRotation, (FRotator{4, 5, 6}));
    ExpectSceneVectorNear(Scene->Orientation.Offset, {25.0f, 0.0f, -6.0f, 0});
    // Set back to Waiting by hand, because the status moves on from its last value. Fraction 0
    // equals the start of the span, which still counts as before it, so flag 0x1 is cleared.
    Sub->Status = SASTATUS_Waiting;
    Sub->Update(0.0f, Scene); // before its span: not running
    EXPECT_EQ(Sub->OrientFlags & 0x1, 0u);
}

TEST_F(Scenes, DebugStringsDescribeEachKind)
{
    // Gives each kind the same common fields, so that all the expected strings can share one
    // prefix. The delay of 1.25 is printed with one decimal as 1.2, because it is an exact tie and
    // rounds to the even digit.
    auto Base = [](UMatSubAction* Sub, const char* Type)
    {
        Sub->TypeName = FString(Type);
        Sub->Delay = 1.25f;
        Sub->Duration = 2.0f;
        Sub->Status = SASTATUS_Running;
    };
    // The common text ends without a comma or newline; what follows comes from each kind. The
    // camera shake adds nothing, so its whole string is this prefix.
    const std::string Prefix = "TYPE : T, Status : SASTATUS_Running, Delay : 1.2, Duration : 2.0";

    USubActionFade* Fade = AddSub<USubActionFade>(nullptr, 0, 0);
    Base(Fade, "T");
    Fade->FadeFlags = 0x1;
    Fade->FadeColor = {10, 20, 30, 40};
    USubActionFade* FadeIn = AddSub<USubActionFade>(nullptr, 0, 0);
    Base(FadeIn, "T");
    USubActionGameSpeed* Speed = AddSub<USubActionGameSpeed>(nullptr, 0, 0);
    Base(Speed, "T");
    Speed->StartSpeed = 0.5f;
    Speed->EndSpeed = 2.0f;
    USubActionFOV* Fov = AddSub<USubActionFOV>(nullptr, 0, 0);
    Base(Fov, "T");
    Fov->StartFOV = 90.0f;
    Fov->EndFOV = 45.0f;
    USubActionTrigger* Trigger = AddSub<USubActionTrigger>(nullptr, 0, 0);
    Base(Trigger, "T");
    Trigger->EventName = N("Boom");
    USubActionOrientation* Look = AddSub<USubActionOrientation>(nullptr, 0, 0);
    Base(Look, "T");
    Look->OrientationRecord.OrientationType = 1;
    Look->OrientationRecord.LookAtActor = Actor;
    Look->OrientationRecord.EaseInTime = 0.5f;
    USubActionOrientation* Blind = AddSub<USubActionOrientation>(nullptr, 0, 0);
    Base(Blind, "T");
    // The look-at type with no actor set has to print NULL instead of following the missing
    // pointer.
    Blind->OrientationRecord.OrientationType = 1;
    USubActionOrientation* Path = AddSub<USubActionOrientation>(nullptr, 0, 0);
    Base(Path, "T");
    // The Face Path type has no target, so its text leaves out the actor part altogether.
    Path->OrientationRecord.OrientationType = 2;
    USubActionCameraShake* Shake = AddSub<USubActionCameraShake>(nullptr, 0, 0);
    Base(Shake, "T");

    const std::string ActorName = Actor->GetName();
    const struct
    {
        UMatSubAction* Sub;
        std::string Expected;
    } Cases[] = {
        {Fade, Prefix + "Fade [Out], Color : 10,20,30\n"},
        {FadeIn, Prefix + "Fade [In], Color : 0,0,0\n"},
        {Speed, Prefix + ", Start : 0.5, End : 2.0\n"},
        {Fov, Prefix + ", Start : 90.0, End : 45.0\n"},
        {Trigger, Prefix + ", Event : Boom\n"},
        {Look, Prefix + ", Orientation : Look at Actor, Actor : " + ActorName + ", EaseInTime : 0.5\n"},
        {Blind, Prefix + ", Orientation : Look at Actor, Actor : NULL, EaseInTime : 0.0\n"},
        {Path, Prefix + ", Orientation : Face Path, EaseInTime : 0.0\n"},
        {Shake, Prefix},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(std::string(*Case.Sub->GetDebugString()), Case.Expected);

    const char* Names[] = {"SASTATUS_Waiting", "SASTATUS_Running", "SASTATUS_Ending",
                           "SASTATUS_Expired", "Unknown",          "Unknown"};
    // There are four statuses, 0 to 3. The values 4 and 7 lie outside them and have to give a name
    // instead of reading past the table.
    for (u8 Value = 0; Value < 5; Value++)
        EXPECT_STREQ(*UMatSubAction::GetStatusName(Value), Names[Value]);
    EXPECT_STREQ(*UMatSubAction::GetStatusName(7), "Unknown");
    EXPECT_EQ(Shake->GetParamCount(), 0);
    EXPECT_STREQ(*Shake->GetParamLabel(0), "");
    EXPECT_STREQ(*Shake->GetParamValue(1), "");
    EXPECT_STREQ(*GScenePathTools.GetOrientationTypeName(3), "Interpolation");
    // Type 0 and the out-of-range 9 share the name None.
    EXPECT_STREQ(*GScenePathTools.GetOrientationTypeName(0), "None");
    EXPECT_STREQ(*GScenePathTools.GetOrientationTypeName(9), "None");
}

// ---------------------------------------------------------------------------
// The precomputed path.

TEST_F(Scenes, TimeModePathClosesOnItselfWithFractionsByDuration)
{
    CornerScene();
    // The first action matters here because its segment is the one that closes the path, from
    // (400, 300) back to (100, 0).
    UMatAction* First = Scene->Actions[0];
    USubActionSceneSpeed* Speed = AddSub<USubActionSceneSpeed>(Scene->Actions[1], 0.5f, 1.0f);
    USubActionOrientation* Turn = AddSub<USubActionOrientation>(Scene->Actions[2], 0.0f, 1.0f);
    Turn->OrientationRecord.EaseInTime = 0.4f;
    // An expired status left from an earlier run, so the check further down shows that
    // precomputing puts sub-actions back to Waiting.
    Speed->Status = SASTATUS_Expired;
    Scene->PrecomputePath();

    ASSERT_EQ(Scene->PathSamples.Num(), 3 * SCENE_SEGMENT_SAMPLES);
    for (UMatAction* Action : Scene->Actions)
        ASSERT_EQ(Action->SegmentSamples.Num(), SCENE_SEGMENT_SAMPLES);
    // The first segment runs from the last point to the first, straight and evenly.
    ExpectSceneVectorNear(First->SegmentSamples[0], {400, 300, 0, 0});
    // Index 15 is the last sample of a segment, so index 5 lies a third of the way along: 400 -
    // 100 and 300 - 100. In the joined list index 16 starts the second segment, and the point
    // where two segments meet is stored twice.
    ExpectSceneVectorNear(First->SegmentSamples[15], {100, 0, 0, 0});
    ExpectSceneVectorNear(First->SegmentSamples[5], {300, 200, 0, 0});
    ExpectSceneVectorNear(Scene->PathSamples[16], {100, 0, 0, 0});

    EXPECT_EQ(Scene->TotalSceneTime, 4.0f);
    // Start, end and span of each action. With 1, 2 and 1 seconds out of 4 the borders fall at
    // 0.25 and 0.75.
    const float Expected[3][3] = {{0.0f, 0.25f, 0.25f}, {0.25f, 0.75f, 0.5f}, {0.75f, 1.0f, 0.25f}};
    for (s32 i = 0; i < 3; i++)
    {
        EXPECT_FLOAT_EQ(Scene->Actions[i]->StartFraction, Expected[i][0]) << i;
        EXPECT_FLOAT_EQ(Scene->Actions[i]->EndFraction, Expected[i][1]) << i;
        EXPECT_FLOAT_EQ(Scene->Actions[i]->SpanFraction, Expected[i][2]) << i;
    }
    // Sub-actions from their delay and duration, listed in action order.
    ASSERT_EQ(Scene->AllSubActions.Num(), 2);
    EXPECT_EQ(Scene->AllSubActions[0], Speed);
    EXPECT_EQ(Speed->Status, SASTATUS_Waiting);
    // The action starts at 0.25, the delay adds 0.5 / 4 = 0.125 and the duration of 1 / 4 = 0.25
    // ends the span at 0.625.
    EXPECT_FLOAT_EQ(Speed->StartFraction, 0.375f);
    EXPECT_FLOAT_EQ(Speed->EndFraction, 0.625f);
    const FSceneOrientation& Record = Turn->OrientationRecord;
    EXPECT_EQ(Record.OwnerSubAction, Turn);
    // The ease-in starts with its sub-action at 0.75 and lasts 0.4 / 4 = 0.1 of the scene. The
    // record also points back to its sub-action, which is how the scene can tell whose record it
    // holds.
    EXPECT_FLOAT_EQ(Record.EaseStartFraction, 0.75f);
    EXPECT_FLOAT_EQ(Record.EaseEndFraction, 0.85f);
    EXPECT_NEAR(Record.EaseSpanFraction, 0.1f, 1e-6f);
}

TEST_F(Scenes, ConstantSpeedPathSpansActionsByLength)
{
    Scene->PathMode = SCENE_PATH_CONSTANT_SPEED;
    CornerScene();
    // A delay and duration that would reach past the action, chosen to show that seconds play no
    // part in this mode.
    UMatSubAction* Sub = AddSub<USubActionCameraShake>(Scene->Actions[1], 5.0f, 9.0f);
    Scene->PrecomputePath();

    UMatAction* First = Scene->Actions[0];
    UMatAction* Second = Scene->Actions[1];
    UMatAction* Last = Scene->Actions[2];
    // The first action gets no distance table and spans nothing.
    EXPECT_EQ(First->SegmentDistances.Num(), 0);
    // Leaving out the closing segment makes the path start at the first point. The total is then
    // 300 + 300 = 600, and the second action ends at 0.5.
    EXPECT_EQ(First->StartFraction, 0.0f);
    EXPECT_EQ(First->EndFraction, 0.0f);
    ASSERT_EQ(Second->SegmentDistances.Num(), SCENE_SEGMENT_SAMPLES);
    // The table has one distance for each sample, measured from the start of the segment, so its
    // first entry is 0.
    EXPECT_EQ(Second->SegmentDistances[0], 0.0f);
    EXPECT_NEAR(Second->SegmentLength, 300.0f, 0.01f);
    EXPECT_NEAR(Last->SegmentLength, 300.0f, 0.01f);
    EXPECT_NEAR(Scene->TotalSceneLength, 600.0f, 0.02f);
    EXPECT_NEAR(Second->EndFraction, 0.5f, 1e-5f);
    EXPECT_EQ(Last->EndFraction, 1.0f);
    // Every sub-action spans its whole action.
    EXPECT_EQ(Sub->StartFraction, Second->StartFraction);
    EXPECT_EQ(Sub->EndFraction, Second->EndFraction);

    // The distance walk lands on the sample a length of the segment reaches.
    Scene->CurrentAction = Second;
    // AlphaToSampleIndex works on the current action, which is why that is set first. The segment
    // is straight and evenly sampled, so half its length falls at half of the 15 steps.
    EXPECT_NEAR(Scene->AlphaToSampleIndex(0.5f), 7.5f, 1e-3f);
    EXPECT_NEAR(Scene->AlphaToSampleIndex(1.0f), 15.0f, 1e-3f);
}

TEST_F(Scenes, ControlOffsetsShapeTheSegmentOfACameraMoveThatAsksForThem)
{
    UMatAction* A = AddAction({100, 0, 0, 0}, 1.0f);
    UActionMoveCamera* B = static_cast<UActionMoveCamera*>(AddAction({400, 0, 0, 0}, 1.0f));
    // The segment from A to B uses the start offset of A and the end offset of B. Both are set
    // before the first build, to show that without the flag on B the offsets have no effect.
    A->StartControlOffset = {0, 300, 0, 0};
    B->EndControlOffset = {0, 300, 0, 0};
    TArray<FVector> Straight, Curved;
    GScenePathTools.BuildSegment(Scene, A, Straight);
    // The flag is read from the action the segment leads to, not from A, which is the one passed
    // to BuildSegment.
    B->bUseControlOffsets = 1;
    GScenePathTools.BuildSegment(Scene, A, Curved);
    ASSERT_EQ(Curved.Num(), SCENE_SEGMENT_SAMPLES);
    EXPECT_NEAR(Straight[7].Y, 0.0f, 1e-3f);
    EXPECT_GT(Curved[7].Y, 200.0f); // the curve bulges toward the control points
    ExpectSceneVectorNear(Curved[15], {400, 0, 0, 0});

    UActionPause* Pause = new (Pkg, N("Pause")) UActionPause;
    UMatAction* Plain = new (Pkg, N("Plain")) UMatAction;
    // A pause and a plain action have no such flag, so the question is answered with no and the
    // cast to a camera move is not made for them.
    EXPECT_FALSE(GScenePathTools.UsesControlOffsets(Pause));
    EXPECT_FALSE(GScenePathTools.UsesControlOffsets(Plain));
    EXPECT_TRUE(GScenePathTools.UsesControlOffsets(B));
    // Neighbours wrap around; a missing action is taken as before the first.
    EXPECT_EQ(GScenePathTools.GetNextAction(Scene, B), A);
    EXPECT_EQ(GScenePathTools.GetPrevAction(Scene, A), B);
    // An action that is not in the scene has index -1, so the one after it is index 0. A null
    // scene gives -1 and no action.
    EXPECT_EQ(GScenePathTools.GetNextAction(Scene, Plain), A);
    EXPECT_EQ(GScenePathTools.GetActionIndex(Scene, Plain), -1);
    EXPECT_EQ(GScenePathTools.GetActionIndex(nullptr, A), -1);
    EXPECT_EQ(GScenePathTools.GetNextAction(nullptr, A), nullptr);
}

// ---------------------------------------------------------------------------
// Playback.

TEST_F(Scenes, PathLocationsLieADistanceOnFromTheScenesPlace)
{
    Scene->PathMode = SCENE_PATH_CONSTANT_SPEED;
    CornerScene();
    Scene->PrecomputePath();
    // The offset passed below is added to this distance, so the calls look ahead of or behind the
    // place where the scene stands.
    Scene->PathDistance = 100.0f;
    FVector Out;
    // 100 + 200 of 600: the end of the second action.
    EXPECT_NEAR(Scene->GetPathLocationAt(Out, 200.0f), 0.5f, 1e-4f);
    ExpectSceneVectorNear(Out, {400, 0, 0, 0}, 0.5f);
    // The lookup also sets the current action. A fraction of exactly 0.5 belongs to the action
    // that ends there, not to the one that begins.
    EXPECT_EQ(Scene->CurrentAction, Scene->Actions[1]);
    // Past the end, and before the start: clamped to the scene.
    EXPECT_EQ(Scene->GetPathLocationAt(Out, 5000.0f), 1.0f);
    ExpectSceneVectorNear(Out, {400, 300, 0, 0}, 0.5f);
    EXPECT_EQ(Scene->CurrentAction, Scene->Actions[2]);
    // The lower limit is 0.0001 and not 0, the same smallest fraction that UpdateAffectedActor
    // uses.
    EXPECT_EQ(Scene->GetPathLocationAt(Out, -5000.0f), 0.0001f);
}

// Follows one timed run from the request to the end, with the global effects that starting sets
// and ending takes back.
TEST_F(Scenes, TimedSceneStartsMovesAndStops)
{
    CornerScene();
    ATestPlayerController* Player = Movable<ATestPlayerController>("Player");
    FTestControllerAccess Access;
    GPlayerControllerAccess = &Access;
    Scene->AffectedActor = Player;
    Scene->SceneFlags = 0x2;
    // Set to something other than 1, so that the check after the first tick shows the start
    // resetting it.
    GGameSpeed = 0.25f;
    // Bit 0x1 asks for the run, and the scene adds 0x2 when it has started, which gives 3. Ending
    // clears both.
    Scene->RunFlags = 0x1;

    EXPECT_EQ(Scene->Tick(0.1f, 0), 1);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneStarted"}));
    EXPECT_EQ(Scene->RunFlags, 0x3u);
    EXPECT_EQ(GGameSpeed, 1.0f);
    EXPECT_EQ(Access.Flags, 0x60u);
    EXPECT_EQ(GFadeState.bSceneElements, 1);
    EXPECT_EQ(GFadeState.bCloseFadePage, 0);
    EXPECT_EQ(Scene->Orientation.OrientationType, 2);
    // The first tick plays the start of the path (fraction 0.0001): the last point.
    ExpectSceneVectorNear(Player->Location, {400, 300, 0, 0}, 0.5f);

    Scene->Tick(2.0f, 0); // the starting tick's delta does not count: the middle of the second action
    // 2 of 4 seconds make 0.5. The second action spans 0.25 to 0.75, so the alpha is 0.5 and the
    // actor stands midway between x = 100 and x = 400.
    EXPECT_FLOAT_EQ(Scene->SceneFraction, 0.5f);
    EXPECT_EQ(Scene->CurrentAction, Scene->Actions[1]);
    ExpectSceneVectorNear(Player->Location, {250, 0, 0, 0}, 0.1f);

    // 3.9 of 4 seconds: still running, so no further event and no change of the flags. The 0.2
    // seconds after that pass the total and end the scene.
    Scene->Tick(1.9f, 0);
    EXPECT_EQ(SceneEvents().size(), 1u);
    EXPECT_EQ(Access.Flags, 0x60u);
    // A changed game speed just before the end, to show that ending sets it back to 1 as starting
    // did.
    GGameSpeed = 0.5f;
    Scene->Tick(0.2f, 0); // past the end
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneStarted", "SceneEnded"}));
    EXPECT_EQ(Scene->RunFlags, 0u);
    EXPECT_EQ(Scene->SceneFraction, 0.0f);
    // Ending empties the joined sample list, while each action keeps the samples of its own
    // segment.
    EXPECT_EQ(Scene->PathSamples.Num(), 0);
    EXPECT_EQ(Scene->Actions[1]->SegmentSamples.Num(), SCENE_SEGMENT_SAMPLES);
    EXPECT_EQ(GGameSpeed, 1.0f);
    EXPECT_EQ(Access.Flags, 0u);
    EXPECT_EQ(GFadeState.bSceneElements, 0);
    EXPECT_EQ(GFadeState.bCloseFadePage, 1);
}

TEST_F(Scenes, SceneSpeedPlaysTimedScenesInRealTimeWhateverTheGameSpeed)
{
    CornerScene();
    Scene->RunFlags = 0x1;
    Scene->Tick(0.0f, 0);
    // Set after the starting tick, so it is the value in force for the playback that follows.
    Scene->SceneSpeed = 2.0f;
    GGameSpeed = 0.5f;
    // Real time 0.1 s a frame; the level hands over the scaled delta. One
    // real second plays two seconds of the scene: half of it.
    s32 Frames = 0;
    // Each frame hands over 0.05. Divided by the game speed of 0.5 and multiplied by the scene
    // speed of 2 this is 0.2 scene seconds, so ten frames make 2 of the 4 seconds.
    for (; Frames < 10; Frames++)
        Scene->Tick(0.1f * GGameSpeed, 0);
    EXPECT_NEAR(Scene->SceneFraction, 0.5f, 1e-5f);
    // Bit 0x2 stays set for as long as the scene runs, and the limit of 100 frames keeps a scene
    // that never ends from hanging the test. Twenty frames add up to the full 4 seconds, and
    // rounding may ask for one more.
    while ((Scene->RunFlags & 0x2) && Frames < 100)
    {
        Scene->Tick(0.1f * GGameSpeed, 0);
        Frames++;
    }
    // Ended about two real seconds in (at the frame that passes 1.0).
    EXPECT_GE(Frames, 20);
    EXPECT_LE(Frames, 21);

    // At constant speed the game speed slows the scene.
    Recorded.clear();
    Scene->PathMode = SCENE_PATH_CONSTANT_SPEED;
    // The scaled delta is 0.2 x 0.5 = 0.1 seconds, and at 100 units a second the scene moves 10
    // units. Dividing by the game speed, as in the timed mode, would give 20.
    Scene->PathSpeed = 100.0f;
    Scene->RunFlags = 0x1;
    Scene->Tick(0.0f, 0);
    GGameSpeed = 0.5f;
    Scene->Tick(0.2f * GGameSpeed, 0);
    EXPECT_NEAR(Scene->PathDistance, 10.0f, 1e-4f);
}

// One point gives no segment to travel along, but the action's duration still has to run and its
// sub-actions with it.
TEST_F(Scenes, SingleActionSceneLeavesTheActorAndEndsAfterItsDuration)
{
    UMatAction* Only = AddAction({500, 0, 0, 0}, 1.0f);
    USubActionSceneSpeed* Sub = AddSub<USubActionSceneSpeed>(Only, 0.0f, 0.5f);
    // A ramp from 1 to 1, so the sub-action runs without changing how fast the scene plays.
    Sub->StartSpeed = 1.0f;
    Sub->EndSpeed = 1.0f;
    // A place and rotation unlike those of the path point, so any move to the point would show.
    Actor->Location = {7, 8, 9, 0};
    Actor->Rotation = {10, 20, 30};
    Scene->RunFlags = 0x1;
    Scene->Tick(0.0f, 0);
    EXPECT_EQ(Scene->PathSamples.Num(), 0);
    EXPECT_EQ(Only->SegmentSamples.Num(), 0);
    Scene->Tick(0.3f, 0);
    EXPECT_EQ(Sub->Status, SASTATUS_Running); // its sub-actions still run
    // 0.9 of 1 second has passed and the scene has not ended yet; the next 0.2 take it past its
    // duration.
    Scene->Tick(0.6f, 0);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneStarted"}));
    Scene->Tick(0.2f, 0);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneStarted", "SceneEnded"}));
    EXPECT_EQ(Actor->Location, (FVector{7, 8, 9, 0}));
    EXPECT_EQ(Actor->Rotation, (FRotator{10, 20, 30}));

    // The same single action at constant speed stands still as well.
    Scene->PathMode = SCENE_PATH_CONSTANT_SPEED;
    Scene->PathSpeed = 50.0f;
    Scene->RunFlags = 0x1;
    Scene->Tick(0.0f, 0);
    Scene->Tick(0.5f, 0);
    EXPECT_EQ(Actor->Location, (FVector{7, 8, 9, 0}));
}

TEST_F(Scenes, LoopingSceneRestartsInTheSameTickWithTheSamePath)
{
    CornerScene();
    UMatSubAction* Sub = AddSub<USubActionCameraShake>(Scene->Actions[0], 0.0f, 0.5f);
    Scene->SceneFlags = 0x1;
    Scene->UpdateMaterialFlags(); // as spawning and loading do: the path once
    // Copied before the run, to be compared with the sample found after the restart. A path built
    // again from changed data, or one left emptied by the ending, would not pass.
    const FVector FirstSample = Scene->PathSamples[0];
    Scene->RunFlags = 0x1;
    Scene->Tick(0.0f, 0);
    Scene->Tick(0.7f, 0);
    // The sub-action ends at 0.5 / 4 = 0.125 and the scene stands at 0.7 / 4 = 0.175, so this is
    // its ending step.
    EXPECT_EQ(Sub->Status, SASTATUS_Ending);
    Scene->Tick(3.5f, 0);
    // 0.7 + 3.5 seconds exceed the total of 4. The end and the new start both fall in that tick,
    // and the sub-actions are waiting again by the time it returns.
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneStarted", "SceneEnded", "SceneStarted"}));
    EXPECT_EQ(Scene->RunFlags, 0x3u);
    EXPECT_EQ(Sub->Status, SASTATUS_Waiting);
    ASSERT_EQ(Scene->PathSamples.Num(), 3 * SCENE_SEGMENT_SAMPLES);
    EXPECT_EQ(Scene->PathSamples[0], FirstSample);
    EXPECT_FLOAT_EQ(Scene->Actions[1]->EndFraction, 0.75f);
}

TEST_F(Scenes, SceneWithoutLengthEndsOnceWithFiniteFractions)
{
    // Before the mend a zero total gave an infinite (or NaN) fraction, and a
    // looping scene ended and started again on every tick.
    for (u8 Mode : {u8(0), SCENE_PATH_CONSTANT_SPEED})
    {
        Recorded.clear();
        // The actions of the previous mode are taken out, so that each pass has exactly the two
        // added below. They share one point and have no duration, which makes the total zero in
        // time as well as in length.
        Scene->Actions.Empty();
        AddAction({100, 0, 0, 0}, 0.0f);
        AddAction({100, 0, 0, 0}, 0.0f);
        USubActionSceneSpeed* Sub = AddSub<USubActionSceneSpeed>(Scene->Actions[1], 0.5f, 1.0f);
        Scene->PathMode = Mode;
        Scene->PathSpeed = 100.0f;
        // The looping flag is set on purpose: with no length to play, the scene has to stop after
        // one run in spite of it.
        Scene->SceneFlags = 0x1;
        Scene->UpdateMaterialFlags();
        for (float F : {Sub->StartFraction, Sub->EndFraction, Scene->Actions[1]->StartFraction,
                        Scene->FractionAhead(0.5f), Scene->FractionAhead(0.0f)})
            EXPECT_TRUE(std::isfinite(F)) << int(Mode);
        // With nothing left to play, any place ahead counts as the end of the scene.
        EXPECT_EQ(Scene->FractionAhead(0.5f), 1.0f);

        Scene->RunFlags = 0x1;
        // Several ticks, since a scene that started over on each of them would record more than
        // the one pair of events.
        for (s32 i = 0; i < 4; i++)
        {
            Scene->Tick(0.1f, 0);
            EXPECT_TRUE(std::isfinite(Scene->SceneFraction));
        }
        EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneStarted", "SceneEnded"})) << int(Mode);
        EXPECT_EQ(Scene->RunFlags, 0u);
    }
}

// A scene that lacks its actions or its actor drops the request and does nothing else: no event is
// raised and the game speed stays at 0.5, where a start would have set it to 1.
TEST_F(Scenes, SceneWithoutAnActorOrActionsIsRefused)
{
    Scene->RunFlags = 0x1;
    Scene->Tick(0.1f, 0); // no actions
    EXPECT_EQ(Scene->RunFlags, 0u);

    CornerScene();
    Scene->AffectedActor = nullptr;
    Scene->RunFlags = 0x1;
    GGameSpeed = 0.5f;
    Scene->Tick(0.1f, 0);
    EXPECT_EQ(Scene->RunFlags, 0u);
    EXPECT_TRUE(SceneEvents().empty());
    EXPECT_EQ(GGameSpeed, 0.5f);
}

TEST_F(Scenes, LoadingStandsOnTheFirstPointAndForgetsTheRun)
{
    CornerScene();
    Scene->Actions[0]->PathPoint->Rotation = {0, 4000, 0};
    // Flags of a run in progress, as a saved scene could hold them. They have to be cleared,
    // because the run itself is not taken up again.
    Scene->RunFlags = 0x3;
    Scene->UpdateMaterialFlags();
    // The scene manager itself takes the place and rotation of the first action's point.
    EXPECT_EQ(Scene->Location, (FVector{100, 0, 0, 0}));
    EXPECT_EQ(Scene->Rotation, (FRotator{0, 4000, 0}));
    EXPECT_EQ(Scene->RunFlags, 0u);
    EXPECT_EQ(Scene->PathSamples.Num(), 3 * SCENE_SEGMENT_SAMPLES);

    // The class constructor: both records Face Path.
    EXPECT_EQ(Scene->Orientation.OrientationType, 2);
    EXPECT_EQ(Scene->PrevOrientation.OrientationType, 2);
}

TEST_F(Scenes, NativesAnswerFromTheSceneAhead)
{
    CornerScene();
    Scene->PrecomputePath();
    alignas(16) u8 Result[32] = {};
    // Converts a pointer to a scene manager member into the general native type, as the harness
    // expects. The lambda is generic, so it takes any of the natives below.
    auto Native = [](auto Member) { return static_cast<FNativeFunction>(Member); };

    auto R = Call(Native(&ASceneManager::execGetTotalSceneTime), "", Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(*reinterpret_cast<float*>(Result), 0.0f);
    Scene->Actions[1]->SegmentLength = 12.5f;
    Call(Native(&ASceneManager::execGetTotalSceneLength), "", Result);
    EXPECT_EQ(*reinterpret_cast<float*>(Result), 12.5f);

    Call(Native(&ASceneManager::execWillSceneEnd), "FloatConst 0.0", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);
    Scene->ElapsedTime = 3.0f;
    // The question is whether the elapsed time plus the operand reaches the total: 3 + 0.5 stays
    // below 4, while 3 + 1 equals it and counts as the end.
    Call(Native(&ASceneManager::execWillSceneEnd), "FloatConst 0.5", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);
    Call(Native(&ASceneManager::execWillSceneEnd), "FloatConst 1.0", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 1u);

    // One second ahead of 0: the end of the first action; CurrentAction follows.
    Scene->ElapsedTime = 0.0f;
    // Cleared to show that the native sets the current action itself. Two seconds ahead of 0 are 2
    // / 4 = 0.5, the middle of the second action at x = 250.
    Scene->CurrentAction = nullptr;
    R = Call(Native(&ASceneManager::execGetLocationAtTime), "FloatConst 2.0", Result);
    EXPECT_TRUE(R.EndStepped);
    ExpectSceneVectorNear(*reinterpret_cast<FVector*>(Result), {250, 0, 0, 0}, 0.1f);
    EXPECT_EQ(Scene->CurrentAction, Scene->Actions[1]);

    Scene->RunFlags = 0x3;
    // Aborting goes through the normal ending, so a listener receives SceneEnded as it would after
    // a full run.
    Call(Native(&ASceneManager::execAbortScene), "", Result);
    EXPECT_EQ(Scene->RunFlags, 0u);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"SceneEnded"}));

    // The joined samples are emptied first, so the count afterwards shows that the hook builds the
    // path again.
    Scene->PathSamples.Empty();
    Call(Native(&ASceneManager::execPostCheckpointLoadHook), "", Result);
    EXPECT_EQ(Scene->PathSamples.Num(), 3 * SCENE_SEGMENT_SAMPLES);

    // The first three are listed by name, the others by number only.
    EXPECT_NE(ASceneManager::FindNative("intASceneManagerexecGetTotalSceneLength"), nullptr);
    EXPECT_NE(ASceneManager::FindNative("intASceneManagerexecPostCheckpointLoadHook"), nullptr);
    EXPECT_NE(ASceneManager::FindNative("intASceneManagerexecGetTotalSceneTime"), nullptr);
    EXPECT_EQ(ASceneManager::FindNative("intASceneManagerexecAbortScene"), nullptr);
}

// ---------------------------------------------------------------------------
// Orientation and bank roll.

TEST_F(Scenes, FollowPathPastIndexFourteenReadsTheNextActionsPoints)
{
    CornerScene();
    Scene->PrecomputePath();
    // EvaluateOrientation takes the place of the eye, the current rotation, the action, whether to
    // ease in, the scene fraction and the sample index. It writes the result to Out, and each call
    // below varies a few of these.
    FRotator Out;
    // Index 14.5 of the second action (+X): points 14 of it, then the third
    // action's 0 and 1 (+Y); halfway between the two headings.
    Scene->EvaluateOrientation(Out, {}, {0, 0, 0}, Scene->Actions[1], false, 0.7f, 14.5f);
    // Half of the heading for +Y, which comes out as 16383 after truncation.
    EXPECT_NEAR(Out.Yaw, 8191, 1);
    // The last action wraps: its own point 15 stands in, the heading holds.
    Scene->EvaluateOrientation(Out, {}, {0, 0, 0}, Scene->Actions[2], false, 0.99f, 14.5f);
    EXPECT_NEAR(Out.Yaw, 16383, 1);
    // Inside a segment: its own heading.
    Scene->EvaluateOrientation(Out, {}, {0, 0, 0}, Scene->Actions[1], false, 0.5f, 3.25f);
    EXPECT_EQ(Out.Yaw, 0);

    // Without samples the actor keeps its rotation.
    Actor->Rotation = {1, 2, 3};
    Scene->PathSamples.Empty();
    // The rotation passed in is (9, 9, 9), yet the result is the actor's own (1, 2, 3), so that is
    // where the fallback is read from.
    Scene->EvaluateOrientation(Out, {}, {9, 9, 9}, Scene->Actions[1], false, 0.5f, 3.25f);
    EXPECT_EQ(Out, (FRotator{1, 2, 3}));
}

TEST_F(Scenes, LookAtAndPointBlendModes)
{
    CornerScene();
    // Gives the second point a yaw of its own, which the blend at the end needs; the first point
    // keeps a rotation of zero.
    Scene->Actions[1]->PathPoint->Rotation = {0, 16384, 0};
    Scene->PrecomputePath();
    ATestActor* Target = Movable<ATestActor>("Target");
    Target->Location = {0, 100, 0, 0};
    Target->Rotation = {0, 16384, 0};
    Scene->Orientation.OrientationType = 1;
    Scene->Orientation.LookAtActor = Target;
    FRotator Out;
    // The eye is at the origin and the target at (0, 100), so the look direction is +Y.
    Scene->EvaluateOrientation(Out, {0, 0, 0, 0}, {}, Scene->Actions[1], false, 0.5f, 1.0f);
    EXPECT_NEAR(Out.Yaw, 16383, 1);
    // Offset 0: turned by the target's rotation (+X becomes +Y).
    Scene->Orientation.Offset = {100, 0, 0, 0};
    Scene->Orientation.OffsetMode = 0;
    // Turned by the target's yaw of a quarter circle the offset becomes (0, 100), which moves the
    // target to (0, 200). The heading therefore stays the same.
    Scene->EvaluateOrientation(Out, {0, 0, 0, 0}, {}, Scene->Actions[1], false, 0.5f, 1.0f);
    EXPECT_NEAR(Out.Yaw, 16383, 1);
    EXPECT_EQ(Out.Pitch, 0);
    // Offset 1: added as it is, so the target moves to (100, 100).
    Scene->Orientation.OffsetMode = 1;
    // From the origin to (100, 100) is an eighth of a turn.
    Scene->EvaluateOrientation(Out, {0, 0, 0, 0}, {}, Scene->Actions[1], false, 0.5f, 1.0f);
    EXPECT_NEAR(Out.Yaw, 8191, 1);
    // Offset 3: the eye moves to (100, 0) and looks back along -X/+Y.
    Scene->Orientation.OffsetMode = 3;
    // From the eye at (100, 0) to the target at (0, 100) the direction is (-100, 100), three
    // eighths of a turn.
    Scene->EvaluateOrientation(Out, {0, 0, 0, 0}, {}, Scene->Actions[1], false, 0.5f, 1.0f);
    EXPECT_NEAR(Out.Yaw, 24575, 1);
    // Offset 2 in the frame of the current yaw 16384: Y runs along yaw 0
    // (+X), so an offset of +Y puts the eye at (100, 0) as well.
    Scene->Orientation.OffsetMode = 2;
    Scene->Orientation.Offset = {0, 100, 0, 0};
    Scene->EvaluateOrientation(Out, {0, 0, 0, 0}, {0, 16384, 0}, Scene->Actions[1], false, 0.5f, 1.0f);
    EXPECT_NEAR(Out.Yaw, 24575, 1);
    Scene->Orientation.LookAtActor = nullptr;
    // Without a target there is no direction to compute, so the current rotation passed in is
    // returned.
    Scene->EvaluateOrientation(Out, {0, 0, 0, 0}, {5, 6, 7}, Scene->Actions[1], false, 0.5f, 1.0f);
    EXPECT_EQ(Out, (FRotator{5, 6, 7}));

    // Mode 3 blends the previous point's rotation into this one's.
    Scene->Orientation.OrientationType = 3;
    // The alpha of the blend is taken relative to the current action. Fraction 0.5 is the middle
    // of its span from 0.25 to 0.75, so the yaw is halfway between 0 and 16384.
    Scene->CurrentAction = Scene->Actions[1];
    Scene->EvaluateOrientation(Out, {}, {}, Scene->Actions[1], true, 0.25f + 0.5f * 0.5f, 7.5f);
    EXPECT_NEAR(Out.Yaw, 8192, 2);
}

TEST_F(Scenes, EaseInTurnsFromTheStartRotationByRemaindersOf65535)
{
    CornerScene();
    Scene->PrecomputePath();
    FSceneOrientation& O = Scene->Orientation;
    O.OrientationType = 0; // keep: the target rotation is the current one
    O.StartRotation = {0, 0, 0};
    // The ease-in covers the whole scene, so the fraction passed in is also its alpha and 0.5
    // gives half of the turn.
    O.EaseStartFraction = 0.0f;
    O.EaseEndFraction = 1.0f;
    O.EaseSpanFraction = 1.0f;
    const struct
    {
        s32 Yaw;
        s32 LongWay;
        s32 Expected;
    } Cases[] = {
        {1000, 0, 500},
        {1000, 1, (1000 - 65535) / 2},
        {-1000, 1, (65535 - 1000) / 2},
        {65535 + 100, 0, 50}, // 65536 would leave 99
    };
    for (const auto& Case : Cases)
    {
        // The long way goes round the other side of the circle. For a yaw of 1000 the turn is 1000
        // - 65535 = -64535, and half of it is -32267 after integer division.
        O.LongWayYaw = Case.LongWay;
        FRotator Out;
        Scene->EvaluateOrientation(Out, {}, {0, Case.Yaw, 0}, Scene->Actions[1], true, 0.5f, 3.0f);
        EXPECT_EQ(Out.Yaw, Case.Expected) << Case.Yaw << " " << Case.LongWay;
    }
    // Outside the ease-in, or without it asked for, the target holds.
    FRotator Out;
    Scene->EvaluateOrientation(Out, {}, {0, 1000, 0}, Scene->Actions[1], true, 1.0f, 3.0f);
    // Fraction 1 is already outside the ease-in, since its end does not belong to it; the full
    // target of 1000 is returned without a blend.
    EXPECT_EQ(Out.Yaw, 1000);
    Scene->EvaluateOrientation(Out, {}, {0, 1000, 0}, Scene->Actions[1], false, 0.5f, 3.0f);
    EXPECT_EQ(Out.Yaw, 1000);
}

TEST_F(Scenes, PickedOrientationWithTheHashStructure)
{
    CornerScene();
    USubActionOrientation* Look = AddSub<USubActionOrientation>(Scene->Actions[1], 0.0f, 1.0f);
    // Type 0 differs from the Face Path default of 2, so the type alone tells whether the record
    // was applied.
    Look->OrientationRecord.OrientationType = 0;
    Scene->PrecomputePath();
    Actor->Rotation = {0, 77, 0};
    // With this switch on, EvaluateOrientation picks the orientation from the sub-actions by the
    // fraction it is given. The fixture's teardown turns it off again.
    GUseCollisionHash = 1;
    FRotator Out;
    // Before the sub-action begins: Face Path.
    Scene->EvaluateOrientation(Out, {}, {0, 5, 0}, Scene->Actions[0], false, 0.1f, 3.0f);
    EXPECT_EQ(Scene->Orientation.OrientationType, 2);
    // After: its record, applied once, with the actor's rotation as the base.
    Scene->EvaluateOrientation(Out, {}, {0, 5, 0}, Scene->Actions[1], false, 0.5f, 3.0f);
    EXPECT_EQ(Scene->Orientation.OrientationType, 0);
    // The previous record now names this sub-action as its owner, which marks its orientation as
    // already applied.
    EXPECT_EQ(Scene->PrevOrientation.OwnerSubAction, Look);
    // The ease-in would start from the actor's yaw of 77 and not from the 5 passed in. The result
    // is still 5, as type 0 keeps the rotation it is given.
    EXPECT_EQ(Scene->Orientation.StartRotation, (FRotator{0, 77, 0}));
    EXPECT_EQ(Out, (FRotator{0, 5, 0}));
}

TEST_F(Scenes, BankRollStepsTowardHalfTurnCorrectedBankAndAverages)
{
    Scene->BankFactor = 10;
    // With a tick of one second the bank rate equals the largest step of a single call.
    GTickDeltaTime = 1.0f;
    const struct
    {
        s32 OldRoll;
        s32 YawChange;
        s32 Factor;
        s32 Rate;
        s32 Expected;
    } Cases[] = {
        {0, 1000, 10, 100000, 5000},         // the mean of the old roll and the bank
        {0, 1000, 10, 1000, 500},            // the step limited by the rate
        {-20000, 1000, 20, 100000, -16384},  // 20000 brought back by 0x8000 to -12768
        {20000, -1000, 20, 100000, 16384},   // and the other way
        {0, 65536 + 1000, 10, 100000, 5000}, // yaw changes taken as 16-bit angles
    };
    for (const auto& Case : Cases)
    {
        Scene->BankFactor = Case.Factor;
        Scene->BankRate = Case.Rate;
        // The old rotation comes first and the new one second. Both yaws carry a full turn of
        // 65536, so the change has to be correct even when the angles are not reduced to one
        // circle.
        const s32 Roll = Scene->ComputeBankRoll({0, 65536, Case.OldRoll}, {0, 65536 + Case.YawChange, 0});
        EXPECT_EQ(Roll, Case.Expected) << Case.OldRoll << " " << Case.YawChange;
    }
}

// ---------------------------------------------------------------------------
// The affected actor's update and its attached actors.

TEST_F(Scenes, UpdateClampsProgressAndCarriesTheAttachedActors)
{
    CornerScene();
    Scene->PrecomputePath();
    ATestActor* Carried = Movable<ATestActor>("Carried");
    ATestActor* Skipped = Movable<ATestActor>("Skipped");
    // Both actors hang on the affected one, but this one is marked to be passed over, so its odd
    // rotation has to survive the updates.
    Skipped->ListFlags |= LF_SkipTick;
    Skipped->Rotation = {1, 1, 1};
    Actor->Attached.AddItem(Carried);
    Actor->Attached.AddItem(Skipped);
    // Banking is switched on so that the update takes the roll path as well; the rate is high
    // enough not to limit it.
    Scene->BankFlags = 0x1;
    Scene->BankFactor = 10;
    Scene->BankRate = 100000;
    GTickDeltaTime = 1.0f;

    Scene->UpdateAffectedActor(0.0f); // as 0.0001
    const FVector AtStart = Actor->Location;
    Scene->UpdateAffectedActor(0.0001f);
    // Compared exactly: 0 is raised to 0.0001 before anything is sampled, so both calls take the
    // same path through the code.
    EXPECT_EQ(Actor->Location, AtStart);
    EXPECT_EQ(Scene->CurrentAction, Scene->Actions[0]);
    Scene->UpdateAffectedActor(2.0f); // as 1
    ExpectSceneVectorNear(Actor->Location, {400, 300, 0, 0}, 0.1f);
    EXPECT_EQ(Scene->CurrentAction, Scene->Actions[2]);

    Scene->UpdateAffectedActor(0.5f);
    // Compared with the actor and not with a fixed number, so the check shows that the yaw is
    // handed on at whatever value the update gave it.
    EXPECT_EQ(Carried->Rotation.Yaw, Actor->Rotation.Yaw);
    EXPECT_EQ(Skipped->Rotation, (FRotator{1, 1, 1}));
}

TEST_F(Scenes, ResetActorsAreSetDirectlyAndPlaceTheirAttachedActors)
{
    CornerScene();
    Scene->PrecomputePath();
    ATestResetActors* Rig = Builder->AddActor<ATestResetActors>("Rig");
    ATestActor* Child = Movable<ATestActor>("Child");
    // The relative place is turned by the parent's rotation before it is added, so the child ends
    // up ahead of the rig whichever way the rig faces.
    Child->RelativeLocation = {10, 0, 0, 0};
    Rig->Attached.AddItem(Child);
    Scene->AffectedActor = Rig;

    Scene->UpdateAffectedActor(0.5f); // halfway along +X
    EXPECT_EQ(Rig->ControllingScene, Scene);
    EXPECT_EQ(Rig->SceneFlags & 0x1, 0x1u);
    // Fraction 0.5 is the middle of the second action. The rig stands at x = 250 facing +X, and
    // the child 10 units further on at 260.
    ExpectSceneVectorNear(Rig->Location, {250, 0, 0, 0}, 0.1f);
    EXPECT_EQ(Rig->Rotation.Yaw, 0);
    ExpectSceneVectorNear(Child->Location, {260, 0, 0, 0}, 0.1f);

    // On the last action, heading +Y: the child sits 10 units along +Y.
    Scene->UpdateAffectedActor(0.875f);
    // 0.875 is halfway through the last action, which spans 0.75 to 1 and runs along +Y.
    EXPECT_NEAR(Rig->Rotation.Yaw, 16383, 1);
    ExpectSceneVectorNear(Child->Location, Rig->Location + FVector{0, 10, 0, 0}, 0.1f);
    EXPECT_EQ(Child->Rotation.Yaw, Rig->Rotation.Yaw % 65535);
}

// ---------------------------------------------------------------------------
// Followers.

TEST_F(Scenes, FollowersRideBehindTheSceneEachAtItsDelay)
{
    CornerScene();
    Scene->PrecomputePath();
    ATestFollower* Near = Builder->AddActor<ATestFollower>("Near");
    ATestFollower* Far = Builder->AddActor<ATestFollower>("Far");
    ATestFollower* Late = Builder->AddActor<ATestFollower>("Late");
    ATestActor* Child = Movable<ATestActor>("Child");
    Child->RelativeLocation = {0, 0, 5, 0};
    Far->Attached.AddItem(Child);
    // The scene is given to the head of the chain alone. FollowScene hands it on to the others,
    // which the two pointer checks after the call confirm.
    Near->FollowedScene = Scene;
    Near->SceneDelay = 0.5f;
    Near->NextFollower = Far;
    Far->SceneDelay = 1.0f;
    Far->NextFollower = Late;
    Late->SceneDelay = 10.0f;

    Scene->ElapsedTime = 2.5f;
    Near->FollowScene();
    EXPECT_EQ(Far->FollowedScene, Scene);
    EXPECT_EQ(Late->FollowedScene, Scene);
    ExpectSceneVectorNear(Near->Location, {250, 0, 0, 0}, 0.1f); // 2.0 s: halfway along the second action
    // 1.5 of 4 seconds make 0.375, which is a quarter of the way through the second action: 100 +
    // 0.25 x 300 = 175. The attached child keeps its 5 units of height above that.
    ExpectSceneVectorNear(Far->Location, {175, 0, 0, 0}, 0.1f);  // 1.5 s
    ExpectSceneVectorNear(Child->Location, {175, 0, 5, 0}, 0.1f);
    // A delay beyond the scene's time keeps it at the start (fraction 0.0001).
    UMatAction* First = Scene->FindActionAt(0.0001f);
    // The expected place is sampled through the same steps that a position on the path takes: find
    // the action, get the alpha in it, turn this into a sample index, then read the point.
    const FVector Start = Scene->SampleActionPoint(
        First, Scene->AlphaToSampleIndexFor(First, Scene->ComputeActionAlpha(0.0001f)));
    ExpectSceneVectorNear(Late->Location, Start, 0.01f);
    ExpectSceneVectorNear(Late->Location, {400, 300, 0, 0}, 0.5f);

    // A chain that comes back on itself ends after a pass over the level.
    Late->NextFollower = Near;
    // The last follower now leads back to the first, so the walk has to be bounded or the call
    // would not return. At 3.0 - 0.5 = 2.5 seconds the fraction is 0.625, three quarters along the
    // second action: 100 + 225 = 325.
    Scene->ElapsedTime = 3.0f;
    Near->FollowScene();
    ExpectSceneVectorNear(Near->Location, {325, 0, 0, 0}, 0.1f);
    // Without a scene nothing moves.
    Near->FollowedScene = nullptr;
    // A place off the path, so that any attempt to follow would be visible.
    Near->Location = {1, 2, 3, 0};
    Near->FollowScene();
    EXPECT_EQ(Near->Location, (FVector{1, 2, 3, 0}));
}

} // namespace
