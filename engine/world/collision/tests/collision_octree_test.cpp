// The collision octree: filing by the single- and multi-node rules, the split
// rule, the world square, removal, the box, radius, encroachment and overlap
// queries, the query tag, and random scenes against the brute-force oracle.
#include "engine/world/collision/collision_octree.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/tests/support/test_level.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace
{

// Runs each test against a scene with its default structure, the octree. Tests file actors through
// Add, or through Make and a separate AddActor when flags must be set first, and then read both
// the query results and the node lists kept on the actors.
class CollisionOctreeTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Scene = std::make_unique<FCollisionTestScene>(Outer(), "CO");
        Builder = &Scene->Builder;
        Cylinder = Scene->Cylinder;
        // Like Builder and Cylinder, this is borrowed from the scene. A test that replaces the
        // octree has to update the scene's pointers too.
        Octree = Scene->Octree;
    }
    void TearDown() override
    {
        Scene.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("OctreeTests", 1)); }
    ACollisionActor* Make(const FVector& Location, float Radius = 10.0f, float Height = 10.0f)
    {
        return Scene->Make(Location, Radius, Height);
    }
    ACollisionActor* Add(const FVector& Location, float Radius = 10.0f, float Height = 10.0f)
    {
        return Scene->Add(Location, Radius, Height);
    }
    // Chooses the filing rule for the actors added next: while loading, an actor is listed in
    // every node it reaches; otherwise it is filed in a single node.
    void SetLoading(bool bLoading) { Scene->SetLoading(bLoading); }
    // Repeats are kept, so an actor that is listed in several nodes and reported more than once
    // fails the comparison.
    static std::multiset<AActor*> ActorsOf(const FTraceHit* List)
    {
        std::multiset<AActor*> Out;
        for (; List; List = List->Next)
            Out.insert(List->Actor);
        return Out;
    }
    FOctreeNode* Root() { return Octree->RootNode; }
    // Three actors, one per quadrant but the +X +Y one, then a fourth there:
    // the root splits.
    void SplitRoot()
    {
        // A node keeps up to three actors and splits on the fourth, provided that it is large
        // enough. The locations lie well off the centre lines, so each actor fits into one
        // quadrant and none stays in the root.
        Add(V(-1000, -1000));
        Add(V(-1000, 1000));
        Add(V(1000, -1000));
        Add(V(1000, 1000));
        ASSERT_NE(Root()->Children, nullptr);
    }

    std::unique_ptr<FCollisionTestScene> Scene;
    FTestLevelBuilder* Builder = nullptr;
    UCylinderPrimitive* Cylinder = nullptr;
    FCollisionOctree* Octree = nullptr;
    FMemoryStack& Stack() { return Scene->Stack; }
};

TEST_F(CollisionOctreeTest, TheFourthActorSplitsTheRootAndEachMovesToItsQuadrant)
{
    ACollisionActor* A = Add(V(-1000, -1000));
    ACollisionActor* B = Add(V(-1000, 1000));
    ACollisionActor* C = Add(V(1000, -1000));
    EXPECT_EQ(Root()->Children, nullptr);
    EXPECT_EQ(Root()->Actors.Num(), 3);
    ACollisionActor* D = Add(V(1000, 1000));
    ASSERT_NE(Root()->Children, nullptr);
    EXPECT_EQ(Root()->Actors.Num(), 0);
    // The child index adds 2 for the +X side and 1 for the +Y side, so (1000, -1000) belongs to
    // child 2.
    const struct
    {
        ACollisionActor* Actor;
        s32 Child;
    } Cases[] = {{A, 0}, {B, 1}, {C, 2}, {D, 3}};
    for (const auto& Case : Cases)
    {
        ASSERT_EQ(Case.Actor->CollisionNodes.Num(), 1);
        EXPECT_EQ(Case.Actor->CollisionNodes[0], &Root()->Children[Case.Child]);
        EXPECT_TRUE(Case.Actor->AttachFlags & AF_OctreeNodeRule);
        EXPECT_EQ(Case.Actor->CollisionLocation, Case.Actor->Location);
    }
    // The stored box is the primitive's widened by 4.2 on every side.
    EXPECT_FLOAT_EQ(D->CollisionBox.Min.X, 1000 - 11 - 4.2f);
    // The cylinder's own box stands one unit outside its height of 10, so the half-size is 11 +
    // 4.2 = 15.2. The widening is the same on both sides and leaves the centre at the actor's
    // location.
    EXPECT_FLOAT_EQ(D->CollisionBoxExtent.Z, 11 + 4.2f);
    EXPECT_FLOAT_EQ(D->CollisionBoxCentre.Y, 1000);
}

// The deepest node and whether every split node had a half-size above 200.
void Survey(const FOctreeNode* Node, const FOctreeNodeBounds& Bounds, s32 Depth, s32& MaxDepth,
            bool& bSplitsOk, s32& MostInSmallLeaf)
{
    // The results gather in the reference arguments over the whole recursion, so the caller has to
    // set their starting values.
    MaxDepth = std::max(MaxDepth, Depth);
    if (!Node->Children)
    {
        // Only leaves too small to split count here, as they are the ones that may hold more than
        // three actors.
        if (Bounds.H <= 200.0f) MostInSmallLeaf = std::max(MostInSmallLeaf, Node->Actors.Num());
        return;
    }
    // One split node with a half-size of 200 or less turns this false for the rest of the walk.
    bSplitsOk = bSplitsOk && Bounds.H > 200.0f;
    for (s32 i = 0; i < 4; i++)
        Survey(&Node->Children[i], Bounds.Child(i), Depth + 1, MaxDepth, bSplitsOk, MostInSmallLeaf);
}

TEST_F(CollisionOctreeTest, SmallNodesNeverSplit)
{
    // Sixty small actors crowded into one 128-unit leaf.
    for (s32 i = 0; i < 60; i++)
        Add(V(100.0f + float(i % 4) * 0.5f, 100.0f + float(i / 4) * 0.5f), 1.0f, 1.0f);
    s32 MaxDepth = 0, MostInSmallLeaf = 0;
    bool bSplitsOk = true;
    Survey(Root(), GRootNodeBounds, 0, MaxDepth, bSplitsOk, MostInSmallLeaf);
    // The root's half-size of 262144 is halved at each level. At depth 10 it is 256, which may
    // still split, and at depth 11 it is 128, which may not.
    EXPECT_EQ(MaxDepth, 11);
    EXPECT_TRUE(bSplitsOk);
    EXPECT_EQ(MostInSmallLeaf, 60);
}

TEST_F(CollisionOctreeTest, BoundsWhollyOutsideTheWorldSquareAreNotEntered)
{
    // The widened box starts at 262244 - 15.2 = 262228.8, past the edge at 262144. For Reaching it
    // starts at 262138.8, just inside. FarZ shows that the limit holds for Z too, although nodes
    // are divided only in X and Y.
    ACollisionActor* FarX = Add(V(262144 + 100, 0));
    ACollisionActor* FarZ = Add(V(0, 0, -262144 - 100));
    ACollisionActor* Reaching = Add(V(262144 + 10, 0));
    EXPECT_EQ(FarX->CollisionNodes.Num(), 0);
    EXPECT_EQ(FarZ->CollisionNodes.Num(), 0);
    EXPECT_EQ(Reaching->CollisionNodes.Num(), 1);
    // The query box is larger than the world and contains all three locations, so the two missing
    // actors are missing because they were not filed, not because the query was too small.
    const FTraceHit* Hits =
        Octree->QueryBoundsOverlap(Stack(), nullptr, FBox{V(-4e5f, -4e5f, -4e5f), V(4e5f, 4e5f, 4e5f), 1}, 0);
    EXPECT_EQ(ActorsOf(Hits), (std::multiset<AActor*>{Reaching}));
}

TEST_F(CollisionOctreeTest, MapLoadListsAnActorInEveryNodeItReachesAndPlayFilesItOnce)
{
    SetLoading(true);
    // The split has to come first, since in an undivided root Wide would be listed in the root
    // alone.
    SplitRoot();
    // Straddles the Y centre line on the +X side: children 3 and 2.
    ACollisionActor* Wide = Add(V(1000, 0), 50.0f);
    EXPECT_FALSE(Wide->AttachFlags & AF_OctreeNodeRule);
    ASSERT_EQ(Wide->CollisionNodes.Num(), 2);
    EXPECT_EQ(Wide->CollisionNodes[0], &Root()->Children[3]);
    EXPECT_EQ(Wide->CollisionNodes[1], &Root()->Children[2]);
    // The node list has room for exactly the two entries, with no slack.
    EXPECT_EQ(Wide->CollisionNodes.Max(), 2);

    // Listed twice, found once per query, and again by the next query.
    for (s32 Pass = 0; Pass < 2; Pass++)
        EXPECT_EQ(ActorsOf(Octree->QueryBox(Stack(), V(1000, 0), V(200, 200, 200), 0x10, 0)),
                  (std::multiset<AActor*>{Wide}));

    SetLoading(false);
    // Adding an actor that is already filed replaces its old listings. By the single-node rule it
    // goes to the smallest node that holds it whole, and as it crosses the Y centre line that is
    // the root.
    Octree->AddActor(Wide);
    EXPECT_TRUE(Wide->AttachFlags & AF_OctreeNodeRule);
    ASSERT_EQ(Wide->CollisionNodes.Num(), 1);
    EXPECT_EQ(Wide->CollisionNodes[0], Root());
}

TEST_F(CollisionOctreeTest, ALoadedActorStaysInANodeWhoseSquareItCovers)
{
    SetLoading(true);
    SplitRoot();
    // Three more in the +X +Y child split it too.
    Add(V(200000, 200000));
    Add(V(200000, 60000));
    Add(V(60000, 200000));
    // This child already held the actor at (1000, 1000) from SplitRoot, so the three additions
    // bring it to four.
    FOctreeNode& PlusPlus = Root()->Children[3];
    ASSERT_NE(PlusPlus.Children, nullptr);
    // Covers that child's whole square (half-size 131072 around 131072).
    ACollisionActor* Huge = Add(V(131072, 131072), 140000.0f);
    // With bounds from about -8930 to 271070 in X and Y, Huge reaches all four children of the
    // root. In the split one it stays at that node instead of going down to its four children,
    // which gives four entries rather than seven.
    ASSERT_EQ(Huge->CollisionNodes.Num(), 4);
    EXPECT_EQ(Huge->CollisionNodes[0], &PlusPlus);
    EXPECT_TRUE(PlusPlus.Actors.ContainsItem(Huge));
}

TEST_F(CollisionOctreeTest, AnActorStraddlingTheCentreLinesStaysInTheRoot)
{
    SplitRoot();
    // The box spans about -15 to 15 in X, so neither side of the centre line holds it whole and
    // the single-node rule leaves it in the root, even after the split.
    ACollisionActor* Centre = Add(V(0, 1000));
    ASSERT_EQ(Centre->CollisionNodes.Num(), 1);
    EXPECT_EQ(Centre->CollisionNodes[0], Root());
}

TEST_F(CollisionOctreeTest, RestoringASavedGameKeepsTheRecordedRule)
{
    SplitRoot();
    ACollisionActor* Actor = Make(V(1000, 0), 50.0f);
    // Records the multi-node rule on the actor. An ordinary add outside of loading would set this
    // flag and file the actor once, in the root.
    Actor->AttachFlags &= ~AF_OctreeNodeRule;
    GIsRestoringSavedGame = 1;
    Octree->AddActor(Actor);
    // The flag is global, so it is lowered right after the add to let later adds choose their rule
    // again.
    GIsRestoringSavedGame = 0;
    EXPECT_FALSE(Actor->AttachFlags & AF_OctreeNodeRule);
    EXPECT_EQ(Actor->CollisionNodes.Num(), 2);
}

TEST_F(CollisionOctreeTest, IgnoredActorsAndRemoval)
{
    // A null actor is accepted and ignored, here and in RemoveActor below.
    Octree->AddActor(nullptr);
    ACollisionActor* Deleted = Make(V(0, 0));
    Deleted->RuntimeFlags |= RF_Deleted;
    ACollisionActor* Never = Make(V(0, 0));
    Never->AttachFlags |= AF_NoCollisionStructure;
    Octree->AddActor(Deleted);
    Octree->AddActor(Never);
    EXPECT_EQ(Root()->Actors.Num(), 0);

    SetLoading(true);
    SplitRoot();
    ACollisionActor* Wide = Add(V(1000, 0), 50.0f);
    // Kept to show that removing an actor leaves the split in place: the children are the same
    // array afterwards and are not merged back into the root.
    FOctreeNode* Children = Root()->Children;
    Octree->RemoveActor(Wide);
    Octree->RemoveActor(nullptr);
    EXPECT_EQ(Wide->CollisionNodes.Num(), 0);
    EXPECT_EQ(Root()->Children, Children);
    for (s32 i = 0; i < 4; i++)
        EXPECT_FALSE(Children[i].Actors.ContainsItem(Wide));
    EXPECT_EQ(Octree->QueryBox(Stack(), V(1000, 0), V(200, 200, 200), 0x10, 0), nullptr);
}

TEST_F(CollisionOctreeTest, AnEmptyOctreeAnswersNothing)
{
    // The view and cosine are given so that the cone is asked for as well, with no candidate to
    // apply it to.
    const FRotator View = {0, 0, 0};
    EXPECT_EQ(Octree->QueryBox(Stack(), V(0, 0), V(10, 10, 10), 0x10, 0), nullptr);
    EXPECT_EQ(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, &View, 100, 0.5f), nullptr);
    EXPECT_EQ(Octree->QueryLine(Stack(), V(100, 0), V(-100, 0), V(0, 0, 0), 0x10, nullptr, 0), nullptr);
}

TEST_F(CollisionOctreeTest, ABoxTouchingACentreLineStaysOnItsSide)
{
    struct Case
    {
        FBox Box;
        std::vector<s32> Children;
    };
    // The root is centred on the origin, so its centre lines are X = 0 and Y = 0. In the last case
    // X is flat on its line and takes both sides, while Y runs from 0 to 10 and takes only the
    // upper one, which gives children 3 and 1.
    const Case Cases[] = {
        {{V(0, 0), V(10, 10), 1}, {3}},      // touches both lines from +X +Y
        {{V(-10, -10), V(0, 0), 1}, {0}},    // from −X −Y
        {{V(-10, 5), V(10, 10), 1}, {3, 1}}, // across X, above Y
        {{V(-1, -1), V(1, 1), 1}, {3, 2, 1, 0}},
        // Flat on a line, a point query there: both sides of that line.
        {{V(0, 0), V(0, 0), 1}, {3, 2, 1, 0}},
        {{V(5, 0), V(5, 0), 1}, {3, 2}},
        {{V(0, -5), V(0, -5), 1}, {2, 0}},
        {{V(0, 0), V(0, 10), 1}, {3, 1}}, // flat on X, touching Y from above
    };
    for (const Case& C : Cases)
    {
        std::vector<s32> Seen;
        // The order counts too: +X comes before -X, and +Y before -Y within each. Node lists
        // follow it, which is why an actor across the Y line has child 3 before child 2.
        FOctreeNode::ForEachChild(C.Box, GRootNodeBounds, [&](s32 I) { Seen.push_back(I); });
        EXPECT_EQ(Seen, C.Children);
    }
}

// A point on a centre line (a pawn's volume lookup on the line) finds the
// actors listed below the split on either side.
TEST_F(CollisionOctreeTest, APointQueryOnACentreLineFindsTheActorsOnBothSides)
{
    // Loading is needed to list Wide in children 2 and 3. By the single-node rule it would sit in
    // the root, and the choice of children would not matter.
    SetLoading(true);
    SplitRoot();
    ACollisionActor* Wide = Add(V(1000, 0), 50.0f);
    ASSERT_EQ(Wide->CollisionNodes.Num(), 2);
    // Two points lie on the Y centre line and one lies 20 above it, all within the radius of 50.
    // The zero extent makes each a flat box, the case that visits both sides of a line.
    for (const FVector& At : {V(1000, 0), V(1020, 0), V(1000, 20)})
        EXPECT_EQ(ActorsOf(Octree->QueryBox(Stack(), At, V(0, 0, 0), 0x10, 0)),
                  (std::multiset<AActor*>{Wide}))
            << At.X << " " << At.Y;
}

TEST_F(CollisionOctreeTest, RadiusQueriesUseAStrictDistanceAndAnOptionalCone)
{
    // The actors stand at distances of exactly 100 and 0 from the query location.
    ACollisionActor* AtHundred = Add(V(100, 0));
    ACollisionActor* AtOrigin = Add(V(0, 0));
    AtHundred->ListFlags |= LF_RadiusQueryAll;
    AtOrigin->ListFlags |= LF_RadiusQueryAll;
    const FRotator LookX = {0, 0, 0};
    const std::multiset<AActor*> Both = {AtHundred, AtOrigin};

    // 100 is not less than 100, so the actor at the limit is left out. The slightly larger radius
    // of the next query takes it in.
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, nullptr, 100.0f, 0.0f)),
              (std::multiset<AActor*>{AtOrigin}));
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, nullptr, 100.01f, 0.0f)), Both);
    // A candidate at the query location has no direction and fails the cone.
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, &LookX, 200.0f, 0.5f)),
              (std::multiset<AActor*>{AtHundred}));
    // Cosine 0 or no view rotation: no cone.
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, &LookX, 200.0f, 0.0f)), Both);
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, nullptr, 200.0f, 0.5f)), Both);
    // Looking the other way leaves nothing.
    const FRotator LookBack = {0, 32768, 0};
    // A yaw of 32768 is half a turn, so AtHundred is straight behind with a cosine of -1, and
    // AtOrigin fails the cone for having no direction.
    EXPECT_EQ(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, &LookBack, 200.0f, 0.5f), nullptr);

    // Not targetable: only the class query finds it.
    AtOrigin->ListFlags &= ~LF_RadiusQueryAll;
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), V(0, 0), 0, nullptr, 50.0f, 0.0f)),
              (std::multiset<AActor*>{}));
    EXPECT_EQ(ActorsOf(Octree->QueryRadiusByClass(Stack(), V(0, 0), 0, ACollisionActor::StaticClass(),
                                                  nullptr, 50.0f, 0.0f)),
              (std::multiset<AActor*>{AtOrigin}));
    // AtOrigin is within reach but is not of the cylinder's class, so the class filter removes it.
    EXPECT_EQ(Octree->QueryRadiusByClass(Stack(), V(0, 0), 0, UCylinderPrimitive::StaticClass(), nullptr,
                                         50.0f, 0.0f),
              nullptr);
}

TEST_F(CollisionOctreeTest, ANullClassGivesAnEmptyListWithoutAFatalCheck)
{
    Add(V(0, 0));
    // A fatal check would now throw and fail the test. The hash does run into one on the same
    // call.
    ScopedThrowingHalt Halt;
    EXPECT_EQ(Octree->QueryRadiusByClass(Stack(), V(0, 0), 0, nullptr, nullptr, 500.0f, 0.0f), nullptr);
}

TEST_F(CollisionOctreeTest, EncroachmentTestsTheActorAtTheTestPlacementAndPutsItBack)
{
    ACollisionActor* Target = Add(V(500, 0));
    ACollisionActor* Mover = Add(V(-500, 0));
    const FRotator Turned = {0, 1000, 0};
    // At X 510 the mover is 10 away from Target, less than the two radii of 10 together. A single
    // record comes back, so the mover does not report itself.
    const FTraceHit* Hits = Octree->QueryEncroachment(Stack(), Mover, V(510, 0), Turned, 0x10);
    ASSERT_NE(Hits, nullptr);
    EXPECT_EQ(Hits->Actor, Target);
    EXPECT_EQ(Hits->Primitive, nullptr);
    EXPECT_EQ(Hits->Next, nullptr);
    EXPECT_EQ(Mover->Location, V(-500, 0));
    EXPECT_EQ(Mover->Rotation.Yaw, 0);

    // A primitive whose box is not valid: nothing, and the placement restored.
    UCylinderPrimitive* Invalid = new (Outer(), FName::FromText("COInvalid", 1)) UCylinderPrimitive;
    Invalid->bInvalidBox = 1;
    Mover->Primitive = Invalid;
    EXPECT_EQ(Octree->QueryEncroachment(Stack(), Mover, V(510, 0), Turned, 0x10), nullptr);
    EXPECT_EQ(Mover->Location, V(-500, 0));
    EXPECT_EQ(Mover->Rotation.Yaw, 0);
}

TEST_F(CollisionOctreeTest, BoundsOverlapLeavesTheExcludedActorOut)
{
    ACollisionActor* A = Add(V(0, 0));
    // B's own bounds begin at 15 - 11 = 4, inside the box that ends at 5. It is found while A,
    // which stands in the middle, is left out by the first argument.
    ACollisionActor* B = Add(V(15, 0));
    const FBox Box = {V(-5, -5, -5), V(5, 5, 5), 1};
    EXPECT_EQ(ActorsOf(Octree->QueryBoundsOverlap(Stack(), A, Box, 0)), (std::multiset<AActor*>{B}));
    // The same corners with IsValid at 0 give an empty list, although both actors are still there.
    const FBox NotValid = {V(-5, -5, -5), V(5, 5, 5), 0};
    EXPECT_EQ(Octree->QueryBoundsOverlap(Stack(), nullptr, NotValid, 0), nullptr);
}

TEST_F(CollisionOctreeTest, ASingleResultBoxQueryLeavesTheNodeAfterItsFirstHit)
{
    Add(V(0, 0));
    Add(V(5, 0));
    EXPECT_EQ(ActorsOf(Octree->QueryBox(Stack(), V(0, 0), V(20, 20, 20), 0x10, 0)).size(), 2u);
    // The last argument asks for a single result. Both actors share the unsplit root, so the
    // search has to stop within that node's list and not merely between nodes.
    EXPECT_EQ(ActorsOf(Octree->QueryBox(Stack(), V(0, 0), V(20, 20, 20), 0x10, 1)).size(), 1u);
}

TEST_F(CollisionOctreeTest, AWrappingQueryTagClearsTheActorsTags)
{
    ACollisionActor* A = Add(V(0, 0));
    ACollisionActor* B = Add(V(5, 0));
    // The next step overflows to 0, at which the query clears the actors' tags and takes 1 as its
    // tag.
    Octree->QueryTag = 0xffffffffu;
    // Without the clearing, B would carry the new query's tag already and be skipped as visited.
    B->CollisionTag = 1; // left from before an earlier wrap
    const FTraceHit* Hits = Octree->QueryBox(Stack(), V(0, 0), V(20, 20, 20), 0x10, 0);
    EXPECT_EQ(Octree->QueryTag, 1u);
    EXPECT_EQ(ActorsOf(Hits), (std::multiset<AActor*>{A, B}));
}

TEST_F(CollisionOctreeTest, TheDestructorTakesEveryActorOut)
{
    SetLoading(true);
    SplitRoot();
    ACollisionActor* Wide = Add(V(1000, 0), 50.0f);
    // Deletes the tree while actors are still filed in it. The destructor has to empty their node
    // lists, which would otherwise point into freed nodes.
    delete Octree;
    // The scene holds the octree through two pointers, and both must name the new one before
    // teardown. The cast relies on the default choice of structure being the octree.
    Octree = Scene->Octree = static_cast<FCollisionOctree*>(CreateCollisionStructure());
    Scene->Structure = Octree;
    EXPECT_EQ(Wide->CollisionNodes.Num(), 0);
    // Nothing is asserted on these calls. They need only run through on a new tree in which no
    // actor is filed.
    Octree->GatherStats();
    Octree->VerifyActorNodes(Builder->Level);
}

// Random scenes: the octree answers what the brute-force oracle answers.
TEST_F(CollisionOctreeTest, RandomScenesMatchTheBruteForceOracle)
{
    std::mt19937 Random(26);
    auto Uniform = [&](float Lo, float Hi) { return std::uniform_real_distribution<float>(Lo, Hi)(Random); };
    FBruteForceCollision Oracle;
    for (s32 i = 0; i < 400; i++)
    {
        // The first 200 actors are listed in every node they reach and the other 200 are filed
        // once, so one tree holds both kinds. Loading is off again by the end of the loop.
        SetLoading(i < 200); // half filed by each rule
        ACollisionActor* Actor = Make(V(Uniform(-6000, 6000), Uniform(-6000, 6000), Uniform(-100, 100)),
                                      Uniform(5, 80), Uniform(20, 120));
        // A third of the actors stay out of QueryRadiusAll, so its filter is tested along with the
        // distance.
        if (i % 3) Actor->ListFlags |= LF_RadiusQueryAll;
        Octree->AddActor(Actor);
        Oracle.AddActor(Actor);
    }
    size_t LineHits = 0;
    for (s32 q = 0; q < 300; q++)
    {
        const FVector A = V(Uniform(-7000, 7000), Uniform(-7000, 7000), Uniform(-50, 50));
        FVector B = V(Uniform(-7000, 7000), Uniform(-7000, 7000), Uniform(-50, 50));
        if (q % 10 == 0) B.X = A.X; // no motion along X
        if (q % 15 == 0) B.Y = A.Y;
        // Leaves motion along Z only, so the whole line stays over one point of the tree's X and Y
        // plane.
        if (q % 30 == 0) B.X = A.X, B.Y = A.Y;
        const FVector Extent = (q % 2) ? V(Uniform(1, 40), Uniform(1, 40), Uniform(1, 40)) : V(0, 0, 0);
        // The result lists are taken from this stack, and popping the mark at the end of the round
        // gives their memory back.
        FMemMark Mark(Stack());
        EXPECT_EQ(ActorsOf(Octree->QueryBox(Stack(), A, V(300, 300, 300), 0x10, 0)),
                  ActorsOf(Oracle.QueryBox(Stack(), A, V(300, 300, 300), 0x10, 0)));
        EXPECT_EQ(ActorsOf(Octree->QueryRadiusAll(Stack(), A, 0, nullptr, 700, 0)),
                  ActorsOf(Oracle.QueryRadiusAll(Stack(), A, 0, nullptr, 700, 0)));
        // Takes the end B before the start A. The returned counts are summed to show that the
        // comparisons had hits to compare.
        LineHits += ExpectSameLineHits(*Octree, Oracle, Stack(), B, A, Extent, q);
        Mark.Pop();
    }
    // More than one hit per query on average is required, because two structures that both found
    // nothing would agree as well.
    EXPECT_GT(LineHits, 300u); // the scenes are crowded enough to mean something
}

} // namespace
