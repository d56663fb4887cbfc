/*
 * Checks the image, rectangle and placeholder elements: their bounds, their interpolation between
 * keys and what a copy takes over. An image either uses its key's rectangle or, with the natural
 * size switch, the bitmap's size at the key's corner. The placeholder test runs the whole path
 * instead, from keyframes through a behaviour and an area to the element's current key.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;
using pyrel::test::RecordingBitmap;
using pyrel::test::TimelineTest;

namespace
{
class UiImageShapeTest : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        Image.CurrentKey = new ImageKey;
        Picture.Right = 32;
        Picture.Bottom = 16;
    }

    void TearDown() override
    {
        delete Image.CurrentKey;
        // Image is a member and outlives TearDown, so it must not keep a pointer to the deleted
        // key.
        Image.CurrentKey = nullptr;
        TimelineTest::TearDown();
    }

    // Valid only between SetUp and TearDown, and only while the current key is an ImageKey.
    ImageKey& Key() { return *static_cast<ImageKey*>(Image.CurrentKey); }

    ImageElement Image;
    RecordingBitmap Picture;
};

TEST_F(UiImageShapeTest, NaturalSizeTakesTheBitmapsSizeAtTheKeysCorner)
{
    Key().Rect = {10, 50, 20, 90};
    UiRect Out;
    Image.GetBounds(Out);
    EXPECT_EQ(Out.Right, 50); // not natural size: the key's rectangle

    Key().Switches = ImageKey::IMAGE_NaturalSize;
    Image.GetBounds(Out);
    EXPECT_EQ(Out.Right, 10); // no bitmap: an empty rectangle at (left, top)
    EXPECT_EQ(Out.Bottom, 20);
    Image.GetLocalBounds(Out);
    EXPECT_EQ(Out.Right, 0);

    // With the bitmap, right is 10 + 32 = 42 and bottom is 20 + 16 = 36. The local bounds leave
    // out the corner and give 32 x 16.
    Image.Image = &Picture;
    Image.GetBounds(Out);
    EXPECT_EQ(Out.Left, 10);
    EXPECT_EQ(Out.Right, 42);
    EXPECT_EQ(Out.Top, 20);
    EXPECT_EQ(Out.Bottom, 36);
    Image.GetLocalBounds(Out);
    EXPECT_EQ(Out.Right, 32);
    EXPECT_EQ(Out.Bottom, 16);
}

TEST_F(UiImageShapeTest, InterpolationFollowsTheBitmapAndLeavesTheStoredKeys)
{
    Image.Image = &Picture;
    ImageKey From, To;
    // The 500s must play no part, since natural size puts the bitmap's 32 x 16 in their place.
    // Used as they stand, they would give a right edge of 350 halfway instead of 116.
    From.Rect = {0, 500, 0, 500};
    From.Switches = ImageKey::IMAGE_NaturalSize;
    To.Rect = {100, 200, 100, 300};
    InterpolationStep Step;
    Step.Length = 100;
    Step.Position = 50;
    Step.Curve = 1;
    Step.From = &From;
    Step.To = &To;
    Image.Interpolate(Step);
    // Halfway from (0, 32, 0, 16) to (100, 200, 100, 300).
    EXPECT_EQ(Key().Rect.Left, 50);
    EXPECT_EQ(Key().Rect.Right, 116);
    EXPECT_EQ(Key().Rect.Bottom, 158);
    // The in-between key already has the bitmap's size: the switches it took
    // from the from key were those of the sized rectangle.
    EXPECT_EQ(Key().Switches, 0);
    // Sizing has to happen on a copy: a changed from key would have lost its switch and its
    // rectangle for later steps.
    EXPECT_EQ(From.Rect.Right, 500);
    EXPECT_EQ(From.Switches, ImageKey::IMAGE_NaturalSize);
    EXPECT_EQ(To.Rect.Right, 200);
}

TEST_F(UiImageShapeTest, ImageCopiesTakeTheKeyBitmapAndDrawMode)
{
    Image.Image = &Picture;
    Image.SetBlendMode(17);
    // The two address modes get different values, so a copy that mixed up the indices would show.
    Image.SetAddressMode(0, 2);
    Image.SetAddressMode(1, 3);
    Key().Color = 0x12345678u;
    ImageElement Copy;
    Copy.CurrentKey = new ImageKey;
    Copy.CopyFrom(Image);
    // Both elements now point at the same bitmap object.
    EXPECT_EQ(Copy.Image, &Picture);
    EXPECT_EQ(Copy.GetBlendMode(), 17);
    EXPECT_EQ(Copy.GetAddressMode(0), 2);
    EXPECT_EQ(Copy.GetAddressMode(1), 3);
    EXPECT_EQ(Copy.CurrentKey->Color, 0x12345678u);
    EXPECT_EQ(Copy.GetKind(), ELEMENT_Image);
}

TEST_F(UiImageShapeTest, ARectShapeStartsFilledAndACopyTakesBothSwitches)
{
    RectShapeElement Shape;
    Shape.CurrentKey = new ShapeKey;
    EXPECT_TRUE(Shape.IsFilled());
    EXPECT_FALSE(Shape.IsOutlined());
    EXPECT_EQ(Shape.GetKind(), ELEMENT_RectShape);

    RectShapeElement Other;
    Other.CurrentKey = new ShapeKey;
    // Both switches are set against the defaults, so the copy has to clear one as well as set the
    // other.
    Other.SetShapeFlag(RectShapeElement::SHAPE_Filled, false);
    Other.SetShapeFlag(RectShapeElement::SHAPE_Outlined, true);
    static_cast<ShapeKey*>(Other.CurrentKey)->BorderWidth = 4;
    Shape.CopyFrom(Other);
    EXPECT_FALSE(Shape.IsFilled());
    EXPECT_TRUE(Shape.IsOutlined());
    EXPECT_EQ(static_cast<ShapeKey*>(Shape.CurrentKey)->BorderWidth, 4);
}

TEST_F(UiImageShapeTest, APlaceholderDrawsNothingButItsBoundsFollowItsKeys)
{
    // The element goes to the behaviour and the behaviour to the area, so the test deletes
    // neither.
    auto* Placed = new PlaceholderElement;
    Placed->CurrentKey = new RectKey;
    auto* Behaviour = new ElementBehaviour(Placed);
    for (s32 Frame : {0, 10})
    {
        auto* Key = new RectKey;
        // The keys are ten frames apart, 1000 ms at 100 ms a frame. At 500 ms the rectangle is
        // {50, 90, 25, 45}, and the anchor lies at 50 + 40 / 2 = 70.
        Key->Rect = Frame ? UiRect{100, 140, 50, 70} : UiRect{0, 40, 0, 20};
        auto* Created = new Keyframe(Key);
        Created->SetFrame(Frame);
        Created->SetCurve(1);
        Behaviour->AddKeyframe(Created);
    }
    Area Holder;
    Holder.AddChild(Behaviour);
    Holder.SetState(500, false); // halfway at 100 ms a frame
    UiRect Out;
    Placed->GetBounds(Out);
    EXPECT_EQ(Out.Left, 50);
    EXPECT_EQ(Out.Top, 25);
    EXPECT_EQ(UiPoint::Unpack(Placed->GetAnchor()).X, 70);
    Holder.Draw();
    EXPECT_EQ(Placed->GetKind(), ELEMENT_Placeholder);
}
} // namespace
