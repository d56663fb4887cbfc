/*
 * Scales 16-bit input by a left and a right gain and spreads mono input over stereo output.
 * eRender pulls frames from the input into a scratch buffer, combines the pan gains with the
 * master gain in 16.16, shortens them to 14 fraction bits, and writes the scaled frames to the
 * caller's buffer. Aligned stereo output goes through floats in whole groups, with an SSE2 version
 * for small gains; leftover frames and unaligned output use integer arithmetic. lAttachInput must
 * have run before rendering, since it sets the input's channel count and frame size.
 */
#include "sound/zuna/sources/snd_gain.h"

#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/snd_memory.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
// Both groups come to 32 input samples, and both divide evenly into the steps of the SSE2 loops (8
// mono frames, 4 stereo frames).
constexpr u32 kMonoGroup = 32;   // frames per vector group, mono input
constexpr u32 kStereoGroup = 16; // frames per vector group, stereo input

inline s16 Scale(s32 lSample, s32 lGain14)
{
    // A gain of 0x4000 is 1.0. The product is taken in 64 bits so that large gains cannot overflow
    // it, and the shift rounds down: -1 at half gain (0x2000) gives -1 here, where ScaleFloat
    // rounds to 0.
    return static_cast<s16>((static_cast<s64>(lSample) * lGain14) >> 14);
}

// Nearest integer, ties to even. For |x| < 2^22 adding and taking away
// 1.5 x 2^23 leaves exactly that (IEEE single, default rounding), which the
// compiler can do a whole group at a time; larger values take lrintf.
template <bool Small> inline s16 ScaleFloat(s32 lSample, float fGain)
{
    const float fValue = static_cast<float>(lSample) * fGain;
    if constexpr (Small)
        return static_cast<s16>(static_cast<s32>((fValue + 12582912.0f) - 12582912.0f));
    else
        return static_cast<s16>(lrintf(fValue));
}

// Whole groups through floats; answers the frames done.
template <u32 Stride, u32 Group, bool Small>
u32 ToStereoGroups(const s16* pIn, s16* pOut, u32 ulFrames, float fLeft, float fRight)
{
    // The right sample's index is Stride * j + Stride - 1: the same sample again for mono, the
    // second of the pair for stereo.
    u32 i = 0;
    for (; i + Group <= ulFrames; i += Group)
        for (u32 j = i; j < i + Group; ++j)
        {
            pOut[2 * j] = ScaleFloat<Small>(pIn[Stride * j], fLeft);
            pOut[2 * j + 1] = ScaleFloat<Small>(pIn[Stride * j + Stride - 1], fRight);
        }
    return i;
}

#ifdef __SSE2__
// Four samples as ScaleFloat<true> gives them, still in 32-bit lanes but
// already cut to their low 16 bits (sign-extended), so that a saturating pack
// keeps them exactly.
inline __m128i ScaleFloatSmall4(__m128i Samples, __m128 Gain)
{
    const __m128 Magic = _mm_set1_ps(12582912.0f);
    const __m128 Value = _mm_mul_ps(_mm_cvtepi32_ps(Samples), Gain);
    // The value is already whole after the subtraction, so truncating loses nothing.
    const __m128i Whole = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(Value, Magic), Magic));
    // For example, 40000 becomes -25536, as the cast in ScaleFloat gives it; without this step the
    // pack would clamp it to 32767.
    return _mm_srai_epi32(_mm_slli_epi32(Whole, 16), 16);
}
inline __m128i WidenLow(__m128i Units)
{
    // Pairing each unit with itself puts it in the upper half of a 32-bit lane, and the arithmetic
    // shift brings it down with its sign.
    return _mm_srai_epi32(_mm_unpacklo_epi16(Units, Units), 16);
}
inline __m128i WidenHigh(__m128i Units)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(Units, Units), 16);
}

// The small-gain groups of ToStereoGroups, four frames at a time in SSE2:
// the same operations on the same values, so the same samples.
u32 MonoToStereoGroupsSse(const s16* pIn, s16* pOut, u32 ulFrames, float fLeft, float fRight)
{
    const __m128 Left = _mm_set1_ps(fLeft), Right = _mm_set1_ps(fRight);
    u32 i = 0;
    // The loop stops at whole groups of 32 although it works in steps of 8, so the leftover frames
    // start at the same place as in the plain template.
    for (; i + kMonoGroup <= ulFrames; i += kMonoGroup)
        for (u32 j = i; j < i + kMonoGroup; j += 8)
        {
            const __m128i In = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + j));
            const __m128i Low = WidenLow(In), High = WidenHigh(In);
            const __m128i L0 = ScaleFloatSmall4(Low, Left), R0 = ScaleFloatSmall4(Low, Right);
            const __m128i L1 = ScaleFloatSmall4(High, Left), R1 = ScaleFloatSmall4(High, Right);
            __m128i* Out = reinterpret_cast<__m128i*>(pOut + 2 * j);
            // Unpacking interleaves the lanes to L R L R, the frame order of the output, before
            // they are packed to 16 bits.
            _mm_storeu_si128(Out, _mm_packs_epi32(_mm_unpacklo_epi32(L0, R0), _mm_unpackhi_epi32(L0, R0)));
            _mm_storeu_si128(Out + 1,
                             _mm_packs_epi32(_mm_unpacklo_epi32(L1, R1), _mm_unpackhi_epi32(L1, R1)));
        }
    return i;
}
u32 StereoGroupsSse(const s16* pIn, s16* pOut, u32 ulFrames, float fLeft, float fRight)
{
    // Stereo input already alternates left and right, so alternating gains scale both channels in
    // one multiplication.
    const __m128 Gains = _mm_setr_ps(fLeft, fRight, fLeft, fRight);
    u32 i = 0;
    for (; i + kStereoGroup <= ulFrames; i += kStereoGroup)
        for (u32 j = i; j < i + kStereoGroup; j += 4)
        {
            const __m128i In = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + 2 * j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 2 * j),
                             _mm_packs_epi32(ScaleFloatSmall4(WidenLow(In), Gains),
                                             ScaleFloatSmall4(WidenHigh(In), Gains)));
        }
    return i;
}
#endif

template <bool Small>
u32 ToStereoGroups(const s16* pIn, u32 ulStride, s16* pOut, u32 ulFrames, float fLeft, float fRight)
{
#ifdef __SSE2__
    // The SSE2 routines rely on the rounding trick, which holds for small products alone; larger
    // gains fall through to the template with lrintf.
    if constexpr (Small)
        return ulStride == 1 ? MonoToStereoGroupsSse(pIn, pOut, ulFrames, fLeft, fRight)
                             : StereoGroupsSse(pIn, pOut, ulFrames, fLeft, fRight);
#endif
    return ulStride == 1 ? ToStereoGroups<1, kMonoGroup, Small>(pIn, pOut, ulFrames, fLeft, fRight)
                         : ToStereoGroups<2, kStereoGroup, Small>(pIn, pOut, ulFrames, fLeft, fRight);
}

// Stereo output from a mono (stride 1) or stereo (stride 2) input; whole
// groups go through floats when the output is aligned.
void ToStereo(const s16* pIn, u32 ulStride, s16* pOut, u32 ulFrames, s32 lLeft, s32 lRight, bool bVector)
{
    const u32 ulRight = ulStride - 1; // offset of a frame's right sample
    u32 i = 0;
    if (bVector)
    {
        // Turns a gain with 14 fraction bits into a float: 0x4000 becomes 1.0.
        const float fLeft = static_cast<float>(lLeft) / 16384.0f;
        const float fRight = static_cast<float>(lRight) / 16384.0f;
        // Below a gain of 128 every product of a sample stays under 2^22.
        const bool bSmall = std::abs(lLeft) < 128 * 16384 && std::abs(lRight) < 128 * 16384;
        i = bSmall ? ToStereoGroups<true>(pIn, ulStride, pOut, ulFrames, fLeft, fRight)
                   : ToStereoGroups<false>(pIn, ulStride, pOut, ulFrames, fLeft, fRight);
    }
    // Takes what the groups left, or everything when bVector is false: of 50 frames, mono leaves
    // 18 and stereo leaves 2.
    for (; i < ulFrames; ++i)
    {
        pOut[2 * i] = Scale(pIn[ulStride * i], lLeft);
        pOut[2 * i + 1] = Scale(pIn[ulStride * i + ulRight], lRight);
    }
}
} // namespace

s32 SGain::lAttachInput(SSource* pNewInput)
{
    // The input's format is read only once the base class has taken the input, so a refused one
    // leaves the channel count as it was.
    if (SSingleInputSource::lAttachInput(pNewInput) != 0) return -1;
    lInputChannels = static_cast<s32>(pNewInput->stFormat.channels);
    lInputBytesPerFrame = 2 * lInputChannels;
    return 0;
}

bool SGain::bAcceptsInputFormat(const WaveFormat& Format)
{
    // A stereo input would write two samples a frame into a mono output: refused.
    if (Format.channels > stFormat.channels) return false;
    return Format.tag == stFormat.tag && Format.bitsPerSample == stFormat.bitsPerSample &&
           Format.sampleRate == stFormat.sampleRate;
}

bool SGain::bSetFormat(const WaveFormat& Format)
{
    if (!SSource::bSetFormat(Format)) return false;
    lOutputBytesPerFrame = 2 * static_cast<s32>(Format.channels);
    return true;
}

void SGain::vSetVolume(s32 lVolume)
{
    lMasterGain = SND_fn_lDecibelToLinear(lVolume);
}

void SGain::vSetPlayPosition(s32 lTime16)
{
    if (pInput) pInput->vSetPlayPosition(lTime16);
}

float SGain::fGetPlayPosition()
{
    return pInput ? pInput->fGetPlayPosition() : -1.0f;
}

void SGain::vSetGains(s32 lLeft, s32 lRight)
{
    // The new gains are picked up by the next eRender that gets frames.
    lGainLeft = lLeft;
    lGainRight = lRight;
}

void SGain::vGetGains(s32* pLeft, s32* pRight)
{
    *pLeft = lGainLeft;
    *pRight = lGainRight;
}

// These include the master gain, as of the last eRender that got frames from the input.
void SGain::vGetAppliedGains(s32* pLeft, s32* pRight)
{
    *pLeft = lAppliedLeft;
    *pRight = lAppliedRight;
}

SPanGain::~SPanGain()
{
    if (stInput.buffer) SND_fn_vFreeAligned(stInput.buffer);
}

s32 SPanGain::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*)
{
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    const u32 n = pRequest->count;
    const u32 ulBytes = n * static_cast<u32>(lInputBytesPerFrame);
    // The scratch buffer grows but does not shrink. Its old contents are dropped, since the input
    // refills it on each call.
    if (ulBytes > ulInputCapacity)
    {
        if (stInput.buffer) SND_fn_vFreeAligned(stInput.buffer);
        stInput.buffer = SND_fn_pAllocAligned(ulBytes, 16);
        ulInputCapacity = ulBytes;
    }
    stInput.count = n;
    u32 g = 0;
    // Without an input g stays 0, so the call answers C_ERROR with a count of 0.
    lResult = pInput ? pInput->eRender(&stInput, &g, this) : C_ERROR;
    // Silence is reported for the full request while the output buffer is left unwritten, so the
    // consumer must go by the result and not read the samples.
    if (lResult == C_SILENCE)
    {
        *pCount = n;
        return lResult;
    }
    // The last call may still bring frames: the state is set to finished, but they are scaled and
    // delivered before later calls are answered as idle.
    if (lResult == C_END_OF_STREAM || lResult == C_FINISHED) lState = SND_C_lSourceFinished;
    if (g == 0)
    {
        *pCount = 0;
        return lResult;
    }

    // 0x10000 is a master gain of 1.0, so the pan gains apply unchanged.
    if (lMasterGain == 0x10000)
    {
        lAppliedLeft = lGainLeft;
        lAppliedRight = lGainRight;
    }
    else
    {
        lAppliedLeft = SND_fn_lMul16(lMasterGain, lGainLeft);
        lAppliedRight = SND_fn_lMul16(lMasterGain, lGainRight);
    }
    // Dropping two bits takes 16.16 to 14 fraction bits: 0x10000 becomes 0x4000, the 1.0 that
    // Scale expects.
    lShortLeft = lAppliedLeft >> 2;
    lShortRight = lAppliedRight >> 2;

    const s16* pIn = static_cast<const s16*>(stInput.buffer);
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    const bool bVector = (reinterpret_cast<uintptr_t>(pOut) & 15) == 0;
    if (lInputChannels == 1 && stFormat.channels == 1)
    {
        // At unit gain the samples are copied as they are; otherwise mono output is scaled by the
        // left gain.
        if (lShortLeft == 0x4000 && lShortRight == 0x4000)
            std::memcpy(pOut, pIn, g * 2);
        else
            for (u32 i = 0; i < g; ++i)
                pOut[i] = Scale(pIn[i], lShortLeft);
    }
    else
        ToStereo(pIn, static_cast<u32>(lInputChannels), pOut, g, lShortLeft, lShortRight, bVector);
    *pCount = g;
    return lResult;
}

SND_M_LateBound SSource* SND_fn_pNewGain()
{
    return new SPanGain;
}
