// Pose evaluation of the skeletal instance: channels sampled and blended
// into the local pose (subtrees, layer weights, tweens, the reference pose
// for bones no channel wrote), overrides, the once-a-frame rule, root-only
// mode, the aim decay, the bounds refresh and the mesh-to-world matrix. The
// skeleton is a chain of seven bones; the animation has constant key blocks,
// so every sampled pose is known exactly.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/mesh_animation_builder.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/math/matrix.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The tolerance of 1e-3 on each component covers float rounding and, for sampled poses, the loss
// in the stored keys. What names the bone or case, since the same check runs in loops.
void ExpectPoseVector(const FVector& Actual, const FVector& Expected, const std::string& What)
{
    EXPECT_NEAR(Actual.X, Expected.X, 1e-3f) << What;
    EXPECT_NEAR(Actual.Y, Expected.Y, 1e-3f) << What;
    EXPECT_NEAR(Actual.Z, Expected.Z, 1e-3f) << What;
}

// Compares component by component, so the sign matters: Q and -Q are the same rotation but do not
// match here. The pose code therefore has to return the stored sign as well.
void ExpectQuat(const FQuat& Actual, const FQuat& Expected, const std::string& What)
{
    EXPECT_NEAR(Actual.X, Expected.X, 1e-3f) << What;
    EXPECT_NEAR(Actual.Y, Expected.Y, 1e-3f) << What;
    EXPECT_NEAR(Actual.Z, Expected.Z, 1e-3f) << What;
    EXPECT_NEAR(Actual.W, Expected.W, 1e-3f) << What;
}

// Must equal the length of kBoneNames, because the loops below index bones and the bone map up to
// this count.
constexpr s32 kPoseBones = 7;
const std::vector<const char*> kBoneNames = {"B0", "B1", "B2", "B3", "B4", "B5", "B6"};

// Track t of sequence "A" holds position (t, 1, 0), of "B" (t, 9, 4); both
// turn about Z by a sequence-specific angle.
FQuat SequenceRotation(char Sequence)
{
    // This is half the turn, as a quaternion about Z needs: 'A' turns by 0.4 radians and 'B' by
    // 1.2. Any letter other than 'A' counts as 'B', here and in SequencePosition.
    const float Half = Sequence == 'A' ? 0.2f : 0.6f;
    return {0.0f, 0.0f, std::sin(Half), std::cos(Half)};
}
FVector SequencePosition(char Sequence, s32 Track)
{
    // X carries the track number, so a bone that reads its neighbour's track fails. Y and Z differ
    // between the sequences, so blend weights show there.
    return Sequence == 'A' ? V(float(Track), 1, 0) : V(float(Track), 9, 4);
}

// Gives each track a single key, which makes the sampled pose the same at every frame. Tests can
// then vary Frame to drive fades and tweens without changing the expected samples.
std::vector<u8> ConstantBlock(char Sequence, s32 Tracks)
{
    std::vector<FTestKeyTrack> List(static_cast<size_t>(Tracks));
    const FQuat Q = SequenceRotation(Sequence);
    for (s32 t = 0; t < Tracks; t++)
    {
        const FVector P = SequencePosition(Sequence, t);
        List[size_t(t)].KeyCount = 1;
        List[size_t(t)].Flags = KEYTRACK_FloatPos;
        List[size_t(t)].PosKeys = {{P.X, P.Y, P.Z}};
        // Rotations are stored as 16-bit integers scaled by 32767, and the cast drops the
        // fraction. For 'A', sin(0.2) = 0.198669 becomes 6509 and reads back as about 0.198645,
        // well inside the tolerance of ExpectQuat.
        List[size_t(t)].RotKeys = {{s16(Q.X * 32767), s16(Q.Y * 32767), s16(Q.Z * 32767), s16(Q.W * 32767)}};
    }
    return EncodeKeyBlock({0.25f}, {}, List);
}

// Builds a fresh mesh, animation, actor and linked instance for each test. Tests then write
// channel fields directly through Play and call Evaluate, so the pose depends on nothing but the
// values they set.
class SkeletalPose : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        SavedFrame = GFrameCounter;
        // A fixed, nonzero frame number: PoseStamp is still 0 on a new instance, so the first
        // evaluation counts as a new frame, and the stamp it leaves is known to be 10.
        GFrameCounter = 10;
        Mesh = Make<UTestSkeletalMesh>("Mesh");
        BuildTestSkeleton(*Mesh, kBoneNames);
        Anim = Make<UMeshAnimation>("Anim");
        // The animation has no track for bone B4.
        for (const char* Name : kBoneNames)
            if (std::string(Name) != "B4") Anim->AnimBones[Anim->AnimBones.Add()].Name = N(Name);
        // The bones must be in AnimBones before this call, because AddSequence makes one track for
        // each entry there, six in all.
        AddSequence("A", 'A');
        AddSequence("B", 'B');
        Actor = Make<ATestActor>("Actor");
        Actor->Mesh = Mesh;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        Instance = Make<USkeletalMeshInstance>("Instance");
        Instance->SetMesh(Mesh);
        Instance->SetActor(Actor);
        // Linked last, when the mesh and the tracks are complete, since the bone map is made by
        // matching the names of the two.
        Instance->LinkAnimation(Anim);
    }
    void TearDown() override
    {
        // The counter is global, so the tests that advance it must not leak their value into other
        // tests.
        GFrameCounter = SavedFrame;
        ObjectSystemTest::TearDown();
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    template <class T> T* Make(const char* Name)
    {
        return new (UObject::FindOrCreatePackage(nullptr, N("PoseTests")), N(Name)) T;
    }
    // Sequences and SequenceData run in parallel: both grow by one entry here, so "A" has index 0
    // in each and "B" index 1.
    void AddSequence(const char* Name, char Which)
    {
        FMeshAnimSequence& Info = Anim->Sequences[Anim->Sequences.Add()];
        Info.Name = N(Name);
        Info.NumFrames = 10;
        FAnimSequenceData& Data = Anim->SequenceData[Anim->SequenceData.Add()];
        Data.FrameCount = 10.0f;
        SetKeyBlock(Data, ConstantBlock(Which, Anim->AnimBones.Num()));
    }
    // The track of a mesh bone: bone B4 has none.
    static s32 TrackOf(s32 Bone) { return Bone < 4 ? Bone : Bone - 1; }
    // Sets up a channel by hand instead of starting playback, so no time passes and Frame stays as
    // given. Only the fields below are written; others, such as BlendParam1, keep their value from
    // an earlier call. A negative Frame means the channel is still tweening into the sequence.
    FAnimChannel& Play(s32 Channel, const char* Sequence, float Frame, float Alpha = 1.0f, s32 StartBone = 0)
    {
        Instance->EnsureChannel(Channel);
        FAnimChannel& C = Instance->Channels[Channel];
        C.AnimIndex = 0;
        C.Sequence = N(Sequence);
        C.Frame = Frame;
        C.EndFrame = 0.9f;
        C.BlendAlpha = Alpha;
        C.StartBone = StartBone;
        return C;
    }
    // Channel 0 as EnsureChannel leaves it names the first animation; these tests want no animation.
    void NoAnimation()
    {
        Instance->EnsureChannel(0);
        Instance->Channels[0].AnimIndex = -1;
    }
    // Between two normal evaluations the caller must advance GFrameCounter. Otherwise the second
    // finds its stamp current and refreshes only the mesh-to-world frame.
    void Evaluate(s32 Mode = USkeletalMeshInstance::POSE_Normal) { Instance->EvaluatePose(Actor, Mode); }
    // Expects the pure sample of one sequence at full weight. Not for bone 4: it has no track, and
    // TrackOf(4) gives 3, the track of bone 3. Bone 5 maps to track 4, so its expected X is 4.
    void ExpectSampled(s32 Bone, char Sequence, const std::string& What)
    {
        ExpectQuat(Instance->BoneRotations[Bone], SequenceRotation(Sequence), What + " rotation");
        ExpectPoseVector(Instance->BonePositions[Bone], SequencePosition(Sequence, TrackOf(Bone)),
                         What + " position");
    }
    // Reads the expected values from the mesh's own skeleton, so the check holds whatever joints
    // the builder gave it.
    void ExpectReference(s32 Bone, const std::string& What)
    {
        ExpectQuat(Instance->BoneRotations[Bone], Mesh->RefSkeleton[Bone].Joint.Orientation,
                   What + " rotation");
        ExpectPoseVector(Instance->BonePositions[Bone], Mesh->RefSkeleton[Bone].Joint.Position,
                         What + " position");
    }

    UTestSkeletalMesh* Mesh = nullptr;
    UMeshAnimation* Anim = nullptr;
    ATestActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;

private:
    u64 SavedFrame = 0;
};

TEST_F(SkeletalPose, BoneMapsMatchBonesToTracksByName)
{
    // The map stores unsigned values, so the missing track of bone 4 reads as -1 only after the
    // cast below. The whole expected map is 0, 1, 2, 3, -1, 4, 5.
    SArray<u32> Map;
    EXPECT_EQ(MatchBonesToTracks(Mesh, Anim, Map), 6);
    ASSERT_EQ(Map.Num(), kPoseBones);
    for (s32 b = 0; b < kPoseBones; b++)
        EXPECT_EQ(s32(Map[b]), b == 4 ? -1 : TrackOf(b)) << b;
}

TEST_F(SkeletalPose, ChannelZeroReproducesItsSubtreeAndLeavesTheRestAtTheReference)
{
    // The bones form one chain, so the subtree of bone 2 is bones 2 to 6. Bones 0 and 1 lie
    // outside it, and bone 4 lies inside but has no track.
    Play(0, "A", 0.5f, 1.0f, 2);
    Evaluate();
    for (s32 b = 0; b < kPoseBones; b++)
        if (b < 2 || b == 4)
            ExpectReference(b, "bone " + std::to_string(b) + (b == 4 ? " (no track)" : " (outside)"));
        else
            ExpectSampled(b, 'A', "bone " + std::to_string(b));
    EXPECT_EQ(Instance->bPoseInitialised, 1);
    EXPECT_EQ(Instance->PoseStamp, 10u);
    ASSERT_EQ(Mesh->InverseRefPose.Num(), kPoseBones) << "built by the mesh's first evaluation";
    // Bone 2's reference frame lies at 10 + 20 along X; its inverse undoes that.
    ExpectPoseVector(Mesh->InverseRefPose[2].Origin, V(-30, 0, 0), "inverse reference origin");
}

TEST_F(SkeletalPose, ALayeredChannelReplacesOnlyItsStartBonesSubtree)
{
    Play(0, "A", 0.5f);
    // At weight 1 the layer fully replaces channel 0 from bone 5 on, so any trace of "A" in bones
    // 5 and 6 would show.
    Play(1, "B", 0.5f, 1.0f, 5);
    Evaluate();
    for (s32 b : {0, 1, 2, 3})
        ExpectSampled(b, 'A', "outside subtree 5, bone " + std::to_string(b));
    ExpectReference(4, "bone 4 (no track)");
    for (s32 b : {5, 6})
        ExpectSampled(b, 'B', "in subtree 5, bone " + std::to_string(b));
}

// The layer's weight is BlendAlpha times Frame / BlendParam1, with the quotient held between 0 and
// 1. Frame 0.1 of 0.2 gives 0.5 * 0.8 = 0.4, which puts bone 3 at (3, 4.2, 1.6). Frame 0.3 is past
// the fade and gives 0.8; a negative frame gives 0.
TEST_F(SkeletalPose, BlendParamOneFadesTheLayerInOverTheSequencesStart)
{
    struct FCase
    {
        float Frame;
        float Weight; // of the layer's position over channel 0's
    } Cases[] = {{0.1f, 0.5f * 0.8f}, {0.3f, 0.8f}, {-0.05f, 0.0f}};
    for (const FCase& Case : Cases)
    {
        Instance->bPoseInitialised = 0; // sampled as it stands, not tweened
        Play(0, "A", 0.5f);
        FAnimChannel& Layer = Play(1, "B", Case.Frame, 0.8f);
        Layer.BlendParam1 = 0.2f;
        // Needed in each round, or the once-a-frame rule would leave the previous case's pose in
        // place.
        GFrameCounter++;
        Evaluate();
        const FVector A = SequencePosition('A', 3), B = SequencePosition('B', 3);
        ExpectPoseVector(Instance->BonePositions[3], A + (B - A) * Case.Weight,
                         "frame " + std::to_string(Case.Frame));
    }
}

TEST_F(SkeletalPose, ANewTweenBlendsAtMostHalfwayFromThePreviousPose)
{
    Play(0, "A", 0.5f);
    Evaluate();
    // Channel 0 tweens into B, 80% of the tween already gone.
    Play(0, "B", -0.02f);
    GFrameCounter++;
    Evaluate();
    const FVector A = SequencePosition('A', 3), B = SequencePosition('B', 3);
    // With 80% of the tween gone, a plain blend would put bone 3 at (3, 7.4, 3.2). The first
    // evaluation of a new tween stops at half, which is (3, 5, 2).
    ExpectPoseVector(Instance->BonePositions[3], A + (B - A) * 0.5f, "the first tween evaluation");
    EXPECT_EQ(Instance->Channels[0].TweenFromSequence, N("B"));
    // The tween's start is taken as one frame before the sequence, -1/10 for its ten frames. From
    // -0.1 to -0.02 is the 80% mentioned above.
    EXPECT_FLOAT_EQ(Instance->Channels[0].TweenStartFrame, -0.1f);

    // A tween into a sequence the animation lacks keeps the whole previous pose.
    const FVector Before = Instance->BonePositions[3];
    Play(0, "Missing", -0.05f);
    GFrameCounter++;
    Evaluate();
    ExpectPoseVector(Instance->BonePositions[3], Before, "kept pose");
    ExpectPoseVector(Instance->BonePositions[4], Mesh->RefSkeleton[4].Joint.Position,
                     "bone 4 keeps its reference too");
}

TEST_F(SkeletalPose, ASecondEvaluationInOneFrameRecomputesOnlyTheMeshToWorldFrame)
{
    Play(0, "A", 0.5f);
    Evaluate();
    const FCoords Final = Instance->FinalBoneCoords[3];
    // A value no evaluation produces: if it survives, the local pose was not rebuilt. The frame
    // counter is left alone on purpose until the end of the test.
    Instance->BonePositions[3] = V(77, 77, 77);
    Actor->Location = V(100, 0, 0);
    Evaluate(USkeletalMeshInstance::POSE_BoneQuery);
    // The expected origin is the negative of the actor's location, in line with the inverse
    // reference frame checked earlier.
    ExpectPoseVector(Instance->MeshToWorld.Origin, V(-100, 0, 0),
                     "the mesh-to-world frame follows the actor");
    ExpectPoseVector(Instance->BonePositions[3], V(77, 77, 77), "the local pose is not rebuilt");
    ExpectPoseVector(Instance->FinalBoneCoords[3].Origin, Final.Origin, "nor the final frames");

    GFrameCounter++;
    Evaluate();
    ExpectSampled(3, 'A', "the next frame");
}

TEST_F(SkeletalPose, ForcedReferencePoseAndTheMendedBoneMap)
{
    Play(0, "A", 0.5f);
    // The flag wins over channel 0, which is still playing "A" at full weight.
    Instance->bForceRefPose = 1;
    Evaluate();
    for (s32 b = 0; b < kPoseBones; b++)
        ExpectReference(b, "forced, bone " + std::to_string(b));

    // A map entry past the animation's tracks is not used to index the samples.
    Instance->bForceRefPose = 0;
    // The entry of bone 3 in the linked animation's bone map. There are six tracks, so 99 is out
    // of range and the bone is treated like one without a track.
    Instance->LinkedAnimState[0].Values[3] = 99;
    GFrameCounter++;
    Evaluate();
    ExpectReference(3, "bone with a stale map entry");
    ExpectSampled(2, 'A', "its neighbour");
}

TEST_F(SkeletalPose, ScaleOverridesScaleTheBonesAxes)
{
    struct FCase
    {
        const char* What;
        bool PerAxis;
        FVector Axes;
    } Cases[] = {{"uniform 2", false, V(2, 2, 2)}, {"per axis", true, V(1, 2, 3)}};
    // Without a sampled pose the root keeps its unturned reference frame, so its axes show nothing
    // but the scale.
    NoAnimation();
    for (const FCase& Case : Cases)
    {
        // Clears the override of the previous case, so the uniform scale cannot mix with the
        // per-axis one.
        Instance->BoneScaleOverrides.Empty();
        if (Case.PerAxis)
            Instance->SetBoneScale3D(0, Case.Axes, N("B0"));
        else
            Instance->SetBoneScale(0, 2.0f, N("B0"));
        GFrameCounter++;
        Evaluate();
        const FCoords& Root = Instance->FinalBoneCoords[0];
        ExpectPoseVector(Root.XAxis, V(Case.Axes.X, 0, 0), Case.What);
        ExpectPoseVector(Root.YAxis, V(0, Case.Axes.Y, 0), Case.What);
        ExpectPoseVector(Root.ZAxis, V(0, 0, Case.Axes.Z), Case.What);
    }
}

TEST_F(SkeletalPose, ALocalOverrideFadesInToOneThenOut)
{
    NoAnimation();
    // 16384 rotator units are a quarter turn. The weight rises at 2 a second and falls at 1 a
    // second, so a step of 0.25 seconds adds 0.5 or takes 0.25.
    Instance->SetBoneRotation(N("B0"), FRotator{0, 16384, 0}, 0, 2.0f, 1.0f, 0.0f);
    Instance->LastDeltaTime = 0.25f;
    // The weight is applied first and moved afterwards. The five evaluations apply 0, 0.5, 1, 1
    // and 0.75 and leave the values listed here; the third one holds 1 while the fade turns round.
    const float Expected[] = {0.5f, 1.0f, 1.0f, 0.75f, 0.5f};
    for (s32 Step = 0; Step < 5; Step++)
    {
        GFrameCounter++;
        Evaluate();
        EXPECT_FLOAT_EQ(Instance->BoneLocalOverrides[0].RotationAlpha, Expected[Step]) << Step;
    }
    EXPECT_EQ(Instance->BoneLocalOverrides[0].bRotationFadingIn, 0);
    // The last evaluation applied the weight 0.75: the root turned by 67.5 degrees.
    EXPECT_NEAR(std::fabs(Instance->FinalBoneCoords[0].XAxis.Y), 0.92388f, 1e-3f);
}

TEST_F(SkeletalPose, RootOnlyModePosesTheRootAlone)
{
    Play(0, "A", 0.5f);
    Evaluate(USkeletalMeshInstance::POSE_RootOnly);
    EXPECT_EQ(Instance->PoseStamp, 0u) << "root-only mode leaves the stamp";
    EXPECT_EQ(Instance->bPoseInitialised, 0);
    ExpectSampled(0, 'A', "root");
    ExpectReference(3, "a bone without a record");
    ExpectPoseVector(Instance->RootBoneCoords.Origin, SequencePosition('A', 0), "root frame");
    EXPECT_EQ(Instance->bPoseDirty, 0);

    // Raw key data: the root's record is zeroed, not read from the scratch.
    Anim->SequenceData[0].FreeKeyBlock();
    // The frame counter need not advance: root-only mode left the stamp at 0, so this evaluation
    // is not taken for a repeat.
    Evaluate(USkeletalMeshInstance::POSE_RootOnly);
    ExpectPoseVector(Instance->RootBoneCoords.Origin, V(0, 0, 0), "zeroed record");
}

TEST_F(SkeletalPose, AimDecayFollowsTheModeAndClearsIt)
{
    // Puts the aim state in the middle of its limits, at 0.5 between -1 and 1, so one step of 8 *
    // 0.01 = 0.08 ends at 0.42 or 0.58 without meeting a limit.
    auto Reset = [&](s32 Mode)
    {
        Instance->AimMode = Mode;
        Instance->LastDeltaTime = 0.01f;
        Instance->AimHeadAngles[0] = Instance->AimHeadAngles[1] = 0.5f;
        Instance->AimSpineNeckRoll = Instance->AimHeadTwist = 0.5f;
        Instance->AimSpineAngles[0] = Instance->AimSpineAngles[1] = 0.5f;
        Instance->AimBodyDirection = V(1, 0, 0);
        Instance->AimDirection = V(1, 0, 0);
        Instance->AimLimitAMin = Instance->AimLimitBMin = -1.0f;
        Instance->AimLimitAMax = Instance->AimLimitBMax = 1.0f;
    };
    Reset(7);
    // Goes through the full update to show that it runs the decay and then sets the mode back to
    // 0. The later cases call UpdateAimDecay alone.
    Instance->UpdateAnimation(1, 0.01f);
    EXPECT_EQ(Instance->AimMode, 0);
    EXPECT_FLOAT_EQ(Instance->AimHeadTwist, 0.5f) << "mode 7 changes nothing";
    EXPECT_FLOAT_EQ(Instance->AimSpineAngles[0], 0.5f);

    Reset(0);
    Instance->UpdateAimDecay();
    EXPECT_FLOAT_EQ(Instance->AimHeadTwist, 0.42f) << "relaxes at 8 a second";
    EXPECT_FLOAT_EQ(Instance->AimSpineNeckRoll, 0.42f);

    Reset(2);
    Instance->UpdateAimDecay();
    EXPECT_FLOAT_EQ(Instance->AimHeadTwist, 0.42f);
    EXPECT_FLOAT_EQ(Instance->AimSpineNeckRoll, 0.42f) << "steered toward the level body's pitch 0";

    // Mode 3: the aim at a right angle to the body turns the head toward the upper limit.
    Reset(3);
    Instance->AimDirection = V(0, 1, 0);
    Instance->UpdateAimDecay();
    EXPECT_FLOAT_EQ(Instance->AimHeadTwist, 0.58f);
    EXPECT_FLOAT_EQ(Instance->AimSpineNeckRoll, 0.42f);
}

TEST_F(SkeletalPose, BoundsFollowThePosedBoundPrimitives)
{
    Actor->CollisionRadius = 2.0f;
    Actor->CollisionHeight = 3.0f;
    NoAnimation();
    // A time step of zero advances nothing, which leaves the bounds refresh as the effect under
    // test.
    Instance->UpdateAnimation(0, 0.0f);
    EXPECT_EQ(Instance->BoundingBox.Max.X, 2.0f) << "before the first pose the mesh's box stays";

    Evaluate(); // the reference pose: bone 1 at x 10, bone 2 at x 30
    Instance->UpdateAnimation(0, 0.0f);
    // Point 0 = bone 1 + (1, 2, 3), point 1 = bone 2; capsule radius 4, sphere 3, then 3 more.
    ExpectPoseVector(Instance->BoundingBox.Min, V(4, -7, -7), "box min");
    // In x the points lie at 11 and 30: 30 + 4 + 3 = 37 above and 11 - 4 - 3 = 4 below. In z the
    // highest point is 3, and 3 + 4 + 3 = 10.
    ExpectPoseVector(Instance->BoundingBox.Max, V(37, 9, 10), "box max");
    // The sphere's radius is half the box's diagonal: the sides 33, 16 and 17 give about 20.2.
    EXPECT_NEAR(Instance->BoundingSphere.W, (V(37, 9, 10) - V(4, -7, -7)).Size() * 0.5f, 1e-3f);

    // Without primitives: the cylinder, the bone origins and the root track, grown by 5.
    Mesh->BoundCapsules.Empty();
    Mesh->BoundSpheres.Empty();
    Instance->UpdateAnimation(0, 0.0f);
    // The root point (no sequence: the origin) reaches 1.25 radii, bone 6 lies at x 210.
    ExpectPoseVector(Instance->BoundingBox.Min, V(-7.5f, -7.5f, -8), "cylinder box min");
    // Sideways 1.25 * 2 + 5 = 7.5, upward the collision height 3 + 5 = 8, and along the chain 210
    // + 5 = 215.
    ExpectPoseVector(Instance->BoundingBox.Max, V(215, 7.5f, 8), "cylinder box max");
}

TEST_F(SkeletalPose, TheMeshToWorldMatrixScalesTurnsAndPlacesMeshPoints)
{
    Mesh->Scale = V(2, 2, 2);
    Mesh->Origin = V(1, 0, 0);
    Actor->Rotation = {0, 16384, 0};
    Actor->Location = V(100, 0, 0);
    const FVector Point = V(3, 0, 0);
    // Taking the turn from the matrix keeps the test free of a sign convention for yaw. The point
    // lies on X, so row 0 is enough for the expected result.
    const FMatrix Turn = FMatrix::FromRotator(Actor->Rotation);
    for (s32 NoOrigin : {0, 1})
    {
        Instance->bNoOrigin = NoOrigin;
        // The mesh's origin comes off before scaling: (3 - 1) * 2 = 4 units along the turned X
        // axis, or 3 * 2 = 6 when bNoOrigin is set. The actor's location is added in both cases.
        const FVector Local = (NoOrigin ? Point : Point - Mesh->Origin) * 2.0f;
        const FVector Expected =
            V(Local.X * Turn.M[0][0] + 100, Local.X * Turn.M[0][1], Local.X * Turn.M[0][2]);
        const FPlane P = Instance->GetMeshToWorldMatrix().TransformPoint(Point);
        ExpectPoseVector(V(P.X, P.Y, P.Z), Expected, NoOrigin ? "without the origin" : "with the origin");
    }
}

} // namespace
