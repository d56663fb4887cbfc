// Skinned drawing of a skeletal mesh instance: the pose (this instance's, or
// a pose-source instance's on the same skeleton), the world transform, up to
// four hardware lights, and every section with its material, glow colour and
// fade handed to the render interface's skinned-primitive call with the
// skinning matrices.
#include "core/base/program_variant.h"
#include "core/base/runtime_math.h"
#include "engine/actor/actor.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/platform_render.h"
#include "engine/render/light_render_record.h"
#include "engine/render/material.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_lists.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_visibility.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

namespace
{
constexpr s32 kLocalToWorld = 0;
constexpr s32 kHardwareLights = 4;
constexpr float kPointLightReach = 100000.0f;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr u32 kOpaqueBlack = 0xFF000000u;
constexpr u32 kNoGlowColor = 0xFFFFFFFFu;
// GE words written around a section: the texture colour (red in the low
// byte) and alpha blending switched off.
constexpr u32 kTextureColor = 0xCA000000u;
constexpr u32 kBlendingOff = 0x21000000u;

void QueueSectionWord(u32 Word)
{
    if (FRenderBackend* Backend = RenderBackendFor(RBP_SkinnedDraw)) Backend->QueueCommand(Word);
}

// White with the fade alpha in the top byte.
u32 FadedWhite(float Alpha)
{
    return u32(appTruncToInt(Alpha * 255.0f)) << 24 | 0xFFFFFF;
}

bool MaterialTakesLight(UMaterial* Material)
{
    if (!Material) return true;
    s32 Glow = 0, Unlit = 0, TwoSided = 0, AlphaTest = 0, AlphaBlend = 0;
    u8 AlphaRef = 0;
    Material->ResolveBitmap(Glow, Unlit, TwoSided, AlphaTest, AlphaRef, AlphaBlend);
    return Unlit == 0;
}
} // namespace

FMatrix SkinningBoneMatrix(const FCoords& F)
{
    return {{
        {F.XAxis.X, F.YAxis.X, F.ZAxis.X, 0.0f},
        {F.XAxis.Y, F.YAxis.Y, F.ZAxis.Y, 0.0f},
        {F.XAxis.Z, F.YAxis.Z, F.ZAxis.Z, 0.0f},
        {F.Origin.X, F.Origin.Y, F.Origin.Z, 1.0f},
    }};
}

UMaterial* USkeletalMeshInstance::SectionMaterial(USkeletalMesh* Skeletal, s32 Section, AActor* InActor)
{
    return UMaterial::CastObject(GetMaterial(Skeletal->Sections[Section].MaterialIndex, InActor));
}

s32 USkeletalMeshInstance::SetUpSkinnedLights(const FMeshDrawItem& Item, const FMeshRenderContext& Context,
                                              const FLightNode* Lights, bool bUnlit)
{
    FRenderInterface* RI = Context.RI;
    const u32 Flags = Item.Flags;
    const bool bFaded = (Flags & MDF_Faded) != 0;
    if (bUnlit)
    {
        RI->SetGlobalColor((Flags & MDF_OwnColor) ? Item.OwnColor.DWord()
                           : bFaded               ? FadedWhite(Item.FadeAlpha)
                                                  : kOpaqueWhite);
        return 0;
    }
    u32 Global = Item.Ambient.DWord() | kOpaqueBlack;
    if (bFaded) Global = (Global & 0xFFFFFF) | (FadedWhite(Item.FadeAlpha) & 0xFF000000u);
    RI->SetGlobalColor(Global);

    AActor* Owner = Item.Actor;
    const FVector Location = Owner ? Owner->Location : FVector{};
    // Lights given relative to the actor: directions in its frame, positions from its location.
    const bool bRelative = Owner && (Flags & MDF_RelativeLight);
    const FCoords ActorFrame = bRelative ? MeshToWorld : FCoords{};
    s32 Used = 0;

    if (Context.bHasMainLight)
    {
        const bool bNear = Item.Zone == Context.MainLightZone || Item.bZoneHasMainLight;
        if (bNear != ((Flags & MDF_MainLightFlag) != 0))
        {
            const FVector Direction = bRelative ? Context.MainLightDirection.TransformDirection(ActorFrame)
                                                : Context.MainLightDirection;
            RI->AddDirectionalLight(Used++, Direction);
        }
    }

    // The nearest bright light of the level's list. The first light in reach
    // does not set the best brightness, so any closer light brighter than 0
    // replaces it (kept as the level's lights were tuned with it).
    const FMeshSceneLight* Taken = nullptr;
    float BestDistance = kPointLightReach, BestBrightness = 0.0f;
    for (s32 i = 0; i < Context.NumLights; i++)
    {
        const FMeshSceneLight& Light = Context.Lights[i];
        const float Distance = (Light.Position - Location).Size();
        if (Distance > Light.Radius * Light.Brightness) continue;
        if (!Taken)
        {
            Taken = &Light;
            BestDistance = Distance;
            continue;
        }
        if (Distance >= BestDistance) continue;
        BestDistance = Distance;
        if (Light.Brightness > BestBrightness)
        {
            Taken = &Light;
            BestBrightness = Light.Brightness;
        }
    }
    if (Taken && Used < kHardwareLights)
    {
        const FPlane Color = {Taken->Color[0] / 255.0f, Taken->Color[1] / 255.0f, Taken->Color[2] / 255.0f,
                              Taken->Color[3] / 255.0f};
        const FVector Position = bRelative ? Taken->Position - Location : Taken->Position;
        RI->SetPointLight(Used++, Position, Color, 0.0f, Taken->Brightness);
    }

    for (const FLightNode* Node = Lights; Node && Used < kHardwareLights; Node = Node->Next)
        RI->SetLight(Used++, Node->Light);

    if (Used < kHardwareLights && (Flags & MDF_ViewerLight))
    {
        FVector FromViewer = Location - Context.ViewLocation;
        const float Length = FromViewer.Size();
        if (Length > 0.0f) FromViewer = FromViewer * (1.0f / Length);
        RI->AddDirectionalLight(Used++, bRelative ? FromViewer.TransformDirection(ActorFrame) : FromViewer);
    }
    return Used;
}

namespace
{
// APlayerController::ControlFlags: the staged map start has passed stage
// 0x400 (its fourth tick).
constexpr u32 kSkinnedDrawStage = 0x400;

// The single-player game draws no character before its player controller's
// start has reached the skinned-draw stage. Without a game or a player
// controller (no map running) characters are drawn.
bool WaitsForDrawStage(const AActor* Owner)
{
    if (!GBuildSinglePlayer || !Owner || !Owner->LevelInfo || !Owner->LevelInfo->Game) return false;
    const APlayerController* Player = Owner->LevelInfo->Game->PlayerController;
    return Player && !(Player->ControlFlags & kSkinnedDrawStage);
}

// AActor::AttachFlags: an owner drawn with its opacity draws its shadow at
// once instead of queueing it.
constexpr u32 kShadowDrawnAtOnce = AF_Fading;
// The tick type the shadow is ticked with inside the draw.
constexpr s32 kShadowTickType = 2;

// The single-player game's characters bring their shadow along: the pawn's
// shadow actor is ticked with the frame's scaled delta, then drawn at once
// or queued at the head of the frame's actor items, which the actor pass
// draws before it ends. A view drawing outside a level render has no frame
// to queue into: the shadow is drawn at once there.
void DrawOwnerShadow(AActor* Owner, FLevelRenderView* View)
{
    if (!Owner || !(Owner->KindFlags & KF_Pawn) || !Owner->IsA(APawn::StaticClass())) return;
    AActor* Shadow = static_cast<APawn*>(Owner)->GetShadow();
    if (!Shadow) return;
    Shadow->Tick(GTickDeltaTime, kShadowTickType);
    if (!View) return;
    FLevelSceneContext* Scene = View->SceneContext;
    if ((Owner->AttachFlags & kShadowDrawnAtOnce) || !Scene)
    {
        FActorRenderRecord Record(Shadow);
        Record.Update(1);
        RenderActorAndAttachments(&Record, View, 0, nullptr);
        return;
    }
    QueueActorItem(&Scene->Frame, MakeTransientRecord(Shadow));
}
} // namespace

void USkeletalMeshInstance::Draw(const FMeshDrawItem& Item, UMeshInstance* PoseSource,
                                 const FMeshRenderContext* Context, const FLightNode* Lights, s32 bSkip)
{
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh);
    if (!Skeletal) return;
    if (WaitsForDrawStage(Item.Actor ? Item.Actor : Actor)) return;
    USkeletalMeshInstance* Posed = this;
    USkeletalMeshInstance* Source = PoseSource ? USkeletalMeshInstance::CastObject(PoseSource) : nullptr;
    USkeletalMesh* SourceMesh = Source ? USkeletalMesh::CastObject(Source->Mesh) : nullptr;
    if (SourceMesh && SourceMesh->RefSkeleton.Num() == Skeletal->RefSkeleton.Num())
        Posed = Source;
    else
        EnsurePoseEvaluated(Item.Actor ? Item.Actor : Actor, Skeletal);

    if (GBuildSinglePlayer && Context && Context->bDrawMeshes && !bSkip)
        DrawOwnerShadow(Item.Actor ? Item.Actor : Actor, Context->View);
    if (!Context || !Context->RI || !Context->bDrawMeshes || bSkip) return;
    FRenderInterface* RI = Context->RI;
    const u32 Flags = Item.Flags;
    const bool bFaded = (Flags & MDF_Faded) != 0;
    AActor* Owner = Item.Actor ? Item.Actor : Actor;

    RI->SetTransform(kLocalToWorld, GetMeshToWorldMatrix());
    RI->DisableDepthOverride();

    bool bUnlit = (Flags & MDF_Unlit) != 0;
    if (!bUnlit && Skeletal->Sections.Num() > 0)
    {
        bUnlit = true;
        for (s32 i = 0; i < Skeletal->Sections.Num() && bUnlit; i++)
            bUnlit = !MaterialTakesLight(SectionMaterial(Skeletal, i, Owner));
    }
    SetUpSkinnedLights(Item, *Context, Lights, bUnlit);
    const bool bSwitchLighting = !(Flags & MDF_NoLightingChange);
    if (bSwitchLighting) RI->SetLighting(1, 0, 0);

    // Sections are drawn only with a matrix for every bone of the skeleton.
    const s32 Bones = Skeletal->RefSkeleton.Num();
    const bool bHaveMatrices = Posed->SkinningMatrices.Num() >= Bones && Bones > 0;
    TArray<FMatrix>& Matrices = BoneMatrices;
    if (bHaveMatrices)
    {
        if (Matrices.Max() < Bones) Matrices.Empty(Bones);
        Matrices.FArray::Num = Bones;
        for (s32 i = 0; i < Bones; i++)
            Matrices[i] = SkinningBoneMatrix(Posed->SkinningMatrices[i]);
    }

    for (s32 i = 0; i < Skeletal->Sections.Num(); i++)
    {
        UMaterial* Material = SectionMaterial(Skeletal, i, Owner);
        RI->SetMaterial(Material);
        UEGlow* Glow = FindGlowModifier(Material);
        const bool bGlowColor = Glow && Glow->Color.DWord() != kNoGlowColor;
        if (bGlowColor)
            QueueSectionWord(kTextureColor | (Glow->Color.DWord() & 0xFFFFFF));
        else if (!Glow)
            QueueSectionWord(bFaded ? kBlendingOff : kTextureColor);
        if (bFaded) BeginSkinnedDrawState();
        TArray<FSkinBatch>* Batches = i < Skeletal->SkinDataRefs.Num() ? Skeletal->SkinDataRefs[i] : nullptr;
        if (Batches && bHaveMatrices) RI->DrawSkinnedPrimitive(Batches, Matrices.GetData());
        // What was switched for the section goes back.
        if (bGlowColor) QueueSectionWord(kTextureColor);
        if (bFaded) RI->InvalidateState();
    }

    if (bSwitchLighting) RI->SetLighting(0, 0, 0);
    RI->SetGlobalColor(kOpaqueBlack);
    RI->DisableLights();
    RI->EnableDepthOverride();
    if (Owner)
    {
        GMeshDrawnContext = Context;
        Owner->OnMeshDrawn(Lights);
        GMeshDrawnContext = nullptr;
    }
}

const FMeshRenderContext* GMeshDrawnContext = nullptr;
