/*
 * Writes small scene files in memory for the menu tests and runs a UI manager over them, with
 * separate heaps for engine objects and UI blocks. A scene starts with Begin, which announces the
 * symbol count and adds a shared button symbol; areas and pages follow, and the finished bytes are
 * filed by Put under the UI data folder, where LoadUiScene finds them. Counts are written ahead of
 * the content, so they must match what follows. SetUp makes the engine objects before it switches
 * heaps, and the audible fixture switches back for the objects it adds.
 */
#include "ui/menus/tests/support/menu_fixture.h"

#include "core/tests/support/object_fixture.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/level.h"
#include "framework/tarsis.h"
#include "game/korvath.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;
using namespace pyrel::fixtures;

namespace menus::test
{
namespace
{
constexpr u32 kButtonSymbol = 900;
constexpr u32 kCaptionArea = 903;
const LinkFields kToButton{0, "", true, kButtonSymbol, false};

// A scene of Symbols symbols after the button symbol it starts with.
SceneWriter Begin(u32 Symbols, std::string_view Name)
{
    SceneWriter W;
    // The symbol count stands in the header, before the symbols themselves, and includes the
    // button symbol, hence the + 1. Callers pass the number of symbols they add.
    W.Header().SceneStart(Name).Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(Symbols + 1);
    // The symbol every button instance shows.
    W.Symbol(SYMBOL_Button, kButtonSymbol, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({}, 0, 0).ActionCount(0).RectShapeElement(1, 0).ButtonFrames({0, 1, 2, 3, 4});
    return W;
}

std::vector<u8> End(SceneWriter& W)
{
    // The flag says that no string table follows; scenes with strings write the flag 1 and the
    // table themselves and do not call End.
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

void Button(SceneWriter& W, u32 Id, u32 Up, u32 Down, bool DefaultFocus, std::u16string_view Label = u"")
{
    // The low byte of the id becomes the x position, so buttons with different low bytes can be
    // told apart by where a highlight lands.
    W.Child(KIND_ButtonInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, s16(Id & 0xFF), 0, 1, 1);
    W.ActionCount(0)
        .AreaInstance(Label, false, 0, "", &kToButton)
        .InteractiveTail({Up, Down, 0, 0}, DefaultFocus, 0);
}

// Takes one symbol of the count given to Begin. A scene needs it once if one of its instances
// links to kCaptionArea.
void CaptionArea(SceneWriter& W)
{
    W.Symbol(SYMBOL_Area, kCaptionArea, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
}

void Highlights(SceneWriter& W)
{
    const LinkFields ToCaption{1, "", true, kCaptionArea, false};
    for (u32 Id : {kNewHighlight, kFadingHighlight})
    {
        W.Child(KIND_AutonomousAreaInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
        W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToCaption);
    }
}

void MessageBoxPage(SceneWriter& W, u32 PageId)
{
    // Seven children: three buttons, two texts and the two highlights. The texts carry '@Title',
    // so a test can tell a string set by the message box from the scene's own.
    W.Symbol(SYMBOL_Page, PageId, 25, 0, 7);
    Button(W, kBoxFirstButton, 0, 0, false);
    Button(W, kBoxSecondButton, 0, 0, false);
    Button(W, kBoxThirdButton, 0, 0, false);
    for (u32 Id : {kBoxTitle, kBoxBody})
    {
        W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"@Title", "");
    }
    Highlights(W);
}

void OneButtonPage(SceneWriter& W, u32 PageId)
{
    W.Symbol(SYMBOL_Page, PageId, 25, 0, 1);
    Button(W, kFirstButton, 0, 0, false);
}
} // namespace

std::vector<u8> CommonScene()
{
    constexpr u32 kListHolder = 904;
    // Two areas, five message box pages and "P_List" make eight symbols; kMessageBoxPages must
    // therefore hold five ids.
    SceneWriter W = Begin(2 + 5 + 1, "hv_common");
    // The area holding the list, shown on "P_List" through an instance.
    W.Symbol(SYMBOL_Area, kListHolder, 25, 0, 1);
    W.Child(KIND_List, kListId, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
    W.ListElement(2, 1, 0, 0, 5, 0, &kToButton, nullptr, nullptr).InteractiveTail({}, false, 0);
    CaptionArea(W);
    for (u32 Page : kMessageBoxPages)
        MessageBoxPage(W, Page);
    const LinkFields ToHolder{0, "", true, kListHolder, false};
    W.Symbol(SYMBOL_Page, NameToId("P_List"), 25, 0, 3);
    Highlights(W);
    W.Child(KIND_AreaInstance, 0x51, true, 0)
        .Keyframe(0, 0)
        .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
        .ActionCount(0);
    W.AreaInstance(u"", false, 0, "", &ToHolder);
    return End(W);
}

std::vector<u8> MainScene()
{
    SceneWriter W = Begin(1 + 8, "hv_main");
    CaptionArea(W);
    OneButtonPage(W, NameToId("P_PressStart"));
    OneButtonPage(W, NameToId("P_Hud"));
    OneButtonPage(W, kOverlayPage);
    W.Symbol(SYMBOL_Page, NameToId("P_MainMenu"), 25, 0, 2);
    // The two buttons are each other's neighbour below and above. The second has the default
    // focus, so the focus after opening is not simply the first button listed.
    Button(W, kFirstButton, 0, kSecondButton, false);
    Button(W, kSecondButton, kFirstButton, 0, true);
    OneButtonPage(W, NameToId("P_Spare1"));
    OneButtonPage(W, NameToId("P_Spare2"));

    // 10 ms frames: the image's last key, at frame 10, stops the page.
    W.Symbol(SYMBOL_Page, NameToId("P_Animated"), 100, 0, 2);
    Button(W, kFirstButton, 0, 0, false);
    // Unlike the single-key children, this one announces two keyframes. At 100 frames a second the
    // last key lies at 10 x 10 = 100 ms, where its action stops the page that contains it.
    W.Child(KIND_RectShape, 0x61, false, 2);
    W.Keyframe(0, 1).ShapeKey({}, 0, 0).ActionCount(0);
    W.Keyframe(10, 1).ShapeKey({}, 0, 0).ActionCount(1).StopAction(
        LinkFields{0, "", true, NameToId("P_Animated"), false});
    W.RectShapeElement(1, 0);

    const LinkFields ToCaption{1, "", true, kCaptionArea, false};
    W.Symbol(SYMBOL_Page, kEntryPage, 25, 0, 3);
    Button(W, kFirstButton, 0, 0, false);
    for (u32 Id : {0x316d8f2fu, 0xb489779cu})
    {
        W.Child(KIND_AutonomousAreaInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
        W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToCaption);
    }
    return End(W);
}

std::vector<u8> ButtonPagesScene(std::string_view Name, const std::vector<u32>& PageIds)
{
    SceneWriter W = Begin(u32(PageIds.size()), Name);
    for (u32 Id : PageIds)
        OneButtonPage(W, Id);
    return End(W);
}

std::vector<u8> FrontEndScene(std::string_view Name, const std::vector<u32>& ButtonPages,
                              const std::vector<u32>& ListPages)
{
    SceneWriter W = Begin(u32(1 + ButtonPages.size() + ListPages.size() + 2), Name);
    CaptionArea(W);
    const LinkFields ToCaption{1, "", true, kCaptionArea, false};
    auto CaptionInstance = [&](s32 Kind, u32 Id)
    {
        W.Child(Kind, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
        W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToCaption);
    };
    for (u32 Id : ButtonPages)
        OneButtonPage(W, Id);
    for (u32 Id : ListPages)
    {
        // Two highlights, the list, the back hint, the description and two arrows make seven
        // children; kChapterArrows has to hold exactly two ids for this count to be right.
        W.Symbol(SYMBOL_Page, Id, 25, 0, 7);
        Highlights(W);
        W.Child(KIND_List, kListId, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
        W.ListElement(2, 1, 0, 0, 5, 0, &kToButton, nullptr, nullptr).InteractiveTail({}, true, 0);
        CaptionInstance(KIND_AreaInstance, kBackHint);
        W.Child(KIND_Text, kChapterDescription, true, 0).Keyframe(0, 0);
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"", "");
        for (u32 Arrow : kChapterArrows)
            CaptionInstance(KIND_AutonomousAreaInstance, Arrow);
    }
    // "P_Fade": the overlay and the two bars.
    W.Symbol(SYMBOL_Page, kFadePage, 25, 0, 3);
    W.Child(KIND_RectShape, kFadeOverlay, true, 0).Keyframe(0, 0);
    W.ShapeKey({}, 0, 0).ActionCount(0).RectShapeElement(1, 0);
    for (u32 Bar : kFadeBars)
        CaptionInstance(KIND_AreaInstance, Bar);
    // The credits page: a focused button and its two texts, 20 pixels high.
    W.Symbol(SYMBOL_Page, kCreditsPage, 25, 0, 3);
    Button(W, kFirstButton, 0, 0, true);
    for (u32 Text : kCreditsTexts)
    {
        W.Child(KIND_Text, Text, true, 0).Keyframe(0, 0);
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"", "");
    }
    return End(W);
}

std::vector<u8> CreditsTextScene(std::string_view Name, s32 Lines)
{
    std::vector<std::pair<u32, std::u16string>> Entries;
    for (s32 Line = 0; Line < Lines; ++Line)
    {
        const std::string Text = "Line " + std::to_string(Line);
        Entries.push_back({u32(0x100 + Line), std::u16string(Text.begin(), Text.end())});
    }
    SceneWriter W = Begin(0, Name);
    W.StringTableFlag(1).StringTable(0xc0ed17, Entries).SceneEnd();
    return W.Bytes;
}

std::vector<u8> NameEntryScene(const std::vector<u32>& ButtonPages)
{
    SceneWriter W = Begin(u32(1 + 1 + ButtonPages.size()), "hv_keys");
    CaptionArea(W);
    for (u32 Id : ButtonPages)
        OneButtonPage(W, Id);
    const LinkFields ToCaption{1, "", true, kCaptionArea, false};
    // Two highlights, one text, five buttons and three area instances make eleven children. A, B
    // and OK form one column for the up and down keys; the delete and space buttons have no
    // neighbours.
    W.Symbol(SYMBOL_Page, kNameEntryPage, 25, 0, 11);
    Highlights(W);
    W.Child(KIND_Text, kNameText, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"", "");
    Button(W, kKeyA, 0, kKeyB, true, u"A");
    Button(W, kKeyB, kKeyA, kNameOk, false, u"B");
    Button(W, kNameOk, kKeyB, 0, false, u"OK");
    Button(W, kNameDelete, 0, 0, false, u"Del");
    Button(W, kNameSpace, 0, 0, false, u"Spc");
    for (u32 Id : {kNameOkMark, kNameEmptyHint, kNamePresent})
    {
        W.Child(KIND_AreaInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
        W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToCaption);
    }
    return End(W);
}

std::vector<u8> StringsScene(const std::vector<std::pair<u32, std::u16string>>& Entries)
{
    SceneWriter W = Begin(1, "hv_strings_int");
    W.Symbol(SYMBOL_Page, NameToId("P_Texts"), 25, 0, 3);
    for (auto [Id, Text] : {std::pair<u32, std::u16string_view>{0x71, u"@Title"}, {0x72, u"@"}})
    {
        W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(Text, "");
    }
    W.Child(KIND_ButtonInstance, 0x73, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).AreaInstance(u"@Title", false, 0, "", &kToButton).InteractiveTail({}, false, 0);
    // Lookups go by the table's id as well as the string's, so the id is fixed here while the
    // entries change from test to test.
    W.StringTableFlag(1).StringTable(0xcfc6ac10, Entries).SceneEnd();
    return W.Bytes;
}

void MenuTest::SetUp()
{
    // The object system is forgotten and started afresh, so that objects of an earlier test do not
    // carry over.
    EnsureObjectTestHeap();
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
    // The UI's final blend is made once per program: make it here, on the
    // engine heap where objects live, not on the UI test heap.
    if (!g_UiBlendHolder)
    {
        UiManager Warmup;
        Warmup.InitUi();
    }
    // The sound class and the packages of the cue table are objects: made
    // here on the engine heap, the cue table of InitUi below finds them.
    for (const UiSoundCue& Cue : kUiSoundCueTable)
        UiManager::LoadUiSound(Cue.Path);
    // The framework's and the game's classes (a played sound's noise and the
    // HUD's game access cast to them) are registered here too, since a
    // class's first use grows the object table.
    RegisterTarsisClasses();
    RegisterKorvathClasses();
    // The engine's allocator is kept before the UI heap takes its place, since ScopedEngineHeap
    // has to bring it back later. Blocks made on the UI heap from here on must be freed before
    // TearDown counts them.
    EngineHeap = GAllocator;
    Heap.emplace();
    Errors.emplace();
    InstalledFiles.emplace(Files);
    Manager = new UiManager;
    Manager->InitUi();
}

void MenuTest::TearDown()
{
    // The manager must be gone before the count, as the blocks it holds would be reported as
    // leaks; the heap it lives on goes after that. The rest is undone in the reverse order of
    // SetUp.
    delete Manager;
    Manager = nullptr;
    EXPECT_EQ(Heap->LiveBlocks(), 0u) << "UI blocks leaked";
    InstalledFiles.reset();
    Errors.reset();
    Heap.reset();
    UObject::ForgetObjectSystem();
}

// Saving whatever allocator is current, not assuming the UI heap, lets these scopes nest:
// MakeSound opens one of its own.
MenuTest::ScopedEngineHeap::ScopedEngineHeap(MenuTest& Test) : Saved(GAllocator)
{
    GAllocator = Test.EngineHeap;
}

MenuTest::ScopedEngineHeap::~ScopedEngineHeap()
{
    GAllocator = Saved;
}

void MenuTest::Put(const std::string& FileName, std::vector<u8> Bytes)
{
    Files.Files[std::string(kUiDataFolder) + FileName] = std::move(Bytes);
}

void MenuTest::LoadTestScenes()
{
    Put("hv_common.pyb", CommonScene());
    Put("hv_main.pyb", MainScene());
    ASSERT_NE(Manager->LoadUiScene("hv_common.pyb", 0, nullptr), nullptr);
    ASSERT_NE(Manager->LoadUiScene("hv_main.pyb", 1, nullptr), nullptr);
}

PageStack& MenuTest::Pages()
{
    return Manager->GetSceneManager()->Pages;
}

u32 MenuTest::TopId()
{
    Page* Top = Pages().FindTop(false, 127);
    return Top ? Top->Id : 0;
}

// 0 means either no page or a top page without a focused element.
u32 MenuTest::FocusId()
{
    Page* Top = Pages().FindTop(false, 127);
    return Top && Top->Focused ? Top->Focused->Id : 0;
}
void AudibleMenuTest::SetUp()
{
    MenuTest::SetUp();
    // The base SetUp has left the UI heap in place; the objects below belong on the engine heap,
    // or they would count as leaked UI blocks.
    ScopedEngineHeap Engine(*this);
    Audio = new (Package("UiSoundTests"), Named("Audio")) UFakeAudioSubsystem;
    auto* FakeEngine = new (Package("UiSoundTests"), Named("Engine")) UFakeEngine;
    FakeEngine->Audio = Audio;
    auto* Level = new (Package("UiSoundTests"), Named("Level")) ULevel;
    // The pieces form the chain by which a sound reaches the fake: the viewport's actor is the
    // player, the player has the level, the level the engine and the engine the audio subsystem.
    Level->Engine = FakeEngine;
    Player = new (Package("UiSoundTests"), Named("Player")) ATestPlayerController;
    Player->Level = Level;
    Viewport = new (Package("UiSoundTests"), Named("Viewport")) UTestViewport;
    Viewport->Actor = Player;
}

UObject* AudibleMenuTest::Package(const char* Name)
{
    return UObject::FindOrCreatePackage(nullptr, Named(Name));
}

FName AudibleMenuTest::Named(const char* Name)
{
    return FName::FromText(Name, 1);
}

USound* AudibleMenuTest::MakeSound(const char* PackageName, const char* Name)
{
    ScopedEngineHeap Engine(*this);
    return new (Package(PackageName), Named(Name)) USound;
}

void AudibleMenuTest::Rebuild()
{
    ScopedEngineHeap Engine(*this);
    // The map still holds what InitUi found before the test made its sounds; it is emptied so that
    // the table is filled afresh.
    Manager->SoundCueMap.clear();
    Manager->BuildUiSoundCueTable();
}

void AudibleMenuTest::MakeCueSounds()
{
    for (const UiSoundCue& Cue : kUiSoundCueTable)
    {
        const std::string Path = Cue.Path;
        // A cue's path is the package name, a dot and the sound's name, so it is split at the
        // first dot. The table is rebuilt once, after the last sound is made.
        const size_t Dot = Path.find('.');
        MakeSound(Path.substr(0, Dot).c_str(), Path.substr(Dot + 1).c_str());
    }
    Rebuild();
}

// Turns the played sounds back into the indices of their cues. When two cues share a sound, the
// lower index is reported, and the break keeps it to one entry per call; a sound that belongs to
// no cue is left out.
std::vector<std::pair<s32, u8>> AudibleMenuTest::PlayedCues() const
{
    std::vector<std::pair<s32, u8>> Out;
    for (const auto& Call : Audio->Calls)
    {
        if (Call.Slot != 40) continue;
        for (s32 Index = 0; Index < UiManager::kSoundCues; ++Index)
            if (Manager->SoundCueMap.at(Manager->SoundCueNames[Index]) == Call.Sound)
            {
                Out.push_back({Index, Call.Kind});
                break;
            }
    }
    return Out;
}

// Keeps sounds that belong to no cue as well, unlike PlayedCues.
std::vector<USound*> AudibleMenuTest::PlayedSounds() const
{
    std::vector<USound*> Out;
    for (const auto& Call : Audio->Calls)
        if (Call.Slot == 40) Out.push_back(Call.Sound);
    return Out;
}
} // namespace menus::test
