// Scripted scenes: the scene manager actor that plays a list of actions
// (path segments with durations) and moves and turns one affected actor
// along the sampled path, and the timed sub-actions (camera shake, pattern
// cue, scene and game speed, orientation, field of view, trigger, fade).
//
// Costs: a scene samples each segment once (16 points) when it starts (a
// looping one at load only) and, in constant-speed mode, keeps a distance
// table per segment; a frame costs one search of the actions, one sample
// index, one blend between two samples and one update of each sub-action
// that has not expired. Nothing is allocated per frame.
#pragma once

#include "core/containers/string.h"
#include "core/math/color.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"

class UMatAction;
class UMatSubAction;
class ASceneManager;

// The fade shared by the scene, the framework's fade sub-action and the fade
// page: the scene sets whether the page shows its scene elements and whether
// it closes when the scene stops.
struct FFadeState
{
    float Alpha;
    u8 bFadeOut;
    u8 bSceneElements;
    u8 bCloseFadePage;
    FColor Color;
};
extern FFadeState GFadeState;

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
    // Both orientation records start as Face Path with everything else clear.
    ASceneManager();
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    DECLARE_NATIVE(GetTotalSceneLength)    // 1903
    DECLARE_NATIVE(PostCheckpointLoadHook) // 908: rebuilds the path
    DECLARE_NATIVE(GetTotalSceneTime)      // 907: always 0
    DECLARE_NATIVE(WillSceneEnd)           // 1608: (T) the fraction T ahead reaches 1
    DECLARE_NATIVE(AbortScene)             // 1910
    DECLARE_NATIVE(GetLocationAtTime)      // 1907: (T) the path location T ahead

    // Starts a requested scene (RunFlags 0x1), advances it and stops or
    // restarts it at its end.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // After spawning and loading: rebuilds the path, stands on the first
    // action's point and forgets any running state.
    void UpdateMaterialFlags() override; // 57

    // Raises SceneStarted and sets the scene up; false (and the request
    // dropped) for a scene without an affected actor or without actions.
    bool StartScene();
    // Raises SceneEnded and puts the scene and the player back.
    void StopScene();
    // Samples every segment, builds the distance tables (constant-speed
    // mode) and the fractions of the actions and sub-actions.
    void PrecomputePath();
    // Copies Record into Orientation; StartRotation becomes the affected
    // actor's rotation.
    void SetOrientation(const FSceneOrientation& Record);

    // The first action whose EndFraction is not below Fraction, or null.
    UMatAction* FindActionAt(float Fraction);
    // The progress inside CurrentAction (looked up when null), 0.0001..1;
    // 0 without an action.
    float GetActionAlpha(float Fraction);
    // The same on the action found for Fraction; CurrentAction is untouched.
    float ComputeActionAlpha(float Fraction);
    // The sample position of an alpha inside CurrentAction or Action: a
    // proportional index in time mode, a walk of the distance table in
    // constant-speed mode; 0 without an action.
    float AlphaToSampleIndex(float Alpha);
    float AlphaToSampleIndexFor(UMatAction* Action, float Alpha);
    // The samples blended linearly at a fractional index; the affected
    // actor's location when there are none.
    FVector SamplePathPoint(const TArray<FVector>& Samples, float Index);
    // SamplePathPoint on the action's samples (none without an action).
    FVector SampleActionPoint(UMatAction* Action, float Index);
    // The path location T seconds ahead (sets CurrentAction) and its index.
    FVector GetLocationAtTime(float T, float& SampleIndex);
    // The path location Distance units on from the scene's current place,
    // as a fraction of the scene's length (0.0001..1); sets CurrentAction.
    // Answers that fraction.
    float GetPathLocationAt(FVector& Out, float Distance);
    // The roll of an attached actor banking into the turn from Old to New,
    // stepped by BankRate and averaged with the old roll.
    s32 ComputeBankRoll(const FRotator& Old, const FRotator& New);
    float ComputeTotalSceneTime();
    float ComputeTotalSceneLength();
    // The scene fraction T seconds ahead, 0.0001..1 (neither speed enters).
    float FractionAhead(float T);
    // The fraction, 0.0001..1, at Played seconds (time mode) or units
    // (constant-speed mode).
    float FractionAtPlayed(float Played);

    // The per-frame update: places and turns the affected actor at Progress,
    // updates the sub-actions and carries the attached actors.
    void UpdateAffectedActor(float Progress);
    // The rotation of the affected actor at Location by the orientation in
    // force; bApplyEase blends in from StartRotation during the ease-in.
    void EvaluateOrientation(FRotator& Out, const FVector& Location, const FRotator& Current,
                             UMatAction* Action, bool bApplyEase, float Progress, float SampleIndex);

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
    // The game's track follower that rides this scene (script sets the two
    // follow flags; the follower and its rider read them).
    u8 bFollowerAttached;
    AActor* Follower;
    u32 FollowSceneFlags;     // SCENE_FollowRunning, SCENE_RideActive
    float TrackWidth;         // world units: the width of the ridden track
    u32 FollowHostPadding[2]; // ends the record on its alignment, so subclasses start after it

private:
    void ComputeSegmentDistances(UMatAction* Action);
    void ComputeFractionsByTime();
    void ComputeFractionsByLength();
    // Time mode and a time total, or constant-speed mode and a length total.
    bool HasExtent() const;
};

// The path-building operations of scenes; one instance, GScenePathTools,
// lives for the whole run. Null managers give -1 or null.
class FScenePathTools
{
public:
    virtual ~FScenePathTools() = default;
    // The action's position in Actions, -1 when absent.
    s32 GetActionIndex(ASceneManager* Scene, UMatAction* Action);
    // The following action; the first when Action is last or absent.
    UMatAction* GetNextAction(ASceneManager* Scene, UMatAction* Action);
    // The preceding action; the last when Action is first or absent.
    UMatAction* GetPrevAction(ASceneManager* Scene, UMatAction* Action);
    // Whether the segment ending at Action takes its inner control points
    // from the stored offsets (a camera move that asks for it).
    bool UsesControlOffsets(UMatAction* Action);
    // Appends the 16 samples of the segment from Action's point to the next
    // action's point; nothing for a one-action scene or a missing point.
    void BuildSegment(ASceneManager* Scene, UMatAction* Action, TArray<FVector>& Out);
    // "Look at Actor", "Face Path", "Interpolation", else "None".
    FString GetOrientationTypeName(s32 Type);
};
extern FScenePathTools GScenePathTools;

// FollowSceneFlags bits: bSceneRunning, the attached follower keeps
// following; bRideActive, the rider's pose follows the track.
constexpr u32 SCENE_FollowRunning = 0x1;
constexpr u32 SCENE_RideActive = 0x2;

// Samples per action segment.
constexpr s32 SCENE_SEGMENT_SAMPLES = 16;
// PathMode of a scene played at constant speed along its path.
constexpr u8 SCENE_PATH_CONSTANT_SPEED = 1;

// A scene fraction or alpha kept within 0.0001..1.
inline float ClampSceneFraction(float Fraction)
{
    if (Fraction < 0.0001f) return 0.0001f;
    if (Fraction > 1.0f) return 1.0f;
    return Fraction;
}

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

    // The status update every kind runs first: 0 once it has expired.
    virtual s32 Update(float Fraction, ASceneManager* Scene); // 29
    // "TYPE : ..., Status : ..., Delay : ..., Duration : ..." and the kind's part.
    virtual FString GetDebugString(); // 30
    // Running or ending.
    virtual s32 IsRunning(); // 31

    // "SASTATUS_Waiting" ... "SASTATUS_Expired", else "Unknown".
    static FString GetStatusName(u8 Value);
    // (Fraction - StartFraction) / SpanFraction within 0.0001..1; 1 while ending.
    float GetAlpha(float Fraction);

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
        /* The timing only: 0 while running; the subclasses do the effect. */                                \
        s32 Update(float Fraction, ASceneManager* Scene) override;                                           \
        FString GetDebugString() override { return UMatSubAction::GetDebugString(); }                        \
        /* The parameters a debug display can tune: none here. */                                            \
        virtual s32 GetParamCount() { return 0; }                                     /* 32 */               \
        virtual FString GetParamLabel(s32 Index) { return (void)Index, FString(""); } /* 33 */               \
        virtual FString GetParamValue(s32 Index) { return (void)Index, FString(""); } /* 34 */               \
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
    s32 Update(float Fraction, ASceneManager* Scene) override;
    FString GetDebugString() override;
    float StartSpeed; // 0: the scene's speed when first running
    float EndSpeed;
};

class USubActionGameSpeed : public UMatSubAction
{
    DECLARE_CLASS(USubActionGameSpeed, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionGameSpeed() {}
    s32 Update(float Fraction, ASceneManager* Scene) override;
    FString GetDebugString() override;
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
    // Applies the record with its offsets moved along their ranges.
    s32 Update(float Fraction, ASceneManager* Scene) override;
    FString GetDebugString() override;
    s32 IsRunning() override { return UMatSubAction::IsRunning(); }
    FSceneOrientation OrientationRecord;
    u32 OrientFlags; // 0x1 while running
};

class USubActionFOV : public UMatSubAction
{
    DECLARE_CLASS(USubActionFOV, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionFOV() {}
    s32 Update(float Fraction, ASceneManager* Scene) override;
    FString GetDebugString() override;
    float StartFOV; // 0: the player controller's view angle
    float EndFOV;
};

class USubActionTrigger : public UMatSubAction
{
    DECLARE_CLASS(USubActionTrigger, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionTrigger() {}
    s32 Update(float Fraction, ASceneManager* Scene) override;
    FString GetDebugString() override;
    FName EventName;
};

class USubActionFade : public UMatSubAction
{
    DECLARE_CLASS(USubActionFade, UMatSubAction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 32;
    USubActionFade() {}
    s32 Update(float Fraction, ASceneManager* Scene) override;
    FString GetDebugString() override;
    FColor FadeColor;
    u32 FadeFlags; // 0x1 fade out, else in
};
