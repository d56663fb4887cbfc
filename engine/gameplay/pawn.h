// Pawns: the actors a controller drives. ATargetable is the actor kind that
// can be aimed at (and finds walls and ceilings for crawling); APawn adds the
// movement tuning, the reachability and route-search state and 14 slots of
// its own; AScout is the pawn that path building sends along the routes.
//
// Costs: one actor each. The physics entry runs once a tick: walking costs
// one move and one 37-unit floor trace, falling at most eight sub-steps of
// one move each; a reachability test at most 100 simulated steps of four
// traces. Swimming, crawling, the zone update and the rotation update are
// defined beside the other physics steps in the world code.
#pragma once

#include "core/containers/string.h"
#include "engine/actor/actor.h"

class AController;
class ANavigationPoint;
class UESList;

// Kind code of pawns.
constexpr s32 KIND_Pawn = 11;

// PawnFlags bits.
enum EPawnFlags : u32
{
    PAWN_SlowWalk = 0x1,
    PAWN_UsesPawnDamageKind =
        0x1, // the framework's reading of bit 0: projectiles deal their pawn damage kind
    PAWN_Embedded = 0x2,
    PAWN_SkipRotationSmoothing = 0x2, // the framework's reading of bit 1: no rotation smoothing this tick
    PAWN_StepOverVeto = 0x4,
    PAWN_NeverFar = 0x4, // the framework's reading of bit 2: never treated as far from the view
    PAWN_SpeedReduced = 0x10,
    PAWN_Untargetable = 0x20,
    PAWN_TickSuspended = 0x20, // the framework's reading of bit 5: its tick is suspended
    PAWN_LedgeFall = 0x40,
    PAWN_CanWalk = 0x80,
    PAWN_EyeHeightEveryTick = 0x400,
    PAWN_KeepVelocity = 0x800,
    PAWN_CarriedWhenEmbedded = 0x1000,
    PAWN_SurfaceContact = 0x40000,
    PAWN_ProbeSkip = 0x80000,       // with FloorSkipLevel above 10: no floor probe while Z stays
    PAWN_ProbeZRecorded = 0x100000, // LastProbeZ holds a value
};

// Reach flags: what a navigation link demands (its LinkFlags) and what a
// pawn can do (APawn::GetReachFlags). The route search takes a link only
// when all of its flags lie in the pawn's mask.
enum EReachFlags : s32
{
    REACH_Walk = 0x1,
    REACH_FlyTest = 0x2,          // instead of REACH_Walk for a flown test; in no pawn's mask
    REACH_Drop = 0x8,             // the walk leaves the floor on the way
    REACH_SpecialHandling = 0x20, // the controller's CTRL_SpecialHandling
    REACH_Blocked = 0x80,         // a blocked link; in no pawn's mask
    REACH_AnyPawn = 0x100,        // in every pawn's mask
    REACH_Player = 0x200,         // the controller's CTRL_Player
};

class APawn;

// A route search's node evaluator: the score of Point for Pawn, given the
// best score so far; 1.0 or more ends the search at once.
using FNodeEvaluator = float (*)(ANavigationPoint* Point, APawn* Pawn, float BestWeight);
// The default evaluator: 1.0 for a point with the search's goal mark, else 0.
float GoalMarkEvaluator(ANavigationPoint* Point, APawn* Pawn, float BestWeight);

class ATargetable : public AActor
{
    DECLARE_CLASS(ATargetable, AActor, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ATargetable() {}
    // A clingable ceiling above (1902) or wall ahead of (1900) a point: the
    // out actor is None first, then the crawl probes fill the normal, the
    // actor and the hit point; false when there is none. By number only.
    DECLARE_NATIVE(FindCeiling)
    DECLARE_NATIVE(FindWall)

    u32 TargetFlags; // bit 7: the target-info update traces against the level only
    s32 AimPitchUpLimit;
    s32 AimPitchDownLimit;
    s32 Health; // 0 or less: the target-info update drops the target
    s32 HealthMax;
    float RageValue;
    // The aim cylinder of the classes with the actor flag bHasAimCylinder
    // (aim assist uses it instead of the collision cylinder).
    float AimRadius;
    float AimHalfHeight;
    // With bOverlayOwnerCheck (KindFlags bit 10): the pawn for whom the aim
    // overlay does not mark the target hostile.
    APawn* OverlayOwner;
    u8 ScriptBlockT[72]; // script fields only
};

class APawn : public ATargetable
{
    DECLARE_CLASS(APawn, ATargetable, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 125;
    APawn() {}

    // Trace filter with Source given (40) or taken from the current query
    // (92): pawn-specific refusals, then the actor's filter.
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override; // 40
    // NotifyBump on the controller; Bump on the pawn unless it answered true.
    void RaiseBumpEvent(AActor* Other, FName HitBone) override; // 44
    // Records the floor normal, then the actor's base change.
    void SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify,
                 s32 SkipBoneRefresh) override; // 46
    // To the controller when it probes AnimEnd, else to the pawn.
    void RaiseAnimEndEvent(s32 Channel) override; // 47
    // Ready only once the owner and the controller have ticked this frame.
    s32 IsReadyToTick(float DeltaTime) override;                            // 51
    void PostTick(float DeltaTime) override;                                // 53
    s32 HasPawnFlag() override { return (KindFlags & KF_PlayerKind) != 0; } // 54
    // The zone and volume at the pawn's location: the per-zone lists, the
    // zone events and, unlike the actor's, PawnEnteredVolume before
    // PawnLeavingVolume and NotifyPhysicsVolumeChange on the controller.
    // TestOnly changes silently; ForceRefresh forgets the zone first.
    void UpdateZoneAndVolume(s32 TestOnly, s32 ForceRefresh) override; // 55
    // The physics entry: FellOutOfWorld outside the level, else the mode's
    // step, the move timer, the smoothed step time and one pending touch.
    void PerformPhysics(float DeltaTime) override; // 60
    // HitWall routed through the controller: no event for pawn walls, a
    // push along the normal instead of events without acceleration, the
    // controller's MinHitWall filter and its wall adjustment.
    void RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall) override; // 62
    // Landing with no time left to spend (see LandOnFloor).
    void HandleLanded(const FVector& HitNormal, AActor* Floor) override; // 63
    // Falling under the volume's gravity in sub-steps of at most 0.05 s, at
    // most eight per tick counting Iterations.
    void StepFallingPhysics(s32 Iterations, float DeltaTime) override;                 // 64
    void RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall) override; // 66
    // The step-up-and-slide move of a blocked move: up ramps, over walls
    // lower than 35 units, along the rest; StopAfterFirstBlock never slides.
    void MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                      FTraceHit& Hit,
                      s32 StopAfterFirstBlock) override; // 67
    void SpareHookC() override {}                        // 72
    void GetAimData(const FVector** PointA, const FVector** PointB, const FVector** PointC, float* ValueA,
                    float* ValueB) override // 91: leaves its outputs untouched
    {
        (void)PointA, (void)PointB, (void)PointC, (void)ValueA, (void)ValueB;
    }
    UPrimitive* PassesTraceQuery() override;         // 92
    s32 GetKindCode() override { return KIND_Pawn; } // 109

    virtual s32 TickPawnHook(float DeltaTime) // 111
    {
        (void)DeltaTime;
        return 1;
    }
    // Walks the pawn toward Dest in simulated steps (at most 100, 40 for a
    // pawn with the pawn flag) and puts it back: ReachFlags plus the reach
    // flags found (REACH_Walk or REACH_FlyTest, REACH_Drop), 0 when the walk
    // fails.
    virtual s32 CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest); // 112
    // True when Node touches a hazard volume that hurts this pawn.
    virtual s32 IsNodeRejected(AActor* Node); // 113
    // Swimming (mode 3): the velocity update against half the volume's fluid
    // friction without gravity, low walls stepped over, others slid along;
    // a pawn outside the level is destroyed (kept, unmoved, for CTRL_Player).
    virtual void StepSwimmingPhysics(float DeltaTime, s32 Iterations); // 114
    virtual u8 GetStateCode() { return 0; }                            // 115
    virtual FName GetStateName() { return FName(); }                   // 116
    virtual FName GetSubStateName() { return FName(); }                // 117
    virtual void SetStateCode(u8 Code) { (void)Code; }                 // 118
    virtual void SetStateName(FName Name) { (void)Name; }              // 119
    virtual void UpdateHook() {}                                       // 120
    // Yaw and pitch toward DesiredRotation at RotationRate (the controller's
    // view kept in step) and roll into turns by the sideways acceleration
    // since OldVelocity, up to RotationRate.Roll.
    virtual void UpdateRotation(const FVector& OldVelocity, float DeltaTime); // 121
    virtual s32 HasSpecialMode() { return 0; }                                // 122
    // The route search's candidate points: a list whose nodes hold
    // navigation points (the AI pawn's group points); none here.
    virtual UESList* GetCandidateList() { return nullptr; } // 123
    // The pawn's blob shadow: the script's GetShadow() answer, null when
    // the script has none.
    virtual AActor* GetShadow(); // 124

    // --- Physics.
    // The current mode's step; nothing for less than 0.0003 s.
    void StartNewPhysics(float DeltaTime, s32 Iterations);
    // Walking (mode 1): velocity from acceleration, the move, the floor
    // probe and its corrections, sliding, and falling off or stopping at
    // ledges.
    void StepWalkingPhysics(float DeltaTime, s32 Iterations);
    // Direct velocity (mode 10): moves by Acceleration x DeltaTime; the
    // controller's CTRL_DestOptionA slides and snaps to the ground (up to 30
    // units), B stops sliding after the first block, C forces the move;
    // without A, NotifyLanded or NotifyHitWall tell the controller what it hit.
    void StepDirectVelocityPhysics(float DeltaTime);
    // Wall (mode 13) and ceiling (mode 14) crawling: the velocity steered in
    // the plane of FloorNormal, the move cut into pieces that each probe the
    // surface again and keep the pawn at a fixed distance from it; a piece
    // without a clingable surface is skipped and clears PAWN_SurfaceContact.
    // Nothing moves without a controller or with a zero FloorNormal.
    void StepWallCrawl(float DeltaTime);
    void StepCeilingCrawl(float DeltaTime);
    // A pawn that collides with the world but lies in no zone has left the
    // level: destroyed unless a player controls it; true in both cases (the
    // physics step stops).
    bool LeftTheLevel();
    // Mode 3's move by Delta: a low wall (normal nearly level while the
    // velocity runs mostly across gravity) is stepped over, others raise
    // HitWall and are slid along; the velocity then becomes the distance
    // moved over DeltaTime unless the pawn was placed directly or keeps it.
    void MoveFreely(const FVector& Delta, float DeltaTime);
    // The landing handler: the landing probe (or a nudge to a free spot
    // instead), Landed through the controller, walking (mode 0 for a dead
    // pawn), then the remaining time in the new mode.
    void LandOnFloor(const FVector& HitNormal, AActor* HitActor, float RemainingTime, s32 Iterations);
    // Velocity toward the acceleration direction with friction, braking in
    // 0.03 s sub-steps without acceleration, capped at MaxSpeed (times
    // SpeedFactor unless the pawn flag is set).
    void UpdateVelocity(const FVector& AccelDir, s32 bFluid, s32 bBrake, float DeltaTime, float MaxSpeed,
                        float Friction);
    // Velocity after one step of Acceleration (gravity included) against
    // the fluid friction acting on the pawn.
    FVector CalcVelocityStep(const FVector& InVelocity, const FVector& InAcceleration, float DeltaTime);
    s32 IsPawnFlagSet() const { return (KindFlags & KF_PlayerKind) != 0; }
    // The collision cylinder as a box extent: (radius, radius, half height).
    FVector CylinderExtent() const { return {CollisionRadius, CollisionRadius, CollisionHeight, 0.0f}; }

    // --- Path helpers.
    // The controller's move timer for a move of Distance at the mode's speed.
    void SetMoveTimeLimit(float Distance);
    // DesiredRotation toward FocalPoint (level in walking unless chasing a pawn).
    void RotateToward(const FVector& FocalPoint);
    // Reach flags of slot 112 for Point within 1600 units horizontally, seen
    // from the eyes and with a floor under it; 0 when unreachable.
    s32 TestPointReachable(const FVector& Point, s32 SkipSightCheck, s32 SkipFloorProbe, s32 FlyTest);
    s32 CheckPointReachability(const FVector& Dest, AActor* Goal, s32 FlyTest);

    // --- Reachability (each test moves the pawn and puts it back).
    // Whether Offset (destination minus location) counts as arrived at Goal
    // (may be null): by radius, by the height limits of each side, and
    // between one and two limits by the slope of the floor.
    s32 HasReachedPoint(const FVector& Offset, AActor* Goal);
    // 1 or the reach flags of the walk when the pawn reaches Goal within
    // 1600 units; 0 otherwise.
    s32 CanReachActor(AActor* Goal, s32 NoSightCheck, s32 NoAnchorShortcut, s32 FlyTest);
    // One simulated walking step (the pawn really moves): 0 stuck, 1 moved,
    // 2 a ledge ahead, 3 a push-through obstacle, 5 touched Goal.
    s32 WalkStepTest(const FVector& Delta, FTraceHit& Hit, AActor* Goal, float MinMove);
    // Simulates a fall with InVelocity in 0.1 s steps (at most 36); true
    // when it came to rest somewhere else. Unless KeepFinalLocation the
    // pawn is put back.
    s32 PredictLanding(const FVector& InVelocity, s32 KeepFinalLocation);

    // --- Controller movement.
    // One steering step toward Dest (Goal may be null): the acceleration
    // toward it, braking near it; true when the move is over.
    s32 SteerToward(const FVector& Dest, AActor* Goal);
    // A detour point beside a wall that blocks the way to the controller's
    // Destination, handed to the controller (SetDetourPoint); false for none.
    s32 PickWallAdjust();
    // The swimming variant, which also tries up and down.
    s32 PickWallAdjust3D();
    // One simulated step (the pawn really moves): 0 stopped, 1 moved at
    // least Threshold, 5 touched GoalActor.
    s32 StepUpMoveTest(const FVector& Delta, FTraceHit& Hit, AActor* GoalActor, float Threshold);
    // Take-off velocity of a jump to Dest; always finite.
    FVector ComputeJumpVelocity(const FVector& Dest, float XYSpeed, float BaseZ);
    // Whether the pawn stands at its CurrentNavPoint (open and static).
    s32 CanReachCurrentNavPoint();
    // The path weight from Start to Goal over the level's points; 0 for none.
    s32 GetPathDistance(ANavigationPoint* Start, ANavigationPoint* Goal);
    // 0x100, plus can-walk (1), the controller's special handling (0x20) and
    // player (0x200) bits; a pawn without a controller has only its own.
    s32 GetReachFlags();
    // Every navigation point of the level back to an unsearched state with
    // its entry cost (SpecialCost from script where the point asks for it).
    void ResetPathSearch();
    // One point back to an unsearched state, as ResetPathSearch does.
    void ResetPathNode(ANavigationPoint* Nav);

    // --- Route search over the navigation points.
    // Picks the anchor and the end node near Dest (or Goal), searches
    // between them (or for the best point by Evaluator) and hands the route
    // to the controller: the best score, the straight distance when the goal
    // is next to the anchor, or 0 for no route.
    float FindRoute(AActor* Goal, const FVector& Dest, FNodeEvaluator Evaluator, s32 ClearPaths,
                    float Weight);
    // The controller natives' entry to FindRoute.
    float SearchPath(AActor* Goal, const FVector& Dest, FNodeEvaluator Evaluator, float MaxWeight,
                     s32 ClearPaths)
    {
        return FindRoute(Goal, Dest, Evaluator, ClearPaths, MaxWeight);
    }
    // Best-first search from Start over the links ReachMask and the pawn's
    // size allow, the open list threaded through the points; the point that
    // scored best above Weight (Weight then holds its score), or null.
    ANavigationPoint* BestPathSearch(FNodeEvaluator Evaluator, ANavigationPoint* Start, s32 ReachMask,
                                     float& Weight);
    // Fades the blend alpha of channels [FirstChannel, EndChannel) toward
    // 0; once all are 0, stops them at frame 0.
    void FadeOutAnimChannels(s32 FirstChannel, s32 EndChannel, float DeltaTime);

    AController* Controller;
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
    u8 Visibility; // 128: the normal sight range; SeePawn scales its range by Visibility / 128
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
    // The script handle (see SoundHandle) of the pawn's current voice sound,
    // 0 for none; script keeps it, the sound natives stop it.
    u32 VoiceHandle;
    // The volume whose fog a view of this pawn takes (in place of its
    // physics volume).
    APhysicsVolume* ViewVolume;
    FVector StuckCheckLocation;
    float SoundSpeedFactor;
    float MoveSpeedScale; // the framework's alert levels set it
    // Where and how the framework's placement choices put the pawn.
    FVector PlacementStart;
    FVector PlacementTarget;
    FRotator PlacementStartRotation;
    FRotator PlacementTargetRotation;
    s32 PrevYaw;       // framework: the yaw its turn animations last saw
    s32 TickCount;     // framework: full ticks run
    float EffectTimer; // framework: a projectile's hit effect on the pawn, seconds
    s32 Team;          // the pawn's side
    AActor* MountedOn; // what the pawn rides (with the actor flag bMounted)
    // game: the facing the chase camera compares the view with; only script
    // sets it.
    FRotator ReferenceFacing;
    u32 PawnHostPadding[1]; // ends the record on its alignment, so subclasses start after it
};

class AScout : public APawn
{
    DECLARE_CLASS(AScout, APawn, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 125;
    AScout() {}
    s32 IsNodeRejected(AActor* Node) override // 113: path building rejects nothing
    {
        (void)Node;
        return 0;
    }

    float MaxLandingSpeed; // the fastest landing PredictLanding saw (positive down)
    u8 ScriptBlockS[12];
};
