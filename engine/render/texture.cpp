/*
 * Loads, saves and animates textures, and answers the render back end's questions about them.
 * Serialize reads the mips through SerializeMips; FinishLoad, which needs the loaded sizes, then
 * bounds the limits and obtains the render handles. GUseLinkList decides both whether texels and
 * palette colours are serialized and whether handles come from the back end or the recorded
 * stream. When a frame is wanted, Get calls Tick, TickAnimation turns elapsed time into steps, and
 * NextFrame moves CurrentFrameTexture along the chain. Cubemaps and volumes own a second interface
 * object beside the one the base constructor makes.
 */
#include "engine/render/texture.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/io/file_manager.h"
#include "core/object/class.h"
#include "engine/render/link_list_values.h"
#include "engine/render/platform_render.h"
#include "engine/runtime/viewport.h"

#include <algorithm>
#include <cstring>

namespace
{
// File writers drop what is written in between: texel bytes and palette
// colours never reach a file the package writer makes.
struct FMuteFileWrites
{
    // The previous value is kept and put back, not reset to 0, so scopes can nest and an early
    // return still restores it.
    FMuteFileWrites() : Saved(GSerializeSuppressed) { GSerializeSuppressed = 1; }
    ~FMuteFileWrites() { GSerializeSuppressed = Saved; }
    s32 Saved;
};

u32 ClockTime()
{
    // 16.16 fixed point, so 1.5 seconds becomes 98304.
    return u32(appClockSeconds() * 65536.0f);
}

s32 FloorLog2(s32 Value)
{
    // Values of 1 or less, negatives included, give 0, and 100 gives 6. The bound of 30 keeps the
    // shift from reaching the sign bit.
    s32 Log = 0;
    while (Log < 30 && (s32(1) << (Log + 1)) <= Value)
        Log++;
    return Log;
}

s32 RoundUp16(s64 Bytes)
{
    // The sum is made in 64 bits before the low four bits are cleared: 8 becomes 16, and 16 stays
    // 16.
    return s32((Bytes + 15) & ~s64(15));
}
} // namespace

void UPalette::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    if (!GUseLinkList)
    {
        FMuteFileWrites Mute;
        // The stored count is checked against the bytes left before anything is reserved.
        SerializeArrayWith(
            Ar, Colors, [](FArchive& In, FColor& C) { In << C; }, 4);
    }
    // A handle belongs to the running session, so it is cleared on load and save even when the
    // colours were skipped. FinishLoad of the texture fills it again in link-list mode.
    if (Ar.IsLoading() || Ar.IsSaving()) m_palleteHandle = 0;
}

// Textures.

UTexture::UTexture()
{
    Mips.Empty();
    RenderInterface = new FTextureInterface(this);
    Format = 0;
    Palette = nullptr;
    ULog2 = VLog2 = 0;
    USize = VSize = 0;
    InitialColor = FColor{64, 128, 64, 0};
    PeakColor = FColor{255, 255, 255, 255};
    LastUpdateTime = ClockTime();
}

void UTexture::DestroyObject()
{
    // The interface points back at this texture, so it goes before the base class tears the object
    // down.
    delete RenderInterface;
    RenderInterface = nullptr;
    Super::DestroyObject();
}

s32 UTexture::CappedFirstMip(u8 Group, s32 MipCount)
{
    // Without a client the first mip is 0, so no level is deferred. A wish for mip 5 of 3 levels
    // gives 2, and a texture without mips gives -1.
    const s32 Wanted = GClient ? GClient->FirstMip(Group) : 0;
    return std::min(MipCount - 1, Wanted);
}

s32 UTexture::TexelBytes(u8 InFormat, s32 U, s32 V)
{
    // Multiplied in 64 bits so that large sides do not overflow before the format scales them. A 4
    // x 4 level has 16 texels: 64 bytes in format 5, 8 in format 12, but 16 in format 13, which
    // rounds up to a multiple of 16.
    const s64 Texels = s64(U) * s64(V);
    switch (InFormat)
    {
    case 5:
        return s32(Texels * 4);
    case 10:
    case 16:
        return s32(Texels * 2);
    case 11:
        return s32(Texels * 3);
    case 12:
        return s32(Texels / 2);
    case 13:
        return RoundUp16(Texels / 2);
    case 14:
        return RoundUp16(Texels);
    default:
        return s32(Texels);
    }
}

void UTexture::SerializeMips(FArchive& Ar)
{
    Ar.ReportArraySize(Mips.Num() * s32(sizeof(FMipLevel)), Mips.Max() * s32(sizeof(FMipLevel)));
    FPackedIndex Count{Mips.Num()};
    Ar << Count;
    auto Level = [&Ar](FMipLevel& Mip, bool Defer)
    {
        // The global flag is raised for this one array only and restored at once, so a deferred
        // level does not affect the next one or any other lazy array.
        const u32 SavedDefer = GDeferLazyLoads;
        if (Defer && !(GLazyLoadFlags & LAZY_LoadAtOnce)) GDeferLazyLoads = 1;
        Ar << Mip.DataArray;
        GDeferLazyLoads = SavedDefer;
        Ar << Mip.USize << Mip.VSize << Mip.ULog2 << Mip.VLog2;
    };
    if (!Ar.IsLoading())
    {
        for (s32 i = 0; i < Mips.Num(); i++)
            Level(Mips[i], false);
        return;
    }
    Mips.Empty();
    // The stored count is checked against the bytes left before anything is reserved.
    if (!CheckArchiveCount(Ar, Count.Value, FMipLevel::kArchiveMinBytes)) return;
    if (Count.Value > 0) Mips.Empty(Count.Value);
    // Uses the stored count, because Mips is still being filled and its Num() would give too small
    // a cap.
    const s32 First = CappedFirstMip(DetailGroup, Count.Value);
    for (s32 i = 0; i < Count.Value; i++)
        Level(Mips[Mips.Add()], i < First); // levels below the first mip stay in the file
}

void UTexture::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    const bool Persistent = Ar.IsLoading() || Ar.IsSaving();
    // Emptied before the mips are serialized, so a save writes the sizes without the texel bytes.
    if (Persistent && (TextureFlags & TF_RuntimeTexels))
        for (s32 i = 0; i < Mips.Num(); i++)
            Mips[i].DataArray.Array.Empty();
    if (!GUseLinkList)
    {
        FMuteFileWrites Mute;
        SerializeMips(Ar);
    }
    // Storage comes back as one zero byte per texel whatever the format: 256 x 256 gives 65536
    // bytes. AddZeroed appends, so this relies on the arrays having been emptied.
    if (Persistent && (TextureFlags & TF_RuntimeTexels))
        for (s32 i = 0; i < Mips.Num(); i++)
        {
            FMipLevel& Mip = Mips[i];
            // Sizes come from the file: a negative or overflowing product gets no storage.
            const s64 Bytes = s64(Mip.USize) * s64(Mip.VSize);
            if (Mip.USize > 0 && Mip.VSize > 0 && Bytes <= 0x7FFFFFFF)
                Mip.DataArray.Array.AddZeroed(s32(Bytes));
        }
    if (TextureFlags & (TF_DataNotKept | TF_DataDropped))
    {
        Mips.Empty();
        if (Palette) Palette->Colors.Empty();
    }
    if (Ar.SecondaryVersion >= 32)
    {
        // The three values sit side by side in bits 12 to 23 and travel as one byte each. Values
        // 3, 2 and 1 pack to 0x243000. A save puts back what it took out; a load replaces the
        // bits, with each value masked so it cannot spill into its neighbour. Older archives hold
        // no such bytes, so the bits are cleared instead.
        u8 A = u8((TextureFlags >> 12) & 0x1F), B = u8((TextureFlags >> 17) & 0xF),
           C = u8((TextureFlags >> 21) & 0x7);
        Ar << A << B << C;
        TextureFlags = (TextureFlags & ~u32(TF_PackedFields)) | (u32(A & 0x1F) << 12) | (u32(B & 0xF) << 17) |
                       (u32(C & 0x7) << 21);
    }
    else
        TextureFlags &= ~u32(TF_PackedFields);
    if (Persistent) TransientRef = nullptr;
}

void UTexture::FinishLoad()
{
    if (TextureFlags & TF_DataNotKept)
    {
        // The flag is set by hand because this path skips the base class call, along with the
        // limits, handles and clock below.
        ObjectFlags |= OF_FinishLoadReached;
        return;
    }
    Super::FinishLoad();
    // Limits end up between 0 and the size: with USize 256, 300 becomes 256 and -1 becomes 0.
    ULimit = ULimit < 0 ? 0 : std::min(ULimit, USize);
    VLimit = VLimit < 0 ? 0 : std::min(VLimit, VSize);
    if (!GUseLinkList)
    {
        if (FRenderBackend* SetUp = RenderBackendFor(RBP_TextureSetUp))
            PSPHandle = SetUp->RecordTexture(this);
        if (GMakeLinkList)
        {
            // The stream carries no labels, so the order here must match the reads below: the
            // texture's word first, then the palette's handle if there is a palette. A missing
            // record still writes a 0 to keep the two in step.
            LinkListValues::Write(PSPHandle ? PSPHandle[0] : 0);
            if (Palette) LinkListValues::Write(Palette->m_palleteHandle);
        }
    }
    else
    {
        // Only the record's first word was stored, so a replayed PSPHandle points at a single
        // word.
        PSPHandle = new u32(0);
        *PSPHandle = LinkListValues::Read();
        if (Palette) Palette->m_palleteHandle = LinkListValues::Read();
    }
    Accumulator = 0.0f;
    // Restarting the clock keeps the time before this point from counting as animation time.
    LastUpdateTime = ClockTime();
}

UBitmapMaterial* UTexture::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                         s32& AlphaBlend)
{
    (void)Glow, (void)Unlit, (void)AlphaBlend;
    // An alpha test already chosen by the caller keeps its own reference. When both flags are set,
    // TF_Alpha wins and the reference is 0.
    if (!AlphaTest && (TextureFlags & (TF_Masked | TF_Alpha)))
    {
        AlphaTest = 1;
        AlphaRef = (TextureFlags & TF_Alpha) ? 0 : 127;
    }
    TwoSided = (BitmapFlags & BF_TwoSided) ? 1 : 0;
    return this;
}

UBitmapMaterial* UTexture::Get(u32 Time, void* Unused)
{
    (void)Unused;
    if (NextFrameTexture)
    {
        Tick(Time);
        return CurrentFrameTexture ? CurrentFrameTexture : this;
    }
    CurrentFrameTexture = this;
    return this;
}

void UTexture::Tick(u32 Time)
{
    // Several requests at the same time advance the animation once.
    if (Time == LastUpdateTime) return;
    if (TextureFlags & TF_Ticking) TextureFlags |= TF_Changed;
    // From 0xFFFF0000 to 0x00008000 the difference is 0x18000, which is 1.5 seconds.
    TickAnimation(float(u32(Time - LastUpdateTime)) / 65536.0f); // the unsigned difference survives the wrap
    LastUpdateTime = Time;
}

void UTexture::TickAnimation(float Seconds)
{
    CatchUpFrames();
    if (MaxFrameRate == 0.0f)
    {
        NextFrame();
        return;
    }
    // The clamps avoid a division by zero. With rates of 10 and 2, MinTime is 0.1 and MaxTime 0.5:
    // a total of 0.05 waits, 0.12 steps and resets to 0, 0.7 steps and carries 0.2, and 2.0 steps
    // and carries 0.5. One call makes at most one timed step, so a long stall does not race
    // through the chain.
    const float MinTime = 1.0f / std::clamp(MaxFrameRate, 0.1f, 100.0f);
    const float MaxTime = 1.0f / std::clamp(MinFrameRate, 0.1f, 100.0f);
    Accumulator += Seconds;
    if (Accumulator < MinTime) return;
    NextFrame();
    Accumulator = Accumulator < MaxTime ? 0.0f : std::min(Accumulator - MaxTime, MaxTime);
}

void UTexture::NextFrame()
{
    // Called on the head of the chain, which keeps the position for all frames. With three linked
    // textures the head shows the second, the third, then itself again, since a null link wraps to
    // the head.
    UTexture* Current = CurrentFrameTexture ? CurrentFrameTexture : this;
    CurrentFrameTexture = Current->NextFrameTexture ? Current->NextFrameTexture : this;
}

void UTexture::CatchUpFrames()
{
    // CatchUpDone is kept between ticks, so a count of 3 skips three frames on the first tick and
    // none later.
    while (CatchUpDone < CatchUpCount)
    {
        CatchUpDone++;
        NextFrame();
    }
}

void UTexture::Clear(u32 ClearFlags)
{
    if (!(ClearFlags & 0x2)) return;
    for (s32 i = 0; i < Mips.Num(); i++)
    {
        TArray<u8>& Data = Mips[i].DataArray.Array;
        if (Data.Num() > 0) std::memset(Data.GetData(), 0, size_t(Data.Num()));
    }
}

void UTexture::Init(s32 InUSize, s32 InVSize)
{
    USize = ULimit = InUSize;
    VSize = VLimit = InVSize;
    ULog2 = u8(FloorLog2(InUSize));
    VLog2 = u8(FloorLog2(InVSize));
    Mips.Empty();
    FMipLevel& Mip = Mips[Mips.Add()];
    Mip.Word = 0;
    // The level's sides round down to powers of two, while USize and VSize keep the request: 100 x
    // 60 gives a 64 x 32 level.
    Mip.USize = s32(1) << ULog2;
    Mip.VSize = s32(1) << VLog2;
    Mip.ULog2 = ULog2;
    Mip.VLog2 = VLog2;
    Mip.DataArray.Array.AddZeroed(TexelBytes(Format, Mip.USize, Mip.VSize));
}

UCubemap::UCubemap()
{
    // The base constructor has already made a plain texture interface; GetRenderInterface returns
    // this one instead, and the base DestroyObject frees the other.
    CubemapInterface = new FCubemapInterface(this);
}

void UCubemap::DestroyObject()
{
    delete CubemapInterface;
    CubemapInterface = nullptr;
    Super::DestroyObject();
}

UVolumeTexture::UVolumeTexture()
{
    VolumeInterface = new FVolumeInterface(this);
}

void UVolumeTexture::DestroyObject()
{
    delete VolumeInterface;
    VolumeInterface = nullptr;
    Super::DestroyObject();
}

// Render interfaces.

s32 FTextureRenderInterface::GetWidth()
{
    const UTexture* T = Described();
    return T ? T->USize : 4;
}

s32 FTextureRenderInterface::GetHeight()
{
    const UTexture* T = Described();
    return T ? T->VSize : 4;
}

s32 FTextureRenderInterface::GetFirstMip()
{
    const UTexture* T = Described();
    return T ? T->FirstMip() : 0;
}

s32 FTextureRenderInterface::GetNumMips()
{
    const UTexture* T = Described();
    return T ? T->Mips.Num() : 1;
}

s32 FTextureRenderInterface::GetFormat()
{
    const UTexture* T = Described();
    return T ? T->Format : 5;
}

s32 FTextureRenderInterface::GetUClamp()
{
    const UTexture* T = Described();
    return T ? T->UWrapMode : 0;
}

s32 FTextureRenderInterface::GetVClamp()
{
    const UTexture* T = Described();
    return T ? T->VWrapMode : 0;
}

UTexture* FCubemapInterface::Described()
{
    // May be null, in which case the base class answers with its defaults.
    return Cubemap->Faces[0];
}

FTextureRenderInterface* FCubemapInterface::GetFace(s32 Index)
{
    // Index is not checked here and must be 0 to 5.
    UTexture* Face = Cubemap->Faces[Index];
    if (!Face) return nullptr;
    // Get ticks the face to the cubemap's own time, so animated faces stay in step. The interface
    // returned belongs to the frame shown, which may be another texture than the face.
    return Face->Get(Cubemap->LastUpdateTime, nullptr)->GetRenderInterface();
}

UTexture* FVolumeInterface::Described()
{
    return Volume;
}

const u8* FVolumeInterface::GetTexelData()
{
    // Points into the mip's own array, so it must not be kept once the mips are emptied or
    // rebuilt.
    return Volume->Mips.Num() > 0 ? Volume->Mips[0].DataArray.Array.GetData() : nullptr;
}

s32 FVolumeInterface::GetVolumeDepth()
{
    return Volume->VolumeDepth;
}

UTexture* FVolumeInterface::GetTexture()
{
    return Volume;
}
