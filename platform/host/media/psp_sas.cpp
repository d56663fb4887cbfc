/*
 * Mixes looping ADPCM voices into a 16-bit stereo buffer, one grain per call. The setters store a
 * voice's data, pitch, volumes and rates; key-on decodes its first block, and the mix then steps
 * the envelope and the sample position and decodes further blocks as they are needed. All of it
 * lives in one core behind one lock, tied to the record address given at initialisation, and calls
 * with another address are refused. A voice needs its data set before key-on. Reverb settings and
 * effect volumes are stored and can be read back, but the mix does not use them.
 */
#include "platform/host/media/psp_sas.h"

#include "platform/host/kernel/c_allocator.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
// Key-on enters Attack and key-off enters Release; StopVoice leads back to Off from any phase.
enum class Phase
{
    Off,
    Attack,
    Decay,
    Sustain,
    Release,
};

struct Voice
{
    // Borrowed sample memory, read block by block during the mix, so it must stay valid while the
    // voice sounds.
    const uint8_t* Data = nullptr;
    int32_t Size = 0;
    int32_t Loop = 0;
    // Separate from Sounding: a released voice sounds on until its envelope reaches 0, and a
    // sample that has run out leaves its voice keyed on.
    bool KeyedOn = false;
    bool Sounding = false;
    bool Paused = false;
    int32_t Pitch = kSasPitchUnity;
    // Left, right, effect left, effect right.
    int32_t Volume[4] = {};
    uint32_t Rates[4] = {}; // attack, decay, sustain, release
    Phase EnvelopePhase = Phase::Off;
    // Runs from 0 to kSasEnvelopeMax; 64 bits leave room to add or subtract a full rate before the
    // limit is applied.
    int64_t Envelope = 0;
    // Playback: the block being played, its decoded samples and the place in it.
    int32_t Block = 0;
    // A byte offset into Data, as Block is. It stays 0, the first block, until a block flagged as
    // loop start is decoded.
    int32_t LoopStart = 0;
    int32_t Index = 0;
    // The part of a source sample already played, in units of 1 / kSasPitchUnity.
    uint32_t Fraction = 0;
    // The last two decoded samples, newest first. They carry over from block to block because the
    // filter predicts from them.
    int32_t History[2] = {};
    int16_t Samples[28] = {};
};

struct Core
{
    std::mutex Lock;
    // Null while not initialised. It is only compared as an address, so nothing is read from the
    // record.
    void* Owner = nullptr;
    int32_t Grain = 0;
    int32_t VoiceCount = 0;
    Voice Voices[kSasVoiceCount];
    host::SasReverbState Reverb;
    // Fixed lines in C-library memory: the audio thread logs too.
    struct LogLine
    {
        char Text[80] = {};
    };
    std::vector<LogLine, host::CAllocator<LogLine>> Log;
};

// Built on first use, which the language makes safe when several threads arrive at once.
Core& TheCore()
{
    static Core C;
    return C;
}

// At this size Note drops the oldest 32768 lines together, so the costly move of the rest happens
// once in 32768 calls and not at each one.
constexpr size_t kLogLimit = 65536;

// One call's line for the log, formatted before the core's lock is taken;
// an empty line logs nothing.
using CallLine = Core::LogLine;
__attribute__((format(printf, 1, 2))) CallLine Said(const char* Format, ...)
{
    CallLine Line;
    va_list Values;
    va_start(Values, Format);
    // Longer text is cut to 79 characters and still ends in a zero.
    std::vsnprintf(Line.Text, sizeof(Line.Text), Format, Values);
    va_end(Values);
    return Line;
}

// Notes one call in the log.
void Note(Core& C, const CallLine& Line)
{
    if (!Line.Text[0]) return;
    // Voices are set every game frame: the log keeps the latest calls only.
    if (C.Log.size() >= kLogLimit) C.Log.erase(C.Log.begin(), C.Log.begin() + kLogLimit / 2);
    C.Log.push_back(Line);
}

// Weights of the last sample and the one before it, in 64ths.
constexpr int32_t kFilter[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Decodes the block at V.Block into V.Samples; a block flagged as loop start
// becomes the loop's start.
void DecodeBlock(Voice& V)
{
    const uint8_t* B = V.Data + V.Block;
    const int32_t Shift = B[0] & 0xF;
    // The first byte holds the shift in its low half and the filter in its high half: 0x23 means
    // shift 3, filter 2. The cap keeps a larger filter number inside the table's five rows.
    const int32_t Filter = std::min(B[0] >> 4, 4);
    if (B[1] & 4) V.LoopStart = V.Block;
    for (int32_t i = 0; i < 28; ++i)
    {
        // Two samples to a byte, the low half first.
        const int32_t Nibble = (B[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
        // Putting the nibble at the top of 16 bits gives it its sign: 0xF becomes 0xF000, which is
        // -4096, and a shift of 3 makes it -512.
        int32_t S = int32_t(int16_t(uint16_t(Nibble << 12))) >> Shift;
        // Adding 32 rounds the division by 64. With filter 1 and a last sample of 1000 the
        // prediction is 60032 >> 6 = 938.
        S += (V.History[0] * kFilter[Filter][0] + V.History[1] * kFilter[Filter][1] + 32) >> 6;
        // Clamped before it enters the history, so the next prediction starts from the value that
        // is really played.
        S = std::clamp(S, -32768, 32767);
        V.History[1] = V.History[0];
        V.History[0] = S;
        V.Samples[i] = int16_t(S);
    }
}

// KeyedOn and the block position are left as they are, so the voice's state still shows where it
// ended.
void StopVoice(Voice& V)
{
    V.Sounding = false;
    V.EnvelopePhase = Phase::Off;
    V.Envelope = 0;
}

// Moves past the block just played, by its flags and the loop switch.
void NextBlock(Voice& V)
{
    const uint8_t Flags = V.Data[V.Block + 1];
    if (Flags & 1)
    {
        // Bit 0 marks the last block, and only the low bits 3 make it loop; 1 or 7 stops the
        // voice. The voice's own loop switch has no say here.
        if ((Flags & 7) != 3) return StopVoice(V);
        V.Block = V.LoopStart;
    }
    else
    {
        V.Block += 16;
        // A whole 16-byte block must remain. With a size of 32, leaving the block at 16 gives 32 +
        // 16 = 48, which is past the end, and the loop switch decides.
        if (V.Block + 16 > V.Size)
        {
            if (!V.Loop) return StopVoice(V);
            V.Block = V.LoopStart;
        }
    }
    // The history is not cleared on a jump back, so the prediction goes on from the last samples
    // played.
    DecodeBlock(V);
}

void StepEnvelope(Voice& V)
{
    switch (V.EnvelopePhase)
    {
    case Phase::Attack:
        // An attack rate of 0, the default, keeps the envelope at 0 and the voice silent.
        V.Envelope += V.Rates[0];
        if (V.Envelope >= kSasEnvelopeMax)
        {
            V.Envelope = kSasEnvelopeMax;
            V.EnvelopePhase = Phase::Decay;
        }
        break;
    case Phase::Decay:
        // The sustain level is the top of the envelope: decay hands over at once.
        V.EnvelopePhase = Phase::Sustain;
        break;
    case Phase::Sustain:
        // Reaching 0 here does not end the voice: it plays on in silence until it is released or
        // its data ends.
        V.Envelope = std::max<int64_t>(0, V.Envelope - V.Rates[2]);
        break;
    case Phase::Release:
        V.Envelope -= V.Rates[3];
        // A release rate of 0 never gets an audible voice here, so it sounds until its data ends.
        if (V.Envelope <= 0) StopVoice(V);
        break;
    case Phase::Off:
        break;
    }
}

// The limit is the count given at initialisation, which may be below the size of the array.
bool ValidVoice(const Core& C, int32_t Index)
{
    return Index >= 0 && Index < C.VoiceCount;
}

// The caller must keep the returned lock for as long as it touches the core.
std::unique_lock<std::mutex> Enter(Core& C)
{
    return std::unique_lock<std::mutex>(C.Lock);
}

constexpr int32_t kNoVoice = -1;

// One call: the core's lock held, the call logged (a null format logs
// nothing), the core and the voice (unless kNoVoice) checked; Error is 0 or
// the refusal.
struct Session
{
    Session(void* CoreRecord, int32_t Index, const CallLine& Line) : C(TheCore()), Guard(Enter(C))
    {
        // Logged before the checks, so refused calls show up too.
        Note(C, Line);
        if (!C.Owner || C.Owner != CoreRecord)
            Error = kSceErrorSasNotInitialised;
        else if (Index != kNoVoice && !ValidVoice(C, Index))
            Error = kSceErrorSasInvalidVoice;
    }
    // Does no check of its own: use it once Error is 0, or with an index already known to be in
    // range.
    Voice& V(int32_t Index) { return C.Voices[Index]; }

    // Must stay declared before Guard: members are initialised in this order, and Guard locks
    // through C.
    Core& C;
    std::unique_lock<std::mutex> Guard;
    int32_t Error = 0;
};

// The reverb calls: two settings of the unit.
int32_t SetReverb(void* CoreRecord, const CallLine& Line, int32_t First, int32_t Second,
                  int32_t host::SasReverbState::*FirstField, int32_t host::SasReverbState::*SecondField)
{
    Session S(CoreRecord, kNoVoice, Line);
    if (S.Error) return S.Error;
    S.C.Reverb.*FirstField = First;
    // Null for a call with a single setting, as __sceSasRevType makes.
    if (SecondField) S.C.Reverb.*SecondField = Second;
    return 0;
}
} // namespace

int32_t __sceSasInit(void* CoreRecord, int32_t Grain, int32_t MaxVoices, int32_t OutputMode,
                     int32_t SampleRate)
{
    Core& C = TheCore();
    auto Guard = Enter(C);
    Note(C, Said("Init %d %d %d %d", Grain, MaxVoices, OutputMode, SampleRate));
    // Every check comes before the first change, so a refused call leaves a running core as it
    // was. A grain of 96 passes and 100 does not.
    if (Grain < 64 || Grain > 2048 || Grain % 32 != 0) return kSceErrorSasInvalidGrain;
    if (MaxVoices < 1 || MaxVoices > kSasVoiceCount) return kSceErrorSasInvalidVoiceCount;
    if (OutputMode != 0) return kSceErrorSasInvalidOutputMode;
    if (SampleRate != 44100) return kSceErrorSasInvalidRate;
    // A second initialisation takes the core over: the earlier record is refused from then on and
    // all voices start afresh.
    C.Owner = CoreRecord;
    C.Grain = Grain;
    C.VoiceCount = MaxVoices;
    for (Voice& V : C.Voices)
        V = Voice();
    C.Reverb = host::SasReverbState();
    return 0;
}

int32_t __sceSasExit(void* CoreRecord)
{
    Session S(CoreRecord, kNoVoice, Said("Exit"));
    if (S.Error) return S.Error;
    S.C.Owner = nullptr;
    // Its voices go with it: none keeps the address of a sample the game may
    // free after the end.
    for (Voice& V : S.C.Voices)
        V = Voice();
    return 0;
}

int32_t __sceSasCoreWithMix(void* CoreRecord, void* Buffer, int32_t LeftVolume, int32_t RightVolume)
{
    // The empty line keeps this call out of the log, which it would otherwise flood.
    Session S(CoreRecord, kNoVoice, CallLine{});
    if (S.Error) return S.Error;
    Core& C = S.C;
    if (!Buffer || reinterpret_cast<uintptr_t>(Buffer) % 64 != 0) return kSceErrorSasInvalidAddress;
    int16_t* Out = static_cast<int16_t*>(Buffer);
    // Voice by voice into a wide sum, so idle voices cost nothing.
    int64_t Sum[2 * 2048];
    // The sum starts from what the buffer already holds, so voices are added to it. Sum has room
    // for the largest grain that initialisation accepts, 2048 stereo frames.
    for (int32_t i = 0; i < 2 * C.Grain; ++i)
        Sum[i] = Out[i];
    for (int32_t v = 0; v < C.VoiceCount; ++v)
    {
        Voice& V = C.Voices[v];
        // Neither position nor envelope moves during a pause, so the voice later goes on from the
        // same place.
        if (V.Paused) continue;
        const int64_t Left = int64_t(V.Volume[0]) * LeftVolume;
        const int64_t Right = int64_t(V.Volume[1]) * RightVolume;
        // Sounding is tested at each frame because the envelope or the end of the data can stop
        // the voice in mid-grain.
        for (int32_t f = 0; f < C.Grain && V.Sounding; ++f)
        {
            const int64_t Sample = int64_t(V.Samples[V.Index]) * V.Envelope / kSasEnvelopeMax;
            // Voice and master volume each have kSasVolumeMax as full level, hence the square.
            // Half of each gives a quarter of the sample.
            Sum[2 * f] += Sample * Left / (kSasVolumeMax * kSasVolumeMax);
            Sum[2 * f + 1] += Sample * Right / (kSasVolumeMax * kSasVolumeMax);
            // Stepped after the sample is used, so the first frame after a key-on is silent.
            StepEnvelope(V);
            V.Fraction += uint32_t(V.Pitch);
            // Takes the nearest earlier sample, without blending. At twice kSasPitchUnity every
            // second sample is skipped, at half of it each one plays twice. A step may cross into
            // the next block, and the loop ends if that stops the voice.
            while (V.Sounding && V.Fraction >= uint32_t(kSasPitchUnity))
            {
                V.Fraction -= kSasPitchUnity;
                if (++V.Index == 28)
                {
                    V.Index = 0;
                    NextBlock(V);
                }
            }
        }
    }
    // Clamped only once all voices are in, so they can cancel out: 30000 + 10000 - 10000 stays
    // 30000.
    for (int32_t i = 0; i < 2 * C.Grain; ++i)
        Out[i] = int16_t(std::clamp<int64_t>(Sum[i], -32768, 32767));
    return 0;
}

int32_t __sceSasGetEndFlag(void* CoreRecord)
{
    Session S(CoreRecord, kNoVoice, CallLine{});
    if (S.Error) return S.Error;
    uint32_t Bits = 0;
    // A set bit means ended, and voices beyond the count in use always report so. With 2 voices in
    // use and only voice 0 sounding, bit 0 alone is clear.
    for (int32_t v = 0; v < kSasVoiceCount; ++v)
        if (v >= S.C.VoiceCount || !S.V(v).Sounding) Bits |= 1u << v;
    return int32_t(Bits);
}

int32_t __sceSasSetVoice(void* CoreRecord, int32_t Index, const void* Data, int32_t Size, int32_t Loop)
{
    Session S(CoreRecord, Index, Said("SetVoice %d %d %d", Index, Size, Loop));
    if (S.Error) return S.Error;
    if (!Data) return kSceErrorSasInvalidAddress;
    // Data comes in 16-byte blocks: 48 bytes are three of them, 40 are refused.
    if (Size <= 0 || Size % 16 != 0) return kSceErrorSasInvalidAdpcmSize;
    if (Loop != 0 && Loop != 1) return kSceErrorSasInvalidLoop;
    Voice& V = S.V(Index);
    // Only the address is kept. Position and envelope stay untouched; the next key-on is what
    // starts from the first block.
    V.Data = static_cast<const uint8_t*>(Data);
    V.Size = Size;
    V.Loop = Loop;
    return 0;
}

int32_t __sceSasSetKeyOn(void* CoreRecord, int32_t Index)
{
    Session S(CoreRecord, Index, Said("KeyOn %d", Index));
    if (S.Error) return S.Error;
    Voice& V = S.V(Index);
    if (!V.Data) return kSceErrorSasInvalidAddress;
    // A key-on starts the voice from its first block, unpaused.
    V.KeyedOn = true;
    V.Sounding = true;
    V.Paused = false;
    V.Block = 0;
    V.LoopStart = 0;
    V.Index = 0;
    V.Fraction = 0;
    V.History[0] = V.History[1] = 0;
    V.EnvelopePhase = Phase::Attack;
    V.Envelope = 0;
    // Has to follow the resets, as it decodes from Block and predicts from History. The mix
    // expects Samples to be ready at index 0.
    DecodeBlock(V);
    return 0;
}

int32_t __sceSasSetKeyOff(void* CoreRecord, int32_t Index)
{
    Session S(CoreRecord, Index, Said("KeyOff %d", Index));
    if (S.Error) return S.Error;
    Voice& V = S.V(Index);
    if (V.Paused) return kSceErrorSasVoicePaused;
    V.KeyedOn = false;
    // A voice that has already ended stays Off; only its key state changes.
    if (V.Sounding) V.EnvelopePhase = Phase::Release;
    return 0;
}

int32_t __sceSasSetPitch(void* CoreRecord, int32_t Index, int32_t Pitch)
{
    Session S(CoreRecord, Index, Said("Pitch %d %d", Index, Pitch));
    if (S.Error) return S.Error;
    // The upper limit makes a voice move at most four source samples per output frame.
    if (Pitch < 1 || Pitch > 4 * kSasPitchUnity) return kSceErrorSasInvalidPitch;
    S.V(Index).Pitch = Pitch;
    return 0;
}

int32_t __sceSasSetVolume(void* CoreRecord, int32_t Index, int32_t Left, int32_t Right, int32_t EffectLeft,
                          int32_t EffectRight)
{
    Session S(CoreRecord, Index, Said("Volume %d %d %d %d %d", Index, Left, Right, EffectLeft, EffectRight));
    if (S.Error) return S.Error;
    const int32_t Values[4] = {Left, Right, EffectLeft, EffectRight};
    // All four values are checked before the copy, so a refused call changes none. Negative
    // volumes are allowed and invert the wave.
    for (int32_t Value : Values)
        if (Value < -kSasVolumeMax || Value > kSasVolumeMax) return kSceErrorSasInvalidVolume;
    std::copy(Values, Values + 4, S.V(Index).Volume);
    return 0;
}

int32_t __sceSasSetADSR(void* CoreRecord, int32_t Index, int32_t Mask, uint32_t Attack, uint32_t Decay,
                        uint32_t Sustain, uint32_t Release)
{
    Session S(CoreRecord, Index,
              Said("ADSR %d %d %u %u %u %u", Index, Mask, Attack, Decay, Sustain, Release));
    if (S.Error) return S.Error;
    const uint32_t Rates[4] = {Attack, Decay, Sustain, Release};
    // Bit i of Mask picks rate i, so 9 sets attack and release and leaves the other two. Rates
    // above kSasEnvelopeMax are cut to it, which already covers the whole range in one frame.
    for (int32_t i = 0; i < 4; ++i)
        if (Mask & (1 << i)) S.V(Index).Rates[i] = std::min<uint32_t>(Rates[i], kSasEnvelopeMax);
    return 0;
}

int32_t __sceSasSetPause(void* CoreRecord, uint32_t VoiceBits, int32_t Pause)
{
    Session S(CoreRecord, kNoVoice, Said("Pause %08x %d", VoiceBits, Pause));
    if (S.Error) return S.Error;
    // Bits for voices beyond the count are ignored. VoiceBits 5 changes voices 0 and 2 and leaves
    // the rest as they were.
    for (int32_t v = 0; v < S.C.VoiceCount; ++v)
        if (VoiceBits & (1u << v)) S.V(v).Paused = Pause != 0;
    return 0;
}

int32_t __sceSasRevType(void* CoreRecord, int32_t Type)
{
    return SetReverb(CoreRecord, Said("RevType %d", Type), Type, 0, &host::SasReverbState::Type, nullptr);
}

int32_t __sceSasRevParam(void* CoreRecord, int32_t Delay, int32_t Feedback)
{
    return SetReverb(CoreRecord, Said("RevParam %d %d", Delay, Feedback), Delay, Feedback,
                     &host::SasReverbState::Delay, &host::SasReverbState::Feedback);
}

int32_t __sceSasRevEVOL(void* CoreRecord, int32_t Left, int32_t Right)
{
    return SetReverb(CoreRecord, Said("RevEVOL %d %d", Left, Right), Left, Right,
                     &host::SasReverbState::WetLeft, &host::SasReverbState::WetRight);
}

int32_t __sceSasRevVON(void* CoreRecord, int32_t Dry, int32_t Wet)
{
    return SetReverb(CoreRecord, Said("RevVON %d %d", Dry, Wet), Dry, Wet, &host::SasReverbState::DryOn,
                     &host::SasReverbState::WetOn);
}

namespace host
{
std::vector<std::string> SasLog()
{
    Core& C = TheCore();
    auto Guard = Enter(C);
    // Copied into strings under the lock, so the result stays valid when the log is trimmed or
    // cleared.
    std::vector<std::string> Lines;
    for (const auto& Line : C.Log)
        Lines.emplace_back(Line.Text);
    return Lines;
}

void ClearSasLog()
{
    Core& C = TheCore();
    auto Guard = Enter(C);
    C.Log.clear();
}

bool SasInitialised()
{
    Core& C = TheCore();
    auto Guard = Enter(C);
    return C.Owner != nullptr;
}

SasVoiceState SasVoice(int32_t Index)
{
    Core& C = TheCore();
    auto Guard = Enter(C);
    SasVoiceState State;
    // Checked against the array and not the count in use, so a voice can be looked at without an
    // initialised core. An index outside it gives a default state.
    if (Index < 0 || Index >= kSasVoiceCount) return State;
    const Voice& V = C.Voices[Index];
    State.KeyedOn = V.KeyedOn;
    State.Sounding = V.Sounding;
    State.Block = V.Block;
    State.Paused = V.Paused;
    State.Pitch = V.Pitch;
    std::copy(V.Volume, V.Volume + 4, State.Volume);
    State.Envelope = V.Envelope;
    return State;
}

SasReverbState SasReverb()
{
    Core& C = TheCore();
    auto Guard = Enter(C);
    return C.Reverb;
}
} // namespace host
