// Sprite and spark drawing: the passes a sprite draws in, nothing drawn for
// no material or no live particle, the particle material filled from the
// emitter, the glow stencil and the stencil test around a sprite draw, the
// quads of the facing modes (empty past 9) with their spin and colour, and a
// spark's lines collapsing onto its start while it is young.
#include "engine/gameplay/volumes.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/render/texture.h"
#include "engine/world/vertex_sources.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Adds nothing to UTexture but a class of its own and a public constructor, so the fixture can
// create a plain texture object for its emitters to draw with.
class UParticleDrawTexture : public UTexture
{
    DECLARE_CLASS(UParticleDrawTexture, UTexture, 0, Core)
public:
    UParticleDrawTexture() {}
};

// Fixture with a camera at the origin looking along X, an owner actor and fakes that record what
// is drawn. Tests build an emitter with Make, call Render, then read the result from Effects, RI,
// World->TransformState and the owner's ParticleMaterial.
class ParticleDrawing : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Outer(), "PD");
        View = std::make_unique<FCameraRenderView>(World->Viewport, World->Controller, FVector{0, 0, 0, 0},
                                                   FRotator{}, 90.0f);
        Owner = new (Outer(), FName::FromText("DrawOwner", 1)) AEmitter;
        // Must come before any test body, because the tests dereference Owner->ParticleMaterial
        // through PM() without checking it.
        Owner->InitializeEmitter();
        Texture = new (Outer(), FName::FromText("DrawTexture", 1)) UParticleDrawTexture;
        ResetDynamicVertexPool();
    }
    void TearDown() override
    {
        // The view was built from the world's viewport and controller, so it is released first,
        // and both go before the base fixture is torn down.
        View.reset();
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("ParticleDrawTests", 1));
    }
    // An emitter of T with Live particles alive at (100, 0, 0) + i x (0, 50, 0)
    // and one dead one after them.
    template <class T> T* Make(s32 Live)
    {
        // Count gives each emitter in a test its own object name: D0, D1 and so on.
        const std::string Name = "D" + std::to_string(Count++);
        T* E = new (Outer(), FName::FromText(Name.c_str(), 1)) T;
        E->ConfiguredMaxParticles = Live + 1;
        E->LifetimeRange = {10.0f, 10.0f};
        E->LocationFromEmitter = E->VelocityFromEmitter = -1;
        E->StartSizeRange = {{4, 4}, {4, 4}, {4, 4}};
        E->ColorScaleRange = {{1, 1}, {1, 1}, {1, 1}};
        // Initialize also resets the emitter, which clears Owner, so the owner has to be assigned
        // after this call.
        E->Initialize(Live + 1);
        E->Owner = Owner;
        E->Material = Texture;
        // Runs Live + 1 times, the last pass making the particle that is killed below. The pool
        // has the same size, so the ring ends full with NextParticle back at 0.
        for (s32 i = 0; i <= Live; i++)
        {
            E->StartOffset = {100.0f, 50.0f * float(i), 0.0f, 0.0f};
            E->SpawnParticle(E->NextParticle, PF_SkipAge, 0, Zero, 0.0f);
            E->AdvanceRing();
        }
        // A step of zero seconds fills the values an update derives, such as size and colour,
        // without ageing anything.
        E->UpdateParticles(0.0f);
        // Killed only after the update, so the slot still counts in ActiveSlots and drawing has to
        // skip it by its flag. The live colours are also set after the update, which would
        // otherwise overwrite them.
        E->Particles[Live].ParticleFlags &= ~u32(PF_Alive);
        for (s32 i = 0; i < Live; i++)
            E->Particles[i].Color = FColor{0x11, 0x22, 0x33, 0x44};
        return E;
    }
    UParticleMaterial* PM() { return Owner->ParticleMaterial; }
    std::vector<FCompactVertex> Fill(USpriteEmitter* E)
    {
        // Sized by active slots, not by live particles: Make(1) leaves two active slots, so there
        // is room for 12 vertices and the tests read the first 6.
        std::vector<FCompactVertex> V(size_t(6 * E->ActiveSlots));
        E->FillVertices(V.data(), View.get());
        return V;
    }
    static FVector Pos(const FCompactVertex& V) { return {V.X, V.Y, V.Z, 0.0f}; }

    std::unique_ptr<FRenderViewWorld> World;
    std::unique_ptr<FCameraRenderView> View;
    AEmitter* Owner = nullptr;
    UTexture* Texture = nullptr;
    FFakeEffectDraw Effects;
    FFakeRenderInterface RI;
    s32 Count = 0;
    const FVector Zero = {0, 0, 0, 0};
};

TEST_F(ParticleDrawing, ASpriteEmitterDrawsTwoTrianglesALiveParticleWithItsMaterialFilled)
{
    USpriteEmitter* E = Make<USpriteEmitter>(2);
    E->ColorMode = 2;
    E->RenderStyle = 5;
    E->RenderColor = FColor{1, 2, 3, 4};
    E->EmitterFlags |=
        PEF_Started | PEF_UseRenderColor | PEF_SpriteOption | PEF_DrawOption4 | PEF_DrawOption6;
    // A bit the draw does not own, set beforehand to show that filling the material leaves it
    // alone.
    PM()->DrawFlags = 0x10;
    // Marks lighting as on, so the draw has something to turn off and put back.
    World->TransformState.GeStates = 1u << kGeLighting;

    // Render returns the number of live particles, 2 here, although three slots are active. Two
    // triangles each give the 4 checked below.
    EXPECT_EQ(E->Render(&RI, View.get(), nullptr), 2);
    EXPECT_EQ(E->EmitterFlags & PEF_Started, 0u);
    ASSERT_EQ(Effects.Triangles, std::vector<s32>{4});
    EXPECT_EQ(Effects.Types, std::vector<u32>{415});
    EXPECT_EQ(Effects.Drawn[0].Color, 0x44112233u) << "bytes third, second, first, fourth";
    ASSERT_EQ(RI.Materials, std::vector<UMaterial*>{PM()});
    // The corners are already at their final positions when they are drawn, so the first transform
    // set is the identity.
    EXPECT_EQ(std::memcmp(&RI.Transforms[0], &GIdentityMatrix, sizeof(FMatrix)), 0);
    // Lighting off around the draw; the stencil test off without a glow,
    // and the stencil function reset after.
    EXPECT_EQ(World->TransformState.Calls,
              (std::vector<std::string>{"Disable 3", "Disable 10", "Enable 10", "Enable 3"}));
    EXPECT_EQ(Effects.Stencils, std::vector<s32>{0});
    EXPECT_EQ(Effects.Masks, std::vector<s32>{0xFF});

    const UParticleMaterial* M = PM();
    EXPECT_EQ(M->BlendKind, 2);
    EXPECT_EQ(M->BitmapMaterial, Texture);
    EXPECT_EQ(M->DrawOption1, 1);
    EXPECT_EQ(M->DrawOption2, 1);
    EXPECT_EQ(M->DrawOption3, 0);
    EXPECT_EQ(M->DrawOption4, 1);
    EXPECT_EQ(M->DrawStyle, 5);
    EXPECT_EQ(M->DrawOption5, 0);
    EXPECT_EQ(M->DrawOption6, 1);
    EXPECT_EQ(M->bParallelView, 0);
    EXPECT_EQ(M->DrawFlags, 0x12u) << "bit 1 from the colour flag, other bits kept";
    EXPECT_EQ(M->DrawColor.DWord(), (FColor{1, 2, 3, 4}).DWord());

    // Random sub-images turn the first option off; the colour flag off
    // leaves no draw colour.
    E->EmitterFlags = (E->EmitterFlags | PEF_RandomSubImage) & ~u32(PEF_UseRenderColor);
    E->Render(&RI, View.get(), nullptr);
    EXPECT_EQ(M->DrawOption1, 0);
    EXPECT_EQ(M->DrawColor.DWord(), 0u);
    // The material is refilled on each draw: bit 1, set by the first draw, is cleared again and
    // 0x12 goes back to 0x10.
    EXPECT_EQ(M->DrawFlags, 0x10u);
}

TEST_F(ParticleDrawing, SpritesDrawOnlyInTheirPassesAndNothingWithoutMaterialOrLiveParticles)
{
    USpriteEmitter* E = Make<USpriteEmitter>(1);
    // Drawing depends on the applicator and the colour mode together: applicator 2 skips mode 0
    // but draws mode 3.
    const struct
    {
        s32 Applicator;
        u8 Mode;
        s32 Drawn;
    } Cases[] = {{0, 0, 1}, {7, 1, 1}, {2, 0, 0}, {6, 1, 0}, {17, 2, 0}, {2, 3, 1}};
    for (const auto& C : Cases)
    {
        RI.Applicator = C.Applicator;
        E->ColorMode = C.Mode;
        EXPECT_EQ(E->Render(&RI, View.get(), nullptr), C.Drawn) << C.Applicator << " " << int(C.Mode);
    }
    RI.Applicator = 0;
    // The loop above has already recorded draws, so the count is kept and compared at the end,
    // while the call and material records are cleared to cover only the three empty cases.
    const size_t Draws = Effects.Triangles.size();
    RI.Calls.clear();
    RI.Materials.clear();
    E->Material = nullptr;
    EXPECT_EQ(E->Render(&RI, View.get(), nullptr), 0);
    E->Material = Texture;
    // The emitter's other slot is already dead from Make, so this leaves two active slots with
    // nothing alive in them. That is a different case from ActiveSlots being 0 below.
    E->Particles[0].ParticleFlags = 0;
    EXPECT_EQ(E->Render(&RI, View.get(), nullptr), 0);
    E->ActiveSlots = 0;
    EXPECT_EQ(E->Render(&RI, View.get(), nullptr), 0);
    EXPECT_EQ(Effects.Triangles.size(), Draws);
    EXPECT_EQ(RI.CountOf(33), 0) << "no stream bound";
    EXPECT_TRUE(RI.Materials.empty());
}

TEST_F(ParticleDrawing, AGlowModifierGivesItsTextureAndItsStencilIndexAndRenderMode7NoBitmap)
{
    USpriteEmitter* E = Make<USpriteEmitter>(1);
    UEGlow* Glow = new (Outer(), FName::FromText("Glow", 1)) UEGlow;
    // The flag marks the glow as a modifier, and the draw then takes the bitmap from the material
    // it wraps.
    Glow->KindFlags = MK_Modifier;
    Glow->Material = Texture;
    Glow->PaletteIndex = 9;
    E->Material = Glow;
    E->Render(&RI, View.get(), nullptr);
    EXPECT_EQ(PM()->BitmapMaterial, Texture);
    // The glow's index 9 is set for the draw and 0 puts the stencil back afterwards.
    EXPECT_EQ(Effects.Stencils, (std::vector<s32>{9, 0}));
    EXPECT_TRUE(World->TransformState.Calls.empty()) << "the stencil test stays on";

    // An index of -1 sets no stencil value of its own, so only the closing 0 is recorded below.
    Glow->PaletteIndex = -1;
    Glow->Material = nullptr; // no texture inside
    Effects.Stencils.clear();
    E->Render(&RI, View.get(), nullptr);
    EXPECT_EQ(PM()->BitmapMaterial, nullptr);
    EXPECT_EQ(Effects.Stencils, std::vector<s32>{0});

    E->Material = Texture;
    // The emitter has a plain texture again, so the missing bitmap can only come from the render
    // mode.
    World->Controller->ViewRenderMode = 7;
    E->Render(&RI, View.get(), nullptr);
    EXPECT_EQ(PM()->BitmapMaterial, nullptr);
    World->Controller->ViewRenderMode = RENDER_MODE_NORMAL;
}

TEST_F(ParticleDrawing, FacingModesShapeTheQuadsAndAModeAbove9GivesAnEmptyOne)
{
    USpriteEmitter* E = Make<USpriteEmitter>(1);
    const FVector L = E->Particles[0].Location;
    E->FacingMode = 0;
    std::vector<FCompactVertex> V = Fill(E);
    // Camera-facing: the quad lies across the view (the camera looks along X).
    for (s32 k = 0; k < 6; k++)
    {
        EXPECT_NEAR(V[k].X, L.X, 1e-3f) << k;
        // The size of 4 is a half extent: corners lie 4 away on each of two axes, so their
        // distance from the centre is 4 x sqrt(2), about 5.66.
        EXPECT_NEAR((Pos(V[k]) - L).Size(), 4.0f * std::sqrt(2.0f), 1e-3f) << k;
        EXPECT_EQ(V[k].Color, 0x44112233u);
    }
    EXPECT_EQ(V[0].U, 0.0f);
    EXPECT_EQ(V[1].U, 1.0f);
    EXPECT_EQ(V[2].V, 1.0f);

    // A quarter turn of spin moves each corner a quarter turn about the view.
    E->EmitterFlags |= PEF_Spin;
    // A full turn is 65536 units, so 16384 is a quarter.
    E->Particles[0].StartSpin.X = 16384.0f;
    const std::vector<FCompactVertex> Spun = Fill(E);
    // Perpendicular offsets have a zero dot product, which accepts a quarter turn in either
    // direction.
    EXPECT_NEAR((Pos(Spun[0]) - L).Dot(Pos(V[0]) - L), 0.0f, 1e-2f);
    EXPECT_NEAR((Pos(Spun[0]) - L).Size(), 4.0f * std::sqrt(2.0f), 1e-3f);
    // Only the flag is cleared. The particle keeps its StartSpin, which has no effect without it.
    E->EmitterFlags &= ~u32(PEF_Spin);

    // Facing a fixed normal (up): the quad lies flat.
    E->FacingMode = 4;
    // The axis has length 3 and the normal is zero, so filling has to derive the normal and bring
    // it to unit length.
    E->FacingAxis = {0, 0, 3, 0};
    E->FacingNormal = Zero;
    V = Fill(E);
    EXPECT_EQ(E->FacingNormal, (FVector{0, 0, 1, 0})) << "taken from the axis when zero";
    for (s32 k = 0; k < 6; k++)
        EXPECT_NEAR(V[k].Z, L.Z, 1e-4f) << k;

    // Past the last mode, all six corners fall on the particle's location, which gives triangles
    // with no area.
    E->FacingMode = 10;
    V = Fill(E);
    for (s32 k = 0; k < 6; k++)
        EXPECT_EQ(Pos(V[k]), L) << k;
}

TEST_F(ParticleDrawing, SparksDrawLinesThatCollapseOntoTheStartWhileYoung)
{
    USparkEmitter* E = Make<USparkEmitter>(1);
    E->SegmentRange = {3, 3};
    E->SparkRangeB = {0.1f, 0.1f};
    // Make has already initialised the emitter, but with the default ranges. The segment count is
    // worked out in Initialize, so it must run again after SegmentRange changes, and the owner
    // must then be set again.
    E->Initialize(2);
    E->Owner = Owner;
    E->StartOffset = {100, 0, 0, 0};
    E->StartVelocityRange = {{10, 10}, {0, 0}, {0, 0}};
    E->SpawnParticle(0, 0, 0, Zero, 0.0f);
    E->AdvanceRing();
    // Age and colour are written by hand because no update runs between the spawn and the draw.
    E->Particles[0].Age = 0.15f;
    E->Particles[0].Color = FColor{0x11, 0x22, 0x33, 0x44};

    EXPECT_EQ(E->Render(&RI, View.get(), nullptr), 1);
    // Pins the order of the device calls as well as their number. 33 is the call that the sprite
    // test counts as binding a stream.
    EXPECT_EQ(RI.Calls, (std::vector<s32>{23, 16, 33, 34, 25, 36}));
    ASSERT_EQ(RI.Primitives.size(), 1u);
    EXPECT_EQ(RI.Primitives[0].Type, 4);
    // One line for each of the three segments, hence the six vertices read below.
    EXPECT_EQ(RI.Primitives[0].Count, 3);
    EXPECT_EQ(PM()->BitmapMaterial, Texture);
    EXPECT_EQ(PM()->DrawOption1, 0);
    ASSERT_EQ(RI.DrawnBytes.size(), 6 * sizeof(FWideVertex));
    std::vector<FWideVertex> V(6);
    // The fake keeps the drawn vertices as raw bytes, so they are copied into typed ones before
    // being read.
    std::memcpy(V.data(), RI.DrawnBytes.data(), RI.DrawnBytes.size());
    // Segment k runs from age - k h to age - (k + 1) h, never before the start.
    const float Expected[6] = {101.5f, 100.5f, 100.5f, 100.0f, 100.0f, 100.0f};
    // With speed 10 and h = 0.1, age 0.15 gives 100 + 1.5 = 101.5, then 0.05 gives 100.5. The next
    // age would be -0.05, which is held at 0 and gives the start, 100.
    for (s32 k = 0; k < 6; k++)
        EXPECT_NEAR(V[k].Position.X, Expected[k], 1e-4f) << k;
    // Vertex 4 begins the third segment, so V is the segment's index over the count, 2/3.
    EXPECT_EQ(V[4].V, 2.0f / 3.0f);
    EXPECT_EQ(V[1].U, 1.0f);
    // The first and third bytes are swapped from the particle's colour.
    EXPECT_EQ(V[0].Color, (FColor{0x33, 0x22, 0x11, 0x44}));

    // A material that is no texture draws without a bitmap.
    UEGlow* Glow = new (Outer(), FName::FromText("SparkGlow", 1)) UEGlow;
    E->Material = Glow;
    E->Render(&RI, View.get(), nullptr);
    EXPECT_EQ(PM()->BitmapMaterial, nullptr);
}

} // namespace
