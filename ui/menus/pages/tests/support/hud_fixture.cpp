/*
 * Builds a UI scene in memory, byte by byte through SceneWriter, and runs the HUD handler on it
 * against a fake game and a scripted controller. HudScene writes the button and the areas first
 * and then the pages, whose instances link to those areas by symbol number. HudTest::SetUp creates
 * the script objects on the engine heap, fills the fake, installs it as g_HudGameAccess and only
 * then loads the scenes. A test calls OpenHud before it looks up elements, because Find searches
 * the page of the handler stored there. TearDown undoes this in an order that keeps the fake
 * reachable until the pages have closed.
 */
#include "ui/menus/pages/tests/support/hud_fixture.h"

#include "framework/tarsis.h"
#include "game/korvath.h"
#include "core/object/properties.h"
#include "engine/gameplay/info.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/page_registry.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;
using namespace pyrel::fixtures;

namespace menus::test
{
namespace
{
// Area symbols of the HUD scene.
constexpr u32 kHudBoxArea = 950;
constexpr u32 kHudCaptionArea = 951;
constexpr u32 kHudFlashArea = 952;
constexpr u32 kHudStillArea = 953;
constexpr u32 kHudTimerArea = 954;
constexpr u32 kHudNoticeArea = 955;
constexpr u32 kHudButtonSymbol = 956;
constexpr u32 kHudLevelArea = 957;
constexpr u32 kHudAlertArea = 958;
constexpr u32 kHudCounterArea = 959;
constexpr u32 kHudRefillArea = 960;
constexpr u32 kHudPanelAreas[2] = {961, 962};

// The bars and gauges: images without bitmaps, with their rectangles.
struct HudImage
{
    u32 Id;
    RectKeyFields Key;
};
const HudImage kHudImages[] = {
    {HudHackBar::kImageId, kHudHackBarKey},          {HudWeaponBar::kImageId, kHudWeaponBarKey},
    {HudHealthGauge::kIds[0], kHudGaugeKey},         {HudHealthGauge::kIds[1], kHudGaugeKey},
    {HudEnergyGauge::kIds[0], kHudGaugeKey},         {HudEnergyGauge::kIds[1], kHudGaugeKey},
    {HudModeHealthGauge::kIds[0], kHudModeGaugeKey}, {HudModeHealthGauge::kIds[1], kHudModeGaugeKey},
    {HudModeHeatGauge::kIds[0], kHudModeGaugeKey},   {HudModeHeatGauge::kIds[1], kHudModeGaugeKey},
    {HudWeaponIcon::kImageIds[0], kHudIconKey},      {HudWeaponIcon::kImageIds[1], kHudIconKey},
    {HudWeaponIcon::kImageIds[2], kHudIconSideKey},  {HudActionIcon::kImageIds[0], kHudIconKey},
    {HudActionIcon::kImageIds[1], kHudIconKey},      {HudActionIcon::kImageIds[2], kHudIconSideKey},
};
// The gauges' alert and second areas, the mode gauges' alert and state
// areas: autonomous instances of an area of 10 ms frames.
const u32 kHudAlertInstances[] = {HudHealthGauge::kIds[2],     HudHealthGauge::kIds[3],
                                  HudEnergyGauge::kIds[2],     HudModeHealthGauge::kIds[2],
                                  HudModeHealthGauge::kIds[3], HudModeHeatGauge::kIds[2],
                                  HudModeHeatGauge::kIds[3]};

// Tells whether an id already gets its own child from kHudImages or kHudAlertInstances. HudPage
// asks this for the layout group ids, so that an id in both places is not written a second time as
// a plain rectangle.
bool IsHudComponentId(u32 Id)
{
    for (const HudImage& Image : kHudImages)
        if (Image.Id == Id) return true;
    for (u32 Instance : kHudAlertInstances)
        if (Instance == Id) return true;
    return false;
}

// Writes a visible image with one key at frame 0. The colour of the rectangle key is repeated in
// all four entries of the image's own colour list, so a half-transparent key such as
// kHudIconSideKey gives the same alpha throughout.
void HudImageChild(SceneWriter& W, const HudImage& Image)
{
    W.Child(KIND_Image, Image.Id, true, 0).Keyframe(0, 0);
    const u32 C = Image.Key.Color;
    W.ImageKey(Image.Key, 1, 1, 0, 0, 0, 0, 0, {C, C, C, C}).ActionCount(0);
    W.ImageElement(false, 0);
}

// Gathers the ids of the rectangles and instances in two lists before writing anything, because
// the page symbol states its child count ahead of the children. An element added to either list is
// counted and written without further changes.
void HudPage(SceneWriter& W, u32 PageId)
{
    std::vector<u32> Rects = {HudMessageBox::kContinuePromptId, HudPageHandler::kBlackScreenId,
                              HudPageHandler::kHiddenEveryTick, HudPageHandler::kHiddenBesideLevelGauge};
    for (u32 Id : HudPageHandler::kHiddenBesideModeIcons)
        Rects.push_back(Id);
    // The layout groups may name bars, gauges or icons that are written below as images or alert
    // instances; only the remaining ids become rectangles.
    for (const auto& Group : kHudLayoutGroupIds)
        for (u32 Id : Group)
            if (!IsHudComponentId(Id)) Rects.push_back(Id);
    // Pairs of element id and area symbol. Several elements may share one area, as the two flashes
    // do, while the two player panels have an area each.
    std::vector<std::pair<u32, u32>> Instances = {
        {HudMessageBox::kBoxId, kHudBoxArea},
        {HudCaption::kCaptionId, kHudCaptionArea},
        {HudPageHandler::kUpFlashId, kHudFlashArea},
        {HudPageHandler::kDownFlashId, kHudFlashArea},
        {HudPageHandler::kPausePromptId, kHudStillArea},
        {HudPageHandler::kGoalIconId, kHudStillArea},
        {HudPageHandler::kTimerId, kHudTimerArea},
        {HudPageHandler::kNoticeId, kHudNoticeArea},
        {HudPageHandler::kLocalPanelId, kHudPanelAreas[0]},
        {HudPageHandler::kOtherPanelId, kHudPanelAreas[1]},
    };
    for (u32 Id : HudPageHandler::kModeIconIds)
        Instances.push_back({Id, kHudStillArea});
    for (u32 Id : kHudAlertInstances)
        Instances.push_back({Id, kHudAlertArea});
    Instances.push_back({HudLevelGauge::kInstanceId, kHudLevelArea});
    Instances.push_back({HudAmmoCounter::kCounterId, kHudCounterArea});
    Instances.push_back({HudRefillNotice::kNoticeId, kHudRefillArea});
    // The final 2 stands for the two children outside the lists and the image table: the key
    // button and the multiplier text. A further single child written below has to raise it, or the
    // count no longer matches what follows.
    W.Symbol(SYMBOL_Page, PageId, 100, 0, s32(Rects.size() + Instances.size() + std::size(kHudImages) + 2));
    const LinkFields ToButton{0, "", true, kHudButtonSymbol, false};
    W.Child(KIND_ButtonInstance, kHudKeyButtonId, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToButton).InteractiveTail({}, true, 0);
    for (u32 Id : Rects)
        HudRect(W, Id);
    for (auto [Id, AreaId] : Instances)
        HudInstance(W, Id, AreaId);
    for (const HudImage& Image : kHudImages)
        HudImageChild(W, Image);
    HudText(W, HudPageHandler::kMultiplierTextId);
}
} // namespace

// Unlike the rectangle in HudTimeline, this one is written as visible from the start with a single
// key and no actions, so a change in its visibility during a test comes from the handler.
void HudRect(SceneWriter& W, u32 Id)
{
    W.Child(KIND_RectShape, Id, true, 0)
        .Keyframe(0, 0)
        .ShapeKey({}, 0, 0)
        .ActionCount(0)
        .RectShapeElement(1, 0);
}

void HudText(SceneWriter& W, u32 Id)
{
    W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 14, 0).ActionCount(0).TextElement(u"", "");
}

// The instance holds no content of its own: it links to the area symbol AreaId, which the scene
// has to define. HudScene writes that area before the pages that use it.
void HudInstance(SceneWriter& W, u32 Id, u32 AreaId)
{
    const LinkFields ToArea{1, "", true, AreaId, false};
    W.Child(KIND_AutonomousAreaInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToArea);
}

// An area of 10 ms frames whose one rectangle has a key at each frame, a
// stop action at each of them but the first.
void HudTimeline(SceneWriter& W, u32 AreaId, std::initializer_list<s32> Frames, s32 ExtraChildren)
{
    // The child count includes ExtraChildren, but only the rectangle is written here. The caller
    // must write exactly that many children straight after the call, before the next symbol
    // starts.
    W.Symbol(SYMBOL_Area, AreaId, 100, 0, 1 + ExtraChildren);
    W.Child(KIND_RectShape, 1, false, s32(Frames.size()));
    bool First = true;
    for (s32 Frame : Frames)
    {
        W.Keyframe(Frame, 0).ShapeKey({}, 0, 0);
        // The first key has no stop, so a timeline that starts there runs on to the next key. With
        // frames {0, 10, 21} it stops at 10, and once set going again it stops at 21.
        if (First)
            W.ActionCount(0);
        else
            W.ActionCount(1).StopAction(LinkFields{0, "", true, AreaId, false});
        First = false;
    }
    W.RectShapeElement(1, 0);
}

// Returns the finished bytes of the scene file. Counts precede what they count throughout, so each
// added bitmap, symbol or child must be matched by the number written before it.
std::vector<u8> HudScene()
{
    SceneWriter W;
    // The bitmap count comes from the same table as the loop below, so the two stay equal when a
    // picture is added to kHudPictureIds.
    W.Header().SceneStart("hv_hud").Count(u32(std::size(kHudPictureIds)));
    for (u32 Id : kHudPictureIds)
        W.Bitmap(Id, "", 0, 0, 64, 64);
    // The 16 is the number of symbols that follow: one button, ten areas, two panel areas and
    // three pages. It is written by hand and has to change with them.
    W.Count(0).Count(0).Count(0).DiscardedBlock().Count(16);
    W.Symbol(SYMBOL_Button, kHudButtonSymbol, 100, 0, 1);
    HudRect(W, 1);
    W.ButtonFrames({0, 1, 2, 3, 4});
    HudTimeline(W, kHudBoxArea, {0, 10, 21}, 1);
    HudText(W, HudMessageBox::kTextId);
    HudTimeline(W, kHudCaptionArea, {0, 10, 20}, 1);
    HudText(W, kHudCaptionTextId);
    HudTimeline(W, kHudFlashArea, {0, 5}, 0);
    HudTimeline(W, kHudStillArea, {0}, 0);
    HudTimeline(W, kHudTimerArea, {0, 5}, 1);
    HudText(W, HudPageHandler::kTimerTextId);
    HudTimeline(W, kHudNoticeArea, {0}, 1);
    HudText(W, kHudNoticeTextId);
    HudTimeline(W, kHudLevelArea, {0, 40}, 0);
    HudTimeline(W, kHudAlertArea, {0, 5, 10}, 0);
    HudTimeline(W, kHudCounterArea, {0, 1, 2}, 1);
    HudText(W, HudAmmoCounter::kTextId);
    // Two extra children are announced here, the picture and the text on the next two lines.
    HudTimeline(W, kHudRefillArea, {0, 5}, 2);
    HudImageChild(W, {HudRefillNotice::kPictureImageId, kHudIconKey});
    HudText(W, HudRefillNotice::kTextId);
    // The panels, each with its name, the five counter texts and the three
    // icons: sliding in over frames 0 to 4, out over 4 to 8.
    for (u32 PanelArea : kHudPanelAreas)
    {
        // One name, kRecords counter texts and three icons make up the extra children; the loop
        // over kTextIds must therefore yield exactly kRecords ids.
        HudTimeline(W, PanelArea, {0, 4, 8}, 1 + HudPlayerPanel::kRecords + 3);
        HudText(W, HudPlayerPanel::kNameTextId);
        for (u32 Id : HudPlayerPanel::kTextIds)
            HudText(W, Id);
        for (u32 Id : {HudPlayerPanel::kIconIds[0], HudPlayerPanel::kIconIds[1], HudPlayerPanel::kIconIds[4]})
            HudImageChild(W, {Id, kHudIconKey});
    }
    HudPage(W, kHudPageId);
    // The overlay page gets the same children under the same ids as the HUD page, so an element id
    // alone does not tell the two apart; a lookup needs the page as well.
    HudPage(W, kHudOverlayPageId);
    W.Symbol(SYMBOL_Page, HudPageHandler::kMerchantPageId, 100, 0, 1);
    HudRect(W, 1);
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

// Player numbers start at 1: number 1 gives Players[0] and number 2 gives Players[1]. Other
// numbers, or a null game, give null instead of reading past the array.
UObject* FakeHudGame::GetPlayer(AGameInfo* Game, s32 Number)
{
    return Game && (Number == 1 || Number == 2) ? Players[Number - 1] : nullptr;
}

UObject* FakeHudGame::GetLocalPlayer(AGameInfo* Game)
{
    return Game ? LocalPlayer : nullptr;
}

// A null controller changes nothing and is not recorded. Otherwise the bits are set or cleared and
// the rest of the word is kept: with HudFlags 5, switching off bit 1 leaves 4. The controller is
// recorded even if the word stays the same, so FlagChangeTargets counts calls, not changes.
void FakeHudGame::ChangeHudFlags(UObject* Controller, u32 Bits, bool On)
{
    if (!Controller) return;
    HudFlags = On ? HudFlags | Bits : HudFlags & ~Bits;
    FlagChangeTargets.push_back(Controller);
}

// With a null actor Out keeps whatever the caller had in it.
void FakeHudGame::ReadHudConfig(UObject* Actor, HudConfig& Out)
{
    if (Actor) Out = Config;
}

// The first call builds the recording class and later calls reuse it, so all controllers share one
// SetPause and differ only as objects. It needs Start to have run, and SetUp calls it inside the
// engine heap scope.
UObject* HudScriptScope::MakeController(const char* Name)
{
    if (!ControllerClass)
    {
        ControllerClass = MakeClass("HudTestController", UEventRecorderBase::StaticClass());
        UFunction* SetPause = AddFunction(ControllerClass, "SetPause");
        AddProperty<UBoolProperty>(SetPause, "bPause", CPF_Parm);
        AddProperty<UBoolProperty>(SetPause, "bSecond", CPF_Parm);
        // A false bPause jumps to the label off and records PauseOff; a true one falls through and
        // records PauseOn. The second parameter is declared but the script does not read it.
        FinishFunction(SetPause, "JumpIfNot @off LocalVariable bPause "
                                 "Native 4010 NameConst PauseOn EndFunctionParms Return ReturnNothing "
                                 "off: Native 4010 NameConst PauseOff EndFunctionParms Return ReturnNothing");
        // The wire state that chooses layout state 3.
        FinishState(AddState(ControllerClass, "s_PlayerWire"), "Stop");
        FinishClass(ControllerClass);
    }
    UObject* Made = Spawn(ControllerClass, Name);
    Made->CreateStateFrame();
    return Made;
}

void HudTest::SetUp()
{
    MenuTest::SetUp();
    {
        // This scope ends before the scenes are loaded: only the script side, the controller and
        // the level objects are created on the engine heap.
        ScopedEngineHeap Engine(*this);
        Script.Start();
        // The script start forgot the classes: the framework's and the
        // game's are registered again here, on the engine heap.
        RegisterTarsisClasses();
        RegisterKorvathClasses();
        Controller = Script.MakeController("LocalController");
        UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("HudTests", 1));
        LevelInfo = new (Outer, FName::FromText("LevelInfo", 1)) ALevelInfo;
        LevelInfo->Game = new (Outer, FName::FromText("GameInfo", 1)) AGameInfo;
    }
    Manager->LevelInfo = LevelInfo;

    // One controller object plays the first player, the local player, the character and the HUD
    // actor. Players[1] stays null until a test sets it.
    Game.Players[0] = Controller;
    Game.LocalPlayer = Controller;
    Game.Character = Controller;
    Game.HudActor = Controller;
    Game.Config.MessageBaseMs = 2000;
    Game.Config.MessagePerCharMs = 50;
    Game.Config.MessagePromptDelayMs = 1000;
    Game.Config.CaptionMs = 3000;
    // The fake is installed before a page can open, and the two HUD globals below are reset so
    // that nothing left by an earlier test reaches this one.
    SavedAccess = g_HudGameAccess;
    g_HudGameAccess = &Game;
    g_HudStatus = {};
    g_NewGoalFlag = false;

    Put("hv_common.pyb", CommonScene());
    ASSERT_NE(Manager->LoadUiScene("hv_common.pyb", 0, nullptr), nullptr);
    Put("hv_hud.pyb", HudScene());
    ASSERT_NE(Manager->LoadUiScene("hv_hud.pyb", 1, nullptr), nullptr);
}

// The script side stops first, inside the engine heap scope as it was started; then the base class
// takes the UI manager down, and only then are the globals restored and checked.
void HudTest::TearDown()
{
    {
        ScopedEngineHeap Engine(*this);
        Script.Stop();
    }
    MenuTest::TearDown();
    // Restored once the pages are gone: closing them reads the game access.
    g_HudGameAccess = SavedAccess;
    EXPECT_EQ(g_HudPageHandler, nullptr) << "the current HUD outlived the UI manager";
}

// Also stores the handler for Find, Visible and TextOf. The result is null if the page does not
// open or its handler has another type.
HudPageHandler* HudTest::OpenHud()
{
    Hud = dynamic_cast<HudPageHandler*>(Manager->OpenPageByName("P_Hud"));
    return Hud;
}

// The UI manager takes seconds, so Tick(10) passes 0.01, the length of one frame in the HUD areas.
void HudTest::Tick(s32 Ms)
{
    Manager->TickUi(float(Ms) / 1000.0f);
}

// Without an opened HUD the page argument is null.
ElementBehaviour* HudTest::Find(u32 Id)
{
    return PageHandler::FindElement(Id, Hud ? Hud->Page : nullptr);
}

// A missing element fails the test and also answers false. Without that failure, a check that
// something is hidden would pass on a wrong id.
bool HudTest::Visible(u32 Id)
{
    ElementBehaviour* Found = Find(Id);
    EXPECT_NE(Found, nullptr) << std::hex << Id;
    return Found && Found->IsVisible();
}

// An element without a text gives "<no text>", which keeps it distinct from a text that is present
// but empty.
std::string HudTest::TextOf(u32 Id)
{
    TextElement* Text = GetInstanceText(Find(Id));
    if (!Text) return "<no text>";
    UiString Narrow;
    WideToNarrow(Text->GetShownText(), Narrow);
    return Narrow.CStr();
}
} // namespace menus::test
