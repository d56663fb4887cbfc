// Keys: the animated values of an element at one key frame. An element owns
// a current key and each key frame owns one; between two key frames the
// current key is interpolated along the transition's curve. The classes form
// one chain, each adding a group of values: colour, rotation, position,
// scale; the element-specific keys (rectangle, text scroll, text, image,
// shape) derive from the rotation key through the rectangle key.
// Keys also answer hit tests: the inverse of a key's transform takes a point
// from the parent's coordinates into the element's own.
// Costs: an interpolation is one curve lookup per value; nothing allocates.
#pragma once

#include "ui/pyrel/base/ui_curves.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/base/ui_visitor.h"

namespace pyrel
{
// Key types, as the key factory numbers them.
enum EKeyType : s32
{
    KEYTYPE_Rotation = 0,
    KEYTYPE_Position = 1,
    KEYTYPE_Scale = 2,
    KEYTYPE_Rect = 3,
    KEYTYPE_Image = 4,
    KEYTYPE_Shape = 5,
    KEYTYPE_Text = 7,
};

// Defaults of new and reset keys.
extern u32 g_UiDefaultColor;
extern UiPoint g_UiDefaultPivot;
extern UiPoint g_UiDefaultPosition;
extern UiRect g_UiDefaultRect;
extern u32 g_UiDefaultBorderColor;
extern s16 g_UiDefaultLineHeight;
extern u32 g_UiDefaultShadowColor;

class ColorKey : public UiObject
{
public:
    ColorKey() = default;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitColorKey(this); }
    // The colour key alone has no type, position or transform: -1, and the
    // point operations change nothing.
    virtual s32 GetKeyType() const { return -1; }
    virtual void Reset();
    // True when a transition with the curve None still interpolates.
    virtual bool InterpolatesWithoutCurve() const { return false; }
    // Sets the values between the step's two keys, which are of this class.
    virtual void Interpolate(const InterpolationStep& Step);
    // Copies Other's values of every level of this class.
    virtual void CopyFrom(const ColorKey& Other);
    virtual void GetPosition(UiPoint& Out) const { (void)Out; }
    virtual void SetPosition(UiPoint Point) { (void)Point; }
    // Takes Point from the parent's coordinates into the element's.
    virtual void InverseTransform(UiPoint& Point) const { (void)Point; }

    u32 Color = g_UiDefaultColor; // 0xAARRGGBB
};

class RotationKey : public ColorKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRotationKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Rotation; }
    void Reset() override;
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;
    void InverseTransform(UiPoint& Point) const override;

    float Angle = 0.0f; // degrees
    UiPoint Pivot = g_UiDefaultPivot;
};

class PositionKey : public RotationKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPositionKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Position; }
    void Reset() override;
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;
    void GetPosition(UiPoint& Out) const override { Out = Position; }
    void SetPosition(UiPoint Point) override { Position = Point; }
    void InverseTransform(UiPoint& Point) const override;

    UiPoint Position = g_UiDefaultPosition;
};

// The key of area instances, button-like instances, edit boxes and lists.
class ScaleKey : public PositionKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitScaleKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Scale; }
    void Reset() override;
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;
    void InverseTransform(UiPoint& Point) const override;

    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
};

// The key of placeholders and the base of the drawn kinds' keys: the
// element's rectangle, whose top left corner is its position.
class RectKey : public RotationKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRectKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Rect; }
    void Reset() override;
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;
    void GetPosition(UiPoint& Out) const override { Out = {Rect.Left, Rect.Top}; }
    void SetPosition(UiPoint Point) override { Rect.MoveTo(Point); }
    void InverseTransform(UiPoint& Point) const override;

    UiRect Rect = g_UiDefaultRect;
};

// Its own Accept keeps the rectangle key's index: the text-scroll slot is
// reached only from a visitor's handling of TextKey.
class TextScrollKey : public RectKey
{
public:
    void Reset() override;
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;

    float Scroll = 0.0f; // lines
    s16 Offset = 0;      // pixels
};

class TextKey : public TextScrollKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitTextKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Text; }
    void Reset() override;
    // The shadow's alpha follows the text colour's, so a shadow fades with
    // its text.
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;

    s16 LineHeight = g_UiDefaultLineHeight; // pixels
    s16 Tracking = 0;                       // thousandths of the font height
    float FontHeight = 10.0f;               // pixels
    u32 ShadowColor = g_UiDefaultShadowColor;
    s8 ShadowX = 0;
    s8 ShadowY = 0;
};

class ImageKey : public RectKey
{
public:
    enum : u8
    {
        IMAGE_MirrorX = 0x01,
        IMAGE_MirrorY = 0x02,
        IMAGE_NaturalSize = 0x04,
    };

    void Accept(UiVisitor& Visitor) override { Visitor.VisitImageKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Image; }
    void Reset() override;
    // The switches are the from key's for the whole transition.
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;

    float TextureScaleU = 1.0f;
    float TextureScaleV = 1.0f;
    float TextureOffsetU = 0.0f;
    float TextureOffsetV = 0.0f;
    u8 Switches = 0;
};

class ShapeKey : public RectKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitShapeKey(this); }
    s32 GetKeyType() const override { return KEYTYPE_Shape; }
    void Reset() override;
    void Interpolate(const InterpolationStep& Step) override;
    void CopyFrom(const ColorKey& Other) override;

    u8 BorderWidth = 1; // pixels
    u32 BorderColor = g_UiDefaultBorderColor;
};
} // namespace pyrel
