// Mix parameters and microphones. Every tool and hardware voice turns a play
// record into four numbers (pitch, volume, pan mode, pan) through
// SND_fn_vComputeMixParams: a 2D record as it stands, a 3D record from the
// source's position and velocity relative to the head microphone (roll-off,
// pan or direction, Doppler). Also here: the microphone list, the virtual
// speaker positions of 3D multitrack tracks and their default roll-off.
// Pure computation over a short list; nothing locks (game thread only).
#pragma once

#include "sound/zuna/base/interface.h"

// Pan modes.
constexpr s32 SND_C_lPanStereo = 0;    // pan byte
constexpr s32 SND_C_lPanFrontBack = 1; // pan byte and a front/back byte
constexpr s32 SND_C_lPanDirection = 2; // the source's direction in whole degrees

// What the mixing chain needs of a record (four words).
struct MixParams
{
    s32 lPitch = 0x10000; // 16.16 ratio
    s32 lVolume = 0;      // 16.16 dB, -96 dB floor
    s32 lPanMode = SND_C_lPanStereo;
    union
    {
        s32 lPanWord = 64; // mode 2: direction in degrees
        u8 a4_ucPan[4];    // mode 0: [0] the pan; mode 1: also [1] the front/back byte
    };
};
static_assert(sizeof(MixParams) == 16);

// A microphone: where the listener is and how it is turned.
constexpr u32 SND_C_ulMicrophoneUndescribed = 0x1; // no description given yet
struct SND_tdstMicrophone
{
    float a3_fPosition[3];
    float a3_fVelocity[3];
    float a3_fFront[3];
    float a3_fSide[3];
    u32 ulFlags;
    SND_tdstMicrophone* pNext;
    SND_tdstMicrophone* pPrevious;
    struct SND_tdstMicrophoneList* pList;
};

// What the game gives: the first four vectors of a microphone.
struct SND_tdstMicrophoneDescription
{
    float a3_fPosition[3];
    float a3_fVelocity[3];
    float a3_fFront[3];
    float a3_fSide[3];
};

// The head is the microphone every 3D computation uses.
struct SND_tdstMicrophoneList
{
    SND_tdstMicrophone* pHead;
    SND_tdstMicrophone* pTail;
    s32 lCount;
};

// Stores the mode, then mixes the record as 2D, 3D, or with the defaults of a
// 3D record when no microphone exists (the first time with a warning).
void SND_fn_vMixParamsForMode(const SND_tdstPlayRecord* pRecord, MixParams* pOut, s32 lPanMode);

// The direction of a position seen from the head microphone, in turns [0, 1):
// 0 along the front axis, 0.25 along the positive side axis, 0.5 behind. 0
// without a microphone.
float fGetDirection(const float* pPosition);

// Track routing: the head microphone's position, and the virtual speaker of a
// layout code (0..5) and layout type (an angle row 0..5), 10 units away.
void vGetDefaultRoute(float* pOut);
void vGetSpeakerRoute(float* pOut, s32 lLayoutCode, s32 lLayoutType);
// The roll-off of virtual speakers: saturation at 12 units, no maximum.
const SND_tdstRollOff* pGetDefaultCurves();

// Clears the microphones and sets the default speaker roll-off; answers 1.
bool SND_fn_bInit3D();
// The microphone list: SND_fn_pNewMicrophone appends a microphone at the tail,
// with the description or, for null, marked undescribed; only a microphone of
// the list takes a description through SND_fn_vDescribeMicrophone;
// SND_fn_vDeleteMicrophone unlinks and frees one (null does nothing). The
// voice manager's microphone entries (interface.h) call them.
void* SND_fn_pNewMicrophone(const void* pDescription = nullptr);
void SND_fn_vDescribeMicrophone(void* pMicrophone, const void* pDescription);
void SND_fn_vDeleteMicrophone(void* pMicrophone);