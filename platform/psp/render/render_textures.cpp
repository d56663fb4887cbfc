// Material stages and texture binding: a texture's pixel data prepared for
// the GE and recorded as a set-up list, the draw-time binding of a stage's
// texture, and shader materials at draw and at record time.
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/text/output_device.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_device.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

using namespace psp_render;

namespace
{
constexpr s32 kWrapBytes = 4;
constexpr s32 kImageBytes = 16;
constexpr s32 kModeBytes = 12;
constexpr s32 kClutBytes = 12;
constexpr u32 kDoNotPrepare = TF_RuntimeTexels; // the data is not to be prepared

// GE 5-6-5: red in the low five bits.
u16 Pack565(u32 R, u32 G, u32 B)
{
    return u16((R >> 3) | (G >> 2) << 5 | (B >> 3) << 11);
}

u32 ReadWord(const u8* At)
{
    u32 Word;
    std::memcpy(&Word, At, 4);
    return Word;
}

void WriteWord(u8* At, u32 Word)
{
    std::memcpy(At, &Word, 4);
}

// Texels of SourceBytes bytes each turned into 16-bit GE texels; the level
// shrinks to the converted size.
template <class F> void ConvertTo16(TArray<u8>& Data, s32 Texels, s32 SourceBytes, F&& Convert)
{
    u8* Bytes = Data.GetData();
    for (s32 Index = 0; Index < Texels; ++Index)
    {
        const u16 Texel = Convert(Bytes + Index * SourceBytes);
        std::memcpy(Bytes + Index * 2, &Texel, 2);
    }
    Data.FArray::Num = Texels * 2;
}

// Swizzles a level when its data hold Rows rows of RowBytes.
void Swizzle(TArray<u8>& Data, s32 RowBytes, s32 Rows)
{
    if (RowBytes > 0 && Rows > 0 && s64(RowBytes) * Rows <= Data.Num())
        UPSPRenderDevice::TextureSwizzle(Data.GetData(), RowBytes, Rows);
}

void PrepareLevel(UTexture* Texture, FMipLevel& Mip)
{
    Mip.DataArray.Load();
    TArray<u8>& Data = Mip.DataArray.Array;
    const s32 Width = std::max(Mip.USize, 0);
    const s32 Height = std::max(Mip.VSize, 0);
    // Sizes come from the package: only what the data really hold is touched.
    const s64 Wanted = s64(Width) * Height;
    const auto Texels = [&](s32 Bytes) { return s32(std::min<s64>(Wanted, Data.Num() / Bytes)); };
    u8* Bytes = Data.GetData();
    switch (Texture->Format)
    {
    case 0:
        Swizzle(Data, Width, Height);
        break;
    case 5:
        for (s32 Index = 0, Count = Texels(4); Index < Count; ++Index)
            std::swap(Bytes[Index * 4], Bytes[Index * 4 + 2]);
        Swizzle(Data, 4 * Width, Height);
        break;
    case 3:
    case 7:
    case 8:
        PSPReorderDxtBlocks(Bytes, Data.Num(), Texture->Format);
        break;
    case 12:
        Swizzle(Data, Width / 2, Height);
        break;
    case 1:
        // 7 bits a channel, blue, green, red, alpha: widened to 8 bits.
        ConvertTo16(Data, Texels(4), 4,
                    [](const u8* T)
                    {
                        const auto Widen = [](u32 V) { return ((V & 0x7F) << 1) | ((V & 0x7F) >> 6); };
                        return Pack565(Widen(T[2]), Widen(T[1]), Widen(T[0]));
                    });
        Swizzle(Data, 2 * Width, Height);
        break;
    case 2:
        // 5-6-5 with red on top: red and blue change places.
        ConvertTo16(Data, Texels(2), 2,
                    [](const u8* T)
                    {
                        const u32 V = u32(T[0]) | u32(T[1]) << 8;
                        return u16((V >> 11) | (V & 0x07E0) | (V & 0x1F) << 11);
                    });
        Swizzle(Data, 2 * Width, Height);
        break;
    case 4:
        // Three bytes a texel, red first.
        ConvertTo16(Data, Texels(3), 3, [](const u8* T) { return Pack565(T[0], T[1], T[2]); });
        Swizzle(Data, 2 * Width, Height);
        break;
    default:
        DebugPrint("Oops, we have stumbled upon an unsuppoterted texture format %d.", s32(Texture->Format));
        break;
    }
}

// A shader with a diffuse material: its output blending in the record.
void DiffuseOutputBlending(const UShader* Shader, PSPMaterialRecord& Record)
{
    if (Shader->OutputBlending == 0)
    {
        if (Shader->Opacity) Record.BlendMode = 2;
    }
    else if (Shader->OutputBlending == 1)
        Record.Flags |= PSPMaterialRecord::kAlphaTest;
    else if (Shader->OutputBlending == 3)
        Record.BlendMode = 4;
}

// A shader whose diffuse material leads to neither a texture nor a combiner
// (a damaged package can name the shader itself, or a bare modifier) is
// drawn without it; the first time, the log names it.
void ReportUndrawableDiffuse(UShader* Shader)
{
    static std::unordered_set<const UShader*> Reported;
    if (!Reported.insert(Shader).second) return;
    UMaterial* Diffuse = Shader->Diffuse;
    GLogDevice->Printf("The shader %s's diffuse material %s (%s) is neither a texture nor a combiner: the "
                       "shader is drawn without it",
                       *Shader->Name, Diffuse ? *Diffuse->Name : "None",
                       Diffuse ? *Diffuse->Class->Name : "None");
}

// The walk of a shader's materials that draw time and record time share. A
// diffuse material is a bitmap (Stage) or else a combiner (Combiner) under
// its modifiers, and the shader's output blending goes into Record. Without
// one, the self-illumination bitmap is the stage, with its own blending in
// the stage's copy of the record; an opaque one draws unlit (Unlit). Commit
// takes the record that holds the blending.
template <class TStage, class TCombiner, class TUnlit, class TCommit>
void WalkShaderMaterial(UShader* Shader, PSPMaterialRecord& Record, TStage&& Stage, TCombiner&& Combiner,
                        TUnlit&& Unlit, TCommit&& Commit)
{
    if (Shader->Diffuse)
    {
        PSPMaterialRecord Copy = Record;
        if (UMaterial* Bitmap = FindMaterialThroughModifiers3(Shader->Diffuse, &Copy))
            Stage(Bitmap, Copy);
        else
        {
            UMaterial* pNewCombiner = FindMaterialThroughModifiers5(Shader->Diffuse, &Copy);
            if (!pNewCombiner)
            {
                ReportUndrawableDiffuse(Shader);
                return;
            }
            Combiner(pNewCombiner, Copy);
        }
        DiffuseOutputBlending(Shader, Record);
        Commit(Record);
    }
    else if (Shader->SelfIllumination)
    {
        PSPMaterialRecord Copy = Record;
        UMaterial* Bitmap = FindMaterialThroughModifiers3(Shader->SelfIllumination, &Copy);
        check(Bitmap);
        if (!Bitmap) return;
        Stage(Bitmap, Copy);
        if (Shader->OutputBlending == 1)
            Copy.Flags |= PSPMaterialRecord::kAlphaTest;
        else if (Shader->OutputBlending == 3)
            Copy.BlendMode = 4;
        else if (Shader->OutputBlending == 0)
        {
            UTexture* Texture = UTexture::CastObject(Bitmap);
            if (Shader->Opacity && Texture && (Texture->TextureFlags & TF_Alpha))
                Copy.BlendMode = 2;
            else
            {
                Copy.BlendMode = 4;
                Unlit();
            }
        }
        Commit(Copy);
    }
}

// The engine texture a stage texture stands for, or null.
UTexture* OwningTexture(FTextureRenderInterface* Real)
{
    FTextureInterface* Interface = Real->GetTextureInterface();
    return Interface ? Interface->GetTexture() : nullptr;
}
} // namespace

void PSPReorderDxtBlocks(u8* Bytes, s32 Count, s32 Format)
{
    if (Format == 3)
    {
        // DXT1: colour word, index word -> index word, colour word.
        for (s32 Block = 0; Block < Count / 8; ++Block)
        {
            u8* At = Bytes + Block * 8;
            const u32 Colors = ReadWord(At);
            WriteWord(At, ReadWord(At + 4));
            WriteWord(At + 4, Colors);
        }
        return;
    }
    // Alpha half, colour half -> the colour half as in DXT1, then the alpha:
    // DXT3's four rows unchanged; DXT5's 48 index bits before its two end
    // points.
    for (s32 Block = 0; Block < Count / 16; ++Block)
    {
        u8* At = Bytes + Block * 16;
        u8 Alpha[8];
        std::memcpy(Alpha, At, 8);
        const u32 Colors = ReadWord(At + 8);
        WriteWord(At, ReadWord(At + 12));
        WriteWord(At + 4, Colors);
        if (Format == 7)
            std::memcpy(At + 8, Alpha, 8);
        else
        {
            std::memcpy(At + 8, Alpha + 2, 6);
            At[14] = Alpha[0];
            At[15] = Alpha[1];
        }
    }
}

FPSPTextureExtent PSPTextureExtent(s32 Format, s32 Width, s32 Height)
{
    if (Format == 0) return {std::max(Width, 16), Height};
    if (Format == 12 && Width > 0 && Width < 32) return {32, std::max(Height / (32 / Width), 1)};
    return {Width, Height};
}

s32 PSPGePixelFormat(s32 Format, bool RecordTime)
{
    switch (Format)
    {
    case 0:
        return GU_PSM_T8;
    case 1:
        return RecordTime ? GU_PSM_5650 : GU_PSM_8888;
    case 2:
    case 4:
        return GU_PSM_5650;
    case 3:
        return 8; // DXT1
    case 5:
        return GU_PSM_8888;
    case 7:
        return 9; // DXT3
    case 8:
        return 10; // DXT5
    case 12:
        return GU_PSM_T4;
    default:
        return -1;
    }
}

void PSPPrepareTextureData(UTexture* Texture)
{
    if ((Texture->TextureFlags & kDoNotPrepare) || Texture->Mips.Num() == 0) return;
    for (FMipLevel& Mip : Texture->Mips)
        PrepareLevel(Texture, Mip);
    if (Texture->Format == 4) Texture->Format = 2;
}

// Draw time.

void PSPRenderState::BindStageTexture(s32 nStage)
{
    check(nStage == 0 || nStage == 1);
    if ((nStage != 0 && nStage != 1) || !StageTexture[nStage]) return;
    BoundStage = nStage;
    FTextureRenderInterface* pRealTexture =
        static_cast<FTextureRenderInterface*>(StageTexture[nStage])->GetRenderResource();
    check(pRealTexture);
    if (!pRealTexture) return;
    Reserve(kWrapBytes);
    sceGuTexWrap(pRealTexture->GetUClamp() ? GU_CLAMP : GU_REPEAT,
                 pRealTexture->GetVClamp() ? GU_CLAMP : GU_REPEAT);

    UTexture* Texture = OwningTexture(pRealTexture);
    // A texture whose set-up was never recorded (its data were not kept) is
    // sent from its own levels instead of calling a list it does not have.
    if (Texture && Texture->PSPHandle && GPSPOfflineBlockBase)
    {
        Reserve(kCallBytes);
        sceGuCallList(GPSPOfflineBlockBase + *Texture->PSPHandle);
        return;
    }
    if (Texture && Texture->Mips.Num() > 0)
    {
        const s32 Width = pRealTexture->GetWidth(), Height = pRealTexture->GetHeight();
        const FPSPTextureExtent Extent = PSPTextureExtent(pRealTexture->GetFormat(), Width, Height);
        Reserve(kImageBytes);
        sceGuTexImage(0, Width, Extent.Height, Extent.BufferWidth,
                      Texture->Mips[0].DataArray.Array.GetData());
    }
    const s32 GeFormat = PSPGePixelFormat(pRealTexture->GetFormat(), false);
    check(GeFormat >= 0);
    Reserve(kModeBytes);
    sceGuTexMode(GeFormat, 0, 0, 0);
    if ((GeFormat == GU_PSM_T4 || GeFormat == GU_PSM_T8) && Texture && Texture->Palette)
    {
        Reserve(kClutBytes);
        sceGuClutLoad(Texture->Palette->Colors.Num() / 8, Texture->Palette->Colors.GetData());
    }
}

void FPSPRenderInterface::SetShaderMaterial(UShader* Shader, PSPMaterialRecord& Record)
{
    // The second stage's texture, when one is set, binds with a diffuse material.
    if (Shader->Diffuse && StageOneTexture)
    {
        void* StageOne = appWordToPointer(u32(StageOneTexture));
        if (RenderState.BoundStage == 1 && RenderState.StageTexture[1] != StageOne)
            RenderState.BoundStage = -1;
        RenderState.StageTexture[1] = StageOne;
    }
    WalkShaderMaterial(
        Shader, Record, [this](UMaterial* Bitmap, PSPMaterialRecord& Copy) { SetStageZero(Bitmap, Copy); },
        [this](UMaterial* Combiner, PSPMaterialRecord& Copy) { ApplyCombiner(Combiner, Copy); },
        [this]
        {
            SetLighting(0, 1, 0);
            Reserve(kColorBytes);
            sceGuColor(0xFFFFFFFF);
        },
        [this](PSPMaterialRecord& Blending) { Commit(Blending); });
}

// Record time.

void PSPRenderOfflineDisplayList::RecordShaderMaterial(UShader* Shader, PSPMaterialRecord& Record)
{
    WalkShaderMaterial(
        Shader, Record,
        [this](UMaterial* Bitmap, PSPMaterialRecord& Copy)
        { RecordBitmapState(static_cast<UBitmapMaterial*>(Bitmap), Copy); },
        [this](UMaterial* Combiner, PSPMaterialRecord& Copy) { RecordCombiner(Combiner, Copy); }, [] {},
        [this](PSPMaterialRecord& Blending) { RecordBlendState(Blending); });
}

void PSPRenderOfflineDisplayList::RecordTextureCommands(UTexture* texture)
{
    if (!texture->DataHandle && (!texture->Palette || !texture->Palette->m_palleteHandle))
        PSPPrepareTextureData(texture);
    const FPSPTextureExtent Extent = PSPTextureExtent(texture->Format, texture->USize, texture->VSize);
    if (texture->Mips.Num() > 0 || texture->DataHandle)
    {
        if (!texture->DataHandle)
        {
            TArray<u8>& Level = texture->Mips[0].DataArray.Array;
            u8* Pool = AllocTexture(u32(Level.Num()));
            if (Level.Num() > 0) std::memcpy(Pool, Level.GetData(), size_t(Level.Num()));
            texture->DataHandle = s32(Pool - TextureBase);
            for (FMipLevel& Mip : texture->Mips)
            {
                Mip.DataArray.Array.Empty();
                Mip.DataArray.Unload();
            }
            texture->Mips.Empty();
        }
        RecordTexture(texture->USize, Extent.Height, Extent.BufferWidth, u32(texture->DataHandle));
    }
    const s32 GeFormat = PSPGePixelFormat(texture->Format, true);
    check(GeFormat >= 0);
    sceGuTexMode(GeFormat, 0, 0, 1);
    if (GeFormat != GU_PSM_T4 && GeFormat != GU_PSM_T8) return;
    sceGuClutMode(GU_PSM_8888, 0, 255, 0);
    if (!texture->Palette)
    {
        DebugPrint("PROBLEM: P4 / P8 Texture doesn't have a Palette !!!!\n");
        DebugPrint("Name : %s!!!!\n", UObject::GetObjectPath(texture, nullptr));
        return;
    }
    if (!texture->Palette->m_palleteHandle)
    {
        const u32 amountofMemoryNeeded = 4 * u32(texture->Palette->Colors.Num());
        check(amountofMemoryNeeded);
        if (!amountofMemoryNeeded) return;
        u8* Pool = AllocTexture(amountofMemoryNeeded);
        texture->Palette->m_palleteHandle = u32(Pool - TextureBase);
        check(texture->Palette->m_palleteHandle);
        std::memcpy(Pool, texture->Palette->Colors.GetData(), amountofMemoryNeeded);
        texture->Palette->Colors.Empty();
    }
    RecordClut(GeFormat == GU_PSM_T4 ? 2 : 32, GetClutAddress(texture));
}
