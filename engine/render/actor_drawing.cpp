// Actor drawing: one actor from its render record by its draw type, the
// deferred list, and the actors attached to its bones, recursively.
#include "core/base/program_variant.h"
#include "core/base/trace.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/mesh/mesh.h"
#include "engine/render/level_render_frame.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <new>

namespace
{
s32 ViewShouldDrawActor(FLevelRenderView* View, AActor* Actor)
{
    return View->ShouldDrawActor(Actor);
}

void GroupMemberDraws(AStaticMeshGroup* Group, FActorRenderRecord*, FLevelRenderView* View,
                      FLightNode* Lights)
{
    Group->SetupMemberDraws(View, Lights);
}

void EmitterDraws(AEmitter* Emitter, FActorRenderRecord*, FLevelRenderView* View, FLightNode* Lights)
{
    // The emitters draw through the render interface of the mesh context; the
    // record's lights are the draw context they get.
    check(GActorDrawHooks.MeshContext);
    const FMeshRenderContext* Context =
        GActorDrawHooks.MeshContext ? GActorDrawHooks.MeshContext(View) : nullptr;
    check(Context && Context->RI);
    if (!Context || !Context->RI) return;
    Emitter->RenderEmitters(Context->RI, View, Lights);
}
} // namespace

FActorDrawHooks DefaultActorDrawHooks()
{
    return {&ViewShouldDrawActor, &SceneMeshContext, &GroupMemberDraws, &EmitterDraws, nullptr};
}

// Constant-initialised, so that a hook installed before main stays.
FActorDrawHooks GActorDrawHooks = {&ViewShouldDrawActor, &SceneMeshContext, &GroupMemberDraws, &EmitterDraws,
                                   nullptr};

namespace
{
constexpr u8 kStyleTranslucent = 3;
// The applicator mode in which the pawn's mesh is always drawn; it applies
// materials as the standard applicator does.
constexpr s32 kApplicatorForcedMeshDraw = 6;

// The render Parts' pawn flag (the actor code's pawn-flag query bit).
bool IsDrawnAsPawn(const AActor* Actor)
{
    return (Actor->KindFlags & KF_PlayerKind) != 0;
}

AController* DrawControllerOf(AActor* Actor)
{
    if (!IsDrawnAsPawn(Actor) || !Actor->IsA(APawn::StaticClass())) return nullptr;
    return static_cast<APawn*>(Actor)->Controller;
}

// A fully updated transient record for Actor, on the scene memory stack.
FActorRenderRecord* NewTransientRecord(AActor* Actor)
{
    FActorRenderRecord* Record =
        new (SceneMemoryStack::Allocate(s32(sizeof(FActorRenderRecord)))) FActorRenderRecord(Actor);
    Record->Update(1);
    return Record;
}

void PushDeferred(FDeferredDrawNode** List, FActorRenderRecord* Record)
{
    check(List);
    if (!List) return;
    FDeferredDrawNode* Node =
        reinterpret_cast<FDeferredDrawNode*>(SceneMemoryStack::Allocate(s32(sizeof(FDeferredDrawNode))));
    Node->Record = Record;
    Node->Next = *List;
    *List = Node;
}

bool ViewDrawsActor(FLevelRenderView* View, AActor* Actor)
{
    check(GActorDrawHooks.ShouldDrawActor);
    return GActorDrawHooks.ShouldDrawActor && GActorDrawHooks.ShouldDrawActor(View, Actor) != 0;
}

bool AsksDeferredDraw(const AActor* Actor)
{
    return (Actor->MotionFlags & MF_DeferredDraw) != 0;
}

// Attachments that go to the deferred list while it is being filled.
bool DefersAsAttachment(const AActor* Actor)
{
    return Actor->DrawType == DT_Emitter || Actor->Style == kStyleTranslucent;
}

// Attached actors of a static-mesh actor that hangs on a bone itself.
void DrawStaticMeshAttachments(FActorRenderRecord* Record, FLevelRenderView* View, s32 bDefer,
                               FDeferredDrawNode** DeferredList)
{
    AActor* Actor = Record->Actor;
    if (!(Actor->AttachFlags & AF_OnBone)) return;
    for (s32 i = 0; i < Actor->Attached.Num(); i++)
    {
        AActor* Attached = Actor->Attached[i];
        if (!Attached || !(Attached->AttachFlags & AF_OnBone) || (Attached->MotionFlags & MF_Hidden))
            continue;
        if (bDefer && DefersAsAttachment(Attached))
        {
            PushDeferred(DeferredList, NewTransientRecord(Attached));
            continue;
        }
        FActorRenderRecord Child(Attached);
        Child.Update(1);
        Child.Lights = Record->Lights;
        RenderActorAndAttachments(&Child, View, bDefer, DeferredList);
    }
}

// The actors on the bones of a skeletal mesh actor.
void DrawBoneAttachments(FActorRenderRecord* Record, USkeletalMesh* Mesh, FLevelRenderView* View, s32 bDefer,
                         FDeferredDrawNode** DeferredList)
{
    AActor* Actor = Record->Actor;
    // The multiplayer build leaves a pawn's attachments where they were
    // placed; the single-player build places them too.
    const bool bPlace = !IsDrawnAsPawn(Actor) || GBuildSinglePlayer;
    for (s32 i = 0; i < Actor->Attached.Num(); i++)
    {
        AActor* Attached = Actor->Attached[i];
        if (!Attached || Attached->AttachBone.IsNone()) continue;
        // The view's filter skips bone-attached actors: ask it as if free.
        Attached->AttachFlags &= ~AF_OnBone;
        const bool bDrawn = ViewDrawsActor(View, Attached);
        Attached->AttachFlags |= AF_OnBone;
        if (!bDrawn) continue;
        if (bPlace && !Mesh->UpdateBoneAttachment(Actor, Attached)) continue;
        if (Attached->DrawType == 0) continue;
        const u32 Inherited = Record->Flags & ARR_Inherited;
        if (bDefer && DefersAsAttachment(Attached))
        {
            FActorRenderRecord* Deferred = NewTransientRecord(Attached);
            Deferred->Flags |= Inherited;
            PushDeferred(DeferredList, Deferred);
            continue;
        }
        FActorRenderRecord Child(Attached);
        Child.Update(1);
        Child.Lights = Record->Lights;
        Child.Flags |= Inherited;
        RenderActorAndAttachments(&Child, View, bDefer, DeferredList);
    }
}

void DrawMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, s32 bDefer,
                   FDeferredDrawNode** DeferredList)
{
    AActor* Actor = Record->Actor;
    check(GActorDrawHooks.MeshContext);
    const FMeshRenderContext* Context =
        GActorDrawHooks.MeshContext ? GActorDrawHooks.MeshContext(View) : nullptr;
    AController* Controller = DrawControllerOf(Actor);

    s32 bDrawMesh = 1;
    if (Controller)
    {
        bDrawMesh = Controller->ControllerQuery();
        // While applicator 6 is selected (an empty entry: materials are not
        // applied) the pawn's mesh is always drawn.
        if (Context && Context->RI && Context->RI->GetMaterialApplicator() == kApplicatorForcedMeshDraw)
            bDrawMesh = 1;
    }

    if (bDefer && AsksDeferredDraw(Actor))
    {
        FActorRenderRecord* Deferred = NewTransientRecord(Actor);
        Deferred->Lights = Record->Lights;
        PushDeferred(DeferredList, Deferred);
        if (Controller) return;
    }
    else
    {
        if (UMeshInstance* Instance = Actor->Mesh->GetInstanceForActor(Actor))
            Instance->Draw(MeshDrawItemOf(Record), nullptr, Context, Record->Lights, !bDrawMesh);
        if (Controller && GActorDrawHooks.PerViewDraw) GActorDrawHooks.PerViewDraw(Controller, View);
    }

    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Actor->Mesh);
    if (Skeletal && bDrawMesh) DrawBoneAttachments(Record, Skeletal, View, bDefer, DeferredList);
}
} // namespace

FMeshDrawItem MeshDrawItemOf(const FActorRenderRecord* Record)
{
    FMeshDrawItem Item;
    Item.Actor = Record->Actor;
    Item.LocalToWorld = Record->LocalToWorld;
    Item.Ambient = Record->AmbientColour;
    Item.Zone = Record->Actor->ZoneNumber;
    return Item;
}

void RenderActorAndAttachments(FActorRenderRecord* Record, FLevelRenderView* View, s32 bDefer,
                               FDeferredDrawNode** DeferredList)
{
    AActor* Actor = Record->Actor;
    if (Actor->Level) Actor->LastDrawnTime = Actor->Level->LevelTime;

    if (Actor->IsA(AStaticMeshGroup::StaticClass()))
    {
        check(GActorDrawHooks.SetupMemberDraws);
        if (GActorDrawHooks.SetupMemberDraws)
            GActorDrawHooks.SetupMemberDraws(static_cast<AStaticMeshGroup*>(Actor), Record, View,
                                             Record->Lights);
        return;
    }
    if (Actor->DrawType == DT_StaticMesh && Actor->StaticMesh)
    {
        if (bDefer && AsksDeferredDraw(Actor))
        {
            FActorRenderRecord* Deferred = NewTransientRecord(Actor);
            Deferred->Lights = Record->Lights;
            PushDeferred(DeferredList, Deferred);
        }
        else
        {
            FRenderBackend* Backend = RenderBackendFor(RBP_StaticMeshDraw);
            check(Backend);
            if (Backend) Backend->DrawStaticMeshActor(Record, View, Record->Lights, Actor->StaticMesh);
        }
        DrawStaticMeshAttachments(Record, View, bDefer, DeferredList);
        return;
    }
    if (Actor->DrawType == DT_Mesh && Actor->Mesh)
    {
        DrawMeshActor(Record, View, bDefer, DeferredList);
        return;
    }
    if (Actor->DrawType == DT_Emitter)
    {
        const bool bEmitter = Actor->IsA(AEmitter::StaticClass());
        if (!appCheckOrReport(bEmitter, "Cast<AEmitter>(Actor)")) return;
        AEmitter* Emitter = static_cast<AEmitter*>(Actor);
        check(GActorDrawHooks.RenderEmitters);
        if (GActorDrawHooks.RenderEmitters)
            GActorDrawHooks.RenderEmitters(Emitter, Record, View, Record->Lights);
    }
}
