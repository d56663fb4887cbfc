// The sample disc's UI content: the scene files the engine and the page
// handlers load ("hv_common.pyb", "hv_main.pyb", "hv_hud.pyb",
// "hv_pause.pyb", "hv_strings_<lang>.pyb", "hv_credits_<lang>.pyb"), written
// from one table that lists every page, element, symbol and string id the
// menu code looks up. The table is read from the disc's sources
// (data/ui/entries.txt) and names its ids; the disc maker maps each name to
// the menu code's own constant, so an id the code drops or renames fails the
// disc maker's build, and the reader refuses a table in which one of the
// page table's 38 entries is missing or listed twice. Also the menus' font
// (".pyf" with its TGA page) and the "HUD" localisation texts.
// Costs: one pass over the table's file; every file is built in memory by
// the scene and font writers.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>
#include <string>
#include <vector>

// What an id of the table is in the scenes.
enum ESampleUiKind : u8
{
    SAMPLEUI_Page,        // a page; Page is its page-table entry
    SAMPLEUI_Button,      // a button instance of the page
    SAMPLEUI_FocusButton, // a button instance that has the page's first focus
    SAMPLEUI_List,        // the page's focused LIST, rows showing the scene's row symbol
    SAMPLEUI_Text,        // a TEXT of the page
    SAMPLEUI_Image,       // an IMAGE of the page
    SAMPLEUI_Shape,       // a rectangle of the page
    SAMPLEUI_Instance,    // an area instance of the page
    SAMPLEUI_Autonomous,  // an autonomous area instance (own timeline) of the page
    SAMPLEUI_RowCell,     // a TEXT in the scene's list-row symbol (a list column)
    SAMPLEUI_AreaText,    // a TEXT in the scene's instance area (what an instance of the scene shows)
    SAMPLEUI_Symbol,      // an area symbol of the scene, found by id
    SAMPLEUI_String,      // a string of the strings scene's table
};

// The scene files of the table, by index.
enum ESampleUiScene : u8
{
    SAMPLESCENE_Common,
    SAMPLESCENE_Main,
    SAMPLESCENE_Hud,
    SAMPLESCENE_Pause,
    SAMPLESCENE_Strings,
    SAMPLESCENE_Count,
};

// Ids of one row: one constant of the code, or a constant array.
struct FSampleUiIds
{
    const u32* Ids;
    u32 Count;
};

struct FSampleUiEntry
{
    ESampleUiScene Scene;
    s32 Page; // page-table entry (0 to 37) the element belongs to; -1 for scene-wide ids
    ESampleUiKind Kind;
    FSampleUiIds Ids;
};

// The disc's table (no rows when its file is refused).
const FSampleUiEntry* SampleUiEntries(size_t& Count);
// Reads a table from Text, one row a line ("<scene> <page> <kind> [<ids>]",
// every field by name, "-" the page of scene-wide ids; "#" starts a
// comment): false, with "<Source>:<line>: <what is wrong>" in Error, at the
// first malformed line (a missing or extra field, an unknown scene, page,
// kind or id name, a page row with ids or without its entry, an element
// without ids, an element on a page its scene does not list above it, a page
// listed twice), or with "<Source>: ..." when a page-table entry is listed in
// no scene.
bool ParseSampleUiTable(const std::string& Text, const std::string& Source,
                        std::vector<FSampleUiEntry>& Table, std::string& Error);
// The same from the file at Path (false when it cannot be read).
bool ReadSampleUiTable(const std::string& Path, std::vector<FSampleUiEntry>& Table, std::string& Error);

// Every hint line the pages show along their bottom.
std::vector<std::u16string> SampleUiHints();

// The scene file names, "<lang>" the language extension.
std::string SampleUiSceneFileName(ESampleUiScene Scene, const char* Language);
std::string SampleUiCreditsFileName(const char* Language);

// The bytes of each file.
std::vector<u8> WriteSampleUiScene(ESampleUiScene Scene);
std::vector<u8> WriteSampleCreditsScene();
// The menus' font and its TGA page.
inline constexpr const char* kSampleUiFontFile = "hv_menu.pyf";
inline constexpr const char* kSampleUiFontPage = "hv_menu_0.tga";
inline constexpr u8 kSampleUiFontHeight = 16;
// Every letter of the menus' font advances this far (the font is fixed-width).
inline constexpr s16 kSampleUiGlyphAdvance = 12;
// Where a list row's cell puts its text: from Left on, or ending at Right.
struct FSampleUiCell
{
    s16 Left, Right;
    bool RightHand;
};
FSampleUiCell SampleUiCell(u32 Cell);
std::vector<u8> WriteSampleUiFont();
std::vector<u8> WriteSampleUiFontPage();
// One column of a letter of the menu font (printable ASCII, 5 x 8; bit 0 the
// top row), so other pictures of the disc can write in the same hand. Codes
// outside the font give the space.
u8 MenuGlyphColumn(char Code, s32 Column);
// "HUD.int": the "HUD" section the engine's localised texts come from
// (the empty-profile text of the save dialog, the maps' titles).
const char* SampleHudLocalisation();

// Writes every UI file into the UI data folder (and "HUD.int" into System).
bool WriteSampleUiFiles(const std::string& UiFolder, const std::string& SystemFolder);
