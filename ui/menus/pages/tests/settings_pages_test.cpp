// The control options, controls layout and sound pages opened from a scene
// of their elements: what they show, how their keys edit, store and restore
// the player's settings, the cues they play and the volume lines and screen
// brightness they set.
#include "core/base/program_variant.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "platform/psp/render/display_list_manager.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/bridges.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/control_options_page.h"
#include "ui/menus/pages/controls_layout_page.h"
#include "ui/menus/pages/sound_page.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

using namespace pyrel;
using namespace pyrel::fixtures;
using namespace menus::test;

namespace
{
// These three ids tie the scene together: each symbol is written under one of them and the
// instances and list rows name it as their link target, so a symbol and its links have to change
// together.
constexpr u32 kRowSymbol = 900;
constexpr u32 kPlainArea = 901;
constexpr u32 kSliderArea = 902;
// The slider symbol's frame rate is written as 1000 / 40 = 25, and the tests turn a frame back
// into time by multiplying by 40. Keep this a divisor of 1000: the integer division would
// otherwise drop a remainder and the rate would no longer match the expected times.
constexpr u32 kSliderFrameMs = 40; // 25 frames a second

// Writes one placed child whose content is the symbol Target, with a single keyframe and no
// actions. It adds exactly one child to the symbol being written, so each call has to be covered
// by the child count given to that symbol's header.
void Instance(SceneWriter& W, s32 Kind, u32 Id, u32 Target)
{
    const LinkFields Link{Kind == KIND_AutonomousAreaInstance ? 1 : 0, "", true, Target, false};
    W.Child(Kind, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
    W.AreaInstance(u"", false, 0, "", &Link);
}

// The list (the page's one interactive instance, so it has the focus), the
// two highlights and, when asked, the three hints: Extra children follow.
void SettingsPage(SceneWriter& W, u32 PageId, bool Hints, s32 Extra)
{
    // The child count is written ahead of the children: 3 for the list and highlights, 3 more with
    // hints, plus Extra. With hints and four sliders that is 3 + 3 + 4 = 10. The caller has to
    // write exactly Extra children straight after this function returns, before it starts another
    // symbol.
    W.Symbol(SYMBOL_Page, PageId, 25, 0, 3 + (Hints ? 3 : 0) + Extra);
    const LinkFields ToRow{0, "", true, kRowSymbol, false};
    W.Child(KIND_List, kSettingsListId, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).ListElement(2, 0, 0, 0, 5, 0, &ToRow, nullptr, nullptr).InteractiveTail({}, true, 0);
    // Both highlights reuse the plain area, as the tests look at the list, hints and sliders and
    // not at how a highlight is drawn.
    for (u32 Id : {FocusHighlight::kNewFocusHighlightId, FocusHighlight::kFadingHighlightId})
        Instance(W, KIND_AutonomousAreaInstance, Id, kPlainArea);
    if (Hints)
        for (u32 Id : {kBackHintId, kChangeHintIds[0], kChangeHintIds[1]})
            Instance(W, KIND_AreaInstance, Id, kPlainArea);
}

// Supplies the single child that the button and area symbols announce with their count of 1. It
// has to be called right after the symbol's header.
void ShapeChild(SceneWriter& W)
{
    W.Child(KIND_RectShape, 1, true, 0)
        .Keyframe(0, 0)
        .ShapeKey({}, 0, 0)
        .ActionCount(0)
        .RectShapeElement(1, 0);
}

std::vector<u8> SettingsScene()
{
    SceneWriter W;
    // The last count, 6, covers the symbols written below: the row button, the two areas and the
    // three pages. Adding a symbol means raising it.
    W.Header().SceneStart("hv_settings").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(6);
    W.Symbol(SYMBOL_Button, kRowSymbol, 25, 0, 1);
    ShapeChild(W);
    W.ButtonFrames({0, 1, 2, 3, 4});
    W.Symbol(SYMBOL_Area, kPlainArea, 25, 0, 1);
    ShapeChild(W);
    // The slider has its own symbol so that its frame length is known to the tests, which check
    // its time to the millisecond.
    W.Symbol(SYMBOL_Area, kSliderArea, 1000 / kSliderFrameMs, 0, 1);
    ShapeChild(W);

    SettingsPage(W, PageHandler08::kPageId, true, 0);

    // This page is written without hints. Its extra children are the 16 grid instances and three
    // single ones: the hidden instance, the shown instance and the title.
    SettingsPage(W, PageHandler09::kPageId, false, 16 + 3);
    for (u32 Id : PageHandler09::kGridIds)
        Instance(W, KIND_AreaInstance, Id, kPlainArea);
    Instance(W, KIND_AreaInstance, PageHandler09::kHiddenInstanceId, kPlainArea);
    Instance(W, KIND_AreaInstance, PageHandler09::kShownInstanceId, kPlainArea);
    // The title is given the text "own", which differs from the string table's "Title", so a test
    // can tell whether the page replaced it.
    W.Child(KIND_Text, PageHandler09::kTitleInstanceId, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"own", "");

    // The four extra children are the sliders, one for each row of the sound page.
    SettingsPage(W, PageHandler10::kPageId, true, 4);
    for (u32 Id : PageHandler10::kSliderIds)
        Instance(W, KIND_AutonomousAreaInstance, Id, kSliderArea);
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

// Gives every test the scene and strings loaded, with the manager pointed at a framework
// controller that has player information. A test fills in Info first and opens the page
// afterwards, because the page takes its starting values when it opens. The key presses then go
// through the manager, and the results are read from the page, from Info and from the recorded
// audio calls.
class SettingsPagesTest : public AudibleMenuTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as the lines below use its Manager, Viewport and
        // Player.
        AudibleMenuTest::SetUp();
        MakeCueSounds();
        Put("hv_settings.pyb", SettingsScene());
        std::vector<std::pair<u32, std::u16string>> Strings;
        // The label at index 1 reads "On" and the one at index 0 "Off", so a flag's value is also
        // the index of its label.
        for (u32 Id : {PageHandler08::kChoiceLabelIds[0], PageHandler08::kChoiceLabelIds[1]})
            Strings.push_back({Id, Id == PageHandler08::kChoiceLabelIds[1] ? u"On" : u"Off"});
        // Scheme 0 becomes "Scheme A", scheme 1 "Scheme B" and so on, which gives each scheme a
        // text of its own.
        for (s32 Scheme = 0; Scheme < PageHandler09::kSchemes; ++Scheme)
            Strings.push_back(
                {PageHandler09::kSchemeLabelIds[Scheme], u"Scheme " + std::u16string(1, u'A' + Scheme)});
        Strings.push_back({PageHandler09::kRowLabelId, u"Layout"});
        Strings.push_back({PageHandler09::kTitleStringId, u"Title"});
        Strings.push_back({PageHandler08::kOptionLabelIds[0], u"Invert"});
        Put("hv_strings_int.pyb", StringsScene(Strings));
        // The page scene goes into slot 0, where the layout test later looks up its page, and the
        // strings into slot 1. A failed load ends the set-up here, and the test body is then not
        // run.
        ASSERT_NE(Manager->LoadUiScene("hv_settings.pyb", 0, nullptr), nullptr);
        ASSERT_NE(Manager->LoadUiScene("hv_strings_int.pyb", 1, nullptr), nullptr);
        Manager->SetViewport(Viewport);
        // The settings are the words of a framework controller's player
        // information.
        {
            ScopedEngineHeap Engine(*this);
            Framework = new (Package("SettingsTests"), Named("Framework")) AEPlayerController;
            Info = new (Package("SettingsTests"), Named("FrameworkInfo")) AEPlayerInfo;
        }
        // The pages reach the settings from the manager's player actor through this link. Without
        // it they would behave as in the test that has no player information.
        Framework->PlayerInfo = Info;
        Framework->Level = Player->Level;
        Manager->PlayerActor = Framework;
        Manager->Level = Player->Level;
        // The brightness factor is a global that the sound page overwrites, so it is kept here and
        // put back in TearDown to stop one test from affecting the next.
        SavedBrightness = GBrightnessFactor;
    }
    void TearDown() override
    {
        GBrightnessFactor = SavedBrightness;
        AudibleMenuTest::TearDown();
    }

    // Opens the page by the id its handler type declares. The result is null when no page opens or
    // when the handler is of another type, which is why the tests check it before using it.
    template <class Handler> Handler* Open()
    {
        return dynamic_cast<Handler*>(Manager->OpenPageById(s32(Handler::kPageId), false));
    }
    // A press and release of the UI key with the code.
    void Press(u32 Code)
    {
        Manager->SendUiKey(UiKeyForCode(s32(Code)), true);
        Manager->SendUiKey(UiKeyForCode(s32(Code)), false);
    }
    // The volume and value-change cues share their sound and count as the
    // value change.
    std::vector<std::pair<s32, u8>> Cues() const { return PlayedCues(); }
    // The volume lines set so far: {line, decibels}.
    std::vector<std::pair<u8, float>> Lines() const
    {
        std::vector<std::pair<u8, float>> Out;
        // The recorder holds other audio calls as well, so only those of slot 52 are taken, in the
        // order they were made. The list grows over the whole test unless the test clears Calls.
        for (const auto& Call : Audio->Calls)
            if (Call.Slot == 52) Out.push_back({Call.Kind, Call.Value});
        return Out;
    }
    static std::u16string Cell(const ListElement* List, s32 Row, s32 Column)
    {
        // A missing row or column gives "?", while a cell without text gives an empty string, so a
        // failed comparison tells the two apart. The cast to unsigned also turns a negative column
        // into a huge one, which ends up as "?".
        const ListRow* Found = List->GetRow(Row);
        if (!Found || u32(Column) >= Found->Cells.Num()) return u"?";
        const char16_t* Text = Found->Cells[Column]->Text.CStr();
        return Text ? std::u16string(Text) : std::u16string();
    }
    // A null instance counts as not shown, so callers can pass the result of a lookup directly.
    static bool Shown(const ElementBehaviour* Instance) { return Instance && Instance->IsVisible(); }
    static std::string HintsShown(const ChangeHints& Hints)
    {
        // Writes the three hints in a fixed order with a dash for each one not shown: "back - -"
        // on an unchanged page and "- change change" once something was edited.
        return std::string(Shown(Hints.Back) ? "back" : "-") + (Shown(Hints.Change[0]) ? " change" : " -") +
               (Shown(Hints.Change[1]) ? " change" : " -");
    }

    // The player information's volumes and brightness.
    void SetWords(s32 Voice, s32 Music, s32 Sfx, s32 Brightness)
    {
        Info->iVoiceVol = Voice;
        Info->iMusicVol = Music;
        Info->iSfxVol = Sfx;
        Info->BrightnessSetting = Brightness;
    }

    // The starting value matters when the set-up stops at a failed load: TearDown still runs and
    // then writes 1 to the global.
    float SavedBrightness = 1.0f;
    AEPlayerController* Framework = nullptr;
    AEPlayerInfo* Info = nullptr;
};

// Control options.

TEST_F(SettingsPagesTest, ControlOptionsShowTheFlagsAndRefuseAnUnchangedConfirm)
{
    // The rows run against the order of the bits: row 0 shows bit 1 and row 1 shows bit 0. Bit 2
    // has no row, which is why the list has two rows for three flags.
    Info->ControllerScheme = 0b110; // row 0 on, row 1 off, the hidden third flag on
    PageHandler08* Page = Open<PageHandler08>();
    ASSERT_NE(Page, nullptr);
    ASSERT_NE(Page->List, nullptr);
    EXPECT_EQ(Page->List->GetRowCount(), 2u);
    EXPECT_EQ(Cell(Page->List, 0, 0), u"Invert");
    EXPECT_EQ(Cell(Page->List, 0, 1), u"On");
    EXPECT_EQ(Cell(Page->List, 1, 1), u"Off");
    EXPECT_EQ(HintsShown(Page->Hints), "back - -");
    EXPECT_EQ(Page->Tickables[0], &Page->Scroller);

    Press(MENUKEY_Confirm);
    EXPECT_EQ(TopId(), PageHandler08::kPageId); // the page stays
    EXPECT_EQ(Cues(), (std::vector<std::pair<s32, u8>>{{UICUE_Incorrect, kUiEffectSoundSlot}}));
}

TEST_F(SettingsPagesTest, ToggleTwiceIsUnchangedAgainAndBackLeaves)
{
    Info->ControllerScheme = 0b010;
    PageHandler08* Page = Open<PageHandler08>();
    ASSERT_NE(Page, nullptr);
    // Right and Left both flip the selected flag. Whether the page counts as changed depends on
    // comparing the flags with the stored ones and not on whether a key was pressed, so the second
    // flip brings the back hint and the plain back cue again.
    Press(MENUKEY_Right);
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Off");
    EXPECT_EQ(HintsShown(Page->Hints), "- change change");
    Press(MENUKEY_Left);
    EXPECT_EQ(Cell(Page->List, 0, 1), u"On");
    EXPECT_EQ(HintsShown(Page->Hints), "back - -");
    Press(MENUKEY_Back);
    EXPECT_EQ(Cues(), (std::vector<std::pair<s32, u8>>{{UICUE_ValueChange, kUiEffectSoundSlot},
                                                       {UICUE_ValueChange, kUiEffectSoundSlot},
                                                       {UICUE_Back, kUiEffectSoundSlot}}));
    EXPECT_EQ(Manager->CountPages(), 0);
    EXPECT_EQ(Info->ControllerScheme, 0b010);
}

TEST_F(SettingsPagesTest, ConfirmStoresTheFlagsAndKeepsTheHiddenOne)
{
    Info->ControllerScheme = 0b110;
    // The high bits are set beforehand to show that storing leaves them alone. The word 0b111 then
    // gives 0xF3 and not 0xF7, because its third flag isn't carried over.
    Framework->PlayerFlags = 0xF0;
    PageHandler08* Page = Open<PageHandler08>();
    ASSERT_NE(Page, nullptr);
    Press(MENUKEY_Down); // row 1: bit 0
    EXPECT_EQ(Page->List->Selection, 1);
    Press(MENUKEY_Right);
    Press(MENUKEY_Confirm);
    EXPECT_EQ(Info->ControllerScheme, 0b111);
    // Bits 0 and 1 of the word reach the controller's control flags; its
    // other bits stay.
    EXPECT_EQ(Framework->PlayerFlags, 0xF3u);
    EXPECT_EQ(Manager->CountPages(), 0);

    // Clearing a bit clears it in the control flags too.
    Info->ControllerScheme = 0b100 | 0x40;
    // The page is opened again so that it reads the new word, in which both visible rows are off.
    Page = Open<PageHandler08>();
    ASSERT_NE(Page, nullptr);
    Press(MENUKEY_Down); // row 1: bit 0
    EXPECT_EQ(Page->List->Selection, 1);
    Press(MENUKEY_Right);
    Press(MENUKEY_Confirm);
    // Only bit 0 was switched on. The hidden third flag and the bit 0x40, which no row shows, come
    // through the edit unchanged.
    EXPECT_EQ(Info->ControllerScheme, 0b101 | 0x40);
    // Bit 1 is clear in the stored word, so 0xF3 loses its 2 and keeps its 1, giving 0xF1.
    EXPECT_EQ(Framework->PlayerFlags, 0xF1u);
    EXPECT_EQ(Cues().back(), (std::pair<s32, u8>{UICUE_Confirm, kUiEffectSoundSlot}));
    // The cues have been collected since the start of the test, so the front one is the move to
    // row 1 during the first visit.
    EXPECT_EQ(Cues().front(), (std::pair<s32, u8>{UICUE_SelChange, kUiEffectSoundSlot}));
    EXPECT_EQ(Manager->CountPages(), 0);

    // Back after a change drops it with the cancel cue.
    Page = Open<PageHandler08>();
    // Row 0 is flipped here, so bit 1 would be set in the word if the edit were stored.
    Press(MENUKEY_Right);
    Press(MENUKEY_Back);
    EXPECT_EQ(Cues().back(), (std::pair<s32, u8>{UICUE_Cancel, kUiEffectSoundSlot}));
    EXPECT_EQ(Info->ControllerScheme, 0b101 | 0x40);
}

TEST_F(SettingsPagesTest, WithoutAPlayerTheControlOptionsStoreNothing)
{
    Manager->PlayerActor = Player; // an engine controller: no player information
    PageHandler08* Page = Open<PageHandler08>();
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Off");
    Press(MENUKEY_Right);
    // The confirm still closes the page, since the flag was changed, but there is nowhere to store
    // it. Info isn't reachable from this controller and keeps its zero.
    Press(MENUKEY_Confirm);
    EXPECT_EQ(Manager->CountPages(), 0);
    EXPECT_EQ(Info->ControllerScheme, 0);
}

// Controls layout.

TEST_F(SettingsPagesTest, TheLayoutShowsSchemeZeroAndLeavesOnBack)
{
    PageHandler09* Page = Open<PageHandler09>();
    ASSERT_NE(Page, nullptr);
    std::vector<u32> Visible;
    // Collects the ids in the grid's own order, so the comparison below checks both which four
    // instances are visible and where they stand in the grid.
    for (ElementBehaviour* Instance : Page->Grid)
    {
        ASSERT_NE(Instance, nullptr);
        if (Instance->IsVisible()) Visible.push_back(Instance->Id);
    }
    EXPECT_EQ(Visible, (std::vector<u32>{0xa073b363, 0x8ee66fcf, 0x46474077, 0xc412deaa}));
    ASSERT_NE(Page->List, nullptr);
    EXPECT_EQ(Page->List->GetRowCount(), 1u);
    EXPECT_EQ(Cell(Page->List, 0, 0), u"Layout");
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Scheme A"); // string 0x3ff0668d
    Area* Opened = Manager->GetScene(0)->FindPageById(PageHandler09::kPageId);
    EXPECT_FALSE(Shown(PageHandler::FindElement(PageHandler09::kHiddenInstanceId, Opened)));
    EXPECT_TRUE(Shown(PageHandler::FindElement(PageHandler09::kShownInstanceId, Opened)));
    // The cast relies on the scene having written this instance as a text element. A change of its
    // kind in the scene has to be matched here.
    auto* Title = static_cast<TextElement*>(
        GetInstanceElement(PageHandler::FindElement(PageHandler09::kTitleInstanceId, Opened)));
    // A single player build keeps the text from the scene, and other builds take the title from
    // the string table.
    EXPECT_EQ(std::u16string(Title->GetShownText()), GBuildSinglePlayer ? u"own" : u"Title");

    // Neither key does anything on this page: it stays open, and the cue list at the end holds
    // nothing but the back cue.
    Press(MENUKEY_Confirm);
    Press(MENUKEY_Left);
    EXPECT_EQ(TopId(), PageHandler09::kPageId);
    // Only the press is sent, which shows that the page closes without waiting for the release.
    Manager->SendUiKey(UiKeyForCode(MENUKEY_Back), true);
    EXPECT_EQ(Manager->CountPages(), 0);
    EXPECT_EQ(Cues(), (std::vector<std::pair<s32, u8>>{{UICUE_Back, kUiEffectSoundSlot}}));
}

// Sound and brightness.

TEST(SoundPageDecibels, ZeroIsSilenceAndAHundredIsFullScale)
{
    EXPECT_EQ(PageHandler10::VolumeToDecibels(0), -96.0f);
    // Zero and anything below it give the floor of -96, so the logarithm is never asked for a
    // value it doesn't have. Above zero the result follows 20 * log10(volume / 100): 50 gives
    // about -6.02 and 10 gives -20.
    EXPECT_EQ(PageHandler10::VolumeToDecibels(-20), -96.0f);
    EXPECT_NEAR(PageHandler10::VolumeToDecibels(100), 0.0f, 1e-3f);
    EXPECT_NEAR(PageHandler10::VolumeToDecibels(50), -6.02f, 0.01f);
    EXPECT_NEAR(PageHandler10::VolumeToDecibels(10), -20.0f, 0.01f);
    // Step 5 of the brightness: the single-precision scale, just below 1.
    EXPECT_EQ(OptionValueToScale(50), 0.99999994f);
}

// The screen's brightness keeps the menus' copy of the frame between 0.68
// and 1.32 of its colours over the slider's eleven steps (at the option's
// own 0.2 the letters sink into black, at 1.8 the lit row turns white),
// rising with every step and with step 5 as the option's own scale.
TEST(ScreenBrightness, EveryStepKeepsTheMenusReadable)
{
    EXPECT_EQ(ScreenBrightnessScale(50), OptionValueToScale(50));
    // Starting from zero makes the first step pass only with a positive scale. Afterwards each
    // step has to be strictly brighter than the one before.
    float Below = 0.0f;
    for (s32 Step = 0; Step <= 10; ++Step)
    {
        const float Scale = ScreenBrightnessScale(Step * 10);
        EXPECT_GT(Scale, Below) << Step;
        // The limits lie 0.01 outside the intended range, which leaves room for rounding at the
        // two end steps.
        EXPECT_GE(Scale, 0.67f) << Step;
        EXPECT_LE(Scale, 1.33f) << Step;
        Below = Scale;
    }
}

TEST_F(SettingsPagesTest, TheSoundPageShowsTheStepsOnItsSliders)
{
    Info->iVoiceVol = 55;
    Info->iMusicVol = 100;
    Info->iSfxVol = 0;
    Info->BrightnessSetting = 50;
    PageHandler10* Page = Open<PageHandler10>();
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->List->GetRowCount(), 4u);
    EXPECT_EQ(Page->Audio, Audio);
    // A step is the value divided by ten with the remainder dropped, so 55 becomes 5 and not 6.
    const s32 Edited[4] = {5, 10, 0, 5};
    for (s32 Row = 0; Row < 4; ++Row)
    {
        EXPECT_EQ(Page->Edited[Row], Edited[Row]);
        EXPECT_EQ(Page->Stored[Row], Edited[Row]);
        // A slider's frames hold the eleven steps 0 to 10 twice, first unselected and then
        // selected, so a selected row adds 11. Row 0 at step 5 stands at (5 + 11) * 40 = 640 ms,
        // while row 3 at the same step stands at 200 ms.
        ASSERT_NE(Page->Sliders[Row], nullptr);
        // Row 0 is selected: its slider sits on the selected half.
        EXPECT_EQ(Page->Sliders[Row]->OwnTime, s32((Edited[Row] + (Row == 0 ? 11 : 0)) * kSliderFrameMs));
        // The sliders don't play on their own: the page sets their time to pick a frame, and it
        // would drift off the step if they ran.
        EXPECT_EQ(Page->Sliders[Row]->OwnPlaying, 0);
    }
    EXPECT_EQ(HintsShown(Page->Hints), "back - -");

    // The brightness row previews its step at once: 5 gives the scale of 50.
    GBrightnessFactor = 0.0f;
    for (s32 Row = 1; Row <= 3; ++Row)
        Press(MENUKEY_Down);
    EXPECT_EQ(Page->List->Selection, 3);
    EXPECT_EQ(GBrightnessFactor, 0.99999994f);
    // Moving the selection redraws both rows involved: row 3 goes to frame 5 + 11 = 16 and row 0
    // drops back to frame 5.
    EXPECT_EQ(Page->Sliders[3]->OwnTime, s32(16 * kSliderFrameMs));
    EXPECT_EQ(Page->Sliders[0]->OwnTime, s32(5 * kSliderFrameMs));
    Press(MENUKEY_Right);
    EXPECT_EQ(GBrightnessFactor, ScreenBrightnessScale(60));
    EXPECT_EQ(HintsShown(Page->Hints), "- change change");
    EXPECT_EQ(Cues().back(), (std::pair<s32, u8>{UICUE_ValueChange, kUiEffectSoundSlot})); // the volume cue
}

TEST_F(SettingsPagesTest, StepsStopAtTheEndsAndEachRowSoundsInItsSlot)
{
    Info->iVoiceVol = 0;
    Info->iMusicVol = 100;
    Info->iSfxVol = 30;
    PageHandler10* Page = Open<PageHandler10>();
    ASSERT_NE(Page, nullptr);
    // A step against the end changes nothing but is still answered: the cue plays and the line is
    // set again, here to -96. Both show up in the expected lists below.
    Press(MENUKEY_Left); // voice at 0 stays 0
    EXPECT_EQ(Page->Edited[0], 0);
    Press(MENUKEY_Down);
    Press(MENUKEY_Right); // music at 10 stays 10
    EXPECT_EQ(Page->Edited[1], 10);
    EXPECT_EQ(HintsShown(Page->Hints), "back - -");
    Press(MENUKEY_Down);
    Press(MENUKEY_Left); // effects 3 -> 2
    EXPECT_EQ(Page->Edited[2], 2);
    // The volume cue plays in the voice line's slot 2, music's 4 and the effects slot 3.
    const std::vector<std::pair<s32, u8>> Expected = {{UICUE_ValueChange, 2},
                                                      {UICUE_SelChange, kUiEffectSoundSlot},
                                                      {UICUE_ValueChange, 4},
                                                      {UICUE_SelChange, kUiEffectSoundSlot},
                                                      {UICUE_ValueChange, kUiEffectSoundSlot}};
    EXPECT_EQ(Cues(), Expected);
    // The voice and music rows set one line each, 2 and 4. The effects row sets two, 0 and 5, to
    // the same level, so three key presses give four entries.
    const std::vector<std::pair<u8, float>> ExpectedLines = {{2, -96.0f},
                                                             {4, PageHandler10::VolumeToDecibels(100)},
                                                             {0, PageHandler10::VolumeToDecibels(20)},
                                                             {5, PageHandler10::VolumeToDecibels(20)}};
    EXPECT_EQ(Lines(), ExpectedLines);
}

TEST_F(SettingsPagesTest, BackRestoresTheStoredValuesAfterPreviews)
{
    // The voice value 57 lies between two steps and is held as step 5, which matters when the page
    // restores it below.
    SetWords(57, 40, 80, 30);
    PageHandler10* Page = Open<PageHandler10>();
    ASSERT_NE(Page, nullptr);
    Press(MENUKEY_Right); // voice 5 -> 6, heard at once
    for (s32 Row = 1; Row <= 3; ++Row)
        Press(MENUKEY_Down);
    Press(MENUKEY_Left); // brightness 3 -> 2, seen at once
    EXPECT_EQ(GBrightnessFactor, ScreenBrightnessScale(20));
    // Both Cues() and Lines() read what was recorded, so clearing it leaves only what the back key
    // causes.
    Audio->Calls.clear();
    Press(MENUKEY_Back);
    EXPECT_EQ(Cues(), (std::vector<std::pair<s32, u8>>{{UICUE_Cancel, kUiEffectSoundSlot}}));
    // Something changed: the stored steps come back as their values.
    EXPECT_EQ(Info->iVoiceVol, 50);
    // All the rows are written back, not just the edited ones. Multiples of ten survive this
    // exactly, whereas the voice value of 57 comes back as 5 * 10 = 50.
    EXPECT_EQ(Info->iMusicVol, 40);
    EXPECT_EQ(Info->iSfxVol, 80);
    EXPECT_EQ(Info->BrightnessSetting, 30);
    const std::vector<std::pair<u8, float>> ExpectedLines = {{2, PageHandler10::VolumeToDecibels(50)},
                                                             {4, PageHandler10::VolumeToDecibels(40)},
                                                             {0, PageHandler10::VolumeToDecibels(80)},
                                                             {5, PageHandler10::VolumeToDecibels(80)}};
    EXPECT_EQ(Lines(), ExpectedLines);
    EXPECT_EQ(GBrightnessFactor, ScreenBrightnessScale(30));
    EXPECT_EQ(Manager->CountPages(), 0);
}

TEST_F(SettingsPagesTest, BackWithoutAChangeKeepsValuesBetweenSteps)
{
    // Voice and brightness both lie between steps, so any trip through the steps would show: 57
    // would come back as 50 and 35 as 30.
    SetWords(57, 40, 80, 35);
    PageHandler10* Page = Open<PageHandler10>();
    ASSERT_NE(Page, nullptr);
    Press(MENUKEY_Right); // 5 -> 6 and back: unchanged, but 60 and 50 were heard
    Press(MENUKEY_Left);
    Audio->Calls.clear();
    Press(MENUKEY_Back);
    EXPECT_EQ(Cues(), (std::vector<std::pair<s32, u8>>{{UICUE_Back, kUiEffectSoundSlot}}));
    EXPECT_EQ(Info->iVoiceVol, 57);
    EXPECT_EQ(Info->BrightnessSetting, 35);
    // The lines and the screen follow the values as they are.
    EXPECT_EQ(Lines().front(), (std::pair<u8, float>{2, PageHandler10::VolumeToDecibels(57)}));
    // The expected scale is that of 35, so it has to come from the untouched value and not from
    // step 3, which would give the scale of 30.
    EXPECT_EQ(GBrightnessFactor, ScreenBrightnessScale(35));
}

TEST_F(SettingsPagesTest, ConfirmStoresTheEditedSteps)
{
    SetWords(57, 40, 80, 35);
    PageHandler10* Page = Open<PageHandler10>();
    ASSERT_NE(Page, nullptr);
    // Unlike the control options page, this one refuses an unchanged confirm in silence, without
    // the incorrect cue.
    Press(MENUKEY_Confirm); // unchanged: nothing happens
    EXPECT_EQ(TopId(), PageHandler10::kPageId);
    EXPECT_TRUE(Cues().empty());
    EXPECT_EQ(Info->iVoiceVol, 57);

    Press(MENUKEY_Down);
    Press(MENUKEY_Right); // music 4 -> 5
    Audio->Calls.clear();
    Press(MENUKEY_Confirm);
    EXPECT_EQ(Cues(), (std::vector<std::pair<s32, u8>>{{UICUE_Confirm, kUiEffectSoundSlot}}));
    // Once one row has changed, the confirm stores each row as its step times ten. The voice was
    // never edited, yet 57 becomes 50, and the brightness goes from 35 to 30 in the same way.
    EXPECT_EQ(Info->iVoiceVol, 50);
    EXPECT_EQ(Info->iMusicVol, 50);
    EXPECT_EQ(Info->iSfxVol, 80);
    EXPECT_EQ(Info->BrightnessSetting, 30);
    EXPECT_EQ(GBrightnessFactor, ScreenBrightnessScale(30));
    // One line each for voice and music and two for the effects.
    EXPECT_EQ(Lines().size(), 4u);
    EXPECT_EQ(Manager->CountPages(), 0);
}

TEST_F(SettingsPagesTest, TheRegistryMakesTheSettingsHandlers)
{
    // The map is shared, so it is emptied first to make sure that the handlers found come from
    // this registration, and again at the end so that none are left for later tests.
    PageHandlerMap& Map = GetPageHandlerMap();
    Map.Empty();
    RegisterPageHandlers(Map);
    // The cast gives null both for a page without a handler and for one registered with the wrong
    // type, so each check covers the two cases.
    EXPECT_NE(dynamic_cast<PageHandler08*>(Map.Find(PageHandler08::kPageId)), nullptr);
    EXPECT_NE(dynamic_cast<PageHandler09*>(Map.Find(PageHandler09::kPageId)), nullptr);
    EXPECT_NE(dynamic_cast<PageHandler10*>(Map.Find(PageHandler10::kPageId)), nullptr);
    Map.Empty();
}
} // namespace
