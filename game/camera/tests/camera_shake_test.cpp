// The camera shake (decay over the duration, the start pitch restored at
// the end, a restart on the loop, a turned view taken as the new base, the
// blur flash at the start, the stop that leaves the offset) and the mounted
// view's aim (look point, counter-turn, roll clamp, the empty height range).
#include "game/camera/tests/support/camera_fixture.h"

#include "engine/actor/tests/support/frand_script.h"
#include "engine/world/ai_support.h"

#include <cstring>

namespace
{

using KCS = KVTCameraTest;
using KPC = AKVTPlayerCam;

class KVTShake : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Blur = new (Pkg, N("KCBlur")) URadialBlurManager;
        Blur->LevelInfo = World->Info;
        World->Info->RadialBlurManager = Blur;
        GTickDeltaTime = 0.25f;
    }
    void Step(s32 Count = 1)
    {
        for (s32 i = 0; i < Count; i++)
            RunNative(&KPC::execUpdateShake);
    }
    URadialBlurManager* Blur = nullptr;
};

TEST_F(KVTShake, TheMagnitudeDecaysOverTheDurationAndTheEndRestoresTheStartPitch)
{
    SetView({0, 0, 0, 0}, {1000, 300, 0});
    // Every draw 0.75: both rates are half the magnitude.
    ScopedFrandScript Frand({});
    for (s32 i = 0; i < 16; i++)
        Frand.PushFrand(0.75f);
    RunNative(&KPC::execStartShake, "FloatConst 2 FloatConst 4000 False");
    EXPECT_TRUE(Cam->CamFlags2 & KVTCAM2_Shaking);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_ShakeLoop);
    EXPECT_EQ(Cam->ShakeBasePitch, 1000);
    Step();
    EXPECT_EQ(Cam->ShakePitchRate, 2000);
    EXPECT_EQ(Cam->ShakeYawRate, 2000);
    EXPECT_EQ(Cam->ShakeMagnitude, 3500.0f);
    EXPECT_EQ(View->Rotation.Pitch, 1500);
    EXPECT_EQ(View->Rotation.Yaw, 800);
    EXPECT_EQ(Cam->ShakeLastPitch, 1500);
    Step(3);
    EXPECT_EQ(Cam->ShakeTime, 1.0f);
    EXPECT_EQ(Cam->ShakeMagnitude, 2000.0f);
    // The step that reaches 2.0 s still turns the view.
    Step(3);
    const s32 Before = View->Rotation.Pitch;
    Step();
    EXPECT_EQ(Cam->ShakeTime, 2.0f);
    EXPECT_EQ(Cam->ShakeMagnitude, 0.0f);
    EXPECT_EQ(View->Rotation.Pitch, Before + 62); // rate 250 at 0.25 s
    EXPECT_EQ(Frand.Draws(0), 16);
    const s32 Yaw = View->Rotation.Yaw;
    Step();
    EXPECT_EQ(View->Rotation.Pitch, 1000);
    EXPECT_EQ(View->Rotation.Yaw, Yaw); // the yaw keeps the steps' offset
    EXPECT_FALSE(Cam->CamFlags2 & KVTCAM2_Shaking);
    // No longer shaking: native 1605 does nothing.
    View->Rotation.Pitch = 7;
    Step();
    EXPECT_EQ(View->Rotation.Pitch, 7);
    EXPECT_EQ(Frand.Draws(0), 16);
}

TEST_F(KVTShake, ANewShakeAndATurnedViewMoveTheBasePitch)
{
    SetView({0, 0, 0, 0}, {1000, 0, 0});
    ScopedFrandScript Frand({1.0f, 1.0f, 1.0f, 1.0f});
    Cam->StartShake(0, 2.0f, 400.0f);
    Step(); // pitch rate 400: +100
    EXPECT_EQ(View->Rotation.Pitch, 1100);
    // Starting again: the pitch goes back first, then is the new base.
    Cam->StartShake(1, 2.0f, 400.0f);
    EXPECT_EQ(View->Rotation.Pitch, 1000);
    EXPECT_EQ(Cam->ShakeBasePitch, 1000);
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_ShakeLoop);
    // Script turns the view: that pitch is the one the end restores.
    View->Rotation.Pitch = 3000;
    Step();
    EXPECT_EQ(Cam->ShakeBasePitch, 3000);
    EXPECT_EQ(Cam->ShakeMagnitude, 400.0f); // a loop does not decay
    // Stopping leaves the last offset in place.
    RunNative(&KPC::execStopShake);
    EXPECT_EQ(View->Rotation.Pitch, 3100);
    EXPECT_EQ(Cam->ShakeMagnitude, 0.0f);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_ShakeLoop);
    EXPECT_FALSE(Cam->CamFlags2 & KVTCAM2_Shaking);
}

TEST_F(KVTShake, AShakeWithoutMagnitudeEndsAtOnceOrLoopsWithoutMovingTheView)
{
    SetView({0, 0, 0, 0}, {1000, 20, 0});
    ScopedFrandScript Frand({});
    Cam->StartShake(0, 2.0f, 0.0f);
    View->Rotation.Pitch = 1234;
    Step();
    EXPECT_EQ(View->Rotation.Pitch, 1000);
    EXPECT_FALSE(Cam->CamFlags2 & KVTCAM2_Shaking);
    Cam->StartShake(1, 2.0f, 0.0f);
    Step(3);
    EXPECT_EQ(View->Rotation, (FRotator{1000, 20, 0}));
    EXPECT_TRUE(Cam->CamFlags2 & KVTCAM2_Shaking);
    EXPECT_EQ(Frand.Draws(0), 0);
}

TEST_F(KVTShake, TheStartFlashesTheRadialBlurUnlessAFadeRuns)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Blur->Intensity = 0.1f;
    RunNative(&KPC::execStartShake, "FloatConst 1 FloatConst 100 True");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_ShakeLoop);
    EXPECT_EQ(Blur->BlurFlags,
              u32(BLUR_Active | BLUR_EffectMode | BLUR_Fading | BLUR_ReturnOnce | BLUR_OffAtEnd));
    const u8 White[4] = {255, 255, 255, 0};
    EXPECT_EQ(std::memcmp(Blur->BlurColor, White, 4), 0);
    EXPECT_EQ(Blur->FadeTarget, 0.8f);
    EXPECT_EQ(Blur->FadeDuration, 0.15f);
    EXPECT_EQ(Blur->FadeStart, 0.1f);
    // A second flash while the first runs leaves it alone.
    Blur->FadeTimeLeft = 0.05f;
    RunNative(&KPC::execStartShake, "FloatConst 1 FloatConst 100 False");
    EXPECT_EQ(Blur->FadeTimeLeft, 0.05f);
}

TEST_F(KVTShake, WithoutItsViewNothingStarts)
{
    Cam->PlayerController = nullptr;
    RunNative(&KPC::execStartShake, "FloatConst 1 FloatConst 100 True");
    EXPECT_FALSE(Cam->CamFlags2 & KVTCAM2_Shaking);
    EXPECT_EQ(Blur->BlurFlags, 0u);
    Cam->CamFlags2 |= KVTCAM2_Shaking;
    Cam->ShakeMagnitude = 10.0f;
    Step();
    EXPECT_EQ(Cam->ShakeTime, 0.0f);
}

// The mounted view over a mount at the origin with its pivot 100 up.
class KVTMountView : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Mount = MakeMount("KVTMountViewScript", "KCMountView", {0, 0, 100, 0});
        Target = World->AddActor<ATestActor>("KCMountTarget");
        Target->Location = {1000, 0, 0, 0};
        Cam->Anchor = Mount;
        Cam->AimTarget = Target;
        Cam->AimYawDeadZone = Cam->AimPitchDeadZone = 500;
        Cam->AimYawScale = Cam->AimPitchScale = 1.0f;
        Cam->AimYawLimit = Cam->AimPitchLimit = 4000;
        Cam->AimYawSpeed = Cam->AimPitchSpeed = 10000;
        Cam->CurrentDistance = 300.0f;
        Cam->CurrentHeight = 100.0f;
        Cam->MountHeightMin = 0.0f;
        Cam->MountHeightMax = 100.0f;
        Cam->MountLookHeightMin = 0.0f;
        Cam->MountLookHeightMax = 50.0f;
        Cam->HeightEaseRate = 100.0f; // the look height: 50 a second
        Cam->DesiredMountLookHeight = 50.0f;
        Cam->MountRollLimit = 1500;
        SetView({0, 0, 0, 0}, {0, 0, 0});
    }
    ATestActor* Mount = nullptr;
    ATestActor* Target = nullptr;
};

TEST_F(KVTMountView, AimedStraightAheadTheViewLooksAlongTheMountFromBehindThePivot)
{
    Cam->MountAimOffset = {0, 1000, 0};
    RunNative(&KPC::execAimMountCamera);
    EXPECT_EQ(Cam->MountAimOffset, (FRotator{0, 0, 0}));
    EXPECT_FLOAT_EQ(Cam->MountLookHeight, 5.0f);
    // From (-300, 0, 200) toward (0, 0, 105), turned at 5000 a frame.
    const FRotator Look = FVector{300, 0, -95, 0}.ToRotator();
    EXPECT_EQ(View->Rotation.Pitch & 0xFFFF, Look.Pitch & 0xFFFF);
    EXPECT_EQ(View->Rotation.Yaw & 0xFFFF, 0);
    EXPECT_EQ(View->Rotation.Roll, 0);
}

TEST_F(KVTMountView, TheAimOffsetCountersTheTurnAndRollsWithinItsLimit)
{
    Cam->CamFlags |= KVTCAM_Cut; // the rotation applies as computed
    Cam->MountRollScale = 2.0f;
    Cam->MountCounterTurn = 0.0f;
    Target->Location = {0, 1000, 0, 0}; // a quarter turn left: offset 1000 this frame
    RunNative(&KPC::execAimMountCamera);
    EXPECT_EQ(Cam->MountAimOffset.Yaw, 1000);
    EXPECT_EQ(View->Rotation.Roll, 1500);
    // From an offset of 1000 again (2000 after this frame's step), without
    // and with a counter-turn of half the offset.
    Cam->MountRollLimit = 5000;
    s32 Yaws[2];
    for (s32 i = 0; i < 2; i++)
    {
        Cam->MountAimOffset = {0, 1000, 0};
        Cam->MountCounterTurn = i * 0.5f;
        RunNative(&KPC::execAimMountCamera);
        EXPECT_EQ(View->Rotation.Roll, 4000);
        Yaws[i] = View->Rotation.Yaw;
    }
    EXPECT_EQ(FRotator::NormalizeAxis(Yaws[0] - Yaws[1]), 1000);
}

TEST_F(KVTMountView, AnEmptyHeightRangeTakesTheDesiredLookHeightAtOnce)
{
    Cam->MountHeightMax = Cam->MountHeightMin = 40.0f;
    RunNative(&KPC::execAimMountCamera);
    EXPECT_EQ(Cam->MountLookHeight, 50.0f);
    // Without an aim target, or a mount without its offset: nothing.
    Cam->DesiredMountLookHeight = 0.0f;
    Cam->AimTarget = nullptr;
    RunNative(&KPC::execAimMountCamera);
    EXPECT_EQ(Cam->MountLookHeight, 50.0f);
    Cam->AimTarget = Target;
    Cam->Anchor = Target;
    RunNative(&KPC::execAimMountCamera);
    EXPECT_EQ(Cam->MountLookHeight, 50.0f);
}

} // namespace
