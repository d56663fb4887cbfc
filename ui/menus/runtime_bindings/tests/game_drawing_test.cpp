// The UI's drawing into the draw batch: the blend and mask tables, images
// (geometry, texture coordinates, mirrors, natural size, the rotation decided
// once, colours), rectangles, glyph runs, the replay of kept vertices and the
// refused matrix push.
#include "core/base/program_variant.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "platform/host/ge/ge_recorder.h"
#include "ui/menus/runtime_bindings/game_drawing.h"
#include "ui/menus/runtime_bindings/game_matrix_stack.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/menus/runtime_bindings/tests/support/ui_draw_fixture.h"
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_keys.h"

#include <gtest/gtest.h>

using namespace pyrel;

namespace
{
TEST(UiBlendTables, ImageModesAndMaskSettings)
{
    const struct
    {
        s32 Mode;
        u8 Blend;
    } Modes[] = {{0, 2},  {1, 2},  {2, 0},  {3, 2},  {5, 2},  {8, 2},  {14, 6},   {15, 2},
                 {17, 4}, {20, 2}, {21, 1}, {22, 2}, {25, 2}, {26, 2}, {0xC8, 2}, {-1, 2}};
    for (const auto& Case : Modes)
    {
        EXPECT_EQ(ImageBlendValue(Case.Mode, MaskSettingsFor(MASK_None).Blend), Case.Blend) << Case.Mode;
        EXPECT_EQ(ImageBlendValue(Case.Mode, MaskSettingsFor(MASK_Use).Blend), Case.Blend) << Case.Mode;
    }
    const UiMaskSettings Set = MaskSettingsFor(MASK_Set);
    EXPECT_EQ(Set.AlphaRef, 3);
    EXPECT_TRUE(Set.AlphaTest);
    EXPECT_EQ(Set.Blend, UIBLEND_Invisible);
    EXPECT_TRUE(Set.Final);
    const UiMaskSettings Use = MaskSettingsFor(MASK_Use);
    EXPECT_EQ(Use.AlphaRef, 3);
    EXPECT_FALSE(Use.AlphaTest);
    for (s32 Other : {s32(MASK_None), 5, -3})
    {
        const UiMaskSettings None = MaskSettingsFor(Other);
        EXPECT_EQ(None.AlphaRef, 0);
        EXPECT_FALSE(None.AlphaTest);
        EXPECT_EQ(None.Blend, UIBLEND_Alpha);
        EXPECT_FALSE(None.Final);
    }
}

class GameDrawingTest : public menus::test::UiDrawTest
{
protected:
    void SetUp() override
    {
        UiDrawTest::SetUp();
        Picture = MakeUiTexture("DrawTextures", "PICTURE", 64, 32);
        Bitmap = new EngineBitmap;
        ASSERT_TRUE(Bitmap->Load(nullptr, nullptr, "picture.tga"));
        // Menus draw with the cache mode off unless a test turns it on; the
        // final blend starts as at start-up.
        Manager->HudCacheMode = false;
        g_UiBlend->Material = nullptr;
        g_UiBlend->BlendMode = 0;
        g_UiDrawState->BeginFrame();
    }
    void TearDown() override
    {
        delete Bitmap;
        UiDrawTest::TearDown();
    }

    static GameImageElement* MakeImage(pyrel::Bitmap* Source, UiRect Rect, float Angle = 0.0f)
    {
        auto* Image = new GameImageElement;
        auto* Key = new ImageKey;
        Key->Rect = Rect;
        Key->Angle = Angle;
        Key->Pivot = {0, 0};
        Key->Color = 0xFFFFFFFFu;
        Image->CurrentKey = Key;
        Image->Image = Source;
        return Image;
    }
    static ImageKey& KeyOf(GameImageElement* Image) { return *static_cast<ImageKey*>(Image->CurrentKey); }
    static GameRectShapeElement* MakeRect(UiRect Rect, u8 Flags, u8 Border)
    {
        auto* Shape = new GameRectShapeElement;
        auto* Key = new ShapeKey;
        Key->Rect = Rect;
        Key->Pivot = {0, 0};
        Key->Color = 0xFF102030u;
        Key->BorderWidth = Border;
        Key->BorderColor = 0x80FFFFFFu;
        Shape->CurrentKey = Key;
        Shape->ShapeFlags = Flags;
        return Shape;
    }
    // One element drawn alone in a pass; its vertices.
    std::vector<FDirectBatchVertex> DrawAlone(Element* Drawn)
    {
        return WrittenBy([Drawn] { Drawn->Draw(); });
    }

    UTexture* Picture = nullptr;
    EngineBitmap* Bitmap = nullptr;
};

TEST_F(GameDrawingTest, AnImageIsASpriteOfItsRectangleInTheVirtualScreen)
{
    GameImageElement* Image = MakeImage(Bitmap, {100, 164, 40, 72});
    const auto V = DrawAlone(Image);
    ASSERT_EQ(V.size(), 2u);
    EXPECT_EQ(Image->Rotated, 0);
    // Corners minus half a pixel, scaled from 640 x 480 to 480 x 272.
    EXPECT_FLOAT_EQ(V[0].X, 99.5f * 0.75f);
    EXPECT_FLOAT_EQ(V[0].Y, 39.5f * 0.56666666f);
    EXPECT_FLOAT_EQ(V[1].X, 163.5f * 0.75f);
    EXPECT_FLOAT_EQ(V[1].Y, 71.5f * 0.56666666f);
    EXPECT_FLOAT_EQ(V[0].Z, 1.0f * 100.0f - 99.05f);
    // The whole 64 x 32 page, over the texture's size.
    EXPECT_FLOAT_EQ(V[0].U, 0.0f);
    EXPECT_FLOAT_EQ(V[0].V, 0.0f);
    EXPECT_FLOAT_EQ(V[1].U, 1.0f);
    EXPECT_FLOAT_EQ(V[1].V, 1.0f);
    EXPECT_EQ(V[0].Color, 0xFFFFFFFFu);
    EXPECT_EQ(g_UiBlend->Material, Picture);
    EXPECT_EQ(g_UiBlend->BlendMode, UIBLEND_Alpha);
    EXPECT_EQ(g_UiBlend->AlphaRef, 0);
    EXPECT_EQ(g_UiBlend->FinalFlags & FBF_AlphaTest, 0u);
    EXPECT_EQ(Manager->GetSceneManager()->Matrices->Index, 0u);
    // One flush at the end of the pass: one sprite drawn with the final blend.
    ASSERT_EQ(RI.Batches.size(), 1u);
    EXPECT_EQ(RI.Batches[0].Count, 1);
    delete Image;
}

TEST_F(GameDrawingTest, TheMultiplayerProgramBlendsImagesThroughItsOwnListCommands)
{
    GameImageElement* Image = MakeImage(Bitmap, {0, 8, 0, 8});
    GameRectShapeElement* Shape = MakeRect({0, 8, 0, 8}, RectShapeElement::SHAPE_Filled, 1);
    host::GeRecorder Recorder;
    BeginPass();
    Image->Draw();
    Shape->Draw();
    std::vector<u32> Bytes;
    for (const auto& Reservation : Recorder.Reservations)
        Bytes.push_back(Reservation.Bytes);
    // Blending on, then the blend function: for images only, and only in the
    // multiplayer program.
    EXPECT_EQ(Bytes, GBuildSinglePlayer ? std::vector<u32>{} : (std::vector<u32>{16, 16}));
    EndPass();
    delete Shape;
    delete Image;
}

TEST_F(GameDrawingTest, TextureCoordinatesFollowScaleOffsetAndMirrorsNotTheCorners)
{
    GameImageElement* Image = MakeImage(Bitmap, {0, 10, 0, 10});
    ImageKey& K = KeyOf(Image);
    K.TextureOffsetU = 0.25f; // 16 texels
    K.TextureScaleU = 0.5f;   // 32 texels wide
    K.TextureOffsetV = 0.5f;  // 16 texels
    K.TextureScaleV = 0.25f;  // 8 texels high
    K.Switches = ImageKey::IMAGE_MirrorX | ImageKey::IMAGE_MirrorY;
    const auto V = DrawAlone(Image);
    ASSERT_EQ(V.size(), 2u);
    EXPECT_FLOAT_EQ(V[0].U, 48.0f / 64.0f);
    EXPECT_FLOAT_EQ(V[1].U, 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(V[0].V, 24.0f / 32.0f);
    EXPECT_FLOAT_EQ(V[1].V, 16.0f / 32.0f);
    EXPECT_LT(V[0].X, V[1].X);
    EXPECT_LT(V[0].Y, V[1].Y);
    delete Image;

    // Natural size: the bitmap's 64 x 32 whatever the rectangle.
    GameImageElement* Natural = MakeImage(Bitmap, {0, 5, 0, 5});
    KeyOf(Natural).Switches = ImageKey::IMAGE_NaturalSize;
    const auto N = DrawAlone(Natural);
    ASSERT_EQ(N.size(), 2u);
    EXPECT_FLOAT_EQ(N[1].X, 63.5f * 0.75f);
    EXPECT_FLOAT_EQ(N[1].Y, 31.5f * 0.56666666f);
    delete Natural;
}

TEST_F(GameDrawingTest, TheRotationIsDecidedAtTheFirstDraw)
{
    GameImageElement* Flat = MakeImage(Bitmap, {0, 20, 0, 10});
    EXPECT_EQ(DrawAlone(Flat).size(), 2u);
    KeyOf(Flat).Angle = 30.0f;
    EXPECT_EQ(DrawAlone(Flat).size(), 2u); // still a sprite
    EXPECT_EQ(Flat->Rotated, 0);
    delete Flat;

    GameImageElement* Turned = MakeImage(Bitmap, {100, 120, 100, 110}, 90.0f);
    const auto Q = DrawAlone(Turned);
    ASSERT_EQ(Q.size(), 6u); // two triangles
    EXPECT_EQ(Turned->Rotated, 1);
    // A quarter turn about the top-left corner: the top-right corner (20, 0)
    // lands 20 pixels below it.
    EXPECT_NEAR(Q[1].X, 99.5f * 0.75f, 0.01f);
    EXPECT_NEAR(Q[1].Y, 119.5f * 0.56666666f, 0.01f);
    KeyOf(Turned).Angle = 0.0f;
    EXPECT_EQ(DrawAlone(Turned).size(), 6u); // still a quad
    delete Turned;
}

TEST_F(GameDrawingTest, BlendAndMaskReachTheFinalBlend)
{
    GameImageElement* Image = MakeImage(Bitmap, {0, 8, 0, 8});
    const struct
    {
        s32 Mode;
        s32 Mask;
        u8 Blend;
        u8 AlphaRef;
        bool AlphaTest;
    } Cases[] = {{2, MASK_None, 0, 0, false},  {21, MASK_None, 1, 0, false}, {17, MASK_None, 4, 0, false},
                 {14, MASK_None, 6, 0, false}, {1, MASK_None, 2, 0, false},  {5, MASK_None, 2, 0, false},
                 {22, MASK_None, 2, 0, false}, {2, MASK_Set, 7, 3, true},    {21, MASK_Set, 7, 3, true},
                 {22, MASK_Use, 2, 3, false},  {17, MASK_Use, 4, 3, false}};
    for (const auto& Case : Cases)
    {
        Image->SetBlendMode(Case.Mode);
        g_UiDrawState->BeginFrame();
        g_UiDrawState->MaskModes[0] = Case.Mask;
        const auto V = DrawAlone(Image);
        ASSERT_EQ(V.size(), 2u);
        EXPECT_EQ(g_UiBlend->BlendMode, Case.Blend) << Case.Mode << " " << Case.Mask;
        EXPECT_EQ(g_UiBlend->AlphaRef, Case.AlphaRef) << Case.Mode << " " << Case.Mask;
        EXPECT_EQ((g_UiBlend->FinalFlags & FBF_AlphaTest) != 0, Case.AlphaTest);
        EXPECT_EQ(g_UiDrawState->Changed, 0);
        EXPECT_EQ(V[0].Z, 100.0f - 99.05f); // 0.95 in single precision
    }
    delete Image;
}

TEST_F(GameDrawingTest, TheColourStackMultipliesTheElementColour)
{
    GameImageElement* Image = MakeImage(Bitmap, {0, 8, 0, 8});
    KeyOf(Image).Color = 0xFF80FF40u;
    g_UiDrawState->TopColor() = UiColor{1.0f, 0.5f, 1.0f, 0.5f};
    const auto V = DrawAlone(Image);
    ASSERT_EQ(V.size(), 2u);
    // A 127, R 128, G 127, B 64 in the vertex's A B G R order.
    EXPECT_EQ(V[0].Color, 0x7F407F80u);
    EXPECT_EQ(g_UiDrawState->ColorLevel, 0);
    delete Image;
}

TEST_F(GameDrawingTest, ImagesWithoutATextureAndRefusedPushesDrawNothing)
{
    auto* Empty = new EngineBitmap;
    GameImageElement* NoTexture = MakeImage(Empty, {0, 8, 0, 8});
    GameImageElement* NoBitmap = MakeImage(nullptr, {0, 8, 0, 8});
    EXPECT_TRUE(DrawAlone(NoTexture).empty());
    EXPECT_TRUE(DrawAlone(NoBitmap).empty());
    EXPECT_EQ(NoTexture->Rotated, -1);

    // The enclosing area's bitmap replaces the element's own.
    g_UiDrawState->TopBitmap() = Bitmap;
    EXPECT_EQ(DrawAlone(NoBitmap).size(), 2u);
    g_UiDrawState->TopBitmap() = nullptr;

    // Fifteen levels pushed: the element's push is refused, nothing drawn.
    GameImageElement* Image = MakeImage(Bitmap, {0, 8, 0, 8});
    GameMatrixStack& Stack = *Manager->GetSceneManager()->Matrices;
    for (u32 Level = 1; Level < GameMatrixStack::kLevels; ++Level)
        ASSERT_TRUE(Stack.Push());
    EXPECT_TRUE(DrawAlone(Image).empty());
    EXPECT_TRUE(Errors->Raised());
    EXPECT_EQ(Stack.Index, GameMatrixStack::kLevels - 1);
    for (u32 Level = 1; Level < GameMatrixStack::kLevels; ++Level)
        Stack.Pop();
    delete Image;
    delete NoBitmap;
    delete NoTexture;
    delete Empty;
}

TEST_F(GameDrawingTest, ATextureChangeFlushesTheQueuedTiles)
{
    UTexture* Other = MakeUiTexture("DrawTextures", "OTHER", 16, 16);
    auto* Second = new EngineBitmap;
    ASSERT_TRUE(Second->Load(nullptr, nullptr, "other.tga"));
    GameImageElement* A = MakeImage(Bitmap, {0, 8, 0, 8});
    GameImageElement* B = MakeImage(Bitmap, {8, 16, 0, 8});
    GameImageElement* C = MakeImage(Second, {16, 24, 0, 8});
    BeginPass();
    A->Draw();
    B->Draw();
    C->Draw();
    EndPass();
    // A and B share one draw; C's texture flushed them first.
    ASSERT_EQ(RI.Batches.size(), 2u);
    EXPECT_EQ(RI.Batches[0].Count, 2);
    EXPECT_EQ(RI.Batches[1].Count, 1);
    EXPECT_EQ(g_UiBlend->Material, Other);
    delete A;
    delete B;
    delete C;
    delete Second;
}

TEST_F(GameDrawingTest, RectanglesFillAndOutline)
{
    // Border 2 and both flags: the fill covers the inside, then four bars.
    GameRectShapeElement* Shape =
        MakeRect({10, 50, 20, 40}, RectShapeElement::SHAPE_Filled | RectShapeElement::SHAPE_Outlined, 2);
    const auto V = DrawAlone(Shape);
    ASSERT_EQ(V.size(), 10u);
    const auto At = [](float X, float Y) { return std::pair<float, float>{X * 0.75f, Y * 0.56666666f}; };
    EXPECT_EQ(std::make_pair(V[0].X, V[0].Y), At(12, 22));
    EXPECT_EQ(std::make_pair(V[1].X, V[1].Y), At(48, 38));
    EXPECT_EQ(V[0].Color, 0xFF302010u);
    EXPECT_FLOAT_EQ(V[0].U, V[1].U); // one texel everywhere
    // Left bar, bottom, right, top.
    EXPECT_EQ(std::make_pair(V[2].X, V[2].Y), At(10, 20));
    EXPECT_EQ(std::make_pair(V[3].X, V[3].Y), At(12, 40));
    EXPECT_EQ(std::make_pair(V[4].X, V[4].Y), At(10, 38));
    EXPECT_EQ(std::make_pair(V[5].X, V[5].Y), At(50, 40));
    EXPECT_EQ(std::make_pair(V[6].X, V[6].Y), At(48, 20));
    EXPECT_EQ(std::make_pair(V[9].X, V[9].Y), At(50, 22));
    EXPECT_EQ(V[2].Color, 0x80FFFFFFu);
    // Rectangles leave the texture the last image set; none at start-up here.
    EXPECT_EQ(g_UiBlend->Material, nullptr);
    delete Shape;

    // Border 0: the fill covers the whole rectangle, the bars are empty.
    GameRectShapeElement* Thin =
        MakeRect({0, 30, 0, 10}, RectShapeElement::SHAPE_Filled | RectShapeElement::SHAPE_Outlined, 0);
    const auto T = DrawAlone(Thin);
    ASSERT_EQ(T.size(), 10u);
    EXPECT_EQ(std::make_pair(T[1].X, T[1].Y), At(30, 10));
    EXPECT_EQ(T[2].X, T[3].X); // the left bar has no width
    EXPECT_EQ(T[8].Y, T[9].Y); // nor the top bar height
    delete Thin;

    // Rotated: quads.
    GameRectShapeElement* Turned = MakeRect({0, 30, 0, 10}, RectShapeElement::SHAPE_Filled, 1);
    static_cast<ShapeKey*>(Turned->CurrentKey)->Angle = 45.0f;
    EXPECT_EQ(DrawAlone(Turned).size(), 6u);
    EXPECT_EQ(Turned->Rotated, 1);
    delete Turned;
}

TEST_F(GameDrawingTest, AStaticElementReplaysItsKeptVerticesOnceTheCountdownsRunOut)
{
    Manager->HudCacheMode = true;
    Manager->GeometryRefreshFrames = 0;
    GameImageElement* Image = MakeImage(Bitmap, {0, 8, 0, 8});
    GameRectShapeElement* Shape =
        MakeRect({0, 8, 0, 8}, RectShapeElement::SHAPE_Filled | RectShapeElement::SHAPE_Outlined, 1);
    // Constructors start at 2: two frames are still built.
    for (s16 Expected : {1, 0})
    {
        EXPECT_EQ(DrawAlone(Image).size(), 2u);
        EXPECT_EQ(Image->Countdown, Expected);
    }
    // The refresh raises the element to the manager's countdown.
    Manager->GeometryRefreshFrames = 5;
    EXPECT_EQ(DrawAlone(Image).size(), 2u);
    EXPECT_EQ(Image->Countdown, 5);
    Image->Countdown = 0;
    Manager->GeometryRefreshFrames = 0;

    pyrel::test::RecordingMatrixStack Recorder;
    InstallMatrixStack(&Recorder);
    const size_t Before = RI.Batches.size();
    BeginPass();
    // Marks where the vertices would be written: a replay leaves them.
    FDirectBatchVertex* Slot = Batch().WritePointer;
    Slot[0].X = Slot[1].X = -7.0f;
    Image->Draw();
    Shape->Countdown = 0;
    Shape->Draw();
    // One image primitive and one fill plus four bars, committed as they are.
    EXPECT_EQ(Batch().WritePointer - Slot, 2 + 10);
    EXPECT_EQ(Slot[0].X, -7.0f);
    EXPECT_EQ(Slot[1].X, -7.0f);
    EXPECT_TRUE(Recorder.Calls.empty());
    EXPECT_EQ(g_UiDrawState->ColorLevel, 0);
    EndPass();
    InstallMatrixStack(Manager->GetSceneManager()->Matrices);
    ASSERT_EQ(RI.Batches.size(), Before + 1);
    EXPECT_EQ(RI.Batches.back().Count, 6);
    delete Shape;
    delete Image;
}

class GameFontDrawingTest : public GameDrawingTest
{
protected:
    void SetUp() override
    {
        GameDrawingTest::SetUp();
        Page = MakeUiTexture("DrawTextures", "GLYPHS_0", 128, 64);
        Font = new GameFont;
        Font->GlyphCount = 3;
        Font->Glyphs = static_cast<FontGlyph*>(UiAlloc(3 * sizeof(FontGlyph)));
        // 0: space; 1: 'A'; 2: the pound sign, which keeps its own colours.
        Font->Glyphs[0] = FontGlyph{32, 0, 0, 0, 0, 5, 0.0f, 0.0f, 0.0f, 0.0f};
        Font->Glyphs[1] = FontGlyph{65, 8, 10, 1, 9, 9, 0.0f, 0.0f, 0.0625f, 0.15625f};
        Font->Glyphs[2] = FontGlyph{0xA3, 8, 10, 0, 9, 9, 0.5f, 0.5f, 0.5625f, 0.65625f};
        Font->Map.Set(32, 0, true);
        Font->Map.Set(65, 1, false);
        Font->Map.Set(0xA3, 2, false);
        Font->PageCount = 1;
        Font->PageWidths = static_cast<u16*>(UiAlloc(sizeof(u16)));
        Font->PageHeights = static_cast<u16*>(UiAlloc(sizeof(u16)));
        Font->PageWidths[0] = 128;
        Font->PageHeights[0] = 64;
        Font->Pages = static_cast<UTexture**>(UiAlloc(sizeof(UTexture*)));
        Font->Pages[0] = Page;
    }
    void TearDown() override
    {
        delete Font;
        GameDrawingTest::TearDown();
    }
    std::vector<FDirectBatchVertex> Run(const char16_t* Text, u32 Color = 0xFF336699u, float Scale = 1.0f)
    {
        TextDrawParams Params;
        Params.Scale = Scale;
        Params.Color = Color;
        Params.Tracking = 1.0f;
        return WrittenBy([&] { Font->DrawText(Text, 100, 400, Params, UiStrLen16(Text), false, 2.0f); });
    }

    UTexture* Page = nullptr;
    GameFont* Font = nullptr;
};

TEST_F(GameFontDrawingTest, GlyphsAreSpritesFromTheBaselineWithThePageTexture)
{
    const auto V = Run(u"A");
    ASSERT_EQ(V.size(), 2u);
    // Baseline 480 - 400 = 80; x offset 1, y offset 9, 8 x 10.
    EXPECT_FLOAT_EQ(V[0].X, 101.0f * 0.75f);
    EXPECT_FLOAT_EQ(V[0].Y, 71.0f * 0.56666666f);
    EXPECT_FLOAT_EQ(V[1].X, 109.0f * 0.75f);
    EXPECT_FLOAT_EQ(V[1].Y, 81.0f * 0.56666666f);
    // Page units times the page size, over the texture size: unchanged.
    EXPECT_FLOAT_EQ(V[1].U, 0.0625f);
    EXPECT_FLOAT_EQ(V[1].V, 0.15625f);
    EXPECT_EQ(V[0].Color, 0xFF996633u); // the style colour, not multiplied
    ASSERT_EQ(RI.Batches.size(), 1u);
    EXPECT_EQ(RI.Materials.back(), Page);

    // Scale 2 doubles offsets and sizes.
    const auto Big = Run(u"A", 0xFF336699u, 2.0f);
    EXPECT_FLOAT_EQ(Big[1].X, 118.0f * 0.75f);
}

TEST_F(GameFontDrawingTest, LineBreaksDrawNothingAndNoBreakSpacesAdvanceLikeSpaces)
{
    EXPECT_TRUE(Run(u"\r\n\r").empty());
    const auto Plain = Run(u"AA");
    const auto Broken = Run(u"A\r\nA");
    ASSERT_EQ(Broken.size(), 4u);
    EXPECT_FLOAT_EQ(Broken[2].X, Plain[2].X);
    // The second glyph: 9 advance + 1 tracking after the first.
    EXPECT_FLOAT_EQ(Plain[2].X, 111.0f * 0.75f);

    const auto Space = Run(u"A A");
    const auto NoBreak = Run(u"A\u00a0A");
    ASSERT_EQ(NoBreak.size(), 4u);
    EXPECT_FLOAT_EQ(NoBreak[2].X, Space[2].X);
    // A space: advance 5 + the extra 2 + tracking 1.
    EXPECT_FLOAT_EQ(Space[2].X, (111.0f + 8.0f) * 0.75f);
}

TEST_F(GameFontDrawingTest, TransparentTextIsDrawnOnlyInTheCacheMode)
{
    EXPECT_TRUE(Run(u"A", 0x00FFFFFFu).empty());
    Manager->HudCacheMode = true;
    const auto V = Run(u"A", 0x00FFFFFFu);
    ASSERT_EQ(V.size(), 2u);
    // The cache mode samples texel centres.
    EXPECT_FLOAT_EQ(V[1].U, (0.0625f * 128.0f + 0.5f) / 128.0f);
}

TEST_F(GameFontDrawingTest, OwnColourGlyphsKeepTheirColoursAndRotationMakesQuads)
{
    const auto V = Run(u"\u00a3A", 0x80112233u);
    ASSERT_EQ(V.size(), 4u);
    EXPECT_EQ(V[0].Color, 0x80FFFFFFu);
    EXPECT_EQ(V[2].Color, 0x80332211u);

    GameMatrixStack& Stack = *Manager->GetSceneManager()->Matrices;
    ASSERT_TRUE(Stack.Push());
    Stack.Scale(1.0f, 1.0f, 0.5f);
    EXPECT_EQ(Run(u"A").size(), 6u);
    Stack.Pop();
}

TEST_F(GameFontDrawingTest, AReplayCommitsOneKeptPrimitivePerGlyph)
{
    TextDrawParams Params;
    BeginPass();
    FDirectBatchVertex* Slot = Batch().WritePointer;
    Slot[0].X = -3.0f;
    Font->DrawText(u"A A", 0, 0, Params, 3, true, 0.0f);
    EXPECT_EQ(Batch().WritePointer - Slot, 4);
    EXPECT_EQ(Slot[0].X, -3.0f);
    EndPass();
}
} // namespace
