// Script animation and bones as byte code calls them: the play arguments and
// their defaults, the channel queries through the mesh instance, the answers
// without the mesh a native needs, the bone queries of a real skeleton and
// hanging actors on bones.
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/fake_mesh_instance.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/world/tests/support/actor_native_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Each test writes a call's operands as text, hands them to a native through Call, and then checks
// what came out: the typed result, the script variables V0 to V2, a log of calls, or the fields of
// a real instance. SetUp leaves the actor without a mesh, so a test that needs one picks
// UseFakeInstance, which shows that a query reached the right method, or UseSkeleton, which shows
// its real effect. Symbols holds objects that ObjectConst operands refer to by name.
class ActorAnimNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        Actor = Builder->AddActor<AAnimRecorder>("Animated");
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        Symbols["Animated"] = Actor;
        Attachment = Builder->AddActor<ANativeCaller>("Attachment");
        Symbols["Attachment"] = Attachment;
    }
    // The actor shows a LOD mesh with the recording instance.
    void UseFakeInstance()
    {
        UTestLodMesh* Mesh = new (Package(), Named("LodMesh")) UTestLodMesh;
        Fake = new (Package(), Named("Fake")) UFakeMeshInstance;
        // The links run both ways, from the instance to its mesh and actor and from the actor back
        // to both. The draw type matters too: IsAnimating answers false under another draw type
        // even with the mesh and instance in place.
        Fake->SetMesh(Mesh);
        Fake->SetActor(Actor);
        Actor->Mesh = Mesh;
        Actor->MeshInstance = Fake;
        Actor->DrawType = DT_Mesh;
    }
    // The actor shows a three-bone skeletal mesh; "Walk" is in group "Moving".
    USkeletalMeshInstance* UseSkeleton()
    {
        Skeletal = new (Package(), Named("Skeleton")) UTestSkeletalMesh;
        BuildTestSkeleton(*Skeletal, {"Root", "Spine", "Head"});
        UMeshAnimation* Anim = new (Package(), Named("Anim")) UMeshAnimation;
        FMeshAnimSequence& Seq = Anim->Sequences[Anim->Sequences.Add()];
        Seq.Name = Named("Walk");
        Seq.NumFrames = 31;
        Seq.Rate = 30.0f;
        Seq.Groups.AddItem(Named("Moving"));
        Skeletal->DefaultAnimation = Anim;
        Actor->Mesh = Skeletal;
        // With no instance set, GetSkeletalInstance has to make one that fits this mesh. Callers
        // assert that the result is not null before they use it.
        Actor->MeshInstance = nullptr;
        Actor->DrawType = DT_Mesh;
        return Actor->GetSkeletalInstance();
    }
    AAnimRecorder* Actor = nullptr;
    ANativeCaller* Attachment = nullptr;
    UFakeMeshInstance* Fake = nullptr;
    UTestSkeletalMesh* Skeletal = nullptr;
};

// No mesh is needed, because AAnimRecorder logs the play calls themselves. The log is compared as
// one list at the end, so a missing, extra or reordered call fails as well as a wrong value.
TEST_F(ActorAnimNatives, PlayLoopAndTweenPassTheirValuesAndDefaults)
{
    Call(Actor, &AActor::execPlayAnim, "NameConst Run");
    // The operands come as sequence, rate, tween time, channel and three more integers, while the
    // logged call has the channel first and the rate and tween time last. So 2, 0.5, 3, 1, 2, 4 is
    // logged as channel 3, Run, loop 1, then 1 2 4, then 2 and 0.5.
    Call(Actor, &AActor::execLoopAnim,
         "NameConst Run FloatConst 2 FloatConst 0.5 IntConst 3 IntConst 1 IntConst 2 IntConst 4");
    // A tween is an ordinary play at rate 0: the 0.25 lands in the tween time, and the loop flag
    // stays 0.
    Call(Actor, &AActor::execTweenAnim, "NameConst Run FloatConst 0.25 IntConst 2");
    Call(Actor, &AActor::execLoopAnimSynced, "NameConst Run");
    // The two floats trade places on the way: 0.1 then 0.5 is logged as 0.5 (the blend alpha) then
    // 0.1 (the tween time). The 1 logged before 6 and 7 is not an operand; the native supplies it,
    // as it does in the short call above, where the omitted tween time becomes -1 rather than 0.
    Call(Actor, &AActor::execLoopAnimSynced,
         "NameConst Run IntConst 2 FloatConst 0.1 FloatConst 0.5 NameConst Spine IntConst 1 IntConst 6 "
         "IntConst 7");
    EXPECT_EQ(Actor->Calls, (std::vector<std::string>{
                                "PlayAnim 0 Run 0 0 0 0 1 0",
                                "PlayAnim 3 Run 1 1 2 4 2 0.5",
                                "PlayAnim 2 Run 0 0 0 0 0 0.25",
                                "PlayAnimWithNotify 0 Run 0 None 0 -1 1 0 0",
                                "PlayAnimWithNotify 2 Run 1 Spine 0.5 0.1 1 6 7",
                            }));
}

TEST_F(ActorAnimNatives, ChannelQueriesGoToTheInstance)
{
    UseFakeInstance();
    // Only channel 2 is filled in, so the same query without an operand reads an untouched channel
    // and must answer 0. That tells a defaulted channel apart from one that is ignored.
    Fake->Channels[2] = {1, 0, 0, 5, 1, Named("Jump"), 1.5f, 0.25f};
    const struct
    {
        FExec Exec;
        s32 Slot;
    } Queries[] = {
        {&AActor::execIsTweening, 59}, {&AActor::execGetChannelPlayFlag, 61}, {&AActor::execIsAnimating, 57}};
    for (const auto& Q : Queries)
    {
        MarkResult();
        Call(Actor, Q.Exec, "IntConst 2");
        EXPECT_EQ(ResultAs<u32>(), 1u) << Q.Slot;
        // The result alone could come from the wrong query, since all three expect 1 here; the
        // slot the fake logged shows which of its methods was called.
        EXPECT_EQ(Fake->Calls.back().Slot, Q.Slot);
        Call(Actor, Q.Exec, "");
        EXPECT_EQ(ResultAs<u32>(), 0u) << "channel 0 by default";
    }

    // The outputs do not follow the order of the record above: V1 receives its last value, 0.25,
    // and V2 the 1.5 before it. The values differ so that a swap is caught.
    Call(Actor, &AActor::execGetAnimParams, "IntConst 2 LocalVariable V0 LocalVariable V1 LocalVariable V2");
    EXPECT_EQ(Var<FName>(0), Named("Jump"));
    EXPECT_EQ(Var<float>(1), 0.25f);
    EXPECT_EQ(Var<float>(2), 1.5f);

    Call(Actor, &AActor::execStopAnimating, "");
    EXPECT_EQ(Fake->Calls.back().Slot, 58);

    // The fake instance knows no sequence.
    MarkResult();
    Call(Actor, &AActor::execHasAnim, "NameConst Jump");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    EXPECT_EQ(Fake->Calls.back().Slot, 47);
}

TEST_F(ActorAnimNatives, WithoutAMeshTheAnswersAreZero)
{
    // The variables start with other values, so the zeros and None below show that the native
    // writes its outputs even without a mesh instead of leaving them alone.
    Var<FName>(0) = Named("Old");
    Var<float>(1) = 3.0f;
    Var<float>(2) = 4.0f;
    Call(Actor, &AActor::execGetAnimParams, "IntConst 1 LocalVariable V0 LocalVariable V1 LocalVariable V2");
    EXPECT_EQ(Var<FName>(0), FName(NAME_None));
    EXPECT_EQ(Var<float>(1), 0.0f);
    EXPECT_EQ(Var<float>(2), 0.0f);

    // HasAnim prints to the frame and now answers false.
    for (FExec Exec : {&AActor::execHasAnim, &AActor::execIsTweening, &AActor::execAnimIsInGroup,
                       &AActor::execGetChannelPlayFlag, &AActor::execGetNotifyChannel,
                       &AActor::execAttachToBone, &AActor::execDetachFromBone})
    {
        MarkResult();
        Call(Actor, Exec, "");
        EXPECT_EQ(ResultAs<u32>(), 0u);
    }
    // The skeletal queries write zero values (a LOD mesh is no skeleton).
    UseFakeInstance();
    // With an instance that is not skeletal even GetBoneCoords gives zeros. This differs from a
    // skeleton that lacks the bone, where the same native gives the identity frame (see
    // BoneQueriesOfASkeleton).
    for (FExec Exec :
         {&AActor::execGetBoneRotation, &AActor::execGetRootLocation, &AActor::execGetRootRotation,
          &AActor::execGetRootLocationDelta, &AActor::execGetRootRotationDelta, &AActor::execGetBoneCoords})
    {
        MarkResult();
        Call(Actor, Exec, "");
        for (s32 i = 0; i < 12; i++)
            EXPECT_EQ(Result[i], 0) << i;
    }
    MarkResult();
    // The operand is a real actor, yet the answer is 0 because the mesh is no skeleton; on a
    // skeleton the same call answers 1.
    Call(Actor, &AActor::execDetachFromBone, "ObjectConst Attachment");
    EXPECT_EQ(ResultAs<u32>(), 0u);
}

TEST_F(ActorAnimNatives, GroupsLinksAndNotifiesOfASkeleton)
{
    USkeletalMeshInstance* Instance = UseSkeleton();
    ASSERT_NE(Instance, nullptr);
    // Linking comes first: with no operand it links the mesh's default animation, which holds
    // Walk, so the calls after it have a sequence to find.
    Call(Actor, &AActor::execLinkSkelAnim, "");
    EXPECT_TRUE(Instance->LinkedAnims.ContainsItem(Skeletal->DefaultAnimation)) << "the mesh's default";
    Call(Actor, &AActor::execLoopAnim, "NameConst Walk");
    // The group is looked up through whatever the channel is playing, not by sequence name, so
    // this depends on the LoopAnim call above having put Walk on channel 0.
    Call(Actor, &AActor::execAnimIsInGroup, "IntConst 0 NameConst Moving");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    Call(Actor, &AActor::execAnimIsInGroup, "IntConst 0 NameConst Idle");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    Call(Actor, &AActor::execAnimIsInGroup, "IntConst 5 NameConst Moving");
    EXPECT_EQ(ResultAs<u32>(), 0u) << "a channel with no sequence";
    Call(Actor, &AActor::execHasAnim, "NameConst Walk");
    EXPECT_EQ(ResultAs<u32>(), 1u);

    Instance->NotifyChannel = 3;
    Call(Actor, &AActor::execGetNotifyChannel, "");
    EXPECT_EQ(ResultAs<s32>(), 3);
    Call(Actor, &AActor::execSetIKFade, "FloatConst 2 FloatConst 3");
    EXPECT_EQ(Instance->AimSteerRate, 2.0f);
    EXPECT_EQ(Instance->AimRelaxRate, 3.0f);

    Call(Actor, &AActor::execSetBoneRotation,
         "NameConst Spine RotationConst 1 2 3 IntConst 1 FloatConst 0.5");
    ASSERT_EQ(Instance->BoneLocalOverrides.Num(), 1);
    EXPECT_EQ(Instance->BoneLocalOverrides[0].Rotation.Yaw, 2);
    EXPECT_EQ(Instance->BoneLocalOverrides[0].RotationSpace, 1);
    // Location and rotation of one bone share a record: this call fills in entry 0, made by the
    // rotation call, and the count checked at the end of the test is still 1.
    Call(Actor, &AActor::execSetBoneLocation, "NameConst Spine VectorConst 4 5 6");
    EXPECT_EQ(Instance->BoneLocalOverrides[0].Location.Y, 5.0f);
    // A direction is kept in a separate list, BoneWorldOverrides, so it does not add to the local
    // overrides.
    Call(Actor, &AActor::execSetBoneDirection, "NameConst Head RotationConst 0 9 0");
    ASSERT_EQ(Instance->BoneWorldOverrides.Num(), 1);
    EXPECT_EQ(Instance->BoneWorldOverrides[0].RotationAlpha, 1.0f) << "alpha 1 by default";
    Call(Actor, &AActor::execSetBoneRotation, "NameConst Missing RotationConst 1 2 3");
    EXPECT_EQ(Instance->BoneLocalOverrides.Num(), 1) << "no record for a bone the skeleton lacks";
}

TEST_F(ActorAnimNatives, BoneQueriesOfASkeleton)
{
    USkeletalMeshInstance* Instance = UseSkeleton();
    ASSERT_NE(Instance, nullptr);
    MarkResult();
    Call(Actor, &AActor::execGetBoneRotation, "NameConst Missing IntConst 1");
    EXPECT_EQ(ResultAs<FRotator>(), (FRotator{0, 0, 0}));
    MarkResult();
    Call(Actor, &AActor::execGetBoneCoords, "NameConst Missing");
    // The frame is copied out of the result here, and the next calls then write results of their
    // own.
    const FCoords Missing = ResultAs<FCoords>();
    EXPECT_EQ(Missing.XAxis, (FVector{1, 0, 0, 0})) << "the identity frame";
    EXPECT_EQ(Missing.ZAxis, (FVector{0, 0, 1, 0}));
    EXPECT_EQ(Missing.Origin, (FVector{0, 0, 0, 0}));

    Call(Actor, &AActor::execGetBoneCoords, "NameConst Head");
    // The expected values are asked of the instance by bone index. The test therefore covers the
    // name lookup and the passing of the result, not the bone mathematics.
    const FCoords Want = Instance->GetBoneCoords(Instance->FindBoneIndex(Named("Head")));
    EXPECT_EQ(ResultAs<FCoords>().Origin, Want.Origin);
    EXPECT_EQ(ResultAs<FCoords>().YAxis, Want.YAxis);
    Call(Actor, &AActor::execGetBoneRotation, "NameConst Head");
    EXPECT_EQ(ResultAs<FRotator>(), Instance->GetBoneRotation(Instance->FindBoneIndex(Named("Head"))));
}

TEST_F(ActorAnimNatives, HangingActorsOnBones)
{
    UseSkeleton();
    // An old bone name is set beforehand so that a failed attach can be seen to change neither the
    // name nor the base.
    Attachment->AttachBone = Named("Old");
    MarkResult();
    Call(Actor, &AActor::execAttachToBone, "ObjectConst Attachment NameConst Missing");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    EXPECT_EQ(Attachment->AttachBone, Named("Old")) << "untouched";
    EXPECT_EQ(Attachment->Base, nullptr);

    Call(Actor, &AActor::execAttachToBone, "ObjectConst Attachment NameConst Spine IntConst 1");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_EQ(Attachment->AttachBone, Named("Spine"));
    EXPECT_EQ(Attachment->Base, Actor);
    Call(Actor, &AActor::execAttachToBone, "NoObject NameConst Spine");
    EXPECT_EQ(ResultAs<u32>(), 0u);

    // Detaching answers true for any actor, attached or not; false for None.
    for (const char* Operands : {"ObjectConst Attachment", "ObjectConst Self"})
    {
        MarkResult();
        Call(Actor, &AActor::execDetachFromBone, Operands);
        EXPECT_EQ(ResultAs<u32>(), 1u) << Operands;
    }
    // Detaching has to clear both halves of the link, the base and the bone name.
    EXPECT_EQ(Attachment->Base, nullptr);
    EXPECT_EQ(Attachment->AttachBone, FName(NAME_None));
    Call(Actor, &AActor::execDetachFromBone, "NoObject");
    EXPECT_EQ(ResultAs<u32>(), 0u);
}

TEST_F(ActorAnimNatives, FinishAnimWaitsOnlyForAPlayingChannel)
{
    UseFakeInstance();
    // The latent action is stored in the state frame, so the frame must exist before FinishAnim
    // can record a wait.
    Actor->CreateStateFrame();
    ASSERT_NE(Actor->StateFrame, nullptr);
    Call(Actor, &AActor::execFinishAnim, "IntConst 2");
    // The channel is kept as a float in LatentValue even when there is nothing to wait for;
    // AActor::FinishAnim takes no argument and finds its channel there.
    EXPECT_EQ(Actor->LatentValue, 2.0f);
    EXPECT_EQ(Actor->StateFrame->LatentAction, 0);
    Fake->Channels[2].Animating = 1;
    Call(Actor, &AActor::execFinishAnim, "IntConst 2");
    EXPECT_EQ(Actor->StateFrame->LatentAction, 385);
}

} // namespace
