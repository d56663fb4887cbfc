/*
 * Checks the engine's bounded text helpers and its memory transfers. A transfer is created first
 * and copies nothing until it is finished, after which its handle is stale, even when a later
 * transfer takes its slot. Warnings are checked through the fixture's debug capture. Some are
 * printed once until the report marks are cleared, so tests that expect a repeat, or silence,
 * clear both the capture and the marks.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/snd_text.h"
#include "sound/zuna/base/snd_transfer.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const std::string kCut =
    "Warning: an error occured in SND library: Could not copy entirely source into destination string.\n";
const std::string kInvalid = "Warning: an error occured in SND library: Invalid sound transfer handle.\n";

using SoundText = SoundTest;

TEST_F(SoundText, CompareFoldsAsciiOnly)
{
    EXPECT_EQ(SND_fn_lStriCmp("Abc", "aBC"), 0);
    EXPECT_LT(SND_fn_lStriCmp("a", "b"), 0);
    EXPECT_GT(SND_fn_lStriCmp("ab", "a"), 0);
    // Bytes compare as unsigned: 0xC4 - 0xE4 = -32. The two differ by 0x20, the same gap as 'A'
    // and 'a', so folding applied to all bytes would wrongly give 0.
    EXPECT_EQ(SND_fn_lStriCmp("\xC4", "\xE4"), 0xC4 - 0xE4); // no folding past ASCII
    char Text[] = "MiXed\xC4";
    EXPECT_EQ(SND_fn_szToLower(Text), Text);
    EXPECT_STREQ(Text, "mixed\xC4");
}

TEST_F(SoundText, BoundedCopyAndAppend)
{
    char Buffer[8];
    std::memset(Buffer, 'z', sizeof(Buffer));
    // The size counts the terminator: 4 leaves room for "abc", and the byte after it must stay
    // untouched.
    SND_fn_vCopyString(Buffer, "abcdef", 4);
    EXPECT_STREQ(Buffer, "abc");
    EXPECT_EQ(Buffer[4], 'z');
    EXPECT_EQ(Debug.Text(), kCut);

    Debug.Clear();
    // Without this the cut warning would stay silent, and the empty text expected below would
    // prove nothing.
    SND_fn_vClearReportMarks();
    SND_fn_vCopyString(Buffer, "ab", 8);
    EXPECT_STREQ(Buffer, "ab");
    EXPECT_EQ(Buffer[7], 0); // padded with zeros
    SND_fn_vCopyString(Buffer, "longer", 0);
    EXPECT_STREQ(Buffer, "ab");
    SND_fn_vAppendString(Buffer, "cd", 8);
    EXPECT_STREQ(Buffer, "abcd");
    EXPECT_EQ(Debug.Text(), "");

    // The size is that of the whole buffer, not of the added text: 4 characters are there, 3 more
    // fit, and the terminator takes the eighth byte.
    SND_fn_vAppendString(Buffer, "efghij", 8);
    EXPECT_STREQ(Buffer, "abcdefg");
    EXPECT_EQ(Debug.Text(), kCut);
    Debug.Clear();
    SND_fn_vClearReportMarks();
    // Nothing fits here and nothing is reported, in contrast to the partial append above.
    SND_fn_vAppendString(Buffer, "x", 8); // already full
    EXPECT_STREQ(Buffer, "abcdefg");
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(SoundText, Atoi)
{
    struct Case
    {
        const char* Text;
        s32 Value;
    };
    // Parsing stops at the first character that is no digit. 4294967297 is 2^32 + 1 and wraps to
    // 1.
    const Case Cases[] = {{"-12x", -12}, {"x", 0},   {"", 0},          {"0042", 42},
                          {"-", 0},      {"7 8", 7}, {"4294967297", 1}};
    for (const Case& C : Cases)
        EXPECT_EQ(SND_fn_lAtoi(C.Text), C.Value) << C.Text;
}

using SoundTransfers = SoundTest;

TEST_F(SoundTransfers, CopyHappensWhenFinished)
{
    for (s32 Kind : {1, 0, 2, 3})
    {
        u8 Source[16], Destination[16] = {};
        for (u8 i = 0; i < 16; ++i)
            Source[i] = u8(i + Kind);
        SND_tdstSoundTransfer* Transfer = SND_fn_pCreateSoundTransfer(Source, Destination, 16, Kind);
        ASSERT_NE(Transfer, nullptr) << Kind;
        // Source[5] is 5 + Kind and so never 0: a copy made at creation would show here.
        EXPECT_EQ(Destination[5], 0);
        EXPECT_EQ(SND_fn_lFinishSoundTransfer(Transfer), SND_C_lTransferDone);
        EXPECT_EQ(std::memcmp(Source, Destination, 16), 0) << Kind;
        EXPECT_EQ(SND_fn_ulGetLiveSoundTransfers(), 0u);
        EXPECT_EQ(SND_fn_ulGetLiveMemoryTransfers(), 0u);

        // The same handle again is stale.
        EXPECT_EQ(SND_fn_lFinishSoundTransfer(Transfer), SND_C_lTransferFailed);
    }
    // Four stale finishes, one for each kind, leave the warning in the capture only once.
    EXPECT_EQ(Debug.Text(), kInvalid);
    EXPECT_EQ(SND_fn_pCreateSoundTransfer("x", nullptr, 1, 4), nullptr);
    EXPECT_EQ(SND_fn_ulGetLiveSoundTransfers(), 0u);
}

TEST_F(SoundTransfers, InvalidHandlesAreRefused)
{
    EXPECT_EQ(SND_fn_lFinishSoundTransfer(nullptr), 0);
    EXPECT_EQ(Debug.Text(), kInvalid);
    Debug.Clear();
    EXPECT_EQ(SND_fn_eGetPlatformTransferStatus(nullptr), 0);
    EXPECT_EQ(Debug.Text(), kInvalid); // printed every time

    // A handle whose slot was reused by a later transfer stays stale.
    u8 A = 1, B = 0;
    SND_tdstMemoryTransfer* First = SND_fn_pCreateMemoryTransfer(&A, &B, 1);
    EXPECT_EQ(SND_fn_lFinishMemoryTransfer(First), SND_C_lTransferDone);
    std::vector<SND_tdstMemoryTransfer*> Later;
    // First is finished, so its slot is free again. All 256 creations succeed and the next one
    // fails, so one of them must have taken that slot.
    for (u32 i = 0; i < 256; ++i)
        Later.push_back(SND_fn_pCreateMemoryTransfer(&A, &B, 1));
    EXPECT_EQ(SND_fn_pCreateMemoryTransfer(&A, &B, 1), nullptr); // table full
    // The finish of First wrote 1 here. Clearing it shows whether the stale handle copies again.
    B = 0;
    Debug.Clear();
    EXPECT_EQ(SND_fn_lFinishMemoryTransfer(First), SND_C_lTransferFailed);
    EXPECT_EQ(B, 0);
    for (SND_tdstMemoryTransfer* Transfer : Later)
        EXPECT_EQ(SND_fn_lFinishMemoryTransfer(Transfer), SND_C_lTransferDone);

    // A platform handle given to the generic finish, and the other way round.
    SND_tdstPlatformTransfer* Platform = SND_fn_pBeginPlatformTransfer(&A, &B, 1);
    // The generic finish refuses a platform handle without using it up: the platform call below
    // still completes it.
    EXPECT_EQ(SND_fn_lFinishSoundTransfer(reinterpret_cast<SND_tdstSoundTransfer*>(Platform)), 0);
    EXPECT_EQ(SND_fn_eGetPlatformTransferStatus(Platform), SND_C_lTransferDone);
}

TEST_F(SoundTransfers, TransferMemoryByKind)
{
    for (s32 Kind : {0, 1, 2, 3})
    {
        void* Block = SND_fn_pAllocTransferMemory(100, 0, Kind);
        ASSERT_NE(Block, nullptr);
        std::memset(Block, 1, 100);
        SND_fn_vFreeTransferMemory(Block, Kind);
    }
    EXPECT_EQ(SND_fn_pAllocTransferMemory(100, 0, 4), nullptr);
    EXPECT_EQ(SND_fn_pAllocTransferMemory(100, 0, -1), nullptr);
    SND_fn_vFreeTransferMemory(nullptr, 1);
    // Address 16 is no block, so the kind has to be checked before the pointer is touched.
    SND_fn_vFreeTransferMemory(reinterpret_cast<void*>(16), 7); // invalid kinds free nothing
    u8 Buffer[4];
    EXPECT_EQ(SND_fn_lReadIntoTransferMemory(-1, 4, Buffer, 1), 0);
    EXPECT_EQ(SND_fn_lReadIntoTransferMemory(3, 4, Buffer, 9), 0);
}
} // namespace
