// The framework AI's native classes: the goal factory and the goals, the AI
// controller, the patrol and navigation points, the group and zone AI,
// patterns and their sub-actions, strategies and their factory, and the AI
// properties. This header gives their companions (class objects, in-place
// construction, destructors, casts), the one-line virtual operations and the
// goal-type table's copy and destroy; their fields and natives come with the
// code that uses them. Nothing here allocates but the type-table copy.
#pragma once

#include "engine/runtime/navigation.h"
#include "engine/runtime/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"

class UEGoal;
class UEGoalMain;

// Frees goals whose count reached 0 and publishes the goal-type table (29
// types, each of the native types with the seventeen shared parameters) to
// script through the factory base's type queries. The table is filled once,
// by the first query of any goal factory.
class UEGoalFactory : public UIFactory
{
    DECLARE_CLASS(UEGoalFactory, UIFactory, CLASS_Transient, Tarsis)
public:
    UEGoalFactory() {}

    // GGoalTypeTable, filled on first use.
    void DescribeTypes(FFactoryTypeTable*& Table) override { Table = DescribeGoalTypes(); } // 29
    static FFactoryTypeTable* DescribeGoalTypes();

    // The Owner's shared goal (its script field "SharedGoal"), or null.
    UEGoal* GetSharedGoal() const;
    // Unless Goal is the shared goal: the goal's Release.
    void ReleaseGoal(UEGoal* Goal);
    // Unless Goal is the shared goal: onto the object system's kill list
    // (destroyed at the next garbage step), one live goal fewer.
    void FreeGoal(UEGoal* Goal);

    DECLARE_NATIVE(ReleaseGoal) // 575
    DECLARE_NATIVE(FreeGoal)    // 574
    DECLARE_NATIVE(PassType)    // 573
    DECLARE_NATIVE(PassGoal)    // 572

    UObject* Owner;    // holds the shared goal; its class is script's
    s32 LiveGoalCount; // goals handed out and not yet freed
    u32 HostPadding;   // keeps subclasses from packing into the tail

    // Empties every record's parameter strings, parameter records and name,
    // then the table; frees the table object itself when bFree is set.
    static void DestroyTypeTable(FFactoryTypeTable* Table, bool bFree);
    // Makes To a deep copy of From (nothing when they are one table);
    // answers To.
    static FFactoryTypeTable* CopyTypeTable(FFactoryTypeTable* To, const FFactoryTypeTable* From);
};

// One timed memory of the AI controller: what it remembers and when that
// expires (level time).
struct FAIMemoryRecord
{
    UObject* Reference;
    float ExpiryTime;
};

// AEAIController::AIFlags bits native code uses (the goal executors use more).
// One word, one bit per number: a bit keeps every role the movement, the
// perception and the natives give it.
enum EAIFlags : u32
{
    AIF_Blocked = 0x1,           // the member may not be given strategy actions
    AIF_MovementSuspended = 0x2, // the actor approach stops the pawn
    // The wait at a patrol point ends by moving on (the point keeps this
    // controller as its waiting one).
    AIF_AdvancePatrol = 0x4,
    AIF_NoPerception = 0x8, // no perception pass; such a blocker is never avoided
    // Native 532 found no free side: the move steps accelerate along the
    // velocity; cleared each tick.
    AIF_AccelerateAlongVelocity = 0x20,
    AIF_DelayAttack = 0x10,   // script's; the attack goal clears it at a firing point
    AIF_RouteFailed = 0x40,   // the route follower found no route
    AIF_SideStepFirst = 0x80, // the last side step took the first side
    // The sight test skips its cone and elevation checks; player blockers are
    // avoided; an aimed shot clears the aim direction.
    AIF_EnemyVisible = 0x100,
    // The single-player perception's peek from cover this turn (flips at
    // NextPeekTime): the same bit as AIF_DelayAttack, which only script reads,
    // so the attack goal's clearing of it also ends a peek.
    AIF_PeekFromCover = AIF_DelayAttack,
    AIF_FrameAction =
        0x400, // an actor was perceived, or the facing had no direction, this frame; cleared each tick
    AIF_FireDisabled = 0x800, // no fire decision is taken
    AIF_FaceTravelDirectly =
        0x2000, // the facing follows the travel direction at once; set while the personality channel plays
    // Keep the upper-body aim channel; while a personality animation plays
    // (the controller speaks), fade it out.
    AIF_UpperBodyAim = 0x4000,
    AIF_MayFire = 0x8000,          // the pace lets the next shot go
    AIF_ReplanRoute = 0x10000,     // the route follower must search a new route
    AIF_LatentCleared = 0x20000,   // cleared by the latent move native; set once native 330 only turns
    AIF_Overshooting = 0x80000,    // the next frame would carry the pawn past its aim
    AIF_SteppingRight = 0x100000,  // the last side step went to the right
    AIF_SteppingLeft = 0x200000,   // the last side step went to the left
    AIF_FireSuppressed = 0x400000, // cleared by every approach frame
    AIF_MovedByLatent = 0x40000,   // the current point move was started by the latent move
    // An order bit the group clears when it changes strategy: a roll away from
    // DodgeFromLocation is asked for.
    AIF_OrderB = 1u << 25,
    AIF_GrenadeAlert = AIF_OrderB, // the group's grenade alert marks it (GrenadeAlertLocation)
    AIF_FiringTurn = 1u << 26,    // this member holds the group's firing turn
    AIF_ReleasePlayer = 0x800000, // script's: the stun goal lets the held player go
};
// The goal executors read AIF_Overshooting as their approach slowdown and
// AIF_FireSuppressed as their fire request; goals clear both as they start
// (and the request as the attack goals end).
// Navigation flags the approach reads: a point whose arrival the pawn
// remembers, and a route point that may be cut to.
constexpr u32 NAV_ReachRemembered = 0x8000;
constexpr u32 NAV_Cuttable = 0x2000000;
// The attack goals' reading of navigation flags: a point to fire from (the
// bit of NAV_ReachRemembered) and a point suspended for the AI.
constexpr u32 NAV_FiringPoint = 0x8000;
constexpr u32 NAV_PointSuspended = 0x20000;
// KindFlags bit 25: an actor the route follower never cuts a corner to.
constexpr u32 KF_NoCornerCut = 0x2000000;
// Navigation-point reservation bits: taken by a controller (TakeNavPoint),
// assigned by a strategy.
constexpr u32 NAVRES_Taken = 0x4;
constexpr u32 NAVRES_Assigned = 0x10000;
// Navigation-point flags of cover points: usable as cover (either bit for
// the attack from cover, the second for the cover-destination search), and
// switched off.
constexpr u32 NAVCOVER_Usable = 0x4000;
constexpr u32 NAVCOVER_Destination = 0x8000;
constexpr u32 NAVCOVER_Disabled = 0x20000;

// Fire control: the framework AI's readings of pawn and actor flag bits.
// PawnFlags bit 6 on the shooter: its second hand fires next; bit 9 on a
// target pawn: no AI controller shoots at it.
constexpr u32 PAWN_DualFireToggle = 0x40;
constexpr u32 PAWN_NotShotAt = 0x200;
// KindFlags bit 21: a target the shot keeps as AimTargetActor; bit 24: a
// non-pawn actor that does not block the line of fire.
constexpr u32 KF_AimTarget = 0x200000;
constexpr u32 KF_FireTransparent = 0x1000000;
// A cover point's RuntimeFlags: bit 15 marks a shooting position, bit 17 a
// point blocked for its TimerInterval seconds (the level tick's timer wait
// list, ALevelInfo::TimerWaitList, counts them down and unblocks it).
constexpr u32 COVER_ShootingPosition = 0x8000;
constexpr u32 COVER_Blocked = 0x20000;
// UEPatrolInfo::PatrolFlags bits: a rendezvous is reported to the
// controller's group instead; the focus stays on the look target during a
// wait without becoming the controller's FocusPoint.
constexpr u32 PATROL_MeetAtGroup = 0x4;
constexpr u32 PATROL_KeepFocusWhileWaiting = 0x8;

// AEAIController::AIFlags2 bit 1: state changes to another state are refused.
constexpr u32 AIF2_StateLocked = 0x2;
// AIFlags2 bit 0: FollowClosely tries the spot straight behind its target first.
constexpr u32 AIF2_PreferBehind = 0x1;
// AController::ControllerFlags bits of the last perception pass.
constexpr u32 CTRL_PlayerSeen = 1u << 17;
constexpr u32 CTRL_CompanionSeen = 1u << 18;

// What the turret goal reads of a turret: its flag word (bits 0 and 1: not
// usable) and the controller that uses it.
struct FTurretState
{
    u32 Flags;
    class AController* Controller;
};
constexpr u32 TURRET_Unusable = 0x3;
// The game package installs its turrets' reading before main (a program
// without it, and an actor that is no such turret, answer usable and used
// by no controller).
extern void (*GReadTurretState)(AActor* Turret, FTurretState& Out);

// The pawn that Actor is (KF_Pawn), or null for another actor or none.
APawn* AsPawn(AActor* Actor);
// The forward axis of Rotation.
FVector appRotatorForward(const FRotator& Rotation);
// The pawn's "GetMoveSpeed" answer for the move kind (0 without one).
float AskMoveSpeed(class AEPawn* Pawn, u8 Kind);

// The latent action number of the latent point move (native 526 starts it).
constexpr s32 LATENT_AIPointMove = 330;

// Whether State differs from Object's current state (None outside any
// state): what a state lock refuses.
bool appIsOtherState(UObject* Object, FName State);

class AEDynamicNavPoint;
class AEGoalList;
class AEGroupAI;
class AEPattern;
class AEPawn;
class AEPlayerController;
class ATarsisGameInfo;
struct FGroupTurretReservation;

// The controller of every non-player character: the fields its goal
// executors, perception and group share, the natives script moves it with
// (point and route moves, the latent point move, side steps, dropping to the
// floor, navigation points), a state lock, and the yaw difference the
// executors turn by. The per-frame tick and the goal runner, the movement
// and fire steps come with their own code; a native costs at most two
// spot tests or one trace.
class AEAIController : public AAIController
{
    DECLARE_CLASS(AEAIController, AAIController, 0, Tarsis)
public:
    // Every name of the actor and the controller is None.
    AEAIController();

    void DestroyObject() override { AActor::DestroyObject(); } // 9
    // Ignored while bStateLocked is set and State is another state.
    s32 GotoStateAndLabel(FName State, FName Label) override; // 28
    s32 GetTickWeight() override { return 1; }                // 29
    // Hands Value and the pawn to the pawn's weapon (its slot 112) when the
    // controller has a pawn that holds one.
    void ControllerHookB(s32 Value) override { ForwardToWeapon(Value); } // 112
    void ForwardToWeapon(s32 Value);
    // The AI tick (controller_tick.cpp): the per-frame clears, the state
    // code, the enemy registration, the staggered perception pass (TickType
    // 2 only), the aim, the turn animations and the memory and pattern
    // upkeep. Kind 1 stops after the clears. Always 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    // --- Operations of this class.
    // A pawn that exists and has no health left.
    static bool IsPawnDead(APawn* Pawn);
    // Both yaws back reduced to signed 16 bits; A's minus B's, reduced alike.
    static s32 YawDifference(FRotator& A, FRotator& B);
    // Unless Actor is missing or a dead pawn: AIF_FrameAction, and the fire
    // decision for it.
    // In the single-player program, unless bNoCoverAttack (the
    // move-while-attacking goal), the side to attack from cover first
    // (ChooseDodgeSpot), told to script by AttackFromCover and handed on as
    // SecondValue.
    void OnPerceiveActor(AActor* Actor, s32 Value, s32 SecondValue, s32 bNoCoverAttack = 0);
    // Whether and from which side to attack Actor from the held cover point
    // (CurrentNavPoint): 0 not, else FindFreeSpotAroundDirection's side (for
    // a pawn that attacks over its cover: 1 the space ahead is free, 2 not).
    // Only while the pawn stands facing its focus within 50 units of the
    // point; the peek bit flips at NextPeekTime (cover_perception.cpp).
    u8 ChooseDodgeSpot(AActor* Actor);
    // The sight test of the level's designated target (single-player
    // program): -1 when Actor is not it for this pawn (the ordinary test
    // decides), else 1 seen or 0 not, by the view cone from Eye along View
    // alone: no trace, no count (cover_perception.cpp).
    s32 SeeDesignatedTarget(AActor* Actor, const FVector& Eye, const FVector& View);
    // Takes the first free side away from Actor (preferring the side of
    // AIF_SideStepFirst), or walks 100 units ahead when the route's next
    // node has no room for the pawn.
    void StepAside(AActor* Actor);
    // Places the pawn on a floor at most 50 units below it.
    void DropToFloor();
    // Starts the latent point move toward Point.
    void StartLatentMove(const FVector& Point);

    // --- The point move (point_move.cpp), the route and navigation-point
    // support (controller_support.cpp), the perception and aim steps
    // (controller_tick.cpp) and the fire step (fire_control.cpp).
    // Turns the pawn on the spot when it may not start moving, loops Anim
    // while turning toward Point when one is named (only loops it at alert
    // level 9), else one steering step toward Point at alert level MoveKind.
    // FocusPoint, when non-zero, replaces Point except for the latent move
    // (bFromLatent); while the latent move runs other calls change nothing.
    void MoveToDestination(const FVector& Point, u8 MoveKind, FName Anim, s32 AnimArg, s32 bFromLatent);
    u8 FollowRouteStep(const FVector& Point, u8 MoveKind, AActor* Destination, s32 bFlagA, s32 bFlagB,
                       s32 bFlagC);
    u8 FollowRouteToActor(AActor* Point, u8 MoveKind, s32 Flag);
    // Restores the penalised points, then empties the route (at most its 16
    // entries, up to the first empty one).
    void ClearRoute();
    // Releases the held points, then takes Point (NAVRES_Taken).
    void TakeNavPoint(ANavigationPoint* Point);
    // Clears the taken bit of CurrentNavPoint and the assigned bit of
    // AssignedNavPoint, and forgets both.
    void ReleaseNavPoints();
    // Makes the first four route points 500 dearer for the next route
    // searches (the points other controllers then avoid); a dead pawn or
    // AIF_NoPerception penalises nothing.
    void PenaliseRoutePoints();
    // Takes the penalties back.
    void RestoreRoutePoints();
    // Forgets the detour and shortcut points and the last destination.
    void ResetPathState();
    // A navigation point of the level (not Excluded) closer than Radius to
    // Point, drawn with the engine's random numbers; null when none.
    ANavigationPoint* PickRandomNavPointNear(const FVector& Point, float Radius, AActor* Excluded);
    // One run step toward Point led back along Direction by Lead x the
    // pawn's speed: 1 once within Arrival of Point (the pawn untouched),
    // else 0 with the pawn turned, blended and accelerated at alert level 3.
    s32 RunTowardPoint(const FVector& Point, const FVector& Direction, float Lead, float Arrival);
    // One steering step of the pawn (its AIPawn must be set) along Heading
    // at its alert level, turning toward Rotation: the turn record, the
    // blend, the turn event, the acceleration and the ground speed.
    void SteerAlong(const FVector& Heading, FRotator Rotation);
    // Gives a blocker the pawn passed through its actor blocking back once
    // the pawn is clear of it (2.53 collision radii).
    void RestorePassedActorCollision();
    // Loops the pawn's default idle animation when the pawn allows idles.
    void LoopIdleAnim();
    // --- The companion goals (goals_companion.cpp).
    // One direct steering step toward Point (no route), deflected past a
    // pawn in the way unless bNoAvoidance; 1 once within Arrival of Point
    // (the pawn untouched). Within 100 units the pawn's alert level drops
    // to 2 unless bKeepAlert.
    s32 MoveAroundTarget(const FVector& Point, s32 bNoAvoidance, s32 bKeepAlert, float Arrival);
    // Places the pawn at Spot (fit and encroachment checked); 1 placed.
    s32 PlacePawnAt(const FVector& Spot);
    s32 ExecGoalRobixWait(UEGoalMain* Goal);        // 14
    s32 ExecGoalMoveToTarget(UEGoalMain* Goal);     // 15
    s32 ExecGoalTeleportToTarget(UEGoalMain* Goal); // 16
    s32 ExecGoalGoToHands(UEGoalMain* Goal);        // 21
    s32 ExecGoalGoBehind(UEGoalMain* Goal);         // 22
    s32 ExecGoalGoInFront(UEGoalMain* Goal);        // 23
    s32 ExecGoalGoAbove(UEGoalMain* Goal);          // 24
    s32 ExecGoalJumpToWall(UEGoalMain* Goal);       // 25
    // Whether no other member of GroupAI holds the firing turn.
    bool IsFiringTurnFree();
    // Whether the pawn stands more than 90 degrees off FollowedPawn's
    // forward axis (seen flat).
    bool IsBehindFollowedPawn();
    // The first point of a route toward Point (toward Goal when it is a
    // navigation point standing there), or null.
    AActor* StartMoveToward(const FVector& Point, AActor* Goal);
    // Native 531 (controller_tick.cpp): with bForce, the last seen time and
    // place; else the visibility flag, the first and last sighting and the
    // player's place, which a lost player's keeps following for the pawn's
    // memory duration.
    void UpdateLastKnownPlayerLocation(AActor* Actor, s32 bVisible, s32 bForce);
    void ScriptedMoveStep(u32 (&MoveData)[4]);
    void MoveRequestStep();
    // One walk step toward WalkDestination: the walk when the turn is within
    // the pawn's limit, else only the desired rotation; walking physics and
    // the waiting blend.
    void WalkTowardDestination();
    // Aims the pawn's upper body: the bone aim at Target's aim point from
    // the right shoulder (state "s_alert" with an animation set), else along
    // AimDirection within 70 degrees (controller_tick.cpp).
    void UpdateAim();
    // The perception pass of the tick (controller_tick.cpp): the player and
    // the companion seen or not, the group told of a new sighting.
    void PerceivePlayer(AEPlayerController* Player, float DeltaTime);
    // The sight test, cheapest checks first: range, then (unless
    // AIF_EnemyVisible) facing, view cone and elevation, one trace last.
    bool CanSeeActor(AActor* Actor);
    using AActor::CanSeeActor;
    // Whether the sphere of Radius at Target reaches into the cone of
    // HalfAngle degrees about Direction from Eye.
    static bool InViewCone(const FVector& Eye, const FVector& Direction, const FVector& Target,
                           float HalfAngle, float Radius);
    // The Target aimed at becomes Actor (TargetLocation its location, half a
    // crouching player lower); answers whether the last perception pass saw
    // the player.
    bool SetTarget(AActor* Actor);
    // One steering step toward MoveDestination at MoveKind (steering.cpp).
    void MoveStepToDestination();

    // --- Facing and move steps (steering.cpp). They run every frame for every
    // moving pawn and allocate nothing; only an on-screen pawn whose heading
    // bends traces (once).
    // The rotation to face while moving along MoveDirection: Out brings the
    // facing wanted when there is no direction and receives the new one,
    // which TickRotation keeps (stepped at TurnRate).
    void UpdateFacing(FRotator& Out, const FVector& MoveDirection, u8 AlertLevel);
    // The heading toward TargetDirection: bent gradually for a pawn on screen
    // that walks at 75 or more toward a target 100 or more away (unless the
    // bent path is blocked), else TargetDirection's own.
    void SmoothTurnHeading(FRotator& Out, const FVector& TargetDirection);
    // One step toward MoveRequest at MoveKind: a turn on the spot when the
    // pawn stands and must turn more than 80 units, else the facing, the
    // desired rotation, the acceleration, walking physics, the speed and the
    // blend.
    void MoveStepToActor();
    // The same step along Direction (the roll, the scripted move).
    void MoveStepAlong(const FVector& Direction);

    // --- Obstacle avoidance (avoidance.cpp): traces only.
    // The pawn that blocks the way to Target (Delta: from the pawn to its
    // aim; a handler that picks a side point turns it toward that point),
    // or null when the way is free or the blocker was dealt with; near
    // blockers (5 radii) and medium ones (10) go to their handlers.
    AActor* FindBlocker(FVector& Delta, AActor* Target, s32& GaveUp, bool bSkipFlaggedDetourHits,
                        s32 ReachFlags);
    // Null when the pawn may now walk through Blocker (its actor blocking
    // switched off), else Blocker.
    AActor* TryPassThrough(AActor* Blocker, AActor* Target);
    // A point beside Blocker: the right side on attempt 0, the left on 1
    // (each refused while Blocker's controller steps around this pawn to the
    // other side); from attempt 2 on, GaveUp.
    bool ChooseSideStep(FVector& OutPoint, const FVector& TargetLocation, const FVector& Direction,
                        AActor* Blocker, bool bUseRouteAhead, s32& GaveUp, s32& Attempts, bool bNear,
                        s32 ReachFlags);
    // Whether the point Side away from the blocker (moved in where a wall
    // is near) has a floor, is clear to the pawn and onward, and is
    // reachable.
    bool ProbeSideStep(FVector& OutPoint, const FVector& TargetLocation, const FVector& BlockerLocation,
                       const FVector& Side, AActor* Blocker, bool bUseRouteAhead, bool bNear, s32 ReachFlags);

    // --- Actor approach and route following (approach.cpp); each answers 0
    // under way, 1 arrived, 2 failed. Route searches run only on re-plan,
    // corner cutting at most every 0.15 s.
    // One frame of walking at Target (the shortcut or detour point first):
    // arrival, snapping onto it, blockers, the stuck clock (2 after 3 s).
    s32 MoveToActor(AActor* Target, u8 AlertLevel, bool bFromLatent, s32 PassThrough,
                    bool bSkipFlaggedDetourHits, bool bKeepHeight);
    // Whether a box of half-size Extent fits at Location, nudged away from
    // walls when that makes it fit (Location then moved).
    bool FindFreePlacement(const FVector& Extent, FVector& Location, u32 TraceFlags);

    // --- Controller support the steps use.
    // Whether the pawn was drawn in the last 0.2 s of level time.
    bool IsPawnRecentlyDrawn();
    // Whether YawDifference(A, B) lies within -Low..High degrees (182 units a
    // degree, truncated).
    static bool IsYawWithin(FRotator& A, FRotator& B, float Low, float High);
    // Gives Facing the yaw of Travel (true) for a pawn that always faces its
    // travel, or past the move kind's limit (85, 90 or 87 degrees) while
    // nothing overrides the destination.
    bool SnapLargeTurn(FRotator& Facing, const FRotator& Travel, u8 MoveKind);
    // Ends the pawn's turn; a moving or accelerating pawn stops
    // ("StoppedMoving").
    void StopPawn();
    // The route point Index steps ahead: along the patrol chain on a patrol
    // goal that walks it, else RoutePath[Index] (null past the route).
    AActor* GetRouteNode(s32 Index);
    // Point moved back off a wall between it and Other (a line trace) by
    // (1.05 - hit time) x the hit normal x Scale.
    void AddObstacleRepulsion(FVector& Point, const FVector& Other, FTraceHit& Hit, float Scale);
    // The detours around a blocker near the pawn (a side point, or the
    // blocker back once given up, or the pass-through when close) and
    // farther ahead (only around standing, oncoming or slower blockers);
    // Delta becomes the way to the detour point. Then the personality
    // animation chosen while walking, and its start on the upper body
    // (controller_support.cpp).
    AActor* PlanDetourAroundActor(AActor* Blocker, FVector& Delta, AActor* Target, s32& GaveUp, s32 Extra);
    AActor* PlanEarlyDetour(AActor* Blocker, FVector& Delta, AActor* Target, s32& GaveUp, s32 Extra);
    void UpdatePersonalityAnim();
    void StartPersonalityAnim();

    // --- Fire control and the combat roll (fire_control.cpp): at most one
    // trace a call (two for the attack goal's roll).
    // The fire decision at Target: the hand and the pace (0.08 s between a
    // dual wielder's shots, 0.3 s burst windows for one weapon), one shooter
    // a group, a player's turret looked through, the line of fire (a blocked
    // line from a cover point blocks the point for 5 s), the weapon's
    // "Fire", and the five-entry ring of fired decisions. bForce shoots
    // without a sighting; bUseFireEnd aims at the weapon's fire end;
    // AimOverride, when non-zero, is where the shot goes.
    void FireAtTarget(AActor* Target, s32 bForce, s32 bUseFireEnd, const FVector& AimOverride);
    // Aims at Pawn (half its height lower for a crouching player) and makes
    // it the aim target; whether the last perception pass saw the player.
    bool AimAtPlayerPawn(APawn* Pawn);
    // For the attack goals: keeps a running roll going, or starts one (a
    // requested dodge, a sideways dive while moving to a point, a roll away
    // from the aiming player); true while the pawn rolls this frame.
    bool TryRoll(UEGoalMain* Goal);

    // --- Patrol and idle (patrol.cpp).
    // At the reached PatrolPoint: its event, the wait (GoalValue) and its
    // animation (GoalAnim), a group woken, a rendezvous; then faces the
    // point's look target for the wait, or moves on at once.
    void ArriveAtPatrolPoint(UEGoalMain* Goal);
    // PatrolPoint's successor becomes PatrolPoint, faced at once.
    void AdvancePatrolPoint(UEGoalMain* Goal);
    // Points GoalFocus (and as a rule FocusPoint) at the patrol point's look
    // target, looked up again when forced or missing, or just past the point.
    void SetPatrolFocus(UEGoalMain* Goal, s32 bForced);
    // A random wait animation on channel 0 now and then while standing; true
    // while one plays.
    bool PlayPersonalityIdle();
    // Once a tick: the upper-body channel 6 fades out over the end of its
    // animation (or fast while the controller speaks) and is reset when it
    // stops; channel 5 fades out when idle.
    void UpdatePersonalityBlend();

    // --- Goal running (goal_dispatch.cpp). An executor answers 0 running,
    // 1 ended, anything else failed; it may rewrite the goal's type and
    // clear GOALF_Initialized, never free the goal.
    // The current goal once: script types through "Execute", native ones
    // through "Start" (until initialised) and ExecuteGoal. False without one.
    bool RunCurrentGoal();
    // One run of Goal's executor (ElapsedTime grows by the frame time), then
    // "End" or "Fail" by its result; the event's answer, false while running.
    bool ExecuteGoal(UEGoal* Goal);
    // Stops the pawn once, then holds it at its alert level, blending, and
    // turned to the goal's focus or target; never ends.
    s32 ExecGoalIdle(UEGoalMain* Goal);
    // Stun and grenade throw (goals_stun_grenade.cpp). The multiplayer
    // program's stun runs until script removes it and its throw ends at
    // once (script throws). The single-player stun lets the held player go
    // on a release request and ends while the player turns on the spot,
    // else attacks; its throw plans an arc and sends the pawn to
    // "s_ThrowGrenade", ending once the pawn's throw is over.
    s32 ExecGoalStun(UEGoalMain* Goal);
    s32 ExecGoalThrowGrenade(UEGoalMain* Goal);
    // Stores the throw velocity toward Target and answers whether the arc
    // (three traces: up to the apex, down to the landing, then to the
    // floor) lands within 250 units of it and 350 from the thrower.
    s32 ChooseGrenadeThrow(AEPawn* Target);
    // Reserves the pawn's assigned turret from within 100 units of it (out of
    // the group's strategy) and sends the controller to "s_UseTurret"; fails
    // when the turret is unusable, held by this controller, too far or
    // refused, or once script ended the use.
    s32 ExecGoalTakeTurret(UEGoalMain* Goal);
    // The entry of Group's turret list that Pawn should take: the nearest
    // free usable turret within 1500 units whose nearest member is Pawn's
    // controller; null otherwise (group_strategy_choice.cpp).
    static FGroupTurretReservation* ExecGoalMoveNearGroup(AEGroupAI* Group, APawn* Pawn);

    // --- Attack and movement goals (goals_attack.cpp). Each answers 0
    // running, 1 ended, 2 failed; the start-up runs until bInitialized.
    // Walks the route to GoalLocation (or the tagged actor), snapped onto a
    // floor it floats above; ends on arrival, chaining into a following
    // MoveTo without stopping; fails without a destination or route, or when
    // GoalValue seconds run out.
    s32 ExecGoalMoveTo(UEGoalMain* Goal);
    // Holds the firing turn and fires at GoalTarget, facing it, until the
    // target dies or GoalValue seconds (sidestep ticks not counted) pass.
    s32 ExecGoalAttack(UEGoalMain* Goal);
    // Walks to GoalLocation (or the tagged actor) aiming at the player and
    // stops to fire after a full fire delay of sight (0.8 s, then 1.0 s).
    s32 ExecGoalMoveAndAttack(UEGoalMain* Goal);
    // Walks to GoalLocation firing at GoalTarget while the turn is free;
    // ends on arrival, on a failed route, or when the target dies.
    s32 ExecGoalMoveToWhileAttacking(UEGoalMain* Goal);

    // --- Following and approach goals (goals_follow.cpp).
    // Escorts FollowedPawn between navigation points around it, pausing at
    // each; fails only once the followed pawn is gone or dead.
    s32 ExecGoalFollow(UEGoalMain* Goal);
    // Keeps the pawn on a spot behind or beside GoalTarget, steered
    // directly; ends once there while the target stands.
    s32 ExecGoalFollowClosely(UEGoalMain* Goal);
    // FollowClosely's steering step toward Spot: 1 when the pawn stands on
    // it level and the target stands, else 0 with the pawn turned, sped
    // toward the wanted speed, blended and accelerated.
    s32 FollowCloselyStep(UEGoalMain* Goal, const FVector& Spot, float Distance);
    // Runs at the target and raises "Detonate" on arrival, or within
    // GoalValue units unless GoalFlag is set; ends at once for a dead target.
    s32 ExecGoalRunAt(UEGoalMain* Goal);

    // --- Action, wait and stop goals (goals_action.cpp).
    // Plays GoalAnim (with GoalSound, or blended with GoalAnimB, or driven
    // by its root motion with GoalFlag) for GoalValue seconds, the
    // animation's length or the sound's; fails with no length at all.
    s32 ExecGoalAction(UEGoalMain* Goal);
    // Walks to GoalLocation, faces GoalFocus and idles there (seat cycle or
    // seat poses by the pawn's SeatMode), walking back when pushed more than
    // 200 units away; ends only after a GoalValue time limit.
    s32 ExecGoalWait(UEGoalMain* Goal);
    // Stands (after walking back to GoalLocation) facing GoalFocus or
    // GoalTarget, shooting at a living target with GoalFlag, for GoalValue
    // seconds; fails when the way back has no route.
    s32 ExecGoalStop(UEGoalMain* Goal);
    // One tick of the seated idles of the two seat modes.
    void SeatCycleStep(UEGoalMain* Goal);
    void SeatPoseStep(UEGoalMain* Goal);

    // --- Guard and patrol goals (goals_guard.cpp); neither ends by itself.
    // Walks to the post and idles there facing GoalFocus, walking back when
    // pushed more than 100 units away.
    s32 ExecGoalGuard(UEGoalMain* Goal);
    // Walks the patrol network script sets up ("InitPatrolNetwork"),
    // pausing at each point; at the network's end the goal becomes a Guard
    // goal and fails.
    s32 ExecGoalPatrol(UEGoalMain* Goal);


    // --- Cover and hide points (cover_queries.cpp); the single-player
    // program registers their natives, the multiplayer one has none.
    // The player's pawn: the first player controller's framework pawn; null
    // when a link is missing.
    AEPawn* FindPlayerEPawn() const;
    // A point to hide at, away from the player: the preferred hide points
    // first, then every fourth point of few and of many paths, the farthest
    // away from the player first; the first one the pawn reaches and script
    // does not refuse (IsTimedOut) is rationed (TimeoutHidePoint) and
    // answered. Null when none is taken.
    ANavigationPoint* FindNavPointNearPlayer();
    // The free cover point of the pawn's group zone nearest the pawn (2-D)
    // within MinDistance..MaxDistance of Target (the player's pawn for the
    // zero vector) that faces Target from its lean side; reserved for this
    // controller (AssignedNavPoint) after the last one is released. Null
    // when the pawn stands more than MaxHeight above or below Target, or
    // when none qualifies.
    ANavigationPoint* ChooseDestinationNearPlayer(float MaxDistance, float MinDistance, float MaxHeight,
                                                  const FVector& Target);
    // The side the pawn leans out of cover Point to shoot at Threat: 0 none,
    // 1 the negative side, 2 the positive side. Threat must lie within 45
    // degrees of the point's facing; a point with both sides traces the line
    // of fire (which may end on TargetActor) from the chosen side.
    u8 FindFreeSpotAroundDirection(ANavigationPoint* Point, const FVector& Threat, AActor* TargetActor);

    DECLARE_NATIVE(FindFreeSpotTowardsActor)      // 512
    DECLARE_NATIVE(FindNavPointNearPlayer)        // 518
    DECLARE_NATIVE(ChooseDestinationNearPlayer)   // 1702
    DECLARE_NATIVE(UpdateLastKnownPlayerLocation) // 531
    DECLARE_NATIVE(IsPawnDead)                    // 530
    DECLARE_NATIVE(OnPerceiveActor)               // 529
    DECLARE_NATIVE(MoveToPoint)                   // 528
    DECLARE_NATIVE(MoveTowardActor)               // 527
    DECLARE_NATIVE(LatentMoveTo)                  // 526
    DECLARE_NATIVE(MoveTowardPoint)               // 525
    DECLARE_NATIVE(ClearRoute)                    // 521
    DECLARE_NATIVE(TakeNavPoint)                  // 520
    DECLARE_NATIVE(ReleaseNavPoints)              // 519
    DECLARE_NATIVE(StartMoveToward)               // 238
    DECLARE_NATIVE(DropToFloor)                   // 511
    DECLARE_NATIVE(StepAside)                     // 532
    DECLARE_NATIVE(RunCurrentGoal)                // 523
    DECLARE_NATIVE(ExecuteGoal)                   // 524
    // Latent: walks the pawn to LatentMoveMarker, then turns it until it
    // faces its FacingRotator.
    DECLARE_NATIVE(LatentMoveToActorAndFace) // 330

    // --- Fields, in script declaration order. The controller's FocusPoint
    // is AController's; its route is AController::RoutePath.
    AActor* Target; // the actor the upper body aims at
    u32 AIFlags;    // EAIFlags
    AEPawn* AIPawn;
    AEPawn* FollowedPawn; // followed by the follow and companion goals
    ATarsisGameInfo* GameInfo;
    s32 PerceptionSlot;     // 0-2: the frames of the perception pass; -1 every frame
    float CountdownTime;    // script's; the perception pass runs it down to -1
    FName PendingStateName; // a state name script stores; the pawn's alert mapping compares it
    ANavigationPoint* PatrolPoint;
    AActor* MoveMarker;
    AActor* DetourMarker;
    AActor* LatentMoveMarker; // the latent point move's destination
    ANavigationPoint* CurrentNavPoint;
    ANavigationPoint* AssignedNavPoint;
    float PlayerUnseenTime;
    FVector AimDirection; // this frame's; cleared each tick
    FVector LastAimDirection;
    FRotator TickRotation;     // the pawn's rotation at the start of the tick
    FVector StepAsideVelocity; // chosen by native 532; cleared each tick
    AActor* RouteTarget;       // next node of the current path
    FVector MoveDestination;
    FName PersonalityAnim;
    AActor* PenalisedPoints[4];
    AActor* MoveRequest;     // to move toward this frame; cleared each tick
    FVector WalkDestination; // this frame's walk; cleared each tick
    FVector TargetLocation;
    AEGoalList* GoalList;
    AEGroupAI* GroupAI;
    UObject* StrategyAssignment; // the member's assignment in its group's strategy (a script class)
    // Script's link to the leader a companion serves: an object whose first
    // own field is the served player controller (see LeaderControllerOf).
    UObject* LeaderLink;
    AActor* UsedTurret;
    s32 TurretUseState;
    TArray<FAIMemoryRecord> MemoryList; // one expired record leaves per tick
    FVector LastKnownPlayerLocation;
    float LastSeenTime;
    float FirstSeenTime; // 0 until the player is first seen
    u32 AIFlags2;        // AIF2_StateLocked
    // The steering, avoidance and approach state. The move's target actor
    // is MoveRequest, its alert level MoveKind, the facing TickRotation, the
    // forced acceleration StepAsideVelocity, the approached route point
    // RouteTarget, the destination marker MoveMarker, the avoid marker
    // DetourMarker, the held cover point CurrentNavPoint and the last route
    // destination MoveDestination.
    AActor* PathHelperA;   // detour point: the avoid marker on a side step around a blocker
    AActor* PathHelperB;   // shortcut point: the same past a blocker at the target; wins over A
    AActor* DetourBlocker; // the pawn this controller steps around
    AActor* LastShortcutCandidate;
    FVector IdleTurnStateA; // both cleared whenever the pawn turns on the spot
    FVector IdleTurnStateB;
    float TurnRate;            // the facing's turn, rotation units per second
    float LastShortcutTime;    // level seconds
    float StuckStartTime;      // level seconds; 0: not running
    s32 DetourAttempts;        // side-step tries for a blocker within 5 radii
    s32 EarlyDetourAttempts;   // the same within 10 radii
    float PersonalityTime;     // seconds counted while no personality animation is chosen
    float PersonalityPlayTime; // 0 when one is chosen and when it ends
    // The goals' own state.
    AEDynamicNavPoint* FollowMarker; // Follow's destination marker, spawned on first need
    float FireTimeStamp;             // level seconds; the fire routine's time stamp
    float FollowHeight;              // FollowClosely raises its spot by this much
    float ApproachTime;              // script's; the run-at goal zeroes it
    // The Wait goal's seated idles: phase (0 idle, 1 looping, 2 in
    // transition), the time left of the current animation, the name index
    // or pose, and the pose chosen (kept from one Wait goal to the next).
    s32 SeatPhase;
    float SeatTimer;
    s32 SeatIndex;
    s32 SeatChoice;
    float NextPeekTime;              // level seconds at which the peek from cover flips
    u8 MoveKind;                     // the alert level the move steps apply
    // The pattern this controller reports to (AEPattern::PatternId, 0xFF:
    // none) and its result: 1 success, 2 failure, -1 none. Script sets both.
    u8 PatternSlot;
    // Fire control (fire_control.cpp).
    AActor* ShootTarget;       // the actor last asked to shoot at
    AActor* AimTargetActor;    // the shot's target when it carries KF_AimTarget, else null
    FVector AimPoint;          // where the shot goes
    FVector DodgeFromLocation; // the roll dodges away from it; zero: none (script writes it)
    float NextShotTime;        // level seconds; 0: none (a dual wielder's pace)
    float BurstTime;           // level seconds; 0: none (one weapon's burst window)
    s32 ShotHistory[5];        // of the last five aimed decisions: 1 fired, 0 not
    s32 ShotIndex;             // the newest entry
    // Patrol and idle (patrol.cpp).
    FName PendingPatrolName; // the rendezvous this controller waits on; None: none
    FName IdleAnim;          // the random wait animation on channel 0; None: none
    s32 PatternResult;
    FVector GrenadeAlertLocation; // where the grenade that alerted it (AIF_GrenadeAlert) lands
    FVector GrenadeThrowVelocity; // the planned throw's; "s_ThrowGrenade" throws with it
    u8 AIHostPadding[4];          // ends the record on its alignment
};

class UEPatrolInfo;

// A point of a patrol route; script links the points and gives each its
// patrol information (the stop: wait, animation, group, rendezvous, look
// target).
class APatrolPoint : public ANavigationPoint
{
    DECLARE_CLASS(APatrolPoint, ANavigationPoint, 0, Tarsis)
public:
    APatrolPoint() {}

    UEPatrolInfo* PatrolInfo; // null at the end of a network
    u32 PatrolHostPadding[2]; // keeps subclasses from packing into the tail
};

class AEDynamicNavPoint : public ANavigationPoint
{
    DECLARE_CLASS(AEDynamicNavPoint, ANavigationPoint, 0, Tarsis)
public:
    AEDynamicNavPoint() {}
};

class AESpawnableNavPoint : public ANavigationPoint
{
    DECLARE_CLASS(AESpawnableNavPoint, ANavigationPoint, 0, Tarsis)
public:
    AESpawnableNavPoint() {}
};

class UEStrategyPattern;

// What a group tells its pattern: the own fields of a pattern-event record,
// an object of a script class. The event type comes first (1 noise heard, 3
// attack report, 5 member dead, 6 group wiped out, 7 first attack report, 8
// alert reaction), then what script fills in.
struct FPatternEventData
{
    u8 EventType;
    FVector Location;
    UObject* Subject;
    u8 SecondByte;
    float Values[2];
};
// Reads Record's pattern-event fields into Out; false (Out untouched) for a
// missing record or one whose class has no room for them.
bool ReadPatternEventData(const UObject* Record, FPatternEventData& Out);
// Copies Source's pattern-event fields into Destination; nothing without
// a source (or a record with no room for them).
void CopyPatternEventData(UObject* Destination, const UObject* Source);

// One turret the group's members may reserve; script fills the list.
struct FGroupTurretReservation
{
    UObject* Turret;
    u32 Flags; // GROUPTURRET_Reserved
};
constexpr u32 GROUPTURRET_Reserved = 0x1;

// AEGroupAI::GroupFlags bit 4 (bit 5, GROUP_Alertable, is the engine's: set
// while the group is calm, that is not yet alerted).
constexpr u32 GROUP_StrategyInitialised = 0x10;
// AEGroupAI::StrategyRequestFlags bits.
constexpr u32 GROUPREQ_Update = 0x1;         // update the strategy at the next tick
constexpr u32 GROUPREQ_KeepCurrent = 0x2;      // the desired type stays the current one
constexpr u32 GROUPREQ_Change = 0x4;         // change it at the next update, even to the same type
constexpr u32 GROUPREQ_TurretBarkDone = 0x8; // a member barked at the player's turret use
// AEGroupAI::ActivityFlags bits.
constexpr u32 GROUPACT_On = 0x1;        // the group is switched on
constexpr u32 GROUPACT_AlertHook = 0x2; // the alert hook may run
// AEGroupAI::CalmFlags bits; GROUPCALM_Reached also marks the alert
// reaction as run (the strategy choice waits for it).
constexpr u32 GROUPCALM_KidnapLimit = 0x1;         // the group has started its last kidnap
constexpr u32 GROUPCALM_FirstAttackReported = 0x4; // pattern event 7 was sent
constexpr u32 GROUPCALM_MusicPending = 0x8;        // the calm-music request waits for the music
constexpr u32 GROUPCALM_MusicEnabled = 0x10;       // the alert sends music requests
constexpr u32 GROUPCALM_TimerRunning = 0x20;
constexpr u32 GROUPCALM_Reached = 0x40;
// Bit 0 of the suspending actor's first flag word suspends the group.
constexpr u32 GROUP_SuspendingBit = 0x1;

// The non-player characters that fight together: their actors and their
// controllers (MemberList), the strategy they follow, which changes when
// the group is alerted or calms down, the turrets they may reserve, and the
// group's frame: the first strategy, the calm timeout, the strategy's step
// or update, the end of an empty group's strategy. Every operation walks
// the member list at most once (the strategy change twice).
class AEGroupAI : public AGroupAI
{
    DECLARE_CLASS(AEGroupAI, AGroupAI, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 115;
    AEGroupAI() {}

    // The actor's destruction, then the member list object's.
    void DestroyObject() override; // 9
    // The group's frame; every path ends in the actor's tick.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The group's own steps of an active frame, before the actor's tick.
    void TickGroupSteps(float DeltaTime);
    // The name of GroupEventObject; None without one.
    FName GetGroupName() override; // 97
    // Every actor filed under the group's tag joins MemberActors, leaves
    // its zone's tick list and hears "SetGroupAI".
    void CollectMembers(const TMap<FName, AActor*>& NameMap) override; // 102
    void RemoveGroupMember(AActor* Member) override;                   // 103
    // The last member tagged Name leaves when none is named for it.
    void GroupHookB(FName Name) override { OnGroupMemberRemoved(Name); } // 104
    void AddGroupMember(AActor* Member) override;                        // 105
    // No member list, or no node on it.
    s32 HasNoMembers() override; // 112
    // Pawn's controller leaves the member list; its assignment is destroyed.
    virtual void RemovePawn(APawn* Pawn); // 113
    virtual s32 CountLivingMembers();     // 114

    // --- Strategy switching.
    // The strategy type the group wants now; 0 keeps the current one. The
    // single-player program adds the kidnap and turret reactions and counts
    // the kidnaps started (group_strategy_choice.cpp).
    u8 GetDesiredStrategyType();
    void UpdateStrategy();
    void ChangeStrategy(u8 Type);
    void InitialiseStrategy();
    void AssignMembersToStrategy();
    void RemoveFromStrategy(APawn* Pawn);
    void ReturnToCalm();
    void ReplaceDefaultGoals();
    void SetActive(s32 bOn);

    // --- Members.
    void OnGroupMemberRemoved(FName Name);
    // Every member controller notes that it saw the player or the companion.
    void NoticeActor(AActor* Actor);
    AEAIController* FindNearestMember(const FVector& Point, s32 bHorizontal);
    // The member controller nearest the player's pawn (3-D); null in the
    // multiplayer program and when a link is missing.
    AEAIController* GetPlayerTargetEntry();
    // Whether a member may kidnap the player now.
    s32 HasKidnapCandidate();
    s32 HasReadyMember();
    APawn* GetKidnapTargetPawn();
    // False for a turret without a record; else the first record's mark.
    s32 ReserveTurret(UObject* Turret) { return MarkTurret(Turret, true); }
    s32 ReleaseTurret(UObject* Turret) { return MarkTurret(Turret, false); }
    s32 MarkTurret(UObject* Turret, bool bReserved);
    // Pattern event Code with its instigator: the single-player build fills
    // the event record and calls the pattern's "PatternEventCallBack"; the
    // multiplayer build does nothing.
    void OnGroupEvent(u8 Code, AController* Controller);

    // --- Alerts (single-player build; the multiplayer build is never alerted).
    // The notification of slot 111: Kind 1 noise, 3 attack report, 4 grenade,
    // 5 member dead.
    void AlertNearGrenadeLanding(AActor* Actor, u8 Kind) override; // 111
    // Marks every member whose pawn is within Radius of Location (inclusive)
    // with a grenade alert there; returns how many.
    s32 AlertPawnsNearLocation(const FVector& Location, float Radius);
    void OnMemberDead(APawn* Pawn);
    // The single-player steps at the end of an active group's frame: the
    // nearest member barks once when the player mans a turret; then a
    // waiting calm-music request goes out once no music actor holds the
    // music.
    void TickAlertExtras();
    void TickPendingMusic();
    // The music back to calm once the group is gone: now, or later (the
    // pending bit) while a music actor of the level info holds the music.
    void RequestCalmMusic();

    // The point list of PointListObject: that object's (script-declared)
    // field holding a UESList; null when a link is missing.
    UESList* GetPointList();

    DECLARE_NATIVE(OnGroupEvent)        // 1308
    DECLARE_NATIVE(HasReadyMember)      // 1307
    DECLARE_NATIVE(GetKidnapTargetPawn) // 1306
    DECLARE_NATIVE(RemoveFromStrategy)  // 1305
    DECLARE_NATIVE(FindNearestMember)   // 1304
    DECLARE_NATIVE(ReserveTurret)       // 1302
    DECLARE_NATIVE(ReleaseTurret)       // 1301
    DECLARE_NATIVE(AddGroupTime)        // 1703
    DECLARE_NATIVE(GetPlayerTargetEntry) // 1519
    DECLARE_NATIVE(ChangeStrategy)      // 1510
    DECLARE_NATIVE(UpdateStrategy)      // 1503

    // GroupFlags, GroupEventObject and MemberList are AGroupAI's.
    TArray<AActor*> MemberActors; // entries may be null
    UEStrategyPattern* CurrentStrategy;
    u8 AlertedStrategyType;
    u8 CalmStrategyType;
    u32 StrategyRequestFlags; // GROUPREQ_*
    float GroupTimer;         // script advances it (native 1703)
    u32 ActivityFlags;        // GROUPACT_*
    TArray<FGroupTurretReservation> TurretReservations;
    u32 CalmFlags; // GROUPCALM_*
    AActor* FocusActor;
    // The group tick's own fields.
    AActor* SuspendingActor; // its flag word's bit 0 suspends the group
    TArray<AActor*> CheckPoints;
    float StrategyInterval; // seconds between updates; -1: only on request
    float StrategyElapsed;
    AActor* AlertHookTarget;
    u8 AlertHookArg;
    u8 AlertKind;       // 3, 1, 4 and 5 time out to calm
    float Countdown;    // seconds, run down while the strategy steps
    float CalmAfter[4]; // for alert kinds 3, 1, 4 and 5
    float CalmTimer;
    UObject* PointListObject; // the group's navigation points, for its members' position searches
    // The pattern the group plays: each member's tick copies its latent
    // action for script (AEPattern::LatentActionCopy).
    AEPattern* ActivePattern;
    UObject* EventRecord; // the pattern-event record filled for pattern events (script's)
    // The strategy choice's fields (script sets the cooldown and the cover
    // parameter).
    s32 KidnapCount;      // kidnap strategies started
    float TurretCooldown; // seconds; members look for free turrets once it is 0 or less
    float CoverParameter; // handed to the members' PossiblyAttackFromCover
    u32 GroupHostPadding; // keeps subclasses from packing into the tail
};

// Stand-in: the single-player kidnap reaction's candidate test fills it;
// AEGroupAI::HasKidnapCandidate answers false while it is null.
extern s32 (*GHasKidnapCandidate)(AEGroupAI* Group);

// The actor kind code of patterns (slot 109).
constexpr s32 KIND_Pattern = 13;

// The latent actions of a pattern's state code.
enum EPatternLatent : s32
{
    LATENT_PatternVoiceSlot = 331, // waits for quiet, then hands on the stored transmission or pauses
    LATENT_PatternPause = 332,     // half a second of pause before the stored transmission
    LATENT_PatternQueuedLine = 333,
    LATENT_PatternVoiceEnd = 334,
    LATENT_PatternSubject = 335,
    LATENT_PatternSpeakerResult = 336,
    LATENT_PatternCinematic = 337,
    LATENT_PatternLookAt = 340,
};
constexpr s32 PATTERN_SPEAKERS = 14;
// AEPattern::PatternFlags bits.
constexpr u32 PATTERNF_Busy = 0x1; // its group is not alerted meanwhile
constexpr u32 PATTERNF_QueuedLineWaits = 0x10;
constexpr u32 PATTERNF_Exclusive = 0x20; // the stored transmission is exclusive
// AEPattern::PauseFlags: the pattern holds the voice slot for its pause; the
// stored transmission is shown at once even while voices play.
constexpr u32 PATTERNPAUSE_HoldsSlot = 0x1;
// The value of the subject's state word (its class's first field) that ends
// the subject wait.
constexpr u32 PATTERN_SubjectDone = 4;

// A scripted sequence several characters take part in: its state code makes
// speakers say lines one after another, waits for them, leaves the audio a
// pause between lines, starts cinematic cameras and waits for the player to
// look at something; it also delivers radio transmissions and waits for a
// speaker's result.
class AEPattern : public AActor
{
    DECLARE_CLASS(AEPattern, AActor, 0, Tarsis)
public:
    // Every name None, both strings empty.
    AEPattern();
    void DestroyObject() override;                      // 9: HelperObject dies with the pattern
    s32 GetKindCode() override { return KIND_Pattern; } // 109

    // The word after PauseFlags, where the members' AI tick copies the
    // pattern's latent action number for script.
    u32* LatentActionCopy() { return &LatentCopy; }
    // The state code's latent action (nothing without a state frame).
    void SetLatentAction(s32 Action)
    {
        if (StateFrame) StateFrame->LatentAction = Action;
    }

    // The speaker of Index: DefaultSpeaker below 0, else Speakers[Index];
    // null past the last entry.
    AController* SpeakerAt(s32 Index) const;
    // The line said by the speaker of Index; with bWait the state code waits
    // for it (latent 334) for its duration plus ExtraTime.
    void PlayVoice(USound* Sound, s32 Index, bool bWait, float ExtraTime, float Value);
    // Delivers a transmission now: the text in the communication box, the
    // voice on the speaking pawn.
    void ShowTransmission(const FString& Text, USound* Sound, s32 SpeakerIndex, u8 Priority, u8 Kind,
                          bool bExclusive, float Duration);
    // Shows the stored transmission.
    void ShowStoredTransmission();
    // Lets go of the level's exclusive transmission lock when this pattern
    // holds it.
    void ReleaseTransmissionLock();

    DECLARE_NATIVE(LogText)               // by name only (1320 is the canvas's)
    DECLARE_NATIVE(ReportPlayerPlacement) // 1316
    DECLARE_NATIVE(EnablePlacementReport) // 1315
    DECLARE_NATIVE(IgnoreObject)          // 601
    DECLARE_NATIVE(SetPatternMark)        // 597
    DECLARE_NATIVE(StopAllVoices)         // 240
    DECLARE_NATIVE(StopCurrentVoice)      // 594
    DECLARE_NATIVE(RunStateCodeNow)       // 592
    DECLARE_NATIVE(StartCinematicCamera)  // 591
    DECLARE_NATIVE(WaitForSpeaker)        // 590
    DECLARE_NATIVE(Transmission)          // 589
    DECLARE_NATIVE(PlayLine)              // 587
    DECLARE_NATIVE(WaitSpeakerResult)     // 336

    UObject* PatternSubject; // the wait of 335 ends when its state word holds PATTERN_SubjectDone
    AController* Speakers[PATTERN_SPEAKERS]; // 0: the player's controller
    s32 CurrentSpeakerIndex;                 // -1: DefaultSpeaker
    USound* CurrentSound;
    APawn* CurrentSpeakerPawn;
    float CurrentLineValue;
    float CurrentLineEnd; // the line's duration plus its extra time, or 0
    FName WaitLabel;      // native 590's label; the failure label of the speaker-result wait
    FName WaitNames[2];
    u8 WaitFlag;
    u8 PatternId;                // a speaker's PatternSlot names the pattern it reports to
    UObject* HelperObject;       // owned; destroyed with the pattern
    AController* DefaultSpeaker; // the speaker of index -1
    u32 PatternWord;
    u32 PatternFlags; // PATTERNF_*
    FName PatternName;
    AActor* CommunicationBox; // shows the transmissions' text
    USound* TransmissionSound;
    AActor* TransmissionPawn;
    float TransmissionDuration;
    float TransmissionSoundLength;
    float TransmissionLength; // the last voice's length, kept for text-only transmissions
    AActor* LookTarget;       // the target of the look wait (340)
    // The stored transmission (or request): text, sound, speaker, priority,
    // kind; exclusive is PATTERNF_Exclusive.
    FString RequestText;
    USound* QueuedSound;
    s32 QueuedIndex;
    u8 RequestByte;    // the stored transmission's priority
    u8 RequestKind;    // 2 and 3 need a pause first
    float QueuedValue; // the line's value; the stored transmission's duration
    float QueuedExtraTime;
    float PauseStart; // level seconds when the voice slot was taken for a pause
    u32 PauseFlags;   // PATTERNPAUSE_*
    u32 LatentCopy;   // the latent action, copied by the members' AI tick
    UObject* CinCameraObject;
    FName CinCameraNames[2];
    FString CinCameraText;
    FName CinCameraTail[2];
    AController* EventInstigator; // of the last pattern event
    UObject* EventRecord;         // the pattern-event record the group's events are copied into
    u32 PatternHostPadding;       // keeps subclasses from packing into the tail
};

class AEScriptedPattern : public AEPattern
{
    DECLARE_CLASS(AEScriptedPattern, AEPattern, 0, Tarsis)
public:
    AEScriptedPattern() {}

    DECLARE_NATIVE(PollVoiceEnd)   // 334
    DECLARE_NATIVE(PollSubject)    // 335
    DECLARE_NATIVE(PollVoiceSlot)  // 331
    DECLARE_NATIVE(PollQueuedLine) // 333
    DECLARE_NATIVE(PollPause)      // 332
    DECLARE_NATIVE(DoNothing)      // 339
    DECLARE_NATIVE(PollLookAt)     // 340
};

// The placement switch of native 1315.
extern s32 GPatternPlacementReport;

// Switches groups on and off by name as the player moves between parts of
// a level.
class AEZoneAI : public AActor
{
    DECLARE_CLASS(AEZoneAI, AActor, 0, Tarsis)
public:
    AEZoneAI() {}

    void GetEventNameListA(TArray<FName>& Names) override { Names = GroupsToActivate; }   // 99
    void GetEventNameListB(TArray<FName>& Names) override { Names = GroupsToDeactivate; } // 100

    // Activate's groups on, then Deactivate's off, in Level.
    static void SwitchGroups(ULevel* Level, const TArray<FName>& Activate, const TArray<FName>& Deactivate);
    // Each name's first group in List from Start switched to bOn, then put
    // onto (each time) or taken off (every entry) the level's active groups.
    static void SetGroupsActive(ULevel* Level, const TArray<FName>& Names, s32 bOn,
                                const TArray<AActor*>& List, s32 Start);

    DECLARE_NATIVE(SwitchGroups)    // 2002
    DECLARE_NATIVE(ApplyZoneGroups) // 2003

    u32 ZoneWords[2]; // script's
    TArray<FName> GroupsToActivate;
    TArray<FName> GroupsToDeactivate;
};

// A character's goals in order; script edits the list.
class AEGoalList : public AActor
{
    DECLARE_CLASS(AEGoalList, AActor, 0, Tarsis)
public:
    AEGoalList() {}

    UEGoal* CurrentGoal; // the goal being run
};

// Sends its pattern cue ("SendPatternCue") once per running period.
class UESubActionPatternCue : public USubActionPatternCue
{
    DECLARE_CLASS(UESubActionPatternCue, USubActionPatternCue, 0, Tarsis)
public:
    UESubActionPatternCue() {}

    s32 Update(float Fraction, ASceneManager* Scene) override; // 29
    FString GetDebugString() override;                         // 30
    s32 GetParamCount() override { return 2; }                 // 32
    FString GetParamLabel(s32 Index) override;                 // 33
    FString GetParamValue(s32 Index) override;                 // 34

    UClass* PatternClass;
    FName JumpLabel;
    u32 CueFlags; // 0x1: the cue has been sent
    u32 CueWord;
    u32 HostPadding; // keeps subclasses from packing into the tail
};

// Drives the full-screen fade: opens "P_Fade" once per running period and
// writes GFadeState every frame.
class UESubActionFade : public USubActionFade
{
    DECLARE_CLASS(UESubActionFade, USubActionFade, 0, Tarsis)
public:
    UESubActionFade() {}

    s32 Update(float Fraction, ASceneManager* Scene) override; // 29

    float FadeAmount;
    u32 FadeWord;
    u32 FadePageFlags; // 0x1: the fade page has been opened
    u32 HostPadding;   // keeps subclasses from packing into the tail
};

class AEAIPawn;

// AEAIPawn::StrategyFlags bits: what the group and its strategy know of a
// member pawn.
enum EStrategyPawnFlags : u32
{
    STRATPAWN_ResendOrder = 0x1, // send the current order again at the next step
    STRATPAWN_Unavailable = 0x2, // may not take actions
    STRATPAWN_Busy = 0x4,        // keeps its current action; a new one waits
    STRATPAWN_OnTurret = 0x8,    // uses a turret
    STRATPAWN_InStrategy = 0x10, // handed to its group's strategy
    STRATPAWN_CalmingA = 0x20,   // the two returning-to-calm bits
    STRATPAWN_CalmingB = 0x40,
};

// The combat actions of the generic strategy; each but the first is a label
// of state "s_Attack".
enum EStrategyAction : u8
{
    SACTION_None = 0,
    SACTION_Stun = 1,
    SACTION_CloseCombat = 2,
    SACTION_TakeCoverAndAttack = 3,
    SACTION_MoveToOptimalDistance = 4,
    SACTION_ThrowGrenade = 5,
    SACTION_UseTurret = 6,
    SACTION_Count = 7,
};

// The strategy type numbers the factory creates by.
enum EStrategyType : u8
{
    STRATEGY_Idle = 0,
    STRATEGY_CoverAttack = 1,
    STRATEGY_Military = 2,
    STRATEGY_Kidnap = 3,
    STRATEGY_TurretReaction = 4,
    STRATEGY_AllAttack = 5,
    STRATEGY_TypeCount = 6,
};

// UEStrategyPattern::StrategyFlags bits; script sets both.
constexpr u32 STRATEGY_NoImmediateUpdate = 0x1; // no strategy update right after the start
constexpr u32 STRATEGY_InUse = 0x4;             // held by a group; the factory skips it
// Read by the strategy choice: the strategy has finished (the same bit as
// STRATEGY_NoImmediateUpdate) and the turret search is held back while the
// strategy's counter is 0 or less.
constexpr u32 STRATEGY_Finished = 0x1;
constexpr u32 STRATEGY_HoldsTurrets = 0x2;

// The impossible score: it never wins an assignment.
constexpr float STRATEGY_ImpossibleScore = -100000.0f;

// The member's pawn an assignment (a script object a member controller
// holds) names in its field "AssignmentPawn"; null without one.
AEAIPawn* appAssignmentPawn(UObject* Assignment);

// The plan an AI group follows: its members' assignments, its type and the
// group that runs it. Script drives it through "StartStrategyPattern",
// "StrategyTick" and "EndStrategyPattern"; native code steps its members.
class UEStrategyPattern : public UObject
{
    DECLARE_CLASS(UEStrategyPattern, UObject, 0, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 32;
    UEStrategyPattern() {}

    // One member's step of the strategy, run by the group tick; nothing in
    // the base strategy.
    virtual void StepMember() {} // 29
    // The member pawn nearest the player's pawn (2-D; the first of equals);
    // null in the multiplayer program.
    virtual UObject* FindMemberNearestPlayer(); // 30
    // Whether the group may hand the member with Pawn to this strategy;
    // always in the base strategy.
    virtual s32 CanMemberAct(AEAIPawn* Pawn) // 31
    {
        (void)Pawn;
        return 1;
    }

    DECLARE_NATIVE(FindMemberNearestPlayer) // 1303

    TArray<UObject*> Members; // the members' assignments
    u8 StrategyType;          // EStrategyType
    AEGroupAI* Group;         // set by the group that takes the strategy
    u32 StrategyFlags;        // STRATEGY_NoImmediateUpdate, STRATEGY_InUse
    s32 StrategyCounter;      // script's; the turret search reads it
};

// One member's row of action scores.
struct FStrategyScoreRow
{
    TArray<float> Scores; // room for the seven actions, addressed by index
    AEAIPawn* RowPawn;    // null for a spare row
};

// How one action may be handed out.
struct FStrategyActionSettings
{
    float Multiplier; // factor of the action's whole score
    s32 Cap;          // members that may take it in one assignment; negative: any number
    u32 ActionFlags;  // 1: switched off
};
constexpr u32 SACTIONF_Off = 0x1;

// Scores every member on the seven actions from its pawn's eight AI
// properties, hands the actions out greedily under their caps and sends one
// member a step to its action's label. Rows stay between turns and are
// rebuilt only when the slot count changes; scoring is 7 x 8 multiply-adds
// a member and the assignment allocates nothing for up to 16 members.
class UEStrategyGenericNPC : public UEStrategyPattern
{
    DECLARE_CLASS(UEStrategyGenericNPC, UEStrategyPattern, CLASS_Config, Tarsis)
public:
    UEStrategyGenericNPC() {}

    // Frees the score rows (their own score arrays too) first.
    void DestroyObject() override; // 9
    // Sends the member at StepIndex its assigned action, then counts down.
    void StepMember() override; // 29
    // False without a pawn or for an unavailable, turret-bound, blocked or
    // dead one; a pawn whose controller left its turret leaves it here.
    s32 CanMemberAct(AEAIPawn* Pawn) override; // 31

    // The pawn's score of Action: 0 without a pawn, the impossible score for
    // an action it cannot do or a sum of exactly 0.
    float ScoreAction(AEAIPawn* Pawn, s32 Action) const;
    // Sizes the rows for the members (at least 4 slots) and clears them.
    void SetupMembers();
    void ScoreAllMembers();
    // Rescores the first member whose pawn is Pawn.
    void ScoreMember(AEAIPawn* Pawn);
    // Hands every free member its best action under the caps, greedily.
    void AssignActions();
    // Rescores Pawn's member and gives it its best action under the caps
    // the other members' sent actions leave.
    void ReassignMember(APawn* Pawn);
    // A waiting action of the member at StepIndex becomes its assigned one
    // once its pawn is free.
    void ApplyPendingAction();
    // A turret user given any action but the turret leaves its turret.
    void LeaveTurretUnlessOrdered(AEAIPawn* Pawn, u8 Action);
    // The controller's assigned navigation point loses its reservation.
    static void ReleaseCoverPoint(AEAIController* Controller);

    DECLARE_NATIVE(SetupMembers)    // 1310
    DECLARE_NATIVE(ScoreAllMembers) // 1514
    DECLARE_NATIVE(AssignActions)   // 1515
    DECLARE_NATIVE(ReassignMember)  // 1300

    s32 StepIndex; // next member to step; negative: none left
    // Their counts stay 0: entries are addressed by index within the room
    // (RowCount entries) SetupMembers allocates.
    TArray<FStrategyScoreRow> ScoreRows;
    s32 RowCount;
    float Weights[SACTION_Count][8]; // [action][AI property]
    FStrategyActionSettings ActionSettings[SACTION_Count];
    TArray<u8> AssignedAction;
    TArray<u8> SentAction;
    TArray<u8> PendingAction;

private:
    // Whether member Index has a row (SetupMembers sized the rows for it).
    bool HasRow(s32 Index) const;
    // Row Index's seven scores from its living pawn; nothing without one.
    void ScoreRow(s32 Index);
    // Whether Members holds member Index's assignment at a lower index too.
    bool IsRepeatedMember(s32 Index) const;
    // The first member whose assignment's pawn is Pawn; -1 when none.
    s32 FindMemberOf(APawn* Pawn) const;
    // Whether Action may still be handed out with Count members on it.
    bool ActionOpen(s32 Action, s32 Count) const;
    // Action for member Index; a busy pawn keeps its sent action and gets
    // Action at its first free step.
    void GiveAction(s32 Index, AEAIPawn* Pawn, u8 Action);
    // Frees every row's score array and the rows' storage.
    void FreeRows();
};

class UEStrategyMilitary : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UEStrategyMilitary, UEStrategyGenericNPC, CLASS_Config, Tarsis)
public:
    UEStrategyMilitary() {}
};

class UEStrategyAllAttack : public UEStrategyMilitary
{
    DECLARE_CLASS(UEStrategyAllAttack, UEStrategyMilitary, CLASS_Config, Tarsis)
public:
    UEStrategyAllAttack() {}
};

class UEStrategyTurretReaction : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UEStrategyTurretReaction, UEStrategyGenericNPC, CLASS_Config, Tarsis)
public:
    UEStrategyTurretReaction() {}
};

class UEStrategyCoverAttack : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UEStrategyCoverAttack, UEStrategyGenericNPC, CLASS_Config, Tarsis)
public:
    UEStrategyCoverAttack() {}

    u32 CoverAttackWord; // script's
    u32 HostPadding;     // keeps subclasses from packing into the tail
};

// The kidnap plan: a target member and its own availability test.
class UEStrategyKidnap : public UEStrategyPattern
{
    DECLARE_CLASS(UEStrategyKidnap, UEStrategyPattern, 0, Tarsis)
public:
    UEStrategyKidnap() {}

    // Only ready members (EPAWN0_Ready); a member taken by the player or
    // blocked is the answer only when no other is measured.
    UObject* FindMemberNearestPlayer() override; // 30
    // As the generic test, without the turret release and the availability bit.
    s32 CanMemberAct(AEAIPawn* Pawn) override; // 31

    AEAIController* KidnapTarget; // the member to kidnap
    u32 KidnapWord;               // script's
    u32 HostPadding;              // keeps subclasses from packing into the tail
};

constexpr s32 STRATEGY_PoolSize = 16;
// UEStrategyFactory::FactoryFlags bit 0: the pool is filled.
constexpr u32 STRATFACTORY_Filled = 0x1;

// The level's pool of at most 16 strategies, filled once by script; a
// request hands out the first free strategy of its type or creates one in
// the first empty entry.
class UEStrategyFactory : public UObject
{
    DECLARE_CLASS(UEStrategyFactory, UObject, 0, Tarsis)
public:
    UEStrategyFactory() {}

    // Clears the pool and creates its 13 first strategies; nothing without
    // a PoolOwner.
    void FillPool();
    // A strategy of Type not in use, or a new one in the first empty entry;
    // null while the pool is not filled or when it is full.
    UEStrategyPattern* GetStrategy(s32 Type);
    // A new strategy of the class for Type (0-5) beside the owner; null
    // without an owner or for another type.
    UEStrategyPattern* CreateStrategy(u8 Type);

    DECLARE_NATIVE(FillPool)    // 1311
    DECLARE_NATIVE(GetStrategy) // 1312

    u32 FactoryFlags;                           // STRATFACTORY_Filled
    UObject* PoolOwner;                         // set by script
    UEStrategyPattern* Pool[STRATEGY_PoolSize]; // filled from the front
};

// The goal type numbers that native code names (the table in goals.cpp
// names them all).
enum EGoalType : u8
{
    GOAL_Idle = 0,
    GOAL_RunAt = 1, // unnamed in the table: run at a target and detonate
    GOAL_Guard = 2,
    GOAL_Patrol = 3,
    GOAL_Action = 4,
    GOAL_MoveTo = 5,
    GOAL_Attack = 7,
    GOAL_Wait = 8,
    GOAL_Follow = 9,
    GOAL_MoveAndAttack = 10,
    GOAL_Stop = 11,
    GOAL_FollowClosely = 13,
    GOAL_MoveToWhileAttacking = 17,
    GOAL_Main = 26,
    GOAL_JumpToLabel = 27,
    GOAL_None = 28,
    GOAL_TypeCount = 29,
};

// A task of a non-player character, kept alive by a reference count: the
// goal runner holds a reference around every execution, and the Release
// that brings the count to 0 hands the goal to its factory to be freed.
// Script creates and fills goals; nothing native allocates one.
class UEGoal : public UObject
{
    DECLARE_CLASS(UEGoal, UObject, 0, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 33;
    UEGoal() {}

    void DestroyObject() override { UObject::DestroyObject(); } // 9
    // The script events "End" and "Start" on the goal; their bool answer
    // (false without a handler).
    virtual s32 NotifyEnd();              // 29
    virtual s32 NotifyStart();            // 30
    virtual void AddRef() { RefCount++; } // 31
    // One reference fewer; the one that reaches exactly 0 frees the goal
    // through its factory.
    virtual void Release(); // 32
    // The script event "Fail" on the goal; its bool answer.
    s32 NotifyFail();

    DECLARE_NATIVE(NotifyStart) // 571
    DECLARE_NATIVE(NotifyEnd)   // 570

    UEGoalFactory* Factory; // receives the goal when its count reaches 0
    u8 GoalType;            // EGoalType; executors may rewrite it
    UEGoal* LinkedGoal;     // the Action executor reads its type and animation
    float ElapsedTime;      // seconds executed; the dispatcher adds each frame's time
    s32 RefCount;
};

class UEGoalExtended : public UEGoal
{
    DECLARE_CLASS(UEGoalExtended, UEGoal, 0, Tarsis)
public:
    UEGoalExtended() {}
    void DestroyObject() override { UEGoal::DestroyObject(); } // 9
};

// UEGoalMain::GoalFlags bits.
enum EGoalFlags : u32
{
    GOALF_Flag = 0x1,
    GOALF_FlagB = 0x2,
    GOALF_UpdatePlayerPos = 0x4, // set by the action goal, read by the attack goal
    GOALF_Initialized = 0x8,     // "Start" has been fired
};

class USound;

// The goal of types 0 to 26: the seventeen shared parameters the executors
// read, in the order of their descriptions in the type table.
class UEGoalMain : public UEGoal
{
    DECLARE_CLASS(UEGoalMain, UEGoal, 0, Tarsis)
public:
    UEGoalMain() {}

    FVector GoalLocation;
    FVector GoalFocus;
    FVector GoalDirection;
    AActor* GoalTarget;
    AActor* GoalSubject; // filled from GoalTag when empty
    FName GoalTag;
    USound* GoalSound;
    FName GoalAnim;
    FName GoalAnimB;
    float GoalTimer; // seconds
    float GoalValue;
    u8 GoalMoveFlags; // alert level or move kind
    u8 GoalWaitFlags; // move kind of the walk; 0: GoalMoveFlags
    u32 GoalFlags;    // EGoalFlags
};

// One named, bounded input of the strategies' scoring; script keeps Value
// up to date.
class UEAIProperty : public UObject
{
    DECLARE_CLASS(UEAIProperty, UObject, 0, Tarsis)
public:
    UEAIProperty() {}

    // Linear: (Value - MinValue) / (MaxValue - MinValue) clamped to 0..1
    // (1 for equal bounds or no number); else the logistic of Value.
    float GetNormalizedValue(s32 bLinear) const;

    DECLARE_NATIVE(GetNormalizedValue) // 1513

    FName PropertyName;
    float Value;
    float MinValue;
    float MaxValue;
};
