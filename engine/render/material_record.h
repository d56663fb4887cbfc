// The material record: the fragment state of one material draw, as the
// material code gathers it from a material's modifier chain and the console's
// render-state cache compares and sends it. Plain data, 80 bytes.
#pragma once

#include "core/base/core_types.h"
#include "core/math/matrix.h"

// A 4 x 4 float matrix without FMatrix's 16-byte alignment, so the render
// interface's state fits the console's plain heap block.
struct PSPMatrix
{
    float M[4][4];

    static PSPMatrix Identity();
    static PSPMatrix From(const FMatrix& Source);
    FMatrix ToFMatrix() const;
};
static_assert(sizeof(PSPMatrix) == 64);

struct PSPMaterialRecord
{
    // Flags bits. Presence bits (matrix, final blend, colour modifier) are
    // only ever set; the others carry the last modifier's setting.
    static constexpr u32 kMatrixSet = 0x1;        // texture matrix or coordinate source set
    static constexpr u32 kFinalBlend = 0x2;       // a final blend was seen
    static constexpr u32 kColorModifier = 0x4;    // a colour modifier was seen
    static constexpr u32 kProjected = 0x8;        // projected texture coordinates
    static constexpr u32 kDepthWrite = 0x10;      // set after Init
    static constexpr u32 kColorAlphaBlend = 0x20; // the colour modifier blends by alpha
    static constexpr u32 kTwoSided = 0x40;
    static constexpr u32 kAlphaTest = 0x80;
    // The kind of the material a modifier chain resolved to.
    static constexpr u32 kResolvedBitmap = 0x100;
    static constexpr u32 kResolvedBlendedBitmap = 0x200;
    static constexpr u32 kResolvedShader = 0x400;
    static constexpr u32 kResolvedCombiner = 0x800;

    PSPMatrix TextureMatrix;
    u8 TexCoordSource;
    u8 TexCoordSecond;
    u8 BlendMode; // 0..8
    u8 AlphaRef;
    s32 DepthTest;
    u32 Word; // the colour modifier's colour
    u32 Flags;

    // Identity matrix, depth test on, depth write wanted, everything else 0.
    void Init();
};
static_assert(sizeof(PSPMaterialRecord) == 80);
