// Materials: how a surface is drawn. Every mesh section, BSP surface, canvas
// tile, particle system and UI image refers to one. Drawable materials
// (bitmaps, shaders, combiners) sit under a chain of modifiers, each wrapping
// an inner material; the render back end walks that chain to find the
// drawable material of the kind its draw path needs and to gather the
// modifiers' render settings into a material record.
//
// The native constructors set nothing but the virtual table: every field
// comes from the class defaults and serialised properties of the script
// packages, which also hold further script-declared fields of these classes.
// The kind word KindFlags tells the walks what an object is without a class
// test. Costs: the walks follow the chain twice and allocate nothing.
#pragma once

#include "core/containers/array.h"
#include "core/math/color.h"
#include "core/object/object.h"
#include "engine/render/material_record.h"

class UBitmapMaterial;
class UMaterial;
class FTextureRenderInterface;

// Kind bits of UMaterial::KindFlags.
enum EMaterialKind : u32
{
    MK_Modifier = 0x2,         // Material is the inner material; the walks follow it
    MK_Texture = 0x4,          // a texture proper, with TextureFlags
    MK_Bitmap = 0x8,           // target of the bitmap draw path
    MK_Shader = 0x10,          // target of the shader draw path
    MK_Combiner = 0x20,        // target of the combiner draw path
    MK_BlendedBitmap = 0x40,   // drawn by the material applicators only
    MK_FinalBlend = 0x80,      // a UFinalBlend
    MK_TexModifier = 0x100,    // a UTexModifier
    MK_ColorModifier = 0x8000, // a UColorModifier
};

// One reference of CollectReferences: the UMaterial class object and the
// referenced material (null references too).
struct FMaterialReference
{
    UClass* Class;
    UMaterial* Material;
    u32 Unset;
    u32 Zero[3];
    u8 ZeroByte;
};

class UMaterial : public UObject
{
    DECLARE_CLASS(UMaterial, UObject, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UMaterial() {}

    virtual void CollectReferences(TArray<FMaterialReference>& List) { (void)List; } // 29
    virtual s32 GetUSize() { return 0; }                                             // 30: texels
    virtual s32 GetVSize() { return 0; }                                             // 31
    virtual s32 NeedsBlending() { return 0; }                                        // 32
    // The bitmap material that stands for this one, or null. The out
    // parameters are only ever set, never cleared, unless a class says so.
    virtual UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                           s32& AlphaBlend) // 33
    {
        (void)Glow, (void)Unlit, (void)TwoSided, (void)AlphaTest, (void)AlphaRef, (void)AlphaBlend;
        return nullptr;
    }

    u32 KindFlags;    // EMaterialKind bits, from the class defaults
    u8 SurfaceType;   // what the surface is made of
    s32 ClingSurface; // non-zero: wall and ceiling crawling may cling to it
    // Script layout starts a subclass's fields at this record's size: the
    // bitmap's format and sizes must not be packed into its tail.
    u32 HostPadding;

protected:
    // Appends one reference record to List.
    static void AppendReference(TArray<FMaterialReference>& List, UMaterial* Material);
};

class URenderedMaterial : public UMaterial
{
    DECLARE_CLASS(URenderedMaterial, UMaterial, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    URenderedMaterial() {}
};

// Bits of UBitmapMaterial::BitmapFlags.
enum EBitmapFlags : u32
{
    BF_TwoSided = 0x1,
    BF_Unlit = 0x2,
};

class UBitmapMaterial : public URenderedMaterial
{
    DECLARE_CLASS(UBitmapMaterial, URenderedMaterial, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UBitmapMaterial() {}

    s32 GetUSize() override { return USize; }
    s32 GetVSize() override { return VSize; }
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    virtual FTextureRenderInterface* GetRenderInterface() = 0; // 34
    // The bitmap to draw at Time (1/65536 s): the animation frame for textures.
    virtual UBitmapMaterial* Get(u32 Time, void* Unused) // 35
    {
        (void)Time, (void)Unused;
        return this;
    }
    virtual s32 IsAnimated() { return 0; } // 36

    u8 Format;
    u8 UWrapMode;
    u8 VWrapMode;
    u8 ULog2;
    u8 VLog2;
    s32 USize;
    s32 VSize;
    s32 ULimit;
    s32 VLimit;
    u32 BitmapFlags; // EBitmapFlags
};

// Stands for a texture render interface it holds.
class UProxyBitmapMaterial : public UBitmapMaterial
{
    DECLARE_CLASS(UProxyBitmapMaterial, UBitmapMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UProxyBitmapMaterial() {}

    FTextureRenderInterface* GetRenderInterface() override { return TextureInterface; }

    FTextureRenderInterface* TextureInterface;
};

class UTexCoordMaterial : public URenderedMaterial
{
    DECLARE_CLASS(UTexCoordMaterial, URenderedMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UTexCoordMaterial() {}

    s32 GetUSize() override { return Material ? Material->GetUSize() : 0; }
    s32 GetVSize() override { return Material ? Material->GetVSize() : 0; }

    UMaterial* Material;
};

// Bits of UBicolorMaterial::BicolorFlags.
enum EBicolorFlags : u32
{
    BCF_AlphaBlend = 0x1,
    BCF_Lit = 0x2,
};

class UBicolorMaterial : public URenderedMaterial
{
    DECLARE_CLASS(UBicolorMaterial, URenderedMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    static constexpr s32 kSize = 256;
    UBicolorMaterial() {}

    s32 GetUSize() override { return kSize; }
    s32 GetVSize() override { return kSize; }
    s32 NeedsBlending() override { return (BicolorFlags & BCF_AlphaBlend) != 0; }
    // Sets every out parameter; stands for no bitmap.
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    u32 BicolorFlags; // EBicolorFlags
};

// Made at run time by the emitter actor; the emitters write its fields
// before every draw and the material applicators draw it as a blended bitmap.
class UParticleMaterial : public URenderedMaterial
{
    DECLARE_CLASS(UParticleMaterial, URenderedMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UParticleMaterial() {}

    s32 BlendKind; // 1..6 blended, 0 not
    s32 DrawOption1;
    s32 DrawOption2;
    s32 DrawOption3;
    UMaterial* BitmapMaterial; // the bitmap the particles are drawn with, or null
    s32 DrawOption4;
    s32 DrawStyle;
    s32 DrawOption5;
    s32 DrawOption6;
    s32 bParallelView;
    // The script class's further fields, which the emitters leave alone and
    // no native code reads, are not declared here.
    u32 DrawFlags;
    FColor DrawColor; // the glow-mask applicator's colour for the particles
};

class UConstantMaterial : public URenderedMaterial
{
    DECLARE_CLASS(UConstantMaterial, URenderedMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 35;
    UConstantMaterial() {}

    virtual FColor GetColor() { return FColor{0, 0, 0, 0}; } // 34
};

class UFadeColor : public UConstantMaterial
{
    DECLARE_CLASS(UFadeColor, UConstantMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 35;
    UFadeColor() {}

    FColor GetColor() override { return Color1; }

    FColor Color1;
};

// Bits of the shader's flag words.
enum EShaderFlags : u32
{
    SF_NotOneBitmap = 0x1, // ShaderFlags: cannot stand as one bitmap
    SF2_TwoSided = 0x1,    // ShaderFlags2
};

class UShader : public URenderedMaterial
{
    DECLARE_CLASS(UShader, URenderedMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UShader() {}

    void CollectReferences(TArray<FMaterialReference>& List) override;
    // Diffuse's size, else SelfIllumination's; a reference to the shader
    // itself is cleared first.
    s32 GetUSize() override;
    s32 GetVSize() override;
    s32 NeedsBlending() override;
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    UMaterial* Diffuse;
    UMaterial* Opacity;
    UMaterial* Layer3;
    UMaterial* Layer4;
    UMaterial* SelfIllumination;
    UMaterial* Layer6;
    UMaterial* Layer7;
    u32 ShaderFlags;   // SF_NotOneBitmap
    u8 OutputBlending; // 0 normal, 1 masked, 2 and 3 blended
    u32 ShaderFlags2;  // SF2_TwoSided

private:
    UMaterial* SizeSource();
};

class UModifier : public UMaterial
{
    DECLARE_CLASS(UModifier, UMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UModifier() {}

    void CollectReferences(TArray<FMaterialReference>& List) override;
    s32 GetUSize() override { return Material ? Material->GetUSize() : 0; }
    s32 GetVSize() override { return Material ? Material->GetVSize() : 0; }
    s32 NeedsBlending() override { return Material ? Material->NeedsBlending() : 0; }
    // The inner material's answer; null for the animated texture modifiers.
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    UMaterial* Material; // the inner material, may be null

protected:
    UBitmapMaterial* ForwardResolve(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                    s32& AlphaBlend);
};

class UEGlow : public UModifier
{
    DECLARE_CLASS(UEGlow, UModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    static constexpr u32 kUnlit = 0x1; // GlowFlags
    static constexpr s32 kNoPaletteSlot = -1;
    UEGlow() {}

    // Takes a render-palette slot for Color, or replays the recorded one.
    void FinishLoad() override;
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    UMaterial* GlowMaterial; // what the glow-mask applicator draws with; may be null
    FColor Color;
    u32 GlowFlags;
    u32 ScriptWord;   // script-declared, not read natively
    s32 PaletteIndex; // the colour's render-palette slot; -1 for none
};

// Bits of UFinalBlend::FinalFlags.
enum EFinalBlendFlags : u32
{
    FBF_AlphaTest = 0x1,
    FBF_TwoSided = 0x2,
    FBF_DepthWrite = 0x4,
};

class UFinalBlend : public UModifier
{
    DECLARE_CLASS(UFinalBlend, UModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UFinalBlend() {}

    // Modes 1..6 blend; 0 and everything above 6 draw unblended.
    s32 NeedsBlending() override { return BlendMode >= 1 && BlendMode <= 6; }
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;

    u8 BlendMode;  // the frame-buffer blending
    u8 ScriptByte; // script-declared, not read natively
    u8 DepthTest;
    u32 FinalFlags; // EFinalBlendFlags
    u8 AlphaRef;
};

// Bits of UColorModifier::ColorFlags.
enum EColorModifierFlags : u32
{
    CMF_TwoSided = 0x1,
    CMF_AlphaBlend = 0x2,
};

class UColorModifier : public UModifier
{
    DECLARE_CLASS(UColorModifier, UModifier, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UColorModifier() {}

    FColor Color;
    u32 ColorFlags; // EColorModifierFlags
};

class UCombiner : public UMaterial
{
    DECLARE_CLASS(UCombiner, UMaterial, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 34;
    UCombiner() {}

    void CollectReferences(TArray<FMaterialReference>& List) override;
    // The larger of the two materials' sizes (signed compare, 0 for null).
    s32 GetUSize() override;
    s32 GetVSize() override;

    UMaterial* Material1;
    UMaterial* Material2;
    UMaterial* Mask;
};

// The material of kind bit Kind under Material's modifier chain (Material
// itself when it has the bit), or null. With a State record, the modifiers'
// texture matrices, coordinate sources, final blend and colour settings are
// gathered into it; the caller initialises it first. Nothing is gathered when
// no material of the kind is found.
UMaterial* FindMaterialThroughModifiers(u32 Kind, UMaterial* Material, PSPMaterialRecord* State);
// One per draw path's kind, named after the kind's bit number.
inline UMaterial* FindMaterialThroughModifiers3(UMaterial* Material, PSPMaterialRecord* State)
{
    return FindMaterialThroughModifiers(MK_Bitmap, Material, State);
}
inline UMaterial* FindMaterialThroughModifiers4(UMaterial* Material, PSPMaterialRecord* State)
{
    return FindMaterialThroughModifiers(MK_Shader, Material, State);
}
inline UMaterial* FindMaterialThroughModifiers5(UMaterial* Material, PSPMaterialRecord* State)
{
    return FindMaterialThroughModifiers(MK_Combiner, Material, State);
}
inline UMaterial* FindMaterialThroughModifiers6(UMaterial* Material, PSPMaterialRecord* State)
{
    return FindMaterialThroughModifiers(MK_BlendedBitmap, Material, State);
}

// Walks Material's modifier chain, gathering every modifier's settings into
// State (initialised by the caller) and the resolved material's kind bits,
// and returns the first material of the chain that is not a modifier, or null.
UMaterial* GatherModifierChain(UMaterial* Material, PSPMaterialRecord& State);

// The first modifier of Material's chain whose class is exactly UEGlow, or null.
UEGlow* FindGlowModifier(UMaterial* Material);

// Cuts every loop among the loaded materials' references (a modifier whose
// inner material leads back to it, a shader or combiner naming itself): the
// reference that closes a loop is emptied, as the walks and sizes that follow
// the references would never end. Returns the number of references cut and
// writes the first into Message (left as it is when there is none).
s32 BreakMaterialLoops(char* Message, size_t MessageSize);
