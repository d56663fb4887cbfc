// The glow, the screen effect and the screen flash: full-screen passes done
// by the GE with textured sprites between two 16-bit scratch images that lie
// in the depth buffer (usable once the 3D scene is complete). The processor
// only writes the sprite lists.
#include "platform/psp/render/render_effects.h"

#include "core/math/vector.h"
#include "engine/runtime/viewport.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_palette.h"

#include <cmath>
#include <new>

using namespace psp_render;

FPSPGlowSettings GPSPGlowSettings;

namespace
{
// The flash colour of the client's first viewport; black without one.
FColor ScreenFlashColor()
{
    return GClient && GClient->Viewports.Num() > 0 ? GClient->Viewports[0]->ScreenFlashColor
                                                   : FColor{0, 0, 0, 0};
}

constexpr u32 kScratchA = 0xCC000;
constexpr u32 kScratchB = 0xCC200;
constexpr s32 kStride = PSPDisplayListManager::kBufferWidth;
constexpr s32 kSpriteBytes = 44;
constexpr u32 kWhite = 0xFFFFFFFF;

FPSPScreenEffectData* GScreenEffectData = nullptr;

// While set, the sprite passes send their state but draw nothing (a glow
// whose palette is black everywhere).
bool GSpritesHeld = false;

// Whether any glow palette entry has a colour: with none, every stencil
// index looks up black, so the halos are black and adding them changes no
// pixel.
bool PaletteHasColor()
{
    for (u32 Entry : PSPRenderPalette::GetInstance()->Entries)
        if (Entry & 0xFFFFFF) return true;
    return false;
}

const void* Edram(u32 Offset)
{
    return static_cast<const u8*>(sceGeEdramGetAddr()) + Offset;
}

// One textured 2D sprite from a source rectangle of the bound texture to a
// destination rectangle of the frame buffer.
void Sprite(s32 SrcX, s32 SrcY, s32 SrcW, s32 SrcH, s32 DstX, s32 DstY, s32 DstW, s32 DstH)
{
    struct FSpriteVertex
    {
        u16 U, V;
        s16 X, Y, Z;
    };
    static_assert(sizeof(FSpriteVertex) == 10);
    if (GSpritesHeld) return;
    Reserve(kSpriteBytes);
    auto* Corners = static_cast<FSpriteVertex*>(sceGuGetMemory(2 * sizeof(FSpriteVertex)));
    if (!Corners) return;
    Corners[0] = {u16(SrcX), u16(SrcY), s16(DstX), s16(DstY), 0};
    Corners[1] = {u16(SrcX + SrcW), u16(SrcY + SrcH), s16(DstX + DstW), s16(DstY + DstH), 0};
    sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Corners);
}

// Count vertical strips: source SrcW x SrcH from (SrcX0 + i * SrcStep, SrcY),
// destination DstW x DstH at (i * DstW + ShiftX, ShiftY).
struct FStrips
{
    s32 Count;
    s32 SrcX0, SrcStep, SrcY, SrcW, SrcH;
    s32 DstW, DstH;
};

void DrawStrips(const FStrips& S, s32 ShiftX = 0, s32 ShiftY = 0)
{
    for (s32 Index = 0; Index < S.Count; ++Index)
        Sprite(S.SrcX0 + Index * S.SrcStep, S.SrcY, S.SrcW, S.SrcH, Index * S.DstW + ShiftX, ShiftY, S.DstW,
               S.DstH);
}

// Equal-sized strips copied 1:1.
FStrips Straight(s32 Count, s32 Width, s32 Height)
{
    return {Count, 0, Width, 0, Width, Height, Width, Height};
}

void BindTexture(s32 Format, s32 Width, s32 Height, u32 Offset)
{
    Reserve(8);
    sceGuTexMode(Format, 0, 0, 0);
    Reserve(16);
    sceGuTexImage(0, Width, Height, kStride, Edram(Offset));
}

void DrawInto(s32 Format, u32 Offset)
{
    Reserve(12);
    sceGuDrawBuffer(Format, Offset, kStride);
}

void SetColor(u32 Color)
{
    Reserve(16);
    sceGuColor(Color);
}

void SetBlend(s32 Source, s32 Destination, u32 SourceFix, u32 DestinationFix)
{
    Reserve(12);
    sceGuBlendFunc(GU_ADD, Source, Destination, SourceFix, DestinationFix);
}

void CopyBlend()
{
    SetBlend(GU_FIX, GU_FIX, 0xFFFFFF, 0);
}

void AddBlend()
{
    SetBlend(GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
}

void ScratchViewport()
{
    Reserve(16);
    sceGuViewport(0, 0, 256, 128);
    Reserve(8);
    sceGuOffset(0, 0);
}

void Scissor(s32 Width, s32 Height)
{
    Reserve(8);
    sceGuScissor(0, 0, Width, Height);
}

void ClutMode(s32 Shift, s32 Mask)
{
    Reserve(4);
    sceGuClutMode(GU_PSM_8888, Shift, Mask, 0);
}

void ClutLoad(const u32* Entries, s32 Count)
{
    Reserve(12);
    sceGuClutLoad(Count / 8, Entries);
}

// Everything that would disturb a plain copy is switched off.
void ResetForCapture()
{
    SwitchState(GU_ALPHA_TEST, false);
    SwitchState(GU_DITHER, false);
    SwitchState(GU_BLEND, false);
    SwitchState(GU_DEPTH_TEST, false);
    SwitchState(GU_FOG, false);
    Reserve(4);
    sceGuDepthMask(1);
    Reserve(4);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    Scissor(512, 128);
    SwitchState(GU_SCISSOR_TEST, true);
    SetColor(kWhite);
}

// The frame (480 x 272 of the draw buffer) at half width into scratch A.
void CaptureFrame()
{
    DrawInto(GU_PSM_5650, kScratchA);
    ScratchViewport();
    DrawStrips({8, 0, 64, 0, 64, 272, 32, 128});
}

// One blur direction from Source into Target: the centre copied, the near and
// far neighbours added at their weights.
void BlurPass(u32 Source, u32 Target, s32 Width, s32 Height, s32 TexWidth, s32 TexHeight, bool Vertical)
{
    const FStrips Strips = Straight(Width / (Width == 256 ? 32 : 64), Width == 256 ? 32 : 64, Height);
    BindTexture(GU_PSM_5650, TexWidth, TexHeight, Source);
    DrawInto(GU_PSM_5650, Target);
    CopyBlend();
    SetColor(GPSPGlowSettings.CentreWeight);
    DrawStrips(Strips);
    AddBlend();
    SetColor(GPSPGlowSettings.NearWeight);
    if (Vertical)
        DrawStrips(Strips, 0, 1), DrawStrips(Strips, 0, -1);
    else
        DrawStrips(Strips, -1, 0), DrawStrips(Strips, -2, 0);
    SetColor(GPSPGlowSettings.FarWeight);
    if (Vertical)
        DrawStrips(Strips, 0, 2), DrawStrips(Strips, 0, -2);
    else
        DrawStrips(Strips, 1, 0), DrawStrips(Strips, 2, 0);
}

// Horizontal from First into Second, vertical back into First.
void Blur(u32 First, u32 Second, s32 Width, s32 Height)
{
    SwitchState(GU_BLEND, true);
    BlurPass(First, Second, Width, Height, Width, Height, false);
    BlurPass(Second, First, Width, Height, Width, Height, true);
}

// Adds a halo from scratch B over the frame.
void Composite(s32 TexWidth, s32 TexHeight, s32 Strips, s32 SrcWidth, s32 DstWidth)
{
    BindTexture(GU_PSM_5650, TexWidth, TexHeight, kScratchB);
    DrawInto(GU_PSM_8888, PSPDisplayListManager::kDrawBufferOffset);
    ScratchViewport();
    SwitchState(GU_BLEND, true);
    AddBlend();
    SetColor(GPSPGlowSettings.CompositeColor);
    Scissor(kScreenWidth, kScreenHeight);
    DrawStrips({Strips, 0, SrcWidth, 0, SrcWidth, TexHeight, DstWidth, kScreenHeight});
}

void RestoreScreen(FPSPRenderInterface& RI)
{
    RI.InvalidateState();
    Reserve(8);
    sceGuOffset(kGuardCentre - kScreenWidth / 2, kGuardCentre - kScreenHeight / 2);
    Reserve(16);
    sceGuViewport(kGuardCentre, kGuardCentre, kScreenWidth, kScreenHeight);
}

// One zoom pass between the scratch images: Step pixels cropped off each side
// of every strip, so the image grows by 256 / (256 - 4 Step) about its centre.
void ZoomPass(s32 Format, u32 Source, u32 Target, s32 Step)
{
    const s32 Width = 64 - Step;
    const s32 Margin = (256 - 4 * Width) / 2;
    BindTexture(Format, 256, 128, Source);
    DrawInto(GU_PSM_5650, Target);
    DrawStrips({4, Margin, Width, Margin / 2, Width, 128 - Margin, 64, 128});
}

void DrawEffect(const FPSPEffectDraw& Draw)
{
    Reserve(kDrawBytes);
    sceGuDrawArray(Draw.Primitive, Draw.VertexType, Draw.VertexCount, nullptr, Draw.Vertices);
}

u32 IntensityAlpha(float Intensity)
{
    const s32 Alpha = static_cast<s32>(Intensity * 255.0f);
    return static_cast<u32>(Alpha < 0 ? 0 : Alpha > 255 ? 255 : Alpha) << 24;
}
} // namespace

void FPSPScreenEffectData::Build()
{
    for (s32 Strip = 0; Strip < kStrips; ++Strip)
    {
        for (s32 Column = 0; Column < kStripVertices / 2; ++Column)
            for (s32 Edge = 0; Edge < 2; ++Edge)
            {
                const float X = float(Column * 16);
                const float Y = float(Strip * 16 + Edge * 16);
                const float Distance = std::sqrt((X - 240.0f) * (X - 240.0f) + (Y - 136.0f) * (Y - 136.0f));
                float Alpha = SmoothStep(0.3f, 0.9f, Distance / 276.0f);
                if (Alpha > 1.0f) Alpha = 1.0f;
                Grid[Strip][Column * 2 + Edge] = {X / 480.0f * 0.9375f,
                                                  Y / 272.0f,
                                                  0x00FFFFFFu | u32(static_cast<u8>(255.0f * Alpha)) << 24,
                                                  2.0f * X / 480.0f - 1.0f,
                                                  1.0f - 2.0f * Y / 272.0f,
                                                  0.5f};
            }
        Draws[Strip] = {GU_TRIANGLE_STRIP, kBatchVertexType, 24, kStripVertices, Grid[Strip]};
    }
    Sprite[0] = {0.0f, 0.0f, kWhite, -1.0f, 1.0f, 0.5f};
    Sprite[1] = {0.9375f, 1.0f, kWhite, 1.0f, -1.0f, 0.5f};
    Draws[kStrips] = {GU_SPRITES, kBatchVertexType, 24, 2, Sprite};

    const auto Grey = [](s32 Level) { return 0xFF000000u | u32(Level) << 16 | u32(Level) << 8 | u32(Level); };
    for (s32 Index = 0; Index < 32; ++Index)
    {
        Ramps[Index] = Grey(static_cast<s32>(float(Index) * 2.467742f));
        Ramps[96 + Index] = Grey(static_cast<s32>(float(Index) * 0.9048387f));
    }
    for (s32 Index = 0; Index < 64; ++Index)
        Ramps[32 + Index] = Grey(static_cast<s32>(float(Index) * 2.3880951f));
}

const FPSPScreenEffectData* GetScreenEffectData()
{
    return GScreenEffectData;
}

void FPSPRenderInterface::DisableColorDoubling()
{
    SwitchState(GU_FRAGMENT_2X, false);
}

void FPSPRenderInterface::DrawGlow()
{
    // A black palette makes black halos: the passes keep their state
    // commands (what follows relies on them) and draw nothing; only these
    // passes read the scratch images.
    GSpritesHeld = !PaletteHasColor();
    // Extract: every pixel's glow index (the stencil byte) through the glow
    // palette, at half width and 128 / 272 height, into scratch A.
    ResetForCapture();
    ClutMode(24, 0xFF);
    ClutLoad(PSPRenderPalette::GetInstance()->Entries, PSPRenderPalette::kEntries);
    BindTexture(GU_PSM_T32, 512, 512, PSPDisplayListManager::kDrawBufferOffset);
    CaptureFrame();
    ClutMode(0, 0xFF);

    Blur(kScratchA, kScratchB, 256, 128);
    // Scratch B holds the horizontally blurred halo, A the fully blurred one.
    Composite(256, 128, 4, 64, 128);

    BindTexture(GU_PSM_5650, 256, 256, kScratchA);
    DrawInto(GU_PSM_5650, kScratchB);
    ScratchViewport();
    SwitchState(GU_BLEND, false);
    SetColor(kWhite);
    DrawStrips({4, 0, 64, 0, 64, 128, 32, 64});

    Blur(kScratchB, kScratchA, 128, 64);
    Composite(128, 64, 2, 64, 256);
    GSpritesHeld = false;

    SwitchState(GU_BLEND, false);
    SwitchState(GU_FRAGMENT_2X, false);
    RestoreScreen(*this);
}

void FPSPRenderInterface::DrawScreenEffect(s32 Tint, FColor TintColor, s32 Grey, float Intensity)
{
    if (!GScreenEffectData)
    {
        // The GE reads its strips and ramps: console memory, kept for the
        // program's life.
        GScreenEffectData =
            new (host::CarveUserMemory(sizeof(FPSPScreenEffectData), 64, "screen effect data"))
                FPSPScreenEffectData;
        GScreenEffectData->Build();
    }
    const FPSPScreenEffectData& Data = *GScreenEffectData;

    ResetForCapture();
    BindTexture(GU_PSM_8888, 512, 512, PSPDisplayListManager::kDrawBufferOffset);
    CaptureFrame();
    BindTexture(GU_PSM_5650, 256, 128, kScratchA);
    DrawInto(GU_PSM_5650, kScratchB);
    DrawStrips(Straight(4, 64, 128));
    SetColor(Tint ? 0x14FFFFFFu : 0x50FFFFFFu);
    SwitchState(GU_BLEND, true);
    SetBlend(GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);

    for (s32 Pass = 0; Pass < FPSPScreenEffectData::kZoomPasses; ++Pass)
    {
        ZoomPass(GU_PSM_5650, kScratchB, kScratchA, FPSPScreenEffectData::kZoomStep);
        ZoomPass(GU_PSM_5650, kScratchA, kScratchB, FPSPScreenEffectData::kZoomStep);
    }

    if (Tint && Grey)
    {
        // Each 5-6-5 channel of scratch B looks up its share of the grey level.
        SwitchState(GU_BLEND, false);
        SwitchState(GU_ALPHA_TEST, false);
        SetColor(kWhite);
        ClutMode(0, 0x1F);
        ClutLoad(Data.Ramps, 32);
        ZoomPass(GU_PSM_T16, kScratchB, kScratchA, 0);
        SwitchState(GU_BLEND, true);
        AddBlend();
        ClutMode(5, 0x3F);
        ClutLoad(Data.Ramps + 32, 64);
        ZoomPass(GU_PSM_T16, kScratchB, kScratchA, 0);
        ClutMode(11, 0x1F);
        ClutLoad(Data.Ramps + 96, 32);
        ZoomPass(GU_PSM_T16, kScratchB, kScratchA, 0);
        ClutMode(0, 0xFF);
    }

    BindTexture(GU_PSM_5650, 256, 128, Tint ? kScratchA : kScratchB);
    DrawInto(GU_PSM_8888, PSPDisplayListManager::kDrawBufferOffset);
    Reserve(16);
    sceGuViewport(kGuardCentre, kGuardCentre, kScreenWidth, kScreenHeight);
    Reserve(8);
    sceGuOffset(kGuardCentre - kScreenWidth / 2, kGuardCentre - kScreenHeight / 2);
    SwitchState(GU_BLEND, true);
    SetBlend(GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    Scissor(kScreenWidth, kScreenHeight);
    const PSPMatrix Identity = PSPMatrix::Identity();
    for (s32 Type : {GU_PROJECTION, GU_VIEW, GU_MODEL})
    {
        Reserve(kMatrixBytes);
        sceGuSetMatrix(Type, &Identity.M[0][0]);
    }
    SwitchState(GU_LIGHTING, true);
    // The vertex colour drives the ambient component, so the drawn alpha is
    // the vertex alpha times the ambient light's alpha.
    Reserve(16);
    sceGuSendCommandi(host::ge::EMC, 0);
    sceGuSendCommandi(host::ge::DMC, 0xFFFFFF);
    sceGuSendCommandi(host::ge::AMC, 0);
    sceGuSendCommandi(host::ge::SMC, 0);
    Reserve(8);
    if (Tint)
    {
        sceGuAmbient((GEOrder(TintColor) & 0xFFFFFF) | IntensityAlpha(Intensity));
        DrawEffect(Data.Draws[FPSPScreenEffectData::kStrips]);
    }
    else
    {
        sceGuAmbient(0xFFFFFF | IntensityAlpha(Intensity));
        for (s32 Strip = 0; Strip < FPSPScreenEffectData::kStrips; ++Strip)
            DrawEffect(Data.Draws[Strip]);
    }

    Reserve(8);
    sceGuAmbient(kWhite);
    RestoreScreen(*this);
}

void FPSPRenderInterface::DrawScreenFlash()
{
    struct FFlashVertex
    {
        s16 X, Y, Z;
    };
    static_assert(sizeof(FFlashVertex) == 6);
    SwitchState(GU_FRAGMENT_2X, false);
    Reserve(4);
    sceGuDepthMask(1);
    SwitchState(GU_DEPTH_TEST, false);
    SwitchState(GU_FOG, false);
    SetColor(kWhite);
    SwitchState(GU_BLEND, true);
    SetBlend(GU_FIX, GU_FIX, GEOrder(ScreenFlashColor()) & 0xFFFFFF, 0xFFFFFF);
    SwitchState(GU_TEXTURE_2D, false);
    Reserve(2 * sizeof(FFlashVertex) + 8 + kDrawBytes);
    if (auto* Corners = static_cast<FFlashVertex*>(sceGuGetMemory(2 * sizeof(FFlashVertex))))
    {
        Corners[0] = {0, 0, 0};
        Corners[1] = {kScreenWidth, kScreenHeight, 0};
        sceGuDrawArray(GU_SPRITES, GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Corners);
    }
    SwitchState(GU_TEXTURE_2D, true);
    SwitchState(GU_FRAGMENT_2X, true);
    InvalidateState();
}
