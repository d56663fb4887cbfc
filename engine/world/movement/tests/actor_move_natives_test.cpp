// Script moves, placement and collision settings as byte code calls them:
// placement relative to a turned base, the answers written where the actor
// has no base, the cheap move of non-lights, the quantised acceleration, the
// collision switches and size with their defaults, and the all-leaves list.
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include "engine/gameplay/volumes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Runs the actor natives from short byte code texts and checks both the actor's new state and the
// answer left in the result slot. The fixture puts a scripted collision structure into the level,
// whose add and remove counts show whether an actor was refiled, and a turned base actor that the
// texts can name. The light and the physics recorder stand in where a plain actor would not show
// the behaviour. Several tests mark the result slot before a call, so that an answer of false can
// be told from no answer.
class ATestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(ATestLight, ALight, 0, Core)
public:
    ATestLight() {}
};

// Records each physics step.
class APhysicsRecorder : public ANativeCaller
{
    DECLARE_CLASS(APhysicsRecorder, ANativeCaller, 0, Core)
public:
    APhysicsRecorder() {}
    // Replaces the physics step, so the mover's state changes only through the native under test.
    void PerformPhysics(float DeltaTime) override { Steps.push_back(DeltaTime); }
    std::vector<float> Steps;
};

class ActorMoveNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the lines below use its Level, Builder and
        // Symbols.
        ActorNativeTest::SetUp();
        Collision = FScriptedCollision::Place();
        Level->CollisionStructure = Collision;
        BaseActor = Builder->AddActor<ANativeCaller>("Base");
        BaseActor->Location = V(50, 0, 0);
        // A quarter turn: the base's forward axis points along world +Y, so an offset applied
        // without the base's rotation would land in the wrong place.
        BaseActor->Rotation = {0, 16384, 0};
        Symbols["Base"] = BaseActor;
    }
    void TearDown() override
    {
        // The structure is deleted and its pointer cleared before the base tear-down, which would
        // otherwise find a dangling pointer in the level.
        delete Level->CollisionStructure;
        Level->CollisionStructure = nullptr;
        ActorNativeTest::TearDown();
    }
    FScriptedCollision* Collision = nullptr;
    AActor* BaseActor = nullptr;
};

TEST_F(ActorMoveNatives, RelativeLocationFollowsTheBasesTurnedAxesAndKeepsTheBase)
{
    Call(Self, &AActor::execSetBase, "ObjectConst Base");
    ASSERT_EQ(Self->Base, BaseActor);
    MarkResult();
    Call(Self, &AActor::execSetRelativeLocation, "VectorConst 100 0 0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // 100 forward of a base at (50, 0, 0) that faces +Y is (50, 100, 0) in the world, while
    // RelativeLocation keeps the 100 in the base's own X.
    EXPECT_NEAR(Self->Location.X, 50.0f, 0.01f);
    EXPECT_NEAR(Self->Location.Y, 100.0f, 0.01f);
    EXPECT_EQ(Self->Base, BaseActor);
    EXPECT_EQ(Self->RelativeLocation.X, 100.0f);

    // SetLocation detaches the actor.
    Call(Self, &AActor::execSetLocation, "VectorConst 7 8 9 IntOne");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_EQ(Self->Location.Z, 9.0f);
    EXPECT_EQ(Self->Base, nullptr);
}

TEST_F(ActorMoveNatives, RelativePlacementWithoutABaseOrOnABone)
{
    // Both natives must treat the two cases alike, so each pass goes through the same steps with a
    // vector or a rotation.
    for (FExec Exec : {&AActor::execSetRelativeLocation, &AActor::execSetRelativeRotation})
    {
        // No base: the value is kept and the answer is false.
        Self->Location = V(1, 1, 1);
        MarkResult();
        Call(Self, Exec,
             Exec == &AActor::execSetRelativeLocation ? "VectorConst 5 0 0" : "RotationConst 0 5 0");
        // Checked before the value, because false has to be really written and not just left over
        // in the slot.
        EXPECT_FALSE(ResultUnwritten());
        EXPECT_EQ(ResultAs<u32>(), 0u);
        EXPECT_EQ(Self->Location.X, 1.0f);
        // On a bone: true without a move.
        Self->AttachBone = Named("Hand");
        MarkResult();
        Call(Self, Exec,
             Exec == &AActor::execSetRelativeLocation ? "VectorConst 6 0 0" : "RotationConst 0 6 0");
        EXPECT_EQ(ResultAs<u32>(), 1u);
        EXPECT_EQ(Self->Location.X, 1.0f);
        // Cleared so that the second native also starts its pass without a bone.
        Self->AttachBone = FName(NAME_None);
    }
    // The bone case stores its value too: the 6 has replaced the 5 from the call without a base.
    EXPECT_EQ(Self->RelativeLocation.X, 6.0f);
    EXPECT_EQ(Self->RelativeRotation.Yaw, 6);
}

TEST_F(ActorMoveNatives, RelativeRotationTurnsWithTheBase)
{
    Call(Self, &AActor::execSetBase, "ObjectConst Base");
    Call(Self, &AActor::execSetRelativeRotation, "RotationConst 0 100 0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // The base's 16384 plus the relative 100 gives 16484. The mask brings the yaw into one turn,
    // and the tolerance of 2 allows for rounding when rotations are combined.
    EXPECT_NEAR(Self->Rotation.Yaw & 0xFFFF, 16484, 2);
    EXPECT_EQ(Self->Base, BaseActor);
}

TEST_F(ActorMoveNatives, MoveNoCollisionMovesOnlyTheLocationOfANonLight)
{
    Self->CollisionFlags |= CF_CollideActors;
    // The roles are reversed here: the base actor rides on Self, so a move that carried attached
    // actors would shift it from X = 50.
    Call(BaseActor, &AActor::execSetBase, "ObjectConst Self");
    // Counted after the attachment, so that only refiling caused by the move itself could change
    // the numbers.
    const s32 Adds = Collision->Adds, Removes = Collision->Removes;
    MarkResult();
    Call(Self, &AActor::execMoveNoCollision, "VectorConst 3 0 0");
    EXPECT_EQ(Self->Location.X, 3.0f);
    // The actor has moved and the answer is still false, so a script cannot take it as a sign of
    // failure.
    EXPECT_EQ(ResultAs<u32>(), 0u) << "written as false";
    EXPECT_EQ(Collision->Adds, Adds);
    EXPECT_EQ(Collision->Removes, Removes);
    EXPECT_EQ(BaseActor->Location.X, 50.0f) << "attached actors stay";

    ATestLight* Light = Builder->AddActor<ATestLight>("Light");
    Light->Location = V(10, 0, 0);
    Light->AttachFlags |= AF_Movable;
    MarkResult();
    Call(Light, &AActor::execMoveNoCollision, "VectorConst 3 0 0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // The argument is an offset, not a place: 10 + 3 = 13. Unlike the plain actor above, the light
    // answers true.
    EXPECT_EQ(Light->Location.X, 13.0f);
}

TEST_F(ActorMoveNatives, AutonomousPhysicsQuantisesAccelerationTowardZero)
{
    APhysicsRecorder* Mover = Builder->AddActor<APhysicsRecorder>("Mover");
    Mover->AttachFlags |= AF_Movable;
    Mover->Acceleration = {12.37f, -12.37f, 0.05f, 0.0f};
    Mover->PhysicsMode = PHYS_None;
    Call(Mover, &AActor::execAutonomousPhysics, "FloatConst 0.5");
    // Each component is cut to tenths toward zero: 12.37 becomes 12.3, -12.37 becomes -12.3 and
    // not -12.4, and 0.05 vanishes. This happens even in PHYS_None, where no physics step follows.
    EXPECT_FLOAT_EQ(Mover->Acceleration.X, 12.3f);
    EXPECT_FLOAT_EQ(Mover->Acceleration.Y, -12.3f);
    EXPECT_EQ(Mover->Acceleration.Z, 0.0f);
    EXPECT_TRUE(Mover->Steps.empty()) << "no physics in mode 0";
    Mover->PhysicsMode = PHYS_Falling;
    Call(Mover, &AActor::execAutonomousPhysics, "FloatConst 0.5");
    EXPECT_EQ(Mover->Steps, std::vector<float>{0.5f});
}

TEST_F(ActorMoveNatives, CollisionSwitchesAndSizeTakeTheirDefaults)
{
    // One blocking switch starts on and another off, so the empty call shows that an omitted
    // argument keeps the current setting either way.
    Self->CollisionFlags = CF_BlockActors | CF_FourthSwitch;
    Call(Self, &AActor::execSetCollision, "");
    EXPECT_EQ(Self->CollisionFlags & (CF_CollideActors | CF_BlockActors | CF_BlockPlayers | CF_FourthSwitch),
              u32(CF_BlockActors | CF_FourthSwitch));
    // The omitted second argument leaves CF_BlockActors on, while the explicit False clears the
    // fourth switch.
    Call(Self, &AActor::execSetCollision, "True Nothing True False");
    EXPECT_EQ(Self->CollisionFlags & (CF_CollideActors | CF_BlockActors | CF_BlockPlayers | CF_FourthSwitch),
              u32(CF_CollideActors | CF_BlockActors | CF_BlockPlayers));

    Self->CollisionRadius = 20.0f;
    Self->CollisionHeight = 30.0f;
    MarkResult();
    Call(Self, &AActor::execSetCollisionSize, "");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // Size arguments differ from the switches: left out, they become 0 and do not keep the old 20
    // and 30.
    EXPECT_EQ(Self->CollisionRadius, 0.0f);
    EXPECT_EQ(Self->CollisionHeight, 0.0f);
    Call(Self, &AActor::execSetCollisionSize, "FloatConst 4 FloatConst 5");
    EXPECT_EQ(Self->CollisionRadius, 4.0f);
    EXPECT_EQ(Self->CollisionHeight, 5.0f);
}

TEST_F(ActorMoveNatives, DrawSettersRefileACollidingActor)
{
    Self->CollisionFlags |= CF_CollideActors;
    const s32 Adds = Collision->Adds;
    Call(Self, &AActor::execSetDrawScale, "FloatConst 2");
    Call(Self, &AActor::execSetDrawScale3D, "VectorConst 1 2 3");
    Call(Self, &AActor::execSetDrawType, "ByteConst 8");
    EXPECT_EQ(Self->DrawScale, 2.0f);
    EXPECT_EQ(Self->DrawScale3D.Z, 3.0f);
    EXPECT_EQ(Self->DrawType, DT_StaticMesh);
    // One add for each of the three setters, so none of them skips the refiling or does it twice.
    EXPECT_EQ(Collision->Adds, Adds + 3);
}

TEST_F(ActorMoveNatives, MovesTurnsPhysicsAndOwner)
{
    Self->Location = V(0, 0, 0);
    Call(Self, &AActor::execMove, "VectorConst 4 0 0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_NEAR(Self->Location.X, 4.0f, 0.01f);
    Call(Self, &AActor::execSetRotation, "RotationConst 0 300 0");
    EXPECT_EQ(Self->Rotation.Yaw, 300);
    // Set by hand first, so that the check after the smooth move proves the flag was cleared.
    Self->MotionFlags |= MF_PlacedDirectly;
    Call(Self, &AActor::execMoveSmooth, "VectorConst 1 0 0");
    EXPECT_EQ(Self->MotionFlags & MF_PlacedDirectly, 0u);
    Call(Self, &AActor::execSetPhysics, "ByteConst 2");
    EXPECT_EQ(Self->PhysicsMode, PHYS_Falling);
    Call(Self, &AActor::execSetOwner, "ObjectConst Base");
    EXPECT_EQ(Self->Owner, BaseActor);

    const FVector Normal = V(0, 0.6f, 0.8f);
    const FRotator In{100, 200, 300};
    Var<FVector>(0) = Normal;
    Call(Self, &AActor::execFloorRotation, "LocalVariable V0 RotationConst 100 200 300");
    // The expected value comes from the same C++ function, so this checks that the native passes
    // its arguments and result through, not that the angles are right.
    const FRotator Expected = Self->AActor::FloorAlignedRotation(Normal, In);
    EXPECT_EQ(ResultAs<FRotator>().Pitch, Expected.Pitch);
    EXPECT_EQ(ResultAs<FRotator>().Roll, Expected.Roll);
}

TEST_F(ActorMoveNatives, FindBaseDropsTheBaseWithNothingBelow)
{
    FScriptedTraces Traces;
    Call(Self, &AActor::execSetBase, "ObjectConst Base");
    // The one queued trace finds nothing, which makes FindBase let go of the base set just before.
    Traces.QueueTrace(FScriptedTraces::Clear());
    Call(Self, &AActor::execFindBase, "");
    EXPECT_EQ(Self->Base, nullptr);
    ASSERT_EQ(Traces.Traces.size(), 1u);
    // The search reaches 8 units below the actor's location.
    EXPECT_EQ(Traces.Traces[0].End.Z, Self->Location.Z - 8.0f);
}

TEST_F(ActorMoveNatives, AllLeavesListsEachUsableLeafOnce)
{
    // Leaves 0 and -1 must not be listed, and leaf 12 appears in two nodes to test duplicates.
    for (const auto& [Back, Front] : {std::pair{0, -1}, {4, 12}, {-1, 9}, {12, 3}})
    {
        FModelNode& Node = Builder->Model->Nodes[Builder->Model->Nodes.AddZeroed()];
        Node.BackLeaf = Back;
        Node.FrontLeaf = Front;
    }
    // An old entry that must be gone afterwards, as the list is rebuilt and not extended.
    Self->RenderLeaves.AddItem(77);
    Call(Self, &AActor::execAddToAllLeaves, "");
    std::vector<s32> Leaves(Self->RenderLeaves.begin(), Self->RenderLeaves.end());
    // Leaf 12 takes the place of its later appearance, after 9, so the order is part of what is
    // checked here.
    EXPECT_EQ(Leaves, (std::vector<s32>{4, 9, 12, 3}));
}

} // namespace
