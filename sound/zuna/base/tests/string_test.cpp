/*
 * Checks the engine's string class by its text and its capacity, which counts the terminator. The
 * tests follow when a buffer is kept, enlarged or given back to the sound pool, and hold the
 * comparison and formatting results to exact values.
 */
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_string.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <string>

namespace
{
using SoundString = SoundTest;

TEST_F(SoundString, AssignCopiesAPrefixAndOnlyGrows)
{
    SndString S;
    S.Assign("abc", 2);
    EXPECT_STREQ(S.CStr(), "ab");
    // Two characters and the terminator.
    EXPECT_EQ(S.Capacity(), 3u);
    S.Assign("x");
    EXPECT_STREQ(S.CStr(), "x");
    EXPECT_EQ(S.Capacity(), 3u);

    // Too short a text, or null, leaves the string as it was.
    S.Assign("ab", 3);
    S.Assign(nullptr, 1);
    EXPECT_STREQ(S.CStr(), "x");

    S.Assign("longer text");
    EXPECT_STREQ(S.CStr(), "longer text");
    EXPECT_EQ(S.Capacity(), 12u);

    // A length of 0 is the exception to growing only: the buffer is released, yet CStr still
    // answers with an empty text.
    S.Assign("abc", 0);
    EXPECT_STREQ(S.CStr(), "");
    EXPECT_EQ(S.Capacity(), 0u);
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511); // nothing left allocated
}

TEST_F(SoundString, CopiesAndAssignments)
{
    SndString A("first");
    SndString B(A);
    EXPECT_STREQ(B.CStr(), "first");
    SndString Empty;
    B = Empty;
    EXPECT_EQ(B.Length(), 0u);
    EXPECT_EQ(B.Capacity(), 0u);
    A = A;
    EXPECT_STREQ(A.CStr(), "first");
    // Assigning a null pointer empties the string, unlike Assign with null and a length, which
    // leaves it alone.
    A = static_cast<const char*>(nullptr);
    EXPECT_EQ(A.Capacity(), 0u);
    A = "again";
    B = A;
    EXPECT_STREQ(B.CStr(), "again");
}

TEST_F(SoundString, AppendCharGrowsByOne)
{
    SndString S;
    S.AppendChar('a');
    EXPECT_STREQ(S.CStr(), "a");
    EXPECT_EQ(S.Capacity(), 2u);
    for (char c : std::string("bcdefghijklmnop"))
        S.AppendChar(c);
    EXPECT_STREQ(S.CStr(), "abcdefghijklmnop");
    EXPECT_EQ(S.Length(), 16u);
}

TEST_F(SoundString, CompareFoldsAsciiLetters)
{
    SndString Empty;
    // Unlike Empty, this string has been through Format, and both must compare alike.
    SndString Formatted; // a text of no characters
    ASSERT_EQ(Formatted.Format("%s", ""), 0u);
    SndString Abc("Abc");
    struct Case
    {
        const SndString& String;
        const char* Text;
        s32 Result;
    };
    // Differences are taken after folding: "Abc" against "" gives 'a', not 'A', and against "ab"
    // it gives 'c' - 0. A null text, or an empty string on the left, gives plain 1 or -1 instead.
    const Case Cases[] = {
        {Empty, nullptr, 0}, {Empty, "", 0},          {Formatted, nullptr, 0}, {Formatted, "", 0},
        {Empty, "a", -1},    {Formatted, "a", -1},    {Abc, nullptr, 1},       {Abc, "", 'a'},
        {Abc, "aBC", 0},     {Abc, "abd", 'c' - 'd'}, {Abc, "ab", 'c'},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(C.String.Compare(C.Text), C.Result)
            << '"' << C.String.CStr() << "\" against " << (C.Text ? C.Text : "null");
}

TEST_F(SoundString, FormatKeeps512Characters)
{
    SndString S("x");
    EXPECT_EQ(S.Format(nullptr), SND_E_ulInvalidArgument);
    EXPECT_STREQ(S.CStr(), "x");

    const std::string Long(600, 'q');
    // 600 characters are cut to 512, plus the terminator makes 513. The short text formatted next
    // keeps that buffer.
    EXPECT_EQ(S.Format("%s", Long.c_str()), 0u);
    EXPECT_EQ(S.Capacity(), 513u);
    EXPECT_EQ(std::string(S.CStr()), Long.substr(0, 512));

    EXPECT_EQ(S.Format("%d-%s", 7, "b"), 0u);
    EXPECT_STREQ(S.CStr(), "7-b");
    EXPECT_EQ(S.Capacity(), 513u);
}
} // namespace
