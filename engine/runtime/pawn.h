// Pawns: the actors a controller drives. ATargetable is the actor kind that
// can be aimed at (and finds walls and ceilings for crawling); APawn adds the
// movement tuning, the reachability and route-search state and 14 slots of
// its own; AScout is the pawn that path building sends along the routes.
//
// Costs: one actor each. Slots declared pure belong to the pawn movement,
// reachability and tick code and are defined there.
#pragma once

#include "core/containers/string.h"
#include "engine/actor/actor.h"

// Forward declarations are enough because the classes below hold these two types only by pointer.
// Code that looks inside a controller, or converts one to another class, needs
// engine/world/controller.h, which is why pawn.cpp includes it.
class AController;
class ANavigationPoint;

// Kind code of pawns.
constexpr s32 KIND_Pawn = 11;

// PawnFlags bits.
enum EPawnFlags : u32
{
    // These single bits combine in APawn::PawnFlags. The values skip 0x8, 0x100 and 0x200; a new
    // flag needs a bit of its own, or a test for one flag would also answer to the other.
    PAWN_SlowWalk = 0x1,
    PAWN_Embedded = 0x2,
    PAWN_StepOverVeto = 0x4,
    PAWN_SpeedReduced = 0x10,
    PAWN_Untargetable = 0x20,
    PAWN_LedgeFall = 0x40,
    PAWN_CanWalk = 0x80,
    PAWN_EyeHeightEveryTick = 0x400,
    PAWN_KeepVelocity = 0x800,
    PAWN_CarriedWhenEmbedded = 0x1000,
};

class ATargetable : public AActor
{
    DECLARE_CLASS(ATargetable, AActor, CLASS_Config, Engine)
public:
    // The count includes inherited slots: 111 means numbers 0 to 110, so the first virtual that
    // APawn adds is slot 111.
    static constexpr s32 VirtualSlotCount = 111;
    ATargetable() {}
    // Script natives FindCeiling (1902) and FindWall (1900) are registered by number.

    u32 TargetFlags; // bit 7: the target-info update traces against the level only
    s32 AimPitchUpLimit;
    s32 AimPitchDownLimit;
    s32 Health; // 0 or less: the target-info update drops the target
    s32 HealthMax;
    float RageValue;
    u8 ScriptBlockT[88]; // script fields only
};

class APawn : public ATargetable
{
    DECLARE_CLASS(APawn, ATargetable, CLASS_Config, Engine)
public:
    // The 111 inherited slots plus 14 new ones, numbered 111 to 124, make 125. Overrides reuse
    // their inherited number. Adding or moving a new virtual shifts those after it, so this count
    // and the trailing numbers must change with it.
    static constexpr s32 VirtualSlotCount = 125;
    APawn() {}

    // An override marked = 0 makes the slot pure again even where a parent has a body. APawn is
    // therefore abstract, and a subclass can be created once every pure slot has an override
    // without = 0.
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override = 0; // 40
    void RaiseBumpEvent(AActor* Other, FName HitBone) override = 0;        // 44
    void SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify,
                 s32 SkipBoneRefresh) override = 0;                                        // 46
    void RaiseAnimEndEvent(s32 Channel) override = 0;                                      // 47
    s32 IsReadyToTick(float DeltaTime) override = 0;                                       // 51
    void PostTick(float DeltaTime) override = 0;                                           // 53
    // Tests the player-kind bit of KindFlags, not PawnFlags, and reduces it to 0 or 1. A pawn
    // without that bit answers 0.
    s32 HasPawnFlag() override { return (KindFlags & KF_PlayerKind) != 0; }                // 54
    void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion) override = 0;                  // 55
    void PerformPhysics(float DeltaTime) override = 0;                                     // 60
    void RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall) override = 0;           // 62
    void HandleLanded(const FVector& HitNormal, AActor* Floor) override = 0;               // 63
    void StepFallingPhysics(s32 Iterations, float DeltaTime) override = 0;                 // 64
    void RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall) override = 0; // 66
    void MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                      FTraceHit& Hit,
                      s32 StopAfterFirstBlock) override = 0; // 67
    void SpareHookC() override {}                            // 72
    // There is no return value to show that nothing was written, so a caller must set its own
    // defaults before the call.
    void GetAimData(const FVector** PointA, const FVector** PointB, const FVector** PointC, float* ValueA,
                    float* ValueB) override // 91: leaves its outputs untouched
    {
        (void)PointA, (void)PointB, (void)PointC, (void)ValueA, (void)ValueB;
    }
    UPrimitive* PassesTraceQuery() override = 0;     // 92
    // Subclasses inherit this answer. AScout does not override it, so the code 11 alone cannot
    // tell a scout from another pawn.
    s32 GetKindCode() override { return KIND_Pawn; } // 109

    // A subclass that does not override this gets the constant 1, whatever the time step.
    virtual s32 TickPawnHook(float DeltaTime) // 111
    {
        (void)DeltaTime;
        return 1;
    }
    virtual s32 CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest) = 0; // 112
    virtual s32 IsNodeRejected(AActor* Node) = 0;                                                      // 113
    // The time step comes first here, while StepFallingPhysics takes the iteration count first.
    // Float and s32 convert into each other silently, so swapped arguments still compile.
    virtual void StepSwimmingPhysics(float DeltaTime, s32 Iterations) = 0;                             // 114
    // The state getters and setters are a stub pair at this level: the setters drop their
    // argument, so SetStateCode(3) followed by GetStateCode() still gives 0. A subclass that keeps
    // state has to override both sides.
    virtual u8 GetStateCode() { return 0; }                                                            // 115
    virtual FName GetStateName() { return FName(); }                                                   // 116
    virtual FName GetSubStateName() { return FName(); }                                                // 117
    virtual void SetStateCode(u8 Code) { (void)Code; }                                                 // 118
    virtual void SetStateName(FName Name) { (void)Name; }                                              // 119
    virtual void UpdateHook() {}                                                                       // 120
    virtual void UpdateRotation(float DeltaTime) = 0;                                                  // 121
    virtual s32 HasSpecialMode() { return 0; }                                                         // 122
    // The base answer is null, so a caller has to test the pointer before using it.
    virtual void* GetCandidateList() { return nullptr; }                                               // 123
    virtual s32 GetShadow() = 0;                                                                       // 124

    // Raw pointer to the driving controller. The link in the other direction is the Pawn member
    // that AController::GetViewTarget reads, so code that changes one side has to keep the other
    // in step.
    AController* Controller;
    // Holds EPawnFlags bits; separate from the inherited KindFlags and TargetFlags, whose bits
    // have other meanings.
    u32 PawnFlags;
    float LastProbeZ;
    s32 FloorSkipLevel;
    float SpeedFactor;
    float MaxSpeedFactor;
    float SmoothedStepTime;
    float ContactRange;
    ANavigationPoint* CurrentNavPoint;
    float WalkTopSpeed;
    float SwimTopSpeed;
    float AccelLimit;
    float JumpSpeed;
    float AirSteering;
    float SlowSpeedFraction;
    float SafeFallSpeed;
    FString StringA;
    u8 ByteA;
    float ViewHeight;
    FVector FloorNormal;
    float PhysicsStartZ;
    UObject* HazardImmunity;
    FString StringB;
    u8 ByteB;
    FVector LastAcceleration;
    float MoveToPointSpeed;
    FVector MoveDestination;
    s32 DesiredYaw;
    float StuckTime;
    FVector StuckCheckLocation;
};

class AScout : public APawn
{
    DECLARE_CLASS(AScout, APawn, CLASS_Config, Engine)
public:
    // Same count as APawn, because the one virtual declared here overrides slot 113 and adds none.
    static constexpr s32 VirtualSlotCount = 125;
    AScout() {}
    // Still pure, so AScout is abstract as well, and the scout's own answer replaces the pawn's in
    // this slot.
    s32 IsNodeRejected(AActor* Node) override = 0; // 113

    u8 ScriptBlockS[16];
};
