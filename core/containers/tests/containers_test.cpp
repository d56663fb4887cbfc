/*
 * Checks the string, array and map containers and two text helpers by comparing their contents,
 * capacities and storage choices with worked values. The container tests share a fixture that puts
 * a counting heap in GAllocator and relinks the string-buffer pool before the body runs. After the
 * body it requires that no heap block is live and that the pool is full again, so each of these
 * tests is a leak test as well. The heap also records the last size and tag it was asked for,
 * which the array tests read to see the exact request. The text helper tests use static storage
 * and plain strings, and run without the fixture.
 */
#include "core/containers/containers.h"
#include "core/base/launcher_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FString's own
// namespace, outside the unnamed one below. The quotes make an empty string visible in a failure
// message.
void PrintTo(const FString& S, std::ostream* Out)
{
    *Out << '"' << *S << '"';
}

namespace
{
// A heap over the C library that counts live blocks and remembers the last
// reallocation, so tests see leaks, frees, sizes and tags.
class FCountingHeap final : public FAllocator
{
public:
    // Signed, so a surplus free drives it below zero and also fails the check for zero in
    // TearDown.
    s32 Live = 0;
    // Bytes asked for by the last Realloc; a direct Malloc leaves it alone.
    u32 LastSize = 0;
    // Keeps the caller's pointer, not a copy, so a tag must outlive the test's reading of it, as a
    // literal does.
    const char* LastTag = nullptr;

    void* Malloc(u32 Size, const char* Tag) override
    {
        LastTag = Tag;
        // A null result must not be counted: Free ignores null, so Live would never come back
        // down.
        if (Size == 0) return nullptr;
        Live++;
        return std::malloc(Size);
    }
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override
    {
        LastSize = Size;
        LastTag = Tag;
        // A null block is a new one and is counted in Malloc. Resizing an existing block replaces
        // one with one, so Live stays as it is.
        if (!Ptr) return Malloc(Size, Tag);
        // Size 0 means free. It is handled here because the C library leaves the result of realloc
        // with size 0 to the implementation.
        if (Size == 0)
        {
            Free(Ptr);
            return nullptr;
        }
        return std::realloc(Ptr, Size);
    }
    void Free(void* Ptr) override
    {
        if (Ptr)
        {
            Live--;
            std::free(Ptr);
        }
    }
};
// Shared by the whole run: SetUp clears Live, while LastSize and LastTag carry over, so a test
// reads them only after its own allocation.
FCountingHeap GCountingHeap;

// Every test runs on the counting heap with a fresh string-buffer pool, and
// must hand back every block and every pool buffer.
class Containers : public testing::Test
{
protected:
    void SetUp() override
    {
        Saved = GAllocator;
        GAllocator = &GCountingHeap;
        GCountingHeap.Live = 0;
        // Array growth depends on this flag (see BigArraysGetSpareRoomOnReallocation), so each
        // test starts from the same value.
        GMainLoopRunning = 0;
        InitStringBufferPool();
    }
    // Runs after the test body's locals are destroyed, so whatever is still counted here has
    // really been left behind. The previous allocator goes back only after the checks.
    void TearDown() override
    {
        EXPECT_EQ(GCountingHeap.Live, 0) << "heap blocks leaked";
        EXPECT_EQ(CountFreeStringBuffers(), kStringBufferCount) << "pool buffers not returned";
        GAllocator = Saved;
        GMainLoopRunning = 0;
    }
    FAllocator* Saved = nullptr;
};

// The flag has to be set before the assignment, because storage is chosen when the text arrives.
// Returning the string hands over its pool buffer along with the text.
FString Pooled(const std::string& Text)
{
    FString S;
    S.Flags = SF_TryPool;
    S = Text.c_str();
    return S;
}
// Tests where the text lies now; SF_TryPool only says that it may borrow.
bool InPool(const FString& S)
{
    return (S.Flags & SF_PoolBuffer) != 0;
}

TEST_F(Containers, EmptyTextHasNoCountAndNeverANullText)
{
    FString Default, FromNull(nullptr), FromEmpty("");
    for (const FString* S : {&Default, &FromNull, &FromEmpty})
    {
        EXPECT_EQ(S->Num(), 0);
        EXPECT_STREQ(**S, "");
    }
    FString S("hello");
    EXPECT_EQ(S.Num(), 6);
    // Assigning empty text sets the count to 0 but keeps the 6 bytes that "hello" needed, so "hi"
    // with its 3 bytes fits without a new allocation.
    S = "";
    EXPECT_EQ(S.Num(), 0);
    EXPECT_EQ(S.Max(), 6) << "emptying by assignment keeps the storage";
    EXPECT_STREQ(*S, "");
    S = "hi";
    EXPECT_EQ(S.Max(), 6);
    EXPECT_EQ(S, "hi");
}

TEST_F(Containers, PoolBufferOnlyForTextsThatFitAndHeapBeyond)
{
    // The terminator counts towards the fit: 255 characters need 256 bytes and just fill a buffer,
    // while 256 need 257 and go to the heap at exactly that size.
    struct
    {
        size_t Length;
        bool Pool;
    } Cases[] = {{1, true}, {255, true}, {256, false}, {300, false}};
    for (auto& C : Cases)
    {
        FString S = Pooled(std::string(C.Length, 'x'));
        EXPECT_EQ(InPool(S), C.Pool) << C.Length;
        EXPECT_EQ(S.Max(), C.Pool ? 256 : s32(C.Length) + 1) << C.Length;
        EXPECT_EQ(S.Len(), s32(C.Length));
    }

    FString S = Pooled(std::string(255, 'a'));
    ASSERT_TRUE(InPool(S));
    std::string Long(300, 'b');
    S = Long.c_str();
    EXPECT_FALSE(InPool(S));
    EXPECT_EQ(CountFreeStringBuffers(), kStringBufferCount) << "buffer went back";
    EXPECT_EQ(S.Max(), 301);
    EXPECT_EQ(std::string(*S), Long);
}

TEST_F(Containers, AppendKeepsEveryCharacterAcrossStorageMoves)
{
    // Pool buffer outgrown: text moves to the heap, buffer returns.
    std::string A(200, 'a'), B(100, 'b');
    FString S = Pooled(A);
    S += B.c_str();
    EXPECT_EQ(std::string(*S), A + B);
    EXPECT_FALSE(InPool(S));
    EXPECT_EQ(CountFreeStringBuffers(), kStringBufferCount);

    // A heap string that may borrow moves into a pool buffer when it fits.
    FString H("abc");
    H.Flags = SF_TryPool;
    H += "def";
    EXPECT_TRUE(InPool(H));
    EXPECT_EQ(H, "abcdef");

    // Plain heap growth leaves 8 spare characters.
    FString P("abc");
    P += "de";
    EXPECT_EQ(P, "abcde");
    // Five characters and the terminator make 6, plus the 8 spare, 14 in all.
    EXPECT_EQ(P.Max(), 6 + 8);
    P += "";
    EXPECT_EQ(P.Num(), 6);

    // Appending a string to itself, with and without reallocation.
    FString Self("xyz");
    // The source is the string's own text. Doubling "xyz" needs 7 bytes and moves the storage, so
    // the source must not be lost before it is copied.
    Self += Self;
    EXPECT_EQ(Self, "xyzxyz");
    // Now 10 bytes are needed and the previous growth left 7 + 8 = 15, so nothing moves; instead
    // the copy overwrites the terminator that ends its own source.
    Self += *Self + 3;
    EXPECT_EQ(Self, "xyzxyzxyz");
    // The doubled text needs 401 bytes, so the source lies in the very pool buffer that the append
    // gives up.
    FString PoolSelf = Pooled(std::string(200, 'q'));
    PoolSelf += PoolSelf;
    EXPECT_EQ(std::string(*PoolSelf), std::string(400, 'q'));
}

TEST_F(Containers, ConcatenationLeavesNoBorrowedBuffer)
{
    FString A("ab"), B("cd");
    FString C = A + B;
    EXPECT_EQ(C, "abcd");
    // The result carries neither the permission to borrow nor a buffer, so a long-lived sum cannot
    // hold one of the 50 buffers.
    EXPECT_EQ(C.Flags, 0);
    EXPECT_EQ(C.Max(), 5);
    EXPECT_EQ(FString() + "x", "x");
    EXPECT_EQ(A + FString(), "ab");
    EXPECT_EQ(CountFreeStringBuffers(), kStringBufferCount);
}

TEST_F(Containers, PrintfBorrowsAndIsBounded)
{
    FString S = FString::Printf("%s-%d", "n", 42);
    EXPECT_EQ(S, "n-42");
    EXPECT_TRUE(InPool(S));
    std::string Huge(5000, 'z');
    FString Cut = FString::Printf("%s", Huge.c_str());
    EXPECT_EQ(Cut.Len(), 4095);
    EXPECT_FALSE(InPool(Cut));
}

TEST_F(Containers, FiftyFirstBorrowerUsesTheHeap)
{
    TArray<FString> Strings;
    // Runs to kStringBufferCount inclusive, making 51 strings, "s0" to "s50"; the last finds the
    // pool exhausted.
    for (s32 i = 0; i <= kStringBufferCount; i++)
        Strings.AddItem(FString::Printf("s%d", i));
    for (s32 i = 0; i < kStringBufferCount; i++)
        EXPECT_TRUE(InPool(Strings[i])) << i;
    EXPECT_FALSE(InPool(Strings[kStringBufferCount]));
    EXPECT_EQ(Strings[kStringBufferCount], "s50");
    EXPECT_EQ(CountFreeStringBuffers(), 0);
    // Destroying "s3" returns its buffer, and the later strings move down one place with theirs.
    Strings.Remove(3);
    EXPECT_EQ(CountFreeStringBuffers(), 1);
    EXPECT_EQ(Strings[3], "s4");
}

TEST_F(Containers, MidClampsToTheText)
{
    const FString S("hello");
    // Start 3 with Count 100 ends at 103, clamped to 5, giving "lo". Start -1 taken as unsigned
    // lies far past the end and gives nothing; Start 2 with Count -1 ends at 1, before its start,
    // and is empty too.
    struct
    {
        s32 Start, Count;
        const char* Expected;
    } Cases[] = {{0, 5, "hello"}, {1, 3, "ell"}, {3, 100, "lo"}, {10, 2, ""},
                 {2, 0, ""},      {-1, 3, ""},   {2, -1, ""},    {0, 0x7fffffff, "hello"}};
    for (auto& C : Cases)
    {
        FString M = S.Mid(C.Start, C.Count);
        EXPECT_EQ(M, C.Expected) << C.Start << "," << C.Count;
        EXPECT_EQ(M.Num(), C.Expected[0] ? s32(strlen(C.Expected)) + 1 : 0);
    }
}

TEST_F(Containers, SplitFromStartFromEndAndMissing)
{
    const FString S("a=b=c");
    // The whole separator is dropped: the last "b=" in "a=b=c" starts at 2, leaving "a=" and "c".
    // The "#" rows expect the preset "L" and "R", showing that a failed split writes neither
    // output.
    struct
    {
        const char* Separator;
        bool FromEnd, Found;
        const char *Left, *Right;
    } Cases[] = {{"=", false, true, "a", "b=c"},
                 {"=", true, true, "a=b", "c"},
                 {"b=", true, true, "a=", "c"},
                 {"#", false, false, "L", "R"},
                 {"#", true, false, "L", "R"}};
    for (auto& C : Cases)
    {
        FString Left("L"), Right("R");
        EXPECT_EQ(S.Split(C.Separator, &Left, &Right, C.FromEnd), C.Found) << C.Separator;
        EXPECT_EQ(Left, C.Left);
        EXPECT_EQ(Right, C.Right);
    }
    // Outputs may be left out, or be the string itself.
    FString Self("key=value");
    EXPECT_TRUE(Self.Split("=", nullptr, &Self));
    EXPECT_EQ(Self, "value");
}

TEST_F(Containers, RemoveKeepsOrShrinksCapacity)
{
    // Max, Num, removed count, element size -> capacity after.
    struct
    {
        s32 Max, Num, Count, Size, ExpectedMax;
    } Cases[] = {
        {108, 100, 1, 4, 108},     // little spare
        {108, 100, 43, 4, 108},    // 51 spare, still under 65
        {108, 100, 60, 4, 40},     // 68 spare: shrink
        {300, 300, 100, 4, 300},   // two thirds full, 400 spare bytes
        {300, 300, 100, 256, 200}, // two thirds full but 25600 spare bytes
        {100, 10, 10, 4, 0},       // all gone: freed
    };
    for (auto& C : Cases)
    {
        FArray A;
        // Max is set by hand and Realloc then allocates to match, so a case can start from any
        // capacity. The elements stay unset, since only the capacity is checked.
        A.Max = C.Max;
        A.Realloc(C.Size);
        A.Num = C.Num;
        A.Remove(0, C.Count, C.Size);
        EXPECT_EQ(A.Max, C.ExpectedMax) << C.Max << "/" << C.Num << "-" << C.Count << "x" << C.Size;
        EXPECT_EQ(A.Data == nullptr, C.ExpectedMax == 0);
        // Realloc with Max 0 gives the block back, which the live count in TearDown needs.
        A.Max = 0;
        A.Realloc(C.Size);
    }

    TArray<s32> T;
    for (s32 i = 0; i < 100; i++)
        T.AddItem(i);
    EXPECT_EQ(T.Max(), 108);
    T.Remove(10);
    EXPECT_EQ(T.Max(), 108);
    EXPECT_EQ(T.Num(), 99);
    EXPECT_EQ(T[10], 11);
    T.Remove(0, T.Num());
    EXPECT_EQ(T.Max(), 0);
    EXPECT_EQ(T.GetData(), nullptr);
    EXPECT_EQ(GCountingHeap.Live, 0);
}

TEST_F(Containers, BigArraysGetSpareRoomOnReallocation)
{
    // A full array of 6000 grows to 7200 while the main loop runs and stays at 6000 when it does
    // not; a full one of 20000 gets 2000 spare even then.
    struct
    {
        s32 Running, Max, Num, ExpectedMax;
    } Cases[] = {
        {1, 6000, 6000, 7200}, {0, 6000, 6000, 6000}, {0, 20000, 20000, 22000},
        {1, 4999, 4999, 4999}, {1, 6000, 600, 6000}, // a tenth full: no spare
    };
    for (auto& C : Cases)
    {
        FArray A;
        A.Max = 1;
        A.Realloc(4); // the rule applies only to an array that has data
        GMainLoopRunning = C.Running;
        A.Max = C.Max;
        A.Num = C.Num;
        A.Realloc(4);
        EXPECT_EQ(A.Max, C.ExpectedMax) << C.Running << " " << C.Max << " " << C.Num;
        // The spare room is part of the request itself: 7200 elements of 4 bytes ask for 28800
        // bytes.
        EXPECT_EQ(GCountingHeap.LastSize, u32(C.ExpectedMax) * 4);
        EXPECT_STREQ(GCountingHeap.LastTag, "FArray");
        A.Max = 0;
        A.Realloc(4);
    }
}

TEST_F(Containers, TypedArrayOperationsOnStrings)
{
    TArray<FString> A;
    A.AddItem("one");
    A.AddItem("three");
    A.InsertItem(1, "two");
    A.Insert(0);
    EXPECT_EQ(A.Num(), 4);
    EXPECT_EQ(A[0], "");
    EXPECT_EQ(A[1], "one");
    EXPECT_EQ(A[2], "two");
    EXPECT_EQ(A.Last(), "three");

    // An element added from the array itself survives the reallocation.
    while (A.Num() < A.Max())
        A.AddItem("pad");
    A.AddItem(A[1]);
    EXPECT_EQ(A.Last(), "one");

    s32 Index;
    EXPECT_TRUE(A.FindItem("two", Index));
    EXPECT_EQ(Index, 2);
    EXPECT_FALSE(A.ContainsItem("four"));
    // Removes both copies of "one", at index 1 and at the end. The argument is itself an element
    // being removed, so the comparison must outlast the first removal.
    EXPECT_EQ(A.RemoveItem(A[1]), 2);
    EXPECT_FALSE(A.ContainsItem("one"));

    TArray<FString> Copy(A);
    Copy[0] = "changed";
    EXPECT_EQ(A[0], "");
    TArray<FString> Moved(std::move(Copy));
    EXPECT_EQ(Copy.Num(), 0);
    EXPECT_EQ(Moved[0], "changed");
    A = Moved;
    EXPECT_EQ(A[0], "changed");
    EXPECT_EQ(A.Max(), A.Num());

    // Empty with a number destroys the elements but keeps room for that many; without one it frees
    // the storage.
    A.Empty(20);
    EXPECT_EQ(A.Num(), 0);
    EXPECT_EQ(A.Max(), 20);
    A.Empty();
    EXPECT_EQ(A.GetData(), nullptr);

    TArray<s32> Z;
    Z.AddItem(7);
    Z.AddItem(9);
    Z.InsertZeroed(1, 2);
    Z.AddZeroed(1);
    s32 Expected[] = {7, 0, 0, 9, 0};
    // An assertion rather than an expectation, so the loop below cannot read past a short array.
    ASSERT_EQ(Z.Num(), 5);
    for (s32 i = 0; i < 5; i++)
        EXPECT_EQ(Z[i], Expected[i]);

    // No elements on an array without storage touch nothing (a sanitizer
    // build checks that no null storage is handed to the C library).
    TArray<s32> None;
    EXPECT_EQ(None.AddZeroed(0), 0);
    None.InsertZeroed(0, 0);
    EXPECT_EQ(None.Num(), 0);
    EXPECT_EQ(None.GetData(), nullptr);
}

TEST_F(Containers, SmallArrayHoldsExactlyItsElements)
{
    SArray<s32> S;
    for (s32 i = 0; i < 3; i++)
    {
        S.AddItem(i * 10);
        // Each add asks for the exact size, 4, 8, then 12 bytes, with none of the spare room
        // TArray keeps.
        EXPECT_EQ(GCountingHeap.LastSize, u32(i + 1) * 4);
        EXPECT_STREQ(GCountingHeap.LastTag, "SArray");
    }
    S.Remove(1);
    EXPECT_EQ(GCountingHeap.LastSize, 8u);
    EXPECT_EQ(S.Num(), 2);
    EXPECT_EQ(S[1], 20);
    SArray<s32> Copy(S);
    S.Empty();
    EXPECT_EQ(S.GetData(), nullptr);
    EXPECT_EQ(Copy[0], 0);
    EXPECT_EQ(Copy[1], 20);
}

TEST_F(Containers, MapSlotsDoubleAndLookupsSurviveRehash)
{
    TMap<u32, FString> M;
    EXPECT_EQ(M.HashCount, 8);
    // Two pairs for one key: the newer is found, before and after rehashing.
    M.Add(5, "old");
    M.Add(5, "new");
    EXPECT_EQ(*M.Find(5), "new");
    // The two pairs for key 5 count separately, so keys 100 to 121 bring the map to 24. The slots
    // double once the pairs exceed twice the slots plus 8: past 24 with 8 slots, past 40 with 16.
    for (u32 Key = 100; M.Num() < 24; Key++)
        M.Add(Key, FString::Printf("%u", Key));
    EXPECT_EQ(M.HashCount, 8);
    M.Add(1000, "25th");
    EXPECT_EQ(M.HashCount, 16);
    while (M.Num() < 40)
        M.Add(2000 + M.Num(), "x");
    EXPECT_EQ(M.HashCount, 16);
    M.Add(3000, "41st");
    EXPECT_EQ(M.HashCount, 32);

    EXPECT_EQ(*M.Find(5), "new");
    for (u32 Key = 100; Key < 122; Key++)
        EXPECT_EQ(*M.Find(Key), *FString::Printf("%u", Key));
    EXPECT_EQ(M.Find(99), nullptr);
    EXPECT_EQ(M.FindRef(99), "");

    // Set replaces the value of a key already present, so the count stays 41; Add would have made
    // a second pair.
    M.Set(1000, "replaced");
    EXPECT_EQ(M.Num(), 41);
    EXPECT_EQ(*M.Find(1000), "replaced");
    M.Set(4000, "added");
    EXPECT_EQ(M.Num(), 42);

    // Copies are deep, nested maps included.
    TMap<u32, TMap<u32, FString>> Outer;
    Outer.Add(1, TMap<u32, FString>())->Add(2, "inner");
    TMap<u32, TMap<u32, FString>> OuterCopy(Outer);
    *OuterCopy.Find(1)->Find(2) = "changed";
    EXPECT_EQ(*Outer.Find(1)->Find(2), "inner");
    TMap<u32, FString> Copy;
    Copy = M;
    M.Empty();
    EXPECT_EQ(M.HashCount, 8);
    EXPECT_EQ(M.Find(5), nullptr);
    EXPECT_EQ(Copy.HashCount, 32);
    EXPECT_EQ(*Copy.Find(5), "new");
    // Iteration visits both pairs of key 5, so the total is the full 42.
    s32 Pairs = 0;
    for (auto& Pair : Copy)
        Pairs += Copy.Find(Pair.Key) != nullptr;
    EXPECT_EQ(Pairs, 42);
}

TEST_F(Containers, PointerKeysHashTheirAddressWord)
{
    static s32 Objects[3];
    TMap<s32*, s32> M;
    for (s32 i = 0; i < 3; i++)
        M.Add(&Objects[i], i);
    for (s32 i = 0; i < 3; i++)
        EXPECT_EQ(M.FindRef(&Objects[i]), i);
    EXPECT_EQ(GetTypeHash(&Objects[1]), appPointerToWord(&Objects[1]));
}

TEST(TextHelpers, StaticStringRingOf64)
{
    char* First = appStaticString();
    std::strcpy(First, "kept");
    // Makes the 63 calls that may not reuse the first buffer; the 64th, below, returns it cleared.
    for (s32 i = 1; i < kStaticStringCount; i++)
        EXPECT_NE(appStaticString(), First) << i;
    EXPECT_STREQ(First, "kept") << "valid until 64 further calls";
    EXPECT_EQ(appStaticString(), First);
    EXPECT_EQ(First[0], 0);
}

TEST(TextHelpers, FileExtension)
{
    // "a:/b/c.d" becomes "/b/c.d" after the colon, "c.d" after the last slash and "d" after the
    // last dot. In "d.x/file" the dot belongs to the directory, so the file name is returned
    // whole.
    struct
    {
        const char* Path;
        const char* Expected;
    } Cases[] = {{"a:/b/c.d", "d"},    {"a:/b/c", "c"},       {"x.tar.gz", "gz"},
                 {"d.x/file", "file"}, {"disc0:Maps.u", "u"}, {"", ""}};
    for (auto& C : Cases)
        EXPECT_STREQ(appFileExtension(C.Path), C.Expected) << C.Path;
}
} // namespace
