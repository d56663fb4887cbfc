// The camera's aim natives: each one's rotation, rate and way of turning
// (blended, stepped, cut-aware, at once), the pitch offsets truncated
// toward zero, the natives that rest while an orbit step holds the view,
// the zero direction, and a missing view or target that changes nothing.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;
using FAimNative = u32 (AKVTPlayerCam::*)(FScriptFrame&, void*);

// Gives each configurable turn rate its own value, so the yaw after one 0.1 s frame tells which
// rate a native used: 30000 gives 3000, 20000 gives 2000, 10000 gives 1000 and 25000 gives 2500.
// None of them covers the 8191 units to the target in one frame.
class KVTAim : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        // Straight along the diagonal: the look-at yaw is 8191, pitch 0.
        Target = World->AddActor<ATestActor>("KCTarget");
        Target->Location = {1000, 1000, 0, 0};
        Symbols["KCTarget"] = Target;
        SetView({0, 0, 0, 0}, {0, 0, 0});
        Cam->RotationRate = 30000.0f;
        Cam->LevelFollowRotationRate = 20000.0f;
        Cam->RaisedFollowRotationRate = 10000.0f;
        Cam->FollowTurnRate = 25000.0f;
        Cam->FreeLookRotation = {-400, 8191, 0};
    }
    // For natives that take the target as their operand. The free look takes an integer instead
    // and is run directly.
    void Aim(FAimNative Native) { RunNative(Native, "ObjectConst KCTarget"); }
    ATestActor* Target = nullptr;
};

TEST_F(KVTAim, EachNativeTurnsTowardItsRotationAtItsRate)
{
    const s32 LookYaw = FVector{1000, 1000, 0, 0}.ToRotator().Yaw;
    // The table below depends on this value: an exact 45 degrees would be 8192, but the conversion
    // gives 8191.
    ASSERT_EQ(LookYaw, 8191);
    struct FCase
    {
        const char* Name;
        FAimNative Native;
        s32 Yaw, Pitch; // after one frame of 0.1 s
    };
    // Yaws of 5000 and 4000 match no rate set in the fixture, so those natives do not turn at
    // RotationRate. Pitch is compared in its wrapped form, so -400 reads as 65136.
    const FCase Cases[] = {
        {"CloseBehind", &KPC::execAimCloseBehind, 5000, 0},
        {"FixedDistance", &KPC::execAimFixedDistance, 5000, 0},
        {"Still", &KPC::execAimStill, 4000, 0},
        {"Rising", &KPC::execAimRising, 5000, 0},
        {"MotionFollow", &KPC::execAimMotionFollow, 5000, 0},
        {"Leash", &KPC::execAimLeash, 5000, 0},
        {"Translate", &KPC::execAimTranslate, 5000, 0},
        {"Behind", &KPC::execAimBehind, 3000, 0},
        {"Chase", &KPC::execAimChase, 3000, 0},
        {"KeepDistance", &KPC::execAimKeepDistance, 3000, 0},
        {"SnapBehind", &KPC::execAimSnapBehind, LookYaw, 0},
        {"LevelFollow", &KPC::execAimLevelFollow, 2000, 0},
        {"RaisedFollow", &KPC::execAimRaisedFollow, 1000, 300},
        {"FreeLook", &KPC::execAimFreeLook, 2500, 65536 - 400},
        {"SlideSide", &KPC::execAimSlideSide, 3000, 0},
        {"CeilingSlide", &KPC::execAimCeilingSlide, 4000, 0},
        {"WallSlide", &KPC::execAimWallSlide, 4000, 0},
    };
    // A row added or removed has to change this count too.
    static_assert(std::size(Cases) == 17);
    // A negative sum truncates toward zero: -0.7 on pitch 0 stays 0.
    Cam->LevelFollowPitchOffset = -0.7f;
    // The fraction is dropped, so the raised follow ends at pitch 300, well within its step of
    // 1000.
    Cam->RaisedFollowPitchOffset = 300.9f;
    for (const FCase& C : Cases)
    {
        // The expected yaws are single steps from zero, so the previous case's turn must be
        // undone.
        SetView({0, 0, 0, 0}, {0, 0, 0});
        if (C.Native == &KPC::execAimFreeLook)
            RunNative(C.Native, "IntConst 7");
        else
            Aim(C.Native);
        EXPECT_EQ(View->Rotation.Yaw, C.Yaw) << C.Name;
        EXPECT_EQ(View->Rotation.Pitch, C.Pitch) << C.Name;
        EXPECT_EQ(View->Rotation.Roll, 0) << C.Name;
    }
}

TEST_F(KVTAim, OnlyTheBlendedNativesMixInATransitionsStartRotation)
{
    GTickDeltaTime = 1.0f; // every rate lands at once
    Cam->RotationRate = 100000.0f;
    struct FCase
    {
        const char* Name;
        FAimNative Native;
        bool bMixed;
    };
    const FCase Cases[] = {
        {"CloseBehind", &KPC::execAimCloseBehind, true},
        {"Leash", &KPC::execAimLeash, false},
        {"Behind", &KPC::execAimBehind, false},
        {"Chase", &KPC::execAimChase, false},
    };
    for (const FCase& C : Cases)
    {
        SetView({0, 0, 0, 0}, {0, 0, 0});
        Cam->CamFlags = KVTCAM_Blending;
        // With the start at yaw 0 and the alpha at 0.5, a mixed native ends halfway to 8191, near
        // 4096. The others reach 8191 within the one-second frame.
        Cam->BlendStartRotation = {0, 0, 0};
        Cam->LocationBlendRate = 1.0f;
        Cam->RotationBlendRate = 0.0f;
        Cam->BlendAlpha = 0.5f;
        Aim(C.Native);
        if (C.bMixed)
            EXPECT_NEAR(View->Rotation.Yaw, 4096, 2) << C.Name;
        else
            EXPECT_EQ(View->Rotation.Yaw, 8191) << C.Name;
    }
}

TEST_F(KVTAim, ACutPutsTheRotationOnAtOnceOnlyWhereTheNativeHeedsIt)
{
    // Behind and KeepDistance stay at 0 despite the cut, which shows they take no notice of it.
    // CloseBehind does not depend on this rate, but its ordinary step would be 5000, so 8191 still
    // proves the cut.
    Cam->RotationRate = 0.0f; // a stepped turn goes nowhere
    struct FCase
    {
        const char* Name;
        FAimNative Native;
        s32 Yaw;
    };
    const FCase Cases[] = {
        {"Chase", &KPC::execAimChase, 8191},
        {"Behind", &KPC::execAimBehind, 0},
        {"KeepDistance", &KPC::execAimKeepDistance, 0},
        {"CloseBehind", &KPC::execAimCloseBehind, 8191},
    };
    for (const FCase& C : Cases)
    {
        SetView({0, 0, 0, 0}, {0, 0, 0});
        Cam->CamFlags = KVTCAM_Cut;
        Aim(C.Native);
        EXPECT_EQ(View->Rotation.Yaw, C.Yaw) << C.Name;
    }
}

TEST_F(KVTAim, SnapBehindAndWallSlideRestWhileAnOrbitHoldsTheView)
{
    Cam->CamFlags = KVTCAM_Orbiting;
    Aim(&KPC::execAimSnapBehind);
    Aim(&KPC::execAimWallSlide);
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));
    // The control case: the same flag and target still let the ceiling slide turn its usual 4000,
    // so the rest above is particular to the other two natives.
    Aim(&KPC::execAimCeilingSlide);
    EXPECT_EQ(View->Rotation.Yaw, 4000);
}

TEST_F(KVTAim, ATargetAtTheViewGivesTheZeroRotation)
{
    // The view starts with a rotation other than zero, so the check shows that zero is written and
    // not just left in place.
    SetView({1000, 1000, 0, 0}, {200, 5000, 0});
    Aim(&KPC::execAimSnapBehind);
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));
}

TEST_F(KVTAim, WithoutATargetOrAViewNothingChanges)
{
    RunNative(&KPC::execAimSnapBehind, "NoObject");
    RunNative(&KPC::execAimCloseBehind, "NoObject");
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));
    // The natives reach the view through the player controller, so clearing it takes the view away
    // from them. The test's own View pointer still serves for the check.
    Cam->PlayerController = nullptr;
    Aim(&KPC::execAimSnapBehind);
    Aim(&KPC::execAimChase);
    // The free look has no target operand, so only the missing view can stop it from turning
    // toward yaw 8191.
    RunNative(&KPC::execAimFreeLook, "IntConst 0");
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));
}

} // namespace
