// The glow, screen effect and screen flash passes: their data and the
// commands they write.
#include "platform/psp/render/render_effects.h"

#include "platform/psp/render/render_palette.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include "core/tests/support/object_fixture.h"
#include "engine/world/tests/support/test_player.h"

#include <cmath>

namespace
{
using namespace host::ge;

// Drops the opcodes and keeps the arguments in list order, so that a whole run of one command can
// be compared with a literal vector.
std::vector<u32> Arguments(const std::vector<Decoded>& Commands)
{
    std::vector<u32> Out;
    for (const Decoded& C : Commands)
        Out.push_back(C.Argument);
    return Out;
}

class Effects : public RenderInterfaceFixture
{
protected:
    // The primitives drawn since the mark, as (type, count) pairs.
    std::vector<std::pair<u32, u32>> Draws() const
    {
        // A PRIM argument holds the primitive type from bit 16 up and the vertex count in the low
        // 16 bits, so one sprite reads back as {GU_SPRITES, 2}.
        std::vector<std::pair<u32, u32>> Out;
        for (const Decoded& C : Only(Since(), PRIM))
            Out.push_back({C.Argument >> 16, C.Argument & 0xFFFF});
        return Out;
    }
    // Type and count must both match: a sprite draw of 4 vertices is not counted as two draws of
    // 2.
    size_t CountDraws(u32 Type, u32 Vertices) const
    {
        size_t N = 0;
        for (const auto& D : Draws())
            N += D == std::pair<u32, u32>{Type, Vertices};
        return N;
    }
    // Screen offset and viewport are put back for the 3D scene.
    void ExpectScreenRestored() const
    {
        // The offsets centre the 480x272 screen in the 4096-wide drawing space: 2048 - 240 = 1808
        // and 2048 - 136 = 1912. The registers keep four fractional bits, hence the shift. back()
        // takes the last value sent, which is the one the scene inherits, and needs at least one
        // such command since the mark.
        EXPECT_EQ(Only(Since(), OFFSETX).back().Argument, 1808u << 4);
        EXPECT_EQ(Only(Since(), OFFSETY).back().Argument, 1912u << 4);
        EXPECT_EQ(ArgumentFloat(Only(Since(), XPOS).back().Argument), 2048.0f);
        EXPECT_EQ(ArgumentFloat(Only(Since(), XSCALE).back().Argument), 240.0f);
        // Comparing with the whole mask demands that every bit of DirtyAny is set, not just one of
        // them.
        EXPECT_EQ(RI->RenderState.Dirty & PSPRenderState::DirtyAny, PSPRenderState::DirtyAny);
    }
};

TEST(ScreenEffectData, VignetteRampsAndSprite)
{
    FPSPScreenEffectData Data;
    Data.Build();
    for (s32 Strip = 0; Strip < FPSPScreenEffectData::kStrips; ++Strip)
        for (const FPSPBatchVertex& V : Data.Grid[Strip])
        {
            // Grid positions run from -1 to 1 with Y up. This turns them into pixels with Y down:
            // (-1, 1) becomes (0, 0) and (0, 0) becomes (240, 136).
            const float X = (V.X + 1.0f) * 240.0f, Y = (1.0f - V.Y) * 136.0f;
            const float D = std::sqrt((X - 240.0f) * (X - 240.0f) + (Y - 136.0f) * (Y - 136.0f));
            const u32 Alpha = V.Color >> 24;
            // 276 is about the distance from the centre to a corner, sqrt(240² + 136²) = 275.9.
            // Alpha has to be 0 within 82.8 pixels and 255 beyond 248.4; between the two only the
            // white colour is checked.
            if (D < 0.3f * 276.0f)
            {
                EXPECT_EQ(Alpha, 0u) << X << "," << Y;
            }
            if (D > 0.9f * 276.0f)
            {
                EXPECT_EQ(Alpha, 255u) << X << "," << Y;
            }
            EXPECT_EQ(V.Color & 0xFFFFFF, 0xFFFFFFu);
        }
    // Strip 8 spans y 128..144; column 15 is x 240: the centre is clear.
    EXPECT_EQ(Data.Grid[8][30].U, 240.0f / 480.0f * 0.9375f);
    // A strip's vertices come in pairs, so column 15 is 30 and 31, and 31 lies on the lower edge,
    // y 144. V runs to 1 over the height, while U stops at 0.9375, which is 480/512.
    EXPECT_EQ(Data.Grid[8][31].V, 144.0f / 272.0f);
    EXPECT_EQ(Data.Grid[0][0].Color >> 24, 255u) << "the corner is dark";
    // Draw entries follow the strips: 272 / 16 gives strips 0 to 16, entry 3 draws strip 3, and
    // entry 17, after the last strip, is the sprite.
    EXPECT_EQ(Data.Draws[3].Vertices, Data.Grid[3]);
    EXPECT_EQ(Data.Draws[17].Primitive, GU_SPRITES);
    EXPECT_EQ(Data.Sprite[1].U, 0.9375f);

    // Three ramps lie end to end at 0, 32 and 96, so the step within a ramp is the index less its
    // start: 95 - 32 = 63 and 127 - 96 = 31. The product is truncated and repeated in the three
    // colour bytes: 76 is 0x4C.
    EXPECT_EQ(Data.Ramps[31], 0xFF4C4C4Cu) << "trunc(31 x 2.467742) = 76";
    EXPECT_EQ(Data.Ramps[95], 0xFF969696u) << "trunc(63 x 2.3880951) = 150";
    EXPECT_EQ(Data.Ramps[127], 0xFF1C1C1Cu) << "trunc(31 x 0.9048387) = 28";
    EXPECT_EQ(Data.Ramps[32], 0xFF000000u);
}

TEST_F(Effects, GlowLooksUpStencilIndicesBlursAndAddsTwoHalos)
{
    // The palette is a singleton and may hold colours from elsewhere, so it is emptied first. It
    // then needs a colour that is not black, or the glow would leave out the sprites counted
    // below.
    PSPRenderPalette::GetInstance()->Reset();
    PSPRenderPalette::GetInstance()->AddColor(0x20, 0x40, 0x80, 0xFF);
    RI->DrawGlow();
    const std::vector<Decoded> C = Since();
    // Extract 8, two blur passes of 8 strips x 5 draws, composite 4,
    // downsample 4, two small passes of 2 x 5, composite 2.
    EXPECT_EQ(CountDraws(GU_SPRITES, 2), 8u + 80u + 4u + 4u + 20u + 2u);
    const std::vector<Decoded> Modes = Only(C, CMODE);
    ASSERT_EQ(Modes.size(), 2u);
    // The mode word has the format in bits 0-1, the index shift from bit 2 and the index mask from
    // bit 8. With shift 24 and mask 0xFF a texel of 0x07123456 looks up entry 7.
    EXPECT_EQ(Modes[0].Argument, u32(GU_PSM_8888) | 24u << 2 | 0xFFu << 8) << "index from bits 24-31";
    EXPECT_EQ(Modes[1].Argument, u32(GU_PSM_8888) | 0xFFu << 8);
    // The load counts blocks of eight 32-bit entries: 32 x 8 = 256.
    EXPECT_EQ(Only(C, CLOAD)[0].Argument, 32u) << "all 256 entries";
    EXPECT_EQ(Only(C, TPSM)[0].Argument, u32(GU_PSM_T32));
    // One target for each pass counted above: extract, two blurs, composite, downsample, two small
    // blurs, composite. The work alternates between 0xCC000 and 0xCC200, and only the two
    // composites go to 0x44000.
    EXPECT_EQ(Arguments(Only(C, FBP)),
              (std::vector<u32>{0xCC000, 0xCC200, 0xCC000, 0x44000, 0xCC200, 0xCC000, 0xCC200, 0x44000}));
    EXPECT_EQ(Only(C, DMC).back().Argument, 0x707070u) << "the composite colour";
    EXPECT_EQ(Only(C, ABE).back().Argument, 0u);
    EXPECT_EQ(Only(C, TFUNC).back().Argument >> 16, 0u) << "colour doubling off";
    ExpectScreenRestored();
}

// With no colour in the palette every halo is black: the passes send the
// same state and draw no sprite; a colour anywhere in the table, or in the
// entry of index 0, brings them back.
TEST_F(Effects, GlowOverABlackPaletteDrawsNothingAndLeavesTheSameState)
{
    // A draw's own commands (every draw sends its vertex type; its vertices
    // are jumped over).
    const auto Drawing = [](uint8_t Op)
    { return Op == PRIM || Op == VADDR || Op == BASE || Op == VTYPE || Op == JUMP; };
    PSPRenderPalette& Palette = *PSPRenderPalette::GetInstance();
    Palette.Reset();
    Palette.AddColor(0x20, 0x40, 0x80, 0xFF);
    RI->DrawGlow(); // the scissor test is on from here, as in every later pass
    Mark();
    RI->DrawGlow();
    // The reference is a coloured glow with its draw commands taken out. The black run must give
    // the same commands in the same order.
    std::vector<Decoded> Drawn;
    for (const Decoded& C : Since())
        if (!Drawing(C.Op)) Drawn.push_back(C);

    // Black means no colour bits: 0xFF000000 has only alpha and still draws nothing, while a
    // single low bit in one colour byte (0x100) is enough for the full 8 + 80 + 4 + 4 + 20 + 2 =
    // 118 sprites.
    const struct
    {
        const char* What;
        u32 Entry0, Entry7;
        size_t Sprites;
    } Cases[] = {{"black", 0, 0xFF000000u, 0}, {"entry 0", 0x10, 0, 118}, {"entry 7", 0, 0x100, 118}};
    for (const auto& Case : Cases)
    {
        Palette.Reset();
        Palette.Entries[0] = Case.Entry0;
        Palette.Entries[7] = Case.Entry7;
        Mark();
        RI->DrawGlow();
        EXPECT_EQ(CountDraws(GU_SPRITES, 2), Case.Sprites) << Case.What;
        if (Case.Sprites) continue;
        std::vector<Decoded> Held;
        for (const Decoded& C : Since())
            if (!Drawing(C.Op)) Held.push_back(C);
        // The sizes are asserted first so that the loop cannot index past the end of Drawn.
        ASSERT_EQ(Held.size(), Drawn.size()) << Case.What;
        for (size_t i = 0; i < Held.size(); ++i)
            EXPECT_TRUE(Held[i].Op == Drawn[i].Op && Held[i].Argument == Drawn[i].Argument)
                << Case.What << ": command " << i;
        ExpectScreenRestored();
    }
    // The screen effect after a held glow draws its sprites.
    Mark();
    RI->DrawScreenEffect(0, FColor{}, 1, 0.5f);
    EXPECT_EQ(CountDraws(GU_SPRITES, 2), 8u + 4u + 12u * 4u);
}

TEST_F(Effects, ScreenEffectVignetteOrTint)
{
    RI->DrawScreenEffect(0, FColor{}, 1, 0.5f);
    // Columns are 16 pixels apart, so the width takes 480 / 16 + 1 = 31 of them and a strip has 62
    // vertices.
    EXPECT_EQ(CountDraws(GU_TRIANGLE_STRIP, 62), 17u);
    EXPECT_EQ(CountDraws(GU_SPRITES, 2), 8u + 4u + 12u * 4u) << "capture, copy, six zoom pass pairs";
    EXPECT_TRUE(Only(Since(), CLOAD).empty()) << "no desaturation without the tint";
    std::vector<Decoded> Ambient = Only(Since(), ALA);
    // The last ambient alpha is the reset to 255, so the effect's own value is the one before it:
    // 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(Ambient[Ambient.size() - 2].Argument, 127u);
    EXPECT_EQ(Ambient.back().Argument, 255u) << "ambient light back to white";
    EXPECT_EQ(Only(Since(), AMA)[1].Argument, 0x50u) << "zoom alpha without the tint";
    ExpectScreenRestored();

    Mark();
    RI->DrawScreenEffect(1, FColor{0x10, 0x20, 0x30, 0}, 1, 0.0f);
    EXPECT_EQ(CountDraws(GU_TRIANGLE_STRIP, 62), 0u);
    EXPECT_EQ(Draws().back(), (std::pair<u32, u32>{GU_SPRITES, 2}));
    EXPECT_EQ(Only(Since(), VTYPE).back().Argument, 0x19Fu);
    // In blocks of eight entries these are 32, 64 and 32, the lengths of the three ramps in
    // FPSPScreenEffectData.
    EXPECT_EQ(Arguments(Only(Since(), CLOAD)), (std::vector<u32>{4, 8, 4})) << "the three ramps";
    const std::vector<Decoded> Colour = Only(Since(), ALC);
    // The first field of the FColor lands in bits 16-23 and the third in bits 0-7. The last ALC is
    // the reset, so the tint is again the one before it.
    EXPECT_EQ(Colour[Colour.size() - 2].Argument, 0x102030u) << "tint in GE order";
    Ambient = Only(Since(), ALA);
    EXPECT_EQ(Ambient[Ambient.size() - 2].Argument, 0u) << "intensity 0 draws nothing visible";
    EXPECT_EQ(Only(Since(), AMA)[1].Argument, 0x14u) << "zoom alpha with the tint";
}

class Flash : public TRenderInterfaceFixture<ObjectSystemTest>
{
};

TEST_F(Flash, AddsTheFirstViewportsFlashColour)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("FlashTests", 1));
    UTestClient* Client = new (Pkg, FName::FromText("Client", 1)) UTestClient;
    // Constructing the client is enough to register it as GClient.
    ASSERT_EQ(GClient, Client);
    UTestViewport* First = new (Pkg, FName::FromText("First", 1)) UTestViewport;
    UTestViewport* Second = new (Pkg, FName::FromText("Second", 1)) UTestViewport;
    Client->Viewports.AddItem(First);
    Client->Viewports.AddItem(Second);
    First->ScreenFlashColor = FColor{0x40, 0x50, 0x60, 0xFF};
    Second->ScreenFlashColor = FColor{0x01, 0x02, 0x03, 0xFF};
    RI->DrawScreenFlash();
    const std::vector<Decoded> C = Since();
    // With fixed blend factors the result is source x 0x405060 + destination x 0xFFFFFF: the
    // picture is kept whole and the flash colour is added to it. The second viewport's 0x010203
    // must not appear.
    EXPECT_EQ(Only(C, SFIX).back().Argument, 0x405060u);
    EXPECT_EQ(Only(C, DFIX).back().Argument, 0xFFFFFFu);
    EXPECT_EQ(Only(C, PRIM).back().Argument, u32(GU_SPRITES) << 16 | 2);
    EXPECT_EQ(Only(C, VTYPE).back().Argument, GU_VERTEX_16BIT | GU_TRANSFORM_2D);
    // Texturing goes off for the plain sprite and on again after it.
    EXPECT_EQ(Arguments(Only(C, TME)), (std::vector<u32>{0, 1}));
    EXPECT_EQ(Only(C, TFUNC).back().Argument >> 16, 1u) << "colour doubling back on";
    EXPECT_EQ(RI->RenderState.Dirty & PSPRenderState::DirtyAny, PSPRenderState::DirtyAny);

    Mark();
    RI->DisableColorDoubling();
    // Bit 16 of the texture function word is the doubling switch, so turning it off takes this one
    // command.
    EXPECT_EQ(Ops(Since()), (std::vector<uint8_t>{TFUNC}));

    // Without a client the flash adds black.
    UObject::DeleteObject(Client, 3);
    EXPECT_EQ(GClient, nullptr);
    Mark();
    RI->DrawScreenFlash();
    EXPECT_EQ(Only(Since(), SFIX).back().Argument, 0u);
}
} // namespace
