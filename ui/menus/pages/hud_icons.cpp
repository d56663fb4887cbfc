/*
 * Draws the HUD's weapon and action icons, the ammunition count that goes with the weapon picture
 * and the notice that follows a refill. Each tick compares the game's status with what was last
 * drawn and touches the page's elements when something differs, blinks or counts. SetUp must come
 * first, because it finds the elements the ticks work on. The refill bits tie counter and notice
 * together: both count up at the same configured rate, and the notice clears a weapon's bit when
 * its count is full.
 */
#include "ui/menus/pages/hud_icons.h"

#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace pyrel;

HudRefillShared g_HudRefillShared;
HudIconShared g_HudIconShared;

namespace
{
// The phase runs down from 400 and its distance from 200 is divided by 150, so the level passes 1
// near both ends and is cut there: phase 350 gives 1, 290 gives 0.6, 200 gives 0.
constexpr s32 kIconBlinkMs = 400;
constexpr s32 kIconBlinkMiddleMs = 200;
constexpr float kIconBlinkSpanMs = 150.0f;
// Display values from here up name inventory slots: 3 is slot 0 and 6 is slot 3.
constexpr s32 kWeaponSlotFirstInventory = 3;
constexpr s32 kActionBlinkState = 9;

// Replaces the top byte and keeps the colour: 0x80FF0000 with alpha 0x40 becomes 0x40FF0000. Alpha
// is shifted without a mask, so it must be 0 to 255.
void SetIconAlpha(ImageElement* Image, u32 Alpha)
{
    if (ImageKey* Key = GetImageKey(Image)) Key->Color = (Key->Color & 0x00FFFFFFu) | Alpha << 24;
}

// The count as the counter and the notice show it.
void SetCountText(char (&Out)[16], float Count)
{
    // The cast drops the fraction, so 11.9 prints 011. Three digits is a minimum width; 1000
    // prints in full.
    std::snprintf(Out, sizeof(Out), "%03d", s32(Count));
}

const char16_t* HudRefillBlankText()
{
    return GetLocalizedString({kUiStringTableId, HudRefillNotice::kBlankStringId});
}
} // namespace

Bitmap* FindHudBitmap(u32 Id)
{
    if (!Id || !g_UiManager) return nullptr;
    for (Scene* Loaded : g_UiManager->Scenes)
        if (Loaded)
            if (Bitmap* Found = Loaded->FindBitmapById(Id)) return Found;
    return nullptr;
}

// On false the page does not register the icon, which is what lets ShowPicture use the first image
// unchecked. Count must be 1 to 10: Pictures has ten entries and PictureFor needs at least one.
bool HudIcon::SetUpIcon(HudPageHandler* InHud, const u32 (&ImageIds)[3], const u32* PictureIds, s32 Count)
{
    Hud = InHud;
    for (s32 K = 0; K < 3; ++K)
        Images[K] = GetInstanceImage(PageHandler::FindElement(ImageIds[K], Hud->Page));
    if (!Images[0]) return false;
    PictureCount = Count;
    for (s32 K = 0; K < Count; ++K)
        Pictures[K] = FindHudBitmap(PictureIds[K]);
    // Captured on the first successful set-up and kept, because ShowPicture writes 0 into these
    // keys while the icon is hidden; reading them again later could take that 0 for the designed
    // alpha.
    if (!AlphasCaptured)
    {
        AlphasCaptured = true;
        for (s32 K = 0; K < 2; ++K)
            Alphas[K] = GetImageKey(Images[K + 1]) ? u8(GetImageKey(Images[K + 1])->Color >> 24) : 0;
    }
    return true;
}

Bitmap* HudIcon::PictureFor(s32 Value) const
{
    // Mended: the display value comes from the game package; a value outside
    // the table is clamped into it rather than read past its end.
    return Pictures[std::clamp(Value, 0, PictureCount - 1)];
}

void HudIcon::UpdateBlink(bool Blinking, s32 Elapsed)
{
    if (!Blinking)
    {
        BlinkLevel = -1.0f;
        return;
    }
    // A phase that has run out, or the initial 0, starts a new cycle here. A long Elapsed may
    // leave it below 0 after the subtraction; the level is then cut to 1 and the next call wraps
    // the phase.
    if (BlinkPhase < 1 || BlinkPhase > kIconBlinkMs) BlinkPhase = kIconBlinkMs;
    BlinkPhase -= Elapsed;
    BlinkLevel = std::min(float(std::abs(BlinkPhase - kIconBlinkMiddleMs)) / kIconBlinkSpanMs, 1.0f);
}

void HudIcon::ShowPicture(bool Shown, Bitmap* Picture)
{
    if (Shown)
    {
        Images[0]->Image = Picture;
        if (ImageKey* Key = GetImageKey(Images[0]))
            Key->Color = BlinkLevel >= 0.0f ? LerpArgb(kBlinkFullColour, kBlinkClearColour, BlinkLevel)
                                            : kSteadyColour;
        SetIconAlpha(Images[1], Alphas[0]);
        SetIconAlpha(Images[2], Alphas[1]);
    }
    else
        for (ImageElement* Image : Images)
            SetIconAlpha(Image, 0);
    for (ImageElement* Image : Images)
        if (Image) Image->MarkChanged();
}

void HudWeaponIcon::Tick(s32 Elapsed)
{
    HudStatus& Status = g_HudStatus;
    // The maximum is tested so that a weapon with 0 of 0 rounds does not blink. The flag is raised
    // here but not lowered.
    if (Status.Ammo == 0 && Status.MaxAmmo > 0) Status.WeaponBlink = 1;
    UpdateBlink(Status.WeaponBlink != 0, Elapsed);
    Bitmap* const Picture = PictureFor(Status.WeaponSlot);
    // The last-blink flag gives one more draw after blinking ends; without it the picture would
    // keep the colour of its last blink step.
    if (Status.WeaponSlot != LastValue || Status.WeaponBlink || g_HudIconShared.WeaponLastBlink)
    {
        ShowPicture(Picture != nullptr, Picture);
        LastValue = Status.WeaponSlot;
        g_HudIconShared.WeaponLastBlink = Status.WeaponBlink != 0;
    }
    AmmoCounter.SetVisible(Picture && Status.WeaponSlot >= kWeaponSlotFirstInventory);
    AmmoCounter.Tick(Elapsed);
}

void HudActionIcon::Tick(s32 Elapsed)
{
    HudStatus& Status = g_HudStatus;
    if (Status.ActionState == kActionBlinkState) Status.ActionBlink = 1;
    UpdateBlink(Status.ActionBlink != 0, Elapsed);
    if (Status.ActionState == LastValue && !Status.ActionBlink && !LastBlink) return;
    ShowPicture(Status.ActionState != 0, PictureFor(Status.ActionState));
    LastValue = Status.ActionState;
    LastBlink = Status.ActionBlink != 0;
}

void HudAmmoCounter::SetUp(HudPageHandler* InHud)
{
    Hud = InHud;
    Counter = PageHandler::FindElement(kCounterId, Hud->Page);
    Area = Counter ? PageHandler::FindAutonomousInstance(kCounterId, Hud->Page) : nullptr;
    Text = Area ? GetInstanceText(PageHandler::FindElement(kTextId, Area->Link.TargetArea)) : nullptr;
    // Starting at the live value avoids a count-up on opening, and the -1 below differs from any
    // real count, so the first tick writes the text.
    Shown = float(g_HudStatus.Ammo);
    LastShown = -1.0f;
    Ammo = Max = 0;
    Visible = true;
    if (Counter) Counter->SetVisible(true);
    RequestHudRedraw();
}

void HudAmmoCounter::SetVisible(bool NewVisible)
{
    if (!Counter || NewVisible == Visible) return;
    Visible = NewVisible;
    Counter->SetVisible(NewVisible);
    RequestHudRedraw();
}

void HudAmmoCounter::Tick(s32 Elapsed)
{
    if (!Visible || !Area || !Text) return;
    // Taken after the checks above because HudFrameDuration gives 0 without an area, and 0 would
    // be kept for good.
    if (g_HudIconShared.CounterFrameDuration < 0)
        g_HudIconShared.CounterFrameDuration = HudFrameDuration(Area);
    Ammo = g_HudStatus.Ammo;
    Max = g_HudStatus.MaxAmmo;

    HudGameAccess& Game = *g_HudGameAccess;
    // The HUD's current local controller: the opening sets up the counter
    // before it chooses this opening's controller.
    UObject* const Controller = Hud->LocalController;
    bool Refilling = false;
    if (Game.HasInventory(Controller))
    {
        UObject* const Current = Game.GetCurrentWeapon(Controller);
        const u32 Flags = Game.GetRefillFlags(Controller);
        for (s32 Slot = 0; Slot < 4 && Current; ++Slot)
            if (Game.GetInventoryWeapon(Controller, Slot) == Current && (Flags & kSlotRefillBits[Slot]))
                Refilling = true;
    }
    bool& Animating = g_HudIconShared.CounterAnimating;
    if (Refilling)
    {
        if (Animating)
        {
            // Percent per second times milliseconds explains the 100000: rate 50, maximum 200 and
            // 16 ms add 1.6.
            Shown += float(Hud->Config.RefillPercentPerSecond) * float(Max) * float(Elapsed) / 100000.0f;
            // Compared as whole numbers: with 30 rounds, 30.6 is left alone and still prints 030,
            // while 31.2 is set back to 30.
            if (Ammo < s32(Shown))
            {
                Shown = float(Ammo);
                Animating = false;
            }
        }
        else
            Animating = true;
    }
    else
    {
        Animating = false;
        Shown = float(Ammo);
    }

    if (Shown == LastShown) return;
    LastShown = Shown;
    char Digits[16];
    SetCountText(Digits, Shown);
    Text->SetTextUtf8(Digits);
    Text->MarkChanged();
    // Whole-number percent, with Max tested first against division by zero. With a limit of 20 and
    // a maximum of 30, 7 rounds give 23 and are not low, 6 give 20 and are.
    const bool Low = Max > 0 && Hud->Config.LowAmmoPercent >= s32(Shown) * 100 / Max;
    // Acts on crossing the limit alone, since setting OwnTime on each change of count would
    // restart the warning. It starts from frame 1 and rests on frame 0.
    if (Low != (Area->OwnPlaying != 0))
    {
        Area->OwnTime = g_HudIconShared.CounterFrameDuration * (Low ? 1 : 0);
        Area->OwnPlaying = Low ? 1 : 0;
        Area->MarkChanged();
    }
}

void HudRefillNotice::SetUp(HudPageHandler* InHud)
{
    Hud = InHud;
    Notice = PageHandler::FindElement(kNoticeId, Hud->Page);
    Area = Notice ? PageHandler::FindAutonomousInstance(kNoticeId, Hud->Page) : nullptr;
    if (!Area) return;
    FrameDuration = u16(HudFrameDuration(Area));
    Area->OwnTime = 0;
    Area->OwnPlaying = 0;
    Notice->SetVisible(true);
    Area->OwnBitmap = nullptr;
    ShowBlankText();
    if (ImageElement* Picture =
            GetInstanceImage(PageHandler::FindElement(kPictureImageId, Area->Link.TargetArea)))
        Picture->Image = nullptr;
    if (TextElement* Text = GetInstanceText(PageHandler::FindElement(kTextId, Area->Link.TargetArea)))
    {
        Text->Text.Set(HudRefillBlankText());
        Text->ResolvedString = nullptr;
    }
}

void HudRefillNotice::SetVisible(bool NewVisible)
{
    if (!Notice || Notice->IsVisible() == NewVisible) return;
    Notice->SetVisible(NewVisible);
    RequestHudRedraw();
}

void HudRefillNotice::ShowBlankText()
{
    Area->Text.Set(HudRefillBlankText());
    Area->ResolvedText = nullptr;
}

void HudRefillNotice::Hide()
{
    Area->OwnBitmap = nullptr;
    ShowBlankText();
    Area->MarkChanged();
    g_HudRefillShared.HoldMs = 0;
}

// Takes one of three paths: changed bits choose what to show, bits at 0 run the hold or follow the
// live ammunition, and unchanged bits count the chosen weapon up.
void HudRefillNotice::Tick(s32 Elapsed)
{
    if (!Area) return;
    HudGameAccess& Game = *g_HudGameAccess;
    HudRefillShared& Shared = g_HudRefillShared;
    UObject* const Controller = Hud->LocalController;
    const bool Inventory = Game.HasInventory(Controller);
    UObject* Weapons[4] = {};
    for (s32 Slot = 0; Slot < 4 && Inventory; ++Slot)
        Weapons[Slot] = Game.GetInventoryWeapon(Controller, Slot);
    const u32 Flags = Game.GetRefillFlags(Controller);

    if (Flags != Shared.LastFlags)
    {
        Shared.Weapon = nullptr;
        Shared.Index = -1;
        Shared.Bit = 0;
        Shared.PictureId = 0;
        if (Flags != 0)
        {
            Shared.HoldMs = 0;
            const s32 NamedSlot = g_HudStatus.WeaponSlot - kWeaponSlotFirstInventory;
            if (Flags & kRefillHealth)
                Shared.PictureId = kHealthPicture;
            else if (Flags & kRefillEnergy)
                Shared.PictureId = kEnergyPicture;
            else
            {
                // The weapon on display wins if its bit is set, otherwise the highest slot does.
                // With bits 4 and 16, display value 3 picks slot 0; display value 4 names slot 1,
                // whose bit 8 is clear, so the search finds slot 2.
                s32 Slot = -1;
                if (NamedSlot >= 0 && NamedSlot < 4 && (Flags & HudAmmoCounter::kSlotRefillBits[NamedSlot]))
                    Slot = NamedSlot;
                for (s32 K = 3; K >= 0 && Slot < 0; --K)
                    if (Flags & HudAmmoCounter::kSlotRefillBits[K]) Slot = K;
                if (Slot >= 0)
                {
                    Shared.PictureId = kSlotPictures[Slot];
                    Shared.Index = Slot;
                    Shared.Bit = HudAmmoCounter::kSlotRefillBits[Slot];
                }
            }
            if (Shared.Index >= 0)
            {
                Shared.Weapon = Weapons[Shared.Index];
                // The chosen slot keeps its earlier figure, which is where its count-up starts;
                // the others jump to the live ammunition.
                for (s32 Slot = 0; Slot < 4; ++Slot)
                    if (Slot != Shared.Index)
                        Shared.ShownAmmo[Slot] =
                            Weapons[Slot] ? float(Game.GetWeaponAmmo(Weapons[Slot])) : 0.0f;
            }
            Area->OwnBitmap = FindHudBitmap(Shared.PictureId);
            Area->OwnTime = kShowFrame * FrameDuration;
            Area->OwnPlaying = 0;
            if (!Area->OwnBitmap) ShowBlankText();
            Area->MarkChanged();
        }
        else
        {
            Shared.HoldMs = Hud->Config.RefillNoticeHoldMs;
            Area->MarkChanged();
        }
        Shared.LastFlags = Flags;
        return;
    }

    if (Flags == 0)
    {
        if (Shared.HoldMs > 0)
        {
            Shared.HoldMs -= Elapsed;
            if (Shared.HoldMs <= 0) Hide();
            return;
        }
        // Followed while idle so the next refill knows the amount from before it began.
        for (s32 Slot = 0; Slot < 4; ++Slot)
            Shared.ShownAmmo[Slot] = Weapons[Slot] ? float(Game.GetWeaponAmmo(Weapons[Slot])) : 0.0f;
        if (Shared.HoldMs < 0) Hide();
        return;
    }

    // Health and energy refills end here with their picture still set and nothing to count.
    if (!Shared.Weapon) return;
    const s32 Ammo = Game.GetWeaponAmmo(Shared.Weapon);
    const s32 Max = Game.GetWeaponMaxAmmo(Shared.Weapon);
    float& Shown = Shared.ShownAmmo[Shared.Index];
    Shown += float(Hud->Config.RefillPercentPerSecond) * float(Max) * float(Elapsed) / 100000.0f;
    if (Shown >= float(Ammo))
    {
        Shown = float(Ammo);
        // Clears this slot's bit alone. A later tick notices the changed bits and turns to another
        // refill or begins the hold.
        Game.ClearRefillFlags(Controller, Shared.Bit);
    }
    char Digits[16];
    SetCountText(Digits, Shown);
    Area->Text.Set(WidenToUiBuffer(Digits));
    Area->ResolvedText = nullptr;
    Area->MarkChanged();
}
