// The framework AI's controller: memory records, AI flags, turret state and
// the helpers its natives share, and the controller class itself.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"

class AEDynamicNavPoint;
class AEGoalList;
class AEGroupAI;
class AEPawn;
class AEPlayerController;
class ATarsisGameInfo;
struct FGroupTurretReservation;
class UEGoal;
class UEGoalMain;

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
    AIF_FiringTurn = 1u << 26,     // this member holds the group's firing turn
    AIF_ReleasePlayer = 0x800000,  // script's: the stun goal lets the held player go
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
    float NextPeekTime; // level seconds at which the peek from cover flips
    u8 MoveKind;        // the alert level the move steps apply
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
