// The aim overlay: when it draws, where its marker lies along the aim line,
// the health quads by health step and colour, the hostile and special-weapon
// looks, the rage state and pulse, the fade, the final blends and the
// renderer's per-view draw.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/math/math_constants.h"
#include "core/tests/support/test_values.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/level_render_frame.h"
#include "engine/render/material.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/scene_visibility.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A player controller whose script answers "GetLockedAimPoint" with AimPoint.
class AOverlayTestController : public AEventKVTPlayerController
{
    DECLARE_CLASS(AOverlayTestController, AEventKVTPlayerController, 0, Core)
public:
    AOverlayTestController() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (Function && Parms && std::strcmp(*Function->GetFName(), "GetLockedAimPoint") == 0)
            std::memcpy(Parms, &AimPoint, 12);
    }
    FVector AimPoint{0, 0, 0, 0};
};

// A target whose script answers the health and rage ratios it is given.
class AOverlayTestTarget : public TNeutralActorSlots<ATargetable>
{
    DECLARE_CLASS(AOverlayTestTarget, ATargetable, 0, Core)
public:
    AOverlayTestTarget() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function || !Parms) return;
        const char* Name = *Function->GetFName();
        if (std::strcmp(Name, "GetHPRatio") == 0) std::memcpy(Parms, &HPRatio, 4);
        if (std::strcmp(Name, "GetRageRatio") == 0) std::memcpy(Parms, &RageRatio, 4);
    }
    float HPRatio = 1.0f;
    float RageRatio = 0.0f;
};

namespace
{

// A level view of the fixture's controller with an identity view matrix
// (view space is world space) and its own scene.
class FOverlayTestView : public FLevelRenderView
{
public:
    explicit FOverlayTestView(UViewport* InViewport) : FLevelRenderView(InViewport)
    {
        WorldToCamera = GIdentityMatrix;
        SceneContext = &Scene;
    }
    void Render(FRenderInterface* RI, s32 ReleaseFlag) override { (void)RI, (void)ReleaseFlag; }
    FLevelSceneContext Scene;
};

class AimOverlay : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        for (UFinalBlend*& Blend : GAimOverlayBlends)
            Blend = nullptr; // those of an earlier test died with its objects
        Overlay = AddEventActor<AOverlayTestController>("KOPlayer", {"GetLockedAimPoint"});
        Overlay->EPawn = Pawn;
        Overlay->Vessa = Vessa;
        Overlay->FieldOfView = 90;
        Overlay->Location = V(0, 0, 0);
        Overlay->AimPoint = V(0, 0, 200);
        Pawn->Location = V(0, 0, 50);
        for (s32 k = 0; k < KVT_OVERLAY_MATERIALS; k++)
            Overlay->OverlayMaterials[k] = new (Pkg, N(("KOMaterial" + std::to_string(k)).c_str())) UMaterial;
        Target = AddEventActor<AOverlayTestTarget>("KOTarget", {"GetHPRatio", "GetRageRatio"});
        Target->TargetFlags = 1u << 8; // hostile
        Viewport = new (Pkg, N("KOViewport")) UTestViewport;
        Viewport->Actor = Overlay;
        View = std::make_unique<FOverlayTestView>(Viewport);
    }
    void TearDown() override
    {
        View.reset();
        KVTPlayerTest::TearDown();
    }
    // Draws once; the sprites filed, in list order (the last filed first).
    std::vector<FScreenSprite> Draw()
    {
        FSceneMemoryMark Mark(GSceneMemoryStack);
        View->Scene.ScreenSprites = nullptr;
        Overlay->DrawAimOverlay(View.get());
        std::vector<FScreenSprite> Out;
        for (FScreenSprite* S = View->Scene.ScreenSprites; S; S = S->Next)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(S) % 16, 0u);
            Out.push_back(*S);
        }
        Mark.Pop();
        return Out;
    }
    void LockOn()
    {
        Overlay->LockedTarget = Target;
        Overlay->HudModeFlags |= KVTHUD_LockedOn;
    }
    static UMaterial* Blend(s32 k) { return GAimOverlayBlends[k]; }
    static bool SameColor(const FColor& A, const FColor& B) { return A.DWord() == B.DWord(); }

    AOverlayTestController* Overlay = nullptr;
    AOverlayTestTarget* Target = nullptr;
    UTestViewport* Viewport = nullptr;
    std::unique_ptr<FOverlayTestView> View;
};

TEST_F(AimOverlay, NothingIsDrawnWithoutALockOrTheScriptsRequest)
{
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(GAimOverlayBlends[0], nullptr) << "not even the blends are made";
}

TEST_F(AimOverlay, TheMarkerKeepsClearOfTheViewThePawnAndTheAimPoint)
{
    Overlay->ControlFlags |= KVTCTRL_DrawAimOverlay;
    struct FCase
    {
        float PawnZ, AimZ;
        float Depth; // negative: nothing drawn
    };
    const FCase Cases[] = {
        {5, 44, -1},   // the pawn under 10 ahead, the aim under 45 away: nothing at all
        {5, 45, 10},   // 10 ahead of the view
        {50, 120, 85}, // halfway between the pawn and the aim point
        {50, 200, 95}, // 45 past the pawn
        {50, 80, 45},  // 35 short of the aim point
        {50, 44, -1},  // that would be under 10 ahead
    };
    for (const FCase& C : Cases)
    {
        Pawn->Location = V(0, 0, C.PawnZ);
        Overlay->AimPoint = V(0, 0, C.AimZ);
        const std::vector<FScreenSprite> Sprites = Draw();
        if (C.Depth < 0)
        {
            EXPECT_TRUE(Sprites.empty()) << C.PawnZ << ", " << C.AimZ;
            continue;
        }
        ASSERT_EQ(Sprites.size(), 2u) << C.PawnZ << ", " << C.AimZ;
        EXPECT_FLOAT_EQ(Sprites[1].Depth, C.Depth);
        EXPECT_FLOAT_EQ(Sprites[1].HalfSize, C.Depth * 90.0f / 2000.0f) << "the base quad";
        EXPECT_FLOAT_EQ(Sprites[0].HalfSize, C.Depth * 90.0f / 1500.0f) << "the marker";
    }
}

TEST_F(AimOverlay, TheHealthQuadsFollowTheHealthStep)
{
    LockOn();
    Target->HPRatio = 1.0f; // step 7
    std::vector<FScreenSprite> Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 2u) << "full health: no third quad";
    EXPECT_EQ(Sprites[0].Material, Blend(5));
    EXPECT_FLOAT_EQ(Sprites[0].HalfSize, 95.0f * 90.0f / 1700.0f);
    EXPECT_TRUE(SameColor(Sprites[0].Color, FColor{0, 255, 0, 230})) << "green";
    EXPECT_EQ(Sprites[1].Material, Blend(0));
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{255, 0, 0, 255})) << "hostile";

    Target->HPRatio = 0.5f; // step 3
    Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 3u);
    EXPECT_EQ(Sprites[0].Material, Blend(9)) << "element 3";
    EXPECT_EQ(Sprites[0].bFlipU, 1u);
    EXPECT_TRUE(SameColor(Sprites[0].Color, FColor{127, 127, 127, 230}));
    EXPECT_EQ(Sprites[1].Material, Blend(9)) << "element 2";
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{255, 193, 0, 230}));

    Target->HPRatio = 0.66f;
    Sprites = Draw();
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{255, 255, 0, 230})) << "yellow";
    // A step outside 0..7 shows the marker instead.
    Target->HPRatio = 1.2f;
    Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 2u);
    EXPECT_EQ(Sprites[0].Material, Blend(2));
    EXPECT_TRUE(SameColor(Sprites[0].Color, FColor{255, 0, 0, 255})) << "the locked marker";
    // A target that is not hostile, without rage, shows the marker too.
    Target->HPRatio = 1.0f;
    Target->TargetFlags = (1u << 8) | (1u << 9);
    Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 2u);
    EXPECT_EQ(Sprites[0].Material, Blend(2));
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{255, 255, 255, 255})) << "not hostile: white";
}

TEST_F(AimOverlay, ATargetOfVessasOwnIsNotMarkedHostile)
{
    LockOn();
    Target->KindFlags |= 1u << 10; // bOverlayOwnerCheck
    Target->OverlayOwner = Vessa;
    EXPECT_TRUE(SameColor(Draw().back().Color, FColor{255, 255, 255, 255}));
    Target->OverlayOwner = Pawn;
    EXPECT_TRUE(SameColor(Draw().back().Color, FColor{255, 0, 0, 255}));
}

TEST_F(AimOverlay, RageSetsTheFullStateAndPulsesTheHealthQuads)
{
    LockOn();
    Target->RageValue = 10;
    Target->RageRatio = 1.0f; // h = 0: full
    Target->HPRatio = 0.5f;
    Overlay->RagePulseClock = 3.0f;
    Overlay->RagePulseSteps = 4;
    Overlay->RagePulseDepth = 100;
    std::vector<FScreenSprite> Sprites = Draw();
    EXPECT_EQ(Overlay->RagePulseFlags & 1u, 1u);
    EXPECT_EQ(Overlay->RagePulseClock, 0.0f) << "restarted on the change";
    ASSERT_EQ(Sprites.size(), 3u);
    EXPECT_EQ(Sprites[1].Color.A, 230) << "clock 0: no pulse";
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{255, 0, 0, 230})) << "h = 0: red";

    // k = 100 and 4 steps: a period of 2k / 4 = 50; at 12.5 the fraction
    // is 0.25, t = 0.5: alpha 230 - 0.5 x 100.
    Overlay->RagePulseClock = 12.5f;
    Sprites = Draw();
    EXPECT_EQ(Sprites[0].Color.A, 180);
    EXPECT_EQ(Sprites[1].Color.A, 180);
    EXPECT_EQ(Overlay->RagePulseClock, 12.5f) << "the state did not change";

    // Unanswered, the rage ratio is 0: h = 1, green, not full.
    auto* Silent = AddEventActor<AOverlayTestTarget>("KOSilent", {"GetHPRatio"});
    Silent->TargetFlags = 1u << 8;
    Silent->RageValue = 5;
    Silent->HPRatio = 0.5f;
    Overlay->LockedTarget = Silent;
    Sprites = Draw();
    EXPECT_EQ(Overlay->RagePulseFlags & 1u, 0u);
    EXPECT_EQ(Overlay->RagePulseClock, 0.0f);
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{0, 255, 0, 230}));
}

TEST_F(AimOverlay, TheScriptsRequestFadesTheBaseAndTheMarker)
{
    Overlay->ControlFlags |= KVTCTRL_DrawAimOverlay;
    Overlay->OverlayFade = 0.45f;
    Overlay->MarkerRotation = 30;
    std::vector<FScreenSprite> Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 2u) << "no target: base and marker only";
    EXPECT_EQ(Sprites[1].Color.A, 127);
    EXPECT_EQ(Sprites[0].Color.A, 64);
    EXPECT_EQ(Sprites[0].Rotation, 30.0f);
    // Locked on while the script asks: still the marker, not the health.
    LockOn();
    Overlay->OverlayFade = 1.0f;
    Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 2u);
    EXPECT_EQ(Sprites[0].Material, Blend(2));
    EXPECT_EQ(Sprites[0].Color.A, 0);
    EXPECT_EQ(Sprites[0].Rotation, 0.0f) << "locked on: no turn";
}

TEST_F(AimOverlay, TheSpecialWeaponModeChangesTheBaseAndMirrorsTheMarker)
{
    Overlay->ControlFlags |= KVTCTRL_DrawAimOverlay;
    Pawn->WeaponMode = 5;
    const std::vector<FScreenSprite> Sprites = Draw();
    ASSERT_EQ(Sprites.size(), 2u);
    EXPECT_EQ(Sprites[1].Material, Blend(4));
    EXPECT_TRUE(SameColor(Sprites[1].Color, FColor{0, 255, 255, 255}));
    EXPECT_EQ(Sprites[0].bFlipV, 1u);
    EXPECT_EQ(Sprites[0].bFlipU, 0u);
}

TEST_F(AimOverlay, TheBlendsAreMadeOnceAndSetEachCall)
{
    Overlay->ControlFlags |= KVTCTRL_DrawAimOverlay;
    Draw();
    UFinalBlend* First[KVT_OVERLAY_MATERIALS];
    std::memcpy(First, GAimOverlayBlends, sizeof(First));
    Overlay->OverlayMaterials[6] = nullptr;
    GAimOverlayBlends[3]->FinalFlags |= FBF_DepthWrite;
    Draw();
    for (s32 k = 0; k < KVT_OVERLAY_MATERIALS; k++)
    {
        ASSERT_NE(GAimOverlayBlends[k], nullptr);
        EXPECT_EQ(GAimOverlayBlends[k], First[k]) << k;
        EXPECT_EQ(GAimOverlayBlends[k]->Material, Overlay->OverlayMaterials[k]) << k;
        EXPECT_EQ(GAimOverlayBlends[k]->BlendMode, 2) << k;
        EXPECT_FALSE(GAimOverlayBlends[k]->FinalFlags & FBF_DepthWrite) << k;
    }
}

TEST_F(AimOverlay, TheRenderersPerViewDrawRunsTheOverlay)
{
    ASSERT_NE(GActorDrawHooks.PerViewDraw, nullptr);
    Overlay->ControlFlags |= KVTCTRL_DrawAimOverlay;
    FSceneMemoryMark Mark(GSceneMemoryStack);
    View->Scene.ScreenSprites = nullptr;
    GActorDrawHooks.PerViewDraw(World->AI, View.get());
    EXPECT_EQ(View->Scene.ScreenSprites, nullptr) << "another controller draws nothing";
    // The other player's controller (not the local viewer) draws nothing
    // in this player's view; the local viewer's does.
    Overlay->InputFlags &= ~PLAYER_LocalViewer;
    GActorDrawHooks.PerViewDraw(Overlay, View.get());
    EXPECT_EQ(View->Scene.ScreenSprites, nullptr) << "the other player's overlay is drawn";
    Overlay->InputFlags |= PLAYER_LocalViewer;
    GActorDrawHooks.PerViewDraw(Overlay, View.get());
    EXPECT_NE(View->Scene.ScreenSprites, nullptr);
    Mark.Pop();
}

} // namespace
