// Static-mesh actors and groups (cached matrices, group bounds, member
// draws) and the projector's render-record counting: its destruction,
// detach and release, its primitive and its script natives.
#include "engine/gameplay/static_mesh_actors.h"

#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/platform_render.h"
#include "engine/render/projector_render_info.h"

#include <cstring>

// ---------------------------------------------------------------------------
// AStaticMeshActor.

FMatrix AStaticMeshActor::GetLocalToWorldMatrix()
{
    // The flag is not cleared here, so a move after the first request does not show in the
    // returned matrix.
    if (!bLocalToWorldCached)
    {
        CachedLocalToWorld = AActor::GetLocalToWorldMatrix();
        bLocalToWorldCached = 1;
    }
    return CachedLocalToWorld;
}

UPrimitive* AStaticMeshActor::AcceptsTrace(AActor* Source, u32 TraceFlags)
{
    return IsBlockingFor(Source, TraceFlags);
}

UPrimitive* AStaticMeshActor::PassesTraceQuery()
{
    return PassesTraceQueryFlags();
}

// ---------------------------------------------------------------------------
// AStaticMeshGroup.

FMatrix AStaticMeshGroup::GetLocalToWorldMatrix()
{
    // The group keeps a cache of its own, separate from those of its members.
    if (!bLocalToWorldCached)
    {
        CachedLocalToWorld = AActor::GetLocalToWorldMatrix();
        bLocalToWorldCached = 1;
    }
    return CachedLocalToWorld;
}

void AStaticMeshGroup::FinishLoad()
{
    AActor::FinishLoad();
    // The merge starts from an all-zero box, so bounds from before the load do not get into it.
    std::memset(static_cast<void*>(&GroupBounds), 0, sizeof(GroupBounds));
    // Walking backwards keeps Remove from skipping an entry. With A, an empty one and C, removing
    // index 1 moves only C, which has been handled, and the loop goes on at index 0.
    for (s32 i = Members.Num() - 1; i >= 0; i--)
    {
        AStaticMeshActor* Member = Members[i];
        // A member reference left empty by its actor's deletion counts as one without a mesh.
        if (!Member || !Member->StaticMesh)
        {
            Members.Remove(i);
            continue;
        }
        // The box comes from the mesh and is brought into the world here, not read from
        // WorldBounds as in RecomputeBounds. Asking for the member's matrix also fills its cache,
        // so its matrix is fixed from this point on.
        GroupBounds.MergeOrReplace(
            Member->StaticMesh->GetDrawBox(Member).TransformByMatrix(Member->GetLocalToWorldMatrix()));
    }
    // Comes last, when the member list and GroupBounds are final.
    UpdateRenderLeaves();
}

void AStaticMeshGroup::RecomputeBounds()
{
    std::memset(static_cast<void*>(&GroupBounds), 0, sizeof(GroupBounds));
    // Each entry is read without a null test, so Members must hold no empty ones when this is
    // called.
    for (AStaticMeshActor* Member : Members)
        GroupBounds.MergeOrReplace(Member->WorldBounds);
    UpdateRenderLeaves();
}

void AStaticMeshGroup::SetupMemberDraws(FLevelRenderView* View, FLightNode* Lights)
{
    FRenderBackend* Backend = RenderBackendFor(RBP_StaticMeshDraw);
    check(Backend);
    // Covers builds in which check does not stop the program: without a backend nothing is drawn.
    if (!Backend) return;
    // A member outside the level's actor list (a damaged map's group can
    // name one) has no render record to draw with.
    for (AStaticMeshActor* Member : Members)
        if (Member && Member->RenderProxy)
            Backend->DrawStaticMeshActor(static_cast<FActorRenderRecord*>(Member->RenderProxy), View, Lights,
                                         Member->StaticMesh);
}

// ---------------------------------------------------------------------------
// AProjector.

AProjector::AProjector()
{
    // None means no tag filter, so a projector accepts actors with any tag until one is set.
    TargetTag = FName(NAME_None);
}

void AProjector::DestroyObject()
{
    // Has to come before the base destruction. The forced detach clears the record's pointer to
    // this projector; a record kept alive by other counts would otherwise still point at a
    // destroyed actor.
    Detach(1);
    AActor::DestroyObject();
}

UPrimitive* AProjector::GetPrimitive(s32 PreferDefault)
{
    (void)PreferDefault;
    // One primitive serves all projectors. It is created on the first request and kept in a
    // global.
    if (!GProjectorPrimitive)
        GProjectorPrimitive = ::CreateObject<UProjectorPrimitive>(UProjectorPrimitive::StaticClass(),
                                                                  OUTER_Transient, FName(NAME_None), 0);
    return GProjectorPrimitive;
}

void AProjector::PostTick(float DeltaTime)
{
    (void)DeltaTime;
    if (PhysicsMode == 4) BuildFrustum();
}

void AProjector::Detach(s32 Force)
{
    // A second call finds no record and does nothing, so the projector's count is given back once.
    UProjectorRenderInfo* Info = ProjectorRenderInfo;
    if (!Info) return;
    Info->TargetTime = appClockSeconds();
    if (Force) Info->Projector = nullptr;
    // The expiry and the back pointer are written while the projector's count still holds the
    // record. The member is cleared before the release, after which the record must not be used
    // through it.
    ProjectorRenderInfo = nullptr;
    ReleaseProjectorRenderInfo(Info);
}

void AProjector::ReleaseRenderInfo()
{
    // Unlike Detach, this leaves the record's expiry and its pointer to the projector as they are
    // and only gives back the count.
    UProjectorRenderInfo* Info = ProjectorRenderInfo;
    if (!Info) return;
    ProjectorRenderInfo = nullptr;
    ReleaseProjectorRenderInfo(Info);
}

u32 AProjector::execAttachProjector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AttachProjection(nullptr);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AProjector, AttachProjector, 901)

u32 AProjector::execAttachProjectorWithActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    AttachProjection(Actor);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AProjector, AttachProjectorWithActor, 902)

u32 AProjector::execDetachProjector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 bForce = ReadParam<s32>(Stack);
    FinishParms(Stack);
    Detach(bForce);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AProjector, DetachProjector, 903)

u32 AProjector::execAbandonProjector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Lifetime = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The expiry must be set before ReleaseRenderInfo, which clears the member. At clock 100 a
    // Lifetime of 5 gives 105, while 0 keeps the expiry the record already has.
    if (ProjectorRenderInfo && Lifetime != 0.0f)
        ProjectorRenderInfo->TargetTime = appClockSeconds() + Lifetime;
    ReleaseRenderInfo();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AProjector, AbandonProjector, 904)

u32 AProjector::execAttachActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // None from script attaches nothing.
    if (Actor) Actor->AddCountedRef(this);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AProjector, AttachActor, 905)

u32 AProjector::execDetachActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    UProjectorRenderInfo* Info = ProjectorRenderInfo;
    s32 Held;
    // Held is written by FindItem, so it is used only after a successful search. An actor that
    // does not list this record is left alone.
    if (!Info || !Actor || !Actor->CountedRefs.FindItem(Info, Held)) return NR_NoValue;
    Actor->CountedRefs.Remove(Held);
    // The removed list entry stood for one count, which is given back here. The projector keeps
    // its own count and its record.
    ReleaseProjectorRenderInfo(Info);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AProjector, DetachActor, 906)
