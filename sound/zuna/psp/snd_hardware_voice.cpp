#include "sound/zuna/psp/snd_hardware_voice.h"

#include "core/base/program_variant.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/objects/snd_renderer_binding.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_source.h"

#include <cstring>
#include <new>

SndList<LockedHardwareVoice*> SND_g_lstStreamVoices;
s32 SND_g_a32_lSasVoiceTable[SND_C_lSasVoiceCount] = {};

namespace
{
constexpr u32 kAttack = 0x10000000;
constexpr u32 kDecay = 0;
constexpr u32 kSustain = 100;
constexpr u32 kRelease = 0x40000000;
constexpr s32 kSasUnityPitch = 4096;
constexpr s32 kSasMaxPitch = 4 * kSasUnityPitch;
// A wait on the voice lock that keeps failing means the lock is broken.
constexpr s32 kLockAttempts = 8;

VoiceLock* GVoiceLock = nullptr;

// SAS volume units from a level in dB (16.16): the 16.16 gain x 4095.
s32 SasLevel(s32 lLevel)
{
    return s32((s64(SND_fn_lDecibelToLinear(lLevel)) * 4095) >> 16);
}

// The SAS pitch of a sample at its rate ratio and a 16.16 pitch factor.
// SAS refuses a pitch outside 1..4 x unity and would go on at the voice's
// last pitch (another sample's, or the 44100 Hz it starts at): the pitch is
// held inside that range instead.
s32 SasPitch(float fRateRatio, s32 lPitch)
{
    const float fPitch = fRateRatio * float(kSasUnityPitch) * float(lPitch) / 65536.0f;
    if (!(fPitch >= 1.0f)) return 1;
    return fPitch > float(kSasMaxPitch) ? kSasMaxPitch : s32(fPitch);
}

HardwareVoice* VoiceOf(s32 lVoice)
{
    if (lVoice == -1 || lVoice == 0) return nullptr;
    return appWordToPointer<HardwareVoice>(u32(lVoice));
}

// Scope of the voice lock.
struct VoiceLockScope
{
    VoiceLockScope() { SND_fn_vEnterCriticalSection(); }
    ~VoiceLockScope() { SND_fn_vLeaveCriticalSection(); }
};
} // namespace

// ---------------------------------------------------------------------------
// The voice lock

VoiceLock* SND_fn_pCreateCriticalSection()
{
    if (GVoiceLock) return GVoiceLock;
    VoiceLock* pLock = SND_fn_pAllocFor<VoiceLock>();
    // Every voice operation and the audio worker take the lock: the sound
    // engine does not start without it.
    SND_M_Assert(pLock != nullptr);
    if (GBuildSinglePlayer)
    {
        // A kernel mutex that its holder may lock again; the other two words stay unused.
        pLock->lSemaphore = sceKernelCreateMutex("SndCritSec", PSP_MUTEX_ATTR_ALLOW_RECURSIVE, 0, nullptr);
    }
    else
    {
        pLock->lSemaphore = sceKernelCreateSema("SndCritSec", PSP_SEMA_ATTR_PRIORITY, 1, 1, nullptr);
        pLock->lOwner = 0;
        pLock->lCount = 0;
    }
    GVoiceLock = pLock;
    return GVoiceLock;
}

void SND_fn_vDeleteCriticalSection()
{
    if (!GVoiceLock) return;
    if (GBuildSinglePlayer)
        sceKernelDeleteMutex(GVoiceLock->lSemaphore);
    else
        sceKernelDeleteSema(GVoiceLock->lSemaphore);
    SND_fn_vFreeFor(GVoiceLock);
    GVoiceLock = nullptr;
}

VoiceLock* SND_fn_pGetCriticalSection()
{
    return GVoiceLock;
}

void SND_fn_vEnterCriticalSection()
{
    if (!GVoiceLock) return;
    if (GBuildSinglePlayer)
    {
        // A failed lock is tried again: the voices are not touched without it.
        for (s32 lAttempt = 0; sceKernelLockMutex(GVoiceLock->lSemaphore, 1, nullptr) != 0; ++lAttempt)
            SND_M_Assert(lAttempt + 1 < kLockAttempts);
        return;
    }
    const s32 lThread = sceKernelGetThreadId();
    if (GVoiceLock->lOwner != lThread)
    {
        // A failed wait is tried again; the lock is not taken without the semaphore.
        s32 lAttempt = 0;
        for (;; ++lAttempt)
        {
            const s32 lResult = sceKernelWaitSema(GVoiceLock->lSemaphore, 1, nullptr);
            if (lResult == 0) break;
            SND_fn_vDebugPrintf("sceKernelWaitSema returns 0x%0X\n", u32(lResult));
            SND_M_Assert(lAttempt + 1 < kLockAttempts);
        }
        GVoiceLock->lOwner = lThread;
    }
    ++GVoiceLock->lCount;
}

void SND_fn_vLeaveCriticalSection()
{
    if (GVoiceLock && GBuildSinglePlayer)
    {
        // Only the holder's unlock succeeds; another thread's changes nothing.
        sceKernelUnlockMutex(GVoiceLock->lSemaphore, 1);
        return;
    }
    if (!GVoiceLock || GVoiceLock->lOwner != sceKernelGetThreadId()) return;
    if (--GVoiceLock->lCount == 0)
    {
        GVoiceLock->lOwner = 0;
        sceKernelSignalSema(GVoiceLock->lSemaphore, 1);
    }
}

// ---------------------------------------------------------------------------
// HardwareVoice

HardwareVoice::HardwareVoice(const SND_tdstSampleResource* pSample) : pDescriptor(pSample) {}

HardwareVoice::~HardwareVoice()
{
    vReleaseSasVoice();
}

void* HardwareVoice::operator new(size_t Size) noexcept
{
    return SND_fn_pAllocObject(Size);
}

void HardwareVoice::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

void HardwareVoice::vReleaseSasVoice()
{
    if (lSasVoice < 0) return;
    void* pCore = SND_fn_pGetSasCore();
    // Resumed first: a paused voice does not take the key-off.
    if (lPaused) HardwareVoice::vResume();
    __sceSasSetKeyOff(pCore, lSasVoice);
    __sceSasSetVolume(pCore, lSasVoice, 0, 0, 0, 0);
    SND_g_a32_lSasVoiceTable[lSasVoice] = 0;
    lSasVoice = -1;
}

s32 HardwareVoice::lUpdate(const SND_tdstPlayRecord* pRecord, s32 lFlag)
{
    if (lSasVoice < 0) return bAllocate(pRecord) ? lStart(pRecord, lFlag) : lSasVoice < 0 ? 1 : 0;
    if (pRecord->lPitch != lStartPitch) lPitchChanged = 1;
    MixParams Mix;
    SND_fn_vComputeMixParams(pRecord, 0, &Mix, pDescriptor, -1);
    SND_fn_vApplyOcclusion(&stTrackState, pRecord->ulFlags, &pRecord->stOcclusion, &Mix.lVolume);
    s32 lLeft = 0;
    s32 lRight = 0;
    SND_fn_vPanLaw(Mix.lVolume, Mix.a4_ucPan[0], &lLeft, &lRight);
    lLeft = SasLevel(lLeft);
    lRight = SasLevel(lRight);
    const bool bSend = (pDescriptor->ulSampleFlags & SND_C_ulSampleReverbSend) != 0;
    void* pCore = SND_fn_pGetSasCore();
    __sceSasSetVolume(pCore, lSasVoice, lLeft, lRight, bSend ? lLeft : 0, bSend ? lRight : 0);
    __sceSasSetPitch(pCore, lSasVoice, SasPitch(RateRatio(), pRecord->lPitch));
    return 1;
}

void HardwareVoice::vPause()
{
    lPaused = 1;
    lPausedOnce = 1;
    if (lSasVoice >= 0) __sceSasSetPause(SND_fn_pGetSasCore(), 1u << lSasVoice, 1);
}

void HardwareVoice::vResume()
{
    lPaused = 0;
    if (lSasVoice >= 0) __sceSasSetPause(SND_fn_pGetSasCore(), 1u << lSasVoice, 0);
}

bool HardwareVoice::bAllocate(const SND_tdstPlayRecord* pRecord)
{
    const u32 ulIdle = u32(__sceSasGetEndFlag(SND_fn_pGetSasCore()));
    for (s32 i = 0; i < SND_C_lSasVoiceCount; ++i)
    {
        if (SND_g_a32_lSasVoiceTable[i] != 0 || !(ulIdle & (1u << i))) continue;
        SND_g_a32_lSasVoiceTable[i] = 1;
        lSasVoice = i;
        lStartPitch = pRecord->lPitch;
        __sceSasSetADSR(SND_fn_pGetSasCore(), i, 15, kAttack, kDecay, kSustain, kRelease);
        return true;
    }
    return false;
}

s32 HardwareVoice::lPlay(const SND_tdstPlayRecord* pRecord, s32 lFlag)
{
    // A failed allocation that kept its SAS voice had its data refused: the
    // voice cannot play (0, and its creator destroys it, freeing the SAS
    // voice); without a SAS voice it waits for one (1).
    if (lSasVoice < 0 && !bAllocate(pRecord)) return lSasVoice < 0 ? 1 : 0;
    return lStart(pRecord, lFlag);
}

bool HardwareVoice::bIsPlaying()
{
    if (lSasVoice < 0) return true;
    const u32 ulIdle = u32(__sceSasGetEndFlag(SND_fn_pGetSasCore()));
    if (!(ulIdle & (1u << lSasVoice)))
    {
        lSeenSounding = 1;
        return true;
    }
    return !lSeenSounding;
}

bool HardwareVoice::bKeyOn()
{
    if (__sceSasSetKeyOn(SND_fn_pGetSasCore(), lSasVoice) < 0) return false;
    if (lPaused) vPause();
    return true;
}

float HardwareVoice::RateRatio() const
{
    return float(SND_fn_ulSampleRate(pDescriptor)) / 44100.0f;
}

// ---------------------------------------------------------------------------
// UnlockedHardwareVoice

float UnlockedHardwareVoice::fGetPosition()
{
    if (lSasVoice < 0 || !lSeenSounding) return 0.0f;
    if ((pDescriptor->ulSampleFlags & SND_C_ulSampleLoops) || lPausedOnce || lPitchChanged) return -1.0f;
    return float(sceKernelGetSystemTimeLow() - ulStartTime) / 1000000.0f;
}

bool UnlockedHardwareVoice::bAllocate(const SND_tdstPlayRecord* pRecord)
{
    if (!HardwareVoice::bAllocate(pRecord)) return false;
    const DataLocation& Location = pDescriptor->stLocation;
    return __sceSasSetVoice(SND_fn_pGetSasCore(), lSasVoice, appWordToPointer(Location.ulMemoryAddress),
                            s32(Location.ulByteLength),
                            (pDescriptor->ulSampleFlags & SND_C_ulSampleLoops) ? 1 : 0) >= 0;
}

s32 UnlockedHardwareVoice::lStart(const SND_tdstPlayRecord* pRecord, s32 lFlag)
{
    if (!lUpdate(pRecord, lFlag) || !bKeyOn()) return 0;
    ulStartTime = sceKernelGetSystemTimeLow();
    return 1;
}

// ---------------------------------------------------------------------------
// LockedHardwareVoice

LockedHardwareVoice::LockedHardwareVoice(const SND_tdstSampleResource* pSample)
    : HardwareVoice(pSample), a2_pHalves{aBuffer, aBuffer + SND_C_ulStreamBufferBytes / 2}
{
    VoiceLockScope Lock;
    SND_g_lstStreamVoices.PushBack(this);
}

LockedHardwareVoice::~LockedHardwareVoice()
{
    VoiceLockScope Lock;
    SND_fn_vReleaseByteStream(&pSource);
    if (auto* pNode = SND_g_lstStreamVoices.Find(this)) SND_g_lstStreamVoices.Erase(pNode);
}

float LockedHardwareVoice::fGetPosition()
{
    VoiceLockScope Lock;
    return fBytesPlayed * 1.75f / float(SND_fn_ulSampleRate(pDescriptor));
}

void LockedHardwareVoice::vPause()
{
    VoiceLockScope Lock;
    if (lStreamState != SND_C_lStreamPaused) lResumeState = lStreamState;
    lStreamState = SND_C_lStreamPaused;
    HardwareVoice::vPause();
}

void LockedHardwareVoice::vResume()
{
    VoiceLockScope Lock;
    // Back to the interrupted state, not always to streaming: an initial fill
    // resumed as streaming would never key on, an ending voice would refill
    // over its end markers and never stop.
    if (lStreamState == SND_C_lStreamPaused) lStreamState = lResumeState;
    HardwareVoice::vResume();
}

bool LockedHardwareVoice::bAllocate(const SND_tdstPlayRecord* pRecord)
{
    VoiceLockScope Lock;
    if (!HardwareVoice::bAllocate(pRecord)) return false;
    return __sceSasSetVoice(SND_fn_pGetSasCore(), lSasVoice, aBuffer, s32(SND_C_ulStreamBufferBytes), 1) >= 0;
}

s32 LockedHardwareVoice::lStart(const SND_tdstPlayRecord* pRecord, s32 lFlag)
{
    VoiceLockScope Lock;
    fPitchRatio = RateRatio();
    // The descriptor is the stream's owner: the record's first word.
    if (SND_fn_eCreateByteStream(&pSource, &pDescriptor->stLocation, &pDescriptor) != 0) return 0;
    // A voice paused while it waited for its SAS voice fills once resumed.
    (lStreamState == SND_C_lStreamPaused ? lResumeState : lStreamState) = SND_C_lStreamInitialFill;
    return HardwareVoice::lUpdate(pRecord, lFlag);
}

bool LockedHardwareVoice::ReadInto(u8* pDestination, u32 ulSize, s32* pResult)
{
    SND_tdstBufferRequest Request = {ulSize, pDestination};
    u32 ulCount = 0;
    const s32 lResult = pSource->eRead(&Request, &ulCount, this, 1);
    ulLastRead = ulCount;
    if (pResult) *pResult = lResult;
    switch (lResult)
    {
    case C_OK:
    case C_NEAR_END:
        return true;
    case C_END_OF_STREAM:
    {
        // Silence after the last bytes, to the end of the region read: the
        // other half may still hold data SAS has not played.
        const u32 ulKept = ulCount < ulSize ? ulCount : ulSize;
        std::memset(pDestination + ulKept, 0, ulSize - ulKept);
        return false;
    }
    case C_STARVING:
        std::memset(pDestination, 0, ulSize);
        return false;
    default:
        return false;
    }
}

void LockedHardwareVoice::ServiceOne()
{
    const u32 ulHalf = ulBufferSize / 2;
    if (lStreamState == SND_C_lStreamInitialFill)
    {
        s32 lResult = C_OK;
        const bool bFull = ReadInto(aBuffer, ulBufferSize, &lResult);
        if (bFull)
            HardwareStreamVoice::MarkBlocks(aBuffer, ulBufferSize, SND_E_MARKS_WHOLE);
        else if (lResult == C_END_OF_STREAM)
            // A stream that fits the buffer plays whole from the first fill,
            // followed by silence up to the end markers.
            HardwareStreamVoice::MarkBlocks(aBuffer, ulBufferSize, SND_E_MARKS_END);
        else
            return; // tried again on the next service
        if (bKeyOn())
            lStreamState = bFull ? SND_C_lStreamStreaming : SND_C_lStreamEnding;
        else
        {
            // The alive check then reports the voice ended.
            lSeenSounding = 1;
            lStreamState = SND_C_lStreamEnding;
        }
        return;
    }
    if (lStreamState != SND_C_lStreamStreaming || !lRefillPending) return;
    u8* pHalf = a2_pHalves[lNextHalf];
    const s32 lKind = lNextHalf == 0 ? SND_E_MARKS_FIRST_HALF : SND_E_MARKS_SECOND_HALF;
    if (ReadInto(pHalf, ulHalf))
    {
        HardwareStreamVoice::MarkBlocks(pHalf, ulHalf, lKind);
        lNextHalf = 1 - lNextHalf;
    }
    else if (ulLastRead != 0)
    {
        // The stream ended inside this half: its end markers close this half.
        // (Marking from half 0 to the end of the buffer would silence and end
        // half 1, which SAS is still playing, before the last data.)
        HardwareStreamVoice::MarkBlocks(pHalf, ulHalf, SND_E_MARKS_END);
        lStreamState = SND_C_lStreamEnding;
    }
    else if (CheckUnderrun())
    {
        // SAS has reached the half that has no data: it plays as silence.
        HardwareStreamVoice::MarkBlocks(pHalf, ulHalf, lKind);
        lNextHalf = 1 - lNextHalf;
    }
}

bool LockedHardwareVoice::CheckUnderrun()
{
    const u32 ulHalf = ulBufferSize / 2;
    const bool bInSecondHalf = ulPlayByte >= ulHalf - ulGuard && ulPlayByte < ulBufferSize - ulGuard;
    const bool bUnderrun = (bInSecondHalf ? lNextHalf : 1 - lNextHalf) != 0;
    // Only a new underrun is stored, and its silence is counted from now: a
    // false answer while the given-up half still plays (the stream starving
    // on) would count that silence as played.
    if (bUnderrun)
    {
        lUnderrun = 1;
        fUnderrunBytes = 0.0f;
    }
    return bUnderrun;
}

void LockedHardwareVoice::AdvanceOne(u32 ulFrames)
{
    if (lStreamState != SND_C_lStreamStreaming) return;
    // 16 bytes carry 28 frames: 2 / 3.5 bytes a frame at pitch 1.0.
    const float fBytes = fPitchRatio * float(ulFrames) * 2.0f / 3.5f;
    fPlayPos += fBytes;
    if (lUnderrun)
    {
        fUnderrunBytes += fBytes;
        if (fUnderrunBytes >= float(ulBufferSize / 2))
        {
            lUnderrun = 0;
            fUnderrunBytes = 0.0f;
        }
    }
    else
        fBytesPlayed += fBytes;
    while (fPlayPos >= float(ulBufferSize))
        fPlayPos -= float(ulBufferSize);
    ulPlayByte = u32(fPlayPos);
}

void LockedHardwareVoice::CheckRefill()
{
    if (lStreamState != SND_C_lStreamStreaming) return;
    const u32 ulHalf = ulBufferSize / 2;
    const bool bInFirstHalf = ulPlayByte >= ulGuard && ulPlayByte < ulGuard + ulHalf;
    lRefillPending = bInFirstHalf ? lNextHalf : 1 - lNextHalf;
}

// ---------------------------------------------------------------------------
// HardwareStreamVoice

void HardwareStreamVoice::Service()
{
    VoiceLockScope Lock;
    for (auto* pNode = SND_g_lstStreamVoices.Head(); pNode; pNode = pNode->pNext)
        pNode->Value->ServiceOne();
}

void HardwareStreamVoice::Advance(u32 ulFrames)
{
    VoiceLockScope Lock;
    for (auto* pNode = SND_g_lstStreamVoices.Head(); pNode; pNode = pNode->pNext)
    {
        pNode->Value->AdvanceOne(ulFrames);
        pNode->Value->CheckRefill();
    }
}

void HardwareStreamVoice::MarkBlocks(u8* pStart, u32 ulSize, s32 lKind)
{
    const u32 n = ulSize / 16;
    if (n == 0) return;
    auto Mark = [pStart](u32 ulBlock, u8 ucFlags) { pStart[ulBlock * 16 + 1] = ucFlags; };
    switch (lKind)
    {
    case SND_E_MARKS_END:
        for (u32 b = 0; b + 2 < n; ++b)
            Mark(b, SND_C_ucBlockInside);
        if (ulSize > 63) Mark(n - 2, SND_C_ucBlockEnd);
        Mark(n - 1, SND_C_ucBlockFinal);
        break;
    case SND_E_MARKS_FIRST_HALF:
        Mark(0, SND_C_ucBlockLoopStart);
        for (u32 b = 1; b < n; ++b)
            Mark(b, SND_C_ucBlockInside);
        break;
    case SND_E_MARKS_SECOND_HALF:
        for (u32 b = 0; b + 1 < n; ++b)
            Mark(b, SND_C_ucBlockInside);
        Mark(n - 1, SND_C_ucBlockLoopEnd);
        break;
    case SND_E_MARKS_WHOLE:
        if (ulSize <= 63)
        {
            Mark(0, SND_C_ucBlockFinal);
            break;
        }
        Mark(0, SND_C_ucBlockLoopStart);
        for (u32 b = 1; b + 1 < n; ++b)
            Mark(b, SND_C_ucBlockInside);
        Mark(n - 1, SND_C_ucBlockLoopEnd);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The voice layer's entries

s32 SND_fn_lCreateHardwareVoice(const void* pDescriptorHolder, const SND_tdstPlayRecord* pRecord)
{
    const SND_tdstSampleResource* pSample =
        *static_cast<const SND_tdstSampleResource* const*>(pDescriptorHolder);
    HardwareVoice* pVoice = pSample->stLocation.lStreamed
                                ? static_cast<HardwareVoice*>(new LockedHardwareVoice(pSample))
                                : static_cast<HardwareVoice*>(new UnlockedHardwareVoice(pSample));
    if (pVoice->lPlay(pRecord, 0) == 0)
    {
        delete pVoice;
        return -1;
    }
    return s32(appPointerToWord(pVoice));
}

void SND_fn_vDestroyHardwareVoice(s32 lVoice)
{
    delete VoiceOf(lVoice);
}

bool SND_fn_bUpdateHardwareVoice(s32 lVoice, const SND_tdstPlayRecord* pRecord)
{
    if (!SND_fn_bIsHardwareVoiceAlive(lVoice)) return false;
    return VoiceOf(lVoice)->lUpdate(pRecord, 0) != 0;
}

bool SND_fn_bIsHardwareVoiceAlive(s32 lVoice)
{
    HardwareVoice* pVoice = VoiceOf(lVoice);
    if (!pVoice) return false;
    if (pVoice->bIsPlaying()) return true;
    delete pVoice;
    return false;
}

void SND_fn_vPauseHardwareVoice(s32 lVoice)
{
    if (HardwareVoice* pVoice = VoiceOf(lVoice)) pVoice->vPause();
}

void SND_fn_vResumeHardwareVoice(s32 lVoice)
{
    if (HardwareVoice* pVoice = VoiceOf(lVoice)) pVoice->vResume();
}

float SND_fn_fGetHardwareVoicePosition(s32 lVoice)
{
    HardwareVoice* pVoice = VoiceOf(lVoice);
    return pVoice ? pVoice->fGetPosition() : -1.0f;
}

// ---------------------------------------------------------------------------
// The descriptor fill

void SND_fn_vFillSampleDescriptor(const u8* R, SND_tdstSampleResource* D, const u8* pDataBase,
                                  const u8* pStreamBase)
{
    D->ulId = SND_fn_ulEntryWord(R, 0);
    D->lType = s32(SND_fn_ulEntryWord(R, 4));
    D->lVolume = s32(SND_fn_ulEntryWord(R, 20));
    D->ulFlags = (D->ulFlags & ~2u) | (SND_fn_ulEntryWord(R, 24) & 1) << 1;
    const u32 ulOptions = SND_fn_ulEntryWord(R, 32);
    u32 ulFormat = (SND_fn_ulEntryWord(R, 44) & 0xFFFF) << 13 | (SND_fn_ulEntryWord(R, 40) & 0xF) << 9;
    ulFormat |= (ulOptions & 0xB) | ((ulOptions >> 4) & 1) << 2 | ((ulOptions >> 5) & 1) << 4;
    D->ulWord = SND_fn_ulEntryWord(R, 36);
    const bool bStreamed = (ulOptions & 0x4) != 0;
    DataLocation& L = D->stLocation;
    L.lStreamed = bStreamed ? -1 : 0;
    L.ulMemoryAddress = appPointerToWord(bStreamed ? pStreamBase + SND_fn_ulEntryWord(R, 68)
                                                   : pDataBase + SND_fn_ulEntryWord(R, 16));
    L.ulFileOffset = bStreamed ? SND_fn_ulEntryWord(R, 16) : 0;
    if (ulOptions & 0x8)
    {
        L.ulByteLength = SND_fn_ulEntryWord(R, 56) + SND_fn_ulEntryWord(R, 64);
        ulFormat |= (SND_fn_ulEntryWord(R, 72) & 0xF) << 5;
    }
    else
        L.ulByteLength = SND_fn_ulEntryWord(R, 8);
    L.ulFrameLength = SND_fn_ulEntryWord(R, 52) + SND_fn_ulEntryWord(R, 60);
    L.lDataRate = s32(SND_fn_ulEntryWord(R, 48));
    D->ulLoopStartBytes = SND_fn_ulEntryWord(R, 56);
    D->ulLoopStartFrames = SND_fn_ulEntryWord(R, 52);
    D->ulSampleFlags = ulFormat;
}
