/*
 * Exercises the sound engine's vector, red-black map and set, range search and linked list.
 * Contents are compared with known values or with a standard map given the same operations, and
 * the tree's links and colours are checked directly. Lifetimes are watched through a counting
 * element type and through the small-block pool, whose top index is 511 when every block is back.
 * Failed container checks surface as exceptions, with their text in the fixture's debug capture.
 */
#include "sound/zuna/base/containers.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using SoundContainers = SoundTest;

// The tests search for this as part of the captured text, so lines printed around it do not
// matter.
const char* const kContainerCheck =
    "SOUND ASSERT FAILED: assert(cond)\nPossible cause: unknown cause; contact Dev Sound Team; thanks you "
    "for your "
    "cooperation.\nLOCATION: rk/sound/zuna/private/engine/common/src/ObjectManagerBase:265\n";

// Counts live instances, so tests see every construction matched.
struct Counted
{
    static inline s32 Live = 0;
    void* Pointer; // makes the type 8-byte aligned
    u32 Value;
    // Pointer holds the object's own address, so an element relocated by a plain byte copy would
    // still carry the old one.
    Counted(u32 V = 0) : Pointer(this), Value(V) { ++Live; }
    Counted(const Counted& O) : Pointer(this), Value(O.Value) { ++Live; }
    ~Counted() { --Live; }
};

TEST_F(SoundContainers, VectorGrowsByHalfWithTheCapacityInItsCookie)
{
    ZunaVector<u32> Vector;
    EXPECT_EQ(Vector.Capacity(), 0u);
    EXPECT_EQ(Vector.Begin(), nullptr);
    std::vector<u32> Capacities;
    for (u32 i = 0; i < 6; ++i)
    {
        Vector.PushBack(i * 10);
        Capacities.push_back(Vector.Capacity());
        EXPECT_EQ(Vector.Cookie(), Vector.Capacity());
    }
    // Half is rounded down, but the result must hold the new element: 1 + 0 would not, so 1
    // becomes 2. Then 2 gives 3, 3 gives 4 and 4 gives 6, which also takes the sixth push.
    EXPECT_EQ(Capacities, (std::vector<u32>{1, 2, 3, 4, 6, 6}));
    for (u32 i = 6; i < 8; ++i)
        Vector.PushBack(i * 10);
    // The seventh push finds 6 full and grows to 6 + 3 = 9; the eighth fits.
    EXPECT_EQ(Vector.Capacity(), 9u);
    EXPECT_EQ(Vector.Cookie(), 9u);
    for (s32 i = 0; i < 8; ++i)
        EXPECT_EQ(Vector[i], u32(i) * 10);
    EXPECT_EQ(Vector.End() - Vector.Begin(), 8);
    // A one-word element array takes capacity x 4 bytes behind the cookie.
    ZunaVector<u32> One;
    One.PushBack(7);
    EXPECT_EQ(One.Cookie(), 1u);
}

TEST_F(SoundContainers, VectorIndexChecksReportTheContainerCheck)
{
    ZunaVector<u32> Vector;
    EXPECT_THROW(Vector[0], FFatalCheckFailed);
    EXPECT_NE(Debug.Text().find(kContainerCheck), std::string::npos);
    Vector.PushBack(1);
    // Emptying the capture makes the next match prove that the negative index reported, not the
    // earlier access to the empty vector.
    Debug.Clear();
    EXPECT_THROW(Vector[-1], FFatalCheckFailed);
    EXPECT_NE(Debug.Text().find(kContainerCheck), std::string::npos);
    // With one element, -1 and 1 are the nearest indexes outside the range on either side.
    EXPECT_THROW(Vector[1], FFatalCheckFailed);
    EXPECT_EQ(Vector[0], 1u);
}

TEST_F(SoundContainers, VectorOfObjectsCopiesReservesAndDestroys)
{
    {
        ZunaVector<Counted> Vector;
        for (u32 i = 0; i < 5; ++i)
            Vector.PushBack(Counted(i));
        // The cookie lies in front of the elements and must not push them off their 8-byte
        // alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(Vector.Begin()) % alignof(Counted), 0u);
        // The temporaries given to PushBack are gone by now, so the five live instances are the
        // vector's own elements.
        EXPECT_EQ(Counted::Live, 5);
        // Pushing an element of the vector itself while it grows.
        Vector.PushBack(Vector[4]);
        EXPECT_EQ(Vector[5].Value, 4u);
        Vector.PopBack();

        ZunaVector<Counted> Copy;
        Copy.PushBack(Counted(99));
        // The target already holds 99, which the assignment has to destroy; a leftover would show
        // in the live count at the end.
        Copy = Vector;
        EXPECT_EQ(Copy.Capacity(), Vector.Capacity());
        EXPECT_EQ(Copy.Size(), 5u);
        EXPECT_EQ(Copy[4].Value, 4u);
        // Self-assignment must not destroy the elements it is about to copy.
        Copy = Copy;
        EXPECT_EQ(Copy.Size(), 5u);

        // A gap of two at position 1; the caller fills it.
        Vector.Reserve(7, 1, true);
        // The capacity is exactly the 7 asked for, whereas growth by half from 6 gives 9.
        EXPECT_EQ(Vector.Capacity(), 7u);
        ::new (&Vector.Begin()[1]) Counted(100);
        ::new (&Vector.Begin()[2]) Counted(101);
        // The size is raised only once both gap slots hold constructed objects, because the vector
        // will destroy every element it counts: 5 + 2 = 7.
        Vector.SetSize(7);
        const u32 Expected[] = {0, 100, 101, 1, 2, 3, 4};
        for (s32 i = 0; i < 7; ++i)
            EXPECT_EQ(Vector[i].Value, Expected[i]) << i;
        // The old element 1 moved two places up; its self pointer matches only if it was copy
        // constructed there.
        EXPECT_EQ(Vector[3].Pointer, &Vector[3]);
        // Room enough and the gap at the end: nothing moves.
        Counted* Before = Vector.Begin();
        Vector.Reserve(7, 7, false);
        EXPECT_EQ(Vector.Begin(), Before);
    }
    // The scope has closed, so each construction, including the two made in place, must have met
    // its destructor.
    EXPECT_EQ(Counted::Live, 0);
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);
}

// Checks the red-black rules and the header of a tree; returns the black height.
template <typename Tree> s32 BlackHeight(const Nexo::SacRBNodeBase* N, const Nexo::SacRBNodeBase* Parent)
{
    // A missing child counts as a black leaf, which gives every path a height of at least 1.
    if (!N) return 1;
    EXPECT_EQ(N->pParent, Parent);
    // A red node may not have a red child; missing children count as black.
    if (N->ulColour == Nexo::C_ulRed)
    {
        EXPECT_TRUE(!N->pLeft || N->pLeft->ulColour == Nexo::C_ulBlack);
        EXPECT_TRUE(!N->pRight || N->pRight->ulColour == Nexo::C_ulBlack);
    }
    const s32 Left = BlackHeight<Tree>(N->pLeft, N);
    EXPECT_EQ(Left, BlackHeight<Tree>(N->pRight, N));
    // Both sides must agree, so the left height stands for the node. A black root with two red
    // leaves gets 1 from each leaf and answers 2.
    return Left + (N->ulColour == Nexo::C_ulBlack ? 1 : 0);
}

// In an empty tree the outer links lead back to the header and the root is null. After a Clear,
// this catches links still naming freed nodes.
template <typename Tree> void ExpectEmptyHeader(const Tree& T)
{
    EXPECT_EQ(T.Leftmost(), T.HeaderNode());
    EXPECT_EQ(T.Rightmost(), T.HeaderNode());
    EXPECT_EQ(T.Root(), nullptr);
    EXPECT_EQ(T.Count(), 0u);
}

TEST_F(SoundContainers, MapMatchesAnOrderedMapThroughInsertsAndErases)
{
    ZunaMap<u32, u32> Map;
    std::map<u32, u32> Reference;
    // The fixed seed repeats the same sequence of operations in each run, so a failure can be
    // reproduced.
    std::mt19937 Random(7);
    for (u32 Step = 0; Step < 3000; ++Step)
    {
        // The low part stays within 0 to 499, so 3000 steps often meet keys already present. About
        // a quarter get the top bit, which would sort first if keys were compared as signed.
        const u32 Key = Random() % 500 | (Random() % 4 == 0 ? 0x80000000u : 0);
        if (Random() % 3 == 0)
        {
            Map.Erase(Key);
            Reference.erase(Key);
        }
        else
        {
            auto Result = Map.InsertUnique({Key, Step});
            auto Expected = Reference.insert({Key, Step});
            EXPECT_EQ(Result.second, Expected.second);
            // Step differs on every insert, so a duplicate that overwrote the stored value would
            // be noticed here.
            EXPECT_EQ(Result.first->Second, Expected.first->second);
        }
    }
    ASSERT_EQ(Map.Count(), Reference.size());
    // The returned height is not needed; the expectations inside the walk do the checking.
    BlackHeight<decltype(Map)>(Map.Root(), Map.HeaderNode());
    EXPECT_EQ(Map.Root()->ulColour, Nexo::C_ulBlack);
    auto It = Map.Begin();
    for (const auto& [Key, Value] : Reference)
    {
        ASSERT_FALSE(It == Map.End());
        EXPECT_EQ(It->First, Key);
        EXPECT_EQ(It->Second, Value);
        ++It;
    }
    EXPECT_TRUE(It == Map.End());
    // Stepping back from the end must reach the largest key.
    auto Last = Map.End();
    --Last;
    EXPECT_EQ(Last->First, Reference.rbegin()->first);
    EXPECT_EQ(Map.LowerBound(250)->First, Reference.lower_bound(250)->first);
    Map.Clear();
    ExpectEmptyHeader(Map);
}

TEST_F(SoundContainers, InsertUniqueKeepsTheExistingNodeAndKeysAreUnsigned)
{
    ZunaMap<u32, u32> Map;
    auto First = Map.InsertUnique({0x80000000u, 1});
    Map.InsertUnique({1, 2});
    auto Again = Map.InsertUnique({0x80000000u, 3});
    EXPECT_TRUE(First.second);
    EXPECT_FALSE(Again.second);
    EXPECT_TRUE(Again.first == First.first);
    EXPECT_EQ(Again.first->Second, 1u);
    EXPECT_EQ(Map.Count(), 2u);
    // As a signed number 0x80000000 would come before 1.
    EXPECT_EQ(Map.Begin()->First, 1u);
    EXPECT_TRUE(Map.Erase(5) == Map.End());
    EXPECT_EQ(Map.Count(), 2u);
    // Erasing answers the node after the erased one; the absent key 5 above answered the end.
    EXPECT_TRUE(Map.Erase(1) == Map.Find(0x80000000u));
    EXPECT_TRUE(Map.Find(1) == Map.End());
    // An absent key starts at zero, so two additions of 5 give 10.
    Map[7] += 5;
    Map[7] += 5;
    EXPECT_EQ(Map[7], 10u);
    // A default-made iterator names no node, and reading through it must fail the check.
    Nexo::SacRBIterator<u32, ZunaNexoContainerInterface> Null;
    EXPECT_THROW(*Null, FFatalCheckFailed);
}

TEST_F(SoundContainers, ClearedAndDestroyedTreesAreEmpty)
{
    for (u32 Count : {0u, 1u, 100u})
    {
        ZunaSet<void*>* Set = new ZunaSet<void*>();
        for (u32 i = 0; i < Count; ++i)
            Set->InsertUnique(reinterpret_cast<void*>(uintptr_t(0x1000 + 8 * i)));
        EXPECT_EQ(Set->Count(), Count);
        Set->Clear();
        ExpectEmptyHeader(*Set);
        // Refilling proves that a cleared header is usable again and leaves the destructor a tree
        // with nodes to free.
        for (u32 i = 0; i < Count; ++i)
            Set->InsertUnique(reinterpret_cast<void*>(uintptr_t(0x1000 + 8 * i)));
        delete Set;
    }
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);
}

TEST_F(SoundContainers, FindScansARange)
{
    u32 Values[] = {4, 8, 15, 16};
    EXPECT_EQ(Nexo::Find(Values, Values + 4, 15u), Values + 2);
    // A value that is not found answers the end of the range.
    EXPECT_EQ(Nexo::Find(Values, Values + 4, 23u), Values + 4);
}

TEST_F(SoundContainers, ListPushPopEraseFindAndSteps)
{
    SndList<u32> List;
    List.PushBack(2);
    List.PushFront(1);
    List.PushBack(3);
    List.PushBack(2);
    EXPECT_EQ(List.Count(), 4);
    EXPECT_EQ(List.Nth(0)->Value, 1u);
    EXPECT_EQ(List.Nth(3)->Value, 2u);
    EXPECT_EQ(List.Nth(4), nullptr);
    auto* FirstTwo = List.Find(2);
    EXPECT_EQ(FirstTwo, List.Nth(1));
    // The search starts behind the given node; otherwise it would find the same node again.
    EXPECT_EQ(List.Find(2, FirstTwo), List.Nth(3));
    EXPECT_EQ(List.Find(9), nullptr);

    // Removes the 3 from 1, 2, 3, 2, so both neighbours must be joined in each direction.
    List.Erase(List.Nth(2));
    std::vector<u32> Forward, Backward;
    // The step itself advances It and answers the value of the node it leaves, so the loop has no
    // increment.
    for (auto* It = List.Head(); It;)
        Forward.push_back(*SndList<u32>::StepForward(It));
    for (auto* It = List.Tail(); It;)
        Backward.push_back(*SndList<u32>::StepBackward(It));
    EXPECT_EQ(Forward, (std::vector<u32>{1, 2, 2}));
    EXPECT_EQ(Backward, (std::vector<u32>{2, 2, 1}));

    // The pops leave 1, 2, then 2, then nothing; the last one must clear both ends.
    EXPECT_EQ(List.PopBack(), 2u);
    EXPECT_EQ(List.PopFront(), 1u);
    EXPECT_EQ(List.PopBack(), 2u);
    EXPECT_EQ(List.Head(), nullptr);
    EXPECT_EQ(List.Tail(), nullptr);
    EXPECT_EQ(List.Count(), 0);
    // With native links a one-word node is 24 bytes: a heap block.
    List.PushBack(5);
    List.PushBack(6);
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Head(), nullptr);
}
} // namespace
