#include "tools/make_sample_disc/ui_content.h"

#include "platform/host/save/glyph_columns.h"
#include "tools/bytecode_assembler/script_listings.h"
#include "tools/pyrel_fixtures/font_writer.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/highlights.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/control_options_page.h"
#include "ui/menus/pages/controls_layout_page.h"
#include "ui/menus/pages/credits_page.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/hud_gauges.h"
#include "ui/menus/pages/hud_icons.h"
#include "ui/menus/pages/hud_messages.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/hud_panels.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/match_results_page.h"
#include "ui/menus/pages/name_entry_page.h"
#include "ui/menus/pages/network_error_page.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/sound_page.h"
#include "ui/menus/pages/stats_page.h"
#include "ui/menus/simple_page_handler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>

using namespace pyrel::fixtures;

namespace
{
template <size_t N> constexpr FSampleUiIds Ids(const u32 (&Array)[N])
{
    return {Array, u32(N)};
}
constexpr FSampleUiIds One(const u32& Id)
{
    return {&Id, 1};
}

constexpr u32 kHighlightIds[] = {FocusHighlight::kNewFocusHighlightId, FocusHighlight::kFadingHighlightId};
// Ids the menu code writes in place (row labels, box texts): listed here once.
constexpr u32 kMainMenuRowLabels[] = {0x3852c886,
                                      0x302df2e4,
                                      0x59093abf,
                                      0x98d521a6,
                                      0xc82b1146,
                                      MenuPageHandler::kQuitGameLabel,
                                      MenuPageHandler::kQuitGameText};
constexpr u32 kProfileRowLabels[] = {0x769a9b38, 0x9c72496d, 0x62819e34, 0xf753d869};
constexpr u32 kCampaignRowLabels[] = {0x2ed66bdc, 0x2b32eb56, 0x5505ec56, 0xe552ac84, 0x3fe92484, 0x9b2a9511};
constexpr u32 kSaveBoxTexts[] = {0x106f0011, 0x3e26ec16, 0x087822dd, 0xd168e34d, 0x25102277,
                                 0x30227904, 0x0574a11e, 0x48c44caf, 0xd8ca3b28, 0x73a42984,
                                 0x97d6e1a7, 0xc94b8ce7, 0xfbf9618f, 0xaa1ae61d, 0x8aa6f875,
                                 0x7b674d60, 0x9edeaf84, 0x6f1f1a91, 0x30c29663, 0x6a1d27e3};
constexpr u32 kBoxCaptions[] = {0xb15ac128, 0xbb1411c6, 0xa562e49e, 0xe5461d03,
                                0x18420e3b, 0x03258fb4, 0x2679b4af};
constexpr u32 kCampaignComplete = MissionEndPageHandler::kCampaignCompleteText;
constexpr u32 kInGameTexts[] = {0x54c6d886,
                                0x1c3ff697,
                                0xd8ca3b28,
                                0x3998c680,
                                0x39be46b3,
                                0xa9b9e71a,
                                0xd19189a1,
                                0xebd659b1,
                                0x2d21d10a,
                                0x28b37ba5,
                                0x3c8539f6,
                                0x9161c38a,
                                0x63349b30,
                                0x0be1ffeb,
                                0x41494685,
                                QuitToMenuPageHandler::kGoalsLabel,
                                QuitToMenuPageHandler::kMatchQuitText,
                                kCampaignComplete,
                                MissionEndPageHandler::kCampaignCompleteSaveHint,
                                MissionEndPageHandler::kCampaignCompleteBackHint};
// The mission-end page's instances that show a text: its title when won or
// lost, the single-player save hint, the hint of a lost mission or a
// replay's win, the match's outcome line of each side.
constexpr u32 kMissionEndWonTitle = 0x540d6217, kMissionEndLostTitle = 0xfd16ce57,
              kMissionEndSaveHint = 0x87d6fe71, kMissionEndWonLine = 0x0eaed602,
              kMissionEndLostLine = 0x7d237590, kMissionEndGoOnHint = 0x5497efe6;
constexpr u32 kMissionEndTexts[] = {kMissionEndWonTitle, 0x9b7db83a,          kMissionEndLostTitle,
                                    0x37597a61,          kMissionEndSaveHint, kMissionEndGoOnHint,
                                    kMissionEndWonLine,  kMissionEndLostLine, 0x9d2ae54a};
// The HUD message box's panel: its opening frames (0-10, the last the open
// look) and its closing ones (11-21), which show the same panel.
constexpr u32 kHudMessageArea = 914;
// The two players' score panels of the two-player HUD, an area each (the
// panel writes its name and numbers into the area its instance shows): the
// name, then the credits and the kills with their limits.
constexpr u32 kHudPanelAreas[] = {915, 916};
constexpr u32 kHudBarIds[] = {0x5c82e5fd, 0xc58bb447, 0x552ee7ae, 0x7734e902, 0xeccd02e0,
                              0xe6e96670, 0xf6191cb9, 0xe3b06c7d, 0xfa1b18d6};
constexpr u32 kNameEntryKeys[] = {0x1d6130c3, 0x6b2849be, 0x30c04fcf, 0xe099e5ed,
                                  0x979ed57b, 0x0721c8ea, 0x7026f87c};
constexpr u32 kNameEntryMarks[] = {0x3dd7ffa7, 0xa3b36a04, 0xd4b45a92, 0x4dbd0b28,
                                   0x3aba3bbe, 0xaa05262f, 0xdd0216b9};

// The two columns of the lobby's and the stats page's tables (the lobby's
// own keys), and the multiplayer pages' ids the code keeps to itself: the
// texts of the network pages (join status and boxes, lobby slots, the value
// shown before the session's own, the network failure codes).
constexpr const auto& kNetworkTableColumns = NetworkLobbyPageHandler::kColumnKeys;
// The stats page finds its name text where the lobby finds a slot's.
static_assert(StatsPageHandler::kNameTextId == NetworkLobbyPageHandler::kSlotTextId);
constexpr u32 kNetworkTexts[] = {network_pages::kStartupNoticeText,
                                 network_pages::kErrorBoxTitle,
                                 JoinGamePageHandler::kSearchingText,
                                 0x2e552a7f,
                                 0x635d0d3d,
                                 0x02eb1635,
                                 0x6e203da2,
                                 0x2616356e,
                                 0x0fa64047,
                                 0x5b6369be,
                                 0xf26d40ab,
                                 0xb8c7b4c4,
                                 0xfbf3739f,
                                 0xd1195d87,
                                 0x50c048a1,
                                 0x28e32aa4,
                                 0x599806f1,
                                 0x38980444,
                                 NetworkErrorPageHandler::kDesyncTextId,
                                 NetworkErrorPageHandler::kPeerLeftTextId};

// The name entry's keyboard on the disc: the alphabet and the digits in three
// rows of twelve keys that the pad walks, each typing its label. The bottom
// row's keys over OK, delete and space carry the ids the page's navigation
// memory knows; the disc's own ids name the others.
struct FSampleKey
{
    u32 Id;
    const char16_t* Label;
};
constexpr u32 kNameEntryDiscKeys[] = {0x834a8343, 0xf44db3d5, 0x6a292676, 0x1d2e16e0, 0x8427475a, 0xf32077cc,
                                      0x639f6a5d, 0x14985acb, 0x8d910b71, 0xfa963be7, 0x64f2ae44, 0x13f59ed2,
                                      0x8afccf68, 0xfdfbfffe, 0x70f3f20b, 0x07f4c29d, 0x9efd9327, 0xe9faa3b1,
                                      0x779e3612, 0x00990684, 0x9990573e, 0xee9767a8, 0x7e287a39, 0x092f4aaf,
                                      0xd34ff27f, 0x3a2c574a, 0x4d2b67dc, 0x449d2bf7};
constexpr s32 kNameKeyColumns = 12;
constexpr FSampleKey kNameEntryKeyRow[] = {
    {PageHandler21::kFirstKeyId, u"A"}, {kNameEntryDiscKeys[0], u"B"},  {kNameEntryDiscKeys[1], u"C"},
    {kNameEntryDiscKeys[2], u"D"},      {kNameEntryDiscKeys[3], u"E"},  {kNameEntryDiscKeys[4], u"F"},
    {kNameEntryDiscKeys[5], u"G"},      {kNameEntryDiscKeys[6], u"H"},  {kNameEntryDiscKeys[7], u"I"},
    {kNameEntryDiscKeys[8], u"J"},      {kNameEntryDiscKeys[9], u"K"},  {kNameEntryDiscKeys[10], u"L"},
    {kNameEntryDiscKeys[11], u"M"},     {kNameEntryDiscKeys[12], u"N"}, {kNameEntryDiscKeys[13], u"O"},
    {kNameEntryDiscKeys[14], u"P"},     {kNameEntryDiscKeys[15], u"Q"}, {kNameEntryDiscKeys[16], u"R"},
    {kNameEntryDiscKeys[17], u"S"},     {kNameEntryDiscKeys[18], u"T"}, {kNameEntryDiscKeys[19], u"U"},
    {kNameEntryDiscKeys[20], u"V"},     {kNameEntryDiscKeys[21], u"W"}, {kNameEntryDiscKeys[22], u"X"},
    {kNameEntryDiscKeys[23], u"Y"},     {kNameEntryKeys[0], u"Z"},      {kNameEntryKeys[1], u"0"},
    {kNameEntryKeys[2], u"1"},          {kNameEntryDiscKeys[24], u"2"}, {kNameEntryKeys[3], u"3"},
    {kNameEntryDiscKeys[25], u"4"},     {kNameEntryDiscKeys[26], u"5"}, {kNameEntryKeys[4], u"6"},
    {kNameEntryKeys[5], u"7"},          {kNameEntryKeys[6], u"8"},      {kNameEntryDiscKeys[27], u"9"}};
static_assert(std::size(kNameEntryKeyRow) == 3 * kNameKeyColumns);
static_assert(std::size(kNameEntryKeyRow) == std::size(kNameEntryKeys) + std::size(kNameEntryDiscKeys) + 1);

// Page-table entries, as the menu code numbers the pages.
enum : s32
{
    P_Box0 = 0,
    P_Box1,
    P_Box2,
    P_Box3,
    P_Box4,
    P_SaveGame,
    P_LoadGame,
    P_Settings,
    P_ControlOptions,
    P_ControlsLayout,
    P_SoundPage,
    P_Checkpoint,
    P_SaveData,
    P_Credits,
    P_Hud,
    P_Merchant,
    P_HudOverlay,
    P_MissionEnd,
    P_Fade,
    P_NetworkError,
    P_PressStart,
    P_NameEntry,
    P_Profile,
    P_MainMenu,
    P_Campaign,
    P_Chapter,
    P_NewGame,
    P_Multiplayer,
    P_Host,
    P_Join,
    P_Lobby,
    P_Stats,
    P_Placeholder,
    P_Placeholder2,
    P_PauseMenu,
    P_Goal,
    P_Retry,
    P_MatchResults,
    P_Entries
};
static_assert(P_Entries == kPageTableEntries);

// The table's names: the pages (by page-table entry), the scenes and the
// kinds (by enum value), and every id group a row may name. The numbers stay
// the menu code's constants; the file only names them.
constexpr const char* kUiPageNames[] = {
    "Box0",       "Box1",       "Box2",        "Box3",           "Box4",
    "SaveGame",   "LoadGame",   "Settings",    "ControlOptions", "ControlsLayout",
    "SoundPage",  "Checkpoint", "SaveData",    "Credits",        "Hud",
    "Merchant",   "HudOverlay", "MissionEnd",  "Fade",           "NetworkError",
    "PressStart", "NameEntry",  "Profile",     "MainMenu",       "Campaign",
    "Chapter",    "NewGame",    "Multiplayer", "Host",           "Join",
    "Lobby",      "Stats",      "Placeholder", "Placeholder2",   "PauseMenu",
    "Goal",       "Retry",      "MatchResults"};
static_assert(std::size(kUiPageNames) == P_Entries);
constexpr const char* kUiSceneRowNames[SAMPLESCENE_Count] = {"common", "main", "hud", "pause", "strings"};
constexpr const char* kUiKindNames[] = {"Page",     "Button", "FocusButton", "List",       "Text",
                                        "Image",    "Shape",  "Instance",    "Autonomous", "RowCell",
                                        "AreaText", "Symbol", "String"};
static_assert(std::size(kUiKindNames) == SAMPLEUI_String + 1);

struct FUiIdName
{
    const char* Name;
    FSampleUiIds Ids;
};
constexpr FUiIdName kUiIdNames[] = {
    {"SimplePageHandler.FirstButton", One(SimplePageHandler::kFirstButtonId)},
    {"SimplePageHandler.SecondButton", One(SimplePageHandler::kSecondButtonId)},
    {"SimplePageHandler.ThirdButton", One(SimplePageHandler::kThirdButtonId)},
    {"SimplePageHandler.Title", One(SimplePageHandler::kTitleId)},
    {"SimplePageHandler.Body", One(SimplePageHandler::kBodyId)},
    {"Highlights", Ids(kHighlightIds)},
    {"MenuPageHandler.List", One(MenuPageHandler::kListId)},
    {"MenuPageHandler.BackHint", One(MenuPageHandler::kBackHintId)},
    {"ChangeHints", Ids(kChangeHintIds)},
    {"SettingsLabelColumn", One(kSettingsLabelColumn)},
    {"SettingsValueColumn", One(kSettingsValueColumn)},
    {"PageHandler09.Grids", Ids(PageHandler09::kGridIds)},
    {"PageHandler09.HiddenInstance", One(PageHandler09::kHiddenInstanceId)},
    {"PageHandler09.ShownInstance", One(PageHandler09::kShownInstanceId)},
    {"PageHandler09.TitleInstance", One(PageHandler09::kTitleInstanceId)},
    {"PageHandler10.Sliders", Ids(PageHandler10::kSliderIds)},
    {"FadePageHandler.Overlay", One(FadePageHandler::kOverlayId)},
    {"FadePageHandler.Bars", Ids(FadePageHandler::kBarIds)},
    {"PageHandler21.EditText", One(PageHandler21::kEditTextId)},
    {"PageHandler21.FirstKey", One(PageHandler21::kFirstKeyId)},
    {"PageHandler21.SpaceKey", One(PageHandler21::kSpaceKeyId)},
    {"PageHandler21.OkButton", One(PageHandler21::kOkButtonId)},
    {"PageHandler21.DeleteKey", One(PageHandler21::kDeleteKeyId)},
    {"NameEntryKeys", Ids(kNameEntryKeys)},
    {"NameEntryDiscKeys", Ids(kNameEntryDiscKeys)},
    {"NameEntryMarks", Ids(kNameEntryMarks)},
    {"PageHandler21.EmptyHint", One(PageHandler21::kEmptyHintId)},
    {"PageHandler21.NamePresent", One(PageHandler21::kNamePresentId)},
    {"PageHandler21.OkFocusMark", One(PageHandler21::kOkFocusMarkId)},
    {"MenuPageHandler.Description", One(MenuPageHandler::kDescriptionId)},
    {"MenuPageHandler.LeftArrow", One(MenuPageHandler::kLeftArrowId)},
    {"MenuPageHandler.RightArrow", One(MenuPageHandler::kRightArrowId)},
    {"MenuPageHandler.ImageColumn", One(MenuPageHandler::kImageColumn)},
    {"MenuPageHandler.TitleColumn", One(MenuPageHandler::kTitleColumn)},
    {"MenuPageHandler.ChapterImages", Ids(MenuPageHandler::kChapterImageIds)},
    {"JoinGamePageHandler.StatusText", One(JoinGamePageHandler::kStatusTextId)},
    {"JoinGamePageHandler.Found", One(JoinGamePageHandler::kFoundId)},
    {"JoinGamePageHandler.NoneFound", One(JoinGamePageHandler::kNoneFoundId)},
    {"NetworkLobbyPageHandler.Slots", Ids(NetworkLobbyPageHandler::kSlotIds)},
    {"NetworkLobbyPageHandler.StartHint", One(NetworkLobbyPageHandler::kStartHintId)},
    {"NetworkLobbyPageHandler.SlotText", One(NetworkLobbyPageHandler::kSlotTextId)},
    {"NetworkTableColumns", Ids(kNetworkTableColumns)},
    {"MatchResultsPageHandler.List", One(MatchResultsPageHandler::kListId)},
    {"MatchResultsPageHandler.Names", Ids(MatchResultsPageHandler::kNameIds)},
    {"MatchResultsPageHandler.Columns", Ids(MatchResultsPageHandler::kColumnKeys)},
    {"StatsPageHandler.NameHolder", One(StatsPageHandler::kNameHolderId)},
    {"CreditsPageHandler.Texts", Ids(CreditsPageHandler::kTextIds)},
    {"HudPageHandler.Notice", One(HudPageHandler::kNoticeId)},
    {"HudPageHandler.MultiplierText", One(HudPageHandler::kMultiplierTextId)},
    {"HudPageHandler.Timer", One(HudPageHandler::kTimerId)},
    {"HudPageHandler.TimerText", One(HudPageHandler::kTimerTextId)},
    {"HudPageHandler.UpFlash", One(HudPageHandler::kUpFlashId)},
    {"HudPageHandler.DownFlash", One(HudPageHandler::kDownFlashId)},
    {"HudPageHandler.PausePrompt", One(HudPageHandler::kPausePromptId)},
    {"HudPageHandler.BlackScreen", One(HudPageHandler::kBlackScreenId)},
    {"HudPageHandler.LocalPanel", One(HudPageHandler::kLocalPanelId)},
    {"HudPageHandler.OtherPanel", One(HudPageHandler::kOtherPanelId)},
    {"HudPageHandler.GoalIcon", One(HudPageHandler::kGoalIconId)},
    {"HudPageHandler.ModeIcons", Ids(HudPageHandler::kModeIconIds)},
    {"HudPageHandler.HiddenBesideModeIcons", Ids(HudPageHandler::kHiddenBesideModeIcons)},
    {"HudPageHandler.HiddenBesideLevelGauge", One(HudPageHandler::kHiddenBesideLevelGauge)},
    {"HudPageHandler.HiddenEveryTick", One(HudPageHandler::kHiddenEveryTick)},
    {"HudBars", Ids(kHudBarIds)},
    {"HudHealthGauge.Ids", Ids(HudHealthGauge::kIds)},
    {"HudEnergyGauge.Ids", Ids(HudEnergyGauge::kIds)},
    {"HudModeHealthGauge.Ids", Ids(HudModeHealthGauge::kIds)},
    {"HudModeHeatGauge.Ids", Ids(HudModeHeatGauge::kIds)},
    {"HudLevelGauge.Instance", One(HudLevelGauge::kInstanceId)},
    {"HudAmmoCounter.Counter", One(HudAmmoCounter::kCounterId)},
    {"HudAmmoCounter.Text", One(HudAmmoCounter::kTextId)},
    {"HudActionIcon.Images", Ids(HudActionIcon::kImageIds)},
    {"HudRefillNotice.Notice", One(HudRefillNotice::kNoticeId)},
    {"HudRefillNotice.PictureImage", One(HudRefillNotice::kPictureImageId)},
    {"HudRefillNotice.Text", One(HudRefillNotice::kTextId)},
    {"HudMessageBox.Box", One(HudMessageBox::kBoxId)},
    {"HudMessageBox.Text", One(HudMessageBox::kTextId)},
    {"HudMessageBox.ContinuePrompt", One(HudMessageBox::kContinuePromptId)},
    {"HudCaption.Caption", One(HudCaption::kCaptionId)},
    {"HudPlayerPanel.Icons", Ids(HudPlayerPanel::kIconIds)},
    {"HudWeaponIcon.Pictures", Ids(HudWeaponIcon::kPictureIds)},
    {"HudActionIcon.Pictures", Ids(HudActionIcon::kPictureIds)},
    {"HudRefillNotice.HealthPicture", One(HudRefillNotice::kHealthPicture)},
    {"HudRefillNotice.EnergyPicture", One(HudRefillNotice::kEnergyPicture)},
    {"HudMessageArea", One(kHudMessageArea)},
    {"HudPanelAreas", Ids(kHudPanelAreas)},
    {"HudRefillNotice.SlotPictures", Ids(HudRefillNotice::kSlotPictures)},
    {"HudPlayerPanel.NameText", One(HudPlayerPanel::kNameTextId)},
    {"HudPlayerPanel.Texts", Ids(HudPlayerPanel::kTextIds)},
    {"MissionEndPageHandler.NextText", One(MissionEndPageHandler::kNextTextId)},
    {"MissionEndPageHandler.ControllerMark", One(MissionEndPageHandler::kControllerMarkId)},
    {"MissionEndTexts", Ids(kMissionEndTexts)},
    {"GoalPageHandler.List", One(GoalPageHandler::kListId)},
    {"GoalPageHandler.Marks", Ids(GoalPageHandler::kMarkIds)},
    {"GoalPageHandler.MapGoalText", One(GoalPageHandler::kMapGoalTextId)},
    {"PageHandler.EntryAnimation1", One(PageHandler::kEntryAnimation1Id)},
    {"PageHandler.EntryAnimation2", One(PageHandler::kEntryAnimation2Id)},
    {"QuitToMenuPageHandler.Hidden", One(QuitToMenuPageHandler::kHiddenId)},
    {"MainMenuRowLabels", Ids(kMainMenuRowLabels)},
    {"ProfileRowLabels", Ids(kProfileRowLabels)},
    {"CampaignRowLabels", Ids(kCampaignRowLabels)},
    {"NewGamePageHandler.RowLabels", Ids(NewGamePageHandler::kRowLabels)},
    {"SaveBoxTexts", Ids(kSaveBoxTexts)},
    {"BoxCaptions", Ids(kBoxCaptions)},
    {"InGameTexts", Ids(kInGameTexts)},
    {"RetryMenuPageHandler.RowLabels", Ids(RetryMenuPageHandler::kRowLabels)},
    {"GoalPageHandler.CompletedString", One(GoalPageHandler::kCompletedStringId)},
    {"PageHandler08.OptionLabels", Ids(PageHandler08::kOptionLabelIds)},
    {"PageHandler09.SchemeLabels", Ids(PageHandler09::kSchemeLabelIds)},
    {"PageHandler09.RowLabel", One(PageHandler09::kRowLabelId)},
    {"PageHandler09.TitleString", One(PageHandler09::kTitleStringId)},
    {"PageHandler10.RowLabels", Ids(PageHandler10::kRowLabelIds)},
    {"HudRefillNotice.BlankString", One(HudRefillNotice::kBlankStringId)},
    {"NetworkTexts", Ids(kNetworkTexts)},
    {"StatsPageHandler.RowLabels", Ids(StatsPageHandler::kRowLabelIds)},
};

// The index of Word in Names; -1 when it is none of them.
template <size_t N> s32 FindUiName(const char* const (&Names)[N], const std::string& Word)
{
    for (size_t Index = 0; Index < N; ++Index)
        if (Word == Names[Index]) return s32(Index);
    return -1;
}

// The disc's table, read once from its file into storage of its own (no heap:
// the table outlives the heaps of the tests that write scenes); empty, with
// the fault reported, when the file is refused.
constexpr size_t kMostUiRows = 512;
std::span<const FSampleUiEntry> UiTable()
{
    static FSampleUiEntry Rows[kMostUiRows];
    static size_t Count = 0;
    static bool Read = false;
    if (!Read)
    {
        Read = true;
        std::vector<FSampleUiEntry> Table;
        std::string Error;
        if (!ReadSampleUiTable(SAMPLE_DISC_UI_FILE, Table, Error))
            std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
        else if (Table.size() > kMostUiRows)
            std::fprintf(stderr, "make_sample_disc: %s: more than %zu rows\n", SAMPLE_DISC_UI_FILE,
                         kMostUiRows);
        else
        {
            std::copy(Table.begin(), Table.end(), Rows);
            Count = Table.size();
        }
    }
    return {Rows, Count};
}

constexpr const char* kSceneNames[SAMPLESCENE_Count] = {"hv_common", "hv_main", "hv_hud", "hv_pause",
                                                        "hv_strings_"};
// Scene-local symbols every scene starts with: the symbol a button instance
// and a list row show (with the list columns' cells), and the area an
// instance shows (with the texts a handler finds in an instance's area).
constexpr u32 kRowSymbol = 900;
constexpr u32 kColumnRowSymbol = 902;
constexpr u32 kHighlightArea = 904;
constexpr u32 kInstanceArea = 903;
// The lobby's second player slot shows its own copy of the instance area:
// a handler writes a slot's name into the area its instance shows, so two
// slots sharing one area would show one name twice.
constexpr u32 kSecondSlotArea = 939;
// A message box's or the name entry's button, a letter key, and the band
// over a focused button.
constexpr u32 kButtonSymbol = 905;
constexpr u32 kLetterSymbol = 906;
constexpr u32 kButtonHighlightArea = 907;
// What the other instances show: a hint's line of text (its label), or
// nothing.
constexpr u32 kHintArea = 910;
constexpr u32 kEmptyArea = 911;
// A volume's slider: a bar as long as its value (frames 0-10, 11-21 while
// its row is selected).
constexpr u32 kSliderArea = 912;
// A title shown by an instance: one line in the page title's place and hand.
constexpr u32 kTitleArea = 913;

// The controls layout's picture of the keyboard: a line for each key or
// group of keys, its key cap and the console button it presses with what
// that does; the lines come in four groups, each the area of one of the
// shown scheme's four grid instances (the other schemes show nothing).
struct FLayoutLine
{
    const char16_t* Keys;
    const char16_t* Does;
};
constexpr FLayoutLine kLayoutLines[] = {
    {u"Arrows or W A S D", u"Stick: walk, menus"},
    {u"I J K L", u"D-pad: menus, swing view"},
    {u"Enter, Space or X", u"Cross: jump, choose"},
    {u"Backspace or C", u"Circle: back"},
    {u"Z", u"Square: fire"},
    {u"V", u"Triangle"},
    {u"Q", u"L: hold to lock on"},
    {u"E", u"R: hold to look around"},
    {u"Escape or P", u"Start: pause"},
    {u"Tab", u"Select"},
};
struct FLayoutGroup
{
    u32 Instance;
    u32 Area;
    s32 FirstLine, Lines;
};
constexpr FLayoutGroup kLayoutGroups[PageHandler09::kGroups] = {
    {PageHandler09::kGridIds[0], 920, 0, 2},
    {PageHandler09::kGridIds[PageHandler09::kSchemes], 921, 2, 4},
    {PageHandler09::kGridIds[2 * PageHandler09::kSchemes], 922, 6, 2},
    {PageHandler09::kGridIds[3 * PageHandler09::kSchemes], 923, 8, 2}};
static_assert(std::none_of(std::begin(kLayoutGroups), std::end(kLayoutGroups),
                           [](const FLayoutGroup& Group) { return Group.Area == kSecondSlotArea; }),
              "the lobby's second slot area takes a layout group's id");
constexpr bool LayoutGroupsCoverTheLines()
{
    s32 Next = 0;
    for (const FLayoutGroup& Group : kLayoutGroups)
    {
        if (Group.FirstLine != Next) return false;
        Next += Group.Lines;
    }
    return Next == s32(std::size(kLayoutLines));
}
static_assert(LayoutGroupsCoverTheLines());
// The picture's first line under the page's one-row list, and the pitch.
constexpr s16 kLayoutTop = 148, kLayoutLinePitch = 27;
constexpr s16 kKeyCapLeft = 40, kKeyCapRight = 270, kLayoutTextLeft = 290, kLayoutTextRight = 620;

// The row symbols of the lists with columns, one for each set of columns
// (a row symbol's children that are not the list's columns show the row's
// label): settings (label and value), chapters (picture and title), the
// lobby's and stats page's tables, and the match results (the row's label,
// then the local and the other player's numbers). A group of two leaves its
// third cell 0.
struct FColumnGroup
{
    u32 Symbol;
    u32 Cells[3];
};
constexpr FColumnGroup kColumnGroups[] = {
    {kColumnRowSymbol, {kSettingsLabelColumn, kSettingsValueColumn}},
    {908, {MenuPageHandler::kImageColumn, MenuPageHandler::kTitleColumn}},
    {909, {kNetworkTableColumns[0], kNetworkTableColumns[1]}},
    {940,
     {MatchResultsPageHandler::kColumnKeys[2], MatchResultsPageHandler::kColumnKeys[0],
      MatchResultsPageHandler::kColumnKeys[1]}}};
constexpr const char* kMenuFontName = "Menu";

constexpr u32 kPanelBitmapId = 901;
// A list row: a band across the middle of the screen.
constexpr RectKeyFields kRowRect{0xFF28324Au, 0, 0, 0, 0, 300, 0, 26};

// The title each page shows at its top, or null for the pages that show
// none (message boxes, the HUD and its overlay, the fade).
const char16_t* PageCaption(s32 Page)
{
    switch (Page)
    {
    case P_PressStart:
        return u"HALVORN";
    case P_Profile:
        return u"Profile";
    case P_MainMenu:
        return u"Main menu";
    case P_Campaign:
        return u"Campaign";
    case P_Chapter:
        return u"Chapters";
    case P_NewGame:
        return u"New game";
    case P_Multiplayer:
        return u"Multiplayer";
    case P_Host:
        return u"Host a game";
    case P_Join:
        return u"Join a game";
    case P_Lobby:
        return u"Lobby";
    case P_Stats:
        return u"Results";
    case P_Settings:
        return u"Settings";
    case P_ControlOptions:
        return u"Controls";
    case P_ControlsLayout:
        return u"Controls layout";
    case P_SoundPage:
        return u"Sound";
    case P_SaveGame:
        return u"Save game";
    case P_LoadGame:
        return u"Load game";
    case P_Checkpoint:
        return u"Checkpoint";
    case P_SaveData:
        return u"Saving";
    case P_NameEntry:
        return u"Enter your name";
    case P_NetworkError:
        return u"Network error";
    case P_PauseMenu:
        return u"Paused";
    case P_Retry:
        return u"Try again";
    case P_Goal:
        return u"Goals";
    case P_MissionEnd:
        return u""; // the outcome's own title shows
    case P_MatchResults:
        return u"Match results";
    case P_Merchant:
        return u"Merchant";
    case P_Credits:
        return u"Credits";
    default:
        return nullptr;
    }
}

// Where a page's content starts: its title, with its list 80 below.
constexpr s32 kPageTop = 30;
// The rows a list shows unless its page fills more (the main menu's five).
constexpr u8 kListRowsShown = 5;
// The credits' line pitch: the font's 16 and room for a descender and a gap.
constexpr s16 kCreditsLineHeight = 28;

bool InScene(s32 Page, ESampleUiScene Scene)
{
    for (const FSampleUiEntry& Row : UiTable())
        if (Row.Kind == SAMPLEUI_Page && Row.Page == Page && Row.Scene == Scene) return true;
    return false;
}

// The message boxes: the lines of body text each box has room for (the
// menus choose the box by the text's lines, 26 characters a line), and
// whether it shows a title.
s32 BoxLines(s32 Page)
{
    switch (Page)
    {
    case P_Box0:
        return 10; // seven lines or more
    case P_Box1:
        return 6; // five or six
    case P_Box2:  // four or fewer, with a title
    case P_Box3:
        return 4; // the same without one
    case P_Box4:
        return 6; // the large box
    default:
        return 0;
    }
}
bool BoxHasTitle(s32 Page)
{
    return Page != P_Box3;
}

// A box's geometry: 380 wide in the middle of the screen; the title, the
// body's lines (20 apart, 312 wide: 26 letters) and a row of buttons.
constexpr s16 kBoxLeft = 130, kBoxRight = 510, kBoxTextLeft = 164, kBoxTextRight = 476;
constexpr s16 kBoxLineHeight = 20, kBoxButtonWidth = 130, kBoxButtonHeight = 28;
struct FBoxLayout
{
    s16 Top, TitleTop, BodyTop, ButtonTop, Bottom;
};
FBoxLayout BoxLayout(s32 Page)
{
    const s16 Height =
        s16(14 + (BoxHasTitle(Page) ? 30 : 0) + BoxLines(Page) * kBoxLineHeight + 12 + kBoxButtonHeight + 14);
    FBoxLayout L{};
    L.Top = s16(240 - Height / 2);
    L.TitleTop = s16(L.Top + 14);
    L.BodyTop = s16(L.TitleTop + (BoxHasTitle(Page) ? 30 : 0));
    L.ButtonTop = s16(L.BodyTop + BoxLines(Page) * kBoxLineHeight + 12);
    L.Bottom = s16(L.Top + Height);
    return L;
}

// What a page draws under its elements:
// - a page of the front end, the HUD scene or the pause menu: a panel over
//   the whole screen (an image of the panel bitmap; the pause menu's lets
//   the game show through) and its title;
// - a page of the common scene, which opens over another page that stays
//   drawn (settings over the main menu or the pause menu, the name entry
//   over the profile page): the page below dimmed, a panel and the title;
//   rectangles, since the common scene loads first, before the font whose
//   page the panel bitmap names (its images find no texture);
// - a message box: the page below dimmed and the box;
// - the pages whose face is the message box they open (saving, the network
//   error): the page below dimmed;
// - the HUD: an invisible image of the panel bitmap, so that the rectangles
//   of the pages over it find the bitmap's white texel.
enum EFace
{
    FACE_None,
    FACE_Panel,
    FACE_DimmedPanel,
    FACE_Box,
    FACE_Dim,
    FACE_Texture,
};
EFace PageFace(s32 Page)
{
    if (BoxLines(Page)) return FACE_Box;
    if (Page == P_SaveData || Page == P_NetworkError) return FACE_Dim;
    if (Page == P_Hud) return FACE_Texture;
    if (!PageCaption(Page)) return FACE_None;
    return InScene(Page, SAMPLESCENE_Common) ? FACE_DimmedPanel : FACE_Panel;
}
s32 FaceChildren(s32 Page)
{
    if (Page == P_NameEntry) return 4; // its panel, title and name field
    switch (PageFace(Page))
    {
    case FACE_Panel:
        return Page == P_Credits ? 1 : 2; // the credits' title comes last (PageTop)
    case FACE_DimmedPanel:
        return 3;
    case FACE_Box:
        return 2;
    case FACE_Dim:
        return 1;
    case FACE_Texture:
        return 4; // the invisible image, the health gauge's frame and the two labels
    default:
        return 0;
    }
}

constexpr u32 kPanelColor = 0xFF101828u;
constexpr u32 kHudLabelColor = 0xFFE0E4F0u;
// The health gauge at the HUD's bottom left, full at its authored height.
constexpr RectKeyFields kHudHealthGauge{0xFF40D060u, 0, 0, 0, 28, 52, 300, 420};
// The message box across the top of the screen, and its text in it.
constexpr RectKeyFields kHudMessagePanel{0xD0101828u, 0, 0, 0, 100, 540, 40, 100};
constexpr u32 kDimColor = 0xB0000000u;
constexpr u32 kTitleColor = 0xFFF0D070u;
constexpr u32 kFrameColor = 0xFF5A6A8Au;
// The rectangle a face that covers the whole screen is drawn with. The 2D
// pass draws half a pixel up and left of the virtual grid, so an edge at 640
// (480) falls on the centre of the last column (row), which the rasteriser
// leaves to the primitive on the other side: a face ending there would never
// repaint that column and row, and whatever a page once drew into them (a
// line of text running off the screen) would stay on every page after it.
// Ending a virtual pixel further covers them.
constexpr s16 kScreenFaceRight = 641;
constexpr s16 kScreenFaceBottom = 481;

void WriteRect(SceneWriter& W, const RectKeyFields& Key, u8 Border = 0, u32 BorderColor = 0)
{
    W.Child(KIND_RectShape, 0, true, 0).Keyframe(0, 0);
    W.ShapeKey(Key, Border, BorderColor).ActionCount(0).RectShapeElement(1, Border ? 1 : 0);
}

void WritePanelImage(SceneWriter& W, u32 Color)
{
    W.Child(KIND_Image, 0, true, 0).Keyframe(0, 0);
    const RectKeyFields Screen{Color, 0, 0, 0, 0, kScreenFaceRight, 0, kScreenFaceBottom};
    W.ImageKey(Screen, 6.0f / 256.0f, 12.0f / 128.0f, 3.0f / 256.0f, 3.0f / 128.0f, 0, 0, 0,
               {Color, Color, Color, Color})
        .ActionCount(0)
        .ImageElement(true, kPanelBitmapId);
}

// A text of the menu font: its rectangle, alignment (0 left, 1 centre, 2
// right), word wrap, letter height (the font's, or twice it) and line pitch.
void WriteSceneText(SceneWriter& W, u32 Id, const RectKeyFields& Key, std::u16string_view Text = u"",
                    s32 HAlign = 0, bool Wrap = false, u16 Height = kSampleUiFontHeight,
                    s16 LineHeight = kSampleUiFontHeight)
{
    W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
    W.TextKey(Key, 0, 0, 0, Height, 0, 0, LineHeight, 0).ActionCount(0);
    W.TextElementBase(Text, HAlign, 0, Wrap ? 1 : 0).Str(kMenuFontName).Str("").Bool(0).Bool(0).Bool(0);
}

void WritePageTitle(SceneWriter& W, s32 Page)
{
    WriteSceneText(W, 0, {kTitleColor, 0, 0, 0, 40, 600, kPageTop, kPageTop + 40}, PageCaption(Page), 0,
                   false, 2 * kSampleUiFontHeight, 2 * kSampleUiFontHeight);
}

// What a page draws over its children: the credits' lines scroll up under a
// band of the panel's colour that holds the title, so they leave the screen
// below the title instead of running over it.
s32 TopChildren(s32 Page)
{
    return Page == P_Credits ? 2 : 0;
}
void WritePageTop(SceneWriter& W, s32 Page)
{
    if (Page != P_Credits) return;
    WriteRect(W, {kPanelColor, 0, 0, 0, 0, kScreenFaceRight, 0, kPageTop + 48});
    WritePageTitle(W, Page);
}

void WritePageFace(SceneWriter& W, s32 Page)
{
    const EFace Face = PageFace(Page);
    if (Face == FACE_DimmedPanel || Face == FACE_Box || Face == FACE_Dim)
        WriteRect(W, {kDimColor, 0, 0, 0, 0, kScreenFaceRight, 0, kScreenFaceBottom});
    if (Face == FACE_Box)
    {
        const FBoxLayout L = BoxLayout(Page);
        WriteRect(W, {kPanelColor, 0, 0, 0, kBoxLeft, kBoxRight, L.Top, L.Bottom}, 2, kFrameColor);
        return;
    }
    if (Face == FACE_Texture)
    {
        WritePanelImage(W, 0x00000000u);
        // What the HUD's values count: the health gauge's frame (the gauge
        // fills it from the bottom) and its label, and the multiplier's.
        WriteRect(W,
                  {0x90101828u, 0, 0, 0, s16(kHudHealthGauge.Left - 3), s16(kHudHealthGauge.Right + 3),
                   s16(kHudHealthGauge.Top - 3), s16(kHudHealthGauge.Bottom + 3)},
                  2, kFrameColor);
        WriteSceneText(W, 0,
                       {kHudLabelColor, 0, 0, 0, 16, 120, s16(kHudHealthGauge.Bottom + 8),
                        s16(kHudHealthGauge.Bottom + 8 + kSampleUiFontHeight + 4)},
                       u"Health");
        WriteSceneText(W, 0, {kHudLabelColor, 0, 0, 0, 300, 536, 16, s16(20 + kSampleUiFontHeight)},
                       u"Score multiplier", 2);
    }
    if (Face == FACE_Panel) WritePanelImage(W, Page == P_PauseMenu ? 0xD0101828u : kPanelColor);
    if (Face == FACE_DimmedPanel) WriteRect(W, {kPanelColor, 0, 0, 0, 16, 624, 12, 468}, 2, kFrameColor);
    if ((Face == FACE_Panel && Page != P_Credits) || Face == FACE_DimmedPanel) WritePageTitle(W, Page);
    // The field the typed name shows in.
    if (Page == P_NameEntry) WriteRect(W, {0xFF1C2840u, 0, 0, 0, 180, 460, 118, 154}, 1, kFrameColor);
}

const LinkFields& RowLink()
{
    static const LinkFields Link{0, "", true, kRowSymbol, false};
    return Link;
}

LinkFields ColumnRowLink(s32 Page)
{
    const u32 Symbol = Page == P_Chapter                    ? kColumnGroups[1].Symbol
                       : Page == P_Lobby || Page == P_Stats ? kColumnGroups[2].Symbol
                       : Page == P_MatchResults             ? kColumnGroups[3].Symbol
                                                            : kColumnGroups[0].Symbol;
    return {0, "", true, Symbol, false};
}

// The lists whose rows fill cells (a label and a value, a chapter's picture
// and title) show the row symbol with the columns; the others show the row's
// label alone (the sound page's rows too: their values are its sliders).
bool HasColumns(s32 Page)
{
    return Page == P_ControlOptions || Page == P_ControlsLayout || Page == P_Host || Page == P_Lobby ||
           Page == P_Stats || Page == P_Chapter || Page == P_MatchResults;
}

bool IsValueCell(u32 Cell)
{
    return Cell == kSettingsValueColumn || Cell == kNetworkTableColumns[1];
}

// Where a column's text goes in its row: values at the right, the rest at
// the left.
RectKeyFields CellRect(u32 Cell)
{
    // The match results' numbers: the local player's, then the other's.
    if (Cell == MatchResultsPageHandler::kColumnKeys[0]) return {0xFFFFFFFFu, 0, 0, 0, 150, 198, 4, 24};
    if (Cell == MatchResultsPageHandler::kColumnKeys[1]) return {0xFFFFFFFFu, 0, 0, 0, 222, 292, 4, 24};
    const bool Value = IsValueCell(Cell);
    return {0xFFFFFFFFu, 0, 0, 0, s16(Value ? 180 : 12), s16(Value ? 292 : 236), 4, 24};
}

// How many rows a page's list shows: every row its page fills (the lobby's
// and the host page's ten settings, the stats' eight, the single-player pause
// menu's six with its goals), so that none waits out of sight below the last.
u8 ListRows(s32 Page)
{
    switch (Page)
    {
    case P_MatchResults:
        return u8(MatchResultsPageHandler::kRows);
    case P_Stats:
        return u8(StatsPageHandler::kRows);
    case P_Lobby:
    case P_Host:
        return u8(GameOptions::NUM_PARAMS);
    case P_PauseMenu:
        return u8(QuitToMenuPageHandler::kSinglePlayerRows);
    case P_MainMenu:
        return 6;
    default:
        return kListRowsShown;
    }
}

void WriteTextChild(SceneWriter& W, u32 Id, const RectKeyFields& Key = {0xFFFFFFFFu, 0, 0, 0, 0, 200, 0, 20})
{
    W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
    W.TextKey(Key, 0, 0, 0, kSampleUiFontHeight, 0, 0, kSampleUiFontHeight, 0)
        .ActionCount(0)
        .TextElement(u"", kMenuFontName);
}

// The name entry: the keys in three rows across the screen, and under them
// the OK button (below the first five columns), the delete key (the next
// three) and the space key (the last four), each reached from the keys above
// it.
constexpr s16 kKeyWidth = 44, kKeyHeight = 36, kKeyPitch = 48, kKeyRowPitch = 44, kKeyRowTop = 166,
              kKeyRowLeft = 34;
constexpr s16 kNameButtonTop = 310;
struct FPlaced
{
    u32 Id;
    s16 X, Y;
    const char16_t* Label;
};
constexpr FPlaced kNameEntryButtons[] = {{PageHandler21::kOkButtonId, 91, kNameButtonTop, u"OK"},
                                         {PageHandler21::kDeleteKeyId, 281, kNameButtonTop, u"Delete"},
                                         {PageHandler21::kSpaceKeyId, 449, kNameButtonTop, u"Space"}};
// The bottom button under the key column Column.
u32 NameButtonUnderKey(size_t Column)
{
    return Column <= 4   ? PageHandler21::kOkButtonId
           : Column <= 7 ? PageHandler21::kDeleteKeyId
                         : PageHandler21::kSpaceKeyId;
}

// A message box's buttons: first at the left, the middle one in the middle,
// the third at the right, in the box's button row.
s16 BoxButtonX(u32 Id)
{
    if (Id == SimplePageHandler::kFirstButtonId) return s16(kBoxLeft + 20);
    if (Id == SimplePageHandler::kSecondButtonId) return s16((kBoxLeft + kBoxRight - kBoxButtonWidth) / 2);
    return s16(kBoxRight - 20 - kBoxButtonWidth);
}

// A button: where it sits, its label, the symbol it shows and its
// neighbours (up, down, left, right).
struct FButtonPlace
{
    s16 X = 0, Y = 0;
    const char16_t* Label = u"";
    u32 Symbol = kRowSymbol;
    std::array<u32, 4> Neighbours{};
};
FButtonPlace ButtonPlace(u32 Id, s32 Page)
{
    FButtonPlace Place;
    if (BoxLines(Page))
    {
        Place.X = BoxButtonX(Id);
        Place.Y = BoxLayout(Page).ButtonTop;
        Place.Symbol = kButtonSymbol;
        // Left and right go between the two outer buttons (the middle one
        // shows alone).
        if (Id == SimplePageHandler::kFirstButtonId) Place.Neighbours[3] = SimplePageHandler::kThirdButtonId;
        if (Id == SimplePageHandler::kThirdButtonId) Place.Neighbours[2] = SimplePageHandler::kFirstButtonId;
        return Place;
    }
    if (Page == P_NameEntry)
    {
        constexpr size_t Count = std::size(kNameEntryKeyRow), Columns = size_t(kNameKeyColumns);
        for (size_t Key = 0; Key < Count; ++Key)
            if (kNameEntryKeyRow[Key].Id == Id)
            {
                const size_t Row = Key / Columns, Column = Key % Columns;
                Place = {s16(kKeyRowLeft + s16(Column) * kKeyPitch),
                         s16(kKeyRowTop + s16(Row) * kKeyRowPitch),
                         kNameEntryKeyRow[Key].Label,
                         kLetterSymbol,
                         {}};
                if (Row > 0) Place.Neighbours[0] = kNameEntryKeyRow[Key - Columns].Id;
                Place.Neighbours[1] =
                    Key + Columns < Count ? kNameEntryKeyRow[Key + Columns].Id : NameButtonUnderKey(Column);
                if (Column > 0) Place.Neighbours[2] = kNameEntryKeyRow[Key - 1].Id;
                if (Column + 1 < Columns) Place.Neighbours[3] = kNameEntryKeyRow[Key + 1].Id;
            }
        for (size_t Button = 0; Button < std::size(kNameEntryButtons); ++Button)
            if (kNameEntryButtons[Button].Id == Id)
            {
                const FPlaced& B = kNameEntryButtons[Button];
                Place = {B.X, B.Y, B.Label, kButtonSymbol, {}};
                // Up: the first key above it but the first column's (the
                // page moves this as the player walks the keys).
                for (size_t Column = 1; Column < size_t(kNameKeyColumns); ++Column)
                    if (!Place.Neighbours[0] && NameButtonUnderKey(Column) == Id)
                        Place.Neighbours[0] = kNameEntryKeyRow[Count - size_t(kNameKeyColumns) + Column].Id;
                if (Button > 0) Place.Neighbours[2] = kNameEntryButtons[Button - 1].Id;
                if (Button + 1 < std::size(kNameEntryButtons))
                    Place.Neighbours[3] = kNameEntryButtons[Button + 1].Id;
            }
        return Place;
    }
    // The title page's one button sits under the title and says what it
    // wants; another page's single button sits under its title, where its
    // list would be. The network error page's shows only its boxes: its
    // button sits in the middle of the screen, under any box it opens.
    Place.X = 170;
    Place.Y = s16(Page == P_PressStart ? 300 : kPageTop + 80);
    if (Page == P_NetworkError) Place.Y = s16(240 - kBoxButtonHeight / 2);
    if (Page == P_PressStart) Place.Label = u"Press Enter";
    if (Page == P_SaveGame || Page == P_LoadGame || Page == P_Checkpoint) Place.Label = u"Please wait";
    if (Page == P_Credits || Page == P_MissionEnd || Page == P_MatchResults || Page == P_Merchant)
    {
        Place.Y = 400;
        Place.Label = u"Continue";
    }
    return Place;
}

// Where a text of a page goes: its rectangle, alignment and wrap.
struct FTextPlace
{
    RectKeyFields Key{0xFFFFFFFFu, 0, 0, 0, 0, 200, 0, 20};
    s32 HAlign = 0;
    bool Wrap = false;
    s16 LineHeight = kSampleUiFontHeight;
};
FTextPlace TextPlace(u32 Id, s32 Page)
{
    FTextPlace Place;
    if (BoxLines(Page))
    {
        const FBoxLayout L = BoxLayout(Page);
        if (Id == SimplePageHandler::kTitleId)
            Place.Key = {kTitleColor, 0, 0, 0, kBoxTextLeft, kBoxTextRight, L.TitleTop, s16(L.TitleTop + 24)};
        else
        {
            Place.Key = {0xFFFFFFFFu,
                         0,
                         0,
                         0,
                         kBoxTextLeft,
                         kBoxTextRight,
                         L.BodyTop,
                         s16(L.BodyTop + BoxLines(Page) * kBoxLineHeight)};
            Place.Wrap = true;
            Place.LineHeight = kBoxLineHeight;
        }
        Place.HAlign = 1;
        return Place;
    }
    // The name being typed, from the left of its field above the keys: the
    // blinking cursor after it marks where typing goes, and the name stays
    // in place as the cursor comes and goes.
    if (Page == P_NameEntry) Place.Key = {0xFFFFFFFFu, 0, 0, 0, 192, 460, 126, 152};
    // The controls layout's title line, under the page's title.
    if (Page == P_ControlsLayout && Id == PageHandler09::kTitleInstanceId)
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 170, 470, s16(kPageTop + 52), s16(kPageTop + 72)};
    // The chapter's description, under the chapters page's title.
    if (Page == P_Chapter && Id == MenuPageHandler::kDescriptionId)
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 40, 600, s16(kPageTop + 52), s16(kPageTop + 72)}, Place.HAlign = 1;
    // The join page's status, over its list of games.
    if (Page == P_Join) Place.Key = {0xFFFFFFFFu, 0, 0, 0, 170, 470, s16(kPageTop + 52), s16(kPageTop + 72)};
    // The map's goal, under the goals page's title; the mission's next
    // step, under the mission-end page's title.
    if (Page == P_Goal && Id == GoalPageHandler::kMapGoalTextId)
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 40, 600, s16(kPageTop + 52), s16(kPageTop + 72)}, Place.HAlign = 1;
    // The two players' names over their columns of the match results, each
    // ending over its numbers, so that a name of seven letters stays over its
    // own column and inside the panel.
    if (Page == P_MatchResults && Id == MatchResultsPageHandler::kNameIds[0])
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 220, 368, s16(kPageTop + 56), s16(kPageTop + 76)},
        Place.HAlign = 2;
    if (Page == P_MatchResults && Id == MatchResultsPageHandler::kNameIds[1])
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 378, 462, s16(kPageTop + 56), s16(kPageTop + 76)},
        Place.HAlign = 2;
    if (Page == P_MissionEnd && Id == MissionEndPageHandler::kNextTextId)
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 40, 600, s16(kPageTop + 80), s16(kPageTop + 120)},
        Place.HAlign = 1, Place.Wrap = true;
    // The HUD: the multiplier after its label, the match's clock under it,
    // the message in its box.
    if (Page == P_Hud && Id == HudPageHandler::kMultiplierTextId)
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 550, 620, 16, s16(20 + kSampleUiFontHeight)};
    if (Page == P_Hud && Id == HudPageHandler::kTimerTextId)
        Place.Key = {0xFFFFFFFFu, 0, 0, 0, 520, 620, 40, s16(44 + kSampleUiFontHeight)}, Place.HAlign = 2;
    if (Page == P_Hud && Id == HudMessageBox::kTextId)
        Place.Key = {0xFFFFFFFFu,
                     0,
                     0,
                     0,
                     s16(kHudMessagePanel.Left + 12),
                     s16(kHudMessagePanel.Right - 12),
                     s16(kHudMessagePanel.Top + 6),
                     s16(kHudMessagePanel.Bottom - 6)},
        Place.HAlign = 1, Place.Wrap = true;
    // The credits' lines, one under the other, with room between them: a
    // letter with a descender is taller than the font's line.
    for (size_t Line = 0; Line < std::size(CreditsPageHandler::kTextIds); ++Line)
        if (Page == P_Credits && Id == CreditsPageHandler::kTextIds[Line])
            Place.Key = {0xFFFFFFFFu, 0, 0, 0, 40, 600, s16(140 + 40 * Line), s16(164 + 40 * Line)},
            Place.HAlign = 1, Place.Wrap = true, Place.LineHeight = kCreditsLineHeight;
    return Place;
}

// The line a hint instance shows, or null. The change hints speak only on
// the pages that show them while something changed (the settings menu
// keeps its pair hidden behind empty lines).
const char16_t* InstanceHint(u32 Id, s32 Page)
{
    const bool Edits = Page == P_SoundPage || Page == P_ControlOptions;
    // The hints name the keys a player at the desk presses (Enter for cross,
    // Backspace for circle), as the save dialog's lists do.
    // The won mission's back goes on without saving; the retry menu has no
    // back of its own, so its hint names the key that chooses.
    if (Id == MenuPageHandler::kBackHintId && Page == P_MissionEnd) return u"Backspace: go on, no save";
    if (Id == MenuPageHandler::kBackHintId && Page == P_Retry) return u"Enter: choose";
    if (Id == MenuPageHandler::kBackHintId && Page != P_MatchResults) return u"Backspace: back";
    if (Edits && Id == kChangeHintIds[0]) return u"Enter: keep changes";
    if (Edits && Id == kChangeHintIds[1]) return u"Backspace: undo changes";
    if (Page == P_Lobby && Id == NetworkLobbyPageHandler::kStartHintId) return u"Enter: start the game";
    if (Page == P_Host && Id == NetworkLobbyPageHandler::kStartHintId) return u"Enter: host the game";
    if (Page == P_MissionEnd && Id == kMissionEndSaveHint) return u"Enter: save and go on";
    // Shown on a lost mission (its confirm opens the retry menu) and on a
    // replay's win (its confirm goes back to the menus).
    if (Page == P_MissionEnd && Id == kMissionEndGoOnHint) return u"Enter: continue";
    if (Page == P_MissionEnd && Id == kMissionEndWonLine) return u"You won the match";
    if (Page == P_MissionEnd && Id == kMissionEndLostLine) return u"You did not win the match";
    // The goals page's completion marks.
    if (Page == P_Goal &&
        std::find(std::begin(GoalPageHandler::kMarkIds), std::end(GoalPageHandler::kMarkIds), Id) !=
            std::end(GoalPageHandler::kMarkIds))
        return u"Done";
    return nullptr;
}

// The mission-end page's title, one for each outcome (the page shows the
// one that fits), in the title's place and hand.
const char16_t* InstanceTitle(u32 Id, s32 Page)
{
    if (Page != P_MissionEnd) return nullptr;
    if (Id == kMissionEndWonTitle) return u"Victory";
    if (Id == kMissionEndLostTitle) return u"Defeat";
    return nullptr;
}

// Where a hint sits along the bottom of its page: the second of a pair (the
// second change hint, the lobby's start and the host page's host beside
// their back hints, the mission end's save beside its back hint) in the
// right half, so no two overlap.
s16 HintX(u32 Id, s32 Page)
{
    const bool Right = Id == kChangeHintIds[1] ||
                       ((Page == P_Lobby || Page == P_Host) && Id == NetworkLobbyPageHandler::kStartHintId) ||
                       (Page == P_MissionEnd && Id == kMissionEndSaveHint);
    // The mission end's pair is the longest: its save hint starts further right.
    if (Page == P_MissionEnd && Id == kMissionEndSaveHint) return 360;
    return Right ? 340 : 40;
}

// Where an instance sits: the lobby's player slots above its settings (the
// second far enough left for "Waiting for the other player" to fit), the
// stats page's name holder under the title; the others at the page's origin
// (their areas show nothing, or the page moves them, as the highlights).
void WriteInstanceKey(SceneWriter& W, u32 Id, s32 Page)
{
    s16 X = 0, Y = 0;
    for (size_t Slot = 0; Slot < std::size(NetworkLobbyPageHandler::kSlotIds); ++Slot)
        if (Page == P_Lobby && Id == NetworkLobbyPageHandler::kSlotIds[Slot])
            X = s16(40 + 250 * Slot), Y = s16(kPageTop + 52);
    if (Page == P_Stats && Id == StatsPageHandler::kNameHolderId) X = 170, Y = s16(kPageTop + 52);
    // The two-player HUD's score panels, the local player's over the other's
    // at the top left.
    if (Page == P_Hud && Id == HudPageHandler::kLocalPanelId) X = 16, Y = 12;
    if (Page == P_Hud && Id == HudPageHandler::kOtherPanelId) X = 16, Y = 84;
    // A highlight waits out of sight until its page moves it.
    if (std::find(std::begin(kHighlightIds), std::end(kHighlightIds), Id) != std::end(kHighlightIds))
        Y = -100;
    // The sound page's sliders, at the right of their rows.
    for (size_t Row = 0; Row < std::size(PageHandler10::kSliderIds); ++Row)
        if (Page == P_SoundPage && Id == PageHandler10::kSliderIds[Row])
            X = 340, Y = s16(kPageTop + 80 + 28 * Row + 4);
    // Hints along the bottom of the page; the goals page's marks at the right
    // of its three visible rows.
    if (InstanceHint(Id, Page)) X = HintX(Id, Page), Y = 436;
    // The match's outcome, under the page's title.
    if (Page == P_MissionEnd && (Id == kMissionEndWonLine || Id == kMissionEndLostLine))
        X = 40, Y = s16(kPageTop + 60);
    for (size_t Group = 0; Group < std::size(kLayoutGroups); ++Group)
        if (Page == P_ControlsLayout && Id == kLayoutGroups[Group].Instance)
            X = 0, Y = s16(kLayoutTop + kLayoutLinePitch * kLayoutGroups[Group].FirstLine);
    for (size_t Row = 0; Row < std::size(GoalPageHandler::kMarkIds); ++Row)
        if (Page == P_Goal && Id == GoalPageHandler::kMarkIds[Row])
            X = 484, Y = s16(kPageTop + 110 + 28 * Row + 4);
    W.Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, X, Y, 1, 1).ActionCount(0);
}

void WriteChild(SceneWriter& W, ESampleUiKind Kind, u32 Id, s32 Page)
{
    switch (Kind)
    {
    case SAMPLEUI_Button:
    case SAMPLEUI_FocusButton:
    {
        const FButtonPlace Place = ButtonPlace(Id, Page);
        const LinkFields ToSymbol{0, "", true, Place.Symbol, false};
        W.Child(KIND_ButtonInstance, Id, true, 0);
        W.Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, Place.X, Place.Y, 1, 1).ActionCount(0);
        W.AreaInstance(Place.Label, false, 0, "", &ToSymbol)
            .InteractiveTail(Place.Neighbours, Kind == SAMPLEUI_FocusButton, 0);
        break;
    }
    case SAMPLEUI_List:
    {
        // The lobby's settings table sits under its player slots.
        const s16 Top = s16(
            kPageTop + (Page == P_Lobby || Page == P_Join || Page == P_Stats || Page == P_Goal ? 110 : 80));
        W.Child(KIND_List, Id, true, 0);
        W.Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 170, Top, 1, 1).ActionCount(0);
        const LinkFields Columns = ColumnRowLink(Page);
        W.ListElement(2, 1, 0, 0, ListRows(Page), 0, HasColumns(Page) ? &Columns : &RowLink(), nullptr,
                      nullptr)
            .InteractiveTail({}, true, 0);
        break;
    }
    case SAMPLEUI_Text:
    {
        const FTextPlace Place = TextPlace(Id, Page);
        WriteSceneText(W, Id, Place.Key, u"", Place.HAlign, Place.Wrap, kSampleUiFontHeight,
                       Place.LineHeight);
        break;
    }
    case SAMPLEUI_Image:
        W.Child(KIND_Image, Id, true, 0).Keyframe(0, 0);
        // The health gauge: the panel picture's white cell in the gauge's
        // colour, cut from the top as the health falls.
        if (Page == P_Hud && Id == HudHealthGauge::kIds[0])
            W.ImageKey(
                 kHudHealthGauge, 0, 1, 3.0f / 256.0f, 0, 0, 0, 0,
                 {kHudHealthGauge.Color, kHudHealthGauge.Color, kHudHealthGauge.Color, kHudHealthGauge.Color})
                .ActionCount(0)
                .ImageElement(true, kPanelBitmapId);
        else
            W.ImageKey({}, 1, 1, 0, 0, 0, 0, 0, {~0u, ~0u, ~0u, ~0u}).ActionCount(0).ImageElement(false, 0);
        break;
    case SAMPLEUI_Shape:
        W.Child(KIND_RectShape, Id, true, 0).Keyframe(0, 0);
        W.ShapeKey({}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
        break;
    case SAMPLEUI_Instance:
    case SAMPLEUI_Autonomous:
    {
        // The focus highlights show a light band over the focused row, or
        // over the focused button of a box or the name entry; the lobby's
        // slots and the stats page's name holder their own copy of the
        // area with the name text; the hints a line of text.
        const bool Buttons = BoxLines(Page) || Page == P_NameEntry;
        const bool Highlight =
            std::find(std::begin(kHighlightIds), std::end(kHighlightIds), Id) != std::end(kHighlightIds);
        const bool Named = (Page == P_Lobby && std::find(std::begin(NetworkLobbyPageHandler::kSlotIds),
                                                         std::end(NetworkLobbyPageHandler::kSlotIds), Id) !=
                                                   std::end(NetworkLobbyPageHandler::kSlotIds)) ||
                           (Page == P_Stats && Id == StatsPageHandler::kNameHolderId);
        const char16_t* Hint = InstanceHint(Id, Page);
        LinkFields Link{1, "", true, kEmptyArea, false};
        if (Highlight) Link.AreaId = Buttons ? kButtonHighlightArea : kHighlightArea;
        if (Named)
            Link = {1, "", true,
                    Page == P_Lobby && Id == NetworkLobbyPageHandler::kSlotIds[1] ? kSecondSlotArea
                                                                                  : kInstanceArea,
                    true};
        if (Hint) Link.AreaId = kHintArea;
        if (InstanceTitle(Id, Page)) Link.AreaId = kTitleArea, Hint = InstanceTitle(Id, Page);
        for (const FLayoutGroup& Group : kLayoutGroups)
            if (Page == P_ControlsLayout && Id == Group.Instance) Link.AreaId = Group.Area;
        if (Page == P_Hud && Id == HudMessageBox::kBoxId) Link.AreaId = kHudMessageArea;
        if (Page == P_Hud && Id == HudPageHandler::kLocalPanelId) Link.AreaId = kHudPanelAreas[0];
        if (Page == P_Hud && Id == HudPageHandler::kOtherPanelId) Link.AreaId = kHudPanelAreas[1];
        if (Page == P_SoundPage &&
            std::find(std::begin(PageHandler10::kSliderIds), std::end(PageHandler10::kSliderIds), Id) !=
                std::end(PageHandler10::kSliderIds))
            Link.AreaId = kSliderArea;
        W.Child(Kind == SAMPLEUI_Instance ? KIND_AreaInstance : KIND_AutonomousAreaInstance, Id, true, 0);
        WriteInstanceKey(W, Id, Page);
        W.AreaInstance(Hint ? Hint : u"", false, 0, "", &Link);
        break;
    }
    default:
        break;
    }
}

bool IsChildKind(ESampleUiKind Kind)
{
    return Kind != SAMPLEUI_Page && Kind != SAMPLEUI_RowCell && Kind != SAMPLEUI_AreaText &&
           Kind != SAMPLEUI_Symbol && Kind != SAMPLEUI_String;
}

// The text of each string the pages show by id (a player's English); an id
// missing here shows as "#xxxxxxxx", which the disc's tests refuse.
std::u16string StringText(u32 Id)
{
    static const std::map<u32, const char*> Known = {
        // The front end's menus.
        {0x3852c886, "Campaign"},
        {0x302df2e4, "Multiplayer"},
        {MenuPageHandler::kQuitGameLabel, "Quit game"},
        {MenuPageHandler::kQuitGameText, "Quit the game?"},
        {0x59093abf, "Settings"},
        {0x98d521a6, "Profile"},
        {0xc82b1146, "Credits"},
        {0x769a9b38, "New profile"},
        {0x9c72496d, "Load profile"},
        {0x62819e34, "Save profile"},
        {0xf753d869, "Delete profiles"},
        {0x2ed66bdc, "Continue"},
        {0x2b32eb56, "New game"},
        {0x5505ec56, "Chapters"},
        {0xe552ac84, "Host game"},
        {0x3fe92484, "Join game"},
        {0x9b2a9511, "Empty"},
        {0x498fc674, "Easy"},
        {0x98e1d193, "Normal"},
        {0xc1f84331, "Hard"},
        // The settings pages.
        {0x9161c38a, "Control options"},
        {0x63349b30, "Controls layout"},
        {0x0be1ffeb, "Sound and brightness"},
        {0x1ba96db5, "Invert vertical aim"},
        {0x6cae5d23, "Invert sideways aim"},
        {0xe527c6bb, "Vibration"},
        {0x3ff0668d, "Keyboard"},
        {0x48f7561b, "Layout B"},
        {0xd1fe07a1, "Layout C"},
        {0xa6f93737, "Layout D"},
        {0xdaef811d, "Layout"},
        {0x0f60ac18, "Keys and the buttons they press"},
        {0x3dd50dc4, "Voices"},
        {0x177c77b5, "Music"},
        {0x6ec4bae7, "Effects"},
        {0xbb6cdde4, "Brightness"},
        // The message boxes' buttons.
        {0xb15ac128, "Yes"},
        {0xbb1411c6, "No"},
        {0xa562e49e, "Back"},
        {0xe5461d03, "Cancel"},
        {0x18420e3b, "Retry"},
        {0x03258fb4, "OK"},
        {0x2679b4af, "Don't save"},
        // Saving and loading.
        {0x106f0011, "Memory Stick"},
        {0x3e26ec16, "No Memory Stick is inserted. Saving needs %d KB of free space."},
        {0x087822dd, "The Memory Stick has too little free space. Saving needs %d KB. Delete other data?"},
        {0x97d6e1a7, "No Memory Stick is inserted. Insert one and try again."},
        {0xd168e34d, "Data error"},
        {0x25102277,
         "The saved data is damaged and cannot be loaded. Choose it in the next list to delete it."},
        {0x30227904, "The saved data is damaged and could not be loaded."},
        {0xc94b8ce7, "An error occurred while saving."},
        {0x0574a11e, "Try again?"},
        {0x48c44caf, "The damaged data was deleted. Load again?"},
        {0x6a1d27e3, "Nothing was deleted. Load again?"},
        {0xfbf9618f, "The game could not be saved."},
        {0xd8ca3b28, "Save"},
        {0x73a42984, "Save your progress?"},
        {0x3998c680, "Save the changed settings?"},
        {0xaa1ae61d, "Load the saved game? Progress since the last save will be lost."},
        {0x8aa6f875, "Loading"},
        {0x7b674d60, "Loading the saved game. Please wait."},
        {0x30c29663, "Loading. Please wait."},
        // The checkpoint's quick save keeps the game in memory: nothing goes
        // to the Memory Stick.
        {0x9edeaf84, "Checkpoint"},
        {0x6f1f1a91, "Checkpoint reached. Load game in the pause menu brings you back here."},
        // The game's own menus.
        {0x54c6d886, "Quit"},
        {0x1c3ff697, "Quit to the main menu? Progress since the last checkpoint will be lost."},
        {QuitToMenuPageHandler::kMatchQuitText,
         "Quit to the main menu? You leave the match, and it ends for both players."},
        {0x39be46b3, "Restart"},
        {0xa9b9e71a, "Restart the mission from its beginning?"},
        {0xd19189a1, "Resume"},
        {QuitToMenuPageHandler::kGoalsLabel, "Goals"},
        {0x28b37ba5, "Load game"},
        {0x3c8539f6, "Save game"},
        {0xebd659b1, "Settings"},
        {0x2d21d10a, "Quit to main menu"},
        {0x86ee4465, "Last checkpoint"},
        {0xab216200, "Restart mission"},
        {0x41494685, "The next mission is ready."},
        {MissionEndPageHandler::kCampaignCompleteText, "The campaign is complete."},
        // The campaign's end page's hints: both keys lead to the menus.
        {MissionEndPageHandler::kCampaignCompleteSaveHint, "Enter: save, to menu"},
        {MissionEndPageHandler::kCampaignCompleteBackHint, "Backspace: menu, no save"},
        {0xc88a9b35, "Completed"},
        // The two-player game.
        {0x61b8b979, "Starting the wireless network..."},
        {0x659fc59e, "Network error"},
        {0x18bc3ce5, "Searching for games..."},
        {0x2e552a7f, "Connecting"},
        {0x635d0d3d, "No games found"},
        {0x02eb1635, "No game was found nearby."},
        {0x6e203da2, "No games"},
        {0x2616356e, "Games found"},
        {0x0fa64047, "--"},
        {0x5b6369be, "Waiting for the host"},
        {0xf26d40ab, "Waiting for the other player"},
        {0xb8c7b4c4, "The wireless switch is off. Switch it on to play with others."},
        {0xfbf3739f, "The wireless network could not be started."},
        {0xd1195d87, "The other system runs another version of the game."},
        {0x50c048a1, "The game could not be joined."},
        {0x28e32aa4, "The game is full."},
        {0x599806f1, "Another game is already hosted under this name. Choose another profile name."},
        {0x38980444, "The connection to the other player was lost."},
        {NetworkErrorPageHandler::kDesyncTextId, "The two games no longer agree, so the match ends."},
        {NetworkErrorPageHandler::kPeerLeftTextId, "The other player left the match."},
        {0xd12dd950, "Chapters done"},
        {0x0797f090, "Credits"},
        {0x96a9c956, "Shots fired"},
        {0x2f63859c, "Hits"},
        {0xf9d96fee, "Deaths"},
        {0xd3558587, "Kills"},
        {0x2ea0129e, "Score"},
        {0xf77beb71, "Time played"},
        // The game options: each label, then its choices.
        {0x5a7be9ce, "Map"},
        {0xa82ec8b2, "Voidhold"},
        {0xdf29f824, "Second map"},
        {0x4620a99e, "Third map"},
        {0x31279908, "Fourth map"},
        {0xad93a24d, "Victory"},
        {0x598e6cca, "Credits"},
        {0x2e895c5c, "Kills"},
        {0x02fa4813, "Credit limit"},
        {0x3d69b81f, "200"},
        {0x4a6e8889, "400"},
        {0xd367d933, "600"},
        {0xa460e9a5, "800"},
        {0x3a047c06, "1000"},
        {0x1bd020a8, "Time limit"},
        {0x79313f2c, "None"},
        {0x0e360fba, "5 minutes"},
        {0x973f5e00, "10 minutes"},
        {0xe9d1f774, "Kill limit"},
        {0x4c0b0049, "None"},
        {0x3b0c30df, "3"},
        {0xa2056165, "5"},
        {0xd50251f3, "7"},
        {0x4b66c450, "10"},
        {0xe491f3b3, "Items"},
        {0xcfdd8899, "3"},
        {0xb8dab80f, "5"},
        {0x21d3e9b5, "10"},
        {0xf9dc3f04, "Shield"},
        {0xf68b2330, "50%"},
        {0x818c13a6, "100%"},
        {0x1885421c, "150%"},
        {0x6f82728a, "200%"},
        {0x9f84cf52, "Energy"},
        {0xa7d74da6, "50%"},
        {0xd0d07d30, "100%"},
        {0x49d92c8a, "150%"},
        {0x3ede1c1c, "200%"},
        {0x9453ca77, "Respawn time"},
        {0x3f4e6219, "At once"},
        {0x4849528f, "1 second"},
        {0xd1400335, "5 seconds"},
        {0x5e55a0cb, "Protection"},
        {0xda59c1ed, "Off"},
        {0xad5ef17b, "1 second"},
        {0x3457a0c1, "5 seconds"},
    };
    const auto Found = Known.find(Id);
    char Text[32];
    if (Found == Known.end()) std::snprintf(Text, sizeof(Text), "#%08x", Id);
    const std::string Narrow = Found != Known.end() ? Found->second : Text;
    return std::u16string(Narrow.begin(), Narrow.end());
}

std::vector<std::pair<u32, std::u16string>> StringEntries()
{
    std::vector<std::pair<u32, std::u16string>> Entries;
    auto Add = [&Entries](u32 Id)
    {
        bool Present = false;
        for (const auto& Entry : Entries)
            Present = Present || Entry.first == Id;
        if (!Present) Entries.push_back({Id, StringText(Id)});
    };
    for (const FSampleUiEntry& Row : UiTable())
        if (Row.Kind == SAMPLEUI_String)
            for (u32 Index = 0; Index < Row.Ids.Count; ++Index)
                Add(Row.Ids.Ids[Index]);
    // The two-player game's options: each label and its choices' labels.
    for (const GameOption& Option : GameOptions::Options)
    {
        Add(Option.Label);
        for (s32 Choice = 0; Choice < Option.Max; ++Choice)
            Add(Option.ChoiceLabels[Choice]);
    }
    return Entries;
}

// A button of Width x Height whose face shows its state (the frames of the
// states enabled, pressed, disabled, focused and pointed at), with its
// label in the middle.
void WriteButtonSymbol(SceneWriter& W, u32 Id, s16 Width, s16 Height, u8 Border = 1)
{
    constexpr u32 kFaces[5] = {0xFF28324Au, 0xFF8090B0u, 0x6028324Au, 0xFF4A5E96u, 0xFF4A5E96u};
    constexpr u32 kLabels[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF707888u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    W.Symbol(SYMBOL_Button, Id, 25, 0, 2).Child(KIND_RectShape, 1, false, 5);
    for (s32 State = 0; State < 5; ++State)
        W.Keyframe(State, 0)
            .ShapeKey({kFaces[State], 0, 0, 0, 0, Width, 0, Height}, Border, 0xFF5A6A8Au)
            .ActionCount(0);
    W.RectShapeElement(1, 1);
    const s16 Top = s16((Height - kSampleUiFontHeight) / 2);
    W.Child(KIND_Text, 2, false, 5);
    for (s32 State = 0; State < 5; ++State)
        W.Keyframe(State, 0)
            .TextKey({kLabels[State], 0, 0, 0, 0, Width, Top, s16(Top + kSampleUiFontHeight + 4)}, 0, 0, 0,
                     kSampleUiFontHeight, 0, 0, kSampleUiFontHeight, 0)
            .ActionCount(0);
    W.TextElementBase(u"", 1, 0, 0).Str(kMenuFontName).Str("").Bool(0).Bool(0).Bool(0);
    W.ButtonFrames({0, 1, 2, 3, 4});
}

// The scene's fixed start: the font, the row symbol (a rectangle and the
// scene's list-column cells) and the instance area, then Symbols symbols.
void BeginScene(SceneWriter& W, ESampleUiScene Scene, u32 Symbols)
{
    std::vector<u32> Cells, AreaTexts;
    for (const FSampleUiEntry& Row : UiTable())
    {
        std::vector<u32>* Into = Row.Scene != Scene              ? nullptr
                                 : Row.Kind == SAMPLEUI_RowCell  ? &Cells
                                 : Row.Kind == SAMPLEUI_AreaText ? &AreaTexts
                                                                 : nullptr;
        if (Into) Into->insert(Into->end(), Row.Ids.Ids, Row.Ids.Ids + Row.Ids.Count);
    }
    W.Header().SceneStart(kSceneNames[Scene]).Count(1);
    // The panels' picture: the menu font's page, whose first cell is white.
    W.Bitmap(kPanelBitmapId, kSampleUiFontPage, 0, 0, 0, 0);
    // The menus' font: a shared external font and the name texts use.
    W.Count(0).Count(1).SharedFont(0, kMenuFontName, kSampleUiFontFile);
    W.Count(1).NamedFont(kMenuFontName, kMenuFontName);
    std::vector<const FColumnGroup*> Groups;
    for (const FColumnGroup& Group : kColumnGroups)
        if (std::find(Cells.begin(), Cells.end(), Group.Cells[0]) != Cells.end()) Groups.push_back(&Group);
    W.DiscardedBlock().Count(Symbols + 11 + u32(std::size(kLayoutGroups)) + u32(Groups.size()));
    W.Symbol(SYMBOL_Button, kRowSymbol, 25, 0, 2).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey(kRowRect, 0, 0).ActionCount(0).RectShapeElement(1, 0);
    WriteTextChild(W, 2, {0xFFFFFFFFu, 0, 0, 0, 12, 296, 4, 24});
    W.ButtonFrames({0, 1, 2, 3, 4});
    for (const FColumnGroup* Group : Groups)
    {
        // A chapter's picture column shows no text.
        const s32 TextCells =
            s32(std::count_if(std::begin(Group->Cells), std::end(Group->Cells),
                              [](u32 Cell) { return Cell != 0 && Cell != MenuPageHandler::kImageColumn; }));
        W.Symbol(SYMBOL_Button, Group->Symbol, 25, 0, 1 + TextCells)
            .Child(KIND_RectShape, 1, true, 0)
            .Keyframe(0, 0);
        W.ShapeKey(kRowRect, 0, 0).ActionCount(0).RectShapeElement(1, 0);
        for (u32 Cell : Group->Cells)
            if (Cell != 0 && Cell != MenuPageHandler::kImageColumn)
                WriteSceneText(W, Cell, CellRect(Cell), u"", Cell != Group->Cells[0] ? 2 : 0);
        W.ButtonFrames({0, 1, 2, 3, 4});
    }
    W.Symbol(SYMBOL_Area, kHighlightArea, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({0x60FFFFFFu, 0, 0, 0, 0, 300, 0, 26}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
    // What an instance shows: its texts (a lobby slot's name), no face.
    for (u32 Area : {kInstanceArea, kSecondSlotArea})
    {
        W.Symbol(SYMBOL_Area, Area, 25, 0, s32(1 + AreaTexts.size()))
            .Child(KIND_RectShape, 1, true, 0)
            .Keyframe(0, 0);
        W.ShapeKey({0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
        for (u32 Text : AreaTexts)
            WriteTextChild(W, Text);
    }
    W.Symbol(SYMBOL_Area, kHintArea, 25, 0, 1);
    WriteTextChild(W, 0, {0xFFA0A8B8u, 0, 0, 0, 0, 560, 0, 20});
    W.Symbol(SYMBOL_Area, kTitleArea, 25, 0, 1);
    WriteSceneText(W, 0, {kTitleColor, 0, 0, 0, 40, 600, kPageTop, kPageTop + 40}, u"", 0, false,
                   2 * kSampleUiFontHeight, 2 * kSampleUiFontHeight);
    for (const FLayoutGroup& Group : kLayoutGroups)
    {
        W.Symbol(SYMBOL_Area, Group.Area, 25, 0, 3 * Group.Lines);
        for (s32 Line = 0; Line < Group.Lines; ++Line)
        {
            const FLayoutLine& Shown = kLayoutLines[Group.FirstLine + Line];
            const s16 Top = s16(kLayoutLinePitch * Line);
            WriteRect(W, {0xFF28324Au, 0, 0, 0, kKeyCapLeft, kKeyCapRight, Top, s16(Top + 23)}, 1,
                      0xFF8090B0u);
            WriteSceneText(W, 1,
                           {0xFFFFFFFFu, 0, 0, 0, kKeyCapLeft, kKeyCapRight, s16(Top + 4), s16(Top + 22)},
                           Shown.Keys, 1);
            WriteSceneText(
                W, 2, {0xFFFFFFFFu, 0, 0, 0, kLayoutTextLeft, kLayoutTextRight, s16(Top + 4), s16(Top + 22)},
                Shown.Does);
        }
    }
    W.Symbol(SYMBOL_Area, kSliderArea, 25, 0, 2).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({0x40FFFFFFu, 0, 0, 0, 0, 110, 0, 18}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
    W.Child(KIND_RectShape, 2, false, 22);
    for (s32 Frame = 0; Frame < 22; ++Frame)
        W.Keyframe(Frame, 0)
            .ShapeKey({Frame >= 11 ? kTitleColor : 0xFF8090B0u, 0, 0, 0, 0, s16(11 * (Frame % 11)), 0, 18}, 0,
                      0)
            .ActionCount(0);
    W.RectShapeElement(1, 0);
    W.Symbol(SYMBOL_Area, kEmptyArea, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
    WriteButtonSymbol(W, kButtonSymbol, kBoxButtonWidth, kBoxButtonHeight);
    // The keys' frames two virtual pixels wide: a one-pixel frame is thinner
    // than a row of the screen, and a key row whose top falls between two
    // rows' centres (the first, at 166) would show no top edge.
    WriteButtonSymbol(W, kLetterSymbol, kKeyWidth, kKeyHeight, 2);
    W.Symbol(SYMBOL_Area, kButtonHighlightArea, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({0x60FFFFFFu, 0, 0, 0, -3, s16(kBoxButtonWidth + 3), -3, s16(kBoxButtonHeight + 3)}, 0, 0)
        .ActionCount(0)
        .RectShapeElement(1, 0);
}
} // namespace

std::vector<std::u16string> SampleUiHints()
{
    std::vector<std::u16string> Hints;
    for (const FSampleUiEntry& Row : UiTable())
        if (Row.Kind == SAMPLEUI_Instance || Row.Kind == SAMPLEUI_Autonomous)
            for (u32 Index = 0; Index < Row.Ids.Count; ++Index)
            {
                // Not the lines that say how a match ended, nor the goals'
                // marks: they show texts of their own in the hints' hand.
                const u32 Id = Row.Ids.Ids[Index];
                const bool Line =
                    Row.Page == P_MissionEnd && (Id == kMissionEndWonLine || Id == kMissionEndLostLine);
                const bool Mark = Row.Page == P_Goal && std::find(std::begin(GoalPageHandler::kMarkIds),
                                                                  std::end(GoalPageHandler::kMarkIds),
                                                                  Id) != std::end(GoalPageHandler::kMarkIds);
                if (const char16_t* Hint = InstanceHint(Id, Row.Page); Hint && !Line && !Mark)
                    Hints.push_back(Hint);
            }
    return Hints;
}

const FSampleUiEntry* SampleUiEntries(size_t& Count)
{
    Count = UiTable().size();
    return UiTable().data();
}

bool ParseSampleUiTable(const std::string& Text, const std::string& Source,
                        std::vector<FSampleUiEntry>& Table, std::string& Error)
{
    Table.clear();
    std::istringstream In(Text);
    std::string Line;
    size_t Number = 0;
    auto Fail = [&](const std::string& What)
    {
        Error = Source + ":" + std::to_string(Number) + ": " + What;
        return false;
    };
    auto Listed = [&](s32 Scene, s32 Page)
    {
        for (const FSampleUiEntry& Row : Table)
            if (Row.Kind == SAMPLEUI_Page && Row.Page == Page && (Scene < 0 || Row.Scene == Scene))
                return true;
        return false;
    };
    while (std::getline(In, Line))
    {
        ++Number;
        const std::vector<std::string> Fields = DataLineWords(Line);
        if (Fields.empty()) continue;
        if (Fields.size() < 3 || Fields.size() > 4) return Fail("a row is \"<scene> <page> <kind> [<ids>]\"");
        const s32 Scene = FindUiName(kUiSceneRowNames, Fields[0]);
        if (Scene < 0) return Fail("\"" + Fields[0] + "\" is no scene (common, main, hud, pause, strings)");
        const s32 Page = Fields[1] == "-" ? -1 : FindUiName(kUiPageNames, Fields[1]);
        if (Page < 0 && Fields[1] != "-") return Fail("\"" + Fields[1] + "\" is no page-table entry");
        const s32 Kind = FindUiName(kUiKindNames, Fields[2]);
        if (Kind < 0) return Fail("\"" + Fields[2] + "\" is no kind of element");
        FSampleUiEntry Row{ESampleUiScene(Scene), Page, ESampleUiKind(Kind), {nullptr, 0}};
        if (Kind == SAMPLEUI_Page)
        {
            if (Page < 0) return Fail("a page row names its page-table entry");
            if (Fields.size() != 3) return Fail("a page row takes no ids");
            if (Listed(-1, Page)) return Fail("the page " + Fields[1] + " is listed twice");
        }
        else
        {
            if (Fields.size() != 4) return Fail("a " + Fields[2] + " row names its ids");
            const FUiIdName* Found = nullptr;
            for (const FUiIdName& Named : kUiIdNames)
                if (Fields[3] == Named.Name) Found = &Named;
            if (!Found) return Fail("\"" + Fields[3] + "\" is no id of the table");
            if (Page >= 0 && !Listed(Scene, Page))
                return Fail("the page " + Fields[1] + " is not listed in the scene " + Fields[0] + " above");
            Row.Ids = Found->Ids;
        }
        Table.push_back(Row);
    }
    // Each page-table entry is a page of exactly one scene.
    for (s32 Entry = 0; Entry < P_Entries; ++Entry)
        if (!Listed(-1, Entry))
        {
            Error = Source + ": the page " + kUiPageNames[Entry] + " is listed in no scene";
            return false;
        }
    return true;
}

bool ReadSampleUiTable(const std::string& Path, std::vector<FSampleUiEntry>& Table, std::string& Error)
{
    std::string Text;
    return ReadListingText(Path, Text, Error) && ParseSampleUiTable(Text, Path, Table, Error);
}

std::string SampleUiSceneFileName(ESampleUiScene Scene, const char* Language)
{
    return std::string(kSceneNames[Scene]) + (Scene == SAMPLESCENE_Strings ? Language : "") + ".pyb";
}

std::string SampleUiCreditsFileName(const char* Language)
{
    return std::string("hv_credits_") + Language + ".pyb";
}

std::vector<u8> WriteSampleUiScene(ESampleUiScene Scene)
{
    // Pages in table order, with their children; the scene's symbols.
    std::vector<s32> Pages;
    std::vector<u32> Symbols;
    for (const FSampleUiEntry& Row : UiTable())
    {
        if (Row.Scene != Scene) continue;
        if (Row.Kind == SAMPLEUI_Page) Pages.push_back(Row.Page);
        if (Row.Kind == SAMPLEUI_Symbol)
            for (u32 Index = 0; Index < Row.Ids.Count; ++Index)
                if (Row.Ids.Ids[Index]) Symbols.push_back(Row.Ids.Ids[Index]);
    }
    SceneWriter W;
    BeginScene(W, Scene, u32(Pages.size() + Symbols.size()));
    for (u32 Symbol : Symbols)
    {
        if (Symbol == kHudMessageArea)
        {
            // The panel at every frame; the open look (frame 10) and the
            // closing's end (frame 21) stop the box's time.
            W.Symbol(SYMBOL_Area, Symbol, 25, 0, 1).Child(KIND_RectShape, 1, false, 3);
            for (s32 Frame : {0, 10, 21})
            {
                W.Keyframe(Frame, 0).ShapeKey(kHudMessagePanel, 2, kFrameColor);
                if (Frame == 0)
                    W.ActionCount(0);
                else
                    W.ActionCount(1).StopAction(LinkFields{0, "", true, Symbol, false});
            }
            W.RectShapeElement(1, 1);
            continue;
        }
        if (Symbol == kHudPanelAreas[0] || Symbol == kHudPanelAreas[1])
        {
            // A dark panel with the player's name (the local player's in
            // the title colour) over "Credits" and "Kills" and their numbers.
            const u32 NameColor = Symbol == kHudPanelAreas[0] ? kTitleColor : kHudLabelColor;
            W.Symbol(SYMBOL_Area, Symbol, 25, 0, 6);
            WriteRect(W, {0x90101828u, 0, 0, 0, 0, 250, 0, 66}, 1, kFrameColor);
            WriteSceneText(W, HudPlayerPanel::kNameTextId, {NameColor, 0, 0, 0, 8, 242, 3, 21});
            WriteSceneText(W, 0, {kHudLabelColor, 0, 0, 0, 8, 104, 24, 42}, u"Credits");
            WriteSceneText(W, HudPlayerPanel::kTextIds[0], {0xFFFFFFFFu, 0, 0, 0, 112, 242, 24, 42});
            WriteSceneText(W, 0, {kHudLabelColor, 0, 0, 0, 8, 104, 44, 62}, u"Kills");
            WriteSceneText(W, HudPlayerPanel::kTextIds[4], {0xFFFFFFFFu, 0, 0, 0, 112, 242, 44, 62});
            continue;
        }
        W.Symbol(SYMBOL_Area, Symbol, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
        W.ShapeKey({}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
    }
    for (s32 Page : Pages)
    {
        u32 Children = 0;
        for (const FSampleUiEntry& Row : UiTable())
            if (Row.Scene == Scene && Row.Page == Page && IsChildKind(Row.Kind)) Children += Row.Ids.Count;
        W.Symbol(SYMBOL_Page, PageTableId(Page), 25, 0,
                 s32(Children + u32(FaceChildren(Page)) + u32(TopChildren(Page))));
        WritePageFace(W, Page);
        for (const FSampleUiEntry& Row : UiTable())
            if (Row.Scene == Scene && Row.Page == Page && IsChildKind(Row.Kind))
                for (u32 Index = 0; Index < Row.Ids.Count; ++Index)
                    WriteChild(W, Row.Kind, Row.Ids.Ids[Index], Page);
        WritePageTop(W, Page);
    }
    if (Scene == SAMPLESCENE_Strings)
        W.StringTableFlag(1).StringTable(kUiStringTableId, StringEntries());
    else
        W.StringTableFlag(0);
    W.SceneEnd();
    return W.Bytes;
}

std::vector<u8> WriteSampleCreditsScene()
{
    // The credits page reads its lines, one string a line, from this scene's
    // table.
    std::vector<std::pair<u32, std::u16string>> Lines = {
        {1, u"Halvorn"}, {2, u"A sample disc"}, {3, u"Thank you for playing"}};
    SceneWriter W;
    W.Header().SceneStart("hv_credits").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(0);
    W.StringTableFlag(1).StringTable(0xc0ed17, Lines).SceneEnd();
    return W.Bytes;
}

FSampleUiCell SampleUiCell(u32 Cell)
{
    const RectKeyFields Rect = CellRect(Cell);
    // The values and the match results' numbers end at their cell's right.
    const bool Right = IsValueCell(Cell) || Cell == MatchResultsPageHandler::kColumnKeys[0] ||
                       Cell == MatchResultsPageHandler::kColumnKeys[1];
    return {Rect.Left, Rect.Right, Right};
}

u8 MenuGlyphColumn(char Code, s32 Column)
{
    return host::GlyphColumn(Code, Column);
}

namespace
{
// The page: letters drawn twice their size (10 x 16 pixels) in cells of
// 12 x 18, the first cell a solid block (its texels are the white that the
// menus' panels and rectangles sample).
constexpr u16 kFontPageWidth = 256, kFontPageHeight = 128;
constexpr s32 kCellWidth = kSampleUiGlyphAdvance, kCellHeight = 18,
              kCellsPerRow = kFontPageWidth / kCellWidth;
constexpr s32 kGlyphScale = 2, kGlyphAscent = 14;
// The glyph rows a character is drawn lower by: the underscore (the name
// entry's cursor) one row under the letters' last row, so that it reads as
// a cursor beside them, not as the foot of the letter before it.
s32 GlyphDrop(s32 Code)
{
    return Code == '_' ? 1 : 0;
}

void CellOrigin(s32 Cell, s32& X, s32& Y)
{
    X = (Cell % kCellsPerRow) * kCellWidth;
    Y = (Cell / kCellsPerRow) * kCellHeight;
}
} // namespace

std::vector<u8> WriteSampleUiFont()
{
    FontFile Font;
    Font.Face = kMenuFontName;
    Font.Height = kSampleUiFontHeight;
    Font.Glyphs.clear();
    std::vector<u16> Map(256, 0);
    for (s32 Index = 0; Index < host::kGlyphCount; ++Index)
    {
        s32 X = 0, Y = 0;
        CellOrigin(Index + 1, X, Y);
        FontGlyphFields Glyph{};
        Glyph.Code = u16(32 + Index);
        Glyph.Width = u8(5 * kGlyphScale);
        const s32 Rows = 8 + GlyphDrop(32 + Index);
        Glyph.Height = u8(Rows * kGlyphScale);
        Glyph.XOffset = 1;
        Glyph.YOffset = s8(kGlyphAscent);
        Glyph.Advance = u8(kCellWidth);
        Glyph.LeftU = float(X) / float(kFontPageWidth);
        Glyph.TopV = float(Y) / float(kFontPageHeight);
        Glyph.RightU = float(X + 5 * kGlyphScale) / float(kFontPageWidth);
        Glyph.BottomV = float(Y + Rows * kGlyphScale) / float(kFontPageHeight);
        Font.Glyphs.push_back(Glyph);
        Map[size_t(32 + Index)] = u16(Index);
    }
    Font.MapBlocks.push_back({0, Map});
    Font.Pages.assign(1, FontPageFields{});
    Font.Pages[0].FileName = kSampleUiFontPage;
    Font.Pages[0].Width = kFontPageWidth;
    Font.Pages[0].Height = kFontPageHeight;
    return WriteFontFile(Font);
}

std::vector<u8> WriteSampleUiFontPage()
{
    std::vector<u8> Alpha(size_t(kFontPageWidth) * kFontPageHeight, 0);
    for (s32 Y = 0; Y < kCellHeight; ++Y)
        for (s32 X = 0; X < kCellWidth; ++X)
            Alpha[size_t(Y) * kFontPageWidth + size_t(X)] = 0xFF;
    for (s32 Index = 0; Index < host::kGlyphCount; ++Index)
    {
        s32 CellX = 0, CellY = 0;
        CellOrigin(Index + 1, CellX, CellY);
        for (s32 Column = 0; Column < 5; ++Column)
            for (s32 Row = 0; Row < 8; ++Row)
                if (host::GlyphColumn(char(32 + Index), Column) & (1u << Row))
                    for (s32 Dy = 0; Dy < kGlyphScale; ++Dy)
                        for (s32 Dx = 0; Dx < kGlyphScale; ++Dx)
                            Alpha[size_t(CellY + (Row + GlyphDrop(32 + Index)) * kGlyphScale + Dy) *
                                      kFontPageWidth +
                                  size_t(CellX + Column * kGlyphScale + Dx)] = 0xFF;
    }
    return WriteTga(kFontPageWidth, kFontPageHeight, 8, true, Alpha);
}

const char* SampleHudLocalisation()
{
    // The profile's empty name, the menu map, every campaign map (the
    // chapters page and the save list name them: region and part) and the
    // chapters' descriptions.
    return "[HUD]\r\n"
           "EMPTY_PROFILE=New profile\r\n"
           "LvS00A1_Menu=Main menu\r\n"
           "LvS02A1_Orbalis=Orbalis A1\r\nLvS02A2_Orbalis=Orbalis A2\r\nLvS02B1_Orbalis=Orbalis B1\r\n"
           "LvS02B2_Orbalis=Orbalis B2\r\nLvS02B3_Orbalis=Orbalis B3\r\nLvS02C1_Orbalis=Orbalis C1\r\n"
           "LvS03A1_Vennic=Vennic A1\r\nLvS03A2_Vennic=Vennic A2\r\nLvS03B1_Vennic=Vennic B1\r\n"
           "LvS03B2_Vennic=Vennic B2\r\nLvS04A1_Ketrane=Ketrane A1\r\nLvS04A2_Ketrane=Ketrane A2\r\n"
           "LvS04A3_Ketrane=Ketrane A3\r\nLvS04B1_Ketrane=Ketrane B1\r\nLvS04B2_Ketrane=Ketrane B2\r\n"
           "LvS04C_Ketrane=Ketrane C\r\nLvS05A2_Dunmarr=Dunmarr A2\r\nLvS05A3_Dunmarr=Dunmarr A3\r\n"
           "LvS05B1_Dunmarr=Dunmarr B1\r\nLvS05B2_Dunmarr=Dunmarr B2\r\nLvS05B3_Dunmarr=Dunmarr B3\r\n"
           "LvS07A1_Skarrow=Skarrow A1\r\nLvS07A2_Skarrow=Skarrow A2\r\nLvS07A3_Skarrow=Skarrow A3\r\n"
           "LvS07B1_Skarrow=Skarrow B1\r\nLvS07B2_Skarrow=Skarrow B2\r\nLvS07B3_Skarrow=Skarrow B3\r\n"
           "LvS08A1_Voidhold=Voidhold A1\r\nLvS08B1_Voidhold=Voidhold B1\r\nLvS08B2_Voidhold=Voidhold B2\r\n"
           "LvS08C_Voidhold=Voidhold C\r\nLvS09A_Pellmar=Pellmar A\r\nLvS09B1_Pellmar=Pellmar B1\r\n"
           "LvS09C1_Pellmar=Pellmar C1\r\n"
           "Chapter01=Chapter 1\r\nChapter02=Chapter 2\r\nChapter03=Chapter 3\r\n"
           "Chapter04=Chapter 4\r\nChapter05=Chapter 5\r\nChapter06=Chapter 6\r\n"
           "Chapter07=Chapter 7\r\n";
}

namespace
{
bool WriteUiFile(const std::filesystem::path& Path, const std::vector<u8>& Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    if (Out) Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    if (!Out) std::fprintf(stderr, "make_sample_disc: %s cannot be written\n", Path.c_str());
    return bool(Out);
}
} // namespace

bool WriteSampleUiFiles(const std::string& UiFolder, const std::string& SystemFolder)
{
    if (UiTable().empty()) return false;
    std::error_code Error;
    std::filesystem::create_directories(UiFolder, Error);
    const std::filesystem::path Localisation =
        std::filesystem::path(SystemFolder) / "Localization" / "English";
    std::filesystem::create_directories(Localisation, Error);
    const std::filesystem::path Folder = UiFolder;
    for (s32 Scene = 0; Scene < SAMPLESCENE_Count; ++Scene)
        if (!WriteUiFile(Folder / SampleUiSceneFileName(ESampleUiScene(Scene), "int"),
                         WriteSampleUiScene(ESampleUiScene(Scene))))
            return false;
    const std::string Hud = SampleHudLocalisation();
    return WriteUiFile(Folder / SampleUiCreditsFileName("int"), WriteSampleCreditsScene()) &&
           WriteUiFile(Folder / kSampleUiFontFile, WriteSampleUiFont()) &&
           WriteUiFile(Folder / kSampleUiFontPage, WriteSampleUiFontPage()) &&
           WriteUiFile(Localisation / "HUD.int", std::vector<u8>(Hud.begin(), Hud.end()));
}
