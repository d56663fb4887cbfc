// The campaign map table's rows: the menu map, the campaign's maps in play
// order with their chapters, and the end marker.
#include "engine/actor/map_list.h"

namespace
{
// Row order is play order. The first number groups rows into chapters, 0 to 7, and the second is 1
// on the row that opens each chapter; chapter 0 has it twice, on the menu and on LvS02A1_Orbalis.
const FMapListEntry kCampaignRows[] = {
    {"", "LvS00A1_Menu", 0, 1},     {"", "LvS02A1_Orbalis", 0, 1},  {"", "LvS02A2_Orbalis", 0, 0},
    {"", "LvS02B1_Orbalis", 0, 0},  {"", "LvS02B2_Orbalis", 0, 0},  {"", "LvS02B3_Orbalis", 0, 0},
    {"", "LvS02C1_Orbalis", 0, 0},  {"", "LvS03A1_Vennic", 1, 1},   {"", "LvS03A2_Vennic", 1, 0},
    {"", "LvS03B1_Vennic", 1, 0},   {"", "LvS03B2_Vennic", 1, 0},   {"", "LvS04A1_Ketrane", 2, 1},
    {"", "LvS04A2_Ketrane", 2, 0},  {"", "LvS04A3_Ketrane", 2, 0},  {"", "LvS04B1_Ketrane", 2, 0},
    {"", "LvS04B2_Ketrane", 2, 0},  {"", "LvS04C_Ketrane", 2, 0},   {"", "LvS05A2_Dunmarr", 3, 1},
    {"", "LvS05A3_Dunmarr", 3, 0},  {"", "LvS05B1_Dunmarr", 3, 0},  {"", "LvS05B2_Dunmarr", 3, 0},
    {"", "LvS05B3_Dunmarr", 3, 0},  {"", "LvS07A1_Skarrow", 4, 1},  {"", "LvS07A2_Skarrow", 4, 0},
    {"", "LvS07A3_Skarrow", 4, 0},  {"", "LvS07B1_Skarrow", 4, 0},  {"", "LvS07B2_Skarrow", 4, 0},
    {"", "LvS07B3_Skarrow", 4, 0},  {"", "LvS08A1_Voidhold", 5, 1}, {"", "LvS08B1_Voidhold", 5, 0},
    {"", "LvS08B2_Voidhold", 5, 0}, {"", "LvS08C_Voidhold", 5, 0},  {"", "LvS09A_Pellmar", 6, 1},
    {"", "LvS09B1_Pellmar", 6, 0},  {"", "LvS09C1_Pellmar", 6, 0},  {"", "EndOfGame", 7, 1},
};
// Stops the build if a row is added or dropped without updating this count: menu, 34 maps, end
// marker.
static_assert(sizeof(kCampaignRows) / sizeof(kCampaignRows[0]) == 36);
} // namespace

// Appends without clearing GMapList or testing GMapListBuilt, so it expects an empty list and a
// single call.
void FMapList::BuildCampaignTable()
{
    for (const FMapListEntry& Row : kCampaignRows)
        GMapList.AddItem(Row);
    // Counts the whole list, menu and end marker included: 36 when it started empty, with
    // EndOfGame at index 35.
    GCampaignMapCount = GMapList.Num();
    // Set last, once rows and count are both in place.
    GMapListBuilt = 1;
}
