/*
 * Ties the 32-bit page identifiers to handler objects and pad key codes to shared key records. The
 * first RegisterPageHandlers call walks the registration order, has CreateEntryHandler build an
 * object per table entry, and stores it in the map under that entry's identifier with one
 * reference. Find then answers lookups until Empty releases those references and lets the map be
 * filled again. Handler choice goes mostly by table position, so the static assertions pin
 * positions to the identifiers the handler classes declare.
 */
#include "ui/menus/page_registry.h"

#include "core/base/program_variant.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/pages/control_options_page.h"
#include "ui/menus/pages/controls_layout_page.h"
#include "ui/menus/pages/credits_page.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/host_page.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/match_results_page.h"
#include "ui/menus/pages/merchant_page.h"
#include "ui/menus/pages/name_entry_page.h"
#include "ui/menus/pages/network_error_page.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/sound_page.h"
#include "ui/menus/pages/stats_page.h"
#include "ui/menus/simple_page_handler.h"

using namespace pyrel;

namespace
{
// The position in this table matters as much as the value: CreateEntryHandler switches on it, and
// other pages name their targets by it through PageTableId. Reordering entries means changing
// both.
constexpr u32 kPageTable[kPageTableEntries] = {
    0xc2d9e77f, 0x43a45afd, 0xdaad0b47, 0xadaa3bd1, 0xeea7046f, 0xd31fbbb2, 0xa37f6571, 0x9ab9a8d7,
    0x63990923, 0x91cc5199, 0x49ea4c69, 0x0f3f2999, 0xcbdbf85f, 0x0b9b832e, 0x0b41d3a8, 0xfdea264a,
    0xea7a3e15, 0x1970a050, 0xcc2c6ccc, 0x01ca6d90, 0x9b0e4e0a, 0xe8555d33, 0xe0115896, 0x9da62dfb,
    0xd3cab9fd, 0xce262507, 0xbb54b1c8, 0x4444a172, 0xd1c6fdbb, 0x34a2f658, 0x84cb41c4, 0xe2ec5505,
    0x3cefe9ee, 0xb9ba7bb6, 0x9318c61f, 0x83a64add, 0x17568029, 0x2f54040d,
};
// Position 19 is the one left out of the single-player map. The other entries keep their
// multiplayer positions in both builds.
constexpr s32 kNetworkErrorEntry = 19;
static_assert(kPageTable[kNetworkErrorEntry] == kNetworkErrorPageId &&
              kNetworkErrorPageId == NetworkErrorPageHandler::kPageId);
// Both identifiers lead to the same handler class, but each entry gets an object of its own.
static_assert(kPageTable[14] == kHudPageId && kPageTable[16] == kHudOverlayPageId);
static_assert(kPageTable[5] == SaveGamePageHandler::kPageId && kPageTable[6] == LoadGamePageHandler::kPageId);
static_assert(kPageTable[21] == PageHandler21::kPageId && kPageTable[13] == CreditsPageHandler::kPageId);
// These pages open one another by the identifiers their classes declare, while the factory picks
// the class by position. If the two disagreed, opening a page would reach a handler of another
// class.
static_assert(
    kPageTable[18] == FadePageHandler::kPageId && kPageTable[20] == PressStartPageHandler::kPageId &&
    kPageTable[22] == MenuPageHandler::kProfilePageId && kPageTable[23] == MenuPageHandler::kMainMenuPageId &&
    kPageTable[24] == MenuPageHandler::kCampaignPageId && kPageTable[25] == MenuPageHandler::kChapterPageId &&
    kPageTable[26] == NewGamePageHandler::kPageId && kPageTable[27] == MenuPageHandler::kMultiplayerPageId &&
    kPageTable[32] == MenuPageHandler::kPlaceholderPageId &&
    kPageTable[33] == MenuPageHandler::kSecondPlaceholderPageId &&
    kPageTable[34] == QuitToMenuPageHandler::kPageId && kPageTable[36] == RetryMenuPageHandler::kPageId &&
    kPageTable[7] == SettingsPageHandler::kPageId && kPageTable[17] == MissionEndPageHandler::kPageId);
// The HUD handler keeps its own copy of entry 15's identifier; the second half stops the copies
// from drifting apart.
static_assert(kPageTable[15] == PageHandler15::kPageId &&
              HudPageHandler::kMerchantPageId == PageHandler15::kPageId);
static_assert(kPageTable[37] == MatchResultsPageHandler::kPageId &&
              MissionEndPageHandler::kResultsPageId == MatchResultsPageHandler::kPageId);
static_assert(kPageTable[11] == CheckpointPageHandler::kPageId &&
              kPageTable[12] == SaveDataPageHandler::kPageId);
static_assert(kPageTable[28] == OptionsPageHandler::kPageId &&
              kPageTable[29] == JoinGamePageHandler::kPageId &&
              kPageTable[30] == NetworkLobbyPageHandler::kPageId &&
              kPageTable[31] == StatsPageHandler::kPageId);

// Multiplayer entries in registration order (the order has no effect).
constexpr s32 kRegistrationOrder[kPageTableEntries] = {0,  1,  2,  3,  4,  21, 14, 16, 19, 15, 37, 34, 36,
                                                       17, 20, 22, 33, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                                       7,  9,  8,  10, 13, 32, 35, 18, 5,  6,  11, 12};

// Entries 0 to 4: the message boxes.
constexpr s32 kMessageBoxEntries = 5;

// Stand-in: the entries past the message boxes without a handler class of
// their own yet get a plain handler until the page's class (HUD, menus, ...)
// lands and is created here.
PageHandler* CreateEntryHandler(s32 Entry)
{
    if (Entry < kMessageBoxEntries) return new SimplePageHandler;
    // The HUD and goal pages are recognised by identifier before the switch, so they need no case
    // label below.
    if (kPageTable[Entry] == kHudPageId || kPageTable[Entry] == kHudOverlayPageId) return new HudPageHandler;
    if (kPageTable[Entry] == GoalPageHandler::kPageId) return new GoalPageHandler;
    switch (Entry)
    {
    case 5:
        return new SaveGamePageHandler;
    case 6:
        return new LoadGamePageHandler;
    case 11:
        return new CheckpointPageHandler;
    case 12:
        return new SaveDataPageHandler;
    case 8:
        return new PageHandler08;
    case 9:
        return new PageHandler09;
    case 10:
        return new PageHandler10;
    case 13:
        return new CreditsPageHandler;
    case 18:
        return new FadePageHandler;
    case 20:
        return new PressStartPageHandler;
    case 21:
        return new PageHandler21;
    case 22:
    case 23:
    case 24:
    case 25:
    case 27:
    case 32:
    case 33:
        // Seven entries share this class but not an object. MenuPageHandler tells them apart in
        // OnOpen by the identifier of the opened page, so every menu in a stack keeps its own list
        // and state.
        return new MenuPageHandler;
    case 26:
        return new NewGamePageHandler;
    case 7:
        return new SettingsPageHandler;
    case 17:
        return new MissionEndPageHandler;
    case 34:
        return new QuitToMenuPageHandler;
    case 36:
        return new RetryMenuPageHandler;
    case kNetworkErrorEntry:
        return new NetworkErrorPageHandler;
    case 37:
        return new MatchResultsPageHandler;
    case 15:
        return new PageHandler15;
    case 28:
        return new OptionsPageHandler;
    case 29:
        return new JoinGamePageHandler;
    case 30:
        return new NetworkLobbyPageHandler;
    case 31:
        return new StatsPageHandler;
    default:
        // Reached by an entry that has no case and matched none of the identifiers tested above.
        return new PageHandler;
    }
}

// The first four records must stay in the order up, down, left, right, because EUiKeyEntry indexes
// them: 38, 40, 37 and 39.
constexpr UiKeyEvent kKeyRecords[UIKEYENTRY_Count] = {{38}, {40}, {37}, {39}, {49},
                                                      {48}, {47}, {50}, {51}, {52}};

} // namespace

const UiKeyEvent* const g_UiKeyTable[UIKEYENTRY_Count] = {
    &kKeyRecords[0], &kKeyRecords[1], &kKeyRecords[2], &kKeyRecords[3], &kKeyRecords[4],
    &kKeyRecords[5], &kKeyRecords[6], &kKeyRecords[7], &kKeyRecords[8], &kKeyRecords[9],
};

// Index counts in multiplayer positions in both builds, so PageTableId(7) gives 0x9ab9a8d7 whether
// or not entry 19 is registered.
u32 PageTableId(s32 Index)
{
    return kPageTable[Index];
}

// In single-player this is a count and not an index limit: entry 19 drops out, yet entry 37 is
// still in use.
s32 PageTableCount()
{
    return GBuildSinglePlayer ? kPageTableEntries - 1 : kPageTableEntries;
}

void PageHandlerMap::Empty()
{
    Filled = false;
    std::map<u32, PageHandler*> Released;
    // The handlers are moved to a local map before any is released, so code that runs during a
    // release and looks at this map finds it empty instead of meeting a half-released entry.
    Released.swap(Handlers);
    for (auto& [Id, Handler] : Released)
        UiRelease(Handler);
}

PageHandler* PageHandlerMap::Find(u32 PageId) const
{
    const auto Found = Handlers.find(PageId);
    return Found == Handlers.end() ? nullptr : Found->second;
}

// Built on the first call and destroyed at program exit, when the destructor's Empty gives the
// handlers back.
PageHandlerMap& GetPageHandlerMap()
{
    static PageHandlerMap Map;
    return Map;
}

PageHandler& GetDefaultPageHandler()
{
    // Counted like every handler but never released to zero: each binding
    // adds the reference it keeps.
    static PageHandler Handler;
    return Handler;
}

void RegisterPageHandlers(PageHandlerMap& Map)
{
    if (Map.Filled) return;
    // Set before the handlers are built, so a nested call made while they are being constructed
    // returns at once.
    Map.Filled = true;
    for (s32 Entry : kRegistrationOrder)
    {
        // The single-player build has no network error page.
        if (GBuildSinglePlayer && Entry == kNetworkErrorEntry) continue;
        PageHandler* Handler = CreateEntryHandler(Entry);
        if (!Handler) continue;
        // The emplace leaves an existing entry alone. The new object then has no reference yet and
        // belongs to nobody else, so it is deleted directly rather than released.
        const auto [Slot, Inserted] = Map.Handlers.emplace(kPageTable[Entry], Handler);
        if (!Inserted)
        {
            delete Handler;
            continue;
        }
        // This is the reference that Empty gives back later.
        UiAddRef(Handler);
    }
}

// A linear search in table order: code 37 gives the third record, code 53 none. The result points
// into the shared table, which is what UiKeyDirection needs.
const UiKeyEvent* UiKeyForCode(s32 Code)
{
    for (const UiKeyEvent* Key : g_UiKeyTable)
        if (s32(Key->Code) == Code) return Key;
    return nullptr;
}

s32 UiKeyDirection(const UiKeyEvent* Key)
{
    // Pointers are compared, not codes, so a copy of the left record yields -1, as does null. The
    // results also differ from the table positions: left is 0 here but entry 2 in the table.
    if (Key == g_UiKeyTable[UIKEYENTRY_Left]) return 0;
    if (Key == g_UiKeyTable[UIKEYENTRY_Right]) return 1;
    if (Key == g_UiKeyTable[UIKEYENTRY_Up]) return 2;
    if (Key == g_UiKeyTable[UIKEYENTRY_Down]) return 3;
    return -1;
}
