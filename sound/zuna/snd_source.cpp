/*
 * Gives sound sources their common state, their format check and neutral answers for operations
 * that a source does not support. A source is running, paused, finished or in some other state
 * that counts as an error, and SND_fn_bAnswerIdleSource turns each state but running into a read
 * result. SSingleInputSource adds a single input slot that is filled, swapped and emptied by key.
 */
#include "sound/zuna/snd_source.h"

#include "sound/zuna/snd_memory.h"

SSource::SSource() = default;

SSource::~SSource() = default;

void* SSource::operator new(size_t Size) noexcept
{
    // Because the operator is noexcept, a null from the allocator makes the new expression yield
    // null without running a constructor.
    return SND_fn_pAlloc(static_cast<u32>(Size));
}

void SSource::operator delete(void* pBlock) noexcept
{
    SND_fn_vFree(pBlock);
}

bool SSource::bIsFormatValid(const WaveFormat& Format)
{
    return Format.tag != 0 && Format.bitsPerSample == 16 && (Format.channels == 1 || Format.channels == 2);
}

bool SSource::bSetFormat(const WaveFormat& Format)
{
    // A refused format leaves the previous one in place.
    if (!bIsFormatValid(Format)) return false;
    stFormat = Format;
    return true;
}

void SSource::vSetVolume(s32) {}

void SSource::vSeekBytes(u32) {}

s32 SSource::lTellBytes()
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
    // Only a running source can be paused, so a finished or failed state is not overwritten and
    // later resumed.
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
    return C_ERROR;
}

s32 SSource::eRender(SND_tdstBufferRequest*, u32*, void*)
{
    return C_ERROR;
}

void SSource::vReset()
{
    // Unlike vResume, this restarts from any state, including finished.
    lState = SND_C_lSourceRunning;
}

void SSource::GetFormat(WaveFormat* pFormat) const
{
    *pFormat = stFormat;
}

bool SND_fn_bAnswerIdleSource(const SSource* pSource, u32* pCount, s32* pResult)
{
    switch (pSource->lState)
    {
    case SND_C_lSourceRunning:
        // False means the caller must produce the data itself; the count and result are left
        // untouched.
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
    // pNewInput must not be null, since its format is read here as soon as the slot is known to be
    // empty.
    if (pInput != nullptr || !bAcceptsInputFormat(pNewInput->stFormat)) return -1;
    pInput = pNewInput;
    ++lInputCount;
    return 0;
}

bool SSingleInputSource::bReplaceInput(SSource* pNewInput, s32 lKey)
{
    SSource* pOld = pInput;
    // The old input has to go first, because lAttachInput refuses while the slot is taken. If the
    // new one is refused, the old one is put back.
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
    // 0 is the only key there is. The input is unlinked, not deleted.
    if (lKey != 0 || pInput == nullptr) return false;
    pInput = nullptr;
    --lInputCount;
    return true;
}
