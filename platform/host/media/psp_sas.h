// The SAS core on the host: 32 hardware voices that play PS-ADPCM data from
// memory and are mixed, a grain of frames at a time, into a 16-bit stereo
// buffer. A voice decodes 16-byte blocks (byte 0: shift in the low nibble,
// filter in the high one; byte 1: block flags; 14 bytes of 28 samples) and
// follows the block flags: bit 2 marks the loop start, flags 3 (bits 0 and 1)
// jump back to it, flags 1 and 7 (bit 0 without the jump) end the voice after
// the block. Data handed over with loop on plays its whole length again and
// again. Pitch 4096 plays at 44100 Hz; volumes are 0..4096 (4096 unity); a
// simple envelope (attack up to full, decay towards the sustain level, release
// after key-off) shapes each voice. The reverb unit keeps its settings but adds
// no sound of its own.
//
// Every call takes one lock (the game thread sets voices while the audio thread
// mixes) and is written to a call log that tests read.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kSceErrorSasInvalidGrain = int32_t(0x80420001);
constexpr int32_t kSceErrorSasInvalidVoiceCount = int32_t(0x80420002);
constexpr int32_t kSceErrorSasInvalidOutputMode = int32_t(0x80420003);
constexpr int32_t kSceErrorSasInvalidRate = int32_t(0x80420004);
constexpr int32_t kSceErrorSasInvalidAddress = int32_t(0x80420005);
constexpr int32_t kSceErrorSasInvalidVoice = int32_t(0x80420010);
constexpr int32_t kSceErrorSasInvalidAdpcmSize = int32_t(0x80420013);
constexpr int32_t kSceErrorSasInvalidPitch = int32_t(0x80420016);
constexpr int32_t kSceErrorSasInvalidVolume = int32_t(0x80420018);
constexpr int32_t kSceErrorSasInvalidLoop = int32_t(0x8042001A);
constexpr int32_t kSceErrorSasVoicePaused = int32_t(0x80420046);
constexpr int32_t kSceErrorSasNotInitialised = int32_t(0x80420100);

constexpr int32_t kSasVoiceCount = 32;
constexpr int32_t kSasPitchUnity = 4096;
constexpr int32_t kSasVolumeMax = 4096;
constexpr int32_t kSasEnvelopeMax = 0x40000000;

extern "C"
{
    // Grain 64..2048 (a multiple of 32) frames, up to 32 voices, output mode 0
    // (stereo), 44100 Hz. The core record is the caller's work area; every later
    // call names it.
    int32_t __sceSasInit(void* Core, int32_t Grain, int32_t MaxVoices, int32_t OutputMode,
                         int32_t SampleRate);
    int32_t __sceSasExit(void* Core);
    // Adds one grain of every sounding voice into Buffer (stereo, 16-bit),
    // scaled by the two volumes (4096 unity). A buffer that is not 64-byte
    // aligned is refused and nothing is mixed.
    int32_t __sceSasCoreWithMix(void* Core, void* Buffer, int32_t LeftVolume, int32_t RightVolume);
    // One bit per voice, set while the voice is silent (never keyed on, ended or
    // released).
    int32_t __sceSasGetEndFlag(void* Core);
    int32_t __sceSasSetVoice(void* Core, int32_t Voice, const void* Data, int32_t Size, int32_t Loop);
    int32_t __sceSasSetKeyOn(void* Core, int32_t Voice);
    int32_t __sceSasSetKeyOff(void* Core, int32_t Voice);
    int32_t __sceSasSetPitch(void* Core, int32_t Voice, int32_t Pitch);
    int32_t __sceSasSetVolume(void* Core, int32_t Voice, int32_t Left, int32_t Right, int32_t EffectLeft,
                              int32_t EffectRight);
    // Mask bits 0-3 select which of the four rates are set.
    int32_t __sceSasSetADSR(void* Core, int32_t Voice, int32_t Mask, uint32_t Attack, uint32_t Decay,
                            uint32_t Sustain, uint32_t Release);
    // Pauses (Pause non-zero) or resumes every voice whose bit is set.
    int32_t __sceSasSetPause(void* Core, uint32_t VoiceBits, int32_t Pause);
    int32_t __sceSasRevType(void* Core, int32_t Type);
    int32_t __sceSasRevParam(void* Core, int32_t Delay, int32_t Feedback);
    int32_t __sceSasRevEVOL(void* Core, int32_t Left, int32_t Right);
    int32_t __sceSasRevVON(void* Core, int32_t Dry, int32_t Wet);
}

namespace host
{
// The calls made since the log was last cleared, one line each ("KeyOn 3",
// "Volume 3 4095 4095 0 0", "RevType -1"...); mixing is not logged.
std::vector<std::string> SasLog();
void ClearSasLog();
bool SasInitialised();

// What tests read of a voice and of the reverb unit.
struct SasVoiceState
{
    bool KeyedOn = false;
    bool Sounding = false;
    bool Paused = false;
    // Byte offset in the voice's data of the block being played.
    int32_t Block = 0;
    int32_t Pitch = kSasPitchUnity;
    int32_t Volume[4] = {}; // left, right, effect left, effect right
    int64_t Envelope = 0;
};
SasVoiceState SasVoice(int32_t Voice);
struct SasReverbState
{
    int32_t Type = -1;
    int32_t Delay = 0;
    int32_t Feedback = 0;
    int32_t WetLeft = 0;
    int32_t WetRight = 0;
    int32_t DryOn = 0;
    int32_t WetOn = 0;
};
SasReverbState SasReverb();
} // namespace host
