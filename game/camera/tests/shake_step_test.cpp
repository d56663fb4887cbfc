// The camera-shake step of a scripted sequence (starting and stopping the
// viewer's camera shake with the step's run, the flag kept for any viewer,
// its debug and parameter texts) and the pickup's distance cull.
#include "game/camera/tests/support/camera_fixture.h"
#include "game/interactions.h"

#include "engine/gameplay/scene_manager.h"
#include "engine/render/render_view.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Drives a camera-shake step by hand through Update, which takes the position in the sequence as a
// fraction, and checks the step's status, its own flag and the shake fields of the camera. The
// fixture links step, scene, view and camera, so a test can break one link and see what remains.
// Status and flag carry over from one update to the next, which makes the order of the updates
// part of the test. A separate test places a pickup at set distances from a render view and checks
// when it is skipped.
class ATestKVTPickup : public TNeutralActorSlots<AKVTPickup>
{
    DECLARE_CLASS(ATestKVTPickup, AKVTPickup, 0, Core)
public:
    ATestKVTPickup() {}
};

class ATestKVTSceneManager : public TNeutralActorSlots<ASceneManager>
{
    DECLARE_CLASS(ATestKVTSceneManager, ASceneManager, 0, Core)
public:
    ATestKVTSceneManager() {}
};

class KVTShakeStep : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Scene = World->AddActor<ATestKVTSceneManager>("KCScene");
        // The step reaches the camera through this chain: the scene's affected actor is the view,
        // and the view's PlayerCamera is Cam. With either link broken the camera stays still.
        Scene->AffectedActor = View;
        View->PlayerCamera = Cam;
        Step = CreateObject<UKVTSubActionCameraShake>(UKVTSubActionCameraShake::StaticClass(), Pkg,
                                                      N("KCStep"), 0);
        Step->Delay = 2.0f;
        Step->Duration = 3.0f;
        Step->Intensity = 0.5f;
        // The step waits before 0.2 of the sequence and ends after 0.6, so updates at 0.1, 0.3 and
        // 0.7 fall before, inside and after its run.
        Step->StartFraction = 0.2f;
        Step->EndFraction = 0.6f;
    }
    ATestKVTSceneManager* Scene = nullptr;
    UKVTSubActionCameraShake* Step = nullptr;
};

TEST_F(KVTShakeStep, TheStepShakesTheViewersCameraWhileItRuns)
{
    // Waiting: nothing yet.
    EXPECT_EQ(Step->Update(0.1f, Scene), 1);
    EXPECT_EQ(Cam->ShakeMagnitude, 0.0f);
    EXPECT_EQ(Step->ShakeFlags, 0u);

    // Running: the shake starts once, looping.
    EXPECT_EQ(Step->Update(0.3f, Scene), 0);
    EXPECT_EQ(Step->ShakeFlags, KVTSHAKESTEP_Started);
    EXPECT_EQ(Cam->ShakeMagnitude, 0.5f);
    EXPECT_EQ(Cam->ShakeDuration, 2.0f);
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_ShakeLoop);
    // Marks the running shake: if the next update started it again, this value would be lost.
    Cam->ShakeTime = 1.0f;
    EXPECT_EQ(Step->Update(0.4f, Scene), 0);
    EXPECT_EQ(Cam->ShakeTime, 1.0f) << "not restarted";

    // Ending: stopped and the flag cleared; then expired.
    EXPECT_EQ(Step->Update(0.7f, Scene), 0);
    // Ending lasts for one update: the shake stops at 0.7, and the step expires only on the next
    // call.
    EXPECT_EQ(Step->Status, SASTATUS_Ending);
    EXPECT_EQ(Cam->ShakeMagnitude, 0.0f);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_ShakeLoop);
    EXPECT_EQ(Step->ShakeFlags, 0u);
    EXPECT_EQ(Step->Update(0.8f, Scene), 0);
    EXPECT_EQ(Step->Status, SASTATUS_Expired);
}

TEST_F(KVTShakeStep, AStepWithoutTheGamesViewerOnlyKeepsItsFlag)
{
    struct FCase
    {
        const char* Name;
        AActor* Affected;
        bool bScene;
    };
    ATestActor* Other = World->AddActor<ATestActor>("KCSceneOther");
    const FCase Cases[] = {
        {"other actor", Other, true}, {"no camera", View, true}, {"no scene", View, false}};
    for (const FCase& C : Cases)
    {
        Scene->AffectedActor = C.Affected;
        View->PlayerCamera = std::string(C.Name) == "no camera" ? nullptr : Cam;
        // The row before left the step ending, so it goes back to waiting and can start again at
        // 0.3.
        Step->Status = SASTATUS_Waiting;
        ASceneManager* Given = C.bScene ? Scene : nullptr;
        EXPECT_EQ(Step->Update(0.3f, Given), 0) << C.Name;
        EXPECT_EQ(Step->ShakeFlags, KVTSHAKESTEP_Started) << C.Name;
        EXPECT_EQ(Cam->ShakeMagnitude, 0.0f) << C.Name;
        EXPECT_EQ(Step->Update(0.7f, Given), 0) << C.Name;
        EXPECT_EQ(Step->ShakeFlags, 0u) << C.Name;
    }
}

TEST_F(KVTShakeStep, TheStepDescribesItsIntensity)
{
    Step->TypeName = FString("Shake");
    const std::string Line = *Step->GetDebugString();
    const std::string Tail = "Intensity : 0.500000\n";
    ASSERT_GE(Line.size(), Tail.size());
    EXPECT_EQ(Line.substr(Line.size() - Tail.size()), Tail);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The status text between prefix and tail is left open.
    EXPECT_EQ(Line.rfind("TYPE : Shake, Status : ", 0), 0u) << Line;
    EXPECT_EQ(Step->GetParamCount(), 1);
    EXPECT_STREQ(*Step->GetParamLabel(0), "Intensity: ");
    // With one parameter, index 1 is the first past the end; it answers empty text, as the
    // negative index does below.
    EXPECT_STREQ(*Step->GetParamLabel(1), "");
    EXPECT_STREQ(*Step->GetParamValue(0), "0.500000");
    EXPECT_STREQ(*Step->GetParamValue(-1), "");
}

TEST_F(KVTShakeStep, APickupIsSkippedBeyondThreeThousandUnitsWhenCulled)
{
    ATestKVTPickup* Pickup = World->AddActor<ATestKVTPickup>("KCPickup");
    UTestViewport* Viewport = new (Pkg, N("KCViewport")) UTestViewport;
    Viewport->Actor = View;
    FLevelRenderView RenderView(Viewport);
    // With the origin at zero and the pickup on the X axis, X is the distance.
    RenderView.Origin = FVector{0, 0, 0, 0};
    RenderView.FlatFrame = 0;
    struct FCase
    {
        float X;
        u32 Flags;
        s32 FlatFrame;
        s32 Skip;
    };
    // The limit itself is still in range: 3000.0 is kept and 3000.1 skipped. The last two rows
    // show that skipping needs both MF_FarDrawAllowed and a zero FlatFrame.
    const FCase Cases[] = {
        {3000.0f, MF_FarDrawAllowed, 0, 0},
        {3000.1f, MF_FarDrawAllowed, 0, 1},
        {3000.1f, 0, 0, 0},
        {3000.1f, MF_FarDrawAllowed, 1, 0},
    };
    for (const FCase& C : Cases)
    {
        Pickup->Location = {C.X, 0, 0, 0};
        // MF_SkipReducedTick is set beforehand so that its clearing shows: a kept pickup loses it,
        // a skipped one still has it.
        Pickup->MotionFlags = C.Flags | MF_SkipReducedTick;
        RenderView.FlatFrame = C.FlatFrame;
        AActor* AsActor = Pickup;
        EXPECT_EQ(AsActor->IsOutOfGroupRange(&RenderView), C.Skip)
            << C.X << " " << C.Flags << " " << C.FlatFrame;
        EXPECT_EQ((Pickup->MotionFlags & MF_SkipReducedTick) != 0, C.Skip == 1);
    }
}

} // namespace
