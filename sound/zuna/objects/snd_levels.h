// Level arithmetic of the sound engine. Every level is an attenuation in
// signed 16.16 decibels (1.0 dB = 65536): 0 dB is full level, -96 dB silence
// and the floor of every level computation. Here: decibel and amplitude
// conversion, the twelve fade curves, fades along a curve, distance roll-off
// with its records and checks, Doppler, pan, the half-degree angle tables,
// the fast vector length and occlusion. Pure computation over constant tables
// and two settings (the global default roll-off and the speed of sound).
#pragma once

#include "sound/zuna/base/interface.h"

constexpr s32 SND_C_lLevelFloor = -96 * 65536; // -96 dB
constexpr s32 SND_C_lCurveCount = 12;
constexpr s32 SND_C_lRollOffDisabled = -1;
constexpr s32 SND_C_lRollOffDefault = -2;
constexpr s32 SND_C_lDefaultDistSatur = 0x8000; // 0.5

// Roll-off distances as the game gives them: floats, -1.0 disabled.
struct SND_tdstRollOffParams
{
    float DistSatur;     // full level nearer than this; may not be disabled
    float BackGround;    // beyond it the level keeps its value there
    float TransitLinear; // where the inverse-distance law hands over to a linear fade
    float DistInaudible; // silent from here on
};

// Conversion between levels and amplitudes.
s32 SND_fn_lDbToAmplitude(s32 lLevel); // 8.24 amplitude
// The 8.24 amplitude shifted right by ((-bits - 7) mod 32): 8 gives 1.0 = 128,
// 17 gives 1.0 = 65536.
s32 SND_fn_lDbToAmplitudeShifted(s32 lLevel, s32 lBits);
// 16.16 percent of full scale to a level, never below -96 dB.
s32 SND_fn_lPercentToDb(s32 lPercent);

// The curve's level at a position (16.16 fraction of the fade).
s32 SND_fn_lCurveValue(s32 lPosition, u32 ulCurve);

// Roll-off.
void SND_fn_vInitRollOff(SND_tdstRollOff* pRollOff);
// True when valid; else false and the reason in *pMessage.
bool SND_fn_bCheckRollOff(const SND_tdstRollOffParams* pParams, const char** pMessage);
void SND_fn_vConvertRollOff(const SND_tdstRollOffParams* pParams, SND_tdstRollOff* pRollOff);
void SND_fn_vSetGlobalRollOff(const SND_tdstRollOff* pRollOff);
s32 SND_fn_lDistanceLaw(s32 lDistance, s32 lSaturation);
s32 SND_fn_lRollOffAttenuation(const SND_tdstRollOff* pRollOff, float fDistance);
s32 SND_fn_lDefaultRollOffAttenuation(float fDistance);

// 3D helpers. Vectors are three floats.
void SND_fn_vSetSoundSpeedScale(s32 lScale);
s32 SND_fn_lGetSoundSpeed();
float SND_fn_fDopplerRatio(const float* pPositionA, const float* pVelocityA, const float* pPositionB,
                           const float* pVelocityB);
u8 SND_fn_ucPanFromAxis(const float* pPositionA, const float* pPositionB, const float* pIgnored,
                        const float* pAxis);
u8 SND_fn_ucPanFromAxisInverted(const float* pPositionA, const float* pPositionB, const float* pAxis);
float SND_fn_fApproxLength2(float fA, float fB);
float SND_fn_fApproxLength3(const float* pVector);
float SND_fn_fDot3(const float* pA, const float* pB);

// Occlusion: the level of a description in dB (float), and its application to
// a parameter record's level (flags bit 0: not positioned, nothing applied).
float SND_fn_fOcclusionLevel(const SND_tdstOcclusion* pOcclusion);
void SND_fn_vApplyOcclusion(SND_tdstOcclusionCache* pCache, u32 ulFlags, const SND_tdstOcclusion* pOcclusion,
                            s32* pLevel);
