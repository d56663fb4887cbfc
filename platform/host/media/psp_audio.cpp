#include "platform/host/media/psp_audio.h"
#include "platform/host/kernel/host_memory.h"

#include "platform/host/kernel/c_allocator.h"
#include "platform/host/kernel/host_clock.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <array>
#include <chrono>
#include <mutex>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Frames = std::vector<int16_t, host::CAllocator<int16_t>>;
// The producers of the speakers' mix: the general channels and the block channel.
constexpr int kProducers = PSP_AUDIO_CHANNEL_MAX + 1;
constexpr int kBlockChannelProducer = PSP_AUDIO_CHANNEL_MAX;
// The mix ring: a power of two of at least the largest room a producer gets.
constexpr uint32_t kMixRingFrames = 8192;
// A sound card that has taken nothing for this long is taken for gone.
constexpr int kStalledDeviceMilliseconds = 500;

struct Sink
{
    std::mutex Lock;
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
    // Hold mode: callers waiting in an output, and outputs let go so far.
    uint32_t Held = 0;
    uint64_t Grants = 0;
    uint64_t Taken = 0;
    std::FILE* Wav = nullptr;
    uint32_t WavBytes = 0;
    // The speakers: a ring of mixed frames (sums, clamped when played), the
    // frames the consumer has taken, and each producer's next frame (the
    // general channels 0..7, the block channel 8).
    std::vector<int32_t, host::CAllocator<int32_t>> Mix;
    uint64_t Played = 0;
    uint64_t Written[kProducers] = {};
    uint64_t ClockStart = 0;
    bool ClockStarted = false;
    // Bumped at every set-up: waits of an earlier set-up end.
    uint64_t Generation = 0;
    host::AudioLeadRecord Lead;
};

Sink& TheSink()
{
    static Sink S;
    // Frame counts, which may look like addresses, and no engine memory.
    static const bool Marked = (host::MarkHardwareState(&S, sizeof(S)), true);
    (void)Marked;
    return S;
}

// What Read answers of the sink, under its lock.
template <typename F> auto Locked(F Read)
{
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    return Read(S);
}

void PutLe(uint8_t* Out, uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Out[i] = uint8_t(Value >> (8 * i));
}

// The 44-byte header of a 16-bit stereo PCM file of DataBytes bytes.
void WriteWavHeader(std::FILE* File, uint32_t DataBytes)
{
    uint8_t H[44] = {};
    std::memcpy(H, "RIFF", 4);
    PutLe(H + 4, 36 + DataBytes, 4);
    std::memcpy(H + 8, "WAVEfmt ", 8);
    PutLe(H + 16, 16, 4);
    PutLe(H + 20, 1, 2);
    PutLe(H + 22, 2, 2);
    PutLe(H + 24, host::kAudioRate, 4);
    PutLe(H + 28, host::kAudioRate * 4, 4);
    PutLe(H + 32, 4, 2);
    PutLe(H + 34, 16, 2);
    std::memcpy(H + 36, "data", 4);
    PutLe(H + 40, DataBytes, 4);
    std::fseek(File, 0, SEEK_SET);
    std::fwrite(H, 1, sizeof(H), File);
    std::fseek(File, 0, SEEK_END);
}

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
    Frames Out(size_t(Count) * 2, 0);
    if (!Buffer) return Out;
    for (size_t i = 0; i < Out.size(); ++i)
    {
        const int32_t V = int32_t(Buffer[i]) * Volume / 0x8000;
        Out[i] = int16_t(V < -32768 ? -32768 : V > 32767 ? 32767 : V);
    }
    return Out;
}

// An output stopped or the sink was set up afresh: outputs waiting for room
// look again, those following a test's clock too.
void NoteStopped(Sink& S)
{
    S.Changed.notify_all();
    host::Clock().WakeFollowers();
}

bool Speakers(const Sink& S)
{
    return S.Options.RealTime || S.Options.Device;
}

int16_t Clamp16(int32_t V)
{
    return int16_t(V < -32768 ? -32768 : V > 32767 ? 32767 : V);
}

void WriteWavFrames(Sink& S, const int16_t* Samples, size_t Count)
{
    if (!S.Wav) return;
    std::fwrite(Samples, sizeof(int16_t), Count, S.Wav);
    S.WavBytes += uint32_t(Count * sizeof(int16_t));
}

// The consumer takes Count frames of the mix: into Out (may be null), the WAV
// file, and the ring slots cleared for the frames to come.
void TakeMix(Sink& S, int16_t* Out, uint64_t Count)
{
    int16_t Chunk[512];
    while (Count > 0)
    {
        const uint32_t N = uint32_t(Count < 256 ? Count : 256);
        for (uint32_t i = 0; i < N; ++i)
        {
            int32_t* Slot = &S.Mix[size_t((S.Played + i) % kMixRingFrames) * 2];
            Chunk[i * 2] = Clamp16(Slot[0]);
            Chunk[i * 2 + 1] = Clamp16(Slot[1]);
            Slot[0] = Slot[1] = 0;
        }
        WriteWavFrames(S, Chunk, size_t(N) * 2);
        if (Out)
        {
            std::memcpy(Out, Chunk, size_t(N) * 4);
            Out += size_t(N) * 2;
        }
        S.Played += N;
        Count -= N;
    }
    S.Changed.notify_all();
}

// The host clock as consumer: it has taken every frame up to now since the
// first output.
void CatchUpClock(Sink& S)
{
    if (!S.Options.RealTime) return;
    const uint64_t Now = host::Clock().NowMicroseconds();
    if (!S.ClockStarted)
    {
        S.ClockStarted = true;
        S.ClockStart = Now - S.Played * 1000000 / host::kAudioRate;
    }
    const uint64_t Due = (Now - S.ClockStart) * host::kAudioRate / 1000000;
    if (Due > S.Played) TakeMix(S, nullptr, Due - S.Played);
}

// Waits on the host clock until the consumer has taken the frames before
// Frame (a producer that follows a test's clock waits for others to move it;
// a stop or a new set-up wakes it). False when Live turned false or the sink
// was set up afresh.
template <typename LiveF>
bool WaitForClock(Sink& S, std::unique_lock<std::mutex>& Guard, uint64_t Frame, uint64_t Generation,
                  LiveF Live)
{
    for (;;)
    {
        if (S.Generation != Generation || !Live()) return false;
        CatchUpClock(S);
        if (S.Played >= Frame) return true;
        const uint64_t Micros = (Frame * 1000000 + host::kAudioRate - 1) / host::kAudioRate;
        const uint64_t Due = S.ClockStart + Micros;
        const uint64_t Now = host::Clock().NowMicroseconds();
        Guard.unlock();
        host::ThreadDelay(Due > Now ? Due - Now : 1);
        Guard.lock();
    }
}

// The frames an output of Count frames leaves queued ahead of the host
// clock when it returns: the sink's lead, at least the block itself, and
// room for the next block in the ring.
uint32_t ClockLead(const Sink& S, uint32_t Count)
{
    if (Count >= kMixRingFrames / 2) return Count;
    const uint32_t Lead = S.Options.ClockLeadFrames ? S.Options.ClockLeadFrames : host::kClockLeadFrames;
    return Lead < Count ? Count : Lead > kMixRingFrames - Count ? kMixRingFrames - Count : Lead;
}

// Notes how far ahead of the host clock a producer came with its next frame,
// once it has had the time to queue its lead (before, it is filling it).
void NoteLead(Sink& S, uint64_t Next, uint32_t Lead)
{
    if (Next < Lead) return;
    const int64_t Left = int64_t(Next) - int64_t(S.Played);
    host::AudioLeadRecord& R = S.Lead;
    if (R.Outputs++ == 0 || Left < R.LeastLeadFrames) R.LeastLeadFrames = Left;
    R.LastLeadFrames = Left;
    if (Left >= 0) return;
    ++R.Dropouts;
    R.MissedFrames += uint64_t(-Left);
}

// Mixes Count frames of one producer into the speakers, waiting while the
// consumer has no room for them: on the host clock the lead and the block
// behind it (the output returns once no more than the lead is left to play,
// its own block included, so that the producer has that long to make the
// next one and the speakers play no silence between them, however late a
// busy machine wakes it within the lead), kSpeakerRoomFrames ahead of a
// sound card. False when Live turned false (the channel released, the output
// stopped) or the sink was set up afresh while it waited.
template <typename LiveF>
bool MixIntoSpeakers(Sink& S, std::unique_lock<std::mutex>& Guard, int Producer, const int16_t* Samples,
                     uint32_t Count, LiveF Live)
{
    const uint64_t Generation = S.Generation;
    const uint32_t Lead = ClockLead(S, Count);
    const uint32_t Room = S.Options.Device             ? host::kSpeakerRoomFrames
                          : Count < kMixRingFrames / 2 ? Lead + Count
                                                       : kMixRingFrames;
    uint32_t Done = 0;
    uint64_t Start = 0; // the block's first frame in the speakers' time
    while (Done < Count)
    {
        if (S.Generation != Generation || !Live()) return false;
        CatchUpClock(S);
        uint64_t& Next = S.Written[Producer];
        if (Done == 0 && !S.Options.Device) NoteLead(S, Next, Lead);
        // A producer that fell behind the consumer: what it missed played as silence.
        if (Next < S.Played) Next = S.Played;
        if (Done == 0) Start = Next;
        const uint64_t Free = S.Played + Room > Next ? S.Played + Room - Next : 0;
        // A sound card takes what fits, the clock a whole block at a time.
        const uint64_t Need = S.Options.Device ? 1 : (Count - Done < Room ? Count - Done : Room);
        if (Free < Need)
        {
            if (S.Options.Device)
            {
                // A card that stopped pulling (unplugged, hung) drops the block rather than the thread.
                const uint64_t Before = S.Played;
                if (S.Changed.wait_for(Guard, std::chrono::milliseconds(kStalledDeviceMilliseconds)) ==
                        std::cv_status::timeout &&
                    S.Played == Before)
                    return false;
            }
            // The clock takes the frames before this producer's next ones.
            // The program's audio thread waits for others to move a test's
            // clock (its pace must not change the time the program's frames
            // see).
            else if (!WaitForClock(S, Guard, Next + Need - Room, Generation, Live))
                return false;
            continue;
        }
        const uint32_t N = uint32_t(Free < Count - Done ? Free : Count - Done);
        for (uint32_t i = 0; i < N; ++i)
        {
            int32_t* Slot = &S.Mix[size_t((Next + i) % kMixRingFrames) * 2];
            Slot[0] += Samples[(Done + i) * 2];
            Slot[1] += Samples[(Done + i) * 2 + 1];
        }
        Next += N;
        Done += N;
        S.Changed.notify_all();
    }
    const uint64_t End = Start + Count;
    return S.Options.Device || End <= Lead || WaitForClock(S, Guard, End - Lead, Generation, Live);
}

void FlushSpeakers(Sink& S)
{
    if (!S.Options.RealTime) return;
    uint64_t Last = S.Played;
    for (uint64_t Next : S.Written)
        Last = Next > Last ? Next : Last;
    TakeMix(S, nullptr, Last - S.Played);
}

uint32_t GetLe32(const uint8_t* P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// Whether a WAV header is of the form WriteWavHeader writes (its sizes aside).
bool IsOwnWavHeader(const uint8_t (&H)[44])
{
    return std::memcmp(H, "RIFF", 4) == 0 && std::memcmp(H + 8, "WAVEfmt ", 8) == 0 &&
           GetLe32(H + 16) == 16 && (H[20] | H[21] << 8) == 1 && (H[22] | H[23] << 8) == 2 &&
           GetLe32(H + 24) == host::kAudioRate && GetLe32(H + 28) == host::kAudioRate * 4 &&
           (H[32] | H[33] << 8) == 4 && (H[34] | H[35] << 8) == 16 && std::memcmp(H + 36, "data", 4) == 0;
}

bool OpenWav(Sink& S, const std::string& Path, bool Append)
{
    if (Append)
    {
        if (std::FILE* File = std::fopen(Path.c_str(), "r+b"))
        {
            uint8_t H[44] = {};
            struct stat Info = {};
            if (std::fread(H, 1, sizeof(H), File) == sizeof(H) && IsOwnWavHeader(H) &&
                ::fstat(fileno(File), &Info) == 0)
            {
                // The frames go on after those the file holds: never past its
                // end (a header that claims more), at a whole frame; what
                // lies after the frames the header counts is not sound.
                const uint64_t Held =
                    std::min<uint64_t>(GetLe32(H + 40), uint64_t(Info.st_size) - sizeof(H)) & ~uint64_t(3);
                if (::ftruncate(fileno(File), off_t(sizeof(H) + Held)) == 0 &&
                    std::fseek(File, long(sizeof(H) + Held), SEEK_SET) == 0)
                {
                    S.Wav = File;
                    S.WavBytes = uint32_t(Held);
                    return true;
                }
            }
            std::fclose(File);
        }
    }
    S.Wav = std::fopen(Path.c_str(), "wb");
    if (S.Wav) WriteWavHeader(S.Wav, 0);
    return S.Wav != nullptr;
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
    return 0;
}

int32_t sceAudioOutput2OutputBlocking(int32_t Volume, void* Buffer)
{
    // A program's thread feeding the output keeps pace with the program's
    // time: its own sleeps (polls, muted blocks) must not move the time the
    // program's frames see.
    if (host::IsKernelThread()) host::MarkClockFollower();
    if (Volume < 0 || Volume > 0xFFFF) return kSceErrorAudioInvalidVolume;
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    if (!S.Reserved) return kSceErrorAudioChannelNotReserved;
    const int32_t BlockFrames = S.BlockFrames;
    Frames Block = ScaledFrames(static_cast<const int16_t*>(Buffer), BlockFrames, Volume);
    S.LastVolume = Volume;
    S.FramesOutput += uint64_t(BlockFrames);
    for (size_t i = 0; i + 1 < Block.size(); i += 2)
        if (Block[i] != 0 || Block[i + 1] != 0) ++S.SoundingFrames;
    ++S.Blocks;
    if (!Speakers(S)) WriteWavFrames(S, Block.data(), Block.size());
    if (S.Options.KeepFirstSamples) S.KeptFirst.push_back(Block[0]);
    if (Speakers(S))
        MixIntoSpeakers(S, Guard, kBlockChannelProducer, Block.data(), uint32_t(BlockFrames),
                        [&] { return S.Reserved; });
    if (S.Options.KeepBlocks) S.Kept.push_back(std::move(Block));

    if (S.Options.Hold)
    {
        ++S.Held;
        S.Changed.notify_all();
        S.Changed.wait(Guard, [&] { return S.Grants > S.Taken || !S.Options.Hold || !S.Reserved; });
        if (S.Grants > S.Taken) ++S.Taken;
        --S.Held;
        S.Changed.notify_all();
    }
    return BlockFrames;
}

int32_t sceAudioOutput2Release()
{
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (!S.Reserved) return kSceErrorAudioChannelNotReserved;
    S.Reserved = false;
    NoteStopped(S);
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
    ++S.Generation;
    NoteStopped(S);
    S.Changed.wait(Guard, [&] { return S.Held == 0; });
    FlushSpeakers(S);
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
    S.Grants = S.Taken = 0;
    S.WavBytes = 0;
    S.Mix.assign(Speakers(S) ? size_t(kMixRingFrames) * 2 : 0, 0);
    S.Played = 0;
    for (uint64_t& Next : S.Written)
        Next = 0;
    S.ClockStarted = false;
    S.Lead = {};
    if (!Options.WavPath.empty()) OpenWav(S, Options.WavPath, Options.WavAppend);
}

void CloseAudioSink()
{
    Locked(
        [](Sink& S)
        {
            FlushSpeakers(S);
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

AudioLeadRecord AudioClockLead()
{
    return Locked([](Sink& S) { return S.Lead; });
}

std::vector<std::vector<int16_t>> AudioKeptBlocks()
{
    return Locked(
        [](Sink& S)
        {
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
            S.Reserved = false;
            NoteStopped(S);
            return 0;
        });
}

uint64_t AudioFramesPlayed()
{
    return Locked([](Sink& S) { return S.Played; });
}

void AudioWaitPlayed(uint64_t Frames)
{
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    const uint64_t Generation = S.Generation;
    S.Changed.wait(Guard, [&] { return S.Played >= Frames || S.Generation != Generation; });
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
    {
        std::lock_guard<std::mutex> Held(GChannelLock);
        if (!GChannels[size_t(Channel)].Reserved) return kSceErrorAudioNotReserved;
        GChannels[size_t(Channel)].Reserved = false;
    }
    // Outputs and pulls waiting on the channel see it gone.
    Sink& S = TheSink();
    std::lock_guard<std::mutex> Guard(S.Lock);
    NoteStopped(S);
    return 0;
}

int32_t sceAudioOutputBlocking(int32_t Channel, int32_t Volume, const void* Buffer)
{
    if (!ValidChannel(Channel)) return kSceErrorAudioInvalidChannel;
    if (Volume < 0 || Volume > 0xFFFF || !Buffer) return kSceErrorInvalidArgument;
    int32_t Samples = 0;
    int32_t Format = 0;
    {
        std::lock_guard<std::mutex> Held(GChannelLock);
        FChannel& Slot = GChannels[size_t(Channel)];
        if (!Slot.Reserved) return kSceErrorAudioNotReserved;
        Samples = Slot.Samples;
        Format = Slot.Format;
        Slot.Output += uint64_t(Samples);
    }
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    if (!Speakers(S))
    {
        Guard.unlock();
        host::ThreadDelay(uint64_t(Samples) * 1000000u / host::kAudioRate);
        return Samples;
    }
    // Stereo frames at the channel volume; a mono sample goes to both sides.
    Frames Block(size_t(Samples) * 2);
    const int16_t* In = static_cast<const int16_t*>(Buffer);
    for (int32_t i = 0; i < Samples; ++i)
        for (int Side = 0; Side < 2; ++Side)
        {
            const int16_t Sample = Format == PSP_AUDIO_FORMAT_MONO ? In[i] : In[i * 2 + Side];
            Block[size_t(i) * 2 + Side] = Clamp16(int32_t(Sample) * Volume / 0x8000);
        }
    MixIntoSpeakers(S, Guard, Channel, Block.data(), uint32_t(Samples),
                    [Channel] { return host::AudioChannelReserved(Channel); });
    return Samples;
}

void host::AudioPullFrames(int16_t* Out, uint32_t Count)
{
    Sink& S = TheSink();
    std::unique_lock<std::mutex> Guard(S.Lock);
    if (!S.Options.Device)
    {
        Guard.unlock();
        std::memset(Out, 0, size_t(Count) * 4);
        return;
    }
    if (S.Options.DeviceWaitsForFrames)
    {
        const uint64_t Generation = S.Generation;
        // Waits while a reserved channel has not yet given the frames asked for.
        auto Missing = [&]
        {
            if (S.Generation != Generation) return false;
            if (S.Reserved && S.Written[kBlockChannelProducer] < S.Played + Count) return true;
            // A general channel counts once it has given frames.
            for (int32_t Channel = 0; Channel < PSP_AUDIO_CHANNEL_MAX; ++Channel)
                if (S.Written[Channel] > 0 && S.Written[Channel] < S.Played + Count &&
                    AudioChannelReserved(Channel))
                    return true;
            return false;
        };
        S.Changed.wait(Guard, [&] { return !Missing(); });
    }
    TakeMix(S, Out, Count);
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
