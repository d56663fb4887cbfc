// Mesh instances: how an actor gets its own instance of its mesh (made,
// reused, replaced, the default instance of a missing or deleted actor), the
// update-status handshake of an instance replaced during its own update, the
// neutral answers of the base instance, the skeletal instance's material
// choice and bounds, and which archives carry instance state.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

namespace
{

// A mesh that names no instance class: its instances are plain UMeshInstance.
class UTestPlainMesh : public TPlainPrimitiveSlots<UMesh>
{
    DECLARE_CLASS(UTestPlainMesh, UMesh, 0, Core)
public:
    UTestPlainMesh() {}
    FBox GetDrawBox(AActor*) override { return BoundingBox; }
    FSphere GetDrawSphere(AActor*) override { return BoundingSphere; }
    FBox GetCollisionBox(AActor*) override { return BoundingBox; }
};

// Makes a pointer from a number so that a test can tell materials apart by address. There is no
// object behind it, so it may be compared but must not be dereferenced.
UMaterial* FakeMaterialAt(uintptr_t Value)
{
    return reinterpret_cast<UMaterial*>(Value);
}

class MeshInstances : public ObjectSystemTest
{
protected:
    void TearDown() override
    {
        // Both are static and outlive the test. OnUpdate can hold a lambda that refers to a
        // finished test's local variables, so it must not stay set for the next update.
        UTestLodMesh::InstanceClass = nullptr;
        UTestMeshInstance::OnUpdate = nullptr;
        ObjectSystemTest::TearDown();
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("MeshTests")); }
    ATestActor* Spawn(const char* Name) { return new (Outer(), N(Name)) ATestActor; }
    template <class T> T* Make(const char* Name) { return new (Outer(), N(Name)) T; }
};

TEST_F(MeshInstances, AMissingOrDeletedActorGetsTheMeshsOneDefaultInstance)
{
    UTestLodMesh* Mesh = Make<UTestLodMesh>("Mesh");
    ATestActor* Actor = Spawn("Dying");
    Actor->RuntimeFlags |= RF_Deleted;

    UMeshInstance* First = Mesh->GetInstanceForActor(Actor);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(Mesh->GetInstanceForActor(Actor), First);
    EXPECT_EQ(Mesh->GetInstanceForActor(nullptr), First);
    EXPECT_EQ(Mesh->DefaultInstance, First);
    EXPECT_EQ(Actor->MeshInstance, nullptr) << "a deleted actor gets no instance of its own";
    // InstanceClass is null in this test, so the mesh falls back to the plain LOD instance.
    EXPECT_EQ(First->GetClass(), ULodMeshInstance::StaticClass());
    EXPECT_EQ(First->GetMesh(), Mesh);
    EXPECT_EQ(First->GetOuter(), Mesh->GetOuter());
    // The mask has three bits, and comparing the result with the mask itself requires all of them
    // to be set.
    EXPECT_EQ(First->ObjectFlags & 0x84004u, 0x84004u);
}

TEST_F(MeshInstances, AnInstanceIsReusedForItsMeshAndReplacedForAnother)
{
    // Set before the first request, because the class is chosen when the instance is made.
    UTestLodMesh::InstanceClass = UTestMeshInstance::StaticClass();
    UTestLodMesh* MeshA = Make<UTestLodMesh>("A");
    UTestLodMesh* MeshB = Make<UTestLodMesh>("B");
    ATestActor* Actor = Spawn("Actor");

    UMeshInstance* Instance = MeshA->GetInstanceForActor(Actor);
    ASSERT_NE(Instance, nullptr);
    EXPECT_EQ(Actor->MeshInstance, Instance);
    EXPECT_EQ(Instance->GetActor(), Actor);
    EXPECT_EQ(MeshA->GetInstanceForActor(Actor), Instance);

    // The counter is static and may carry deaths from earlier tests, so only the difference
    // counts.
    const s32 DestroyedBefore = UTestMeshInstance::Destroyed;
    UMeshInstance* Other = MeshB->GetInstanceForActor(Actor);
    EXPECT_EQ(UTestMeshInstance::Destroyed, DestroyedBefore + 1) << "an idle instance dies at once";
    EXPECT_EQ(Other->GetMesh(), MeshB);
    EXPECT_EQ(Other->GetActor(), Actor);
    EXPECT_EQ(Actor->MeshInstance, Other);
    // A live actor gets its own instance, so asking on its behalf must not create the mesh's
    // default one.
    EXPECT_EQ(MeshA->DefaultInstance, nullptr);
}

TEST_F(MeshInstances, AnInstanceReplacedDuringItsUpdateDeletesItselfWhenTheUpdateReturns)
{
    UTestLodMesh::InstanceClass = UTestMeshInstance::StaticClass();
    UTestLodMesh* MeshA = Make<UTestLodMesh>("A");
    UTestLodMesh* MeshB = Make<UTestLodMesh>("B");
    ATestActor* Actor = Spawn("Actor");
    UMeshInstance* Old = MeshA->GetInstanceForActor(Actor);
    ASSERT_EQ(Old->GetClass(), UTestMeshInstance::StaticClass());

    // A notify raised inside the update changes the actor's mesh.
    UMeshInstance* Replacement = nullptr;
    // -1 shows that the callback ran, since it would otherwise still be there at the check.
    s32 StatusAfterReplace = -1;
    // Runs inside Old's update. The request to MeshB swaps the actor's instance at once, but Old
    // is still on the call stack, so it is marked for deletion instead of being destroyed under
    // its own running method.
    UTestMeshInstance::OnUpdate = [&](UTestMeshInstance* Updating)
    {
        Replacement = MeshB->GetInstanceForActor(Actor);
        StatusAfterReplace = Updating->GetStatus();
    };
    const s32 DestroyedBefore = UTestMeshInstance::Destroyed;
    UTestMeshInstance::AliveAtEndOfUpdate = false;
    // Old is gone when this returns and must not be touched again. The checks after it read static
    // members and values saved by the callback.
    Old->UpdateAnimation(0, 0.05f);

    EXPECT_TRUE(UTestMeshInstance::AliveAtEndOfUpdate) << "alive until its update returns";
    EXPECT_EQ(StatusAfterReplace, ULodMeshInstance::STATUS_DeleteAfterUpdate);
    EXPECT_EQ(UTestMeshInstance::Destroyed, DestroyedBefore + 1) << "deleted when the update returned";
    ASSERT_NE(Replacement, nullptr);
    EXPECT_EQ(Actor->MeshInstance, Replacement);

    // An update with no replacement leaves the instance idle.
    UTestMeshInstance::OnUpdate = nullptr;
    Replacement->UpdateAnimation(0, 0.05f);
    // Status 0 means idle, so a later replacement could destroy this instance straight away.
    EXPECT_EQ(Replacement->GetStatus(), 0);
    EXPECT_EQ(Actor->MeshInstance, Replacement);
}

TEST_F(MeshInstances, TheBaseInstanceAnswersNeutrallyAndLodInstancesAskTheirMesh)
{
    UTestPlainMesh* Plain = Make<UTestPlainMesh>("Plain");
    // The mesh has a valid box, so the invalid one returned below shows that the base instance
    // does not pass the question on to its mesh.
    Plain->BoundingBox = FBox{{1, 1, 1, 0}, {2, 2, 2, 0}, 1};
    UMeshInstance* Base = Plain->GetInstanceForActor(nullptr);
    ASSERT_NE(Base, nullptr);
    EXPECT_EQ(Base->GetClass(), UMeshInstance::StaticClass());
    EXPECT_EQ(Base->GetMesh(), nullptr);
    EXPECT_EQ(Base->GetDrawBox(nullptr).IsValid, 0) << "no mesh to ask";
    FTraceHit Hit{};
    EXPECT_EQ(Base->CheckLine(Hit, nullptr, {}, {}, {}, 0, 0), 1);
    EXPECT_TRUE(Base->GetSequenceName(nullptr).IsNone());
    EXPECT_EQ(Base->GetMaterial(0, nullptr), nullptr);
    EXPECT_EQ(std::string(Base->GetNotifyText(nullptr, 0)), "");
    const FMatrix M = Base->GetMeshToWorldMatrix();
    for (s32 r = 0; r < 4; r++)
        for (s32 c = 0; c < 4; c++)
            EXPECT_EQ(M.M[r][c], r == c ? 1.0f : 0.0f);

    UTestLodMesh* Lod = Make<UTestLodMesh>("Lod");
    Lod->BoundingBox = FBox{{1, 1, 1, 0}, {3, 3, 3, 0}, 1};
    UMeshInstance* Instance = Lod->GetInstanceForActor(nullptr);
    // The LOD instance does keep its mesh, so the answer 3 comes from the mesh's box while the
    // instance's own box is still unset.
    EXPECT_EQ(Instance->GetCollisionBox(nullptr).Max.X, 3.0f);
    EXPECT_EQ(Instance->GetDrawBox(nullptr).IsValid, 1);
    EXPECT_EQ(static_cast<ULodMeshInstance*>(Instance)->BoundingBox.IsValid, 0)
        << "its own bounds start clear";
}

TEST_F(MeshInstances, SkeletalMaterialChoice)
{
    UTestSkeletalMesh* Mesh = Make<UTestSkeletalMesh>("Skel");
    // M values stand for the mesh's materials and O values for the actor's overrides, so a wrong
    // choice shows which list it came from.
    const uintptr_t M0 = 0x100, M1 = 0x200, M2 = 0x300, O0 = 0x1100, O1 = 0x1200;
    for (uintptr_t M : {M0, M1, M2})
        Mesh->Materials.AddItem(FakeMaterialAt(M));
    UMeshInstance* Instance = Mesh->GetInstanceForActor(nullptr);
    ASSERT_EQ(Instance->GetClass(), USkeletalMeshInstance::StaticClass());
    ATestActor* NullOverride = Spawn("NullOverride");
    NullOverride->MaterialOverrides.AddItem(nullptr);
    ATestActor* SecondOverride = Spawn("SecondOverride");
    SecondOverride->MaterialOverrides.AddItem(nullptr);
    SecondOverride->MaterialOverrides.AddItem(FakeMaterialAt(O1));
    ATestActor* FirstOverride = Spawn("FirstOverride");
    FirstOverride->MaterialOverrides.AddItem(FakeMaterialAt(O0));

    // The cases fix the order of choice: the actor's entry at that index, even a null one, then
    // the mesh's material, then the actor's first override, and last the mesh's first material. A
    // negative index skips the mesh's list altogether, so without an actor it gives null.
    struct FCase
    {
        s32 Index;
        AActor* Actor;
        uintptr_t Expected;
    } Cases[] = {
        {0, NullOverride, 0},    // the list's first entry stands for slot 0, even when null
        {1, SecondOverride, O1}, // the actor's own override
        {1, NullOverride, M1},   // no override for slot 1: the mesh's material
        {0, nullptr, M0},        //
        {0, FirstOverride, O0},  //
        {2, FirstOverride, M2},  // a mesh material beats the first override
        {5, FirstOverride, O0},  // past the mesh's list: the first override
        {5, nullptr, M0},        // past the list, no actor: the first material
        {-1, FirstOverride, O0}, // a negative index still takes the first override
        {-1, nullptr, 0},        //
    };
    for (const FCase& C : Cases)
        EXPECT_EQ(Instance->GetMaterial(C.Index, C.Actor), reinterpret_cast<UObject*>(C.Expected))
            << "index " << C.Index << " actor " << (C.Actor ? C.Actor->GetName() : "none");

    // With no actor and an empty list there is no first material to fall back on, so the answer
    // must be null and not a read past the end.
    Mesh->Materials.Empty();
    EXPECT_EQ(Instance->GetMaterial(3, nullptr), nullptr);
}

TEST_F(MeshInstances, SkeletalInstanceTakesTheActorsMeshBounds)
{
    UTestSkeletalMesh* Mesh = Make<UTestSkeletalMesh>("Skel");
    Mesh->BoundingBox = FBox{{-1, -1, -1, 0}, {1, 1, 4, 0}, 1};
    Mesh->BoundingSphere = FSphere{0, 0, 1, 5};
    ATestActor* Actor = Spawn("Actor");
    // Set before the instance is requested, because the bounds expected below are the ones of the
    // actor's mesh.
    Actor->Mesh = Mesh;
    auto* Instance = static_cast<USkeletalMeshInstance*>(Mesh->GetInstanceForActor(Actor));
    EXPECT_EQ(Instance->BoundingBox.Max.Z, 4.0f);
    EXPECT_EQ(Instance->BoundingSphere.W, 5.0f);
    EXPECT_EQ(Instance->AimSteerRate, 8.0f);
    EXPECT_EQ(Instance->AimRelaxRate, 8.0f);
}

TEST_F(MeshInstances, InstanceStateAndTheDefaultInstanceGoOnlyToNonPersistentArchives)
{
    UTestSkeletalMesh* Mesh = Make<UTestSkeletalMesh>("Skel");
    auto* Instance = static_cast<USkeletalMeshInstance*>(Mesh->GetInstanceForActor(nullptr));
    Instance->BoneRotations.AddItem(FQuat{0, 0, 0.5f, 1});
    Instance->PoseBytes.AddItem(7);
    Instance->Channels.Add();
    auto* Plain = Make<ULodMeshInstance>("Plain");

    // The true argument asks for a persistent archive. Equal sizes mean that the rotations, pose
    // bytes and channels added above contribute nothing there.
    EXPECT_EQ(SaveObjectBytes(Instance, true).Num(), SaveObjectBytes(Plain, true).Num());
    TArray<u8> Full = SaveObjectBytes(Instance, false);
    EXPECT_GT(Full.Num(), SaveObjectBytes(Plain, false).Num());

    auto* Loaded = Make<USkeletalMeshInstance>("Loaded");
    // Read back with the same non-persistent setting it was saved with, since that setting decides
    // which fields are in the bytes.
    EXPECT_EQ(LoadObjectBytes(Full, Loaded, false), 0u);
    ASSERT_EQ(Loaded->BoneRotations.Num(), 1);
    EXPECT_EQ(Loaded->BoneRotations[0].Z, 0.5f);
    EXPECT_EQ(Loaded->Channels.Num(), 1);
    ASSERT_EQ(Loaded->PoseBytes.Num(), 1);
    EXPECT_EQ(Loaded->PoseBytes[0], 7);

    // The mesh keeps its default instance reference out of package files.
    UTestLodMesh* Lod = Make<UTestLodMesh>("Lod");
    // Gives the mesh a default instance, so there is a real reference to leave out.
    Lod->GetInstanceForActor(nullptr);
    // The reference takes four bytes in a non-persistent archive and none in a persistent one,
    // which accounts for the whole difference in size.
    EXPECT_EQ(SaveObjectBytes(Lod, false).Num(), SaveObjectBytes(Lod, true).Num() + 4);
}

} // namespace
