// The save-data dialog as the player meets it: a list of the saves (title,
// detail line and date) with the "new data" entry of a save list, a question
// before a pick replaces or deletes a save, and a message when a save list
// has no free slot. It is drawn over the game's frame (dimmed beneath it)
// whenever the screen is shown while it is up, and steered by the pad one
// frame at a time. Presses of confirm and back act on their release, as the
// menus do, so nothing of a press is left for the game once the dialog
// closes; a button held when the dialog opened counts only once pressed
// again. Drawing costs one pass over the frame and a few hundred letters.
#pragma once

#include "platform/host/display/frame_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// One row of the list: a slot of the block's name list and what the save
// kept there says (a free slot: the new entry's title).
struct SavedataRow
{
    int32_t Slot = -1;
    bool Exists = false;
    std::string Title;
    std::string Detail;
    std::string Date;
};

// What the dialog shows and where the player is in it.
struct SavedataView
{
    int32_t Mode = 0; // PSP_UTILITY_SAVEDATA_LISTSAVE, _LISTLOAD or _LISTDELETE
    std::vector<SavedataRow> Rows;
    // A save list without a free slot: the message asks for a save to
    // replace.
    bool Full = false;
    int32_t Focus = 0;
    // The question over the list, and its focused answer (no first).
    bool Asking = false;
    bool AnswerYes = false;
    // Cross confirms and circle goes back, or the other way round.
    bool CrossConfirms = true;
};

// Where a frame of steering left the dialog.
enum class SavedataSteer
{
    Waiting,
    Picked, // the focused row is the player's pick (asked already where needed)
    Cancelled,
};

// The pad's buttons between frames: those held at the last frame, and those
// pressed while the dialog was up (only these act when let go).
struct SavedataPad
{
    uint32_t Held = 0;
    uint32_t Armed = 0;
};

// The pad as the dialog opens: what is held now waits to be let go.
SavedataPad OpenSavedataPad(uint32_t Buttons, uint8_t Lx, uint8_t Ly);
// One frame of the pad (buttons and stick held now) applied to View: up and
// down (d-pad or stick) move the focus, or left and right the answer;
// confirm picks, asking first when the pick would replace or delete a save;
// back leaves the question, else the dialog.
SavedataSteer SteerSavedataDialog(SavedataView& View, SavedataPad& Pad, uint32_t Buttons, uint8_t Lx,
                                  uint8_t Ly);

// The dialog drawn over Frame (480 x 272).
void DrawSavedataDialog(const SavedataView& View, RgbaImage& Frame);
// The line under the list saying which keys choose and go back, in the
// menus' wording ("<key>: <what it does>").
std::string SavedataHint(bool CrossConfirms);
// The dialog the screen shows from now on (null: none); the display draws it
// over every frame it shows.
void ShowSavedataDialog(const SavedataView* View);
void DrawShownSavedataDialog(RgbaImage& Frame);

// The text the dialog writes for Text: printable ASCII as it is, each other
// character (a UTF-8 sequence) one '?', at most Limit letters.
std::string SavedataLetters(const std::string& Text, size_t Limit);
} // namespace host
