// Creating and destroying the level's collision structure: the switch picks
// the implementation, the allocation carries its tag, a failed allocation
// gives no structure, and deletion goes back to the engine heap.
#include "engine/world/collision_structure.h"

#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

namespace
{

// Forwards to the heap, records the tags and can refuse every request.
class FTagAllocator final : public FAllocator
{
public:
    explicit FTagAllocator(FAllocator* InInner) : Inner(InInner) {}
    void* Malloc(u32 Size, const char* Tag) override
    {
        // Tag and size are noted before the refusal is decided, so a test can still read what was
        // asked for after a request that came back null.
        LastTag = Tag;
        LastSize = Size;
        return bRefuse ? nullptr : Inner->Malloc(Size, Tag);
    }
    // Reallocation goes straight through: it leaves no record and bRefuse does not touch it.
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override { return Inner->Realloc(Ptr, Size, Tag); }
    void Free(void* Ptr) override
    {
        ++Frees;
        Inner->Free(Ptr);
    }
    // Not owned. TearDown reads it to give the engine its former allocator back.
    FAllocator* Inner;
    std::string LastTag;
    u32 LastSize = 0;
    bool bRefuse = false;
    int Frees = 0;
};

// A structure that only says which maker built it and counts destructions.
class FNamedStructure final : public FCollisionStructure
{
public:
    explicit FNamedStructure(int InKind) : Kind(InKind) {}
    ~FNamedStructure() override { ++Destroyed; }
    void Tick() override {}
    void AddActor(AActor*) override {}
    void RemoveActor(AActor*) override {}
    FTraceHit* QueryLine(FMemoryStack&, const FVector&, const FVector&, const FVector&, u32, AActor*) override
    {
        return nullptr;
    }
    FTraceHit* QueryBox(FMemoryStack&, const FVector&, const FVector&, u32, s32) override { return nullptr; }
    FTraceHit* QueryBoxForActor(FMemoryStack&, const FVector&, const FVector&, u32, AActor*) override
    {
        return nullptr;
    }
    FTraceHit* QueryPrimitiveBounds(FMemoryStack&, const FVector&, const FVector&) override
    {
        return nullptr;
    }
    FTraceHit* QueryRadiusByClass(FMemoryStack&, const FVector&, s32, UClass*, const FRotator*, float,
                                  float) override
    {
        return nullptr;
    }
    FTraceHit* QueryEncroachment(FMemoryStack&, AActor*, const FVector&, const FRotator&, u32) override
    {
        return nullptr;
    }
    FTraceHit* QueryRadiusAll(FMemoryStack&, const FVector&, s32, const FRotator*, float, float) override
    {
        return nullptr;
    }
    FTraceHit* QueryBoundsOverlap(FMemoryStack&, AActor*, const FBox&, s32) override { return nullptr; }

    int Kind;
    // Static because the objects are gone by the time the count is read; SetUp sets it back to
    // zero for each test.
    static int Destroyed;
};
int FNamedStructure::Destroyed = 0;

class CollisionStructureTest : public EngineHeapTest
{
protected:
    void SetUp() override
    {
        EngineHeapTest::SetUp();
        // The wrapper takes the allocator that is current after the base set-up, so the base has
        // to run first.
        Tags.emplace(GAllocator);
        GAllocator = &*Tags;
        SavedOctree = GCollisionOctreeMaker;
        SavedHash = GCollisionHashMaker;
        // A maker is a size and a function that builds in memory it is given. Both makers build
        // the same class and differ in the kind they pass.
        GCollisionOctreeMaker = {sizeof(FNamedStructure),
                                 [](void* M) -> FCollisionStructure* { return new (M) FNamedStructure(1); }};
        // The 32 extra bytes are not used by the object. They make the two sizes differ, so
        // LastSize tells which maker's size was requested.
        GCollisionHashMaker = {sizeof(FNamedStructure) + 32,
                               [](void* M) -> FCollisionStructure* { return new (M) FNamedStructure(2); }};
        FNamedStructure::Destroyed = 0;
    }
    void TearDown() override
    {
        GUseCollisionHash = 0;
        GCollisionOctreeMaker = SavedOctree;
        GCollisionHashMaker = SavedHash;
        // The global must stop pointing at the wrapper before the reset destroys it, and the base
        // tear-down then finds the allocator it had before.
        GAllocator = Tags->Inner;
        Tags.reset();
        EngineHeapTest::TearDown();
    }
    // Optional, since the wrapper can be built only once SetUp knows the allocator to wrap.
    std::optional<FTagAllocator> Tags;
    FCollisionStructureMaker SavedOctree, SavedHash;
};

TEST_F(CollisionStructureTest, TheSwitchPicksTheImplementationAndItsTag)
{
    struct Case
    {
        s32 UseHash;
        int Kind;
        const char* Tag;
        u32 Size;
    };
    const Case Cases[] = {{0, 1, "FCollisionOctree", sizeof(FNamedStructure)},
                          {1, 2, "FCollisionHash", sizeof(FNamedStructure) + 32}};
    for (const Case& C : Cases)
    {
        GUseCollisionHash = C.UseHash;
        FCollisionStructure* Structure = CreateCollisionStructure();
        ASSERT_NE(Structure, nullptr) << C.Tag;
        EXPECT_EQ(static_cast<FNamedStructure*>(Structure)->Kind, C.Kind);
        EXPECT_EQ(Tags->LastTag, C.Tag);
        EXPECT_EQ(Tags->LastSize, C.Size);
        // The free count runs on through both cases, so only the difference around the deletion is
        // compared.
        const int FreesBefore = Tags->Frees;
        delete Structure; // the level's teardown: slot 0 with deletion
        // The destruction count equals the kind only because the cases run in this order: 1 after
        // the octree, 2 after the hash.
        EXPECT_EQ(FNamedStructure::Destroyed, C.Kind);
        EXPECT_EQ(Tags->Frees, FreesBefore + 1);
    }
}

TEST_F(CollisionStructureTest, AFailedAllocationGivesNoStructure)
{
    Tags->bRefuse = true;
    EXPECT_EQ(CreateCollisionStructure(), nullptr);
    // The recorded tag shows that the allocator was really asked, so the null came from the
    // refusal.
    EXPECT_EQ(Tags->LastTag, "FCollisionOctree");
}

TEST_F(CollisionStructureTest, NoInstalledMakerBuildsNothing)
{
    GCollisionOctreeMaker = {};
    // Cleared so that a tag left by an earlier allocation cannot be taken for one made by the call
    // below.
    Tags->LastTag.clear();
    EXPECT_EQ(CreateCollisionStructure(), nullptr);
    EXPECT_EQ(Tags->LastTag, "");
}

} // namespace
