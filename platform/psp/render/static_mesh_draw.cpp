// Static-mesh drawing: a static-mesh actor is its recorded lists called with
// the actor's own state around them (world matrix, lighting, fading, culling,
// stencil and depth override), either the whole-mesh list at once or the
// sections one by one with their materials.
#include "core/base/trace.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/material.h"
#include "engine/render/render_view.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_state.h"

using namespace psp_render;

namespace
{
constexpr s32 kAmbientColorBytes = 8;
constexpr s32 kFrontFaceBytes = 4;
constexpr s32 kStencilBytes = 4;
constexpr u32 kOpaqueWhite = 0xFFFFFFFF;
constexpr u32 kOpaqueBlack = 0xFF000000;

void SendAmbientColor(u32 Color)
{
    Reserve(kAmbientColorBytes);
    sceGuAmbientColor(Color);
}

// A fading actor's opacity as an alpha byte in the top bits.
u32 FadingAlpha(const AActor* Actor)
{
    return u32(s32(Actor->Opacity * 255.0f)) << 24;
}

void SendShineStencil(s32 Reference)
{
    Reserve(kStencilBytes);
    sceGuStencilFunc(GU_ALWAYS, Reference, 0xFF);
}
} // namespace

void FPSPRenderInterface::DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View,
                                              FLightNode* Lights, UStaticMesh* Mesh)
{
    // A mesh without its recorded lists (never built, as rain meshes are)
    // has nothing to call.
    if (!appCheckOrReport(Mesh && Mesh->m_displayList, "staticMesh->m_displayList")) return;
    AActor* Actor = Record->Actor;
    UViewport* Viewport = View ? View->Viewport : nullptr;
    CurrentStaticMesh = Mesh;
    CurrentRecord = Record;
    CurrentActor = Actor;
    CurrentLights = Lights;
    CurrentViewTime = Viewport ? Viewport->LockTime : 0.0f;

    // World matrix.
    FMatrix World = Record->StaticMeshToWorld;
    const ALevelInfo* Info = Actor->LevelInfo;
    if (Actor->MotionFlags & MF_MatrixDirty)
    {
        // The mesh's positions are packed by its position scale, which the
        // matrix gives back; the actor's own draw scale stays as it is.
        Record->StaticMeshToWorld =
            FMatrix::FromLocationRotationScale(Actor->Rotation, Actor->DrawScale3D, Actor->Location,
                                               Actor->PivotOffset, Actor->DrawScale * Mesh->DrawnScale());
        Actor->MotionFlags &= ~u32(MF_MatrixDirty);
        World = Record->StaticMeshToWorld;
    }
    else if (View && (View->ViewFlags & RVF_SkyView) && Info && (Info->ModeFlags & LIF_RotatingSky))
        // The fixed-sky view sends an identity view matrix: the mesh carries it.
        World = FMatrix::Multiply(Record->StaticMeshToWorld, View->WorldToCamera);
    Transform.SetTransform(TT_LocalToWorld, World);

    // Lighting.
    const APlayerController* Player = Viewport ? Viewport->Actor : nullptr;
    const bool bFading = (Actor->AttachFlags & AF_Fading) != 0;
    const bool bUnlit =
        (Actor->AttachFlags & AF_Unlit) || !Player || Player->ViewRenderMode != RENDER_MODE_NORMAL ||
        CurrentApplicatorIndex == kGlowMaskApplicator || CurrentApplicatorIndex == kSilhouetteApplicator;
    if (bUnlit)
    {
        SetLighting(0, 1, 0);
        SwitchState(GU_LIGHTING, false);
        SendAmbientColor(bFading ? (FadingAlpha(Actor) | 0xFFFFFF) : kOpaqueWhite);
    }
    else
    {
        SetLighting(1, 1, 0);
        SwitchDrawLighting(1);
        if (bFading) SendAmbientColor(FadingAlpha(Actor));
    }

    const bool bExempt = (Actor->ListFlags & LF_DepthOverrideExempt) != 0;
    const bool bNoStencil = (Actor->AttachFlags & AF_NoStencil) != 0;
    const bool bTwoSided = (Actor->AttachFlags & AF_TwoSided) != 0;
    if (bExempt) Transform.DisableDepthOverride();
    if (bNoStencil) SwitchState(GU_STENCIL_TEST, false);
    if (!bTwoSided)
    {
        SwitchState(GU_CULL_FACE, true);
        Reserve(kFrontFaceBytes);
        sceGuFrontFace(GU_CCW);
    }

    if (bUnlit)
        DrawStaticMeshSections();
    else if (Mesh->m_displayList->m_MeshDisplayList == 0)
    {
        SetupActorLighting();
        DrawStaticMeshSections();
        DisableLights();
    }
    else
    {
        if (FogPending && FogEnabled)
        {
            SendFog(FogColor, FogEnd, 1.0f / (FogEnd - FogStart));
            FogPending = 0;
        }
        SetupActorLighting();
        const auto* Instance = static_cast<const UStaticMeshInstance*>(Actor->StaticMeshInstance);
        const u32 Offset = Instance && Instance->m_displayList ? Instance->m_displayList->m_MeshDisplayList
                                                               : Mesh->m_displayList->ListOffset;
        if (bFading) ApplyFadingState();
        Reserve(kCallBytes);
        sceGuCallList(GPSPOfflineBlockBase + Offset);
        // The list switched states behind the cache, and left the lighting off.
        RenderState.Invalidate();
        DrawShineStagesOverWholeMesh();
        DisableLights();
    }

    if (!bTwoSided) SwitchState(GU_CULL_FACE, false);
    if (bFading) SendAmbientColor(kOpaqueBlack);
    if (bNoStencil) SwitchState(GU_STENCIL_TEST, true);
    if (bExempt) Transform.EnableDepthOverride();
}

void FPSPRenderInterface::DrawStaticMeshSections()
{
    DeferredSections.Empty(DeferredSections.FArray::Max);
    const TArray<FStaticMeshSection>& Sections = CurrentStaticMesh->Sections.Array;
    const TArray<UMaterial*>& Skins = CurrentActor->MaterialOverrides;
    const s32 Count = Sections.Num();
    const s32 Skinned = Skins.Num() < Count ? Skins.Num() : Count;

    auto DrawOrDefer = [this](const FStaticMeshSection& Section, UMaterial* Material)
    {
        if (Material->NeedsBlending())
            DeferredSections.AddItem({&Section, Material});
        else
        {
            m_displayList = Section.DisplayList->ListOffset;
            DrawWithGlowStencil(Material);
        }
    };
    for (s32 Index = 0; Index < Skinned; ++Index)
    {
        const FStaticMeshSection& Section = Sections[Index];
        if (Section.NumPrimitives() <= 0) continue;
        // Kept as designed: a null skin ends the whole walk, so neither the
        // sections after it nor the deferred ones are drawn.
        if (!Skins[Index]) return;
        DrawOrDefer(Section, Skins[Index]);
    }
    for (s32 Index = Skinned; Index < Count; ++Index)
    {
        const FStaticMeshSection& Section = Sections[Index];
        if (Section.NumPrimitives() <= 0) continue;
        UMaterial* Material = Section.Material;
        if (!Material)
        {
            // The level's default texture, at the viewport's time in 16.16.
            UTexture* Default = CurrentActor->LevelInfo ? CurrentActor->LevelInfo->DefaultTexture : nullptr;
            Material = Default ? Default->Get(u32(CurrentViewTime * 65536.0f), nullptr) : nullptr;
            if (!appCheckOrReport(Material != nullptr, "DefaultTexture")) continue;
        }
        DrawOrDefer(Section, Material);
    }
    for (const FPSPDeferredSection& Deferred : DeferredSections)
    {
        m_displayList = Deferred.Section->DisplayList->ListOffset;
        DrawWithGlowStencil(Deferred.Material);
    }
}

void FPSPRenderInterface::DrawShineStagesOverWholeMesh()
{
    const TArray<FStaticMeshSection>& Sections = CurrentStaticMesh->Sections.Array;
    // The whole-mesh list draws the opaque sections, then the blended ones;
    // their shines follow in the same order, lit as the section walk draws
    // them (the list ends with the lighting off, and so does this).
    bool bLit = false;
    for (s32 Pass = 0; Pass < 2; ++Pass)
        for (const FStaticMeshSection& Section : Sections)
        {
            UMaterial* Material = Section.Material;
            if (!Section.DisplayList || Section.NumPrimitives() <= 0 || !ShaderShineStage(Material)) continue;
            if ((Material->NeedsBlending() ? 1 : 0) != Pass) continue;
            if (!bLit) SwitchDrawLighting(1);
            bLit = true;
            UEGlow* Glow = FindGlowModifier(Material);
            SendShineStencil(Glow && Glow->PaletteIndex != UEGlow::kNoPaletteSlot ? Glow->PaletteIndex : 0);
            m_displayList = Section.DisplayList->ListOffset;
            DrawShinePass(Material);
            if (EnvironmentMapping) EndEnvironmentMapping();
            SendShineStencil(0);
        }
    if (bLit) SwitchState(GU_LIGHTING, false);
}
