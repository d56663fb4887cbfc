// Skeletal meshes: the saved form through a package, the load-time build
// (normals, the skin converter fed section by section, release of the source
// data), the link-list modes, the checks on indices read from the file, the
// aim-bone lookup and the bounds the mesh answers for an actor.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include <cmath>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace
{

// A chain with two aim bones, "B Spine2" at index 3 and "B Neck" at 4. The head and hand names are
// missing on purpose of the lookup tests, which need a name that is not found.
const std::vector<const char*> kBones = {"Root", "B Pelvis", "B Spine", "B Spine2", "B Neck"};

// Sets a launcher switch for a scope.
class FScopedSwitch
{
public:
    // The old value is read in the initializer list, before the body overwrites it. Scopes may
    // nest, as each one puts back what it found.
    FScopedSwitch(s32& InSwitch, s32 Value) : Switch(InSwitch), Saved(InSwitch) { Switch = Value; }
    ~FScopedSwitch() { Switch = Saved; }

private:
    s32& Switch;
    s32 Saved;
};

class SkeletalMeshes : public PackageTest
{
protected:
    void TearDown() override
    {
        // The tests point this global at archives on their own stack. A failed ASSERT leaves a
        // test early, before it resets the pointer, so it is cleared here as well.
        GLinkListArchive = nullptr;
        PackageTest::TearDown();
    }
    UTestSkeletalMesh* NewMesh(const char* Name)
    {
        return static_cast<UTestSkeletalMesh*>(UObject::CreateObject(
            UTestSkeletalMesh::StaticClass(), Scratch, N(Name), OF_Public, nullptr, GErrorDevice, 0));
    }
    UTestSkeletalMesh* TestMesh(const char* Name, const std::vector<const char*>& Bones = kBones)
    {
        UTestSkeletalMesh* Mesh = NewMesh(Name);
        BuildTestSkeleton(*Mesh, Bones);
        return Mesh;
    }
    // Serializes the object alone, without a package around it, so a test can compare sizes or
    // load the bytes into another mesh.
    static TArray<u8> Save(UObject* Object) { return SaveObjectBytes(Object); }
    // Loads Bytes into a fresh mesh with the test box (the box is not part of
    // the skeletal data); returns the reader's error word.
    u32 Load(TArray<u8>& Bytes, UTestSkeletalMesh*& Mesh)
    {
        Mesh = NewMesh(nullptr);
        Mesh->BoundingBox = FBox{{0, 0, 0, 0}, {2, 2, 2, 0}, 1};
        return LoadObjectBytes(Bytes, Mesh);
    }
    // A literal nullptr matches this overload exactly and so gets an unnamed mesh without flags,
    // while a string picks the named one.
    UTestSkeletalMesh* NewMesh(std::nullptr_t)
    {
        return static_cast<UTestSkeletalMesh*>(UObject::CreateObject(
            UTestSkeletalMesh::StaticClass(), Scratch, FName(NAME_None), 0, nullptr, GErrorDevice, 0));
    }
    // The arrays that are needed just to build the skin. They must be empty after a load whether
    // the build succeeded or the data was refused, and tests of both kinds call this.
    static void ExpectSourceFreed(const USkeletalMesh& Mesh)
    {
        EXPECT_EQ(Mesh.SkinPoints.Num(), 0);
        EXPECT_EQ(Mesh.PointNormals.Num(), 0);
        EXPECT_EQ(Mesh.LodWedges.Num(), 0);
        EXPECT_EQ(Mesh.LodFaces.Num(), 0);
        EXPECT_EQ(Mesh.LodIndices.Num(), 0);
        EXPECT_EQ(Mesh.InfluenceLists.Num(), 0);
        EXPECT_EQ(Mesh.InfluencePairs.Num(), 0);
    }
};

TEST_F(SkeletalMeshes, APackageRoundTripKeepsTheRuntimeData)
{
    // Put in place before the load, since building the skin calls the converter. The batch with 5
    // bones checked below comes from it.
    FScopedRecordingConverter Recorder;
    UTestSkeletalMesh* Mesh = TestMesh("M");
    // Makes sure the index list is not empty when saved, so that finding it empty after the load
    // means something.
    Mesh->LodIndices.AddItem(5);
    ASSERT_TRUE(Write(Scratch, {Mesh}, "Test.u"));
    auto* Loaded = static_cast<UTestSkeletalMesh*>(
        UObject::LoadObject(UTestSkeletalMesh::StaticClass(), nullptr, "Test.M", nullptr, 0));
    ASSERT_NE(Loaded, nullptr);
    // The load must yield a second object; if it returned the mesh in memory, the checks below
    // would prove nothing about the file.
    ASSERT_NE(Loaded, Mesh);

    ASSERT_EQ(Loaded->RefSkeleton.Num(), 5);
    EXPECT_EQ(std::string(*Loaded->RefSkeleton[3].Name), "B Spine2");
    EXPECT_EQ(Loaded->RefSkeleton[4].ParentIndex, 3);
    // The one child is bone 4, whose parent index was checked above to be 3.
    EXPECT_EQ(Loaded->RefSkeleton[3].NumChildren, 1);
    EXPECT_EQ(Loaded->RefSkeleton[2].Joint.Position.X, 20.0f);
    ASSERT_EQ(Loaded->BoneAliases.Num(), 1);
    EXPECT_EQ(std::string(*Loaded->BoneAliases[0]), "Alias");
    EXPECT_EQ(std::string(*Loaded->BoneAliasTargets[0]), "B Pelvis");
    EXPECT_EQ(Loaded->AliasCoords.Num(), 1);
    ASSERT_EQ(Loaded->BoundPoints.Num(), 2);
    EXPECT_EQ(Loaded->BoundPoints[0].Offset.Z, 3.0f);
    ASSERT_EQ(Loaded->BoundCapsules.Num(), 1);
    EXPECT_EQ(Loaded->BoundCapsules[0].Radius, 4.0f);
    EXPECT_EQ(Loaded->BoundCapsules[0].PartId, 5);
    ASSERT_EQ(Loaded->BoundSpheres.Num(), 1);
    EXPECT_EQ(Loaded->BoundSpheres[0].PartId, 7);
    ASSERT_EQ(Loaded->Sections.Num(), 1);
    EXPECT_EQ(Loaded->Sections[0].NumWedges, 4);
    EXPECT_EQ(Loaded->Sections[0].Values[0], 0x1234);
    ASSERT_EQ(Loaded->CellTable.Columns, 2);
    EXPECT_EQ(Loaded->CellTable.Cells[0][1].Values[2], 9u);
    EXPECT_EQ(std::string(*Loaded->CellTable.Text), "Label");
    EXPECT_EQ(Loaded->RawWord, 0xA1B2C3D4u);
    // Built at load, then the source geometry is gone.
    ASSERT_EQ(Loaded->SkinDataRefs.Num(), 1);
    ASSERT_EQ(Loaded->SkinDataRefs[0]->Num(), 1);
    EXPECT_EQ((*Loaded->SkinDataRefs[0])[0].BoneCount, 5);
    ExpectSourceFreed(*Loaded);
    // Package files carry no normals, section groups or inverse pose.
    EXPECT_EQ(Loaded->InverseRefPose.Num(), 0);
    // Missing aim bones keep bone 0, the root.
    EXPECT_EQ(Loaded->AimSpineBone, 3);
    EXPECT_EQ(Loaded->AimNeckBone, 4);
    EXPECT_EQ(Loaded->AimHeadBone, 0);
    EXPECT_EQ(Loaded->AimHandBone, 0);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(SkeletalMeshes, LoadingFeedsTheSkinConverterSectionBySection)
{
    UTestSkeletalMesh* Mesh = TestMesh("M");
    // Saved before the recorder exists, so the recorded calls belong to the load alone.
    TArray<u8> Bytes = Save(Mesh);
    FScopedRecordingConverter Recorder;
    UTestSkeletalMesh* Loaded = nullptr;
    ASSERT_EQ(Load(Bytes, Loaded), 0u);
    // The box from 0 to 2 on each axis has a half diagonal of sqrt(3), and the scale is three
    // times that, 5.19615. The same number follows the s in each SetPoint entry.
    EXPECT_FLOAT_EQ(Loaded->SkinScale, 3.0f * std::sqrt(3.0f));
    // Normals: face sums of (p0 - p1) x (p2 - p0), then s / sqrt(|s|^2 + 0.001).
    const std::vector<std::string> Expected = {
        "ResizePoints 4",
        "SetPoint 0 0,0,0 n0,0,-0.999875 s5.19615",
        "AddInfluence 0 65535 0",
        "NormalizeWeights 0",
        "SetPoint 2 1,1,0 n0,0,-0.999875 s5.19615",
        "AddInfluence 2 65535 1",
        "NormalizeWeights 2",
        "SetPoint 1 1,0,0 n0,0,-0.9995 s5.19615",
        "AddInfluence 1 30000 1",
        "AddInfluence 1 5000 2",
        "NormalizeWeights 1",
        "SetPoint 3 0,1,0 n0,0,-0.9995 s5.19615",
        "AddInfluence 3 32768 0",
        "AddInfluence 3 32767 2",
        "NormalizeWeights 3",
        "ReserveVertices 4",
        "AddVertex 0 0,0",
        "AddVertex 1 1,0",
        "AddVertex 2 1,1",
        "AddVertex 3 0,1",
        "ClearPoints",
        "AddTriangles 2 0 1 2 0 2 3", // wedges 1-4 of the section become 0-3
        "BuildBatches 5",
        "ClearVertices",
    };
    // Points 0 and 2 belong to both triangles, so their sum has length 2 and gives 2 / sqrt(4.001)
    // = 0.999875; points 1 and 3 belong to one and give 1 / sqrt(1.001) = 0.9995. The points come
    // grouped by influence list, those with one bone first. Each is normalized after its last
    // influence, which matters for point 1, whose weights add up to 35000 and not 65535.
    EXPECT_EQ(Recorder.Converter.Calls, Expected);
    ExpectSourceFreed(*Loaded);
    // The section's working count is back at 0 once the skin is built.
    EXPECT_EQ(Loaded->Sections[0].TempCount, 0);
}

TEST_F(SkeletalMeshes, LinkListModesMoveTheSkinDataThroughTheLinkListFile)
{
    FScopedRecordingConverter Recorder;
    UTestSkeletalMesh* Mesh = TestMesh("M");
    TArray<u8> Plain = Save(Mesh);
    TArray<u8> Reduced;
    {
        // The switch also changes what is saved, not just what is loaded, so it is held for this
        // one call.
        FScopedSwitch ReadMode(GUseLinkList, 1);
        Reduced = Save(Mesh);
    }
    // "-ul": the skin points and influences are not in the stream.
    TArray<u8> Absent;
    {
        // Writes the three arrays on their own to learn their exact size in bytes, counts
        // included. The reduced stream must be shorter by just that much.
        FObjectWriter Writer(Absent);
        Writer << Mesh->SkinPoints << Mesh->InfluenceLists << Mesh->InfluencePairs;
    }
    EXPECT_EQ(Reduced.Num(), Plain.Num() - Absent.Num());

    // "-ml": the built batches go to the link-list file.
    TArray<u8> LinkList;
    {
        FScopedSwitch WriteMode(GMakeLinkList, 1);
        FArrayWriter LinkWriter(LinkList);
        // Marks the archive as a writing one before the mesh code uses it through the global
        // pointer; the readers below set Loading for the same reason.
        LinkWriter.Saving = 1;
        GLinkListArchive = &LinkWriter;
        UTestSkeletalMesh* Built = nullptr;
        ASSERT_EQ(Load(Plain, Built), 0u);
        // Cleared before the writer goes out of scope, as the global would otherwise point at a
        // destroyed object.
        GLinkListArchive = nullptr;
    }
    // One byte for the section count, one for the batch count, then 16 bytes for the batch itself.
    EXPECT_EQ(LinkList.Num(), 1 + 1 + 16) << "one section with one batch";

    // "-ul": nothing is built; the batches come back from the file.
    Recorder.Converter.Calls.clear();
    // Held until the end of the test, so the damaged and the missing link list below are also
    // loaded in this mode.
    FScopedSwitch ReadMode(GUseLinkList, 1);
    FArrayReader LinkReader(LinkList);
    LinkReader.Loading = 1;
    GLinkListArchive = &LinkReader;
    UTestSkeletalMesh* Loaded = nullptr;
    ASSERT_EQ(Load(Reduced, Loaded), 0u);
    GLinkListArchive = nullptr;
    // With the batches read from the file there is no source geometry to convert, so the converter
    // must stay untouched.
    EXPECT_TRUE(Recorder.Converter.Calls.empty());
    ASSERT_EQ(Loaded->SkinDataRefs.Num(), 1);
    ASSERT_EQ(Loaded->SkinDataRefs[0]->Num(), 1);
    EXPECT_EQ((*Loaded->SkinDataRefs[0])[0].BoneCount, 5);
    EXPECT_EQ(Loaded->RefSkeleton.Num(), 5);
    EXPECT_EQ(Loaded->Sections.Num(), 1);

    // A batch naming a bone past the skeleton, or more bones than a batch
    // loads, is refused with every section.
    for (const auto& [At, Value] : {std::pair<s32, u8>{10, 5}, std::pair<s32, u8>{6, 6}})
    {
        // A fresh copy for each pass, so one damaged byte does not carry over to the next. Both
        // offsets lie inside the batch, which starts at byte 2. The value 5 is one past the last
        // bone index, 4, and the value 6 is one more than the 5 bones the batch had.
        TArray<u8> Broken = LinkList;
        Broken[At] = Value;
        FArrayReader BrokenReader(Broken);
        BrokenReader.Loading = 1;
        GLinkListArchive = &BrokenReader;
        UTestSkeletalMesh* Refused = nullptr;
        EXPECT_NE(Load(Reduced, Refused), 0u) << At;
        GLinkListArchive = nullptr;
        EXPECT_EQ(Refused->Sections.Num(), 0);
        EXPECT_EQ(Refused->SkinDataRefs.Num(), 0);
    }

    // Without the link-list file the batches are missing: no section is kept.
    UTestSkeletalMesh* Orphan = nullptr;
    // The global pointer is null here and the reduced stream holds no skin points to build from,
    // so the load reports an error. The skeleton does not depend on either and is kept.
    EXPECT_NE(Load(Reduced, Orphan), 0u);
    EXPECT_EQ(Orphan->Sections.Num(), 0);
    EXPECT_EQ(Orphan->RefSkeleton.Num(), 5);
}

TEST_F(SkeletalMeshes, IndicesFromTheFileAreCheckedBeforeUse)
{
    // Each case breaks one index in a sound mesh with 5 bones, 4 points, 5 wedges and 2 faces,
    // mostly by setting the first value out of range. The section owns wedges 1 to 4. A face
    // naming wedge 0 is therefore refused although that wedge exists, and a count of 5 starting at
    // 1 would run past the end. Wedge 0 is checked too, although no section uses it.
    struct FCase
    {
        const char* What;
        std::function<void(USkeletalMesh&)> Break;
        // False for the two cases that damage the parent links, where the skeleton itself is
        // dropped. In the others the bones stay and just the skin is lost.
        bool KeepsBones;
    } Cases[] = {
        {"parent not below the bone", [](USkeletalMesh& M) { M.RefSkeleton[2].ParentIndex = 2; }, false},
        {"negative parent", [](USkeletalMesh& M) { M.RefSkeleton[1].ParentIndex = -1; }, false},
        {"influence point past the points", [](USkeletalMesh& M) { M.InfluenceLists[0].PointIndices[1] = 4; },
         true},
        {"influence pairs past the pair list", [](USkeletalMesh& M) { M.InfluenceLists[1].FirstPair = 3; },
         true},
        {"negative first pair", [](USkeletalMesh& M) { M.InfluenceLists[0].FirstPair = -1; }, true},
        {"influence bone past the skeleton", [](USkeletalMesh& M) { M.InfluencePairs[3].Bone = 5; }, true},
        {"wedge point past the points", [](USkeletalMesh& M) { M.LodWedges[0].PointIndex = 4; }, true},
        {"face wedge past the wedges", [](USkeletalMesh& M) { M.LodFaces[0].Wedge1 = 5; }, true},
        {"face wedge outside its section", [](USkeletalMesh& M) { M.LodFaces[1].Wedge0 = 0; }, true},
        {"section faces past the faces", [](USkeletalMesh& M) { M.Sections[0].NumFaces = 3; }, true},
        {"section wedges past the wedges", [](USkeletalMesh& M) { M.Sections[0].NumWedges = 5; }, true},
    };
    for (const FCase& C : Cases)
    {
        UTestSkeletalMesh* Mesh = TestMesh("Broken");
        // The damage is done in memory and then saved, so the wrong index reaches the loader
        // through the bytes, as it would from a file.
        C.Break(*Mesh);
        TArray<u8> Bytes = Save(Mesh);
        FScopedRecordingConverter Recorder;
        UTestSkeletalMesh* Loaded = nullptr;
        EXPECT_NE(Load(Bytes, Loaded), 0u) << C.What;
        if (C.KeepsBones)
        {
            EXPECT_EQ(Loaded->RefSkeleton.Num(), 5) << C.What;
            EXPECT_EQ(Loaded->Sections.Num(), 0) << C.What << ": nothing to draw";
            // The checks have to come before the build: a bad index must not get as far as the
            // converter.
            EXPECT_TRUE(Recorder.Converter.Calls.empty()) << C.What;
        }
        else
            EXPECT_EQ(Loaded->RefSkeleton.Num(), 0) << C.What;
        // Without its skeleton every influence names a bone it lacks: no
        // skin is built either.
        EXPECT_EQ(Loaded->Sections.Num(), 0) << C.What;
        EXPECT_EQ(Loaded->SkinDataRefs.Num(), 0) << C.What;
        // The source arrays are released on the failure path as well.
        ExpectSourceFreed(*Loaded);
    }
}

TEST_F(SkeletalMeshes, BoundPrimitiveIndicesFromTheFileAreChecked)
{
    // The test mesh has two bound points, one capsule and one sphere, so 2 is the first point
    // index out of range and 5 the first bone index.
    struct FCase
    {
        const char* What;
        std::function<void(USkeletalMesh&)> Break;
    } Cases[] = {
        {"point bone past the skeleton", [](USkeletalMesh& M) { M.BoundPoints[1].Bone = 5; }},
        {"negative point bone", [](USkeletalMesh& M) { M.BoundPoints[0].Bone = -1; }},
        {"capsule point past the points", [](USkeletalMesh& M) { M.BoundCapsules[0].PointB = 2; }},
        {"negative capsule point", [](USkeletalMesh& M) { M.BoundCapsules[0].PointA = -1; }},
        {"sphere point past the points", [](USkeletalMesh& M) { M.BoundSpheres[0].Point = 2; }},
    };
    for (const FCase& C : Cases)
    {
        UTestSkeletalMesh* Mesh = TestMesh("BrokenBounds");
        C.Break(*Mesh);
        TArray<u8> Bytes = Save(Mesh);
        FScopedRecordingConverter Recorder;
        UTestSkeletalMesh* Loaded = nullptr;
        EXPECT_NE(Load(Bytes, Loaded), 0u) << C.What;
        // One wrong index drops all three lists, not just the primitive that holds it. The others
        // could not be kept on their own, as they share the point list.
        EXPECT_EQ(Loaded->BoundPoints.Num() + Loaded->BoundCapsules.Num() + Loaded->BoundSpheres.Num(), 0)
            << C.What << ": traces fall back to the cylinder";
        EXPECT_EQ(Loaded->RefSkeleton.Num(), 5) << C.What;
    }
    // The unbroken mesh takes the same way through saving and loading and gives no error, so the
    // refusals above are due to the broken index.
    UTestSkeletalMesh* Sound = TestMesh("SoundBounds");
    TArray<u8> Bytes = Save(Sound);
    FScopedRecordingConverter Recorder;
    UTestSkeletalMesh* Loaded = nullptr;
    EXPECT_EQ(Load(Bytes, Loaded), 0u);
    EXPECT_EQ(Loaded->BoundCapsules.Num(), 1);
}

TEST_F(SkeletalMeshes, AimBonesAreFoundByNameAndOnlyBelow256)
{
    UTestSkeletalMesh* Mesh = TestMesh("M");
    // Both start values differ from any index the lookup could give. The one that is found gets
    // overwritten and the one that is not keeps its value.
    Mesh->AimHeadBone = 42;
    Mesh->AimSpineBone = 17;
    // Called directly, without saving or loading, so the fields set above are still in place when
    // the lookup runs.
    Mesh->FinishLoad();
    EXPECT_EQ(Mesh->AimSpineBone, 3);
    EXPECT_EQ(Mesh->AimHeadBone, 42) << "no \"B Head\": unchanged";
    EXPECT_EQ(Mesh->AimNeckBone, 4);

    // Bones past 255 do not fit a byte: they leave their field alone.
    std::vector<const char*> Many(300, "Filler");
    Many[0] = "Root";
    Many[7] = "B R Hand";
    // Index 280 does not fit in 8 bits and would be cut to 24, a wrong bone. The field keeps its 9
    // instead, while the hand at index 7 is stored as usual.
    Many[280] = "B Head";
    UTestSkeletalMesh* Big = TestMesh("Big", Many);
    Big->AimHeadBone = 9;
    Big->FinishLoad();
    EXPECT_EQ(Big->AimHandBone, 7);
    EXPECT_EQ(Big->AimHeadBone, 9);

    // With no bones at all there is nothing to find, and the field keeps its value.
    UTestSkeletalMesh* Boneless = NewMesh("Boneless");
    Boneless->AimNeckBone = 5;
    Boneless->FinishLoad();
    EXPECT_EQ(Boneless->AimNeckBone, 5);
}

TEST_F(SkeletalMeshes, BoundsComeFromTheInstanceOrTheMesh)
{
    UTestSkeletalMesh* Mesh = TestMesh("M");
    // The mesh's radius of 2 and the instance's 20, like the box limits of 2 and 10, are chosen to
    // differ, so each result names its source.
    Mesh->BoundingSphere = FSphere{1, 1, 1, 2};
    auto* Actor = static_cast<ATestActor*>(
        UObject::CreateObject(ATestActor::StaticClass(), Scratch, N("Actor"), 0, nullptr, GErrorDevice, 0));
    Actor->Mesh = Mesh;
    Actor->DrawScale = 1.0f; // with the actor at the origin, the mesh-to-world matrix is the identity
    Actor->DrawScale3D = {1, 1, 1, 0};
    auto* Instance = static_cast<USkeletalMeshInstance*>(Mesh->GetInstanceForActor(Actor));
    Instance->BoundingBox = FBox{{-5, -5, -5, 0}, {10, 10, 10, 0}, 1};
    Instance->BoundingSphere = FSphere{0, 0, 0, 20};

    EXPECT_EQ(Mesh->GetDrawBox(Actor).Max.X, 10.0f) << "a valid instance box";
    EXPECT_EQ(Mesh->GetDrawBox(nullptr).Max.X, 2.0f) << "no actor: the mesh's box";
    // The draw box above came from the instance without any flag. The sphere and the collision box
    // need LF_AnimatedBounds before they do the same.
    EXPECT_EQ(Mesh->GetDrawSphere(Actor).W, 2.0f) << "bounds not animated: the mesh's sphere";
    EXPECT_EQ(Mesh->GetCollisionBox(Actor).Max.X, 2.0f);
    Actor->ListFlags |= LF_AnimatedBounds;
    EXPECT_EQ(Mesh->GetDrawSphere(Actor).W, 20.0f);
    EXPECT_EQ(Mesh->GetCollisionBox(Actor).Max.X, 10.0f) << "carried by the identity frame";
    // The box's valid mark covers the sphere too: once it is cleared, both answers come from the
    // mesh although the flag is still set.
    Instance->BoundingBox.IsValid = 0;
    EXPECT_EQ(Mesh->GetDrawSphere(Actor).W, 2.0f);
    EXPECT_EQ(Mesh->GetDrawBox(Actor).Max.X, 2.0f);
}

} // namespace
