/*
 * Checks the animation keys: interpolation between two keys, undoing a key's transform on a point,
 * copying, resetting and moving. The key types build on each other, so a scale key also carries
 * colour, angle, pivot and position, and a test of it covers those levels too. Linear makes the
 * step that the interpolation tests feed to a third key, which receives the result.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/base/ui_keys.h"

using namespace pyrel;
using pyrel::test::TimelineTest;

namespace
{
class UiKeysTest : public TimelineTest
{
protected:
    // A linear step at Position of Length between From and To.
    static InterpolationStep Linear(ColorKey& From, ColorKey& To, u32 Position, u32 Length)
    {
        InterpolationStep Step;
        Step.Length = Length;
        Step.Position = Position;
        // Curve 1 is the linear one, so expected values follow directly from Position / Length.
        Step.Curve = 1;
        Step.From = &From;
        Step.To = &To;
        return Step;
    }
};

TEST_F(UiKeysTest, ColourChannelsAreInterpolatedSeparatelyAndTruncated)
{
    ScaleKey From, To, Out;
    From.Color = 0xFF000000u;
    To.Color = 0xFFFFFFFFu;
    // Halfway from 0 to 255 is 127.5, cut to 0x7F.
    Out.Interpolate(Linear(From, To, 1, 2));
    EXPECT_EQ(Out.Color, 0xFF7F7F7Fu);

    From.Color = 0x00FF0010u;
    To.Color = 0xFF00FF30u;
    // A quarter of the way, channel by channel: alpha 0 to 255 gives 63.75, so 0x3F; red 255 to 0
    // gives 191.25, so 0xBF; blue 16 to 48 gives 24, so 0x18. Interpolating the packed value as
    // one number would let channels carry into each other.
    Out.Interpolate(Linear(From, To, 1, 4));
    EXPECT_EQ(Out.Color, 0x3FBF3F18u);
}

TEST_F(UiKeysTest, EveryLevelOfAScaleKeyIsInterpolated)
{
    ScaleKey From, To, Out;
    From.Angle = 0.0f;
    To.Angle = 90.0f;
    From.Pivot = {0, 0};
    To.Pivot = {-9, 9};
    From.Position = {10, 0};
    To.Position = {20, -5};
    To.ScaleX = 3.0f;
    // Halfway between 0 and -9 is -4.5, which becomes -4, not -5; the position's -2.5 becomes -2
    // in the same way. ScaleY was set in neither key and stays 1.
    Out.Interpolate(Linear(From, To, 1, 2));
    EXPECT_FLOAT_EQ(Out.Angle, 45.0f);
    EXPECT_EQ(Out.Pivot.X, -4); // truncated toward zero
    EXPECT_EQ(Out.Pivot.Y, 4);
    EXPECT_EQ(Out.Position.X, 15);
    EXPECT_EQ(Out.Position.Y, -2);
    EXPECT_FLOAT_EQ(Out.ScaleX, 2.0f);
    EXPECT_FLOAT_EQ(Out.ScaleY, 1.0f);
}

TEST_F(UiKeysTest, InverseTransformUndoesPositionRotationAndScale)
{
    RotationKey Still;
    Still.Pivot = {50, 50};
    UiPoint P{3, 4};
    Still.InverseTransform(P); // angle 0: the pivot plays no part
    EXPECT_EQ(P.X, 3);
    EXPECT_EQ(P.Y, 4);

    RotationKey Turned;
    Turned.Angle = 90.0f;
    Turned.Pivot = {10, 10};
    P = {10, 20};
    // The point lies (0, 10) from the pivot. Turning that back by 90 degrees gives (10, 0), so the
    // result is (20, 10), with a tolerance of 1 for the rounding to whole units.
    Turned.InverseTransform(P);
    EXPECT_NEAR(P.X, 20, 1);
    EXPECT_NEAR(P.Y, 10, 1);

    ScaleKey Scaled;
    Scaled.ScaleX = Scaled.ScaleY = 2.0f;
    Scaled.Position = {100, 0};
    P = {140, 20};
    // The position comes off before the scale: (140 - 100) / 2 = 20 and 20 / 2 = 10.
    Scaled.InverseTransform(P);
    EXPECT_EQ(P.X, 20);
    EXPECT_EQ(P.Y, 10);
}

TEST_F(UiKeysTest, CopyAndResetCoverEveryLevel)
{
    ScaleKey From, To;
    From.Color = 0x12345678u;
    From.Angle = 30.0f;
    From.Pivot = {1, 2};
    From.Position = {3, 4};
    From.ScaleX = 5.0f;
    From.ScaleY = 6.0f;
    To.CopyFrom(From);
    EXPECT_EQ(To.Color, 0x12345678u);
    EXPECT_FLOAT_EQ(To.Angle, 30.0f);
    EXPECT_EQ(To.Pivot.Y, 2);
    EXPECT_EQ(To.Position.X, 3);
    EXPECT_FLOAT_EQ(To.ScaleY, 6.0f);

    To.Reset();
    // The neutral values are opaque white and a scale of 1, not zero, so a reset key draws its
    // content unchanged.
    EXPECT_EQ(To.Color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(To.Angle, 0.0f);
    EXPECT_EQ(To.Position.X, 0);
    EXPECT_FLOAT_EQ(To.ScaleX, 1.0f);
    EXPECT_EQ(To.GetKeyType(), KEYTYPE_Scale);
}

TEST_F(UiKeysTest, RectangleKeysMoveKeepingTheirSize)
{
    RectKey Key;
    EXPECT_EQ(Key.Rect.Right, 20); // the default rectangle
    // The members are in the order left, right, top, bottom, so this rectangle is 20 wide and 10
    // high. Moved to (30, 40), its right edge is 30 + 20 and its bottom edge 40 + 10.
    Key.Rect = {0, 20, 0, 10};
    Key.SetPosition({30, 40});
    EXPECT_EQ(Key.Rect.Left, 30);
    EXPECT_EQ(Key.Rect.Right, 50);
    EXPECT_EQ(Key.Rect.Top, 40);
    EXPECT_EQ(Key.Rect.Bottom, 50);
    UiPoint Corner;
    Key.GetPosition(Corner);
    EXPECT_EQ(Corner.X, 30);
    EXPECT_EQ(Corner.Y, 40);

    UiPoint P{35, 42};
    // For a rectangle the inverse only subtracts the top left corner: 35 - 30 = 5 and 42 - 40 = 2.
    Key.InverseTransform(P);
    EXPECT_EQ(P.X, 5);
    EXPECT_EQ(P.Y, 2);
}

TEST_F(UiKeysTest, ShapeBorderAndImageSwitches)
{
    ShapeKey FromShape, ToShape, Shape;
    ToShape.BorderWidth = 4;
    FromShape.BorderColor = 0xFF000000u;
    ToShape.BorderColor = 0x01FF0000u;
    Shape.Interpolate(Linear(FromShape, ToShape, 1, 2));
    EXPECT_EQ(Shape.BorderWidth, 2);
    // Alpha falls from 255 to 1, and its midpoint is exactly 128 (0x80). Red rises from 0 to 255
    // and is cut to 0x7F.
    EXPECT_EQ(Shape.BorderColor, 0x807F0000u);

    ImageKey FromImage, ToImage, Image;
    FromImage.Switches = ImageKey::IMAGE_NaturalSize;
    ToImage.Switches = ImageKey::IMAGE_MirrorX;
    ToImage.TextureOffsetU = 1.0f;
    for (u32 Position : {0u, 1u, 2u})
    {
        Image.Interpolate(Linear(FromImage, ToImage, Position, 2));
        // Switches are flags and cannot be blended, so they stay those of the From key even at
        // position 2 of 2, where the texture offset already has the To key's value.
        EXPECT_EQ(Image.Switches, ImageKey::IMAGE_NaturalSize);
    }
    EXPECT_FLOAT_EQ(Image.TextureOffsetU, 1.0f);
}

TEST_F(UiKeysTest, TextShadowFadesWithTheText)
{
    TextKey From, To, Out;
    From.ShadowColor = 0xFFFF0000u;
    To.ShadowColor = 0xFF0000FFu;
    From.Color = 0xFFFFFFFFu;
    To.Color = 0x00FFFFFFu;
    To.FontHeight = 20.0f;
    To.LineHeight = 21;
    To.ShadowX = -4;
    Out.Interpolate(Linear(From, To, 1, 2));
    EXPECT_EQ((Out.ShadowColor >> 16) & 0xFF, 127u);
    EXPECT_EQ(Out.ShadowColor & 0xFF, 127u);
    EXPECT_EQ((Out.ShadowColor >> 8) & 0xFF, 0u);
    // Both shadow colours are opaque, so an alpha of 127 can only come from the text colour, which
    // fades from 255 to 0. Red and blue are still interpolated from the shadow's own colours.
    EXPECT_EQ(Out.ShadowColor >> 24, Out.Color >> 24);
    EXPECT_EQ(Out.Color >> 24, 127u);
    EXPECT_FLOAT_EQ(Out.FontHeight, 15.0f);
    EXPECT_EQ(Out.LineHeight, 15);
    EXPECT_EQ(Out.ShadowX, -2);
    EXPECT_EQ(Out.GetKeyType(), KEYTYPE_Text);
}
} // namespace
