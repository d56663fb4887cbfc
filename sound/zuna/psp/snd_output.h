// The output ring between the game thread and the audio thread. The game
// thread (RPSP::Update, once a frame) pulls the root source into a ring of 8
// blocks of 2048 stereo frames, keeping up to four blocks ahead of the speaker;
// "AudioWorkerThread" takes the blocks out in quarters of 512 frames, adds the
// SAS hardware voices, services the streamed hardware voices and the reverb
// controller, and hands each block to the hardware with a blocking call that
// paces it at 44100 Hz. W (blocks mixed) and R (blocks retired) only grow;
// W - R stays within 1..4, and R only moves on while three or more blocks are
// queued, so a starved ring replays its current block. The ring mutex
// ("SndCritSec", recursive) guards the game thread's W update against the
// mute's clearing, and the reverb controller between the two threads.
#pragma once

#include "sound/zuna/base/interface.h"

#include <atomic>

constexpr u32 SND_C_ulRingBlocks = 8;
constexpr u32 SND_C_ulBlockFrames = 2048;
constexpr u32 SND_C_ulBlockBytes = SND_C_ulBlockFrames * 4;
constexpr u32 SND_C_ulQuarterFrames = 512;
constexpr u32 SND_C_ulQuarterBytes = SND_C_ulQuarterFrames * 4;
constexpr u32 SND_C_ulBlocksAhead = 4;
// 2048 frames at 44100 Hz, in microseconds.
constexpr u32 SND_C_ulBlockMicroseconds = 46440;

// The kernel mutex's record; the first word is the mutex id.
struct SND_tdstRingMutex
{
    s32 lMutex;
};

struct SND_tdstOutputState
{
    alignas(64) u8 a8_aRing[SND_C_ulRingBlocks][SND_C_ulBlockBytes];
    // The SAS mix refuses a buffer that is not 64-byte aligned.
    alignas(64) u8 a2_aOutput[2][SND_C_ulBlockBytes];
    std::atomic<u32> ulMixedBlockCount{1};  // W: written by the game thread only
    std::atomic<u32> ulPlayedBlockCount{0}; // R: written by the audio thread only
    u32 ulSilentBlocks = 0;
    std::atomic<s32> lRunning{0};
    s32 lThread = 0;
    SND_tdstRingMutex* pRingMutex = nullptr;
    s32 a2_lModules[2] = {0, 0}; // SAS core, audio codec
    std::atomic<u8> ucMuted{0};
    u8 ucExternalLoading = 0;
};

extern SND_tdstOutputState SND_g_stOutput;

// The audio thread's place in its block: the quarter and the output half.
struct SND_tdstWorkerState
{
    u32 ulQuarter = 0;
    u32 ulHalf = 0;
};

// One quarter of the audio thread's loop; the thread repeats it while running.
void SND_fn_vAudioWorkerStep(SND_tdstWorkerState* pState);
// The audio thread's entry.
s32 SND_fn_lAudioWorkerThreadMain(u32 ulArgumentSize, void* pArguments);

// Ring mutex; both are nothing before RPSP::Init and after RPSP::Shutdown.
void SND_fn_vLockRing();
void SND_fn_vUnlockRing();

// Muting clears the ring at once; blocks are still mixed and retired, but not
// output. The power, save, movie and launcher code mute around silent work.
// SND_fn_vSetOutputMuted: interface.h.
bool SND_fn_bIsOutputMuted();
// Set while the game's streaming loader reads; nothing in the output depends on it.
void SND_fn_vSetExternalLoadingFlag();
void SND_fn_vClearExternalLoadingFlag();
bool SND_fn_bIsExternalLoading();

// The relaunch's stop of the audio: the audio thread ends and every output
// channel is released, before the other program starts.
SND_M_LateBound void SND_fn_vStopAudioOutput();

// The SAS core's work area.
void* SND_fn_pGetSasCore();

// Runs the calls the voice manager deferred while mixing (they may start or
// stop voices for the next block): the voice manager's deferred-call queue.
void SND_fn_vRunDeferredCalls();
