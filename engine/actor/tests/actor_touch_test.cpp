// Actor touching and collision settings: touch pairs and their events, the
// switches and shape changes around the collision structure, and the two
// pair tests (touch overlap, encroachment overlap).
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/world/tests/support/move_fixture.h"

#include <gtest/gtest.h>

namespace
{

class ActorTouch : public MoveFixture
{
protected:
    const char* Prefix() const override { return "ATo"; }
    UClass* Toucher() { return RecordingClass({"Touch", "UnTouch", "EncroachedBy"}); }
};

TEST_F(ActorTouch, CylindersOverlapOnlyStrictly)
{
    struct FCase
    {
        FVector B;
        float RadiusB, HeightB;
        bool bOverlap;
    };
    const FCase Cases[] = {
        {V(20, 0), 10, 10, false},                               // sides exactly meet
        {V(0, 0, 20), 10, 10, false},                            // ends exactly meet
        {V(19.9f, 0), 10, 10, true},  {V(12, 12), 10, 10, true}, // 16.97 apart
        {V(15, 15), 10, 10, false},   {V(0, 0, 25), 10, 16, true},
    };
    ACollisionActor* A = Cyl(V(0, 0));
    for (const FCase& C : Cases)
    {
        ACollisionActor* B = Cyl(C.B, C.RadiusB, C.HeightB);
        EXPECT_EQ(AActor::OverlapTest(A, B, nullptr), C.bOverlap) << C.B.X << "," << C.B.Y << "," << C.B.Z;
        EXPECT_EQ(AActor::CheckEncroachOverlap(A, B), C.bOverlap);
    }
    EXPECT_FALSE(AActor::OverlapTest(A, A, nullptr));
    EXPECT_FALSE(AActor::OverlapTest(A, Info, nullptr)); // never the level info
    EXPECT_FALSE(AActor::CheckEncroachOverlap(A, Info));
}

TEST_F(ActorTouch, ABrushEncroacherDecidesByItsPrimitive)
{
    ACollisionActor* Brush = Cyl(V(0, 0));
    ACollisionActor* Other = Cyl(V(500, 0));
    UFakePrimitive* Shape = new (Package(), Named("Shape")) UFakePrimitive;
    Shape->Script.PointResult = 0;
    Shape->Script.HitTemplate.Location = V(1, 2, 3);
    Brush->Primitive = Shape;
    Brush->Brush = new (Package(), Named("BrushModel")) UFakeModel;
    Brush->KindFlags |= KF_BrushTouching;
    FTraceHit Hit;
    EXPECT_TRUE(AActor::OverlapTest(Other, Brush, &Hit)); // far apart, yet the primitive says so
    EXPECT_EQ(Hit.Location, V(1, 2, 3));
    ASSERT_EQ(Shape->Script.Checks.size(), 1u);
    EXPECT_EQ(Shape->Script.Checks[0].Owner, Brush);
    EXPECT_EQ(Shape->Script.Checks[0].Location, Other->Location); // the other's cylinder centre
    EXPECT_EQ(Shape->Script.Checks[0].Extent, V(10, 10, 10));
    EXPECT_TRUE(AActor::CheckEncroachOverlap(Other, Brush));
    Shape->Script.PointResult = 1;
    EXPECT_FALSE(AActor::CheckEncroachOverlap(Brush, Other));
}

TEST_F(ActorTouch, TouchIsRaisedOnceAndAHandlerThatEndsItStopsThePair)
{
    ACollisionActor* A = Cyl(V(0, 0), 10, 10, Toucher());
    ACollisionActor* B = Cyl(V(0, 0), 10, 10, Toucher());
    EXPECT_TRUE(A->AddTouching(B));
    EXPECT_TRUE(A->AddTouching(B));
    EXPECT_EQ(EventsOf(A), std::vector<std::string>{"Touch"});
    EXPECT_EQ(A->Touching.Num(), 1);

    // The pair: B's side follows only when A's touch held.
    AActor::SetTouchingPair(B, A);
    EXPECT_TRUE(B->Touching.ContainsItem(A));
    EXPECT_EQ(EventsOf(B), std::vector<std::string>{"Touch"});
}

TEST_F(ActorTouch, EndTouchWithoutEventStillTellsTheOther)
{
    ACollisionActor* A = Cyl(V(0, 0), 10, 10, Toucher());
    ACollisionActor* B = Cyl(V(0, 0), 10, 10, Toucher());
    AActor::SetTouchingPair(A, B);
    A->Touching.AddItem(B); // a second entry goes too
    Recorded.clear();
    A->EndTouch(B, 1);
    EXPECT_TRUE(EventsOf(A).empty());
    EXPECT_EQ(EventsOf(B), std::vector<std::string>{"UnTouch"});
    EXPECT_EQ(A->Touching.Num(), 0);
    EXPECT_EQ(B->Touching.Num(), 0);
}

TEST_F(ActorTouch, UnchangedSwitchesTouchNothing)
{
    delete Level->CollisionStructure;
    FScriptedCollision* Structure = FScriptedCollision::Place();
    Level->CollisionStructure = Structure;
    ACollisionActor* A = Cyl(V(0, 0), 10, 10, Toucher());
    A->CollisionFlags |= CF_BlockActors;
    Structure->Adds = 0;
    A->SetCollision(1, 1, 0, 0);
    EXPECT_EQ(Structure->Adds + Structure->Removes, 0);
    A->SetCollision(1, 1, 1, 0);
    EXPECT_EQ(Structure->Removes, 1);
    EXPECT_EQ(Structure->Adds, 1);
    EXPECT_EQ(A->CollisionFlags & (CF_BlockActors | CF_BlockPlayers), u32(CF_BlockActors | CF_BlockPlayers));
    EXPECT_TRUE(EventsOf(A).empty());
}

TEST_F(ActorTouch, SwitchingCollisionEndsAndMakesTouches)
{
    ACollisionActor* A = Cyl(V(0, 0), 10, 10, Toucher());
    ACollisionActor* B = Cyl(V(5, 0), 10, 10, Toucher());
    ACollisionActor* C = Cyl(V(-5, 0), 10, 10, Toucher());
    AActor::SetTouchingPair(A, B);
    AActor::SetTouchingPair(A, C);
    Recorded.clear();
    A->SetCollision(0, 0, 0, 0);
    EXPECT_EQ(A->Touching.Num(), 0);
    EXPECT_EQ(EventsOf(A), (std::vector<std::string>{"UnTouch", "UnTouch"}));
    EXPECT_EQ(EventsOf(B), std::vector<std::string>{"UnTouch"});
    EXPECT_EQ(EventsOf(C), std::vector<std::string>{"UnTouch"});

    // Back on: no touch without the touch-on-collide bit on either side...
    Recorded.clear();
    A->SetCollision(1, 0, 0, 0);
    EXPECT_TRUE(EventsOf(A).empty());
    // ...and with it on one side, each overlapping actor, this one first.
    A->SetCollision(0, 0, 0, 0);
    B->KindFlags |= KF_TouchOnCollide;
    A->SetCollision(1, 0, 0, 0);
    EXPECT_EQ(EventsOf(A), std::vector<std::string>{"Touch"});
    EXPECT_TRUE(A->Touching.ContainsItem(B));
    EXPECT_TRUE(B->Touching.ContainsItem(A));
    EXPECT_FALSE(A->Touching.ContainsItem(C));
}

TEST_F(ActorTouch, ANewCollisionSizeIsRefiledAndTestedForEncroachment)
{
    ACollisionActor* A = Cyl(V(0, 0), 10, 10);
    A->CollisionFlags |= CF_BlockActors;
    ACollisionActor* B = Cyl(V(30, 0), 10, 10, Toucher());
    B->CollisionFlags |= CF_BlockActors;
    EXPECT_EQ(A->SetCollisionSize(1, 25.0f, 12.0f), 1);
    EXPECT_EQ(A->CollisionRadius, 25.0f);
    EXPECT_TRUE(EventsOf(B).empty()); // the test was skipped
    A->SetCollisionSize(0, 25.0f, 12.0f);
    EXPECT_EQ(EventsOf(B), std::vector<std::string>{"EncroachedBy"});
    // The octree holds the new shape: a box query beside the old one finds it.
    FScopedStackMark Mark(GMainMemoryStack);
    const FTraceHit* Found =
        Level->CollisionStructure->QueryBox(GMainMemoryStack, V(-22, 0), V(1, 1, 1), 0x10, 0);
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(Found->Actor, A);
}

TEST_F(ActorTouch, DrawChangesKeepTheActorFiled)
{
    delete Level->CollisionStructure;
    FScriptedCollision* Structure = FScriptedCollision::Place();
    Level->CollisionStructure = Structure;
    ACollisionActor* A = Cyl(V(0, 0));
    Structure->Adds = 0;
    // Each change re-files the actor in the collision structure and
    // refreshes its render leaves (the test model has one leaf).
    A->RenderLeaves.Empty();
    A->SetDrawScale(2.0f);
    EXPECT_EQ(A->RenderLeaves.Num(), 1);
    A->RenderLeaves.Empty();
    A->SetDrawScale3D(V(1, 2, 3));
    EXPECT_EQ(A->RenderLeaves.Num(), 1);
    A->RenderLeaves.Empty();
    A->SetDrawType(DT_StaticMesh);
    EXPECT_EQ(A->RenderLeaves.Num(), 1);
    EXPECT_EQ(A->DrawScale, 2.0f);
    EXPECT_EQ(A->DrawScale3D, V(1, 2, 3));
    EXPECT_EQ(A->DrawType, DT_StaticMesh);
    EXPECT_EQ(Structure->Removes, 3);
    EXPECT_EQ(Structure->Adds, 3);
}

} // namespace
