// The mover's native half: interpolation toward the target key with its
// smoothing rule, snapping to a key, the base bookkeeping and the switch
// between the enabled and disabled script states.
#include "engine/gameplay/mover.h"

#include "engine/actor/actor_events.h"
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>

namespace
{
// A key number as an index of the 16 key tables.
s32 MoverKeyIndex(s32 Key)
{
    return std::clamp(Key, 0, MOVER_KEYS - 1);
}

// Start + the integer difference to Target scaled by S, truncated toward zero.
s32 InterpolatedAngle(s32 Start, s32 Target, float S)
{
    const s32 Difference = s32(u32(Target) - u32(Start));
    return s32(u32(Start) + u32(s32(float(Difference) * S)));
}
} // namespace

AMover::AMover()
{
    for (FName& Name : MoverNames)
        Name = FName(NAME_None);
}

void AMover::FinishLoad()
{
    AActor::FinishLoad();
    AttachOffset = FVector{-12345.0f, -12345.0f, -12345.0f, 0.0f};
    AttachRotation = FRotator{123, 456, 789};
    if (Brush && Brush->Polys)
    {
        TArray<FPolygon>& Polygons = Brush->Polys->Polygons;
        for (s32 i = 0; i < Polygons.Num(); i++)
            Polygons[i].Link = i;
    }
}

s32 AMover::GetCollisionResponseTo(AActor* Other)
{
    if (Other->KindFlags & KF_BrushTouching) return 0;
    return AActor::GetCollisionResponseTo(Other);
}

void AMover::OnSpawned()
{
    OriginLocation = Location;
    OriginRotation = Rotation;
}

void AMover::SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify, s32 SkipBoneRefresh)
{
    AActor::SetBase(NewBase, FloorNormal, Notify, SkipBoneRefresh);
    AttachOffset = RelativeLocation;
}

void AMover::PerformPhysics(float DeltaTime)
{
    // Mode 7 is the mover's own; the actor's mode-9 root motion is not a
    // mover's. Every other mode steps as an actor's does.
    if (PhysicsMode != PHYS_Interpolating && PhysicsMode != PHYS_RootMotion)
    {
        AActor::PerformPhysics(DeltaTime);
        return;
    }
    if (PhysicsMode == PHYS_Interpolating) UpdateInterpolation(DeltaTime);
    FinishPhysicsStep(DeltaTime);
}

void AMover::UpdateInterpolation(float DeltaTime)
{
    const FVector StartLocation = Location;
    const s32 Key = MoverKeyIndex(TargetKey);
    const FName GetBasePos = FName::FromText("GetBasePos");
    const float TickTime = DeltaTime;
    while ((MotionFlags & MF_Interpolating) && DeltaTime > 0.0f)
    {
        float Alpha = MoveAlpha + DeltaTime * MoveRate;
        if (Alpha > 1.0f)
        {
            DeltaTime = DeltaTime * (Alpha - 1.0f) / (Alpha - MoveAlpha); // the time left past the key
            Alpha = 1.0f;
        }
        else
            DeltaTime = 0.0f;

        float S = Alpha;
        // Clamped as TargetKey is: the table has 16 entries.
        const s32 Source = MoverKeyIndex(SourceKey);
        if (GlideMode == 1 && !(Alpha >= 0.5f ? KeyLinear[Key] : KeyLinear[Source]))
            S = 3.0f * Alpha * Alpha - 2.0f * Alpha * Alpha * Alpha;

        // The script's base position; zero when it has no GetBasePos.
        alignas(16) FVector Base = kZeroVector;
        CallEvent(FindEventFunction(GetBasePos, 0), &Base);
        const FVector Target = Base + KeyOffsets[Key];
        const FVector NewLocation = MoveStartLocation + (Target - MoveStartLocation) * S;
        const FRotator TargetRotation = OriginRotation + KeyRotations[Key];
        const FRotator NewRotation{InterpolatedAngle(MoveStartRotation.Pitch, TargetRotation.Pitch, S),
                                   InterpolatedAngle(MoveStartRotation.Yaw, TargetRotation.Yaw, S),
                                   InterpolatedAngle(MoveStartRotation.Roll, TargetRotation.Roll, S)};

        FTraceHit Hit;
        if (!Level->MoveActor(this, NewLocation - Location, NewRotation, Hit))
            continue; // blocked: alpha kept
        MoveAlpha = Alpha;
        if (Alpha == 1.0f)
        {
            MotionFlags &= ~u32(MF_Interpolating);
            RaiseNamedEvent(this, "KeyFrameReached");
        }
    }
    // A tick of no time moves nothing: zero velocity rather than 0 / 0.
    const FVector Moved = Location - StartLocation;
    Velocity = TickTime > 0.0f ? FVector{Moved.X / TickTime, Moved.Y / TickTime, Moved.Z / TickTime, 0.0f}
                               : kZeroVector;
}

void AMover::SnapToKey(u8& Key)
{
    Key = u8(MoverKeyIndex(Key));
    const bool bRefile = (CollisionFlags & CF_CollideActors) && Level && Level->CollisionStructure;
    if (bRefile) Level->CollisionStructure->RemoveActor(this);
    Location = OriginLocation + KeyOffsets[Key];
    Rotation = OriginRotation + KeyRotations[Key];
    if (bRefile) Level->CollisionStructure->AddActor(this);
}

void AMover::SnapToInitialKey()
{
    if (InitialKey == 255) return;
    SnapToKey(InitialKey);
}

void AMover::SnapToRestoreKey()
{
    SnapToKey(RestoreKey);
}

void AMover::SetEnabled(s32 On)
{
    const bool bEnabled = (MoverFlags & 0x1) != 0;
    if (On && !bEnabled)
        GotoStateAndLabel(FName::FromText("s_Enabled", 1), FName(NAME_None));
    else if (!On && bEnabled)
        GotoStateAndLabel(FName::FromText("s_Disabled", 1), FName(NAME_None));
    SetAITickActive(On);
}
