/*
 * Checks the sampling of compressed animation tracks, whose positions and rotations are either
 * keyed or stepped, on small blocks with results that can be worked out by hand. A track is
 * described in plain values, turned into bytes by the test encoder, put in a buffer and sampled;
 * bytes assembled by hand keep encoder and sampler from agreeing on the same mistake. Cached
 * playback is compared with uncached sampling of the same block. The remaining tests cover the
 * quaternion blend, the rotation of two vectors about an axis, and the load-time walk that refuses
 * damaged blocks.
 */
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/tests/support/key_block_encoder.h"

#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// One unit of a stored 16-bit rotation component, 1/32767, so a stored 32767 decodes to about 1.0.
constexpr float RotUnit = 3.0518509e-5f;

// Channels hold engine arrays.
class KeyTracks : public EngineHeapTest
{
};

struct FSample
{
    // No test expects -7, so a component that the sampler leaves unwritten fails its comparison.
    FVector Pos = {-7, -7, -7, 0};
    FQuat Rot = {-7, -7, -7, -7};
    s32 Size = 0;
};

// The sampler takes the flags byte by value and a pointer just past it, so Size counts the track's
// bytes without the flags. The next track therefore starts at Flags + 1 + Size. A null Channel
// samples without a cache.
FSample Sample(const FTestKeyBlockBuffer& Buf, const u8* Flags, float Time, float FrameCount,
               FAnimChannel* Channel = nullptr, s32 TrackIndex = 0, s32 bNoNext = 0, s32 bLoop = 1)
{
    FSample S;
    const FAnimKeyBlock& B = Buf.Block();
    S.Size = SampleKeyTrack(B.PosStepTable(), B.RotStepTable(), Flags + 1, *Flags, S.Pos, S.Rot, bNoNext,
                            bLoop, Time, FrameCount, Channel, TrackIndex);
    return S;
}

void ExpectPos(const FVector& P, float X, float Y, float Z)
{
    EXPECT_NEAR(P.X, X, 1e-5f);
    EXPECT_NEAR(P.Y, Y, 1e-5f);
    EXPECT_NEAR(P.Z, Z, 1e-5f);
}

// The caches hold one entry per track, so they must be sized before a channel is handed to Sample.
void SizeCache(FAnimChannel& C, s32 Tracks)
{
    C.KeyCacheA.AddZeroed(Tracks);
    C.ValueCacheA.AddZeroed(Tracks);
    C.KeyCacheB.AddZeroed(Tracks);
    C.ValueCacheB.AddZeroed(Tracks);
}

// The encoder against blocks assembled by hand.
TEST(KeyBlockEncoder, MatchesHandAssembledBytes)
{
    struct FCase
    {
        const char* What;
        FTestKeyTrack Track;
        std::vector<u8> Bytes; // from offset 8 (after a one-entry position table)
    };
    FTestKeyTrack Keyed;
    // Fixed-point positions are stored in 1/64 units: 1.0 becomes 64, -1.0 becomes -64 (0xFFC0)
    // and 0.5 becomes 32. With byte counts, a pad after the position count and another after the
    // rotation count bring the keys to the even offsets 12 and 20.
    Keyed.Flags = 0x00;
    Keyed.KeyCount = 1;
    Keyed.PosKeys = {{1.0f, -1.0f, 0.5f}};
    Keyed.RotKeys = {{0, 0, 0, 32767}};
    FTestKeyTrack FloatPos = Keyed;
    // The flags byte sits at offset 8 and a pad at 9, the two 16-bit counts fill 10 to 13, and two
    // more pad bytes bring the float keys to 16.
    FloatPos.Flags = KEYTRACK_FloatPos | KEYTRACK_WideCounts | KEYTRACK_RotStepped;
    FloatPos.RotBase = {1, 2, 3, 4};
    FTestKeyTrack Wide;
    // All four flag bits are set. 300 and 258 do not fit in a byte, so a dropped high byte would
    // show as 44 or 2. The step bytes end at offset 30, which puts the base rotation at the odd
    // offset 31 with no pad; only the 16-bit count after it is aligned again.
    Wide.Flags = 0x0F;
    Wide.KeyCount = 300;
    Wide.PosBase = {2.0f, 0.0f, 0.0f};
    Wide.PosTimes = {258};
    Wide.PosSteps = {{0x00, 0x80, 0x00}};
    Wide.RotBase = {0, 0, 0, 32767};
    const FCase Cases[] = {
        {"byte counts, fixed-point keys, pads at odd addresses",
         Keyed,
         {0x00, 1, 1, 0, 64, 0, 0xC0, 0xFF, 32, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F}},
        {"16-bit counts, float keys after a 2-byte pad, unaligned stepped base",
         FloatPos,
         {0x0E, 0, 1, 0, 1,    0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80,
          0xBF, 0, 0, 0, 0x3F, 1, 0, 2, 0, 3, 0,    4,    0, 0, 0}},
        {"16-bit counts and times at even addresses",
         Wide,
         {0x0F, 0, 0x2C, 0x01,                                     // flags, pad, KeyCount 300
          0,    0, 0,    0x40, 0,    0,    0,    0,    0, 0, 0, 0, // base position (2, 0, 0)
          1,    0, 2,    1,    0x00, 0x80, 0x00,                   // one step at frame 258
          0,    0, 0,    0,    0,    0,    0xFF, 0x7F,             // base rotation
          0,    0, 0}},                                            // pad, no rotation steps
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.What);
        // Four bytes give the sizes of the two tables, one position entry and no rotation entries,
        // and the single entry 1.0f follows.
        std::vector<u8> Expected = {1, 0, 0, 0, 0, 0, 0x80, 0x3F};
        Expected.insert(Expected.end(), C.Bytes.begin(), C.Bytes.end());
        EXPECT_EQ(EncodeKeyBlock({1.0f}, {}, {C.Track}), Expected);
        FTestKeyBlockBuffer Buf(Expected);
        EXPECT_TRUE(KeyBlockIsWellFormed(Buf.Data(), Buf.Size, 1));
        // The sampler has to end exactly at the buffer's end. The 9 bytes outside Size are the
        // table sizes (4), the one table entry (4) and the flags.
        EXPECT_EQ(Sample(Buf, Buf.Block().FirstTrack(), 0.0f, 2.0f).Size, Buf.Size - 9);
    }
}

TEST_F(KeyTracks, FullySteppedTrackStillSkipsItsKeyCount)
{
    FTestKeyTrack Stepped;
    Stepped.Flags = KEYTRACK_PosStepped | KEYTRACK_RotStepped;
    // No keys belong to this count, yet its byte is stored. If the sampler left it out of Size,
    // the second track would be read one byte early.
    Stepped.KeyCount = 77;
    Stepped.PosBase = {1, 2, 3};
    Stepped.RotBase = {0, 0, 0, 32767};
    FTestKeyTrack Keyed;
    Keyed.KeyCount = 1;
    Keyed.PosKeys = {{4, 5, 6}};
    Keyed.RotKeys = {{32767, 0, 0, 0}};
    FTestKeyBlockBuffer Buf(EncodeKeyBlock({}, {}, {Stepped, Keyed}));
    ASSERT_TRUE(KeyBlockIsWellFormed(Buf.Data(), Buf.Size, 2));

    const u8* Track = Buf.Block().FirstTrack();
    FSample First = Sample(Buf, Track, 0.0f, 1.0f);
    EXPECT_EQ(First.Size, 1 + 6 + 1 + 8 + 1); // KeyCount, base, count, base, count
    ExpectPos(First.Pos, 1, 2, 3);
    FSample Second = Sample(Buf, Track + 1 + First.Size, 0.0f, 1.0f);
    ExpectPos(Second.Pos, 4, 5, 6);
    EXPECT_FLOAT_EQ(Second.Rot.X, 32767 * RotUnit);
    EXPECT_EQ(Second.Rot.W, 0.0f);
}

// Stepped position: base (1, 0, 0); steps +2 at frame 2, +4 at frame 4 (on X),
// -1 on Y at frame 4; 6 frames.
FTestKeyBlockBuffer SteppedBlock()
{
    FTestKeyTrack T;
    T.Flags = KEYTRACK_PosStepped | KEYTRACK_RotStepped;
    T.KeyCount = 6;
    T.PosBase = {1, 0, 0};
    T.PosTimes = {2, 4};
    // A step byte holds a table index in its low seven bits and a minus sign in its top bit, so
    // 0x82 subtracts entry 2. 0x7F picks entry 127, which stays 0 and leaves the component alone;
    // this is why both tables have 128 entries.
    T.PosSteps = {{0, 0x7F, 0x7F}, {1, 0x82, 0x7F}}; // table: 2, 4, 1
    T.RotBase = {0, 0, 0, 32767};
    T.RotTimes = {3};
    T.RotSteps = {{0x00, 0x7F, 0x7F, 0x80}}; // +X 0.5, -W 0.5
    std::vector<float> PosTable(128, 0.0f), RotTable(128, 0.0f);
    PosTable[0] = 2, PosTable[1] = 4, PosTable[2] = 1;
    RotTable[0] = 0.5f;
    return FTestKeyBlockBuffer(EncodeKeyBlock(PosTable, RotTable, {T}));
}

TEST_F(KeyTracks, SteppedHalves)
{
    FTestKeyBlockBuffer Buf = SteppedBlock();
    ASSERT_TRUE(KeyBlockIsWellFormed(Buf.Data(), Buf.Size, 1));
    const u8* Track = Buf.Block().FirstTrack();
    struct FCase
    {
        float Time;
        float X, Y;
        s32 Cursor;
    };
    // X and Y follow from the base and the steps. At 3.0 step 0 has given X = 3, and half of step
    // 1 adds 2 to X and -0.5 to Y. At 5.5 the result is the middle of (7, -1) and the base (1, 0),
    // which is (4, -0.5). Cursor is the number of steps fully applied.
    const FCase Cases[] = {
        {0.0f, 1, 0, 0},     // exactly the base
        {1.0f, 2, 0, 0},     // half of time[0]: base + 0.5 x step 0
        {2.0f, 3, 0, 1},     // step 0 applied
        {3.0f, 5, -0.5f, 1}, // halfway between frames 2 and 4
        {4.0f, 7, -1, 2},    // all steps applied
        {5.0f, 7, -1, 2},    // the last frame holds
        {5.5f, 4, -0.5f, 2}, // loop seam: halfway from fully stepped back to the base
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Time);
        FAnimChannel Channel;
        SizeCache(Channel, 1);
        // A value outside the expected 0 to 2, so the check below proves that this call stored the
        // cursor.
        Channel.KeyCacheA[0] = 99;
        FSample S = Sample(Buf, Track, C.Time, 6.0f, &Channel);
        ExpectPos(S.Pos, C.X, C.Y, 0);
        EXPECT_EQ(Channel.KeyCacheA[0], C.Cursor);
        EXPECT_EQ(S.Size, Buf.Size - 4 - 2 * 128 * 4 - 1);
    }
    // Rotation: before frame 3 halfway toward the step, normalised; after it the
    // accumulated quaternion, not normalised.
    FSample Early = Sample(Buf, Track, 1.5f, 6.0f);
    const float W0 = 32767 * RotUnit;
    FQuat Expected;
    // Time 1.5 is half of the way to the step at frame 3, hence the fraction 0.5 between the base
    // and the base plus the step.
    QuatBlendNormalized({0, 0, 0, W0}, {0.5f, 0, 0, W0 - 0.5f}, Expected, 0.5f);
    EXPECT_FLOAT_EQ(Early.Rot.X, Expected.X);
    EXPECT_FLOAT_EQ(Early.Rot.W, Expected.W);
    // The step is fully applied and no other follows, so the raw sum (0.5, 0, 0, about 0.5) comes
    // back with a length of about 0.71.
    FSample Late = Sample(Buf, Track, 4.0f, 6.0f);
    EXPECT_FLOAT_EQ(Late.Rot.X, 0.5f);
    EXPECT_FLOAT_EQ(Late.Rot.W, W0 - 0.5f);
}

TEST_F(KeyTracks, CacheGivesTheUncachedResult)
{
    FTestKeyBlockBuffer Buf = SteppedBlock();
    const u8* Track = Buf.Block().FirstTrack();
    FAnimChannel Channel;
    SizeCache(Channel, 1);
    // Forward playback as pose evaluation drives it.
    for (float Time = 0.0f; Time <= 5.75f; Time += 0.25f)
    {
        SCOPED_TRACE(Time);
        FSample Cached = Sample(Buf, Track, Time, 6.0f, &Channel);
        FSample Plain = Sample(Buf, Track, Time, 6.0f);
        ExpectPos(Cached.Pos, Plain.Pos.X, Plain.Pos.Y, Plain.Pos.Z);
        EXPECT_FLOAT_EQ(Cached.Rot.X, Plain.Rot.X);
        EXPECT_FLOAT_EQ(Cached.Rot.W, Plain.Rot.W);
        // Set after the sample, so the next call finds a cache that is 0.25 frames old and may
        // continue from its cursor and value.
        Channel.SampleCacheTime = Time;
    }
    // A cache from a later time is ignored: the track restarts from its base.
    ASSERT_EQ(Channel.KeyCacheA[0], 2);
    // The cache still holds both steps from time 5.75. Continuing from it would give (7, -1)
    // instead of the halfway point (5, -0.5), and the stored cursor has to fall back to 1.
    FSample Rewound = Sample(Buf, Track, 3.0f, 6.0f, &Channel);
    ExpectPos(Rewound.Pos, 5, -0.5f, 0);
    EXPECT_EQ(Channel.KeyCacheA[0], 1);
}

TEST_F(KeyTracks, EqualStepTimesGiveFractionOne)
{
    FTestKeyTrack T;
    T.Flags = KEYTRACK_PosStepped | KEYTRACK_RotStepped;
    T.KeyCount = 10;
    T.PosTimes = {1, 5, 5};
    T.PosSteps = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    FTestKeyBlockBuffer Buf(EncodeKeyBlock({1.0f}, {}, {T}));
    FAnimChannel Channel;
    SizeCache(Channel, 1);
    // An earlier cache time than the sample's 3.0 makes the sampler use the cursor planted below.
    // Starting from the base, it would stop before the step at frame 5 and never meet the empty
    // span.
    Channel.SampleCacheTime = 0.0f;
    // The steps on both sides of the cursor are at frame 5, so dividing by their distance would
    // divide by zero. A fraction of 1 applies the whole step: 10 + 1 = 11.
    Channel.KeyCacheA[0] = 2; // cursor between the two frame-5 steps
    Channel.ValueCacheA[0] = {10, 10, 10, 0};
    ExpectPos(Sample(Buf, Buf.Block().FirstTrack(), 3.0f, 10.0f, &Channel).Pos, 11, 11, 11);
}

TEST_F(KeyTracks, KeyedHalves)
{
    FTestKeyTrack T;
    T.KeyCount = 4;
    T.PosKeys = {{0, 0, 0}, {8, 0, 0}, {16, 0, 0}, {24, 0, 0}};
    const s16 One = 32767;
    T.RotKeys = {{0, 0, 0, One}, {0, 0, 0, One}, {0, 0, 0, One}, {0, 0, 0, s16(-One)}};
    // Keeps the four rotation keys but has one position key, in the float form with wide counts,
    // so the two halves of a track are seen to have separate key counts.
    FTestKeyTrack Single = T;
    Single.Flags = KEYTRACK_FloatPos | KEYTRACK_WideCounts;
    Single.PosKeys = {{3, 2, 1}};
    FTestKeyBlockBuffer Buf(EncodeKeyBlock({}, {}, {T, Single}));
    ASSERT_TRUE(KeyBlockIsWellFormed(Buf.Data(), Buf.Size, 2));
    const u8* Track = Buf.Block().FirstTrack();
    struct FCase
    {
        float Time, FrameCount;
        s32 bNoNext, bLoop;
        float X;
    };
    // Key n lies at X = 8n, which makes the blend readable from X: 12 is three quarters of key 2
    // (16) and one quarter of key 0.
    const FCase Cases[] = {
        {0.5f, 4, 0, 1, 4},  // between keys 0 and 1
        {1.75f, 4, 1, 1, 8}, // no next: key F held
        {2.5f, 3, 0, 1, 12}, // next frame past FrameCount wraps: span 2, a quarter toward key 0
        {2.5f, 4, 0, 1, 20}, // opposite-hemisphere rotation keys: the second is negated first
        {3.5f, 4, 0, 1, 24}, // next beyond the keys: held
        {4.0f, 4, 0, 0, 24}, // past the keys, not looping: last key
        {4.0f, 4, 0, 1, 0},  // past the keys, looping: last key toward key 0 by Time - F
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Time);
        FSample S = Sample(Buf, Track, C.Time, C.FrameCount, nullptr, 0, C.bNoNext, C.bLoop);
        ExpectPos(S.Pos, C.X, 0, 0);
        EXPECT_NEAR(std::fabs(S.Rot.W), 1.0f, 1e-4f); // keys 2 and 3 lie in opposite hemispheres
        // Finding the second track depends on S.Size, so this also shows that the size does not
        // change with the path taken through the keys.
        FSample One1 = Sample(Buf, Track + 1 + S.Size, C.Time, C.FrameCount, nullptr, 0, C.bNoNext, C.bLoop);
        ExpectPos(One1.Pos, 3, 2, 1); // a single position key serves every time
    }
}

TEST(QuatBlendNormalized, LinearAboveDotPointFiveFiveSphericalAtIt)
{
    const FQuat A = {1, 0, 0, 0};
    // The two values straddle the strict comparison with 0.55: the first is blended spherically,
    // the second linearly.
    for (float D : {0.55f, 0.5500001f})
    {
        SCOPED_TRACE(D);
        const FQuat B = {D, std::sqrt(1 - D * D), 0, 0};
        FQuat Out;
        QuatBlendNormalized(A, B, Out, 0.25f);
        float WA = 0.75f, WB = 0.25f;
        if (!(D > 0.55f))
        {
            const float Theta = std::acos(D);
            WA = std::sin(0.75f * Theta) / std::sin(Theta);
            WB = std::sin(0.25f * Theta) / std::sin(Theta);
        }
        const float X = WA + WB * B.X, Y = WB * B.Y, L = std::sqrt(X * X + Y * Y);
        EXPECT_FLOAT_EQ(Out.X, X / L);
        EXPECT_FLOAT_EQ(Out.Y, Y / L);
    }
    // Spherical and linear weights differ visibly at this alpha.
    FQuat Spherical, Linear;
    QuatBlendNormalized(A, {0.55f, std::sqrt(1 - 0.55f * 0.55f), 0, 0}, Spherical, 0.25f);
    QuatBlendNormalized(A, {0.5500001f, std::sqrt(1 - 0.5500001f * 0.5500001f), 0, 0}, Linear, 0.25f);
    // At alpha 0.25 the spherical Y is about 0.245 and the linear one about 0.229, so a wrong
    // branch cannot pass within the tolerance.
    EXPECT_GT(std::fabs(Spherical.Y - Linear.Y), 1e-3f);

    FQuat Degenerate;
    // The blended quaternion is too short to normalise, and a fixed result with 0.1 in Z is
    // returned instead.
    QuatBlendNormalized({0.001f, 0, 0, 0}, {0.001f, 0, 0, 0}, Degenerate, 0.5f);
    EXPECT_EQ(Degenerate.X, 0.0f);
    EXPECT_EQ(Degenerate.Z, 0.1f);
    EXPECT_EQ(Degenerate.W, 0.0f);
}

TEST(RotateVectorsAboutAxis, QuarterTurnAboutZ)
{
    // Angles count 65536 to the turn, so 16384 is 90 degrees and takes +X to +Y. Both vectors are
    // turned in place; the 5 in W shows that W is cleared.
    FVector A = {1, 0, 0, 5}, B = {0, 2, 3, 5};
    RotateVectorsAboutAxis(16384.0f, {0, 0, 1, 0}, A, B);
    ExpectPos(A, 0, 1, 0);
    ExpectPos(B, -2, 0, 3);
    EXPECT_EQ(A.W, 0.0f);
    EXPECT_EQ(B.W, 0.0f);
}

// Load-time walk: every damaged block is refused.
TEST(KeyBlockIsWellFormed, RefusesDamagedBlocks)
{
    FTestKeyBlockBuffer Good = SteppedBlock();
    ASSERT_TRUE(KeyBlockIsWellFormed(Good.Data(), Good.Size, 1));
    // Cuts the block at each possible length, so the end falls inside the sizes, the tables and
    // every part of the track in turn.
    for (s32 Size = 0; Size < Good.Size; Size++)
        EXPECT_FALSE(KeyBlockIsWellFormed(Good.Data(), Size, 1)) << Size;
    EXPECT_FALSE(KeyBlockIsWellFormed(Good.Data(), Good.Size, 2)); // more bones than tracks
    EXPECT_FALSE(KeyBlockIsWellFormed(Good.Data(), Good.Size, -1));

    auto Refused = [](const std::vector<float>& PosTable, const FTestKeyTrack& T)
    {
        std::vector<u8> Bytes = EncodeKeyBlock(PosTable, {}, {T});
        FTestKeyBlockBuffer Buf(Bytes);
        return !KeyBlockIsWellFormed(Buf.Data(), Buf.Size, 1);
    };
    FTestKeyTrack StepOutsideTable;
    StepOutsideTable.Flags = KEYTRACK_PosStepped | KEYTRACK_RotStepped;
    StepOutsideTable.PosTimes = {1};
    StepOutsideTable.PosSteps = {{0, 0x81, 0}}; // index 1 of a one-entry table
    EXPECT_TRUE(Refused({1.0f}, StepOutsideTable));
    StepOutsideTable.PosSteps = {{0, 0x80, 0}};
    EXPECT_FALSE(Refused({1.0f}, StepOutsideTable));

    // Copied once the step index is valid again, which leaves the count as the only reason for
    // refusal. Wide counts are needed to store -1 as a signed value.
    FTestKeyTrack NegativeCount = StepOutsideTable;
    NegativeCount.Flags |= KEYTRACK_WideCounts;
    NegativeCount.KeyCount = -1;
    EXPECT_TRUE(Refused({1.0f}, NegativeCount));

    FTestKeyTrack FewRotations;
    FewRotations.KeyCount = 3;
    FewRotations.PosKeys = {{0, 0, 0}};
    FewRotations.RotKeys = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    EXPECT_TRUE(Refused({}, FewRotations));
    // The third rotation key matches KeyCount and the block is accepted, although there is still
    // just one position key.
    FewRotations.RotKeys.push_back({0, 0, 0, 1});
    EXPECT_FALSE(Refused({}, FewRotations));
    FewRotations.KeyCount = 0; // a keyed half with no keys to read
    FewRotations.RotKeys.clear();
    EXPECT_TRUE(Refused({}, FewRotations));
}

} // namespace
