// The game's player controller: the framework's player controller with the
// game's rules for the human player. Most of its behaviour lives in script
// states; natively it adds named input commands for free look, a state
// change deferred until the current state has played its ending, the
// difficulty scaling of the pawn, the walk/run blend of the analog stick,
// the game speeds, a pitch-range test, the menus' bridge calls, the forwarding
// of weapon notifications, the actors of the scoped views and the HUD value
// feed. It is also the view actor the player camera moves. A frame costs the
// stick blend and one HUD feed; the rest runs when script asks.
#pragma once

#include "core/base/program_variant.h"

#include "game/player/character.h"

#include "engine/world/controller.h"

#include <cstddef>

class UMaterial;
class UTargetInfoManager;

// The input commands FindCommandId knows.
enum EKVTCommandId : s32
{
    KVTCMD_None = 0,
    KVTCMD_SetFreeLookOn = 1,
    KVTCMD_SetFreeLookOff = 2,
    KVTCMD_TriggerL = 3,
    KVTCMD_TriggerR = 4,
};

// ControlFlags bits of the game's controller.
enum EKVTControlFlags : u32
{
    KVTCTRL_StickStraight = 1u << 6,    // bStickStraight: the stick points straight ahead
    KVTCTRL_DrawAimOverlay = 1u << 15,  // bDrawAimOverlay
    KVTCTRL_PawnGivesShadow = 1u << 17, // the player pawn hands out its shadow
};

// StateChangeFlags bits.
enum EKVTStateChangeFlags : u32
{
    KVTSTATE_ShowHealthGauge = 1u << 2,   // bShowHealthGauge
    KVTSTATE_AutoEndPending = 1u << 8,    // bAutoEndPending: the state plays "AutoEnd" first
    KVTSTATE_DirectStateChange = 1u << 9, // bDirectStateChange: the next change goes through
};

// HudModeFlags bits (bit 0 of the two other HUD mode words choose modes 9
// and 3).
enum EKVTHudModeFlags : u32
{
    KVTHUD_Mode6 = 1u << 0,
    KVTHUD_LockedOn = 1u << 3, // bLockedOn: the player is locked on a target
};

// The framework controller's ControllerFlags bits the game reads (the
// controller's flag word, beside the engine's bits).
enum EKVTControllerFlags : u32
{
    KVTCF_ApproachViewAnchor = 1u << 1,
    KVTCF_BlockTriggerFreeLook = 1u << 23,
    KVTCF_InteractionHintA = 1u << 26,
    KVTCF_SprintButtonMode = 1u << 27,
    KVTCF_InteractionHintB = 1u << 28,
};

// The actor flags the targeting reads (script booleans of AActor): in the
// fourth word (KindFlags)...
enum EKVTTargetKindFlags : u32
{
    KVTKIND_Pawn = KF_Pawn,                 // bIsPawn
    KVTKIND_Throwable = KF_Throwable,       // bThrowable
    KVTKIND_HasAimCylinder = 1u << 7,       // bHasAimCylinder: AimRadius and AimHalfHeight
    KVTKIND_HasTeam = 1u << 9,              // bHasTeam
    KVTKIND_NeedsLockPermission = 1u << 11, // bNeedsLockPermission
};
// ... in the sixth word (ListFlags) ...
enum EKVTTargetListFlags : u32
{
    KVTLIST_Trackable = 1u << 14,      // bTrackable: may be revealed to the HUD
    KVTLIST_YawTargetableA = 1u << 19, // bYawTargetableA
    KVTLIST_YawTargetableB = 1u << 20, // bYawTargetableB
    KVTLIST_Interactive = 1u << 22,    // bInteractive
};
// ... and in the first word (RuntimeFlags): bQueryIgnored, never a
// candidate of aim assist.
constexpr u32 KVTRUNTIME_QueryIgnored = 1u << 16;
// ATargetable::TargetFlags bit 7, bPriorityTarget; bit 8 a hostile (the
// aim overlay shows its health), unless bit 9 says it is not after all.
constexpr u32 KVTTARGET_Priority = 1u << 7;
constexpr u32 KVTTARGET_Hostile = 1u << 8;
constexpr u32 KVTTARGET_NotHostile = 1u << 9;
// AEPlayerController::ControllerFlags2 bit 13: mode-restricted targets count.
constexpr u32 KVTCF2_ModeTargets = 1u << 13;

// The player's screen the targeting projects onto (origin top left).
constexpr float kKVTScreenWidth = 480.0f;
constexpr float kKVTScreenHeight = 272.0f;
constexpr s32 KVT_MAX_TARGET_CANDIDATES = 20;
constexpr s32 KVT_MAX_MELEE_VICTIMS = 4;
constexpr s32 KVT_ZOOM_STEPS = 5;

// Where a segment first enters the solid upright cylinder standing on Base
// with elliptic radii Size.X and Size.Y and height Size.Z (through its side
// wall or a cap): false when it never enters (a segment that starts inside
// does not) or is not longer than 0.0001.
bool RayHitsCylinder(const FVector& Base, const FVector& Size, const FVector& Start, const FVector& End,
                     FVector& Entry);

// The aim overlay's final blends, one per OverlayMaterials entry, made on
// first use and kept (in the root set) for the run; a soft restart forgets
// them (registered beside them), and the next run makes its own.
constexpr s32 KVT_OVERLAY_MATERIALS = 13;
extern class UFinalBlend* GAimOverlayBlends[KVT_OVERLAY_MATERIALS];

// APlayerController::InputFlags bit 8, bLocalViewer: this controller drives
// the local HUD and menus (the bit the player's input read is handed).
constexpr u32 PLAYER_LocalViewer = PLAYER_InputOption;

// The default pitch limits of the pitch test, in rotation units.
constexpr s32 kDefaultAimPitchUpLimit = 6000;
constexpr s32 kDefaultAimPitchDownLimit = 6500;

// ModeGaugeFlags bits: the HUD's mode gauges.
enum EKVTModeGaugeFlags : u32
{
    KVTGAUGE_Mode = 0x4,    // the mode gauges show
    KVTGAUGE_SelectA = 0x8, // the first of the two gauge selections
    KVTGAUGE_Off = 0x10,
};
// HudStatusFlags bit 29: the HUD's restricted layout.
constexpr u32 KVTHUDSTATUS_RestrictedLayout = 0x20000000;
// RefillRequests bits: a refill the HUD counts up and then clears.
enum EKVTRefillRequests : s32
{
    KVTREFILL_Health = 0x1,
    KVTREFILL_Energy = 0x2,
    KVTREFILL_WeaponSlot0 = 0x4, // 0x8, 0x10, 0x20 the slots 1 to 3
    KVTREFILL_EnergySecondRate = 0x40,
};
// HudRequestFlags bit 2: the HUD is asked to show the player panels.
constexpr u32 KVTHUDREQ_Counters = 0x4;

// One of the merchant's wares as the menu offers it.
struct FKVTMerchantWare
{
    float Price;
    s32 Bought;
    s32 Neutral;
    s32 Highlight;
};
constexpr s32 KVT_MERCHANT_WARES = 13;

// An actor being revealed to the UI (the scoped views' tracking).
struct FTrackedActor
{
    AActor* Actor;        // null: a free record
    u32 TrackedValues[6]; // zeroed when the record is filled, else script's
    float TrackedTime;    // seconds the actor stayed in view
    s32 Seen;             // 1 each time the actor passes the tracking test
    u32 TrackedScript[3]; // script's
};

class AKVTPlayerController : public AEPlayerController
{
    DECLARE_CLASS(AKVTPlayerController, AEPlayerController, CLASS_Config, Korvath)
public:
    // The framework controller's construction, then every name field None.
    AKVTPlayerController();

    // --- Overrides.
    // "SetFreeLookOn" 1, "SetFreeLookOff" 2, "TriggerL" 3, "TriggerR" 4 as
    // whole words of any case, the cursor moved past the word and its
    // blanks; with Run the command runs at once.
    s32 FindCommandId(const char*& Command, s32 Run) override; // 22
    // An id FindCommandId never answers is a programming error: fatal.
    void ExecCommandId(s32 CommandId) override; // 23
    // The deferred state change: a change to another state lets the current
    // state's "AutoEnd" code run first and keeps the request pending.
    s32 GotoStateAndLabel(FName State, FName Label) override; // 28
    // Hands Value and the pawn to the pawn's current weapon.
    void ControllerHookB(s32 Value) override { NotifyWeapon(Value); } // 112
    // A copy of ViewActors.
    void GetViewActors(TArray<AActor*>& Actors) override { Actors = ViewActors; } // 125
    // The view-point hook is the travel capture. The two player-information
    // setters mirror the campaign progress in the single-player program; the
    // multiplayer program's controller keeps its travel hooks, which do
    // nothing, in their slots.
    void ViewPointHook(const FVector& Location, const FRotator& Rotation) override // 126
    {
        CaptureTravelState(&Location, &Rotation);
    }
    void SetPlayerInfoValueA(s32 Value) override; // 127
    void SetPlayerInfoValueB(s32 Value) override; // 128
    // The walk/run blend of the analog stick, once a frame.
    void UpdateStickInput() override; // 131
    // Scales the pawn's health and the energy bank's maximum by difficulty.
    void ApplyDifficulty() override; // 132

    void NotifyWeapon(s32 Value);
    // The player's state carried from map to map (travel_state.cpp), both
    // nothing in the multiplayer program. The capture copies it into
    // GTravelState and the goal tables, from the given place (either null:
    // the pawn's); on a menu level or without a pawn it resets the record.
    // The restore applies it by the kind of the map transition.
    virtual void CaptureTravelState(const FVector* Location, const FRotator* Rotation);
    virtual void RestoreTravelGoals();
    // Whether Point lies outside the pitch range the player may aim at from
    // Vessa's eye: the locked target's limits, else the defaults.
    bool IsPointOutsidePitchRange(const FVector& Point);
    // The range test itself: outside when Up < Pitch < 20000, or -19999 <=
    // Pitch < -Down, or 40000 < Pitch < 65536 - Down.
    static bool IsPitchOutsideRange(s32 Pitch, s32 Up, s32 Down);
    bool IsLocalViewer() const { return (InputFlags & PLAYER_LocalViewer) != 0; }
    // Whether natives 1202, 1203, 1207 and 1802 act for this controller: the
    // multiplayer program serves the local viewer only, the single-player
    // program every controller.
    bool ServesViewerNatives() const { return GBuildSinglePlayer || IsLocalViewer(); }
    // The aim overlay over View's scene (the renderer's per-view draw of the
    // local viewer's pawn): while a target is locked or script asks for it,
    // a base quad at the marker point along the aim line and either the
    // marker or the locked target's two health quads, filed as screen
    // sprites on the scene memory. Costs up to three script events and four
    // sprites a frame.
    void DrawAimOverlay(class FLevelRenderView* View);
    // The name of the current state (None in none).
    FName CurrentStateName() const;
    // The HUD value feed (native 1801): for the local viewer only, the HUD
    // status block from the pawn, the running hack, the weapon and the HUD
    // modes, with the menus' low-health check around the health's update.
    void UpdateHudValues(float Value1, s32 Value2, APawn* HudPawn, UObject* ModeObject, AEWeapon* HudWeapon);

    // --- Targeting, throwing and the scoped views (their natives below).
    // Bit 28 of ControllerFlags: an interactive actor's range holds Vessa.
    void UpdateInteractionProximity();
    // ThrowPawn on the controller of every throwable pawn within ThrowRadius.
    void ThrowNearbyPawns();
    // LandCCHit for each new pawn (at most four a strike) whose box around
    // StrikePoint holds it.
    void CheckMeleeHits(const FVector& HitLocation, const FVector& StrikePoint);
    // The pawn of the first AI group's kidnapping member, or null.
    APawn* FindKidnapper();
    // Refills TargetCandidates with the lockable targets within Range.
    void CollectTargetCandidates(float Range, float MinForward, const FRotator& AimRotation,
                                 bool bAnyDirection);
    // The smoothed aim-assist factor of the candidate nearest the screen's
    // middle along the view (1 without one).
    float FindAimAssistTarget(float Range, float RadiusScale, bool bUseAimCylinders);
    // The candidate a turn from Yaw reaches first (Mode 0 one way, 2 the
    // other), or the nearest to Yaw (other modes); Current when none.
    AActor* PickTargetByYaw(const FVector& Origin, s32 Yaw, s32 Mode, bool bLivingOnly, bool bPriorityOnly,
                            AActor* Current);
    // The HUD's reveal of the trackable actors in view (local viewer only).
    void TrackVisibleActors(float DeltaTime);
    void UpdateSniperView();
    // The field of view on the way from ZoomFOVStart to Target: the blend
    // advances while ZoomBlendAlpha is below 1.
    float BlendZoomFOV(float Target);
    void UpdateZoomFOV();
    void FollowViewAnchor();
    // The level's target list, or null.
    UTargetInfoManager* TargetList() const;
    // The screen point of World seen from the controller's view.
    FVector ProjectToScreen(const FVector& World);

    // The class has 22 natives: these and the targeting's.
    DECLARE_NATIVE(RestoreTravelGoals)         // 1314
    DECLARE_NATIVE(SetGameSpeed)               // 1504
    DECLARE_NATIVE(DebugGameSpeedUp)           // 1505
    DECLARE_NATIVE(DebugGameSpeedDown)         // 1506
    DECLARE_NATIVE(IsPitchOutOfRange)          // 1508
    DECLARE_NATIVE(AlwaysTrue)                 // 1206
    DECLARE_NATIVE(UiHookA)                    // 1203
    DECLARE_NATIVE(UiHookB)                    // 1202
    DECLARE_NATIVE(ShowOverlayPage)            // 1802
    DECLARE_NATIVE(GetStickAxes)               // 1701
    DECLARE_NATIVE(UpdateHudValues)            // 1801
    DECLARE_NATIVE(UpdateInteractionProximity) // 1527
    DECLARE_NATIVE(ThrowNearbyPawns)           // 1530
    DECLARE_NATIVE(CheckMeleeHits)             // 1507
    DECLARE_NATIVE(FindKidnapper)              // 1509
    DECLARE_NATIVE(CollectTargetCandidates)    // 1209
    DECLARE_NATIVE(FindAimAssistTarget)        // 1008
    DECLARE_NATIVE(PickTargetByYaw)            // 1521
    DECLARE_NATIVE(TrackVisibleActors)         // 1207
    DECLARE_NATIVE(UpdateSniperView)           // 1267
    DECLARE_NATIVE(UpdateZoomFOV)              // 1524
    DECLARE_NATIVE(FollowViewAnchor)           // 1908

    // --- Fields, in script declaration order.
    FName ScriptNameA;
    u32 ControlFlags; // EKVTControlFlags (this class's own word)
    s32 ThrowStrength;
    float ThrowRadius;
    float AimEyeHeight; // added to Vessa's location for the pitch test's eye
    float OverlayFade;
    FName ScriptNameB;
    float MarkerRotation; // degrees
    s32 RagePulseSteps;
    s32 RagePulseDepth;
    float RagePulseClock;
    u32 RagePulseFlags; // bit 0 bRageFull
    u32 MeleeHitInfo;
    float AimAssistFactor;
    u32 StateChangeFlags; // EKVTStateChangeFlags
    FName PendingState;   // requested while the state plays "AutoEnd"
    FName PendingLabel;
    AActor* TargetCandidates[20];
    s32 NumTargetCandidates;
    u32 HudModeFlags; // EKVTHudModeFlags
    AActor* ThrowIgnoredActor;
    AKVTVessa* Vessa; // the player character
    AActor* ViewAnchor;
    s32 ZoomIndex;
    FName ScriptNameC;
    UMaterial* OverlayMaterials[KVT_OVERLAY_MATERIALS];
    s32 EnergyBankMaximum; // before difficulty scaling
    float EasyHealthScale;
    float HardHealthScale;
    float EasyEnergyScale;
    float HardEnergyScale;
    float ZoomFOV[5];
    float TrackRevealDelay;
    s32 MaxZoomIndex;
    float ViewApproachSpeed;
    FVector ViewAnchorOffset;
    u32 HudModeFlags2; // bit 0: HUD mode 9
    FTrackedActor TrackedActors[3];
    s32 NumTrackedActors;
    s32 LockPermissions;
    FName ScriptNamesD[7];
    u32 HudModeFlags3; // bit 0: HUD mode 3
    FName ScriptNameE;
    AActor* MeleeVictims[4];
    s32 NumMeleeVictims;
    float ZoomFOVStart;
    float ZoomBlendAlpha;
    // Placed after the fields above: what the HUD page reads (the game sets
    // them; the HUD clears refill and counters requests once it has shown
    // them). The HUD flag word is the engine controller's ControlFlags.
    u32 ModeGaugeFlags;  // KVTGAUGE_*
    u32 HudStatusFlags;  // KVTHUDSTATUS_*
    s32 RefillRequests;  // KVTREFILL_*
    u32 HudRequestFlags; // KVTHUDREQ_*
    // Multiplayer: the merchant menu, its wares and the match score.
    s32 MerchantMenuState; // 0 closed, 10 to 57 the menu's positions
    FKVTMerchantWare MerchantWares[KVT_MERCHANT_WARES];
    s32 ScoreCredits;
    s32 ScoreKills;
    s32 ScoreValue;
    s32 PanelCounters[3];  // shown on the HUD's player panels
    s32 ResultCounters[3]; // shown by the match results
};

// The engine start's travel step (the launcher installs it): on the current
// level's game's player controller, the restore, then the capture at its
// pawn's place.
class UGameEngine;
void RestoreKorvathTravelState(UGameEngine* Engine);

// What native code reads of the game's player controllers: the pawn, the
// companion's controller, the input-lock countdown, the flag word and the
// two command objects. The programs install it in GPlayerControllerAccess.
class FKorvathControllerAccess : public FPlayerControllerAccess
{
public:
    AActor* GetCompanion(APlayerController* Controller) override;
    s32* GetLockCountdown(APlayerController* Controller) override;
    u32* GetFlagWord(APlayerController* Controller) override;
    UObject* GetCommandObject(APlayerController* Controller, s32 Index) override;
};
// The one access object of the game package.
FPlayerControllerAccess* GetKorvathControllerAccess();
