/*
 * Takes in a program's sound blocks, scales and counts them, and as configured stores them, writes
 * them to a file or delays the caller. The block channel's state lives in one Sink, reached
 * through TheSink and guarded by its lock. A reservation fixes the block length; each output then
 * passes through ScaledFrames into the counts, the WAV file and the kept lists, and last the
 * caller is held or paced. The general channels further down have their own lock and table, so the
 * two halves do not wait on each other's locks.
 */
#include "platform/host/psp_audio.h"

#include "platform/host/c_allocator.h"
#include "platform/host/host_clock.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <array>
#include <mutex>

namespace
{
using Frames = std::vector<int16_t, host::CAllocator<int16_t>>;

struct Sink
{
    std::mutex Lock;
    // Shared by held outputs and by the threads that steer them, so wakers use notify_all and each
    // waiter tests its own condition again.
    std::condition_variable Changed;
    host::AudioSinkOptions Options;
    bool Reserved = false;
    int32_t BlockFrames = 0;
    int32_t LastVolume = 0;
    int32_t WaveVolumes[8][2] = {};
    uint64_t FramesOutput = 0;
    uint64_t SoundingFrames = 0;
    uint32_t Blocks = 0;
    // C-library memory: the audio thread outputs.
    std::vector<Frames, host::CAllocator<Frames>> Kept;
    Frames KeptFirst;
    // Clock time in microseconds at which the blocks accepted so far will have played out; 0 lets
    // the next block through at once.
    uint64_t NextDue = 0;
    // Hold mode: callers waiting in an output, and outputs let go so far.
    uint32_t Held = 0;
    uint64_t Grants = 0;
    // Grants used up by held callers. Grants above Taken means a release that no caller has picked
    // up yet.
    uint64_t Taken = 0;
    std::FILE* Wav = nullptr;
    // Sample bytes written after the header; CloseWav needs the total for the two length fields.
    uint32_t WavBytes = 0;
};

Sink& TheSink()
{
    static Sink S;
    return S;
}

// What Read answers of the sink, under its lock.
template <typename F> auto Locked(F Read)
{
    // The answer is returned by value, so nothing refers into the sink once the lock is gone.
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    return Read(S);
}

void PutLe(uint8_t* Out, uint32_t Value, int Bytes)
{
    // Lowest byte first, whatever the host's byte order: 44100 is 0xAC44, so four bytes come out
    // as 44 AC 00 00.
    for (int i = 0; i < Bytes; ++i)
        Out[i] = uint8_t(Value >> (8 * i));
}

// The 44-byte header of a 16-bit stereo PCM file of DataBytes bytes.
void WriteWavHeader(std::FILE* File, uint32_t DataBytes)
{
    uint8_t H[44] = {};
    std::memcpy(H, "RIFF", 4);
    // The RIFF length leaves out its own first 8 bytes: 44 of header less 8 gives 36, plus the
    // samples.
    PutLe(H + 4, 36 + DataBytes, 4);
    std::memcpy(H + 8, "WAVEfmt ", 8);
    PutLe(H + 16, 16, 4);
    PutLe(H + 20, 1, 2);
    PutLe(H + 22, 2, 2);
    PutLe(H + 24, host::kAudioRate, 4);
    // Bytes per second: 44100 frames of 4 bytes, 176400.
    PutLe(H + 28, host::kAudioRate * 4, 4);
    PutLe(H + 32, 4, 2);
    PutLe(H + 34, 16, 2);
    std::memcpy(H + 36, "data", 4);
    PutLe(H + 40, DataBytes, 4);
    std::fseek(File, 0, SEEK_SET);
    std::fwrite(H, 1, sizeof(H), File);
    // Back to the end, so that frames written next follow the header or the samples already there
    // rather than overwrite them.
    std::fseek(File, 0, SEEK_END);
}

// The caller holds the sink's lock. Clearing the pointer makes a second close do nothing and stops
// later outputs from writing.
void CloseWav(Sink& S)
{
    if (!S.Wav) return;
    WriteWavHeader(S.Wav, S.WavBytes);
    std::fclose(S.Wav);
    S.Wav = nullptr;
}

// Frames scaled by the channel volume (0x8000 unity), little-endian.
Frames ScaledFrames(const int16_t* Buffer, int32_t Count, int32_t Volume)
{
    // Two samples a frame, all zero, which is already the right answer for a null buffer.
    Frames Out(size_t(Count) * 2, 0);
    if (!Buffer) return Out;
    for (size_t i = 0; i < Out.size(); ++i)
    {
        // The product fits 32 bits: at most 32768 * 65535 = 2147450880. Volumes above unity can
        // leave the 16-bit range, hence the clamp: 20000 at 0xFFFF gives 39999 and is stored as
        // 32767. At 0x4000, 1000 becomes 500.
        const int32_t V = int32_t(Buffer[i]) * Volume / 0x8000;
        Out[i] = int16_t(V < -32768 ? -32768 : V > 32767 ? 32767 : V);
    }
    return Out;
}
} // namespace

int32_t sceAudioOutput2Reserve(int32_t SampleCount)
{
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (S.Reserved) return kSceErrorAudioChannelAlreadyReserved;
    if (SampleCount < 64 || SampleCount > 65472 || SampleCount % 64 != 0) return kSceErrorAudioInvalidSize;
    S.Reserved = true;
    S.BlockFrames = SampleCount;
    // A new reservation owes nothing to blocks played before it, so its first block is not
    // delayed.
    S.NextDue = 0;
    return 0;
}

int32_t sceAudioOutput2OutputBlocking(int32_t Volume, void* Buffer)
{
    if (Volume < 0 || Volume > 0xFFFF) return kSceErrorAudioInvalidVolume;
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    if (!S.Reserved) return kSceErrorAudioChannelNotReserved;
    // Copied because the real-time path returns it after giving up the lock, when the field may
    // have changed.
    const int32_t BlockFrames = S.BlockFrames;
    Frames Block = ScaledFrames(static_cast<const int16_t*>(Buffer), BlockFrames, Volume);
    S.LastVolume = Volume;
    S.FramesOutput += uint64_t(BlockFrames);
    // Counted after scaling: a frame whose samples all round to 0 at a low volume is silent here.
    for (size_t i = 0; i + 1 < Block.size(); i += 2)
        if (Block[i] != 0 || Block[i + 1] != 0) ++S.SoundingFrames;
    ++S.Blocks;
    if (S.Wav)
    {
        std::fwrite(Block.data(), sizeof(int16_t), Block.size(), S.Wav);
        S.WavBytes += uint32_t(Block.size() * sizeof(int16_t));
    }
    // Must come before the move below, which empties Block. A reservation has at least 64 frames,
    // so the first sample exists.
    if (S.Options.KeepFirstSamples) S.KeptFirst.push_back(Block[0]);
    if (S.Options.KeepBlocks) S.Kept.push_back(std::move(Block));

    if (S.Options.Hold)
    {
        ++S.Held;
        S.Changed.notify_all();
        // The wait gives up the lock, so other threads can read the counts or grant a release
        // meanwhile. Besides a grant, the end of holding or of the reservation lets the caller go.
        S.Changed.wait(Guard, [&] { return S.Grants > S.Taken || !S.Options.Hold || !S.Reserved; });
        // A caller let go without a grant uses none up, so Taken cannot pass Grants.
        if (S.Grants > S.Taken) ++S.Taken;
        --S.Held;
        S.Changed.notify_all();
    }
    else if (S.Options.RealTime)
    {
        // The hardware takes a block once the one before has played.
        const uint64_t Now = host::Clock().NowMicroseconds();
        const uint64_t Wait = S.NextDue > Now ? S.NextDue - Now : 0;
        // The next block is due one block length after this one starts. With 1024 frames (23219
        // microseconds), a call at 1000000 passes at once and sets 1023219; a call at 1001000 then
        // waits 22219 and sets 1046438. A late caller starts again from Now, without catching up.
        S.NextDue = (S.NextDue > Now ? S.NextDue : Now) + uint64_t(BlockFrames) * 1000000 / host::kAudioRate;
        // Unlocked before the delay, so that the sink stays usable while this caller sleeps.
        Guard.unlock();
        if (Wait) host::Clock().Delay(Wait);
    }
    return BlockFrames;
}

int32_t sceAudioOutput2Release()
{
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (!S.Reserved) return kSceErrorAudioChannelNotReserved;
    S.Reserved = false;
    // Held callers test Reserved in their wait and must be woken to see the change.
    S.Changed.notify_all();
    return 0;
}

int32_t sceWaveAudioSetVolume(int32_t Channel, int32_t Left, int32_t Right)
{
    if (Channel < 0 || Channel >= 8) return kSceErrorInvalidArgument;
    if (Left < 0 || Left > 0xFFFF || Right < 0 || Right > 0xFFFF) return kSceErrorAudioInvalidVolume;
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.WaveVolumes[Channel][0] = Left;
    S.WaveVolumes[Channel][1] = Right;
    return 0;
}

namespace host
{
void ConfigureAudioSink(const AudioSinkOptions& Options)
{
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    S.Options.Hold = false;
    S.Changed.notify_all();
    // Held callers must have left before the grant counts are reset below; the wait hands them the
    // lock to do so.
    S.Changed.wait(Guard, [&] { return S.Held == 0; });
    // Before WavBytes is cleared, since the old file's header still needs it.
    CloseWav(S);
    S.Options = Options;
    S.Reserved = false;
    S.BlockFrames = 0;
    S.LastVolume = 0;
    std::memset(S.WaveVolumes, 0, sizeof(S.WaveVolumes));
    S.FramesOutput = 0;
    S.SoundingFrames = 0;
    S.Blocks = 0;
    S.Kept.clear();
    S.KeptFirst.clear();
    S.NextDue = 0;
    S.Grants = S.Taken = 0;
    S.WavBytes = 0;
    if (!Options.WavPath.empty())
    {
        S.Wav = std::fopen(Options.WavPath.c_str(), "wb");
        // Holds the place of the header with length 0 until CloseWav fills in the real one. If the
        // file does not open, Wav stays null and outputs skip the writing.
        if (S.Wav) WriteWavHeader(S.Wav, 0);
    }
}

void CloseAudioSink()
{
    Locked(
        [](Sink& S)
        {
            CloseWav(S);
            return 0;
        });
}

uint64_t AudioFramesOutput()
{
    return Locked([](Sink& S) { return S.FramesOutput; });
}

uint64_t AudioSoundingFramesOutput()
{
    return Locked([](Sink& S) { return S.SoundingFrames; });
}

uint32_t AudioBlocksOutput()
{
    return Locked([](Sink& S) { return S.Blocks; });
}

std::vector<std::vector<int16_t>> AudioKeptBlocks()
{
    return Locked(
        [](Sink& S)
        {
            // Copied into ordinary vectors under the lock, so the caller's result is independent
            // of later outputs and resets.
            std::vector<std::vector<int16_t>> Blocks;
            for (const Frames& Block : S.Kept)
                Blocks.emplace_back(Block.begin(), Block.end());
            return Blocks;
        });
}

std::vector<int16_t> AudioKeptFirstSamples()
{
    return Locked([](Sink& S) { return std::vector<int16_t>(S.KeptFirst.begin(), S.KeptFirst.end()); });
}

bool AudioChannelReserved()
{
    return Locked([](Sink& S) { return S.Reserved; });
}

int32_t AudioLastVolume()
{
    return Locked([](Sink& S) { return S.LastVolume; });
}

// Both sides are read under one lock, so they come from the same set call. The mask folds the
// channel into 0..7: 8 reads channel 0.
void AudioWaveVolume(int32_t Channel, int32_t* Left, int32_t* Right)
{
    Locked(
        [&](Sink& S)
        {
            *Left = S.WaveVolumes[Channel & 7][0];
            *Right = S.WaveVolumes[Channel & 7][1];
            return 0;
        });
}

bool AudioReleaseBlock()
{
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    if (!S.Options.Hold) return false;
    S.Changed.wait(Guard, [&] { return S.Held > 0 || !S.Options.Hold; });
    if (!S.Options.Hold) return false;
    // Noted before the grant, to tell the next held output from the one now being let go, which
    // still counts in Held until it wakes. With Blocks 1 and both grant counts 0, the grant makes
    // Grants 1; the caller raises Taken to 1 and leaves, and its next output makes Blocks 2 and
    // Held 1, which ends the wait.
    const uint32_t BlocksBefore = S.Blocks;
    ++S.Grants;
    S.Changed.notify_all();
    // Held again means a later output took its place (the block count moved on).
    S.Changed.wait(Guard,
                   [&]
                   {
                       return (S.Held > 0 && S.Grants == S.Taken && S.Blocks != BlocksBefore) ||
                              !S.Options.Hold || !S.Reserved;
                   });
    return true;
}

void AudioWaitHeld()
{
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    S.Changed.wait(Guard, [&] { return S.Held > 0 || !S.Options.Hold; });
}

void AudioStopHolding()
{
    Locked(
        [](Sink& S)
        {
            S.Options.Hold = false;
            S.Changed.notify_all();
            return 0;
        });
}

void AudioStopAll()
{
    Locked(
        [](Sink& S)
        {
            // Hold stays as configured; outputs made from now on fail as not reserved until the
            // channel is reserved again.
            S.Reserved = false;
            S.Changed.notify_all();
            return 0;
        });
}
} // namespace host

// ---------------------------------------------------------------------------
// The general output channels.

namespace
{
struct FChannel
{
    bool Reserved = false;
    int32_t Samples = 0;
    int32_t Format = 0;
    // Samples taken since the last ResetAudio; releasing and reserving again does not clear it.
    uint64_t Output = 0;
};
std::mutex GChannelLock;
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
    std::lock_guard<std::mutex> Held(GChannelLock);
    if (Channel == PSP_AUDIO_NEXT_CHANNEL)
    {
        // Takes the lowest free slot: with 0 and 1 reserved it stops at 2. Reaching the channel
        // count means all are taken.
        Channel = 0;
        while (Channel < PSP_AUDIO_CHANNEL_MAX && GChannels[size_t(Channel)].Reserved)
            ++Channel;
        if (Channel == PSP_AUDIO_CHANNEL_MAX) return kSceErrorAudioNoFreeChannel;
    }
    // Tested after the search, because the next-channel request is itself out of range.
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
    std::lock_guard<std::mutex> Held(GChannelLock);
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
        // The lock covers just the table access, so one channel's delay below does not stall the
        // others.
        std::lock_guard<std::mutex> Held(GChannelLock);
        FChannel& Slot = GChannels[size_t(Channel)];
        if (!Slot.Reserved) return kSceErrorAudioNotReserved;
        Samples = Slot.Samples;
        Slot.Output += uint64_t(Samples);
    }
    // Rounded down to whole microseconds: 64 samples wait 1451. The count above has already gone
    // up by then.
    host::Clock().Delay(uint64_t(Samples) * 1000000u / host::kAudioRate);
    return Samples;
}

uint64_t host::AudioSamplesOutput(int32_t Channel)
{
    std::lock_guard<std::mutex> Held(GChannelLock);
    return ValidChannel(Channel) ? GChannels[size_t(Channel)].Output : 0;
}

bool host::AudioChannelReserved(int32_t Channel)
{
    std::lock_guard<std::mutex> Held(GChannelLock);
    return ValidChannel(Channel) && GChannels[size_t(Channel)].Reserved;
}

void host::ResetAudio()
{
    std::lock_guard<std::mutex> Held(GChannelLock);
    GChannels.fill(FChannel{});
}
