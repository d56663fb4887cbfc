// The engine's view of the UI manager: the entry points the engine, the
// viewport and the launcher call to load scenes, open pages, tick, draw and
// feed keys. The menus install their manager in GUiHost at start-up; with
// none installed (tools, tests) the engine skips its UI calls.
#pragma once

#include "core/base/core_types.h"
#include "core/text/names.h"

class ALevelInfo;
class ULevel;
class UViewport;
class PageHandler; // the menus' page handler
namespace pyrel
{
class Scene; // a loaded UI scene
}

// The menus' key codes.
enum EUiKey : s32
{
    UIKEY_None = 0,
    UIKEY_Left = 0x25,
    UIKEY_Up = 0x26,
    UIKEY_Right = 0x27,
    UIKEY_Down = 0x28,
    UIKEY_Confirm = 0x2F,
    UIKEY_Triangle = 0x30,
    UIKEY_Square = 0x31,
    UIKEY_Circle = 0x32,
    UIKEY_Select = 0x33,
    UIKEY_Start = 0x34,
};

class FUiHost
{
public:
    // Why the last LoadUiScene failed (the file and the loader's error), or
    // what a scene it loaded lacks (a font that could not be loaded, whose
    // texts draw nothing); empty after a load that succeeded whole.
    char LastSceneError[192] = "";

    virtual ~FUiHost() = default;
    virtual void InitUi() = 0;
    // Slot −1: the first free of the five scene slots. Null when the scene
    // cannot be loaded, with the reason in LastSceneError.
    virtual pyrel::Scene* LoadUiScene(const char* FileName, s32 Slot, s32* OutSlot) = 0;
    // Slot −1: the highest occupied slot.
    virtual void UnloadScene(s32 Slot, s32 PopPages) = 0;
    virtual pyrel::Scene* GetScene(s32 Slot) = 0;
    virtual void LocalizeAllScenes() = 0;
    virtual void SetViewport(UViewport* Viewport) = 0;
    virtual void SetPlayerController(ALevelInfo* LevelInfo) = 0;
    // The level the HUD pages read, given with the level info.
    virtual void SetLevel(ULevel* Level) = 0;
    // The value the next page reads (the network error page: the status).
    virtual void SetPageParameter(s32 Parameter) = 0;
    virtual PageHandler* OpenPageByName(const char* Name) = 0;
    virtual PageHandler* OpenPageByNameEx(const char* Name, s32 KeepPrevious, s32 RemoveTop) = 0;
    virtual PageHandler* OpenPageById(s32 Id, s32 KeepPrevious) = 0;
    virtual void TickUi(float Seconds) = 0;
    virtual void DrawUi() = 0;
    virtual void UpdateFocusedElement() = 0;
    // A menu key code (UIKEY_*, UIKEY_None for a key the menus have no
    // record of), whether it was pressed or released and whether it came
    // from the analog stick; nonzero when the UI consumed the key.
    virtual s32 SendUiKey(s32 Key, s32 Pressed, s32 Analog) = 0;
    // Nonzero while a page over the play takes the pad (a menu or its
    // question, or the menus holding all input): its keys are the menu's
    // alone and reach no pawn. Zero without such a page (the HUD).
    virtual s32 HoldsPad() { return 0; }
    virtual void SetHudCacheMode(s32 On) = 0;
    // The HUD flag word SetHudCacheMode keeps; the draw batch reads its low byte.
    virtual s32 GetHudCacheMode() = 0;
    // Shows the text in the HUD page's message box (Duration -1: until
    // replaced); no text closes it.
    virtual void ShowHudMessage(const char* Text, float Duration, s32 FlagA, s32 FlagB, s32 Value) = 0;

    // The entry points of the game natives.
    // Shows the HUD overlay page, or closes it and opens the HUD again.
    virtual void ShowOverlayPage(s32 Show) = 0;
    // The page parameter, then the page replacing the top page.
    virtual void OpenPageByNameWithParam(const char* Name, s32 Parameter) = 0;
    // The page parameter, then the page pushed over the top page.
    virtual void OpenPageByNameWithParamEx(const char* Name, s32 Parameter) = 0;
    virtual void CloseTopPage() = 0;
    // Closes pages until Keep remain; Keep below 0 closes one.
    virtual void CloseTopPages(s32 Keep) = 0;
    virtual void SetGoalDisplayMode(const char* Text) = 0;
    // The map goal's text for the name "MapGoal", else a new goal.
    virtual void ShowMapGoal(FName GoalName, const char* Text, s32 Extra) = 0;
    virtual void ShowGoalCompleted(FName GoalName) = 0;
    // Before and after the HUD status update: the low-health warning cue
    // starts and stops when the health ratio crosses a quarter.
    virtual void SetHudHealth() = 0;
    virtual void CheckLowHealthWarning() = 0;
    virtual void EmptyUiHook1() = 0;
    virtual void EmptyUiHook2() = 0;
    // A brightness option value (0 to 100) as a scale.
    virtual float OptionValueToScale(s32 Value) = 0;
    virtual void ShowHudItemCaption(s32 WithChapter, const char* Text) = 0;
    // The HUD's mode icon: 1 to 4 shows that icon, 0 none.
    virtual void SetHudModeIcon(s32 Value) = 0;
};

extern FUiHost* GUiHost;
