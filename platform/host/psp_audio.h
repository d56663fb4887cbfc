// The console's audio output channels: eight channels a program reserves
// with a block size; a blocking output hands one block over and waits until
// the hardware would have played it (its length at 44,100 Hz on the host
// clock). The host plays nothing: a sink counts the samples each channel was
// given. Each call is a lock and a few comparisons.
#pragma once

#include "platform/host/psp_types.h"

constexpr int32_t PSP_AUDIO_CHANNEL_MAX = 8;
constexpr int32_t PSP_AUDIO_NEXT_CHANNEL = -1;
constexpr int32_t PSP_AUDIO_FORMAT_STEREO = 0x00;
constexpr int32_t PSP_AUDIO_FORMAT_MONO = 0x10;
constexpr int32_t PSP_AUDIO_VOLUME_MAX = 0x8000;
constexpr int32_t PSP_AUDIO_SAMPLE_MIN = 64;
constexpr int32_t PSP_AUDIO_SAMPLE_MAX = 65472;
constexpr uint32_t kAudioSampleRate = 44100;

constexpr int32_t kSceErrorAudioChannelBusy = int32_t(0x80260002);
constexpr int32_t kSceErrorAudioInvalidChannel = int32_t(0x80260003);
constexpr int32_t kSceErrorAudioInvalidSize = int32_t(0x80260005);
constexpr int32_t kSceErrorAudioNotReserved = int32_t(0x80260008);
constexpr int32_t kSceErrorAudioNoFreeChannel = int32_t(0x80260009);

extern "C"
{
    // Channel 0..7, or PSP_AUDIO_NEXT_CHANNEL for the first free one; Samples
    // a multiple of 64 within the limits. The channel reserved.
    int32_t sceAudioChReserve(int32_t Channel, int32_t Samples, int32_t Format);
    int32_t sceAudioChRelease(int32_t Channel);
    // One block of the reserved size; the samples taken.
    int32_t sceAudioOutputBlocking(int32_t Channel, int32_t Volume, const void* Buffer);
}

namespace host
{
// Samples each channel was given since the last reset.
uint64_t AudioSamplesOutput(int32_t Channel);
bool AudioChannelReserved(int32_t Channel);
// Every channel free, counts cleared.
void ResetAudio();
} // namespace host
