/*
 * Hands out a resident block of encoded data piece by piece. bOpenMemory sets the block and
 * rewinds; eRead then copies from ulPosition and advances it, while vSeekBytes moves it. Reaching
 * the end finishes the stream until a seek within the block or a new bOpenMemory runs it again.
 */
#include "sound/zuna/sources/snd_memory_stream.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstring>

namespace
{
// How far beyond the end a seek is still taken as a seek to the end.
constexpr u32 SeekSlack = 500;

void DestroyMemoryStream(SByteStream** ppHolder)
{
    delete *ppHolder;
    *ppHolder = nullptr;
}
} // namespace

s32 SByteStream::lAttachInput(SSource*)
{
    return -1;
}

bool SByteStream::bReplaceInput(SSource*, s32)
{
    return false;
}

bool SByteStream::bDetachInput(s32)
{
    return false;
}

SMemoryStream::SMemoryStream()
{
    pfnRelease = DestroyMemoryStream;
}

bool SMemoryStream::bAcceptsInputFormat(const WaveFormat&)
{
    return false;
}

bool SMemoryStream::bOpenResource(const void*)
{
    return true;
}

bool SMemoryStream::bOpenMemory(const DataLocation* pLocation, const void*)
{
    // The reset comes before the null check, so a refused open still resets the source but keeps
    // the old block and position.
    vReset();
    if (pLocation->ulMemoryAddress == 0) return false;
    stLocation = *pLocation;
    stFormat.tag = SND_C_ulFormatEncoded;
    ulPosition = 0;
    lNearEndSent = 0;
    // Half a second of data: the 16.16 product of 0.5 and the rate.
    lNearEndBytes = SND_fn_lMul16(0x8000, stLocation.lDataRate);
    return true;
}

s32 SMemoryStream::lTellBytes(const void*)
{
    return lState == SND_C_lSourceFinished ? SND_C_lFinishedBytePosition : static_cast<s32>(ulPosition);
}

void SMemoryStream::vSeekBytes(u32 ulTarget)
{
    if (ulTarget <= stLocation.ulByteLength)
    {
        // A target equal to the length also lands here; the next read then gives 0 bytes and
        // C_END_OF_STREAM.
        ulPosition = ulTarget;
        lState = SND_C_lSourceRunning;
    }
    else if (ulTarget - stLocation.ulByteLength <= SeekSlack)
        ulPosition = stLocation.ulByteLength;
    else
        SND_fn_vReportError(0, "", 3);
}

s32 SMemoryStream::eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void*, s32)
{
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    const u32 ulWanted = pRequest->count;
    // Cannot wrap: seeking and reading both keep ulPosition within the block.
    const u32 ulLeft = stLocation.ulByteLength - ulPosition;
    const u32 ulCopied = ulWanted < ulLeft ? ulWanted : ulLeft;
    // The block's address is kept in a 32-bit word of main memory.
    const u8* pData = appWordToPointer<const u8>(stLocation.ulMemoryAddress);
    memcpy(pRequest->buffer, pData + ulPosition, ulCopied);
    *pCount = ulCopied;
    ulPosition += ulCopied;
    // A block of 1000 bytes read by 400 gives 400, 400 and 200, the last with C_END_OF_STREAM; a
    // block of 800 ends with its second full read.
    if (ulCopied == ulWanted && ulPosition < stLocation.ulByteLength)
    {
        if (lNearEndSent == 0 && static_cast<s32>(stLocation.ulByteLength - ulPosition) <= lNearEndBytes)
        {
            // One notice per opened block: seeking back does not clear this.
            lNearEndSent = 1;
            return C_NEAR_END;
        }
        return C_OK;
    }
    lState = SND_C_lSourceFinished;
    return C_END_OF_STREAM;
}
