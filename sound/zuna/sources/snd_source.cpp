/*
 * Gives sources their default behaviour and holds the functions that create and release the nodes
 * of a chain. A source is running, paused or finished, and the idle test turns the last two into a
 * ready answer for its render call. Creators return 0 and fill the holder, or return -1; releasers
 * leave the holder null. File streams, decoders and processing nodes are bound late, so a program
 * without one of them gets a failed creation instead of a link error.
 */
#include "sound/zuna/sources/snd_source.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/base/snd_string.h"

SSource::SSource() = default;

SSource::~SSource() = default;

// Records holding native pointers need 8-byte alignment; plain sound memory gives only 4.
void* SSource::operator new(size_t Size) noexcept
{
    // Being noexcept, this makes a new expression yield null when the allocation fails, without
    // running the constructor; the creators below test for it.
    return SND_fn_pAllocObject(Size);
}

void SSource::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

bool SND_fn_bIsFormatValid(const WaveFormat& Format)
{
    return Format.tag != 0 && Format.bitsPerSample == 16 && (Format.channels == 1 || Format.channels == 2);
}

bool SSource::bIsFormatValid(const WaveFormat& Format)
{
    return SND_fn_bIsFormatValid(Format);
}

bool SSource::bSetFormat(const WaveFormat& Format)
{
    // A refused format leaves the current one in place.
    if (!bIsFormatValid(Format)) return false;
    stFormat = Format;
    return true;
}

void SSource::vSetVolume(s32) {}

void SSource::vSeekBytes(u32) {}

s32 SSource::lTellBytes(const void*)
{
    return SND_C_lNoBytePosition;
}

void SSource::vSetPlayPosition(s32) {}

float SSource::fGetPlayPosition()
{
    return -1.0f;
}

s32 SSource::lNotifyPassThrough()
{
    return 0;
}

void SSource::vPause()
{
    // Only a running source can be paused and only a paused one resumed, so a pause and resume
    // pair cannot revive a finished source.
    if (lState == SND_C_lSourceRunning) lState = SND_C_lSourcePaused;
}

void SSource::vResume()
{
    if (lState == SND_C_lSourcePaused) lState = SND_C_lSourceRunning;
}

bool SSource::bIsFinished()
{
    return lState == SND_C_lSourceFinished;
}

s32 SSource::eRead(SND_tdstBufferRequest*, u32*, void*, s32)
{
    // A source that does not override its read or render call answers with an error, never with
    // frames.
    return C_ERROR;
}

s32 SSource::eRender(SND_tdstBufferRequest*, u32*, void*)
{
    return C_ERROR;
}

void SSource::vReset()
{
    lState = SND_C_lSourceRunning;
}

void SSource::GetFormat(WaveFormat* pFormat) const
{
    *pFormat = stFormat;
}

bool SND_fn_bAnswerIdleSource(const SSource* pSource, u32* pCount, s32* pResult)
{
    // True means the caller must return *pResult at once, with the count already set to 0. For a
    // running source the result is false and neither output is touched.
    switch (pSource->lState)
    {
    case SND_C_lSourceRunning:
        return false;
    case SND_C_lSourcePaused:
        *pResult = C_PAUSED;
        break;
    case SND_C_lSourceFinished:
        *pResult = C_FINISHED;
        break;
    default:
        *pResult = C_ERROR;
        break;
    }
    *pCount = 0;
    return true;
}

s32 SSingleInputSource::lAttachInput(SSource* pNewInput)
{
    // One input at a time, and it must not be null. The source keeps only the pointer; detaching
    // does not destroy the input.
    if (pInput != nullptr || !bAcceptsInputFormat(pNewInput->stFormat)) return -1;
    pInput = pNewInput;
    ++lInputCount;
    return 0;
}

bool SSingleInputSource::bReplaceInput(SSource* pNewInput, s32 lKey)
{
    // The new input can be tested only once the place is free, so the old one is detached first
    // and attached again if the new one is refused.
    SSource* pOld = pInput;
    if (!bDetachInput(lKey)) return false;
    if (lAttachInput(pNewInput) == -1)
    {
        lAttachInput(pOld);
        return false;
    }
    return true;
}

bool SSingleInputSource::bDetachInput(s32 lKey)
{
    // The only valid key is 0, the value lAttachInput returned.
    if (lKey != 0 || pInput == nullptr) return false;
    pInput = nullptr;
    --lInputCount;
    return true;
}

void* SND_fn_pOwnerOf(const void* pOwnerRecord)
{
    // The record's first field is read as the owner's address. The sample tool, for one, passes
    // the address of its resource pointer and gets the resource back.
    return pOwnerRecord ? *static_cast<void* const*>(pOwnerRecord) : nullptr;
}

namespace
{
// Takes a new node, gives it the format and hands it over; a refused format
// destroys it.
template <typename T> s32 Adopt(T** ppHolder, T* pNode, const WaveFormat* pFormat)
{
    if (!pNode) return -1;
    // This is a virtual call, so a node can add its own conditions and setup; the sequencer works
    // out its frame size here.
    if (!pNode->bSetFormat(*pFormat))
    {
        delete pNode;
        return -1;
    }
    *ppHolder = pNode;
    return 0;
}

// The constructor is bound late: null while its source is not linked.
s32 CreateSource(SSource** ppHolder, SSource* (*pfnNew)(), const WaveFormat* pFormat)
{
    return Adopt(ppHolder, pfnNew ? pfnNew() : nullptr, pFormat);
}

void ReleaseSource(SSource** ppHolder)
{
    delete *ppHolder;
    *ppHolder = nullptr;
}
} // namespace

bool SND_fn_bInitSources()
{
    // File streams are optional, and their absence does not make the initialisation fail.
    if (SND_M_IsLinked(SND_fn_vInitFileStreams)) SND_fn_vInitFileStreams();
    return true;
}

void SND_fn_vDesInitSources()
{
    if (SND_M_IsLinked(SND_fn_vDesInitFileStreams)) SND_fn_vDesInitFileStreams();
}

s32 SND_fn_eCreateByteStream(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord)
{
    // Streamed data needs the file stream code; without it the creation fails, while data in
    // memory is always served by the stream made below.
    if (pLocation->lStreamed != 0)
        return SND_M_IsLinked(SND_fn_lCreateFileStream)
                   ? SND_fn_lCreateFileStream(ppHolder, pLocation, pOwnerRecord)
                   : -1;
    SMemoryStream* pStream = new SMemoryStream;
    if (!pStream) return -1;
    pStream->pOwner = SND_fn_pOwnerOf(pOwnerRecord);
    if (!pStream->bOpenMemory(pLocation, pOwnerRecord))
    {
        delete pStream;
        return -1;
    }
    *ppHolder = pStream;
    return 0;
}

void SND_fn_vReleaseByteStream(SByteStream** ppHolder)
{
    // The stream carries its own release function, so memory and file streams can be given back
    // through the same call.
    if (*ppHolder) (*ppHolder)->pfnRelease(ppHolder);
    *ppHolder = nullptr;
}

s32 SND_fn_eCreateDecoder(TDecoder** ppHolder, const WaveFormat* pFormat, s32 lType, const void* pOwnerRecord)
{
    TDecoder* pDecoder = nullptr;
    if (lType == SND_C_lDecoderPcm)
        pDecoder = SND_M_IsLinked(SND_fn_pNewPcmDecoder) ? SND_fn_pNewPcmDecoder() : nullptr;
    else if (lType == SND_C_lDecoderImaAdpcm)
        pDecoder = SND_M_IsLinked(SND_fn_pNewImaAdpcmDecoder) ? SND_fn_pNewImaAdpcmDecoder() : nullptr;
    else
    {
        // Only an unknown kind is reported as an error; a known decoder that is not linked just
        // fails with -1 below.
        SND_fn_vReportError(24, "", 3);
        return -1;
    }
    if (!pDecoder) return -1;
    pDecoder->pOwner = SND_fn_pOwnerOf(pOwnerRecord);
    TDecoder* pMade = nullptr;
    // Taken into a local first, because the step after it can still fail and the caller's holder
    // must not receive a decoder that is then deleted.
    if (Adopt(&pMade, pDecoder, pFormat) != 0) return -1;
    // An IMA ADPCM decoder also needs an input buffer, allocated once its format is set; PCM goes
    // without this step.
    if (lType == SND_C_lDecoderImaAdpcm &&
        !(SND_M_IsLinked(SND_fn_bAllocDecoderInput) && SND_fn_bAllocDecoderInput(pMade)))
    {
        delete pMade;
        return -1;
    }
    *ppHolder = pMade;
    return 0;
}

void SND_fn_vReleaseDecoder(TDecoder** ppHolder)
{
    if (*ppHolder) (*ppHolder)->pfnRelease(ppHolder);
    *ppHolder = nullptr;
}

s32 SND_fn_eCreateResampler(SSource** ppHolder, const WaveFormat* pFormat)
{
    // The constructor's address may be null when the resampler is not linked; CreateSource turns
    // that into -1. The three creators below work the same way.
    return CreateSource(ppHolder, SND_fn_pNewResampler, pFormat);
}

s32 SND_fn_eCreateMixer(SSource** ppHolder, const WaveFormat* pFormat)
{
    return CreateSource(ppHolder, SND_fn_pNewMixer, pFormat);
}

s32 SND_fn_eCreateSequencer(SSource** ppHolder, const WaveFormat* pFormat)
{
    return CreateSource(ppHolder, SND_fn_pNewSequencer, pFormat);
}

s32 SND_fn_eCreateGain(SSource** ppHolder, const WaveFormat* pFormat)
{
    return CreateSource(ppHolder, SND_fn_pNewGain, pFormat);
}

void SND_fn_vReleaseResampler(SSource** ppHolder)
{
    ReleaseSource(ppHolder);
}

void SND_fn_vReleaseMixer(SSource** ppHolder)
{
    ReleaseSource(ppHolder);
}

void SND_fn_vReleaseSequencer(SSource** ppHolder)
{
    ReleaseSource(ppHolder);
}

void SND_fn_vReleaseGain(SSource** ppHolder)
{
    ReleaseSource(ppHolder);
}

void SND_fn_vGetStreamFileName(const DataLocation* pLocation, SndString* pName)
{
    // The location keeps the name record's address in a 32-bit word.
    *pName = appWordToPointer<const char>(pLocation->ulMemoryAddress);
}

s32 SND_fn_lGetOutputLatency()
{
    // Seconds to 16.16, with any smaller fraction cut off: 0.125 s becomes 0x2000.
    return static_cast<s32>(SND_fn_fGetLatency() * 65536.0f);
}
