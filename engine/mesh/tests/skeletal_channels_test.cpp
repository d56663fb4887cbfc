// Animation channels of the skeletal instance: starting sequences (play, loop,
// tween, one-frame and first-play rules), the per-frame advance with its cap
// of four events per channel, notify order and mirroring, end events, the
// channel range and the sequence queries.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Notes every script event with the notify channel seen at the call, and
// every end event with its channel.
class AAnimActor : public ATestActor
{
    DECLARE_CLASS(AAnimActor, ATestActor, 0, Core)
public:
    AAnimActor() {}
    // The log is static, so every actor of this class shares it and it outlives a test. SetUp
    // clears it for that reason.
    static inline std::vector<std::string> Log;
    // Logs the call instead of running the function. The channel is read at the moment of the
    // call, which shows whether the instance set NotifyChannel before it raised the event.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        (void)Parms;
        // The cast needs MeshInstance to be a skeletal instance already. SetUp links it before any
        // test updates the animation.
        auto* Instance = static_cast<USkeletalMeshInstance*>(MeshInstance);
        Log.push_back(std::string(*Function->Name) + "@" + std::to_string(Instance->NotifyChannel));
    }
    void RaiseAnimEndEvent(s32 Channel) override { Log.push_back("AnimEnd " + std::to_string(Channel)); }
};

struct FTestNotify
{
    // The time is a fraction of the sequence, not seconds: 0.5 is the middle.
    float Time;
    const char* Function;
};

class SkeletalChannels : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        AAnimActor::Log.clear();
        Mesh = new (Pkg, N("Mesh")) UTestSkeletalMesh;
        BuildTestSkeleton(*Mesh, {"Root", "Spine", "Head"});
        Anim = new (Pkg, N("Anim")) UMeshAnimation;
        Mesh->DefaultAnimation = Anim;
        // The class carries functions named Step, Hit and Other. A notify finds its function by
        // name, so a test's notifies have to use one of these three.
        UClass* Class = MakeRecordingClass("AnimActor", {"Step", "Hit", "Other"}, AAnimActor::StaticClass());
        Actor = static_cast<AAnimActor*>(Spawn(Class, "Actor"));
        Actor->Mesh = Mesh;
        Actor->DrawType = DT_Mesh;
        Instance = new (Pkg, N("Instance")) USkeletalMeshInstance;
        Instance->SetMesh(Mesh);
        Instance->SetActor(Actor);
        // The actor and the instance must point at each other: the instance raises events on the
        // actor, and CallEvent reads the channel back through MeshInstance.
        Actor->MeshInstance = Instance;
    }
    void AddSequence(const char* Name, s32 NumFrames, float Rate, std::vector<FTestNotify> Notifies = {})
    {
        // The reference stays good through the whole method, because only the notify and group
        // lists of this sequence grow below.
        FMeshAnimSequence& S = Anim->Sequences[Anim->Sequences.Add()];
        S.Name = N(Name);
        S.NumFrames = NumFrames;
        S.Rate = Rate;
        S.Groups.AddItem(N("Moving"));
        for (const FTestNotify& T : Notifies)
        {
            FMeshAnimNotify& Notify = S.Notifies[S.Notifies.Add()];
            Notify.Time = T.Time;
            Notify.FunctionName = N(T.Function);
        }
    }
    // Puts the rate and tween time first and gives the flags defaults. PlayAnimation takes them in
    // another order, with the flags before the two floats.
    s32 Play(s32 Channel, const char* Name, float Rate, float Tween, s32 Loop = 0, s32 Reversed = 0,
             s32 KeepFrame = 0, s32 Sync = 0)
    {
        return Instance->PlayAnimation(Channel, N(Name), Loop, Reversed, KeepFrame, Sync, Rate, Tween);
    }
    // Looks the channel up on every use. Playing on a higher channel grows the array, so a stored
    // reference could dangle.
    FAnimChannel& Ch(s32 i) { return Instance->Channels[i]; }

    UTestSkeletalMesh* Mesh = nullptr;
    UMeshAnimation* Anim = nullptr;
    AAnimActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;
};

TEST_F(SkeletalChannels, AOneFrameSequenceTweensToItsOnlyFrame)
{
    AddSequence("Pose", 1, 30.0f);
    AddSequence("Walk", 10, 10.0f);
    // Walk is played first because the first play on a channel ignores tweening, and Pose is meant
    // to tween.
    ASSERT_EQ(Play(0, "Walk", 1.0f, 0.0f), 1);
    ASSERT_EQ(Play(0, "Pose", 1.0f, 0.0f), 1);
    EXPECT_EQ(Ch(0).Rate, 0.0f);
    EXPECT_EQ(Ch(0).TweenRate, 10.0f) << "no tween time: 0.1 s";
    EXPECT_EQ(Ch(0).Frame, -1.0f);
    EXPECT_EQ(Ch(0).EndFrame, 0.0f);
    EXPECT_TRUE(Instance->IsChannelTweening(0));

    // The tween runs from -1 to 0 at 10 per second, so 0.1 s brings it exactly to its end.
    Instance->UpdateAnimation(0, 0.1f);
    EXPECT_EQ(Ch(0).Frame, 0.0f);
    EXPECT_EQ(AAnimActor::Log, (std::vector<std::string>{"AnimEnd 0"})) << "the tween-only play ends";
    EXPECT_FALSE(Instance->IsChannelAnimating(0));
}

TEST_F(SkeletalChannels, PlayAndLoopSetUpTheChannel)
{
    AddSequence("Walk", 10, 20.0f, {{0.5f, "Step"}});
    // The first play on a channel ignores the tween time; a loop uses it.
    ASSERT_EQ(Play(0, "Walk", 2.0f, 0.5f), 1);
    // 20 frames a second over 10 frames is 2 sequences a second, and the play rate of 2 makes that
    // 4. The last frame starts at 1 - 1/10 = 0.9, the EndFrame.
    EXPECT_FLOAT_EQ(Ch(0).NormRate, 2.0f);
    EXPECT_FLOAT_EQ(Ch(0).Rate, 4.0f);
    EXPECT_FLOAT_EQ(Ch(0).EndFrame, 0.9f);
    EXPECT_EQ(Ch(0).TweenRate, 0.0f);
    EXPECT_FLOAT_EQ(Ch(0).Frame, 0.001f);
    EXPECT_EQ(Ch(0).bHasNotifies, 1);
    EXPECT_EQ(Ch(0).PrevRate, Ch(0).Rate);

    ASSERT_EQ(Play(1, "Walk", 1.0f, 0.5f, 1), 1);
    // A tween starts one frame before the sequence, at -1/10. Covering 0.1 in 0.5 s takes a rate
    // of 0.2.
    EXPECT_FLOAT_EQ(Ch(1).TweenRate, 0.2f);
    EXPECT_FLOAT_EQ(Ch(1).Frame, -0.1f);
    EXPECT_TRUE(Instance->IsChannelLooping(1));

    // Looping the running loop again keeps its position; only the rate changes.
    Ch(1).Frame = 0.37f;
    ASSERT_EQ(Play(1, "Walk", 3.0f, 0.5f, 1, 1), 1);
    EXPECT_EQ(Ch(1).Frame, 0.37f);
    EXPECT_FLOAT_EQ(Ch(1).Rate, 6.0f);
    EXPECT_EQ(Ch(1).bReversed, 1);

    // The integers come before the rate and the tween time.
    ASSERT_EQ(Instance->PlayAnimation(2, N("Walk"), 1, 1, 0, 0, 3.0f, 0.5f), 1);
    EXPECT_TRUE(Instance->IsChannelLooping(2));
    EXPECT_EQ(Ch(2).bReversed, 1);
    EXPECT_FLOAT_EQ(Ch(2).Rate, 6.0f);
    EXPECT_FLOAT_EQ(Ch(2).TweenRate, 0.2f);
}

TEST_F(SkeletalChannels, TweenModeAndMinusOneTweenTime)
{
    AddSequence("Walk", 10, 20.0f);
    ASSERT_EQ(Play(0, "Walk", 1.0f, 0.0f), 1);
    ASSERT_EQ(Play(0, "Walk", -1.0f, 0.2f), 0) << "tween mode needs a zero rate";
    // A rate of 0 with a tween time asks for the tween alone: the end is frame 0 and the rate is
    // 0.1 / 0.2 s = 0.5.
    ASSERT_EQ(Play(0, "Walk", 0.0f, 0.2f), 1);
    EXPECT_EQ(Ch(0).EndFrame, 0.0f);
    EXPECT_FLOAT_EQ(Ch(0).TweenRate, 0.5f);
    EXPECT_FLOAT_EQ(Ch(0).Frame, -0.1f);

    // After a speed-scaled rate: the larger of half the new rate and the
    // speed-based rate.
    Ch(0).PrevRate = -0.01f;
    Actor->Velocity = FVector{300.0f, 400.0f, 0.0f, 0.0f};
    ASSERT_EQ(Play(0, "Walk", 1.0f, -1.0f), 1);
    EXPECT_FLOAT_EQ(Ch(0).TweenRate, 5.0f);
    Ch(0).PrevRate = -0.001f;
    ASSERT_EQ(Play(0, "Walk", 1.0f, -1.0f), 1);
    EXPECT_FLOAT_EQ(Ch(0).TweenRate, 1.0f);
}

TEST_F(SkeletalChannels, RefusedPlays)
{
    AddSequence("Walk", 10, 20.0f);
    AddSequence("Empty", 0, 20.0f);
    EXPECT_EQ(Play(-1, "Walk", 1.0f, 0.0f), 0);
    EXPECT_EQ(Play(257, "Walk", 1.0f, 0.0f), 0);
    // A refused channel number must not grow the array. Channel 256 is the highest one accepted
    // and brings it to 257 entries.
    EXPECT_EQ(Instance->Channels.Num(), 0);
    EXPECT_EQ(Play(256, "Walk", 1.0f, 0.0f), 1);
    EXPECT_EQ(Instance->Channels.Num(), 257);
    EXPECT_EQ(Play(0, "Missing", 1.0f, 0.0f), 0);
    EXPECT_EQ(Play(0, "Empty", 1.0f, 0.0f), 0);
    Instance->SetActor(nullptr);
    EXPECT_EQ(Play(0, "Walk", 1.0f, 0.0f), 0);
    EXPECT_FALSE(Instance->EnsureChannel(257));
}

TEST_F(SkeletalChannels, ALargeFrameTimeFiresAtMostFourEvents)
{
    AddSequence("Walk", 10, 10.0f,
                {{0.1f, "Step"}, {0.2f, "Hit"}, {0.3f, "Other"}, {0.4f, "Step"}, {0.5f, "Hit"}});
    ASSERT_EQ(Play(0, "Walk", 1.0f, 0.0f), 1);
    // The 7 is a deliberately wrong value. The log shows @0 because the update writes the channel
    // before it raises an event.
    Instance->NotifyChannel = 7;
    Instance->UpdateAnimation(0, 10.0f);
    EXPECT_EQ(AAnimActor::Log, (std::vector<std::string>{"Step@0", "Hit@0", "Other@0", "Step@0"}));
    // Each pass runs up to the next event. The fourth stops at 0.4, so the notify at 0.5 does not
    // fire, although 10 s at one sequence a second would cover it many times.
    EXPECT_FLOAT_EQ(Ch(0).Frame, 0.4f) << "the time after the fourth pass is dropped";
    EXPECT_EQ(Instance->bPoseDirty, 1);
    EXPECT_EQ(Instance->LastDeltaTime, 10.0f);
}

TEST_F(SkeletalChannels, TwoNotifiesAtOneTimeFireOnlyTheLowerIndex)
{
    AddSequence("Walk", 10, 10.0f, {{0.3f, "Hit"}, {0.3f, "Step"}});
    ASSERT_EQ(Play(0, "Walk", 1.0f, 0.0f), 1);
    // The first pass stops at 0.3 and fires Hit. The next pass looks for times after 0.3, so Step
    // is skipped, and the frame ends at 0.001 + 0.5.
    Instance->UpdateAnimation(0, 0.5f);
    EXPECT_EQ(AAnimActor::Log, (std::vector<std::string>{"Hit@0"}));
    EXPECT_FLOAT_EQ(Ch(0).Frame, 0.501f) << "the rest of the time runs on past the second";
}

TEST_F(SkeletalChannels, AReversedChannelFiresAtEndFrameMinusTime)
{
    AddSequence("Walk", 10, 10.0f, {{0.2f, "Hit"}});
    ASSERT_EQ(Play(0, "Walk", 1.0f, 0.0f, 0, 1), 1);
    Instance->UpdateAnimation(0, 0.6f); // 0.001 to 0.601: 0.2 is passed, but mirrored it is 0.7
    EXPECT_TRUE(AAnimActor::Log.empty());
    // The mirrored time is 0.9 - 0.2 = 0.7, and this step from 0.601 to 0.751 passes it. The frame
    // counts upward even on a reversed channel.
    Instance->UpdateAnimation(0, 0.15f);
    EXPECT_EQ(AAnimActor::Log, (std::vector<std::string>{"Hit@0"}));
    EXPECT_NEAR(Ch(0).Frame, 0.751f, 1e-5f);
}

TEST_F(SkeletalChannels, EndEventsOfLoopingAndPlayingChannels)
{
    AddSequence("Walk", 10, 10.0f);
    ASSERT_EQ(Play(0, "Walk", 1.0f, 0.0f, 1), 1);
    Instance->UpdateAnimation(0, 0.92f); // crosses EndFrame 0.9, stays before 1
    EXPECT_EQ(AAnimActor::Log, (std::vector<std::string>{"AnimEnd 0"}));
    // A loop starts at 0.0001, where a plain play starts at 0.001. The next step reaches 1.0201
    // and wraps to 0.0201.
    EXPECT_FLOAT_EQ(Ch(0).Frame, 0.9201f);
    Instance->UpdateAnimation(0, 0.1f); // wraps at 1: no second end
    EXPECT_EQ(AAnimActor::Log.size(), 1u);
    EXPECT_NEAR(Ch(0).Frame, 0.0201f, 1e-5f);

    // A playing channel stops at its end; with notifies off it stops silently.
    AAnimActor::Log.clear();
    ASSERT_EQ(Play(1, "Walk", 1.0f, 0.0f), 1);
    ASSERT_EQ(Play(2, "Walk", 1.0f, 0.0f), 1);
    Instance->EnableChannelNotify(2, 0);
    // One call advances all three channels; the first argument does not select channel 0.
    Instance->UpdateAnimation(0, 2.0f);
    EXPECT_EQ(Ch(1).Frame, Ch(1).EndFrame);
    EXPECT_EQ(Ch(1).Rate, 0.0f);
    EXPECT_EQ(Ch(2).Rate, 0.0f);
    // The ended channel is recorded even with its notifies off, so just the event is held back.
    EXPECT_EQ(Instance->LastEndedChannel, 2);
    // The events are counted instead of comparing the whole log, because the loop on channel 0
    // adds its own end events during the 2 seconds.
    EXPECT_EQ(std::count(AAnimActor::Log.begin(), AAnimActor::Log.end(), "AnimEnd 1"), 1);
    EXPECT_EQ(std::count(AAnimActor::Log.begin(), AAnimActor::Log.end(), "AnimEnd 2"), 0);
}

TEST_F(SkeletalChannels, SequenceQueriesAndChannelAccessors)
{
    AddSequence("Walk", 10, 20.0f, {{0.5f, "Step"}});
    AddSequence("Run", 8, 16.0f);
    // The count comes first on purpose: it links the mesh's default animation on demand, as the
    // two sizes of 1 below confirm.
    EXPECT_EQ(Instance->GetSequenceCount(), 2) << "links the mesh's animation";
    EXPECT_EQ(Instance->LinkedAnims.Num(), 1);
    EXPECT_EQ(Instance->LinkedAnimState.Num(), 1);
    UObject* Walk = Instance->FindSequence(N("Walk"));
    ASSERT_NE(Walk, nullptr);
    EXPECT_EQ(Instance->GetSequenceByIndex(1), Instance->FindSequence(N("Run")));
    EXPECT_EQ(Instance->GetSequenceByIndex(2), nullptr);
    EXPECT_EQ(Instance->GetSequenceGroup(Walk), N("Moving"));
    EXPECT_TRUE(Instance->IsSequenceInGroup(Walk, N("Moving")));
    EXPECT_EQ(Instance->GetSequenceFrames(Walk), 10.0f);
    EXPECT_EQ(Instance->GetNotifyCount(Walk), 1);
    EXPECT_EQ(Instance->GetNotifyName(Walk, 0), N("Step"));
    EXPECT_STREQ(Instance->GetNotifyText(Walk, 0), "Step");
    EXPECT_EQ(Instance->GetNotifyTime(nullptr, 0), 0.0f);

    // No channel has been played yet, so the accessors answer with an empty name, 0 or false
    // instead of reading past the array.
    EXPECT_EQ(Instance->GetChannelSequence(3), FName());
    EXPECT_EQ(Instance->GetChannelFrame(-1), 0.0f);
    EXPECT_FALSE(Instance->StopChannelLooping(0));
    EXPECT_TRUE(Instance->SeekChannelForNotify(0, N("Walk"), 0.6f));
    EXPECT_FALSE(Instance->SeekChannelForNotify(0, N("Walk"), 0.8f));
    EXPECT_TRUE(Instance->SetChannelBlendParams(1, N("Alias"), 0.7f, 2.0f, 0.5f));
    EXPECT_EQ(Ch(1).StartBone, 1) << "through the alias";
    EXPECT_EQ(Ch(1).BlendParam1, 1.0f);
    EXPECT_FALSE(Instance->SetChannelBlendParams(0, N("Spine"), 0.7f, 0.0f, 0.0f));
    Instance->StepChannelBlendAlpha(1, 0.0f, 0.5f);
    // The alpha moves toward the target 0 by at most 0.5: 0.7 becomes 0.2, and the next step stops
    // at 0 instead of going to -0.3.
    EXPECT_FLOAT_EQ(Ch(1).BlendAlpha, 0.2f);
    Instance->StepChannelBlendAlpha(1, 0.0f, 0.5f);
    EXPECT_EQ(Ch(1).BlendAlpha, 0.0f);
}

TEST_F(SkeletalChannels, BoneNamesResolveThroughTheAliasTableFirst)
{
    // The two arrays run in parallel, entry i of one belonging to entry i of the other, so both
    // must grow together. Here Head leads to Root, index 0, although a real bone Head sits at
    // index 2.
    Mesh->BoneAliases.AddItem(N("Head"));
    Mesh->BoneAliasTargets.AddItem(N("Root"));
    EXPECT_EQ(Instance->FindBoneIndex(N("Head")), 0) << "the alias wins over the real bone";
    EXPECT_EQ(Instance->FindBoneIndex(N("Alias")), 1);
    EXPECT_EQ(Instance->FindBoneIndex(N("Spine")), 1);
    EXPECT_EQ(Instance->FindBoneIndex(N("Missing")), -1);
    EXPECT_EQ(Instance->FindBoneIndex(FName()), -1);
}

} // namespace
