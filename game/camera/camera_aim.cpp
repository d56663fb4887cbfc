// The camera's aim natives: each turns the view toward the followed actor
// (the free-look one along its stored rotation) at its situation's rate and
// in its situation's way.
#include "game/camera/player_cam.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"

// Carries out one rule on a rotation that is already worked out. The ways differ in what they
// respect: AIM_Blended goes through ApplyViewRotation and so follows a running transition and the
// cut flag, AIM_Stepped goes straight to the rate-limited turn and looks at neither, and
// AIM_AtOnce ignores the rate as well. Callers check HasView first, because the direct
// SetViewRotation cases make no check of their own.
void AKVTPlayerCam::ApplyAim(const FRotator& R, const FAimRule& Rule)
{
    switch (Rule.Apply)
    {
    case AIM_Blended:
        ApplyViewRotation(R, Rule.Rate);
        break;
    case AIM_CutAwareStepped:
        // With the cut flag set the view jumps to the rotation; otherwise the case falls into the
        // stepped turn below.
        if (CamFlags & KVTCAM_Cut)
        {
            SetViewRotation(R);
            break;
        }
        [[fallthrough]];
    case AIM_Stepped:
        ApproachViewRotation(R, appTruncToInt(Rule.Rate), 0.0f);
        break;
    case AIM_AtOnce:
        SetViewRotation(R);
        break;
    }
}

u32 AKVTPlayerCam::RunAimNative(FScriptFrame& Stack, const FAimRule& Rule)
{
    // The argument is read and the call finished before the first early return, so the script
    // stream moves past them even when the view is left alone.
    AActor* Target = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // A target that holds no actor, or no view to turn: nothing changes.
    if (!Target || !HasView()) return NR_NoValue;
    if (Rule.bNotWhileOrbiting && (CamFlags & KVTCAM_Orbiting)) return NR_NoValue;
    // Measured from where the view stands now, so a placement done earlier in the frame changes
    // the angle and a later one does not.
    FRotator R = LookAtRotation(Target);
    // The sum is made in float and loses its fraction: pitch 1000 with an offset of -250.5 gives
    // 749.
    if (Rule.bPitchOffset) R.Pitch = appTruncToInt(float(R.Pitch) + Rule.PitchOffset);
    ApplyAim(R, Rule);
    return NR_NoValue;
}

u32 AKVTPlayerCam::execAimCloseBehind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Rates are rotation units per second with 65536 units to a turn, so 50000 is about 275
    // degrees a second.
    return RunAimNative(Stack, {AIM_Blended, 50000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimCloseBehind, 1287)

u32 AKVTPlayerCam::execAimFixedDistance(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 50000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimFixedDistance, 1284)

u32 AKVTPlayerCam::execAimStill(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 40000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimStill, 1282)

u32 AKVTPlayerCam::execAimRising(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 50000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimRising, 1279)

u32 AKVTPlayerCam::execAimMotionFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 50000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimMotionFollow, 1277)

u32 AKVTPlayerCam::execAimLeash(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Stepped, so unlike the blended natives at this rate it heads straight for the target even
    // during a transition or a cut.
    return RunAimNative(Stack, {AIM_Stepped, 50000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimLeash, 1275)

u32 AKVTPlayerCam::execAimTranslate(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 50000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimTranslate, 1273)

u32 AKVTPlayerCam::execAimBehind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Stepped, RotationRate});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimBehind, 1269)

u32 AKVTPlayerCam::execAimChase(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_CutAwareStepped, RotationRate});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimChase, 1265)

u32 AKVTPlayerCam::execAimKeepDistance(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Stepped, RotationRate});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimKeepDistance, 1263)

u32 AKVTPlayerCam::execAimSnapBehind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // AIM_AtOnce does not read the rate; the false and the second 0 only fill the places before
    // the last field, which holds the view still while it orbits.
    return RunAimNative(Stack, {AIM_AtOnce, 0.0f, false, 0.0f, true});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimSnapBehind, 1258)

u32 AKVTPlayerCam::execAimLevelFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, LevelFollowRotationRate, true, LevelFollowPitchOffset});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimLevelFollow, 1256)

u32 AKVTPlayerCam::execAimRaisedFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, RaisedFollowRotationRate, true, RaisedFollowPitchOffset});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimRaisedFollow, 1254)

u32 AKVTPlayerCam::execAimFreeLook(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<s32>(Stack); // read and ignored
    FinishParms(Stack);
    // No actor is looked at, so the orbiting test and the pitch offset of RunAimNative play no
    // part here.
    if (HasView()) ApplyAim(FreeLookRotation, {AIM_Blended, FollowTurnRate});
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimFreeLook, 1249)

u32 AKVTPlayerCam::execAimSlideSide(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Stepped, RotationRate});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimSlideSide, 1239)

u32 AKVTPlayerCam::execAimCeilingSlide(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 40000.0f});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimCeilingSlide, 1237)

u32 AKVTPlayerCam::execAimWallSlide(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunAimNative(Stack, {AIM_Blended, 40000.0f, false, 0.0f, true});
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimWallSlide, 1235)
