// The framework pawn's reduced tick: the distance skip, the ticked
// attachments and their frame stamp, the level's current delta around the
// controller step, the animation and the physics.
#include "framework/tests/support/framework_world.h"
#include "framework/tests/support/tick_noter.h"

#include "engine/gameplay/info.h"
#include "engine/mesh/tests/support/fake_mesh_instance.h"
#include "engine/world/level.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// A framework pawn that notes its physics steps and the level's current
// delta at the time.
class APhysicsNoterPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(APhysicsNoterPawn, AEPawn, 0, Core)
public:
    APhysicsNoterPawn() {}
    void PerformPhysics(float DeltaTime) override { Steps.push_back(DeltaTime); }
    std::vector<float> Steps;
};

class PawnReducedTick : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("ReducedTick", 1));
        World = std::make_unique<FFrameworkWorld>(Pkg, "RT");
        Pawn = World->AddActor<APhysicsNoterPawn>("Walker");
        Pawn->KindFlags |= KF_Pawn;
        Pawn->Controller = World->AI;
        World->AI->Pawn = Pawn;
        SavedDelta = GTickDeltaTime;
        SavedStamp = GTickFrameStamp;
        SavedSkip = GDistanceSkip;
        GTickDeltaTime = 0.05f;
        World->Info->FrameDeltaTime = 0.3f;
    }
    void TearDown() override
    {
        GTickDeltaTime = SavedDelta;
        GTickFrameStamp = SavedStamp;
        GDistanceSkip = SavedSkip;
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Pkg = nullptr;
    std::unique_ptr<FFrameworkWorld> World;
    APhysicsNoterPawn* Pawn = nullptr;
    float SavedDelta = 0.0f;
    u32 SavedStamp = 0;
    s32 SavedSkip = 1;
};

TEST_F(PawnReducedTick, AFarPawnSkipsItUnlessTheDistanceSkipIsOff)
{
    Pawn->MotionFlags |= MF_SkipReducedTick;
    EXPECT_EQ(Pawn->TickPawnHook(0.1f), 0);
    EXPECT_TRUE(Pawn->Steps.empty());
    GDistanceSkip = 0;
    EXPECT_EQ(Pawn->TickPawnHook(0.1f), 1);
    EXPECT_EQ(Pawn->Steps, std::vector<float>{0.1f});
    GDistanceSkip = 1;
    Pawn->MotionFlags &= ~MF_SkipReducedTick;
    EXPECT_EQ(Pawn->ReducedTick(0.2f), 1);
    EXPECT_NE(Pawn->MotionFlags & MF_SkipReducedTick, 0u); // the next one waits for the renderer
    EXPECT_EQ(Pawn->ReducedTick(0.2f), 0);
    EXPECT_EQ(Pawn->Steps.size(), 2u);
}

TEST_F(PawnReducedTick, TheAttachmentsTickUpToTheFirstEmptySlotAndAreStamped)
{
    ATickNoter* First = World->AddActor<ATickNoter>("First");
    ATickNoter* Second = World->AddActor<ATickNoter>("Second");
    ATickNoter* Beyond = World->AddActor<ATickNoter>("Beyond");
    Pawn->TickedAttachments[0] = First;
    Pawn->TickedAttachments[1] = Second;
    Pawn->TickedAttachments[2] = nullptr;
    Pawn->TickedAttachments[3] = Beyond;
    First->TickSlot = 0x1234ABCDu;
    GTickFrameStamp = 7u << 16;
    EXPECT_EQ(Pawn->ReducedTick(0.25f), 1);
    EXPECT_EQ(First->Ticks, (std::vector<std::pair<float, s32>>{{0.25f, 2}}));
    EXPECT_EQ(Second->Ticks.size(), 1u);
    EXPECT_TRUE(Beyond->Ticks.empty());
    EXPECT_EQ(First->TickSlot, 0x0007ABCDu);
    EXPECT_EQ(Second->TickSlot >> 16, 7u);
}

TEST_F(PawnReducedTick, TheControllerStepRunsAtTheFrameDeltaAndTheLevelsDeltaComesBack)
{
    World->AI->WalkDestination = {10, 0, 0, 0};
    World->AI->FocusPoint = {0, 10, 0, 0};
    Pawn->EPawnFlags |= EPAWN_ScriptedMove;
    EXPECT_EQ(Pawn->ReducedTick(0.1f), 1);
    EXPECT_EQ(World->Info->FrameDeltaTime, 0.3f);
    // A pawn with the player flag, or without a controller, runs no step
    // and keeps the level's delta as it was.
    Pawn->MotionFlags &= ~MF_SkipReducedTick;
    Pawn->KindFlags |= KF_PlayerKind;
    EXPECT_EQ(Pawn->ReducedTick(0.1f), 1);
    Pawn->MotionFlags &= ~MF_SkipReducedTick;
    Pawn->KindFlags &= ~KF_PlayerKind;
    Pawn->Controller = World->Player; // not an AI controller: no step of its own
    EXPECT_EQ(Pawn->ReducedTick(0.1f), 1);
    EXPECT_EQ(World->Info->FrameDeltaTime, 0.3f);
    EXPECT_EQ(Pawn->Steps.size(), 3u);
}

TEST_F(PawnReducedTick, TheScriptedMoveStepsAlongItsDirectionElseTheMoveRequestIsApproached)
{
    World->AI->AIPawn = Pawn;
    ATickNoter* Request = World->AddActor<ATickNoter>("Request");
    Request->Location = {0, 400, 0, 0};
    World->AI->MoveRequest = Request;
    struct FCase
    {
        bool bScripted;
        bool bRequest;
        FVector Acceleration;
    };
    const FCase Cases[] = {
        {true, true, {1000, 0, 0, 0}},  // the scripted move wins: along its direction
        {false, true, {0, 1000, 0, 0}}, // toward the request
        {false, false, {0, 0, 0, 0}},   // neither: no step of these
    };
    for (const FCase& C : Cases)
    {
        Pawn->MotionFlags &= ~MF_SkipReducedTick;
        Pawn->Acceleration = kZeroVector;
        Pawn->TurnFlags = 0;
        Pawn->EPawnFlags = C.bScripted ? u32(EPAWN_ScriptedMove) : 0u;
        const FVector Along{250, 0, 0, 0};
        std::memcpy(Pawn->ScriptedMoveData, &Along, sizeof(Along));
        World->AI->MoveRequest = C.bRequest ? Request : nullptr;
        // Facing the way each step goes, so that neither turns on the spot.
        Pawn->Rotation = {0, C.bScripted ? 0 : FVector{0, 1, 0, 0}.ToRotator().Yaw, 0};
        EXPECT_EQ(Pawn->ReducedTick(0.1f), 1);
        EXPECT_NEAR(Pawn->Acceleration.X, C.Acceleration.X, 0.1f) << C.bScripted << C.bRequest;
        EXPECT_NEAR(Pawn->Acceleration.Y, C.Acceleration.Y, 0.1f) << C.bScripted << C.bRequest;
    }
}

TEST_F(PawnReducedTick, TheMeshInstanceIsBoundAndAnimatedWithoutAim)
{
    UFakeMeshInstance* Instance = new (Pkg, FName::FromText("RTInstance", 1)) UFakeMeshInstance;
    Pawn->MeshInstance = Instance;
    EXPECT_EQ(Pawn->ReducedTick(0.125f), 1);
    EXPECT_EQ(Instance->BoundActor, Pawn);
    ASSERT_EQ(Instance->CountOf(43), 1);
    EXPECT_EQ(Instance->Calls.back().Channel, 0);
    EXPECT_EQ(Instance->Calls.back().Value, 0.125f);
    EXPECT_EQ(Pawn->Steps, std::vector<float>{0.125f});
    Pawn->MeshInstance = nullptr;
}

} // namespace
