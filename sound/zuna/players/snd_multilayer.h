// MultiLayer resources (type 7): several resources, the layers, played at
// once, each layer's volume, pitch or pan shaped from the game parameters
// through piecewise linear curves, and each layer switched on or off by a
// parameter bit. The records live in the bank's data block; relocation at load
// turns their offsets and references into address words in place, after
// checking that everything lies inside the block. Each layer plays as an
// ordinary resource instance of the resource layer; the resource layer drives
// a playing MultiLayer through row 7 of the resource handler table.
//
// Records carry the resource layer's parameter record (SND_tdstVoiceParams):
// the MultiLayer hands each layer a copy of it. Play costs one allocation for
// the instance and one for its slots; every curve costs a walk over its points.
// Game thread only.
#pragma once

#include "sound/zuna/objects/voice_params.h"

// The bank's MultiLayer record (84 bytes, the resource table's): the id at +0,
// the type at +4, the copied word at +20, the option bits at +24 (bit 0), the
// layer count at +28 (the first word of its type description) and the layer
// array's offset in the data block at +32.
constexpr u32 SND_C_ulMultiLayerRecordSize = 84;
constexpr u32 SND_C_ulMaxMultiLayerLayers = 16;

// Curve targets.
constexpr s32 SND_C_lCurveVolume = 0;
constexpr s32 SND_C_lCurvePitch = 1;
constexpr s32 SND_C_lCurvePan = 2;

// A point of a curve: parameter value x, curve value y (16.16 dB for volume,
// 16.16 factor for pitch, 0-127 for pan). Points ascend in x.
struct SND_tdstMultiLayerPoint
{
    s32 lX;
    s32 lY;
};
static_assert(sizeof(SND_tdstMultiLayerPoint) == 8);

struct SND_tdstMultiLayerCurve
{
    s32 lTarget;
    u32 ulParameterId; // 0 to 31
    u32 ulPointCount;  // at least 2
    u32 ulPointOffset; // in the data block
    u32 ulPoints;      // address word of the points, set at load
    u32 ulPointsCount; // copied at load
};
static_assert(sizeof(SND_tdstMultiLayerCurve) == 24);

struct SND_tdstMultiLayerLayer
{
    u32 ulResource; // the resource's reference, then its address word (0: a silent layer)
    u32 ulCurveCount;
    u32 ulCurveOffset; // in the data block
    s32 lBitIndex;     // -1: always on
    u32 ulInverted;    // 0: on while the bit is set; else on while it is clear
    u32 ulCurves;      // address word of the curves, set at load
    u32 ulCurvesCount; // copied at load
};
static_assert(sizeof(SND_tdstMultiLayerLayer) == 28);

// The resource layer's object of a MultiLayer.
struct SND_tdstMultiLayerResource : _SND_tdstResource
{
    SND_tdstMultiLayerLayer* pLayers;
    u32 ulLayerCount; // layers walked by play and parameters
    u32 ulSlotCount;  // instance slots
};

// A playing MultiLayer.
struct SND_tdstMultiLayerInstance
{
    s32* pSlots; // a layer instance per layer, -1 for none or ended
    SND_tdstMultiLayerResource* pResource;
    u32 ulOwner;
};

// What the curves of a layer applied last.
struct SND_tdstMultiLayerApplied
{
    s32 bVolume;
    s32 bPitch;
    s32 bPan;
    s32 lVolume;
    s32 lPitch;
    s32 lPan;
};

// Load-time fix-up of a MultiLayer record. False, with the resource
// untouched, when the record has more than 16 layers, or its layers, a curve
// or a point array lie outside the data block (or off a word boundary), or
// its records overlap so that the fix-up of one rewrites another (the block
// is then left part-written).
// (SND_fn_bRelocateMultiLayer, interface.h.)
// Applies the layer's curves to the record. False when there are no
// parameter values, a curve is invalid (its parameter id, point count or
// target) or the curve cannot be evaluated.
bool fn_bModifyMultiLayerParams(const SND_tdstMultiLayerLayer* pLayers, u32 ulLayer,
                                SND_tdstVoiceParams* pRecord, const SND_tdstMultiLayerParams* pValues,
                                SND_tdstMultiLayerApplied* pApplied);
// Whether the layer plays under these parameter values.
bool SND_fn_bMultiLayerConditionHolds(const SND_tdstMultiLayerLayer* pLayer,
                                      const SND_tdstMultiLayerParams* pValues);
// Play (SND_fn_lPlayMultiLayer, interface.h): every layer with a resource
// starts with its shaped copy of the record; a layer that fails stops them all.
// A new record and parameters for every live layer; false (the instance
// stopped and freed) when no layer lives on.
bool SND_fn_bSetMultiLayerParams(SND_tdstMultiLayerInstance* pInstance, const SND_tdstVoiceParams* pRecord,
                                 SND_tdstMultiLayerParams* pValues, void* pUserData);
// True at the first layer still playing; false (stopped and freed) when none is.
bool SND_fn_bUpdateMultiLayer(SND_tdstMultiLayerInstance* pInstance, void* pArgument);
// The length (SND_fn_fGetMultiLayerLength) and row 7 of the resource handler
// table (SND_g_stMultiLayerRow): interface.h.
