// The game package's native classes other than the player controller and
// the energy bank (game/player/): spawn points and groups, walkers, turrets,
// robots, projectiles, interaction actors, the movie player, camera volume
// and shake, the player camera, the player character and its effects,
// shadows and the track follower. Each has the generated companions (class
// object built and linked on first use with the package name "Korvath",
// in-place construction, destructor, down-cast); their fields and natives
// come with the code that uses them. Costs nothing beyond their bases.
#pragma once

#include "framework/ai/ai_classes.h"
#include "framework/framework_classes.h"
#include "framework/game_info.h"
#include "framework/player_info.h"

#include "engine/runtime/navigation.h"
#include "engine/runtime/scene_manager.h"
#include "engine/runtime/static_mesh_actors.h"
#include "engine/runtime/volumes.h"

constexpr u32 CLASS_ConfigTransient = CLASS_Config | CLASS_Transient;

class ASpawnFountain : public AKeypoint
{
    DECLARE_CLASS(ASpawnFountain, AKeypoint, 0, Korvath)
public:
    ASpawnFountain() {}
};

class ARespawnGroupAI : public AEGroupAI
{
    DECLARE_CLASS(ARespawnGroupAI, AEGroupAI, CLASS_Config, Korvath)
public:
    ARespawnGroupAI() {}
};

class AKVTBasicWalker : public AEPawn
{
    DECLARE_CLASS(AKVTBasicWalker, AEPawn, CLASS_Config, Korvath)
public:
    AKVTBasicWalker() {}
};

class AKVTAbstractSkrel : public AKVTBasicWalker
{
    DECLARE_CLASS(AKVTAbstractSkrel, AKVTBasicWalker, CLASS_Config, Korvath)
public:
    AKVTAbstractSkrel() {}
};

class AKVTAbstractTromk : public AKVTBasicWalker
{
    DECLARE_CLASS(AKVTAbstractTromk, AKVTBasicWalker, CLASS_Config, Korvath)
public:
    AKVTAbstractTromk() {}
};

class AKVTAbstractBattleSuit : public AEPawn
{
    DECLARE_CLASS(AKVTAbstractBattleSuit, AEPawn, CLASS_Config, Korvath)
public:
    AKVTAbstractBattleSuit() {}
};

class AKVTAbstractGrolm : public AEPawn
{
    DECLARE_CLASS(AKVTAbstractGrolm, AEPawn, CLASS_Config, Korvath)
public:
    AKVTAbstractGrolm() {}
};

class AKVTAIProfessional : public AEAIPawn
{
    DECLARE_CLASS(AKVTAIProfessional, AEAIPawn, CLASS_Config, Korvath)
public:
    AKVTAIProfessional() {}
};

class AKVTAbstractSimpleGroupTurret : public AEGameplayObject
{
    DECLARE_CLASS(AKVTAbstractSimpleGroupTurret, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTAbstractSimpleGroupTurret() {}
};

class AKVTAbstractTurret : public AEDestroyableObject
{
    DECLARE_CLASS(AKVTAbstractTurret, AEDestroyableObject, CLASS_Config, Korvath)
public:
    AKVTAbstractTurret() {}
};

class AKVTAbstractStalactite : public AActor
{
    DECLARE_CLASS(AKVTAbstractStalactite, AActor, 0, Korvath)
public:
    AKVTAbstractStalactite() {}
};

class AKVTRobix : public AEPawn
{
    DECLARE_CLASS(AKVTRobix, AEPawn, CLASS_Config, Korvath)
public:
    AKVTRobix() {}
};

class AKVTRobixPattern : public AEPattern
{
    DECLARE_CLASS(AKVTRobixPattern, AEPattern, 0, Korvath)
public:
    AKVTRobixPattern() {}
};

class AKVTBattleSuitLaser : public AEBlasterBolt
{
    DECLARE_CLASS(AKVTBattleSuitLaser, AEBlasterBolt, CLASS_ConfigTransient, Korvath)
public:
    AKVTBattleSuitLaser() {}
};

class AKVTDrumoBigShot : public AEProjectile
{
    DECLARE_CLASS(AKVTDrumoBigShot, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTDrumoBigShot() {}
};

class AKVTLaserBeamDetector : public AEDestroyableObject
{
    DECLARE_CLASS(AKVTLaserBeamDetector, AEDestroyableObject, CLASS_Config, Korvath)
public:
    AKVTLaserBeamDetector() {}
};

class AKVTGameInfo : public ATarsisGameInfo
{
    DECLARE_CLASS(AKVTGameInfo, ATarsisGameInfo, CLASS_Config, Korvath)
public:
    AKVTGameInfo() {}
};

class UKVTMPGameSettings : public UObject
{
    DECLARE_CLASS(UKVTMPGameSettings, UObject, 0, Korvath)
public:
    UKVTMPGameSettings() {}
};

class UKVTMPGameStats : public UObject
{
    DECLARE_CLASS(UKVTMPGameStats, UObject, 0, Korvath)
public:
    UKVTMPGameStats() {}
};

class AKVTGroundPound : public AActor
{
    DECLARE_CLASS(AKVTGroundPound, AActor, CLASS_Config, Korvath)
public:
    AKVTGroundPound() {}
};

class AKVTInteractionTrigger : public ATrigger
{
    DECLARE_CLASS(AKVTInteractionTrigger, ATrigger, 0, Korvath)
public:
    AKVTInteractionTrigger() {}
};

class AKVTHackConsoleTrigger : public AKVTInteractionTrigger
{
    DECLARE_CLASS(AKVTHackConsoleTrigger, AKVTInteractionTrigger, 0, Korvath)
public:
    AKVTHackConsoleTrigger() {}
};

class AKVTInteractionObject : public AEGameplayObject
{
    DECLARE_CLASS(AKVTInteractionObject, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTInteractionObject() {}
};

class AKVTHackConsole : public AKVTInteractionObject
{
    DECLARE_CLASS(AKVTHackConsole, AKVTInteractionObject, CLASS_Config, Korvath)
public:
    AKVTHackConsole() {}
};

class AKVTDisguiseHackConsole : public AKVTHackConsole
{
    DECLARE_CLASS(AKVTDisguiseHackConsole, AKVTHackConsole, CLASS_Config, Korvath)
public:
    AKVTDisguiseHackConsole() {}
};

class AKVTJumpAnchor : public AActor
{
    DECLARE_CLASS(AKVTJumpAnchor, AActor, CLASS_Config, Korvath)
public:
    AKVTJumpAnchor() {}
};

class AKVTLoot : public AEGameplayObject
{
    DECLARE_CLASS(AKVTLoot, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTLoot() {}
};

class AKVTLootSpawnManager : public AActor
{
    DECLARE_CLASS(AKVTLootSpawnManager, AActor, CLASS_Config, Korvath)
public:
    AKVTLootSpawnManager() {}
};

class AKVTTockController : public AEAIController
{
    DECLARE_CLASS(AKVTTockController, AEAIController, CLASS_Config, Korvath)
public:
    AKVTTockController() {}
};

class AKVTMoviePlayer : public AActor
{
    DECLARE_CLASS(AKVTMoviePlayer, AActor, 0, Korvath)
public:
    AKVTMoviePlayer() {}
};

class AKVTPickup : public AEPickup
{
    DECLARE_CLASS(AKVTPickup, AEPickup, CLASS_Config, Korvath)
public:
    AKVTPickup() {}
};

class AKVTCameraVolume : public AVolume
{
    DECLARE_CLASS(AKVTCameraVolume, AVolume, 0, Korvath)
public:
    AKVTCameraVolume() {}
};

class UKVTSubActionCameraShake : public USubActionCameraShake
{
    DECLARE_CLASS(UKVTSubActionCameraShake, USubActionCameraShake, 0, Korvath)
public:
    UKVTSubActionCameraShake() {}
};

class AKVTPlayerCam : public AEPlayerCam
{
    DECLARE_CLASS(AKVTPlayerCam, AEPlayerCam, CLASS_Config, Korvath)
public:
    AKVTPlayerCam() {}
};

class AKVTVessa : public AEPawn
{
    DECLARE_CLASS(AKVTVessa, AEPawn, CLASS_Config, Korvath)
public:
    AKVTVessa() {}
};

class AKVTPulseField : public AKVTGroundPound
{
    DECLARE_CLASS(AKVTPulseField, AKVTGroundPound, CLASS_Config, Korvath)
public:
    AKVTPulseField() {}
};

class AKVTShield : public AEFadeableActor
{
    DECLARE_CLASS(AKVTShield, AEFadeableActor, CLASS_Transient, Korvath)
public:
    AKVTShield() {}
};

class AKVTVessaImpostor : public AEFadeableActor
{
    DECLARE_CLASS(AKVTVessaImpostor, AEFadeableActor, CLASS_Config, Korvath)
public:
    AKVTVessaImpostor() {}
};

class AKVTRocket : public AEProjectile
{
    DECLARE_CLASS(AKVTRocket, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTRocket() {}
};

// AKVTShadow::ShadowFlags bit 0: the ground comes from the caster's floor
// instead of a downward trace.
constexpr u32 SHADOW_UseOwnerFloor = 0x1;

// A flat blob shadow laid on the ground under its caster (between its two
// foot bones when it has them), shrinking and fading with the caster's
// height above the ground. It never ticks; script places it (native 1502),
// which costs at most two downward traces.
class AKVTShadow : public AEFadeableActor
{
    DECLARE_CLASS(AKVTShadow, AEFadeableActor, 0, Korvath)
public:
    AKVTShadow() {}
    // Shadows do nothing on their own: no script tick, timers or physics.
    s32 Tick(float DeltaTime, s32 TickType) override // 32
    {
        (void)DeltaTime, (void)TickType;
        return 1;
    }
    // Places the shadow under its caster: 1 when placed, 0 when it destroyed
    // itself (the caster is gone) or found no ground (it stays where it was).
    s32 UpdateShadow();
    DECLARE_NATIVE(UpdateShadow) // 1502

    AActor* ShadowOwner; // the caster
    float FadeDistance;  // height above the ground at which the shadow has shrunk away
    s32 FootBoneA;       // the caster's foot bones; either below 0: none
    s32 FootBoneB;
    s32 TraceDepth; // continuation traces made by the last traced placement
    FVector BaseScale;
    u32 ShadowFlags; // SHADOW_UseOwnerFloor
};

class AKVTTockShadow : public AKVTShadow
{
    DECLARE_CLASS(AKVTTockShadow, AKVTShadow, 0, Korvath)
public:
    AKVTTockShadow() {}
};

class AKVTDynamicShadow : public AKVTShadow
{
    DECLARE_CLASS(AKVTDynamicShadow, AKVTShadow, 0, Korvath)
public:
    AKVTDynamicShadow() {}
};

class AKVTSniperBolt : public AActor
{
    DECLARE_CLASS(AKVTSniperBolt, AActor, CLASS_Transient, Korvath)
public:
    AKVTSniperBolt() {}
};

class AKVTSniperHUD : public ASimpleHUD
{
    DECLARE_CLASS(AKVTSniperHUD, ASimpleHUD, CLASS_Transient, Korvath)
public:
    AKVTSniperHUD() {}
};

class AKVTStunBolt : public AEProjectile
{
    DECLARE_CLASS(AKVTStunBolt, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTStunBolt() {}
};

class AKVTSuicideRobixController : public AEAIController
{
    DECLARE_CLASS(AKVTSuicideRobixController, AEAIController, 0, Korvath)
public:
    AKVTSuicideRobixController() {}
};

class AKVTVexa_FighterBlasterBolt : public AEBlasterBolt
{
    DECLARE_CLASS(AKVTVexa_FighterBlasterBolt, AEBlasterBolt, CLASS_ConfigTransient, Korvath)
public:
    AKVTVexa_FighterBlasterBolt() {}
};

class AKVTToggleStaticMesh : public AActor
{
    DECLARE_CLASS(AKVTToggleStaticMesh, AActor, 0, Korvath)
public:
    AKVTToggleStaticMesh() {}
};

// AKVTTrackFollower::FollowFlags bit 0, bFollowing: the tick moves the follower.
constexpr u32 FOLLOW_Following = 0x1;

// The vehicle the player character rides through a scripted scene: while
// the scene runs, its tick pushes it sideways by the steering offset, runs
// the sway and lag springs the rider's pose reads, and sweeps its attached
// actors along their path so that they touch what the follower's own move
// passed through. A tick costs one swept move and one trace per attached
// actor.
class AKVTTrackFollower : public AActor
{
    DECLARE_CLASS(AKVTTrackFollower, AActor, CLASS_Config, Korvath)
public:
    AKVTTrackFollower() {}
    // The actor tick, then (while following a running scene) the steering
    // move, the springs and the touch sweep; the actor tick's answer.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Attaches the follower to Scene; script starts the following.
    void AttachToScene(ASceneManager* Scene);
    DECLARE_NATIVE(AttachToScene) // 1906

    ASceneManager* TrackScene;
    u32 FollowFlags;      // FOLLOW_Following
    FVector SteerOffset;  // in the follower's yaw frame; Y is the sway spring's target
    float TrackParameter; // along the scene path, read by the rider's pose
    FVector PrevLocation; // where the last tick left the follower
    float SwayPosition, SwayVelocity, SwayAccel;
    float SwayStiffness, SwayMass, SwayDamping;
    float LagPosition, LagVelocity, LagAccel;
    float LagStiffness, LagMass, LagDamping;
};
