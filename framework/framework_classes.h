// The framework package's native classes that extend engine classes for its
// pawns, weapons, HUD, lights, volumes, damage types, projectiles, triggers,
// texture managers, the player controller and the canvas. Each has the
// generated companions (class object built and linked on first use, in-place
// construction, destructor, down-cast); their fields and operations come
// with the code that uses them. Costs nothing beyond the engine bases.
#pragma once

#include "engine/render/canvas.h"
#include "engine/runtime/info.h"
#include "engine/runtime/navigation.h"
#include "engine/runtime/pawn.h"
#include "engine/runtime/volumes.h"
#include "engine/world/controller.h"
#include "engine/world/trace_hit.h"

class AEWeapon;
class UEListNode;
class UESList;

// Sets the name fields an actor inherits from AActor to None (the native
// constructors that construct an actor's names).
void appClearActorNames(AActor* Actor);
// Raises "IsInert" on Pawn with its two parameters; false when script has no
// answer.
bool PawnIsInert(AActor* Pawn, s32 First, s32 Second);
// Ticks Actor with its carrier's delta right after the carrier and stamps it
// as ticked this frame, so that the level does not tick it again.
void TickMountedActor(AActor* Actor, float DeltaTime, s32 TickType);

class AEMainHUD : public AHUD
{
    DECLARE_CLASS(AEMainHUD, AHUD, CLASS_Config, Tarsis)
public:
    AEMainHUD() {}

    u32 MainHudScriptWord;
    UObject* ResetClipZoneTarget; // receives "ResetClipZone" after the message is drawn
    // Placed after the fields above: what the HUD page reads. Its eleven
    // settings, in this order (script sets them), copied whenever the page
    // opens.
    s32 LowGaugePercent;        // gauges' warning threshold
    s32 LowAmmoPercent;         // the ammo counter's warning threshold
    float LevelRate;            // levels per second
    s32 RefillPercentPerSecond; // of the maximum
    s32 RefillNoticeHoldMs;
    s32 MessageBaseMs;
    s32 MessagePerCharMs;
    s32 MessagePromptDelayMs; // before a pausing message's continue prompt
    s32 CaptionMs;
    float HealthRefillRate; // fraction per second
    float EnergyRefillRate; // the energy gauge's second rate
    // The single-player HUD's countdown; null when none.
    class AETimer* Countdown;
    u32 FullInventoryRequest; // 1 while the HUD asks the scripts to leave the game for the goal page
    u32 HudHostPadding;       // keeps subclasses from packing into the tail
};

// ATarsisMainHUD::MessageFlags bits.
constexpr u32 MAINHUD_ShowMessage = 0x10;
// ATarsisMainHUD::MessageOptions bits.
enum EMainHudMessageOptions : u32
{
    MAINHUD_MessageOption = 0x1, // handed to the HUD page with the message
    MAINHUD_MessagePauses = 0x2, // the page pauses the game while the message shows
    MAINHUD_CaptionOption = 0x8, // handed with the item caption
};
// ATarsisMainHUD::CaptionFlags bit 0: a caption waits to be handed over.
constexpr u32 MAINHUD_CaptionPending = 0x1;

// The framework's HUD: the script's bridge to the UI manager's pages (open
// and close by name), the HUD page's message, item caption and mode icon,
// and the message drawn on the canvas. Each distinct message reaches the
// page once; a frame costs a string compare.
class ATarsisMainHUD : public AEMainHUD
{
    DECLARE_CLASS(ATarsisMainHUD, AEMainHUD, CLASS_Config, Tarsis)
public:
    ATarsisMainHUD();

    // Hands a message that differs (case aside) from the last one handed
    // over to the HUD page.
    void RefreshMessage();
    // MessageText in MessageColor at the message origin and clip, then
    // "ResetClipZone" to ResetClipZoneTarget.
    void DrawMessage(UCanvas* Canvas);
    // bShowMessage, outside the "QuickInventory" state.
    bool IsMessageActive();
    // The HUD page's mode icon for HudModeFlags.
    s32 ModeIconValue() const;

    DECLARE_NATIVE(ClosePagesDownTo)    // 1810
    DECLARE_NATIVE(CloseTopPage)        // 1809
    DECLARE_NATIVE(OpenPageExWithParam) // 1808
    DECLARE_NATIVE(OpenPageEx)          // 1807
    DECLARE_NATIVE(OpenPageWithParam)   // 1806
    DECLARE_NATIVE(OpenPage)            // 1805
    DECLARE_NATIVE(UpdateModeIcon)      // 1210
    DECLARE_NATIVE(EmptyHudHook)        // 671
    DECLARE_NATIVE(DrawHudMessages)     // 670
    DECLARE_NATIVE(RefreshMessage)      // 667
    DECLARE_NATIVE(DrawMessage)         // 666

    u8 HudScriptBlockA[12];
    u32 HudModeFlags; // bits 0-6 choose the mode icon
    u8 HudScriptBlockB[12];
    u32 MessageFlags; // MAINHUD_ShowMessage
    FString MessageText;
    s32 MessageDuration; // seconds; 0 from the text's length; negative until replaced
    s32 MessageValue;
    u32 MessageOptions; // EMainHudMessageOptions
    FString CaptionText;
    u32 CaptionFlags; // MAINHUD_CaptionPending
    u32 HudScriptWordC;
    FString LastMessageText; // the message last handed to the HUD page
    FColor MessageColor;
    float MessageOriginX, MessageOriginY;
    float MessageClipX, MessageClipY;
    u8 HudScriptBlockD[8];
};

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

class UPlayer;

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

class AEAIController;
class AEGroupAI;
class UEAIProperty;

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

// The framework's kind code of gameplay objects (GetKindCode).
constexpr s32 KIND_GameplayObject = 14;

// AEGameplayObject::GameplayFlags bits.
enum EGameplayFlags : u32
{
    GOF_Enabled = 1u << 1,
    GOF_SequenceRunning = 1u << 17,
    GOF_SequenceWaiting = 1u << 19,
    GOF_SequenceLoops = 1u << 20,
    GOF_SequenceWaitsAtEnd = 1u << 21,
    GOF_RestsEnabled = 1u << 22,
};

// SequenceStep::StepFlags bits.
enum ESequenceStepFlags : u32
{
    SSF_Show = 0x1,
    SSF_Hide = 0x2, // wins over SSF_Show
    SSF_Trigger = 0x4,
};

struct FSequenceStep
{
    u32 StepFlags;
    float StepDuration; // seconds
};

// Two static meshes an object switches between, preloaded by native 567.
struct FMeshStateEntry
{
    UStaticMesh* Meshes[2];
    s32 Value; // script's
};

// The per-view skip of actors culled by distance: clears MF_SkipReducedTick,
// then, when Actor allows it (MF_FarDrawAllowed) and the view does not exempt
// itself (a flat frame), sets it and answers 1 beyond the distance.
s32 SkipWhenFarFromView(AActor* Actor, FLevelRenderView* View, float DistanceSquared);

// Placed objects the player and the AI interact with: a timed show, hide
// and trigger sequence, a destruction timer, enable and disable through the
// script states "s_Enabled" and "s_Disabled", visibility aimed at the
// centre of their bounds, the target search's candidate test and the far
// view test of the level renderer. A tick costs a few compares.
class AEGameplayObject : public ATargetable
{
    DECLARE_CLASS(AEGameplayObject, ATargetable, CLASS_Config, Tarsis)
public:
    AEGameplayObject();

    // The destruction timer ("Destructed" once it runs out), the actor
    // tick, then the sequence; the actor tick's answer.
    s32 Tick(float DeltaTime, s32 TickType) override;          // 32
    s32 CheckActorVisibility(AActor* Viewer) override;         // 84
    float GetDisplayValue() override { return GameplayValue; } // 90
    FName GetEventNameA() override { return EventNameA; }      // 96
    FName GetEventNameB() override { return EventNameB; }      // 98
    void SetEnabled(s32 On) override;                          // 101
    // Far from the view (3800 units) with far drawing allowed: drawn without
    // per-leaf sorting, and the reduced tick is skipped.
    s32 IsOutOfGroupRange(FLevelRenderView* View) override;    // 106
    s32 GetKindCode() override { return KIND_GameplayObject; } // 109

    // The target search's test of a candidate: fast enough (unless
    // *IgnoreSpeed) and not slower than *BestSpeed, and seen by this object;
    // an accepted candidate's speed becomes *BestSpeed.
    virtual s32 AcceptCandidate(AActor* Candidate, u8* IgnoreSpeed, float* MinSpeed, float* BestSpeed); // 111
    // What an AI controller hands its pawn's weapon (the value and the
    // holder); nothing in the framework's objects and weapons.
    virtual void OnGameplayHook(s32 Value, APawn* Holder) { (void)Value, (void)Holder; } // 112

    DECLARE_NATIVE(PreloadMeshStates)   // 567
    DECLARE_NATIVE(PreloadMeshes)       // 568
    DECLARE_NATIVE(FindTarget)          // 565
    DECLARE_NATIVE(SegmentHitsCylinder) // 1204

    // The target search: the local player's pawn, then the changed actors
    // (filtered by Mode 0-4), then at most one controller's pawn per call
    // (modes 2 and 4), resuming at SearchCursor.
    AActor* FindTarget(u8 bIgnoreSpeed, float MinSpeed, u8 Mode);

    float SequenceRestartDelay;
    float SequenceTimer; // seconds left in the current step
    s32 SequenceIndex;
    TArray<FSequenceStep> SequenceSteps;
    FName GameplayNames[2];
    u8 ScriptBlockA[8];
    u32 GameplayFlags; // EGameplayFlags
    u8 ScriptBlockB[28];
    float GameplayValue;
    u8 ScriptBlockC[8];
    FName GameplayNameC;
    TArray<FMeshStateEntry> MeshStates;
    u8 ScriptBlockD[32];
    float DestructTimer; // seconds until "Destructed"; 0 or less: not running
    u8 ScriptBlockE[12];
    FName GameplayNameD;
    u8 ScriptBlockF[4];
    UObject* SearchCursor; // the target search's list cursor
    FName GameplayNameE;
    u8 ScriptBlockG[92];
    // Read by the game's targeting; placed after the fields above.
    u32 TeamFlags;          // bit 0 team-owned, bit 1 mode-restricted
    s32 Team;               // the owning team
    TArray<float> ZoomFOVs; // the scoped views' field of view per zoom step, degrees

private:
    // The step at SequenceIndex: hides or shows the object, may trigger it,
    // and adds its duration to the timer.
    void ApplySequenceStep();
};

class AEUsableItem : public AEGameplayObject
{
    DECLARE_CLASS(AEUsableItem, AEGameplayObject, CLASS_Config, Tarsis)
public:
    AEUsableItem() {}
    u8 UsableScriptBlock[16];
};

// WeaponFlags bit 7: marked by the level info's group-weapon pass.
constexpr u32 WEAPON_GroupMarked = 0x80;

class AEWeapon : public AEUsableItem
{
    DECLARE_CLASS(AEWeapon, AEUsableItem, CLASS_Config, Tarsis)
public:
    AEWeapon() {}
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        return AEGameplayObject::Tick(DeltaTime, TickType);
    } // 32

    u32 WeaponFlags;           // bit 3: the HUD's alert style
    UMaterial* WeaponMaterial; // what the weapon is made of (footstep switch 4)
    // Placed after the fields above: what the HUD shows of the weapon.
    UObject* AmmoType; // its script field AmmoFlags (read by name) has bit 1 for a timed weapon
    s32 WeaponCountA;
    s32 WeaponCountB;
    float ChargePercent; // 0 to 100
    float FireInterval;  // seconds between a dual wielder's shots (0.08 at least)
    u32 HostPadding[2];  // keeps subclasses from packing into the tail
};

class AETwoHandedWeapon : public AEWeapon
{
    DECLARE_CLASS(AETwoHandedWeapon, AEWeapon, CLASS_Config, Tarsis)
public:
    AETwoHandedWeapon() {}
};

class AEDestroyableObject : public AEGameplayObject
{
    DECLARE_CLASS(AEDestroyableObject, AEGameplayObject, CLASS_Config, Tarsis)
public:
    AEDestroyableObject() {}
    u8 DestroyableScriptBlock[16];
};

// A targetable control that makes its base (a marked pawn, once a frame)
// and the object it controls tick right after itself.
class AEAbstractUsableTurretControl : public ATargetable
{
    DECLARE_CLASS(AEAbstractUsableTurretControl, ATargetable, CLASS_Config, Tarsis)
public:
    AEAbstractUsableTurretControl() {}
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    u32 ControlWords[13]; // script-declared
    AActor* ControlledObject;
};

// The framework's light: no tick of its own, and visible to a viewer that
// sees the light or a place its light falls on (rays cast along its shape).
class AELight : public ALight
{
    DECLARE_CLASS(AELight, ALight, 0, Tarsis)
public:
    AELight() {}

    s32 Tick(float DeltaTime, s32 TickType) override // 32: no script tick, timers or physics
    {
        (void)DeltaTime, (void)TickType;
        return 1;
    }
    s32 CheckActorVisibility(AActor* Viewer) override;           // 84
    float GetDisplayValue() override { return LightExtraValue; } // 90

    u32 LightWordA; // script-declared
    float LightExtraValue;
};

class AEDynamicSunLight : public AELight
{
    DECLARE_CLASS(AEDynamicSunLight, AELight, 0, Tarsis)
public:
    AEDynamicSunLight() {}
};

// A volume that describes itself to map loading by its enter and exit
// event names.
class AEVolume : public APhysicsVolume
{
    DECLARE_CLASS(AEVolume, APhysicsVolume, 0, Tarsis)
public:
    AEVolume();

    // "Enter: [A], Exit: [B]", "Enter: [A]", "Exit: [B]" or None, of
    // EventNameA and ExitEventName (the second: of EventNameB and
    // SecondExitEventName); the name is added to the table when new.
    FName GetEventNameA() override;                                                     // 96
    FName GetEventNameB() override;                                                     // 98
    void GetEventNameListA(TArray<FName>& Names) override { Names = IndexNames; }       // 99
    void GetEventNameListB(TArray<FName>& Names) override { Names = SecondIndexNames; } // 100

    TArray<FName> IndexNames;
    TArray<FName> SecondIndexNames;
    FName ExitEventName;
    FName SecondExitEventName;
    FName VolumeNames[2];
};

class AESaveCheckPointVolume : public AEVolume
{
    DECLARE_CLASS(AESaveCheckPointVolume, AEVolume, 0, Tarsis)
public:
    AESaveCheckPointVolume();
    FName CheckPointNames[3];
    // Placed after the fields above: what the travel state reads.
    u32 CheckPointFlags; // bit 0: reached
    s32 CheckPointId;    // what the level info's current checkpoint names
    // Started when the game reloads at this checkpoint; it may link a
    // further checkpoint, whose level music starts then.
    AESaveCheckPointVolume* LinkedCheckPoint;
};

class AESoundVolume : public APhysicsVolume
{
    DECLARE_CLASS(AESoundVolume, APhysicsVolume, 0, Tarsis)
public:
    AESoundVolume() {}
};

class AEBlasterBoltDamage : public ADamageType
{
    DECLARE_CLASS(AEBlasterBoltDamage, ADamageType, 0, Tarsis)
public:
    AEBlasterBoltDamage() {}
};

class AEGenericDamage : public ADamageType
{
    DECLARE_CLASS(AEGenericDamage, ADamageType, 0, Tarsis)
public:
    AEGenericDamage() {}
};

class AEPlayerInfo;
class AEPlayerCam;

// AEPlayerController::TurretFlags bit 0: the player mans UsedTurret.
constexpr u32 EPLAYERTURRET_Manned = 0x1;

// AEPlayerController::PlayerFlags bits.
enum EEPlayerFlags : u32
{
    EPLAYER_NewGoal = 0x4,                // the HUD's new-goal icon
    EPLAYER_ShieldReady = 0x400000,       // a blaster bolt hitting the pawn raises the shield
    EPLAYER_ReportedValueSet = 0x1000000, // ReportedValue holds a value
    EPLAYER_ReportedValueChanged = 0x2000000,
    EPLAYER_PerceptionHint = 0x4000000, // read by the AI perception pass
};

// AEPlayerController::StateFlags bits.
// Set by the game: the single-player view-distance test treats every pawn as
// near the view.
constexpr u32 EPLAYERSTATE_NoFarPawns = 0x80000000u;
// Set while an AI holds the player (stunned); the stun goal's release clears it.
constexpr u32 EPLAYERSTATE_HeldByAI = 0x40000000u;

// An actor's request to change the player's field of view.
struct FViewRequest
{
    AActor* Requester;
    s32 RequestClass; // 0 the controller itself, 1 a flagged actor, 2 any other actor
    float FOV;
    s32 Value;
};

// The framework's player controller: stick queries, the field-of-view
// request list, the profile's brightness, goal messages, the ledge test and
// the travel options and records that carry the player's state across a
// level change or a relaunch.
class AEPlayerController : public APlayerController
{
    DECLARE_CLASS(AEPlayerController, APlayerController, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 133;
    AEPlayerController();

    // The map's start: the multiplayer program applies the profile's
    // brightness once after a map load; the single-player one runs the
    // staged start (RunStartStage). Then the player controller's tick and,
    // with a pawn, bit 0 of the flag word cleared and a pawn whose lean did
    // not run eased back upright.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // One stage of the single-player map start per call, in order, each once
    // per controller: the black screen (from the first engine tick), the
    // travel records with the multi-map information and the difficulty
    // (tick 4), the start patterns (tick 20), the profile's brightness back
    // (tick 23).
    void RunStartStage();
    // Nothing without player information.
    void SetPlayerInfoValueA(s32 Value) override; // 127
    void SetPlayerInfoValueB(s32 Value) override; // 128
    // The game's controller processes the stick here.
    virtual void UpdateStickInput() {} // 131
    // The game's controller scales its pawn by difficulty here.
    virtual void ApplyDifficulty() {} // 132

    // --- Stick, view requests, brightness (player_controller.cpp).
    // A float of the tuning object by its script name; 0 when it has none.
    float MoveTuningValue(const char* Name) const;
    FVector StickVector() const { return {InputAxes[0], InputAxes[1], 0.0f, 0.0f}; }
    // Outside the dead zone, and the stick turned by the controller's yaw
    // points along Reference by more than Threshold (dot product).
    bool IsStickToward(const FVector& Reference, float Threshold) const;
    // GBrightnessFactor from the player information's brightness option.
    void ApplyBrightness();
    // The Requester's entry, added in the place of its class when new.
    FViewRequest& FindOrAddViewRequest(AActor* Requester);
    void SetFOVRequest(AActor* Requester, float FOV);
    void SetViewRequestValue(AActor* Requester, s32 Value);
    void RemoveViewRequest(AActor* Requester);
    // The climb-up test in front of a wall; writes LedgeRotation.
    bool FindLedge(float Reach, const FVector& Start, const FVector& WallNormal);

    DECLARE_NATIVE(UpdateStickInput)       // 649
    DECLARE_NATIVE(DiscardFloat)           // 648
    DECLARE_NATIVE(EmptyStringList)        // 647
    DECLARE_NATIVE(GetStickDirection)      // 646
    DECLARE_NATIVE(GetStickMagnitude)      // 645
    DECLARE_NATIVE(IsStickBackward)        // 644
    DECLARE_NATIVE(IsStickForward)         // 643
    DECLARE_NATIVE(IsStickToward)          // 642
    DECLARE_NATIVE(IsStickOutsideFullZone) // 641
    DECLARE_NATIVE(IsStickOutsideMidZone)  // 640
    DECLARE_NATIVE(IsStickOutsideDeadZone) // 639
    DECLARE_NATIVE(EstimateTravelTime)     // 638
    DECLARE_NATIVE(StopPawn)               // 637
    DECLARE_NATIVE(DiscardInt)             // 636
    DECLARE_NATIVE(DoNothing)              // 635
    DECLARE_NATIVE(ApplyBrightness)        // 1319
    DECLARE_NATIVE(SetFOVRequest)          // 1266
    DECLARE_NATIVE(SetGoalDisplayMode)     // 1854
    DECLARE_NATIVE(ShowGoalCompleted)      // 1852
    DECLARE_NATIVE(ShowMapGoal)            // 1851
    DECLARE_NATIVE(RemoveViewRequest)      // 634
    DECLARE_NATIVE(GetViewRequestValue)    // 633
    DECLARE_NATIVE(SetViewRequestValue)    // 632
    DECLARE_NATIVE(ReportValue)            // 631
    DECLARE_NATIVE(FindLedge)              // 630

    // --- Travel (player_travel.cpp).
    // Appends PLAYERNAME, MAPNAME and TRAVELDATA; with bTravelData also the
    // records, which go to the travel-data area too.
    void WriteTravelOptions(FString& TravelText, s32 bTravelData) override; // 118
    // Replays the travel records when the options announce them, else raises
    // "AddMultiMapInformation".
    void ReadTravelOptions(const char* Options) override;                         // 119
    void PassTravelBlock(TArray<u8>& Block) override { StoreTravelBlock(Block); } // 120
    void ResetTravelBlock() override;                                             // 121
    // Appends the HEALTH, GOAL, ICON and PINFO lines; the oldest completed
    // goals are left out while the block would not fit the travel-data area.
    void WriteTravelRecords(FString& Text);
    // Replays the record lines of a zero-terminated text.
    void ReadTravelRecords(const char* Text);
    void StoreTravelBlock(TArray<u8>& Block);
    // Fills the empty Block from the travel-data area and keeps a copy in
    // GLastTravelBlock.
    void LoadTravelBlock(TArray<u8>& Block);

    // --- Fields, in script declaration order.
    AEPawn* EPawn;
    UObject* MoveTuning; // its script floats ReferenceSpeed and the three stick zones are read by name
    u32 PlayerFlags;     // EEPlayerFlags
    float ReportedValue;
    UESList* NoteList;                 // the mission goals (UENote)
    TArray<FViewRequest> ViewRequests; // sorted by RequestClass
    FVector LastSeenLocation;
    AEPlayerInfo* PlayerInfo;
    FRotator LedgeRotation;
    FString StateText;
    FString PreviousStateText;
    AController* CompanionController;
    // Read and written by the game's controller (its HUD feed and walk/run
    // blend); placed after the fields above.
    u32 ControllerFlagsB; // bit 0: the HUD's gauges may show
    u32 ModeFlags;        // bits 0 to 3: the HUD's action modes
    AActor* HackTarget;   // the actor of the running interaction
    // That interaction's agent: an object with states whose script fields
    // HackFlags (bit 4: a hack runs) and HackProgressValue are read by name.
    UObject* HackAgent;
    AEGameplayObject* ZoomSource; // the object whose zoom the scoped views use
    TArray<AActor*> ViewActors;   // drawn in the sniper and turret views
    float RunBlend;               // 0 walk to 1 run
    float RunBlockTime;           // seconds; from RunBlockLimit on the pawn does not run
    float RunBlockLimit;
    float RunRampTime; // seconds into the run blend's ramp
    float RunRampDuration;
    float RunBlendRateMax; // blend steps per second at the ramp's start
    float RunBlendRateMin; // and at its end
    float WalkSpeed;
    float RunSpeed;
    // Placed after the fields above: what the travel state carries.
    float GaugeLevel;          // the HUD's level gauge, 0.0 to 2.0
    s32 TravelScriptValue;     // an integer only script reads and writes
    u32 ControllerFlags2;      // bit 13: mode-restricted targets may be locked
    s32 RespawnTime;           // seconds; set by the multiplayer rules
    AEPlayerCam* PlayerCamera; // the camera that moves this view (set by script)
    AActor* UsedTurret;        // the turret of state "s_PlayerUseTurret" (set by script)
    u32 TurretFlags;           // EPLAYERTURRET_*
    u32 StateFlags;            // EPLAYERSTATE_*
    u32 ControllerHostPadding; // keeps subclasses from packing into the tail
};

// AETimer::CountdownFlags bit 0: the countdown runs (the HUD shows it).
constexpr u32 ETIMER_Active = 0x1;

// A script timer; as the main HUD's countdown its three words are what the
// single-player HUD shows.
class AETimer : public AActor
{
    DECLARE_CLASS(AETimer, AActor, 0, Tarsis)
public:
    AETimer() {}

    float CountdownRemaining; // seconds
    float CountdownWarning;   // seconds; the HUD warns from here down
    u32 CountdownFlags;       // ETIMER_*
    u32 HostPadding;          // keeps subclasses from packing into the tail
};

// One icon of a texture manager: a rectangle of a material, in texels.
struct FIconEntry
{
    FString IconName; // not read natively
    UMaterial* Material;
    float U, V;
    float USize, VSize;
};

class AETextureManager : public AActor
{
    DECLARE_CLASS(AETextureManager, AActor, 0, Tarsis)
public:
    AETextureManager() {}

    // The icon at Index, or null when Index lies outside Icons.
    FIconEntry* FindIcon(s32 Index);
    // DrawTileAtPen with the icon's material and the given source
    // rectangle offset from the icon's corner; nothing for a missing icon.
    void DrawIconRegion(UCanvas* Canvas, s32 Index, float Width, float Height, float UOffset, float VOffset,
                        float SourceWidth, float SourceHeight);

    DECLARE_NATIVE(DrawIcon)          // 658
    DECLARE_NATIVE(DrawIconRegion)    // 659
    DECLARE_NATIVE(DrawIconStretched) // 660
    DECLARE_NATIVE(GetIcon)           // 661
    DECLARE_NATIVE(GetIconUSize)      // 662
    DECLARE_NATIVE(GetIconVSize)      // 663
    DECLARE_NATIVE(GetIconU2)         // 664
    DECLARE_NATIVE(GetIconU)          // 665

    TArray<FIconEntry> Icons;
    s32 FillIconIndex; // the icon whose texture fills rectangles and frames
};

class AETICON : public AETextureManager
{
    DECLARE_CLASS(AETICON, AETextureManager, 0, Tarsis)
public:
    AETICON() {}
    u8 IconScriptBlock[16]; // script-declared
};

class AETGAME : public AETextureManager
{
    DECLARE_CLASS(AETGAME, AETextureManager, 0, Tarsis)
public:
    AETGAME() {}
};

// AEProjectile::ProjectileFlags bit 0: back to the pool after a reported hit.
constexpr u32 PROJ_ReturnToPool = 0x1;
// AEProjectile::HitReportFlags bit 0: OnProjectileHit after an impact.
constexpr u32 PROJ_ReportHits = 0x1;
// AEProjectile::PredictFlags bit 0: the next prediction traces the level.
constexpr u32 PROJ_RetracePrediction = 0x1;
// The trace flags of a flight segment and of the cached hit check, and of
// the level trace of a prediction; the material is asked for (0x200) while
// TraceDetail is set.
constexpr u32 PROJ_SegmentTraceFlags =
    TRACE_Blocking | TRACE_BoundPrimitivesB | TRACE_PassThrough | TRACE_GroupC;
constexpr u32 PROJ_PredictTraceFlags = TRACE_Pawns | TRACE_Movers | TRACE_ActorsB | TRACE_ActorsC |
                                       TRACE_BoundPrimitivesB | TRACE_PassThrough | TRACE_GroupC;
constexpr u32 PROJ_TraceMaterialFlag = 0x200;

// The native half of every shot: script moves it; a flight segment stands
// for 0.4 s of flight. The impact waits until the flight reaches the hit,
// then rebounds off reflecting actors (a fresh pooled copy handed to script)
// or deals damage, reports the hit and may return the projectile to its
// pool. A prediction caches the actor the whole remaining flight would hit
// and then tests only that actor. An impact costs one level trace at most.
class AEProjectile : public AActor
{
    DECLARE_CLASS(AEProjectile, AActor, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 115;
    AEProjectile() {}

    // The first hit from Start to End (a line, on behalf of the instigator
    // or the projectile) into HitActor and the hit fields; 1 when clear.
    virtual s32 TraceSegment(const FVector& Start, const FVector& End); // 111
    // The cached actor's hit on Start..End, or (once asked, or with the
    // level's prediction off) a level trace along the rest of the flight,
    // cached; the actor when the hit lies before End, else null.
    virtual AActor* PredictHit(const FVector& Start, const FVector& End); // 112
    virtual void OnProjectileHit(AActor* Other, const FVector& Location, const FVector& Direction,
                                 UMaterial* Detail, s32 HitKind) // 113: the class's hit hook
    {
        (void)Other, (void)Location, (void)Direction, (void)Detail, (void)HitKind;
    }
    // The impact of the segment Start..End after Elapsed of its 0.4 s; true
    // when the projectile went back to its pool.
    virtual s32 ProcessImpact(const FVector& Start, const FVector& End, float Elapsed); // 114

    DECLARE_NATIVE(PredictHit)    // 800
    DECLARE_NATIVE(ProcessImpact) // 1221

    // The instigator (the spawn link word), or null.
    AActor* GetInstigator() const;
    // Puts the projectile 10 units from the hit toward LaunchLocation and
    // takes a copy of its class from the pool there into ReboundProjectile;
    // script hears InitSurfaceRebound (bSurface) or InitRebound.
    void Rebound(AActor* Other, bool bSurface);

    FVector LaunchLocation;
    s32 Damage;
    s32 MomentumTransfer;
    s32 HeavyHitDamage;  // a hit of more damage is heavy (kind 2)
    u32 ProjectileFlags; // PROJ_ReturnToPool
    s32 MaxRebounds;
    s32 ReboundCount; // script counts
    s32 DamageKindOther;
    s32 DamageKindPawn;
    float HealthDamageFraction; // above 0.001: the damage is the target's Health times it
    float PawnEffectTime;       // positive: written into a hit pawn's EffectTimer
    float TimeToImpact;         // seconds into the segment's 0.4 s at which it hits
    FVector ReboundLocation;
    AActor* ReboundProjectile; // the copy the last rebound took from the pool
    u32 HitReportFlags;        // PROJ_ReportHits
    AActor* HitActor;          // the current segment's hit, null for none
    UMaterial* TraceDetail;    // set: traces ask for the material, which it then holds
    FVector HitLocation;
    FVector HitNormal;
    s32 HitItem; // the hit bone
    AActor* PredictedHitActor;
    u32 PredictFlags; // PROJ_RetracePrediction
    FVector PredictedHitLocation;
    FVector PredictedHitNormal;
    s32 PredictedHitItem;
    u32 ProjectileHostPadding[3]; // ends the record on its alignment, so subclasses start after it
};

class AEGrenade : public AEProjectile
{
    DECLARE_CLASS(AEGrenade, AEProjectile, CLASS_Config | CLASS_Transient, Tarsis)
public:
    AEGrenade() {}
};

// AEBlasterBolt::BoltFlags bit 0: a hit may throw a throwable pawn.
constexpr u32 BOLT_ThrowsPawns = 0x1;

// The bolt predicts its hits and, on a hit, raises the player's shield when
// it is ready, or spawns an impact effect and may throw the pawn it hit.
class AEBlasterBolt : public AEProjectile
{
    DECLARE_CLASS(AEBlasterBolt, AEProjectile, CLASS_Config | CLASS_Transient, Tarsis)
public:
    AEBlasterBolt() {}

    s32 TraceSegment(const FVector& Start, const FVector& End) override; // 111
    void OnProjectileHit(AActor* Other, const FVector& Location, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    UClass* ImpactEffectLight;    // hit kind 1
    UClass* ImpactEffectHeavy;    // hit kind 2
    UClass* ImpactEffectWall;     // other kinds, turned along the flight
    UClass* ImpactEffectOverride; // set: every hit's effect
    u32 BoltFlags;                // BOLT_ThrowsPawns
    u32 BoltHostPadding[1];
};

class AEEventTrigger : public AActor
{
    DECLARE_CLASS(AEEventTrigger, AActor, 0, Tarsis)
public:
    AEEventTrigger() {}
    FName GetEventNameA() override { return EventNameA; } // 96
    FName GetEventNameB() override { return EventNameB; } // 98
};

// AECommunicationBox::BoxFlags bits.
enum ECommunicationBoxFlags : u32
{
    CBF_Blink = 0x1, // the HUD's blink phase
    CBF_Hold = 0x2,  // show nothing new; the transmissions of kinds 3, 4 and 7 keep the box open
    CBF_Idle = 0x4,  // nothing was shown at the last timer
};

// The actor that carries radio and objective messages to the player: script
// queues message objects, the box shows one per timer expiry (playing its
// sound on the player's pawn and waiting for its duration), files each shown
// message into a history list by kind (four of them capped at five), drops
// history entries after a few seconds, rotates the kind-9 list every five
// seconds and drives the HUD's blink phase. A tick walks no list.
class AECommunicationBox : public AActor
{
    DECLARE_CLASS(AECommunicationBox, AActor, 0, Tarsis)
public:
    // Creates the six lists and SideNode.
    AECommunicationBox();

    void DestroyObject() override { AActor::DestroyObject(); } // 9
    // The box clock, the histories' expiry, the kind-9 rotation, the blink
    // phase, then the actor tick.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The actor's timer, with ShowNextMessage before the "Timer" event.
    void UpdateTimers(float DeltaTime) override; // 77
    // Shows the oldest queued message and files it by kind; with nothing to
    // show (or on hold) polls again in 0.5 s.
    void ShowNextMessage();

    // Shows Text in the HUD message box for Seconds; the pattern, kind, sound
    // and priority are not used.
    void ShowMessage(UObject* Pattern, u8 Kind, const char* Text, float Seconds, s32 Sound, u8 Priority);

    DECLARE_NATIVE(ShowMessage)    // 561
    DECLARE_NATIVE(SumCurrentList) // 562

    UESList* KindThreeHistory;
    UESList* KindTwoHistory;
    UESList* KindOneSixHistory;
    UESList* KindFiveEightHistory;
    UESList* IncomingMessages; // oldest first
    UESList* KindNineHistory;
    UEListNode* KindNineCursor; // the kind-9 entry shown now
    u32 BoxWordA;
    s32 KindTwoCount;
    s32 KindOneSixCount;
    s32 KindNineCount;
    s32 KindFiveEightCount;
    float BoxClock; // seconds, advanced by the tick
    u8 CurrentKind;
    u8 CurrentSubKind;
    s32 CurrentValue;
    float BlinkTimer;
    u32 BoxFlags; // ECommunicationBoxFlags
    UEListNode* SideNode;
    u32 BoxWordsB[3];
    float RotationValue;
    s32 RotationCount;
    u32 BoxWordsC[3];
    s32 ListChangeMarker; // 0 whenever an entry leaves a capped list
    u32 BoxWordD;
    TArray<FString> BoxStrings;
};

class AESoundTrigger : public AActor
{
    DECLARE_CLASS(AESoundTrigger, AActor, 0, Tarsis)
public:
    AESoundTrigger() {}

    u32 TriggerFlags; // bit 2: enabled (its ambient may start)
};

class AEMusic : public AActor
{
    DECLARE_CLASS(AEMusic, AActor, 0, Tarsis)
public:
    AEMusic() {}

    // Bit 1 (MUSIC_HoldsGroupMusic): the groups' music requests wait; bit 3:
    // quiet mode (the player's quiet steps and "Play_Switch_STMove" are not
    // played); bit 4: the ambient sounds are playing.
    u32 SoundMode;
};
// AEMusic::SoundMode bit, set by script while a music state of its own (a
// scene's, say) must not be replaced: an AI group that falls calm keeps its
// music request until no music actor of the level info holds it.
constexpr u32 MUSIC_HoldsGroupMusic = 0x2;

// The framework's canvas: HUD text wrapped to the clip width and drawn
// left-, right- or centre-aligned, filled rectangles and frames from a
// texture manager's fill icon, the viewport's size and the HUD's localised
// texts. A wrap walks the text once per line (twice for each line drawn
// aligned: once to count, once to fetch).
class UECanvas : public UCanvas
{
    DECLARE_CLASS(UECanvas, UCanvas, CLASS_Transient, Tarsis)
public:
    UECanvas() {}

    // The lines Text wraps into, the first starting at the pen X; the pen X
    // is 0 after a text of more than one line. An empty text is one line.
    s32 CountWrappedLines(const char* Text, float Scale);
    // Line Number (from 1) of Text, every line starting at the pen X; ""
    // for a number below 1 or past the last line, or a negative clip. A word
    // too long for a line breaks one character earlier than in the count.
    FString GetWrappedLine(const char* Text, s32 Number, float Scale);
    // A rectangle of the manager's fill texel in Color (Alpha -1: the
    // colour's own alpha), the pen moved to (X, Y); nothing without Manager.
    void DrawFilledRect(s32 X, s32 Y, s32 Width, s32 Height, FColor Color, s32 Alpha,
                        AETextureManager* Manager);
    // Four filled rectangles: top, bottom, left, right, Thickness wide.
    void DrawRectFrame(s32 X, s32 Y, s32 Width, s32 Height, s32 Thickness, FColor Color, s32 Alpha,
                       AETextureManager* Manager);
    // Text wrapped from the pen: Alignment 0 left, 1 right (up to the pen),
    // 2 centred on the pen; the clip and origin come back as they were.
    void DrawAlignedText(const char* Text, u8 Alignment, float XScale, float YScale);

    DECLARE_NATIVE(DrawPlaceholder534)
    DECLARE_NATIVE(DrawPlaceholder535)
    DECLARE_NATIVE(DrawPlaceholder536)
    DECLARE_NATIVE(DrawText)
    DECLARE_NATIVE(DrawPlaceholder538)
    DECLARE_NATIVE(DrawPlaceholder539)
    DECLARE_NATIVE(DrawPlaceholder540)
    DECLARE_NATIVE(DrawPlaceholder541)
    DECLARE_NATIVE(DrawPlaceholder542)
    DECLARE_NATIVE(DrawPlaceholder543)
    DECLARE_NATIVE(CountWrappedLines)
    DECLARE_NATIVE(GetViewportWidth)
    DECLARE_NATIVE(GetViewportHeight)
    DECLARE_NATIVE(GetWrappedLine)
    DECLARE_NATIVE(DrawFilledRect)
    DECLARE_NATIVE(DrawRectFrame)
    DECLARE_NATIVE(DrawAlignedText)
    DECLARE_NATIVE(LocalizeHUD)
    DECLARE_NATIVE(RecordCampaignProgress) // 1320

    u8 ScriptBlock[16]; // script-declared, not read natively
};

// Registered only so that the script class has its native layout: one word
// after those of UObject.
class UEBitTable : public UObject
{
    DECLARE_CLASS(UEBitTable, UObject, 0, Tarsis)
public:
    UEBitTable() {}
    u32 Bits;
    u32 HostPadding; // keeps subclasses from packing into the tail
};
