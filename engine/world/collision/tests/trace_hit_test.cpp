// Hit records on the memory stack: defaults, alignment, chunk changes and the
// order of a built list.
#include "engine/world/collision/trace_hit.h"

#include "core/memory/memory_stack.h"
#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace
{

// Exercises both PushTraceHit overloads on a real memory stack, plus the record's layout on its
// own. The fixture clears the global list of unused chunks before its stack starts. At the end it
// releases the stack's chunks and then frees the unused ones, all while the base fixture's heap is
// still set up.
class TraceHitTest : public EngineHeapTest
{
protected:
    void SetUp() override
    {
        EngineHeapTest::SetUp();
        GUnusedMemChunks = nullptr;
        Stack.Init(256);
    }
    void TearDown() override
    {
        Stack.ReleaseChunksTo(nullptr);
        FMemoryStack::FreeUnusedChunks();
        EngineHeapTest::TearDown();
    }
    static bool Aligned16(const void* P) { return (reinterpret_cast<uintptr_t>(P) & 15) == 0; }
    FMemoryStack Stack;
};

// With 8-byte pointers and 16-byte vectors the fields fill the record without padding: 16 bytes of
// links, 32 of vectors, 32 for the rest.
TEST(TraceHitLayout, EightyBytesWithQuadAlignedVectors)
{
    EXPECT_EQ(sizeof(FTraceHit), 80u);
    EXPECT_EQ(alignof(FTraceHit), 16u);
    EXPECT_EQ(offsetof(FTraceHit, Location) % 16, 0u);
    EXPECT_EQ(offsetof(FTraceHit, Normal) % 16, 0u);
    EXPECT_LT(offsetof(FTraceHit, Location), offsetof(FTraceHit, Normal));
    EXPECT_LT(offsetof(FTraceHit, Primitive), offsetof(FTraceHit, Time));
    EXPECT_LT(offsetof(FTraceHit, Bone), offsetof(FTraceHit, PassThrough));
}

TEST_F(TraceHitTest, ANewRecordHoldsTheDefaultsAndLeadsTheList)
{
    Stack.PushBytes(3, 1); // leaves the top off a 16-byte boundary
    FTraceHit* Head = PushTraceHit(Stack, nullptr);
    ASSERT_TRUE(Aligned16(Head));
    EXPECT_EQ(Head->Next, nullptr);
    EXPECT_EQ(Head->Actor, nullptr);
    EXPECT_EQ(Head->Location.X, 0.f);
    EXPECT_EQ(Head->Location.Y, 0.f);
    EXPECT_EQ(Head->Location.Z, 0.f);
    EXPECT_EQ(Head->Normal.Z, 0.f);
    EXPECT_EQ(Head->Primitive, nullptr);
    EXPECT_EQ(Head->Time, 1.0f);
    EXPECT_EQ(Head->Item, -1);
    EXPECT_EQ(Head->Material, nullptr);
    EXPECT_EQ(Head->Bone, 0u);
    EXPECT_EQ(Head->PassThrough, 0);
}

TEST_F(TraceHitTest, AFilledRecordIsCopiedWholeAndListsComeOutReversed)
{
    FTraceHit* Head = nullptr;
    for (int I = 0; I < 3; ++I)
    {
        FTraceHit Filled;
        // No record lives at this address, so a copy that kept it would send the walk below into
        // invalid memory.
        Filled.Next = reinterpret_cast<FTraceHit*>(uintptr_t(0x10)); // replaced by the link
        // Quarters are exact in binary, so the copies can be compared with plain equality.
        Filled.Time = 0.25f * float(I);
        Filled.Item = 7 + I;
        Filled.Bone = 3;
        Filled.PassThrough = I & 1;
        Filled.Normal = FVector{0, 0, 1, 0};
        Head = PushTraceHit(Stack, Head, Filled);
    }
    // The walk should meet items 9, 8 and 7 while Expected runs 2, 1, 0. Ending at -1 proves there
    // were exactly three records, and the ASSERT_GE stops a list that is too long or circular.
    int Expected = 2;
    for (FTraceHit* Hit = Head; Hit; Hit = Hit->Next, --Expected)
    {
        ASSERT_GE(Expected, 0);
        EXPECT_EQ(Hit->Item, 7 + Expected);
        EXPECT_EQ(Hit->Time, 0.25f * float(Expected));
        EXPECT_EQ(Hit->Bone, 3u);
        EXPECT_EQ(Hit->PassThrough, Expected & 1);
        EXPECT_EQ(Hit->Normal.Z, 1.f);
    }
    EXPECT_EQ(Expected, -1);
}

TEST_F(TraceHitTest, ARecordThatPassesTheChunkEndStartsAlignedInANewChunk)
{
    // Leave fewer than 80 bytes in the chunk after rounding.
    Stack.PushBytes(1, 1);
    // Leaves 70 bytes free. A record needs 80, so it cannot fit whatever the rounding adds.
    Stack.PushBytes(s32(Stack.End - Stack.Top) - 70, 1);
    FMemChunk* Before = Stack.TopChunk;
    FTraceHit* Hit = PushTraceHit(Stack, nullptr);
    EXPECT_NE(Stack.TopChunk, Before);
    EXPECT_TRUE(Aligned16(Hit));
    // 96 covers the 80-byte record plus up to 15 bytes of rounding, wherever the chunk's data
    // begins.
    EXPECT_GE(Stack.TopChunk->DataSize, 96);
    EXPECT_GE(reinterpret_cast<u8*>(Hit), Stack.TopChunk->Data());
    EXPECT_LE(reinterpret_cast<u8*>(Hit + 1), Stack.End);
    EXPECT_EQ(Hit->Time, 1.0f);
}

} // namespace
