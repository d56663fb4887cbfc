// The aim overlay: the marker along the aim line and the locked target's
// health quads, filed as screen sprites of the scene being rendered, and
// the renderer's per-view draw that runs it for the local viewer's pawn.
#include "game/player/player_controller.h"

#include "game/korvath.h"

#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/core_startup.h"
#include "engine/actor/engine_events.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/level_render_frame.h"
#include "engine/render/material.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/scene_visibility.h"

#include <algorithm>
#include <cmath>

UFinalBlend* GAimOverlayBlends[KVT_OVERLAY_MATERIALS] = {};

// The blends are objects of the heap a soft restart rebuilds: the next pass
// makes them again.
static const bool GAimOverlayBlendsForgotten = (appForgetAtRestart(
                                                    []
                                                    {
                                                        for (UFinalBlend*& Blend : GAimOverlayBlends)
                                                            Blend = nullptr;
                                                    }),
                                                true);

namespace
{

// The marker's distance along the aim line: at least this far ahead of the
// view, this far short of the aim point, halfway within this reach of the
// pawn, else this step past it.
constexpr float kOverlayNearest = 10.0f;
constexpr float kOverlayShortOfAim = 35.0f;
constexpr float kOverlayHalfwayReach = 90.0f;
constexpr float kOverlayPastPawn = 45.0f;
constexpr float kOverlayNormalEpsilonSquared = 1e-7f;
// The quads' half sizes: view depth times the field of view over these.
constexpr float kOverlayBaseScale = 2000.0f;
constexpr float kOverlayMarkerScale = 1500.0f;
constexpr float kOverlayHealthScale = 1700.0f;
constexpr u8 kOverlayFrameBufferBlend = 2;
// KindFlags bit 10, bOverlayOwnerCheck.
constexpr u32 kOverlayOwnerCheck = 1u << 10;
constexpr u32 kOverlayRageFull = 0x1; // RagePulseFlags bit 0, bRageFull
constexpr float kOverlayFullRage = 0.0001f;
constexpr s32 kOverlaySpecialWeaponMode = 5;
constexpr float kOverlayFadeSpan = 0.9f;
constexpr float kOverlayHealthSteps = 7.0f;
constexpr s32 kOverlayFullHealth = 7;
// The health colour runs red to yellow up to this ratio, then to green.
constexpr float kOverlayYellowAt = 0.66f;
// The material entries the quads take.
constexpr s32 kOverlayBaseMaterial = 0;
constexpr s32 kOverlayMarkerMaterial = 2;
constexpr s32 kOverlaySpecialMaterial = 4;
constexpr s32 kOverlayFullHealthMaterial = 12; // minus the health step
constexpr s32 kOverlayEmptyHealthMaterial = 6; // plus the health step

constexpr FColor kOverlayWhite{255, 255, 255, 255};
constexpr FColor kOverlayRed{255, 0, 0, 255};
constexpr FColor kOverlayCyan{0, 255, 255, 255};

struct FOverlayAimParms
{
    FVector Point;
};
struct FOverlayRatioParms
{
    float Ratio;
};

float AskRatio(AActor* Target, FName Event)
{
    FOverlayRatioParms Parms{0.0f};
    RaiseTarsisEvent(Target, Event, &Parms);
    return Parms.Ratio;
}

u8 ClampByte(float Value)
{
    return u8(std::clamp(appTruncToInt(Value), 0, 255));
}

// The overlay's final blends: made once, then each takes its entry's
// material, blending 2 and no depth writes.
void PrepareOverlayBlends(UMaterial* const* Materials)
{
    for (s32 k = 0; k < KVT_OVERLAY_MATERIALS; k++)
    {
        UFinalBlend*& Blend = GAimOverlayBlends[k];
        if (!Blend)
        {
            Blend =
                ::CreateObject<UFinalBlend>(UFinalBlend::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
            UObject::AddToRootSet(Blend);
        }
        Blend->Material = Materials[k];
        Blend->BlendMode = kOverlayFrameBufferBlend;
        Blend->FinalFlags &= ~u32(FBF_DepthWrite);
    }
}

// The marker's distance along the aim direction, or a negative value when
// the overlay draws nothing this frame.
float MarkerDistance(float Proj, float Dist)
{
    if (Proj < kOverlayNearest) return Dist - kOverlayNearest < kOverlayShortOfAim ? -1.0f : kOverlayNearest;
    if (Proj + kOverlayShortOfAim <= Dist)
        return Dist - Proj < kOverlayHalfwayReach ? Proj + (Dist - Proj) * 0.5f : Proj + kOverlayPastPawn;
    const float Short = Dist - kOverlayShortOfAim;
    return Short < kOverlayNearest ? -1.0f : Short;
}

// The health colour of a blend value (alpha left to the caller).
FColor HealthColor(float H, u8 Alpha)
{
    if (H < kOverlayYellowAt) return FColor{255, u8(appTruncToInt(255.0f * H / kOverlayYellowAt)), 0, Alpha};
    const float Past = (H - kOverlayYellowAt) / (1.0f - kOverlayYellowAt);
    return FColor{u8(appTruncToInt(255.0f * (1.0f - Past))), 255, 0, Alpha};
}

// Draws the overlay of the local viewer's controller: the renderer hands
// every drawn pawn's controller, and the other player's overlay is not this
// player's to see.
void DrawControllerOverlay(AController* Controller, FLevelRenderView* View)
{
    AKVTPlayerController* Player = AKVTPlayerController::CastObject(Controller);
    if (Player && Player->IsLocalViewer()) Player->DrawAimOverlay(View);
}

} // namespace

// The game installs its per-view draw before main; it stays installed.
[[maybe_unused]] static const bool GAimOverlayInstalled = []
{
    GActorDrawHooks.PerViewDraw = &DrawControllerOverlay;
    return true;
}();

void AKVTPlayerController::DrawAimOverlay(FLevelRenderView* View)
{
    AActor* Target = LockedTarget;
    const bool bScriptAsks = (ControlFlags & KVTCTRL_DrawAimOverlay) != 0;
    if (!Target && !bScriptAsks) return;
    FLevelSceneContext* Scene = View ? View->SceneContext : nullptr;
    if (!Scene || !EPawn) return;
    PrepareOverlayBlends(OverlayMaterials);

    FOverlayAimParms Aim{kZeroVector};
    RaiseTarsisEvent(this, KORVATH_GetLockedAimPoint, &Aim);
    const FVector ToAim = Aim.Point - Location;
    const float Dist = ToAim.Size();
    const FVector D = ToAim.SizeSquared() < kOverlayNormalEpsilonSquared ? ToAim : ToAim.NormalOrZero();
    const float Proj = (EPawn->Location - Location).Dot(D);
    const float S = MarkerDistance(Proj, Dist);
    if (S < 0.0f) return;
    const FPlane M = View->WorldToCamera.TransformPoint(Location + D * S);

    FScreenSprite Quads[4] = {};
    const float Scales[4] = {kOverlayBaseScale, kOverlayMarkerScale, kOverlayHealthScale,
                             kOverlayHealthScale};
    for (s32 e = 0; e < 4; e++)
    {
        Quads[e].CentreX = M.X;
        Quads[e].CentreY = M.Y;
        Quads[e].Depth = M.Z;
        Quads[e].HalfSize = M.Z * FieldOfView / Scales[e];
    }
    Quads[0].Material = GAimOverlayBlends[kOverlayBaseMaterial];
    Quads[0].Color = kOverlayWhite;
    Quads[1].Material = GAimOverlayBlends[kOverlayMarkerMaterial];
    Quads[1].Color = FColor{255, 255, 255, 128};
    Quads[2].Color = FColor{0, 255, 0, 230};
    Quads[3].Color = FColor{127, 127, 127, 230};
    Quads[3].bFlipU = 1;

    bool bHealthShown = true;
    if (Target)
    {
        const ATargetable* Targetable = ATargetable::CastObject(Target);
        const u32 TargetFlags = Targetable ? Targetable->TargetFlags : 0u;
        const bool bHostile = (TargetFlags & KVTTARGET_Hostile) && !(TargetFlags & KVTTARGET_NotHostile);
        const bool bOwnedByVessa =
            (Target->KindFlags & kOverlayOwnerCheck) && Targetable && Targetable->OverlayOwner == Vessa;
        if (bHostile && !bOwnedByVessa) Quads[0].Color = kOverlayRed;

        float H;
        if (Targetable && Targetable->RageValue > 0.0f)
        {
            H = 1.0f - AskRatio(Target, ENGINE_GetRageRatio);
            const bool bFull = H < kOverlayFullRage;
            if (((RagePulseFlags & kOverlayRageFull) != 0) != bFull)
            {
                RagePulseClock = 0.0f;
                RagePulseFlags =
                    bFull ? (RagePulseFlags | kOverlayRageFull) : (RagePulseFlags & ~kOverlayRageFull);
            }
        }
        else
        {
            if (!bHostile) bHealthShown = false;
            H = AskRatio(Target, ENGINE_GetHPRatio);
        }

        const s32 Step = s32(std::floor(AskRatio(Target, ENGINE_GetHPRatio) * kOverlayHealthSteps));
        if (Step >= 0 && Step <= kOverlayFullHealth)
        {
            Quads[2].Material = GAimOverlayBlends[kOverlayFullHealthMaterial - Step];
            Quads[3].Material =
                Step == kOverlayFullHealth ? nullptr : GAimOverlayBlends[kOverlayEmptyHealthMaterial + Step];
        }
        else
            bHealthShown = false;
        Quads[2].Color = HealthColor(H, Quads[2].Color.A);
    }

    const bool bLockedOn = (HudModeFlags & KVTHUD_LockedOn) != 0;
    if (bLockedOn)
    {
        Quads[1].Color = kOverlayRed;
        Quads[1].Rotation = 0.0f;
    }
    else
        Quads[1].Rotation = MarkerRotation;

    if (EPawn->WeaponMode == kOverlaySpecialWeaponMode)
    {
        Quads[0].Material = GAimOverlayBlends[kOverlaySpecialMaterial];
        Quads[0].Color = kOverlayCyan;
        Quads[1].bFlipV = 1;
    }

    if (bHealthShown && (RagePulseFlags & kOverlayRageFull) && RagePulseSteps > 0 && RagePulseDepth > 0)
    {
        const float K = float(std::clamp(RagePulseDepth, 1, 255));
        const float F = RagePulseClock / (2.0f * K / float(RagePulseSteps));
        float W = F - std::floor(F);
        if (W > 0.5f) W = 1.0f - W;
        const float T = std::clamp(2.0f * W, 0.0f, 1.0f);
        for (s32 e : {2, 3})
            Quads[e].Color.A = ClampByte(float(Quads[e].Color.A) - T * float(RagePulseDepth));
    }

    if (bScriptAsks)
    {
        const float Q = std::clamp((kOverlayFadeSpan - OverlayFade) / kOverlayFadeSpan, 0.0f, 1.0f);
        for (s32 e : {0, 1})
            Quads[e].Color.A = u8(appTruncToInt(Q * float(Quads[e].Color.A)));
    }

    auto File = [Scene](const FScreenSprite& Quad)
    {
        auto* Item = reinterpret_cast<FScreenSprite*>(SceneMemoryStack::Allocate(s32(sizeof(FScreenSprite))));
        *Item = Quad;
        Item->Next = Scene->ScreenSprites;
        Scene->ScreenSprites = Item;
    };
    File(Quads[0]);
    if (bLockedOn && !bScriptAsks && bHealthShown)
    {
        File(Quads[2]);
        if (Quads[3].Material) File(Quads[3]);
    }
    else
        File(Quads[1]);
}
