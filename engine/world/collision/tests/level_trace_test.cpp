// The level trace and spot checks: skipping the tracer and its owners (an
// owner cycle too), pass-through hits, the target-actor rule, the block test,
// the copied record; the nearest point hit, the extent fit; the sorted actor
// list and its first-visible pick; and the trace seam tests program.
#include "core/tests/support/fatal_check.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{

const FVector kZero{0, 0, 0, 0};

class LevelTrace : public MoveFixture
{
protected:
    const char* Prefix() const override { return "LTc"; }
    void SetUp() override
    {
        MoveFixture::SetUp();
        delete Level->CollisionStructure;
        Structure = FScriptedCollision::Place();
        Level->CollisionStructure = Structure;
    }
    // A level model whose line and point checks hit (node 0, surface 0).
    UFakeModel* HittingModel(float Time, const FVector& Location)
    {
        UFakeModel* Model = new (Package(), Named("Model")) UFakeModel;
        Model->Nodes.AddZeroed(1);
        Model->Surfaces.AddZeroed(1);
        Model->Script.LineResult = 0;
        Model->Script.PointResult = 0;
        Model->Script.HitTemplate.Time = Time;
        Model->Script.HitTemplate.Item = 0;
        Model->Script.HitTemplate.Location = Location;
        Level->Model = Model;
        return Model;
    }
    FScriptedCollision* Structure = nullptr;
};

TEST_F(LevelTrace, TheTracerAndItsOwnersNeverBlock)
{
    ACollisionActor* Owner = Cyl(V(0, 0));
    ACollisionActor* Tracer = Cyl(V(0, 0));
    Tracer->Owner = Owner;
    Structure->LineHits = {FScriptedCollision::Record(Tracer, 0.1f), FScriptedCollision::Record(Owner, 0.2f)};
    FTraceHit Hit;
    Hit.Actor = Owner;
    Hit.Time = 0.3f;
    EXPECT_TRUE(Level->TraceLine(Hit, Tracer, V(100, 0), V(0, 0), 0x10, kZero));
    EXPECT_EQ(Hit.Actor, nullptr);
    EXPECT_EQ(Hit.Time, 1.0f);
}

TEST_F(LevelTrace, AnOwnerCycleEndsTheSkipWalk)
{
    ACollisionActor* A = Cyl(V(0, 0));
    ACollisionActor* B = Cyl(V(0, 0));
    ACollisionActor* C = Cyl(V(0, 0));
    ACollisionActor* Other = Cyl(V(50, 0));
    A->Owner = B;
    B->Owner = C;
    C->Owner = B; // B and C own each other
    Structure->LineHits = {FScriptedCollision::Record(C, 0.1f), FScriptedCollision::Record(Other, 0.5f)};
    FTraceHit Hit;
    EXPECT_FALSE(Level->TraceLine(Hit, A, V(100, 0), V(0, 0), 0x10, kZero));
    EXPECT_EQ(Hit.Actor, Other);
    EXPECT_FALSE(IsInActorChain(A, Other, &AActor::Owner));
    A->Owner = A;
    EXPECT_TRUE(IsInActorChain(A, A, &AActor::Owner));
    EXPECT_FALSE(IsInActorChain(A, B, &AActor::Owner));
}

TEST_F(LevelTrace, APassThroughHitRaisesItsEventOnceAndTheWallBlocks)
{
    ACollisionActor* Glass = Cyl(V(30, 0), 10, 10, RecordingClass({"BulletWentTru"}));
    ACollisionActor* Wall = Cyl(V(60, 0));
    Structure->LineHits = {FScriptedCollision::Record(Wall, 0.6f, V(60, 0)),
                           FScriptedCollision::Record(Glass, 0.3f, V(30, 0), 1)};
    FTraceHit Hit;
    EXPECT_FALSE(Level->TraceLine(Hit, nullptr, V(100, 0), V(0, 0), 0x8010, kZero));
    EXPECT_EQ(Hit.Actor, Wall);
    EXPECT_EQ(Hit.Time, 0.6f);
    EXPECT_EQ(Hit.Next, nullptr); // the copy does not point into the released stack
    EXPECT_EQ(EventsOf(Glass), std::vector<std::string>{"BulletWentTru"});
}

TEST_F(LevelTrace, WithATargetTheLevelGeometryWinsOverAnActorInFront)
{
    HittingModel(0.5f, V(50, 0));
    ACollisionActor* Blocker = Cyl(V(20, 0));
    ACollisionActor* Target = Cyl(V(80, 0));
    Structure->LineHits = {FScriptedCollision::Record(Blocker, 0.2f)};
    FTraceHit Hit;
    EXPECT_FALSE(Level->TraceLine(Hit, nullptr, V(100, 0), V(0, 0), 0x14, kZero, Target));
    EXPECT_EQ(Hit.Actor, Info);
    EXPECT_FALSE(Level->TraceLine(Hit, nullptr, V(100, 0), V(0, 0), 0x14, kZero));
    EXPECT_EQ(Hit.Actor, Blocker);
}

TEST_F(LevelTrace, TheBlockTestSkipsWhatTheTracerIgnoresUnlessFlagged)
{
    ACollisionActor* Tracer = Cyl(V(0, 0));
    ACollisionActor* Ghost = Cyl(V(20, 0)); // blocks nothing
    ACollisionActor* Solid = Cyl(V(40, 0));
    Solid->CollisionFlags |= CF_BlockActors;
    Structure->LineHits = {FScriptedCollision::Record(Ghost, 0.2f), FScriptedCollision::Record(Solid, 0.4f)};
    FTraceHit Hit;
    EXPECT_FALSE(Level->TraceLine(Hit, Tracer, V(100, 0), V(0, 0), 0x410, kZero));
    EXPECT_EQ(Hit.Actor, Solid);
    Ghost->CollisionFlags |= 0x20000;
    EXPECT_FALSE(Level->TraceLine(Hit, Tracer, V(100, 0), V(0, 0), 0x410, kZero, nullptr, true));
    EXPECT_EQ(Hit.Actor, Ghost);
    // Without a tracer every hit blocks.
    Ghost->CollisionFlags &= ~0x20000u;
    EXPECT_FALSE(Level->TraceLine(Hit, nullptr, V(100, 0), V(0, 0), 0x410, kZero));
    EXPECT_EQ(Hit.Actor, Ghost);
}

TEST_F(LevelTrace, TheNearestPointHitWinsAndTiesKeepTheEarlier)
{
    ACollisionActor* Far = Cyl(V(0, 0));
    ACollisionActor* First = Cyl(V(0, 0));
    ACollisionActor* Second = Cyl(V(0, 0));
    Structure->BoxHits = {FScriptedCollision::Record(Far, 0, V(9, 0)),
                          FScriptedCollision::Record(First, 0, V(0, 3)),
                          FScriptedCollision::Record(Second, 0, V(3, 0))};
    FTraceHit Hit;
    EXPECT_FALSE(Level->CheckPointNearest(Hit, V(0, 0), V(5, 5, 5), 0, nullptr, true));
    EXPECT_EQ(Hit.Actor, First);
    EXPECT_EQ(Hit.Next, nullptr);

    // Nothing there: true and the record untouched.
    Structure->BoxHits.clear();
    Hit.Time = 0.25f;
    EXPECT_TRUE(Level->CheckPointNearest(Hit, V(0, 0), V(5, 5, 5), 0, nullptr, true));
    EXPECT_EQ(Hit.Time, 0.25f);
}

TEST_F(LevelTrace, TheLevelGeometryComesFirstInThePointHits)
{
    HittingModel(1.0f, V(1, 1));
    ACollisionActor* Actor = Cyl(V(0, 0));
    Structure->BoxHits = {FScriptedCollision::Record(Actor, 0, V(0, 0))};
    FScopedStackMark Mark(GMainMemoryStack);
    const FTraceHit* List =
        Level->GatherActorPointHits(GMainMemoryStack, V(0, 0), V(1, 1, 1), 0, Info, true, Actor);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->Actor, Info);
    ASSERT_NE(List->Next, nullptr);
    EXPECT_EQ(List->Next->Actor, Actor);
    EXPECT_EQ(Level->GatherPointHits(GMainMemoryStack, V(0, 0), V(1, 1, 1), 0, Info, false)->Next, nullptr);
}

TEST_F(LevelTrace, AFreeSpotIgnoresTheActorAndPawnsWhenAsked)
{
    ACollisionActor* Actor = Cyl(V(0, 0));
    ACollisionActor* Pawn = Cyl(V(0, 0));
    Pawn->KindFlags |= KF_Pawn;
    Pawn->CollisionFlags |= CF_BlockActors;
    Structure->BoxHits = {FScriptedCollision::Record(Actor, 0), FScriptedCollision::Record(Pawn, 0)};
    EXPECT_TRUE(Level->IsSpotFreeForActor(V(0, 0), V(5, 5, 5), true, false, Actor, false));
    EXPECT_FALSE(Level->IsSpotFreeForActor(V(0, 0), V(5, 5, 5), true, false, Actor, true));
    Pawn->CollisionFlags &= ~u32(CF_BlockActors); // the actor's response decides
    EXPECT_TRUE(Level->IsSpotFreeForActor(V(0, 0), V(5, 5, 5), true, false, Actor, true));
}

TEST_F(LevelTrace, AZeroExtentAtABlockedSpotDoesNotFit)
{
    HittingModel(1.0f, V(0, 0));
    FVector Location = V(7, 8, 9);
    EXPECT_FALSE(Level->AdjustSpotForExtent(kZero, Location));
    EXPECT_EQ(Location, V(7, 8, 9));
    // A spot nothing overlaps fits where it is.
    Level->Model = nullptr;
    EXPECT_TRUE(Level->AdjustSpotForExtent(V(10, 10, 10), Location));
    EXPECT_EQ(Location, V(7, 8, 9));
}

TEST_F(LevelTrace, AnExtentBlockedAtItsFeetStepsAsideSettlesAndSweepsBack)
{
    // The spot's own flat probe is blocked; of the four quarters only
    // (-10, +10) is free, so the one step is made twice as long.
    FScriptedTraces Traces;
    const FVector At = V(100, 100, 50), Extent = V(20, 20, 40);
    Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Taken()); // the full extent
    Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Taken()); // flat probe at the spot
    for (const FVector& Quarter : {V(90, 90, 50), V(100, 100, 50), V(100, 120, 50)})
        Traces.OnSpot(FScriptedTraces::SPOT_Nearest, Quarter, FScriptedTraces::Taken());
    // Settled at (80, 120): down clear (Z 50 - 40 + 1), up clear (+ 40); the
    // sweep back toward the start stops at a wall.
    Traces.OnSegment(V(80, 120, 51), V(120, 80, 49),
                     FScriptedTraces::Blocked(Info, V(90, 110, 50.5f), V(1, -1, 0), 0.25f));
    Traces.bClearByDefault = true;
    FVector Location = At;
    EXPECT_TRUE(Level->AdjustSpotForExtent(Extent, Location));
    EXPECT_EQ(Location, V(90, 110, 50.5f));
    ASSERT_EQ(Traces.Traces.size(), 3u);
    EXPECT_EQ(Traces.Traces.back().TraceFlags, 0x46u);
    EXPECT_EQ(Traces.Traces.back().Extent, Extent);
    EXPECT_EQ(Traces.Traces.back().Source, nullptr);
}

TEST_F(LevelTrace, SortedInsertsKeepOrderEqualKeysFirstAndDropPastTheEnd)
{
    FSortedActorList List{};
    std::vector<AActor*> Actors;
    for (s32 i = 0; i < 40; i++)
        Actors.push_back(Cyl(V(float(i), 0)));
    // Random keys against a stable reference where equal keys go first.
    std::mt19937 Random(7);
    std::vector<std::pair<s32, AActor*>> Reference;
    for (s32 i = 0; i < 40; i++)
    {
        const s32 Key = s32(Random() % 20);
        List.Insert(Actors[i], Key);
        auto At = std::lower_bound(Reference.begin(), Reference.end(), Key,
                                   [](const auto& E, s32 K) { return E.first < K; });
        Reference.insert(At, {Key, Actors[i]});
        if (Reference.size() > 32) Reference.pop_back();
        ASSERT_EQ(List.Count, s32(Reference.size()));
        for (s32 j = 0; j < List.Count; j++)
        {
            ASSERT_EQ(List.Keys[j], Reference[j].first) << i << " " << j;
            ASSERT_EQ(List.Entries[j], Reference[j].second) << i << " " << j;
        }
    }
    // A key above all 32 on a full list changes nothing.
    FSortedActorList Before = List;
    List.Insert(Actors[0], 1000);
    EXPECT_EQ(List.Count, 32);
    EXPECT_TRUE(std::equal(List.Keys, List.Keys + 32, Before.Keys));
    EXPECT_TRUE(std::equal(List.Entries, List.Entries + 32, Before.Entries));
}

TEST_F(LevelTrace, APlayerKindViewerTriesAtMostThreeEntries)
{
    FScriptedTraces Traces;
    Traces.bClearByDefault = true;
    // The pawn's own actor reach test walks to each entry (its slot 112
    // records the walks and answers for the X listed).
    AReachPawn* Viewer = new (Package(), Named("Viewer")) AReachPawn;
    Viewer->Level = Level;
    Viewer->LevelInfo = Info;
    Viewer->CollisionHeight = 10.0f;
    Viewer->PawnFlags |= PAWN_CanWalk;
    FSortedActorList List{};
    for (s32 i = 0; i < 6; i++)
        List.Insert(Cyl(V(100.0f * float(i + 1), 0)), i);
    EXPECT_EQ(List.FindFirstVisible(Viewer), nullptr); // nothing reachable
    EXPECT_EQ(Viewer->Asked.size(), 6u);
    Viewer->Asked.clear();
    Viewer->KindFlags |= KF_PlayerKind;
    EXPECT_EQ(List.FindFirstVisible(Viewer), nullptr);
    EXPECT_EQ(Viewer->Asked.size(), 3u);

    // Blocked lines: the raised line is tried; the first seen and reached wins.
    Traces.bClearByDefault = false;
    Traces.QueueTrace(FScriptedTraces::Blocked(Info, V(50, 0), V(-1, 0), 0.5f));
    Traces.QueueTrace(FScriptedTraces::Blocked(Info, V(50, 0), V(-1, 0), 0.5f));
    Traces.QueueTrace(FScriptedTraces::Blocked(Info, V(50, 0), V(-1, 0), 0.5f));
    Traces.QueueTrace(FScriptedTraces::Clear());
    Viewer->ReachableX = {List.Entries[1]->Location.X};
    Traces.Traces.clear();
    EXPECT_EQ(List.FindFirstVisible(Viewer), List.Entries[1]);
    ASSERT_EQ(Traces.Traces.size(), 4u);
    EXPECT_EQ(Traces.Traces[3].Start.Z, Viewer->CollisionHeight);
    EXPECT_EQ(Traces.Traces[3].TraceFlags, 0xC6u);
}

TEST_F(LevelTrace, TheSeamAnswersPerCallThenPerSegmentThenFallsThrough)
{
    FScriptedTraces Traces;
    ACollisionActor* Wall = Cyl(V(50, 0));
    Traces.OnSegment(V(0, 0), V(100, 0), FScriptedTraces::Blocked(Wall, V(40, 0), V(-1, 0), 0.4f));
    Traces.QueueTrace(FScriptedTraces::Clear());
    FTraceHit Hit;
    EXPECT_TRUE(Level->TraceLine(Hit, nullptr, V(100, 0), V(0, 0), 0x10, kZero)); // the queued answer
    EXPECT_FALSE(Level->TraceLine(Hit, nullptr, V(100, 0), V(0, 0), 0x10, kZero));
    EXPECT_EQ(Hit.Actor, Wall);
    EXPECT_EQ(Hit.Time, 0.4f);
    // Another segment goes to the level: the scripted structure has nothing.
    EXPECT_TRUE(Level->TraceLine(Hit, nullptr, V(0, 100), V(0, 0), 0x10, kZero));
    EXPECT_EQ(Traces.Traces.size(), 3u);
}

// End to end over the octree: box walls and cylinders hit by real checks.
class LevelTraceOctree : public MoveFixture
{
protected:
    const char* Prefix() const override { return "LTo"; }
};

TEST_F(LevelTraceOctree, TheFirstBlockingActorAlongTheLineIsReturned)
{
    ACollisionActor* Owner = Cyl(V(0, 0));
    ACollisionActor* Tracer = Cyl(V(0, 0));
    Tracer->Owner = Owner;
    ACollisionActor* Near = Wall(V(100, 0), V(5, 50, 50));
    ACollisionActor* Far = Wall(V(200, 0), V(5, 50, 50));
    FTraceHit Hit;
    EXPECT_FALSE(Level->TraceLine(Hit, Tracer, V(300, 0), V(-50, 0), 0x10, kZero));
    EXPECT_EQ(Hit.Actor, Near);
    EXPECT_NEAR(Hit.Location.X, 95.0f, 1e-3f);
    EXPECT_EQ(Hit.Normal, V(-1, 0));
    // A swept box meets the near wall earlier by its half size.
    EXPECT_FALSE(Level->TraceLine(Hit, Tracer, V(300, 0), V(-50, 0), 0x10, V(10, 10, 10)));
    EXPECT_NEAR(Hit.Location.X, 85.0f, 1e-3f);
    // From beyond the near wall only the far one is left; away from both, nothing.
    EXPECT_FALSE(Level->TraceLine(Hit, Tracer, V(300, 0), V(150, 0), 0x10, kZero));
    EXPECT_EQ(Hit.Actor, Far);
    EXPECT_TRUE(Level->TraceLine(Hit, Tracer, V(0, 300), V(0, 100), 0x10, kZero));
}

} // namespace
