// The scene memory stack: aligned bump allocation, chunk requests and
// release to a render's mark with chunk reuse.
#include "engine/render/scene_memory_stack.h"

#include "core/tests/support/heap_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
class SceneMemory : public EngineHeapTest
{
protected:
    void SetUp() override
    {
        EngineHeapTest::SetUp();
        SceneMemoryStack::Construct();
    }
    void TearDown() override
    {
        GSceneMemoryStack.ReleaseChunksTo(nullptr);
        SceneMemoryStack::Destruct(&GSceneMemoryStack, 0);
        EngineHeapTest::TearDown();
    }
    // Chunks of these data sizes on the unused list, the first one at its head.
    static void MakeUnusedChunks(s32 First, s32 Second)
    {
        FMemoryStack Makers[2];
        Makers[0].Init(Second + 12);
        Makers[1].Init(First + 12);
        for (FMemoryStack& Maker : Makers)
            Maker.PushBytes(1, 1);
        ASSERT_EQ(Makers[0].TopChunk->DataSize, Second);
        ASSERT_EQ(Makers[1].TopChunk->DataSize, First);
        for (FMemoryStack& Maker : Makers)
            Maker.ReleaseChunksTo(nullptr);
    }
};

TEST_F(SceneMemory, AllocationsAreAlignedAndAskForNPlusSixteen)
{
    EXPECT_EQ(GSceneMemoryStack.DefaultChunkSize, 32768);
    // First fit: a request of 272 would take the 280-byte chunk, one of 288 cannot.
    MakeUnusedChunks(280, 288);
    u8* P = SceneMemoryStack::Allocate(272);
    ASSERT_NE(GSceneMemoryStack.TopChunk, nullptr);
    EXPECT_EQ(GSceneMemoryStack.TopChunk->DataSize, 288);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % 16, 0u);
    EXPECT_EQ(GSceneMemoryStack.Top, P + 272);

    u8* Q = SceneMemoryStack::Allocate(17);
    EXPECT_EQ(GSceneMemoryStack.TopChunk->DataSize, 280)
        << "no room left: the waiting 280-byte chunk fits 17 + 16";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Q) % 16, 0u);
    u8* R = SceneMemoryStack::Allocate(5);
    EXPECT_EQ(R, Q + 32) << "rounded up to 16 within the chunk";
}

TEST_F(SceneMemory, FramesReleaseToTheirMarkAndReuseTheChunks)
{
    SceneMemoryStack::Allocate(64);
    FMemChunk* const Base = GSceneMemoryStack.TopChunk;
    u8* const BaseTop = GSceneMemoryStack.Top;

    // A frame that fits: the release only restores Top.
    {
        FSceneMemoryMark Mark(GSceneMemoryStack);
        SceneMemoryStack::Allocate(1000);
        Mark.Pop();
    }
    EXPECT_EQ(GSceneMemoryStack.TopChunk, Base);
    EXPECT_EQ(GSceneMemoryStack.Top, BaseTop);

    // Two equal frames that need more chunks use the same ones.
    std::vector<FMemChunk*> Used[2];
    for (std::vector<FMemChunk*>& Frame : Used)
    {
        FSceneMemoryMark Mark(GSceneMemoryStack);
        for (s32 I = 0; I < 5; ++I)
        {
            SceneMemoryStack::Allocate(20000);
            Frame.push_back(GSceneMemoryStack.TopChunk);
        }
        Mark.Pop();
        EXPECT_EQ(GSceneMemoryStack.TopChunk, Base);
        EXPECT_EQ(GSceneMemoryStack.Top, BaseTop);
    }
    std::sort(Used[0].begin(), Used[0].end());
    std::sort(Used[1].begin(), Used[1].end());
    EXPECT_EQ(Used[0], Used[1]);
    EXPECT_NE(GUnusedMemChunks, nullptr) << "released chunks wait for reuse";
}
} // namespace
