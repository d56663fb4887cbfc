/*
 * Binds hand-made bank records to resource descriptors and checks what the descriptors then
 * answer. A record carries offsets into two blocks, Header for tables and names and Data for sound
 * bytes; binding checks them against the block sizes and turns them into addresses inside those
 * blocks. The tests therefore fill the blocks first, build the record, bind it and query duration,
 * format, loop start and data location. The refusal tests break one offset, length or rate at a
 * time, often at the exact limit or where 32-bit sums wrap.
 */
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"
#include "tools/sound_fixtures/bank_records.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The voice layer is up: its console renderer's transfer fills the
// descriptors, and loop starts are asked of voices.
class Descriptors : public VoiceLayerTest
{
protected:
    void SetUp() override
    {
        VoiceLayerTest::SetUp();
        // Most limits below are counted from these sizes: 256 header bytes and 1024 data bytes.
        Header.assign(256, 0);
        Data.assign(1024, 0);
    }
    void TearDown() override
    {
        Header = {};
        Data = {};
        VoiceLayerTest::TearDown();
    }
    // A voice playing the resource.
    const CVoice* VoiceOf(_SND_tdstResource* pResource)
    {
        Voice = {};
        Voice.pResource = pResource;
        return &Voice;
    }
    CVoice Voice = {};
    // The block keeps a raw pointer and a size, so it must be taken after any resize of the
    // vector.
    SND_tdstBankBlock HeaderBlock() { return {Header.data(), u32(Header.size())}; }
    SND_tdstBankBlock DataBlock() { return {Data.data(), u32(Data.size())}; }

    // Two markers named at 200 and 210, their table at 64.
    void PutMarkers()
    {
        std::memcpy(&Header[200], "intro", 6);
        std::memcpy(&Header[210], "loop", 5);
        PutWord(&Header, 64, 200);
        PutFloat(&Header, 68, 0.5f);
        PutWord(&Header, 72, 210);
        PutFloat(&Header, 76, 1.5f);
    }

    // An encoded sample whose marker table (two entries) lies at 64.
    s32 BindSampleWithTwoMarkers(SND_tdstSampleResource* pSample)
    {
        BankSample S;
        S.ulOptions = 0x8;
        S.ulMarkerCount = 2;
        S.ulMarkerOffset = 64;
        // The record dies on return. The markers stay readable because they point into Header.
        std::vector<u8> Record = MakeSampleRecord(S);
        return SND_fn_lBeginSampleTransfer(Record.data(), pSample, DataBlock(), HeaderBlock());
    }

    std::vector<u8> Header;
    std::vector<u8> Data;
};

TEST_F(Descriptors, SampleDurationAndLoopStartFromItsRecord)
{
    BankSample S;
    S.ulOptions = 0x8 | 0x10; // encoded, loops
    // Intro and loop together give the length: 88200 frames at 44100 are 2 seconds, and 100 + 300
    // bytes are the 400 checked below. The loop starts after the intro, at 22050 / 44100 = 0.5 s,
    // or 0x8000 in 16.16.
    S.ulIntroFrames = 22050;
    S.ulLoopFrames = 66150;
    S.ulIntroBytes = 100;
    S.ulLoopBytes = 300;
    S.ulDataOffset = 16;
    std::vector<u8> Record = MakeSampleRecord(S);
    SND_tdstSampleResource Sample = {};
    ASSERT_EQ(SND_fn_lBeginSampleTransfer(Record.data(), &Sample, DataBlock(), HeaderBlock()), 0);
    EXPECT_EQ(SND_fn_lGetTransferStatus(&Sample), 3);
    EXPECT_EQ(Sample.lType, SND_C_lTypeSample);
    EXPECT_FLOAT_EQ(SND_fn_fGetSampleDuration(&Sample), 2.0f);
    EXPECT_EQ(lGetLoopStart(VoiceOf(&Sample)), 0x8000);
    EXPECT_TRUE(SND_fn_bIsLooping(&Sample));
    EXPECT_TRUE(bIsManagedResource(&Sample));
    EXPECT_EQ(SND_fn_lGetChannelCount(&Sample), 1);
    SND_tdstResourceFormat Format;
    vGetResourceFormat(&Sample, &Format);
    EXPECT_EQ(Format.ulBits, 16u);
    EXPECT_EQ(Format.ulChannels, 1u);
    EXPECT_EQ(Format.ulRate, 44100u);
    ASSERT_EQ(pGetDataLocation(&Sample), &Sample.stLocation);
    EXPECT_EQ(Sample.stLocation.ulMemoryAddress, appPointerToWord(&Data[16]));
    EXPECT_EQ(Sample.stLocation.ulByteLength, 400u);
    EXPECT_EQ(Sample.stMarkers.pEntries, nullptr);
    EXPECT_EQ(Sample.stMarkers.ulCount, 0u);
}

TEST_F(Descriptors, SampleWithoutARateIsRefused)
{
    BankSample S;
    S.ulRate = 0;
    S.ulOptions = 0x8;
    std::vector<u8> Record = MakeSampleRecord(S);
    SND_tdstSampleResource Sample = {};
    EXPECT_EQ(SND_fn_lBeginSampleTransfer(Record.data(), &Sample, DataBlock(), HeaderBlock()), -1);
    // The renderer's end of the transfer cleared the type.
    EXPECT_EQ(Sample.lType, 0);
}

TEST_F(Descriptors, SampleDurationSaturatesWhereSixteenSixteenCannotHoldIt)
{
    // The bank's frame count and rate are outside data: a long sample at a low
    // rate, or no rate, must not overflow the 16.16 conversion.
    struct Case
    {
        u32 ulFrames;
        u32 ulRate;
        float fSeconds;
    };
    // 14,700,000 frames at 82 Hz are about 179,000 seconds, above the signed 16.16 limit just
    // under 32768. Frames without a rate also give that limit, while no frames at all give 0.
    const Case Cases[] = {
        {14'700'000, 82, 32767.99998f}, {44100, 0, 32767.99998f}, {0, 0, 0.0f}, {88200, 44100, 2.0f}};
    for (const Case& C : Cases)
    {
        SND_tdstSampleResource Sample = {};
        Sample.lType = SND_C_lTypeSample;
        Sample.stLocation.ulFrameLength = C.ulFrames;
        // The descriptor keeps the rate in its flags from bit 13 up.
        Sample.ulSampleFlags = C.ulRate << 13;
        EXPECT_FLOAT_EQ(SND_fn_fGetSampleDuration(&Sample), C.fSeconds) << C.ulFrames << " at " << C.ulRate;
    }
}

TEST_F(Descriptors, SampleDataOutsideItsBlockIsRefused)
{
    struct Case
    {
        const char* szWhat;
        u32 ulOptions;
        u32 ulOffset;
        u32 ulBytes;   // plain data length
        u32 ulEncoded; // intro and loop bytes of encoded data, each
        u32 ulName;    // header offset of a stream's file name
        bool bAccepted;
    };
    // 24 + 1000 just fills the 1024 bytes. 0xFFFFFFF0 + 16 and twice 0x80000000 both wrap to 0 in
    // 32 bits, so a check on the plain sum would accept them. The encoded case needs 24 + 501 +
    // 501 = 1026 bytes.
    const Case Cases[] = {
        {"plain data filling the block", 0, 24, 1000, 0, 0, true},
        {"plain data one past the block", 0, 24, 1001, 0, 0, false},
        {"data offset past the block", 0, 0xFFFFFFF0u, 16, 0, 0, false},
        {"encoded data past the block", 0x8, 24, 0, 501, 0, false},
        {"encoded lengths that wrap", 0x8, 0, 0, 0x80000000u, 0, false},
        {"stream name in the header", 0x4, 0, 0, 0, 200, true},
        {"unterminated stream name", 0x4, 0, 0, 0, 250, false},
    };
    std::memcpy(&Header[200], "voice.str", 10);
    // Fills 250 to 255, the end of the header, so this name meets no terminator inside it.
    std::memset(&Header[250], 'x', 6);
    for (const Case& C : Cases)
    {
        BankSample S;
        S.ulOptions = C.ulOptions;
        S.ulDataOffset = C.ulOffset;
        S.ulByteLength = C.ulBytes;
        S.ulIntroBytes = C.ulEncoded;
        S.ulLoopBytes = C.ulEncoded;
        S.ulNameOffset = C.ulName;
        std::vector<u8> Record = MakeSampleRecord(S);
        SND_tdstSampleResource Sample = {};
        EXPECT_EQ(SND_fn_lBeginSampleTransfer(Record.data(), &Sample, DataBlock(), HeaderBlock()),
                  C.bAccepted ? 0 : -1)
            << C.szWhat;
        // A streamed sample's address is that of its file name in Header, not of bytes in Data.
        if (C.bAccepted && (C.ulOptions & 0x4))
        {
            EXPECT_EQ(Sample.stLocation.ulMemoryAddress, appPointerToWord(&Header[200])) << C.szWhat;
        }
    }
}

TEST_F(Descriptors, MarkerNamesBecomeAddressesInTheHeader)
{
    PutMarkers();
    SND_tdstSampleResource Sample = {};
    ASSERT_EQ(BindSampleWithTwoMarkers(&Sample), 0);
    ASSERT_EQ(Sample.stMarkers.ulCount, 2u);
    const SND_tdstWaveMarkerEntry* pEntries =
        static_cast<const SND_tdstWaveMarkerEntry*>(Sample.stMarkers.pEntries);
    // The table is used where it lies: binding overwrites the name offsets in Header with
    // addresses, and the descriptor needs Header to stay in place.
    EXPECT_EQ(pEntries, reinterpret_cast<SND_tdstWaveMarkerEntry*>(&Header[64]));
    EXPECT_STREQ(appWordToPointer<const char>(pEntries[0].ulName), "intro");
    EXPECT_STREQ(appWordToPointer<const char>(pEntries[1].ulName), "loop");
    EXPECT_FLOAT_EQ(pEntries[1].fTime, 1.5f);
}

TEST_F(Descriptors, NamesRightBesideTheMarkerTableAreKept)
{
    PutMarkers();
    // These two names touch the table from both sides: "pre" ends with its terminator at 63 and
    // "post" starts at 80. A check that is one byte too strict would refuse them.
    std::memcpy(&Header[60], "pre", 4);  // its terminator just before the table
    std::memcpy(&Header[80], "post", 5); // starts just past the table
    PutWord(&Header, 64, 60);
    PutWord(&Header, 72, 80);
    SND_tdstSampleResource Sample = {};
    ASSERT_EQ(BindSampleWithTwoMarkers(&Sample), 0);
    const SND_tdstWaveMarkerEntry* pEntries =
        static_cast<const SND_tdstWaveMarkerEntry*>(Sample.stMarkers.pEntries);
    EXPECT_STREQ(appWordToPointer<const char>(pEntries[0].ulName), "pre");
    EXPECT_STREQ(appWordToPointer<const char>(pEntries[1].ulName), "post");
}

TEST_F(Descriptors, MarkersOutsideTheHeaderAreRefusedUntouched)
{
    struct Case
    {
        u32 ulCount, ulOffset, ulName;
    } Cases[] = {
        {2, 250, 200},         // table runs past the header
        {2, 66, 200},          // table off its word boundary
        {2, 64, 256},          // name starts past the header
        {0x20000000, 64, 200}, // table larger than any header
        {2, 64, 64},           // names inside the table, which relocating rewrites
        {2, 64, 76},
    };
    for (const Case& C : Cases)
    {
        PutMarkers();
        PutWord(&Header, 64, C.ulName);
        BankSample S;
        S.ulOptions = 0x8;
        S.ulMarkerCount = C.ulCount;
        S.ulMarkerOffset = C.ulOffset;
        std::vector<u8> Record = MakeSampleRecord(S);
        SND_tdstSampleResource Sample = {};
        EXPECT_EQ(SND_fn_lBeginSampleTransfer(Record.data(), &Sample, DataBlock(), HeaderBlock()), -1)
            << C.ulOffset;
        EXPECT_EQ(Sample.lType, 0);
        // The second entry is good in itself, so its offset shows whether anything was rewritten
        // before the refusal. It must still be 210, not an address.
        u32 ulSecondName;
        std::memcpy(&ulSecondName, &Header[72], 4);
        EXPECT_EQ(ulSecondName, 210u) << C.ulOffset;
    }
    // A name that never ends inside the header.
    PutMarkers();
    // "intro" at 200 still ends at 205; only the second name runs to the end of the header.
    std::memset(&Header[210], 'x', Header.size() - 210);
    BankSample S;
    S.ulMarkerCount = 2;
    S.ulMarkerOffset = 64;
    std::vector<u8> Record = MakeSampleRecord(S);
    SND_tdstSampleResource Sample = {};
    EXPECT_EQ(SND_fn_lBeginSampleTransfer(Record.data(), &Sample, DataBlock(), HeaderBlock()), -1);
}

// Four tracks at header offset 16.
BankMultitrack FourTracks(std::vector<u8>* pHeader)
{
    const u32 a4_ulChannels[4] = {1, 2, 1, 1};
    for (u32 i = 0; i < 4; ++i)
    {
        const u32 ulAt = 16 + i * 52;
        PutWord(pHeader, ulAt + 0, i == 1 ? 48000 : 44100);
        PutWord(pHeader, ulAt + 4, 16);
        PutWord(pHeader, ulAt + 8, a4_ulChannels[i]);
        PutWord(pHeader, ulAt + 20, 88200);
        PutWord(pHeader, ulAt + 24, 3);
    }
    BankMultitrack M;
    M.ulTrackOffset = 16;
    M.ulTracks = 4;
    M.ulOptions = 0x2;
    // Volume is signed 16.16, here -3, passed through an unsigned field and read back as negative.
    M.ulVolume = u32(-3 * 65536);
    M.ulStatus = 1;
    M.ulKey = 77;
    M.ulDataOffset = 24;
    M.ulByteLength = 1000;
    M.ulDataRate = 176400;
    return M;
}

TEST_F(Descriptors, MultitrackTakesItsTracksAndData)
{
    // Resized before FourTracks and HeaderBlock, since growing may move the bytes.
    Header.resize(512, 0);
    BankMultitrack M = FourTracks(&Header);
    std::vector<u8> Entry = MakeMultitrackEntry(M);
    SND_tdstMultitrackResource Multi = {};
    Multi.lType = SND_C_lTypeMultitrack;
    // Set beforehand to show that binding adds flag 0x2 and keeps this one, giving 0x3.
    Multi.ulFlags = 0x1;
    ASSERT_TRUE(SND_fn_bBindMultitrack(Entry.data(), &Multi, DataBlock(), HeaderBlock()));
    // The track count is also packed into 16 bits of the flags, from bit 3 up.
    EXPECT_EQ((Multi.ulTrackFlags >> 3) & 0xFFFF, 4u);
    EXPECT_EQ(Multi.stTracks.ulCount, 4u);
    EXPECT_EQ(static_cast<void*>(Multi.stTracks.pEntries), &Header[16]);
    EXPECT_TRUE(SND_fn_bIsLooping(&Multi));
    EXPECT_EQ(Multi.ulFlags, 0x3u);
    EXPECT_EQ(Multi.lVolume, -3 * 65536);
    EXPECT_EQ(Multi.ulKey, 77u);
    EXPECT_EQ(Multi.stLocation.lStreamed, 0);
    EXPECT_EQ(Multi.stLocation.ulMemoryAddress, appPointerToWord(&Data[24]));
    EXPECT_EQ(Multi.stLocation.lDataRate, 176400);
    EXPECT_EQ(Multi.stLocation.ulFrameLength, 0u);
    // The widest track counts, not the sum of 5. The rate below is likewise the highest one.
    EXPECT_EQ(SND_fn_lGetChannelCount(&Multi), 2);
    SND_tdstResourceFormat Format;
    vGetResourceFormat(&Multi, &Format);
    EXPECT_EQ(Format.ulRate, 48000u);
    EXPECT_EQ(Format.ulChannels, 2u);
    // The longest track decides: 88200 frames last 2.0 s at 44100 and 1.84 s at 48000. The
    // location's own frame length is 0 and plays no part.
    EXPECT_FLOAT_EQ(SND_fn_fGetMultitrackDuration(&Multi), 2.0f);
    EXPECT_EQ(Multi.stMarkers.pEntries, nullptr);
    EXPECT_EQ(lGetLoopStart(VoiceOf(&Multi)), 0);

    // Streamed: the address is the file name's in the header.
    std::memcpy(&Header[300], "MUSIC.MTT", 10);
    // Option 0x8 replaces 0x2, so binding the same descriptor again must also drop its looping
    // state.
    M.ulOptions = 0x8;
    M.ulNameOffset = 300;
    M.ulFileOffset = 4096;
    Entry = MakeMultitrackEntry(M);
    ASSERT_TRUE(SND_fn_bBindMultitrack(Entry.data(), &Multi, DataBlock(), HeaderBlock()));
    EXPECT_EQ(Multi.stLocation.lStreamed, -1);
    EXPECT_STREQ(appWordToPointer<const char>(Multi.stLocation.ulMemoryAddress), "MUSIC.MTT");
    EXPECT_EQ(Multi.stLocation.ulFileOffset, 4096u);
    EXPECT_FALSE(SND_fn_bIsLooping(&Multi));
}

TEST_F(Descriptors, MultitrackOffsetsOutsideTheirBlocksAreRefused)
{
    Header.resize(512, 0);
    struct Case
    {
        const char* szWhat;
        void (*pfnBreak)(BankMultitrack*, std::vector<u8>*);
    } Cases[] = {
        {"tracks past the header", [](BankMultitrack* M, std::vector<u8>*) { M->ulTrackOffset = 400; }},
        {"tracks off a word", [](BankMultitrack* M, std::vector<u8>*) { M->ulTrackOffset = 18; }},
        {"huge track count", [](BankMultitrack* M, std::vector<u8>*) { M->ulTracks = 0x08000000; }},
        {"data past its block", [](BankMultitrack* M, std::vector<u8>*) { M->ulByteLength = 1001; }},
        {"data offset past its block",
         [](BankMultitrack* M, std::vector<u8>*) { M->ulDataOffset = 0xFFFFFFF0u; }},
        {"unterminated file name",
         [](BankMultitrack* M, std::vector<u8>* H)
         {
             M->ulOptions = 0x8;
             M->ulNameOffset = 500;
             std::memset(&(*H)[500], 'x', 12);
         }},
        {"track without a rate", [](BankMultitrack*, std::vector<u8>* H) { PutWord(H, 16 + 52 * 3, 0); }},
        {"file name inside the marker table",
         [](BankMultitrack* M, std::vector<u8>* H)
         {
             M->ulOptions = 0x8;
             M->ulNameOffset = 400;
             M->ulMarkerCount = 1;
             M->ulMarkerOffset = 400;
             PutWord(H, 400, 420);
             std::memcpy(&(*H)[420], "m", 2);
         }},
        {"markers past the header",
         [](BankMultitrack* M, std::vector<u8>*)
         {
             M->ulMarkerCount = 1;
             // An 8-byte entry at 508 would end at 516.
             M->ulMarkerOffset = 508;
         }},
    };
    for (const Case& C : Cases)
    {
        // Each case breaks its own copy, so no damage reaches the next one. The block must then be
        // built from Copy, not by HeaderBlock.
        std::vector<u8> Copy = Header;
        BankMultitrack M = FourTracks(&Copy);
        C.pfnBreak(&M, &Copy);
        std::vector<u8> Entry = MakeMultitrackEntry(M);
        SND_tdstMultitrackResource Multi = {};
        EXPECT_FALSE(
            SND_fn_bBindMultitrack(Entry.data(), &Multi, DataBlock(), {Copy.data(), u32(Copy.size())}))
            << C.szWhat;
        // A refused entry leaves the descriptor without tracks.
        EXPECT_EQ(Multi.stTracks.ulCount, 0u) << C.szWhat;
    }
}

TEST_F(Descriptors, SilenceAndOtherTypes)
{
    std::vector<u8> Entry = MakeSilenceEntry(5, 1, 1.25f);
    SND_tdstSilenceResource Silence = {};
    Silence.lType = SND_C_lTypeSilence;
    EXPECT_TRUE(SND_fn_bBindSilence(Entry.data(), &Silence));
    EXPECT_FLOAT_EQ(SND_fn_fGetSilenceDuration(&Silence), 1.25f);
    EXPECT_EQ(Silence.lVolume, 5);
    EXPECT_EQ(Silence.ulFlags, 2u);
    EXPECT_EQ(pGetDataLocation(&Silence), nullptr);
    EXPECT_TRUE(bIsManagedResource(&Silence));
    EXPECT_EQ(SND_fn_lGetChannelCount(&Silence), 0);
    // Asked about another type, the sample query answers -1 instead of reading the fields as a
    // sample's.
    EXPECT_EQ(SND_fn_fGetSampleDuration(&Silence), -1.0f);
    EXPECT_FALSE(SND_fn_bIsLooping(&Silence));
    // With no voice the answer is -1 second in 16.16.
    EXPECT_EQ(lGetLoopStart(nullptr), -0x10000);

    SND_tdstThemeResource Theme = {};
    Theme.lType = SND_C_lTypeTheme;
    // A loop count of 0 means looping; a count of 2 is a finite repeat and does not.
    EXPECT_TRUE(SND_fn_bIsLooping(&Theme));
    Theme.lLoopCount = 2;
    EXPECT_FALSE(SND_fn_bIsLooping(&Theme));

    // With no flags set this sample is not managed, unlike the encoded one bound earlier with
    // option 0x8.
    SND_tdstSampleResource Hardware = {};
    Hardware.lType = SND_C_lTypeSample;
    EXPECT_FALSE(bIsManagedResource(&Hardware));

    // Three little-endian words, 0, 4 and 8. This one block satisfies both queries, and the zeroed
    // one below neither.
    const u8 Block[12] = {0, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_TRUE(SND_fn_bIsSampleBlockFlagged(Block));
    EXPECT_TRUE(SND_fn_bIsMultitrackBlockFlagged(Block));
    const u8 Clear[12] = {};
    EXPECT_FALSE(SND_fn_bIsSampleBlockFlagged(Clear));
    EXPECT_FALSE(SND_fn_bIsMultitrackBlockFlagged(Clear));
}
} // namespace
