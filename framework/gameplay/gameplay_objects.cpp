// Gameplay objects: the destruction timer and the show/hide/trigger
// sequence run by the tick, enabling and disabling through the two script
// states, visibility aimed at the bounds' centre, the target search's
// candidate test, the far-view test, the mesh preloads; and the turret
// control that ticks its base and its object after itself.
#include "framework/framework_classes.h"
#include "framework/gameplay/gameplay_objects.h"

#include "engine/actor/actor_natives.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/render/render_view.h"
#include "engine/world/level.h"
#include "framework/tarsis.h"

namespace
{
// Beyond 3800 units from the view an object that may be drawn far is.
constexpr float kFarViewDistanceSquared = 14440000.0f;
// The bit of a turret control's base (in its kind flag word) that lets the
// control tick it.
constexpr u32 kTurretTicksBase = 1u << 13;
constexpr u32 kTickStampMask = 0xFFFF0000u;

void PreloadStaticMesh(UObject* Mesh)
{
    if (UStaticMesh* Static = UStaticMesh::CastObject(Mesh)) Static->LoadDeferredData();
}

} // namespace

void TickMountedActor(AActor* Actor, float DeltaTime, s32 TickType)
{
    Actor->Tick(DeltaTime, TickType);
    Actor->TickSlot = (Actor->TickSlot & ~kTickStampMask) | (GTickFrameStamp & kTickStampMask);
}

AEGameplayObject::AEGameplayObject()
{
    appClearActorNames(this);
    const FName None(NAME_None);
    GameplayNames[0] = GameplayNames[1] = None;
    GameplayNameC = GameplayNameD = GameplayNameE = None;
}

void AEGameplayObject::ApplySequenceStep()
{
    const FSequenceStep& Step = SequenceSteps[SequenceIndex];
    if (Step.StepFlags & SSF_Hide)
        MotionFlags |= MF_Hidden;
    else if (Step.StepFlags & SSF_Show)
        MotionFlags &= ~u32(MF_Hidden);
    if (Step.StepFlags & SSF_Trigger)
    {
        struct
        {
            AActor* Other;
            AActor* EventInstigator;
            FName EventName;
        } Parms{nullptr, nullptr, FName(NAME_None)};
        RaiseTarsisEvent(this, FName(NAME_Trigger), &Parms);
    }
    SequenceTimer += Step.StepDuration;
}

s32 AEGameplayObject::Tick(float DeltaTime, s32 TickType)
{
    if (DestructTimer > 0.0f)
    {
        DestructTimer -= DeltaTime;
        if (DestructTimer <= 0.0f) RaiseTarsisEvent(this, TARSIS_Destructed);
    }
    const s32 Ticked = AActor::Tick(DeltaTime, TickType);
    if (!(GameplayFlags & GOF_SequenceRunning)) return Ticked;
    SequenceTimer -= DeltaTime;
    if (SequenceTimer >= 0.0f) return Ticked;
    const s32 Count = SequenceSteps.Num();
    // Script may start a sequence that has no steps: it stops instead of
    // taking a step modulo 0 or reading the empty array.
    if (Count == 0)
    {
        GameplayFlags &= ~u32(GOF_SequenceRunning);
        return Ticked;
    }
    if (GameplayFlags & GOF_SequenceWaiting)
    {
        GameplayFlags &= ~u32(GOF_SequenceWaiting);
        SequenceIndex = 0;
    }
    else if ((GameplayFlags & GOF_SequenceLoops) && (GameplayFlags & GOF_SequenceWaitsAtEnd))
    {
        if (++SequenceIndex >= Count)
        {
            GameplayFlags |= GOF_SequenceWaiting;
            SequenceTimer += SequenceRestartDelay;
            return Ticked;
        }
    }
    else if (GameplayFlags & GOF_SequenceLoops)
        SequenceIndex = (SequenceIndex + 1) % Count;
    else if (++SequenceIndex >= Count)
    {
        GameplayFlags &= ~u32(GOF_SequenceRunning);
        return Ticked;
    }
    // An index script left outside the steps is not applied.
    if (SequenceIndex >= 0 && SequenceIndex < Count) ApplySequenceStep();
    return Ticked;
}

void AEGameplayObject::SetEnabled(s32 On)
{
    const FName Enabled = FName::FromText("s_Enabled", 1);
    const FName Disabled = FName::FromText("s_Disabled", 1);
    const FName NoLabel(NAME_None);
    const bool HasSteps = SequenceSteps.Num() > 0;
    if (On)
    {
        if (HasSteps)
            RaiseTarsisEvent(this, TARSIS_FastTrigger);
        else if (!(GameplayFlags & GOF_Enabled))
        {
            GameplayFlags |= GOF_Enabled;
            GotoStateAndLabel(Enabled, NoLabel);
        }
    }
    else if (HasSteps)
    {
        GameplayFlags &= ~u32(GOF_SequenceRunning);
        const bool RestsEnabled = (GameplayFlags & GOF_RestsEnabled) != 0;
        const bool IsEnabled = (GameplayFlags & GOF_Enabled) != 0;
        if (RestsEnabled && !IsEnabled) GotoStateAndLabel(Enabled, NoLabel);
        if (!RestsEnabled && IsEnabled) GotoStateAndLabel(Disabled, NoLabel);
    }
    else if (GameplayFlags & GOF_Enabled)
    {
        GameplayFlags &= ~u32(GOF_Enabled);
        GotoStateAndLabel(Disabled, NoLabel);
    }
    SetAITickActive(On);
}

s32 AEGameplayObject::CheckActorVisibility(AActor* Viewer)
{
    FVector AimPoint = Location;
    if (UPrimitive* Primitive = GetPrimitive(0))
    {
        const FBox Box = Primitive->GetCollisionBox(this);
        AimPoint = (Box.Min + Box.Max) * 0.5f;
    }
    if (!Viewer->IsVisibleByDefault(AimPoint, 0) || !Viewer->TraceVisibleFrom(AimPoint, this)) return 0;
    struct
    {
        u8 Visibility;
    } Parms{0};
    RaiseTarsisEvent(this, FName::FromText("GetActorVisibility"), &Parms);
    return Viewer->CanSeeActor(Parms.Visibility, AimPoint, this);
}

s32 SkipWhenFarFromView(AActor* Actor, FLevelRenderView* View, float DistanceSquared)
{
    Actor->MotionFlags &= ~u32(MF_SkipReducedTick);
    if (!(Actor->MotionFlags & MF_FarDrawAllowed) || View->FlatFrame != 0) return 0;
    if ((Actor->Location - View->Origin).SizeSquared() <= DistanceSquared) return 0;
    Actor->MotionFlags |= MF_SkipReducedTick;
    return 1;
}

s32 AEGameplayObject::IsOutOfGroupRange(FLevelRenderView* View)
{
    return SkipWhenFarFromView(this, View, kFarViewDistanceSquared);
}

s32 AEGameplayObject::AcceptCandidate(AActor* Candidate, u8* IgnoreSpeed, float* MinSpeed, float* BestSpeed)
{
    float Speed = 0.0f;
    if (*IgnoreSpeed == 0)
    {
        Speed = Candidate->Velocity.Size();
        if (Speed < *MinSpeed || Speed < *BestSpeed) return 0;
    }
    if (!Candidate->CheckActorVisibility(this)) return 0;
    *BestSpeed = Speed;
    return 1;
}

u32 AEGameplayObject::execPreloadMeshStates(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    for (const FMeshStateEntry& Entry : MeshStates)
        for (UStaticMesh* Mesh : Entry.Meshes)
            if (Mesh) Mesh->LoadDeferredData();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGameplayObject, PreloadMeshStates, 567)

u32 AEGameplayObject::execPreloadMeshes(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // The drawn mesh and the collision mesh (SetCollisionStaticMesh keeps it
    // as the collision primitive), each when it is a static mesh.
    PreloadStaticMesh(StaticMesh);
    PreloadStaticMesh(CollisionPrimitive);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGameplayObject, PreloadMeshes, 568)

s32 AEAbstractUsableTurretControl::Tick(float DeltaTime, s32 TickType)
{
    const s32 Ticked = AActor::Tick(DeltaTime, TickType);
    if (Base && (Base->KindFlags & kTurretTicksBase) &&
        (Base->TickSlot & kTickStampMask) != (GTickFrameStamp & kTickStampMask))
        TickMountedActor(Base, DeltaTime, TickType);
    if (ControlledObject) TickMountedActor(ControlledObject, DeltaTime, TickType);
    return Ticked;
}
