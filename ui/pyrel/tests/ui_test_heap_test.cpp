// The UI tests' heap: UiAlloc's blocks are its own and counted; every other
// block goes to the heap installed before it, so the objects a UI load makes
// live where the object system forgets them, not in the C library.
#include "ui/pyrel/tests/support/ui_fakes.h"

#include <cstdlib>
#include <set>

namespace
{
// An engine heap that records the blocks it serves.
class RecordingHeap final : public FAllocator
{
public:
    void* Malloc(u32 Size, const char*) override
    {
        void* Block = std::malloc(Size ? Size : 1);
        Blocks.insert(Block);
        return Block;
    }
    void* Realloc(void* Ptr, u32 Size, const char*) override
    {
        Blocks.erase(Ptr);
        void* Block = std::realloc(Ptr, Size);
        Blocks.insert(Block);
        return Block;
    }
    void Free(void* Ptr) override
    {
        Blocks.erase(Ptr);
        std::free(Ptr);
    }

    std::set<void*> Blocks;
};

TEST(UiTestHeap, OtherTagsGoToTheHeapInstalledBefore)
{
    RecordingHeap Engine;
    FAllocator* Saved = GAllocator;
    GAllocator = &Engine;
    {
        pyrel::test::ScopedUiHeap Heap;
        void* Object = GAllocator->Malloc(64, "Object");
        ASSERT_NE(Object, nullptr);
        EXPECT_EQ(Engine.Blocks.count(Object), 1u);
        Object = GAllocator->Realloc(Object, 256, "Object");
        EXPECT_EQ(Engine.Blocks.count(Object), 1u);
        EXPECT_EQ(Heap.LiveBlocks(), 0u);

        void* Ui = GAllocator->Malloc(32, "PYREL");
        ASSERT_NE(Ui, nullptr);
        EXPECT_EQ(Engine.Blocks.count(Ui), 0u);
        EXPECT_EQ(Heap.LiveBlocks(), 1u);
        Ui = GAllocator->Realloc(Ui, 128, "PYREL");
        EXPECT_EQ(Heap.LiveBlocks(), 1u);
        GAllocator->Free(Ui);
        EXPECT_EQ(Heap.LiveBlocks(), 0u);

        GAllocator->Free(Object);
        EXPECT_TRUE(Engine.Blocks.empty());
        // The failures injected count UiAlloc's blocks only.
        Heap.FailAfter(0);
        void* Another = GAllocator->Malloc(8, "Object");
        EXPECT_NE(Another, nullptr);
        EXPECT_EQ(GAllocator->Malloc(8, "PYREL"), nullptr);
        GAllocator->Free(Another);
    }
    EXPECT_EQ(GAllocator, &Engine);
    EXPECT_TRUE(Engine.Blocks.empty());
    GAllocator = Saved;
}

TEST(UiTestHeap, WithoutAHeapEveryBlockComesFromTheCLibrary)
{
    FAllocator* Saved = GAllocator;
    GAllocator = &GNullAllocator;
    {
        pyrel::test::ScopedUiHeap Heap;
        void* Object = GAllocator->Malloc(64, "Object");
        ASSERT_NE(Object, nullptr);
        GAllocator->Free(Object);
        EXPECT_EQ(Heap.LiveBlocks(), 0u);
    }
    GAllocator = Saved;
}
} // namespace
