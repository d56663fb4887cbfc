// The framework package "Tarsis": the table of its 67 native classes, the
// start-up that fills the package's natives, the event names through which
// its native code calls script (143 in the multiplayer program, 142 in the
// single-player one), and the two class-wide arrays the
// package owns. Everything here runs once at start-up; an event name costs
// one name look-up when it is registered and one word afterwards.
//
// Natives register themselves by number from their own source files (the
// framework library is linked whole), each through the core registry, so
// the table is complete before main and the order of the files does not
// matter. A native number registered twice is reported by the registry.
#pragma once

#include "core/containers/containers.h"
#include "core/text/names.h"
#include "engine/world/ai_support.h"

class UClass;
class UObject;

// The package name every class of the table is built with.
constexpr const char* TARSIS_PACKAGE = "Tarsis";

// The classes of the package, in the order of their registration.
constexpr s32 TARSIS_CLASS_COUNT = 67;
extern UClass* (*const GTarsisClasses[TARSIS_CLASS_COUNT])();
// Asks every class of the table for its class object, in table order (the
// launcher's registration of all classes).
void RegisterTarsisClasses();

// The event names in registration order.
// clang-format off
#define FOR_EACH_TARSIS_EVENT(X) \
    X(Init) X(Display) X(PostRender) X(CompilationFix) X(SetPause) X(Reset) X(Start) X(End) \
    X(GetSavedGameVariables) X(PutSavedGameVariables) X(Fire) X(FastTrigger) X(GetCurrent) X(NotifyAction) \
    X(Run) X(FireIfPossible) X(Detonate) X(IsTransitionQueueEmpty) X(DisableAI) X(SpecialTick) \
    X(GetRandomWaitAnim) X(CheckForTransition) X(PlayAnimOnly) X(LoopAnimOnly) X(StopTurning) X(PlayBlend) \
    X(PlayAnimNoMovement) X(BlendAnimOverCurrent) X(RotateTowardsRotator) X(RotateTowardsPosition) \
    X(PlayWaitingBlend) X(IsInert) X(GetMoveSpeed) X(Transition_WeaponSelect) X(Transition_ItemSelect) \
    X(CallDisableBehavior) X(Scope) X(StoppedMoving) X(Destructed) X(GetFireStart) X(GetFireEnd) \
    X(ApplyProfileSettings) X(AddEnemyToList) X(RemoveEnemyFromList) X(AddMultiMapInformation) \
    X(StartInitialPattern) X(InitialSave) X(CloseTrainingData) X(AddGoal) X(AttachObject) X(ResetGoalList) \
    X(RemoveCurrentGoal) X(InitPatrolNetwork) X(_plog) X(GotoStateSafe) X(AttackFromCover) \
    X(GetMaximumAimAngle) X(CheckTransitionTable) X(StartedMoving) X(GetPersonalityUpdateTime) \
    X(SubGoal_PatrolTurnAround) X(GetCurrentGoalType) X(RemoveGoal) X(SetDefaultGuard) X(ReplaceDefaultGoal) \
    X(AddGoalDirect) X(ReplaceGoal) X(TimeoutHidePoint) X(IsTimedOut) X(SetFade) X(StopRender) X(RestoreState) \
    X(ReflexCallBack) X(AdjustDefaultPatternState) X(GotoPatternLabel) X(StartCinCamera) \
    X(PatternEventCallBack) X(Draw) X(SetClipZone) X(ResetClipZone) X(DisplayText) X(PopDefault) X(ResetList) \
    X(SendJumpEvent) X(VerifyCheckPoints) X(AddOrUpdateCheckPoint) X(EndScriptedPattern) X(SendPatternCue) \
    X(Execute) X(Fail) X(CheckForTransitionAndSwitchAnims) X(IsActorImmune) X(InitRebound) X(InitPattern) \
    X(StrategyTick) X(OnAIDeadEvent) X(StartStrategyPattern) X(ChangeModes) X(ChangeProjectileClass) \
    X(ChangeBoosting) X(CancelBoosting) X(PredictGrenadeLandingPointNoContact) X(InitSurfaceRebound) \
    X(IsFiringModeAvailable) X(ChangeFMAuto) X(ChangeFMSingle) X(ChangeFMClick) X(ChangeFMBurst) X(ResetFM) \
    X(ChangeFM) X(GetTarget) X(ActivateTurret) X(DeactivateTurret) X(AimAtPosition) X(RotateTurret) \
    X(RotateTurretTowardsRotator) X(FadeDisguise) X(SpawnShield) X(PulseFieldStunned) X(BoomerangStunned) \
    X(IsTockPreparingBoomerang) X(GetCurrentRotation) X(GetCurrentLocation) X(NotifyControllerReady) \
    X(GetLocationNearTurret) X(LockTarget) X(PlayTockEmotion) X(PlayBark) X(ReserveTurret) X(ReInitialize) \
    X(EndStrategyPattern) X(SendMusicRequest) X(GetCameraRefPosition) X(GetCameraAimPoint) X(ChangeBoltColor) \
    X(GetRelativePushingDir) X(SendTurretJumpEvent) X(RegisterWithTurrets) \
    X(LaunchStartPatternsFromCheckPoint) X(ActivateTurningSound) X(DeactivateTurningSound) \
    X(InitSceneManagerPatterns) X(InitEMoverPatterns) X(PossiblyAttackFromCover)
// clang-format on

// One variable per event, TARSIS_<text>: None from program start until
// RegisterTarsisEventNames gives it its name (its hash in hashed-name mode).
#define DECLARE_TARSIS_EVENT(Text) extern FName TARSIS_##Text;
FOR_EACH_TARSIS_EVENT(DECLARE_TARSIS_EVENT)
#undef DECLARE_TARSIS_EVENT

// Every text of the list; each program registers its own share of them.
constexpr s32 TARSIS_EVENT_COUNT = 144;
// The texts and their variables, in registration order.
extern const char* const GTarsisEventTexts[TARSIS_EVENT_COUNT];
extern FName* const GTarsisEventNames[TARSIS_EVENT_COUNT];

// Whether this program registers the name at Index: the turret pair
// "SendTurretJumpEvent" and "RegisterWithTurrets" only the multiplayer
// program, "PossiblyAttackFromCover" only the single-player one.
bool IsTarsisEventInThisBuild(s32 Index);
// How many names this program registers: 143 or 142.
s32 TarsisEventCountInThisBuild();

// Makes every event name of this program from its text in add-and-mark mode
// and stores it (the others stay None); the launcher's engine initialisation
// calls it before the game package's and the engine's event names are
// registered.
void RegisterTarsisEventNames();

// Raises the event Name on Receiver: the script function of that name found
// on the receiver, called through its event slot (nothing when it has none).
void RaiseTarsisEvent(UObject* Receiver, FName Name, void* Parms = nullptr);

// The class-wide arrays: a copy of the last travel block loaded and the goal
// type table. Empty from start-up, freed at exit.
extern TArray<u8> GLastTravelBlock;
extern FFactoryTypeTable GGoalTypeTable;
