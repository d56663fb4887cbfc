// The canvas: tiles and their styles, text layout with wrap, reveal, special
// characters and hot keys, the nine- and three-slice tiles, justified tiles
// and text, string wrapping, colours and the bounded video path.
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/canvas_fixture.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/tests/support/texture_fixture.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Keeps every list-mode draw: its material and vertices.
class FRecordingInterface : public FFakeRenderInterface
{
public:
    // One draw as it reached the interface. The vertices are copied, so a test can still look at a
    // draw after later ones have been made.
    struct FDraw
    {
        UMaterial* Material;
        s32 Type;
        std::vector<FDrawBatchVertex> Vertices;
    };
    std::vector<FDraw> Draws;
    void DrawPrimitive(s32 Type, s32 First, s32 Count, s32 MinIndex, s32 MaxIndex) override
    {
        // The base class runs first because DrawnBytes and Materials are read from it afterwards.
        // The byte count divided by the vertex size gives the number of vertices, so this fits
        // draws made of FDrawBatchVertex.
        FFakeRenderInterface::DrawPrimitive(Type, First, Count, MinIndex, MaxIndex);
        const auto* V = reinterpret_cast<const FDrawBatchVertex*>(DrawnBytes.data());
        Draws.push_back({Materials.back(), Type, {V, V + DrawnBytes.size() / sizeof(FDrawBatchVertex)}});
    }
};

// Records the video calls the canvas makes.
class URecordingRenderDevice : public URenderDevice
{
    DECLARE_CLASS(URecordingRenderDevice, URenderDevice, 0, Core)
public:
    URecordingRenderDevice() {}
    s32 Init() override { return 1; }
    void DeviceOperationA() override {}
    void Exit(UViewport*) override {}
    void Flush(UViewport*) override {}
    s32 Exec(const char*, FOutputDevice&, void*, s32) override { return 0; }
    bool Exec(const char*, FOutputDevice&) override { return false; }
    FRenderInterface* Lock(UViewport*, s32, void*) override { return nullptr; }
    void Unlock(FRenderInterface*) override {}
    void DeviceOperationB() override {}
    s32 VideoOpen(const char* Name) override
    {
        Calls.push_back(std::string("open ") + Name);
        return 1;
    }
    void VideoClose() override { Calls.push_back("close"); }
    void VideoPlay() override { Calls.push_back("play"); }
    void VideoStop() override { Calls.push_back("stop"); }
    // Kept in call order, since the video test looks entries up by position.
    std::vector<std::string> Calls;
};

// Text and tiles are checked in different places. Text has reached RI by the time a draw call
// returns, so tests read RI.Draws. Tiles wait in Canvas->Batch until something flushes them, so
// tests read the batch's vertices.
class CanvasTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GCanvasFinalBlend = nullptr; // the previous test's object system is gone
        Viewport = MakeObject<UTestViewport>();
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->RenderInterface = &RI;
        Viewport->RenderDevice = nullptr;
        Page = MakeTexture();
        Page->USize = Page->VSize = 1; // texel coordinates stay as they are
        Font = MakeObject<UFont>();
        FGlyphPage& P = AddTestFontPage(Font, Page);
        // The U start of a glyph is its character code, which lets Glyphs read the text back from
        // the vertices. The underscore is narrower than the letters so that the hot key test can
        // tell its width from theirs.
        for (u8 C : {'a', 'b', ' ', '&', '_', 'x'})
            P.Characters[C] = FGlyph{C, 100, C == '_' ? 20 : 30, 10};
        Canvas = MakeObject<UCanvas>();
        // Init keeps a batch that is already there, so the pointer has to be null for the first
        // call to build one.
        Canvas->Batch = nullptr;
        Canvas->Init(Viewport);
        Canvas->ResetStyle();
        Canvas->DrawEnabled = 1;
        Canvas->Font = Font;
        Canvas->DrawStyle = 1;
        Canvas->DrawColor = FColor{255, 255, 255, 255};
        Canvas->SpacingX = Canvas->SpacingY = 0;
        Canvas->OriginX = Canvas->OriginY = Canvas->PenX = Canvas->PenY = 0;
        Canvas->LineHeight = 0;
        Canvas->GlyphReveal = 1.0f;
        // ResetStyle turns 0x7 into 0x4 and so keeps a flag bit. The flags are therefore cleared
        // by hand, after it has run.
        Canvas->CanvasFlags = 0;
    }
    void TearDown() override
    {
        // Comes before the base teardown, while the object system that made the canvas is still
        // running.
        Canvas->DestroyObject();
        TextureTest::TearDown();
    }
    // A texture with a real size: here U and V are divided by it, so 16 texels across a 16-wide
    // texture read as 1.0.
    UTexture* Texture(s32 USize, s32 VSize)
    {
        UTexture* T = MakeTexture();
        T->USize = USize;
        T->VSize = VSize;
        return T;
    }
    // The glyph codes of one drawn run (each glyph's U start is its code).
    static std::string Glyphs(const FRecordingInterface::FDraw& Draw)
    {
        std::string Text;
        // A glyph is two vertices, its opposite corners, so a step of two visits the first corner
        // of each. A glyph cut on the left starts at a later U and would read back as another
        // character.
        for (size_t I = 0; I < Draw.Vertices.size(); I += 2)
            Text += char(s32(Draw.Vertices[I].U));
        return Text;
    }
    // Gives one string per draw. The text layout draws line by line, so these are the lines in
    // order.
    std::vector<std::string> Runs() const
    {
        std::vector<std::string> Out;
        for (const auto& D : RI.Draws)
            Out.push_back(Glyphs(D));
        return Out;
    }

    FRecordingInterface RI;
    UTestViewport* Viewport = nullptr;
    UTexture* Page = nullptr;
    UFont* Font = nullptr;
    UCanvas* Canvas = nullptr;
};

TEST_F(CanvasTest, InitBuildsOneBatchAndResetStyleSetsTheScreen)
{
    FDrawBatch* Batch = Canvas->Batch;
    ASSERT_NE(Batch, nullptr);
    EXPECT_EQ(Batch->Width, 480);
    // Init builds the batch but leaves it unattached. The interface is set later, when something
    // is drawn.
    EXPECT_EQ(Batch->RenderInterface, nullptr);
    Canvas->Init(Viewport);
    EXPECT_EQ(Canvas->Batch, Batch);
    Canvas->CanvasFlags = 0x7;
    Canvas->ResetStyle();
    // The two low bits are cleared and 0x4 survives the reset.
    EXPECT_EQ(Canvas->CanvasFlags, 0x4u);
    EXPECT_EQ(Canvas->Depth, 1.0f);
    EXPECT_EQ(Canvas->ClipWidth, 480.0f);
    EXPECT_EQ(Canvas->ClipHeight, 272.0f);
    EXPECT_EQ(Canvas->ScreenWidth * Canvas->ScreenHeight, 480 * 272);
}

TEST_F(CanvasTest, LayoutWrapsAtWordEndsAndCutsAFirstWordThatDoesNotFit)
{
    // A clip width of 100 holds three glyphs of 30, while a fourth would reach 120.
    Canvas->SetClip(100, 272);
    Canvas->DrawText("aaaa bbbb", 0);
    // The word "aaaa" is too wide for a line of its own and is cut after three glyphs. The
    // leftover "a" could share its line with part of the next word, but the break falls at the
    // word end, so "bbbb" starts afresh and is cut the same way.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"aaa", "a", "bbb", "b"}));
    ASSERT_EQ(RI.Draws.size(), 4u);
    for (s32 Line = 0; Line < 4; ++Line)
        EXPECT_EQ(RI.Draws[Line].Vertices[0].Position.Y, 10.0f * Line) << Line;
    EXPECT_EQ(Canvas->PenY, 40.0f);
    EXPECT_EQ(Canvas->PenX, 90.0f) << "DrawText adds the widest line";
    // The line height becomes that of the whole text, four lines of 10, and not of its last line.
    EXPECT_EQ(Canvas->LineHeight, 40.0f);

    s32 XL = -1, YL = -1;
    Canvas->SetPos(0, 0);
    // "ab " takes 90 of the 100 units and the next letter would reach 120, so the text breaks
    // there. The width comes back as 60, not 90.
    Canvas->StrLenf(Font, XL, YL, "%s", "ab ab");
    EXPECT_EQ(XL, 60) << "the space that ends the first line is not part of it";
    EXPECT_EQ(YL, 20);
}

TEST_F(CanvasTest, NewlinesBreakLinesAndALeadingOrDoubleNewlineEndsTheLayout)
{
    // A line without glyphs stops the layout. After a double newline the second "ab" pair is lost,
    // and a leading newline means that nothing is drawn.
    struct FCase
    {
        const char* Text;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"ab\nba", {"ab", "ba"}},
        {"ab\n\nba", {"ab"}},
        {"\nab", {}},
    };
    for (const FCase& C : Cases)
    {
        // RI gathers draws across calls, so it is emptied before each case.
        RI.Draws.clear();
        Canvas->SetPos(0, 0);
        Canvas->DrawText(C.Text, 1);
        EXPECT_EQ(Runs(), C.Lines) << C.Text;
    }
}

TEST_F(CanvasTest, CentredLinesAndTheVisibilityTest)
{
    Canvas->CanvasFlags = CF_CenterText;
    Canvas->SetClip(100, 272);
    Canvas->DrawText("a", 0);
    ASSERT_EQ(RI.Draws.size(), 1u);
    // The free space, 100 - 30, is split evenly, which puts the glyph at 35.
    EXPECT_EQ(RI.Draws[0].Vertices[0].Position.X, 35.0f);
    // Lines are culled against 480 below, the screen's width.
    RI.Draws.clear();
    Canvas->CanvasFlags = 0;
    // Y 400 lies below the clip height of 272, yet the line is drawn, as the cull limit is 480.
    Canvas->SetPos(0, 400);
    Canvas->DrawText("a", 0);
    EXPECT_EQ(RI.Draws.size(), 1u);
    Canvas->SetPos(0, 480);
    Canvas->DrawText("a", 0);
    Canvas->SetPos(0, -10);
    Canvas->DrawText("a", 0);
    EXPECT_EQ(RI.Draws.size(), 1u);
}

TEST_F(CanvasTest, GlyphRevealShowsPartsOfEachGlyph)
{
    // The sign picks the part shown. A positive value shows the bottom: 0.5 moves the top down to
    // 10 * (1 - 0.5) = 5. A negative one shows the top: -0.5 moves the bottom up to 10 * (1 - 0.5)
    // = 5, and -1 leaves no height at all. V moves by the same amount, so the glyph is cut and not
    // squeezed.
    struct FCase
    {
        float Reveal;
        float Top, Bottom, VTop, VBottom;
    } Cases[] = {
        {1.0f, 0, 10, 100, 110},
        {0.5f, 5, 10, 105, 110},
        {-0.5f, 0, 5, 100, 105},
        {-1.0f, 0, 0, 100, 100},
    };
    for (const FCase& C : Cases)
    {
        RI.Draws.clear();
        Canvas->GlyphReveal = C.Reveal;
        Canvas->DrawGlyphs(Font, 0, 0, "a", FPlane{1, 1, 1, 1}, 0, 0);
        ASSERT_EQ(RI.Draws.size(), 1u);
        const auto& V = RI.Draws[0].Vertices;
        EXPECT_EQ(V[0].Position.Y, C.Top) << C.Reveal;
        EXPECT_EQ(V[1].Position.Y, C.Bottom) << C.Reveal;
        EXPECT_EQ(V[0].V, C.VTop) << C.Reveal;
        EXPECT_EQ(V[1].V, C.VBottom) << C.Reveal;
    }
}

TEST_F(CanvasTest, SpecialCharactersAndHotKeys)
{
    // SpecialChars is a bit set indexed by character code. For 'x', code 120, that is bit 0 of
    // byte 15.
    Font->SpecialChars['x' >> 3] |= 1 << ('x' & 7);
    // Set to a colour that must not turn up in the vertices, because glyphs are coloured by the
    // plane passed to DrawGlyphs.
    Canvas->DrawColor = FColor{10, 20, 30, 40};
    const s32 Advance = Canvas->DrawGlyphs(Font, 0, 0, "ax", FPlane{1, 0, 0, 1}, 0, 0);
    EXPECT_EQ(Advance, 60);
    ASSERT_EQ(RI.Draws.size(), 1u);
    EXPECT_EQ(RI.Draws[0].Vertices[0].Color, (FColor{255, 0, 0, 255}));
    // Vertex 2 opens the second glyph. The special character ignores the red passed in and comes
    // out grey, while sharing one draw with the letter before it.
    EXPECT_EQ(RI.Draws[0].Vertices[2].Color, (FColor{127, 127, 127, 255}));
    EXPECT_EQ(RI.Draws[0].Material, Page);

    RI.Draws.clear();
    // The last argument turns hot keys on. A doubled ampersand then stands for one literal
    // ampersand, with the advance of one glyph.
    EXPECT_EQ(Canvas->DrawGlyphs(Font, 0, 0, "&&", FPlane{1, 1, 1, 1}, 0, 1), 30);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"&"}));

    RI.Draws.clear();
    // A single ampersand marks the next letter and takes no room. The underscore it adds takes
    // none either, so the advance is that of "ab", 60.
    EXPECT_EQ(Canvas->DrawGlyphs(Font, 0, 0, "&ab", FPlane{1, 1, 1, 1}, 0, 1), 60);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a_b"}));
    const auto& V = RI.Draws[0].Vertices;
    EXPECT_EQ(V[2].Position.X, 0.0f) << "the underscore sits under the marked letter";
    EXPECT_EQ(V[3].Position.X, 20.0f) << "no wider than the underscore";
    EXPECT_EQ(V[4].Position.X, 30.0f);
}

TEST_F(CanvasTest, ClippedGlyphsAreCutToTheClipRegion)
{
    Canvas->SetClip(45, 272);
    // From -10, 'a' spans -10 to 20 and 'b' spans 20 to 50, so the left edge cuts the first glyph
    // and the clip width of 45 cuts the second.
    Canvas->SetPos(-10, 0);
    EXPECT_EQ(Canvas->DrawStringClipped(Font, 0, "ab"), 60);
    const auto& V = RI.Draws.at(0).Vertices;
    ASSERT_EQ(V.size(), 4u);
    EXPECT_EQ(V[0].Position.X, 0.0f);
    // The 10 units cut on the left skip 10 texels, so the glyph keeps its scale.
    EXPECT_EQ(V[0].U, 'a' + 10.0f);
    EXPECT_EQ(V[1].Position.X, 20.0f);
    EXPECT_EQ(V[2].Position.X, 20.0f);
    EXPECT_EQ(V[3].Position.X, 45.0f) << "cut at the clip width";
    // The pen is left where it was, unlike with DrawText, and the value returned is the full width
    // of 60, not the visible part.
    EXPECT_EQ(Canvas->PenX, -10.0f);
}

TEST_F(CanvasTest, TilesAdvanceThePenAndStyleZeroDrawsNothing)
{
    UTexture* T = Texture(16, 16);
    Canvas->DrawStyle = 0;
    Canvas->SpacingX = 2;
    Canvas->DrawTile(T, 10, 12, 0, 0, 16, 16);
    // Style zero skips the drawing but not the layout: the pen moves by 10 plus the spacing of 2.
    EXPECT_EQ(Canvas->PenX, 12.0f);
    EXPECT_EQ(Canvas->LineHeight, 12.0f);
    EXPECT_EQ(Canvas->Batch->PrimitiveCount, 0);
    Canvas->DrawTile(nullptr, 10, 12, 0, 0, 16, 16);
    EXPECT_EQ(Canvas->PenX, 12.0f) << "no material leaves the pen";

    Canvas->DrawStyle = 1;
    Canvas->SetOrigin(100, 50);
    Canvas->DrawTile(T, 10, 12, 0, 0, 16, 16);
    EXPECT_EQ(Canvas->Batch->Material, T);
    // The tile starts at origin 100 plus the 12 that the undrawn tile left in the pen.
    EXPECT_EQ(Canvas->Batch->Vertices[0].Position.X, 112.0f);
    EXPECT_EQ(Canvas->Batch->Vertices[1].U, 1.0f);
    EXPECT_EQ(Canvas->Batch->RenderInterface, &RI) << "tiles attach the batch";
}

TEST_F(CanvasTest, TexturesDrawnWithBlendStylesShareOneFinalBlend)
{
    UTexture* A = Texture(16, 16);
    UTexture* B = Texture(16, 16);
    Canvas->DrawStyle = 2;
    Canvas->DrawTile(A, 8, 8, 0, 0, 16, 16);
    // The blend is made by the first tile that needs it and then shared through this global. It
    // wraps one texture at a time, and the batch holds the blend in place of the texture.
    UFinalBlend* Blend = GCanvasFinalBlend;
    ASSERT_NE(Blend, nullptr);
    EXPECT_EQ(Canvas->Batch->Material, Blend);
    EXPECT_EQ(Blend->Material, A);
    EXPECT_EQ(Blend->BlendMode, 0);
    EXPECT_TRUE(Blend->FinalFlags & FBF_AlphaTest);
    EXPECT_EQ(Blend->AlphaRef, 127);
    Canvas->DrawStyle = 3;
    Canvas->DrawTile(A, 8, 8, 0, 0, 16, 16);
    EXPECT_TRUE(RI.Draws.empty()) << "the same texture keeps the pending tile";
    EXPECT_EQ(Canvas->Batch->PrimitiveCount, 2);
    EXPECT_EQ(Blend->BlendMode, 4);
    EXPECT_FALSE(Blend->FinalFlags & FBF_AlphaTest);
    Canvas->DrawStyle = 5;
    Canvas->DrawTile(B, 8, 8, 0, 0, 16, 16);
    // The blend can hold a single texture, so the tiles waiting with A must go out before it is
    // pointed at B. Two tiles of two vertices make the four checked below.
    ASSERT_EQ(RI.Draws.size(), 1u) << "another texture flushes first";
    EXPECT_EQ(RI.Draws[0].Vertices.size(), 4u);
    EXPECT_EQ(Blend->Material, B);
    EXPECT_EQ(Blend->BlendMode, 2);
    Canvas->DrawStyle = 1;
    // Style 1 puts the texture in the batch directly. The blend object is not destroyed and stays
    // ready for the next style that needs it.
    Canvas->DrawTile(B, 8, 8, 0, 0, 16, 16);
    EXPECT_EQ(Canvas->Batch->Material, B);
    EXPECT_EQ(GCanvasFinalBlend, Blend);
}

TEST_F(CanvasTest, StretchedTilesSliceTheTexture)
{
    // One slice: its place and size on screen, then the start and extent of its source in texels.
    struct FPiece
    {
        float X, Y, W, H, U, V, UL, VL;
    };
    // Turns each vertex pair into a piece and empties the batch, so each call returns just the
    // tiles drawn since the one before. The factor 16 undoes the division by texture size and fits
    // a 16 by 16 texture.
    const auto Pieces = [this]
    {
        std::vector<FPiece> Out;
        const auto& V = Canvas->Batch->Vertices;
        for (s32 I = 0; I < V.Num(); I += 2)
            Out.push_back({V[I].Position.X, V[I].Position.Y, V[I + 1].Position.X - V[I].Position.X,
                           V[I + 1].Position.Y - V[I].Position.Y, V[I].U * 16, V[I].V * 16,
                           (V[I + 1].U - V[I].U) * 16, (V[I + 1].V - V[I].V) * 16});
        Canvas->Batch->Vertices.Empty();
        Canvas->Batch->PrimitiveCount = 0;
        return Out;
    };
    const auto Expect = [](const std::vector<FPiece>& Got, const std::vector<FPiece>& Want)
    {
        // A failed assert leaves this lambda, which avoids reading past the shorter list, but the
        // test itself goes on.
        ASSERT_EQ(Got.size(), Want.size());
        for (size_t I = 0; I < Got.size(); ++I)
        {
            SCOPED_TRACE(I);
            EXPECT_EQ(Got[I].X, Want[I].X);
            EXPECT_EQ(Got[I].Y, Want[I].Y);
            EXPECT_EQ(Got[I].W, Want[I].W);
            EXPECT_EQ(Got[I].H, Want[I].H);
            EXPECT_EQ(Got[I].U, Want[I].U);
            EXPECT_EQ(Got[I].V, Want[I].V);
            EXPECT_EQ(Got[I].UL, Want[I].UL);
            EXPECT_EQ(Got[I].VL, Want[I].VL);
        }
    };
    UTexture* T = Texture(16, 16);
    Canvas->DrawTileStretched(T, 100, 50, 16, 16);
    // A stretched tile sets the pen to its own top left corner and does not advance it.
    EXPECT_EQ(Canvas->PenX, 100.0f);
    // At the texture's own size the four 8 by 8 corners fill the target, so no middle slices are
    // made.
    Expect(Pieces(), {{100, 50, 8, 8, 0, 0, 8, 8},
                      {108, 50, 8, 8, 8, 0, 8, 8},
                      {100, 58, 8, 8, 0, 8, 8, 8},
                      {108, 58, 8, 8, 8, 8, 8, 8}});
    Canvas->DrawTileStretched(T, 0, 0, 40, 16);
    // The corners keep their 8 units, and the 40 - 16 = 24 between them is filled from one texel
    // column at U 8. The height leaves no room for a vertical middle, so there are six pieces,
    // with the stretched ones first.
    Expect(Pieces(), {{8, 0, 24, 8, 8, 0, 1, 8},
                      {8, 8, 24, 8, 8, 8, 1, 8},
                      {0, 0, 8, 8, 0, 0, 8, 8},
                      {32, 0, 8, 8, 8, 0, 8, 8},
                      {0, 8, 8, 8, 0, 8, 8, 8},
                      {32, 8, 8, 8, 8, 8, 8, 8}});
    Canvas->DrawTileStretched(T, 0, 0, 40, 40);
    // With room in both directions there are four corners, four edges and a centre.
    EXPECT_EQ(Pieces().size(), 9u);
    // The source is an 8 by 8 part of the texture starting at 4, 2. Its halves are 4 wide, so the
    // right column starts at U 4 + 4 = 8 and the lower row at V 2 + 4 = 6.
    Canvas->DrawTileStretchedRect(T, 0, 0, 8, 8, 4, 2, 8, 8);
    Expect(Pieces(), {{0, 0, 4, 4, 4, 2, 4, 4},
                      {4, 0, 4, 4, 8, 2, 4, 4},
                      {0, 4, 4, 4, 4, 6, 4, 4},
                      {4, 4, 4, 4, 8, 6, 4, 4}});
    Canvas->DrawTileStretchedV(T, 0, 0, 10, 40);
    // Sliced by height alone: each piece takes the full 16 texels across, and the middle is 40 -
    // 16 = 24 high, from one texel row at V 8.
    Expect(Pieces(), {{0, 8, 10, 24, 0, 8, 16, 1}, {0, 0, 10, 8, 0, 0, 16, 8}, {0, 32, 10, 8, 0, 8, 16, 8}});
    Canvas->DrawStyle = 0;
    Canvas->DrawTileStretched(T, 7, 9, 40, 40);
    EXPECT_TRUE(Pieces().empty());
    EXPECT_EQ(Canvas->PenY, 9.0f);
}

TEST_F(CanvasTest, JustifiedScaledAndBoxTiles)
{
    UTexture* T = Texture(16, 32); // twice as tall as wide
    // Packs the first tile's corners into a plane, left and top in X and Y, right and bottom in Z
    // and W. It then empties the batch so that the next tile is at index 0 again.
    const auto Box = [this]
    {
        const auto& V = Canvas->Batch->Vertices;
        const FPlane B{V[0].Position.X, V[0].Position.Y, V[1].Position.X, V[1].Position.Y};
        Canvas->Batch->Vertices.Empty();
        Canvas->Batch->PrimitiveCount = 0;
        return B;
    };
    // The texture is half as wide as tall, so it fits the 100 by 100 box at 50 by 100. Mode 1
    // centres it, from 25 to 75.
    Canvas->DrawTileJustified(T, 1, 0, 0, 100, 100);
    FPlane B = Box();
    EXPECT_EQ(B.X, 25.0f);
    EXPECT_EQ(B.Z, 75.0f);
    EXPECT_EQ(B.W, 100.0f);
    // A width of 10 allows a height of 20. Mode 2 moves the tile to the far end of the box, from
    // 80 to 100.
    Canvas->DrawTileJustified(T, 2, 0, 0, 10, 100);
    B = Box();
    EXPECT_EQ(B.Y, 80.0f);
    EXPECT_EQ(B.W, 100.0f);
    // The size is the texture's times the scale: 16 * 2 and 32 * 0.5, each added to the start at
    // 5.
    Canvas->DrawTileScaled(T, 5, 5, 2, 0.5f);
    B = Box();
    EXPECT_EQ(B.Z, 37.0f);
    EXPECT_EQ(B.W, 21.0f);
    Canvas->DrawMaterialBox(T, 1, 2, 3, 4);
    EXPECT_EQ(Canvas->Batch->Vertices[1].U, 1.0f);
    Box();
    Canvas->DrawPixelRect(T, 0, 0, 8, 8);
    // DrawPixelRect maps one texel to one unit, so 8 units cover half of the 16 texels.
    // DrawMaterialBox above spans the whole texture whatever its size.
    EXPECT_EQ(Canvas->Batch->Vertices[1].U, 0.5f);
    Box();
    Canvas->DrawTiledPattern(T, FPlane{1, 1, 1, 1}, FPlane{}, 4, 4, 8, 8, 1.0f, 0, 0, 0);
    // The start lies past the texture's 16 texels, so the pattern's coordinates are not brought
    // back into the first repeat.
    EXPECT_EQ(Canvas->Batch->Vertices[0].U, 20.0f / 16);
}

TEST_F(CanvasTest, TextMeasuresAndJustifiedText)
{
    s32 XL = 0, YL = 0;
    Canvas->SpacingX = 2;
    Canvas->TextExtent(nullptr, XL, YL, "ab", 2.0f, 0.5f);
    // Reads as (30 + 2) * 2 for the first glyph and 30 * 2 for the last. The null font falls back
    // to the canvas's own.
    EXPECT_EQ(XL, 64 + 60);
    EXPECT_EQ(YL, 5);
    float FX = -1, FY = -1;
    Canvas->TextSize("ab", FX, FY);
    // The spacing of 2 is still set but is not counted here, in contrast to TextExtent.
    EXPECT_EQ(FX, 60.0f);
    EXPECT_EQ(FY, 10.0f);
    // Empty text leaves the out values alone, so the 60 from the call before is still there. A
    // caller has to give them a start value.
    Canvas->TextSize("", FX, FY);
    EXPECT_EQ(FX, 60.0f);

    Canvas->SpacingX = 0;
    Canvas->SetOrigin(3.5f, 4.5f);
    Canvas->DrawTextJustified(1, 10, 20, 110, 60, "%s", "ab");
    ASSERT_EQ(RI.Draws.size(), 1u);
    // The box is 100 by 40 and the text 60 by 10, so centring leaves 20 at the left and 15 at the
    // top.
    EXPECT_EQ(RI.Draws[0].Vertices[0].Position.X, 10.0f + 20.0f);
    EXPECT_EQ(RI.Draws[0].Vertices[0].Position.Y, 20.0f + 15.0f);
    // The call leaves the origin on whole units, 3.5 becoming 3, while the clip width is put back
    // to the screen's.
    EXPECT_EQ(Canvas->OriginX, 3.0f);
    EXPECT_EQ(Canvas->OriginY, 4.0f);
    EXPECT_EQ(Canvas->ClipWidth, 480.0f);
}

TEST_F(CanvasTest, WrapStringToArray)
{
    // A space at a break is dropped. The End character closes a line and stays on it, and at the
    // very start it gives an empty line. A written backslash and n break the line and are removed,
    // whereas a real newline breaks it and is kept.
    struct FCase
    {
        const char* Text;
        char End;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"aa bb", 0, {"aa", "bb"}},    {"|aa|bb", '|', {"", "aa|", "bb"}}, {"ab\\nba", 0, {"ab", "ba"}},
        {"ab\nba", 0, {"ab\n", "ba"}}, {"aaaa", 0, {"aaa", "a"}},          {"", 0, {}},
    };
    for (const FCase& C : Cases)
    {
        TArray<FString> Lines;
        Canvas->WrapStringToArray(C.Text, Lines, 100, C.End);
        std::vector<std::string> Got;
        for (const FString& L : Lines)
            Got.emplace_back(*L);
        EXPECT_EQ(Got, C.Lines) << C.Text;
    }
    TArray<FString> Lines;
    // A glyph of 30 cannot fit in 10. One character is still taken and the wrapping then stops, so
    // "b" is lost.
    Canvas->WrapStringToArray("ab", Lines, 10, 0);
    ASSERT_EQ(Lines.Num(), 1) << "nothing fits: the character alone, and the end";
    EXPECT_STREQ(*Lines[0], "a");
}

TEST_F(CanvasTest, DrawColorAlphaZeroIsOpaque)
{
    // Alpha 0 is read as not given and becomes opaque, while a nonzero alpha such as 7 below is
    // kept.
    Canvas->SetDrawColor(1, 2, 3, 0);
    EXPECT_EQ(Canvas->DrawColor, (FColor{1, 2, 3, 255}));
    Canvas->SetDrawColor(FColor{4, 5, 6, 7});
    EXPECT_EQ(Canvas->DrawColor, (FColor{4, 5, 6, 7}));
}

TEST_F(CanvasTest, VideoPathIsBoundedAndTargetsReachTheInterface)
{
    // The fixture leaves the render device null, so this test puts in its own before the first
    // video call.
    auto* Device = MakeObject<URecordingRenderDevice>();
    Viewport->RenderDevice = Device;
    Canvas->VideoOpen("intro.mov", 1, 2, 3);
    const std::string Long(400, 'v');
    Canvas->VideoOpen(Long.c_str(), 0, 0, 0);
    Canvas->VideoPlay(1, 2, 3);
    Canvas->VideoStop(0);
    Canvas->VideoClose();
    // Each open accounts for two entries, with the open itself second, at 1 and 3. Play, stop and
    // close add one each.
    ASSERT_EQ(Device->Calls.size(), 7u);
    EXPECT_EQ(Device->Calls[1], "open ..\\videos\\intro.mov");
    // The folder prefix is 10 characters long and the whole path is held to 255, so 245 of the 400
    // characters remain.
    EXPECT_EQ(Device->Calls[3], "open ..\\videos\\" + std::string(255 - 10, 'v'));
    EXPECT_EQ(Device->Calls[6], "close");

    // No tile is drawn in this test to attach the batch, so it is attached by hand before the
    // targets are set.
    Canvas->Batch->Attach(Viewport, &RI);
    Canvas->SetTarget(5);
    EXPECT_EQ(RI.Target, 5u);
    EXPECT_EQ(RI.TargetSet, 0);
    Canvas->SetTargetPair(6, 7);
    EXPECT_EQ(RI.TargetExtra, 7u);
    // The pair form passes its second value on as TargetExtra and sets TargetSet, which the single
    // form leaves at 0.
    EXPECT_EQ(RI.TargetSet, 1);
    Canvas->SetVirtualResolution(1);
    EXPECT_EQ(Canvas->Batch->bVirtualResolution, 1);
}
} // namespace
