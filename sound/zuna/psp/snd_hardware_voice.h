// SAS hardware voices: samples that need no software processing play on the
// SAS core's 32 voices instead of the software graph. The voice layer creates,
// updates (volume, pan, pitch every frame), pauses, resumes and destroys them
// and asks whether they still sound; the audio thread mixes every SAS voice
// into each output quarter. A resident sample (UnlockedHardwareVoice) is played
// by SAS straight from memory; a streamed one (LockedHardwareVoice) gives SAS
// its own 16 KB buffer as an endless loop that the audio thread refills from a
// byte stream, so its operations take the voice lock.
//
// A voice that finds no free SAS voice waits without one: it reports playing
// and takes a SAS voice at a later update, once one has ended.
//
// The voice lock ("SndCritSec", a semaphore of one with an owner thread and a
// recursion count) lets its holder take it again; a release by a thread that
// does not hold it does nothing.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_list.h"

class SByteStream;

constexpr s32 SND_C_lSasVoiceCount = 32;
constexpr u32 SND_C_ulStreamBufferBytes = 16384;

// Bits of a sample descriptor's format word that the hardware voices read
// (bit 0 keep pan, bit 2 loop and bit 3 software mixing: interface.h).
constexpr u32 SND_C_ulSampleReverbSend = 0x2;

// ---------------------------------------------------------------------------
// The voice lock

// The multiplayer program's lock is a semaphore with an owner and a count;
// the single-player program's is a recursive kernel mutex in lSemaphore, and
// its other two words are never used.
struct VoiceLock
{
    s32 lSemaphore;
    s32 lOwner; // thread id, 0 when free
    s32 lCount;
};

// Creates the lock when none exists; the record is also the global's.
VoiceLock* SND_fn_pCreateCriticalSection();
void SND_fn_vDeleteCriticalSection();
// Take and release; nothing while no lock exists.
void SND_fn_vEnterCriticalSection();
void SND_fn_vLeaveCriticalSection();
VoiceLock* SND_fn_pGetCriticalSection();

// ---------------------------------------------------------------------------
// Voices

class HardwareVoice
{
public:
    explicit HardwareVoice(const SND_tdstSampleResource* pSample);
    HardwareVoice(const HardwareVoice&) = delete;
    HardwareVoice& operator=(const HardwareVoice&) = delete;

    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Gives the SAS voice back: resumed, keyed off, its four volumes at 0.
    virtual ~HardwareVoice(); // 0
    // Volume, pan and pitch from the record; without a SAS voice, another try
    // at taking one (and starting on success). 1, or the start's result.
    virtual s32 lUpdate(const SND_tdstPlayRecord* pRecord, s32 lFlag); // 1
    // Seconds played; -1.0 when the voice cannot tell.
    virtual float fGetPosition() = 0; // 2
    virtual void vPause();            // 3
    virtual void vResume();           // 4
    // Takes the lowest free idle SAS voice and sets its envelope.
    virtual bool bAllocate(const SND_tdstPlayRecord* pRecord);            // 5
    virtual s32 lStart(const SND_tdstPlayRecord* pRecord, s32 lFlag) = 0; // 6

    // Allocates when needed (1 when none is free: the voice waits), then starts.
    s32 lPlay(const SND_tdstPlayRecord* pRecord, s32 lFlag);
    // True until the SAS voice, once seen sounding, is idle.
    bool bIsPlaying();
    bool bKeyOn();
    // Sample rate / 44100.
    float RateRatio() const;

    s32 lSasVoice = -1;
    s32 lSeenSounding = 0;
    s32 lPausedOnce = 0;
    s32 lPitchChanged = 0;
    s32 lStartPitch = 0x10000;
    SND_tdstOcclusionCache stTrackState = {};
    const SND_tdstSampleResource* pDescriptor;
    s32 lPaused = 0;

protected:
    // Releases the SAS voice when one is held.
    void vReleaseSasVoice();
};

class UnlockedHardwareVoice final : public HardwareVoice
{
public:
    using HardwareVoice::HardwareVoice;

    // 0.0 before the voice sounded; -1.0 for a loop, after a pause or a pitch
    // change; otherwise the time since key-on.
    float fGetPosition() override;
    bool bAllocate(const SND_tdstPlayRecord* pRecord) override;
    s32 lStart(const SND_tdstPlayRecord* pRecord, s32 lFlag) override;

    u32 ulStartTime = 0; // microseconds of the system clock at key-on
};

// Stream states.
constexpr s32 SND_C_lStreamIdle = 0;
constexpr s32 SND_C_lStreamInitialFill = 1;
constexpr s32 SND_C_lStreamStreaming = 2;
constexpr s32 SND_C_lStreamPaused = 3;
constexpr s32 SND_C_lStreamEnding = 4;

class LockedHardwareVoice final : public HardwareVoice
{
public:
    // Enters the registry of streamed voices.
    explicit LockedHardwareVoice(const SND_tdstSampleResource* pSample);
    // Releases the byte stream and leaves the registry.
    ~LockedHardwareVoice() override;

    // Real data played so far (28 frames a 16-byte block) over the sample rate.
    float fGetPosition() override;
    // Streaming stops (no refill, no play-head estimate) until the resume,
    // which returns the voice to the state it was paused in.
    void vPause() override;
    void vResume() override;
    bool bAllocate(const SND_tdstPlayRecord* pRecord) override;
    // Opens the byte stream and starts the initial fill; 0 when no stream opens.
    s32 lStart(const SND_tdstPlayRecord* pRecord, s32 lFlag) override;

    // The streaming steps; the registry's service and advance run them under
    // the voice lock.
    // One read of ulSize bytes into the buffer at pDestination; true when all
    // of it arrived (C_OK, C_NEAR_END). At the end of the stream the rest of
    // the region is cleared, on starvation the whole region. *pResult (when
    // given) is the read's answer.
    bool ReadInto(u8* pDestination, u32 ulSize, s32* pResult = nullptr);
    // Initial fill and key-on, or the refill of the half SAS has left.
    void ServiceOne();
    // True (and kept in lUnderrun) when SAS is in, or within the guard of,
    // the half that has no data.
    bool CheckUnderrun();
    // Moves the play-head estimate on by the bytes SAS consumes in ulFrames
    // output frames; silence played during an underrun is not counted.
    void AdvanceOne(u32 ulFrames);
    // Sets lRefillPending when SAS has left the half to be filled next.
    void CheckRefill();

    SByteStream* pSource = nullptr;
    s32 lStreamState = SND_C_lStreamIdle;
    s32 lNextHalf = 0;
    s32 lRefillPending = 0;
    u32 ulLastRead = 0;
    u32 ulGuard = 128;
    u32 ulPlayByte = 0;
    float fPlayPos = 0.0f;
    float fBytesPlayed = 0.0f;
    s32 lUnderrun = 0;
    float fUnderrunBytes = 0.0f;
    u32 ulBufferSize = SND_C_ulStreamBufferBytes;
    u8* a2_pHalves[2];
    float fPitchRatio = 1.0f;
    u8 aBuffer[SND_C_ulStreamBufferBytes] = {};
    // The stream state a pause interrupted, taken up again by the resume.
    s32 lResumeState = SND_C_lStreamIdle;
};

// The loop flags written into byte 1 of the buffer's 16-byte blocks.
constexpr u8 SND_C_ucBlockInside = 2;
constexpr u8 SND_C_ucBlockLoopEnd = 3;
constexpr u8 SND_C_ucBlockEnd = 1;
constexpr u8 SND_C_ucBlockLoopStart = 6;
constexpr u8 SND_C_ucBlockFinal = 7;

// How MarkBlocks flags a region.
enum SND_eBlockMarks : s32
{
    SND_E_MARKS_END = 0,         // inside, end on the last but one block, final block
    SND_E_MARKS_FIRST_HALF = 1,  // loop start, then inside
    SND_E_MARKS_SECOND_HALF = 2, // inside, loop end on the last block
    SND_E_MARKS_WHOLE = 3,       // loop start, inside, loop end; a region under 64 bytes: final block only
};

// The registry of streamed voices (in creation order; changed and walked
// under the voice lock) and the audio thread's two operations on them:
// Service before each output quarter (initial fills and refills, reading the
// byte streams on the audio thread) and Advance after it (the play-head
// estimate, no read back from SAS).
class HardwareStreamVoice
{
public:
    static void Service();
    static void Advance(u32 ulFrames);
    // Writes the loop flags of the 16-byte blocks in [pStart, pStart + ulSize).
    static void MarkBlocks(u8* pStart, u32 ulSize, s32 lKind);
};

extern SndList<LockedHardwareVoice*> SND_g_lstStreamVoices;

// The SAS voices owned by hardware voices (non-zero while owned).
extern s32 SND_g_a32_lSasVoiceTable[SND_C_lSasVoiceCount];

// The renderer's fill of a sample descriptor from the bank's 84-byte sample
// record, the bank's data block and the stream base (the header).
void SND_fn_vFillSampleDescriptor(const u8* pEntry, SND_tdstSampleResource* pDescriptor, const u8* pDataBase,
                                  const u8* pStreamBase);

// The entries of the voice layer (declared in snd_renderer_binding.h): a voice
// is the 32-bit address word of its object, -1 for none.
