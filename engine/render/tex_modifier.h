// Texture modifiers: modifiers that change how the inner material's texture
// coordinates are made. Each supplies a 4 x 4 texture-coordinate matrix that
// the material walk multiplies into the material record: fixed, or moving
// with the game clock (oscillation, rotation, scaling, panning); the
// environment map selects a coordinate source instead. Coordinates transform
// as the row vector (u, v, 1) times the matrix: the first two rows scale and
// rotate, the third row holds the offset added to u and v. A matrix lives in
// its modifier until the next GetMatrix; each costs a few sines at most.
#pragma once

#include "core/math/matrix.h"
#include "engine/render/material.h"

class UTexModifier : public UModifier
{
    DECLARE_CLASS(UTexModifier, UModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    static constexpr u8 kKeepSource = 13;  // TexCoordSource: the source stays as it is
    static constexpr u32 kProjected = 0x1; // TexModifierFlags
    UTexModifier() {}

    virtual FMatrix* GetMatrix() { return nullptr; } // 34: null for no matrix
    virtual s32 IsTimeDependent() { return 0; }      // 35: whether GetMatrix follows the game clock

    u8 TexCoordSource;
    u8 TexCoordMode;
    u32 TexModifierFlags;
};

class UTexMatrix : public UTexModifier
{
    DECLARE_CLASS(UTexMatrix, UTexModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    UTexMatrix() {}

    FMatrix* GetMatrix() override { return &Matrix; }

    FMatrix Matrix;
};

class UTexEnvMap : public UTexModifier
{
    DECLARE_CLASS(UTexEnvMap, UTexModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    static constexpr u8 kSourceEnvMap0 = 10;
    static constexpr u8 kSourceEnvMap1 = 11;
    UTexEnvMap() {}

    // Selects the source of EnvMapKind (0 or 1); no matrix.
    FMatrix* GetMatrix() override;
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    u8 EnvMapKind;
};

// UType and VType of the oscillator.
enum EOscillationType : u8
{
    OT_Pan = 0,     // the coordinate moves
    OT_Stretch = 1, // the coordinate stretches
};

class UTexOscillator : public UTexModifier
{
    DECLARE_CLASS(UTexOscillator, UTexModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    UTexOscillator() {}

    FMatrix* GetMatrix() override;
    s32 IsTimeDependent() override { return URate != 0.0f || VRate != 0.0f; }

    float URate;
    float VRate;
    float UPhase;
    float VPhase;
    float UAmplitude;
    float VAmplitude;
    u8 UType; // EOscillationType; other values leave the coordinate
    u8 VType;
    FMatrix Matrix; // the result
};

class UTexRotator : public UTexModifier
{
    DECLARE_CLASS(UTexRotator, UTexModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    static constexpr u32 kConstantRotation = 0x1; // RotatorFlags: Rotation is a rate per second
    UTexRotator() {}

    FMatrix* GetMatrix() override;
    s32 IsTimeDependent() override;

    FMatrix Matrix; // the result
    FRotator Rotation;
    u32 RotatorFlags;
    float UOffset; // the point the rotation turns about
    float VOffset;
};

class UTexScaler : public UTexModifier
{
    DECLARE_CLASS(UTexScaler, UTexModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    UTexScaler() {}

    // Offsets are in texels of the inner material.
    FMatrix* GetMatrix() override;

    FMatrix Matrix; // the result
    float UScale;
    float VScale;
    float UOffset;
    float VOffset;
};

class UTexPanner : public UTexModifier
{
    DECLARE_CLASS(UTexPanner, UTexModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    UTexPanner() {}

    FMatrix* GetMatrix() override;
    s32 IsTimeDependent() override { return PanRate != 0.0f; }

    FRotator PanDirection;
    float PanRate;
    float UStart;
    float VStart;
    FMatrix Matrix; // the result
};
