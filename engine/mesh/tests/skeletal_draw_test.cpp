// Skinned drawing of a skeletal instance on the recording render interface:
// the order of the draw (transform, depth override, lights, each section's
// material and skinned primitive, lights off, depth override, the actor's
// hook), the light choice (main light by zone, the nearest bright level
// light, the actor's list, a viewer light, at most four), the global colour
// of unlit and faded actors, glow and fade around a section, the pose source
// and the bone matrices handed over.
#include "core/base/program_variant.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/render/light_render_record.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Leaves the fourth component 0, so test vectors differ only in the three coordinates given.
FVector V(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

// Logs the light pointer of each hook call. The vector thus shows both how often the hook ran and
// what it was given, and an empty one means that it was not reached.
class ADrawnActor : public ATestActor
{
    DECLARE_CLASS(ADrawnActor, ATestActor, 0, Core)
public:
    ADrawnActor() {}
    void OnMeshDrawn(const void* Lights) override { DrawnWith.push_back(Lights); }
    std::vector<const void*> DrawnWith;
};

// Keeps what the skinned draw hands over beyond the slot numbers.
class FSkinnedRenderInterface : public FFakeRenderInterface
{
public:
    // One record shape serves three calls, told apart by Slot: 18 for a directional light, 19 for
    // a light given as a render record, 20 for a point light. Vector holds a direction for 18 and
    // a position for 20. Fields that a call has no value for stay zero or null.
    struct FLight
    {
        s32 Slot;
        s32 Index;
        FVector Vector;
        const void* Record;
        float Scale;
        FPlane Color;
    };
    std::vector<u32> GlobalColors;
    std::vector<s32> Lighting;
    std::vector<FLight> Lights;
    std::vector<void*> Sections;
    // Holds Matrices[1], the matrix of the second bone, one copy for each skinned primitive. The
    // fixture gives that bone an offset of its own, so its value tells which pose was drawn.
    std::vector<FMatrix> FirstBoneMatrix;

    // The overrides also call the base class, because the tests read the slot order from Calls,
    // which nothing in this class fills.
    void SetGlobalColor(u32 Color) override
    {
        FFakeRenderInterface::SetGlobalColor(Color);
        GlobalColors.push_back(Color);
    }
    void SetLighting(s32 Enabled, u32 Parameter, s32 Stage) override
    {
        FFakeRenderInterface::SetLighting(Enabled, Parameter, Stage);
        Lighting.push_back(Enabled);
    }
    s32 AddDirectionalLight(s32 Index, const FVector& Direction) override
    {
        Lights.push_back({18, Index, Direction, nullptr, 0.0f, {}});
        return FFakeRenderInterface::AddDirectionalLight(Index, Direction);
    }
    void SetLight(s32 Index, const FLightRenderRecord* Light) override
    {
        FFakeRenderInterface::SetLight(Index, Light);
        Lights.push_back({19, Index, {}, Light, 0.0f, {}});
    }
    void SetPointLight(s32 Index, const FVector& Position, const FPlane& Color, float Ignored,
                       float Scale) override
    {
        FFakeRenderInterface::SetPointLight(Index, Position, Color, Ignored, Scale);
        Lights.push_back({20, Index, Position, nullptr, Scale, Color});
    }
    void DrawSkinnedPrimitive(void* Section, const FMatrix* Matrices) override
    {
        FFakeRenderInterface::DrawSkinnedPrimitive(Section, Matrices);
        Sections.push_back(Section);
        // Copied by value, so a test can check it after the draw has returned. Reading index 1
        // requires a skeleton of at least two bones.
        FirstBoneMatrix.push_back(Matrices[1]);
    }
};

class SkeletalDraw : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The frame counter is global, so its value is kept here and put back in TearDown;
        // otherwise the fixed frame number would leak into other tests.
        SavedFrame = GFrameCounter;
        GFrameCounter = 7;
        Mesh = Make<UTestSkeletalMesh>("Mesh");
        BuildTestSkeleton(*Mesh, {"Root", "Spine", "Head"});
        // A second section, on material 1.
        FLodSection& Second = Mesh->Sections[Mesh->Sections.Add()];
        // Index 1 is the plain lit material added below, while section 0 draws with the glow at
        // index 0. The two sections therefore take different paths through the material code.
        Second.MaterialIndex = 1;
        // One skin data entry for each of the two sections. The draw passes these pointers on as
        // the section argument, which the first test compares by address.
        for (s32 i = 0; i < 2; i++)
            Mesh->SkinDataRefs.AddItem(new TArray<FSkinBatch>());
        Lit = Make<UBicolorMaterial>("Lit");
        Lit->BicolorFlags = BCF_Lit;
        Glow = Make<UEGlow>("Glow");
        Glow->KindFlags = MK_Modifier;
        // The glow wraps the lit material that section 1 uses directly, so a change to Lit affects
        // both sections.
        Glow->Material = Lit;
        Glow->Color = FColor{0x10, 0x20, 0x30, 0xFF};
        Mesh->Materials.AddItem(Glow);
        Mesh->Materials.AddItem(Lit);

        Actor = Make<ADrawnActor>("Actor");
        Actor->Mesh = Mesh;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        Actor->Location = V(100, 0, 0);
        // The actor's Mesh is set before this call, and the instance returned here is the one that
        // Draw uses throughout the tests.
        Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Actor));
        // The pose of this frame is in place: three skinning frames, bone 1 raised by 5.
        Instance->EvaluatedFrame = GFrameCounter;
        for (s32 i = 0; i < 3; i++)
            Instance->SkinningMatrices.AddItem(GMathConstants.IdentityCoords);
        Instance->SkinningMatrices[1].Origin = V(0, 0, 5);

        Item.Actor = Actor;
        // The alpha of 0 is not what reaches the interface: a lit actor without fading sends
        // 0xFF605040, the ambient bytes with an alpha of 0xFF.
        Item.Ambient = FColor{0x40, 0x50, 0x60, 0x00};
        Context.RI = &RI;
    }
    void TearDown() override
    {
        GFrameCounter = SavedFrame;
        ObjectSystemTest::TearDown();
    }
    template <class T> T* Make(const char* Name)
    {
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("DrawTests", 1)),
                    FName::FromText(Name, 1)) T;
    }
    void Draw(const FLightNode* Lights = nullptr, s32 bSkip = 0, UMeshInstance* PoseSource = nullptr)
    {
        // Item and Context keep their values between calls, so a test that draws several times
        // changes just the fields it is about and clears the logs it wants to read afresh.
        Instance->Draw(Item, PoseSource, &Context, Lights, bSkip);
    }
    // Reduces the light log to its slot numbers in call order. Slot 18 appears for the main light
    // as well as for the viewer light, so the position in the list tells them apart.
    std::vector<s32> LightSlots() const
    {
        std::vector<s32> Out;
        for (const auto& L : RI.Lights)
            Out.push_back(L.Slot);
        return Out;
    }

    FSkinnedRenderInterface RI;
    FRecordingSkinnedDraw Skinned;
    FMeshDrawItem Item;
    FMeshRenderContext Context;
    UTestSkeletalMesh* Mesh = nullptr;
    UBicolorMaterial* Lit = nullptr;
    UEGlow* Glow = nullptr;
    ADrawnActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;

private:
    u64 SavedFrame = 0;
};

TEST_F(SkeletalDraw, SectionsAreDrawnBetweenTheTransformAndTheActorsHook)
{
    // The record addresses are made-up numbers that only serve to be told apart, so nothing on the
    // way to the interface may read through them. Second is declared before First because First
    // links to it.
    FLightNode Second{reinterpret_cast<FLightRenderRecord*>(0x20), nullptr};
    FLightNode First{reinterpret_cast<FLightRenderRecord*>(0x10), &Second};
    Draw(&First);
    std::vector<s32> Order;
    // Slots 15 and 16 are left out of the comparison. In what remains, 19 appears once for each
    // list light and the pair 25, 38 once for each section.
    for (s32 Slot : RI.Calls)
        if (Slot != 15 && Slot != 16) Order.push_back(Slot);
    EXPECT_EQ(Order, (std::vector<s32>{23, 40, 19, 19, 25, 38, 25, 38, 41, 39}));
    EXPECT_EQ(RI.Materials, (std::vector<UMaterial*>{Glow, Lit}));
    EXPECT_EQ(RI.Sections, (std::vector<void*>{Mesh->SkinDataRefs[0], Mesh->SkinDataRefs[1]}));
    EXPECT_EQ(Actor->DrawnWith, (std::vector<const void*>{&First})) << "the hook comes last, with the lights";
    // Lighting is switched on once before the sections and off once after them, not for each
    // section.
    EXPECT_EQ(RI.Lighting, (std::vector<s32>{1, 0}));
    // The last global colour sent is opaque black, whatever colour the sections were drawn with.
    EXPECT_EQ(RI.GlobalColors.back(), 0xFF000000u);

    // The bone matrices: the frame's axes as columns, its origin as the translation row.
    const FMatrix& M = RI.FirstBoneMatrix[0];
    EXPECT_EQ(M.M[0][0], 1.0f);
    EXPECT_EQ(M.M[3][2], 5.0f);
    EXPECT_EQ(M.M[3][3], 1.0f);
    // The glow colour is the texture colour of its section and goes back after it.
    EXPECT_EQ(Skinned.Calls, (std::vector<std::string>{"ca302010", "ca000000", "ca000000"}));
}

// Three separate ways to stop a draw: the skip argument, the context's switch and a null context.
// In each the actor's hook stays silent too, so a caller cannot count on it being called for an
// actor that was not drawn.
TEST_F(SkeletalDraw, NothingIsDrawnWhenSkippedOrWithoutAContext)
{
    Draw(nullptr, 1);
    Context.bDrawMeshes = 0;
    Draw();
    // Passes 0 for the skip argument, so the null context alone has to stop this draw.
    Instance->Draw(Item, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(RI.Calls.empty());
    EXPECT_TRUE(Actor->DrawnWith.empty());
}

TEST_F(SkeletalDraw, TheSinglePlayerGameDrawsNoCharacterBeforeItsDrawStage)
{
    auto* Info = Make<ATestLevelInfo>("StageInfo");
    auto* Game = Make<ATestGameInfo>("StageGame");
    auto* Player = Make<ATestPlayerController>("StagePlayer");
    Info->Game = Game;
    Actor->LevelInfo = Info;
    Draw();
    EXPECT_FALSE(RI.Calls.empty()) << "no player controller: drawn";
    // The map's first ticks: stage 0x400 not reached yet.
    Game->PlayerController = Player;
    // Several flags are set but not 0x400, which shows that the test is for that one bit and not
    // for a nonzero value.
    Player->ControlFlags = 0x200 | 0x800 | 0x1000;
    RI.Calls.clear();
    Actor->DrawnWith.clear();
    Draw();
    // Compared with the build constant because the two programs differ: the single-player one
    // holds the draw back, the other one ignores the stage and draws.
    EXPECT_EQ(RI.Calls.empty(), GBuildSinglePlayer != 0);
    EXPECT_EQ(Actor->DrawnWith.empty(), GBuildSinglePlayer != 0);
    Player->ControlFlags = 0x400;
    RI.Calls.clear();
    Draw();
    EXPECT_FALSE(RI.Calls.empty());
    Actor->LevelInfo = nullptr;
}

TEST_F(SkeletalDraw, AtMostFourLightsInTheirOrder)
{
    Context.bHasMainLight = 1;
    Context.MainLightDirection = V(0, 0, -1);
    Context.MainLightZone = 3;
    // The item's zone equals the main light's zone, which is what lets the main light in while
    // MDF_MainLightFlag is clear.
    Item.Zone = 3;
    // The fields are position, reach, brightness and colour. The light is 50 units from the actor
    // with a reach of 100, so it qualifies, and its red of 255 arrives as 1.0.
    const FMeshSceneLight Level[] = {{V(100, 50, 0), 100.0f, 1.0f, {255, 0, 0, 255}}};
    Context.Lights = Level;
    Context.NumLights = 1;
    Item.Flags = MDF_ViewerLight;
    // Three list lights compete for the places left. The main light takes index 0 and the level
    // light index 1, so A and B fill 2 and 3, and C is dropped along with the viewer light.
    FLightNode C{reinterpret_cast<FLightRenderRecord*>(0x30), nullptr};
    FLightNode B{reinterpret_cast<FLightRenderRecord*>(0x20), &C};
    FLightNode A{reinterpret_cast<FLightRenderRecord*>(0x10), &B};
    Draw(&A);
    EXPECT_EQ(LightSlots(), (std::vector<s32>{18, 20, 19, 19}))
        << "main, level, two of the list, no viewer light";
    for (size_t i = 0; i < RI.Lights.size(); i++)
        EXPECT_EQ(RI.Lights[i].Index, s32(i));
    EXPECT_EQ(RI.Lights[1].Color.X, 1.0f);
    EXPECT_EQ(RI.Lights[1].Scale, 1.0f);

    // Another zone, the flag inverting the test, or no list: the viewer light fills in.
    struct FCase
    {
        s32 Zone;
        u32 Flags;
        std::vector<s32> Slots;
    };
    // The main light is in when exactly one of two things holds: the zones match, or
    // MDF_MainLightFlag is set. Zone 4 against 3 with the flag gives 18, 20, 18: main light, level
    // light, viewer light. Zone 3 with the flag loses the main light. An unlit actor gets no
    // lights, not even the viewer light it asks for.
    const FCase Cases[] = {
        {4, MDF_ViewerLight, {20, 18}},
        {3, MDF_ViewerLight | MDF_MainLightFlag, {20, 18}},
        {4, MDF_ViewerLight | MDF_MainLightFlag, {18, 20, 18}},
        {3, MDF_Unlit | MDF_ViewerLight, {}},
    };
    for (const FCase& Case : Cases)
    {
        RI.Lights.clear();
        Item.Zone = Case.Zone;
        Item.Flags = Case.Flags;
        Draw();
        EXPECT_EQ(LightSlots(), Case.Slots) << Case.Zone << " " << Case.Flags;
    }
    EXPECT_EQ(RI.Lights.empty(), true);
}

TEST_F(SkeletalDraw, TheFirstLevelLightInReachKeepsNoBrightness)
{
    // Light 0 is in reach first; light 1, closer and dimmer, still replaces
    // it (the best brightness stayed 0); light 2, closer still but not
    // brighter than light 1, only narrows the distance; light 3 is out of reach.
    const FMeshSceneLight Level[] = {
        {V(100, 80, 0), 100.0f, 2.0f, {0, 0, 0, 0}},
        {V(100, 40, 0), 100.0f, 1.0f, {0, 0, 0, 0}},
        {V(100, 20, 0), 100.0f, 0.5f, {0, 0, 0, 0}},
        {V(100, 5, 0), 1.0f, 1.0f, {0, 0, 0, 0}},
    };
    // Seen from the actor at (100, 0, 0) the lights are 80, 40, 20 and 5 units away, with reaches
    // of 100, 100, 100 and 1. Only the last fails the reach test, although it is the nearest.
    Context.Lights = Level;
    Context.NumLights = 4;
    Draw();
    ASSERT_EQ(LightSlots(), (std::vector<s32>{20}));
    EXPECT_EQ(RI.Lights[0].Vector.Y, 40.0f);
    EXPECT_EQ(RI.Lights[0].Scale, 1.0f);

    RI.Lights.clear();
    // The chosen light stays the same, but its position has the actor's location taken off: X goes
    // from 100 to 0.
    Item.Flags = MDF_RelativeLight;
    Draw();
    EXPECT_EQ(RI.Lights[0].Vector.X, 0.0f) << "made relative to the actor";
}

TEST_F(SkeletalDraw, UnlitAndFadedActorsTakeTheirGlobalColour)
{
    struct FCase
    {
        u32 Flags;
        u32 Color;
    };
    // The bytes are packed with the first one lowest, so {1, 2, 3, 4} is sent as 0x04030201.
    Item.OwnColor = FColor{1, 2, 3, 4};
    // Half of 255 is 127.5, which is cut down to 127, the 0x7F seen in the faded results.
    Item.FadeAlpha = 0.5f;
    // The actor's own colour takes precedence over fading, so its alpha stays 0x04 even with
    // MDF_Faded set. Without an own colour, fading replaces just the top byte.
    const FCase Cases[] = {
        {MDF_Unlit, 0xFFFFFFFFu},
        {MDF_Unlit | MDF_OwnColor | MDF_Faded, 0x04030201u},
        {MDF_Unlit | MDF_Faded, 0x7FFFFFFFu},
        {0, 0xFF605040u},
        {MDF_Faded, 0x7F605040u},
    };
    for (const FCase& Case : Cases)
    {
        RI.GlobalColors.clear();
        Item.Flags = Case.Flags;
        Draw();
        ASSERT_FALSE(RI.GlobalColors.empty());
        // The first colour is the one the sections are drawn with; later entries include the black
        // that ends a draw.
        EXPECT_EQ(RI.GlobalColors.front(), Case.Color) << Case.Flags;
    }
    // Materials that all take no light draw the actor unlit.
    Lit->BicolorFlags = 0;
    RI.GlobalColors.clear();
    Item.Flags = 0;
    Draw();
    EXPECT_EQ(RI.GlobalColors.front(), 0xFFFFFFFFu);
}

TEST_F(SkeletalDraw, FadedSectionsSwitchBlendingOffAndTakeTheFadeState)
{
    Item.Flags = MDF_Faded | MDF_NoLightingChange;
    Draw();
    // Section 0 has a glow colour; section 1 no glow modifier.
    const std::string NoColorMaterial = "53000000", White = "55ffffff 580000ff 56ffffff 57ffffff",
                      Blend = "blend 2 +80 -10";
    // Section 0 sets its glow colour first and clears it after the blend state. Section 1 has no
    // colour to clear, so its group starts with a different state and has no closing entry.
    EXPECT_EQ(Skinned.Calls, (std::vector<std::string>{"ca302010", NoColorMaterial, White, Blend, "ca000000",
                                                       "21000000", NoColorMaterial, White, Blend}));
    // One resend for each of the two faded sections.
    EXPECT_EQ(RI.CountOf(42), 2) << "the state switched behind the cache is sent again";
    EXPECT_TRUE(RI.Lighting.empty()) << "lighting is left as it is";
}

TEST_F(SkeletalDraw, APoseSourceOnTheSameSkeletonIsDrawnInsteadOfThisPose)
{
    USkeletalMeshInstance* Source = Make<USkeletalMeshInstance>("Source");
    // The source is set to the same mesh as the drawn instance, the condition under which its
    // matrices may stand in: they are indexed by bone.
    Source->SetMesh(Mesh);
    for (s32 i = 0; i < 3; i++)
        Source->SkinningMatrices.AddItem(GMathConstants.IdentityCoords);
    // Bone 1 is raised by 9 here and by 5 in the actor's own instance, so the number read back
    // names the pose that was used.
    Source->SkinningMatrices[1].Origin = V(0, 0, 9);
    Draw(nullptr, 0, Source);
    EXPECT_EQ(RI.FirstBoneMatrix[0].M[3][2], 9.0f);

    // Without matrices for every bone the sections are not drawn.
    Instance->SkinningMatrices.Empty();
    // Only the section log matters for this second draw, which has no pose source and so falls
    // back on the emptied instance.
    RI.Sections.clear();
    Draw();
    EXPECT_TRUE(RI.Sections.empty());
}
} // namespace
