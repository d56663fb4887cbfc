/*
 * Resets, blends, copies and inverts the animated properties of elements, in a hierarchy of key
 * classes rooted at ColorKey. Each derived Reset, Interpolate and CopyFrom runs its base version
 * first and then handles the fields it adds. Interpolate reads the two end keys of the step and
 * writes the result into the receiving key, with the blended values going through the global curve
 * tables, which must exist by then. Keys arrive as ColorKey and are cast down unchecked, so both
 * ends and the source of a copy must be of the receiving class or derived from it.
 */
#include "ui/pyrel/base/ui_keys.h"

#include <cmath>

namespace pyrel
{
// Reset copies these defaults into a key, so changing one affects later resets and not keys
// already set.
u32 g_UiDefaultColor = 0xFFFFFFFFu;
UiPoint g_UiDefaultPivot = {0, 0};
UiPoint g_UiDefaultPosition = {0, 0};
UiRect g_UiDefaultRect = {0, 20, 0, 20};
u32 g_UiDefaultBorderColor = 0xFFFFFFFFu;
s16 g_UiDefaultLineHeight = 10;
u32 g_UiDefaultShadowColor = 0xFFFFFFFFu;

namespace
{
// pi / 180 as the float constant the rotation is computed with.
constexpr double kDegreesToRadians = 0.01745329238474369;

// For a curve without a table InterpolateCurve reports an error and answers From, so the value
// stays at its starting key.
float Blend(const InterpolationStep& Step, float From, float To)
{
    return InterpolateCurve(*g_UiCurveTables, Step, From, To);
}

// The cast truncates toward zero: halfway on the linear curve, 0 to 5 gives 2 and 0 to -5 gives
// -2.
s16 Blend16(const InterpolationStep& Step, s16 From, s16 To)
{
    return s16(s32(Blend(Step, float(From), float(To))));
}

s8 Blend8(const InterpolationStep& Step, s8 From, s8 To)
{
    return s8(s32(Blend(Step, float(From), float(To))));
}

// The 8-bit channel at Shift of both colours, interpolated and truncated.
u32 BlendChannel(const InterpolationStep& Step, u32 From, u32 To, u32 Shift)
{
    // Each channel is blended as a number from 0 to 255, so nothing carries into its neighbour.
    // Halfway from 0x00 to 0xFF on the linear curve is 127.5, cut to 0x7F.
    const float Value = Blend(Step, float((From >> Shift) & 0xFF), float((To >> Shift) & 0xFF));
    return (u32(s32(Value)) & 0xFF) << Shift;
}

// Red, green and blue in that order, each to its own position.
u32 BlendRgb(const InterpolationStep& Step, u32 From, u32 To)
{
    u32 Result = BlendChannel(Step, From, To, 16);
    Result |= BlendChannel(Step, From, To, 8);
    return Result | BlendChannel(Step, From, To, 0);
}

u32 BlendArgb(const InterpolationStep& Step, u32 From, u32 To)
{
    const u32 Rgb = BlendRgb(Step, From, To);
    return Rgb | BlendChannel(Step, From, To, 24);
}

template <class K> const K& FromKey(const InterpolationStep& Step)
{
    return *static_cast<const K*>(Step.From);
}

template <class K> const K& ToKey(const InterpolationStep& Step)
{
    return *static_cast<const K*>(Step.To);
}

// Each edge is truncated by itself, so the size can vary by one during a move: halfway on the
// linear curve, left -1 to 0 gives 0 and right 19 to 20 gives 19, a width of 19 instead of 20.
void BlendRect(const InterpolationStep& Step, const UiRect& From, const UiRect& To, UiRect& Out)
{
    Out.Left = Blend16(Step, From.Left, To.Left);
    Out.Right = Blend16(Step, From.Right, To.Right);
    Out.Top = Blend16(Step, From.Top, To.Top);
    Out.Bottom = Blend16(Step, From.Bottom, To.Bottom);
}
} // namespace

void ColorKey::Reset()
{
    Color = g_UiDefaultColor;
}

void ColorKey::Interpolate(const InterpolationStep& Step)
{
    Color = BlendArgb(Step, Step.From->Color, Step.To->Color);
}

void ColorKey::CopyFrom(const ColorKey& Other)
{
    Color = Other.Color;
}

void RotationKey::Reset()
{
    ColorKey::Reset();
    Angle = 0.0f;
    Pivot = g_UiDefaultPivot;
}

void RotationKey::Interpolate(const InterpolationStep& Step)
{
    ColorKey::Interpolate(Step);
    const RotationKey& From = FromKey<RotationKey>(Step);
    const RotationKey& To = ToKey<RotationKey>(Step);
    Angle = Blend(Step, From.Angle, To.Angle);
    Pivot.X = Blend16(Step, From.Pivot.X, To.Pivot.X);
    Pivot.Y = Blend16(Step, From.Pivot.Y, To.Pivot.Y);
}

void RotationKey::CopyFrom(const ColorKey& Other)
{
    ColorKey::CopyFrom(Other);
    const RotationKey& From = static_cast<const RotationKey&>(Other);
    Angle = From.Angle;
    Pivot = From.Pivot;
}

void RotationKey::InverseTransform(UiPoint& Point) const
{
    // Without rotation the pivot has no effect, and the point skips the rounding below.
    if (Angle == 0.0f) return;
    // The negated angle undoes the key's rotation: with Angle 90 and pivot (0, 0), the point (0,
    // 10) becomes (10, 0).
    const float Radians = float(-(double(Angle) * kDegreesToRadians));
    const float Cos = std::cos(Radians);
    const float Sin = std::sin(Radians);
    // Both offsets are read before Point is written, because each result needs both of them.
    const float X = float(Point.X - Pivot.X);
    const float Y = float(Point.Y - Pivot.Y);
    // Truncation applies to the offset from the pivot, not to the final coordinate: pivot 10 with
    // offset -2.5 gives 10 - 2 = 8.
    Point.X = s16(s16(s32(Cos * X - Sin * Y)) + Pivot.X);
    Point.Y = s16(s16(s32(Sin * X + Cos * Y)) + Pivot.Y);
}

void PositionKey::Reset()
{
    RotationKey::Reset();
    Position = g_UiDefaultPosition;
}

void PositionKey::Interpolate(const InterpolationStep& Step)
{
    RotationKey::Interpolate(Step);
    const PositionKey& From = FromKey<PositionKey>(Step);
    const PositionKey& To = ToKey<PositionKey>(Step);
    Position.X = Blend16(Step, From.Position.X, To.Position.X);
    Position.Y = Blend16(Step, From.Position.Y, To.Position.Y);
}

void PositionKey::CopyFrom(const ColorKey& Other)
{
    RotationKey::CopyFrom(Other);
    Position = static_cast<const PositionKey&>(Other).Position;
}

void PositionKey::InverseTransform(UiPoint& Point) const
{
    // The translation is undone before the rotation, so the pivot is relative to Position.
    Point.X = s16(Point.X - Position.X);
    Point.Y = s16(Point.Y - Position.Y);
    RotationKey::InverseTransform(Point);
}

void ScaleKey::Reset()
{
    PositionKey::Reset();
    ScaleX = 1.0f;
    ScaleY = 1.0f;
}

void ScaleKey::Interpolate(const InterpolationStep& Step)
{
    PositionKey::Interpolate(Step);
    const ScaleKey& From = FromKey<ScaleKey>(Step);
    const ScaleKey& To = ToKey<ScaleKey>(Step);
    ScaleX = Blend(Step, From.ScaleX, To.ScaleX);
    ScaleY = Blend(Step, From.ScaleY, To.ScaleY);
}

void ScaleKey::CopyFrom(const ColorKey& Other)
{
    PositionKey::CopyFrom(Other);
    const ScaleKey& From = static_cast<const ScaleKey&>(Other);
    ScaleX = From.ScaleX;
    ScaleY = From.ScaleY;
}

void ScaleKey::InverseTransform(UiPoint& Point) const
{
    // Scale is undone last, which puts the pivot in scaled units; both scales must be non-zero.
    // With Position.X 10, ScaleX 2 and no rotation, X 31 becomes 21 and then 10.
    PositionKey::InverseTransform(Point);
    Point.X = s16(s32(float(Point.X) / ScaleX));
    Point.Y = s16(s32(float(Point.Y) / ScaleY));
}

void RectKey::Reset()
{
    // Builds on RotationKey and not on PositionKey: the rectangle's left top corner takes the
    // place of a position.
    RotationKey::Reset();
    Rect = g_UiDefaultRect;
}

void RectKey::Interpolate(const InterpolationStep& Step)
{
    RotationKey::Interpolate(Step);
    BlendRect(Step, FromKey<RectKey>(Step).Rect, ToKey<RectKey>(Step).Rect, Rect);
}

void RectKey::CopyFrom(const ColorKey& Other)
{
    RotationKey::CopyFrom(Other);
    Rect = static_cast<const RectKey&>(Other).Rect;
}

// Makes the point relative to the left top corner, where the pivot is measured too. Right and
// Bottom play no part, so a point outside the rectangle is converted just the same.
void RectKey::InverseTransform(UiPoint& Point) const
{
    Point.X = s16(Point.X - Rect.Left);
    Point.Y = s16(Point.Y - Rect.Top);
    RotationKey::InverseTransform(Point);
}

void TextScrollKey::Reset()
{
    RectKey::Reset();
    Scroll = 0.0f;
    Offset = 0;
}

void TextScrollKey::Interpolate(const InterpolationStep& Step)
{
    RectKey::Interpolate(Step);
    const TextScrollKey& From = FromKey<TextScrollKey>(Step);
    const TextScrollKey& To = ToKey<TextScrollKey>(Step);
    // Scroll keeps its fraction during the transition, while Offset is cut to whole units.
    Scroll = Blend(Step, From.Scroll, To.Scroll);
    Offset = Blend16(Step, From.Offset, To.Offset);
}

void TextScrollKey::CopyFrom(const ColorKey& Other)
{
    RectKey::CopyFrom(Other);
    const TextScrollKey& From = static_cast<const TextScrollKey&>(Other);
    Scroll = From.Scroll;
    Offset = From.Offset;
}

void TextKey::Reset()
{
    TextScrollKey::Reset();
    LineHeight = g_UiDefaultLineHeight;
    Tracking = 0;
    FontHeight = 10.0f;
    ShadowColor = g_UiDefaultShadowColor;
    ShadowX = 0;
    ShadowY = 0;
}

void TextKey::Interpolate(const InterpolationStep& Step)
{
    TextScrollKey::Interpolate(Step);
    const TextKey& From = FromKey<TextKey>(Step);
    const TextKey& To = ToKey<TextKey>(Step);
    // The shadow takes its alpha from Color, which the base call above has already blended, so it
    // fades together with the text. The alpha stored in the two shadow colours is ignored here.
    ShadowColor = BlendRgb(Step, From.ShadowColor, To.ShadowColor) | (Color & 0xFF000000u);
    ShadowX = Blend8(Step, From.ShadowX, To.ShadowX);
    ShadowY = Blend8(Step, From.ShadowY, To.ShadowY);
    FontHeight = Blend(Step, From.FontHeight, To.FontHeight);
    LineHeight = Blend16(Step, From.LineHeight, To.LineHeight);
    Tracking = Blend16(Step, From.Tracking, To.Tracking);
}

void TextKey::CopyFrom(const ColorKey& Other)
{
    TextScrollKey::CopyFrom(Other);
    const TextKey& From = static_cast<const TextKey&>(Other);
    LineHeight = From.LineHeight;
    Tracking = From.Tracking;
    FontHeight = From.FontHeight;
    ShadowColor = From.ShadowColor;
    ShadowX = From.ShadowX;
    ShadowY = From.ShadowY;
}

void ImageKey::Reset()
{
    RectKey::Reset();
    TextureScaleU = TextureScaleV = 1.0f;
    TextureOffsetU = TextureOffsetV = 0.0f;
    Switches = 0;
}

void ImageKey::Interpolate(const InterpolationStep& Step)
{
    RectKey::Interpolate(Step);
    const ImageKey& From = FromKey<ImageKey>(Step);
    const ImageKey& To = ToKey<ImageKey>(Step);
    TextureScaleU = Blend(Step, From.TextureScaleU, To.TextureScaleU);
    TextureScaleV = Blend(Step, From.TextureScaleV, To.TextureScaleV);
    TextureOffsetU = Blend(Step, From.TextureOffsetU, To.TextureOffsetU);
    TextureOffsetV = Blend(Step, From.TextureOffsetV, To.TextureOffsetV);
    // Not blended: the starting key's value holds for the whole transition, and the one in To has
    // no influence.
    Switches = From.Switches;
}

void ImageKey::CopyFrom(const ColorKey& Other)
{
    RectKey::CopyFrom(Other);
    const ImageKey& From = static_cast<const ImageKey&>(Other);
    TextureScaleU = From.TextureScaleU;
    TextureScaleV = From.TextureScaleV;
    TextureOffsetU = From.TextureOffsetU;
    TextureOffsetV = From.TextureOffsetV;
    Switches = From.Switches;
}

void ShapeKey::Reset()
{
    RectKey::Reset();
    BorderWidth = 1;
    BorderColor = g_UiDefaultBorderColor;
}

void ShapeKey::Interpolate(const InterpolationStep& Step)
{
    RectKey::Interpolate(Step);
    const ShapeKey& From = FromKey<ShapeKey>(Step);
    const ShapeKey& To = ToKey<ShapeKey>(Step);
    // Truncated like the other whole numbers: halfway from 1 to 4 on the linear curve gives 2.
    BorderWidth = u8(s32(Blend(Step, float(From.BorderWidth), float(To.BorderWidth))));
    // Unlike a text shadow, the border blends its own alpha, independent of Color.
    BorderColor = BlendArgb(Step, From.BorderColor, To.BorderColor);
}

void ShapeKey::CopyFrom(const ColorKey& Other)
{
    RectKey::CopyFrom(Other);
    const ShapeKey& From = static_cast<const ShapeKey&>(Other);
    BorderWidth = From.BorderWidth;
    BorderColor = From.BorderColor;
}
} // namespace pyrel
