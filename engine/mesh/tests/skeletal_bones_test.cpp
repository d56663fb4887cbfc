// Bone services of the skeletal instance: scale slots and override records
// with their limits, world-space bone queries, the once-a-frame pose and the
// skinning matrices, root motion and locking, the aim helpers and the aim
// turn of a bone, mesh scale and bounds, and the skinned draw set-up. The
// pose evaluation is stood in for by an instance whose evaluation counts its
// calls and fills what a real evaluation fills.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Builds a frame with identity axes and the given origin, so a test that uses it changes the
// position and nothing else.
FCoords At(const FVector& Origin)
{
    FCoords C = GMathConstants.IdentityCoords;
    C.Origin = Origin;
    return C;
}

// Compares with an absolute tolerance of 1e-4 per component. The checks are non-fatal, so one
// failing vector reports its bad components together, with What telling which vector of the test
// it was.
void ExpectVector(const FVector& Actual, const FVector& Expected, const char* What)
{
    EXPECT_NEAR(Actual.X, Expected.X, 1e-4f) << What;
    EXPECT_NEAR(Actual.Y, Expected.Y, 1e-4f) << What;
    EXPECT_NEAR(Actual.Z, Expected.Z, 1e-4f) << What;
}

void ExpectFrame(const FCoords& Actual, const FCoords& Expected)
{
    ExpectVector(Actual.Origin, Expected.Origin, "origin");
    ExpectVector(Actual.XAxis, Expected.XAxis, "x axis");
    ExpectVector(Actual.YAxis, Expected.YAxis, "y axis");
    ExpectVector(Actual.ZAxis, Expected.ZAxis, "z axis");
}

// What the pose hook saw, and what it fills in: a full evaluation writes
// Frames into BoneCoords and FinalBoneCoords and stamps the pose; a root-only
// one writes the root results and clears the dirty flag.
struct FPoseStandIn
{
    // Holds one entry per evaluation, in call order. Comparing the whole list checks both how
    // often the instance posed itself and in which mode.
    std::vector<s32> Modes;
    std::vector<FCoords> Frames;
    FCoords MeshToWorld = GMathConstants.IdentityCoords;
    FVector RootLocation = {};
    FRotator RootRotation = {};
    FCoords RootBone = GMathConstants.IdentityCoords;
};
// Points at the fixture's StandIn from SetUp to TearDown. The hook reads it without a null check,
// so an instance may be evaluated only between those two.
FPoseStandIn* GStandIn = nullptr;

// Replaces the pose evaluation for both kinds of request. The mode is noted before the branch, so
// root-only calls are counted as well.
void StandInEvaluate(USkeletalMeshInstance& I, s32 Mode)
{
    GStandIn->Modes.push_back(Mode);
    if (Mode == USkeletalMeshInstance::POSE_RootOnly)
    {
        I.RootLocation = GStandIn->RootLocation;
        I.RootRotation = GStandIn->RootRotation;
        I.RootBoneCoords = GStandIn->RootBone;
        // The world frame of the root is derived from the lock frame held by the instance at this
        // moment, so a lock has to set RootLockFrame before it evaluates.
        I.RootWorldCoords = GStandIn->RootBone.TransformByCoords(I.RootLockFrame);
        // Clearing the flag is what lets a second root query in the same test reuse these results.
        // The full branch below leaves the flag as it was.
        I.bPoseDirty = 0;
        return;
    }
    // Both arrays are emptied first, so a second evaluation replaces the bones instead of
    // appending to them. The bone count then equals Frames.size(), which a test may make wrong on
    // purpose.
    I.BoneCoords.Empty();
    I.FinalBoneCoords.Empty();
    for (const FCoords& F : GStandIn->Frames)
    {
        I.BoneCoords.AddItem(F);
        I.FinalBoneCoords.AddItem(F);
    }
    I.MeshToWorld = GStandIn->MeshToWorld;
    // The stamp ties the bones to the current frame counter. A later bone query in the same frame
    // finds it equal and does not pose again.
    I.PoseStamp = GFrameCounter;
}

// Overrides the evaluation and nothing else, so the queries, overrides, locking and aim code under
// test are those of USkeletalMeshInstance itself.
class UStandInPoseInstance : public USkeletalMeshInstance
{
    DECLARE_CLASS(UStandInPoseInstance, USkeletalMeshInstance, CLASS_Transient, Core)
public:
    UStandInPoseInstance() {}
    void EvaluatePose(AActor*, s32 Mode) override { StandInEvaluate(*this, Mode); }
};

class SkeletalBones : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        SavedFrame = GFrameCounter;
        // The counter is global, so it is saved above and put back in TearDown. Starting at 1
        // gives the tests a known frame: PoseStamp = 1 means "posed now".
        GFrameCounter = 1;
        GStandIn = &StandIn;
        Mesh = Make<UTestSkeletalMesh>("Mesh");
        // The bones get the indices 0, 1 and 2 in this order. The tests also use the name Alias,
        // which resolves to Spine, index 1.
        BuildTestSkeleton(*Mesh, {"Root", "Spine", "Head"});
        Actor = Make<ATestActor>("Actor");
        Actor->Mesh = Mesh;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        Instance = NewInstance("Instance", Actor);
    }
    void TearDown() override
    {
        GStandIn = nullptr;
        GFrameCounter = SavedFrame;
        ObjectSystemTest::TearDown();
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    // Creates the object by placement new inside the package BoneTests under the given name, so
    // the object system owns it and no test deletes it.
    template <class T> T* Make(const char* Name)
    {
        return new (UObject::FindOrCreatePackage(nullptr, N("BoneTests")), N(Name)) T;
    }
    USkeletalMeshInstance* NewInstance(const char* Name, AActor* Owner)
    {
        USkeletalMeshInstance* I = Make<UStandInPoseInstance>(Name);
        I->SetMesh(Mesh);
        I->SetActor(Owner);
        return I;
    }
    // The reference frames of the test skeleton (bone i at (10 i, 0, 0)) and
    // their inverses, as the mesh's first evaluation leaves them.
    void UseReferencePose()
    {
        StandIn.Frames.clear();
        Mesh->InverseRefPose.Empty();
        for (s32 i = 0; i < Mesh->RefSkeleton.Num(); i++)
        {
            StandIn.Frames.push_back(At(V(10.0f * float(i), 0, 0)));
            Mesh->InverseRefPose.AddItem(StandIn.Frames.back().InverseAxes());
        }
    }

    FPoseStandIn StandIn;
    UTestSkeletalMesh* Mesh = nullptr;
    ATestActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;

private:
    u64 SavedFrame = 0;
};

// ---------------------------------------------------------------------------
// Scale slots and override records.

TEST_F(SkeletalBones, ScaleSlotsGrowToTheSlotAndHoldOneBoneEach)
{
    // Slots run from 0 to 256. A refused slot must not grow the array either, which the count of 0
    // below confirms.
    EXPECT_FALSE(Instance->SetBoneScale(-1, 2.0f, N("Spine")));
    EXPECT_FALSE(Instance->SetBoneScale(257, 2.0f, N("Spine")));
    EXPECT_FALSE(Instance->SetBoneScale3D(257, V(1, 2, 3), N("Spine")));
    EXPECT_EQ(Instance->BoneScaleOverrides.Num(), 0);

    // Writing slot 3 of an empty array grows it to 4 entries, and slots 0 to 2 are filled in as
    // free with BoneIndex -1.
    ASSERT_TRUE(Instance->SetBoneScale(3, 2.0f, N("Alias")));
    ASSERT_EQ(Instance->BoneScaleOverrides.Num(), 4);
    EXPECT_EQ(Instance->BoneScaleOverrides.Max(), 4) << "the slot array keeps no spare room";
    for (s32 i = 0; i < 3; i++)
        EXPECT_EQ(Instance->BoneScaleOverrides[i].BoneIndex, -1) << "new slots are free";
    // This reference points into the array and is good only until the array grows. The checks
    // after the later calls index the array anew.
    const FBoneScaleOverride& Slot = Instance->BoneScaleOverrides[3];
    EXPECT_EQ(Slot.BoneIndex, 1) << "the alias names the spine";
    EXPECT_EQ(Slot.BoneName, N("Alias"));
    EXPECT_EQ(Slot.Scale, 2.0f);
    ExpectVector(Slot.ScaleVector, V(2, 2, 2), "a uniform slot repeats its scale");

    // An unknown bone answers true and leaves the slot as it was (kept as the callers know it).
    EXPECT_TRUE(Instance->SetBoneScale(3, 5.0f, N("Missing")));
    EXPECT_TRUE(Instance->SetBoneScale3D(3, V(5, 5, 5), N("Missing")));
    EXPECT_EQ(Instance->BoneScaleOverrides[3].Scale, 2.0f);

    ASSERT_TRUE(Instance->SetBoneScale3D(3, V(1, 2, 3), N("Head")));
    EXPECT_EQ(Instance->BoneScaleOverrides[3].BoneIndex, 2);
    EXPECT_EQ(Instance->BoneScaleOverrides[3].Scale, -1.0f) << "per-axis slots mark their scale -1";
    ExpectVector(Instance->BoneScaleOverrides[3].ScaleVector, V(1, 2, 3), "per-axis scale");

    EXPECT_TRUE(Instance->SetBoneScale(3, 1.0f, N("Head"))) << "a scale of 1 frees even a valid bone's slot";
    EXPECT_EQ(Instance->BoneScaleOverrides[3].BoneIndex, -1);
    EXPECT_TRUE(Instance->BoneScaleOverrides[3].BoneName.IsNone());

    // 256 is the highest slot accepted, so the array reaches its largest size of 257 entries here.
    ASSERT_TRUE(Instance->SetBoneScale(256, 3.0f, N("Root")));
    EXPECT_EQ(Instance->BoneScaleOverrides.Num(), 257);
    EXPECT_TRUE(Instance->SetBoneScale3D(256, V(1, 1, 1), FName())) << "no name frees the slot";
    EXPECT_EQ(Instance->BoneScaleOverrides[256].BoneIndex, -1);
}

TEST_F(SkeletalBones, LocationAndRotationShareOneRecordPerName)
{
    // After the bone come the rotation, its space, the fade-in rate, the fade-out rate and the
    // alpha. A fade-in rate of 0 leaves bRotationFadingIn at 0, while the location call below
    // passes 2 and gets its flag set.
    ASSERT_TRUE(Instance->SetBoneRotation(N("Head"), FRotator{1, 2, 3}, 7, 0.0f, 4.0f, 0.5f));
    ASSERT_TRUE(Instance->SetBoneLocation(N("Head"), V(1, 2, 3), 2.0f, 3.0f, 0.25f));
    ASSERT_EQ(Instance->BoneLocalOverrides.Num(), 1);
    const FBoneOverride& R = Instance->BoneLocalOverrides[0];
    EXPECT_EQ(R.BoneIndex, 2);
    EXPECT_EQ(R.Rotation, (FRotator{1, 2, 3})) << "the rotation half stays";
    EXPECT_EQ(R.RotationSpace, 7);
    EXPECT_EQ(R.RotationAlpha, 0.5f);
    EXPECT_EQ(R.RotationFadeOutRate, 4.0f);
    EXPECT_EQ(R.bRotationFadingIn, 0);
    ExpectVector(R.Location, V(1, 2, 3), "location");
    EXPECT_EQ(R.LocationAlpha, 0.25f);
    EXPECT_EQ(R.LocationFadeInRate, 2.0f);
    EXPECT_EQ(R.LocationFadeOutRate, 3.0f);
    EXPECT_EQ(R.bLocationFadingIn, 1);

    // The alias makes its own record for the bone it names.
    ASSERT_TRUE(Instance->SetBoneLocation(N("Alias"), V(0, 0, 1), 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(Instance->BoneLocalOverrides.Num(), 2);
    EXPECT_EQ(Instance->BoneLocalOverrides[1].BoneIndex, 1);
    // Unlike a scale slot, which answers true for an unknown bone, an override answers false for
    // an unknown or empty name and adds no record.
    EXPECT_FALSE(Instance->SetBoneLocation(N("Missing"), V(0, 0, 1), 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(Instance->SetBoneRotation(FName(), FRotator{}, 0, 0.0f, 0.0f, 1.0f));

    // One call fills both halves of a world record: the single alpha of 0.75 goes to the rotation
    // and the location alike, and the rotation space is 0.
    ASSERT_TRUE(Instance->SetBoneDirection(N("Spine"), FRotator{0, 100, 0}, V(4, 5, 6), 0.75f));
    ASSERT_EQ(Instance->BoneWorldOverrides.Num(), 1) << "world records are kept apart";
    const FBoneOverride& W = Instance->BoneWorldOverrides[0];
    EXPECT_EQ(W.BoneIndex, 1);
    EXPECT_EQ(W.RotationSpace, 0);
    EXPECT_EQ(W.RotationAlpha, 0.75f);
    EXPECT_EQ(W.LocationAlpha, 0.75f);
    EXPECT_EQ(Instance->BoneLocalOverrides.Num(), 2);
}

TEST_F(SkeletalBones, AFullOverrideArrayRefusesNewAndExistingRecords)
{
    std::vector<std::string> Names;
    for (s32 i = 0; i < 260; i++)
        Names.push_back("Bone" + std::to_string(i));
    // The pointers are collected in a second pass, once Names has stopped growing. Growth may move
    // the strings, and a short string keeps its text inside itself, so pointers taken earlier
    // could dangle.
    std::vector<const char*> Texts;
    for (const std::string& Name : Names)
        Texts.push_back(Name.c_str());
    // The skeleton is emptied before it is rebuilt, so that Bone0 starts at index 0. 260 bones are
    // more than the limit of 256 records, so the refusal below cannot come from a missing bone.
    Mesh->RefSkeleton.Empty();
    BuildTestSkeleton(*Mesh, Texts);

    for (s32 i = 0; i < 256; i++)
        ASSERT_TRUE(Instance->SetBoneLocation(N(Texts[size_t(i)]), V(1, 0, 0), 0.0f, 0.0f, 1.0f)) << i;
    EXPECT_FALSE(Instance->SetBoneLocation(N("Bone256"), V(1, 0, 0), 0.0f, 0.0f, 1.0f)) << "the 257th bone";
    // Bone0 already has a record and would need no new one, yet the call is refused too. Once 256
    // records exist, even an update fails, and the rotation stays zero.
    EXPECT_FALSE(Instance->SetBoneRotation(N("Bone0"), FRotator{0, 1, 0}, 0, 0.0f, 0.0f, 1.0f))
        << "the limit comes before the lookup";
    EXPECT_EQ(Instance->BoneLocalOverrides.Num(), 256);
    EXPECT_EQ(Instance->BoneLocalOverrides[0].Rotation, (FRotator{0, 0, 0}));
}

TEST_F(SkeletalBones, OverrideRecordsStoreEightValuesAfterTheLocation)
{
    FBoneOverride R;
    R.BoneIndex = 5;
    R.BoneName = N("Head");
    R.Rotation = {1, 2, 3};
    R.Location = V(4, 5, 6);
    R.RotationSpace = 9;
    R.RotationAlpha = 0.5f;
    R.bRotationFadingIn = 1;
    TArray<u8> Bytes;
    {
        // The inner scope ends the writer before Bytes is read, so nothing can still be pending in
        // it. The name is measured the same way below.
        FObjectWriter Writer(Bytes);
        Writer << R;
    }
    // The stored size of a name is the writer's affair, so it is measured by writing the name
    // alone instead of being assumed.
    TArray<u8> NameBytes;
    {
        FObjectWriter Writer(NameBytes);
        Writer << R.BoneName;
    }
    // 4 bytes of index, the name, three 4-byte values each for the rotation and the location, then
    // eight 4-byte values: 56 bytes plus the name.
    EXPECT_EQ(Bytes.Num(), 4 + NameBytes.Num() + 12 + 12 + 8 * 4) << "RotationSpace is not stored";

    FBoneOverride Loaded;
    // The preset 3 differs from the 9 that was in the written record. Finding 3 after loading
    // shows that the reader neither fetches nor resets RotationSpace.
    Loaded.RotationSpace = 3;
    FObjectReader Reader(Bytes);
    Reader << Loaded;
    EXPECT_EQ(Reader.Error, 0u);
    EXPECT_EQ(Loaded.BoneIndex, 5);
    EXPECT_EQ(Loaded.BoneName, N("Head"));
    EXPECT_EQ(Loaded.Rotation, (FRotator{1, 2, 3}));
    ExpectVector(Loaded.Location, V(4, 5, 6), "location");
    EXPECT_EQ(Loaded.RotationSpace, 3);
    EXPECT_EQ(Loaded.RotationAlpha, 0.5f);
    EXPECT_EQ(Loaded.bRotationFadingIn, 1);
}

// ---------------------------------------------------------------------------
// Bone queries, the frame's pose and skinning.

TEST_F(SkeletalBones, BoneQueriesWithoutAnActorOrBoneAnswerNeutrally)
{
    USkeletalMeshInstance* Lone = NewInstance("Lone", nullptr);
    // The instance gets a bone and a current stamp, so bone 0 exists and counts as posed. Only the
    // missing actor is left as a reason for the identity answer.
    Lone->FinalBoneCoords.AddItem(At(V(1, 2, 3)));
    Lone->PoseStamp = 1;
    ExpectFrame(Lone->GetBoneCoords(0), GMathConstants.IdentityCoords);
    EXPECT_EQ(Lone->GetBoneRotation(0), (FRotator{0, 0, 0}));
    EXPECT_TRUE(StandIn.Modes.empty()) << "nothing to pose without an actor";

    UseReferencePose();
    // Index 3 is one past the last bone. The query still poses the skeleton before the index is
    // found to be out of range, hence the one recorded mode.
    ExpectFrame(Instance->GetBoneCoords(3), GMathConstants.IdentityCoords);
    EXPECT_EQ(StandIn.Modes, (std::vector<s32>{USkeletalMeshInstance::POSE_BoneQuery}));
    ExpectFrame(Instance->GetBoneCoords(-1), GMathConstants.IdentityCoords);
    EXPECT_EQ(Instance->GetBoneRotation(3), (FRotator{0, 0, 0}));
    EXPECT_EQ(StandIn.Modes.size(), 1u) << "a posed skeleton is not posed again for a query";
}

TEST_F(SkeletalBones, BoneCoordsAreCarriedIntoTheWorld)
{
    UseReferencePose();
    StandIn.MeshToWorld = At(V(-100, 0, 0));                                // an actor at (100, 0, 0)
    StandIn.Frames[2] = {V(20, 0, 0), V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1)}; // the head turned a quarter

    const FCoords Head = Instance->GetBoneCoords(2);
    // The origin is 20 - (-100) = 120. The axes come back transposed: the bone's X (0, 1, 0) and Y
    // (-1, 0, 0) turn into X (0, -1, 0) and Y (1, 0, 0), because the answer has its rows and
    // columns swapped against the stored bone frame.
    ExpectFrame(Head, FCoords{V(120, 0, 0), V(0, -1, 0), V(1, 0, 0), V(0, 0, 1)});
    EXPECT_EQ(Instance->GetBoneRotation(2), Head.ToRotator());
    EXPECT_EQ(StandIn.Modes.size(), 1u);
}

TEST_F(SkeletalBones, OneEvaluationPerEngineFrameBuildsTheSkinningMatrices)
{
    UseReferencePose();
    Mesh->SkinScale = 4.0f;
    // The inverse reference pose was taken before this change, so the raise shows up as the
    // difference between pose and reference.
    StandIn.Frames[1].Origin = V(10, 0, 5); // the spine raised by 5

    Instance->EnsurePoseEvaluated(Actor, Mesh);
    // The repeated call in the same frame must find EvaluatedFrame equal to the counter and do
    // nothing. A single recorded mode proves it.
    Instance->EnsurePoseEvaluated(Actor, Mesh);
    EXPECT_EQ(StandIn.Modes, (std::vector<s32>{USkeletalMeshInstance::POSE_Normal}));
    EXPECT_EQ(Instance->EvaluatedFrame, 1u);
    ASSERT_EQ(Instance->SkinningMatrices.Num(), 3);
    FCoords Scaled = GMathConstants.IdentityCoords;
    Scaled.XAxis = V(4, 0, 0);
    Scaled.YAxis = V(0, 4, 0);
    Scaled.ZAxis = V(0, 0, 4);
    ExpectFrame(Instance->SkinningMatrices[0], Scaled);
    // The raise of 5 stays 5 although the skin scale is 4: the scale goes into the axes and not
    // into the origin.
    Scaled.Origin = V(0, 0, 5);
    ExpectFrame(Instance->SkinningMatrices[1], Scaled);

    GFrameCounter = 2;
    Instance->EnsurePoseEvaluated(Actor, Mesh);
    EXPECT_EQ(StandIn.Modes.size(), 2u) << "the next frame evaluates again";
    EXPECT_EQ(Instance->EvaluatedFrame, 2u);
}

TEST_F(SkeletalBones, APoseOfAnotherBoneCountIsAReportedCheck)
{
    UseReferencePose();
    // Two frames are left for a skeleton of three bones, so the evaluation delivers a pose that
    // does not fit the mesh.
    StandIn.Frames.pop_back();
    FGuardedErrorDevice Errors;
    Instance->EnsurePoseEvaluated(Actor, Mesh);
    EXPECT_TRUE(Errors.Reported("numOfTransformations == mesh->RefSkeleton.Num()")) << GErrorHistory;
    // The matrix array is still sized to the skeleton, so code that indexes it by bone stays in
    // range even after the failed check.
    ASSERT_EQ(Instance->SkinningMatrices.Num(), 3);
    ExpectFrame(Instance->SkinningMatrices[0], FCoords{}); // nothing is skinned with the wrong pose
}

// ---------------------------------------------------------------------------
// Root motion.

TEST_F(SkeletalBones, RootDeltasRunFromThePreviousQuery)
{
    Instance->bPoseDirty = 1;
    StandIn.RootRotation = {0, 1000, 0};
    StandIn.RootLocation = V(5, 0, 0);
    // The first pair of queries just sets the starting point, so its answers are ignored. Both
    // share one evaluation, since the first one leaves the pose clean.
    Instance->GetRootRotationDelta();
    Instance->GetRootLocationDelta();
    EXPECT_EQ(StandIn.Modes, (std::vector<s32>{USkeletalMeshInstance::POSE_RootOnly}));

    Instance->bPoseDirty = 1;
    StandIn.RootRotation = {7, 1100, 9};
    StandIn.RootLocation = V(8, 1, 0);
    // Only the yaw is reported: 1000 - 1100 = -100, while the pitch of 7 and the roll of 9 are
    // dropped. The location runs the other way, 8 - 5 = 3 and 1 - 0 = 1, so callers must not treat
    // both signs alike.
    EXPECT_EQ(Instance->GetRootRotationDelta(), (FRotator{0, -100, 0})) << "previous minus current";
    ExpectVector(Instance->GetRootLocationDelta(), V(3, 1, 0), "current minus previous");
    // Each query stores the current value as the new previous one, so asking again without motion
    // gives zero.
    EXPECT_EQ(Instance->GetRootRotationDelta(), (FRotator{0, 0, 0}));
    ExpectVector(Instance->GetRootLocationDelta(), V(0, 0, 0), "no motion since the last query");
    EXPECT_EQ(StandIn.Modes.size(), 2u) << "a clean pose is not evaluated for a query";
}

TEST_F(SkeletalBones, LockingTakesTheActorsFrameAndTheRootAsItIs)
{
    USkeletalMeshInstance* Lone = NewInstance("Lone", nullptr);
    Lone->LastRootSampleTime = 3.0f;
    // Without an actor the lock reports false, yet it has already set the lock flag, marked the
    // pose dirty and reset the sample time. A false answer does not mean that nothing changed.
    EXPECT_FALSE(Lone->LockRootMotion(1, 4));
    EXPECT_EQ(Lone->bRootLocked, 1);
    EXPECT_EQ(Lone->bPoseDirty, 1);
    EXPECT_EQ(Lone->LastRootSampleTime, 0.0f);

    Actor->Location = V(100, 0, 0);
    Actor->PivotOffset = V(0, 0, -10);
    Actor->Rotation = {0, 4000, 0};
    Actor->DrawScale = 2.0f;
    StandIn.RootLocation = V(1, 2, 3);
    StandIn.RootRotation = {0, 50, 0};
    StandIn.RootBone = At(V(0, 0, 42));
    Instance->bRootRelockPending = 1;
    ASSERT_TRUE(Instance->LockRootMotion(1, 6));
    // The origin is the location plus the pivot offset, (100, 0, 0) + (0, 0, -10). The draw scale
    // of 2 does not touch the offset and appears only in the axes below.
    ExpectVector(Instance->RootLockFrame.Origin, V(100, 0, -10), "lock frame origin");
    const FCoords Axes = GMathConstants.IdentityCoords.RotateByRotator(Actor->Rotation);
    ExpectVector(Instance->RootLockFrame.XAxis, Axes.XAxis * 2.0f, "lock frame axes");
    EXPECT_EQ(Instance->LockedRotation, Actor->Rotation);
    EXPECT_EQ(Instance->RootLockParam, 6);
    // The lock takes the root's present place as the previous one, so the next delta starts from
    // (1, 2, 3) and not from zero.
    ExpectVector(Instance->PrevRootLocation, V(1, 2, 3), "previous location");
    EXPECT_EQ(Instance->PrevRootRotation, (FRotator{0, 50, 0}));
    ExpectVector(Instance->LockedRootOrigin, V(0, 0, 42), "locked root origin");
    EXPECT_EQ(Instance->bRootRelockPending, 0);

    // A wrapped animation asks for a lock again at the next location delta.
    Actor->Location = V(200, 0, 0);
    Instance->bRootRelockPending = 1;
    Instance->bPoseDirty = 1;
    StandIn.RootLocation = V(4, 2, 3);
    // The delta is 4 - 1 = 3, measured from the location stored at the first lock. It has to be
    // taken before the relock, which overwrites that location and would make it 0. The actor's own
    // move by 100 does not enter it.
    ExpectVector(Instance->GetRootLocationDelta(), V(3, 0, 0), "delta before the relock");
    EXPECT_EQ(Instance->bRootRelockPending, 0);
    ExpectVector(Instance->RootLockFrame.Origin, V(200, 0, -10), "locked again where the actor is");
    EXPECT_EQ(Instance->RootLockParam, 6);
}

// ---------------------------------------------------------------------------
// Aim.

TEST_F(SkeletalBones, AimLimitsAreKeptInRadiansAndAnglesRelaxToZero)
{
    Instance->SetAimControl(3, V(1, 0, 0), V(0, 1, 0), -90.0f, 45.0f, -10.0f, 10.0f);
    EXPECT_EQ(Instance->AimMode, 3);
    // The limits are given in degrees and stored with the rounded factor 0.017453. The expectation
    // uses the same factor, as a more exact one could fail the float comparison.
    EXPECT_FLOAT_EQ(Instance->AimLimitAMin, -90.0f * 0.017453f);
    EXPECT_FLOAT_EQ(Instance->AimLimitBMax, 10.0f * 0.017453f);
    ExpectVector(Instance->AimDirection, V(0, 1, 0), "aim direction");
    Instance->SetAimRates(2.0f, 1.0f);
    EXPECT_EQ(Instance->AimSteerRate, 2.0f);
    // Relaxing uses the second rate: 1.0 x 0.25 s gives a step of 0.25. The angle 0.1 is smaller
    // than the step and ends at 0, while -0.5 moves to -0.25.
    Instance->LastDeltaTime = 0.25f;

    float Angle = 0.1f;
    Instance->RelaxAimAngle(&Angle);
    EXPECT_EQ(Angle, 0.0f) << "never past 0";
    Angle = -0.5f;
    Instance->RelaxAimAngle(&Angle);
    EXPECT_FLOAT_EQ(Angle, -0.25f);

    // The larger angle B takes the full step of 0.25. A is half as large and takes half the step,
    // 0.5 - 0.125 = 0.375, so after three more steps both reach 0.
    float A = 0.5f, B = -1.0f;
    Instance->RelaxAimAnglePair(&A, &B);
    EXPECT_FLOAT_EQ(A, 0.375f) << "the smaller angle slows down";
    EXPECT_FLOAT_EQ(B, -0.75f);
    for (s32 i = 0; i < 3; i++)
        Instance->RelaxAimAnglePair(&A, &B);
    EXPECT_NEAR(A, 0.0f, 1e-6f);
    EXPECT_NEAR(B, 0.0f, 1e-6f) << "both arrive together";
}

TEST_F(SkeletalBones, SteeringFollowsTheBodyAndAimDirectionsWithinTheLimits)
{
    Instance->SetAimControl(1, V(0.6f, 0, 0.8f), V(0, 1, 0), -60.0f, 60.0f, -30.0f, 30.0f);
    Instance->LastDeltaTime = 0.5f;
    float Pitch = 0.0f;
    // The angle returned is the full target, asin(0.8) or about 0.927, and not the stepped angle.
    // The step is 0.2 x 0.5 s = 0.1.
    const float Asin = Instance->SteerAimAngle(&Pitch, 1.0f, 0.2f);
    EXPECT_FLOAT_EQ(Asin, std::asin(0.8f));
    EXPECT_FLOAT_EQ(Pitch, 0.1f) << "one step of rate x frame time";
    Pitch = 0.0f;
    // A step of 50 would reach the target of 0.927 at once, but the limit of 30 degrees, about
    // 0.524, holds the angle below it.
    Instance->SteerAimAngle(&Pitch, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(Pitch, 30.0f * 0.017453f) << "held at the upper B limit";

    // The aim lies a quarter turn to the left of the body: the horizontal
    // target is negative. The horizontal angle has further to go, so it keeps
    // its whole step and the vertical one slows down to arrive with it.
    float H = 0.0f, Vertical = 0.0f;
    Instance->SetAimRates(8.0f, 0.1f);
    const float Turn = Instance->SteerAimAnglePair(&H, &Vertical, 1.0f, 0.2f);
    // Body and aim directions are at right angles, so the dot product is 0 and the turn is
    // acos(0), about 1.571. The return value is unsigned; the side shows only in the sign of H.
    EXPECT_FLOAT_EQ(Turn, std::acos(0.0f));
    EXPECT_FLOAT_EQ(H, -0.1f);
    // The ratio is -1.571 / 0.927, about -1.694, so the vertical angle comes to 0.1 / 1.694 x 0.5,
    // about 0.0295.
    const float Ratio = -std::acos(0.0f) / std::asin(0.8f);
    EXPECT_FLOAT_EQ(Vertical, std::fabs(0.1f / Ratio) * 0.5f);
}

TEST_F(SkeletalBones, AimBonesTurnByTheirRuleAboutTheirJoint)
{
    Mesh->AimSpineBone = 1;
    Mesh->AimHeadBone = 2;
    // The aim bones not under test are parked on bone 0, so that bones 1 and 2 match the spine and
    // head rules alone.
    Mesh->AimNeckBone = Mesh->AimUpperArmBone = Mesh->AimForearmBone = Mesh->AimHandBone = 0;
    Instance->AimSideInMesh = V(0, 1, 0);
    Instance->AimDirInMesh = V(1, 0, 0);
    // The bones are filled in by hand because no evaluation runs here. ApplyAimToBone changes
    // these frames in place.
    for (s32 i = 0; i < 3; i++)
        Instance->BoneCoords.AddItem(At(V(10.0f * float(i), 0, 0)));

    EXPECT_FALSE(Instance->ApplyAimToBone(2, Mesh)) << "no aim angles, no turn";
    EXPECT_FALSE(Instance->ApplyAimToBone(3, Mesh));

    Instance->AimHeadTwist = 0.3f;
    // The arm angle is set as well but must leave no trace on the head, whose expected frame holds
    // the twist of 0.3 about the aim direction and nothing more.
    Instance->AimUpperArmAngles[0] = 0.2f;
    ASSERT_TRUE(Instance->ApplyAimToBone(2, Mesh));
    FCoords Expected = At(V(20, 0, 0)).RotateAboutAxis(V(1, 0, 0), 0.3f);
    // The origin is put back after the turn, because a bone turns about its own joint and must not
    // swing around the mesh origin.
    Expected.Origin = V(20, 0, 0);
    ExpectFrame(Instance->BoneCoords[2], Expected); // the twist comes before the arm angles

    Instance->AimSpineAngles[0] = 0.4f;
    Instance->AimSpineAngles[1] = 0.2f;
    Instance->AimSpineNeckRoll = 0.6f;
    ASSERT_TRUE(Instance->ApplyAimToBone(1, Mesh));
    // Angle 1 (0.2) turns about the side axis first, then angle 0 (0.4) about the up axis. Half
    // the roll, 0.3, follows about the side axis. Turns do not commute, so swapping them would
    // give another frame.
    Expected = At(V(10, 0, 0)).RotateAboutAxis(V(0, 1, 0), 0.2f).RotateAboutAxis(V(0, 0, 1), 0.4f);
    Expected = Expected.RotateAboutAxis(V(0, 1, 0), 0.3f);
    Expected.Origin = V(10, 0, 0);
    ExpectFrame(Instance->BoneCoords[1], Expected); // side then up, then half the roll
}

// ---------------------------------------------------------------------------
// Mesh-level operations.

TEST_F(SkeletalBones, MeshScaleIsTheSharedMeshsScale)
{
    USkeletalMeshInstance* Other = NewInstance("Other", Make<ATestActor>("OtherActor"));
    Mesh->BoundingSphere.W = 100.0f;
    Other->SetMeshScale(V(1, -3, 2));
    ExpectVector(Mesh->Scale, V(1, -3, 2), "every instance of the mesh changes");
    // The radius follows the largest scale component by absolute value, here 3 from the -3: 100 x
    // 0.0390625 x 3 = 11.71875. A mirrored axis must not yield a negative radius.
    EXPECT_FLOAT_EQ(Mesh->ScaledRadius, 100.0f * 0.0390625f * 3.0f);
}

TEST_F(SkeletalBones, TheBoundingBoxDoublesButReachesLittleLower)
{
    FCapturingFeedback Feedback;
    FFeedbackContext* SavedFeedback = GFeedback;
    GFeedback = &Feedback;
    Mesh->SkinPoints.Empty();
    for (const FVector& P : {V(0, 0, 0), V(2, 4, 6), V(1, 1, 1)})
        Mesh->SkinPoints.AddItem(P);
    Instance->GetBoundingBox();
    // The global is restored right after the call, since it points at a local object that dies
    // with this test.
    GFeedback = SavedFeedback;

    EXPECT_EQ(Feedback.Lines, (std::vector<std::string>{"Bounding skeletal mesh"}));
    EXPECT_EQ(Mesh->BoundingBox.IsValid, 1);
    // The points span (0, 0, 0) to (2, 4, 6), with centre (1, 2, 3). Doubling gives a minimum of
    // (-1, -2, -3), and its z is then cut to a tenth, -0.3. The maximum keeps its full z of 9.
    ExpectVector(Mesh->BoundingBox.Min, V(-1, -2, -0.3f), "min: doubled about the centre, z a tenth");
    ExpectVector(Mesh->BoundingBox.Max, V(3, 6, 9), "max: doubled about the centre");
    const FSphere Points = FSphere::FromPoints(Mesh->SkinPoints.GetData(), 3);
    // The sphere is built from the points and widened by 1.4. It does not follow the doubled box.
    EXPECT_FLOAT_EQ(Mesh->BoundingSphere.W, Points.W * 1.4f);
}

TEST_F(SkeletalBones, SkinnedDrawStateNeedsAnOpenList)
{
    FRecordingSkinnedDraw Skinned;
    Instance->BeginSkinnedDrawState();
    EXPECT_EQ(Skinned.Calls, (std::vector<std::string>{"53000000", "55ffffff 580000ff 56ffffff 57ffffff",
                                                       "blend 2 +80 -10"}));

    // The calls of the first pass are cleared, so the final check sees only what the closed list
    // received.
    Skinned.Calls.clear();
    Skinned.Open = false;
    {
        FGuardedErrorDevice Errors;
        Instance->BeginSkinnedDrawState();
        EXPECT_TRUE(Errors.Reported("m_bDrawingStarted")) << GErrorHistory;
    }
    EXPECT_TRUE(Skinned.Calls.empty()) << "nothing goes into a closed list";
}

} // namespace
