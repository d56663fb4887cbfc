// The page registry: the game knows its pages by 32-bit identifiers (the
// CRC-32 of the page names the scene files use). The page table lists every
// page that has a handler of its own; RegisterPageHandlers creates one
// handler per entry into the program's one handler map, once, on the first
// page activation. Pages the table lacks share the default handler. Also the
// UI key table: the ten key records through which pad keys reach the pages.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/elements/ui_element.h"

#include <map>

class PageHandler;

constexpr u32 kHudPageId = 0x0b41d3a8;          // "P_Hud"
constexpr u32 kHudOverlayPageId = 0xea7a3e15;   // the HUD overlay page
constexpr u32 kNetworkErrorPageId = 0x01ca6d90; // "P_NetworkError", multiplayer only
constexpr s32 kPageTableEntries = 38;           // multiplayer; one fewer in single-player

// Identifier of multiplayer entry Index (0 to 37).
u32 PageTableId(s32 Index);
// Entries of this program's build: 38, or 37 without "P_NetworkError".
s32 PageTableCount();

// Page identifier to handler; the map holds one reference to each handler.
struct PageHandlerMap
{
    std::map<u32, PageHandler*> Handlers;
    bool Filled = false;

    PageHandlerMap() = default;
    // Releases the map's references.
    ~PageHandlerMap() { Empty(); }
    PageHandlerMap(const PageHandlerMap&) = delete;
    PageHandlerMap& operator=(const PageHandlerMap&) = delete;

    // Clears the filled flag and releases every handler.
    void Empty();
    // The handler of the identifier, or null.
    PageHandler* Find(u32 PageId) const;
};

// The program's map and default handler, made on first use and kept to exit.
PageHandlerMap& GetPageHandlerMap();
PageHandler& GetDefaultPageHandler();

// Fills the map once: nothing while its filled flag is set. An identifier
// already present keeps its first handler.
void RegisterPageHandlers(PageHandlerMap& Map);

// UI key table entries.
enum EUiKeyEntry : s32
{
    UIKEYENTRY_Up = 0,
    UIKEYENTRY_Down = 1,
    UIKEYENTRY_Left = 2,
    UIKEYENTRY_Right = 3,
    UIKEYENTRY_Count = 10,
};

// The ten records, compared by identity for the four directions.
extern const pyrel::UiKeyEvent* const g_UiKeyTable[UIKEYENTRY_Count];
// The record of a UI key code, or null. The engine's UI key interaction maps
// its pad keys to these codes (engine 13 and 202 confirm, 204 and 205 none).
const pyrel::UiKeyEvent* UiKeyForCode(s32 Code);
// Direction 0 left, 1 right, 2 up, 3 down of a record; -1 for other keys.
s32 UiKeyDirection(const pyrel::UiKeyEvent* Key);
