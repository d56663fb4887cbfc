/*
 * Streams a resource's byte range from disc and hands it out on request. lCreate opens the file
 * and asks for the whole range at once; eRead then collects what has arrived. When the range is
 * in, the file moves from pReadingFile to pDrainingFile and its slot in GOpenFileStreams is freed,
 * so a new stream can start while this one empties its buffer. An end or an error closes the file
 * through EndFile, and the position returns to zero on the next read.
 */
#include "sound/zuna/sources/snd_file_stream.h"

#include "sound/zuna/objects/settings.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/files/snd_stream_file.h"
#include "sound/zuna/base/snd_string.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Counts streams that hold a slot, which means those still reading; a draining stream is no longer
// included.
u32 GOpenFileStreams = 0;

namespace
{
constexpr u32 kMessageSize = 1024;
constexpr u32 kPathSize = 256; // 255 characters and the terminator

// Two values mean no file, null and SND_C_pNoStream, so tests go through here instead of comparing
// with one of them.
bool IsOpen(const SndStrmFile* pFile)
{
    return pFile != nullptr && pFile != SND_C_pNoStream;
}

void DestroyFileStream(SByteStream** ppHolder)
{
    // Installed as pfnRelease by the constructor, so the stream is deleted through its holder,
    // which is cleared along with it.
    delete *ppHolder;
    *ppHolder = nullptr;
}
} // namespace

SStream::SStream() : pReadingFile(SND_C_pNoStream), pDrainingFile(SND_C_pNoStream)
{
    stFormat.tag = SND_C_ulFormatEncoded;
    pfnRelease = DestroyFileStream;
}

SStream::~SStream()
{
    for (SndStrmFile* pFile : {pReadingFile, pDrainingFile})
        if (IsOpen(pFile))
        {
            SND_fn_vResetStreamSnd(pFile);
            SND_fn_vCloseStreamSnd(pFile);
        }
    LeaveSlot();
}

void SStream::InitStreaming()
{
    SND_fn_vInitStreamFiles(SND_fn_ulGetStreamPrefetchLength(),
                            static_cast<float>(SND_fn_lGetStreamLimit() + 2) / 65536.0f);
}

void SStream::DesInitStreaming()
{
    SND_fn_vDesInitStreamFiles();
}

s32 SStream::lCreate(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord)
{
    SStream* pStream = new SStream;
    if (!pStream)
    {
        SND_fn_vPrintError(0, "SStream Error: Not enough memory to create streaming source.");
        return -1;
    }
    pStream->pOwner = SND_fn_pOwnerOf(pOwnerRecord);
    if (!pStream->bOpenResource(pLocation))
    {
        // A stream that failed to open took no slot, so its destructor leaves the count alone.
        delete pStream;
        return -1;
    }
    *ppHolder = pStream;
    return 0;
}

void SStream::LeaveSlot()
{
    // The slot can be given up when reading completes, at an end or in the destructor. The flag
    // makes later calls do nothing, so the count drops once per stream and cannot wrap below zero.
    if (!lHoldsSlot) return;
    lHoldsSlot = 0;
    --GOpenFileStreams;
}

bool SStream::bOpenResource(const void* pResource)
{
    const DataLocation* pLocation = static_cast<const DataLocation*>(pResource);
    // The prefetch length doubles as the limit on streams reading at once: with a length of 4, a
    // fifth is refused until one leaves its slot.
    if (GOpenFileStreams >= SND_fn_ulGetStreamPrefetchLength())
    {
        SND_fn_vReportError(8, "Too Many Streaming ::SStream", 3);
        return false;
    }
    // The file layer turns the name into the disc path when the file opens.
    SndString Name;
    SND_fn_vGetStreamFileName(pLocation, &Name);
    char szPath[kPathSize];
    snprintf(szPath, sizeof(szPath), "%s", Name.CStr());
    pReadingFile = SND_fn_pOpenStreamSnd(szPath, pLocation->lDataRate);
    if (!IsOpen(pReadingFile))
    {
        pReadingFile = SND_C_pNoStream;
        return false;
    }
    SND_fn_vRequestStreamAsyncSnd(pReadingFile, pLocation->ulFileOffset, pLocation->ulByteLength);
    ulReadingSize = ulReadingLeft = pLocation->ulByteLength;
    // The slot is taken last, after the paths that return false.
    lHoldsSlot = 1;
    ++GOpenFileStreams;
    return true;
}

bool SStream::bOpenMemory(const DataLocation*, const void* pOwnerRecord)
{
    pOwner = SND_fn_pOwnerOf(pOwnerRecord);
    // Nothing is opened here: the answer tells whether an earlier bOpenResource succeeded.
    return IsOpen(pReadingFile);
}

bool SStream::bAcceptsInputFormat(const WaveFormat&)
{
    return false;
}

// A stream cannot seek; its position moves through eRead alone.
void SStream::vSeekBytes(u32) {}

s32 SStream::lTellBytes(const void*)
{
    return lState == SND_C_lSourceFinished ? SND_C_lFinishedBytePosition : static_cast<s32>(ulPosition);
}

void SStream::GetResourceName(char* szName, u32 ulSize) const
{
    // An owner without a data location leaves this empty name, so the messages can still be
    // printed.
    szName[0] = 0;
    const _SND_tdstResource* pResource = static_cast<const _SND_tdstResource*>(pOwner);
    const DataLocation* pLocation = nullptr;
    if (pResource && pResource->lType == SND_C_lTypeSample)
        pLocation = &static_cast<const SND_tdstSampleResource*>(pResource)->stLocation;
    else if (pResource && pResource->lType == SND_C_lTypeMultitrack)
        pLocation = &static_cast<const SND_tdstMultitrackResource*>(pResource)->stLocation;
    if (!pLocation) return;
    SndString Name;
    SND_fn_vGetStreamFileName(pLocation, &Name);
    snprintf(szName, ulSize, "%s", Name.CStr());
}

s32 SStream::EndFile(bool bReading)
{
    // A reference, so that resetting it below clears the member and not a copy.
    SndStrmFile*& pFile = bReading ? pReadingFile : pDrainingFile;
    SND_fn_vCloseStreamSnd(pFile);
    pFile = SND_C_pNoStream;
    (bReading ? ulReadingSize : ulDrainingSize) = 0;
    (bReading ? ulReadingLeft : ulDrainingLeft) = 0;
    // The position is not cleared yet, so lTellBytes keeps answering the final one until the next
    // eRead.
    lRestartPending = 1;
    if (bReading) LeaveSlot();
    return C_END_OF_STREAM;
}

s32 SStream::eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void*, s32 lMustDeliver)
{
    if (lRestartPending)
    {
        lRestartPending = 0;
        ulPosition = 0;
    }
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    *pCount = 0;
    // A draining file goes first; with none, the reading file serves the request.
    const bool bReading = !IsOpen(pDrainingFile);
    SndStrmFile* pFile = bReading ? pReadingFile : pDrainingFile;
    if (!IsOpen(pFile)) return C_END_OF_STREAM;
    u32& ulLeft = bReading ? ulReadingLeft : ulDrainingLeft;

    // The request is cut to the rest of the range: 4096 bytes asked with 1000 left become 1000.
    const u32 ulAsked = pRequest->count < ulLeft ? pRequest->count : ulLeft;
    const s32 lStatus = SND_fn_eSynchStreamAsyncSnd(pFile, ulAsked, pRequest->buffer, pCount);
    // Bytes that came are counted before the status is looked at, so a partial delivery is kept in
    // step.
    ulLeft -= *pCount;
    ulPosition += *pCount;

    char szMessage[kMessageSize];
    char szName[kPathSize];
    switch (lStatus)
    {
    case SND_C_eStreamDelivering:
        // The move below happens once per file: afterwards bReading is false and deliveries answer
        // plain C_OK.
        if (!bReading || !SND_fn_bIsEndOfStreamSnd(pFile)) return C_OK;
        // The whole range is in: drain it and free the place for another stream.
        pDrainingFile = pReadingFile;
        ulDrainingSize = ulReadingSize;
        ulDrainingLeft = ulReadingLeft;
        pReadingFile = SND_C_pNoStream;
        ulReadingSize = ulReadingLeft = 0;
        LeaveSlot();
        return C_NEAR_END;
    case SND_C_eStreamWaiting:
        return C_STARVING;
    case 2:
        // This status is a mere shortage while the consumer can wait; when it must have data, it
        // is reported as an error below.
        if (lMustDeliver == 0) return C_STARVING;
        break;
    case SND_C_eStreamEnd:
        return EndFile(bReading);
    case SND_C_eStreamEndTooSoon:
        GetResourceName(szName, sizeof(szName));
        snprintf(szMessage, sizeof(szMessage),
                 "End of file %s occured too soon (file is probably corrupted).", szName);
        SND_fn_vReportError(13, szMessage, 3);
        return EndFile(bReading);
    default:
        break;
    }
    GetResourceName(szName, sizeof(szName));
    snprintf(szMessage, sizeof(szMessage), "Unexpected error %d while streaming %s.", lStatus, szName);
    SND_fn_vReportError(13, szMessage, 3);
    // The consumer sees an ordinary end of stream; the error itself shows only in the report.
    return EndFile(bReading);
}

// The late-bound entry points of the source layer.
s32 SND_fn_lCreateFileStream(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord)
{
    return SStream::lCreate(ppHolder, pLocation, pOwnerRecord);
}

void SND_fn_vInitFileStreams()
{
    SStream::InitStreaming();
}

void SND_fn_vDesInitFileStreams()
{
    SStream::DesInitStreaming();
}
