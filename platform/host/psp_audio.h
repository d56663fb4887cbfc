// The console's audio output on the host: the block output channel (reserve,
// blocking output, release) and the wave library's output volumes, feeding one
// sink. The sink counts the frames it receives (and those of them that are not
// silent) and, as configured, keeps every block, writes a WAV file, paces the
// caller at the output rate on the host clock (as the hardware does), or holds
// the caller in each output until a test lets it go, so that a test advances an
// output thread block by block.
//
// Frames are 16-bit signed stereo at 44100 Hz. One process-wide lock guards the
// sink; a held output waits on it without spinning.
//
// Beside it, the eight general output channels (the movie player's sound): a
// program reserves one with a block size; a blocking output hands one block
// over and waits until the hardware would have played it (its length at
// 44,100 Hz on the host clock). They play nothing: each counts the samples it
// was given.
#pragma once

#include "platform/host/psp_types.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kSceErrorAudioChannelNotReserved = int32_t(0x80260008);
constexpr int32_t kSceErrorAudioChannelAlreadyReserved = int32_t(0x80260009);
constexpr int32_t kSceErrorAudioInvalidSize = int32_t(0x80260005);
constexpr int32_t kSceErrorAudioInvalidVolume = int32_t(0x8026000B);
constexpr int32_t kSceErrorAudioChannelBusy = int32_t(0x80260002);
constexpr int32_t kSceErrorAudioInvalidChannel = int32_t(0x80260003);
// The general channels' names for 0x80260008 and 0x80260009.
constexpr int32_t kSceErrorAudioNotReserved = kSceErrorAudioChannelNotReserved;
constexpr int32_t kSceErrorAudioNoFreeChannel = int32_t(0x80260009);

constexpr int32_t PSP_AUDIO_CHANNEL_MAX = 8;
constexpr int32_t PSP_AUDIO_NEXT_CHANNEL = -1;
constexpr int32_t PSP_AUDIO_FORMAT_STEREO = 0x00;
constexpr int32_t PSP_AUDIO_FORMAT_MONO = 0x10;
constexpr int32_t PSP_AUDIO_VOLUME_MAX = 0x8000;
constexpr int32_t PSP_AUDIO_SAMPLE_MIN = 64;
constexpr int32_t PSP_AUDIO_SAMPLE_MAX = 65472;

extern "C"
{
    // Reserves the block channel for blocks of SampleCount frames (64..65472, a
    // multiple of 64).
    int32_t sceAudioOutput2Reserve(int32_t SampleCount);
    // Hands one block to the sink at Volume (0..0xFFFF, 0x8000 unity); a null
    // buffer outputs silence. Returns once the sink has taken it: the frame
    // count, or an error when the channel is not reserved.
    int32_t sceAudioOutput2OutputBlocking(int32_t Volume, void* Buffer);
    int32_t sceAudioOutput2Release();
    // The wave library's volumes of output channel 0..7.
    int32_t sceWaveAudioSetVolume(int32_t Channel, int32_t Left, int32_t Right);

    // General channel 0..7, or PSP_AUDIO_NEXT_CHANNEL for the first free one;
    // Samples a multiple of 64 within the limits. The channel reserved.
    int32_t sceAudioChReserve(int32_t Channel, int32_t Samples, int32_t Format);
    int32_t sceAudioChRelease(int32_t Channel);
    // One block of the reserved size; the samples taken.
    int32_t sceAudioOutputBlocking(int32_t Channel, int32_t Volume, const void* Buffer);
}

namespace host
{
constexpr uint32_t kAudioRate = 44100;

struct AudioSinkOptions
{
    bool KeepBlocks = false;       // keep every block's frames (tests)
    bool KeepFirstSamples = false; // keep the first sample of every block (long test runs)
    bool Hold = false;             // each output waits for AudioReleaseBlock
    bool RealTime = false;         // each output returns when the previous block has played
    std::string WavPath;           // when set, the frames also go to this WAV file
};

// Sets the sink up afresh (counts, kept blocks, reservation). Callers held in
// an output are let go first.
void ConfigureAudioSink(const AudioSinkOptions& Options);
// Closes the WAV file (its header then holds the final length).
void CloseAudioSink();

uint64_t AudioFramesOutput();
// The frames output, at the channel volume, with a sample other than 0.
uint64_t AudioSoundingFramesOutput();
uint32_t AudioBlocksOutput();
// The frames of the kept blocks, interleaved left/right, in output order.
std::vector<std::vector<int16_t>> AudioKeptBlocks();
std::vector<int16_t> AudioKeptFirstSamples();
bool AudioChannelReserved();
// The last volume given to the block channel, and a wave channel's volumes.
int32_t AudioLastVolume();
void AudioWaveVolume(int32_t Channel, int32_t* Left, int32_t* Right);

// Hold mode: waits until a caller is held in an output, then lets that one
// block go and waits until the caller is held in its next output, the channel
// is released or the sink stops holding. False when the sink does not hold.
bool AudioReleaseBlock();
// Hold mode: waits until a caller is held in an output (or the sink stops holding).
void AudioWaitHeld();
// Stops holding: a held caller returns at once, later outputs do not wait.
void AudioStopHolding();
// Stops the output: releases the block channel and lets every caller held in an
// output return (the relaunch stops the audio before the other program starts).
void AudioStopAll();

// Samples general channel Channel was given since the last reset.
uint64_t AudioSamplesOutput(int32_t Channel);
bool AudioChannelReserved(int32_t Channel);
// Every general channel free, counts cleared.
void ResetAudio();
} // namespace host
