// The AI controller's own natives and operations: the yaw difference, the
// dead-pawn test, perception of an actor, the side step of native 532, the
// drop to the floor, the start of the latent point move and the state lock.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"

#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"
#include "framework/tests/support/state_lock.h"

#include "engine/actor/tests/support/native_call.h"
#include "engine/actor/tests/support/test_actor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// An AI pawn whose physics switches take effect.
class APhysicsAIPawn : public TEPawnSlots<AEAIPawn>
{
    DECLARE_CLASS(APhysicsAIPawn, AEAIPawn, 0, Core)
public:
    APhysicsAIPawn() {}
    // Records the mode and the floor normal and does nothing else, so a test reads back exactly
    // what the controller passed.
    void SetPhysics(u8 NewMode, AActor* NewBase, const FVector& FloorNormal, s32 SkipFloorCheck) override
    {
        (void)NewBase, (void)SkipFloorCheck;
        PhysicsMode = NewMode;
        LastFloorNormal = FloorNormal;
    }
    // Starts at zero, so an upright normal can only come from a SetPhysics call.
    FVector LastFloorNormal{0, 0, 0, 0};
};

class AIControllerTest : public TStateLockTest<EventRecorderTest>
{
protected:
    void SetUp() override
    {
        TStateLockTest::SetUp();
        RegisterTarsisEventNames();
        World = std::make_unique<FFrameworkWorld>(Pkg, "CT");
        // A trace no test has scripted finds nothing in its way; only queued or placed results
        // block.
        World->Traces.bClearByDefault = true;
        AI = World->AI;
        Pawn = World->AIPawn;
        Pawn->Location = {0, 0, 0, 0};
        // The tests' expected extents, {20, 20, 50}, come from this radius and height.
        Pawn->CollisionRadius = 20.0f;
        Pawn->CollisionHeight = 50.0f;
        Pawn->AttachFlags |= AF_Movable;
        Threat = World->AddActor<ATestActor>("Threat");
        Threat->Location = {-100, 0, 0, 0};
        // The tests compare whole flag words and count probes, so flags, turret, route, goals and
        // velocity all start from known values.
        AI->AIFlags = 0;
        AI->TurretUseState = 0;
        AI->RouteTarget = nullptr;
        AI->GoalList = nullptr;
        AI->StepAsideVelocity = kZeroVector;
    }
    void TearDown() override
    {
        // As the world was built after the base set-up, it is released before the base tear-down.
        World.reset();
        TStateLockTest::TearDown();
    }
    // Runs a native the way script does: Operands is text whose object names are looked up through
    // Symbols, and the answer lands raw in Result, which must be large enough for it.
    FNativeCallResult Call(UObject* Object, u32 (AEAIController::*Native)(FScriptFrame&, void*),
                           const char* Operands, void* Result)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Object, static_cast<FNativeFunction>(Native), Operands, Result);
    }
    // The operand naming Object.
    std::string ObjectOperand(UObject* Object)
    {
        // The name has to be registered before the native runs, or the operand text could not be
        // resolved to the object.
        Symbols[Object->GetName()] = Object;
        return std::string("ObjectConst ") + Object->GetName();
    }
    void StepAsideFromThreat()
    {
        alignas(16) u8 Result[32] = {};
        EXPECT_TRUE(
            Call(AI, &AEAIController::execStepAside, ObjectOperand(Threat).c_str(), Result).EndStepped);
    }
    // The two side spots of a step away from Threat (from Threat to the
    // pawn is +X, so the first side is -Y).
    static constexpr FVector kFirstSide{0, -40, 0, 0};
    // Both spots hold only while the pawn stands at the origin and Threat on the negative X axis,
    // as SetUp places them.
    static constexpr FVector kSecondSide{0, 40, 0, 0};

    alignas(16) u8 Locals[64] = {};
    std::unique_ptr<FFrameworkWorld> World;
    ATestEAIController* AI = nullptr;
    ATestEAIPawn* Pawn = nullptr;
    ATestActor* Threat = nullptr;
};

TEST_F(AIControllerTest, TheYawDifferenceIsTakenAsSigned16Bits)
{
    struct FCase
    {
        s32 A, B, Expected, NormalA, NormalB;
    };
    // Each yaw is first wrapped to signed 16 bits, then the difference is wrapped too. 30000 -
    // (-30000) = 60000, which becomes 60000 - 65536 = -5536. 65636 wraps to 100, and 100 - 50 =
    // 50. In the last row 32768 becomes -32768, and 0 - (-32768) = 32768 wraps back to -32768.
    const FCase Cases[] = {
        {30000, -30000, -5536, 30000, -30000}, {-30000, 30000, 5536, -30000, 30000},
        {65536 + 100, 50, 50, 100, 50},        {40000, 0, -25536, -25536, 0},
        {0, 32768, -32768, 0, -32768},
    };
    for (const FCase& C : Cases)
    {
        // Built anew for each case because YawDifference writes the wrapped yaws back into its
        // arguments; pitch and roll must come out untouched.
        FRotator A{7, C.A, 9};
        FRotator B{0, C.B, 0};
        EXPECT_EQ(AEAIController::YawDifference(A, B), C.Expected) << C.A << " " << C.B;
        EXPECT_EQ(A.Yaw, C.NormalA);
        EXPECT_EQ(B.Yaw, C.NormalB);
        EXPECT_EQ(A.Pitch, 7);
        EXPECT_EQ(A.Roll, 9);
    }
}

TEST_F(AIControllerTest, APawnIsDeadOnlyWhenItExistsWithoutHealth)
{
    alignas(16) u8 Result[32] = {};
    const std::string Operand = ObjectOperand(Pawn);
    u32 Answer = 7;
    for (const s32 Health : {1, 0, -5})
    {
        Pawn->Health = Health;
        EXPECT_TRUE(Call(AI, &AEAIController::execIsPawnDead, Operand.c_str(), Result).EndStepped);
        std::memcpy(&Answer, Result, sizeof(Answer));
        EXPECT_EQ(Answer, Health <= 0 ? 1u : 0u) << Health;
    }
    // Result still holds the 1 from the health of -5, so a 0 here was written by the native and is
    // not left over from the buffer's clearing.
    Call(AI, &AEAIController::execIsPawnDead, "NoObject", Result);
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, 0u);
}

TEST_F(AIControllerTest, OnlyALivingOrNonPawnActorIsPerceived)
{
    AI->OnPerceiveActor(nullptr, 1, 0);
    EXPECT_EQ(AI->AIFlags, 0u);
    World->PlayerPawn->Health = 0;
    AI->OnPerceiveActor(World->PlayerPawn, 1, 0);
    EXPECT_EQ(AI->AIFlags, 0u);
    World->PlayerPawn->Health = 10;
    alignas(16) u8 Result[32] = {};
    const std::string Operand = ObjectOperand(World->PlayerPawn) + " IntConst 3";
    EXPECT_TRUE(Call(AI, &AEAIController::execOnPerceiveActor, Operand.c_str(), Result).EndStepped);
    EXPECT_EQ(AI->AIFlags, u32(AIF_FrameAction));
    // Cleared so that the flag expected below has to be set again, this time by an actor that is
    // no pawn and has no health to test.
    AI->AIFlags = 0;
    AI->OnPerceiveActor(Threat, 1, 0);
    EXPECT_EQ(AI->AIFlags, u32(AIF_FrameAction));
}

TEST_F(AIControllerTest, TheSideStepTakesTheFirstFreeSideAndRemembersIt)
{
    struct FCase
    {
        u32 Flags;
        bool bFirstFree, bSecondFree;
        u32 ExpectedFlags;
        FVector ExpectedVelocity;
    };
    // AIF_SideStepFirst is both input and output: it picks the side tried first and then records
    // the side taken. In the second row it starts clear, so +Y is tried, found taken, and the step
    // goes to -Y and sets the bit; the fourth row is the reverse. With both sides taken the bit
    // stays as it was, the velocity stays zero and AIF_AccelerateAlongVelocity is added.
    const FCase Cases[] = {
        // Bit 7 clear prefers the second side.
        {0, true, true, 0, {0, 2400, 0, 0}},
        {0, true, false, AIF_SideStepFirst, {0, -2400, 0, 0}},
        {AIF_SideStepFirst, true, true, AIF_SideStepFirst, {0, -2400, 0, 0}},
        {AIF_SideStepFirst, false, true, 0, {0, 2400, 0, 0}},
        {0, false, false, AIF_AccelerateAlongVelocity, {0, 0, 0, 0}},
        {AIF_SideStepFirst, false, false, AIF_SideStepFirst | AIF_AccelerateAlongVelocity, {0, 0, 0, 0}},
    };
    for (const FCase& C : Cases)
    {
        World->Traces.Spots.clear();
        // A new script for each case, so one case's taken sides cannot reach the next; this object
        // also records the probes checked below.
        FScriptedTraces Spots;
        Spots.bClearByDefault = true;
        if (!C.bFirstFree)
            Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, kFirstSide, FScriptedTraces::Taken());
        if (!C.bSecondFree)
            Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, kSecondSide, FScriptedTraces::Taken());
        AI->AIFlags = C.Flags;
        AI->StepAsideVelocity = kZeroVector;
        StepAsideFromThreat();
        // The pointer difference prints the row's index when a case fails.
        EXPECT_EQ(AI->AIFlags, C.ExpectedFlags) << &C - Cases;
        EXPECT_EQ(AI->StepAsideVelocity, C.ExpectedVelocity) << &C - Cases;
        ASSERT_FALSE(Spots.Spots.empty());
        // The probe must be made for the pawn with its own size: radius, radius, height.
        EXPECT_EQ(Spots.Spots[0].Actor, Pawn);
        EXPECT_EQ(Spots.Spots[0].Extent, (FVector{20, 20, 50, 0}));
    }
}

TEST_F(AIControllerTest, TheSideStepWaitsForAStillActorAndNoTurret)
{
    // With both sides taken, a step that does run leaves a mark: probes in Spots and
    // AIF_AccelerateAlongVelocity in the flags.
    FScriptedTraces Spots;
    Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, kFirstSide, FScriptedTraces::Taken());
    Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, kSecondSide, FScriptedTraces::Taken());
    // Half a unit of vertical speed is already enough to count as moving.
    Threat->Velocity = {0, 0, 0.5f, 0};
    StepAsideFromThreat();
    Threat->Velocity = kZeroVector;
    AI->TurretUseState = 1;
    StepAsideFromThreat();
    // The flag check below therefore speaks for the call without an actor; the two calls before it
    // are covered by the empty probe list.
    AI->AIFlags = 0;
    alignas(16) u8 Result[32] = {};
    Call(AI, &AEAIController::execStepAside, "NoObject", Result);
    EXPECT_EQ(AI->AIFlags, 0u);
    EXPECT_TRUE(Spots.Spots.empty());
    // A negative turret state does not hold the step back as 1 does. This last call also shows
    // that the script would have caught the earlier ones.
    AI->TurretUseState = -1;
    StepAsideFromThreat();
    EXPECT_EQ(AI->AIFlags, u32(AIF_AccelerateAlongVelocity));
}

TEST_F(AIControllerTest, ABlockedRouteNodeEndsTheSideStepWithOrWithoutAGoal)
{
    ATestActor* Node = World->AddActor<ATestActor>("Node");
    Node->Location = {500, 0, 0, 0};
    AI->RouteTarget = Node;
    // Node and both sides are taken, so a step that went past the node would show as extra probes
    // and as AIF_AccelerateAlongVelocity.
    FScriptedTraces Spots;
    Spots.bClearByDefault = true;
    Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, Node->Location, FScriptedTraces::Taken());
    Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, kFirstSide, FScriptedTraces::Taken());
    Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, kSecondSide, FScriptedTraces::Taken());
    // No goal list, then a list without a goal, then one with a main goal:
    // the step ends at the node every time.
    StepAsideFromThreat();
    AEGoalList* List = World->AddActor<TNeutralActorSlots<AEGoalList>>("Goals");
    List->CurrentGoal = nullptr;
    AI->GoalList = List;
    StepAsideFromThreat();
    List->CurrentGoal = new (Pkg, N("MainGoal")) UEGoalMain;
    StepAsideFromThreat();
    // With a goal the pawn walks 100 units ahead (the standing pawn's facing
    // has no direction this frame).
    EXPECT_EQ(AI->AIFlags, u32(AIF_FrameAction));
    EXPECT_EQ(AI->MoveDestination, (Pawn->Location + FVector{100, 0, 0, 0}));
    AI->AIFlags = 0;
    // Three steps with one probe each, at the node; trying a side would have raised the count.
    EXPECT_EQ(Spots.Spots.size(), 3u);
    // A node with room goes on to the sides.
    Spots.OnSpot(FScriptedTraces::SPOT_FreeForActor, Node->Location, FScriptedTraces::Free());
    Spots.Spots.clear();
    Spots.ForgetSegments();
    AI->RouteTarget = nullptr;
    StepAsideFromThreat();
    EXPECT_EQ(AI->AIFlags, u32(AIF_AccelerateAlongVelocity));
}

TEST_F(AIControllerTest, DroppingToTheFloorNeedsAFloorWithinFiftyUnits)
{
    Pawn->Location = {10, 20, 100, 0};
    alignas(16) u8 Result[32] = {};
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_TRUE(Call(AI, &AEAIController::execDropToFloor, "", Result).EndStepped);
    EXPECT_EQ(Pawn->Location, (FVector{10, 20, 100, 0}));
    // One downward trace, from the pawn's height of 100 to 50, with the pawn's own collision size.
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    // Read only before the next drop, which may grow the list and move its entries.
    const FScriptedTraces::FTraceCall& Trace = World->Traces.Traces[0];
    EXPECT_EQ(Trace.Source, Pawn);
    EXPECT_EQ(Trace.Start, (FVector{10, 20, 100, 0}));
    EXPECT_EQ(Trace.End, (FVector{10, 20, 50, 0}));
    EXPECT_EQ(Trace.Extent, (FVector{20, 20, 50, 0}));
    EXPECT_EQ(Trace.TraceFlags, 0x477u);
    // A hit at the start is no floor either.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->Info, {10, 20, 100, 0}, {0, 0, 1, 0}, 0.0f));
    AI->DropToFloor();
    EXPECT_EQ(Pawn->Location, (FVector{10, 20, 100, 0}));
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->Info, {10, 20, 70, 0}, {0, 0, 1, 0}, 0.6f));
    // The hit lies 30 of the 50 units down, which is the 0.6 in the scripted result; the pawn is
    // put one unit above it, at 71.
    AI->DropToFloor();
    EXPECT_EQ(Pawn->Location, (FVector{10, 20, 71, 0}));
}

TEST_F(AIControllerTest, TheLatentMoveMarksItsPointAndWaits)
{
    // Hides the fixture's pawn on purpose: this test needs the class that records SetPhysics, and
    // the controller is handed it on the next line.
    APhysicsAIPawn* Pawn = World->AddActor<APhysicsAIPawn>("Walker");
    AI->Pawn = Pawn;
    ATestActor* Marker = World->AddActor<ATestActor>("Marker");
    Marker->AttachFlags |= AF_Movable;
    AI->LatentMoveMarker = Marker;
    // The latent action is stored in the state frame, so one must exist before the move starts.
    AI->CreateStateFrame();
    // One bit the move must drop and one it must leave alone: afterwards AIF_LatentCleared is
    // gone, AIF_RouteFailed remains and AIF_UpperBodyAim has been added.
    AI->AIFlags = AIF_LatentCleared | AIF_RouteFailed;
    AI->WalkDestination = {1, 2, 3, 0};
    AI->MoveRequest = Threat;
    // The extra 0x10 stands beside the turn bit to show that ending the turn clears that bit alone
    // and not the whole word.
    Pawn->TurnFlags = EPAWNTURN_InProgress | 0x10;
    Pawn->TurnRemaining = 4000;
    // Starts without physics, so walking afterwards is the move's doing.
    Pawn->PhysicsMode = PHYS_None;
    alignas(16) u8 Result[32] = {};
    EXPECT_TRUE(Call(AI, &AEAIController::execLatentMoveTo, "VectorConst 100 200 0", Result).EndStepped);
    EXPECT_EQ(AI->AIFlags, u32(AIF_UpperBodyAim | AIF_RouteFailed));
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
    EXPECT_EQ(Pawn->LastFloorNormal, (FVector{0, 0, 1, 0}));
    EXPECT_EQ(Marker->Location, (FVector{100, 200, 0, 0}));
    EXPECT_EQ(Pawn->TurnFlags, 0x10u);
    EXPECT_EQ(Pawn->TurnRemaining, 0);
    EXPECT_TRUE(IsZero(AI->WalkDestination));
    EXPECT_EQ(AI->MoveRequest, nullptr);
    EXPECT_EQ(AI->StateFrame->LatentAction, LATENT_AIPointMove);

    // A pawn that cannot start moving keeps its physics.
    Pawn->PhysicsMode = PHYS_None;
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    // Only the physics switch is withheld from such a pawn; the marker still goes to the new
    // point.
    AI->StartLatentMove({5, 5, 5, 0});
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_None);
    EXPECT_EQ(Marker->Location, (FVector{5, 5, 5, 0}));
}

TEST_F(AIControllerTest, ALockedControllerStaysInItsStateButTakesItsLabels)
{
    UClass* Class = MakeStateLockClass("LockedController", ATestEAIController::StaticClass());
    AEAIController* Locked = static_cast<AEAIController*>(Spawn(Class, "Locked"));
    Locked->AIFlags2 = 0x1; // bit 0 is the follow goals'; it locks nothing
    // The helper gets the flag word itself along with the lock bit, so it can change the lock
    // while the test runs.
    ExpectStateLock(Locked, Locked->AIFlags2, AIF2_StateLocked);
    // Bit 0 must survive and the lock bit must be clear again at the end.
    EXPECT_EQ(Locked->AIFlags2, 0x1u);
}

} // namespace
