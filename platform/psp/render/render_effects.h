// Data of the full-screen passes: the glow's blur weights and composite
// colour, and the screen effect's vignette grid, full-screen sprite and
// luminance ramps (built on the first screen effect, kept for the program's
// life; about 26 KB).
#pragma once

#include "core/base/core_types.h"

// GE colours used as modulating weights (a byte scales a channel by byte / 255).
struct FPSPGlowSettings
{
    u32 CentreWeight = 0xFFFFFFFF;
    u32 NearWeight = 0xFF404040;
    u32 FarWeight = 0xFF202020;
    u32 CompositeColor = 0xFF707070;
};
extern FPSPGlowSettings GPSPGlowSettings;

// The 24-byte vertex of the draw batch: u, v, colour (red in the low byte), x, y, z.
struct FPSPBatchVertex
{
    float U, V;
    u32 Color;
    float X, Y, Z;
};
static_assert(sizeof(FPSPBatchVertex) == 24);

// One draw of the screen effect: primitive, vertex type, stride, vertex count, vertices.
struct FPSPEffectDraw
{
    s32 Primitive;
    u32 VertexType;
    s32 Stride;
    s32 VertexCount;
    const FPSPBatchVertex* Vertices;
};

struct FPSPScreenEffectData
{
    static constexpr s32 kStrips = 17;
    static constexpr s32 kStripVertices = 62;
    static constexpr s32 kRampEntries = 128;
    static constexpr s32 kZoomPasses = 6;
    static constexpr s32 kZoomStep = 2;

    FPSPBatchVertex Grid[kStrips][kStripVertices];
    FPSPBatchVertex Sprite[2];
    FPSPEffectDraw Draws[kStrips + 1]; // the strips, then the sprite
    u32 Ramps[kRampEntries];           // red, green and blue shares of a grey level

    void Build();
};

// Built by the first DrawScreenEffect; null before.
const FPSPScreenEffectData* GetScreenEffectData();
