#include "ui/menus/ui_manager.h"

#include "core/core_startup.h"

#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/material.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/viewport.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_profile.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/net/peer_wait_line.h"
#include "platform/psp/render/render_interface.h"
#include "ui/menus/bridges.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/network_error_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/scene/ui_symbols.h"
#include "ui/pyrel/scene/ui_scene_manager.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/text/output_device.h"

#include <algorithm>
#include <cstdio>

using namespace pyrel;

UiManager* g_UiManager = nullptr;
UFinalBlend* g_UiBlendHolder = nullptr;
UFinalBlend* g_UiBlend = nullptr;

namespace
{
// Every page the manager pushes stands in layer 0; removals of "the top page"
// look at that layer and below.
constexpr s8 kPageLayer = 0;
// Every layer, for emptying the stack.
constexpr s8 kAllLayers = 127;

constexpr u32 kClearBytes = 416;

// The launcher's line over a stalled match (peer_wait_line.h).
void DrawPeerWaitLine();

// The waiting line of a stalled match: centred on the 640 x 480 virtual
// screen, its baseline this far above the bottom, white over a black
// shadow two pixels down and right. Over the HUD it stands low, clear of
// the HUD's own texts; over a menu page (its buttons and hints lie low, its
// title under the top edge) it stands in the band above the title.
constexpr s32 kPeerWaitScreenWidth = 640;
constexpr s32 kPeerWaitPenY = 48;
constexpr s32 kPeerWaitOverPagePenY = 458;
constexpr u32 kPeerWaitColour = 0xFFFFFFFFu;
constexpr u32 kPeerWaitShadow = 0xFF000000u;
// Frames of fresh HUD drawing after the line: one for each direct buffer.
constexpr s32 kPeerWaitRefreshFrames = 2;

// Seconds to whole milliseconds, truncated; 2^31 ms and above wrap as
// unsigned (saturating past 2^32), NaN gives 0.
s32 SecondsToMilliseconds(float Seconds)
{
    const float Ms = Seconds * 1000.0f;
    if (!(Ms == Ms)) return 0;
    if (Ms < 2147483648.0f) return Ms > -2147483648.0f ? s32(Ms) : s32(0x80000000u);
    if (Ms < 4294967296.0f) return s32(u32(Ms));
    return s32(0xFFFFFFFFu);
}

const UiKeyEvent* DirectionKey(s32 Direction)
{
    static const EUiKeyEntry kEntries[4] = {UIKEYENTRY_Left, UIKEYENTRY_Right, UIKEYENTRY_Up,
                                            UIKEYENTRY_Down};
    return g_UiKeyTable[kEntries[Direction]];
}

// The handler behind a page's newest listener, with the listener reference
// taken by the lookup, which the destructor gives back.
struct TopListener
{
    explicit TopListener(Page* Top)
    {
        if (Top) Top->GetTopListener(Listener);
        // Only a handler's listener leads to a handler.
        if (auto* Own = dynamic_cast<PageHandlerListener*>(Listener)) Handler = Own->Handler;
    }
    ~TopListener()
    {
        if (Listener) UiRelease(Listener);
    }
    TopListener(const TopListener&) = delete;
    TopListener& operator=(const TopListener&) = delete;

    PageListener* Listener = nullptr;
    PageHandler* Handler = nullptr;
};

} // namespace

void KeyRepeatTracker::OnKey(s32 Direction, bool Pressed)
{
    Held[Direction] = Pressed;
    if (Pressed)
    {
        if (Repeating == kNone)
        {
            Repeating = Direction;
            HeldTime = 0;
        }
        return;
    }
    if (Direction != Repeating) return;
    HeldTime = 0;
    Repeating = kNone;
    for (s32 D = 0; D < 4; ++D)
        if (Held[D])
        {
            Repeating = D;
            break;
        }
}

s32 KeyRepeatTracker::Advance(u32 Elapsed)
{
    if (Repeating == kNone) return kNone;
    const u32 Old = HeldTime;
    HeldTime += Elapsed;
    const bool First = Old < kFirstRepeat && HeldTime >= kFirstRepeat;
    const bool Later = Old >= kFirstRepeat && HeldTime % kRepeatPeriod < Old % kRepeatPeriod;
    return First || Later ? Repeating : kNone;
}

void KeyRepeatTracker::Reset()
{
    for (u8& Flag : Held)
        Flag = 0;
    Repeating = kNone;
}

void UiLauncherBinding::SetPageParameter(s32 Parameter)
{
    Manager.PageParameter = Parameter;
}

void UiLauncherBinding::OpenPageByNameEx(const char* Name, s32 KeepPrevious, s32 RemoveTop)
{
    Manager.OpenPageByNameEx(Name, KeepPrevious, RemoveTop);
}

void UiLauncherBinding::TickUi(float Seconds)
{
    Manager.TickUi(Seconds);
}

void UiLauncherBinding::DrawUi()
{
    Manager.Drawing = 1;
    Manager.DrawUi();
}

FUiHost* CreateUiManager()
{
    return new UiManager;
}

UiManager::UiManager()
{
    g_UiManager = this;
    GUiHost = this;
    GLauncherUi = &LauncherBinding;
    GDrawPeerWaitLine = &DrawPeerWaitLine;
    g_UiTextReveal = &TextReveal;
}

UiManager::~UiManager()
{
    // Mended: every scene goes before the handlers do, so no page still
    // holds the listener of a destroyed handler when it is released.
    for (s32 Slot = 0; Slot < kSceneSlots; ++Slot)
        if (Scenes[Slot]) ReleaseSlot(Slot, true);
    ForgetPageHandlers();
    if (GameSceneManager* Runtime = GetSceneManager())
    {
        delete Runtime;
        ClearActiveSceneManager();
    }
    SoundCueMap.clear();
    if (g_UiTextReveal == &TextReveal) g_UiTextReveal = nullptr;
    if (GLauncherUi == &LauncherBinding) GLauncherUi = nullptr;
    if (GDrawPeerWaitLine == &DrawPeerWaitLine) GDrawPeerWaitLine = nullptr;
    if (GUiHost == this) GUiHost = nullptr;
    if (g_UiManager == this) g_UiManager = nullptr;
}

GameSceneManager* UiManager::GetSceneManager() const
{
    return static_cast<GameSceneManager*>(GetActiveSceneManager());
}

void UiManager::InitUi()
{
    GameSceneManager* Runtime = CreateUiRuntime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SetActiveSceneManager(Runtime);
    if (!g_UiBlendHolder)
    {
        // An object of the heap a restart within the program rebuilds: made
        // again after it.
        appForgetAtRestart([] { g_UiBlendHolder = g_UiBlend = nullptr; });
        g_UiBlendHolder =
            ::CreateObject<UFinalBlend>(UFinalBlend::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
        // Kept for the program's life: the root set holds it through collections.
        if (g_UiBlendHolder) UObject::AddToRootSet(g_UiBlendHolder);
    }
    g_UiBlend = g_UiBlendHolder;
    BuildUiSoundCueTable();
}

namespace
{
const char* DescribeSceneLoadError(s32 Error)
{
    switch (Error)
    {
    case SCENELOAD_CannotOpen:
        return "the file is missing or cannot be opened";
    case SCENELOAD_BadMagic:
        return "it is not a scene file";
    case SCENELOAD_BadVersion:
        return "its scene version is not the one this program reads";
    case SCENELOAD_BadMark:
    case SCENELOAD_BadRecords:
        return "it is damaged";
    case SCENELOAD_LinkFile:
        return "it is a link file, not a scene";
    default:
        return "no scene could be made";
    }
}
} // namespace

Scene* UiManager::LoadUiScene(const char* FileName, s32 Slot, s32* OutSlot)
{
    if (Slot == -1)
        for (s32 Free = 0; Free < kSceneSlots && Slot == -1; ++Free)
            if (!Scenes[Free]) Slot = Free;
    // No sixth slot: a load with every slot taken, or outside them, is refused.
    if (Slot < 0 || Slot >= kSceneSlots)
    {
        std::snprintf(LastSceneError, sizeof(LastSceneError), "%s: no scene slot is free", FileName);
        if (OutSlot) *OutSlot = -1;
        return nullptr;
    }
    Scene* Loaded = nullptr;
    GameSceneManager* Runtime = GetSceneManager();
    s32 Error = SCENELOAD_NoScene;
    if (Runtime && g_UiFileSystem)
    {
        UiPath Folder;
        Folder.Set(kUiDataFolder);
        Error = 0;
        FFailureContext Loading("loading the UI scene", FileName);
        Loaded = Runtime->LoadSceneRelative(Folder, FileName, Error);
    }
    LastSceneError[0] = 0;
    if (!Loaded)
        std::snprintf(LastSceneError, sizeof(LastSceneError), "%s%s: %s", kUiDataFolder, FileName,
                      DescribeSceneLoadError(Error));
    // A scene without one of its fonts loads, but its texts in that font draw nothing.
    else if (Runtime->LastUnloadedFont.Length() > 0)
        std::snprintf(LastSceneError, sizeof(LastSceneError),
                      "%s%s: its font %s cannot be loaded (it or its page images are missing or damaged)",
                      kUiDataFolder, FileName, Runtime->LastUnloadedFont.CStr());
    if (LastSceneError[0] && GLogDevice)
        GLogDevice->CategoryPrintf(FName(NAME_Warning), "UI scene %s", LastSceneError);
    Scenes[Slot] = Loaded;
    SceneFileNames[Slot] = FileName;
    if (OutSlot) *OutSlot = Slot;
    return Scenes[Slot];
}

void UiManager::UnloadScene(s32 Slot, s32 PopPages)
{
    if (Slot == -1)
    {
        for (s32 Occupied = kSceneSlots - 1; Occupied >= 0 && Slot == -1; --Occupied)
            if (Scenes[Occupied]) Slot = Occupied;
        if (Slot == -1) return;
    }
    if (Slot < 0 || Slot >= kSceneSlots) return;
    ReleaseSlot(Slot, PopPages != 0);
    if (Slot == 0 || PopPages) ForgetPageHandlers();
}

void UiManager::ReleaseSlot(s32 Slot, bool PopPages)
{
    GameSceneManager* Runtime = GetSceneManager();
    if (!Scenes[Slot] || !Runtime) return;
    if (PopPages)
    {
        while (!Runtime->Pages.Entries.IsEmpty())
            Runtime->Pages.Remove(false, kAllLayers);
        ForgetPresses();
    }
    Runtime->UnloadScene(Scenes[Slot]);
    Scenes[Slot] = nullptr;
}

void UiManager::ForgetPageHandlers()
{
    GetPageHandlerMap().Empty();
    // The remembered overlay handler went with the map: a later hide
    // finds none instead of a destroyed handler.
    g_OverlayPageHandler = nullptr;
    // Mended: nor does the active child outlive the handlers.
    g_ActiveChildHandler = nullptr;
}

Scene* UiManager::GetScene(s32 Slot)
{
    // Only the five slots are read.
    return Slot >= 0 && Slot < kSceneSlots ? Scenes[Slot] : nullptr;
}

Area* UiManager::FindSymbol(u32 Id)
{
    for (Scene* Loaded : Scenes)
        if (Loaded)
            if (Area* Found = Loaded->FindPageById(Id)) return Found;
    return nullptr;
}

Page* UiManager::FindPage(u32 Id) const
{
    for (Scene* Loaded : Scenes)
        if (Loaded)
        {
            Area* Found = Loaded->FindPageById(Id);
            if (Found && Found->GetSymbolKind() == OBJECT_Page) return static_cast<Page*>(Found);
        }
    return nullptr;
}

void UiManager::SetViewport(UViewport* InViewport)
{
    Viewport = InViewport;
    if (GameSceneManager* Runtime = GetSceneManager()) Runtime->SetViewport(InViewport);
}

void UiManager::SetPlayerController(ALevelInfo* InLevelInfo)
{
    LevelInfo = InLevelInfo;
    // The local player is the active viewport's, the one whose profile the
    // save-game device loads and saves: on the multiplayer front end the game
    // info records the other viewport's controller, whose settings no load
    // reaches. Without a client's player the game info's record stands.
    AGameInfo* Game = LevelInfo ? LevelInfo->Game : nullptr;
    APlayerController* Local = FindLocalPlayerController();
    PlayerActor = Local ? static_cast<APlayerController*>(Local) : Game ? Game->PlayerController : nullptr;
}

PageHandler* UiManager::OpenPageByName(const char* Name)
{
    Page* Found = FindPage(NameToId(Name));
    return Found ? ActivatePage(Found, false) : nullptr;
}

PageHandler* UiManager::OpenPageByNameEx(const char* Name, s32 KeepPrevious, s32 RemoveTop)
{
    Page* Found = FindPage(NameToId(Name));
    return Found ? ActivatePageEx(Found, KeepPrevious != 0, RemoveTop != 0) : nullptr;
}

PageHandler* UiManager::OpenPageById(s32 Id, s32 KeepPrevious)
{
    // An identifier no loaded scene holds opens nothing.
    Page* Found = FindPage(u32(Id));
    return Found ? ActivatePage(Found, KeepPrevious != 0) : nullptr;
}

PageHandler* UiManager::OpenPageByIdEx(u32 Id, bool KeepPrevious, bool RemoveTop)
{
    // An identifier no loaded scene holds opens nothing.
    Page* Found = FindPage(Id);
    return Found ? ActivatePageEx(Found, KeepPrevious, RemoveTop) : nullptr;
}

PageHandler* UiManager::ActivatePage(Page* Opened, bool KeepPrevious)
{
    return ActivatePageEx(Opened, KeepPrevious, !KeepPrevious);
}

PageHandler* UiManager::ActivatePageEx(Page* Opened, bool KeepPrevious, bool RemoveTop)
{
    GameSceneManager* Runtime = GetSceneManager();
    if (!Opened || !Runtime) return nullptr;
    DebugPrint("UI page 0x%08x opened\n", Opened->Id);
    ForgetPresses();
    if (RemoveTop) Runtime->Pages.Remove(false, kPageLayer);
    Runtime->Pages.Push(Opened, !KeepPrevious, kPageLayer);
    Opened->SelectDefaultFocus();
    SetHudCacheMode(0);

    PageHandlerMap& Map = GetPageHandlerMap();
    RegisterPageHandlers(Map);
    PageHandler* Handler = Map.Find(Opened->Id);
    if (!Handler)
    {
        Handler = &GetDefaultPageHandler();
        UiAddRef(Handler);
    }
    Opened->DetachListeners();
    Opened->AttachListener(Handler);
    Handler->OnOpen(Opened, KeepPrevious);

    // A page without them leaves the handler none: a shared handler must not
    // keep the animations of the page it served before.
    Handler->EntryAnimation1 = PageHandler::FindAutonomousInstance(PageHandler::kEntryAnimation1Id, Opened);
    Handler->EntryAnimation2 = PageHandler::FindAutonomousInstance(PageHandler::kEntryAnimation2Id, Opened);
    Handler->ResetEntryAnimations();
    KeyRepeat.Reset();
    return Handler;
}

Page* UiManager::TopPage() const
{
    GameSceneManager* Runtime = GetSceneManager();
    return Runtime ? Runtime->Pages.FindTop(false, kPageLayer) : nullptr;
}

void UiManager::RemoveTopPage()
{
    if (GameSceneManager* Runtime = GetSceneManager()) Runtime->Pages.Remove(false, kPageLayer);
    ForgetPresses();
}

void UiManager::ForgetPresses()
{
    for (Page*& Holder : PressedOn)
        Holder = nullptr;
}

s32 UiManager::CountPages() const
{
    GameSceneManager* Runtime = GetSceneManager();
    return Runtime ? s32(Runtime->Pages.Entries.Num()) : 0;
}

void UiManager::TickUi(float Seconds)
{
    LastElapsedMs = SecondsToMilliseconds(Seconds);
    GameSceneManager* Runtime = GetSceneManager();
    if (Runtime && !Runtime->Pages.Entries.IsEmpty()) Runtime->Pages.Tick(LastElapsedMs);
    const s32 Direction = KeyRepeat.Advance(u32(LastElapsedMs));
    if (Direction != KeyRepeatTracker::kNone) SendUiKey(DirectionKey(Direction), true);
    PassTypedText();
}

void UiManager::PassTypedText()
{
    TopListener Top(TopPage());
    const bool Wanted = Top.Handler && Top.Handler->TakesTypedText();
    host::SetTypingWanted(Wanted);
    if (!Wanted)
    {
        // Text typed for a page that has gone goes nowhere.
        host::TakeTypedText();
        return;
    }
    // While the page opens, the text waits for it.
    if (!InputEnabled || Top.Handler->IsInputBlocked()) return;
    for (const char16_t Unit : host::TakeTypedText())
    {
        const UiKeyEvent Key{Unit == host::kTypedBackspace ? u32(UIKEY_Backspace) : u32(UIKEY_Character),
                             Unit};
        SendUiKey(&Key, true);
    }
}

namespace
{
// The UI pass around Draw: the depth cleared, the stencil test off, and the
// viewport canvas's batch begun on the 640 x 480 virtual screen.
template <class F> void DrawUiPass(GameSceneManager* Runtime, F Draw)
{
    UViewport* Target = static_cast<UViewport*>(Runtime->GetViewport());

    // The clear's 416 bytes cover the clear-depth value, which writes no
    // command of its own.
    PSPDisplayListManager::ReserveCommandBytes(kClearBytes);
    sceGuClearDepth(0);
    sceGuClear(GU_DEPTH_BUFFER_BIT | GU_FAST_CLEAR_BIT);
    PSPDisplayListManager::SwitchState(GU_STENCIL_TEST, false);

    // Without a viewport canvas yet the pages draw without the batch.
    FDrawBatch* Batch = Target && Target->Canvas ? Target->Canvas->Batch : nullptr;
    if (Batch) Batch->Attach(Target, Target->RenderInterface);
    if (Batch && !Batch->RenderInterface) Batch = nullptr; // no interface to draw through
    // The pages give coordinates of the 640 x 480 virtual screen: the batch
    // scales them to the display for the UI pass.
    const s32 SavedVirtualResolution = Batch ? Batch->bVirtualResolution : 0;
    if (Batch)
    {
        Batch->bVirtualResolution = 1;
        Batch->BeginDrawing();
        // The UI pass writes into the frame's direct buffer, which lives
        // until the list has run: the GE may read it in place.
        GPSPBatchVerticesInPlace = 1;
    }
    Draw();
    if (Batch)
    {
        Batch->EndDrawing();
        Batch->bVirtualResolution = SavedVirtualResolution;
        GPSPBatchVerticesInPlace = 0;
    }
    PSPDisplayListManager::SwitchState(GU_STENCIL_TEST, true);
}
} // namespace

void UiManager::DrawUi()
{
    GameSceneManager* Runtime = GetSceneManager();
    if (!Runtime || Runtime->Pages.Entries.IsEmpty()) return;
    DrawUiPass(Runtime,
               [this, Runtime]
               {
                   TextReveal.Active = HudCacheMode;
                   TextReveal.Countdown = GeometryRefreshFrames > 0 ? u32(GeometryRefreshFrames) : 0;
                   Runtime->Pages.DrawScenes();
               });
    if (GeometryRefreshFrames > 0) --GeometryRefreshFrames;
}

namespace
{
void DrawPeerWaitLine()
{
    GameSceneManager* Runtime = g_UiManager ? g_UiManager->GetSceneManager() : nullptr;
    ResourceManager* Fonts = GetResourceManager();
    if (!Runtime || !Fonts || Fonts->Fonts.IsEmpty() || !g_UiDrawState) return;
    // The wait box's text in the UI's first font, low on the screen over a
    // shadow, so that it reads on any picture.
    FontBase* Font = Fonts->Fonts[0];
    g_UiManager->Drawing = 1;
    const std::u16string Text = CopyLocalizedString(NetworkErrorPageHandler::kWaitTextId);
    const s32 PenX = (kPeerWaitScreenWidth - Font->GetTextWidth(Text.c_str())) / 2;
    const Page* Top = g_UiManager->TopPage();
    const s32 PenY = Top && Top->Id != kHudPageId ? kPeerWaitOverPagePenY : kPeerWaitPenY;
    DrawUiPass(Runtime,
               [&]
               {
                   g_UiDrawState->BeginFrame();
                   // The glyphs' cells blend over the picture.
                   PSPDisplayListManager::SwitchState(GU_BLEND, true);
                   PSPDisplayListManager::ReserveCommandBytes(16);
                   sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
                   TextDrawParams Shadow;
                   Shadow.Color = kPeerWaitShadow;
                   Font->DrawText(Text.c_str(), PenX + 2, PenY - 2, Shadow, u32(Text.size()), false, 0.0f);
                   TextDrawParams Line;
                   Line.Color = kPeerWaitColour;
                   Font->DrawText(Text.c_str(), PenX, PenY, Line, u32(Text.size()), false, 0.0f);
               });
    // The line was written over the start of this frame's direct buffer,
    // where the HUD keeps the vertices it replays two frames on: both
    // buffers are drawn afresh before anything is replayed again.
    g_UiManager->GeometryRefreshFrames = std::max(g_UiManager->GeometryRefreshFrames, kPeerWaitRefreshFrames);
}
} // namespace

void UiManager::UpdateFocusedElement()
{
    GameSceneManager* Runtime = GetSceneManager();
    if (!Runtime) return;
    TopListener Top(Runtime->Pages.FindTop(false, kPageLayer));
    if (Top.Handler) Top.Handler->OnEngineTick();
}

s32 UiManager::SendUiKey(s32 Code, s32 Pressed, s32 Analog)
{
    (void)Analog;
    return SendUiKey(UiKeyForCode(Code), Pressed != 0);
}

s32 UiManager::SendUiKey(const UiKeyEvent* Key, bool Pressed)
{
    if (!InputEnabled) return 1;
    GameSceneManager* Runtime = GetSceneManager();
    if (!Key || !Runtime || Runtime->Pages.Entries.IsEmpty()) return 0;
    Page* Top = Runtime->Pages.FindTop(false, kPageLayer);
    // A page no handler listens to yet takes no keys.
    TopListener Listening(Top);
    PageHandler* Handler = Listening.Handler;
    if (!Handler || Handler->IsInputBlocked()) return 0;
    const s32 Direction = UiKeyDirection(Key);
    Page** Holder = Key->Code < kFollowedKeyCodes ? &PressedOn[Key->Code] : nullptr;
    if (!Pressed && Holder && *Holder != Top)
    {
        // The release of a press this page did not take: it does nothing
        // here, but a held direction stops repeating.
        if (Direction >= 0) KeyRepeat.OnKey(Direction, false);
        return Handler->ConsumesKeys() ? 1 : 0;
    }
    if (Holder) *Holder = nullptr;
    const u32 Dispatched = Pressed ? Top->DispatchKeyDown(Key) : Top->DispatchKeyUp(Key);
    // A press that opened or closed a page leaves its release to no page.
    if (Pressed && Holder && TopPage() == Top) *Holder = Top;
    if (Handler->WantsKeyRepeat() && Direction >= 0) KeyRepeat.OnKey(Direction, Pressed);
    return Handler->ConsumesKeys() ? s32(Dispatched) : 0;
}

s32 UiManager::HoldsPad()
{
    if (!InputEnabled) return 1;
    GameSceneManager* Runtime = GetSceneManager();
    if (!Runtime || Runtime->Pages.Entries.IsEmpty()) return 0;
    TopListener Listening(Runtime->Pages.FindTop(false, kPageLayer));
    return Listening.Handler && Listening.Handler->ConsumesKeys() ? 1 : 0;
}

void UiManager::SetHudCacheMode(s32 On)
{
    HudCacheMode = On != 0;
    GeometryRefreshFrames = 200;
    TextReveal.Active = HudCacheMode;
    TextReveal.Countdown = 200;
}

void UiManager::ShowHudMessage(const char* Text, float Duration, s32 FlagA, s32 FlagB, s32 Value)
{
    ::ShowHudMessage(Text, Duration, FlagA, FlagB, Value);
}

void UiManager::ShowOverlayPage(s32 Show)
{
    ::ShowOverlayPage(Show != 0);
}

void UiManager::OpenPageByNameWithParam(const char* Name, s32 Parameter)
{
    ::OpenPageByNameWithParam(Name, Parameter);
}

void UiManager::OpenPageByNameWithParamEx(const char* Name, s32 Parameter)
{
    ::OpenPageByNameWithParamEx(Name, Parameter);
}

void UiManager::CloseTopPage()
{
    ::CloseTopPage();
}

void UiManager::CloseTopPages(s32 Keep)
{
    ::CloseTopPages(Keep);
}

void UiManager::SetGoalDisplayMode(const char* Text)
{
    ::SetGoalDisplayMode(Text);
}

void UiManager::ShowMapGoal(FName GoalName, const char* Text, s32 Extra)
{
    ::ShowMapGoal(GoalName, Text, Extra);
}

void UiManager::ShowGoalCompleted(FName GoalName)
{
    ::ShowGoalCompleted(GoalName);
}

void UiManager::SetHudHealth()
{
    ::SetHudHealth();
}

void UiManager::CheckLowHealthWarning()
{
    ::CheckLowHealthWarning();
}

void UiManager::EmptyUiHook1()
{
    ::EmptyUiHook1();
}

void UiManager::EmptyUiHook2()
{
    ::EmptyUiHook2();
}

float UiManager::OptionValueToScale(s32 Value)
{
    // The host asks for the screen brightness of the player's setting.
    return ::ScreenBrightnessScale(Value);
}

void UiManager::ShowHudItemCaption(s32 WithChapter, const char* Text)
{
    ::ShowHudItemCaption(WithChapter, Text);
}

void UiManager::SetHudModeIcon(s32 Value)
{
    ::SetHudModeIcon(Value);
}

u32 LerpArgb(u32 A, u32 B, float T)
{
    u32 Out = 0;
    for (u32 Shift = 0; Shift < 32; Shift += 8)
    {
        const float Channel = T * float((A >> Shift) & 0xFF) + (1.0f - T) * float((B >> Shift) & 0xFF);
        const u32 Value = Channel < 1.0f ? 0u : Channel >= 255.0f ? 255u : u32(Channel);
        Out |= Value << Shift;
    }
    return Out;
}
