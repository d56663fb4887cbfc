// Movers: brush actors that glide between up to 16 key positions and
// rotations (doors, lifts, platforms). The script states drive the moves;
// native code interpolates, snaps to keys and carries based actors.
//
// Costs: one actor each; a move is a few vector operations, one script
// event (GetBasePos) and one level move a tick, more only when a key is
// reached and the KeyFrameReached handler starts the next move at once.
#pragma once

#include "engine/gameplay/pawn.h"

constexpr s32 MOVER_KEYS = 16;

class AMover : public ATargetable
{
    DECLARE_CLASS(AMover, ATargetable, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    AMover();

    // Load: the attach markers reset and each brush polygon linked to itself.
    void FinishLoad() override;                         // 8
    s32 GetCollisionResponseTo(AActor* Other) override; // 30: never brush-touching actors
    void OnSpawned() override;                          // 33: the keys' origin
    void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify,
                 s32 SkipBoneRefresh) override; // 46: then AttachOffset
    // The actor's modes 2, 5 and 8, mode 7 interpolation; mode 9 moves nothing.
    void PerformPhysics(float DeltaTime) override;        // 60
    FName GetEventNameA() override { return EventNameA; } // 96
    // To the script state "s_Enabled" or "s_Disabled" when the enabled bit
    // differs from On, then the actor's AI tick switch.
    void SetEnabled(s32 On) override; // 101
    // Places the mover at its initial key (none when 255) or restore key.
    virtual void SnapToInitialKey(); // 111
    virtual void SnapToRestoreKey(); // 112

    // The mode-7 step toward TargetKey: smoothed alpha, position from the
    // script's base position, KeyFrameReached at alpha 1 with the rest of
    // the time spent on the move its handler starts; Velocity from the step.
    void UpdateInterpolation(float DeltaTime);

    u8 GlideMode; // 1: smoothed
    u8 TargetKey;
    u8 SourceKey;
    u8 InitialKey; // 255: none
    u8 RestoreKey;
    FName MoverNames[3];       // script names, None at construction
    u8 KeyLinear[MOVER_KEYS];  // non-zero: the half of a smoothed move nearer this key is linear
    TArray<u8> MoverArrays[5]; // script arrays, released with the mover
    FVector KeyOffsets[MOVER_KEYS];
    FRotator KeyRotations[MOVER_KEYS];
    FVector OriginLocation;
    FVector MoveStartLocation;
    FVector AttachOffset; // base-relative location after the last base change
    FRotator OriginRotation;
    FRotator MoveStartRotation;
    FRotator AttachRotation;
    float MoveAlpha;
    float MoveRate;
    u32 MoverStateFlags; // 0x20: counts in the zone sound factor
    u32 MoverFlags;      // 0x1: enabled
    u32 HostPadding[3];  // keeps subclasses from packing into the tail

private:
    // Clamps Key to 0..15 in place and puts the mover at that key of its
    // origin, taken out of the collision structure around the change.
    void SnapToKey(u8& Key);
};
