/*
 * Steers and paints the save-data dialog in software, and keeps the copy of it that is laid over
 * displayed frames. Each frame, SteerSavedataDialog compares the pad with the last frame's state
 * in SavedataPad and moves the focus, the question or the outcome in SavedataView. Drawing only
 * reads that view and writes straight into the frame's pixels, with text and boxes both ending in
 * Fill. The two halves meet through GShown: a view reaches the screen when ShowSavedataDialog
 * copies it, so a change made by steering shows only after the next such call.
 */
#include "platform/host/save/savedata_dialog.h"

#include "platform/host/save/glyph_columns.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/save/psp_savedata.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace host
{
namespace
{
// The stick counts as a direction a quarter of its travel from the end.
constexpr uint8_t kStickLow = 64;
// Both limits are compared strictly, so 64 to 192 is neutral: 63 is a push and 64 is not.
constexpr uint8_t kStickHigh = 192;
constexpr uint32_t kDirections = PSP_CTRL_UP | PSP_CTRL_DOWN | PSP_CTRL_LEFT | PSP_CTRL_RIGHT;

// Folds the stick into the d-pad's bits, so press detection treats both alike; pushing the stick
// down while the d-pad is already held down is no new press.
uint32_t PadBits(uint32_t Buttons, uint8_t Lx, uint8_t Ly)
{
    uint32_t Bits = Buttons;
    if (Ly < kStickLow) Bits |= PSP_CTRL_UP;
    if (Ly > kStickHigh) Bits |= PSP_CTRL_DOWN;
    if (Lx < kStickLow) Bits |= PSP_CTRL_LEFT;
    if (Lx > kStickHigh) Bits |= PSP_CTRL_RIGHT;
    return Bits;
}

// Decides whether a confirm raises the question. A free slot has nothing to lose, and in the modes
// not named here a confirm in the list picks at once.
bool Replaces(const SavedataView& View, const SavedataRow& Row)
{
    return Row.Exists &&
           (View.Mode == PSP_UTILITY_SAVEDATA_LISTSAVE || View.Mode == PSP_UTILITY_SAVEDATA_LISTDELETE);
}

// --- Drawing.

struct Colour
{
    uint8_t R, G, B;
};
constexpr Colour kPanel = {18, 24, 46};
constexpr Colour kBorder = {120, 144, 210};
constexpr Colour kRow = {30, 40, 72};
constexpr Colour kFocused = {62, 96, 170};
constexpr Colour kText = {236, 238, 244};
constexpr Colour kDim = {164, 176, 204};
constexpr Colour kWarning = {250, 210, 90};

constexpr int32_t kPanelLeft = 32, kPanelTop = 12, kPanelRight = 448, kPanelBottom = 260;
// Six rows end at 58 + 5 * 30 + 28 = 236, clear of the hint line at 260 - 14 = 246.
constexpr int32_t kRowsTop = 58, kRowPitch = 30, kRowHeight = 28, kVisibleRows = 6;
constexpr int32_t kAdvance = kGlyphWidth + 1;

// Right and Bottom are exclusive. The box is clipped to the frame first, because a negative
// coordinate would turn into a huge index once cast to size_t. The fourth byte of a pixel keeps
// its value.
void Fill(RgbaImage& Frame, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, Colour C)
{
    Left = std::max(Left, 0);
    Top = std::max(Top, 0);
    Right = std::min(Right, Frame.Width);
    Bottom = std::min(Bottom, Frame.Height);
    for (int32_t Y = Top; Y < Bottom; Y++)
        for (int32_t X = Left; X < Right; X++)
        {
            uint8_t* P = &Frame.Pixels[(size_t(Y) * size_t(Frame.Width) + size_t(X)) * 4];
            P[0] = C.R;
            P[1] = C.G;
            P[2] = C.B;
        }
}

void Box(RgbaImage& Frame, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, Colour Inside)
{
    Fill(Frame, Left, Top, Right, Bottom, kBorder);
    Fill(Frame, Left + 2, Top + 2, Right - 2, Bottom - 2, Inside);
}

int32_t TextWidth(const std::string& Letters, int32_t Scale)
{
    return int32_t(Letters.size()) * kAdvance * Scale;
}

// Bit 0 of a glyph column is its top row. Each set bit becomes a square of Scale by Scale pixels;
// clear bits leave the background, so whatever lies behind the text must be painted first.
void Write(RgbaImage& Frame, int32_t Left, int32_t Top, int32_t Scale, const std::string& Letters, Colour C)
{
    for (size_t i = 0; i < Letters.size(); i++)
        for (int32_t Column = 0; Column < kGlyphWidth; Column++)
        {
            const uint8_t Bits = GlyphColumn(Letters[i], Column);
            for (int32_t Row = 0; Row < kGlyphHeight; Row++)
                if (Bits & (1u << Row))
                {
                    const int32_t X = Left + (int32_t(i) * kAdvance + Column) * Scale;
                    const int32_t Y = Top + Row * Scale;
                    Fill(Frame, X, Y, X + Scale, Y + Scale, C);
                }
        }
}

const char* Heading(int32_t Mode)
{
    switch (Mode)
    {
    case PSP_UTILITY_SAVEDATA_LISTSAVE:
        return "Choose where to save";
    case PSP_UTILITY_SAVEDATA_LISTDELETE:
        return "Choose a save to delete";
    case PSP_UTILITY_SAVEDATA_SAVE:
        return "Another save is in its place";
    default:
        return "Choose a save to load";
    }
}

void DrawRow(RgbaImage& Frame, const SavedataRow& Row, int32_t Top, bool Focused)
{
    Fill(Frame, kPanelLeft + 12, Top, kPanelRight - 12, Top + kRowHeight, Focused ? kFocused : kRow);
    if (Focused) Write(Frame, kPanelLeft + 16, Top + 6, 2, ">", kText);
    const std::string Title = SavedataLetters(Row.Title, 20);
    Write(Frame, kPanelLeft + 36, Top + 2, 2, Title, Row.Exists ? kText : kWarning);
    const std::string Date = SavedataLetters(Row.Date, 16);
    // Right-aligned: the start is found by taking the text's width from a fixed right edge.
    Write(Frame, kPanelRight - 18 - TextWidth(Date, 1), Top + 4, 1, Date, kDim);
    Write(Frame, kPanelLeft + 36, Top + 19, 1, SavedataLetters(Row.Detail, 60), kDim);
}

// Reads the row at View.Focus, so the focus must be a valid index when this is called.
void DrawQuestion(const SavedataView& View, RgbaImage& Frame)
{
    const int32_t Left = 90, Top = 92, Right = 390, Bottom = 184;
    Box(Frame, Left, Top, Right, Bottom, kPanel);
    const std::string Question =
        View.Mode == PSP_UTILITY_SAVEDATA_LISTDELETE ? "Delete this save?" : "Replace this save?";
    Write(Frame, (Left + Right - TextWidth(Question, 2)) / 2, Top + 12, 2, Question, kText);
    const SavedataRow& Row = View.Rows[size_t(View.Focus)];
    const std::string Title = SavedataLetters(Row.Title, 40);
    Write(Frame, (Left + Right - TextWidth(Title, 1)) / 2, Top + 36, 1, Title, kWarning);
    const struct
    {
        const char* Text;
        int32_t Centre;
        bool Focused;
    } Answers[] = {{"Yes", Left + 90, View.AnswerYes}, {"No", Right - 90, !View.AnswerYes}};
    for (const auto& Answer : Answers)
    {
        const int32_t Width = TextWidth(Answer.Text, 2);
        if (Answer.Focused)
            Fill(Frame, Answer.Centre - Width / 2 - 8, Top + 54, Answer.Centre + Width / 2 + 8, Top + 78,
                 kFocused);
        Write(Frame, Answer.Centre - Width / 2, Top + 58, 2, Answer.Text, kText);
    }
}

// Held for the whole of a draw as well as for a change, so the view cannot be freed while it is
// being painted.
std::mutex GShownLock;
std::unique_ptr<SavedataView> GShown;
} // namespace

std::string SavedataLetters(const std::string& Text, size_t Limit)
{
    std::string Letters;
    for (size_t i = 0; i < Text.size() && Letters.size() < Limit; i++)
    {
        // Where char is signed, a continuation byte would be negative and pass the C < 0x20 test,
        // giving one character several question marks.
        const unsigned char C = static_cast<unsigned char>(Text[i]);
        if (C >= 0x20 && C < 0x7F)
            Letters += char(C);
        else if (C >= 0xC0 || C < 0x20)
            Letters += '?'; // a character's first byte (its continuation bytes are skipped)
    }
    return Letters;
}

SavedataPad OpenSavedataPad(uint32_t Buttons, uint8_t Lx, uint8_t Ly)
{
    return SavedataPad{PadBits(Buttons, Lx, Ly), 0};
}

SavedataSteer SteerSavedataDialog(SavedataView& View, SavedataPad& Pad, uint32_t Buttons, uint8_t Lx,
                                  uint8_t Ly)
{
    const uint32_t Now = PadBits(Buttons, Lx, Ly);
    // Buttons down now that were up last frame; a held direction therefore moves once.
    const uint32_t Pressed = Now & ~Pad.Held;
    // Must use Armed before it is updated below, since the update drops the buttons just let go. A
    // cross held at opening has Held set but Armed clear, so its release yields nothing; a later
    // tap arms it, and that release counts.
    const uint32_t Released = Pad.Held & ~Now & Pad.Armed;
    Pad.Held = Now;
    Pad.Armed = (Pad.Armed | Pressed) & Now;
    const uint32_t Confirm = View.CrossConfirms ? PSP_CTRL_CROSS : PSP_CTRL_CIRCLE;
    const uint32_t Back = View.CrossConfirms ? PSP_CTRL_CIRCLE : PSP_CTRL_CROSS;
    // Has to come before the list code: with no rows, Last would be -1 and there would be no row
    // to index.
    if (View.Rows.empty())
        return (Released & (Confirm | Back)) ? SavedataSteer::Cancelled : SavedataSteer::Waiting;

    if (View.Asking)
    {
        // With two answers any direction simply switches, and two directions pressed in one frame
        // still switch once.
        if (Pressed & kDirections) View.AnswerYes = !View.AnswerYes;
        if (Released & Back)
            View.Asking = false;
        else if (Released & Confirm)
        {
            // Either answer closes the question; "No" falls through to Waiting and returns to the
            // list with the focus unchanged.
            View.Asking = false;
            if (View.AnswerYes) return SavedataSteer::Picked;
        }
        return SavedataSteer::Waiting;
    }
    const int32_t Last = int32_t(View.Rows.size()) - 1;
    if (Pressed & PSP_CTRL_UP) View.Focus = std::max(View.Focus - 1, 0);
    if (Pressed & PSP_CTRL_DOWN) View.Focus = std::min(View.Focus + 1, Last);
    // Also corrects a focus that was out of range on arrival, before it is used as an index.
    View.Focus = std::clamp(View.Focus, 0, Last);
    if (Released & Back) return SavedataSteer::Cancelled;
    if (Released & Confirm)
    {
        if (!Replaces(View, View.Rows[size_t(View.Focus)])) return SavedataSteer::Picked;
        View.Asking = true;
        // Reset each time, so a "Yes" left from an earlier question is not the default for this
        // one.
        View.AnswerYes = false;
    }
    return SavedataSteer::Waiting;
}

std::string SavedataHint(bool CrossConfirms)
{
    // The keys a player at the desk presses: Enter is cross, Backspace circle.
    return CrossConfirms ? "Enter: choose     Backspace: back" : "Backspace: choose     Enter: back";
}

// Paints back to front. The dimming works on what the frame already holds, so drawing twice on one
// frame darkens it twice: 255 becomes 102, then 40.
void DrawSavedataDialog(const SavedataView& View, RgbaImage& Frame)
{
    // The game beneath, at two fifths of its light.
    for (size_t i = 0; i < Frame.Pixels.size(); i += 4)
        for (size_t c = 0; c < 3; c++)
            Frame.Pixels[i + c] = uint8_t(Frame.Pixels[i + c] * 2 / 5);
    Box(Frame, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kPanel);
    Write(Frame, kPanelLeft + 14, kPanelTop + 10, 2, Heading(View.Mode), kText);
    if (View.Full)
        Write(Frame, kPanelLeft + 14, kPanelTop + 32, 1, "The list is full: choose a save to replace.",
              kWarning);
    if (View.Rows.empty()) Write(Frame, kPanelLeft + 36, kRowsTop + 8, 2, "There is no saved data.", kText);

    const int32_t Count = int32_t(View.Rows.size());
    // The scroll position follows from the focus alone, keeping the focused row last once it
    // passes the sixth. With 10 rows and focus 7, First is min(7 - 5, 10 - 6) = 2, showing rows 2
    // to 7; with six rows or fewer it is 0.
    const int32_t First = std::clamp(View.Focus - (kVisibleRows - 1), 0, std::max(Count - kVisibleRows, 0));
    for (int32_t i = First; i < Count && i < First + kVisibleRows; i++)
        DrawRow(Frame, View.Rows[size_t(i)], kRowsTop + (i - First) * kRowPitch,
                i == View.Focus && !View.Asking);

    const std::string Hint = SavedataHint(View.CrossConfirms);
    Write(Frame, (kPanelLeft + kPanelRight - TextWidth(Hint, 1)) / 2, kPanelBottom - 14, 1, Hint, kDim);
    if (View.Asking && View.Focus < Count) DrawQuestion(View, Frame);
}

void ShowSavedataDialog(const SavedataView* View)
{
    // Declared ahead of the lock and the copy, so the old view's release and the new one's
    // allocation both happen within this scope.
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GShownLock);
    if (View)
        GShown = std::make_unique<SavedataView>(*View);
    else
        GShown.reset();
}

void DrawShownSavedataDialog(RgbaImage& Frame)
{
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GShownLock);
    // With no view set, the frame is left as it came.
    if (GShown) DrawSavedataDialog(*GShown, Frame);
}
} // namespace host
