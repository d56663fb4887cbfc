/*
 * Mirrors the merchant menu state held by the player's controller; the page itself takes no keys.
 * Tick compares that state with the last one drawn and, on a change, looks up its range in a table
 * that says which items, wares and frames the five slots show. Selection animations hold up the
 * next change: while a slot is playing, Tick draws nothing, and PreviousState is parked at 10 so
 * that the same state is drawn again afterwards. State 0 after any other state closes the page.
 * The single-player build leaves all of this idle.
 */
#include "ui/menus/pages/merchant_page.h"

#include "core/base/program_variant.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace pyrel;

// An entry holds a state, its icon, its name and its description. The range table below refers to
// entries by position, so inserting or reordering one shifts the slots' items; entry 0 has no icon
// and stands for an empty slot.
const PageHandler15::Item PageHandler15::kItemTable[kItems] = {
    {0, 0, 0x2e552a7f, 0x2e552a7f},           {10, 0, 0x1c803016, 0x039274ba},
    {11, 0x41ee4bf4, 0xa7f096c6, 0xb8e2d26a}, {13, 0x86610557, 0x753e6ac2, 0xaa419745},
    {15, 0x0af34db8, 0xf9ac222d, 0x26d3dfaa}, {17, 0x282ef98c, 0xce3024be, 0xd1226012},
    {20, 0x41ee4bf4, 0x2dd2f60f, 0x32c0b2a3}, {21, 0x4c458b94, 0xf7bd93f8, 0x84befa86},
    {23, 0x5423ff52, 0xb23d2260, 0xad2f66cc}, {30, 0x86610557, 0xb141886c, 0x6e3e75eb},
    {31, 0x569864d5, 0xd17539dd, 0xce677d71}, {33, 0x9f2a5202, 0x02d395bf, 0x87016b38},
    {35, 0x26460382, 0x159cfe8b, 0xa252a1d9}, {37, 0x2b5fba07, 0xacb2e70f, 0xb3a0a3a3},
    {40, 0x0af34db8, 0x2cc41369, 0xf3bbeeee}, {41, 0xc0548ff6, 0xf566ca51, 0x2a1937d6},
    {43, 0x1931addd, 0x16784e47, 0x93aab0c0}, {45, 0xecdf8ee4, 0xc7649d95, 0xb43d59e8},
    {50, 0x282ef98c, 0x769b9dbe, 0x6989d912}, {51, 0xb3efec00, 0xc721ef6f, 0x42f311e8},
    {53, 0xf470c3db, 0x8ba13678, 0x3c6f692a}, {55, 0x03a0fa88, 0xb858e2e4, 0xcb5b8b9a},
    {57, 0x39aacbfa, 0x467b3e59, 0xf1b5610b},
};

namespace
{
// One range of merchant states: the top level or a category. Slots are 1
// to 4 where they index the arrays below (entry 0 is slot 1).
struct MerchantRange
{
    s32 Tens;
    s32 Last;
    // Entering from the top level: the previous state and the slot that
    // plays the selection first (0: no entry step).
    s32 EntryPrevious;
    // For the range at 20 these are 11 and 1: going from state 11 to 20 first plays the selection
    // on slot 1.
    s32 EntrySlot;
    s32 Items[PageHandler15::kSlots]; // 0: none
    // Per slot 1 to 4: the ware (-1: none) and the state that selects it.
    s32 Wares[4];
    s32 SelectStates[4];
    // Returning to the tens value keeps the previous state at 10 until the
    // selection animation has played.
    bool HoldPrevious;
    bool StillSlots[4]; // frame 20
    bool TextsShown[4];
};

constexpr s32 kCat = PageHandler15::kCategoryWare;
// The ranges do not overlap, so a state matches one row at most. Each category's entry state is
// also a select state of the top row: 11, 13, 15 and 17 lead to 20, 30, 40 and 50.
constexpr MerchantRange kMerchantRanges[] = {
    {10, 17, 0, 0, {1, 2, 3, 4, 5}, {kCat, kCat, kCat, kCat}, {11, 13, 15, 17}, false, {}, {1, 1, 1, 1}},
    {20, 23, 11, 1, {6, 7, 8, 0, 0}, {0, 1, -1, -1}, {21, 23, 0, 0}, true, {0, 0, 1, 1}, {1, 1, 0, 0}},
    {30, 37, 13, 2, {9, 10, 11, 12, 0}, {2, 3, 4, -1}, {31, 33, 35, 0}, true, {0, 0, 0, 1}, {1, 1, 1, 0}},
    {40, 45, 15, 3, {14, 15, 16, 0, 0}, {6, 7, -1, -1}, {41, 43, 0, 0}, true, {0, 0, 0, 1}, {1, 1, 0, 0}},
    {50, 57, 17, 4, {18, 19, 20, 21, 22}, {9, 10, 11, 12}, {51, 53, 55, 57}, true, {}, {1, 1, 1, 1}},
};

constexpr s32 kStillFrame = 20;

// An autonomous area at a frame (frame × the frame duration), playing on
// from there or stopped; then its elements are rebuilt.
void PoseMerchantArea(AutonomousAreaInstance* Area, s32 Frame, bool Playing)
{
    if (!Area) return;
    // The time is set from the frame number, so a pose jumps straight to its frame whatever was
    // playing before.
    Area->OwnTime = Frame * HudFrameDuration(Area);
    Area->OwnPlaying = Playing ? 1 : 0;
    Area->MarkChanged();
}

// The area instance's label := "%4d" of Value, its localised text dropped.
void SetMerchantLabel(AutonomousAreaInstance* Area, s32 Value)
{
    if (!Area) return;
    char Digits[16];
    // Padded to four places, so 50 becomes two spaces and 50. The area is not marked as changed
    // here; the caller has to do that, through PoseMerchantArea or MarkChanged.
    std::snprintf(Digits, sizeof(Digits), "%4d", Value);
    Area->Text.Set(WidenToUiBuffer(Digits));
    Area->ResolvedText = nullptr;
}

std::u16string MerchantText(const LocalizedStringRef& Ref)
{
    const char16_t* Text = GetLocalizedString(Ref);
    // A missing text becomes an empty string, because a string must not be built from a null
    // pointer.
    return Text ? Text : u"";
}
} // namespace

bool PageHandler15::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool PageHandler15::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    (void)Key;
    return false;
}

bool PageHandler15::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    (void)Key;
    return false;
}

bool PageHandler15::OnPageDeactivated()
{
    return false;
}

void PageHandler15::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    if (GBuildSinglePlayer) return;
    // Cleared so that Tick fetches the current controller from the HUD page; with PreviousState at
    // 0, the first state other than 0 counts as a change and is drawn.
    Controller = nullptr;
    PreviousState = 0;

    ItemMap.clear();
    WareMap.clear();
    for (s32 Index = 0; Index < kItems; ++Index)
    {
        const Item& Entry = kItemTable[Index];
        // Stays null for icon 0, which makes SetSlotItem hide the slot.
        ItemIcons[Index] = Entry.Icon && g_UiManager ? g_UiManager->FindSymbol(Entry.Icon) : nullptr;
        ItemNames[Index] = {kUiStringTableId, Entry.Name};
        ItemDescriptions[Index] = {kUiStringTableId, Entry.Description};
        ItemMap[Entry.State] = Index;
    }
    for (s32 Ware = 0; Ware < kMerchantWares; ++Ware)
        WareMap[kWareStates[Ware]] = Ware;
    for (s32 Slot = 0; Slot < kSlots; ++Slot)
    {
        // The same element is kept in two forms: one to show and hide it, the other to set its
        // frame and symbol.
        SlotIcons[Slot] = FindElement(kSlotIconIds[Slot], Page);
        SlotAreas[Slot] = FindAutonomousInstance(kSlotIconIds[Slot], Page);
        // Tick waits for any slot that is playing, so a slot left running here would hold up the
        // first drawing.
        if (SlotAreas[Slot]) SlotAreas[Slot]->OwnPlaying = 0;
    }

    Name = GetInstanceText(FindElement(kNameId, Page));
    Description = GetInstanceText(FindElement(kDescriptionId, Page));
    PriceInstance = FindElement(kPriceId, Page);
    Price = FindAutonomousInstance(kPriceId, Page);
    Credits = FindAutonomousInstance(kCreditsId, Page);
    if (Credits)
    {
        Credits->OwnTime = 0;
        Credits->OwnPlaying = 0;
    }
    CategoryHint = FindElement(kCategoryHintId, Page);
    PriceHint = FindElement(kPriceHintId, Page);

    // Slot 0 has no text, so the texts of slots 1 to 4 are stored at 0 to 3.
    for (s32 Slot = 1; Slot < kSlots; ++Slot)
    {
        SlotTexts[Slot - 1] = FindElement(kSlotTextIds[Slot - 1], Page);
        if (AutonomousAreaInstance* Area = FindAutonomousInstance(kSlotTextIds[Slot - 1], Page))
        {
            Area->OwnTime = 0;
            Area->OwnPlaying = 0;
        }
    }

    if (Page) Page->SetEnabled(false);
}

void PageHandler15::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    if (GBuildSinglePlayer) return;
    if (!Controller && g_HudPageHandler) Controller = g_HudPageHandler->LocalController;
    if (!Controller) return;

    CurrentState = g_HudGameAccess->GetMerchantMenuState(Controller);
    // Tested before the wait for animations, so closing the menu is not delayed by a slot still
    // playing.
    if (CurrentState == 0 && PreviousState != 0)
    {
        ValidateAndReturn(0);
        RequestHudRedraw();
        return;
    }
    // A state change that arrives during an animation is not lost: PreviousState is untouched, so
    // the comparison below finds it once the slots have stopped.
    for (AutonomousAreaInstance* Area : SlotAreas)
        if (Area && Area->OwnPlaying) return;
    if (CurrentState == PreviousState) return;

    bool Stop = false;
    bool Anim = false;
    // A state outside the ranges draws nothing and leaves PreviousState alone. Stop means that an
    // entry animation has just begun and the category is drawn after it.
    if (!ShowRange(Stop, Anim) || Stop) return;

    const auto Ware = WareMap.find(CurrentState);
    if (Ware != WareMap.end()) ShowPrice(Ware->second);
    ShowTexts();
    ShowCredits();
    const bool WareShown = Ware != WareMap.end();
    ShowInstance(PriceInstance, WareShown);
    ShowInstance(PriceHint, WareShown);
    // The top-level state 10 shows neither hint; a state above it without a ware shows the
    // category hint.
    ShowInstance(CategoryHint, !WareShown && CurrentState > 10);

    // With Anim set, ShowRange has already put 10 there, and overwriting it would suppress the
    // redraw after the animation.
    if (!Anim) PreviousState = CurrentState;
    RequestHudRedraw();
}

bool PageHandler15::ShowRange(bool& Stop, bool& Anim)
{
    const MerchantRange* Range = nullptr;
    for (const MerchantRange& Candidate : kMerchantRanges)
        if (CurrentState >= Candidate.Tens && CurrentState <= Candidate.Last) Range = &Candidate;
    if (!Range) return false;

    // Going from 11 to 20 plays slot 1 and sets the previous state to 10. When the slot stops, 20
    // still differs from 10, but 10 is no longer the entry state, so the category itself is drawn.
    if (Range->EntrySlot && CurrentState == Range->Tens && PreviousState == Range->EntryPrevious)
    {
        SetSlotFrame(Range->EntrySlot, kSelectFrame);
        PreviousState = 10;
        Stop = true;
        return true;
    }
    for (s32 Slot = 0; Slot < kSlots; ++Slot)
        SetSlotItem(Slot, Range->Items[Slot]);
    for (s32 Slot = 1; Slot < kSlots; ++Slot)
        if (Range->Wares[Slot - 1] >= 0)
            SetSlotWare(Slot, Range->Wares[Slot - 1], CurrentState == Range->SelectStates[Slot - 1]);
    // Coming back from a ware, say from 21 to 20, replaces the frame just set with the selection
    // animation. The held 10 brings a second pass, which matches no select state and leaves the
    // slots at their resting frames.
    if (CurrentState == Range->Tens)
        for (s32 Slot = 1; Slot < kSlots; ++Slot)
            if (Range->SelectStates[Slot - 1] && PreviousState == Range->SelectStates[Slot - 1])
            {
                SetSlotFrame(Slot, kSelectFrame);
                if (Range->HoldPrevious)
                {
                    PreviousState = 10;
                    Anim = true;
                }
            }
    for (s32 Slot = 1; Slot < kSlots; ++Slot)
    {
        if (Range->StillSlots[Slot - 1]) SetSlotFrame(Slot, kStillFrame);
        ShowInstance(SlotTexts[Slot - 1], Range->TextsShown[Slot - 1]);
    }
    return true;
}

s32 PageHandler15::ShownPrice(float Price)
{
    // Mended: a price outside the 32-bit range (or not a number) is clamped
    // before the conversion instead of converting out of range.
    if (std::isnan(Price)) return 0;
    // The largest 32-bit integer has no exact float and rounds up to this bound, so equality must
    // be caught too. Prices in range lose their fraction: 99.9 shows as 99.
    if (Price >= 2147483648.0f) return 0x7fffffff;
    if (Price <= -2147483648.0f) return s32(0x80000000u);
    return s32(Price);
}

void PageHandler15::ShowPrice(s32 WareIndex)
{
    const MerchantWare Ware = g_HudGameAccess->GetWare(Controller, WareIndex);
    const s32 Shown = ShownPrice(Ware.Price);
    SetMerchantLabel(Price, Shown);
    // Frame 10 is a bought ware, frame 20 one that cannot be bought now, frame 0 one that can.
    // Credits are compared with the rounded-down price shown, so 99 credits are enough for 99.9.
    s32 Frame = 0;
    if (Ware.Bought)
        Frame = 10;
    else if (g_HudGameAccess->GetCredits(Controller) < Shown ||
             (CurrentState == 23 && !g_HudGameAccess->GetWare(Controller, 0).Bought))
        Frame = 20;
    // Also marks the area as changed, which the label set above relies on.
    PoseMerchantArea(Price, Frame, false);
}

void PageHandler15::ShowTexts()
{
    const auto Found = ItemMap.find(CurrentState);
    // A state without an entry keeps the texts shown before.
    if (Found == ItemMap.end()) return;
    const s32 Index = Found->second;
    std::u16string Text = MerchantText(ItemNames[Index]);
    const auto Ware = WareMap.find(CurrentState);
    if (Ware != WareMap.end() && g_HudGameAccess->GetWare(Controller, Ware->second).Bought)
        Text += MerchantText({kUiStringTableId, kBoughtStringId});
    else if (CurrentState == 23 && !g_HudGameAccess->GetWare(Controller, 0).Bought)
        Text += u" " + MerchantText({kUiStringTableId, kLockedStringId});
    ShowElementText(Name, Text.c_str());
    const std::u16string About = MerchantText(ItemDescriptions[Index]);
    ShowElementText(Description, About.c_str());
}

void PageHandler15::ShowCredits()
{
    SetMerchantLabel(Credits, g_HudGameAccess->GetCredits(Controller));
    if (Credits) Credits->MarkChanged();
}

void PageHandler15::SetSlotItem(s32 Slot, s32 ItemIndex)
{
    // Item 0 has no icon, so the override is cleared and the slot hidden.
    Area* Icon = ItemIndex >= 0 && ItemIndex < kItems ? ItemIcons[ItemIndex] : nullptr;
    if (SlotAreas[Slot]) SlotAreas[Slot]->SetSymbolOverride(kIconOverrideKey, Icon);
    ElementBehaviour* Instance = SlotIcons[Slot];
    if (Instance && Instance->IsVisible() != (Icon != nullptr))
    {
        Instance->SetVisible(Icon != nullptr);
        RequestHudRedraw();
    }
}

void PageHandler15::SetSlotFrame(s32 Slot, s32 Frame)
{
    // Only the selection frame plays on; any other frame is a still.
    PoseMerchantArea(SlotAreas[Slot], Frame, Frame == kSelectFrame);
}

void PageHandler15::SetSlotWare(s32 Slot, s32 WareIndex, bool Selected)
{
    // Selected frames lie five after the unselected ones: 0 and 5 for categories and neutral
    // wares, 20 and 25 for bought, 60 and 65 for locked.
    const s32 Step = Selected ? 5 : 0;
    // Handled before GetWare, since the category mark is not the index of a ware.
    if (WareIndex == kCategoryWare)
    {
        SetSlotFrame(Slot, Step);
        return;
    }
    const MerchantWare Ware = g_HudGameAccess->GetWare(Controller, WareIndex);
    if (Ware.Neutral)
        SetSlotFrame(Slot, Step);
    else if (Ware.Bought)
        SetSlotFrame(Slot, 20 + Step);
    else if (WareIndex == 1 && !g_HudGameAccess->GetWare(Controller, 0).Bought)
        SetSlotFrame(Slot, 60 + Step);
    else
        SetSlotFrame(Slot, Ware.Highlight && Selected ? 45 : 40);
}
