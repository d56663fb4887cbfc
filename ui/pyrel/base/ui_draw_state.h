// The draw state: while the page stack draws, nested area instances change
// what their children look like (a colour multiplier, a replacement text, a
// replacement bitmap, a masking depth). Each kind has a stack of ten levels in
// one global record; area instances push and pop around their children, and
// the drawn elements read the tops. A push past the tenth level, or a pop
// below the first, is refused with an error and answers false: the caller
// then draws nothing below that level and does not pop.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_alloc.h"

namespace pyrel
{
class Bitmap;

constexpr u32 kDrawStateLevels = 10;

struct UiColor
{
    float R = 1.0f;
    float G = 1.0f;
    float B = 1.0f;
    float A = 1.0f;

    // A in bits 24-31, R 16-23, G 8-15, B 0-7; each channel clamped to 0..255.
    u32 ToPacked() const;
};

enum EMaskMode : s32
{
    MASK_None = 0, // "NOMASK"
    MASK_Set = 1,  // "SETMASK": draws a mask at the current depth
    MASK_Use = 2,  // "USEMASK": draws against the enclosing mask
};

class DrawState : public UiAllocated
{
public:
    DrawState();

    // One mask level deeper / back one level.
    bool PushMask();
    bool PopMask();
    // Changes the mask mode of the current level.
    void SetMaskMode(s32 Mode);
    // Resets the depths and the current level's mask modes for a new frame.
    void BeginFrame();

    // The colour, text and bitmap stacks: a push copies the entry below into
    // the new top, which the caller then changes.
    bool PushColor();
    // A push whose new top is the colour below multiplied by the packed
    // colour (0xAARRGGBB, each channel / 255).
    bool PushColor(u32 Multiplier);
    bool PopColor();
    bool PushText();
    bool PopText();
    bool PushBitmap();
    bool PopBitmap();

    UiColor& TopColor() { return Colors[ColorLevel]; }
    const char16_t*& TopText() { return TextOverrides[TextLevel]; }
    Bitmap*& TopBitmap() { return BitmapOverrides[BitmapLevel]; }

    u8 TextLevel = 0;
    // Replacement text of the text elements at a level; null keeps their own.
    const char16_t* TextOverrides[kDrawStateLevels] = {};
    u8 BitmapLevel = 0;
    // Replacement bitmap of the image elements at a level; null keeps theirs.
    Bitmap* BitmapOverrides[kDrawStateLevels] = {};
    // The virtual screen of the last loaded scene.
    s16 ScreenWidth = 640;
    s16 ScreenHeight = 480;
    u8 ColorLevel = 0;
    UiColor Colors[kDrawStateLevels];
    u8 MaskLevel = 0;
    s32 MaskModes[kDrawStateLevels] = {};
    s32 PreviousMaskModes[kDrawStateLevels] = {};
    float CurrentDepth = 1.0f;
    float PreviousDepth = 1.0f;
    float DepthStep = 0.01f;
    float SavedDepths[kDrawStateLevels] = {};
    // Set whenever the mask state changes; the host clears it once applied.
    u8 Changed = 1;
    // Reserved for the host's draw code; -1 at the start of every frame.
    s32 HostWords[3] = {-1, -1, -1};
};

extern DrawState* g_UiDrawState;
} // namespace pyrel
