// The framework pawn's alert level and perception: the level the controller's
// state gives, its announcement and the transition state, the level
// settings, the sight cone, the eye point and bone points, the visibility
// chain and values, the sight parameters, switching the pawn on and off, the
// far-view test, voices, the line to the player and the weapon cone.
#include "framework/tests/support/epawn_fixture.h"

#include "engine/render/render_view.h"
#include "engine/world/tests/support/test_player.h"

#include "core/math/math_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Puts an AI pawn through its alert and sight logic in a scripted world, where script events are
// recorded and answered with prepared values, line traces return queued or scripted hits, and
// sounds go to a fake audio subsystem. Natives are run from parameters given as text, and their
// answers are read from an aligned byte buffer. Results are therefore judged by the answer and by
// what the pawn asked of its surroundings. Queued traces are used up in order, and recorded events
// pile up until a test clears them, so the order of the steps matters.
class PawnPerception : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PP"; }

    // The AI controller of a script class with the three alert states,
    // controlling the pawn.
    ATestEAIController* StatefulController()
    {
        UClass* Class = MakeClass("PPStatefulAI", ATestEAIController::StaticClass());
        // The states are added before FinishClass completes the class.
        for (const char* State : {"s_Default", "s_Investigate", "s_Alert"})
            AddState(Class, State);
        FinishClass(Class);
        // The new class takes its parent's default data before CreateObject makes the controller,
        // so that the controller starts from those values.
        Class->Defaults = ATestEAIController::StaticClass()->Defaults;
        auto* AI = static_cast<ATestEAIController*>(
            UObject::CreateObject(Class, Pkg, N("PPStatefulAI0"), 0, nullptr, GErrorDevice, 0));
        // This controller is created directly and not added through the world, so its level and
        // level info are set by hand.
        AI->Level = World->Level;
        AI->LevelInfo = World->Info;
        // State changes need a state frame; without one, State would report NAME_None.
        AI->CreateStateFrame();
        // The link is set on both sides, since the pawn finds the controller's state through its
        // own Controller pointer.
        AI->Pawn = Pawn;
        Pawn->Controller = AI;
        return AI;
    }
    // The levels announced through "CheckForTransitionAndSwitchAnims".
    std::vector<s32> Announced() const
    {
        std::vector<s32> Levels;
        // The first parameter byte is the announced level. Keeping the order lets a test compare a
        // whole sequence of announcements.
        for (const AEventEPawn::FEvent& E : Pawn->Events)
            if (E.Name == "CheckForTransitionAndSwitchAnims") Levels.push_back(E.Parms[0]);
        return Levels;
    }
    FName State(UObject* Object) const
    {
        return Object->StateFrame && Object->StateFrame->StateNode ? Object->StateFrame->StateNode->GetFName()
                                                                   : FName(NAME_None);
    }
};

TEST_F(PawnPerception, TheControllersStateGivesTheAlertLevel)
{
    ATestEAIController* AI = StatefulController();
    // No state and no pending name: every level stays.
    for (s32 Level = 0; Level <= 13; Level++)
        EXPECT_EQ(Pawn->GetAlertLevelForState(u8(Level)), Level);

    AI->PendingStateName = N("s_Alert");
    // These six levels follow the controller's state: s_Default gives 1, s_Investigate 2 and
    // s_Alert 3. The levels in the next loop pass through whatever the state is.
    for (s32 Level : {1, 2, 3, 6, 11, 12})
        EXPECT_EQ(Pawn->GetAlertLevelForState(u8(Level)), 3) << Level;
    for (s32 Level : {0, 4, 5, 7, 8, 9, 10, 13})
        EXPECT_EQ(Pawn->GetAlertLevelForState(u8(Level)), Level) << Level;
    // The current state is asked before the pending name.
    AI->GotoStateAndLabel(N("s_Investigate"), FName(NAME_None));
    // The state change is asserted first, because a change that failed would make the mapped
    // levels below meaningless.
    ASSERT_EQ(State(AI), N("s_Investigate"));
    EXPECT_EQ(Pawn->GetAlertLevelForState(6), 2);
    AI->GotoStateAndLabel(N("s_Default"), FName(NAME_None));
    EXPECT_EQ(Pawn->GetAlertLevelForState(12), 1);

    // A pawn that is no AI pawn, or a controller that is no AI controller.
    World->PlayerPawn->Controller = AI;
    // The controller is in s_Default, which would turn 2 into 1 for an AI pawn. Getting 2 back
    // shows that the kind of pawn is checked too.
    EXPECT_EQ(World->PlayerPawn->GetAlertLevelForState(2), 2);
    Pawn->Controller = World->Player;
    EXPECT_EQ(Pawn->GetAlertLevelForState(2), 2);
    Pawn->Controller = nullptr;
    EXPECT_EQ(Pawn->GetAlertLevelForState(2), 2);
}

TEST_F(PawnPerception, SetAlertLevelAnnouncesAndEntersTheTransitionState)
{
    Pawn->Controller = World->AI;
    Pawn->CreateStateFrame();
    const FName Initial = State(Pawn);
    // 7 differs from both default levels, 2 and 4, so neither of the next two calls is dropped as
    // unchanged.
    Pawn->AlertLevel = 7;
    // Level 0 stands for the pawn's default level and is replaced before the announcement.
    Pawn->SetAlertLevel(0, 0);
    Pawn->EPawnFlags3 |= EPAWN3_DefaultAlertHigh;
    Pawn->SetAlertLevel(0, 0);
    EXPECT_EQ(Announced(), (std::vector<s32>{2, 4})) << "the default level, 4 with bDefaultAlertHigh";
    // SetAlertLevel announces the level but does not store it. The recorded event runs no script
    // here, so the field keeps its 7 and later steps set it by hand.
    EXPECT_EQ(Pawn->AlertLevel, 7) << "script writes the level";

    // Unchanged: only a forced call announces it.
    Pawn->Events.clear();
    Pawn->AlertLevel = 5;
    Pawn->SetAlertLevel(5, 0);
    EXPECT_TRUE(Announced().empty());
    Pawn->SetAlertLevel(5, 1);
    EXPECT_EQ(Announced(), std::vector<s32>{5});
    EXPECT_EQ(State(Pawn), Initial) << "no transition records";

    // With transition records the living pawn enters the state, announced or not.
    Pawn->TransitionRecords.AddZeroed();
    Pawn->Health = 0;
    // 9 differs from the current 5, so the level does change, yet a health of 0 keeps the pawn out
    // of the state.
    Pawn->SetAlertLevel(9, 0);
    EXPECT_EQ(State(Pawn), Initial) << "a dead pawn never enters it";
    Pawn->Health = 1;
    // Level 5 is unchanged and not forced, so there is nothing to announce; the transition is
    // entered all the same.
    Pawn->SetAlertLevel(5, 0);
    EXPECT_EQ(State(Pawn), N("s_Transition"));

    // Native 205 reads the level and the force flag; 201 answers the mapped level.
    Pawn->Events.clear();
    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R = Call(Pawn, &AEPawn::execSetAlertLevel, "ByteConst 3 True", Result);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(Announced(), std::vector<s32>{3});
    const FNativeCallResult Mapped = Call(Pawn, &AEPawn::execGetAlertLevelForState, "ByteConst 11", Result);
    EXPECT_TRUE(Mapped.EndStepped);
    // The pawn is controlled by World->AI here, not by the controller with the three alert states,
    // so 11 comes back unmapped. The native writes it as a single byte.
    EXPECT_EQ(Result[0], 11);
}

TEST_F(PawnPerception, AlertLevelSettingsByLevel)
{
    struct FCase
    {
        u8 Level;
        float Speed; // -1: unchanged
        s32 Result;
    };
    // Levels 4, 8 and 12 give full speed, while 1 to 3, 6, 7 and 11 give 0.6. The rest of the
    // table, including the out-of-range 255, leaves the speed alone. Level 10 is tested separately
    // because it also rewrites animation names.
    const FCase Cases[] = {{0, -1, 0},    {1, 0.6f, 0},  {2, 0.6f, 0}, {3, 0.6f, 0}, {4, 1.0f, 0},
                           {5, -1, 0},    {6, 0.6f, 0},  {7, 0.6f, 0}, {8, 1.0f, 0}, {9, -1, 0},
                           {11, 0.6f, 0}, {12, 1.0f, 0}, {13, -1, 0},  {255, -1, 0}};
    for (const FCase& C : Cases)
    {
        // No level sets 0.25, so finding it afterwards proves that the speed was not touched.
        Pawn->MoveSpeedScale = 0.25f;
        Pawn->AlertLevel = C.Level;
        EXPECT_EQ(Pawn->ApplyAlertLevelSettings(), C.Result) << int(C.Level);
        EXPECT_EQ(Pawn->MoveSpeedScale, C.Speed < 0 ? 0.25f : C.Speed) << int(C.Level);
        EXPECT_EQ(Pawn->EPawnFlags & EPAWN_AlertTenApplied, 0u) << int(C.Level);
    }

    // Each slot gets a name made from its own index, so a slot that was left alone can be told
    // from one that was overwritten.
    for (s32 i = 0; i < PANIM_Count; i++)
        Pawn->AnimNameSet[i] = N(("Anim" + std::to_string(i)).c_str());
    Pawn->AlertTenSourceA = N("TenA");
    Pawn->AlertTenSourceB = N("TenB");
    Pawn->AlertLevel = 10;
    Pawn->MoveSpeedScale = 0.25f;
    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R = Call(Pawn, &AEPawn::execApplyAlertLevelSettings, "", Result);
    EXPECT_TRUE(R.EndStepped);
    // Level 10 is the only level in this test that answers 1. It leaves the speed alone and
    // records in EPAWN_AlertTenApplied that the names were replaced.
    EXPECT_EQ(*reinterpret_cast<s32*>(Result), 1);
    EXPECT_EQ(Pawn->MoveSpeedScale, 0.25f);
    EXPECT_TRUE(Pawn->EPawnFlags & EPAWN_AlertTenApplied);
    const FName Empty = FName::FromText("", 0);
    for (s32 Place = 1; Place <= 45; Place++) // counted from 1
    {
        // Places count from 1 and slots from 0, so place 19 reads slot 18. Places 1 and 19 take
        // the two source names, eleven others are emptied, and the rest keep their numbered names;
        // place 2, for example, still holds Anim1.
        const FName Name = Pawn->AnimNameSet[Place - 1];
        if (Place == 1)
            EXPECT_EQ(Name, N("TenA"));
        else if (Place == 19)
            EXPECT_EQ(Name, N("TenB"));
        else if (Place == 3 || Place == 5 || (Place >= 20 && Place <= 23) || Place == 26 ||
                 (Place >= 38 && Place <= 41))
            EXPECT_EQ(Name, Empty) << Place;
        else
            EXPECT_EQ(Name, N(("Anim" + std::to_string(Place - 1)).c_str())) << Place;
    }
}

TEST_F(PawnPerception, TheSightConeAndItsElevationLimits)
{
    // No mesh: the eye at the location, looking along +X.
    Pawn->Location = {0, 0, 0, 0};
    struct FCase
    {
        FVector Point;
        s32 bWide;
        s32 Seen;
        const char* What;
    };
    const float C45 = std::cos(3.1415926f / 4.0f);
    // The angle is measured from the view direction to one side. For (50, 100) it is atan(2),
    // about 63.4 degrees: outside the normal 60 but inside the wide 80. For (10, 100) it is about
    // 84.3 degrees and fails both. The radius of 1000 is inclusive.
    const FCase Cases[] = {
        {{1000, 0, 0, 0}, 0, 1, "exactly at SightRadius"},
        {{1000.1f, 0, 0, 0}, 0, 0, "just beyond it"},
        {{-10, 0, 0, 0}, 0, 0, "behind the eye"},
        {{-10, 0, 0, 0}, 1, 0, "behind the eye, wide"},
        {{100 * C45, 100 * C45, 0, 0}, 0, 1, "45 degrees inside the 60-degree cone"},
        {{50, 100, 0, 0}, 0, 0, "63 degrees"},
        {{50, 100, 0, 0}, 1, 1, "63 degrees, wide (80)"},
        {{10, 100, 0, 0}, 1, 0, "84 degrees, wide"},
    };
    for (const FCase& C : Cases)
        EXPECT_EQ(Pawn->IsVisibleByDefault(C.Point, C.bWide), C.Seen) << C.What;

    // The wide cone is 80 degrees whatever the peripheral angle.
    Pawn->PeripheralAngle = 170.0f;
    // At 84.3 degrees the point fits the 170-degree normal cone but not the fixed wide one, so the
    // wide test can be the stricter of the two.
    EXPECT_EQ(Pawn->IsVisibleByDefault({10, 100, 0, 0}, 1), 0);
    EXPECT_EQ(Pawn->IsVisibleByDefault({10, 100, 0, 0}, 0), 1);

    // Elevation: a point 30 degrees up from a level view uses the steep limit.
    const FVector Up30{100 * std::cos(0.5235988f), 0, 100 * std::sin(0.5235988f), 0};
    // The peripheral angle is still 170, so the cone cannot reject a point 30 degrees up. The
    // limits of 29 and 31 enclose that angle, which leaves the elevation check to decide.
    Pawn->SightSteepLimit = 29.0f;
    EXPECT_EQ(Pawn->IsVisibleByDefault(Up30, 0), 0);
    Pawn->SightSteepLimit = 31.0f;
    EXPECT_EQ(Pawn->IsVisibleByDefault(Up30, 0), 1);
    // A view pitched 30 degrees up (5461 units) and a level point: the shallow limit.
    Pawn->Rotation = {5461, 0, 0};
    // The steep limit is opened to 90 so that the shallow limit alone decides the next two
    // answers.
    Pawn->SightSteepLimit = 90.0f;
    Pawn->SightShallowLimit = 29.0f;
    EXPECT_EQ(Pawn->IsVisibleByDefault({100, 0, 0, 0}, 0), 0);
    Pawn->SightShallowLimit = 31.0f;
    EXPECT_EQ(Pawn->IsVisibleByDefault({100, 0, 0, 0}, 0), 1);
}

TEST_F(PawnPerception, TheEyeFollowsTheHeadBoneOnlyWhenTheSequenceAsksForIt)
{
    FVector Eye, Dir;
    Pawn->Location = {10, 20, 30, 0};
    // A full turn is 65536 units, so a yaw of 16384 is a quarter turn and points the view from +X
    // to +Y.
    Pawn->Rotation = {0, 16384, 0};
    Pawn->GetEyePoint(Eye, Dir);
    EXPECT_EQ(Eye, (FVector{10, 20, 30, 0})) << "no mesh instance";
    EXPECT_NEAR(Dir.X, 0.0f, 1e-5f);
    EXPECT_NEAR(Dir.Y, 1.0f, 1e-5f);

    USkeletalMeshInstance* Instance = GiveSkeleton({"Root", "B Spine", "B Head"});
    // The two sequences differ in name and in the last argument; the set bit is what makes Look
    // ask for the head bone's view.
    AddSequence("Look", 10, 10.0f, 0x1);
    AddSequence("Walk", 10, 10.0f, 0x0);
    Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.0f);
    Pawn->GetEyePoint(Eye, Dir);
    // The eye rises from 30 to 70, which is 0.8 times a collision height of 50. Having a mesh
    // instance is enough for this offset, while using the bone depends on the sequence.
    EXPECT_EQ(Eye, (FVector{10, 20, 70, 0})) << "0.8 x the collision height up";
    EXPECT_FALSE(Pawn->IsViewFromHeadBone());

    Pawn->PlayAnim(0, N("Look"), 1, 0, 0, 0, 1.0f, 0.0f);
    // The sequence is asked only when channel 0 is not tweening, so the zero tween time in the
    // PlayAnim call matters.
    ASSERT_FALSE(Instance->IsChannelTweening(0));
    ASSERT_TRUE(Pawn->IsViewFromHeadBone());
    Pawn->EyeBoneName = N("B Head");
    Pawn->GetEyePoint(Eye, Dir);
    const FCoords Head = Instance->GetBoneCoords(Instance->FindBoneIndex(N("B Head")));
    EXPECT_EQ(Eye, Head.Origin);
    // The head bone looks along its negative Y axis, so the pawn's own yaw is not used directly.
    EXPECT_EQ(Dir, -Head.YAxis.NormalOrZero());

    // A head bone the skeleton lacks: the world origin, looking along -Y.
    Pawn->EyeBoneName = N("B Missing");
    // The result is what the same formula gives for an identity frame at the origin: no offset,
    // and the negated Y axis as the direction. A missing bone does not bring back the raised eye
    // point.
    Pawn->GetEyePoint(Eye, Dir);
    EXPECT_EQ(Eye, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Dir, (FVector{0, -1, 0, 0}));

    // While channel 0 tweens the sequence's wish is not asked.
    Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.0f);
    // Look asks for the head bone, but blending from Walk over 0.5 s keeps the channel tweening,
    // and the answer stays no.
    Pawn->PlayAnim(0, N("Look"), 1, 0, 0, 0, 1.0f, 0.5f);
    ASSERT_TRUE(Instance->IsChannelTweening(0));
    EXPECT_FALSE(Pawn->IsViewFromHeadBone());
}

TEST_F(PawnPerception, TheSixBonePointsAreZeroWithoutASkeleton)
{
    TArray<FVector> Points;
    // One point is put in beforehand to show that the six are appended: 1 + 6 = 7, with the first
    // entry left in place.
    Points.AddItem({5, 5, 5, 0});
    Pawn->GetVisibilityBonePoints(Points);
    ASSERT_EQ(Points.Num(), 7);
    for (s32 i = 1; i < 7; i++)
        EXPECT_EQ(Points[i], (FVector{0, 0, 0, 0})) << i;

    Pawn->Location = {100, 0, 0, 0};
    // The skeleton has no right calf, so the third point must come out zero while the other five
    // follow their bones.
    USkeletalMeshInstance* Instance =
        GiveSkeleton({"Root", "B Spine", "B Head", "B L Forearm", "B R Forearm", "B L Calf"});
    TArray<FVector> Posed;
    Pawn->GetVisibilityBonePoints(Posed);
    ASSERT_EQ(Posed.Num(), 6);
    // The order is part of the result, because the visibility check tries the points in turn and
    // stops at the first that succeeds.
    const char* Order[6] = {"B Head", "B L Forearm", "B R Calf", "B R Forearm", "B Spine", "B L Calf"};
    for (s32 i = 0; i < 6; i++)
    {
        const s32 Bone = Instance->FindBoneIndex(N(Order[i]));
        const FVector Want = Bone >= 0 ? Instance->GetBoneCoords(Bone).Origin : FVector{0, 0, 0, 0};
        EXPECT_EQ(Posed[i], Want) << Order[i];
    }
}

TEST_F(PawnPerception, ViewersSeeThePawnThroughItsBonePoints)
{
    ATestEAIPawn* Viewer = World->AIPawn;
    // The pawn has no skeleton, so its six points lie at the world origin, 100 units in front of a
    // viewer facing +X. The pawn's own location at X = 500 plays no part in the traces.
    Viewer->Location = {-100, 0, 0, 0};
    Viewer->SightRadius = 1000.0f;
    Viewer->PeripheralAngle = 60.0f;
    Viewer->SightSteepLimit = Viewer->SightShallowLimit = 90.0f;
    Pawn->Location = {500, 0, 0, 0};
    World->Traces.bClearByDefault = true;

    // Behind the viewer: nothing traced, no event.
    Viewer->Rotation = {0, 32768, 0};
    // A yaw of 32768 is half a turn. The points then fail the sight cone, which is checked before
    // a line is traced or script is asked.
    EXPECT_FALSE(Pawn->CheckActorVisibility(Viewer));
    EXPECT_TRUE(World->Traces.Traces.empty());
    EXPECT_TRUE(Pawn->Events.empty());

    // Seen: the first bone point (the origin, no skeleton) carries it.
    Viewer->Rotation = {0, 0, 0};
    Answer("GetActorVisibility", 0, {5});
    EXPECT_TRUE(Pawn->CheckActorVisibility(Viewer));
    // The first point is enough, so the other five are neither traced nor asked about.
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].Source, Viewer);
    EXPECT_EQ(World->Traces.Traces[0].End, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 526423u);
    // The pawn asks script for its visibility first; the inert check then filters the value
    // received.
    EXPECT_EQ(Pawn->EventNamesSeen(), (std::vector<std::string>{"GetActorVisibility", "IsInert"}));

    // A visibility of 6 (not visible unless forced): every point is tried.
    Pawn->Events.clear();
    Answer("GetActorVisibility", 0, {6});
    EXPECT_FALSE(Pawn->CheckActorVisibility(Viewer));
    s32 Asked = 0;
    for (const std::string& Name : Pawn->EventNamesSeen())
        Asked += Name == "GetActorVisibility";
    // A value of 6 counts as hidden for an unforced question, so the check goes on through all six
    // points and asks script at each.
    EXPECT_EQ(Asked, 6);

    // Every line blocked by a wall: no event.
    Pawn->Events.clear();
    // The six points coincide at the origin, so this one blocked segment stops every line from the
    // viewer.
    World->Traces.OnSegment({-100, 0, 0, 0}, {0, 0, 0, 0},
                            FScriptedTraces::Blocked(World->Game, {-50, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    Answer("GetActorVisibility", 0, {5});
    EXPECT_FALSE(Pawn->CheckActorVisibility(Viewer));
    EXPECT_TRUE(Pawn->Events.empty());
}

TEST_F(PawnPerception, TheVisibilityTraceCountsAHitOnTheTarget)
{
    Pawn->Location = {0, 0, 0, 0};
    AActor* Target = World->PlayerPawn;
    AActor* Wall = World->Game;
    struct FCase
    {
        AActor* Hit;
        AActor* Target;
        u32 TargetMotion;
        s32 Seen;
        const char* What;
    };
    // A null Hit stands for a line that meets nothing. A hit on the target counts as seen unless
    // the target carries MF_NoSightHit, and the level info is not seen even when it is the target
    // itself.
    const FCase Cases[] = {
        {nullptr, Target, 0, 1, "a clear line"},
        {Target, Target, 0, 1, "the target hit"},
        {Target, Target, MF_NoSightHit, 0, "the target hit, marked no sight hit"},
        {Wall, Target, 0, 0, "another actor hit"},
        {World->Info, World->Info, 0, 0, "the level info as target"},
    };
    for (const FCase& C : Cases)
    {
        C.Target->MotionFlags = C.TargetMotion;
        // Each visibility call uses up one queued trace, so the same answer is queued again before
        // the forwarded call.
        World->Traces.QueueTrace(C.Hit ? FScriptedTraces::Blocked(C.Hit, {50, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f)
                                       : FScriptedTraces::Clear());
        EXPECT_EQ(Pawn->TraceVisibleFrom({100, 0, 0, 0}, C.Target), C.Seen) << C.What;
        World->Traces.QueueTrace(C.Hit ? FScriptedTraces::Blocked(C.Hit, {50, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f)
                                       : FScriptedTraces::Clear());
        EXPECT_EQ(Pawn->TraceVisibleFromForwarded({100, 0, 0, 0}, C.Target), C.Seen) << C.What;
        // Several rows share one target, so its flags are cleared before the next row.
        C.Target->MotionFlags = 0;
    }
    // The last forwarded call shows the shape of the trace: from the pawn's eye to the given point
    // with zero extent, which makes it a line and not a box.
    const FScriptedTraces::FTraceCall& Last = World->Traces.Traces.back();
    EXPECT_EQ(Last.Start, (FVector{0, 0, 0, 0})) << "from the eye";
    EXPECT_EQ(Last.End, (FVector{100, 0, 0, 0}));
    EXPECT_EQ(Last.TraceFlags, 526423u);
    EXPECT_EQ(Last.Extent, (FVector{0, 0, 0, 0}));
}

TEST_F(PawnPerception, VisibilityValuesHideAnInertPawnFarAway)
{
    AActor* Other = World->PlayerPawn;
    Pawn->Location = {0, 0, 0, 0};
    Other->Location = {200, 0, 0, 0};
    // 6 means visible only when forced: the unforced call turns it into 0 and the forced one keeps
    // it. Lower values such as 3 pass through.
    EXPECT_EQ(Pawn->GetOwnVisibility(Other, 6, 0), 0);
    EXPECT_EQ(Pawn->GetOwnVisibility(Other, 6, 1), 6);
    EXPECT_EQ(Pawn->GetOwnVisibility(Other, 3, 0), 3);

    // Inert, hidden when far: only beyond 200 units.
    Answer("IsInert", 8, {1, 0, 0, 0});
    Pawn->bHideWhenInertFar = 1;
    EXPECT_EQ(Pawn->FilterVisibilityFor(Other, 3, 0), 3) << "exactly 200 units";
    ASSERT_FALSE(Pawn->Events.empty());
    EXPECT_EQ(Pawn->Events.back().Name, "IsInert");
    // The two parameters take four bytes each, at offsets 0 and 4, and the return value follows at
    // 8, the offset given to Answer.
    EXPECT_EQ(Pawn->Events.back().Parms[0] | Pawn->Events.back().Parms[4], 0) << "both parameters 0";
    Other->Location = {201, 0, 0, 0};
    EXPECT_EQ(Pawn->FilterVisibilityFor(Other, 3, 0), 0);
    // Forcing does not bring back the 3 passed in; a pawn hidden by distance is reported as 6
    // instead.
    EXPECT_EQ(Pawn->FilterVisibilityFor(Other, 3, 1), 6);
    Pawn->bHideWhenInertFar = 0;
    // The pawn is still inert and 201 units away, so clearing the flag is what makes it visible
    // again.
    EXPECT_EQ(Pawn->FilterVisibilityFor(Other, 3, 0), 3);
    Answer("IsInert", 8, {0, 0, 0, 0});
    Pawn->bHideWhenInertFar = 1;
    EXPECT_EQ(Pawn->FilterVisibilityFor(Other, 3, 0), 3) << "not inert";

    // The modifier: own value, then the other's filter.
    EXPECT_EQ(Pawn->GetVisibilityModifier(World->AIPawn, 6, 0), 0);
    EXPECT_EQ(Pawn->GetVisibilityModifier(World->AIPawn, 4, 0), 4);
}

TEST_F(PawnPerception, SightParametersAndSwitchingThePawnOnAndOff)
{
    const FVector* A = nullptr;
    const FVector* B = nullptr;
    const FVector* C = nullptr;
    float Angle = -1.0f, Radius = -1.0f;
    Pawn->SightMode = 3;
    // The pointer for the second record is passed first. With sight mode 3 the outputs keep the
    // null and -1 they started with, so a caller must set them beforehand.
    Pawn->GetAimData(&B, &A, &C, &Angle, &Radius);
    EXPECT_EQ(A, nullptr);
    EXPECT_EQ(Angle, -1.0f) << "sight mode 3 leaves the outputs";
    Pawn->SightMode = 0;
    Pawn->GetAimData(&B, &A, &C, &Angle, &Radius);
    // The outputs point into the pawn itself and are not copies, so they are valid only while the
    // pawn exists and follow later changes to its records.
    EXPECT_EQ(A, &Pawn->SightRecordA);
    EXPECT_EQ(B, &Pawn->SightRecordB);
    EXPECT_EQ(C, &Pawn->SightRecordC);
    EXPECT_EQ(Angle, 60.0f);
    EXPECT_EQ(Radius, 1000.0f);

    const s32 SavedMode = GTickListMode;
    // The checks below look for the pawn in the active tick list, so the list mode is fixed for
    // the duration and then restored.
    GTickListMode = 1;
    Pawn->SetEnabled(0);
    // This flag changes which event announces the switch: SetDisableAI for the first call,
    // CallDisableBehavior from here on.
    Pawn->BehaviorFlags = BEHAVIOR_UseDisableBehavior;
    alignas(16) u8 Result[32] = {};
    EXPECT_TRUE(Call(Pawn, &AEPawn::execSetEnabled, "True", Result).EndStepped);
    s32 Slot = -1;
    // Enabling puts the pawn on the active tick list, and disabling takes it off again.
    EXPECT_TRUE(World->Level->ActiveTickActors.Find(Pawn, Slot));
    Pawn->SetEnabled(0);
    EXPECT_FALSE(World->Level->ActiveTickActors.Find(Pawn, Slot));
    GTickListMode = SavedMode;
    ASSERT_EQ(Pawn->Events.size(), 3u);
    EXPECT_EQ(Pawn->Events[0].Name, "SetDisableAI");
    EXPECT_EQ(Pawn->Events[0].Parms[0], 1) << "disabled: the parameter is not bEnable";
    EXPECT_EQ(Pawn->Events[1].Name, "CallDisableBehavior");
    // The parameter says disabled, so the enabling call passes 0 and the disabling call after it
    // passes 1.
    EXPECT_EQ(Pawn->Events[1].Parms[0], 0);
    EXPECT_EQ(Pawn->Events[2].Parms[0], 1);

    // A silent pawn makes no noise: the grenade landing reaches no group.
    Pawn->EPawnFlags |= EPAWN_Silent;
    Pawn->MakeNoise(18, Pawn->Location, 1.0f, 100.0f);
}

TEST_F(PawnPerception, TheFarViewTest)
{
    UTestViewport* Viewport = new (Pkg, N("PPViewport")) UTestViewport;
    Viewport->Actor = World->Player;
    FLevelRenderView View(Viewport);
    View.Origin = {0, 0, 0, 0};
    struct FCase
    {
        float Distance;
        u32 PawnFlags;
        u32 Motion;
        s32 bPlayer;
        s32 FlatFrame;
        s32 Answer;
        bool bSkipSet;
        const char* What;
    };
    // The rows also fix the order of the checks. PAWN_NeverFar and the player bit win over tick
    // suspension, which in turn is decided before distance: at 10 units a suspended pawn answers 1
    // without the far bit. The flat frame starts with that bit set and must clear it.
    const FCase Cases[] = {
        {2700, 0, 0, 0, 0, 0, false, "exactly 2700: near"},
        {2700.5f, 0, 0, 0, 0, 0, true, "just beyond 2700"},
        {3000, 0, MF_SkipReducedTick, 0, 0, 0, true, "3000 with the flag set before"},
        {3000, 0, MF_FarDrawAllowed, 0, 0, 0, true, "3000, far draw allowed"},
        {3800, 0, MF_FarDrawAllowed, 0, 0, 0, true, "exactly 3800, far draw allowed"},
        {3801, 0, MF_FarDrawAllowed, 0, 0, 1, true, "3801, far draw allowed"},
        {3801, 0, 0, 0, 0, 0, true, "3801 without far draw"},
        {10, PAWN_TickSuspended, 0, 0, 0, 1, false, "tick suspended, near"},
        {9000, PAWN_TickSuspended | PAWN_NeverFar, MF_FarDrawAllowed, 0, 0, 0, false, "never far"},
        {9000, PAWN_TickSuspended, MF_FarDrawAllowed, 1, 0, 0, false, "the player"},
        {9000, 0, MF_FarDrawAllowed | MF_SkipReducedTick, 0, 1, 0, false, "a flat frame"},
    };
    // Each row rewrites the fields it depends on, because the call changes MotionFlags and would
    // otherwise affect the next row.
    for (const FCase& C : Cases)
    {
        Pawn->Location = {C.Distance, 0, 0, 0};
        Pawn->PawnFlags = C.PawnFlags;
        Pawn->MotionFlags = C.Motion;
        Pawn->KindFlags = KF_Pawn | (C.bPlayer ? KF_PlayerKind : 0u);
        View.FlatFrame = C.FlatFrame;
        EXPECT_EQ(Pawn->IsOutOfGroupRange(&View), C.Answer) << C.What;
        EXPECT_EQ((Pawn->MotionFlags & MF_SkipReducedTick) != 0, C.bSkipSet) << C.What;
        // MF_FarDrawAllowed is read by the test but must come out as it went in; only the skip bit
        // may change.
        EXPECT_EQ(Pawn->MotionFlags & MF_FarDrawAllowed, C.Motion & MF_FarDrawAllowed) << C.What;
    }
    Pawn->PawnFlags = PAWN_TickSuspended;
    EXPECT_EQ(Pawn->HasSpecialMode(), 1) << "the tick-suspended answer";
}

TEST_F(PawnPerception, VoicesPlayOnTheAudioSubsystem)
{
    USound* Voice = new (Pkg, N("PPVoice")) USound;
    UFakeAudioSubsystem* Audio = World->Audio;
    EXPECT_EQ(Pawn->PlayVoice(nullptr, 0), 0);
    // A null voice is turned away before the audio subsystem is called.
    EXPECT_EQ(Audio->CountOf(40), 0);

    EXPECT_NE(Pawn->PlayVoice(Voice, 0), 0);
    ASSERT_EQ(Audio->CountOf(40), 1);
    EXPECT_EQ(Audio->Calls.back().Kind, 2);
    EXPECT_EQ(Audio->Calls.back().Actor, Pawn);
    EXPECT_EQ(Audio->CountOf(56), 1) << "a pawn sets one active voice";
    ASSERT_FALSE(Pawn->Events.empty());
    EXPECT_EQ(Pawn->Events.back().Name, "IsInert");
    EXPECT_EQ(Pawn->Events.back().Parms[4], 1) << "the second parameter is 1";

    // Inert or suspended: only a forced voice plays.
    Answer("IsInert", 8, {1, 0, 0, 0});
    // The refusal shows both in the answer of 0 and in the call count below, which stays at 1.
    EXPECT_EQ(Pawn->PlayVoice(Voice, 0), 0);
    Pawn->PawnFlags |= PAWN_TickSuspended;
    EXPECT_EQ(Pawn->PlayVoice(Voice, 0), 0);
    EXPECT_EQ(Audio->CountOf(40), 1);
    Pawn->KindFlags &= ~KF_Pawn;
    alignas(16) u8 Result[32] = {};
    // The parameter text names the sound, so it is registered under that name before the native is
    // called.
    Symbols["PPVoice"] = Voice;
    // The pawn is inert and suspended at this point, yet the force parameter lets the voice
    // through.
    EXPECT_TRUE(Call(Pawn, &AEPawn::execPlayVoice, "ObjectConst PPVoice True", Result).EndStepped);
    EXPECT_EQ(Audio->CountOf(40), 2);
    EXPECT_EQ(Audio->CountOf(56), 1) << "no longer a pawn: the voice count stays";

    // Native 607 asks whether a voice of the pawn plays.
    EXPECT_TRUE(Call(Pawn, &AEPawn::execIsVoicePlaying, "", Result).EndStepped);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);
    Audio->Voices.push_back(Pawn);
    Call(Pawn, &AEPawn::execIsVoicePlaying, "", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 1u);
    // The fake still lists a voice for the pawn, so the 0 below comes from the missing subsystem
    // and not from an empty list.
    World->Engine->Audio = nullptr;
    Call(Pawn, &AEPawn::execIsVoicePlaying, "", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u) << "no audio subsystem";
}

TEST_F(PawnPerception, TheLineToThePlayerAndTheWeaponCone)
{
    UTestViewport* Viewport = new (Pkg, N("PPPlayer")) UTestViewport;
    Viewport->Actor = World->Player;
    // The player is reached through this viewport and its controller, and the trace ends at that
    // controller's pawn.
    Pawn->LocalPlayer = Viewport;
    World->PlayerPawn->Location = {300, 0, 0, 0};
    alignas(16) u8 Result[32] = {};
    // The line counts only when the thing it hits is the player's pawn. A hit at X = 280 qualifies
    // although the trace was aimed at 300.
    World->Traces.QueueTrace(
        FScriptedTraces::Blocked(World->PlayerPawn, {280, 0, 0, 0}, {-1, 0, 0, 0}, 0.9f));
    EXPECT_TRUE(Call(Pawn, &AEPawn::execHasLineToPlayer, "", Result).EndStepped);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 1u);
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, 524755u);
    EXPECT_EQ(World->Traces.Traces.back().End, (FVector{300, 0, 0, 0}));
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    Call(Pawn, &AEPawn::execHasLineToPlayer, "", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u) << "nothing blocking is not the player";

    // The weapon cone: true unless drawn lately, unlocked and armed.
    World->Level->LevelTime = 10.0f;
    // At level time 10.0 this pawn was drawn 0.3 s ago, which no longer counts as lately; 9.9
    // leaves 0.1 s, which does. The later checks need the recent time, or they would answer true
    // before reaching the weapon.
    Pawn->LastDrawnTime = 9.7f;
    EXPECT_TRUE(Pawn->IsTargetInWeaponCone({0, 1000, 0, 0}, 0)) << "not drawn for 0.3 s";
    Pawn->LastDrawnTime = 9.9f;
    EXPECT_TRUE(Pawn->IsTargetInWeaponCone({0, 1000, 0, 0}, 0)) << "no weapon";
    ATestEWeapon* Gun = World->GiveWeapon(Pawn, "PPGun");
    // The target lies 90 degrees off the weapon's facing, so this answer and the next are true
    // only because the cone is not tested.
    EXPECT_TRUE(Pawn->IsTargetInWeaponCone({0, 1000, 0, 0}, 1)) << "skipped";
    Pawn->EPawnFlags |= EPAWN_AlertLevelLocked;
    EXPECT_TRUE(Pawn->IsTargetInWeaponCone({0, 1000, 0, 0}, 0)) << "alert level locked";
    Pawn->EPawnFlags = 0;
    // The weapon faces +X; without "GetFireStart" the fire start is the origin.
    Gun->Rotation = {0, 0, 0};
    EXPECT_FALSE(Pawn->IsTargetInWeaponCone({0, 1000, 0, 0}, 0));
    // The cosine is 1000 / sqrt(1000² + 500²), about 0.894, and with 700 sideways it drops to
    // about 0.819, so the cone's limit lies between the two.
    EXPECT_TRUE(Pawn->IsTargetInWeaponCone({1000, 500, 0, 0}, 0)) << "cos 0.894";
    EXPECT_FALSE(Pawn->IsTargetInWeaponCone({1000, 700, 0, 0}, 0)) << "cos 0.819";
    // Two radii are 40 units here. A target that near passes without the cone test, and its height
    // of 500 is ignored; at 40.5 the cone applies again and rejects it.
    EXPECT_TRUE(Pawn->IsTargetInWeaponCone({0, 40, 500, 0}, 0)) << "within two radii horizontally";
    EXPECT_FALSE(Pawn->IsTargetInWeaponCone({0, 40.5f, 0, 0}, 0));
}

} // namespace
