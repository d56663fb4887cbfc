// The game's third-person camera. It renders nothing itself: the view is the
// player controller it refers to (PlayerController), and every camera native
// computes where that view should stand and how it should be turned, then
// writes the controller's location and rotation. The camera's script state
// calls one aim and one place native a frame; the shared motion services
// (transition blend, rate-limited turn, collision-tested placement, mounted
// aim) and the shake live here. A frame costs a few vector steps and, for a
// placement, one swept-box trace.
#pragma once

#include "game/camera/camera_volume.h"
#include "game/player/player_controller.h"

#include "core/math/coords.h"
#include "core/math/math_constants.h"

// CamFlags bits native code reads or writes (the other bits are script's).
enum EKVTCamFlags : u32
{
    KVTCAM_AnchorJump = 1u << 13,            // bAnchorJump
    KVTCAM_ReportArrival = 1u << 15,         // bReportArrival
    KVTCAM_LocationReached = 1u << 16,       // bLocationReached
    KVTCAM_RotationReached = 1u << 17,       // bRotationReached
    KVTCAM_SwingBehind = 1u << 18,           // bSwingBehind
    KVTCAM_ShakeLoop = 1u << 19,             // bShakeLoop: the shake restarts when it runs out
    KVTCAM_Orbiting = 1u << 20,              // bOrbiting: an orbit step moved the view
    KVTCAM_UseAnchorView = 1u << 21,         // bUseAnchorView
    KVTCAM_Cut = 1u << 22,                   // bCut: the next location and rotation apply at once
    KVTCAM_Blending = 1u << 23,              // bBlending: a transition runs
    KVTCAM_CameraPointMove = 1u << 27,       // bCameraPointMove
    KVTCAM_CameraPointReached = 1u << 29,    // bCameraPointReached
    KVTCAM_FadeVolumeAngleOffset = 1u << 30, // bFadeVolumeAngleOffset
    KVTCAM_FastVolumeOffsetFade = 1u << 31,  // bFastVolumeOffsetFade
};

// CamFlags2 bits.
enum EKVTCamFlags2 : u32
{
    KVTCAM2_SmoothMove = 1u << 0,    // bSmoothMove: placements move at a limited speed
    KVTCAM2_BlendViewRoll = 1u << 1, // bBlendViewRoll
    KVTCAM2_Shaking = 1u << 2,       // bShaking
};

// Value limited to -Limit..Limit (-Limit tested first, so a negative limit
// gives -Limit).
inline s32 ClampAngle(s32 Value, s32 Limit)
{
    return Value < -Limit ? -Limit : (Value > Limit ? Limit : Value);
}

// Rotation units in a degree (65536/360 as a float).
constexpr float KVTCAM_UNITS_PER_DEGREE = 182.04445f;

// KindFlags bit 13 of the pawn's base: the view follows the base, and the
// placement compares its distances without height.
constexpr u32 KF_CameraFollowsBase = 0x2000;

// The trace flags of the camera's collision traces.
constexpr u32 KVTCAM_TRACE_FLAGS = TRACE_World | TRACE_GroupD;

// The forward axis of R (the identity frame divided by R).
inline FVector CameraForward(const FRotator& R)
{
    return GMathConstants.IdentityCoords.DivideByRotator(R).XAxis;
}

// V with its height dropped, as a unit vector (zero for a vertical V).
inline FVector CameraUnitHorizontal(FVector V)
{
    V.Z = 0.0f;
    return V.NormalOrZero();
}

class AKVTPlayerCam : public AEPlayerCam
{
    DECLARE_CLASS(AKVTPlayerCam, AEPlayerCam, CLASS_Config, Korvath)
public:
    AKVTPlayerCam() {}

    // --- View motion (camera_motion.cpp). Each does nothing without a
    // PlayerController (and its level and level info); the placement also
    // needs the controller's pawn.

    // Moves the view toward Desired: blended with a running transition,
    // speed-limited while bSmoothMove is set (PullBackSpeed when the view
    // must move away from Pivot, unless bGivenSpeed), then swept from LookAt
    // and pulled in horizontally to the first obstacle unless bNoTrace.
    void TraceCameraCollision(const FVector& Desired, const FVector& Pivot, const FVector& LookAt,
                              u8 bGivenSpeed, u8 bNoTrace, float Speed);
    // Turns the view toward Desired: blended during a transition, at once
    // (unblended) after a cut, else at Rate units a second.
    void ApplyViewRotation(const FRotator& Desired, float Rate);
    // Steps each axis toward Target by at most Rate·dt, then keeps the Keep
    // fraction of the former rotation; true when yaw and pitch have arrived
    // (low 16 bits equal).
    bool ApproachViewRotation(const FRotator& Target, s32 Rate, float Keep);
    // Records the view so that the following placements blend away from it.
    void BeginTransition(float Rate);
    // The mounted view's aim offset toward AimTarget as seen from From,
    // eased one frame (MountAimOffset); zero without Anchor or AimTarget.
    FRotator ComputeMountAim(const FVector& From);
    // Current stepped toward Target by at most Rate·DeltaTime the shorter
    // way, as a signed 16-bit angle.
    static s32 StepAngle(s32 Current, s32 Target, float Rate, float DeltaTime);
    // Both to -32768..32767, then one moved by a turn so that A - B is the
    // shorter way between them.
    static void UnwindAnglePair(s32& A, s32& B);
    // Puts Rotation on the view at once (a move by a zero offset).
    void SetViewRotation(const FRotator& NewRotation);
    // The rotation that faces from the view to Target (roll 0).
    FRotator LookAtRotation(const AActor* Target) const;

    // --- Shake and mounted aim (camera_shake.cpp).
    void StartShake(u8 bLoop, float Duration, float Magnitude);
    // The view keeps its last shake offset.
    void StopShake();
    // One step of the shake by the frame's delta time.
    void UpdateShake();
    // The mounted view's turn toward AimTarget (native 1603).
    void AimMountCamera();

    DECLARE_NATIVE(StartShake)     // 1600
    DECLARE_NATIVE(StopShake)      // 1601
    DECLARE_NATIVE(AimMountCamera) // 1603
    DECLARE_NATIVE(UpdateShake)    // 1605

    // --- Aim natives (camera_aim.cpp): each turns the view toward its
    // target actor.
    DECLARE_NATIVE(AimWallSlide)     // 1235
    DECLARE_NATIVE(AimCeilingSlide)  // 1237
    DECLARE_NATIVE(AimSlideSide)     // 1239
    DECLARE_NATIVE(AimFreeLook)      // 1249
    DECLARE_NATIVE(AimRaisedFollow)  // 1254
    DECLARE_NATIVE(AimLevelFollow)   // 1256
    DECLARE_NATIVE(AimSnapBehind)    // 1258
    DECLARE_NATIVE(AimKeepDistance)  // 1263
    DECLARE_NATIVE(AimChase)         // 1265
    DECLARE_NATIVE(AimBehind)        // 1269
    DECLARE_NATIVE(AimTranslate)     // 1273
    DECLARE_NATIVE(AimLeash)         // 1275
    DECLARE_NATIVE(AimMotionFollow)  // 1277
    DECLARE_NATIVE(AimRising)        // 1279
    DECLARE_NATIVE(AimStill)         // 1282
    DECLARE_NATIVE(AimFixedDistance) // 1284
    DECLARE_NATIVE(AimCloseBehind)   // 1287

    // --- Pawn-relative place natives (pawn_relative_natives.cpp): each
    // moves the view toward a point derived from its Target actor.
    DECLARE_NATIVE(PlaceRaisedFollow)  // 1253
    DECLARE_NATIVE(PlaceLevelFollow)   // 1255
    DECLARE_NATIVE(PlaceSnapBehind)    // 1257
    DECLARE_NATIVE(PlaceKeepDistance)  // 1262
    DECLARE_NATIVE(PlaceChase)         // 1264
    DECLARE_NATIVE(PlaceBehind)        // 1268
    DECLARE_NATIVE(PlaceTranslate)     // 1272
    DECLARE_NATIVE(PlaceLeash)         // 1274
    DECLARE_NATIVE(PlaceMotionFollow)  // 1276
    DECLARE_NATIVE(PlaceRising)        // 1278
    DECLARE_NATIVE(PlaceStill)         // 1281
    DECLARE_NATIVE(PlaceFixedDistance) // 1283
    DECLARE_NATIVE(PlaceCloseBehind)   // 1286

    // Reads a place native's Target parameter; null (the call changes
    // nothing) when it holds no actor or there is no view to move.
    AActor* ReadFollowedActor(FScriptFrame& Stack);
    // Puts the view at Location at once: no sweep, no fit or encroachment
    // test, its base kept.
    void PlaceViewAt(const FVector& Location);
    // TraceCameraCollision toward Desired with Target's location as pivot
    // and look-at point.
    void MoveViewAround(const AActor* Target, const FVector& Desired, u8 bGivenSpeed, u8 bNoTrace,
                        float Speed);
    // The view kept at Distance from Target along its present direction,
    // the distance stepped at 200 units a second.
    void KeepViewDistance(const AActor* Target, float Distance);
    // The level and raised follows: Distance out from Target along the
    // view's bearing, at the height ViewZ, moved at Speed toward Target and
    // at PullBackSpeed away from it.
    void PlaceFollowAtBearing(const AActor* Target, float Distance, float ViewZ, float Speed);

    // --- Anchor, orbit, camera-point and transition natives
    // (anchor_orbit_natives.cpp).
    DECLARE_NATIVE(BeginAnchorJump)     // 1227
    DECLARE_NATIVE(BeginAnchorApproach) // 1229
    DECLARE_NATIVE(AimAnchorPoint)      // 1243
    DECLARE_NATIVE(StartTransition)     // 1244
    DECLARE_NATIVE(PlaceCameraPoint)    // 1251
    DECLARE_NATIVE(OrbitStep)           // 1259
    DECLARE_NATIVE(PlaceAnchor)         // 1270
    DECLARE_NATIVE(AimAnchor)           // 1271

    // The anchor's view point when the anchor is a jump anchor that has
    // one, else null.
    AActor* AnchorViewPoint() const;
    // Prepares an approach from Base toward the anchor: the camera point
    // AnchorApproachDistance short of it (the whole-unit distance still
    // missing), the start of the move and its rate.
    void PrepareAnchorApproach(const FVector& Base);
    // Raises Event on Receiver with one zeroed vector block and answers
    // what the script wrote into it.
    static FVector RaiseVectorEvent(UObject* Receiver, FName Event);

    // --- Anchor views (anchor_natives.cpp).
    DECLARE_NATIVE(PlaceAtAnchor)    // 1228
    DECLARE_NATIVE(PlaceAnchorPoint) // 1242
    DECLARE_NATIVE(PlaceMountCamera) // 1602

    // Where the anchor-point view should stand around Pawn, by the
    // anchor's axes and where the anchor lies.
    FVector AnchorPointDesired(const AActor* Pawn) const;
    // The view's box trace from From to To is clear.
    bool ViewSeesPoint(const FVector& From, const FVector& To);

    // --- Wall and ceiling slides (slide_natives.cpp).
    DECLARE_NATIVE(PlaceWallSlide)         // 1234
    DECLARE_NATIVE(PlaceCeilingSlide)      // 1236
    DECLARE_NATIVE(PlaceSlideSide)         // 1238
    DECLARE_NATIVE(PlaceSlideOrbit)        // 1240
    DECLARE_NATIVE(PlaceSlideOrbitLimited) // 1241

    // One step from From toward the trailing point To at SlideTrailSpeed,
    // slowed in proportion to the squared distance below 15000.
    FVector TrailStep(const FVector& From, const FVector& To) const;
    // The pawn's movement since the last update, when it moved.
    void TrackPawnMove(const FVector& PawnAt);
    // The two sideways orbits' shared body (bLimited: at the present
    // distance, inside the cone behind the target).
    u32 SlideOrbit(FScriptFrame& Stack, bool bLimited);

    // --- Camera volumes (volume_camera.cpp).
    DECLARE_NATIVE(PlaceVolumeCamera) // 1260
    DECLARE_NATIVE(AimVolumeCamera)   // 1261

    // The volume in charge, when it has a camera point, and the point the
    // view follows in it (Target's base's location when the volume follows
    // bases and the base is marked for it, else Target's).
    AKVTCameraVolume* VolumeInCharge(const AActor* Target, FVector& Followed) const;
    // Angle turned by Degrees (truncated toward zero).
    static s32 AddDegrees(s32 Angle, float Degrees);

    // --- Approaches and the camera-point turn (approach_natives.cpp).
    DECLARE_NATIVE(PlaceApproach)      // 1225
    DECLARE_NATIVE(AimApproach)        // 1226
    DECLARE_NATIVE(PlaceApproachEased) // 1231
    DECLARE_NATIVE(AimApproachEased)   // 1233
    DECLARE_NATIVE(AimCameraPoint)     // 1252

    // Reads an approach place native's ignored parameter; true when the
    // approach moves this frame (false while it waits out ApproachDelay, or
    // after a negative ApproachSpeed has put the view there at once).
    bool BeginApproachStep(FScriptFrame& Stack);
    // The view stepped toward PlacedLocation at Speed; bAnchorJump when it
    // did not get where it was sent.
    void ApproachStepTo(float Speed);
    // The field of view stepped toward ApproachFOV at ApproachFOVRate.
    void StepApproachFOV();
    // The two approach aims' shared body (bEased: ApproachAlpha comes from
    // the eased place native).
    u32 AimApproach(FScriptFrame& Stack, bool bEased);

    // --- Walking follow camera (follow_camera.cpp).
    DECLARE_NATIVE(PlaceFollow) // 1245
    DECLARE_NATIVE(AimFollow)   // 1246

    // The point the view orbits and follows, and the point it looks at: a
    // pawn's "GetCameraRefPosition" and "GetCameraAimPoint", any other
    // actor's location.
    FVector CameraRefPoint(AActor* Followed);
    FVector CameraAimPoint(AActor* Followed);
    // The game controller's bLockedOn flag, read alone.
    bool LockOnFlagSet() const;
    // Lock-on: the flag together with a locked target.
    bool IsLockedOn() const;
    // The controller's "GetLockedAimPoint".
    FVector LockedAimPoint();
    // A field-of-view request with the view as requester.
    void RequestFOV(float FOV);
    // Sets bCut when moving the view to Desired would cross to the other
    // side of Pawn, so that it jumps instead of sweeping through it.
    void CutIfCrossingPawn(const AActor* Pawn, const FVector& Desired);
    // Angle & 0xFFFF, less a turn when above Limit.
    static s32 SignedAngle(s32 Angle, s32 Limit);

    // --- Orbit and free-look cameras (free_look.cpp).
    DECLARE_NATIVE(OrbitFollow)   // 1247
    DECLARE_NATIVE(PlaceFreeLook) // 1248

    // FreeLookRotation from the view's rotation turned by this frame's look
    // axes and kept inside the pitch window.
    void TurnFreeLook();

    // How an aim native puts its rotation on the view.
    enum EAimApply
    {
        AIM_Blended,         // ApplyViewRotation
        AIM_Stepped,         // ApproachViewRotation: no transition, no cut
        AIM_CutAwareStepped, // at once while bCut is set, else stepped
        AIM_AtOnce,          // at once whatever the flags
    };
    struct FAimRule
    {
        EAimApply Apply;
        float Rate; // rotation units a second
        bool bPitchOffset = false;
        float PitchOffset = 0.0f; // rotation units added to the look-at pitch
        bool bNotWhileOrbiting = false;
    };
    // The aim natives' shared body: reads the Target parameter and turns
    // the view toward it by Rule; nothing without a view or a target.
    u32 RunAimNative(FScriptFrame& Stack, const FAimRule& Rule);
    // Puts R on the view as Rule says.
    void ApplyAim(const FRotator& R, const FAimRule& Rule);

    // The view (the player controller), its level and level info are there.
    bool HasView() const { return PlayerController && Level && LevelInfo; }
    // The mount's MountOffset, a vector its script class declares; false
    // when the actor has none (it is no mount).
    static bool MountOffsetOf(const AActor* Mount, FVector& Offset);
    // The frame's delta time from the level info, read at each use.
    float FrameDelta() const;

    // --- Fields, in script declaration order.
    u32 CamFlags;  // EKVTCamFlags
    u32 CamFlags2; // EKVTCamFlags2
    float VolumeOffsetFade;
    s32 PitchHistory0;
    s32 PitchHistory1;
    s32 SnapYawAngle; // degrees
    float RotationRate;
    float FollowSpeed;
    float PullBackSpeed; // speed of a view that must move away from its pivot
    float FreeLookTurnRate;
    float FreeLookDistance;
    float ShakeMagnitude; // rotation units a second
    float ShakeStartMagnitude;
    float ShakeTime; // seconds since the shake started
    float ShakeDuration;
    s32 ShakePitchRate;
    s32 ShakeYawRate;
    s32 ShakeRollRate;
    AActor* Anchor; // a jump anchor in the anchor views, the ridden mount in the mounted views
    float AnchorApproachDistance;
    float DesiredHeight;
    float CurrentHeight;
    float DesiredDistance;
    float CurrentDistance;
    float DesiredMountLookHeight;
    float MountLookHeight;
    FRotator MountAimOffset;
    s32 AimYawDeadZone;
    float AimYawScale;
    s32 AimYawSpeed;
    s32 AimPitchDeadZone;
    float AimPitchScale;
    s32 AimPitchSpeed;
    float MountRollScale;
    s32 AimYawLimit;
    s32 AimPitchLimit;
    s32 MountRollLimit;
    s32 ShakeLastPitch; // the view's pitch after the last shake step
    s32 ShakeBasePitch; // restored when the shake ends
    float DistanceEaseRate;
    float HeightEaseRate;
    float MountCounterTurn;
    AActor* AimTarget;
    float MountHeightMin;
    float MountLookHeightMin;
    float MountHeightMax;
    float MountLookHeightMax;
    FRotator PlacedRotation;
    FVector PlacedLocation;
    FRotator PlacementStartRotation;
    float ApproachAlpha;
    float ApproachFOV;
    float ApproachRoll;
    float ApproachDelay;
    float ApproachTime;
    float ApproachSpeed;
    float ApproachRate;
    float ApproachRollRate;
    float ApproachFOVRate;
    float CameraPointBlendRate;
    float CameraPointTurnRate;
    float CameraPointBlendAlpha;
    float CameraPointTurnAlpha;
    float ApproachSpeedScale;
    float ApproachMinSpeed;
    float AnchorViewHeight;
    float AnchorViewHeightBelow;
    float AnchorViewShift;
    float AnchorViewShiftBelow;
    float AnchorPitchOffsetAbove;
    float AnchorPitchOffsetBelow;
    float AnchorPitchOffsetFar;
    float AnchorYawOffsetAbove;
    float AnchorYawOffsetBelow;
    float AnchorYawOffsetFar;
    float AnchorViewDistance;
    float AnchorViewDistanceBelow;
    float SlideOffset;
    float SurfaceStandOff;
    float LeashRadius;
    float LeashDrop;
    float CeilingSlideMoveSpeed;
    float WallSlideLead;
    float SlideOrbitSpeed;
    float SlideTrailSpeed;
    float CollisionExtent; // half size of the view's box in x and y; z a quarter
    float ChaseDistance;
    float SlideSideMoveSpeed;
    float SlideOrbitMaxAngle;
    FVector SurfaceNormal;
    FRotator FreeLookRotation;
    float RaisedFollowHeight;
    float RaisedFollowDistance;
    float RaisedFollowSpeed;
    float RaisedFollowRotationRate;
    float RaisedFollowPitchOffset;
    float LevelFollowDistance;
    float LevelFollowSpeed;
    float LevelFollowRotationRate;
    float LevelFollowPitchOffset;
    FVector BlendStartLocation;
    FRotator BlendStartRotation;
    float BlendStartFOV;
    float LocationBlendRate; // alpha a second advanced by the location pass
    float RotationBlendRate; // alpha a second advanced by the rotation pass
    float BlendRate;
    float BlendAlpha; // 0 at a transition's start, 1 at its end
    FVector LastFocusPoint;
    FVector TrackedPawnLocation;
    FVector TrackedPawnMove;
    float RiseAlpha;
    float TransitionFOV;
    float FollowDistance;
    float FollowHeight;
    float FollowMinPitch;
    float FollowMoveSpeed;
    float FollowTurnRate;
    float FollowPitchOffset;
    float FollowOrbitSpeed;
    float LockOnMoveSpeed;
    float LockOnPitchOffset;
    float LockOnAimWeight;
    float FollowFOV;
    FVector LastPawnLocation;
    TArray<AKVTCameraVolume*> ActiveVolumes; // element 0 is in charge
};
