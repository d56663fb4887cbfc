// The UI manager: scene slots, opening pages by name and id with their
// handlers, the key path with its direction auto-repeat, the tick, the
// per-frame handler hook and the drawing inside the frame's display list.
#include "core/base/program_variant.h"
#include "core/tests/support/fatal_check.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/world/tests/support/test_player.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/tests/support/display_list_test.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <functional>

using namespace pyrel;
using namespace menus::test;

namespace
{
template <class T> T* MakeObject(const char* Name)
{
    return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("MenuTests", 1)),
                FName::FromText(Name, 1)) T;
}

// A handler that records the manager's calls and answers as told.
class RecordingHandler final : public PageHandler
{
public:
    void OnEngineTick() override { ++EngineTicks; }
    bool OnKeyDown(InteractiveBehaviour*, const UiKeyEvent* Key) override
    {
        Codes.push_back(Key->Code);
        if (Down) Down(Key->Code);
        return false;
    }
    bool OnKeyUp(InteractiveBehaviour*, const UiKeyEvent* Key) override
    {
        Codes.push_back(Key->Code);
        return false;
    }
    // Activation keeps the page open (the base handler validates it).
    bool OnActivate(InteractiveBehaviour*) override
    {
        ++Activations;
        return true;
    }
    bool ConsumesKeys() override { return Consumes; }
    bool WantsKeyRepeat() override { return Repeats; }
    void Tick(s32 Elapsed) override
    {
        Ticks.push_back(Elapsed);
        PageHandler::Tick(Elapsed);
    }

    s32 EngineTicks = 0;
    bool Consumes = true;
    bool Repeats = true;
    std::vector<s32> Ticks;
    std::vector<u32> Codes; // of the keys the page's buttons passed on
    s32 Activations = 0;
    // What a key-down does besides being recorded.
    std::function<void(u32 Code)> Down;
};

class UiManagerTest : public MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        LoadTestScenes();
    }

    // Fills the handler map and puts a recording handler under the page.
    RecordingHandler* Record(const char* PageName)
    {
        PageHandlerMap& Map = GetPageHandlerMap();
        RegisterPageHandlers(Map);
        auto* Handler = new RecordingHandler;
        PageHandler*& Slot = Map.Handlers[NameToId(PageName)];
        if (Slot) UiRelease(Slot);
        Slot = Handler;
        UiAddRef(Handler);
        return Handler;
    }

    s32 Key(EUiKeyEntry Entry, bool Pressed) { return Manager->SendUiKey(g_UiKeyTable[Entry], Pressed); }
};

TEST_F(UiManagerTest, PagesOpenByNameAndIdAndUnknownOnesOpenNothing)
{
    EXPECT_EQ(NameToId("P_MainMenu"), 0x9da62dfbu);
    PageHandler* Handler = Manager->OpenPageById(s32(0x9da62dfb), 0);
    ASSERT_NE(Handler, nullptr);
    EXPECT_EQ(TopId(), 0x9da62dfbu);
    EXPECT_EQ(FocusId(), kSecondButton); // the default focus
    EXPECT_EQ(Handler->Page, Pages().FindTop(false, 0));

    // Unknown pages leave the stack and the focus as they were.
    for (const auto& Open :
         std::vector<std::function<PageHandler*()>>{
             [&] { return Manager->OpenPageByName("P_Nowhere"); },
             [&] { return Manager->OpenPageByNameEx("P_Nowhere", 0, 1); },
             [&] { return Manager->OpenPageById(0x12345678, 0); },
             [&] { return Manager->OpenPageByIdEx(0x12345678, false, true); },
         })
    {
        EXPECT_EQ(Open(), nullptr);
        EXPECT_EQ(Pages().Entries.Num(), 1u);
        EXPECT_EQ(TopId(), 0x9da62dfbu);
        EXPECT_EQ(FocusId(), kSecondButton);
    }
    EXPECT_FALSE(Errors->Raised());
}

TEST_F(UiManagerTest, KeepPreviousStacksAModalFreePageAndOtherwiseReplacesTheTop)
{
    Manager->OpenPageByName("P_MainMenu");
    Manager->OpenPageByName("P_PressStart");
    ASSERT_EQ(Pages().Entries.Num(), 1u);
    EXPECT_EQ(TopId(), NameToId("P_PressStart"));

    Manager->OpenPageById(s32(kMessageBoxPages[0]), 1);
    ASSERT_EQ(Pages().Entries.Num(), 2u);
    EXPECT_EQ(Pages().Entries[0].Entry->Id, NameToId("P_PressStart"));
    EXPECT_EQ(Pages().Entries[1].Modal, 0);

    // Ex with keep-previous and removal: the top goes, the new page stacks.
    Manager->OpenPageByNameEx("P_MainMenu", 1, 1);
    ASSERT_EQ(Pages().Entries.Num(), 2u);
    EXPECT_EQ(Pages().Entries[0].Entry->Id, NameToId("P_PressStart"));
    EXPECT_EQ(TopId(), NameToId("P_MainMenu"));
}

TEST_F(UiManagerTest, PagesWithoutAHandlerShareTheDefaultHandler)
{
    PageHandler& Default = GetDefaultPageHandler();
    const u32 Before = Default.RefCount;
    EXPECT_EQ(Manager->OpenPageByName("P_Spare1"), &Default);
    const u32 First = Default.RefCount;
    EXPECT_EQ(Manager->OpenPageByNameEx("P_Spare2", 1, 0), &Default);
    // One reference per binding and one for the page's button.
    EXPECT_EQ(First - Before, 2u);
    EXPECT_EQ(Default.RefCount - First, 2u);
    EXPECT_EQ(Default.Page, Pages().FindTop(false, 0));
}

TEST_F(UiManagerTest, TheFirstActivationRegistersEveryPageHandlerOnce)
{
    PageHandlerMap& Map = GetPageHandlerMap();
    EXPECT_FALSE(Map.Filled);
    PageHandler* Handler = Manager->OpenPageByName("P_PressStart");
    const size_t Expected = GBuildSinglePlayer ? 37 : 38;
    EXPECT_EQ(PageTableCount(), s32(Expected));
    ASSERT_EQ(Map.Handlers.size(), Expected);
    EXPECT_EQ(Handler, Map.Find(0x9b0e4e0a));
    EXPECT_NE(Handler, &GetDefaultPageHandler());
    EXPECT_EQ(Map.Find(NameToId("P_NetworkError")) != nullptr, !GBuildSinglePlayer);
    for (s32 Entry = 0; Entry < kPageTableEntries; ++Entry)
    {
        if (GBuildSinglePlayer && PageTableId(Entry) == kNetworkErrorPageId) continue;
        EXPECT_NE(Map.Find(PageTableId(Entry)), nullptr) << Entry;
    }

    // Filled: a second registration creates nothing.
    const u32 Allocations = Heap->Allocations();
    RegisterPageHandlers(Map);
    EXPECT_EQ(Heap->Allocations(), Allocations);
    EXPECT_EQ(Map.Handlers.size(), Expected);

    // Emptied with slot 0: the next activation makes a fresh set.
    Manager->UnloadScene(0, 0);
    EXPECT_FALSE(Map.Filled);
    EXPECT_TRUE(Map.Handlers.empty());
    PageHandler* Fresh = Manager->OpenPageByName("P_MainMenu");
    EXPECT_EQ(Map.Handlers.size(), Expected);
    EXPECT_EQ(Fresh, Map.Find(0x9da62dfb));
}

TEST_F(UiManagerTest, SlotsLoadUnderTheUiFolderAndRefuseASixthScene)
{
    EXPECT_EQ(Manager->SceneFileNames[0], "hv_common.pyb");
    Put("extra.pyb", MainScene());
    s32 Slot = -9;
    EXPECT_NE(Manager->LoadUiScene("extra.pyb", -1, &Slot), nullptr);
    EXPECT_EQ(Slot, 2);
    // A file that does not load leaves its slot empty and keeps the name.
    EXPECT_EQ(Manager->LoadUiScene("missing.pyb", 3, &Slot), nullptr);
    EXPECT_EQ(Slot, 3);
    EXPECT_EQ(Manager->SceneFileNames[3], "missing.pyb");
    // The reason is kept for the caller's message, naming the file.
    EXPECT_NE(std::string(Manager->LastSceneError).find("missing.pyb: the file is missing"),
              std::string::npos)
        << Manager->LastSceneError;
    Put("alien.pyb", std::vector<u8>(64, 0x41));
    EXPECT_EQ(Manager->LoadUiScene("alien.pyb", 3, &Slot), nullptr);
    EXPECT_NE(std::string(Manager->LastSceneError).find("alien.pyb: it is not a scene file"),
              std::string::npos)
        << Manager->LastSceneError;
    Scene* Third = Manager->LoadUiScene("extra.pyb", -1, &Slot);
    EXPECT_EQ(Slot, 3);
    EXPECT_STREQ(Manager->LastSceneError, "");
    EXPECT_EQ(Third, Manager->GetScene(3));
    EXPECT_NE(Manager->LoadUiScene("extra.pyb", -1, &Slot), nullptr);
    EXPECT_EQ(Slot, 4);

    // Every slot taken: refused, and nothing is written past the slots.
    Scene* Before[UiManager::kSceneSlots];
    for (s32 I = 0; I < UiManager::kSceneSlots; ++I)
        Before[I] = Manager->GetScene(I);
    EXPECT_EQ(Manager->LoadUiScene("extra.pyb", -1, &Slot), nullptr);
    EXPECT_EQ(Slot, -1);
    EXPECT_EQ(Manager->LoadUiScene("extra.pyb", 5, nullptr), nullptr);
    for (s32 I = 0; I < UiManager::kSceneSlots; ++I)
        EXPECT_EQ(Manager->GetScene(I), Before[I]);
    for (s32 Outside : {-1, 5, 1000})
        EXPECT_EQ(Manager->GetScene(Outside), nullptr);
    EXPECT_EQ(Manager->FindSymbol(NameToId("P_List")),
              Manager->GetScene(0)->FindPageById(NameToId("P_List")));
    EXPECT_EQ(Manager->FindSymbol(0x0badf00d), nullptr);
}

TEST_F(UiManagerTest, UnloadingTheHighestSlotKeepsTheHandlerMap)
{
    Put("extra.pyb", MainScene());
    Manager->LoadUiScene("extra.pyb", 2, nullptr);
    Manager->OpenPageByName("P_MainMenu");
    PageHandlerMap& Map = GetPageHandlerMap();
    ASSERT_TRUE(Map.Filled);

    Manager->UnloadScene(-1, 0);
    EXPECT_EQ(Manager->GetScene(2), nullptr);
    EXPECT_NE(Manager->GetScene(1), nullptr);
    EXPECT_TRUE(Map.Filled);
    EXPECT_EQ(Pages().Entries.Num(), 1u);

    // Popping pages empties the stack and the map.
    Manager->UnloadScene(-1, 1);
    EXPECT_EQ(Manager->GetScene(1), nullptr);
    EXPECT_TRUE(Pages().Entries.IsEmpty());
    EXPECT_FALSE(Map.Filled);
    Manager->UnloadScene(0, 0);
    Manager->UnloadScene(-1, 0); // nothing left: nothing happens
    EXPECT_EQ(Manager->GetScene(0), nullptr);
}

TEST_F(UiManagerTest, EngineKeysArriveAsTheirUiKeyCodes)
{
    RecordingHandler* Menu = Record("P_MainMenu");
    Manager->OpenPageByName("P_MainMenu");
    UInteractionMaster* Master;
    {
        ScopedEngineHeap Objects(*this);
        Master = MakeObject<UInteractionMaster>("UiKeysMaster");
    }
    const struct
    {
        s32 EngineKey;
        u32 Code; // 0: no key
    } Cases[] = {{PADKEY_AnalogUp, 38},
                 {PADKEY_Up, 38},
                 {PADKEY_Down, 40},
                 {PADKEY_Left, 37},
                 {PADKEY_Right, 39},
                 {PADKEY_Square, 49},
                 {PADKEY_Triangle, 48},
                 {13, 47},
                 {PADKEY_Cross, 47},
                 {PADKEY_Circle, 50},
                 {PADKEY_Select, 51},
                 {PADKEY_Start, 52},
                 {204, 0},
                 {205, 0}};
    for (const auto& Case : Cases)
    {
        Menu->Codes.clear();
        const s32 Taken = Master->ProcessUiKey(Case.EngineKey, IE_Press, 1);
        Master->ProcessUiKey(Case.EngineKey, IE_Release, 1);
        if (Case.Code)
            EXPECT_EQ(Menu->Codes, (std::vector<u32>{Case.Code, Case.Code})) << Case.EngineKey;
        else
        {
            EXPECT_TRUE(Menu->Codes.empty()) << Case.EngineKey;
            EXPECT_EQ(Taken, 0) << Case.EngineKey;
        }
    }
    for (const UiKeyEvent* Record : g_UiKeyTable)
        EXPECT_EQ(UiKeyForCode(s32(Record->Code)), Record);
    EXPECT_EQ(UiKeyForCode(0), nullptr);
    EXPECT_EQ(UiKeyDirection(g_UiKeyTable[UIKEYENTRY_Left]), 0);
    EXPECT_EQ(UiKeyDirection(g_UiKeyTable[UIKEYENTRY_Down]), 3);
    // Only the table's own records count as directions.
    const UiKeyEvent Copy{38};
    EXPECT_EQ(UiKeyDirection(&Copy), -1);
}

TEST_F(UiManagerTest, KeysReachTheTopPageUnlessInputIsOffOrThereIsNoPage)
{
    EXPECT_EQ(Key(UIKEYENTRY_Down, true), 0); // no page
    Manager->OpenPageByName("P_MainMenu");
    EXPECT_EQ(Manager->SendUiKey(nullptr, true), 0);
    EXPECT_EQ(FocusId(), kSecondButton);
    EXPECT_EQ(Key(UIKEYENTRY_Up, true), 1);
    EXPECT_EQ(FocusId(), kFirstButton);
    EXPECT_EQ(Key(UIKEYENTRY_Up, false), 0); // buttons take no key-up

    Manager->InputEnabled = false;
    EXPECT_EQ(Key(UIKEYENTRY_Down, true), 1);
    EXPECT_EQ(FocusId(), kFirstButton);
    Manager->InputEnabled = true;

    // The engine's codes: 0x28 down; a code without a record is no key.
    EXPECT_EQ(Manager->SendUiKey(::UIKEY_Down, 1, 0), 1);
    EXPECT_EQ(FocusId(), kSecondButton);
    EXPECT_EQ(Manager->SendUiKey(::UIKEY_None, 1, 0), 0);
}

// One press acts on one page: the page a press opens, or uncovers by closing
// the page above, ignores that press's release (its buttons would activate
// on it); a press and its release on one page both arrive.
TEST_F(UiManagerTest, AReleaseReachesOnlyThePageThatTookItsPress)
{
    constexpr u32 kConfirm = 47, kBack = 50;
    RecordingHandler* Menu = Record("P_MainMenu");
    RecordingHandler* Hud = Record("P_Hud");
    Menu->Down = [&](u32 Code)
    {
        if (Code == kConfirm) Manager->OpenPageByNameEx("P_Hud", true, false);
    };
    Hud->Down = [&](u32 Code)
    {
        if (Code == kBack) Manager->RemoveTopPage();
    };
    auto Send = [&](u32 Code, bool Pressed) { return Manager->SendUiKey(UiKeyForCode(s32(Code)), Pressed); };
    Manager->OpenPageByName("P_MainMenu");

    Send(kConfirm, true);
    ASSERT_EQ(Manager->TopPage()->Id, NameToId("P_Hud"));
    EXPECT_EQ(Send(kConfirm, false), 1) << "the menus still take the key";
    EXPECT_TRUE(Hud->Codes.empty()) << "the opened page saw neither the press nor its release";
    EXPECT_EQ(Hud->Activations, 0);

    // A press and release of its own activates the focused button.
    Send(kConfirm, true);
    Send(kConfirm, false);
    EXPECT_EQ(Hud->Codes, (std::vector<u32>{kConfirm, kConfirm}));
    EXPECT_EQ(Hud->Activations, 1);

    // Back closes the top page on its press; the menu below ignores the
    // release, and a later press and release reach it.
    Menu->Codes.clear();
    Send(kBack, true);
    ASSERT_EQ(Manager->TopPage()->Id, NameToId("P_MainMenu"));
    Send(kBack, false);
    EXPECT_TRUE(Menu->Codes.empty());
    Send(kBack, true);
    Send(kBack, false);
    EXPECT_EQ(Menu->Codes, (std::vector<u32>{kBack, kBack}));

    // A press while the input is off is no page's either.
    Manager->InputEnabled = false;
    Send(kBack, true);
    Manager->InputEnabled = true;
    Menu->Codes.clear();
    Send(kBack, false);
    EXPECT_TRUE(Menu->Codes.empty());
}

// The release of a held direction the page did not see still ends its
// repeat: the key a closed page repeated does not go on stepping the page
// below.
TEST_F(UiManagerTest, AnIgnoredReleaseStillEndsTheDirectionsRepeat)
{
    RecordingHandler* Hud = Record("P_Hud");
    Manager->OpenPageByName("P_MainMenu");
    Manager->OpenPageByNameEx("P_Hud", true, false);
    Key(UIKEYENTRY_Down, true);
    ASSERT_EQ(Manager->KeyRepeat.Repeating, 3);
    Manager->RemoveTopPage();
    Key(UIKEYENTRY_Down, false);
    EXPECT_EQ(Manager->KeyRepeat.Repeating, KeyRepeatTracker::kNone);
    EXPECT_EQ(Hud->Codes, (std::vector<u32>{40}));
}

TEST(KeyRepeat, HeldDirectionRepeatsAt500ThenEvery200Ms)
{
    KeyRepeatTracker Repeat;
    Repeat.OnKey(2, true);
    std::vector<u32> Fired;
    for (u32 Held = 50; Held <= 1250; Held += 50)
        if (Repeat.Advance(50) == 2) Fired.push_back(Held);
    EXPECT_EQ(Fired, (std::vector<u32>{500, 600, 800, 1000, 1200}));

    KeyRepeatTracker Once;
    Once.OnKey(0, true);
    EXPECT_EQ(Once.Advance(1000), 0);
    EXPECT_EQ(Once.Advance(0), KeyRepeatTracker::kNone);

    // Left repeats; up waits until left is released, then starts from 0.
    KeyRepeatTracker Two;
    Two.OnKey(0, true);
    Two.Advance(300);
    Two.OnKey(2, true);
    EXPECT_EQ(Two.Repeating, 0);
    EXPECT_EQ(Two.Advance(200), 0);
    Two.OnKey(0, false);
    EXPECT_EQ(Two.Repeating, 2);
    EXPECT_EQ(Two.HeldTime, 0u);
    EXPECT_EQ(Two.Advance(499), KeyRepeatTracker::kNone);
    EXPECT_EQ(Two.Advance(1), 2);
    Two.OnKey(2, false);
    EXPECT_EQ(Two.Repeating, KeyRepeatTracker::kNone);
    EXPECT_EQ(Two.Advance(1000), KeyRepeatTracker::kNone);
}

TEST_F(UiManagerTest, AHeldDirectionRepeatsThroughTheTickUntilReleased)
{
    Manager->OpenPageByName("P_MainMenu");
    Key(UIKEYENTRY_Up, true);
    ASSERT_EQ(FocusId(), kFirstButton);
    Manager->TickUi(0.5f); // the first repeat moves the focus again (up from the first: nowhere)
    EXPECT_EQ(FocusId(), kFirstButton);
    Key(UIKEYENTRY_Up, false);
    Key(UIKEYENTRY_Down, true);
    EXPECT_EQ(FocusId(), kSecondButton);
    Manager->TickUi(0.499f);
    Key(UIKEYENTRY_Up, true); // up pressed while down repeats: down keeps repeating
    EXPECT_EQ(FocusId(), kFirstButton);
    Manager->TickUi(0.001f);
    EXPECT_EQ(FocusId(), kSecondButton);
    EXPECT_EQ(Manager->KeyRepeat.Repeating, 3);

    // Opening a page forgets the held keys.
    Manager->OpenPageByName("P_MainMenu");
    EXPECT_EQ(Manager->KeyRepeat.Repeating, KeyRepeatTracker::kNone);
}

TEST_F(UiManagerTest, HandlersDecideOnConsumingAndRepeatingKeys)
{
    RecordingHandler* Hud = Record("P_Hud");
    Hud->Consumes = false;
    Hud->Repeats = false;
    EXPECT_EQ(Manager->OpenPageByName("P_Hud"), Hud);
    // Dispatched (the button takes it) but the game sees it; no repeat.
    EXPECT_EQ(Key(UIKEYENTRY_Right, true), 0);
    EXPECT_EQ(Manager->KeyRepeat.Repeating, KeyRepeatTracker::kNone);

    Manager->UpdateFocusedElement();
    Manager->UpdateFocusedElement();
    EXPECT_EQ(Hud->EngineTicks, 2);
    const u32 ListenerCount = Hud->Listener.RefCount;
    Manager->UpdateFocusedElement();
    EXPECT_EQ(Hud->Listener.RefCount, ListenerCount);

    Manager->TickUi(0.016f);
    EXPECT_EQ(Manager->LastElapsedMs, 16);
    EXPECT_EQ(Hud->Ticks, (std::vector<s32>{16}));
}

TEST_F(UiManagerTest, APageWithAnOpeningAnimationBlocksKeysUntilItStops)
{
    RecordingHandler* Handler = Record("P_Animated");
    Manager->OpenPageByName("P_Animated");
    EXPECT_TRUE(Handler->HasAnimation);
    EXPECT_TRUE(Handler->Opening);
    EXPECT_FALSE(Manager->InputEnabled);
    EXPECT_EQ(Key(UIKEYENTRY_Down, true), 1);
    EXPECT_EQ(Manager->KeyRepeat.Repeating, KeyRepeatTracker::kNone);

    Manager->TickUi(0.05f);
    EXPECT_FALSE(Manager->InputEnabled);
    Manager->InputEnabled = true; // blocked by the handler itself as well
    EXPECT_EQ(Key(UIKEYENTRY_Down, true), 0);
    Manager->InputEnabled = false;
    for (s32 Tick = 0; Tick < 5 && !Manager->InputEnabled; ++Tick)
        Manager->TickUi(0.05f);
    EXPECT_TRUE(Manager->InputEnabled);
    EXPECT_FALSE(Handler->Opening);
    EXPECT_FALSE(Handler->IsInputBlocked());

    // A page without animation opens with input on.
    Manager->InputEnabled = false;
    Manager->OpenPageByName("P_MainMenu");
    EXPECT_TRUE(Manager->InputEnabled);
}

TEST_F(UiManagerTest, EntryAnimationsStartInTheFirstTickAndAfter300Ms)
{
    PageHandler* Handler = Manager->OpenPageById(s32(kEntryPage), 0);
    ASSERT_NE(Handler, nullptr);
    ASSERT_NE(Handler->EntryAnimation1, nullptr);
    ASSERT_NE(Handler->EntryAnimation2, nullptr);
    EXPECT_EQ(Handler->EntryAnimation1->OwnPlaying, 0);
    EXPECT_EQ(Handler->EntryAnimation2->OwnPlaying, 0);
    EXPECT_EQ(Handler->EntryDelay2, 300);

    Manager->TickUi(0.1f);
    EXPECT_EQ(Handler->EntryAnimation1->OwnPlaying, 1);
    EXPECT_EQ(Handler->EntryAnimation2->OwnPlaying, 0);
    Manager->TickUi(0.1f);
    Manager->TickUi(0.1f);
    EXPECT_EQ(Handler->EntryAnimation2->OwnPlaying, 0);
    Manager->TickUi(0.1f);
    EXPECT_EQ(Handler->EntryAnimation2->OwnPlaying, 1);

    // A page without them leaves a handler none.
    PageHandler* Other = Manager->OpenPageByName("P_PressStart");
    EXPECT_EQ(Other->EntryAnimation1, nullptr);
    EXPECT_EQ(Other->EntryAnimation2, nullptr);
}

TEST_F(UiManagerTest, TheHudCacheModeFollowsTheActivePage)
{
    EXPECT_TRUE(Manager->HudCacheMode);
    EXPECT_EQ(Manager->GeometryRefreshFrames, 2);
    EXPECT_EQ(g_UiTextReveal, &Manager->TextReveal);

    // The HUD's opening turns the cache mode on after the activation turned
    // it off, and its first layout asks for 10 frames of new geometry; its
    // listener registers then, and activations after that turn the cache
    // mode and the text reveal on.
    Manager->OpenPageByName("P_Hud");
    EXPECT_TRUE(Manager->HudCacheMode);
    EXPECT_EQ(Manager->GeometryRefreshFrames, 10);
    Manager->OpenPageByName("P_MainMenu");
    Manager->OpenPageByName("P_Hud");
    Manager->OpenPageByIdEx(kMessageBoxPages[1], false, false);
    EXPECT_FALSE(Manager->HudCacheMode);
    EXPECT_EQ(Manager->GetHudCacheMode(), 0);
    Pages().Remove(false, 0); // the modal box goes: the HUD becomes active again
    EXPECT_TRUE(Manager->HudCacheMode);
    EXPECT_EQ(Manager->TextReveal.Active, 1);
    EXPECT_EQ(Manager->TextReveal.Countdown, 200u);
}

TEST_F(UiManagerTest, TickConvertsSecondsToWholeMilliseconds)
{
    const struct
    {
        float Seconds;
        s32 Ms;
    } Cases[] = {{0.016f, 16}, {0.0f, 0}, {1.0f, 1000}, {0.0009f, 0}, {3000000.0f, s32(3000000000u)}};
    for (const auto& Case : Cases)
    {
        Manager->TickUi(Case.Seconds);
        EXPECT_EQ(Manager->LastElapsedMs, Case.Ms) << Case.Seconds;
    }
}

class UiDrawTest : public UiManagerTest
{
protected:
    void SetUp() override
    {
        UiManagerTest::SetUp();
        ResetDisplayListTest();
        PSPDisplayListManager::Init();
        InstallMatrixStack(&Matrices);
    }
    void TearDown() override
    {
        ClearMatrixStack();
        EndDisplayListTest();
        UiManagerTest::TearDown();
    }
    std::vector<u32> Reserved() const
    {
        std::vector<u32> Bytes;
        for (const auto& R : Recorder.Reservations)
            Bytes.push_back(R.Bytes);
        return Bytes;
    }

    pyrel::test::RecordingMatrixStack Matrices;
    host::GeRecorder Recorder;
};

TEST_F(UiDrawTest, DrawingClearsDepthAndSwitchesStencilInsideTheList)
{
    PSPDisplayListManager::Start();
    Recorder.Clear();
    Manager->DrawUi(); // an empty stack draws nothing
    EXPECT_TRUE(Recorder.Reservations.empty());

    Manager->OpenPageByName("P_MainMenu");
    const s32 Frames = Manager->GeometryRefreshFrames;
    Manager->LauncherBinding.DrawUi();
    EXPECT_EQ(Manager->Drawing, 1);
    // The clear (its depth value writes no command of its own), stencil off, stencil on.
    EXPECT_EQ(Reserved(), (std::vector<u32>{416, 16, 16}));
    EXPECT_EQ(Manager->GeometryRefreshFrames, Frames - 1);
    EXPECT_EQ(Manager->TextReveal.Countdown, u32(Frames));
    EXPECT_EQ(GPSPBatchVerticesInPlace, 0);
    EXPECT_FALSE(Matrices.Calls.empty());
    EXPECT_EQ(Matrices.Depth(), 0u);
    EXPECT_FALSE(Errors->Raised());

    // Near the limit the list is finished and a new one started.
    Recorder.Clear();
    PSPDisplayListManager::m_bytesUsed = PSPDisplayListManager::m_bytesLimit - 100;
    Manager->DrawUi();
    EXPECT_FALSE(Recorder.Lists.empty());
    EXPECT_EQ(PSPDisplayListManager::m_bytesUsed, 32 + 416 + 16 + 16);
    PSPDisplayListManager::Finish();
}

TEST_F(UiDrawTest, DrawingBeforeTheFrameStartedIsAFatalCheck)
{
    Manager->OpenPageByName("P_MainMenu");
    // The display-list manager's check stops the program; here its halt throws.
    ScopedThrowingHalt Throwing;
    try
    {
        Manager->DrawUi();
        ADD_FAILURE() << "drawing with no list open";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "m_bDrawingStarted");
    }
}

// Sees what holds while the page draws.
class DrawProbe final : public PageListener
{
public:
    explicit DrawProbe(FDrawBatch* InBatch) : Batch(InBatch) {}
    bool OnPageDrawBegin(Page*) override
    {
        InPlace = GPSPBatchVerticesInPlace;
        Direct = Batch->bDirectDrawing;
        return false;
    }
    FDrawBatch* Batch;
    s32 InPlace = -1;
    s32 Direct = -1;
};

TEST_F(UiDrawTest, ThePagesDrawThroughTheViewportBatchInDirectMode)
{
    FFakeRenderInterface RI;
    UTestViewport* Viewport;
    UCanvas* Canvas;
    {
        ScopedEngineHeap Objects(*this);
        Viewport = MakeObject<UTestViewport>("UiViewport");
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->RenderInterface = &RI;
        Canvas = MakeObject<UCanvas>("UiCanvas");
        Canvas->Batch = nullptr;
        Canvas->Init(Viewport);
        Viewport->Canvas = Canvas;
    }
    Manager->SetViewport(Viewport);
    EXPECT_EQ(Manager->GetSceneManager()->GetViewport(), Viewport);

    Manager->OpenPageByName("P_MainMenu");
    DrawProbe Probe(Canvas->Batch);
    UiAddRef(&Probe); // the test's own reference: the page never destroys it
    Pages().FindTop(false, 0)->AddListener(&Probe);
    PSPDisplayListManager::Start();
    Manager->DrawUi();
    EXPECT_EQ(Probe.InPlace, 1);
    EXPECT_EQ(Probe.Direct, 1);
    EXPECT_EQ(GPSPBatchVerticesInPlace, 0);
    EXPECT_EQ(Canvas->Batch->bDirectDrawing, 0);
    EXPECT_EQ(Canvas->Batch->RenderInterface, &RI);
    PSPDisplayListManager::Finish();
    // The newest listener is no handler's: the page takes no keys.
    EXPECT_EQ(Key(UIKEYENTRY_Down, true), 0);
    EXPECT_EQ(FocusId(), kSecondButton);

    Manager->UnloadScene(1, 1); // the page goes before the probe
    ScopedEngineHeap Objects(*this);
    delete Canvas->Batch;
    Canvas->Batch = nullptr;
}

TEST(LerpArgb, ChannelsMixTruncatedAndClamped)
{
    EXPECT_EQ(LerpArgb(0xFF000000u, 0x000000FFu, 1.0f), 0xFF000000u);
    EXPECT_EQ(LerpArgb(0xFF000000u, 0x000000FFu, 0.0f), 0x000000FFu);
    EXPECT_EQ(LerpArgb(0xFF804020u, 0x00000000u, 0.5f), 0x7F402010u);
    EXPECT_EQ(LerpArgb(0x01010101u, 0x00000000u, 0.9f), 0x00000000u); // below 1 becomes 0
    EXPECT_EQ(LerpArgb(0xFFFFFFFFu, 0xFFFFFFFFu, 2.0f), 0xFFFFFFFFu);
}

// The manager's player is the local player controller the level's game
// info records when the level info is handed over; none without a game
// info or a level info.
TEST_F(UiManagerTest, ThePlayerIsTheControllerTheGameInfoRecords)
{
    ScopedEngineHeap Objects(*this);
    auto* Info = MakeObject<ALevelInfo>("UiPlayerLevelInfo");
    auto* Game = MakeObject<AGameInfo>("UiPlayerGame");
    auto* Player = MakeObject<ATestPlayerController>("UiPlayerController");
    Game->PlayerController = Player;
    Info->Game = Game;
    Manager->SetPlayerController(Info);
    EXPECT_EQ(Manager->LevelInfo, Info);
    EXPECT_EQ(Manager->PlayerActor, Player);

    Info->Game = nullptr;
    Manager->SetPlayerController(Info);
    EXPECT_EQ(Manager->PlayerActor, nullptr);
    Manager->SetPlayerController(nullptr);
    EXPECT_EQ(Manager->LevelInfo, nullptr);
    EXPECT_EQ(Manager->PlayerActor, nullptr);
}
} // namespace
