// Textures: the bitmap materials that carry pictures. A texture holds its mip
// levels (texel data read lazily from its package), an optional palette,
// optional frame animation through a chain of textures, and a small render
// interface object through which the console render back end asks for its
// size, format, clamping and mip range. Cubemaps (six face textures) and
// volume textures answer through their own interface kinds. Loading hands a
// texture to the console's prepared render data, or replays the handles a
// previous run recorded in the link-list stream.
//
// Costs: a texture owns one small interface object; its mips' texel bytes stay
// in the file until asked for when they lie below the client's first mip.
// Animation ticks only when asked for a frame at a new time.
#pragma once

#include "core/containers/array.h"
#include "core/math/color.h"
#include "engine/actor/serialisation.h"
#include "engine/render/material.h"

class UTexture;
class UCubemap;
class UVolumeTexture;
class FTextureInterface;
class FCubemapInterface;
class FVolumeInterface;

// The colours of palettized textures.
class UPalette : public UObject
{
    DECLARE_CLASS(UPalette, UObject, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UPalette() {}
    void Serialize(FArchive& Ar) override;

    TArray<FColor> Colors;
    u32 m_palleteHandle; // the console palette, set by the render back end
};

// One mip level.
struct FMipLevel
{
    static constexpr s32 kArchiveMinBytes = 15; // skip word, count, sizes, logs
    u32 Word = 0;
    s32 USize = 0;
    s32 VSize = 0;
    u8 ULog2 = 0;
    u8 VLog2 = 0;
    TLazyArray<u8> DataArray;
};

// What the render back end asks of a texture. Slots 0-3 answer the interface
// queries; 4-10 describe the texture the interface stands for (a 4 x 4 texture
// of format 5 with one mip when it has none); each kind adds its own slots
// after slot 10.
class FTextureRenderInterface
{
public:
    virtual FTextureRenderInterface* GetRenderResource() { return this; } // 0
    virtual FCubemapInterface* GetCubemapInterface() { return nullptr; }  // 1
    virtual FTextureInterface* GetTextureInterface() { return nullptr; }  // 2
    virtual void* GetOtherInterface() { return nullptr; }                 // 3: denied by every kind
    virtual s32 GetWidth();                                               // 4
    virtual s32 GetHeight();                                              // 5
    // The client's first mip for the texture's detail group, capped at the last mip.
    virtual s32 GetFirstMip(); // 6
    virtual s32 GetNumMips();  // 7
    virtual s32 GetFormat();   // 8
    virtual s32 GetUClamp();   // 9
    virtual s32 GetVClamp();   // 10
    virtual ~FTextureRenderInterface() = default;

protected:
    // The texture whose size, format and clamping the interface reports, or null.
    virtual UTexture* Described() = 0;
};

class FTextureInterface : public FTextureRenderInterface
{
public:
    explicit FTextureInterface(UTexture* InTexture) : Texture(InTexture) {}
    FTextureInterface* GetTextureInterface() override { return this; }
    virtual void* Slot11() { return nullptr; }         // 11
    virtual void Slot12(void* Dest) { (void)Dest; }    // 12: copies the texels to Dest
    virtual UTexture* GetTexture() { return Texture; } // 13

    UTexture* Texture;

protected:
    UTexture* Described() override { return Texture; }
};

// Describes face 0.
class FCubemapInterface : public FTextureRenderInterface
{
public:
    explicit FCubemapInterface(UCubemap* InCubemap) : Cubemap(InCubemap) {}
    FCubemapInterface* GetCubemapInterface() override { return this; }
    // Face Index's current frame at the cubemap's last update, or null.
    virtual FTextureRenderInterface* GetFace(s32 Index); // 11

    UCubemap* Cubemap;

protected:
    UTexture* Described() override;
};

class FVolumeInterface : public FTextureRenderInterface
{
public:
    explicit FVolumeInterface(UVolumeTexture* InVolume) : Volume(InVolume) {}
    s32 GetFirstMip() override { return 0; }
    s32 GetNumMips() override { return 1; }
    virtual const u8* GetTexelData();                               // 11: mip 0's bytes
    virtual s32 GetVolumeDepth();                                   // 12
    virtual FVolumeInterface* GetVolumeInterface() { return this; } // 13
    virtual UTexture* GetTexture();                                 // 14

    UVolumeTexture* Volume;

protected:
    UTexture* Described() override;
};

// Bits of UTexture::TextureFlags.
enum ETextureFlags : u32
{
    TF_Masked = 0x1,         // alpha test, reference 127
    TF_Alpha = 0x2,          // draws blended; alpha test reference 0
    TF_Ticking = 0x10,       // each tick with a new time sets TF_Changed
    TF_RuntimeTexels = 0x20, // texel storage rebuilt empty at load and save
    TF_Changed = 0x40,
    TF_DataNotKept = 0x80,      // mips dropped after loading; no preparation
    TF_DataDropped = 0x400,     // mips dropped after loading
    TF_PackedFields = 0xFFF000, // three small values of 5, 4 and 3 bits from the package
};

class UTexture : public UBitmapMaterial
{
    DECLARE_CLASS(UTexture, UBitmapMaterial, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 45;
    UTexture();

    void FinishLoad() override;
    void DestroyObject() override;
    void Serialize(FArchive& Ar) override;
    s32 NeedsBlending() override { return (TextureFlags & TF_Alpha) != 0; }
    UBitmapMaterial* ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                   s32& AlphaBlend) override;
    FTextureRenderInterface* GetRenderInterface() override { return RenderInterface; }
    // The frame shown at Time (16.16 seconds); ticks the animation first.
    UBitmapMaterial* Get(u32 Time, void* Unused) override;
    s32 IsAnimated() override { return NextFrameTexture != nullptr; }

    virtual void Clear(u32 ClearFlags);          // 37: 0x2 zeroes every mip's texels
    virtual void Init(s32 InUSize, s32 InVSize); // 38: one zeroed mip of Format's size
    virtual void TickAnimation(float Seconds);   // 39
    virtual void NextFrame();                    // 40
    virtual void Hook41() {}                     // 41
    virtual void Hook42() {}                     // 42
    virtual void Tick(u32 Time);                 // 43: 16.16 seconds
    virtual void CatchUpFrames();                // 44

    // The first mip the client wants for DetailGroup, capped at the last mip.
    s32 FirstMip() const { return CappedFirstMip(DetailGroup, Mips.Num()); }
    static s32 CappedFirstMip(u8 Group, s32 MipCount);
    // Bytes of texel storage for a USize x VSize level in Format.
    static s32 TexelBytes(u8 Format, s32 USize, s32 VSize);

    UPalette* Palette;
    FColor InitialColor;
    FColor PeakColor;
    u32 LastUpdateTime;                       // 16.16 seconds of the game clock at the last tick
    u32 ScriptWordA;                          // script-declared, not read natively
    FTextureRenderInterface* RenderInterface; // owned
    TArray<FMipLevel> Mips;
    u32 TextureFlags; // ETextureFlags
    s32 DataHandle;   // offset of the prepared texels in the console's texture pool; 0 for none
    UTexture* NextFrameTexture;
    UTexture* CurrentFrameTexture;
    float MinFrameRate;
    float MaxFrameRate; // 0: one frame a tick
    float Accumulator;
    u8 DetailGroup;
    u8 CatchUpCount;
    u8 CatchUpDone;
    u32* PSPHandle; // the texture's set-up record in the prepared render data
    void* TransientRef;

private:
    void SerializeMips(FArchive& Ar);
};

class UCubemap : public UTexture
{
    DECLARE_CLASS(UCubemap, UTexture, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 45;
    UCubemap();
    void DestroyObject() override;
    FTextureRenderInterface* GetRenderInterface() override { return CubemapInterface; }

    UTexture* Faces[6];
    FCubemapInterface* CubemapInterface; // owned
};

class UVolumeTexture : public UTexture
{
    DECLARE_CLASS(UVolumeTexture, UTexture, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 45;
    UVolumeTexture();
    void DestroyObject() override;
    FTextureRenderInterface* GetRenderInterface() override { return VolumeInterface; }

    s32 VolumeDepth;
    FVolumeInterface* VolumeInterface; // owned
};
