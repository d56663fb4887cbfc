/*
 * Keeps the nested drawing state in fixed arrays, each with a level that indexes its current top.
 * Level 0 is the base entry and cannot be popped, so ten entries allow nine pushes. Colour, text
 * and bitmap pushes copy the entry below, while the mask stack also moves depths between the
 * current, previous and saved values according to the mode.
 */
#include "ui/pyrel/base/ui_draw_state.h"

#include "ui/pyrel/base/ui_error.h"

namespace pyrel
{
DrawState* g_UiDrawState = nullptr;

namespace
{
// Rounds to the nearest step: 0.5 gives 127.5 + 0.5, so 128.
u32 PackChannel(float Value)
{
    if (Value >= 1.0f) return 255;
    if (Value <= 0.0f) return 0;
    return u32(s32(Value * 255.0f + 0.5f));
}

// The stacks hold ten levels: a deeper nesting is refused, not written past the end.
bool EnterLevel(u8& Level, const char* Stack)
{
    // Level 9 is the last one: 9 + 1 reaches ten, and the level stays unchanged.
    if (Level + 1u >= kDrawStateLevels)
    {
        UiError("Draw state: %s stack is full (%u levels)", Stack, kDrawStateLevels);
        return false;
    }
    ++Level;
    return true;
}

// One level deeper on a stack whose new top starts as a copy of the entry below.
template <class T> bool PushCopy(u8& Level, T (&Entries)[kDrawStateLevels], const char* Stack)
{
    if (!EnterLevel(Level, Stack)) return false;
    Entries[Level] = Entries[Level - 1];
    return true;
}

bool LeaveLevel(u8& Level, const char* Stack)
{
    if (Level == 0)
    {
        UiError("Draw state: %s stack popped past its first level", Stack);
        return false;
    }
    --Level;
    return true;
}
} // namespace

u32 UiColor::ToPacked() const
{
    return (PackChannel(A) << 24) | (PackChannel(R) << 16) | (PackChannel(G) << 8) | PackChannel(B);
}

DrawState::DrawState() = default;

bool DrawState::PushMask()
{
    // Taken before EnterLevel raises MaskLevel, because the mode and the saved depth belong to the
    // level being left.
    const u8 Level = MaskLevel;
    if (!EnterLevel(MaskLevel, "mask")) return false;
    const s32 Mode = MaskModes[Level];
    // Masks set inside the new level move the depth by a tenth of the outer step, for example
    // 0.001 instead of 0.01.
    DepthStep = DepthStep * 0.1f;
    if (Mode == MASK_None)
    {
        SavedDepths[Level] = CurrentDepth;
    }
    else if (Mode == MASK_Use)
    {
        SavedDepths[Level] = CurrentDepth;
        CurrentDepth = PreviousDepth;
    }
    MaskModes[MaskLevel] = Mode;
    PreviousMaskModes[MaskLevel] = MASK_None;
    Changed = 1;
    return true;
}

bool DrawState::PopMask()
{
    // Once the level is lowered, MaskLevel selects the same entry in which PushMask saved the
    // outer depth.
    if (!LeaveLevel(MaskLevel, "mask")) return false;
    DepthStep = DepthStep / 0.1f;
    const s32 Mode = MaskModes[MaskLevel];
    if (Mode == MASK_None)
    {
        PreviousDepth = CurrentDepth;
    }
    else if (Mode == MASK_Use)
    {
        // The depth reached inside becomes the previous one, and the outer level continues at the
        // depth it had before the push.
        PreviousDepth = CurrentDepth;
        CurrentDepth = SavedDepths[MaskLevel];
    }
    Changed = 1;
    return true;
}

void DrawState::SetMaskMode(s32 Mode)
{
    const s32 Current = MaskModes[MaskLevel];
    // MASK_Use is ignored while the level is still at MASK_None, since it needs a mask set before
    // it.
    if (Mode == Current || (Mode == MASK_Use && Current == MASK_None)) return;
    PreviousMaskModes[MaskLevel] = Current;
    MaskModes[MaskLevel] = Mode;
    if (Mode == MASK_Set)
    {
        // With depth 1.0 and step 0.01 the mask gets depth 0.99, and 1.0 stays available as
        // PreviousDepth.
        PreviousDepth = CurrentDepth;
        CurrentDepth = CurrentDepth - DepthStep;
    }
    Changed = 1;
}

// MaskLevel and the other three stacks are left as they are, so pushes and pops must balance
// within a frame.
void DrawState::BeginFrame()
{
    CurrentDepth = 1.0f;
    PreviousDepth = 1.0f;
    DepthStep = 0.01f;
    MaskModes[MaskLevel] = MASK_None;
    PreviousMaskModes[MaskLevel] = MASK_None;
    Changed = 1;
    HostWords[0] = HostWords[1] = HostWords[2] = -1;
}

bool DrawState::PushColor()
{
    return PushCopy(ColorLevel, Colors, "colour");
}

bool DrawState::PushColor(u32 Multiplier)
{
    // The copy has to be in place first, because TopColor follows ColorLevel. A multiplier of
    // 0x80FFFFFF then scales alpha by 128 / 255 and leaves the other channels practically as they
    // were.
    if (!PushColor()) return false;
    constexpr float kInv255 = 1.0f / 255.0f;
    UiColor& Top = TopColor();
    Top.R *= float((Multiplier >> 16) & 0xFF) * kInv255;
    Top.G *= float((Multiplier >> 8) & 0xFF) * kInv255;
    Top.B *= float(Multiplier & 0xFF) * kInv255;
    Top.A *= float(Multiplier >> 24) * kInv255;
    return true;
}

bool DrawState::PopColor()
{
    return LeaveLevel(ColorLevel, "colour");
}

bool DrawState::PushText()
{
    return PushCopy(TextLevel, TextOverrides, "text");
}

bool DrawState::PopText()
{
    return LeaveLevel(TextLevel, "text");
}

bool DrawState::PushBitmap()
{
    return PushCopy(BitmapLevel, BitmapOverrides, "bitmap");
}

bool DrawState::PopBitmap()
{
    return LeaveLevel(BitmapLevel, "bitmap");
}
} // namespace pyrel
