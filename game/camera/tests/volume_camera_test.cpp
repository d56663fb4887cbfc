// The camera volume's view: the followed axes and the reference offset
// (and the follow point of a volume without a reference point), the
// target's base, the blended field of view, the aimed axes with the angle
// offsets and their fade, and the volume without a camera point.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;

// Runs the two camera volume natives, one that places the view and one that turns it, against a
// volume whose settings each test varies. Both natives take the first active volume, find the
// point to follow from the target or its base, and return early if there is no camera point.
// Placing also blends the field of view and may mark a cut; turning adds the angle offsets, scaled
// by a fade kept on the camera between calls. Tests therefore reset the view, the flags or the
// fade wherever an earlier call could affect the next result.
class ATestKVTCameraVolume : public TNeutralActorSlots<AKVTCameraVolume>
{
    DECLARE_CLASS(ATestKVTCameraVolume, AKVTCameraVolume, 0, Core)
public:
    ATestKVTCameraVolume() {}
};

// Sets up one volume with a camera point, a reference point left at the origin and a target well
// away from both, so a coordinate taken from the wrong actor shows up in the result.
class KVTVolumeCamera : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Volume = World->AddActor<ATestKVTCameraVolume>("KCVolume");
        Point = World->AddActor<ATestActor>("KCVolumePoint");
        Point->Location = {100, 200, 300, 0};
        Point->Rotation = {1000, 2000, 300};
        Reference = World->AddActor<ATestActor>("KCVolumeRef");
        Volume->CameraPoint = Point;
        Volume->ReferencePoint = Reference;
        // Turns off the test that marks a cut when the view would cross the target; the one test
        // about it clears this flag.
        Volume->VolumeFlags = KVTVOL_NoSideSwitchTest;
        Volume->VolumeFOV = 40.0f;
        // Value 3 takes neither pitch nor yaw from the target, so the view gets the camera point's
        // rotation plus the angle offsets.
        Volume->AimAxes = 3;
        // The natives use entry 0 of this list, so this volume is in charge.
        Cam->ActiveVolumes.AddItem(Volume);
        Target = World->AddActor<ATestActor>("KCVolumeTarget");
        Target->Location = {1000, 2000, 3000, 0};
        Symbols["KCVolumeTarget"] = Target;
        SetView({0, 0, 0, 0}, {0, 0, 0});
        View->FieldOfView = 80.0f;
        Cam->CamFlags = KVTCAM_Cut; // turns apply at once
    }
    ATestKVTCameraVolume* Volume = nullptr;
    ATestActor* Point = nullptr;
    ATestActor* Reference = nullptr;
    ATestActor* Target = nullptr;
};

TEST_F(KVTVolumeCamera, TheViewFollowsTheTargetOnTheChosenAxes)
{
    // The follow point: the target plus the camera point's offset from the
    // reference point (at the origin): (1100, 2200, 3300).
    struct FCase
    {
        u8 Axes;
        FVector Expected;
    };
    // An axis that is not followed keeps the camera point's coordinate. Value 1 follows X and Y,
    // which gives (1100, 2200, 300). Value 9 and values without a case, such as 6, follow no axis
    // and leave the view at the camera point.
    const FCase Cases[] = {
        {0, {1100, 200, 300, 0}},    {1, {1100, 2200, 300, 0}}, {2, {1100, 200, 3300, 0}},
        {3, {100, 2200, 300, 0}},    {4, {100, 2200, 3300, 0}}, {5, {100, 200, 3300, 0}},
        {10, {1100, 2200, 3300, 0}}, {9, {100, 200, 300, 0}},   {6, {100, 200, 300, 0}},
    };
    for (const FCase& C : Cases)
    {
        Volume->FollowAxes = C.Axes;
        SetView({0, 0, 0, 0}, {0, 0, 0});
        RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
        ExpectView(C.Expected, std::to_string(C.Axes).c_str());
    }

    // With the reference point at the camera point the view is at the target.
    Volume->FollowAxes = 10;
    // The offset between the two points is now zero, so the follow point is the target's own
    // location.
    Reference->Location = Point->Location;
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    ExpectView(Target->Location, "reference at the camera point");
    // Without a reference point the target itself is followed.
    Volume->ReferencePoint = nullptr;
    // Value 4 follows Y and Z: X stays at the camera point's 100, while 2000 and 3000 come
    // straight from the target with no offset added.
    Volume->FollowAxes = 4;
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    ExpectView({100, 2000, 3000, 0}, "no reference point");
}

TEST_F(KVTVolumeCamera, TheTargetsMarkedBaseIsFollowedWhenTheVolumeAsks)
{
    ATestActor* Mover = World->AddActor<ATestActor>("KCVolumeMover");
    Mover->Location = {-500, 0, 0, 0};
    Target->Base = Mover;
    // Only X is followed, so X alone tells which actor was used: the mover gives -500 + 100 =
    // -400, the target 1000 + 100 = 1100.
    Volume->FollowAxes = 0;
    struct FCase
    {
        u32 VolumeFlags;
        u32 MoverKind;
        float ExpectedX;
    };
    // The base is followed only if the volume asks for it and the base carries the mark; either
    // one alone falls back to the target.
    const FCase Cases[] = {
        {KVTVOL_FollowTargetBase, KF_CameraFollowsBase, -400},
        {KVTVOL_FollowTargetBase, 0, 1100},
        {0, KF_CameraFollowsBase, 1100},
    };
    for (const FCase& C : Cases)
    {
        Volume->VolumeFlags = KVTVOL_NoSideSwitchTest | C.VolumeFlags;
        Mover->KindFlags = C.MoverKind;
        RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
        EXPECT_NEAR(View->Location.X, C.ExpectedX, 0.05f) << C.VolumeFlags << " " << C.MoverKind;
    }
}

TEST_F(KVTVolumeCamera, TheFieldOfViewBlendsAndTheSideTestJumps)
{
    Volume->FollowAxes = 6;
    // A quarter of the way from the view's 80 to the volume's 40: 0.75 * 80 + 0.25 * 40 = 70.
    Cam->BlendAlpha = 0.25f;
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    EXPECT_EQ(View->FieldOfView, 70.0f);

    // The camera point is across the target from the view.
    Cam->CamFlags = 0;
    Volume->VolumeFlags = 0;
    // Seen from the target at (1000, 2000), the view lies at (+1000, +2000) and the camera point
    // at (-900, -1800), on opposite sides.
    SetView({2000, 4000, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    Cam->CamFlags = 0;
    Volume->VolumeFlags = KVTVOL_NoSideSwitchTest;
    // The first call moves the view, so it is put back across the target; otherwise the missing
    // cut would prove nothing.
    SetView({2000, 4000, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Cut);
}

TEST_F(KVTVolumeCamera, TheViewLooksOnTheChosenAxesWithTheAngleOffsets)
{
    Point->Rotation = {0, 0, 300};
    Target->Location = {0, 1000, 1000, 0};
    const FRotator Toward = (Target->Location - View->Location).ToRotator();
    struct FCase
    {
        u8 Axes;
        FRotator Expected;
    };
    // Value 0 turns both axes to the target, 1 only the yaw, 2 only the pitch and 3 neither. Roll
    // is the camera point's 300 throughout.
    const FCase Cases[] = {
        {0, {Toward.Pitch, Toward.Yaw, 300}},
        {1, {0, Toward.Yaw, 300}},
        {2, {Toward.Pitch, 0, 300}},
        {3, {0, 0, 300}},
    };
    for (const FCase& C : Cases)
    {
        Volume->AimAxes = C.Axes;
        Cam->CamFlags = KVTCAM_Cut;
        RunNative(&KPC::execAimVolumeCamera, "ObjectConst KCVolumeTarget");
        EXPECT_EQ(View->Rotation, C.Expected) << int(C.Axes);
    }

    // -10 degrees is -1820.44 units: -1820.
    Volume->AimAxes = 3;
    Volume->PitchOffset = -10.0f;
    Volume->YawOffset = 90.0f;
    Cam->CamFlags = KVTCAM_Cut;
    RunNative(&KPC::execAimVolumeCamera, "ObjectConst KCVolumeTarget");
    EXPECT_EQ(View->Rotation, (FRotator{-1820, 16384, 300}));
}

TEST_F(KVTVolumeCamera, TheAngleOffsetsFadeOutSlowOrFast)
{
    Volume->PitchOffset = -10.0f;
    struct FCase
    {
        u32 Fast;
        float Delta;
        int Frames; // 1.25 s slow, 0.5 s fast
    };
    // Both rows fade by a quarter each frame, 0.3125 * 0.8 and 0.125 * 2.0, so the fade reaches 1
    // on the fourth frame.
    const FCase Cases[] = {{0, 0.3125f, 4}, {KVTCAM_FastVolumeOffsetFade, 0.125f, 4}};
    for (const FCase& C : Cases)
    {
        GTickDeltaTime = C.Delta;
        Cam->VolumeOffsetFade = 0.0f;
        for (int i = 0; i < C.Frames; i++)
        {
            // Checked before each call, so a fade that finished too early fails here.
            EXPECT_LT(Cam->VolumeOffsetFade, 1.0f) << C.Fast << " " << i;
            Cam->CamFlags = KVTCAM_Cut | KVTCAM_FadeVolumeAngleOffset | C.Fast;
            RunNative(&KPC::execAimVolumeCamera, "ObjectConst KCVolumeTarget");
        }
        EXPECT_EQ(Cam->VolumeOffsetFade, 1.0f) << C.Fast;
        // Faded out: the camera point's own pitch.
        EXPECT_EQ(View->Rotation.Pitch, Point->Rotation.Pitch) << C.Fast;
    }
    // Halfway the offset is halved: 1000 - 910.22, truncated.
    GTickDeltaTime = 0.25f;
    Cam->VolumeOffsetFade = 0.0f;
    Cam->CamFlags = KVTCAM_Cut | KVTCAM_FadeVolumeAngleOffset | KVTCAM_FastVolumeOffsetFade;
    RunNative(&KPC::execAimVolumeCamera, "ObjectConst KCVolumeTarget");
    EXPECT_EQ(View->Rotation.Pitch, 89);
}

TEST_F(KVTVolumeCamera, AVolumeWithoutCameraPointOrNoVolumeChangesNothing)
{
    SetView({5, 6, 7, 0}, {1, 2, 3});
    // Without a camera point the volume is not in charge, and both natives return before they
    // touch the view. The empty list below ends the same way.
    Volume->CameraPoint = nullptr;
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    RunNative(&KPC::execAimVolumeCamera, "ObjectConst KCVolumeTarget");
    Cam->ActiveVolumes.Empty();
    RunNative(&KPC::execPlaceVolumeCamera, "ObjectConst KCVolumeTarget");
    RunNative(&KPC::execAimVolumeCamera, "ObjectConst KCVolumeTarget");
    EXPECT_EQ(View->Location, (FVector{5, 6, 7, 0}));
    EXPECT_EQ(View->Rotation, (FRotator{1, 2, 3}));
    // The fixture's 80 remains because the early return also comes before the field of view is
    // requested.
    EXPECT_EQ(View->FieldOfView, 80.0f);
}

} // namespace
