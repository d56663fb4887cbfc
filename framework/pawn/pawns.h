// The framework's pawns: the pawn every character is made of (alert level,
// perception, voices, animation control) and the AI pawn that non-player
// characters add on top (AI properties, timed disable, standing places).
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/canvas.h"
#include "engine/world/controller.h"
#include "engine/world/collision/trace_hit.h"

class AEAIController;
class AEGroupAI;
class AEWeapon;
class UEAIProperty;
class UESList;
class UPlayer;

// EPawnFlags bits.
enum EEPawnFlags : u32
{
    EPAWN_AlertTenApplied = 0x1,    // set by ApplyAlertLevelSettings at level 10
    EPAWN_SkipTickTurn = 0x2,       // turning on the spot: the AI controller's tick leaves turning alone
    EPAWN_NoExtraAnims = 0x4,       // no personality animations
    EPAWN_SuppressTurnAnims = 0x20, // no turn-on-the-spot animations
    EPAWN_AlertLevelLocked = 0x40,  // attacking from cover; also no turn animations and no weapon-cone test
    EPAWN_AttacksOverCover = 0x400, // leans over its cover rather than to a side
    EPAWN_DisablePending = 0x80,
    EPAWN_NoAlertAnim = 0x100,
    EPAWN_Silent = 0x4000, // the pawn makes no noise
    EPAWN_CannotStartMoving = 0x8000,
    EPAWN_ScriptedMove = 0x800000, // the reduced tick hands movement to the controller
    EPAWN_NoSidestep = 0x1000000,
};
// EPawnFlags bits as the AI reads them on the player's pawn: the player may
// be taken (kidnap, stun), and may be aimed at with grenades.
constexpr u32 EPAWN_PlayerTakeable = 0x2;
constexpr u32 EPAWN_PlayerGrenadeTarget = 0x400000;
// VisionRecord's KindFlags bit 0: the designated target may be seen.
constexpr u32 EPAWNVISION_Enabled = 0x1;
// EPawnFlags0 bits.
constexpr u32 EPAWN0_CanSidestep = 0x8;
constexpr u32 EPAWN0_Ready = 0x10;
constexpr u32 EPAWN0_ReadySaved = 0x20;
// HoldFlags bit 2: the pawn is held (no physics switch, no group strategy step).
constexpr u32 EPAWNHOLD_Held = 0x4;
// EPawnFlags2 bit 0: busy (no turn animations, no weapon use).
constexpr u32 EPAWN2_Busy = 0x1;
// EPawnFlags3 bit 2: the default alert level is 4 instead of 2.
constexpr u32 EPAWN3_DefaultAlertHigh = 0x4;
// TurnFlags bit 0: a turn is in progress (TurnRemaining holds its yaw difference).
constexpr u32 EPAWNTURN_InProgress = 0x1;
// AEPawn::AnimFlags bit 0: the pawn plays no movement animations.
constexpr u32 EPAWNANIM_NoMoveAnims = 0x1;
// AEPawn::PhysicsLockFlags bit 3: the move steps leave the physics mode alone.
constexpr u32 EPAWNLOCK_KeepPhysics = 0x8;
// PoseFlags bit 0, bResetRidePose: the riding pose goes back to channel 0.
constexpr u32 EPAWNPOSE_ResetRidePose = 0x1;
// EPawnTickFlags bit 0: the lean ran this tick.
constexpr u32 EPAWNTICK_LeanUpdated = 0x1;
// The pawn's reading of RF_AlignToFloor: its rotation is smoothed toward
// DesiredRotation by its tick, and it plays no turn animations.
constexpr u32 RF_PawnSmoothRotation = RF_AlignToFloor;
// BehaviorFlags bit 0: SetEnabled raises "CallDisableBehavior", not "SetDisableAI".
constexpr u32 BEHAVIOR_UseDisableBehavior = 0x1;
// SightFlags bit 0: the AI pawn's sight test asks its controller.
constexpr u32 SIGHT_UseTransitionTable = 0x1;
// UPlayer::PlayerFlags bit 2: no aim-mode changes on the player's pawn.
constexpr u32 PLAYER_AimModeLocked = 0x4;

// Places in AEPawn::AnimNameSet of the names native code uses.
enum EPawnAnimName : s32
{
    PANIM_DefaultIdle = 18,
    PANIM_TurnInPlace = 25,
    PANIM_TurnBigPos = 26,
    PANIM_TurnBigNeg = 27,
    PANIM_TurnMedNeg = 28,
    PANIM_TurnMedPos = 29,
    PANIM_Special = 33,
    PANIM_Roll = 35,
    PANIM_AlertNear = 44,     // four names, one per direction record
    PANIM_AlertDefault = 48,  // a stimulus from above or below
    PANIM_AlertFollowUp = 49, // four names
    PANIM_AlertFar = 57,      // four names
    PANIM_Count = 120,
};

// A transition record of the script class: native code only counts them.
struct FPawnTransitionRecord
{
    u32 Words[9];
};

// One of the four direction records an alert animation is chosen from.
struct FAlertDirectionRecord
{
    u8 Mask; // 1 front, 2 back, 4 negative side, 8 positive side
    FVector Offset;
    FRotator Turn;
    FName Anim;
    FName FollowUp;
};

// The angle in degrees (180 of them to 3.1415925 radians) between V and its
// horizontal part; 0 for a horizontal V: the elevation the sight tests
// compare.
float appElevationDegrees(const FVector& V);

// The distance-skip switch: while on (the default; "-nozd" turns it off) a
// pawn the renderer found far away skips its reduced tick.
extern s32 GDistanceSkip;

// The framework pawn, base of every character: an alert level driven by
// the AI controller's state, the perception answers of the engine's
// visibility chain (sight cone, eye point, six bone points), voices, and its
// own animation control (default rate, synced pairs, aim modes, hit bends,
// alert animations by stimulus direction). Adds ten slots after the pawn's.
class AEPawn : public APawn
{
    DECLARE_CLASS(AEPawn, APawn, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 135;
    AEPawn() {}

    // --- Overrides.
    // A mesh-drawn pawn without an instance takes its class default's.
    void FinishLoad() override;                                             // 8
    u8 GetVisibilityModifier(AActor* Other, u8 Value, s32 bForce) override; // 68
    u8 GetOwnVisibility(AActor* Other, u8 Value, s32 bForce) override;      // 69
    u8 FilterVisibilityFor(AActor* Other, u8 Value, s32 bForce) override;   // 70
    // A rate of exactly 1.0 plays at DefaultAnimRate.
    void PlayAnim(s32 Channel, FName Sequence, s32 bLoop, s32 bReversed, s32 bKeepFrame, s32 bSyncToFrame,
                  float Rate, float TweenTime) override; // 74
    // The pawn's sight test of a point (bWide: an 80-degree cone).
    s32 IsVisibleByDefault(const FVector& Point, s32 bWide) override;                             // 82
    s32 CheckActorVisibility(AActor* Viewer) override;                                            // 84
    s32 TraceVisibleFrom(const FVector& Point, AActor* Target) override;                          // 85
    s32 TraceVisibleFromForwarded(const FVector& Point, AActor* Target) override;                 // 86
    void MakeNoise(u8 Kind, const FVector& NoiseLocation, float Loudness, float Radius) override; // 88
    // The sight parameters: the three sight records by reference, then the
    // peripheral angle and the sight radius; nothing in sight mode 3.
    void GetAimData(const FVector** RecordB, const FVector** RecordA, const FVector** RecordC,
                    float* OutPeripheralAngle, float* OutSightRadius) override; // 91
    FName GetEventNameA() override { return EventNameA; }                       // 96: the name-index name
    void SetEnabled(s32 bEnable) override;                                      // 101
    // Whether the renderer draws the pawn without per-leaf sorting.
    s32 IsOutOfGroupRange(FLevelRenderView* View) override;                         // 106
    u8 GetStateCode() override { return PawnTagByte; }                              // 115
    FName GetStateName() override { return PawnTagName; }                           // 116
    FName GetSubStateName() override { return PawnTagName2; }                       // 117
    void SetStateCode(u8 Code) override { PawnTagByte = Code; }                     // 118
    void SetStateName(FName Name) override { PawnTagName = Name; }                  // 119
    s32 HasSpecialMode() override { return (PawnFlags & PAWN_TickSuspended) != 0; } // 122: tick suspended
    // The level's tick for a pawn off the full tick: ReducedTick.
    s32 TickPawnHook(float DeltaTime) override { return ReducedTick(DeltaTime); } // 111

    // --- Slots 125-134.
    virtual void SelectAimModeEx(u8 Which, const FVector& A, const FVector& B, float Angle0, float Angle1,
                                 float Angle2, float Angle3);     // 125
    virtual void GetEyePoint(FVector& Point, FVector& Direction); // 126
    virtual s32 CanUseWeaponNow();                                // 127
    // Appends the world points of the six visibility bones.
    virtual void GetVisibilityBonePoints(TArray<FVector>& Points);                           // 128
    virtual FName ChooseAlertAnim(UObject* Other, const FVector& Direction);                 // 129
    virtual u8 FindFreeDirections();                                                         // 130
    virtual s32 CanStartMoving();                                                            // 131
    virtual void PlayChannelAnim(s32 Channel, FName Sequence, float Frame, float RateScale); // 132
    virtual s32 WantsOwnRotation() { return 0; }                                             // 133
    virtual s32 IsIdleAnimAllowed() { return 0; }                                            // 134

    // --- Alert and perception.
    // The level the controller's state gives (AI pawns of AI controllers,
    // levels 1, 2, 3, 6, 11, 12), else Level.
    u8 GetAlertLevelForState(u8 Level);
    // Announces the level (0: the default) to script when it changes or when
    // forced, and enters "s_Transition" when the pawn has transition records
    // and lives. AlertLevel itself is script's to write.
    void SetAlertLevel(u8 Level, s32 bForce);
    // The move speed and level-10 names of AlertLevel; 1 for level 10.
    s32 ApplyAlertLevelSettings();
    // Whether channel 0's sequence asks for the eye at EyeBoneName.
    s32 IsViewFromHeadBone();
    // Plays Sound as a voice (kind 2); 0 when nothing is played.
    s32 PlayVoice(USound* Sound, s32 bForce);
    s32 IsTargetInWeaponCone(const FVector& Target, s32 bSkip);

    // --- Animation.
    // Plays both sequences on channels 0 and 1 so that they end together,
    // channel 1 blended in by Blend.
    void PlaySyncedPair(FName Sequence0, FName Sequence1, float Tween0, float Tween1, float Blend);
    void SelectAimMode(u8 Which, const FVector& A, const FVector& B, float Angle0, float Angle1, float Angle2,
                       float Angle3);
    // Bends spine, neck and head away from a hit from Direction.
    void BendFromHit(const FVector& Direction, float SpineAmount, float NeckAngle, float BoneParamC,
                     float BoneParamA, float BoneParamB);
    // Leaves physics mode 9 into walking with Sequence looping.
    void ExitSpecialPhysics(FName Sequence);
    // The first of R1..R3 whose mask shares a bit with Mask, else R4:
    // its follow-up, offset and turn become the pawn's; answers its animation.
    FName ApplyAlertRecord(s32 Mask, const FAlertDirectionRecord& R1, const FAlertDirectionRecord& R2,
                           const FAlertDirectionRecord& R3, const FAlertDirectionRecord& R4);
    s32 HasSequence(FName Sequence);

    // Counts the tick and keeps the previous place, then the actor's tick
    // road (no tick while suspended); a walking pawn on a floor eases its
    // rotation 15% of the way toward DesiredRotation. 0 when not ready or
    // when its life span ran out.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Runs the base's post-tick, then advances SpecialTimer by the sum of
    // the two special rates (0 when they add to 0), raising "SpecialTick"
    // while the timer is above 0.
    void PostTick(float DeltaTime) override; // 53
    // Turn-on-the-spot animations while the pawn turns in place (channel 3
    // toward increasing yaw, 2 toward decreasing, the medium and big turns
    // on channel 0); the AI controller's tick calls it.
    void UpdateTurnAnims();
    // In zones that both allow direct reach, a destination at most 100
    // units above is reached when a box sweep to it is clear (or stops at a
    // player); otherwise the pawn's walk test.
    s32 CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest) override; // 112

    // --- Tick, turning and placement (operations the natives reach).
    // The ticked attachments, one controller step (scripted move, move
    // request or walk), the aim and the animation, then physics; 0 when the
    // pawn is far away and the distance skip is on.
    s32 ReducedTick(float DeltaTime);
    void UpdateLean(s32 TargetRoll);
    void TurnAboutUpAxis(s32 Angle);
    class ANavigationPoint* FindAnchor();
    class ANavigationPoint* FindNavPointNear(const FVector& Point);
    s32 FindRoomAlongAxis(float Distance);

    // The mesh instance bound to this pawn as a skeletal one, or null.
    USkeletalMeshInstance* BoundSkeletalInstance();
    // The forward axis of Rotation.
    FVector ForwardAxis() const;
    FName& AnimName(s32 Place) { return AnimNameSet[Place]; }

    DECLARE_NATIVE(GetAlertLevelForState)   // 201
    DECLARE_NATIVE(SetAlertLevel)           // 205
    DECLARE_NATIVE(HasReachedPoint)         // 602
    DECLARE_NATIVE(ExitSpecialPhysics)      // 603
    DECLARE_NATIVE(PlayChannelAnim)         // 604
    DECLARE_NATIVE(UsesAnimationOf)         // 605
    DECLARE_NATIVE(PlaySyncedPair)          // 606
    DECLARE_NATIVE(IsVoicePlaying)          // 607
    DECLARE_NATIVE(ChooseAlertAnim)         // 608
    DECLARE_NATIVE(FindRoomAlongAxis)       // 610
    DECLARE_NATIVE(FindNavPointNear)        // 611
    DECLARE_NATIVE(FindAnchor)              // 612
    DECLARE_NATIVE(GetPathDistance)         // 613
    DECLARE_NATIVE(SelectAimMode)           // 614
    DECLARE_NATIVE(SelectAimModeEx)         // 615
    DECLARE_NATIVE(BendFromHit)             // 616
    DECLARE_NATIVE(LeanTowards)             // 617
    DECLARE_NATIVE(EmptyNative)             // 618
    DECLARE_NATIVE(TurnAboutUpAxis)         // 620
    DECLARE_NATIVE(HasLineToPlayer)         // 621
    DECLARE_NATIVE(PlayVoice)               // 622
    DECLARE_NATIVE(ApplyAlertLevelSettings) // 1211
    DECLARE_NATIVE(SetEnabled)              // 1309

    // --- Fields, in script declaration order.
    u32 EPawnFlags0; // EPAWN0_*
    FVector PrevLocation;
    FRotator PrevRotation;
    UPlayer* LocalPlayer;
    u32 BehaviorFlags; // BEHAVIOR_*
    u8 AlertLevel;     // 1 to 12 have meaning; script writes it
    float PlayerAttackParam;
    u32 EPawnFlags;          // EEPawnFlags
    u32 ScriptedMoveData[4]; // for the controller's scripted-move step
    u8 bHideWhenInertFar;    // an inert pawn beyond 200 units is not visible
    u8 SeatMode;             // 0 none, 1 seat cycle, 2 seat poses
    float SeatIdleChance;
    FName FollowUpAnim;
    float DefaultAnimRate; // replaces a requested play rate of exactly 1.0
    FName AlertTenSourceA;
    FName AlertTenSourceB;
    u8 SightMode; // 3: no sight parameters
    u8 PawnTagByte;
    FName PawnTagName;
    FName PawnTagName2;
    float PeripheralAngle;   // degrees: half-angle of the sight cone
    float SightRadius;       // units
    float SightSteepLimit;   // degrees
    float SightShallowLimit; // degrees
    u32 SightFlags;          // SIGHT_*
    FVector SightRecordA;
    FVector SightRecordB;
    FVector SightRecordC;
    s32 TurnRemaining; // rotation units still to turn
    u32 TurnFlags;     // EPAWNTURN_*; fills the padding before Weapon
    // The two weapons the pawn holds (either may be missing).
    AEWeapon* Weapon;
    AEWeapon* SecondWeapon;
    AEWeapon* WeaponSlots[4]; // the weapons of the four slots the HUD shows
    s32 WeaponMode;           // 5: the special mode
    float RunBlendValues[2];  // the controller's walk/run blend, 0 walk to 1 run
    u32 bWalkingPace;         // 1 while the blend keeps the pawn at a walking pace
    AActor* TickedAttachments[4];
    s32 AnimKind;
    FName EyeBoneName;
    FName AnimNameSet[PANIM_Count];
    TArray<FPawnTransitionRecord> TransitionRecords;
    u32 EPawnFlags2; // EPAWN2_*
    float LeanRate;
    u32 EPawnTickFlags; // EPAWNTICK_*
    float SpecialRateA;
    float SpecialRateB;
    float SpecialTimer;
    u32 EPawnFlags3;      // EPAWN3_*
    float PawnSoundValue; // the sound engine's object parameter 0 (times 100)
    // What the AI controller's steering keeps on its pawn.
    AActor* PassThroughActor;    // the blocker whose actor blocking is off for this pawn
    AActor* LastReachedNavPoint; // the last navigation point with NAV_ReachRemembered arrived at
    FVector PreviousVelocity;    // the velocity at the end of the last step toward an actor
    u32 AnimFlags;               // EPAWNANIM_*
    float TurnInPlaceThreshold;  // rotation units: a smaller turn counts as small
    s32 TurnStyle;               // below 2: the step toward an actor turns at fixed rates
    u32 PhysicsLockFlags;        // EPAWNLOCK_*
    u32 HoldFlags;               // EPAWNHOLD_Held
    // Read and written by the game's natives; placed after the fields above.
    u32 PoseFlags;           // EPAWNPOSE_*
    float StunTime;          // seconds the pawn stays stunned (script runs it down)
    float InteractionRadius; // the pawn's interaction range
    u8 bInteractionEnabled;  // 1: the interaction range counts
    FRotator FacingRotator;  // the direction the latent move to an actor ends facing; script sets it
    // Seconds after the last sighting for which the AI controller still
    // follows a lost player's place; script sets it.
    float MemoryDuration;
    // Read by the AI controller's roll and patrol stops.
    FVector RollOffset;         // the running roll's step
    s32 RollChance;             // percent
    float IdleAnimChance;       // 0..1: chance of a random wait animation at a patrol stop
    UObject* TransmissionSound; // the sound of the transmission the pawn says now
    // The pawn's sight of the level's designated target: an actor it owns
    // (Owner is the pawn) whose KindFlags bit 0 lets it see that target at
    // all (EPAWNVISION_Enabled); script sets it.
    AActor* VisionRecord;
    u32 EPawnHostPadding[2]; // keeps subclasses from packing into the tail
};

// AEAIPawn::AIPawnFlags bit 1: disabled for TimedDisableDuration seconds.
// AEAIPawn::AIPawnFlags bit 0: the pawn has claimed a turret (ReservedTurret).
constexpr u32 AIPAWN_ClaimedTurret = 0x1;
constexpr u32 AIPAWN_TimedDisable = 0x2;
// AEAIPawn::AIStateFlags bit 0: state changes to another state are refused.
constexpr u32 AIPAWN_StateLocked = 0x1;
constexpr s32 AIPAWN_PropertyCount = 8;
// AEAIPawn::GrenadeFlags bits: a throw is under way (script clears it when
// the throw is over), and the throw goal started it.
constexpr u32 AIPAWN_GrenadeThrowing = 0x1;
constexpr u32 AIPAWN_GrenadeThrowStarted = 0x2;
// AEAIPawn::GrenadeCount: no limit.
constexpr s32 AIPAWN_UnlimitedGrenades = -1;

// The pawn of every non-player character an AI controller drives: the
// eight AI properties its group's strategies score, a timed disable that
// stops it moving and using weapons, a state lock, a standing place near a
// target among its group's navigation points, its movement and idle
// animation names by weapon kind and alert level, and a sight test and eye
// point that ask its controller. The position search walks the group's
// point list once.
class AEAIPawn : public AEPawn
{
    DECLARE_CLASS(AEAIPawn, AEPawn, CLASS_Config, Tarsis)
public:
    AEAIPawn() {}

    // Ignored while bStateLocked is set and State is another state.
    s32 GotoStateAndLabel(FName State, FName Label) override; // 28
    // No response to pawns while falling, nor to actors of kind bit 28.
    s32 GetCollisionResponseTo(AActor* Other) override; // 30
    // Runs the timed disable down, then the framework pawn's tick.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Without a controller nothing is seen; with bUseTransitionTable the
    // controller's "CheckTransitionTable" decides.
    s32 CanSeeActor(u8 Mode, const FVector& Point, AActor* Other) override; // 83
    // "DisableAI"; a carried, grabbed or pending pawn is marked
    // bDisablePending instead of being disabled.
    void SetEnabled(s32 bEnable) override; // 101
    // The group's navigation points.
    UESList* GetCandidateList() override { return GetGroupPointList(); } // 123
    void GetEyePoint(FVector& Point, FVector& Direction) override;       // 126
    s32 CanUseWeaponNow() override;                                      // 127
    // The pawn's location, then the six bone points.
    void GetVisibilityBonePoints(TArray<FVector>& Points) override;           // 128
    FName ChooseAlertAnim(UObject* Other, const FVector& Direction) override; // 129
    s32 CanStartMoving() override;                                            // 131

    // The point list of the group's point-list object; null when a link is missing.
    UESList* GetGroupPointList();
    // The generic strategy calls it for each member before scoring: the
    // single-player program refreshes the eight AI property values (and may
    // claim a free turret of the group); the multiplayer one keeps them.
    void EmptyStrategyHook();
    // A group point at Distance (horizontally) from Target on the pawn's
    // side, else the nearest at least 250 units from Target; the pawn's
    // location without Target or points, the zero vector when none qualifies.
    FVector FindPositionNearTarget(AActor* Target, float MinDistance, float Distance);
    // The movement, turn and idle names by AnimKind and AlertLevel; 1 when
    // alert level 10 applied its own names.
    s32 InitAnimNames();
    // Names the eight AI properties and sets their bounds.
    void InitAIProperties();

    DECLARE_NATIVE(InitAIProperties)       // 1512
    DECLARE_NATIVE(FindPositionNearTarget) // 1520
    DECLARE_NATIVE(InitAnimNames)          // 1212

    AEAIController* AIController; // null until the controller takes the pawn
    AEGroupAI* AIGroup;
    u32 StrategyFlags;   // the strategy's bits of this member
    u8 ActionAllowed[7]; // per strategy action; 0: the pawn cannot do it
    AActor* ReservedTurret;
    u32 AIPawnFlags; // AIPAWN_TimedDisable
    float TimedDisableDuration;
    float TimedDisableElapsed;
    // Health, TimeToPlayer, GrenadeArmed, UseTurret, TimeToCoverPoint,
    // TimeToOptimalDistance, GroupMembersStillAlive, CloseCombat.
    UEAIProperty* AIProperties[AIPAWN_PropertyCount];
    u32 AIStateFlags; // AIPAWN_StateLocked
    s32 GrenadeCount; // AIPAWN_UnlimitedGrenades: any number
    u32 GrenadeFlags; // AIPAWN_Grenade*
    // The cover and strategy parameters script sets.
    float PeekTimeMin; // seconds the peek from cover keeps one state, at least
    float PeekTimeMax; // and at most
    s32 GrenadeChance; // percent
    FVector CoverLocation;
    float OptimalDistance;
    u32 CloseCombatFlags;      // bit 1: may fight at close range
    u32 CloseCombatBlockFlags; // bit 1: may not
    u32 AIPawnHostPadding;     // keeps subclasses from packing into the tail
};
