// Scripted scenes: the scene manager actor that plays a list of actions
// (path segments with durations) and moves and turns one affected actor
// along the sampled path, and the timed sub-actions (camera shake, pattern
// cue, scene and game speed, orientation, field of view, trigger, fade).
//
// Costs: a scene samples each segment once (16 points) when it starts; the
// per-frame update walks the actions and sub-actions. Slots declared pure
// belong to the scene playback code.
#pragma once

#include "core/containers/string.h"
#include "engine/runtime/info.h"
#include "engine/runtime/static_mesh_actors.h"

class UMatAction;
class UMatSubAction;

// One orientation record (16-byte aligned: it holds a vector).
struct alignas(16) FSceneOrientation
{
    s32 OrientationType; // 0 None, 1 Look at Actor, 2 Face Path, 3 Interpolation
    AActor* LookAtActor;
    s32 OffsetMode;
    FVector Offset;
    float OffsetRangeX[2];
    float OffsetRangeY[2];
    float OffsetRangeZ[2];
    float EaseInTime;
    s32 LongWayPitch;
    s32 LongWayYaw;
    s32 LongWayRoll;
    UMatSubAction* OwnerSubAction;
    float EaseStartFraction;
    float EaseEndFraction;
    float EaseSpanFraction;
    FRotator StartRotation;
};

class ASceneManager : public AInfo
{
    DECLARE_CLASS(ASceneManager, AInfo, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ASceneManager() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // Script natives GetTotalSceneLength (1903), PostCheckpointLoadHook (908),
    // GetTotalSceneTime (907), WillSceneEnd (1608), AbortScene (1910),
    // GetLocationAtTime (1907).

    s32 Tick(float DeltaTime, s32 TickType) override = 0; // 32
    void UpdateMaterialFlags() override = 0;              // 57

    TArray<UMatAction*> Actions;
    u32 UnusedWords[2];
    u32 SceneFlags; // 0x1 loop, 0x2 cinematic
    float SceneFraction;
    UMatAction* CurrentAction;
    float SceneSpeed;
    float TotalSceneTime;
    AActor* AffectedActor;
    AActor* SceneInstigator;
    u32 RunFlags; // 0x1 running, 0x2 started
    float ElapsedTime;
    TArray<FVector> PathSamples;
    TArray<UMatSubAction*> AllSubActions;
    FSceneOrientation Orientation;
    FSceneOrientation PrevOrientation;
    float TotalSceneLength;
    float PathDistance;
    u8 PathMode; // 1 constant speed, else time
    float PathSpeed;
    u32 BankFlags;
    s32 BankRate;
    s32 BankFactor;
    u8 UpdateState[84]; // the per-frame update's working state; the game reads its first float
};

class UMatObject : public UObject
{
    DECLARE_CLASS(UMatObject, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UMatObject() {}
};

class UMatAction : public UMatObject
{
    DECLARE_CLASS(UMatAction, UMatObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UMatAction() {}

    AInterpolationPoint* PathPoint;
    FString Comment;
    float Duration;
    TArray<UMatSubAction*> SubActions;
    u8 UnusedA[16];
    FVector StartControlOffset;
    FVector EndControlOffset;
    TArray<FVector> SegmentSamples; // 16 samples of the segment ending here
    float StartFraction;
    float EndFraction;
    float SpanFraction;
    float SegmentLength;
    TArray<float> SegmentDistances;
    u8 UnusedB[8];
    u32 HostPadding[2]; // keeps subclasses from packing into the tail
};

class UActionPause : public UMatAction
{
    DECLARE_CLASS(UActionPause, UMatAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UActionPause() {}
};

class UActionMoveCamera : public UMatAction
{
    DECLARE_CLASS(UActionMoveCamera, UMatAction, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UActionMoveCamera() {}
    u8 bUseControlOffsets;
};

enum ESubActionStatus : u8
{
    SASTATUS_Waiting = 0,
    SASTATUS_Running = 1,
    SASTATUS_Ending = 2,
    SASTATUS_Expired = 3,
};

class UMatSubAction : public UMatObject
{
    DECLARE_CLASS(UMatSubAction, UMatObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    UMatSubAction() {}

    virtual s32 Update(float Fraction, ASceneManager* Scene) = 0; // 29
    virtual FString GetDebugString() = 0;                         // 30
    virtual s32 IsRunning() = 0;                                  // 31

    float Delay;
    float Duration;
    u32 UnusedWord;
    u8 Status;
    FString TypeName;
    float StartFraction;
    float EndFraction;
    float SpanFraction;
    u32 HostPadding; // keeps subclasses from packing into the tail
};

// Sub-actions whose parameters script can list (camera shake, pattern cue).
#define DECLARE_PARAM_SUBACTION(TClass)                                                                      \
    class TClass : public UMatSubAction                                                                      \
    {                                                                                                        \
        DECLARE_CLASS(TClass, UMatSubAction, 0, Engine)                                                      \
    public:                                                                                                  \
        static constexpr s32 VirtualSlotCount = 35;                                                          \
        TClass() {}                                                                                          \
        s32 Update(float Fraction, ASceneManager* Scene) override = 0;                                       \
        FString GetDebugString() override = 0;                                                               \
        virtual s32 GetParamCount() = 0;              /* 32 */                                               \
        virtual FString GetParamLabel(s32 Index) = 0; /* 33 */                                               \
        virtual FString GetParamValue(s32 Index) = 0; /* 34 */                                               \
    };
DECLARE_PARAM_SUBACTION(USubActionCameraShake)
DECLARE_PARAM_SUBACTION(USubActionPatternCue)
#undef DECLARE_PARAM_SUBACTION

class USubActionSceneSpeed : public UMatSubAction
{
    DECLARE_CLASS(USubActionSceneSpeed, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionSceneSpeed() {}
    s32 Update(float Fraction, ASceneManager* Scene) override = 0;
    FString GetDebugString() override = 0;
    float StartSpeed; // 0: the scene's speed when first running
    float EndSpeed;
};

class USubActionGameSpeed : public UMatSubAction
{
    DECLARE_CLASS(USubActionGameSpeed, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionGameSpeed() {}
    s32 Update(float Fraction, ASceneManager* Scene) override = 0;
    FString GetDebugString() override = 0;
    float StartSpeed; // below 0: the game speed
    float EndSpeed;
    u32 SpeedFlags;
};

class USubActionOrientation : public UMatSubAction
{
    DECLARE_CLASS(USubActionOrientation, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionOrientation() {}
    s32 Update(float Fraction, ASceneManager* Scene) override = 0;
    FString GetDebugString() override = 0;
    s32 IsRunning() override = 0;
    FSceneOrientation OrientationRecord;
    u32 OrientFlags; // 0x1 while running
};

class USubActionFOV : public UMatSubAction
{
    DECLARE_CLASS(USubActionFOV, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionFOV() {}
    s32 Update(float Fraction, ASceneManager* Scene) override = 0;
    FString GetDebugString() override = 0;
    float StartFOV; // 0: the player controller's view angle
    float EndFOV;
};

class USubActionTrigger : public UMatSubAction
{
    DECLARE_CLASS(USubActionTrigger, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionTrigger() {}
    s32 Update(float Fraction, ASceneManager* Scene) override = 0;
    FString GetDebugString() override = 0;
    FName EventName;
};

class USubActionFade : public UMatSubAction
{
    DECLARE_CLASS(USubActionFade, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionFade() {}
    s32 Update(float Fraction, ASceneManager* Scene) override = 0;
    FString GetDebugString() override = 0;
    FColor FadeColor;
    u32 FadeFlags; // 0x1 fade out, else in
};
