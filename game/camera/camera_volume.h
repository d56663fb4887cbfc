// The game's camera volumes and the camera-shake sub-action.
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
#include "framework/player/player_info.h"

// AKVTCameraVolume::VolumeFlags bits.
enum EKVTCameraVolumeFlags : u32
{
    KVTVOL_NoSideSwitchTest = 1u << 0, // bNoSideSwitchTest: the view may cross the target
    KVTVOL_FollowTargetBase = 1u << 3, // bFollowTargetBase: follow the target's base
};

// A volume whose camera settings place and turn the player's view while it
// is the first of the camera's active volumes.
class AKVTCameraVolume : public AVolume
{
    DECLARE_CLASS(AKVTCameraVolume, AVolume, 0, Korvath)
public:
    AKVTCameraVolume() {}

    // --- Fields, in script declaration order.
    u8 FollowAxes;          // the view follows the target on: 0 X, 1 XY, 2 XZ, 3 Y, 4 YZ, 5 Z, 10 XYZ
    u8 AimAxes;             // the view looks at the target in: 0 pitch and yaw, 1 yaw, 2 pitch
    u32 VolumeFlags;        // EKVTCameraVolumeFlags
    float VolumeFOV;        // degrees
    float PitchOffset;      // degrees
    float YawOffset;        // degrees
    AActor* ReferencePoint; // its offset to CameraPoint is kept while following
    AActor* CameraPoint;    // where the view stands, and its base rotation
};

// UKVTSubActionCameraShake::ShakeFlags bit.
constexpr u32 KVTSHAKESTEP_Started = 0x1; // this step started a shake that is still on

// A scripted-sequence step that shakes the player camera while it runs.
class UKVTSubActionCameraShake : public USubActionCameraShake
{
    DECLARE_CLASS(UKVTSubActionCameraShake, USubActionCameraShake, 0, Korvath)
public:
    UKVTSubActionCameraShake() {}
    // Starts the shake (looping, Delay seconds, at Intensity) when the step
    // starts running and stops it as the step ends.
    s32 Update(float Fraction, ASceneManager* Scene) override; // 29
    FString GetDebugString() override;                         // 30
    s32 GetParamCount() override { return 1; }                 // 32
    FString GetParamLabel(s32 Index) override;                 // 33
    FString GetParamValue(s32 Index) override;                 // 34

    // --- Fields, in script declaration order.
    u32 ShakeFlags; // KVTSHAKESTEP_Started
    float Intensity;
};
