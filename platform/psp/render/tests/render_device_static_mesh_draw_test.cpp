// Static-mesh actors on the console: the world matrix (rebuilt when the
// actor's matrix is dirty, carrying the view in a fixed-sky view), lit or
// unlit, fading, culling, stencil and depth-override state set and put back,
// the whole-mesh list or the section walk with skins, deferred blending
// sections, the level's default texture and the null-skin rule; the engine's
// actor drawing reaches it through the installed draw.
#include "core/memory/allocator.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/render_lists.h"
#include "engine/render/render_view.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/texture.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"
#include "platform/psp/render/render_backend.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include <functional>
#include <memory>
#include <string>

namespace
{
using namespace host::ge;

// Offsets of the recorded lists in the test block: three sections, the
// whole mesh and an instance's own list.
constexpr u32 kSectionList[3] = {0x40, 0x48, 0x50};
constexpr u32 kWholeMeshList = 0x60;
constexpr u32 kInstanceList = 0x70;

class StaticMeshDrawing : public TRenderInterfaceFixture<ObjectSystemTest>
{
protected:
    void SetUp() override
    {
        TRenderInterfaceFixture<ObjectSystemTest>::SetUp();
        Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("StaticDrawTests", 1));
        Builder = std::make_unique<FTestLevelBuilder>(Package, "SMD");

        // Every recorded list returns at once; the frame's calls show which ran.
        Block = static_cast<u32*>(GAllocator->Malloc(256, "Block"));
        for (s32 Word = 0; Word < 64; ++Word)
            Block[Word] = host::ge::Word(RET, 0);
        SavedBase = GPSPOfflineBlockBase;
        GPSPOfflineBlockBase = reinterpret_cast<u8*>(Block);

        Controller = Builder->AddActor<ATestPlayerController>("Controller", 3);
        Controller->ViewRenderMode = RENDER_MODE_NORMAL;
        Viewport = new (Package, FName::FromText("Viewport", 1)) UTestViewport;
        Viewport->Actor = Controller;
        Viewport->LockTime = 2.5f;
        View = std::make_unique<FLevelRenderView>(Viewport);

        Mesh = new (Package, FName::FromText("Mesh", 1)) UStaticMesh;
        Mesh->PositionScale = 1.0f;
        MeshRecord.ListOffset = kWholeMeshList;
        MeshRecord.m_MeshDisplayList = 1;
        Mesh->m_displayList = &MeshRecord;
        Actor = Builder->AddActor("Actor", 3);
        Actor->DrawType = DT_StaticMesh;
        Actor->StaticMesh = Mesh;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = FVector{1, 1, 1, 0};
        Actor->Brightness = 1.0f;
        Record = std::make_unique<FActorRenderRecord>(Actor);
        Record->StaticMeshToWorld = GIdentityMatrix;
    }
    void TearDown() override
    {
        Mesh->m_displayList = nullptr; // the fixture's, not the mesh's
        Mesh->Sections.Array.Empty();
        GPSPOfflineBlockBase = SavedBase;
        GAllocator->Free(Block);
        Record.reset();
        View.reset();
        Builder.reset();
        TRenderInterfaceFixture<ObjectSystemTest>::TearDown();
    }
    UTexture* Texture(u32 Flags = 0)
    {
        UTexture* T = new (Package, FName::FromText(("T" + std::to_string(Made++)).c_str(), 1)) UTexture;
        T->KindFlags = MK_Texture | MK_Bitmap;
        T->TextureFlags = Flags;
        return T;
    }
    UTexture* Blended() { return Texture(TF_Alpha); }
    template <class T> T* Make(u32 Kind)
    {
        T* Object = new (Package, FName::FromText(("M" + std::to_string(Made++)).c_str(), 1)) T;
        Object->KindFlags = Kind;
        return Object;
    }
    // A shader over a texture whose shine layer is an environment map added
    // over it (blend mode 4); OutputBlending 2 makes the shader blended.
    UShader* ShinyShader(u8 OutputBlending = 0)
    {
        UTexEnvMap* Env = Make<UTexEnvMap>(MK_Modifier | MK_TexModifier);
        Env->Material = Texture();
        Env->TexCoordSource = UTexModifier::kKeepSource;
        UFinalBlend* Blend = Make<UFinalBlend>(MK_Modifier | MK_FinalBlend);
        Blend->Material = Env;
        Blend->BlendMode = 4;
        Blend->DepthTest = 1;
        UShader* Shader = Make<UShader>(MK_Shader);
        Shader->Diffuse = Texture();
        Shader->Layer3 = Blend;
        Shader->OutputBlending = OutputBlending;
        return Shader;
    }
    // Section i with one triangle, its list at kSectionList[i] and Material.
    void AddSection(UMaterial* Material, u16 Triangles = 1)
    {
        const s32 Index = Mesh->Sections.Array.Num();
        SectionLists[Index].ListOffset = kSectionList[Index];
        FStaticMeshSection Section;
        Section.Material = Material;
        Section.NumTriangles = Triangles;
        Section.DisplayList = Triangles ? &SectionLists[Index] : nullptr;
        Mesh->Sections.Array.AddItem(Section);
    }
    void Draw() { RI->DrawStaticMeshActor(Record.get(), View.get(), nullptr, Mesh); }
    // The recorded lists the frame called since the mark, by block offset.
    std::vector<u32> Calls() const
    {
        std::vector<u32> Out;
        const u32 Base = host::GeAddress(Block) & 0xFFFFFF;
        for (const Decoded& C : Only(Since(), CALL))
            Out.push_back(C.Argument - Base);
        return Out;
    }
    // The arguments of one command number since the mark.
    std::vector<u32> Arguments(uint8_t Op) const
    {
        std::vector<u32> Out;
        for (const Decoded& C : Only(Since(), Op))
            Out.push_back(C.Argument);
        return Out;
    }
    // The material ambient colours sent alone (a material colour sends its
    // ambient with diffuse and specular).
    std::vector<u32> AmbientColors() const
    {
        const std::vector<Decoded> C = Since();
        std::vector<u32> Out;
        for (size_t i = 0; i + 1 < C.size(); ++i)
            if (C[i].Op == AMC && C[i + 1].Op == AMA && (i + 2 == C.size() || C[i + 2].Op != DMC))
                Out.push_back(C[i + 1].Argument << 24 | C[i].Argument);
        return Out;
    }

    UObject* Package = nullptr;
    std::unique_ptr<FTestLevelBuilder> Builder;
    u32* Block = nullptr;
    u8* SavedBase = nullptr;
    ATestPlayerController* Controller = nullptr;
    UTestViewport* Viewport = nullptr;
    std::unique_ptr<FLevelRenderView> View;
    UStaticMesh* Mesh = nullptr;
    PSPMeshDisplayList MeshRecord;
    PSPSectionDisplayList SectionLists[3];
    AActor* Actor = nullptr;
    std::unique_ptr<FActorRenderRecord> Record;
    int Made = 0;
};

TEST_F(StaticMeshDrawing, AFadingUnlitActorDrawsAtItsOpacityAndLeavesOpaqueBlack)
{
    AddSection(Texture());
    Actor->AttachFlags |= AF_Unlit | AF_Fading;
    Actor->Opacity = 0.5f;
    Draw();
    EXPECT_EQ(AmbientColors(), (std::vector<u32>{0x7FFFFFFF, 0xFF000000})) << "during the draw, then after";
    EXPECT_EQ(Arguments(LTE), (std::vector<u32>{0}));
    EXPECT_EQ(RI->LightingEnabled, 0);
    EXPECT_EQ(RI->LightingParam, 1u);
    EXPECT_EQ(Calls(), (std::vector<u32>{kSectionList[0]}));
    EXPECT_EQ(Arguments(ABE), (std::vector<u32>{1})) << "the fading section blends";
    EXPECT_EQ(RI->CurrentActor, Actor);
    EXPECT_EQ(RI->CurrentStaticMesh, Mesh);
    EXPECT_EQ(RI->CurrentRecord, Record.get());
    EXPECT_EQ(RI->CurrentViewTime, 2.5f);

    // Unlit without fading: opaque white, nothing put back.
    Actor->AttachFlags &= ~u32(AF_Fading);
    Mark();
    Draw();
    EXPECT_EQ(AmbientColors(), (std::vector<u32>{0xFFFFFFFF}));
}

TEST_F(StaticMeshDrawing, CullingStencilAndDepthOverrideAreSetAndPutBack)
{
    AddSection(Texture());
    Actor->AttachFlags |= AF_Unlit;
    const struct
    {
        u32 AttachFlags;
        u32 ListFlags;
        std::vector<u32> Culling; // BCE arguments
        std::vector<u32> Stencil; // STE arguments
        size_t Projections;       // the depth override switched off and on
    } Cases[] = {
        {0, 0, {1, 0}, {}, 0},
        {AF_TwoSided, 0, {}, {}, 0},
        {AF_NoStencil, 0, {1, 0}, {0, 1}, 0},
        {AF_TwoSided, LF_DepthOverrideExempt, {}, {}, 2},
    };
    for (const auto& Case : Cases)
    {
        Actor->AttachFlags = AF_Unlit | Case.AttachFlags;
        Actor->ListFlags = Case.ListFlags;
        Mark();
        Draw();
        EXPECT_EQ(Arguments(BCE), Case.Culling) << Case.AttachFlags;
        EXPECT_EQ(Arguments(FFACE), Case.Culling.empty() ? std::vector<u32>{} : std::vector<u32>{0})
            << "counter-clockwise front faces";
        EXPECT_EQ(Arguments(STE), Case.Stencil) << Case.AttachFlags;
        EXPECT_EQ(Only(Since(), PROJN).size(), Case.Projections) << Case.ListFlags;
        EXPECT_EQ(RI->Transform.DepthOverride, 1);
        EXPECT_EQ(Calls().size(), 1u);
    }
}

TEST_F(StaticMeshDrawing, ADirtyMatrixIsRebuiltWithThePositionScaleOnce)
{
    AddSection(Texture());
    Actor->AttachFlags |= AF_Unlit;
    Actor->MotionFlags |= MF_MatrixDirty;
    Actor->DrawScale = 2.0f;
    Mesh->PositionScale = 4.0f;
    Actor->Location = FVector{16, 32, 64, 0};
    Actor->PivotOffset = FVector{1, 2, 4, 0};
    Actor->DrawScale3D = FVector{1, 2, 0.5f, 0};
    Actor->Rotation = FRotator{0, 16384, 0};
    const FMatrix Expected = FMatrix::FromLocationRotationScale(Actor->Rotation, Actor->DrawScale3D,
                                                                Actor->Location, Actor->PivotOffset, 8.0f);
    Draw();
    EXPECT_EQ(std::memcmp(&Record->StaticMeshToWorld, &Expected, sizeof(FMatrix)), 0);
    EXPECT_EQ(Arguments(WORLDD), MatrixRowWords(Expected));
    EXPECT_EQ(Actor->DrawScale, 2.0f) << "the draw scale is unchanged";
    EXPECT_FALSE(Actor->MotionFlags & MF_MatrixDirty);

    // Later draws reuse the record's matrix.
    Actor->Location = FVector{0, 0, 0, 0};
    Mark();
    Draw();
    EXPECT_EQ(std::memcmp(&Record->StaticMeshToWorld, &Expected, sizeof(FMatrix)), 0);
    EXPECT_EQ(Arguments(WORLDD), MatrixRowWords(Expected));
}

TEST_F(StaticMeshDrawing, AFixedSkyViewCarriesTheViewMatrixInTheWorldMatrix)
{
    AddSection(Texture());
    Actor->AttachFlags |= AF_Unlit;
    Record->StaticMeshToWorld = FMatrix::MakeTranslation(FVector{10, 20, 30, 0});
    View->WorldToCamera = FMatrix::MakeTranslation(FVector{1, 2, 3, 0});
    const FMatrix Carried = FMatrix::Multiply(Record->StaticMeshToWorld, View->WorldToCamera);
    const struct
    {
        u32 ViewFlags;
        u32 InfoFlags;
        bool bCarried;
    } Cases[] = {{RVF_SkyView, LIF_RotatingSky, true}, {RVF_SkyView, 0, false}, {0, LIF_RotatingSky, false}};
    for (const auto& Case : Cases)
    {
        View->ViewFlags = Case.ViewFlags;
        Builder->Info->ModeFlags = (Builder->Info->ModeFlags & ~u32(LIF_RotatingSky)) | Case.InfoFlags;
        Mark();
        Draw();
        EXPECT_EQ(Arguments(WORLDD), MatrixRowWords(Case.bCarried ? Carried : Record->StaticMeshToWorld))
            << Case.ViewFlags << " " << Case.InfoFlags;
    }
}

TEST_F(StaticMeshDrawing, SectionsThatNeedBlendingAreDrawnAfterTheOthersInTheirOrder)
{
    AddSection(Blended());
    AddSection(Texture());
    AddSection(Blended());
    Actor->AttachFlags |= AF_Unlit;
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kSectionList[1], kSectionList[0], kSectionList[2]}));

    // Skins stand in for the first sections' materials; a section without
    // triangles is passed over.
    Actor->MaterialOverrides.AddItem(Texture());
    Actor->MaterialOverrides.AddItem(Blended());
    Mesh->Sections.Array[2].NumTriangles = 0;
    Mark();
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kSectionList[0], kSectionList[1]}));
    EXPECT_EQ(RI->DeferredSections.Num(), 1);
}

TEST_F(StaticMeshDrawing, ANullSkinEndsTheWalkDeferredSectionsIncluded)
{
    AddSection(Texture());
    AddSection(Texture());
    AddSection(Texture());
    Actor->AttachFlags |= AF_Unlit;
    Actor->MaterialOverrides.AddItem(Blended()); // deferred
    Actor->MaterialOverrides.AddItem(nullptr);
    Draw();
    EXPECT_TRUE(Calls().empty()) << "section 2 after the null skin and the deferred section 0 are not drawn";

    Actor->MaterialOverrides[0] = Texture();
    Mark();
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kSectionList[0]}));
}

TEST_F(StaticMeshDrawing, ASectionWithoutMaterialShowsTheDefaultTexturesFrameOfTheViewportsTime)
{
    UTexture* Default = Texture();
    Default->NextFrameTexture = Texture(); // animated: its frame follows the time asked for
    Builder->Info->DefaultTexture = Default;
    AddSection(nullptr);
    Actor->AttachFlags |= AF_Unlit;
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kSectionList[0]}));
    EXPECT_EQ(Default->LastUpdateTime, u32(2.5f * 65536.0f)) << "asked at the viewport's time in 16.16";

    // Without a default texture the section cannot be drawn.
    Builder->Info->DefaultTexture = nullptr;
    Mark();
    FGuardedErrorDevice Errors;
    Draw();
    EXPECT_TRUE(Errors.Reported("DefaultTexture")) << GErrorHistory;
    EXPECT_TRUE(Calls().empty());
}

TEST_F(StaticMeshDrawing, ALitActorCallsTheWholeMeshListBetweenItsLights)
{
    AddSection(Texture());
    RI->FogEnabled = 1;
    RI->FogPending = 1;
    Record->AmbientColour = FColor{0x10, 0x20, 0x30, 0x40};
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kWholeMeshList}));
    EXPECT_EQ(Arguments(LTE), (std::vector<u32>{1}));
    EXPECT_EQ(RI->LightingEnabled, 1);
    EXPECT_EQ(Arguments(EMC), (std::vector<u32>{0x302010})) << "the record's ambient";
    EXPECT_EQ(Only(Since(), FCOL).size(), 1u) << "the pending fog";
    EXPECT_EQ(RI->FogPending, 0);
    EXPECT_TRUE(AmbientColors().empty()) << "no ambient colour without fading";
    EXPECT_EQ(RI->RenderState.Dirty & PSPRenderState::DirtyAny, PSPRenderState::DirtyAny)
        << "the state cache is invalidated after the list";

    // A fading lit actor: black at its alpha, and the list blends.
    Actor->AttachFlags |= AF_Fading;
    Actor->Opacity = 0.25f;
    Mark();
    Draw();
    EXPECT_EQ(AmbientColors(), (std::vector<u32>{0x3F000000, 0xFF000000}));
    EXPECT_EQ(Arguments(ABE), (std::vector<u32>{1}));

    // An instance with its own list is drawn from it.
    UStaticMeshInstance* Instance = new (Package, FName::FromText("Instance", 1)) UStaticMeshInstance;
    PSPMeshDisplayList InstanceRecord;
    InstanceRecord.m_MeshDisplayList = kInstanceList;
    Instance->m_displayList = &InstanceRecord;
    Actor->StaticMeshInstance = Instance;
    Mark();
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kInstanceList}));
    Instance->m_displayList = nullptr;
    Actor->StaticMeshInstance = nullptr;

    // Without the whole-mesh list the sections are walked between the lights.
    MeshRecord.m_MeshDisplayList = 0;
    Mark();
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kSectionList[0]}));
    EXPECT_EQ(Arguments(LTE), (std::vector<u32>{1}));
}

// The whole-mesh list records each section's first stage only: a shader's
// shine follows it as a second call of its section's list, lit, with
// coordinates generated from the normals, opaque sections' shines before
// blended ones'; the lighting is left off, as the list leaves it.
TEST_F(StaticMeshDrawing, TheWholeMeshListIsFollowedByItsSectionsShinePasses)
{
    AddSection(ShinyShader(2)); // blended
    AddSection(Texture());
    AddSection(ShinyShader());
    RI->FogEnabled = 1;
    RI->FogPending = 1;
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kWholeMeshList, kSectionList[2], kSectionList[0]}));
    // At each call: the texture map mode, whether lighting is on, and the
    // stencil reference; then what is left after the draw.
    struct FAtCall
    {
        u32 MapMode, Lighting;
        bool operator==(const FAtCall&) const = default;
    };
    std::vector<FAtCall> Seen;
    u32 Mode = 0, Lighting = 0;
    for (const Decoded& C : Since())
        if (C.Op == 0xC0)
            Mode = C.Argument;
        else if (C.Op == LTE)
            Lighting = C.Argument;
        else if (C.Op == CALL)
            Seen.push_back({Mode, Lighting});
    Seen.push_back({Mode, Lighting});
    EXPECT_EQ(Seen, (std::vector<FAtCall>{{0, 1}, {0x201, 1}, {0x201, 1}, {0x200, 0}}));
    EXPECT_EQ(RI->EnvironmentMapping, 0);
    EXPECT_EQ(RI->FogPending, 1) << "the shine fogs to black; the next draw sends the fog's colour again";
    EXPECT_EQ(Only(Since(), FCOL).size(), 3u) << "the zone's fog, then black for each shine";

    // No shine: the list alone, and the lighting is not touched after it.
    Mesh->Sections.Array.Empty();
    AddSection(Texture());
    Mark();
    Draw();
    EXPECT_EQ(Calls(), (std::vector<u32>{kWholeMeshList}));
    EXPECT_EQ(Arguments(LTE), (std::vector<u32>{1}));
    EXPECT_TRUE(Only(Since(), 0xC0).empty());
}

TEST_F(StaticMeshDrawing, UnlitWhenTheViewOrTheApplicatorSaysSo)
{
    AddSection(Texture());
    const struct
    {
        const char* Why;
        std::function<void(bool)> Switch; // on, then back off
    } Cases[] = {
        {"unlit flag", [this](bool On) { Actor->AttachFlags = On ? u32(AF_Unlit) : 0u; }},
        {"no player", [this](bool On) { Viewport->Actor = On ? nullptr : Controller; }},
        {"wire frame", [this](bool On) { Controller->ViewRenderMode = On ? 1 : RENDER_MODE_NORMAL; }},
        {"glow mask", [this](bool On) { RI->SelectMaterialApplicator(On ? 7 : 0); }},
        {"silhouette", [this](bool On) { RI->SelectMaterialApplicator(On ? 17 : 0); }},
    };
    for (const auto& Case : Cases)
    {
        Case.Switch(true);
        Mark();
        Draw();
        EXPECT_EQ(RI->LightingEnabled, 0) << Case.Why;
        EXPECT_EQ(Arguments(LTE), (std::vector<u32>{0})) << Case.Why;
        // The section walk, not the whole-mesh list; the glow mask draws
        // only glowing sections.
        EXPECT_EQ(Calls(), Case.Why == std::string("glow mask") ? std::vector<u32>{}
                                                                : std::vector<u32>{kSectionList[0]})
            << Case.Why;
        Case.Switch(false);
    }
    Mark();
    Draw();
    EXPECT_EQ(RI->LightingEnabled, 1);
    EXPECT_EQ(Calls(), (std::vector<u32>{kWholeMeshList}));
}

TEST_F(StaticMeshDrawing, AMeshWithoutItsListsIsRefused)
{
    AddSection(Texture());
    Mesh->m_displayList = nullptr;
    FGuardedErrorDevice Errors;
    Draw();
    EXPECT_TRUE(Errors.Reported("staticMesh->m_displayList")) << GErrorHistory;
    EXPECT_TRUE(Since().empty());
}

TEST_F(StaticMeshDrawing, TheActorDrawingReachesTheFrameThroughTheInstalledDraw)
{
    FPSPRenderInterface* SavedInterface = GPSPRenderInterface;
    GPSPRenderInterface = RI.get();
    AddSection(Texture());
    RenderActorAndAttachments(Record.get(), View.get(), 0, nullptr);
    EXPECT_EQ(Calls(), (std::vector<u32>{kWholeMeshList}));
    GPSPRenderInterface = SavedInterface;
}
} // namespace
