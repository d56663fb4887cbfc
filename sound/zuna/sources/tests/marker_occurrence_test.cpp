/*
 * Checks that a marker occurrence keeps its own copy of its name through construction, copying,
 * renaming and queueing, and gives that memory back when it is destroyed.
 */
#include "sound/zuna/base/containers.h"
#include "sound/zuna/sources/snd_marker_occurrence.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

namespace
{
using MarkerOccurrence = SoundTest;

TEST_F(MarkerOccurrence, OwnsACopyOfItsName)
{
    // The pool level before any element exists; the inner scope ends before it is compared again.
    const s32 lFreeBlocks = SND_fn_lGetPoolTop();
    char szName[] = "Hit";
    {
        _SND_tdstWaveMarkerOccurence Element(42, szName);
        // Changing the caller's buffer must not reach the element.
        szName[0] = 'B';
        EXPECT_STREQ(Element.pName, "Hit");
        EXPECT_EQ(Element.lValue, 42);
        const _SND_tdstWaveMarkerOccurence Copy(Element);
        EXPECT_NE(Copy.pName, Element.pName);
        EXPECT_STREQ(Copy.pName, "Hit");
        EXPECT_EQ(Copy.lValue, 42);
        EXPECT_TRUE(Element.bSetName("A much longer marker name"));
        EXPECT_STREQ(Element.pName, "A much longer marker name");
        // A null name clears the old one, and copying such an element gives null again.
        EXPECT_TRUE(Element.bSetName(nullptr));
        EXPECT_EQ(Element.pName, nullptr);
        const _SND_tdstWaveMarkerOccurence Nameless(Element);
        EXPECT_EQ(Nameless.pName, nullptr);
    }
    // Every name went back to sound memory.
    EXPECT_EQ(SND_fn_lGetPoolTop(), lFreeBlocks);
    // The same balance must hold for an element that is itself created with new.
    _SND_tdstWaveMarkerOccurence* pElement = new _SND_tdstWaveMarkerOccurence(1, "End");
    delete pElement;
    EXPECT_EQ(SND_fn_lGetPoolTop(), lFreeBlocks);
    EXPECT_TRUE(Debug.Lines().empty());
}

TEST_F(MarkerOccurrence, QueuedByValue)
{
    ZunaVector<_SND_tdstWaveMarkerOccurence> Queue;
    // Each temporary dies after its PushBack, so the queued element has to hold a name of its own.
    for (s32 i = 0; i < 5; ++i)
        Queue.PushBack(_SND_tdstWaveMarkerOccurence(i, i % 2 ? "Odd" : "Even"));
    ASSERT_EQ(Queue.Size(), 5u);
    for (u32 i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Queue[i].lValue, s32(i));
        EXPECT_STREQ(Queue[i].pName, i % 2 ? "Odd" : "Even");
    }
}
} // namespace
