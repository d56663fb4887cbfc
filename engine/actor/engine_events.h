// The engine package's event names: one FName variable per script event the
// engine's native code raises, ENGINE_<text>, None until the engine's start-up
// registers them (their hashes in hashed-name mode).
//
// Costs: 158 names made once at start-up.
#pragma once

#include "core/text/names.h"

// The events in registration order.
// clang-format off
#define FOR_EACH_ENGINE_EVENT(X) \
    X(PlayerInput) X(Destroyed) X(GainedChild) X(LostChild) X(Trigger) X(UnTrigger) X(Timer) X(HitWall) \
    X(Falling) X(Landed) X(PhysicsVolumeChange) X(Touch) X(UnTouch) X(Bump) X(BaseChange) X(Attach) \
    X(Detach) X(ActorEntered) X(ActorLeaving) X(AnimEnd) X(EndedRotation) X(EncroachingOn) X(EncroachedBy) \
    X(MayFall) X(Tick) X(PlayerTick) X(SeePlayer) X(EnemyNotVisible) X(HearNoise) X(UpdateEyeHeight) \
    X(SeeMonster) X(SpecialHandling) X(NotifyBump) X(NotifyPhysicsVolumeChange) X(AIHearSound) \
    X(NotifyHeadVolumeChange) X(NotifyLanded) X(NotifyHitWall) X(ThrowPawn) X(SceneStarted) X(SceneEnded) \
    X(KeyEvent) X(Display) X(PlayerCalcView) X(PreTeleport) X(PostTeleport) X(Login) X(LongFall) \
    X(BeginEvent) X(EndEvent) X(KilledBy) X(TakeDamage) X(BeginPlay) X(PreBeginPlay) X(PostBeginPlay) \
    X(PostRender) X(Accept) X(SetInitialState) X(DetailChange) X(ClientTravel) X(FellOutOfWorld) \
    X(EndCrouch) X(SpecialCost) X(PostTouch) X(UpdateTactics) X(NotifyHitMover) X(StartCrouch) \
    X(PrepareForMove) X(InitInputSystem) X(KeyFrameReached) X(PlayerSeesMe) X(SuggestMovePreparation) \
    X(ActorEnteredVolume) X(ActorLeavingVolume) X(PawnEnteredVolume) X(PawnLeavingVolume) X(TriggerEvent) \
    X(ZoneChange) X(Process_KeyType) X(Initialized) X(AddInteraction) X(RemoveInteraction) X(SetFocusTo) \
    X(Process_Message) X(PlayDying) X(UsedBy) X(VisibilityTableLookup) X(GetActorVisibility) \
    X(AttachedMoved) X(GetNext) X(MoveToDestinationFailed) X(MoveToDestinationSucceeded) X(GetTurnSpeed) \
    X(BulletWentTru) X(GetBasePos) X(HitFakeBackDrop) X(WorldSpaceOverlays) X(OnAdminReply) X(OpenMenu) \
    X(ReplaceMenu) X(CloseMenu) X(CloseAll) X(InitializeController) X(ClientOpenMenu) X(ClientCloseMenu) \
    X(GetPreviousPatrolPt) X(GetNextPatrolPt) X(TriggerWithParam) X(UnTriggerWithParam) X(plog) \
    X(AIZoneUnreachability) X(AIZoneAttenuation) X(checkReachability) X(GetUnreachability) \
    X(CheckZoneInfoReachability) X(PostEndPlay) X(CheckForDuplicateChangedActor) \
    X(SoundAudibilityThruActor) X(OnLoad) X(PlayMoveToDest) X(PostCheckpointLoad) X(PlayerControlTypeGiven) \
    X(getAimPoint) X(SetGroupAI) X(GetGroupAI) X(DestroyActorPool) X(PoolDestroy) X(CompilationFix) \
    X(ResetLocalAndMasterFlags) X(FullInventory) X(UpdateTimer) X(GetHPRatio) X(PressingCross) \
    X(PressingSquare) X(PressingCircle) X(PressingTriangle) X(PressingDPadUp) X(PressingDPadDown) \
    X(PressingDPadLeft) X(PressingDPadRight) X(PressingTriggerL) X(PressingTriggerR) X(SeeTock) \
    X(PressingFireWeapon) X(GetRageRatio) X(NotifyCutSceneStarted) X(NotifyCutSceneEnded) X(GetDamageMul) \
    X(NotifyBounce) X(GetPlayer) X(GetShadow) X(SetDisableAI) X(RemoveNode) X(Sleep) X(StopSleep) \
    X(SetPause) X(StartCheckPointMusic) X(StartLevelMusicAndSfx)
// clang-format on

#define DECLARE_ENGINE_EVENT(Text) extern FName ENGINE_##Text;
FOR_EACH_ENGINE_EVENT(DECLARE_ENGINE_EVENT)
#undef DECLARE_ENGINE_EVENT

constexpr s32 ENGINE_EVENT_COUNT = 158;
// The texts and their variables, in registration order.
extern const char* const GEngineEventTexts[ENGINE_EVENT_COUNT];
extern FName* const GEngineEventNames[ENGINE_EVENT_COUNT];

// Makes every event name from its text in add-and-mark mode and stores it:
// the first step of the engine's base start-up, after the framework's and
// the game package's names.
void RegisterEngineEventNames();
