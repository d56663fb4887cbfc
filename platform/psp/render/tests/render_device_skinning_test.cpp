// Skinned sections on the console: the render device installs the skin
// converter's factory, so a skeletal mesh's section is converted into
// recorded batches; the render interface's skinned draw loads each batch's
// bone matrices into the GE registers and calls its list; a skeletal
// instance's Draw puts its lit, skinned sections into the frame, and the
// actor drawing puts a pawn's mesh there while applicator 6 is selected even
// when its controller hides it.
#include "core/base/launcher_services.h"
#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/tests/support/object_fixture.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/light_render_record.h"
#include "engine/render/material.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_device.h"
#include "platform/psp/render/skin_converter.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include <cstring>

namespace
{
using namespace host::ge;
using Lists = PSPRenderOfflineDisplayList;

// A controller that hides its pawn's mesh.
class AMeshHidingController : public ATestPlayerController
{
    DECLARE_CLASS(AMeshHidingController, ATestPlayerController, 0, Core)
public:
    AMeshHidingController() {}
    // Returning 0 is the answer that keeps the pawn's mesh out of the frame in the last test,
    // until applicator 6 is selected.
    s32 ControllerQuery() override { return 0; }
};

// Each test starts with no skin converter and no factory, an empty recording singleton and an open
// frame list. The converter pointer and the factory are globals, so SetUp saves both and TearDown
// puts them back; otherwise one test's converter would serve the next one.
class SkinnedDrawing : public TRenderInterfaceFixture<ObjectSystemTest>
{
protected:
    void SetUp() override
    {
        TRenderInterfaceFixture<ObjectSystemTest>::SetUp();
        SavedConverter = GPSPSkinConverter;
        SavedFactory = GCreateSkinConverter;
        // Cleared so that a test can tell who made the converter or installed the factory: a
        // pointer that is set later was set by the code under test.
        GPSPSkinConverter = nullptr;
        GCreateSkinConverter = nullptr;
        Lists::CreateForRecording();
        // Each element spells out its own place: bone 3, row 2, column 1 holds 321. A wrong bone
        // or a swapped row and column therefore changes the words that reach the registers.
        for (s32 Bone = 0; Bone < 4; ++Bone)
            for (s32 Row = 0; Row < 4; ++Row)
                for (s32 Column = 0; Column < 4; ++Column)
                    Matrices[Bone].M[Row][Column] = float(Bone * 100 + Row * 10 + Column);
    }
    void TearDown() override
    {
        // Only a converter made during the test is deleted; the saved one belongs to whoever made
        // it. This has to come before the pointer is restored, since afterwards nothing would
        // refer to the test's converter.
        if (GPSPSkinConverter && GPSPSkinConverter != SavedConverter) delete GPSPSkinConverter;
        GPSPSkinConverter = SavedConverter;
        GCreateSkinConverter = SavedFactory;
        Lists::DestroySingleton();
        TRenderInterfaceFixture<ObjectSystemTest>::TearDown();
    }
    // Recording opens a list of its own: it runs between two frame lists.
    template <class F> void OutsideTheFrame(F&& Record)
    {
        // The frame's list is closed first and a new one opened afterwards, so the two kinds of
        // list are never open together. Mark comes last, so that what Since() returns starts after
        // the recording and the restart.
        PSPDisplayListManager::Finish();
        Record();
        PSPDisplayListManager::Start();
        Mark();
    }
    // The test skeleton's section converted by the console's converter.
    USkeletalMesh* ConvertedMesh()
    {
        // SetUp left the factory null, so it has to be set before BuildSection asks for a
        // converter.
        GCreateSkinConverter = &PSPSkinConverter::Create;
        USkeletalMesh* Mesh = static_cast<USkeletalMesh*>(
            UObject::CreateObject(UTestSkeletalMesh::StaticClass(),
                                  UObject::FindOrCreatePackage(nullptr, FName::FromText("SkinTests", 1)),
                                  FName::FromText("Mesh", 1), 0, nullptr, GErrorDevice, 0));
        BuildTestSkeleton(*Mesh, {"Root", "B Pelvis", "B Spine"});
        // Each skin point gets one normal, all along +Z, so the two arrays have the same length.
        for (s32 Point = 0; Point < Mesh->SkinPoints.Num(); ++Point)
            Mesh->PointNormals.AddItem(FVector{0, 0, 1, 0});
        Mesh->SkinScale = 2.0f;
        OutsideTheFrame([Mesh] { Mesh->BuildSection(Mesh->Sections[0], 0); });
        return Mesh;
    }

    FMatrix Matrices[4] = {};
    FSkinConverter* SavedConverter = nullptr;
    FSkinConverter* (*SavedFactory)() = nullptr;
};

TEST_F(SkinnedDrawing, EachBatchLoadsItsBonesIntoTheRegistersAndCallsItsList)
{
    // Two recorded lists to call.
    Lists* L = Lists::GetSingleton();
    // These are byte offsets from GPSPOfflineBlockBase, the same form in which a batch stores its
    // list.
    s32 First = 0, Second = 0;
    OutsideTheFrame(
        [&]
        {
            First = s32(L->BeginList());
            L->EndList();
            Second = s32(L->BeginList());
            L->EndList();
        });

    TArray<FSkinBatch> Batches;
    FSkinBatch Two;
    Two.ListOffset = First;
    Two.BoneCount = 2;
    // The position in Bones is the register and the value is the mesh's bone: register 0 takes
    // matrix 3 and register 1 takes matrix 1. Numbers out of order show that the position, not the
    // bone number, picks the register.
    Two.Bones[0] = 3;
    Two.Bones[1] = 1;
    FSkinBatch One;
    One.ListOffset = Second;
    One.BoneCount = 1;
    One.Bones[0] = 2;
    Batches.AddItem(Two);
    Batches.AddItem(One);

    host::GeRecorder Recorder;
    RI->DrawSkinnedPrimitive(&Batches, Matrices);
    EXPECT_NE(GPSPSkinConverter, nullptr) << "the converter is made on first use";

    std::vector<Decoded> Loads;
    // The draw also emits state of its own. Keeping three opcodes drops that state but preserves
    // the order of loads and calls, which is what matters: a call made before its loads would draw
    // with the previous batch's bones.
    for (const Decoded& C : Since())
        if (C.Op == BOFS || C.Op == BONE || C.Op == CALL) Loads.push_back(C);
    std::vector<u32> Expected;
    // BOFS counts in matrix words and a bone matrix has 12 of them (4 rows of 3), so register 1
    // starts at word 12.
    auto Register = [&](u32 Index, const FMatrix& M)
    {
        Expected.push_back(Word(BOFS, Index * 12));
        for (u32 W : MatrixRowWords(M))
            Expected.push_back(Word(BONE, W));
    };
    // A GE command has 24 bits of argument, so the expected address is cut to its low 24 bits.
    auto Call = [&](s32 Offset)
    { Expected.push_back(Word(CALL, host::GeAddress(GPSPOfflineBlockBase + Offset) & 0xFFFFFF)); };
    Register(0, Matrices[3]);
    Register(1, Matrices[1]);
    Call(First);
    // The second batch has one bone, so it reloads register 0 alone; a second BOFS here would make
    // the sequences differ in length.
    Register(0, Matrices[2]);
    Call(Second);
    std::vector<u32> Words;
    for (const Decoded& C : Loads)
        Words.push_back(Word(C.Op, C.Argument));
    EXPECT_EQ(Words, Expected);

    // Each matrix load reserves 56 bytes and each call 8, after the draw's own state.
    std::vector<u32> Tail;
    // The last five reservations are two matrices and a call for the first batch, then one matrix
    // and a call for the second.
    for (size_t I = Recorder.Reservations.size() - 5; I < Recorder.Reservations.size(); ++I)
        Tail.push_back(Recorder.Reservations[I].Bytes);
    EXPECT_EQ(Tail, (std::vector<u32>{56, 56, 8, 56, 8}));
}

TEST_F(SkinnedDrawing, TheRenderDeviceInstallsTheConverterFactory)
{
    UPSPRenderDevice* Device = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("SkinTests", 1)),
                                    FName::FromText("Device", 1)) UPSPRenderDevice;
    // The fixture cleared the factory, so a factory found after Init was installed by Init. The
    // cast below then shows that it makes the console's converter and not some other one.
    ASSERT_EQ(Device->Init(), 1);
    ASSERT_NE(GCreateSkinConverter, nullptr);
    EXPECT_NE(dynamic_cast<PSPSkinConverter*>(GetSkinConverter()), nullptr);
    Device->Exit(nullptr);
}

TEST_F(SkinnedDrawing, AMeshSectionIsConvertedIntoBatchesThatDraw)
{
    USkeletalMesh* Mesh = ConvertedMesh();
    // Bones 0, 1 and 2 fit one batch; point 1 keeps bone 1 alone (30000 and
    // 5000) at weight 128, point 3 both of its influences.
    ASSERT_EQ(Mesh->SkinDataRefs.Num(), 1);
    const TArray<FSkinBatch>& Batches = *Mesh->SkinDataRefs[0];
    ASSERT_EQ(Batches.Num(), 1);
    EXPECT_EQ(Batches[0].BoneCount, 3);
    // Registers and bones have the same numbers in this batch, so weight byte 0 belongs to bone 0,
    // byte 1 to bone 1 and byte 2 to bone 2.
    EXPECT_EQ(std::vector<u8>(Batches[0].Bones, Batches[0].Bones + 3), (std::vector<u8>{0, 1, 2}));
    const std::vector<Decoded> List =
        DecodeList(host::GeAddress(GPSPOfflineBlockBase + Batches[0].ListOffset)).Commands;
    ASSERT_FALSE(Only(List, PRIM).empty());
    // PRIM holds the primitive type from bit 16 up and the vertex count below it: one strip of 4
    // vertices, which is two triangles.
    EXPECT_EQ(Only(List, PRIM)[0].Argument, u32(GU_TRIANGLE_STRIP) << 16 | 4);
    Lists* L = Lists::GetSingleton();
    // The last vertex fixup belongs to this section because nothing else has been recorded since;
    // another recording before this line would move it.
    const u8* Block = L->IndexAndVertexBase + L->VertexFixups.Last().VertexReference;
    const s32 Stride = PSPSkinConverter::LayoutFor(3).Stride;
    // The strip is wedges 1, 2, 0, 3 of the section.
    EXPECT_EQ(std::vector<u8>(Block, Block + 3), (std::vector<u8>{0, 128, 0}));
    // The fourth strip vertex lies three strides on. Its two influences are stored as 64 and 63,
    // which add up to 127 and not 128.
    EXPECT_EQ(std::vector<u8>(Block + 3 * Stride, Block + 3 * Stride + 3), (std::vector<u8>{64, 0, 63}));

    RI->DrawSkinnedPrimitive(Mesh->SkinDataRefs[0], Matrices);
    // Both counts read from the same mark, the one set at the end of ConvertedMesh, so the
    // section's recording is not counted.
    EXPECT_EQ(Only(Since(), BOFS).size(), 3u);
    EXPECT_EQ(Only(Since(), CALL).size(), 1u);
}

TEST_F(SkinnedDrawing, ASkeletalActorAppearsLitAndSkinnedInTheFrame)
{
    USkeletalMesh* Mesh = ConvertedMesh();
    UObject* Package = Mesh->GetOuter();
    UBicolorMaterial* Lit = new (Package, FName::FromText("Lit", 1)) UBicolorMaterial;
    Lit->BicolorFlags = BCF_Lit;
    Mesh->Materials.AddItem(Lit);

    ATestActor* Actor = new (Package, FName::FromText("Actor", 1)) ATestActor;
    Actor->Mesh = Mesh;
    Actor->DrawScale = 1.0f;
    Actor->DrawScale3D = FVector{1, 1, 1, 0};
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Actor));
    ASSERT_NE(Instance, nullptr);
    Instance->EvaluatedFrame = GFrameCounter; // this frame's pose is in place
    // One matrix for each of the three bones, because the batch looks up matrices 0, 1 and 2.
    for (s32 Bone = 0; Bone < 3; ++Bone)
        Instance->SkinningMatrices.AddItem(GMathConstants.IdentityCoords);

    FTestLevelBuilder Builder(Package, "SD");
    FLightRenderRecord Light(Builder.AddActor("Lamp"));
    Light.Kind = LRK_Directional;
    Light.HardwareDirection = FVector{0, 0, -1, 0};
    Light.ColourBytes = FColor{0x80, 0x80, 0x80, 0xFF};
    // A light list of one node; the null link ends it.
    const FLightNode Node{&Light, nullptr};
    FMeshDrawItem Item;
    Item.Actor = Actor;
    FMeshRenderContext Context;
    Context.RI = RI.get();

    Mark();
    Instance->Draw(Item, nullptr, &Context, &Node, 0);
    const std::vector<Decoded> Frame = Since();
    std::vector<uint8_t> Key;
    // These four opcodes are enough to show the order: the light goes on before the batch is
    // called and off after it, so it does not leak into the next draw.
    for (const Decoded& C : Frame)
        if (C.Op == LTE0 || C.Op == BOFS || C.Op == CALL || C.Op == WORLDN) Key.push_back(C.Op);
    EXPECT_EQ(Key, (std::vector<uint8_t>{WORLDN, LTE0, BOFS, BOFS, BOFS, CALL, LTE0}))
        << "the world matrix, light 0 on, three bone registers and the batch, light 0 off";
    const std::vector<Decoded> Light0 = Only(Frame, LTE0);
    EXPECT_EQ(Light0.front().Argument, 1u);
    EXPECT_EQ(Light0.back().Argument, 0u);
    // LTE switches lighting as a whole, while LTE0 switches light 0 alone; a lit section needs
    // both.
    const std::vector<Decoded> Lighting = Only(Frame, LTE);
    ASSERT_FALSE(Lighting.empty());
    EXPECT_EQ(Lighting.front().Argument, 1u) << "the section is drawn lit";
}

TEST_F(SkinnedDrawing, ApplicatorSixPutsAPawnsHiddenMeshIntoTheFrame)
{
    USkeletalMesh* Mesh = ConvertedMesh();
    Mesh->Materials.AddItem(new (Mesh->GetOuter(), FName::FromText("Plain", 1)) UBicolorMaterial);
    FTestLevelBuilder Builder(Mesh->GetOuter(), "AS");
    ATestPawn* Pawn = Builder.AddActor<ATestPawn>("Pawn");
    Pawn->KindFlags |= KF_PlayerKind;
    Pawn->Controller = Builder.AddActor<AMeshHidingController>("Controller");
    Pawn->DrawType = DT_Mesh;
    Pawn->Mesh = Mesh;
    Pawn->DrawScale = 1.0f;
    Pawn->DrawScale3D = FVector{1, 1, 1, 0};
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Pawn));
    ASSERT_NE(Instance, nullptr);
    Instance->EvaluatedFrame = GFrameCounter;
    for (s32 Bone = 0; Bone < 3; ++Bone)
        Instance->SkinningMatrices.AddItem(GMathConstants.IdentityCoords);
    // Static, so that the hook's lambda can name it without a capture.
    static FMeshRenderContext Context;
    Context.RI = RI.get();
    GActorDrawHooks.MeshContext = [](FLevelRenderView*) -> const FMeshRenderContext* { return &Context; };
    FActorRenderRecord Record(Pawn);
    Record.Update(1);

    Mark();
    // The control case: the same record is drawn before the applicator is selected, so the second
    // draw differs from it in the applicator alone.
    RenderActorAndAttachments(&Record, nullptr, 0, nullptr);
    EXPECT_TRUE(Only(Since(), CALL).empty()) << "the controller hides the mesh";

    RI->SelectMaterialApplicator(6);
    // Marked again so that the counts below cover the second draw alone.
    Mark();
    RenderActorAndAttachments(&Record, nullptr, 0, nullptr);
    EXPECT_EQ(Only(Since(), CALL).size(), 1u) << "the skinned batch is drawn";
    EXPECT_EQ(Only(Since(), WORLDN).size(), 1u);
    // The hooks are global and this one hands out the fixture's render interface. No ASSERT stands
    // between setting the hook and this line, so a failed check cannot skip the reset.
    GActorDrawHooks = DefaultActorDrawHooks();
}
} // namespace
