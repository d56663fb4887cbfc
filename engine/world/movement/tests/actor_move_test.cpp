// Moving and placing actors: the skin distance before a wall, zero and tiny
// moves, forced moves, skipped pawns, riders carried by a platform, bump and
// touch events, the encroachment test with its refusal, push and lift, direct
// placement, and the vertical spot settling.
#include "engine/mesh/static_mesh.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

namespace
{

class ActorMove : public MoveFixture
{
protected:
    const char* Prefix() const override { return "AMv"; }
    // A movable colliding cylinder of radius and half height 10 at the origin.
    ACollisionActor* Mover(UClass* Class = nullptr)
    {
        ACollisionActor* Actor = Cyl(V(0, 0), 10, 10, Class);
        Actor->CollisionFlags |= CF_BlockActors;
        return Actor;
    }
    // A wall whose face toward the origin lies Gap beyond a radius-10 mover.
    ACollisionActor* WallAhead(float Gap, UClass* Class = nullptr)
    {
        return Wall(V(10 + Gap + 5, 0), V(5, 100, 100), Class);
    }
    FRotator Still{0, 0, 0};
};

TEST_F(ActorMove, AMoveStopsTheSkinShortOfAWall)
{
    ACollisionActor* Actor = Mover();
    ACollisionActor* Blocker = WallAhead(6.0f);
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit), 1);
    EXPECT_NEAR(Actor->Location.X, 4.2f, 1e-4f);
    EXPECT_NEAR(Hit.Time, 0.42f, 1e-5f);
    EXPECT_EQ(Hit.Actor, Blocker);
    EXPECT_EQ(Hit.Normal, V(-1, 0));
    EXPECT_EQ(Hit.Next, nullptr);
}

TEST_F(ActorMove, AWallWithinTheSkinStopsTheMove)
{
    ACollisionActor* Actor = Mover();
    WallAhead(1.0f);
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit), 0);
    EXPECT_EQ(Actor->Location, V(0, 0));
    EXPECT_EQ(Hit.Time, 0.0f);
}

TEST_F(ActorMove, AZeroMoveWithTheSameRotationTouchesNothing)
{
    ACollisionActor* Actor = Mover();
    FTraceHit Hit;
    Hit.Time = 0.25f;
    Hit.Actor = Actor;
    Actor->RenderLeaves.Empty();
    EXPECT_EQ(Level->MoveActor(Actor, V(0, 0), Still, Hit), 1);
    EXPECT_EQ(Hit.Time, 0.25f);
    EXPECT_EQ(Hit.Actor, Actor);
    EXPECT_EQ(Actor->RenderLeaves.Num(), 0); // render leaves not refreshed

    // A turn in place: rotated, relative rotation updated, record untouched.
    Actor->Base = Cyl(V(0, 0, -40));
    EXPECT_EQ(Level->MoveActor(Actor, V(0, 0), FRotator{0, 4096, 0}, Hit), 1);
    EXPECT_EQ(Actor->Rotation.Yaw, 4096);
    EXPECT_EQ(Hit.Time, 0.25f);
    EXPECT_NEAR(FRotator::NormalizeAxis(Actor->RelativeRotation.Yaw), 4096, 1);
}

TEST_F(ActorMove, ATinyMoveSkipsTheSweep)
{
    ACollisionActor* Actor = Mover();
    WallAhead(0.5f);
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(4e-6f, -3e-6f, 9e-6f), Still, Hit), 1);
    EXPECT_EQ(Actor->Location, V(4e-6f, -3e-6f, 9e-6f));
    EXPECT_EQ(Hit.Time, 1.0f);
}

TEST_F(ActorMove, StaticOrUnmovableActorsStay)
{
    ACollisionActor* Actor = Mover();
    FTraceHit Hit;
    Actor->RuntimeFlags |= RF_TraceGroupSelect; // the static flag
    EXPECT_EQ(Level->MoveActor(Actor, V(5, 0), Still, Hit), 0);
    EXPECT_EQ(Level->SetActorLocation(Actor, V(5, 0)), 0);
    Actor->RuntimeFlags &= ~u32(RF_TraceGroupSelect);
    Actor->AttachFlags &= ~u32(AF_Movable);
    EXPECT_EQ(Level->MoveActor(Actor, V(5, 0), Still, Hit), 0);
    EXPECT_EQ(Actor->Location, V(0, 0));
}

TEST_F(ActorMove, AForcedMoveGoesThroughWithoutAnEncroachmentTest)
{
    ACollisionActor* Actor = Mover(EncroacherClass(true));
    Actor->ListFlags |= LF_Encroacher;
    WallAhead(6.0f);
    ACollisionActor* InTheWay = Cyl(V(25, 0), 10, 10); // overlaps the end pose
    InTheWay->CollisionFlags |= CF_BlockActors;
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit, 0, 0, 0, 1), 1);
    EXPECT_EQ(Actor->Location, V(10, 0));
    EXPECT_TRUE(EventsOf(Actor).empty());
}

TEST_F(ActorMove, SkippedPawnsLetTheMoverThroughUnlessStatic)
{
    ACollisionActor* Actor = Mover();
    ACollisionActor* Pawn = WallAhead(5.0f);
    Pawn->KindFlags |= KF_Pawn;
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit, 0, 1), 1);
    EXPECT_EQ(Actor->Location.X, 10.0f);
    EXPECT_EQ(Hit.Actor, nullptr);

    Actor->Location = V(0, 0);
    Pawn->RuntimeFlags |= RF_TraceGroupSelect; // a static pawn still blocks
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit, 0, 1), 1);
    EXPECT_NEAR(Actor->Location.X, 3.2f, 1e-4f); // 5 ahead, less the skin
    EXPECT_EQ(Hit.Actor, Pawn);
}

TEST_F(ActorMove, APlatformCarriesItsRider)
{
    ACollisionActor* Platform = Mover();
    ACollisionActor* Rider = Cyl(V(0, 0, 20), 10, 10);
    Rider->CollisionFlags |= CF_BlockActors;
    Rider->Base = Platform;
    Rider->RelativeLocation = V(0, 0, 20);
    Platform->Attached.AddItem(Rider);
    FTraceHit Hit;
    // Upward, into the rider: it rides on the platform, so it does not block.
    EXPECT_EQ(Level->MoveActor(Platform, V(7, 0, 5), Still, Hit), 1);
    EXPECT_EQ(Hit.Actor, nullptr);
    EXPECT_NEAR(Platform->Location.Z, 5.0f, 1e-5f);
    EXPECT_NEAR(Rider->Location.X, 7.0f, 1e-4f);
    EXPECT_NEAR(Rider->Location.Z, 25.0f, 1e-4f);

    // A bone attachment is snapped to the mover unless its bones place it.
    Rider->AttachBone = FName::FromText("AMvBone", 1);
    Level->LevelTime = 10.0f;
    GTickRealDeltaTime = 0.05f;
    Platform->LastDrawnTime = 9.95f; // drawn in the last frame
    Level->MoveActor(Platform, V(1, 0), Still, Hit);
    EXPECT_NEAR(Rider->Location.X, 7.0f, 1e-4f);
    Platform->LastDrawnTime = 0.0f;
    Level->MoveActor(Platform, V(1, 0), Still, Hit);
    EXPECT_EQ(Rider->Location, Platform->Location);
}

TEST_F(ActorMove, ABasedActorKeepsItsPlaceRelativeToTheBase)
{
    ACollisionActor* Base = Cyl(V(100, 0), 10, 10);
    Base->Rotation = FRotator{0, 16384, 0}; // facing +Y
    ACollisionActor* Actor = Mover();
    Actor->Base = Base;
    FTraceHit Hit;
    Level->MoveActor(Actor, V(0, 10), Still, Hit);
    // (-100, 10) from the base, in its axes: forward +Y, right -X.
    EXPECT_NEAR(Actor->RelativeLocation.X, 10.0f, 1e-3f);
    EXPECT_NEAR(Actor->RelativeLocation.Y, 100.0f, 1e-3f);
}

TEST_F(ActorMove, ABlockedMoveBumpsBothSides)
{
    UClass* Bumper = RecordingClass({"Bump"});
    ACollisionActor* Actor = Mover(Bumper);
    ACollisionActor* Blocker = WallAhead(6.0f, Bumper);
    FTraceHit Hit;
    Level->MoveActor(Actor, V(10, 0), Still, Hit);
    EXPECT_EQ(EventsOf(Blocker), std::vector<std::string>{"Bump"});
    EXPECT_EQ(EventsOf(Actor), std::vector<std::string>{"Bump"});
    // A test move raises nothing; a world-geometry actor is not bumped.
    Recorded.clear();
    Level->MoveActor(Actor, V(10, 0), Still, Hit, 1);
    EXPECT_TRUE(Recorded.empty());
    Blocker->RuntimeFlags |= RF_WorldGeometry;
    Actor->CollisionFlags |= CF_CollideWorld; // so that world geometry blocks it
    Level->MoveActor(Actor, V(-1, 0), Still, Hit);
    Level->MoveActor(Actor, V(10, 0), Still, Hit);
    EXPECT_EQ(Hit.Actor, Blocker);
    EXPECT_TRUE(Recorded.empty());
}

TEST_F(ActorMove, HittingABackdropSurfaceOfTheLevelRaisesItsEvent)
{
    UFakeModel* Model = new (Package(), Named("Backdrop")) UFakeModel;
    Model->Nodes.AddZeroed(1);
    Model->Surfaces.AddZeroed(1);
    Model->Surfaces[0].SurfaceFlags = 0x80;
    Model->Script.LineResult = 0;
    Model->Script.HitTemplate.Time = 0.5f;
    Model->Script.HitTemplate.Item = 0;
    Level->Model = Model;
    Info->CollisionFlags |= CF_BlockActors;
    ACollisionActor* Actor = Mover(RecordingClass({"HitFakeBackDrop", "Bump"}));
    Actor->CollisionFlags |= CF_CollideWorld;
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit), 1);
    EXPECT_EQ(Hit.Actor, Info);
    EXPECT_EQ(EventsOf(Actor), (std::vector<std::string>{"Bump", "HitFakeBackDrop"}));
    ASSERT_FALSE(Model->Script.Checks.empty());
    EXPECT_EQ(Model->Script.Checks[0].TraceFlags, 0x6000u | 0x18u | 0x1u | 0x46u); // the sweep's flags
}

TEST_F(ActorMove, PassingThroughTouchesAndLeavingUntouches)
{
    UClass* Toucher = RecordingClass({"Touch", "UnTouch"});
    ACollisionActor* Actor = Cyl(V(0, 0), 10, 10, Toucher);
    Actor->KindFlags |= KF_TouchOnCollide;
    ACollisionActor* Trigger = Cyl(V(40, 0), 10, 10, Toucher); // blocks nothing
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(30, 0), Still, Hit), 1);
    EXPECT_EQ(Hit.Time, 1.0f);
    EXPECT_EQ(EventsOf(Actor), std::vector<std::string>{"Touch"});
    EXPECT_EQ(EventsOf(Trigger), std::vector<std::string>{"Touch"});
    Recorded.clear();
    Level->MoveActor(Actor, V(-30, 0), Still, Hit);
    EXPECT_EQ(EventsOf(Actor), std::vector<std::string>{"UnTouch"});
    EXPECT_EQ(EventsOf(Trigger), std::vector<std::string>{"UnTouch"});
    EXPECT_EQ(Actor->Touching.Num(), 0);
}

TEST_F(ActorMove, ARefusingEncroacherStaysAndNobodyIsEncroached)
{
    ACollisionActor* Actor = Mover(EncroacherClass(true));
    Actor->ListFlags |= LF_Encroacher;
    // A big box around the mover: the sweep starts inside it and passes, the
    // encroachment test overlaps its cylinder.
    ACollisionActor* Crate = Wall(V(20, 0), V(60, 60, 60), RecordingClass({"EncroachedBy"}));
    Crate->CollisionRadius = Crate->CollisionHeight = 50.0f;
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit), 0);
    EXPECT_EQ(Actor->Location, V(0, 0));
    EXPECT_EQ(EventsOf(Actor), std::vector<std::string>{"EncroachingOn"});
    EXPECT_TRUE(EventsOf(Crate).empty());

    // An accepting encroacher moves and the other hears of it.
    ACollisionActor* Accepting = Mover(EncroacherClass(false));
    Accepting->ListFlags |= LF_Encroacher;
    Recorded.clear();
    EXPECT_EQ(Level->MoveActor(Accepting, V(10, 0), Still, Hit), 1);
    EXPECT_EQ(Accepting->Location, V(10, 0));
    EXPECT_EQ(EventsOf(Crate), std::vector<std::string>{"EncroachedBy"});
}

TEST_F(ActorMove, AMeshEncroacherPushesWhatItMeets)
{
    ACollisionActor* Actor = Mover(EncroacherClass(false));
    Actor->ListFlags |= LF_Encroacher;
    Actor->StaticMesh = new (Package(), Named("Mesh")) UStaticMesh;
    Actor->KindFlags |= KF_MeshTouching;
    ACollisionActor* Crate = Cyl(V(25, 0), 10, 10);
    Crate->CollisionFlags |= CF_BlockActors;
    Crate->AttachFlags |= AF_Movable;
    FTraceHit Hit;
    EXPECT_EQ(Level->MoveActor(Actor, V(10, 0), Still, Hit), 1); // no sweep for a mesh collider
    EXPECT_GT(Crate->Location.X, 25.0f) << "pushed on by the smooth move";
    EXPECT_EQ(Actor->Location, V(10, 0));
}

TEST_F(ActorMove, ACarryYawOnlyEncroacherLiftsAPlayerItRefuses)
{
    ACollisionActor* Actor = Mover(EncroacherClass(true));
    Actor->ListFlags |= LF_Encroacher;
    Actor->KindFlags |= 0x8000;
    ACollisionActor* Player = Cyl(V(25, 0), 10, 10);
    Player->CollisionFlags |= CF_BlockActors;
    Player->KindFlags |= KF_PlayerKind;
    EXPECT_EQ(Level->CheckEncroachment(Actor, V(10, 0), Still, 0), 1);
    EXPECT_EQ(Player->Location, V(25, 0, 10));
}

TEST_F(ActorMove, PlacementFitsCarriesAndRefuses)
{
    FScriptedTraces Traces;
    ACollisionActor* Actor = Mover();
    Actor->CollisionFlags |= CF_CollideWorld;
    ACollisionActor* Child = Cyl(V(0, 0, 30), 5, 5);
    Child->Base = Actor;
    Child->RelativeLocation = V(0, 0, 30);
    Actor->Attached.AddItem(Child);

    EXPECT_EQ(Level->SetActorLocation(Actor, V(0, 0)), 1); // where it is
    EXPECT_TRUE(Traces.Spots.empty());

    Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Free(V(0, 0, 2)));
    Traces.bClearByDefault = true;
    EXPECT_EQ(Level->SetActorLocation(Actor, V(100, 0)), 1);
    EXPECT_EQ(Actor->Location, V(100, 0, 2));
    EXPECT_NE(Actor->MotionFlags & MF_PlacedDirectly, 0u);
    EXPECT_NEAR(Child->Location.X, 100.0f, 1e-4f);
    EXPECT_NEAR(Child->Location.Z, 32.0f, 1e-4f);
    ASSERT_EQ(Traces.Spots.size(), 1u);
    EXPECT_EQ(Traces.Spots[0].Extent, V(10, 10, 10));

    Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    EXPECT_EQ(Level->SetActorLocation(Actor, V(200, 0)), 0);
    EXPECT_EQ(Actor->Location, V(100, 0, 2));
    // Refiled either way: a box query at the kept place finds it.
    FScopedStackMark Mark(GMainMemoryStack);
    const FTraceHit* Found =
        Level->CollisionStructure->QueryBox(GMainMemoryStack, V(100, 0, 2), V(1, 1, 1), 0x10, 0);
    ASSERT_NE(Found, nullptr);

    // Without checks nothing is fitted.
    EXPECT_EQ(Level->SetActorLocation(Actor, V(300, 0), 0, 1), 1);
    EXPECT_EQ(Actor->Location, V(300, 0));
}

TEST_F(ActorMove, APlacedEncroacherIsRefusedWhenItsHandlerSaysSo)
{
    ACollisionActor* Actor = Mover(EncroacherClass(true));
    Actor->ListFlags |= LF_Encroacher;
    ACollisionActor* Crate = Cyl(V(100, 0), 10, 10);
    Crate->CollisionFlags |= CF_BlockActors;
    EXPECT_EQ(Level->SetActorLocation(Actor, V(95, 0)), 0);
    EXPECT_EQ(Actor->Location, V(0, 0));
    EXPECT_EQ(Level->SetActorLocation(Actor, V(95, 0), 1), 1); // a test placement asks nobody
    EXPECT_EQ(Actor->MotionFlags & MF_PlacedDirectly, 0u);
}

// The level model as a floor: everything below Z = Floor is solid.
class UFloorModel : public UFakeModel
{
    DECLARE_CLASS(UFloorModel, UFakeModel, 0, Core)
public:
    UFloorModel() {}
    s32 CheckPoint(FTraceHit& Result, AActor*, const FVector& Location, const FVector& Extent) override
    {
        if (Location.Z - Extent.Z >= Floor) return 1;
        Result.Location = Location;
        return 0;
    }
    s32 CheckLine(FTraceHit& Result, AActor*, const FVector& End, const FVector& Start, const FVector& Extent,
                  u32, u32) override
    {
        const float StartBottom = Start.Z - Extent.Z, EndBottom = End.Z - Extent.Z;
        if (EndBottom >= Floor || StartBottom < Floor) return 1;
        Result.Time = (StartBottom - Floor) / (StartBottom - EndBottom);
        Result.Location = Start + (End - Start) * Result.Time;
        Result.Normal = {0, 0, 1, 0};
        Result.Item = 0;
        return 0;
    }
    float Floor = 0.0f;
};

TEST_F(ActorMove, ASpotSettlesOntoTheFloorBelow)
{
    UFloorModel* Model = new (Package(), Named("Floor")) UFloorModel;
    Model->Nodes.AddZeroed(1);
    Model->Surfaces.AddZeroed(1);
    Level->Model = Model;
    const FVector Extent = V(10, 10, 20);

    // High above: no floor within 2Z, the spot drops by Z - 1 and rises back.
    FVector Location = V(0, 0, 100);
    s32 bBlocked = 1;
    EXPECT_EQ(Level->SettleSpotVertically(Location, Extent, bBlocked), 1);
    EXPECT_EQ(bBlocked, 0);
    EXPECT_NEAR(Location.Z, 101.0f, 1e-4f);

    // Sunk into the floor: the flat probe at the spot is blocked.
    Location = V(0, 0, 0.5f);
    EXPECT_EQ(Level->SettleSpotVertically(Location, Extent, bBlocked), 0);
    EXPECT_EQ(bBlocked, 1);

    // Partly sunk: the floor is hit in the upper half of the probe and the
    // spot is raised above it.
    Location = V(0, 0, 10);
    EXPECT_EQ(Level->SettleSpotVertically(Location, Extent, bBlocked), 1);
    EXPECT_GE(Location.Z - Extent.Z, 0.0f);
    FTraceHit Overlap;
    EXPECT_TRUE(Level->CheckPointNearest(Overlap, Location, Extent, 0, Info, false));
}

} // namespace
