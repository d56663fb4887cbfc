/*
 * Gives image elements their size and blends their keys, and copies the settings particular to
 * image and rectangle elements. An image key can ask for natural size; its right and bottom edges
 * are then worked out from the image instead of being read from the key. GetBounds works them out
 * on demand, while Interpolate writes them into both keys for the length of the base call.
 */
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
namespace
{
bool HasNaturalSize(const ColorKey* Key)
{
    return (static_cast<const ImageKey*>(Key)->Switches & ImageKey::IMAGE_NaturalSize) != 0;
}
} // namespace

void ImageElement::GetBounds(UiRect& Out)
{
    Out = Key().Rect;
    if (!(Key().Switches & ImageKey::IMAGE_NaturalSize)) return;
    UiRect Local;
    GetLocalBounds(Local);
    // Only the size comes from the image: a key at left 10 with an image from 5 to 69 ends at 10 +
    // 64 = 74.
    Out.Right = s16(Out.Left + (Local.Right - Local.Left));
    Out.Bottom = s16(Out.Top + (Local.Bottom - Local.Top));
}

void ImageElement::GetLocalBounds(UiRect& Out)
{
    Out = Image ? UiRect{Image->Left, Image->Right, Image->Top, Image->Bottom} : UiRect{};
}

void ImageElement::Interpolate(const InterpolationStep& Step)
{
    ColorKey* Keys[2] = {Step.From, Step.To};
    // Read before the loop below clears the switch, because the restoring loop needs to know which
    // keys had it.
    bool Natural[2] = {HasNaturalSize(Step.From), HasNaturalSize(Step.To)};
    UiRect Saved[2];
    UiRect Local;
    if (Natural[0] || Natural[1]) GetLocalBounds(Local);
    for (u32 I = 0; I < 2; ++I)
    {
        ImageKey& Key = *static_cast<ImageKey*>(Keys[I]);
        Saved[I] = Key.Rect;
        if (!Natural[I]) continue;
        Key.Switches &= u8(~ImageKey::IMAGE_NaturalSize);
        Key.Rect.Right = s16(Key.Rect.Left + (Local.Right - Local.Left));
        Key.Rect.Bottom = s16(Key.Rect.Top + (Local.Bottom - Local.Top));
    }
    Element::Interpolate(Step);
    for (u32 I = 0; I < 2; ++I)
    {
        if (!Natural[I]) continue;
        ImageKey& Key = *static_cast<ImageKey*>(Keys[I]);
        Key.Switches |= ImageKey::IMAGE_NaturalSize;
        Key.Rect = Saved[I];
    }
}

void ImageElement::CopyFrom(const Element& Other)
{
    Element::CopyFrom(Other);
    const ImageElement& Source = static_cast<const ImageElement&>(Other);
    Image = Source.Image;
    // Bits outside the mask keep this element's own values.
    DrawMode = (DrawMode & ~u32(IMAGE_DrawModeMask)) | (Source.DrawMode & IMAGE_DrawModeMask);
}

void RectShapeElement::CopyFrom(const Element& Other)
{
    Element::CopyFrom(Other);
    const u8 Both = SHAPE_Filled | SHAPE_Outlined;
    ShapeFlags = u8((ShapeFlags & ~Both) | (static_cast<const RectShapeElement&>(Other).ShapeFlags & Both));
}
} // namespace pyrel
