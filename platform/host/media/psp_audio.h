// The console's audio output on the host: the block output channel (reserve,
// blocking output, release) and the wave library's output volumes, feeding one
// sink. The sink counts the frames it receives (and those of them that are not
// silent) and, as configured, keeps every block, writes a WAV file, or holds
// the caller in each output until a test lets it go, so that a test advances an
// output thread block by block.
//
// The speakers: in a program the sink plays. The block channel and the eight
// general channels are mixed (added, clamped to 16 bits) into one stream that
// a consumer takes at 44,100 frames a second: the sound card, which pulls
// frames (AudioPullFrames, the SDL layer's audio callback), or, without one,
// the host clock. An output blocks until the consumer has room for its block,
// as the console's output blocks until the hardware has taken it; the WAV file
// then holds the stream as it was played. Without speakers (tests: the count
// and hold sinks) outputs return at once and the WAV holds the block channel.
//
// Frames are 16-bit signed stereo at 44100 Hz. One process-wide lock guards the
// sink; a held output waits on it without spinning.
//
// Beside it, the eight general output channels (the movie player's sound): a
// program reserves one with a block size; a blocking output hands one block
// over and waits until the hardware would have played it (its length at
// 44,100 Hz on the host clock, or the speakers' room). Each counts the samples
// it was given.
#pragma once

#include "platform/host/kernel/psp_types.h"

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
    // The speakers, paced by the host clock: an output returns when the
    // output's previous block has played.
    bool RealTime = false;
    // The speakers, paced by the sound card (AudioPullFrames): an output
    // returns once its block fits into the kSpeakerRoomFrames ahead of what
    // the card has taken.
    bool Device = false;
    // With Device: a pull waits for frames that a reserved channel has yet to
    // give rather than playing silence (a file-writing device in tests, which
    // pulls as fast as it is served).
    bool DeviceWaitsForFrames = false;
    std::string WavPath; // when set, the frames also go to this WAV file
    // With WavPath: the file is continued (a relaunched program), not replaced.
    bool WavAppend = false;
    // With RealTime: the frames an output may leave queued ahead of the
    // clock when it returns (at least its own block; kClockLeadFrames below).
    uint32_t ClockLeadFrames = 0;
};
// The lead of the clock-paced speakers: a program's sound thread woken late
// by a busy machine plays out what it queued ahead before the clock takes
// silence in place of its next block. A block of the sound engine is 2048
// frames (46 ms); on a shared machine at a load of about 20 to 30 the sound
// thread came up to 94 ms late (bench/host_audio_lead_bench), so one block
// of lead dropped out a few times a minute and two blocks now and then:
// 5120 frames (116 ms) hold with a margin.
constexpr uint32_t kClockLeadFrames = 5120;
// The frames a sound card may be given ahead of what it has played: 70 ms,
// with the card's own buffer of kSpeakerDeviceFrames at most 93 ms of latency.
constexpr uint32_t kSpeakerRoomFrames = 3072;
constexpr uint32_t kSpeakerDeviceFrames = 1024;

// Sets the sink up afresh (counts, kept blocks, reservation). Callers held in
// an output are let go first.
void ConfigureAudioSink(const AudioSinkOptions& Options);
// Closes the WAV file (its header then holds the final length).
void CloseAudioSink();

uint64_t AudioFramesOutput();
// The frames output, at the channel volume, with a sample other than 0.
uint64_t AudioSoundingFramesOutput();
uint32_t AudioBlocksOutput();
// How the producers kept ahead of the clock-paced speakers since the set-up,
// counted once each had had the time to queue its lead: their outputs, those
// that came too late (the clock had taken silence in place of their first
// frames) and the frames so lost, and the least lead any output found left
// when it came (negative: it came that late).
struct AudioLeadRecord
{
    uint64_t Outputs = 0;
    uint64_t Dropouts = 0;
    uint64_t MissedFrames = 0;
    int64_t LeastLeadFrames = 0;
    // The lead the latest output found left.
    int64_t LastLeadFrames = 0;
};
AudioLeadRecord AudioClockLead();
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

// The sound card's pull: Count frames (interleaved left/right) of the
// speakers' mix; silence where nothing was given, or when the sink has no
// device. Thread-safe; called from the card's own thread.
void AudioPullFrames(int16_t* Out, uint32_t Count);
// Frames the speakers' consumer has taken since the sink was configured.
uint64_t AudioFramesPlayed();
// Waits until the consumer has taken Frames frames or the sink was set up afresh.
void AudioWaitPlayed(uint64_t Frames);

// Samples general channel Channel was given since the last reset.
uint64_t AudioSamplesOutput(int32_t Channel);
bool AudioChannelReserved(int32_t Channel);
// Every general channel free, counts cleared.
void ResetAudio();
} // namespace host
