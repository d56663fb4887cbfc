// Movers: brush actors that glide between up to 16 key positions and
// rotations (doors, lifts, platforms). The script states drive the moves;
// native code interpolates, snaps to keys and carries based actors.
//
// Costs: one actor each; a move is a few vector operations a tick. Slots
// declared pure belong to the mover code.
#pragma once

#include "engine/runtime/pawn.h"

constexpr s32 MOVER_KEYS = 16;

class AMover : public ATargetable
{
    DECLARE_CLASS(AMover, ATargetable, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    AMover() {}

    void FinishLoad() override = 0;                         // 8
    s32 GetCollisionResponseTo(AActor* Other) override = 0; // 30
    void OnSpawned() override = 0;                          // 33
    void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify,
                 s32 SkipBoneRefresh) override = 0;       // 46
    void PerformPhysics(float DeltaTime) override = 0;    // 60
    FName GetEventNameA() override { return EventNameA; } // 96
    void SetEnabled(s32 On) override = 0;                 // 101
    virtual void SnapToInitialKey() = 0;                  // 111
    virtual void SnapToRestoreKey() = 0;                  // 112

    u8 GlideMode; // 1: smoothed
    u8 TargetKey;
    u8 SourceKey;
    u8 InitialKey; // 255: none
    u8 RestoreKey;
    u8 KeyLinear[MOVER_KEYS];
    FVector KeyOffsets[MOVER_KEYS];
    FRotator KeyRotations[MOVER_KEYS];
    FVector OriginLocation;
    FVector MoveStartLocation;
    FVector AttachOffset;
    FRotator OriginRotation;
    FRotator MoveStartRotation;
    FRotator AttachRotation;
    float MoveAlpha;
    float MoveRate;
    u32 MoverStateFlags; // 0x20: counts in the zone sound factor
    u32 MoverFlags;      // 0x1: enabled
    u32 HostPadding[3];  // keeps subclasses from packing into the tail
};
