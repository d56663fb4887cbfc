#include "platform/host/psp_audio.h"

#include "platform/host/host_clock.h"

#include <array>
#include <mutex>

namespace
{
struct FChannel
{
    bool Reserved = false;
    int32_t Samples = 0;
    int32_t Format = 0;
    uint64_t Output = 0;
};
std::mutex GAudioLock;
std::array<FChannel, PSP_AUDIO_CHANNEL_MAX> GChannels;

bool ValidChannel(int32_t Channel)
{
    return Channel >= 0 && Channel < PSP_AUDIO_CHANNEL_MAX;
}
} // namespace

int32_t sceAudioChReserve(int32_t Channel, int32_t Samples, int32_t Format)
{
    if (Samples < PSP_AUDIO_SAMPLE_MIN || Samples > PSP_AUDIO_SAMPLE_MAX || Samples % 64 != 0)
        return kSceErrorAudioInvalidSize;
    if (Format != PSP_AUDIO_FORMAT_STEREO && Format != PSP_AUDIO_FORMAT_MONO) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GAudioLock);
    if (Channel == PSP_AUDIO_NEXT_CHANNEL)
    {
        Channel = 0;
        while (Channel < PSP_AUDIO_CHANNEL_MAX && GChannels[size_t(Channel)].Reserved)
            ++Channel;
        if (Channel == PSP_AUDIO_CHANNEL_MAX) return kSceErrorAudioNoFreeChannel;
    }
    if (!ValidChannel(Channel)) return kSceErrorAudioInvalidChannel;
    FChannel& Slot = GChannels[size_t(Channel)];
    if (Slot.Reserved) return kSceErrorAudioChannelBusy;
    Slot.Reserved = true;
    Slot.Samples = Samples;
    Slot.Format = Format;
    return Channel;
}

int32_t sceAudioChRelease(int32_t Channel)
{
    if (!ValidChannel(Channel)) return kSceErrorAudioInvalidChannel;
    std::lock_guard<std::mutex> Held(GAudioLock);
    if (!GChannels[size_t(Channel)].Reserved) return kSceErrorAudioNotReserved;
    GChannels[size_t(Channel)].Reserved = false;
    return 0;
}

int32_t sceAudioOutputBlocking(int32_t Channel, int32_t Volume, const void* Buffer)
{
    if (!ValidChannel(Channel)) return kSceErrorAudioInvalidChannel;
    if (Volume < 0 || Volume > 0xFFFF || !Buffer) return kSceErrorInvalidArgument;
    int32_t Samples = 0;
    {
        std::lock_guard<std::mutex> Held(GAudioLock);
        FChannel& Slot = GChannels[size_t(Channel)];
        if (!Slot.Reserved) return kSceErrorAudioNotReserved;
        Samples = Slot.Samples;
        Slot.Output += uint64_t(Samples);
    }
    host::Clock().Delay(uint64_t(Samples) * 1000000u / kAudioSampleRate);
    return Samples;
}

uint64_t host::AudioSamplesOutput(int32_t Channel)
{
    std::lock_guard<std::mutex> Held(GAudioLock);
    return ValidChannel(Channel) ? GChannels[size_t(Channel)].Output : 0;
}

bool host::AudioChannelReserved(int32_t Channel)
{
    std::lock_guard<std::mutex> Held(GAudioLock);
    return ValidChannel(Channel) && GChannels[size_t(Channel)].Reserved;
}

void host::ResetAudio()
{
    std::lock_guard<std::mutex> Held(GAudioLock);
    GChannels.fill(FChannel{});
}
