// Test support: a game engine that records the console commands, travels
// and save-hook paths it is given and answers the ones the test lists as handled (the others go
// to the game engine's commands when the test asks), with an audio pointer the
// test sets (a fake audio subsystem, or null for no sound); a UI host that
// records what the engine asks of the menus; and a scope that sets the
// main loop's frame counter.
#pragma once

#include "core/io/block_file.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/ui_host.h"

#include <set>
#include <string>
#include <vector>

class UFakeEngine : public UGameEngine
{
    DECLARE_CLASS(UFakeEngine, UGameEngine, 0, Core)
public:
    UFakeEngine() {}

    std::vector<std::string> Commands;
    std::vector<void*> CompiledLists; // the action list given with each command
    std::vector<s32> TriggerModes;    // and its trigger mode
    std::set<std::string> Handled;    // whole commands answered 1
    bool RealCommands = false;        // the others go to the game engine's own Exec
    s32 Ticks = 0;

    bool Exec(const char* Command, FOutputDevice& Ar) override { return Exec(Command, Ar, nullptr, 0) != 0; }
    s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode) override
    {
        Commands.emplace_back(Command);
        CompiledLists.push_back(CompiledActions);
        TriggerModes.push_back(TriggerMode);
        if (Handled.count(Command)) return 1;
        return RealCommands ? UGameEngine::Exec(Command, Ar, CompiledActions, TriggerMode) : 0;
    }
    void Tick(float) override { Ticks++; }
    void Init() override {}
    void Exit() override {}
    void DrawViewport(UViewport*, s32, u8*, s32*) override {}
    struct FTravel
    {
        UPlayer* Player;
        std::string URL;
        s32 Items;
        s32 Type;
        std::string SaveName;
    };
    std::vector<FTravel> Travels;
    void RequestTravel(UPlayer* Player, const char* URL, s32 Items, s32 Type, const char* SaveName) override
    {
        Travels.push_back({Player, URL, Items, Type, SaveName});
    }
    ULevel* LoadMap(const FURLRecord&, FString&) override { return nullptr; }
    void LoadGamePackage() override {}
    std::vector<std::string> SaveHookPaths; // every path the save hook was given
    s32 SaveGameHook(const char* FileName) override
    {
        SaveHookPaths.emplace_back(FileName);
        return UGameEngine::SaveGameHook(FileName);
    }
};

// The fake engine with the game engine's own map load and game-package
// precache; counts the map-change and actor set-up hooks and the precaches.
class UMapLoadingEngine : public UFakeEngine
{
    DECLARE_CLASS(UMapLoadingEngine, UFakeEngine, 0, Core)
public:
    UMapLoadingEngine() {}
    ULevel* LoadMap(const FURLRecord& URL, FString& Error) override
    {
        return UGameEngine::LoadMap(URL, Error);
    }
    void LoadGamePackage() override
    {
        GamePackageLoads++;
        UGameEngine::LoadGamePackage();
    }
    void MapChangeHook() override { MapChanges++; }
    void EngineHookA() override { SetUpHooks++; }
    s32 GamePackageLoads = 0;
    s32 MapChanges = 0;
    s32 SetUpHooks = 0;
};

// Sets GFrameCounter for the life of a scope.
class ScopedFrameCounter
{
public:
    explicit ScopedFrameCounter(u64 Frame) : Saved(GFrameCounter) { GFrameCounter = Frame; }
    ~ScopedFrameCounter() { GFrameCounter = Saved; }
    void Advance(u64 Frames = 1) { GFrameCounter += Frames; }

private:
    u64 Saved;
};

// Records the UI calls by name; installed in GUiHost for its life.
class FFakeUiHost : public FUiHost
{
public:
    FFakeUiHost() : Saved(GUiHost) { GUiHost = this; }
    ~FFakeUiHost() override { GUiHost = Saved; }

    std::vector<std::string> Calls;
    std::vector<std::string> OpenedPages;
    // The pages open now, the top last: every opening pushes, the closings pop.
    std::vector<std::string> PageStack;
    s32 PageParameter = 0; // the last page parameter given
    float TickedSeconds = 0.0f;
    s32 KeyAnswer = 0;   // what SendUiKey answers
    char SceneToken = 0; // what LoadUiScene answers: never read

    void InitUi() override { Calls.emplace_back("InitUi"); }
    pyrel::Scene* LoadUiScene(const char* FileName, s32 Slot, s32* OutSlot) override
    {
        Calls.emplace_back(std::string("LoadUiScene ") + FileName);
        if (OutSlot) *OutSlot = Slot < 0 ? 0 : Slot;
        // The engine only asks whether a scene loaded: a token stands for it.
        return reinterpret_cast<pyrel::Scene*>(&SceneToken);
    }
    void UnloadScene(s32, s32) override { Calls.emplace_back("UnloadScene"); }
    pyrel::Scene* GetScene(s32) override { return nullptr; }
    void LocalizeAllScenes() override { Calls.emplace_back("LocalizeAllScenes"); }
    void SetViewport(UViewport*) override { Calls.emplace_back("SetViewport"); }
    void SetPlayerController(ALevelInfo*) override { Calls.emplace_back("SetPlayerController"); }
    void SetLevel(ULevel*) override { Calls.emplace_back("SetLevel"); }
    void SetPageParameter(s32 Parameter) override
    {
        Calls.emplace_back("SetPageParameter " + std::to_string(Parameter));
        PageParameter = Parameter;
    }
    PageHandler* OpenPageByName(const char* Name) override { return Open(Name); }
    PageHandler* OpenPageByNameEx(const char* Name, s32, s32) override { return Open(Name); }
    PageHandler* OpenPageById(s32 Id, s32) override { return Open(std::to_string(Id).c_str()); }
    void TickUi(float Seconds) override
    {
        Calls.emplace_back("TickUi");
        TickedSeconds += Seconds;
    }
    void DrawUi() override { Calls.emplace_back("DrawUi"); }
    void UpdateFocusedElement() override { Calls.emplace_back("UpdateFocusedElement"); }
    struct FUiKey
    {
        s32 Key;
        s32 Pressed;
        s32 Analog;
        bool operator==(const FUiKey&) const = default;
    };
    std::vector<FUiKey> Keys;
    s32 SendUiKey(s32 Key, s32 Pressed, s32 Analog) override
    {
        Calls.emplace_back("SendUiKey");
        Keys.push_back({Key, Pressed, Analog});
        return KeyAnswer;
    }
    void SetHudCacheMode(s32 On) override
    {
        Calls.emplace_back("SetHudCacheMode");
        HudCacheMode = On;
    }
    s32 GetHudCacheMode() override { return HudCacheMode; }
    s32 HudCacheMode = 0;
    std::vector<std::string> HudMessages;
    std::vector<float> HudMessageSeconds; // the duration of each
    void ShowHudMessage(const char* Text, float Seconds, s32, s32, s32) override
    {
        HudMessages.emplace_back(Text);
        HudMessageSeconds.push_back(Seconds);
    }
    void ShowOverlayPage(s32 Show) override { Calls.emplace_back("ShowOverlayPage " + std::to_string(Show)); }
    void OpenPageByNameWithParam(const char* Name, s32 Parameter) override
    {
        Calls.emplace_back("OpenPageByNameWithParam " + std::string(Name) + " " + std::to_string(Parameter));
        PageParameter = Parameter;
        PageStack.emplace_back(Name);
    }
    void OpenPageByNameWithParamEx(const char* Name, s32 Parameter) override
    {
        Calls.emplace_back("OpenPageByNameWithParamEx " + std::string(Name) + " " +
                           std::to_string(Parameter));
        PageParameter = Parameter;
        PageStack.emplace_back(Name);
    }
    void CloseTopPage() override
    {
        Calls.emplace_back("CloseTopPage");
        if (!PageStack.empty()) PageStack.pop_back();
    }
    // A negative depth closes the top page once; otherwise pages close from
    // the top while more than Keep are open.
    void CloseTopPages(s32 Keep) override
    {
        Calls.emplace_back("CloseTopPages " + std::to_string(Keep));
        if (Keep < 0)
        {
            if (!PageStack.empty()) PageStack.pop_back();
            return;
        }
        while (PageStack.size() > size_t(Keep))
            PageStack.pop_back();
    }
    void SetGoalDisplayMode(const char* Text) override
    {
        Calls.emplace_back("SetGoalDisplayMode " + std::string(Text));
    }
    void ShowMapGoal(FName GoalName, const char* Text, s32 Extra) override
    {
        Calls.emplace_back("ShowMapGoal " + std::string(*GoalName) + " " + Text + " " +
                           std::to_string(Extra));
    }
    void ShowGoalCompleted(FName GoalName) override
    {
        Calls.emplace_back("ShowGoalCompleted " + std::string(*GoalName));
    }
    void SetHudHealth() override { Calls.emplace_back("SetHudHealth"); }
    void CheckLowHealthWarning() override { Calls.emplace_back("CheckLowHealthWarning"); }
    void EmptyUiHook1() override { Calls.emplace_back("EmptyUiHook1"); }
    void EmptyUiHook2() override { Calls.emplace_back("EmptyUiHook2"); }
    float OptionValueToScale(s32 Value) override
    {
        Calls.emplace_back("OptionValueToScale " + std::to_string(Value));
        return ScaleAnswer;
    }
    float ScaleAnswer = 1.0f;
    void ShowHudItemCaption(s32 WithChapter, const char* Text) override
    {
        Calls.emplace_back("ShowHudItemCaption " + std::to_string(WithChapter) + " " + Text);
    }
    s32 HudModeIcon = 0;
    void SetHudModeIcon(s32 Value) override
    {
        Calls.emplace_back("SetHudModeIcon " + std::to_string(Value));
        HudModeIcon = Value;
    }

private:
    PageHandler* Open(const char* Name)
    {
        Calls.emplace_back("OpenPage");
        OpenedPages.emplace_back(Name);
        PageStack.emplace_back(Name);
        return nullptr;
    }
    FUiHost* Saved;
};
