// The base actor's physics over a level of half-space floors and walls: the
// falling sub-steps, landing against walls, bounces, projectiles, rotation
// stepping, floor alignment, the mode switch and the floor check.
#include "engine/actor/engine_helpers.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/own_slots_actor.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Runs actor physics against a level built from flat planes and checks pose, velocity and events
// afterwards. A test sets the planes, the volume and the actor's state, then calls PerformPhysics
// or one of the helpers; the moves reach the plane model as box sweeps, which it answers and also
// lists. Script events go to the recorder. Both lists grow across calls and have to be cleared
// before a later frame is measured on its own. Actors reach 10 units from their centre, and a move
// stops 1.8 units short of a hit.
const FVector UpNormal{0, 0, 1, 0};
const FVector Zero{0, 0, 0, 0};

// The level geometry: half-spaces (a point P is free while N.P >= D) that
// the model's line check sweeps the query box against. Every sweep is noted.
class UPlaneModel : public UFakeModel
{
    DECLARE_CLASS(UPlaneModel, UFakeModel, 0, Core)
public:
    UPlaneModel() {}
    // Normal must have length 1 for D to be a distance. {UpNormal, -30} is a floor at Z = -30,
    // free above it; {(-1, 0, 0), -50} is a wall at X = 50, free towards smaller X.
    struct FHalfSpace
    {
        FVector Normal;
        float D;
    };
    std::vector<FHalfSpace> Planes;
    struct FSweep
    {
        FVector Start;
        FVector End;
    };
    std::vector<FSweep> Sweeps;

    // Returns 0 and fills Result for the earliest plane crossed, or returns 1 and leaves Result
    // untouched. For the wall at X = 50, a box reaching 10 and swept from X = 0 to 101.8 has A =
    // 40 and B = -61.8, so T = 40 / 101.8 = 0.393 and the reported centre is at X = 40.
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override
    {
        (void)Owner, (void)TraceFlags, (void)ExtraFlags;
        Sweeps.push_back({Start, End});
        float Best = 2.0f;
        const FHalfSpace* Hit = nullptr;
        for (const FHalfSpace& P : Planes)
        {
            // Moving the plane out by the box's reach along its normal lets the box be swept as a
            // single point.
            const float Reach = SupportDistanceBox(P.Normal, Extent);
            const float A = P.Normal.Dot(Start) - P.D - Reach;
            const float B = P.Normal.Dot(End) - P.D - Reach;
            // A sweep that starts behind the plane is let through, and one that ends exactly on it
            // is no hit. Past this line A >= 0 and B < 0, so the divisor below is positive.
            if (A < 0.0f || B >= 0.0f) continue;
            const float T = A / (A - B);
            if (T < Best)
            {
                Best = T;
                Hit = &P;
            }
        }
        if (!Hit) return 1;
        Result.Time = Best;
        Result.Location = Start + (End - Start) * Best;
        Result.Normal = Hit->Normal;
        Result.Item = 0;
        Result.Primitive = this;
        return 0;
    }
    // The lengths of the sweeps without the move's 1.8-unit skin.
    std::vector<float> MoveLengths() const
    {
        std::vector<float> Out;
        for (const FSweep& S : Sweeps)
            Out.push_back((S.End - S.Start).Size() - 1.8f);
        return Out;
    }
};

FVector Normalised(float X, float Y, float Z)
{
    return FVector{X, Y, Z, 0}.NormalOrZero();
}

class ActorPhysics : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "AP");
        Level = Builder->Level;
        Model = new (Pkg, N("Planes")) UPlaneModel;
        // One leaf node: every point lies in zone 1, the level info's.
        FModelNode& Node = Model->Nodes[Model->Nodes.AddZeroed(1)];
        Node.BackChild = Node.FrontChild = Node.CoplanarChild = Node.CollisionHullIndex = -1;
        Node.BackLeaf = Node.FrontLeaf = -1;
        Node.BackZone = Node.FrontZone = 1;
        // Zone 0 stands for outside the world, so one playable zone makes a count of 2.
        Model->ZoneCount = 2;
        Model->Zones[1].ZoneActor = Builder->Info;
        Model->Surfaces.AddZeroed(1);
        Level->Model = Model;
        Volume = new (Pkg, N("Volume")) ATestPhysicsVolume;
        Volume->Gravity = Zero;
        Volume->FlowVelocity = Zero;
        Volume->TerminalSpeed = 100000.0f;
        Builder->Info->PhysicsVolume = Volume;           // the level's default volume
        Builder->Info->CollisionFlags |= CF_BlockActors; // the level geometry blocks
        Class = MakeRecordingClass(
            "PhysActor", {"HitWall", "Landed", "FellOutOfWorld", "EndedRotation", "BaseChange", "PostTouch"},
            AOwnSlotsActor::StaticClass());
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    AActor* Make(const char* Name, const FVector& Location, u8 Mode)
    {
        AActor* Actor = static_cast<AActor*>(Spawn(Class, Name));
        Actor->Level = Level;
        Actor->LevelInfo = Builder->Info;
        Actor->Zone = Builder->Info;
        Actor->ZoneNumber = 1;
        Actor->PhysicsVolume = Volume;
        Actor->Location = Location;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = {1, 1, 1, 0};
        Actor->CollisionRadius = 10.0f;
        Actor->CollisionHeight = 10.0f;
        Actor->CollisionFlags = CF_CollideWorld;
        Actor->AttachFlags = AF_Movable;
        Actor->PhysicsMode = Mode;
        Actor->LevelIndex = Level->Actors.AddItem(Actor);
        return Actor;
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    UPlaneModel* Model = nullptr;
    ATestPhysicsVolume* Volume = nullptr;
    UClass* Class = nullptr;
};

// With no planes and no gravity a sub-step makes one sweep, so the sweeps count and measure the
// steps. A frame of 0.2 gives four steps of 0.05, 0.07 is halved into two of 0.035, and 0.04 stays
// whole. A frame of 1.0 stops after eight steps, which cover 0.4 and drop the other 0.6.
TEST_F(ActorPhysics, FallingSplitsTheFrameIntoAtMostEightShortSteps)
{
    struct FCase
    {
        float Delta;
        std::vector<float> Steps;
    };
    for (const FCase& C : {FCase{0.2f, {0.05f, 0.05f, 0.05f, 0.05f}}, FCase{0.07f, {0.035f, 0.035f}},
                           FCase{0.04f, {0.04f}}, FCase{1.0f, std::vector<float>(8, 0.05f)}})
    {
        AActor* Faller = Make("Faller", {0, 0, 0, 0}, PHYS_Falling);
        Faller->Velocity = {100, 0, 0, 0};
        Model->Sweeps.clear();
        Faller->PerformPhysics(C.Delta);
        const std::vector<float> Lengths = Model->MoveLengths();
        ASSERT_EQ(Lengths.size(), C.Steps.size()) << C.Delta;
        for (size_t i = 0; i < Lengths.size(); i++)
            EXPECT_NEAR(Lengths[i], 100.0f * C.Steps[i], 1e-3f) << C.Delta << " step " << i;
    }
}

TEST_F(ActorPhysics, FallingFollowsGravityAndKeepsAcceleration)
{
    Volume->Gravity = {0, 0, -1000, 0};
    AActor* Faller = Make("Faller", {0, 0, 0, 0}, PHYS_Falling);
    Faller->Acceleration = {0, 0, 0, 0};
    Faller->PerformPhysics(0.05f);
    // The move takes the mean velocity, the actor ends with the end velocity.
    EXPECT_NEAR(Faller->Location.Z, -1.25f, 1e-3f);
    // -1000 * 0.05 = -50 at the end, so the mean is -25 and the move is -25 * 0.05 = -1.25.
    EXPECT_NEAR(Faller->Velocity.Z, -50.0f, 1e-3f);
    Volume->TerminalSpeed = 20.0f;
    Faller->PerformPhysics(0.05f);
    EXPECT_NEAR(Faller->Velocity.Size(), 20.0f, 1e-3f);
}

TEST_F(ActorPhysics, AFloorOfNormalZ065LandsAndOneOf0649IsAWall)
{
    for (float Z : {0.65f, 0.649f})
    {
        // The normal's Z decides between floor and wall, and 0.65 itself still counts as floor.
        // The X part brings the normal to length 1. In 0.1 the actor falls 40 units, 26 of them
        // along the normal, against a gap of about 15.9, so both planes are reached.
        Model->Planes = {{Normalised(std::sqrt(1.0f - Z * Z), 0, Z), -30.0f}};
        AActor* Faller = Make("Faller", {0, 0, 0, 0}, PHYS_Falling);
        Faller->Velocity = {0, 0, -400, 0};
        Recorded.clear();
        Faller->PerformPhysics(0.1f);
        if (Z == 0.65f)
        {
            // Landing bases the actor on what it landed on.
            EXPECT_EQ(EventNames(), (std::vector<std::string>{"Landed", "BaseChange"}));
            EXPECT_EQ(Faller->Base, Builder->Info);
            EXPECT_EQ(Faller->PhysicsMode, PHYS_None);
            EXPECT_EQ(Faller->Velocity, Zero);
        }
        else
        {
            ASSERT_FALSE(EventNames().empty());
            EXPECT_EQ(EventNames()[0], "HitWall");
            EXPECT_EQ(Faller->PhysicsMode, PHYS_Falling);
        }
    }
}

// The volume flag by itself does not launch: the fall across the 5-unit gap ends in PHYS_None.
// Once the volume has a flow, HandleLanded sets the velocity to the flow's X of 10 with 80 upward
// and raises neither Landed nor BaseChange.
TEST_F(ActorPhysics, ALandingPadWithFlowLaunchesAndOneWithoutLands)
{
    Model->Planes = {{UpNormal, -15.0f}};
    Volume->VolumeFlags = 0x10;
    AActor* Faller = Make("Faller", {0, 0, 0, 0}, PHYS_Falling);
    Faller->Velocity = {0, 0, -400, 0};
    Faller->PerformPhysics(0.05f);
    EXPECT_EQ(Faller->PhysicsMode, PHYS_None) << "no flow: an ordinary landing";
    Volume->FlowVelocity = {10, 0, 0, 0};
    Faller->PhysicsMode = PHYS_Falling;
    Recorded.clear();
    Faller->HandleLanded(UpNormal, nullptr);
    EXPECT_EQ(Faller->Velocity, (FVector{10, 0, 80, 0}));
    EXPECT_TRUE(Recorded.empty());
}

// Both actors write to the same recorder, so the single event also shows that the projectile is
// destroyed without a FellOutOfWorld of its own.
TEST_F(ActorPhysics, OutsideTheWorldAProjectileIsDestroyedAndAFallerIsTold)
{
    AActor* Faller = Make("Faller", {0, 0, 0, 0}, PHYS_Falling);
    AActor* Shot = Make("Shot", {0, 0, 0, 0}, PHYS_Projectile);
    Faller->ZoneNumber = Shot->ZoneNumber = 0;
    Faller->PerformPhysics(0.05f);
    Shot->PerformPhysics(0.05f);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"FellOutOfWorld"}));
    EXPECT_FALSE(Faller->IsBeingDeleted());
    EXPECT_TRUE(Shot->IsBeingDeleted());
}

TEST_F(ActorPhysics, ABouncingProjectileStopsAtItsThirdHitInAFrame)
{
    Model->Planes = {{{-1, 0, 0, 0}, -50.0f}};
    AActor* Shot = Make("Shot", {0, 0, 0, 0}, PHYS_Projectile);
    Shot->MotionFlags |= MF_Bounce;
    Shot->Velocity = {1000, 0, 0, 0};
    // The frame would cover 100 units, but the box meets the wall after 40. Nothing here turns the
    // velocity round, so the time left is spent running into the same wall until the third hit.
    Shot->PerformPhysics(0.1f);
    EXPECT_EQ(Model->Sweeps.size(), 3u);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"HitWall", "HitWall", "HitWall"}));
    EXPECT_NEAR(Shot->Location.X, 50.0f - 10.0f - 1.8f, 1e-3f);

    // Without bounce the first hit ends the frame, and the speed is measured.
    Shot->MotionFlags &= ~u32(MF_Bounce);
    Shot->Location = {0, 0, 0, 0};
    Model->Sweeps.clear();
    Shot->PerformPhysics(0.1f);
    EXPECT_EQ(Model->Sweeps.size(), 1u);
    // The speed becomes distance over frame time, 38.2 / 0.1 = 382, not the 1000 it started with.
    EXPECT_NEAR(Shot->Velocity.X, (50.0f - 10.0f - 1.8f) / 0.1f, 1e-2f);
}

TEST_F(ActorPhysics, AProjectileStepMovesByTheWholeFrame)
{
    AActor* Shot = Make("Shot", {0, 0, 0, 0}, PHYS_Projectile);
    Shot->Velocity = {100, 0, 0, 0};
    Shot->Acceleration = {0, 0, -10, 0};
    // The new velocity serves for the full step, unlike the mean used in falling: a Z speed of -10
    // * 0.5 = -5, times 0.5, gives -2.5 where the mean would give -1.25.
    Shot->PerformPhysics(0.5f);
    EXPECT_NEAR(Shot->Location.X, 50.0f, 1e-3f);
    EXPECT_NEAR(Shot->Location.Z, -2.5f, 1e-3f);
}

TEST_F(ActorPhysics, RotationStepsPerAxisModes)
{
    AActor* Spinner = Make("Spinner", {0, 0, 0, 0}, PHYS_None);
    struct FCase
    {
        u32 Flags;
        s32 Current, Desired, Step;
        u16 Expected;
    };
    // Angles live on a circle of 65536 units, so 65000 to 100 is 636 units up through 0.
    // Rotate-to-desired by itself takes the short way even when Step is negative, and stops at the
    // target. Fixed rotation by itself ignores Desired: 65000 + 1000 = 66000 wraps to 464. With
    // both flags the signed Step is added, as in 100 - 300 = -200, which wraps to 65336, and a
    // step that would pass the target ends on it.
    for (const FCase& C :
         {FCase{MF_RotateToDesired, 65000, 100, 1000, 100},
          FCase{MF_RotateToDesired, 65000, 100, -300, 65300},
          FCase{MF_RotateToDesired, 100, 65000, 1000, 65000}, FCase{MF_FixedRotation, 65000, 100, 1000, 464},
          FCase{MF_FixedRotation | MF_RotateToDesired, 65000, 100, 1000, 100},
          FCase{MF_FixedRotation | MF_RotateToDesired, 65000, 100, 300, 65300},
          FCase{MF_FixedRotation | MF_RotateToDesired, 100, 65000, -1000, 65000},
          FCase{MF_FixedRotation | MF_RotateToDesired, 100, 65000, -300, 65336},
          FCase{0, 65000, 100, 1000, 65000}, FCase{MF_RotateToDesired, 5, 100, 0, 5}})
    {
        Spinner->MotionFlags = C.Flags;
        EXPECT_EQ(Spinner->StepRotationAxis(C.Current, C.Desired, C.Step), C.Expected)
            << std::hex << C.Flags << std::dec << " " << C.Current << " -> " << C.Desired << " by " << C.Step;
    }
}

TEST_F(ActorPhysics, RotatingToTheDesiredRotationEndsWithAnEvent)
{
    AActor* Spinner = Make("Spinner", {0, 0, 0, 0}, PHYS_None);
    Spinner->MotionFlags = MF_RotateToDesired;
    Spinner->Rotation = {0, 65000, 0};
    Spinner->DesiredRotation = {0, 100, 0};
    Spinner->RotationRate = {0, 10000, 0};
    Spinner->PerformPhysics(0.05f);
    // 10000 * 0.05 = 500 units of yaw. The 136 still missing fit into the next frame's 1000, so
    // that frame ends on the target.
    EXPECT_EQ(Spinner->Rotation.Yaw, 65500);
    EXPECT_TRUE(Recorded.empty());
    Spinner->PerformPhysics(0.1f);
    EXPECT_EQ(Spinner->Rotation.Yaw, 100);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"EndedRotation"}));
    Spinner->PerformPhysics(0.1f);
    EXPECT_EQ(EventNames().size(), 1u) << "already there: nothing more";
}

TEST_F(ActorPhysics, FloorAlignedRotationKeepsYawAndTiltsWithTheFloor)
{
    AActor* Actor = Make("Actor", {0, 0, 0, 0}, PHYS_None);
    const FRotator R{1200, 9000, -700};
    EXPECT_EQ(Actor->FloorAlignedRotation(UpNormal, R), (FRotator{0, 9000, 0}));
    // A zero normal counts as level ground.
    EXPECT_EQ(Actor->FloorAlignedRotation(Zero, R), (FRotator{0, 9000, 0}));
    // A floor rising along +X: facing +X pitches up, no roll.
    const FRotator Tilted = Actor->FloorAlignedRotation(Normalised(-0.5f, 0, 1), {0, 0, 0});
    // The floor climbs 0.5 per unit of X, about 26.6 degrees or 4836 rotation units. NormalizeAxis
    // makes a slightly negative angle read near 0 instead of near 65536.
    EXPECT_GT(FRotator::NormalizeAxis(Tilted.Pitch), 4000);
    EXPECT_NEAR(FRotator::NormalizeAxis(Tilted.Roll), 0, 2);
}

TEST_F(ActorPhysics, SetPhysicsToTheSameModeChangesNothing)
{
    AActor* Base = Make("Base", {0, 0, -20, 0}, PHYS_None);
    AActor* Actor = Make("Actor", {0, 0, 0, 0}, PHYS_None);
    Actor->Velocity = {5, 0, 0, 0};
    Actor->SetPhysics(PHYS_None, Base, UpNormal, 0);
    EXPECT_EQ(Actor->Base, nullptr);
    EXPECT_EQ(Actor->Velocity, (FVector{5, 0, 0, 0}));

    // Written straight into the field so that the next call is a real change of mode.
    Actor->PhysicsMode = PHYS_Falling;
    Actor->SetPhysics(PHYS_None, Base, UpNormal, 0);
    EXPECT_EQ(Actor->Base, Base);
    EXPECT_EQ(Actor->Velocity, Zero);
}

TEST_F(ActorPhysics, TheFloorCheckBasesOnWhatLiesBelow)
{
    Model->Planes = {{UpNormal, -15.0f}};
    AActor* Actor = Make("Actor", {0, 0, 0, 0}, PHYS_Falling);
    // No base is passed, so entering PHYS_None has to look for a floor itself and finds the one 5
    // units under the box.
    Actor->SetPhysics(PHYS_None, nullptr, UpNormal, 0);
    EXPECT_EQ(Actor->Base, Builder->Info) << "the level geometry carries the level info";
    Model->Planes.clear();
    // The result is true although no floor is left, so it does not tell a caller that a base was
    // found.
    EXPECT_TRUE(Actor->UpdateBaseFromFloor());
    EXPECT_EQ(Actor->Base, nullptr);
}

TEST_F(ActorPhysics, OnePendingTouchIsServedPerFrame)
{
    AActor* Actor = Make("Toucher", Zero, PHYS_None);
    AActor* First = Make("First", Zero, PHYS_None);
    AActor* Second = Make("Second", Zero, PHYS_None);
    Actor->PendingTouch = First;
    First->PendingTouch = Second;
    // The waiting actors form a list through PendingTouch. A frame notifies the head, moves the
    // actor on to the next entry and clears the served link, so Second has to wait for another
    // frame.
    Actor->PerformPhysics(0.05f);
    ASSERT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(Recorded[0].Object, First);
    EXPECT_EQ(Recorded[0].Name, "PostTouch");
    EXPECT_EQ(Actor->PendingTouch, Second);
    EXPECT_EQ(First->PendingTouch, nullptr);
}

TEST_F(ActorPhysics, MoveSmoothSlidesAlongTheFloorItMeets)
{
    Model->Planes = {{UpNormal, -30.0f}};
    AActor* Actor = Make("Slider", Zero, PHYS_None);
    // The box meets the floor at Z = -20, a fifth of the way and 10 along X; the other four fifths
    // add about 40 along X. That takes two sweeps, one down to the floor and one along it.
    EXPECT_EQ(Actor->MoveSmooth({50, 0, -100, 0}), 1);
    EXPECT_GT(Actor->Location.X, 40.0f) << "the rest of the move goes along the floor";
    EXPECT_GT(Actor->Location.Z, -20.0f);
    EXPECT_LT(Actor->Location.Z, -15.0f);
    EXPECT_EQ(Model->Sweeps.size(), 2u);
}

TEST_F(ActorPhysics, RootMotionNeedsASkeletalInstanceAndLocksWithTheMode)
{
    AActor* Actor = Make("Rooted", Zero, PHYS_RootMotion);
    Actor->Velocity = {1, 2, 3, 0};
    Actor->Acceleration = {4, 5, 6, 0};
    Actor->PerformPhysics(0.1f);
    EXPECT_EQ(Actor->Velocity, Zero);
    EXPECT_EQ(Actor->Acceleration, Zero);

    auto* Mesh = new (Pkg, N("RootMesh")) UTestSkeletalMesh;
    BuildTestSkeleton(*Mesh, {"Root", "Spine"});
    Mesh->DefaultAnimation = new (Pkg, N("RootAnim")) UMeshAnimation;
    Actor->Mesh = Mesh;
    Actor->DrawType = DT_Mesh;
    // Asking for the mode the actor already has would do nothing, so it leaves PHYS_RootMotion
    // first and the next call really enters it.
    Actor->PhysicsMode = PHYS_None;
    Actor->SetPhysics(PHYS_RootMotion, nullptr, UpNormal, 1);
    auto* Instance = static_cast<USkeletalMeshInstance*>(Actor->MeshInstance);
    ASSERT_NE(Instance, nullptr);
    EXPECT_TRUE(Instance->bRootLocked);
    // Nothing animates the root: the actor stays and measures no speed.
    Actor->Velocity = {1, 2, 3, 0};
    Actor->PerformPhysics(0.1f);
    EXPECT_EQ(Actor->Location, Zero);
    EXPECT_EQ(Actor->Velocity, Zero);
    // The lock is tied to the mode, so a change to falling releases the root.
    Actor->SetPhysics(PHYS_Falling, nullptr, UpNormal, 1);
    EXPECT_FALSE(Instance->bRootLocked);
}

} // namespace
