// The UI manager: the game's one host of the UI runtime, behind g_UiManager
// and installed as the engine's GUiHost and the launcher's GLauncherUi for
// its life. It owns five scene slots, opens pages of the loaded scenes by
// name or identifier and binds each to its page handler, ticks and draws the
// page stack once a frame, turns the engine's UI keys into key-down and
// key-up events of the top page with auto-repeat of the direction keys, and
// keeps the values engine code, natives and page handlers exchange through
// it. Everything runs on "user_main".
// Costs: page lookups walk the five slots; a key or a tick is a handful of
// calls into the runtime.
#pragma once

#include "engine/runtime/ui_host.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/text/ui_text_layout.h"

#include <map>
#include <string>

class GameSceneManager;
class PageHandler;
class ULevel;
class USound;
class UFinalBlend;
class APlayerController;
namespace pyrel
{
class Area;
class Page;
class Scene;
} // namespace pyrel

// Auto-repeat of the four direction keys: the first repeat after 500 ms held,
// then one each time the held time passes a multiple of 200 ms.
struct KeyRepeatTracker
{
    static constexpr s32 kNone = 4;
    static constexpr u32 kFirstRepeat = 500;
    static constexpr u32 kRepeatPeriod = 200;

    // Direction 0 left, 1 right, 2 up, 3 down.
    void OnKey(s32 Direction, bool Pressed);
    // The direction whose key repeats in this tick, or kNone.
    s32 Advance(u32 Elapsed);
    void Reset();

    u8 Held[4] = {};
    s32 Repeating = kNone;
    u32 HeldTime = 0;
};

class UiManager;

// The manager as the launcher's main loop drives it.
class UiLauncherBinding final : public FLauncherUi
{
public:
    explicit UiLauncherBinding(UiManager& InManager) : Manager(InManager) {}
    void SetPageParameter(s32 Parameter) override;
    void OpenPageByNameEx(const char* Name, s32 KeepPrevious, s32 RemoveTop) override;
    void TickUi(float Seconds) override;
    // Sets the manager's drawing flag, then draws.
    void DrawUi() override;

private:
    UiManager& Manager;
};

class UiManager final : public FUiHost
{
public:
    static constexpr s32 kSceneSlots = 5;
    static constexpr s32 kSoundCues = 11;
    // UI key codes below this have their presses followed (every code of
    // the UI key table does).
    static constexpr u32 kFollowedKeyCodes = 64;

    // Installs itself in g_UiManager, GUiHost, GLauncherUi and the text
    // reveal of the runtime.
    UiManager();
    // Unloads every slot (popping the pages), destroys the scene manager and
    // uninstalls itself.
    ~UiManager() override;
    UiManager(const UiManager&) = delete;
    UiManager& operator=(const UiManager&) = delete;

    // Creates the runtime's host objects and the UI's final blend, and builds
    // the sound cue table.
    void InitUi() override;
    // Loads "..\DataPSP\pyrel\" + FileName into Slot (-1: the first free one);
    // null when the file does not load or no slot is free.
    pyrel::Scene* LoadUiScene(const char* FileName, s32 Slot, s32* OutSlot) override;
    // Slot -1: the highest occupied one. Popping pages, or slot 0, also
    // empties the page-handler map.
    void UnloadScene(s32 Slot, s32 PopPages) override;
    // Null for a slot outside 0 to 4.
    pyrel::Scene* GetScene(s32 Slot) override;
    // The first symbol with the id in the occupied slots, in slot order.
    pyrel::Area* FindSymbol(u32 Id);
    // Binds every '@' text of the loaded scenes to the strings table.
    void LocalizeAllScenes() override;
    void SetViewport(UViewport* InViewport) override;
    void SetPlayerController(ALevelInfo* InLevelInfo) override;
    void SetLevel(ULevel* InLevel) override { Level = InLevel; }
    void SetPageParameter(s32 Parameter) override { PageParameter = Parameter; }

    // Null (and nothing opened) when no loaded scene has the page.
    PageHandler* OpenPageByName(const char* Name) override;
    PageHandler* OpenPageByNameEx(const char* Name, s32 KeepPrevious, s32 RemoveTop) override;
    PageHandler* OpenPageById(s32 Id, s32 KeepPrevious) override;
    PageHandler* OpenPageByIdEx(u32 Id, bool KeepPrevious, bool RemoveTop);
    PageHandler* ActivatePage(pyrel::Page* Opened, bool KeepPrevious);
    // The top page of the page stack, or null.
    pyrel::Page* TopPage() const;
    // Removes the top page (the one below is reactivated).
    void RemoveTopPage();
    s32 CountPages() const;
    PageHandler* ActivatePageEx(pyrel::Page* Opened, bool KeepPrevious, bool RemoveTop);

    void TickUi(float Seconds) override;
    void DrawUi() override;
    void UpdateFocusedElement() override;
    // The engine's UI key code (the analog flag is not used).
    s32 SendUiKey(s32 Code, s32 Pressed, s32 Analog) override;
    s32 HoldsPad() override;
    // A key record of the UI key table, or null; non-zero when the UI
    // consumed the key.
    s32 SendUiKey(const pyrel::UiKeyEvent* Key, bool Pressed);
    void SetHudCacheMode(s32 On) override;
    s32 GetHudCacheMode() override { return HudCacheMode; }
    // The game natives' entry points: the bridges.
    void ShowHudMessage(const char* Text, float Duration, s32 FlagA, s32 FlagB, s32 Value) override;
    void ShowOverlayPage(s32 Show) override;
    void OpenPageByNameWithParam(const char* Name, s32 Parameter) override;
    void OpenPageByNameWithParamEx(const char* Name, s32 Parameter) override;
    void CloseTopPage() override;
    void CloseTopPages(s32 Keep) override;
    void SetGoalDisplayMode(const char* Text) override;
    void ShowMapGoal(FName GoalName, const char* Text, s32 Extra) override;
    void ShowGoalCompleted(FName GoalName) override;
    void SetHudHealth() override;
    void CheckLowHealthWarning() override;
    void EmptyUiHook1() override;
    void EmptyUiHook2() override;
    float OptionValueToScale(s32 Value) override;
    void ShowHudItemCaption(s32 WithChapter, const char* Text) override;
    void SetHudModeIcon(s32 Value) override;

    // The 11 cue names and the 13 entries of the cue map; a sound that does
    // not load is kept as null.
    void BuildUiSoundCueTable();
    // Plays the cue (a name outside the table is loaded as a sound path) on
    // the viewport's actor with the slot; nothing without one.
    void PlayUiSound(const char* Name, u8 Slot);
    // Index 0 to 10 of SoundCueNames.
    void PlayUiSoundByIndex(s32 Index, u8 Slot);
    // Resumes the sounds of the viewport's actor; nothing without one.
    void ResumeUiSounds();
    // The sound object at the path, or null.
    static USound* LoadUiSound(const char* Path);

    // The scene manager the runtime has active, null before InitUi.
    GameSceneManager* GetSceneManager() const;

    std::string SoundCueNames[kSoundCues];
    UViewport* Viewport = nullptr;
    pyrel::Scene* Scenes[kSceneSlots] = {};
    std::string SceneFileNames[kSceneSlots];
    s32 LastElapsedMs = 0;
    bool InputEnabled = true;
    std::map<std::string, USound*> SoundCueMap;
    s32 PageParameter = 0;
    s32 SaveDataStatus = 0;
    bool HudCacheMode = true;
    s32 GeometryRefreshFrames = 2;
    KeyRepeatTracker KeyRepeat;
    ALevelInfo* LevelInfo = nullptr;
    ULevel* Level = nullptr;
    APlayerController* PlayerActor = nullptr;
    // Set by the launcher's draw before every DrawUi.
    u8 Drawing = 0;
    // What the runtime's text layout reads: set with the HUD cache mode
    // (200 frames), counted down per drawn frame.
    pyrel::TextRevealState TextReveal;
    UiLauncherBinding LauncherBinding{*this};
    // The page that took each key's press, by UI key code; null when no page
    // holds it. A release goes only to the page that saw its press: the page
    // a press opens, or uncovers by closing the one above, ignores that
    // press's release (lists and buttons act on the release).
    pyrel::Page* PressedOn[kFollowedKeyCodes] = {};

private:
    // The top page changed: no page holds a press any more.
    void ForgetPresses();
    // Typing is wanted while the top page takes typed text; what was typed
    // goes to it as character keys (Backspace as its key).
    void PassTypedText();
    pyrel::Page* FindPage(u32 Id) const;
    // Releases the slot's scene (the pages first when PopPages); the handler
    // map stays.
    void ReleaseSlot(s32 Slot, bool PopPages);
    // Empties the handler map and forgets the handlers it held.
    static void ForgetPageHandlers();
};

extern UiManager* g_UiManager;
// Makes the program's UI manager; the program entry hands it to the engine,
// whose start-up makes the manager when none exists.
FUiHost* CreateUiManager();

// The UI's final blend material (created once per program by InitUi and
// kept from collection) and its copy that the UI drawing uses.
extern UFinalBlend* g_UiBlendHolder;
extern UFinalBlend* g_UiBlend;

// Per 8-bit channel t·a + (1 − t)·b, truncated and clamped to 0..255.
u32 LerpArgb(u32 A, u32 B, float T);
