/*
 * Draws the UI's images, rectangles and text as tiles in the viewport's draw batch. An element's
 * Draw checks the shared draw state, matrix stack, blend and key, finds the batch, and writes the
 * blend chosen by the current mask mode into the shared g_UiBlend. It then either commits
 * primitives kept from an earlier draw or pushes its transform and colour, adds tiles and pops
 * both again. Text bypasses g_UiBlend: its tiles carry the font page as their material, and the
 * caller decides whether it is replayed.
 */
#include "ui/menus/runtime_bindings/game_drawing.h"

#include "core/base/program_variant.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/scene/ui_page_stack.h"
#include "ui/pyrel/scene/ui_scene_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;

namespace
{
// Marks the image blend modes that take the mask mode's own value.
constexpr u8 kTakesMaskBlend = 0xFF;
// Indexed by the image's blend mode, 0 to 21; mode 17, for example, gives UIBLEND_Add. The entries
// must stay one byte wide, because ImageBlendValue takes sizeof the table as its length.
constexpr u8 kImageBlendTable[] = {
    UIBLEND_Alpha,   kTakesMaskBlend, UIBLEND_Opaque,  UIBLEND_Alpha,    kTakesMaskBlend, kTakesMaskBlend,
    kTakesMaskBlend, kTakesMaskBlend, UIBLEND_Alpha,   kTakesMaskBlend,  kTakesMaskBlend, kTakesMaskBlend,
    kTakesMaskBlend, kTakesMaskBlend, UIBLEND_Lighten, kTakesMaskBlend,  kTakesMaskBlend, UIBLEND_Add,
    kTakesMaskBlend, kTakesMaskBlend, UIBLEND_Alpha,   UIBLEND_Multiply,
};

// Texture coordinates of a rectangle: every corner samples texel (2, 2).
constexpr float kRectTexel = 2.0f;
// Taken off both coordinates of image corners; rectangles and text are placed without it.
constexpr float kHalfPixel = 0.5f;
// Glyphs that keep their own colours: drawn white with the style's alpha.
constexpr char16_t kOwnColourGlyphs[] = {0xA2, 0xA3, 0xA4,   0xAA,   0xAC,   0xAD,   0xB6,   0xB9,  0xBA,
                                         0xBC, 0xBD, 0x2524, 0x252C, 0x2534, 0x253C, 0x2550, 0x2551};

struct UiVertex2
{
    float X, Y;
};

// Reads the draw state unchecked, so callers test g_UiDrawState first.
s32 CurrentMaskMode()
{
    return g_UiDrawState->MaskModes[g_UiDrawState->MaskLevel];
}

// (X, Y, 0, 1) x M, keeping x and y.
UiVertex2 TransformCorner(const float* M, float X, float Y)
{
    return {X * M[0] + Y * M[4] + M[12], X * M[1] + Y * M[5] + M[13]};
}

// The alpha moves from the top byte to the last place: 0x80FF4020 becomes 0xFF, 0x40, 0x20, 0x80.
FColor ArgbToColor(u32 Argb)
{
    return FColor{u8(Argb >> 16), u8(Argb >> 8), u8(Argb), u8(Argb >> 24)};
}

// The colour stack's top times the element colour, channel by channel,
// truncated and kept to its low 8 bits.
FColor MultipliedColor(const UiColor& Top, u32 Argb)
{
    // There is no clamp: 0.5 x 255 = 127.5 gives 127, but 2.0 x 200 = 400 wraps to 144. The step
    // through s32 keeps a negative product defined, which a direct cast from float to unsigned
    // would not.
    const auto Channel = [](float Multiplier, u32 Byte)
    { return u8(u32(s32(Multiplier * float(Byte & 0xFF)))); };
    return FColor{Channel(Top.R, Argb >> 16), Channel(Top.G, Argb >> 8), Channel(Top.B, Argb),
                  Channel(Top.A, Argb >> 24)};
}

// Writes the mask settings, blend value and (for images) texture into the
// final blend when they change, flushing what was queued with the old ones.
void UpdateUiBlend(FDrawBatch& Batch, const UiMaskSettings& Mask, u8 Blend, UMaterial* Texture,
                   bool SetTexture)
{
    UFinalBlend& Final = *g_UiBlend;
    const bool Differs = Final.BlendMode != Blend || (SetTexture && Final.Material != Texture);
    // The alpha reference and alpha test are not compared above, so a mask change that leaves
    // blend and texture alike reaches the blend through Changed.
    if (!Differs && !g_UiDrawState->Changed) return;
    // Queued tiles point at this same blend object, so they must be flushed before its fields
    // change or they would be drawn with the new settings.
    Batch.Flush();
    Final.AlphaRef = Mask.AlphaRef;
    Final.FinalFlags =
        Mask.AlphaTest ? Final.FinalFlags | FBF_AlphaTest : Final.FinalFlags & ~u32(FBF_AlphaTest);
    Final.BlendMode = Blend;
    if (SetTexture) Final.Material = Texture;
    g_UiDrawState->Changed = 0;
}

// The replay rule of the HUD cache mode: true when the element is to commit
// its kept vertices instead of drawing.
bool ReplaysKeptVertices(UiObject& Element)
{
    if (!g_UiManager || !g_UiManager->HudCacheMode) return false;
    const s32 Frames = g_UiManager->GeometryRefreshFrames;
    // With a refresh count of 3, a countdown of 0 is raised to 3 and the element draws. Once the
    // count is down to 0, the element draws at 3, 2 and 1, and replays from 0 on.
    if (u32(u16(Element.Countdown)) < u32(Frames))
    {
        Element.Countdown = s16(Frames);
        return false;
    }
    if (Element.Countdown == 0) return true;
    --Element.Countdown;
    return false;
}

// Takes two opposite corners, which is enough for an unrotated tile; the other two corners stay
// zero. Uv holds the first corner's U and V, then the last corner's.
FDrawBatchTile SpriteTile(UiVertex2 First, UiVertex2 Last, float Z, FColor Color, const float (&Uv)[4],
                          UMaterial* Material)
{
    FDrawBatchTile Tile{};
    Tile.TopLeftX = First.X;
    Tile.TopLeftY = First.Y;
    Tile.BottomRightX = Last.X;
    Tile.BottomRightY = Last.Y;
    Tile.Z = Z;
    Tile.Color = Color;
    Tile.U1 = Uv[0];
    Tile.V1 = Uv[1];
    Tile.U2 = Uv[2];
    Tile.V2 = Uv[3];
    Tile.bSprite = 1;
    Tile.Material = Material;
    return Tile;
}

// Mind the corner order: bottom left comes before top right. The sprite tile supplies the shared
// fields, then the two missing corners are filled in and the sprite flag is cleared.
FDrawBatchTile QuadTile(UiVertex2 TopLeft, UiVertex2 BottomLeft, UiVertex2 TopRight, UiVertex2 BottomRight,
                        float Z, FColor Color, const float (&Uv)[4], UMaterial* Material)
{
    FDrawBatchTile Tile = SpriteTile(TopLeft, BottomRight, Z, Color, Uv, Material);
    Tile.BottomLeftX = BottomLeft.X;
    Tile.BottomLeftY = BottomLeft.Y;
    Tile.TopRightX = TopRight.X;
    Tile.TopRightY = TopRight.Y;
    Tile.bSprite = 0;
    return Tile;
}

UiVertex2 Shifted(UiVertex2 V)
{
    return {V.X - kHalfPixel, V.Y - kHalfPixel};
}

// The multiplayer program blends UI images through commands of its own in
// the display list; the single-player program writes none.
void WriteImageBlendCommands()
{
    if (GBuildSinglePlayer) return;
    PSPDisplayListManager::SwitchState(GU_BLEND, true);
    // The room is reserved before sceGuBlendFunc writes to the list. The equation is source x
    // alpha + destination x (1 - alpha), whatever blend value the image has; the two zeros are
    // fixed colours that these factors do not use.
    PSPDisplayListManager::ReserveCommandBytes(16);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
}

// Pushes the matrix stack with the element's place and its rotation about
// the pivot; the new top, or null when the push was refused.
const float* PushElementTransform(const RectKey& K)
{
    // A refused push leaves nothing to undo. After a non-null result the caller must pop the
    // matrix stack once, even if it ends up adding no tile.
    if (!g_UiMatrixStack->Push()) return nullptr;
    g_UiMatrixStack->Translate(float(K.Rect.Left), float(K.Rect.Top), 0.0f);
    g_UiMatrixStack->Rotate(float(K.Pivot.X), float(K.Pivot.Y), 0.0f, K.Angle);
    const float* M = nullptr;
    g_UiMatrixStack->GetTop(&M);
    return M;
}

// Must pass before anything else in an element's Draw, since the helpers and the key cast use
// these pointers without testing them.
bool CanDraw(const Element& Drawn)
{
    return g_UiDrawState && g_UiMatrixStack && g_UiBlend && Drawn.CurrentKey;
}
} // namespace

// For MASK_Set, Final keeps an image's own blend mode from replacing the invisible blend, so
// drawing the mask shape does not show the picture. In the other modes Blend is just the default
// that an image's mode may override.
UiMaskSettings MaskSettingsFor(s32 MaskMode)
{
    switch (MaskMode)
    {
    case MASK_Set:
        return {3, true, UIBLEND_Invisible, true};
    case MASK_Use:
        return {3, false, UIBLEND_Alpha, false};
    default:
        return {0, false, UIBLEND_Alpha, false};
    }
}

u8 ImageBlendValue(s32 BlendMode, u8 MaskDefault)
{
    // The mode is a signed byte: negative values and those past the table
    // take the default.
    const s32 Mode = s8(BlendMode);
    // Because of the signed byte, just the low 8 bits count: 273 (0x111) becomes 17 and gives
    // UIBLEND_Add, 200 becomes -56 and takes the default, and 22 is already past the table.
    if (Mode < 0 || Mode >= s32(sizeof(kImageBlendTable))) return MaskDefault;
    return kImageBlendTable[Mode] == kTakesMaskBlend ? MaskDefault : kImageBlendTable[Mode];
}

float UiTileDepth(s32 MaskMode)
{
    const float Factor = MaskMode == MASK_None || MaskMode == MASK_Set ? g_UiDrawState->CurrentDepth
                                                                       : g_UiDrawState->PreviousDepth;
    const float Z = Factor * 100.0f - 99.05f;
    return Z < 0.0f ? 0.0f : Z;
}

// Null when there is no manager, no font, a first font of another type, or one without pages; the
// rectangle then leaves the blend's texture as it is.
static UMaterial* FirstFontPage()
{
    ResourceManager* Fonts = GetResourceManager();
    if (!Fonts || Fonts->Fonts.IsEmpty()) return nullptr;
    const auto* Font = dynamic_cast<const GameFont*>(Fonts->Fonts[0]);
    return Font && Font->Pages && Font->PageCount > 0 ? Font->Pages[0] : nullptr;
}

// A missing link in the chain from scene manager to batch gives null, on which the callers draw
// nothing. The cast relies on the scene manager's viewport being a UViewport.
FDrawBatch* UiDrawBatch()
{
    SceneManager* Runtime = GetActiveSceneManager();
    auto* Viewport = Runtime ? static_cast<UViewport*>(Runtime->GetViewport()) : nullptr;
    FDrawBatch* Batch = Viewport && Viewport->Canvas ? Viewport->Canvas->Batch : nullptr;
    // Tiles go only into a begun batch: outside the UI pass there is no
    // buffer to write them to.
    return Batch && Batch->bDirectDrawing ? Batch : nullptr;
}

void GameImageElement::Draw()
{
    if (!CanDraw(*this)) return;
    DrawState& State = *g_UiDrawState;
    // A bitmap on top of the draw state's stack takes precedence over the element's own image.
    Bitmap* Picture = State.TopBitmap() ? State.TopBitmap() : Image;
    auto* Texture = Picture ? static_cast<UMaterial*>(Picture->GetTexture()) : nullptr;
    if (!Texture) return;
    FDrawBatch* Batch = UiDrawBatch();
    if (!Batch) return;
    const ImageKey& K = *static_cast<const ImageKey*>(CurrentKey);

    const s32 MaskMode = CurrentMaskMode();
    const UiMaskSettings Mask = MaskSettingsFor(MaskMode);
    const u8 Blend = Mask.Final ? Mask.Blend : ImageBlendValue(GetBlendMode(), Mask.Blend);
    // -1 means not yet decided. The angle is read just this once, so a later change of angle does
    // not switch between sprite and quad until Rotated is -1 again.
    if (Rotated == -1) Rotated = K.Angle != 0.0f ? 1 : 0;
    // Comes before the replay test because kept vertices are committed with g_UiBlend too and need
    // its blend and texture to be right.
    UpdateUiBlend(*Batch, Mask, Blend, Texture, true);
    if (ReplaysKeptVertices(*this))
    {
        // One commit stands for the one tile added below, with the same choice of sprite or quad.
        Batch->CommitPrimitive(!Rotated, g_UiBlend);
        return;
    }

    const float* M = PushElementTransform(K);
    if (!M) return;

    // With the natural size switch the bitmap's own rectangle sets the size, and the key's
    // rectangle gives the position alone.
    const bool Natural = (K.Switches & ImageKey::IMAGE_NaturalSize) != 0;
    const float W = float(Natural ? Picture->Right - Picture->Left : K.Rect.Right - K.Rect.Left);
    const float H = float(Natural ? Picture->Bottom - Picture->Top : K.Rect.Bottom - K.Rect.Top);
    const UiVertex2 TopLeft = Shifted(TransformCorner(M, 0.0f, 0.0f));
    const UiVertex2 TopRight = Shifted(TransformCorner(M, W, 0.0f));
    const UiVertex2 BottomRight = Shifted(TransformCorner(M, W, H));
    const UiVertex2 BottomLeft = Shifted(TransformCorner(M, 0.0f, H));
    const float Z = UiTileDepth(MaskMode);

    // Coordinates are in texels. The offset is a share of the bitmap's Width, the scale a share of
    // its rectangle: with Left 64, Right 128, Width 256, offset 0.25 and scale 0.5, U runs from 64
    // + 64 = 128 to 128 + 32 = 160.
    const float StartU = float(Picture->Left) + K.TextureOffsetU * float(Picture->Width);
    const float EndU = StartU + K.TextureScaleU * float(Picture->Right - Picture->Left);
    const float StartV = float(Picture->Top) + K.TextureOffsetV * float(Picture->Height);
    const float EndV = StartV + K.TextureScaleV * float(Picture->Bottom - Picture->Top);
    float Uv[4] = {StartU, StartV, EndU, EndV};
    // Mirroring swaps the texture ends and leaves the corners alone, so the image keeps its place
    // on screen.
    if (K.Switches & ImageKey::IMAGE_MirrorX) std::swap(Uv[0], Uv[2]);
    if (K.Switches & ImageKey::IMAGE_MirrorY) std::swap(Uv[1], Uv[3]);

    // If the colour push is refused the tile is skipped, but the matrix pop below still has to run
    // to balance PushElementTransform.
    if (State.PushColor())
    {
        const FColor Color = MultipliedColor(State.TopColor(), K.Color);
        WriteImageBlendCommands();
        Batch->AddTile(Rotated ? QuadTile(TopLeft, BottomLeft, TopRight, BottomRight, Z, Color, Uv, g_UiBlend)
                               : SpriteTile(TopLeft, BottomRight, Z, Color, Uv, g_UiBlend));
        State.PopColor();
    }
    g_UiMatrixStack->Pop();
}

void GameRectShapeElement::Draw()
{
    if (!CanDraw(*this)) return;
    FDrawBatch* Batch = UiDrawBatch();
    if (!Batch) return;
    DrawState& State = *g_UiDrawState;
    ShapeKey K;
    K.CopyFrom(*CurrentKey);

    const s32 MaskMode = CurrentMaskMode();
    const float Z = UiTileDepth(MaskMode);
    const UiMaskSettings Mask = MaskSettingsFor(MaskMode);
    // Worked out anew at each draw, unlike the image's, so a rectangle follows its angle at once.
    Rotated = K.Angle != 0.0f ? 1 : 0;
    // Rectangles sample the texture the blend holds. Before any image has
    // given it one (a box opened at start-up, over no page that draws an
    // image), that is the texture the text has left bound: the first font's
    // first page. Without it the run would be dropped, and the box drawn
    // without its panel, button frames and focus.
    UMaterial* Held = g_UiBlend->Material ? nullptr : FirstFontPage();
    // When the blend already has a texture, Held is null and the last argument false, so that
    // texture is kept rather than cleared.
    UpdateUiBlend(*Batch, Mask, Mask.Blend, Held, Held != nullptr);
    if (ReplaysKeptVertices(*this))
    {
        // The commits mirror the drawing below in number and order: one for the fill, then four
        // for the outline bars. A tile added or moved there needs the same change here.
        if (IsFilled()) Batch->CommitPrimitive(!Rotated, g_UiBlend);
        if (IsOutlined())
            for (s32 Bar = 0; Bar < 4; ++Bar)
                Batch->CommitPrimitive(!Rotated, g_UiBlend);
        return;
    }

    const float* M = PushElementTransform(K);
    if (!M) return;
    const float W = float(K.Rect.Right - K.Rect.Left);
    const float H = float(K.Rect.Bottom - K.Rect.Top);
    const float T = float(K.BorderWidth);
    const UiVertex2 O[4] = {TransformCorner(M, 0, 0), TransformCorner(M, W, 0), TransformCorner(M, W, H),
                            TransformCorner(M, 0, H)};
    const UiVertex2 I[4] = {TransformCorner(M, T, T), TransformCorner(M, W - T, T),
                            TransformCorner(M, W - T, H - T), TransformCorner(M, T, H - T)};
    const float Uv[4] = {kRectTexel, kRectTexel, kRectTexel, kRectTexel};

    if (IsFilled() && State.PushColor())
    {
        const FColor Color = MultipliedColor(State.TopColor(), K.Color);
        // With an outline the fill stops at the inner corners, so a translucent border is not
        // blended over the fill.
        const UiVertex2* Corners = IsOutlined() ? I : O;
        Batch->AddTile(Rotated
                           ? QuadTile(Corners[0], Corners[3], Corners[1], Corners[2], Z, Color, Uv, g_UiBlend)
                           : SpriteTile(Corners[0], Corners[2], Z, Color, Uv, g_UiBlend));
        State.PopColor();
    }
    if (IsOutlined() && State.PushColor())
    {
        const FColor Color = MultipliedColor(State.TopColor(), K.BorderColor);
        // Left, bottom, right, top, each in local coordinates.
        const float Bars[4][4] = {{0, 0, T, H}, {0, H - T, W, H}, {W - T, 0, W, H}, {0, 0, W, T}};
        // The ends are pieced together from corners already transformed, which holds only without
        // rotation. For a 100 x 40 box at (10, 10) with a border of 2 and no scaling, O[0] is (10,
        // 10), I[3] is (12, 48) and O[3] is (10, 50), so the left bar runs from (10, 10) to (12,
        // 50).
        const UiVertex2 SpriteEnds[4][2] = {{O[0], {I[3].X, O[3].Y}},
                                            {{O[3].X, I[3].Y}, O[2]},
                                            {{I[1].X, O[1].Y}, O[2]},
                                            {O[0], {O[1].X, I[1].Y}}};
        for (s32 Bar = 0; Bar < 4; ++Bar)
        {
            if (!Rotated)
            {
                Batch->AddTile(SpriteTile(SpriteEnds[Bar][0], SpriteEnds[Bar][1], Z, Color, Uv, g_UiBlend));
                continue;
            }
            // Under rotation, X and Y of different corners cannot be mixed, so the bar's four
            // local corners are transformed one by one.
            const float(&B)[4] = Bars[Bar];
            Batch->AddTile(QuadTile(TransformCorner(M, B[0], B[1]), TransformCorner(M, B[0], B[3]),
                                    TransformCorner(M, B[2], B[1]), TransformCorner(M, B[2], B[3]), Z, Color,
                                    Uv, g_UiBlend));
        }
        State.PopColor();
    }
    g_UiMatrixStack->Pop();
}

void GameFont::DrawText(const char16_t* Text, s32 PenX, s32 PenY, const TextDrawParams& Params, u32 Count,
                        bool Replay, float BlankExtra)
{
    const bool CacheMode = g_UiManager && g_UiManager->HudCacheMode;
    // Fully transparent text is skipped outside cache mode only; in cache mode its glyphs still go
    // through, so their primitives are added or committed as for visible text.
    if (!CacheMode && (Params.Color >> 24) == 0) return;
    if (!Text || !g_UiDrawState || !g_UiMatrixStack) return;
    FDrawBatch* Batch = UiDrawBatch();
    if (!Batch) return;
    const float TexelOffset = CacheMode ? 0.5f : 0.0f;
    // PenY counts up from the bottom of the screen, while tile Y grows downwards: with a height of
    // 272, a PenY of 20 puts the baseline at 252.
    const float Baseline = float(g_UiDrawState->ScreenHeight) - float(PenY);
    const float* M = nullptr;
    // Text uses the top matrix as the caller left it and pushes nothing, so there is no pop at the
    // end.
    g_UiMatrixStack->GetTop(&M);
    const s32 Sprites = M[10] == 1.0f ? 1 : 0;
    const float Z = UiTileDepth(CurrentMaskMode());
    const float Scale = Params.Scale;

    float X = float(PenX);
    for (u32 Index = 0; Index < Count; ++Index)
    {
        const char16_t Unit = Text[Index];
        // Line breaks neither draw nor move the pen; a call lays its text on a single baseline.
        if (Unit == 13 || Unit == 10) continue;
        // The no-break space (160) borrows the plain space's glyph and so has the same advance.
        const bool Space = Unit == 32 || Unit == 160;
        const u16 GlyphIndex = Map.Lookup(Space ? char16_t(32) : Unit);
        // An unmapped character leaves no gap, since the pen is not moved for it.
        if (GlyphIndex >= GlyphCount) continue;
        const FontGlyph& Glyph = Glyphs[GlyphIndex];
        // A glyph naming a page the font does not have is not drawn (its
        // page size would be read past the page tables).
        const s32 Page = s32(Glyph.LeftU);
        const bool HasPage = Page >= 0 && Page < s32(PageCount);
        UMaterial* PageTexture = HasPage && Pages ? Pages[Page] : nullptr;
        // A replay commits once for each glyph that would have added a tile, under the same page
        // test. The pen can stand still because the kept vertices already have their positions.
        if (Replay && !Space)
        {
            if (HasPage) Batch->CommitPrimitive(Sprites, PageTexture);
            continue;
        }
        if (Space)
        {
            // Scale applies to the advance alone: at scale 0.5, an advance of 8, a blank extra of
            // 3 and tracking of 1 move the pen by 4 + 3 + 1 = 8.
            X += Scale * float(Glyph.Advance) + BlankExtra + Params.Tracking;
            continue;
        }
        if (HasPage)
        {
            const float X0 = X + Scale * float(Glyph.XOffset);
            const float X1 = X + Scale * float(s32(Glyph.XOffset) + s32(Glyph.Width));
            // YOffset is the height of the glyph's top above the baseline. With baseline 252,
            // scale 1, offset 12 and height 15, the glyph spans 240 to 255, so 3 pixels hang below
            // the baseline.
            const float Y0 = Baseline - Scale * float(Glyph.YOffset);
            const float Y1 = Baseline - Scale * float(s32(Glyph.YOffset) - s32(Glyph.Height));
            const float PageWidth = float(PageWidths[Page]);
            const float PageHeight = float(PageHeights[Page]);
            // The whole part of LeftU is the page number and stays in the product: 1.25 on a page
            // 256 wide selects page 1 and gives 320, one page width beyond texel 64.
            const float Uv[4] = {Glyph.LeftU * PageWidth + TexelOffset, Glyph.TopV * PageHeight + TexelOffset,
                                 Glyph.RightU * PageWidth + TexelOffset,
                                 Glyph.BottomV * PageHeight + TexelOffset};
            // The style's colour is used directly; the colour stack that tints images and
            // rectangles is not applied here.
            FColor Color = ArgbToColor(Params.Color);
            for (char16_t Own : kOwnColourGlyphs)
                if (Unit == Own) Color.R = Color.G = Color.B = 255;
            const UiVertex2 TopLeft = TransformCorner(M, X0, Y0);
            const UiVertex2 BottomRight = TransformCorner(M, X1, Y1);
            Batch->AddTile(Sprites ? SpriteTile(TopLeft, BottomRight, Z, Color, Uv, PageTexture)
                                   : QuadTile(TopLeft, TransformCorner(M, X0, Y1), TransformCorner(M, X1, Y0),
                                              BottomRight, Z, Color, Uv, PageTexture));
        }
        // Also reached when the glyph's page is missing, so the text after it keeps its place.
        X += Scale * float(Glyph.Advance) + Params.Tracking;
    }
}
