// Script handles on actor state that native code otherwise manages: the
// changed-actor list, the free-spot and level-geometry tests, synced loops
// and sleep, the static meshes with their collision filing, the level's
// spawnable-light slots, rotation without collision, attached actors,
// visibility, noise and glow.
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

namespace
{
constexpr u8 kDefaultNoiseType = 4;
constexpr float kDefaultNoiseRadius = 1000.0f;
constexpr float kDefaultSyncTween = -1.0f;
// Bit of LightSlotFlags that marks a light as filed in one of the level's SpawnableLights slots;
// execAddSpawnableLight sets it.
constexpr u32 kHoldsLightSlot = 0x10;

// Sets one of the actor's mesh fields with the actor taken out of the
// collision structure around the change (when it is filed there), then
// rebuilds its render leaves. An object that is not a static mesh changes
// nothing; None clears the field.
template <class T>
void SetMeshField(AActor* Self, UObject* NewMesh, T AActor::*Field, bool bReleaseInstanceData)
{
    // A null mesh skips the type test and goes on, which is how None clears the field. For the
    // rest, this test is what makes the unchecked static_cast to UStaticMesh below valid.
    if (NewMesh && !NewMesh->IsA(UStaticMesh::StaticClass())) return;
    // Stays null for an actor that does not collide with actors or has no level. The same pointer
    // decides both the removal and the later AddActor, so a mesh change does not file an actor
    // that was not meant to be there.
    FCollisionStructure* Collision =
        (Self->CollisionFlags & CF_CollideActors) && Self->Level ? Self->Level->CollisionStructure : nullptr;
    // Removal runs while the old mesh is still in the field, and AddActor runs once the new one is
    // in, so the mesh does not change under a filed actor.
    if (Collision) Collision->RemoveActor(Self);
    Self->*Field = static_cast<UStaticMesh*>(NewMesh);
    // The instance's prepared display data belongs to the old mesh: let it go.
    if (bReleaseInstanceData && Self->StaticMeshInstance)
    {
        // A reference, so both branches work on the instance's own array and not on a copy. The
        // offline-list backend does the release when there is one; otherwise the words are simply
        // dropped.
        TArray<u32>& Data = static_cast<UStaticMeshInstance*>(Self->StaticMeshInstance)->InstanceData;
        if (FRenderBackend* Lists = RenderBackendFor(RBP_OfflineLists))
            Lists->ReleaseInstanceData(Data);
        else
            Data.Empty();
    }
    if (Collision) Collision->AddActor(Self);
    Self->UpdateRenderLeaves();
}
} // namespace

u32 AActor::execMakeNoise(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The reads take the parameters from the frame one after another, so their order is part of
    // the script call. MakeNoise itself wants the type first, hence the different order below.
    const float Loudness = ReadParamOr<float>(Stack, 0.0f);
    const u8 NoiseType = ReadParamOr<u8>(Stack, kDefaultNoiseType);
    const float Radius = ReadParamOr<float>(Stack, kDefaultNoiseRadius);
    FinishParms(Stack);
    if (NativeLevel(this, "MakeNoise")) MakeNoise(NoiseType, kZeroVector, Loudness, Radius);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, MakeNoise, 745)

u32 AActor::execRemoveFromChangedList(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    RemoveFromChangedList(0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, RemoveFromChangedList, 744)

u32 AActor::execAddToChangedList(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AddToChangedList();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, AddToChangedList, 743)

u32 AActor::execIsSpotFree(FScriptFrame& Stack, void* Result)
{
    u8 LocalSpot[16], LocalExtent[16];
    const FVector Spot = ReadStructRefAs<FVector>(Stack, LocalSpot, &Location);
    const FVector Extent = ReadStructRefAs<FVector>(Stack, LocalExtent);
    // The two tests default to what the actor itself collides with. An actor with CF_CollideActors
    // but not CF_CollideWorld, called without these flags, gets 1 and 0: other actors are queried,
    // level geometry is not.
    const s32 bQueryActors = ReadParamOr<s32>(Stack, (CollisionFlags & CF_CollideActors) ? 1 : 0);
    const s32 bCheckGeometry = ReadParamOr<s32>(Stack, (CollisionFlags & CF_CollideWorld) ? 1 : 0);
    const s32 bIgnorePawns = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Starts as not free, so a missing level answers 0. Script says whether to ignore pawns while
    // the level takes the opposite: left out, the flag is 0 and the level gets true.
    u32 Free = 0;
    if (ULevel* L = NativeLevel(this, "IsSpotFree"))
        Free =
            L->IsSpotFreeForActor(Spot, Extent, bQueryActors != 0, bCheckGeometry != 0, this, !bIgnorePawns)
                ? 1
                : 0;
    return WriteResult(Result, Free);
}
IMPLEMENT_INDEX_NATIVE(AActor, IsSpotFree, 742)

u32 AActor::execFastTraceModel(FScriptFrame& Stack, void* Result)
{
    u8 LocalEnd[16], LocalStart[16];
    // The end comes first and the start second; a start left out makes the line begin at this
    // actor.
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Location);
    FinishParms(Stack);
    // Only the level's BSP geometry; no level model, no answer (false).
    ULevel* L = NativeLevel(this, "FastTraceModel");
    const u32 Clear = L && L->Model && L->Model->IsLineClear(End, Start) ? 1 : 0;
    return WriteResult(Result, Clear);
}
IMPLEMENT_INDEX_NATIVE(AActor, FastTraceModel, 739)

u32 AActor::execLoopAnimSynced(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    const float TweenTime = ReadParamOr<float>(Stack, kDefaultSyncTween);
    const float BlendAlpha = ReadParamOr<float>(Stack, 0.0f);
    const FName StartBone = ReadParamOr<FName>(Stack, FName(NAME_None));
    const s32 SyncChannel = ReadParamOr<s32>(Stack, 0);
    const s32 PlayFlag = ReadParamOr<s32>(Stack, 0);
    const s32 Option3 = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Script order and call order differ: the sequence is read first but passed second, and the
    // channel the other way round. The literal 1 is fixed, so script cannot choose it.
    PlayAnimWithNotify(Channel, Sequence, SyncChannel, StartBone, BlendAlpha, TweenTime, 1, PlayFlag,
                       Option3);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, LoopAnimSynced, 738)

u32 AActor::execGetAnimDuration(FScriptFrame& Stack, void* Result)
{
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    return WriteResult(Result, GetAnimDuration(Sequence));
}
IMPLEMENT_INDEX_NATIVE(AActor, GetAnimDuration, 737)

u32 AActor::execInterruptSleep(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // LatentValue changes only while the state frame is in the sleep; an actor with no state
    // frame, or in another latent action, is left as it is. The call itself resumes nothing.
    FinishParms(Stack);
    // The next poll of the sleep sees no time left.
    if (StateFrame && StateFrame->LatentAction == kLatentSleep) LatentValue = -1.0f;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, InterruptSleep, 736)

u32 AActor::execGetMeshBoundingBox(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* MinOut = ReadOutParam(Stack);
    u8* MaxOut = ReadOutParam(Stack);
    const s32 bCollisionMesh = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // The collision mesh is used only when asked for and present; otherwise the drawn mesh stands
    // in. With neither, the return below leaves both out variables as the script had them.
    UPrimitive* Chosen = bCollisionMesh && CollisionPrimitive ? CollisionPrimitive : StaticMesh;
    if (!Chosen) return NR_NoValue;
    // The mesh's own box, scaled, neither turned nor moved.
    const FBox Box = Chosen->GetDrawBox(nullptr);
    // Each axis takes both the uniform and the per-axis scale: with V.X 8, DrawScale 2 and
    // DrawScale3D.X 3 the result is 48.
    auto Scaled = [&](const FVector& V)
    {
        return FVector{V.X * DrawScale * DrawScale3D.X, V.Y * DrawScale * DrawScale3D.Y,
                       V.Z * DrawScale * DrawScale3D.Z, V.W * DrawScale * DrawScale3D.W};
    };
    StoreOut(MinOut, Scaled(Box.Min));
    StoreOut(MaxOut, Scaled(Box.Max));
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, GetMeshBoundingBox, 735)

u32 AActor::execQueryLevelValue(FScriptFrame& Stack, void* Result)
{
    const s32 A = ReadParamOr<s32>(Stack, 0);
    const s32 B = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    return WriteResult(Result, QueryLevelValue(A, B));
}
IMPLEMENT_INDEX_NATIVE(AActor, QueryLevelValue, 734)

u32 AActor::execGetVisibilityModifier(FScriptFrame& Stack, void* Result)
{
    AActor* Other = ReadParamOr<AActor*>(Stack, nullptr);
    const u8 Kind = ReadParamOr<u8>(Stack, 0);
    const s32 Extra = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    return WriteResult(Result, GetVisibilityModifier(Other, Kind, Extra));
}
IMPLEMENT_NATIVE(AActor, GetVisibilityModifier, 867)

u32 AActor::execSetCollisionStaticMesh(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* NewMesh = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    // False keeps the instance's display data, because the drawn mesh does not change here.
    SetMeshField(this, NewMesh, &AActor::CollisionPrimitive, false);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, SetCollisionStaticMesh, 732)

u32 AActor::execSetStaticMesh(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* NewMesh = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    SetMeshField(this, NewMesh, &AActor::StaticMesh, true);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, SetStaticMesh, 731)

u32 AActor::execAddSpawnableLight(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Light = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    ULevel* L = NativeLevel(this, "AddSpawnableLight");
    if (!Light || !L) return NR_NoValue;
    // The first free slot; with all taken the light gets none.
    for (AActor*& Slot : L->SpawnableLights)
        if (!Slot)
        {
            // Set only together with the slot, so a light that finds every slot taken is not given
            // the bit.
            Light->LightSlotFlags |= kHoldsLightSlot;
            Slot = Light;
            break;
        }
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AddSpawnableLight, 1220)

u32 AActor::execRotateNoCollision(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8 LocalRotation[16];
    Rotation = ReadStructRefAs<FRotator>(Stack, LocalRotation);
    FinishParms(Stack);
    // The relative rotation has to follow the new Rotation, so this comes after the write.
    UpdateRelativeRotation();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, RotateNoCollision, 1205)

u32 AActor::execUpdateAttached(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (NativeLevel(this, "UpdateAttached")) MoveAttachedToHeight();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, UpdateAttached, 723)

u32 AActor::execPlayerCanSeeMe(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // Drawn within the last second of level time.
    ULevel* L = NativeLevel(this, "PlayerCanSeeMe");
    // A level time of 13.2 and a last draw at 12.5 give 0.7 and the answer 1; a gap of exactly 1.0
    // gives 0, as does a missing level.
    return WriteResult(Result, u32(L && L->LevelTime - LastDrawnTime < 1.0f ? 1 : 0));
}
IMPLEMENT_NATIVE(AActor, PlayerCanSeeMe, 721)

u32 AActor::execSetGlowColour(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Each part left out is 0. Script passes A first, then R, G and B, the same order as the call
    // below.
    const u8 A = ReadParamOr<u8>(Stack, 0);
    const u8 R = ReadParamOr<u8>(Stack, 0);
    const u8 G = ReadParamOr<u8>(Stack, 0);
    const u8 B = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    SetGlowColour(A, R, G, B);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, SetGlowColour, 710)
