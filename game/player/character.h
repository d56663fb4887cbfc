// The game's player character and its effects: the character, its pulse
// field, shield and impostor, the shadows, the sniper HUD and the track
// follower.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_info.h"
#include "game/creatures.h"

class AKVTShadow;
class AKVTTrackFollower;

// AKVTVessa::CharacterFlags bits.
enum EKVTCharacterFlags : u32
{
    KVTCHAR_KeepAttachmentsPlaced = 1u << 1, // bKeepAttachmentsPlaced: bone attachments follow the pose
    KVTCHAR_AfterImage = 1u << 2,            // bAfterImage: the after-image is drawn
};

// AKVTVessa::CharacterHudFlags bit 2: the HUD is off while the player
// controls this character.
constexpr u32 KVTCHARHUD_HudOff = 0x4;

// The number of the character's animation-name fields beside the riding
// names (script's; the constructor sets them to None).
constexpr s32 KVT_VESSA_ANIM_NAMES = 228;

// The player character: the framework pawn with the dive roll's fit and
// room tests, a trace query, an after-image drawn behind it, bone-attached
// actors kept on their bones, the hand-off of its blob shadow and a riding
// pose blended from the track follower it rides. Its tick adds one pose
// evaluation and one walk of the attached actors while they are kept placed.
class AKVTVessa : public AEPawn
{
    DECLARE_CLASS(AKVTVessa, AEPawn, CLASS_Config, Korvath)
public:
    static constexpr s32 VirtualSlotCount = 136;
    // Every name field None.
    AKVTVessa();

    // The framework pawn's tick, then the attachments and the after-image's
    // time; the framework tick's answer.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The size change, then, growing back during the dive roll into a room
    // that has no space, the state "s_CollisionFix".
    s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height) override; // 45
    // Drawn after the character: its after-image, while it shows.
    void OnMeshDrawn(const void* Lights) override; // 110
    // The shadow with its floor mode set, when the player controller lets
    // the character hand it out; else null.
    AActor* GetShadow() override; // 124
    // Puts every actor attached to a bone at that bone's transform.
    virtual void PlaceBoneAttachments(); // 135

    // Whether a box of the given cylinder fits at Location.
    bool IsLocationFree(const FVector& Location, float Height, float Radius);
    // Whether the room the character stands in is too small for its
    // cylinder (the box raised 20 and 20 shorter); BlockNormal takes the
    // blocking hit's horizontal normal.
    bool IsRoomBlocked();
    // The after-image's colour at its remaining time.
    FColor AfterImageColor() const;
    // The riding pose from the follower's springs and its place on the track.
    void UpdateRidePose();

    DECLARE_NATIVE(IsLocationFree) // 1529
    DECLARE_NATIVE(IsRoomBlocked)  // 1285
    DECLARE_NATIVE(TraceForHit)    // 1280
    DECLARE_NATIVE(SetRideActor)   // 1904
    DECLARE_NATIVE(UpdateRidePose) // 1905

    // --- Fields read natively, in declaration order (script's lie between).
    s32 ShieldMaximum;
    float Protection;                              // the multiplayer rules' protection setting
    FName RideOffsetLeftAnim, RideOffsetRightAnim; // channel 2 by the offset's sign
    FName RideLeanLeftAnim, RideLeanRightAnim;     // channel 3 by the lean's sign
    FName RideNegativeAnim, RidePositiveAnim;      // the one-channel and two-sided styles
    FName AnimNames[KVT_VESSA_ANIM_NAMES];
    u32 CharacterFlags; // EKVTCharacterFlags
    AActor* AfterImage; // its TimerCounter holds the after-image's remaining time
    AKVTShadow* Shadow;
    float AfterImageFadeTime; // seconds
    AKVTTrackFollower* RideActor;
    u8 RideStyle; // KVTRIDE_*
    AActor* Companion;
    FVector BlockNormal;   // horizontal normal of the room test's last blocking hit
    u32 CharacterHudFlags; // KVTCHARHUD_*
    u32 HostPadding;       // keeps subclasses from packing into the tail
};

// AKVTVessa::RideStyle: the two-channel pose, the one-channel pose, and
// the two-sided one-channel pose.
enum EKVTRideStyle : u8
{
    KVTRIDE_TwoChannel = 0,
    KVTRIDE_OneChannel = 1,
    KVTRIDE_TwoSided = 2,
};

// The shock ring that stuns the pawns in reach instead of throwing them.
class AKVTPulseField : public AKVTGroundPound
{
    DECLARE_CLASS(AKVTPulseField, AKVTGroundPound, CLASS_Config, Korvath)
public:
    AKVTPulseField() {}
    // Stuns (or, when mounted, throws) the living pawns within OuterRadius.
    void StunPawnsInRange();
    DECLARE_NATIVE(StunPawnsInRange) // 1232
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

// AKVTShadow::ShadowFlags bit 0: the ground comes from the caster's floor
// instead of a downward trace; bit 1: the foot bones have been looked up.
constexpr u32 SHADOW_UseOwnerFloor = 0x1;
constexpr u32 SHADOW_FootBonesFound = 0x2;

// A flat blob shadow laid on the ground under its caster (between its two
// foot bones when it has them), shrinking and fading with the caster's
// height above the ground. Script places it (native 1502), and so does the
// single-player program's tick each frame; a placement costs at most two
// downward traces.
class AKVTShadow : public AEFadeableActor
{
    DECLARE_CLASS(AKVTShadow, AEFadeableActor, 0, Korvath)
public:
    AKVTShadow() {}
    // The single-player program places the shadow every frame, looking the
    // caster's foot bones up once; the multiplayer one leaves it to script.
    // No script tick, timers or physics either way; always 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Places the shadow under its caster: 1 when placed, 0 when it destroyed
    // itself (the caster is gone) or found no ground (it stays where it was).
    s32 UpdateShadow();
    DECLARE_NATIVE(UpdateShadow) // 1502

    AActor* ShadowOwner; // the caster
    float FadeDistance;  // height above the ground at which the shadow has shrunk away
    s32 FootBoneA;       // the caster's right and left foot bones; either below 0: none
    s32 FootBoneB;
    s32 TraceDepth; // continuation traces made by the last traced placement
    FVector BaseScale;
    u32 ShadowFlags; // SHADOW_*
};

// The companion robot's shadow: placed at the robot, never between feet.
class AKVTTockShadow : public AKVTShadow
{
    DECLARE_CLASS(AKVTTockShadow, AKVTShadow, 0, Korvath)
public:
    AKVTTockShadow() {}
    // Single-player: the placement, told to script through the player
    // controller's flag word; 0 when the caster is gone and the shadow
    // destroyed itself, else 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
};

// A shadow turned along the line between the caster's feet and stretched
// when they stand wider apart than FootSpreadLimit.
class AKVTDynamicShadow : public AKVTShadow
{
    DECLARE_CLASS(AKVTDynamicShadow, AKVTShadow, 0, Korvath)
public:
    AKVTDynamicShadow() {}
    // Single-player: the placement, then the turn and the stretch; always 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The placed rotation turned to the heading of FeetLine (left foot minus
    // right, flat): the placement's pitch is shared between pitch and roll by
    // triangle waves over the fraction of a turn between the two headings.
    static FRotator TurnAlongFeet(const FRotator& Placed, const FVector& FeetLine);

    float FootSpreadLimit;
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

class AKVTSniperHUD : public ASimpleHUD
{
    DECLARE_CLASS(AKVTSniperHUD, ASimpleHUD, CLASS_Transient, Korvath)
public:
    AKVTSniperHUD() {}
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
