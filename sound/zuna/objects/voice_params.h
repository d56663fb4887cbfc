// The voice parameter record: what one playing sound should do this frame
// (pitch, level, pan, position and velocity, occlusion, roll-off, the game
// parameters). The 3D step fills it from the sound object type's callbacks,
// the roll-off step from the type's roll-off callbacks, and the event step
// lets the playing event adjust it.
#pragma once

#include "sound/zuna/objects/event_context.h"
#include "sound/zuna/objects/object_types.h"

constexpr u32 SND_C_ulMaxListeners = 1;
constexpr u32 SND_C_ulExtraParamCount = 14;
constexpr u32 SND_C_ulObjectDataSize = 64;

// Record flags.
constexpr u32 SND_C_ulParamsNotPositioned = 0x1;
constexpr u32 SND_C_ulParamsNoDoppler = 0x2;
constexpr u32 SND_C_ulParamsTypeRollOff = 0x4;

struct SND_tdstListenerEntry
{
    void* pMicro;
    s32 lAudibility;
};

struct SND_tdstChannelRollOffs
{
    u32 ulCount;
    struct
    {
        u32 ulChannel;
        SND_tdstRollOff stRollOff;
    } a11_stChannels[SND_C_ulChannelCount];
};

struct SND_tdstVoiceParams
{
    s32 lPitch; // 16.16, 1.0 = 65536
    s32 lLevel; // 16.16 dB
    u8 ucPan;   // 0..128, 64 centre
    float a3_fPosition[3];
    float a3_fVelocity[3];
    u32 ulFlags;
    u32 ulWord;
    SND_tdstOcclusion stOcclusion;
    SND_tdstListenerEntry a1_stListeners[SND_C_ulMaxListeners];
    SND_tdstRollOff stRollOff;
    u32 ulExtraValid;
    s32 a14_lExtra[SND_C_ulExtraParamCount];
    u8 a64_ucObjectData[SND_C_ulObjectDataSize];
    SND_tdstChannelOcclusions stChannelOcclusions;
    SND_tdstChannelRollOffs stChannelRollOffs;
    SND_tdObjectId Object;
    u32 ulType;
    s32 lHandle;
    u32 ulEventId;
};

// The multilayer parameters of the play being updated: 32 values and a flag
// word (bit i: flag of parameter i). Valid from its fetch to the resource
// update that follows.
struct SND_tdstMultiLayerParams
{
    s32 a32_lValues[32];
    u32 ulFlags;
};
extern SND_tdstMultiLayerParams SND_g_MultiLayerParams;

// What the Extra callback (slot 3) receives about the event.
struct SND_tdstEventInfo
{
    const SND_tdstEvent* pEvent;
    const SND_tdstEventContext* pInstance;
};

void SND_fn_vComputeVoiceParams(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstVoiceParams* pOut);
void SND_fn_vComputeTypeRollOff(SND_tdObjectId Object, u32 ulType, SND_tdstVoiceParams* pRecord);
void SND_fn_vApplyEventRollOff(const SND_tdstEvent* pEvent, SND_tdstVoiceParams* pRecord);
void SND_fn_vApplyEventParams(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pRecord);
void SND_fn_vFetchExtraParams(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pRecord);
void SND_fn_vFetchMultiLayerParams(SND_tdObjectId Object, u32 ulType, const SND_tdstEventContext* pInstance);

// out = origin + local.x axis1 + local.y axis2 + local.z axis3.
void SND_fn_vLocalToWorld(const float* pOrigin, const float* pLocal, const float* pAxis1, const float* pAxis2,
                          const float* pAxis3, float* pOut);
// Bits are taken modulo 32.
bool SND_fn_bTestBit(u32 ulBit, u32 ulWord);
void SND_fn_vSetBit(u32 ulBit, u32* pWord, s32 lValue);
