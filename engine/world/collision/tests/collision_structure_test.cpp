// Creating and destroying the level's collision structure: the switch picks
// the implementation, the allocation carries its tag, a failed allocation
// gives no structure, and deletion goes back to the engine heap.
#include "engine/world/collision/collision_hash.h"
#include "engine/world/collision/collision_octree.h"

#include "core/tests/support/fatal_check.h"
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
        LastTag = Tag;
        LastSize = Size;
        return bRefuse ? nullptr : Inner->Malloc(Size, Tag);
    }
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override { return Inner->Realloc(Ptr, Size, Tag); }
    void Free(void* Ptr) override
    {
        ++Frees;
        Inner->Free(Ptr);
    }
    FAllocator* Inner;
    std::string LastTag;
    u32 LastSize = 0;
    bool bRefuse = false;
    int Frees = 0;
};

class CollisionStructureTest : public EngineHeapTest
{
protected:
    void SetUp() override
    {
        EngineHeapTest::SetUp();
        Tags.emplace(GAllocator);
        GAllocator = &*Tags;
    }
    void TearDown() override
    {
        GUseCollisionHash = 0;
        GAllocator = Tags->Inner;
        Tags.reset();
        EngineHeapTest::TearDown();
    }
    std::optional<FTagAllocator> Tags;
};

TEST_F(CollisionStructureTest, TheSwitchPicksTheImplementationAndItsTag)
{
    FCollisionStructure* Octree = CreateCollisionStructure();
    ASSERT_NE(dynamic_cast<FCollisionOctree*>(Octree), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Octree) % 16, 0u);
    EXPECT_EQ(Tags->LastTag, "FCollisionOctree");
    EXPECT_EQ(static_cast<FCollisionOctree*>(Octree)->QueryTag, 0x1fffffffu);
    int FreesBefore = Tags->Frees;
    delete Octree; // the level's teardown: slot 0 with deletion
    EXPECT_EQ(Tags->Frees, FreesBefore + 1);

    GUseCollisionHash = 1;
    FCollisionStructure* Hash = CreateCollisionStructure();
    ASSERT_NE(dynamic_cast<FCollisionHash*>(Hash), nullptr);
    EXPECT_EQ(Tags->LastTag, "FCollisionHash");
    EXPECT_EQ(Tags->LastSize, sizeof(FCollisionHash) + 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Hash) % 16, 0u);
    FreesBefore = Tags->Frees;
    delete Hash;
    EXPECT_GT(Tags->Frees, FreesBefore);
}

TEST_F(CollisionStructureTest, AFailedAllocationGivesNoStructure)
{
    Tags->bRefuse = true;
    EXPECT_EQ(CreateCollisionStructure(), nullptr);
    EXPECT_EQ(Tags->LastTag, "FCollisionOctree");
}

} // namespace
