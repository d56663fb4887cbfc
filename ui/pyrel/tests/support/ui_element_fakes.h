// Element and timeline fakes for the UI tests: an element of any kind that
// records what its behaviour and area ask of it, an action that logs its
// runs, handlers and listeners with scripted answers, and a fixture that
// sets up the curve tables, the draw state and an active scene manager.
#pragma once

#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/tests/support/ui_host_fakes.h"
#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_scene_manager.h"

#include <functional>
#include <string>
#include <vector>

namespace pyrel::test
{
// Reports the kind it is given; its local bounds are LocalBounds for
// instance kinds (shape kinds use their key). Records every call as text and
// every interpolation step.
class RecordingElement final : public Element
{
public:
    explicit RecordingElement(s32 InKind, std::vector<std::string>* InLog = nullptr)
        : Kind(InKind), Log(InLog)
    {
    }
    s32 GetKind() const override { return Kind; }
    void GetLocalBounds(UiRect& Out) override;
    // Records the draw state's tops too.
    void Draw() override;
    void SetPlaying(bool Playing) override { Record(Playing ? "SetPlaying 1" : "SetPlaying 0"); }
    void SetTime(s32 Time) override { Record("SetTime " + std::to_string(Time)); }
    void Tick(s32 Time, s32 Elapsed) override;
    void Interpolate(const InterpolationStep& Step) override;
    void OnBehaviourChanged(ElementBehaviour* Behaviour) override;

    void Record(const std::string& Call);

    s32 Kind;
    std::vector<std::string>* Log;
    UiRect LocalBounds;
    std::vector<InterpolationStep> Steps;
    u32 Changes = 0;
    // The draw state's text, bitmap and colour tops at each draw.
    std::vector<const char16_t*> DrawnTexts;
    std::vector<Bitmap*> DrawnBitmaps;
    std::vector<u32> DrawnColors;
};

// Logs "<Name>" into the log at every run; OnRun runs after logging.
class LoggingAction final : public Action
{
public:
    LoggingAction(std::string InName, std::vector<std::string>& InLog) : Name(std::move(InName)), Log(&InLog)
    {
    }
    void Accept(UiVisitor&) override {}
    void Execute() override;
    s32 GetKind() const override { return ACTION_GotoFrame; }

    std::string Name;
    std::vector<std::string>* Log;
    std::function<void()> OnRun;
};

// Logs "<Name> <event>" and answers Answer for every event.
class ScriptedHandler final : public EventHandler
{
public:
    ScriptedHandler(std::string InName, std::vector<std::string>& InLog, bool InAnswer = false)
        : EventHandler(true), Name(std::move(InName)), Log(&InLog), Answer(InAnswer)
    {
    }
    bool OnSetFocus(InteractiveBehaviour*) override { return Note("SetFocus"); }
    bool OnKillFocus(InteractiveBehaviour*) override { return Note("KillFocus"); }
    bool OnActivate(InteractiveBehaviour*) override { return Note("Activate"); }
    bool OnEscape(InteractiveBehaviour*) override { return Note("Escape"); }
    bool OnKeyDown(InteractiveBehaviour*, const UiKeyEvent*) override { return Note("KeyDown"); }
    bool OnKeyUp(InteractiveBehaviour*, const UiKeyEvent*) override { return Note("KeyUp"); }

    bool Note(const char* Event);

    std::string Name;
    std::vector<std::string>* Log;
    bool Answer;
};

// Logs "<Name> <notification>" and answers Answer for every notification.
class ScriptedListener final : public PageListener
{
public:
    ScriptedListener(std::string InName, std::vector<std::string>& InLog, bool InAnswer = false)
        : Name(std::move(InName)), Log(&InLog), Answer(InAnswer)
    {
    }
    bool OnPageActivated(Page*) override { return Note("Activated"); }
    bool OnPageDeactivated(Page*) override { return Note("Deactivated"); }
    bool OnPageCovered(Page*, Page*) override { return Note("Covered"); }
    bool OnPageUncovered(Page*, Page*) override { return Note("Uncovered"); }
    bool OnPageTick(Page*, s32) override { return Note("Tick"); }
    bool OnPageKeyDown(Page*, const UiKeyEvent*) override { return Note("KeyDown"); }
    bool OnPageKeyUp(Page*, const UiKeyEvent*) override { return Note("KeyUp"); }
    bool OnPagePointerReleased(Page*) override { return Note("PointerReleased"); }

    bool Note(const char* Event);

    std::string Name;
    std::vector<std::string>* Log;
    bool Answer;
};

// A UI test with the curve tables and an active scene manager (with its draw
// state, time-mode table and registries).
class TimelineTest : public UiTest
{
protected:
    void SetUp() override;
    // Frees the fixture's objects before the leak check.
    void TearDown() override;

    // A behaviour placing a recording element of Kind with a key of its kind
    // (a scale key for instance kinds, a rectangle key otherwise); Interactive
    // kinds get the behaviour class the factory would give them.
    ElementBehaviour* Place(s32 Kind, u32 Id = 0);
    // A key frame at Frame with Curve and a key of the element's kind.
    Keyframe* AddFrame(ElementBehaviour& Behaviour, s32 Frame, s32 Curve = 1);

    SceneManager* Manager = nullptr;
    std::vector<std::string> Log;
};
// A timeline test with an in-memory file system (paths of scenes and links).
class SceneTest : public TimelineTest
{
protected:
    // A scene with the path text.
    Scene* NewScene(const char* Path);

    MemoryUiFileSystem Files;
    ScopedFileSystem Installed{Files};
};
} // namespace pyrel::test
