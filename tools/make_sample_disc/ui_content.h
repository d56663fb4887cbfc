// The sample disc's UI content: the scene files the engine and the page
// handlers load ("hv_common.pyb", "hv_main.pyb", "hv_hud.pyb",
// "hv_pause.pyb", "hv_strings_<lang>.pyb", "hv_credits_<lang>.pyb"), written
// from one table that lists every page, element, symbol and string id the
// menu code looks up. The table
// takes the ids from the menu code's own constants, so an id the code drops
// or renames fails the disc maker's build, and a static check of the table
// makes each of the page table's 38 entries appear exactly once. Also the
// menus' font (".pyf" with its TGA page) and the "HUD" localisation texts.
// Costs: every file is built in memory by the scene and font writers.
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

// The table.
const FSampleUiEntry* SampleUiEntries(size_t& Count);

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
