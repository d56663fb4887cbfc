// The merchant page of the two-player game (page 15): five slots of item
// icons with the selected item's name, description and price and the
// player's credits. It takes no input: it mirrors the merchant menu state
// that script keeps on the local player's controller, animating the slots
// when the state changes, and closes itself when the state returns to 0.
// The HUD opens it when the state rises from 0. The single-player program
// keeps the class but only runs the base opening and tick.
// Costs: a tick reads one state; a change re-poses the five slots and the
// texts.
#pragma once

#include "ui/menus/localized_strings.h"
#include "ui/menus/page_handler.h"

#include <map>

class UObject;
namespace pyrel
{
class Area;
}

// The merchant page.
class PageHandler15 final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xfdea264a;
    static constexpr s32 kItems = 23;
    static constexpr s32 kSlots = 5;
    // Where an item's icon replaces the slot area's symbol.
    static constexpr u32 kIconOverrideKey = 0x1e89f2f2;
    static constexpr u32 kSlotIconIds[kSlots] = {0x9de658f8, 0xb4d7f33d, 0xaf05607b, 0xcf29d5bd, 0xd24f846e};
    // Slots 1 to 4.
    static constexpr u32 kSlotTextIds[kSlots - 1] = {0x5a771577, 0x39e26813, 0x5e35203c, 0x3cef6224};
    static constexpr u32 kNameId = 0xdcd7af5f;
    static constexpr u32 kDescriptionId = 0xf0e5370d;
    static constexpr u32 kPriceId = 0x6333d34e;
    static constexpr u32 kCreditsId = 0x79e205b4;
    static constexpr u32 kCategoryHintId = 0xda2ae73a;
    static constexpr u32 kPriceHintId = 0xf1f53569;
    // Appended to a bought ware's name; after a space to the second ware's
    // while the first is not bought.
    static constexpr u32 kBoughtStringId = 0x1f9006f7;
    static constexpr u32 kLockedStringId = 0x8ea8dab4;
    // The ware of a category slot.
    static constexpr s32 kCategoryWare = 13;
    // The frame that plays the selection animation.
    static constexpr s32 kSelectFrame = 10;

    // The item table: the state that shows it, its icon symbol (0: none),
    // its name and its description.
    struct Item
    {
        s32 State;
        u32 Icon;
        u32 Name;
        u32 Description;
    };
    static const Item kItemTable[kItems];
    // State to ware, the index into the controller's wares.
    static constexpr s32 kWareStates[13] = {21, 23, 31, 33, 35, 37, 41, 43, 45, 51, 53, 55, 57};

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    bool OnKeyUp(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    bool OnPageDeactivated() override;
    // Binds the slots and texts and builds the two maps; the page takes no
    // focus and no keys.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // Mirrors the controller's merchant state once the slot animations are
    // idle.
    void Tick(s32 Elapsed) override;

    // The item's icon in the slot; the icon instance shows only with one.
    void SetSlotItem(s32 Slot, s32 Item);
    // A still pose, or the selection animation for frame 10.
    void SetSlotFrame(s32 Slot, s32 Frame);
    // The slot's pose for the ware's flags, selected or not.
    void SetSlotWare(s32 Slot, s32 Ware, bool Selected);
    // The price a ware shows, truncated and kept inside the 32-bit range.
    static s32 ShownPrice(float Price);

    pyrel::Area* ItemIcons[kItems] = {};
    LocalizedStringRef ItemNames[kItems];
    LocalizedStringRef ItemDescriptions[kItems];
    pyrel::ElementBehaviour* SlotIcons[kSlots] = {};
    pyrel::AutonomousAreaInstance* SlotAreas[kSlots] = {};
    pyrel::ElementBehaviour* SlotTexts[kSlots - 1] = {};
    // State to item and state to ware.
    std::map<s32, s32> ItemMap;
    std::map<s32, s32> WareMap;
    pyrel::TextElement* Name = nullptr;
    pyrel::TextElement* Description = nullptr;
    pyrel::ElementBehaviour* PriceInstance = nullptr;
    pyrel::AutonomousAreaInstance* Price = nullptr;
    pyrel::AutonomousAreaInstance* Credits = nullptr;
    pyrel::ElementBehaviour* CategoryHint = nullptr;
    pyrel::ElementBehaviour* PriceHint = nullptr;
    UObject* Controller = nullptr; // not owned
    s32 CurrentState = 0;
    s32 PreviousState = 0;

private:
    // The slots of a state's range; false for a state outside the ranges.
    // Stop is set when the range's entry step ends the tick; Anim when the
    // previous state is kept at the tens value until an animation played.
    bool ShowRange(bool& Stop, bool& Anim);
    void ShowPrice(s32 Ware);
    void ShowTexts();
    void ShowCredits();
};
