// Line traces: the collision cylinder's line check, and the line collector
// with the level geometry first, the shortened actor search behind a wall,
// the 64-record limit, nearest-only rays with pass-through actors, and the
// source's owners.
#include "engine/world/collision/collision_octree.h"

#include "core/tests/support/object_fixture.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/render/tests/support/model_fixture.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/tests/support/test_level.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

class LineTraces : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Scene = std::make_unique<FCollisionTestScene>(Outer(), "LTr");
        Builder = &Scene->Builder;
        Level = Builder->Level;
        Octree = Scene->Octree;
        Model = new (Outer(), FName::FromText("LTrModel", 1)) UFakeModel;
        Model->Nodes.AddZeroed(1);
        Model->Surfaces.AddZeroed(1);
        Level->Model = Model;
    }
    void TearDown() override
    {
        Scene.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("LineTraceTests", 1)); }
    ACollisionActor* Add(const FVector& Location, float Radius = 10.0f, float Height = 10.0f)
    {
        return Scene->Add(Location, Radius, Height);
    }
    // The level geometry answers a hit at Time, at X on the segment's line.
    void Wall(float Time, float X, u32 SurfaceFlags = 0)
    {
        Model->Script.LineResult = 0;
        Model->Script.HitTemplate = FTraceHit();
        Model->Script.HitTemplate.Time = Time;
        Model->Script.HitTemplate.Item = 0;
        Model->Script.HitTemplate.Location = V(X, 0);
        Model->Surfaces[0].SurfaceFlags = SurfaceFlags;
    }
    FTraceHit* Collect(const FVector& End, const FVector& Start, u32 Flags, AActor* Source = nullptr,
                       s32 ExtraFlag = 0, const FVector& Extent = V(0, 0, 0))
    {
        return Level->CollectLineHits(Stack(), End, Start, Extent, Builder->Info, Flags, Source, ExtraFlag);
    }
    static std::vector<AActor*> ActorsOf(const FTraceHit* List)
    {
        std::vector<AActor*> Out;
        for (; List; List = List->Next)
            Out.push_back(List->Actor);
        return Out;
    }

    std::unique_ptr<FCollisionTestScene> Scene;
    FTestLevelBuilder* Builder = nullptr;
    UTestLevel* Level = nullptr;
    UFakeModel* Model = nullptr;
    FCollisionOctree* Octree = nullptr;
    FMemoryStack& Stack() { return Scene->Stack; }
};

TEST_F(LineTraces, CylinderLineCheck)
{
    ACollisionActor* Owner = Add(V(0, 0));
    struct Case
    {
        FVector Start, End, Extent;
        s32 Result;
        float Time;
        FVector Normal;
    };
    const Case Cases[] = {
        {V(-50, 0), V(50, 0), V(0, 0, 0), 0, 0.4f - 0.001f, V(-1, 0)},          // side, 0.001 short
        {V(-50, 0), V(50, 0), V(5, 5, 5), 0, 0.35f - 0.001f, V(-1, 0)},         // grown by the extent
        {V(0, 0, 50), V(0, 0, -50), V(0, 0, 0), 0, 0.4f - 0.001f, V(0, 0, 1)},  // through the top
        {V(0, 0, -50), V(0, 0, 50), V(0, 0, 0), 0, 0.4f - 0.001f, V(0, 0, -1)}, // through the bottom
        {V(-50, 20), V(50, 20), V(0, 0, 0), 1, 1.0f, V(0, 0)},                  // passes beside
        {V(-50, 0, 30), V(50, 0, 30), V(0, 0, 0), 1, 1.0f, V(0, 0)},            // passes above
        {V(5, 0), V(50, 0), V(0, 0, 0), 1, 1.0f, V(0, 0)},                      // inside, moving out
        {V(5, 0), V(-50, 0), V(0, 0, 0), 0, 0.0f, V(1, 0)},                     // inside, moving in
        {V(-50, 0), V(-20, 0), V(0, 0, 0), 1, 1.0f, V(0, 0)},                   // stops short
    };
    for (const Case& C : Cases)
    {
        FTraceHit Hit;
        ASSERT_EQ(UPrimitive::LineCheck(Hit, Owner, C.End, C.Start, C.Extent, 0), C.Result)
            << C.Start.X << "," << C.Start.Z << " -> " << C.End.X;
        if (C.Result != 0) continue;
        EXPECT_NEAR(Hit.Time, C.Time, 1e-6f);
        EXPECT_NEAR(Hit.Normal.X, C.Normal.X, 1e-6f);
        EXPECT_NEAR(Hit.Normal.Z, C.Normal.Z, 1e-6f);
        EXPECT_EQ(Hit.Actor, Owner);
        EXPECT_EQ(Hit.Primitive, nullptr);
        const FVector Expected = C.Start + (C.End - C.Start) * Hit.Time;
        EXPECT_EQ(Hit.Location, Expected);
    }
    FTraceHit Hit;
    EXPECT_EQ(UPrimitive::LineCheck(Hit, nullptr, V(50, 0), V(-50, 0), V(0, 0, 0), 0), 1);
}

TEST_F(LineTraces, NothingHitGivesNull)
{
    Add(V(0, 500));
    EXPECT_EQ(Collect(V(100, 0), V(-100, 0), 0x14), nullptr);
}

TEST_F(LineTraces, TheActorSearchStopsFivePastAWall)
{
    ACollisionActor* Before = Add(V(-50, 0));
    Add(V(60, 0)); // its surface is 50 units behind the wall at 0
    Wall(0.5f, 0.0f);
    const FTraceHit* Hits = Collect(V(100, 0), V(-100, 0), 0x14);
    ASSERT_EQ(ActorsOf(Hits), (std::vector<AActor*>{Before, Builder->Info}));
    // Times are fractions of the whole segment: the search ran to 5 past the wall.
    const float Scale = 0.5f * (100.0f + 5.0f) / (100.0f + 0.0001f);
    const float Shortened = 40.0f / (200.0f * Scale) - 0.001f;
    EXPECT_NEAR(Hits->Time, Shortened * Scale, 1e-5f);
    EXPECT_EQ(Hits->Next->Time, 0.5f);
    EXPECT_EQ(Hits->Next->Next, nullptr);
    EXPECT_EQ(Hits->Next, Hits + 1); // one block, linked in order
}

TEST_F(LineTraces, ABackdropSurfaceDoesNotShortenTheSearchForPassThroughTraces)
{
    ACollisionActor* Behind = Add(V(60, 0));
    Wall(0.5f, 0.0f, 0x80);
    EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x8014)),
              (std::vector<AActor*>{Builder->Info, Behind}));
    EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x14)), (std::vector<AActor*>{Builder->Info}));
}

TEST_F(LineTraces, ALevelHitWithSingleResultOrATargetSkipsTheActors)
{
    Add(V(-50, 0));
    Wall(0.5f, 0.0f);
    EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x94)), (std::vector<AActor*>{Builder->Info}));
    EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x14, nullptr, 1)),
              (std::vector<AActor*>{Builder->Info}));
    // Without the level bit or a level actor the geometry is not asked.
    EXPECT_EQ(Collect(V(100, 0), V(-100, 0), 0x10)->Actor->IsA(ACollisionActor::StaticClass()), true);
    EXPECT_EQ(ActorsOf(Level->CollectLineHits(Stack(), V(100, 0), V(-100, 0), V(0, 0, 0), nullptr, 0x94,
                                              nullptr, 0))
                  .size(),
              1u);
}

TEST_F(LineTraces, MoreThan64HitsKeepTheFirst64GatheredSoTheNearestCanBeLost)
{
    // Seventy actors across the Y centre line stay in the root in this order;
    // the ray finds them in that order and the list holds them reversed, so
    // the collector keeps the 63 added last besides the level hit.
    std::vector<ACollisionActor*> Row;
    for (s32 i = 0; i < 70; i++)
        Row.push_back(Add(V(-900.0f + float(i) * 20.0f, 0), 5.0f));
    ASSERT_EQ(Octree->RootNode->Actors.Num(), 70);
    Wall(0.995f, 990.0f);
    const FTraceHit* Hits = Collect(V(1000, 0), V(-1000, 0), 0x14);
    const std::vector<AActor*> Got = ActorsOf(Hits);
    ASSERT_EQ(Got.size(), 64u);
    for (s32 i = 0; i < 63; i++)
        EXPECT_EQ(Got[i], Row[7 + i]) << i;
    EXPECT_EQ(Got[63], Builder->Info);
    for (const FTraceHit* H = Hits; H->Next; H = H->Next)
        EXPECT_LE(H->Time, H->Next->Time);
}

TEST_F(LineTraces, ANearestOnlyPassThroughRayReturnsThePassThroughThenTheSolid)
{
    for (s32 bSolidFirst = 0; bSolidFirst < 2; bSolidFirst++)
    {
        // Both straddle the Y centre line: the root, searched in adding order.
        ACollisionActor* Pass = nullptr;
        ACollisionActor* Solid = nullptr;
        if (bSolidFirst) Solid = Add(V(60, 0));
        Pass = Add(V(-40, 0));
        if (!bSolidFirst) Solid = Add(V(60, 0));
        ACollisionActor* Beyond = Add(V(90, 0), 5.0f);
        Pass->CollisionFlags |= 0x2;
        const FTraceHit* Hits = Collect(V(100, 0), V(-100, 0), 0x8110);
        EXPECT_EQ(ActorsOf(Hits), (std::vector<AActor*>{Pass, Solid})) << bSolidFirst;
        ASSERT_NE(Hits, nullptr);
        EXPECT_EQ(Hits->PassThrough, 1);
        EXPECT_EQ(Hits->Next->PassThrough, 0);
        // Without pass-through marking, the nearest alone.
        EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x110)), (std::vector<AActor*>{Pass}));
        for (AActor* A :
             {static_cast<AActor*>(Pass), static_cast<AActor*>(Solid), static_cast<AActor*>(Beyond)})
            Octree->RemoveActor(A);
    }
}

TEST_F(LineTraces, TheSourceAndItsOwnersAreNotReported)
{
    ACollisionActor* Owner = Add(V(-50, 0));
    ACollisionActor* Other = Add(V(50, 0));
    ACollisionActor* Source = Add(V(-200, 0));
    ACollisionActor* Middle = Builder->AddActor<ACollisionActor>("LTrMiddle", 3, Owner);
    Source->Owner = Middle;
    EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x10, Source)), (std::vector<AActor*>{Other}));
    // The swept box too.
    EXPECT_EQ(ActorsOf(Collect(V(100, 0), V(-100, 0), 0x10, Source, 0, V(2, 2, 2))),
              (std::vector<AActor*>{Other}));
}

TEST_F(LineTraces, AnActorInSeveralNodesComesBackOnce)
{
    Builder->Info->ModeFlags &= ~LIF_EventsEnabled;
    Add(V(-1000, -1000));
    Add(V(-1000, 1000));
    Add(V(1000, -1000));
    Add(V(1000, 1000));
    ACollisionActor* Wide = Add(V(1000, 0), 50.0f);
    ASSERT_EQ(Wide->CollisionNodes.Num(), 2);
    for (const FVector& Extent : {V(0, 0, 0), V(3, 3, 3)})
        EXPECT_EQ(ActorsOf(Collect(V(1000, 200), V(1000, -200), 0x10, nullptr, 0, Extent)),
                  (std::vector<AActor*>{Wide}));
    // A single-result swept search stops the whole query at its first hit.
    EXPECT_EQ(ActorsOf(Collect(V(1000, 2000), V(1000, -2000), 0x90, nullptr, 0, V(3, 3, 3))).size(), 1u);
}

TEST_F(LineTraces, TheLevelGeometryIsTheModelsOwn)
{
    // The cube room: the wall at x = 100 stops the trace and the actor beyond it is not searched.
    UModel* Room = new (Outer(), FName::FromText("LTrRoom", 1)) UModel;
    BuildCubeRoom(*Room);
    Level->Model = Room;
    Add(V(150, 0));
    const FTraceHit* Hits = Collect(V(200, 0), V(0, 0), 0x14);
    ASSERT_EQ(ActorsOf(Hits), (std::vector<AActor*>{Builder->Info}));
    EXPECT_EQ(Hits->Time, 0.5f);
    EXPECT_EQ(Hits->Item, 1);
    EXPECT_EQ(Hits->Normal, V(-1, 0));
}

} // namespace
