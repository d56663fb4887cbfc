// Line checks against skeletal characters by their posed bound capsules and
// spheres (priority before time, swept shapes, the cylinder fallback, one
// gathering of the bound points per engine frame) and actors attached to
// bones. The character stands at the origin in its reference pose, so its
// bound points sit where their offsets from bone 0 put them.
#include "core/base/program_variant.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/world/collision/trace_hit.h"

#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Selects the test against bound capsules and spheres. The flag 0x800 selects it as well; other
// flags get the cylinder.
constexpr u32 kBoundTrace = 0x10000;

class SkeletalLineCheck : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        SavedFrame = GFrameCounter;
        // A fixed frame number lets the tests compare the stamps on the instance with 3, and with
        // 4 after one step.
        GFrameCounter = 3;
        Mesh = Make<USkeletalMesh>("Mesh");
        BuildTestSkeleton(*Mesh, {"Root", "Spine", "Head"});
        // The test skeleton brings bound points and primitives of its own. They are removed so
        // that a test meets just those it adds, or none at all for the cylinder fallback.
        Mesh->BoundPoints.Empty();
        Mesh->BoundCapsules.Empty();
        Mesh->BoundSpheres.Empty();
        Actor = Make<ATestActor>("Actor");
        Actor->Mesh = Mesh;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        // These are the dimensions of the fallback cylinder. A trace along X towards the origin
        // enters it at a distance of 10.
        Actor->CollisionRadius = 10.0f;
        Actor->CollisionHeight = 10.0f;
        Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Actor));
        // The channel has to exist before the next line can index it.
        Instance->EnsureChannel(0);
        Instance->Channels[0].AnimIndex = -1; // the reference pose
    }
    void TearDown() override
    {
        GFrameCounter = SavedFrame;
        ObjectSystemTest::TearDown();
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    template <class T> T* Make(const char* Name)
    {
        return new (UObject::FindOrCreatePackage(nullptr, N("LineTests")), N(Name)) T;
    }
    // Attaches the point to bone 0 and returns its index, because capsules and spheres refer to
    // points by index and hold no position themselves.
    s32 AddPoint(const FVector& Offset) { return Mesh->BoundPoints.AddItem(FBoundPoint{0, Offset}); }
    void AddSphere(const FVector& Centre, float Radius, s32 Part, s32 Priority)
    {
        Mesh->BoundSpheres.AddItem(FBoundSphere{AddPoint(Centre), Part, Priority, Radius});
    }
    void AddCapsule(const FVector& A, const FVector& B, float Radius, s32 Part, s32 Priority)
    {
        const s32 First = AddPoint(A);
        Mesh->BoundCapsules.AddItem(FBoundCapsule{First, AddPoint(B), Part, Priority, Radius});
    }
    // Returns 0 for a hit and nonzero for a miss. CheckLine takes the end before the start, so the
    // helper swaps its two arguments; keep that order when changing either side.
    s32 Trace(FTraceHit& Hit, const FVector& Start, const FVector& End, const FVector& Extent = V(0, 0, 0),
              u32 Flags = kBoundTrace)
    {
        return Mesh->CheckLine(Hit, Actor, End, Start, Extent, Flags, 0);
    }

    USkeletalMesh* Mesh = nullptr;
    ATestActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;

private:
    u64 SavedFrame = 0;
};

// The farther sphere wins because its priority is 1 against 0. Time decides only between equal
// priorities.
TEST_F(SkeletalLineCheck, PriorityWinsOverTime)
{
    AddSphere(V(35, 0, 0), 5.0f, 7, 1); // entered at t = 0.3
    AddSphere(V(25, 0, 0), 5.0f, 8, 0); // entered at t = 0.2
    FTraceHit Hit;
    ASSERT_EQ(Trace(Hit, V(0, 0, 0), V(100, 0, 0)), 0);
    EXPECT_NEAR(Hit.Time, 0.3f, 1e-4f);
    EXPECT_EQ(Hit.Item, 7);
    EXPECT_EQ(Hit.Actor, Actor);
    EXPECT_EQ(Hit.Primitive, nullptr);
    EXPECT_NEAR(Hit.Normal.X, -1.0f, 1e-4f);

    // Equal priorities: the earlier hit.
    Mesh->BoundSpheres[0].Priority = 0;
    // The instance gathers its bound points once in a frame, so stepping the counter makes the
    // second trace start from fresh ones.
    GFrameCounter++;
    ASSERT_EQ(Trace(Hit, V(0, 0, 0), V(100, 0, 0)), 0);
    EXPECT_EQ(Hit.Item, 8);
    // The centre at 25 less the radius of 5.
    EXPECT_NEAR(Hit.Location.X, 20.0f, 1e-3f);
}

TEST_F(SkeletalLineCheck, CapsulesAreHitByLinesAndTouchedBySweptShapes)
{
    AddCapsule(V(50, 6, -20), V(50, 6, 20), 2.0f, 3, 0);
    FTraceHit Hit;
    EXPECT_NE(Trace(Hit, V(0, 0, 0), V(100, 0, 0)), 0) << "the line passes 4 units beside the capsule";
    ASSERT_EQ(Trace(Hit, V(0, 5, 0), V(100, 5, 0)), 0);
    // This line runs 1 unit from the capsule's axis, whose radius is 2, so it enters sqrt(2 * 2 -
    // 1 * 1) = sqrt(3) before X = 50.
    EXPECT_NEAR(Hit.Location.X, 50.0f - std::sqrt(3.0f), 1e-2f);
    EXPECT_EQ(Hit.Item, 3);

    // The surface is 4 units from the path, less than the box's 5. A swept hit has no entry point:
    // the time is 1 and the location is the middle of the trace, (0 + 100) / 2 = 50.
    ASSERT_EQ(Trace(Hit, V(0, 0, 0), V(100, 0, 0), V(5, 5, 5)), 0) << "a swept box 5 wide touches it";
    EXPECT_EQ(Hit.Time, 1.0f);
    EXPECT_NEAR(Hit.Location.X, 50.0f, 1e-4f) << "reported at the trace's midpoint";
    EXPECT_NEAR(Hit.Normal.Y, -1.0f, 1e-4f);
}

TEST_F(SkeletalLineCheck, OtherTracesAndMeshesWithoutPrimitivesTestTheCylinder)
{
    FTraceHit Hit;
    ASSERT_EQ(Trace(Hit, V(-50, 0, 0), V(50, 0, 0)), 0) << "no primitives: the cylinder";
    // An Item of -1 marks a hit on the cylinder, which has no part number to report.
    EXPECT_EQ(Hit.Item, -1);
    // The cylinder is entered at X = -10, 40 units into a trace of 100, so the time is about 0.4.
    EXPECT_LT(Hit.Time, 0.41f);

    AddSphere(V(25, 0, 0), 5.0f, 8, 0);
    FTraceHit Plain;
    ASSERT_EQ(Trace(Plain, V(-50, 0, 0), V(50, 0, 0), V(0, 0, 0), 0x400), 0);
    EXPECT_EQ(Plain.Item, -1) << "flags without 0x10000 or 0x800";
    FTraceHit Bound;
    ASSERT_EQ(Trace(Bound, V(-50, 0, 0), V(50, 0, 0), V(0, 0, 0), 0x800), 0);
    EXPECT_EQ(Bound.Item, 8);
    // The sphere is entered at X = 20, which is 70 of the 100 units from -50.
    EXPECT_NEAR(Bound.Time, 0.7f, 1e-4f);
    EXPECT_NE(Trace(Hit, V(0, 0, 0), V(0, 0, 0)), 0) << "a zero-length trace hits nothing";
}

TEST_F(SkeletalLineCheck, BoundPointsAreGatheredOncePerFrame)
{
    AddSphere(V(25, 0, 0), 5.0f, 8, 0);
    FTraceHit Hit;
    ASSERT_EQ(Trace(Hit, V(0, 0, 0), V(100, 0, 0)), 0);
    EXPECT_EQ(Instance->BoundPointStamp, 3u);
    // The root moves away; the same frame still traces the points it gathered.
    Instance->FinalBoneCoords[0].Origin = V(0, 100, 0);
    // With the root at Y = 100 the sphere would be far off the line, so this hit can come only
    // from the points gathered before the move.
    EXPECT_EQ(Trace(Hit, V(0, 0, 0), V(100, 0, 0)), 0);
    GFrameCounter++;
    EXPECT_NE(Trace(Hit, V(0, 0, 0), V(100, 0, 0)), 0) << "the next frame gathers the moved pose";
    EXPECT_EQ(Instance->BoundPointStamp, 4u);
}

TEST_F(SkeletalLineCheck, AttachedActorsFollowTheirBone)
{
    Actor->Location = V(100, 0, 0);
    ATestActor* Rider = Make<ATestActor>("Rider");
    Rider->AttachBone = N("Alias"); // the test skeleton's alias of "Spine"
    // The two programs differ in who poses the owner. Here the pose has to be evaluated by hand
    // before the bone has a frame, whereas the multiplayer program does it within the attachment
    // call.
    if (GBuildSinglePlayer)
    {
        // The bone frames are used as they stand: none yet, no placement.
        EXPECT_EQ(Mesh->UpdateBoneAttachment(Actor, Rider), 0);
        EXPECT_EQ(Instance->FinalBoneCoords.Num(), 0);
        Instance->EvaluatePose(Actor, USkeletalMeshInstance::POSE_BoneQuery);
    }
    ASSERT_EQ(Mesh->UpdateBoneAttachment(Actor, Rider), 1);
    EXPECT_EQ(Instance->PoseStamp, 3u) << "an alias poses the owner first (multiplayer)";
    const FCoords Spine = Instance->GetBoneCoords(1);
    EXPECT_NEAR(Rider->Location.X, Spine.Origin.X, 1e-3f);
    // The actor stands at X = 100 and the bone is 10 further along.
    EXPECT_NEAR(Rider->Location.X, 110.0f, 1e-3f);
    EXPECT_EQ(Rider->Rotation, Spine.ToRotator());

    Rider->AttachBone = N("Head");
    Rider->RelativeLocation = V(0, 0, 5);
    ASSERT_EQ(Mesh->UpdateBoneAttachment(Actor, Rider), 1);
    // The head is 20 beyond the spine: 100 + 10 + 20 = 130.
    EXPECT_NEAR(Rider->Location.X, 130.0f, 1e-3f);
    // Only the size of the offset is checked, since the bone's own axes decide which way it
    // points.
    EXPECT_NEAR(std::fabs(Rider->Location.Z), 5.0f, 1e-3f) << "moved by its relative location";

    Rider->AttachBone = N("Tail");
    // A name that is neither a bone nor an alias gives 0, so no placement is reported.
    EXPECT_EQ(Mesh->UpdateBoneAttachment(Actor, Rider), 0);

    // A stale pose: the multiplayer program poses the owner again, the
    // single-player one keeps the moved frame.
    Rider->AttachBone = N("Alias");
    Rider->RelativeLocation = V(0, 0, 0);
    // Shifts the stored frame directly, without touching the stamp. What the rider follows next
    // shows whether the pose was evaluated again.
    Instance->FinalBoneCoords[1].Origin = Instance->FinalBoneCoords[1].Origin + V(0, 0, 40);
    GFrameCounter++;
    ASSERT_EQ(Mesh->UpdateBoneAttachment(Actor, Rider), 1);
    EXPECT_EQ(Instance->PoseStamp, GBuildSinglePlayer ? 3u : 4u);
    // Read after the attachment, so the same comparison holds for both programs: the rider sits on
    // whichever frame the bone has now.
    const FVector Bone = Instance->GetBoneCoords(1).Origin;
    EXPECT_NEAR(Rider->Location.X, Bone.X, 1e-3f);
    EXPECT_NEAR(Rider->Location.Y, Bone.Y, 1e-3f);
    EXPECT_NEAR(Rider->Location.Z, Bone.Z, 1e-3f);
}

} // namespace
