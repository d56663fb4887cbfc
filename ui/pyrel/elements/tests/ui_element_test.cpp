/*
 * Checks the geometry and copying that element kinds share, using a recording element that is
 * given its kind. Shape kinds take their bounds from the key's rectangle, while instance kinds
 * scale their local bounds and move them to the key's position. Hit tests and anchors build on
 * those bounds.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

using namespace pyrel;
using pyrel::test::RecordingElement;
using pyrel::test::TimelineTest;

namespace
{
class UiElementTest : public TimelineTest
{
};

TEST_F(UiElementTest, ShapeKindsAnswerTheirRectangleAndAnchor)
{
    RecordingElement Shape(ELEMENT_Placeholder);
    RectKey* Key = new RectKey;
    Key->Rect = {10, 30, 5, 25};
    Shape.CurrentKey = Key;
    UiRect Bounds;
    Shape.GetBounds(Bounds);
    EXPECT_EQ(Bounds.Left, 10);
    EXPECT_EQ(Bounds.Bottom, 25);
    // The anchor is halfway across and a quarter of the height above the bottom: 10 + 20 / 2 = 20
    // and 25 - 20 / 4 = 20.
    EXPECT_EQ(UiPoint::Unpack(Shape.GetAnchor()).X, 20);
    EXPECT_EQ(UiPoint::Unpack(Shape.GetAnchor()).Y, 20);

    Key->Rect = {-10, 1, -7, 0}; // the divisions truncate toward zero
    // The width 11 halves to 5, giving -10 + 5 = -5. A quarter of the height 7 is 1, giving 0 - 1
    // = -1.
    EXPECT_EQ(UiPoint::Unpack(Shape.GetAnchor()).X, -5);
    EXPECT_EQ(UiPoint::Unpack(Shape.GetAnchor()).Y, -1);
}

TEST_F(UiElementTest, InstanceKindsPlaceAndScaleTheirLocalBounds)
{
    RecordingElement Instance(ELEMENT_AreaInstance);
    ScaleKey* Key = new ScaleKey;
    Key->Position = {10, 20};
    Key->ScaleX = 0.5f;
    Key->ScaleY = 2.0f;
    Key->Angle = 45.0f; // plays no part in the bounds
    Instance.CurrentKey = Key;
    // Scaled first, then moved: right is 10 + 100 x 0.5 = 60 and bottom is 20 + 50 x 2 = 120.
    Instance.LocalBounds = {0, 100, 0, 50};
    UiRect Bounds;
    Instance.GetBounds(Bounds);
    EXPECT_EQ(Bounds.Left, 10);
    EXPECT_EQ(Bounds.Right, 60);
    EXPECT_EQ(Bounds.Top, 20);
    EXPECT_EQ(Bounds.Bottom, 120);

    RecordingElement Movie(ELEMENT_Movie);
    Movie.CurrentKey = new ScaleKey;
    UiRect Given{1, 2, 3, 4};
    // A movie has no bounds to give and leaves the caller's rectangle untouched.
    Movie.GetBounds(Given);
    EXPECT_EQ(Given.Left, 1);
    EXPECT_EQ(Given.Bottom, 4);
}

TEST_F(UiElementTest, HitTestIncludesBothEdges)
{
    RecordingElement Instance(ELEMENT_ButtonInstance);
    ScaleKey* Key = new ScaleKey;
    Key->Position = {100, 50};
    Instance.CurrentKey = Key;
    // Placed at (100, 50), this covers x 100 to 140 and y 50 to 70. The cases take two opposite
    // corners and one pixel beyond each side.
    Instance.LocalBounds = {0, 40, 0, 20};
    struct Case
    {
        UiPoint Point;
        bool Inside;
    };
    const Case Cases[] = {
        {{100, 50}, true},  {{140, 70}, true},  {{99, 60}, false},
        {{120, 49}, false}, {{141, 60}, false}, {{120, 71}, false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Instance.HitTest(C.Point), C.Inside) << C.Point.X << "," << C.Point.Y;
}

TEST_F(UiElementTest, InterpolateAndCopyGoThroughTheCurrentKey)
{
    RecordingElement A(ELEMENT_Placeholder), B(ELEMENT_Placeholder);
    // CopyFrom writes into the key the target already has, so both elements need one first.
    A.CurrentKey = new RectKey;
    B.CurrentKey = new RectKey;
    static_cast<RectKey*>(B.CurrentKey)->Rect = {1, 2, 3, 4};
    B.CurrentKey->Color = 0x11223344u;
    A.CopyFrom(B);
    EXPECT_EQ(static_cast<RectKey*>(A.CurrentKey)->Rect.Bottom, 4);
    EXPECT_EQ(A.CurrentKey->Color, 0x11223344u);
    EXPECT_FALSE(A.QuerySpare());
}
} // namespace
