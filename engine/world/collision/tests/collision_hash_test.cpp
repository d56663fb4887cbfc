// The collision hash: its permutation tables, the cell grid and its clamping,
// links per cell and their return, the query tag's wrap, the line query's
// nearest records, and random scenes against the brute-force oracle.
#include "engine/world/collision/collision_hash.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{

// Runs each test against a scene whose collision structure is the hash. Tests file actors through
// Add, query through Hash and compare results as multisets, while LinksOf and CountFreeLinks look
// at the bookkeeping underneath.
class CollisionHashTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The flag is up only while the scene is built, since that is when the structure is
        // chosen. Lowering it again keeps scenes built later in the same process on the octree.
        GUseCollisionHash = 1;
        Scene = std::make_unique<FCollisionTestScene>(Outer(), "CH");
        GUseCollisionHash = 0;
        // A scene that came up with another structure gives null here, and the assertion then
        // keeps the test body from running.
        Hash = dynamic_cast<FCollisionHash*>(Scene->Structure);
        ASSERT_NE(Hash, nullptr);
        Mark = std::make_unique<FMemMark>(GMainMemoryStack);
    }
    void TearDown() override
    {
        // Goes down in the reverse order of SetUp: the stack mark, then the scene with its hash,
        // then the object system in which their objects live.
        Mark.reset();
        Scene.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("HashTests", 1)); }
    ACollisionActor* Add(const FVector& Location, float Radius = 10.0f, float Height = 10.0f)
    {
        return Scene->Add(Location, Radius, Height);
    }
    // A multiset ignores the order of the records but keeps repeats, so an actor reported twice by
    // one query fails the comparison.
    static std::multiset<AActor*> ActorsOf(const FTraceHit* List)
    {
        std::multiset<AActor*> Out;
        for (; List; List = List->Next)
            Out.insert(List->Actor);
        return Out;
    }
    // Walks the chain of every bucket and counts by actor alone, whatever cell a link is keyed to.
    // The count is therefore the number of cells in which the actor is filed.
    s32 LinksOf(const AActor* Actor) const
    {
        s32 Count = 0;
        for (FCollisionLink* Head : Hash->Buckets)
            for (FCollisionLink* Link = Head; Link; Link = Link->Next)
                Count += Link->Actor == Actor;
        return Count;
    }
    FMemoryStack& Stack() { return Scene->Stack; }

    std::unique_ptr<FCollisionTestScene> Scene;
    std::unique_ptr<FMemMark> Mark;
    // Borrowed from Scene->Structure, so it must not be used once Scene is reset.
    FCollisionHash* Hash = nullptr;
};

// Each table has 16384 entries for 16384 possible values. A repeated value would leave another
// slot at zero, so finding 16384 slots with a count of exactly one proves a permutation.
TEST_F(CollisionHashTest, EachTableIsAPermutationOfTheBuckets)
{
    EXPECT_EQ(Hash->NumBuckets, 16384);
    EXPECT_EQ(Hash->CellSizeXY, 256);
    EXPECT_EQ(Hash->CellSizeZ, 256);
    EXPECT_EQ(Hash->Buckets.Num(), 16384);
    for (const TArray<s16>* Table : {&Hash->HashX, &Hash->HashY, &Hash->HashZ})
    {
        ASSERT_EQ(Table->Num(), 16384);
        std::vector<s32> Seen(16384, 0);
        for (s16 Value : *Table)
        {
            ASSERT_GE(Value, 0);
            Seen[size_t(Value)]++;
        }
        EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 1), 16384);
    }
    EXPECT_NE(std::vector<s16>(Hash->HashX.begin(), Hash->HashX.end()),
              std::vector<s16>(Hash->HashY.begin(), Hash->HashY.end()))
        << "each table is shuffled on its own";
}

TEST_F(CollisionHashTest, CoordinatesRoundToTheNearestCellAndClampIntoTheGrid)
{
    // The cell is (Coordinate + 262144) / 256, rounded with halves going up, then clamped to
    // 0..16383. So -128 gives 1023.5 and lands in 1024, while -128.5 falls just short of the half
    // and lands in 1023. 4000000 would give about 16649 and is clamped to 16383.
    const struct
    {
        float Coordinate;
        s32 Cell;
    } Cases[] = {
        {-262144.0f + 128.0f, 1},
        {-262144.0f + 127.9f, 0},
        {-262144.0f, 0},
        {-300000.0f, 0},
        {-1e30f, 0},
        {0.0f, 1024},
        {-128.0f, 1024},
        {-128.5f, 1023},
        {1e30f, 16383},
        {4000000.0f, 16383},
        {-262144.0f + 384.0f, 2},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Hash->CellIndex(Case.Coordinate, 256), Case.Cell) << Case.Coordinate;
    // The sum is 3 + 2048 + 1048576 = 1050627: Y is shifted by ten bits and Z by twenty.
    EXPECT_EQ(FCollisionHash::PackCell(3, 2, 1), 3 + (2 << 10) + (1 << 20));
    // The ray leaves cell 1024 (around 0) at x = 128.
    EXPECT_FLOAT_EQ(Hash->CellBoundaryTime(1024, 256, 256.0f, 0.0f), 0.5f);
    // Moving the other way, the ray leaves through the cell's lower side: -128 / -256 is again
    // 0.5.
    EXPECT_FLOAT_EQ(Hash->CellBoundaryTime(1024, 256, -256.0f, 0.0f), 0.5f);
    // Without motion along an axis no boundary is ever reached. The result is then a time far
    // beyond the ray's end at 1, so this axis does not decide the next step.
    EXPECT_EQ(Hash->CellBoundaryTime(1024, 256, 0.0f, 0.0f), 256000.0f);
}

TEST_F(CollisionHashTest, AnActorHoldsOneLinkPerCellAndGivesThemAllBack)
{
    // Bounds -29..29 in X and Y around 256 (cells 1024 and 1025 meet at
    // 128): one cell in X and Y; Z -11..11 around 0: one cell.
    ACollisionActor* Small = Add(V(256, 256, 0), 28.0f, 10.0f);
    EXPECT_EQ(LinksOf(Small), 1);
    // X 99..157 crosses 128: two cells; Z -300..300: cells 1023..1025.
    ACollisionActor* Wide = Add(V(128, 0, 0), 28.0f, 299.0f);
    // X 99 gives 1024.39 and 157 gives 1024.61, which round to cells 1024 and 1025. Z -300 and 300
    // give 1022.8 and 1025.2, which round to 1023 and 1025, so three cells are spanned.
    EXPECT_EQ(LinksOf(Wide), 2 * 1 * 3);
    EXPECT_EQ(Wide->CollisionLocation, Wide->Location);
    const s32 Free = Hash->CountFreeLinks();
    // One link for Small and six for Wide are out, all from the first block.
    EXPECT_EQ(Free, FCollisionHash::kLinksPerBlock - 7);
    Hash->RemoveActor(Wide);
    EXPECT_EQ(LinksOf(Wide), 0);
    // Removal puts the six links back on the free list, where later actors can take them.
    EXPECT_EQ(Hash->CountFreeLinks(), Free + 6);
    EXPECT_EQ(LinksOf(Small), 1);

    // A deleted actor is neither added nor removed; a never-colliding one is not added.
    Small->RuntimeFlags |= RF_Deleted;
    // The removal is ignored because of the flag, so the link stays in its bucket. Clearing the
    // flag below makes Small an ordinary filed actor again, and its one link counts in the totals
    // that follow.
    Hash->RemoveActor(Small);
    EXPECT_EQ(LinksOf(Small), 1);
    ACollisionActor* Never = Scene->Make(V(0, 0, 0));
    Never->AttachFlags |= AF_NoCollisionStructure;
    Hash->AddActor(Never);
    EXPECT_EQ(LinksOf(Never), 0);
    Small->RuntimeFlags &= ~u32(RF_Deleted);

    // More links than a block holds take a second block.
    ACollisionActor* Huge = Add(V(0, 0, 0), 1300.0f, 1300.0f); // 11 cells a side
    // The bounds reach 1301 to each side, and 1301 / 256 = 5.08 rounds to 5. That is five cells on
    // either side of 1024 plus the middle one, or 1331 links in all.
    EXPECT_EQ(LinksOf(Huge), 11 * 11 * 11);
    EXPECT_EQ(Hash->LinkBlocks.Num(), 2);
    Hash->RemoveActor(Huge);
    // Both blocks are kept after the removal. The one link still out belongs to Small.
    EXPECT_EQ(Hash->CountFreeLinks(), 2 * FCollisionHash::kLinksPerBlock - 1);
}

// A primitive with a box of its own, wherever its owner stands.
class UFixedBoxPrimitive : public UPrimitive
{
    DECLARE_CLASS(UFixedBoxPrimitive, UPrimitive, 0, Core)
public:
    UFixedBoxPrimitive() {}
    // Ignoring the owner lets a test set the cell range directly through Box, independent of the
    // actor's location and cylinder.
    FBox GetCollisionBox(AActor* Owner) override
    {
        (void)Owner;
        return Box;
    }
    FBox Box{};
};

TEST_F(CollisionHashTest, TheCellRangeJoinsTheCollisionAndDefaultPrimitivesBoxes)
{
    // The actor is made but not added, because only the range calculation is under test and no
    // links are needed.
    ACollisionActor* Actor = Scene->Make(V(0, 0, 0)); // cylinder bounds in cell 1024 on every axis
    auto* Extra = new (Outer(), FName::FromText("HashExtraBox", 1)) UFixedBoxPrimitive;
    Extra->Box.Min = V(200, 0, 0);
    Extra->Box.Max = V(700, 0, 0); // cells 1025..1027 in X
    Extra->Box.IsValid = 1;
    Actor->CollisionPrimitive = Extra;
    const FCellRange R = Hash->GetActorCellRange(Actor);
    EXPECT_EQ(R.MinX, 1024);
    // 700 / 256 = 2.73 rounds to 3, hence 1027. The minimum of 1024 comes from the cylinder, as
    // the extra box starts in 1025.
    EXPECT_EQ(R.MaxX, 1027);
    EXPECT_EQ(R.MinY, 1024);
    EXPECT_EQ(R.MaxZ, 1024);
    // An invalid box is not joined: it replaces.
    Extra->Box.IsValid = 0;
    const FCellRange Replaced = Hash->GetActorCellRange(Actor);
    // The minimum moves from 1024 to 1025: the cylinder's bounds are gone and the range is that of
    // the extra box alone, even though that box is marked invalid.
    EXPECT_EQ(Replaced.MinX, 1025);
    EXPECT_EQ(Replaced.MaxX, 1027);

    // With CollisionFlags bit 7 the engine's default primitive joins in.
    Extra->Box.IsValid = 1;
    UFakeEngine* Engine = new (Outer(), FName::FromText("HashEngine", 1)) UFakeEngine;
    auto* Default = new (Outer(), FName::FromText("HashDefaultBox", 1)) UFixedBoxPrimitive;
    Default->Box.Min = V(-1000, 0, 0);
    Default->Box.Max = V(0, 0, 0);
    Default->Box.IsValid = 1;
    Engine->DefaultPrimitive = Default;
    Scene->Builder.Level->Engine = Engine;
    EXPECT_EQ(Hash->GetActorCellRange(Actor).MinX, 1024) << "not without the bit";
    Actor->CollisionFlags |= CF_DefaultPrimitive;
    // -1000 / 256 = -3.9 rounds to -4, four cells below 1024.
    EXPECT_EQ(Hash->GetActorCellRange(Actor).MinX, 1020);
    // Detaches the fake engine from the level before the scene is torn down.
    Scene->Builder.Level->Engine = nullptr;
}

TEST_F(CollisionHashTest, QueriesSeeOnlyTheLinksOfTheVisitedCell)
{
    ACollisionActor* A = Add(V(0, 0, 0));
    FBox Around;
    Around.Min = V(-50, -50, -50);
    Around.Max = V(50, 50, 50);
    Around.IsValid = 1;
    EXPECT_EQ(Hash->QueryBoundsOverlap(Stack(), nullptr, Around, 0), nullptr) << "finds nothing, always";
    // A far actor whose cells share A's bucket is not a candidate.
    const s32 Bucket = Hash->BucketOf(1024, 1024, 1024);
    EXPECT_EQ(ActorsOf(Hash->QueryBox(Stack(), V(0, 0, 0), V(5, 5, 5), 0, 0)), (std::multiset<AActor*>{A}));
    // Puts a link by hand at the head of A's bucket, keyed to another cell. Its actor stands at
    // the origin and would overlap the box, so only the comparison of the cell key can keep it out
    // of the result.
    FCollisionLink Stranger = {Scene->Make(V(0, 0, 0)), Hash->Buckets[Bucket],
                               FCollisionHash::PackCell(7, 7, 7)};
    Hash->Buckets[Bucket] = &Stranger;
    EXPECT_EQ(ActorsOf(Hash->QueryBox(Stack(), V(0, 0, 0), V(5, 5, 5), 0, 0)), (std::multiset<AActor*>{A}));
    // Stranger lives on this function's stack, so it must be unlinked before the function returns
    // or the bucket would keep a dangling head.
    Hash->Buckets[Bucket] = Stranger.Next;
}

TEST_F(CollisionHashTest, ARadiusQueryWithoutAClassIsAFatalCheck)
{
    Add(V(0, 0, 0));
    // Turns the halt of a fatal check into an exception that the test can catch. The octree
    // answers the same call with an empty list.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Hash->QueryRadiusByClass(Stack(), V(0, 0, 0), 0, nullptr, nullptr, 100, 0),
                 FFatalCheckFailed);
}

TEST_F(CollisionHashTest, AWrappingQueryTagClearsTheActorsTags)
{
    ACollisionActor* A = Add(V(0, 0, 0));
    ACollisionActor* B = Add(V(5, 0, 0));
    // One more step from -1 would give 0, the sign of a wrap. The query then clears the actors'
    // tags and goes on with 1.
    FCollisionHash::QueryTag = -1;
    // A tag equal to the query's own marks an actor as already visited. Without the clearing, B
    // would match the new tag 1 and be missing from the result.
    B->CollisionTag = 1; // left from before an earlier wrap
    const FTraceHit* Hits = Hash->QueryBox(Stack(), V(0, 0, 0), V(20, 20, 20), 0, 0);
    EXPECT_EQ(FCollisionHash::QueryTag, 1);
    EXPECT_EQ(ActorsOf(Hits), (std::multiset<AActor*>{A, B}));
}

TEST_F(CollisionHashTest, TheNearestRayRecordLeadsThePassThroughChain)
{
    ACollisionActor* Near = Add(V(300, 0, 0));
    ACollisionActor* Middle = Add(V(600, 0, 0));
    ACollisionActor* Far = Add(V(900, 0, 0));
    Near->CollisionFlags |= 0x2; // lets rays through
    // The end of the line comes before its start in the arguments, so the ray runs from the origin
    // to X 1200 and meets Near, Middle and Far in that order.
    const FTraceHit* All = Hash->QueryLine(Stack(), V(1200, 0, 0), V(0, 0, 0), V(0, 0, 0), 0x10, nullptr, 0);
    EXPECT_EQ(ActorsOf(All), (std::multiset<AActor*>{Near, Middle, Far}));
    const FTraceHit* Nearest =
        Hash->QueryLine(Stack(), V(1200, 0, 0), V(0, 0, 0), V(0, 0, 0), 0x110, nullptr, 0);
    ASSERT_NE(Nearest, nullptr);
    EXPECT_EQ(Nearest->Actor, Near);
    EXPECT_EQ(Nearest->Next, nullptr);
    // Adding 0x8000 as well keeps the records behind an actor that lets rays through. Near passes
    // the ray on, Middle blocks it and ends the chain, so Far is left out.
    const FTraceHit* Chain =
        Hash->QueryLine(Stack(), V(1200, 0, 0), V(0, 0, 0), V(0, 0, 0), 0x8110, nullptr, 0);
    ASSERT_NE(Chain, nullptr);
    EXPECT_EQ(Chain->Actor, Near);
    EXPECT_EQ(Chain->PassThrough, 1);
    ASSERT_NE(Chain->Next, nullptr);
    EXPECT_EQ(Chain->Next->Actor, Middle);
    EXPECT_EQ(Chain->Next->Next, nullptr) << "up to the first that blocks";
    // A single-result search stops at its first record.
    EXPECT_EQ(
        ActorsOf(Hash->QueryLine(Stack(), V(1200, 0, 0), V(0, 0, 0), V(0, 0, 0), 0x90, nullptr, 0)).size(),
        1u);
}

// Random scenes: the hash answers what the brute-force oracle answers.
TEST_F(CollisionHashTest, RandomScenesMatchTheBruteForceOracle)
{
    // A fixed seed repeats the same scenes on every run of a build, so a mismatch can be
    // reproduced.
    std::mt19937 Random(84);
    auto Uniform = [&](float Lo, float Hi) { return std::uniform_real_distribution<float>(Lo, Hi)(Random); };
    FBruteForceCollision Oracle;
    std::vector<ACollisionActor*> Actors;
    for (s32 i = 0; i < 300; i++)
    {
        ACollisionActor* Actor =
            Scene->Make(V(Uniform(-4000, 4000), Uniform(-4000, 4000), Uniform(-300, 300)), Uniform(5, 80),
                        Uniform(20, 120));
        // Two actors in three can be found by QueryRadiusAll. The rest must be left out of it but
        // still appear in the class query.
        if (i % 3) Actor->ListFlags |= LF_RadiusQueryAll;
        Hash->AddActor(Actor);
        Oracle.AddActor(Actor);
        Actors.push_back(Actor);
    }
    // Some leave and come back elsewhere, in the remove-change-add order.
    for (s32 i = 0; i < 300; i += 7)
    {
        // The hash must let go of the actor while it still stands where it was filed, otherwise
        // links could stay behind in the old cells.
        Hash->RemoveActor(Actors[i]);
        Actors[i]->Location = V(Uniform(-4000, 4000), Uniform(-4000, 4000), Uniform(-300, 300));
        Hash->AddActor(Actors[i]);
        Oracle.AddActor(Actors[i]);
    }
    const FRotator View = {0, 8192, 0};
    size_t LineHits = 0;
    for (s32 q = 0; q < 200; q++)
    {
        const FVector A = V(Uniform(-4500, 4500), Uniform(-4500, 4500), Uniform(-300, 300));
        FVector B = V(Uniform(-4500, 4500), Uniform(-4500, 4500), Uniform(-300, 300));
        // Equal coordinates give the line no motion along an axis, the case in which no cell
        // boundary is ever reached. When q is a multiple of 30 both apply and the line runs along
        // Z only.
        if (q % 10 == 0) B.X = A.X;
        if (q % 15 == 0) B.Y = A.Y;
        // Odd queries sweep a box and even ones trace a thin ray.
        const FVector Extent = (q % 2) ? V(Uniform(1, 40), Uniform(1, 40), Uniform(1, 40)) : V(0, 0, 0);
        FMemMark StackMark(Stack());
        // Marks on both stacks give back each round's memory, so 200 rounds of result lists do not
        // pile up. They are popped below in the reverse order.
        FMemMark MainMark(GMainMemoryStack);
        EXPECT_EQ(ActorsOf(Hash->QueryBoxForActor(Stack(), A, V(300, 300, 300), 0x10, nullptr)),
                  ActorsOf(Oracle.QueryBoxForActor(Stack(), A, V(300, 300, 300), 0x10, nullptr)));
        EXPECT_EQ(ActorsOf(Hash->QueryRadiusAll(Stack(), A, 0, nullptr, 700, 0)),
                  ActorsOf(Oracle.QueryRadiusAll(Stack(), A, 0, nullptr, 700, 0)));
        // The view is turned an eighth of a circle, and a cosine of 0.5 admits directions up to 60
        // degrees from it.
        EXPECT_EQ(ActorsOf(Hash->QueryRadiusByClass(Stack(), A, 0, ACollisionActor::StaticClass(), &View, 900,
                                                    0.5f)),
                  ActorsOf(Oracle.QueryRadiusByClass(Stack(), A, 0, ACollisionActor::StaticClass(), &View,
                                                     900, 0.5f)));
        EXPECT_EQ(ActorsOf(Hash->QueryPrimitiveBounds(Stack(), A, V(200, 200, 200))),
                  ActorsOf(Oracle.QueryPrimitiveBounds(Stack(), A, V(200, 200, 200))));
        LineHits += ExpectSameLineHits(*Hash, Oracle, Stack(), B, A, Extent, q);
        // The mover at A encroaches on what the oracle says.
        ACollisionActor* Mover = Actors[size_t(q) % Actors.size()];
        EXPECT_EQ(ActorsOf(Hash->QueryEncroachment(Stack(), Mover, A, Mover->Rotation, 0x10)),
                  ActorsOf(Oracle.QueryEncroachment(Stack(), Mover, A, Mover->Rotation, 0x10)));
        MainMark.Pop();
        StackMark.Pop();
    }
    EXPECT_GT(LineHits, 100u); // the scenes are crowded enough to mean something
}

} // namespace
