// The HUD's equipment display: the weapon icon (a picture chosen by the
// weapon display value, blinking red when the ammunition runs out) with the
// ammo counter inside it (three digits that count up during a refill and a
// warning animation while the ammunition is low), the action icon (a picture
// chosen by the action display value) and the refill notice (the picture of
// the item being refilled, counting a weapon's ammunition up). Pictures are
// bitmaps of the loaded scenes found by identifier at opening.
// Costs: an icon changes its images only when its value or blink changes or
// while it blinks; the counter writes its text only when the count changes.
#pragma once

#include "ui/menus/page_handler.h"

namespace pyrel
{
class Bitmap;
class ImageElement;
class TextElement;
} // namespace pyrel

class HudPageHandler;
class UObject;

// The first bitmap with the id in the UI manager's loaded scenes, in slot
// order; null for id 0 or when none has it.
pyrel::Bitmap* FindHudBitmap(u32 Id);

// What the two icons share: three images, a picture per display value and
// the blink.
class HudIcon : public Tickable
{
public:
    static constexpr u32 kSteadyColour = 0xFFFFFFFF;
    static constexpr u32 kBlinkFullColour = 0xFFFF0000;
    static constexpr u32 kBlinkClearColour = 0x00FF0000;

    // Present only when the first image is; the pictures are looked up.
    bool SetUpIcon(HudPageHandler* InHud, const u32 (&ImageIds)[3], const u32* PictureIds, s32 Count);
    // Blink level from a 400 ms phase while blinking: |phase - 200| / 150,
    // at most 1; -1 otherwise.
    void UpdateBlink(bool Blinking, s32 Elapsed);
    // The picture in the icon image with the steady or blinking colour and
    // the captured alphas on the other two; without a picture all three
    // clear.
    void ShowPicture(bool Shown, pyrel::Bitmap* Picture);

    HudPageHandler* Hud = nullptr;
    pyrel::ImageElement* Images[3] = {};
    pyrel::Bitmap* Pictures[10] = {};
    s32 PictureCount = 0;
    bool AlphasCaptured = false;
    u8 Alphas[2] = {}; // second and third image
    s32 BlinkPhase = 0;
    float BlinkLevel = -1.0f;
    s32 LastValue = -1;
    bool LastBlink = false;

protected:
    ~HudIcon() = default;
    // The picture of a display value, clamped into the table.
    pyrel::Bitmap* PictureFor(s32 Value) const;
};

class HudAmmoCounter
{
public:
    static constexpr u32 kCounterId = 0xab47ffe1;
    static constexpr u32 kTextId = 0x266364bd;
    static constexpr u32 kSlotRefillBits[4] = {4, 8, 16, 32};

    // Shows the counter at the current ammunition.
    void SetUp(HudPageHandler* InHud);
    // Shows or hides the counter instance (with a redraw) when it changes.
    void SetVisible(bool Visible);
    // Counts up while the current weapon's slot refills; the text is the
    // count as "%03d"; the area plays its warning while the count is low.
    void Tick(s32 Elapsed);

    HudPageHandler* Hud = nullptr;
    pyrel::ElementBehaviour* Counter = nullptr;
    pyrel::AutonomousAreaInstance* Area = nullptr;
    pyrel::TextElement* Text = nullptr;
    float Shown = 0.0f;
    float LastShown = -1.0f;
    s32 Ammo = 0;
    s32 Max = 0;
    bool Visible = true;
};

class HudWeaponIcon final : public HudIcon
{
public:
    static constexpr u32 kImageIds[3] = {0xf6191cb9, 0xfa1b18d6, 0xe3b06c7d};
    // Indexed by WeaponSlot; 0: none.
    static constexpr u32 kPictureIds[7] = {0x2ddd2c1f, 0x2ddd2103, 0,         0x2ddd4fd4,
                                           0xce277f6b, 0xce2759c9, 0xb9204ffd};
    bool SetUp(HudPageHandler* InHud) { return SetUpIcon(InHud, kImageIds, kPictureIds, 7); }
    // Blinks while WeaponBlink (set here when the ammunition runs out),
    // shows the slot's picture, then shows and ticks the ammo counter.
    void Tick(s32 Elapsed) override;

    HudAmmoCounter AmmoCounter;
};

class HudActionIcon final : public HudIcon
{
public:
    static constexpr u32 kImageIds[3] = {0x4b73d27e, 0x6312496c, 0x19bf511e};
    // Indexed by ActionState; 0: none.
    static constexpr u32 kPictureIds[10] = {0,          0xd6ce5602, 0xab6296f1, 0x0445a558, 0x9ed9707a,
                                            0x9ed9327b, 0x8f5fbedf, 0x95cd87a5, 0x95cdb5bf, 0x88b7f1fd};
    bool SetUp(HudPageHandler* InHud) { return SetUpIcon(InHud, kImageIds, kPictureIds, 10); }
    // Blinks while ActionBlink (set here for value 9); value 0 clears the
    // icon.
    void Tick(s32 Elapsed) override;
};

class HudRefillNotice final : public Tickable
{
public:
    static constexpr u32 kNoticeId = 0xc310092c;
    static constexpr u32 kPictureImageId = 0xc734fbe4;
    static constexpr u32 kTextId = 0x96232663;
    static constexpr u32 kBlankStringId = 0x2e552a7f;
    static constexpr s32 kShowFrame = 5;
    static constexpr u32 kHealthPicture = 0x06e58f9a;
    static constexpr u32 kEnergyPicture = 0xbef52420;
    static constexpr u32 kSlotPictures[4] = {0x39aacbfa, 0xb3efec00, 0x03a0fa88, 0xf470c3db};

    // Idle: no picture, the blank text.
    void SetUp(HudPageHandler* InHud);
    void SetVisible(bool Visible);
    // Follows the controller's refill bits: picks the refill to show, counts
    // a weapon's ammunition up and clears its bit, holds after the bits fall
    // to 0, then goes idle.
    void Tick(s32 Elapsed) override;

    HudPageHandler* Hud = nullptr;
    pyrel::ElementBehaviour* Notice = nullptr;
    pyrel::AutonomousAreaInstance* Area = nullptr;
    u16 FrameDuration = 0;

private:
    void Hide();
    void ShowBlankText();
};

// What the refill notices share for the program run.
struct HudRefillShared
{
    u32 LastFlags = 0;
    // The refilled weapon, whose ammunition and maximum are read live.
    UObject* Weapon = nullptr;
    s32 Index = -1;
    u32 Bit = 0;
    u32 PictureId = 0;
    s32 HoldMs = 0;
    float ShownAmmo[4] = {};
};
extern HudRefillShared g_HudRefillShared;

// What the weapon icons and ammo counters share for the program run.
struct HudIconShared
{
    bool WeaponLastBlink = false;
    // The counter area's frame duration, captured once (-1 until then).
    s32 CounterFrameDuration = -1;
    bool CounterAnimating = false;
};
extern HudIconShared g_HudIconShared;
