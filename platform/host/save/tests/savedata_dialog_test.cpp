// The save-data dialog as the player meets it: steered by the pad one frame
// at a time (presses of confirm and back act when let go), asking before a
// save is replaced or deleted, listing the saves with what they wrote, and
// drawn over the game's frame with its message on a full save list; through
// the console calls, the slot the player picks is the one saved or loaded.
#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/save/psp_savedata.h"
#include "platform/host/save/savedata_dialog.h"
#include "platform/host/test_support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace
{
constexpr uint32_t X = PSP_CTRL_CROSS;
constexpr uint32_t O = PSP_CTRL_CIRCLE;
constexpr uint32_t Up = PSP_CTRL_UP;
constexpr uint32_t Down = PSP_CTRL_DOWN;
constexpr uint32_t Right = PSP_CTRL_RIGHT;
constexpr uint32_t StickDown = 1u << 31; // the stick pushed down, not a button

host::SavedataView ListOf(int32_t Mode, std::vector<bool> Exists, bool CrossConfirms = true)
{
    host::SavedataView View;
    View.Mode = Mode;
    View.CrossConfirms = CrossConfirms;
    for (size_t i = 0; i < Exists.size(); i++)
        View.Rows.push_back({int32_t(i), Exists[i], "Row", "", ""});
    return View;
}

// Frames of the pad, from the dialog's opening on: the outcome, the focus
// and whether the question was up at the end.
struct SteerResult
{
    host::SavedataSteer Outcome = host::SavedataSteer::Waiting;
    int32_t Focus = 0;
    bool Asking = false;
    int32_t Frames = 0; // frames until the outcome
};
SteerResult Steer(host::SavedataView View, const std::vector<uint32_t>& Frames)
{
    const auto Stick = [](uint32_t Bits) { return uint8_t(Bits & StickDown ? 255 : 128); };
    const uint32_t Opening = Frames.empty() ? 0 : Frames[0];
    host::SavedataPad Pad = host::OpenSavedataPad(Opening & ~StickDown, 128, Stick(Opening));
    SteerResult Result;
    for (size_t i = 1; i < Frames.size() && Result.Outcome == host::SavedataSteer::Waiting; i++)
    {
        Result.Outcome = host::SteerSavedataDialog(View, Pad, Frames[i] & ~StickDown, 128, Stick(Frames[i]));
        Result.Frames = int32_t(i);
    }
    Result.Focus = View.Focus;
    Result.Asking = View.Asking;
    return Result;
}

TEST(SavedataDialog, ThePadSteersTheListAndTheQuestion)
{
    using S = host::SavedataSteer;
    const int32_t Load = PSP_UTILITY_SAVEDATA_LISTLOAD, Save = PSP_UTILITY_SAVEDATA_LISTSAVE,
                  Delete = PSP_UTILITY_SAVEDATA_LISTDELETE;
    const struct
    {
        const char* What;
        host::SavedataView View;
        std::vector<uint32_t> Pad; // the first: held as the dialog opens
        S Outcome;
        int32_t Focus;
        bool Asking;
    } Cases[] = {
        {"the cross that opened it is let go: nothing",
         ListOf(Load, {true, true}),
         {X, X, 0, 0},
         S::Waiting,
         0,
         false},
        {"a tap of cross picks, on its release", ListOf(Load, {true, true}), {0, X, 0}, S::Picked, 0, false},
        {"held, it picks nothing yet", ListOf(Load, {true, true}), {0, X, X, X}, S::Waiting, 0, false},
        {"down twice and cross: the third",
         ListOf(Load, {true, true, true}),
         {0, Down, 0, Down, 0, X, 0},
         S::Picked,
         2,
         false},
        {"the stick moves as the d-pad",
         ListOf(Load, {true, true, true}),
         {0, StickDown, 0, X, 0},
         S::Picked,
         1,
         false},
        {"a held direction moves once",
         ListOf(Load, {true, true, true}),
         {0, Down, Down, Down, 0},
         S::Waiting,
         1,
         false},
        {"the focus stops at the ends",
         ListOf(Load, {true, true}),
         {0, Up, 0, Down, 0, Down, 0},
         S::Waiting,
         1,
         false},
        {"circle leaves", ListOf(Load, {true}), {0, O, 0}, S::Cancelled, 0, false},
        {"a new entry is saved without asking", ListOf(Save, {false, true}), {0, X, 0}, S::Picked, 0, false},
        {"a save to replace asks, no focused",
         ListOf(Save, {false, true}),
         {0, Down, 0, X, 0},
         S::Waiting,
         1,
         true},
        {"no keeps the save: back in the list",
         ListOf(Save, {false, true}),
         {0, Down, 0, X, 0, X, 0},
         S::Waiting,
         1,
         false},
        {"yes replaces it",
         ListOf(Save, {false, true}),
         {0, Down, 0, X, 0, Right, 0, X, 0},
         S::Picked,
         1,
         false},
        {"circle leaves the question, not the list",
         ListOf(Save, {true}),
         {0, X, 0, O, 0},
         S::Waiting,
         0,
         false},
        {"a delete asks as well", ListOf(Delete, {true}), {0, X, 0, Right, 0, X, 0}, S::Picked, 0, false},
        {"where circle confirms, it picks", ListOf(Load, {true}, false), {0, O, 0}, S::Picked, 0, false},
        {"and cross goes back", ListOf(Load, {true}, false), {0, X, 0}, S::Cancelled, 0, false},
        {"an empty list closes on either", ListOf(Load, {}), {0, X, 0}, S::Cancelled, 0, false},
    };
    for (const auto& Case : Cases)
    {
        const SteerResult R = Steer(Case.View, Case.Pad);
        EXPECT_EQ(R.Outcome, Case.Outcome) << Case.What;
        EXPECT_EQ(R.Focus, Case.Focus) << Case.What;
        EXPECT_EQ(R.Asking, Case.Asking) << Case.What;
        if (Case.Outcome != S::Waiting)
        {
            EXPECT_EQ(R.Frames, int32_t(Case.Pad.size()) - 1) << Case.What << ": it acts on the last release";
        }
    }
}

TEST(SavedataDialog, LettersOutsideTheFontShowOnce)
{
    EXPECT_EQ(host::SavedataLetters("Ayla", 20), "Ayla");
    EXPECT_EQ(host::SavedataLetters("J\xC3\xB6rn\n", 20), "J?rn?");
    EXPECT_EQ(host::SavedataLetters("Chapter 1 - Orbalis", 7), "Chapter");
}

// --- Through the console calls, on a stick of its own.

// Pixels of Frame within the box whose colour is C.
int32_t Count(const host::RgbaImage& Frame, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
              uint8_t R, uint8_t G, uint8_t B)
{
    int32_t N = 0;
    for (int32_t Y = Top; Y < Bottom; Y++)
        for (int32_t Xp = Left; Xp < Right; Xp++)
        {
            const uint8_t* P = &Frame.Pixels[(size_t(Y) * size_t(Frame.Width) + size_t(Xp)) * 4];
            N += P[0] == R && P[1] == G && P[2] == B;
        }
    return N;
}

class SavedataDialogStick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::ResetSavedata();
        host::ResetPad();
        host::ResetDisplay();
        std::snprintf(Game, sizeof(Game), "HALV00001");
        for (int i = 0; i < 5; i++)
            std::snprintf(Names[i], sizeof(Names[i]), "%dint", i);
        Names[5][0] = 0;
        NewData.title = NewTitle;
    }
    void TearDown() override
    {
        host::ResetSavedata();
        host::ResetPad();
    }
    // The block of one list: the record Data (its name in the save's title).
    SceUtilitySavedataParam Block(int32_t Mode, const char* Name)
    {
        SceUtilitySavedataParam P = {};
        P.base.size = kSavedataParamSize;
        P.base.buttonSwap = 1;
        P.mode = Mode;
        std::memcpy(P.gameName, Game, sizeof(P.gameName));
        P.saveNameList = Names;
        std::snprintf(P.fileName, sizeof(P.fileName), "DATA.BIN");
        std::snprintf(Data, sizeof(Data), "%s", Name);
        P.dataBuf = Data;
        P.dataBufSize = sizeof(Data);
        P.dataSize = sizeof(Data);
        std::snprintf(P.sfoParam.savedataTitle, sizeof(P.sfoParam.savedataTitle), "%s", Name);
        std::snprintf(P.sfoParam.detail, sizeof(P.sfoParam.detail), "Chapter 1 - Orbalis (%d%%)", 25);
        if (Mode == PSP_UTILITY_SAVEDATA_LISTSAVE) P.newData = &NewData;
        return P;
    }
    // Runs the dialog of P with the pad held as Frames says, one state a
    // frame; the block's result, or 99 while the dialog is still up. The
    // screen as it was at frame FrameAt, when asked for.
    int32_t Run(SceUtilitySavedataParam& P, const std::vector<uint32_t>& Frames,
                host::RgbaImage* Shown = nullptr, size_t FrameAt = 0)
    {
        EXPECT_EQ(sceUtilitySavedataInitStart(&P), 0);
        EXPECT_EQ(sceUtilitySavedataGetStatus(), PSP_UTILITY_DIALOG_INIT);
        for (size_t i = 0; i < Frames.size(); i++)
        {
            host::SetPadScript({{0, Frames[i]}});
            if (sceUtilitySavedataGetStatus() != PSP_UTILITY_DIALOG_VISIBLE) break;
            sceUtilitySavedataUpdate(2);
            if (Shown && i == FrameAt) *Shown = host::DisplayedFrame();
        }
        if (sceUtilitySavedataGetStatus() != PSP_UTILITY_DIALOG_QUIT) return 99;
        EXPECT_EQ(sceUtilitySavedataShutdownStart(), 0);
        return P.base.result;
    }
    std::string Stored(int Slot) const
    {
        return Root.Get("ms0/HALV00001/" + std::to_string(Slot) + "int/DATA.BIN").c_str();
    }
    // Fills the slots 0 to Count - 1 through the save list, each with a name.
    void Fill(int Count)
    {
        static const char* const Saved[5] = {"Ayla", "Bren", "Cato", "Dara", "Eske"};
        for (int i = 0; i < Count; i++)
        {
            SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, Saved[i]);
            ASSERT_EQ(Run(P, {0, X, 0}), 0) << Saved[i];
            EXPECT_EQ(std::string(P.saveName), std::to_string(i) + "int");
        }
    }

    // Everything below the host folder Folder, not following links: each
    // path with its bytes, "<folder>" or the link's target.
    static std::map<std::string, std::string> Snapshot(const std::string& Folder)
    {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> Found;
        for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
        {
            const std::string Path = Entry.path().string().substr(Folder.size());
            if (Entry.is_symlink())
                Found[Path] = "<link " + fs::read_symlink(Entry.path()).string() + ">";
            else if (Entry.is_directory())
                Found[Path] = "<folder>";
            else
            {
                std::ifstream In(Entry.path(), std::ios::binary);
                Found[Path] = std::string(std::istreambuf_iterator<char>(In), {});
            }
        }
        return Found;
    }

    host::ScopedFileRoot Root;
    char Game[13] = {};
    char Names[6][20] = {};
    char Data[16] = {};
    char NewTitle[16] = "New profile";
    PspUtilitySavedataListSaveNewData NewData = {};
};

TEST_F(SavedataDialogStick, ASixthSaveAsksWhichToReplace)
{
    Fill(5);
    EXPECT_EQ(host::SavedataReplaceQuestions(), 0) << "new data asks nothing";

    // The list holds the five saves and no new entry: the message says so,
    // down three times is the fourth save, and cross asks.
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, "Sixth");
    host::RgbaImage Full;
    EXPECT_EQ(Run(P, {0, 0, Down, 0, Down, 0, Down, 0, X, 0}, &Full, 0), 99);
    EXPECT_EQ(host::SavedataReplaceQuestions(), 1);
    // The question over the list, "No" lit.
    const host::RgbaImage Asking = host::DisplayedFrame();
    EXPECT_GT(Count(Asking, 280, 146, 320, 170, 62, 96, 170), 500);
    EXPECT_EQ(Count(Asking, 150, 146, 210, 170, 62, 96, 170), 0);
    // The message line, in its yellow; then left without a pick.
    EXPECT_GT(Count(Full, 40, 40, 440, 56, 250, 210, 90), 100);
    host::SetPadScript({{0, O}});
    sceUtilitySavedataUpdate(2); // the question goes
    host::SetPadScript({{0, 0}});
    sceUtilitySavedataUpdate(2);
    host::SetPadScript({{0, O}});
    sceUtilitySavedataUpdate(2);
    host::SetPadScript({{0, 0}});
    sceUtilitySavedataUpdate(2);
    ASSERT_EQ(sceUtilitySavedataGetStatus(), PSP_UTILITY_DIALOG_QUIT);
    EXPECT_EQ(sceUtilitySavedataShutdownStart(), 0);
    EXPECT_EQ(P.base.result, 1) << "backed out: cancelled";
    EXPECT_EQ(Stored(3), "Dara");

    // Again, answering yes: the fourth slot holds the sixth save, the others
    // are as they were.
    P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, "Sixth");
    EXPECT_EQ(Run(P, {0, Down, 0, Down, 0, Down, 0, X, 0, Right, 0, X, 0}), 0);
    EXPECT_STREQ(P.saveName, "3int");
    EXPECT_EQ(Stored(3), "Sixth");
    EXPECT_EQ(Stored(0), "Ayla");
    EXPECT_EQ(Stored(4), "Eske");
    EXPECT_EQ(host::SavedataReplaceQuestions(), 2);
}

TEST_F(SavedataDialogStick, ALoadTakesTheSlotThePlayerPicks)
{
    Fill(3);
    const struct
    {
        std::vector<uint32_t> Pad;
        const char* Slot;
        const char* Loaded;
    } Cases[] = {
        {{0, X, 0}, "0int", "Ayla"},
        {{0, Down, 0, X, 0}, "1int", "Bren"},
        {{0, Down, 0, Down, 0, Down, 0, X, 0}, "2int", "Cato"},
        {{0, Down, 0, Up, 0, X, 0}, "0int", "Ayla"},
    };
    for (const auto& Case : Cases)
    {
        SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
        std::memset(Data, 0, sizeof(Data));
        EXPECT_EQ(Run(P, Case.Pad), 0) << Case.Slot;
        EXPECT_STREQ(P.saveName, Case.Slot);
        EXPECT_STREQ(Data, Case.Loaded);
    }
    // Circle: nothing loaded, cancelled.
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    std::memset(Data, 0, sizeof(Data));
    EXPECT_EQ(Run(P, {0, O, 0}), 1);
    EXPECT_STREQ(Data, "");
}

// An empty load list says so; once the player has read it, the dialog ends
// with nothing chosen (not as a slot whose data is missing or broken).
TEST_F(SavedataDialogStick, NothingToLoadIsSaidAndNoSlotIsChosen)
{
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    host::RgbaImage Shown;
    EXPECT_EQ(Run(P, {0, 0, X, 0}, &Shown, 1), kSavedataLoadNothingListed);
    EXPECT_STREQ(P.saveName, "");
    EXPECT_GT(Count(Shown, 60, 60, 440, 90, 236, 238, 244), 200) << "the words on the empty list";
    // The same without the player: the test's focused entry finds no list.
    host::ChooseSavedataEntry(kSavedataFocusedEntry);
    P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    EXPECT_EQ(Run(P, {0}), kSavedataLoadNothingListed);
    EXPECT_STREQ(P.saveName, "");
}

TEST_F(SavedataDialogStick, ItIsDrawnOverTheGameUntilItCloses)
{
    Fill(1);
    // The game's frame: a white frame buffer in video memory.
    uint32_t* Buffer = reinterpret_cast<uint32_t*>(host::kVideoMemoryBase);
    for (int i = 0; i < 512 * 272; i++)
        Buffer[i] = 0xFFFFFFFF;
    ASSERT_EQ(sceDisplaySetFrameBuf(Buffer, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    host::RgbaImage During;
    EXPECT_EQ(Run(P, {0, 0, X, 0}, &During, 1), 0);
    const host::RgbaImage After = host::DisplayedFrame();
    // The corners show the game dimmed to two fifths; once closed, as it is.
    EXPECT_EQ(Count(During, 0, 0, 20, 10, 102, 102, 102), 200);
    EXPECT_EQ(Count(After, 0, 0, 20, 10, 255, 255, 255), 200);
    // The panel covers the middle; the focused row is lit.
    EXPECT_EQ(Count(During, 200, 100, 280, 200, 255, 255, 255), 0);
    EXPECT_GT(Count(During, 44, 58, 436, 86, 62, 96, 170), 2000);
    EXPECT_EQ(Count(After, 44, 58, 436, 86, 62, 96, 170), 0);
    ASSERT_EQ(
        sceDisplaySetFrameBuf(nullptr, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, PSP_DISPLAY_SETBUF_IMMEDIATE), 0);
}

TEST_F(SavedataDialogStick, EachSaveWritesItsTextsAndTheirFileReadsBack)
{
    Fill(1);
    const std::string Bytes = Root.Get(std::string("ms0/HALV00001/0int/") + kSavedataParamFile);
    ASSERT_EQ(Bytes.size(), kSavedataParamFileSize);
    PspUtilitySavedataSFOParam Texts;
    ASSERT_TRUE(host::ReadSavedataParam(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Texts));
    EXPECT_STREQ(Texts.savedataTitle, "Ayla");
    EXPECT_STREQ(Texts.detail, "Chapter 1 - Orbalis (25%)");
    EXPECT_FALSE(
        host::ReadSavedataParam(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size() - 1, Texts));
    // A text filling its whole field still ends inside it.
    std::string Long = Bytes;
    std::memset(Long.data() + 128, 'A', 128);
    ASSERT_TRUE(host::ReadSavedataParam(reinterpret_cast<const uint8_t*>(Long.data()), Long.size(), Texts));
    EXPECT_EQ(std::strlen(Texts.savedataTitle), 127u);
}

// A hostile stick leads the dialog's folders or files off the stick through
// links: nothing outside is read, written or removed, whatever the mode.
TEST_F(SavedataDialogStick, LinksThatLeaveTheStickAreNotFollowed)
{
    namespace fs = std::filesystem;
    const std::string Outside = Root.Path() + "/outside";
    const struct
    {
        const char* Name;
        std::vector<std::pair<const char*, std::string>> Links; // below ms0, to a target
    } Layouts[] = {
        {"the game's folder", {{"HALV00001", Outside}}},
        {"the game's folder, relative", {{"HALV00001", "../outside"}}},
        {"a save's folder", {{"HALV00001/0int", Outside + "/0int"}}},
        {"a link to a link", {{"ALIAS", Outside}, {"HALV00001", "ALIAS"}}},
        {"the save's files",
         {{"HALV00001/0int/DATA.BIN", Outside + "/0int/DATA.BIN"},
          {"HALV00001/0int/PARAM.BIN", Outside + "/0int/PARAM.BIN"}}},
    };
    const struct
    {
        int32_t Mode;
        std::vector<uint32_t> Pad;
    } Modes[] = {
        {PSP_UTILITY_SAVEDATA_LISTLOAD, {0, X, 0}},
        {PSP_UTILITY_SAVEDATA_LISTSAVE, {0, X, 0, Right, 0, X, 0}},
        {PSP_UTILITY_SAVEDATA_SAVE, {0}},
        {PSP_UTILITY_SAVEDATA_LISTDELETE, {0, X, 0, Right, 0, X, 0}},
        {PSP_UTILITY_SAVEDATA_DELETE, {0}},
    };
    for (const auto& Layout : Layouts)
        for (const auto& Mode : Modes)
        {
            const std::string Case = std::string(Layout.Name) + ", mode " + std::to_string(Mode.Mode);
            fs::remove_all(Root.Path() + "/ms0");
            fs::remove_all(Outside);
            Root.Put("outside/0int/DATA.BIN", "stolen");
            Root.Put(std::string("outside/0int/") + kSavedataParamFile,
                     std::string(kSavedataParamFileSize, 'p'));
            Root.Put("outside/keep.txt", "keep");
            fs::create_directories(Root.Path() + "/ms0/HALV00001/0int");
            for (const auto& [From, To] : Layout.Links)
            {
                const std::string Link = Root.Path() + "/ms0/" + From;
                fs::remove_all(Link);
                fs::create_symlink(To, Link);
            }
            const auto Before = Snapshot(Outside);
            SceUtilitySavedataParam P = Block(Mode.Mode, "Mine");
            std::snprintf(P.saveName, sizeof(P.saveName), "0int");
            std::memset(Data, 0, sizeof(Data));
            if (Mode.Mode == PSP_UTILITY_SAVEDATA_LISTLOAD || Mode.Mode == PSP_UTILITY_SAVEDATA_LISTDELETE)
                P.dataSize = 0;
            const int32_t Result = Run(P, Mode.Pad);
            EXPECT_EQ(Snapshot(Outside), Before) << Case;
            if (Mode.Mode == PSP_UTILITY_SAVEDATA_LISTLOAD)
            {
                // A linked folder is not listed (nothing to load); a listed
                // save whose files are links finds no data.
                EXPECT_EQ(Result, Layout.Links[0].first == std::string("HALV00001/0int/DATA.BIN")
                                      ? kSavedataLoadNoData
                                      : kSavedataLoadNothingListed)
                    << Case;
                EXPECT_STREQ(Data, "") << Case;
            }
            if (Mode.Mode == PSP_UTILITY_SAVEDATA_SAVE)
            {
                EXPECT_NE(Result, 0) << Case;
            }
        }
}

// The new file a save writes beside the old one is made afresh: a link
// planted in its name is replaced, not written through, and a stale one left
// by an interrupted save is replaced too.
TEST_F(SavedataDialogStick, ASaveMakesItsNewFileAfresh)
{
    Root.Put("outside/target.bin", "sentinel");
    Root.Put(std::string("ms0/HALV00001/0int/") + kSavedataParamFile + ".new",
             "stale bytes from an earlier try");
    std::filesystem::create_symlink(Root.Path() + "/outside/target.bin",
                                    Root.Path() + "/ms0/HALV00001/0int/DATA.BIN.new");
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_SAVE, "Fresh");
    std::snprintf(P.saveName, sizeof(P.saveName), "0int");
    EXPECT_EQ(Run(P, {0}), 0);
    EXPECT_EQ(Root.Get("outside/target.bin"), "sentinel");
    EXPECT_EQ(Stored(0), "Fresh");
    EXPECT_EQ(Root.Get(std::string("ms0/HALV00001/0int/") + kSavedataParamFile).size(),
              kSavedataParamFileSize);
    for (const std::string& Left : {std::string("DATA.BIN"), std::string(kSavedataParamFile)})
        EXPECT_FALSE(std::filesystem::exists(Root.Path() + "/ms0/HALV00001/0int/" + Left + ".new")) << Left;
}

// Game and save names that climb or name the stick itself touch nothing.
TEST_F(SavedataDialogStick, NamesThatClimbOffTheStickOpenNothing)
{
    Fill(1);
    Root.Put("DATA.BIN", "above the stick");
    Root.Put("ms0/DATA.BIN", "the stick's own");
    const auto Before = Snapshot(Root.Path());
    const struct
    {
        const char* Game;
        const char* Save;
    } Cases[] = {{"..", "0int"},     {".", "0int"},   {"", "0int"},           {"HALV00001", ".."},
                 {"HALV00001", "."}, {"a/b", "0int"}, {"HALV00001", "..\\.."}};
    const struct
    {
        int32_t Mode;
        int32_t Expected;
    } Modes[] = {
        {PSP_UTILITY_SAVEDATA_LISTLOAD, kSavedataLoadNoData},
        {PSP_UTILITY_SAVEDATA_SAVE, int32_t(0x80110385)},
        {PSP_UTILITY_SAVEDATA_DELETE, kSavedataDeleteNoData},
    };
    for (const auto& Name : Cases)
        for (const auto& Mode : Modes)
        {
            SceUtilitySavedataParam P = Block(Mode.Mode, "Climb");
            std::snprintf(P.gameName, sizeof(P.gameName), "%s", Name.Game);
            std::snprintf(Names[0], sizeof(Names[0]), "%s", Name.Save);
            std::snprintf(P.saveName, sizeof(P.saveName), "%s", Name.Save);
            host::ChooseSavedataEntry(0);
            std::memset(Data, 0, sizeof(Data));
            EXPECT_EQ(Run(P, {0}), Mode.Expected) << Name.Game << " " << Name.Save << " " << Mode.Mode;
            EXPECT_STREQ(Data, "") << Name.Game << " " << Name.Save;
        }
    std::snprintf(Names[0], sizeof(Names[0]), "0int");
    EXPECT_EQ(Snapshot(Root.Path()), Before);
}

// A named pipe in place of a save's files is passed over at once: the list
// still shows, the load finds no data there, the next slot loads.
TEST_F(SavedataDialogStick, APipeOnTheStickIsRefusedNotWaitedOn)
{
    Fill(2);
    for (const char* File : {"DATA.BIN", kSavedataParamFile})
    {
        const std::string Path = Root.Path() + "/ms0/HALV00001/0int/" + File;
        ASSERT_EQ(::unlink(Path.c_str()), 0);
        ASSERT_EQ(::mkfifo(Path.c_str(), 0644), 0);
    }
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    std::memset(Data, 0, sizeof(Data));
    EXPECT_EQ(Run(P, {0, X, 0}), kSavedataLoadNoData);
    EXPECT_STREQ(P.saveName, "0int");
    P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    EXPECT_EQ(Run(P, {0, Down, 0, X, 0}), 0);
    EXPECT_STREQ(Data, "Bren");
}
} // namespace

namespace
{
// Runs Body in a child process once the parent lets all children go (by
// closing its end of the pipe Gate); the child's exit status is Body's
// answer.
pid_t Spawn(const int (&Gate)[2], const std::function<int()>& Body)
{
    const pid_t Child = ::fork();
    if (Child != 0) return Child;
    ::close(Gate[1]);
    char Byte = 0;
    while (::read(Gate[0], &Byte, 1) > 0)
    {
    }
    ::_exit(Body());
}

int ExitCode(pid_t Child)
{
    int Status = 0;
    if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
    return WEXITSTATUS(Status);
}

// The names below the host folder Folder that a writer left unfinished.
std::vector<std::string> Unfinished(const std::string& Folder)
{
    std::vector<std::string> Found;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder))
        if (Entry.path().filename().string().find(".new") != std::string::npos)
            Found.push_back(Entry.path().string());
    return Found;
}

// Another program saves a new profile while this one's list shows "new data"
// on the same slot: the pick goes into the next free slot, the other save
// stays; with every slot taken meanwhile nothing is replaced and the save
// fails as a save that could not be made.
TEST_F(SavedataDialogStick, NewDataNeverTakesAnotherProgramsSave)
{
    const auto Frame = [](uint32_t Buttons)
    {
        host::SetPadScript({{0, Buttons}});
        if (sceUtilitySavedataGetStatus() == PSP_UTILITY_DIALOG_VISIBLE) sceUtilitySavedataUpdate(2);
    };
    const struct
    {
        int TakenMeanwhile;
        int32_t Result;
        const char* Slot;
    } Cases[] = {{1, 0, "1int"}, {3, 0, "3int"}, {5, int32_t(0x80110385), ""}};
    for (const auto& Case : Cases)
    {
        std::filesystem::remove_all(Root.Path() + "/ms0/HALV00001");
        SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, "Mine");
        ASSERT_EQ(sceUtilitySavedataInitStart(&P), 0);
        EXPECT_EQ(sceUtilitySavedataGetStatus(), PSP_UTILITY_DIALOG_INIT);
        Frame(0); // the list: "new data" (0int) focused
        for (int i = 0; i < Case.TakenMeanwhile; i++)
            Root.Put("ms0/HALV00001/" + std::to_string(i) + "int/DATA.BIN", "Other" + std::to_string(i));
        for (uint32_t Buttons : {X, 0u})
            Frame(Buttons);
        ASSERT_EQ(sceUtilitySavedataGetStatus(), PSP_UTILITY_DIALOG_QUIT);
        EXPECT_EQ(sceUtilitySavedataShutdownStart(), 0);
        EXPECT_EQ(P.base.result, Case.Result) << Case.TakenMeanwhile;
        if (Case.Result == 0)
        {
            EXPECT_STREQ(P.saveName, Case.Slot);
            EXPECT_EQ(Stored(Case.TakenMeanwhile), "Mine");
        }
        for (int i = 0; i < Case.TakenMeanwhile; i++)
            EXPECT_EQ(Stored(i), "Other" + std::to_string(i)) << Case.TakenMeanwhile;
        EXPECT_EQ(host::SavedataReplaceQuestions(), 0);
        EXPECT_TRUE(Unfinished(Root.Path() + "/ms0").empty());
    }
}

// Programs that make new profiles at the same moment on one stick each get a
// slot of their own.
TEST_F(SavedataDialogStick, ProgramsSavingNewDataAtOnceGetSlotsOfTheirOwn)
{
    constexpr int kPrograms = 4;
    for (int Round = 0; Round < 4; Round++)
    {
        std::filesystem::remove_all(Root.Path() + "/ms0/HALV00001");
        int Gate[2];
        ASSERT_EQ(::pipe(Gate), 0);
        std::vector<pid_t> Children;
        for (int i = 0; i < kPrograms; i++)
            Children.push_back(Spawn(Gate,
                                     [&, i]
                                     {
                                         host::ChooseSavedataEntry(kSavedataFocusedEntry);
                                         SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE,
                                                                           ("P" + std::to_string(i)).c_str());
                                         if (Run(P, {0}) != 0) return 99;
                                         return P.saveName[0] - '0';
                                     }));
        ::close(Gate[0]);
        ::close(Gate[1]);
        std::vector<std::string> Found(5);
        for (int i = 0; i < kPrograms; i++)
        {
            const int Slot = ExitCode(Children[size_t(i)]);
            ASSERT_TRUE(Slot >= 0 && Slot < 5) << "round " << Round << " program " << i << ": " << Slot;
            EXPECT_EQ(Found[size_t(Slot)], "") << "round " << Round << ": two programs in slot " << Slot;
            Found[size_t(Slot)] = "P" + std::to_string(i);
        }
        for (int Slot = 0; Slot < 5; Slot++)
        {
            if (!Found[size_t(Slot)].empty())
            {
                EXPECT_EQ(Stored(Slot), Found[size_t(Slot)]) << "round " << Round;
            }
        }
        EXPECT_TRUE(Unfinished(Root.Path() + "/ms0").empty()) << "round " << Round;
    }
}

// Two programs saving into one slot over and over: every save succeeds, and a
// reader meanwhile always finds one of the two saves whole.
TEST_F(SavedataDialogStick, WritersOfOneSlotNeverTearItsFile)
{
    Fill(1);
    int Gate[2];
    ASSERT_EQ(::pipe(Gate), 0);
    std::vector<pid_t> Children;
    for (const char* Name : {"Ayla-aaaaaaaaaa", "Bren-bbbbbbbbbb"})
        Children.push_back(Spawn(Gate,
                                 [&, Name]
                                 {
                                     host::ChooseSavedataEntry(kSavedataFocusedEntry);
                                     // Each saves over the other's file: agreed.
                                     host::AnswerSavedataReplace(true);
                                     int Failed = 0;
                                     for (int i = 0; i < 300; i++)
                                     {
                                         SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_SAVE, Name);
                                         std::snprintf(P.saveName, sizeof(P.saveName), "0int");
                                         Failed += Run(P, {0}) != 0;
                                     }
                                     return Failed > 99 ? 99 : Failed;
                                 }));
    ::close(Gate[0]);
    ::close(Gate[1]);
    const std::string Path = Root.Path() + "/ms0/HALV00001/0int/DATA.BIN";
    int Torn = 0, Reads = 0;
    for (bool Running = true; Running;)
    {
        Running = false;
        for (pid_t Child : Children)
        {
            siginfo_t Info = {};
            Running = Running || (::waitid(P_PID, id_t(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                  Info.si_pid == 0);
        }
        std::ifstream In(Path, std::ios::binary);
        const std::string Bytes(std::istreambuf_iterator<char>(In), {});
        Reads++;
        Torn += Bytes.size() != 16 || (Bytes.compare(0, 4, "Ayla") != 0 && Bytes.compare(0, 4, "Bren") != 0);
    }
    for (pid_t Child : Children)
        EXPECT_EQ(ExitCode(Child), 0) << "saves that failed";
    EXPECT_EQ(Torn, 0) << "of " << Reads << " reads";
    EXPECT_TRUE(Unfinished(Root.Path() + "/ms0").empty());
}

// A stick taken out while the game runs (its folder gone) stays out: the
// device says so, every dialog answers "no memory stick" and nothing is made
// again. Put back in, empty, a save makes only the game's folder and its own.
TEST_F(SavedataDialogStick, AStickTakenOutIsNotMadeAgain)
{
    Fill(1);
    std::filesystem::remove_all(Root.Path() + "/ms0");
    int32_t Present = 1;
    EXPECT_EQ(sceIoDevctl("fatms0:", kMsDevctlInserted, nullptr, 0, &Present, sizeof(Present)), 0);
    EXPECT_EQ(Present, 0);
    SceMsFreeSpace Space = {};
    SceMsFreeSpace* Address = &Space;
    EXPECT_LT(sceIoDevctl("ms0:", kMsDevctlFreeSpace, &Address, sizeof(Address), nullptr, 0), 0);
    const struct
    {
        int32_t Mode;
        std::vector<uint32_t> Pad;
        int32_t Expected;
    } Modes[] = {
        {PSP_UTILITY_SAVEDATA_LISTSAVE, {0, X, 0}, kSavedataSaveNoMemoryStick},
        {PSP_UTILITY_SAVEDATA_SAVE, {0}, kSavedataSaveNoMemoryStick},
        {PSP_UTILITY_SAVEDATA_LISTLOAD, {0, X, 0}, kSavedataLoadNoMemoryStick},
        {PSP_UTILITY_SAVEDATA_LISTDELETE, {0, X, 0}, kSavedataDeleteNoMemoryStick},
        {PSP_UTILITY_SAVEDATA_SIZES, {0}, kSavedataSizeNoMemoryStick},
    };
    for (const auto& Mode : Modes)
    {
        SceUtilitySavedataParam P = Block(Mode.Mode, "Lost");
        std::snprintf(P.saveName, sizeof(P.saveName), "0int");
        EXPECT_EQ(Run(P, Mode.Pad), Mode.Expected) << Mode.Mode;
        EXPECT_FALSE(std::filesystem::exists(Root.Path() + "/ms0")) << Mode.Mode;
    }

    std::filesystem::create_directory(Root.Path() + "/ms0");
    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_SAVE, "Back");
    std::snprintf(P.saveName, sizeof(P.saveName), "0int");
    EXPECT_EQ(Run(P, {0}), 0);
    EXPECT_EQ(Stored(0), "Back");
    std::vector<std::string> Made;
    for (const auto& [Path, Bytes] : Snapshot(Root.Path() + "/ms0"))
        Made.push_back(Path);
    EXPECT_EQ(Made, (std::vector<std::string>{"/HALV00001", "/HALV00001/0int", "/HALV00001/0int/DATA.BIN",
                                              "/HALV00001/0int/PARAM.BIN"}));
}

// A save cut before it was complete leaves a slot folder holding only the
// host's unfinished files (or nothing): the slot is free, not listed as a
// save, and "new data" takes it, the leftovers gone.
TEST_F(SavedataDialogStick, ASlotACutSaveLeftIsFree)
{
    Fill(2);
    for (const char* File : {"DATA.BIN", kSavedataParamFile})
        std::filesystem::remove(Root.Path() + "/ms0/HALV00001/0int/" + File);
    Root.Put("ms0/HALV00001/0int/DATA.BIN.new", "Half"); // an earlier build's
    Root.Put("ms0/HALV00001/0int/DATA.BIN.new.4242.7", "Half");
    std::filesystem::create_directories(Root.Path() + "/ms0/HALV00001/2int");

    SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    std::memset(Data, 0, sizeof(Data));
    EXPECT_EQ(Run(P, {0, X, 0}), 0) << "the first row is the one save";
    EXPECT_STREQ(P.saveName, "1int");
    EXPECT_STREQ(Data, "Bren");
    P = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    EXPECT_EQ(Run(P, {0, Down, 0, X, 0}), 0) << "and the only one";
    EXPECT_STREQ(P.saveName, "1int");

    for (const char* Expected : {"0int", "2int", "3int"})
    {
        P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, Expected);
        EXPECT_EQ(Run(P, {0, X, 0}), 0);
        EXPECT_STREQ(P.saveName, Expected);
        EXPECT_EQ(Root.Get(std::string("ms0/HALV00001/") + Expected + "/DATA.BIN").c_str(),
                  std::string(Expected));
    }
    EXPECT_EQ(Stored(1), "Bren");
    EXPECT_TRUE(Unfinished(Root.Path() + "/ms0").empty());
    EXPECT_EQ(host::SavedataReplaceQuestions(), 0);
}

// A list can open on the save its block names; one that is not listed leaves
// the focus on the first row.
TEST_F(SavedataDialogStick, AListCanOpenOnTheSaveItNames)
{
    const struct
    {
        const char* Named;
        std::vector<bool> Left;
    } Cases[] = {{"1int", {true, false, true}}, {"4int", {false, true, true}}};
    for (const auto& Case : Cases)
    {
        std::filesystem::remove_all(Root.Path() + "/ms0/HALV00001");
        Fill(3);
        SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_LISTDELETE, "");
        P.focus = kSavedataFocusSaveName;
        std::snprintf(P.saveName, sizeof(P.saveName), "%s", Case.Named);
        EXPECT_EQ(Run(P, {0, X, 0, Right, 0, X, 0}), 0) << Case.Named;
        for (int Slot = 0; Slot < 3; Slot++)
            EXPECT_EQ(std::filesystem::exists(Root.Path() + "/ms0/HALV00001/" + std::to_string(Slot) + "int"),
                      Case.Left[size_t(Slot)])
                << Case.Named << " " << Slot;
    }
}
// A program killed while it saves (its own slot again and again, and new
// profiles; killed in its first, second or third pair of saves) leaves every
// save whole: its slot holds the old save or the new
// one, any other slot a whole save or nothing, and what it left unfinished
// goes with the next saves.
TEST_F(SavedataDialogStick, AWriterKilledMidSaveLeavesEverySaveWhole)
{
    for (int Round = 0; Round < 20; Round++)
    {
        std::filesystem::remove_all(Root.Path() + "/ms0/HALV00001");
        Fill(1);
        int Gate[2], Ready[2];
        ASSERT_EQ(::pipe(Gate), 0);
        ASSERT_EQ(::pipe(Ready), 0);
        const pid_t Child = Spawn(Gate,
                                  [&]
                                  {
                                      host::ChooseSavedataEntry(kSavedataFocusedEntry);
                                      for (int i = 0;; i++)
                                      {
                                          if (i == Round % 3 && ::write(Ready[1], "x", 1) != 1) return 1;
                                          SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_SAVE, "Zed");
                                          std::snprintf(P.saveName, sizeof(P.saveName), "0int");
                                          Run(P, {0});
                                          P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, "New");
                                          Run(P, {0});
                                      }
                                  });
        ::close(Gate[0]);
        ::close(Gate[1]);
        char Byte = 0;
        ASSERT_EQ(::read(Ready[0], &Byte, 1), 1);
        ::kill(Child, SIGKILL);
        ::waitpid(Child, nullptr, 0);
        ::close(Ready[0]);
        ::close(Ready[1]);

        EXPECT_TRUE(Stored(0) == "Ayla" || Stored(0) == "Zed") << "round " << Round << ": " << Stored(0);
        for (int Slot = 1; Slot < 5; Slot++)
        {
            const std::string Folder = Root.Path() + "/ms0/HALV00001/" + std::to_string(Slot) + "int";
            if (!std::filesystem::exists(Folder)) continue;
            EXPECT_EQ(Stored(Slot), "New") << "round " << Round << " slot " << Slot;
            EXPECT_EQ(Root.Get("ms0/HALV00001/" + std::to_string(Slot) + "int/" + kSavedataParamFile).size(),
                      kSavedataParamFileSize)
                << "round " << Round << " slot " << Slot;
        }
        // The next saves of both kinds clear what it left (over the other
        // program's file: agreed).
        std::filesystem::remove_all(Root.Path() + "/ms0/HALV00001/4int");
        host::ChooseSavedataEntry(kSavedataFocusedEntry);
        host::AnswerSavedataReplace(true);
        SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_SAVE, "Ayla");
        std::snprintf(P.saveName, sizeof(P.saveName), "0int");
        EXPECT_EQ(Run(P, {0}), 0);
        P = Block(PSP_UTILITY_SAVEDATA_LISTSAVE, "New");
        EXPECT_EQ(Run(P, {0}), 0);
        EXPECT_EQ(Unfinished(Root.Path() + "/ms0"), std::vector<std::string>{}) << "round " << Round;
        host::ChooseSavedataEntry(kSavedataPlayerSteers);
    }
}
} // namespace

namespace
{
// A plain save writes over the file it last read or wrote in its slot
// without a word; another file put there since (a stick swapped for one
// whose same slot holds another profile) is replaced only when the player
// answers yes to the question, which opens on "No".
TEST_F(SavedataDialogStick, APlainSaveAsksBeforeItReplacesAnotherProfile)
{
    Fill(2);
    SceUtilitySavedataParam Load = Block(PSP_UTILITY_SAVEDATA_LISTLOAD, "");
    ASSERT_EQ(Run(Load, {0, X, 0}), 0);
    ASSERT_STREQ(Load.saveName, "0int");
    const auto PlainSave = [&](const char* Name, const char* Slot)
    {
        SceUtilitySavedataParam P = Block(PSP_UTILITY_SAVEDATA_SAVE, Name);
        std::snprintf(P.saveName, sizeof(P.saveName), "%s", Slot);
        return P;
    };
    // What the program knows is saved over at once (nothing shown).
    SceUtilitySavedataParam Known = PlainSave("Ayla2", "0int");
    EXPECT_EQ(Run(Known, {0}), 0);
    EXPECT_EQ(Stored(0), "Ayla2");
    EXPECT_EQ(host::SavedataReplaceQuestions(), 0);

    const std::string Other("Zora\0\x01\x02 another", 16);
    const struct
    {
        const char* What;
        std::vector<uint32_t> Pad;
        int32_t Result;
        bool Written;
    } Cases[] = {
        {"confirm on the focused No", {0, X, 0}, 1, false},
        {"back", {0, O, 0}, 1, false},
        {"Yes", {0, Right, 0, X, 0}, 0, true},
    };
    int32_t Questions = 0;
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        Root.Put("ms0/HALV00001/0int/DATA.BIN", Other);
        SceUtilitySavedataParam P = PlainSave("Ayla3", "0int");
        host::RgbaImage Asking;
        EXPECT_EQ(Run(P, Case.Pad, &Asking, 0), Case.Result);
        EXPECT_EQ(host::SavedataReplaceQuestions(), ++Questions);
        // The question over the save it would replace, "No" lit.
        EXPECT_GT(Count(Asking, 280, 146, 320, 170, 62, 96, 170), 500);
        EXPECT_EQ(Count(Asking, 150, 146, 210, 170, 62, 96, 170), 0);
        if (Case.Written)
            EXPECT_EQ(Stored(0), "Ayla3");
        else
            EXPECT_EQ(Root.Get("ms0/HALV00001/0int/DATA.BIN"), Other) << "left byte for byte";
    }
    // Once written, the file is the program's own again: saved over at once.
    SceUtilitySavedataParam Again = PlainSave("Ayla4", "0int");
    EXPECT_EQ(Run(Again, {0}), 0);
    EXPECT_EQ(Stored(0), "Ayla4");
    EXPECT_EQ(host::SavedataReplaceQuestions(), Questions);

    // A slot whose file is gone is a plain new save; one that had none (its
    // save deleted) and holds one now is another profile.
    std::filesystem::remove_all(Root.Path() + "/ms0/HALV00001/1int");
    SceUtilitySavedataParam Gone = PlainSave("Bren2", "1int");
    EXPECT_EQ(Run(Gone, {0}), 0);
    EXPECT_EQ(Stored(1), "Bren2");
    SceUtilitySavedataParam Delete = Block(PSP_UTILITY_SAVEDATA_DELETE, "");
    std::snprintf(Delete.saveName, sizeof(Delete.saveName), "1int");
    EXPECT_EQ(Run(Delete, {0}), 0);
    Root.Put("ms0/HALV00001/1int/DATA.BIN", Other);
    SceUtilitySavedataParam Appeared = PlainSave("Bren3", "1int");
    EXPECT_EQ(Run(Appeared, {0, X, 0}), 1);
    EXPECT_EQ(Root.Get("ms0/HALV00001/1int/DATA.BIN"), Other);

    // Without the player (a test's answer), no is no too.
    host::ChooseSavedataEntry(kSavedataFocusedEntry);
    SceUtilitySavedataParam Answered = PlainSave("Bren4", "1int");
    EXPECT_EQ(Run(Answered, {0}), 1);
    EXPECT_EQ(Root.Get("ms0/HALV00001/1int/DATA.BIN"), Other);
}

// What the program knows of the slots goes on in the program it relaunches
// into, through the environment.
TEST_F(SavedataDialogStick, WhatASaveKnowsGoesOnAcrossARelaunch)
{
    Fill(1);
    host::PrepareForExec();
    const char* Carried = std::getenv("HALVORN_SAVES_SEEN");
    ASSERT_NE(Carried, nullptr);
    const std::map<std::string, host::SavedataIdentity> Seen = host::DecodeSavedataSeen(Carried);
    ASSERT_EQ(Seen.count("HALV00001/0int"), 1u) << Carried;
    const std::string File = Root.Get("ms0/HALV00001/0int/DATA.BIN");
    EXPECT_EQ(Seen.at("HALV00001/0int"), host::IdentityOfSavedata(File.data(), File.size()));
    unsetenv("HALVORN_SAVES_SEEN");
}

TEST(SavedataIdentity, APlainSaveReplacesOnlyTheFileItKnows)
{
    const host::SavedataIdentity A = host::IdentityOfSavedata("Ayla", 4);
    const host::SavedataIdentity B = host::IdentityOfSavedata("Ayle", 4);
    const host::SavedataIdentity None;
    const struct
    {
        const char* What;
        const host::SavedataIdentity* Known;
        host::SavedataIdentity Now;
        bool MayReplace;
    } Cases[] = {
        {"the file it knows", &A, A, true},
        {"another file", &A, B, false},
        {"a file where it knew none", &None, A, false},
        {"the file gone", &A, None, true},
        {"a slot never read or written", nullptr, A, true},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(host::SavedataSaveMayReplace(Case.Known, Case.Now), Case.MayReplace) << Case.What;

    // The carried text round-trips; entries it cannot read are skipped.
    const std::map<std::string, host::SavedataIdentity> Seen = {{"GAME/0int", A}, {"GAME/1int", None}};
    EXPECT_EQ(host::DecodeSavedataSeen(host::EncodeSavedataSeen(Seen)), Seen);
    const std::map<std::string, host::SavedataIdentity> Read =
        host::DecodeSavedataSeen("GAME/0int=00000000000000ff;../x=-;GAME=-;GAME/1int=12;GAME/2int=-;;=");
    ASSERT_EQ(Read.size(), 2u);
    EXPECT_EQ(Read.at("GAME/0int").Hash, 0xffu);
    EXPECT_FALSE(Read.at("GAME/2int").Present);
}
} // namespace
