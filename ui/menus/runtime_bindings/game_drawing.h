// The game's drawing of UI images, rectangles and glyphs: each becomes
// textured tiles of the draw batch of the viewport's canvas (the batch the UI
// manager begins for its pass), placed through the top of the UI matrix stack
// in the 640 x 480 virtual screen, coloured through the draw state's colour
// stack and drawn with the UI's one final blend (glyphs with their page
// texture). The mask mode of the draw state chooses depth, alpha test and
// blending. While the UI manager's HUD cache mode is on, an element whose
// redraw countdown has run out commits the vertices the batch kept from an
// earlier frame instead of computing them again.
// Costs: a tile is a matrix transform of two or four corners and a few
// stores; the batch is flushed only when the blend or texture changes.
#pragma once

#include "ui/pyrel/elements/ui_element.h"

class FDrawBatch;
class UMaterial;

// Blend values of the UI's final blend, as the render device reads them.
enum EUiBlendValue : u8
{
    UIBLEND_Opaque = 0,
    UIBLEND_Multiply = 1,
    UIBLEND_Alpha = 2,
    UIBLEND_Add = 4,
    UIBLEND_Lighten = 6,
    UIBLEND_Invisible = 7,
};

// What the mask mode of the draw state asks of a tile.
struct UiMaskSettings
{
    u8 AlphaRef = 0;
    bool AlphaTest = false;
    // The blend value before the element's own mode.
    u8 Blend = UIBLEND_Alpha;
    // SETMASK: the element's own mode is not consulted.
    bool Final = false;
};
UiMaskSettings MaskSettingsFor(s32 MaskMode);
// The blend value of an image's blend mode (the runtime's 26 names); modes
// outside the table take MaskDefault.
u8 ImageBlendValue(s32 BlendMode, u8 MaskDefault);
// Depth of every UI tile for the mask mode: the draw state's current depth
// (NOMASK, SETMASK) or previous depth (USEMASK) x 100 - 99.05, not below 0.
float UiTileDepth(s32 MaskMode);
// The batch the UI pass draws into, or null outside the pass.
FDrawBatch* UiDrawBatch();

// IMAGE: the element's (or the enclosing area's) bitmap, stretched over the
// element's rectangle, optionally rotated and mirrored.
class GameImageElement final : public pyrel::ImageElement
{
public:
    void Draw() override;

    // -1 until the first draw; then 1 for a rotated quad, 0 for a sprite,
    // kept for the element's life.
    s8 Rotated = -1;
};

// RECTSHAPE: the filled inside and the outlined border of the element's
// rectangle, sampling one texel of whatever texture the final blend holds.
class GameRectShapeElement final : public pyrel::RectShapeElement
{
public:
    void Draw() override;
    s32 GetKind() const override { return pyrel::ELEMENT_RectShape; }

    // Whether the last draw was rotated.
    s8 Rotated = -1;
};
