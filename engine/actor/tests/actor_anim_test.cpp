// The actor's animation hooks: what it asks of its mesh instance (recorded
// by the fake instance), the latent FinishAnim wait, AnimEnd, blending on a
// skeletal instance, sequence lengths, and the rotator and angle helpers.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/own_slots_actor.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/fake_mesh_instance.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Here the actor's C++ methods are called directly, without byte code. The actor's class records
// AnimEnd events, and its LOD mesh has a fake instance that logs calls and exposes its channels,
// so a test can set a channel's state and watch how the actor reacts. The tests with a skeleton
// replace the mesh and clear the instance, so that the actor makes a real one.
class ActorAnim : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        // The builder takes the package, so the base set-up has to run first; TearDown goes in the
        // opposite order and drops the builder before the base cleans up.
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "AA");
        UClass* Class = MakeRecordingClass("AnimHooksActor", {"AnimEnd"}, AOwnSlotsActor::StaticClass());
        Actor = static_cast<AActor*>(Spawn(Class, "Actor"));
        // This actor is spawned directly rather than added through the builder, so its level and
        // level info are set by hand.
        Actor->Level = Builder->Level;
        Actor->LevelInfo = Builder->Info;
        Mesh = new (Pkg, N("LodMesh")) UTestLodMesh;
        Fake = new (Pkg, N("Fake")) UFakeMeshInstance;
        Fake->SetMesh(Mesh);
        Fake->SetActor(Actor);
        Actor->Mesh = Mesh;
        Actor->MeshInstance = Fake;
        Actor->DrawType = DT_Mesh;
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    AActor* Actor = nullptr;
    UTestLodMesh* Mesh = nullptr;
    UFakeMeshInstance* Fake = nullptr;
};

TEST_F(ActorAnim, TickAndPlayGoToTheInstanceOnlyWithAMesh)
{
    Actor->TickAnimation(0.25f);
    Actor->PlayAnim(3, N("Run"), 1, 7, 0, 0, 1.5f, 0.2f);
    ASSERT_EQ(Fake->Calls.size(), 2u);
    EXPECT_EQ(Fake->Calls[0].Slot, 43);
    EXPECT_EQ(Fake->Calls[0].Channel, 1) << "the update flag";
    EXPECT_EQ(Fake->Calls[0].Value, 0.25f);
    EXPECT_EQ(Fake->Calls[1].Slot, 44);
    EXPECT_EQ(Fake->Channels[3].Sequence, N("Run"));
    EXPECT_EQ(Fake->Channels[3].Rate, 1.5f);
    EXPECT_EQ(Fake->Channels[3].PlayFlag, 7);

    // The instance stays on the actor, so the unchanged count shows that the missing mesh alone
    // stops both calls.
    Actor->Mesh = nullptr;
    Actor->TickAnimation(0.25f);
    Actor->PlayAnim(3, N("Run"), 1, 7, 0, 0, 1.5f, 0.2f);
    EXPECT_EQ(Fake->Calls.size(), 2u);
}

TEST_F(ActorAnim, IsAnimatingNeedsTheMeshDrawType)
{
    Fake->Channels[0].Animating = 1;
    EXPECT_TRUE(Actor->IsAnimating(0));
    Actor->DrawType = DT_StaticMesh;
    EXPECT_FALSE(Actor->IsAnimating(0));
}

TEST_F(ActorAnim, FinishAnimWaitsOnlyForARunningChannel)
{
    Actor->CreateStateFrame();
    ASSERT_NE(Actor->StateFrame, nullptr);
    // FinishAnim takes its channel from here, so 2.0 makes it look at channel 2.
    Actor->LatentValue = 2.0f;

    // An ended channel: no wait, the end request is cleared.
    Fake->Channels[2] = {.Animating = 1, .AtEnd = 1, .EndRequest = 1};
    Actor->FinishAnim();
    EXPECT_EQ(Actor->StateFrame->LatentAction, 0);
    EXPECT_EQ(Fake->Channels[2].EndRequest, 0);

    // The channel is still animating and no longer at its end, which is the one combination that
    // starts a wait.
    Fake->Channels[2].AtEnd = 0;
    Actor->FinishAnim();
    EXPECT_EQ(Actor->StateFrame->LatentAction, 385);

    // The poll answers true when the wait is over. Besides a channel at its end, an idle channel
    // or a lost mesh must also end it, or the state code would wait for something that can no
    // longer finish.
    EXPECT_FALSE(Actor->PollFinishAnim(2));
    Fake->Channels[2].AtEnd = 1;
    EXPECT_TRUE(Actor->PollFinishAnim(2));
    Fake->Channels[2] = {};
    EXPECT_TRUE(Actor->PollFinishAnim(2)) << "not animating";
    Actor->Mesh = nullptr;
    EXPECT_TRUE(Actor->PollFinishAnim(2));
}

TEST_F(ActorAnim, AnimEndSetsTheEndedBitAndRaisesTheEvent)
{
    Actor->RaiseAnimEndEvent(1);
    EXPECT_NE(Actor->RuntimeFlags & RF_AnimEnded, 0u);
    ASSERT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(Recorded[0].Name, "AnimEnd");
}

TEST_F(ActorAnim, SkeletalCallsBlendSyncAndMeasure)
{
    auto* Skeletal = new (Pkg, N("SkelMesh")) UTestSkeletalMesh;
    BuildTestSkeleton(*Skeletal, {"Root", "Spine"});
    auto* Anim = new (Pkg, N("Anim")) UMeshAnimation;
    Skeletal->DefaultAnimation = Anim;
    struct FSeq
    {
        const char* Name;
        s32 Frames;
        float Rate;
    };
    // The frame counts cover the edges of the length formula, which is the larger of NumFrames - 1
    // and 1, divided by the rate. Walk gives 30 / 30 = 1 second, Pose 1 / 10 = 0.1, and Idle, with
    // no frames at all, 1 / 4 = 0.25.
    for (FSeq S : {FSeq{"Pose", 1, 10.0f}, FSeq{"Walk", 31, 30.0f}, FSeq{"Idle", 0, 4.0f}})
    {
        FMeshAnimSequence& Seq = Anim->Sequences[Anim->Sequences.Add()];
        Seq.Name = N(S.Name);
        Seq.NumFrames = S.Frames;
        Seq.Rate = S.Rate;
    }
    Actor->Mesh = Skeletal;
    Actor->MeshInstance = nullptr;
    // Asking for a length does not create the instance, so the answer is 0 although the mesh has
    // the sequence; the PlayAnim call that follows creates it.
    EXPECT_EQ(Actor->GetAnimDuration(N("Walk")), 0.0f) << "no instance yet";
    Actor->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.0f);
    auto* Instance = static_cast<USkeletalMeshInstance*>(Actor->MeshInstance);
    // The cast above checks nothing at run time, so the class is confirmed before the instance is
    // used.
    ASSERT_TRUE(Instance && Instance->IsA(USkeletalMeshInstance::StaticClass()));

    EXPECT_FLOAT_EQ(Actor->GetAnimDuration(N("Pose")), 0.1f);
    EXPECT_FLOAT_EQ(Actor->GetAnimDuration(N("Walk")), 1.0f);
    EXPECT_FLOAT_EQ(Actor->GetAnimDuration(N("Idle")), 0.25f) << "at least one frame";
    EXPECT_EQ(Actor->GetAnimDuration(N("Missing")), 0.0f);

    // Channel 0 is moved off frame 0 first; otherwise a play that simply started at the beginning
    // would pass the sync check too.
    Instance->UpdateAnimation(0, 0.3f);
    const float SyncFrame = Instance->GetChannelFrame(0);
    ASSERT_GT(SyncFrame, 0.0f);
    // The third argument, 0, is the channel to sync with, and 0.5 is the starting blend alpha of
    // channel 1.
    Actor->PlayAnimWithNotify(1, N("Walk"), 0, N("Spine"), 0.5f, 0.0f, 1, 0, 0);
    EXPECT_EQ(Instance->GetChannelSequence(1), N("Walk"));
    EXPECT_FLOAT_EQ(Instance->GetChannelFrame(1), SyncFrame) << "the play keeps the synced frame";
    EXPECT_FLOAT_EQ(Instance->GetChannelBlendAlpha(1), 0.5f);

    Actor->AnimBlendParams(1, 0.25f, 0.0f, 0.0f, N("Spine"));
    EXPECT_FLOAT_EQ(Instance->GetChannelBlendAlpha(1), 0.25f);
    // AnimBlendParams sets the alpha at once, while this call only starts a change towards 1 that
    // needs updates to advance. The check asks only that the alpha has risen from 0.25, not for an
    // exact value.
    Actor->AnimBlendToAlpha(1, 1.0f, 0.5f);
    Instance->UpdateAnimation(0, 0.25f);
    EXPECT_GT(Instance->GetChannelBlendAlpha(1), 0.25f);
}

TEST_F(ActorAnim, BoneCoordsComeFromTheSkeletalInstanceOnly)
{
    FCoords Out{};
    Out.Origin = {7, 7, 7, 0};
    Actor->GetBoneCoords(N("Spine"), Out, 0);
    EXPECT_EQ(Out.Origin, (FVector{7, 7, 7, 0})) << "no skeletal mesh: nothing written";

    auto* Skeletal = new (Pkg, N("BoneMesh")) UTestSkeletalMesh;
    BuildTestSkeleton(*Skeletal, {"Root", "Spine", "Head"});
    Skeletal->DefaultAnimation = new (Pkg, N("BoneAnim")) UMeshAnimation;
    Actor->Mesh = Skeletal;
    Actor->MeshInstance = nullptr;
    Actor->Location = {10, 0, 0, 0};
    Actor->DrawScale = 1.0f;
    Actor->DrawScale3D = {1, 1, 1, 0};
    // Origin still holds the sevens, so zeros here mean the frame was written. The script native
    // differs: it gives the identity frame for a missing bone.
    Actor->GetBoneCoords(N("Missing"), Out, 0);
    EXPECT_EQ(Out.Origin, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Out.XAxis, (FVector{0, 0, 0, 0})) << "a missing bone gives an all-zero frame";

    Actor->GetBoneCoords(N("Spine"), Out, 0);
    auto* Instance = static_cast<USkeletalMeshInstance*>(Actor->MeshInstance);
    ASSERT_TRUE(Instance && Instance->IsA(USkeletalMeshInstance::StaticClass()));
    const FCoords Want = Instance->GetBoneCoords(Instance->FindBoneIndex(N("Spine")));
    EXPECT_EQ(Out.Origin, Want.Origin);
    EXPECT_EQ(Out.XAxis, Want.XAxis);
    EXPECT_EQ(Out.ZAxis, Want.ZAxis);
}

TEST_F(ActorAnim, StepAngleTowardsTakesTheShortArc)
{
    struct FCase
    {
        s32 Current, Target;
        float Step;
        u16 Expected;
    };
    // Angles wrap at 65536. From 65000 to 100 the short arc is 636 forwards, less than the step,
    // so the result is the target itself; from 0 to 40000 it is 25536 backwards, so a step of 100
    // gives 65436. Steps are rounded: 100.5 moves by 101 and 0.4 not at all. The start 70000 wraps
    // to 4464, which is already its target.
    for (const FCase& C : {FCase{65000, 100, 1000.4f, 100}, FCase{100, 65000, 1000.0f, 65000},
                           FCase{0, 1000, 100.5f, 101}, FCase{0, 40000, 100.0f, 65436},
                           FCase{70000, 4464, 3.0f, 4464}, FCase{5, 5, 10.0f, 5}, FCase{0, 1000, 0.4f, 0}})
        EXPECT_EQ(AActor::StepAngleTowards(C.Current, C.Target, C.Step), C.Expected)
            << C.Current << " -> " << C.Target << " by " << C.Step;
}

TEST_F(ActorAnim, SlerpRotatorsEndsAtItsInputs)
{
    const FRotator A{1000, 20000, -3000};
    const FRotator B{-2000, -12000, 500};
    FRotator Out;
    for (float Alpha : {0.0f, 1.0f})
    {
        AActor::SlerpRotators(Out, A, B, Alpha);
        // The blend runs from the second rotator to the first: alpha 0 gives B and alpha 1 gives
        // A. Callers that expect the usual order would turn the wrong way.
        const FRotator& Want = Alpha == 0.0f ? B : A;
        // Differences are normalised because angles a full turn apart are the same rotation, and a
        // few units of rounding are allowed.
        EXPECT_NEAR(FRotator::NormalizeAxis(Out.Pitch - Want.Pitch), 0, 3);
        EXPECT_NEAR(FRotator::NormalizeAxis(Out.Yaw - Want.Yaw), 0, 3);
        EXPECT_NEAR(FRotator::NormalizeAxis(Out.Roll - Want.Roll), 0, 3);
    }
    // The midpoint is the same whichever input comes first, so this checks only the even spacing;
    // the order is covered by the loop above.
    AActor::SlerpRotators(Out, {0, 16000, 0}, {0, 0, 0}, 0.5f);
    EXPECT_NEAR(FRotator::NormalizeAxis(Out.Yaw), 8000, 3);
}

} // namespace
