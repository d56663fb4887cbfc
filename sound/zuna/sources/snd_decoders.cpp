/*
 * Turns the bytes of an attached input into 16-bit samples, either PCM passed straight through or
 * IMA-ADPCM. Each render converts the wanted frames into a byte count, makes at most one read and
 * reports whole frames. The PCM path keeps no samples between calls, whereas the ADPCM path
 * carries its predictors, step indices, header, a spare mono sample and a pending tail from one
 * call to the next. For ADPCM, bSetFormat must come before bAllocInput and again after every
 * vReset.
 */
#include "sound/zuna/sources/snd_decoders.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/snd_memory.h"

#include <algorithm>
#include <cstdio>

// Indexed by cStepIndex, which must stay within 0 to 88; ClampStepIndex keeps it there.
const s16 SND_a_wImaStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
namespace
{
// Indexed by the whole nibble. Both halves are alike because bit 3 is only the sign: small
// differences (0 to 3) lower the step index by one, larger ones raise it by 2 to 8.
const s8 a_cImaIndexSteps[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

s8 ClampStepIndex(s32 lIndex)
{
    return static_cast<s8>(std::clamp(lIndex, 0, 88));
}

s16 ReadS16(const u8* pBytes)
{
    // Low byte first, whatever the host's order or the alignment: 0x34 0x12 gives 0x1234, and 0xFF
    // 0xFF gives -1.
    return static_cast<s16>(pBytes[0] | (pBytes[1] << 8));
}

u32 OwnerResourceId(const void* pOwner)
{
    // The owner is read through its first 32 bits, so an object set as pOwner must begin with its
    // resource id.
    return pOwner ? *static_cast<const u32*>(pOwner) : 0;
}

void DestroyDecoder(TDecoder** ppHolder)
{
    delete *ppHolder;
    *ppHolder = nullptr;
}

// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void PrintResourceError(const char* szFormat, const void* pOwner)
{
    char szText[128];
    snprintf(szText, sizeof(szText), szFormat, OwnerResourceId(pOwner));
    SND_fn_vPrintError(8, szText);
}
#pragma GCC diagnostic pop
} // namespace

// Example: with predictor 0, step index 0 (step 7) and nibble 5, the difference is 7 * 11 >> 3 =
// 9, so the sample is 9 and the index becomes 4; nibble 13 gives -9. Summing separately truncated
// shifts would give 7 + 1 + 0 = 8, so the two forms are not interchangeable. Each nibble builds on
// the state left by the one before, so none may be skipped or decoded twice.
s16 SND_fn_wDecodeImaNibble(SND_tdstImaChannel* pChannel, u8 ucNibble)
{
    const s32 lStep = SND_a_wImaStepTable[pChannel->cStepIndex];
    const s32 lDiff = (lStep * (2 * (ucNibble & 7) + 1)) >> 3;
    const s32 lSample = pChannel->wPredictor + ((ucNibble & 8) ? -lDiff : lDiff);
    pChannel->wPredictor = static_cast<s16>(std::clamp(lSample, -32768, 32767));
    pChannel->cStepIndex = ClampStepIndex(pChannel->cStepIndex + a_cImaIndexSteps[ucNibble & 15]);
    return pChannel->wPredictor;
}

// ---------------------------------------------------------------------------

TPcm::TPcm()
{
    pfnRelease = DestroyDecoder;
}

bool TPcm::bAcceptsInputFormat(const WaveFormat& Format)
{
    return Format.tag == SND_C_ulFormatEncoded;
}

bool TPcm::bSetFormat(const WaveFormat& Format)
{
    if (!SSource::bSetFormat(Format)) return false;
    // For 16-bit samples the channel count happens to equal the shift from frames to bytes: mono 1
    // (2 bytes), stereo 2 (4 bytes). This does not hold for more than two channels.
    lFrameShift = static_cast<s32>(Format.channels);
    return true;
}

void TPcm::vSetPlayPosition(s32 lTime16)
{
    const s32 lFrames = SND_fn_lMul16(lTime16, static_cast<s32>(stFormat.sampleRate));
    // Shifting a whole frame count keeps the seek on a frame boundary. Example: 1.5 s (0x18000) at
    // 48000 Hz is 72000 frames, in stereo byte 288000.
    if (pInput) pInput->vSeekBytes(static_cast<u32>(lFrames) << lFrameShift);
}

float TPcm::fGetPlayPosition()
{
    if (lState == SND_C_lSourceFinished || !pInput) return -2.0f;
    const s32 lBytes = pInput->lTellBytes(this);
    // Tested before the sign, so that the mark for an unknown position gives -1 and not the -2 of
    // a finished source.
    if (lBytes == SND_C_lNoBytePosition) return -1.0f;
    if (lBytes < 0) return -2.0f;
    return static_cast<float>(lBytes >> lFrameShift) / static_cast<float>(stFormat.sampleRate);
}

s32 TPcm::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer)
{
    (void)pConsumer;
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    // The input writes straight into the consumer's buffer; only the counts are converted, and a
    // partial frame at the end is not counted.
    stByteRequest.count = pRequest->count << lFrameShift;
    stByteRequest.buffer = pRequest->buffer;
    u32 ulBytes = 0;
    lResult = pInput->eRead(&stByteRequest, &ulBytes, this, 1);
    *pCount = ulBytes >> lFrameShift;
    if (lResult == C_END_OF_STREAM) lState = SND_C_lSourceFinished;
    return lResult;
}

// ---------------------------------------------------------------------------

TImaAdpcm::TImaAdpcm()
{
    pfnRelease = DestroyDecoder;
}

TImaAdpcm::~TImaAdpcm()
{
    if (pInputBuffer) SND_fn_vFree(pInputBuffer);
}

bool TImaAdpcm::bAcceptsInputFormat(const WaveFormat& Format)
{
    return Format.tag == SND_C_ulFormatEncoded;
}

bool TImaAdpcm::bSetFormat(const WaveFormat& Format)
{
    if (!SSource::bSetFormat(Format) || Format.bitsPerSample != 16) return false;
    // Despite its name this holds the channel count, and eRender multiplies by it.
    lChannelShift = static_cast<s32>(Format.channels);
    lStereo = Format.channels != 1;
    return true;
}

// A seek is ignored: a nibble can only be decoded from the predictor and step index that all
// earlier nibbles have produced.
void TImaAdpcm::vSetPlayPosition(s32) {}

float TImaAdpcm::fGetPlayPosition()
{
    if (lState == SND_C_lSourceFinished) return -2.0f;
    return static_cast<float>(ulFramesDecoded) / static_cast<float>(stFormat.sampleRate);
}

// The input buffer and its size are kept for the next data. The channel count is cleared, so
// bSetFormat must run before the next render, which divides by the frame size derived from it.
void TImaAdpcm::vReset()
{
    lState = SND_C_lSourceRunning;
    pInput = nullptr;
    lInputCount = 0;
    lChannelShift = 0;
    ulFramesDecoded = 0;
    lFlushPending = 0;
    lCarry = 0;
    lHeaderRead = 0;
    lRawFrames = SND_C_ulImaRawFrames;
}

bool TImaAdpcm::bAllocInput()
{
    // Gives 512 bytes for mono and 1024 for stereo; eRender enlarges the buffer when a request
    // needs more.
    ulInputSize = (1024u << stFormat.channels) / 4;
    pInputBuffer = static_cast<u8*>(SND_fn_pAlloc(ulInputSize));
    return pInputBuffer != nullptr;
}

bool TImaAdpcm::bTakeHeader(const u8* pHeader)
{
    // Copied because the next read overwrites the input buffer, while bFlushTail still needs bytes
    // 24 to 27 at the end of the stream.
    SND_fn_vCopyMemory(a_ucHeader, pHeader, SND_C_ulImaHeaderSize);
    if (a_ucHeader[0] != SND_C_ucImaVersion)
    {
        PrintResourceError("TImaAdpcm: IMA-ADPCM version seems to be too old (res id 0x%x).", pOwner);
        return false;
    }
    if (a_ucHeader[12] != static_cast<u8>(lStereo))
    {
        PrintResourceError("TImaAdpcm: Incoherency in IMA-ADPCM resource header (res id 0x%x).", pOwner);
        return false;
    }
    for (u32 ulChannel = 0; ulChannel < 2; ++ulChannel)
    {
        const u8* pChannel = a_ucHeader + 16 + 4 * ulChannel;
        a_stState[ulChannel].wPredictor = ReadS16(pChannel);
        // The step index is a signed byte of the file: bring it into the table.
        a_stState[ulChannel].cStepIndex = ClampStepIndex(static_cast<s8>(pChannel[2]));
    }
    lHeaderRead = 1;
    return true;
}

// Writes what is left after the last code byte: the spare mono sample, then the trailing sample if
// header byte 24 is 1, the same value on every channel. False means the output is full. The spare
// sample is cleared once written, so a repeated call goes on with the trailing one only.
bool TImaAdpcm::bFlushTail(s16* pOut, u32 ulCapacity, u32* pWritten)
{
    const u32 ulChannels = static_cast<u32>(lChannelShift);
    if (lCarry)
    {
        if (*pWritten >= ulCapacity) return false;
        pOut[*pWritten * ulChannels] = wCarrySample;
        ++*pWritten;
        lCarry = 0;
    }
    if (a_ucHeader[24] == 1)
    {
        if (*pWritten >= ulCapacity) return false;
        const s16 wTrailing = ReadS16(a_ucHeader + 26);
        for (u32 ulChannel = 0; ulChannel < ulChannels; ++ulChannel)
            pOut[*pWritten * ulChannels + ulChannel] = wTrailing;
        ++*pWritten;
    }
    return true;
}

s32 TImaAdpcm::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer)
{
    (void)pConsumer;
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    const u32 ulWanted = pRequest->count;
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    u32 ulDone = 0;
    *pCount = 0;
    if (ulWanted == 0) return C_OK;

    if (lFlushPending)
    {
        if (!bFlushTail(pOut, ulWanted, &ulDone))
        {
            ulFramesDecoded += ulDone;
            *pCount = ulDone;
            return C_OK;
        }
        lState = SND_C_lSourceFinished;
        lFlushPending = 0;
        ulFramesDecoded += ulDone;
        *pCount = ulDone;
        return C_END_OF_STREAM;
    }

    // One read brings the header (first time), the raw frames and the codes.
    const u32 ulChannels = static_cast<u32>(lChannelShift);
    const u32 ulFrameBytes = 2 * ulChannels;
    const u32 ulRaw = std::min(ulWanted, static_cast<u32>(lRawFrames));
    // Example, mono with the raw frames used up: 101 wanted frames take 51 bytes, which hold 102
    // samples, so one is carried over. The next 101 then need only 100 new samples, or 50 bytes.
    // In stereo a byte is one frame and nothing is carried.
    const s32 lToDecode = static_cast<s32>(ulWanted) - lRawFrames - lCarry;
    const u32 ulToDecode = lToDecode > 0 ? static_cast<u32>(lToDecode) : 0;
    const bool bOdd = !lStereo && (ulToDecode & 1) != 0;
    const u32 ulCodeBytes = lStereo ? ulToDecode : (ulToDecode + 1) / 2;
    const u32 ulHeaderBytes = lHeaderRead ? 0 : SND_C_ulImaHeaderSize;
    const u32 ulRawBytes = ulRaw * ulFrameBytes;
    const u32 ulTotal = ulHeaderBytes + ulRawBytes + ulCodeBytes;
    if (ulTotal > ulInputSize)
    {
        pInputBuffer = static_cast<u8*>(SND_fn_pRealloc(pInputBuffer, ulTotal));
        ulInputSize = pInputBuffer ? ulTotal : 0;
    }
    if (!pInputBuffer)
    {
        SND_fn_vPrintError(10, "IMA input buffer is not valid.");
        lState = SND_C_lSourceFinished;
        return C_ERROR;
    }

    SND_tdstBufferRequest stRead = {ulTotal, pInputBuffer};
    u32 ulGot = 0;
    lResult = pInput->eRead(&stRead, &ulGot, this, 1);
    ulGot = std::min(ulGot, ulTotal);
    const bool bData = lResult == C_OK || lResult == C_NEAR_END || lResult == C_END_OF_STREAM;
    // Nothing has been changed yet, neither header flag, raw frames nor spare sample, so a later
    // call simply repeats the read.
    if (lResult == C_STARVING) return lResult;
    if (lResult != C_OK && lResult != C_NEAR_END) lState = SND_C_lSourceFinished;
    if (!bData) return lResult;

    // A last read that brings the whole resource carries the header too.
    const u8* pBytes = pInputBuffer;
    u32 ulLeft = ulGot;
    if (ulHeaderBytes)
    {
        // A resource shorter than its header holds nothing to play.
        if (ulLeft < ulHeaderBytes || !bTakeHeader(pBytes))
        {
            lState = SND_C_lSourceFinished;
            return ulLeft < ulHeaderBytes && lResult == C_END_OF_STREAM ? C_END_OF_STREAM : C_ERROR;
        }
        pBytes += ulHeaderBytes;
        ulLeft -= ulHeaderBytes;
    }
    // Only whole raw frames count; what a short read leaves out is asked for again through
    // lRawFrames.
    const u32 ulRawGot = std::min(ulRawBytes, ulLeft) / ulFrameBytes;
    for (u32 ulSample = 0; ulSample < ulRawGot * ulChannels; ++ulSample)
        pOut[ulSample] = ReadS16(pBytes + 2 * ulSample);
    ulDone += ulRawGot;
    lRawFrames -= static_cast<s32>(ulRawGot);
    // After a short read this may step past the received bytes, but ulLeft is then 0 and no code
    // byte is read.
    pBytes += ulRawBytes;
    ulLeft = ulLeft > ulRawBytes ? ulLeft - ulRawBytes : 0;

    // The spare sample was decoded in an earlier call, so it goes ahead of the new ones; its place
    // was already taken off lToDecode.
    if (lCarry)
    {
        pOut[ulDone++] = wCarrySample;
        lCarry = 0;
    }
    if (lStereo)
    {
        for (u32 ulByte = 0; ulByte < ulLeft; ++ulByte, ++ulDone)
        {
            pOut[2 * ulDone] = SND_fn_wDecodeImaNibble(&a_stState[0], pBytes[ulByte] >> 4);
            pOut[2 * ulDone + 1] = SND_fn_wDecodeImaNibble(&a_stState[1], pBytes[ulByte] & 15);
        }
    }
    else
    {
        // Every byte holds two samples; with an odd count the last one waits.
        const bool bHoldBack = bOdd && ulLeft == ulCodeBytes;
        // After a short read both samples of every byte fit into the output, so nothing is held
        // back then.
        for (u32 ulByte = 0; ulByte < ulLeft; ++ulByte)
        {
            pOut[ulDone++] = SND_fn_wDecodeImaNibble(&a_stState[0], pBytes[ulByte] >> 4);
            const s16 wSecond = SND_fn_wDecodeImaNibble(&a_stState[0], pBytes[ulByte] & 15);
            if (bHoldBack && ulByte + 1 == ulLeft)
            {
                wCarrySample = wSecond;
                lCarry = 1;
            }
            else
                pOut[ulDone++] = wSecond;
        }
    }

    // If the tail does not fit, the end is put off: the state set to finished above goes back to
    // running, and the next call enters the flush branch at the top without reading again.
    if (lResult == C_END_OF_STREAM && !bFlushTail(pOut, ulWanted, &ulDone))
    {
        lState = SND_C_lSourceRunning;
        lFlushPending = 1;
        lResult = C_OK;
    }
    ulFramesDecoded += ulDone;
    *pCount = ulDone;
    return lResult;
}

// The late-bound constructors of the source layer.
TDecoder* SND_fn_pNewPcmDecoder()
{
    return new TPcm;
}

TDecoder* SND_fn_pNewImaAdpcmDecoder()
{
    return new TImaAdpcm;
}

bool SND_fn_bAllocDecoderInput(TDecoder* pDecoder)
{
    // The cast is unchecked, so only a decoder from SND_fn_pNewImaAdpcmDecoder may be passed, with
    // its format already set.
    return static_cast<TImaAdpcm*>(pDecoder)->bAllocInput();
}
