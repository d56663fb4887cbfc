/*
 * Records what behaviours, areas and pages ask of the fakes, and builds the timelines the tests
 * run on. Fakes given the same log write to it in call order, so a test can compare the order
 * across objects. The fixture must be set up before scenes or behaviours are used, because it
 * creates the curve tables and the active manager.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

#include "ui/pyrel/base/ui_draw_state.h"

namespace pyrel::test
{
void RecordingElement::GetLocalBounds(UiRect& Out)
{
    if (IsInstanceKind(Kind))
        Out = LocalBounds;
    else
        Element::GetLocalBounds(Out);
}

void RecordingElement::Draw()
{
    Record("Draw");
    // Without a draw state only the call is logged. Otherwise the three lists grow together, so
    // one index names the same draw in each.
    if (!g_UiDrawState) return;
    DrawnTexts.push_back(g_UiDrawState->TopText());
    DrawnBitmaps.push_back(g_UiDrawState->TopBitmap());
    DrawnColors.push_back(g_UiDrawState->TopColor().ToPacked());
}

void RecordingElement::Tick(s32 Time, s32 Elapsed)
{
    Record("Tick " + std::to_string(Time) + " " + std::to_string(Elapsed));
}

void RecordingElement::Interpolate(const InterpolationStep& Step)
{
    Steps.push_back(Step);
    Element::Interpolate(Step);
}

void RecordingElement::OnBehaviourChanged(ElementBehaviour*)
{
    ++Changes;
}

void RecordingElement::Record(const std::string& Call)
{
    if (Log) Log->push_back(Call);
}

void LoggingAction::Execute()
{
    // Logged before OnRun, so whatever OnRun logs follows this action's name.
    Log->push_back(Name);
    if (OnRun) OnRun();
}

bool ScriptedHandler::Note(const char* Event)
{
    Log->push_back(Name + " " + Event);
    return Answer;
}

bool ScriptedListener::Note(const char* Event)
{
    Log->push_back(Name + " " + Event);
    return Answer;
}

void TimelineTest::SetUp()
{
    g_UiCurveTables = new CurveTables;
    Manager = new SceneManager;
    SetActiveSceneManager(Manager);
}

void TimelineTest::TearDown()
{
    // The manager stops being the active one before it is deleted, and the base class runs last
    // because its leak check must find the fixture's objects freed.
    ClearActiveSceneManager();
    delete Manager;
    delete g_UiCurveTables;
    g_UiCurveTables = nullptr;
    UiTest::TearDown();
}

ElementBehaviour* TimelineTest::Place(s32 Kind, u32 Id)
{
    RecordingElement* Placed = new RecordingElement(Kind, &Log);
    // The two key classes differ, so one side is cast to their common base to give the conditional
    // a single type.
    Placed->CurrentKey = IsInstanceKind(Kind) ? static_cast<ColorKey*>(new ScaleKey) : new RectKey;
    ElementBehaviour* Behaviour;
    switch (Kind)
    {
    case ELEMENT_ButtonInstance:
    case ELEMENT_EditBox:
    case ELEMENT_List:
        Behaviour = new InteractiveBehaviour(Placed);
        break;
    case ELEMENT_CheckBoxInstance:
        Behaviour = new CheckBoxBehaviour(Placed);
        break;
    case ELEMENT_RadioButtonInstance:
        Behaviour = new RadioButtonBehaviour(Placed);
        break;
    default:
        Behaviour = new ElementBehaviour(Placed);
        break;
    }
    Behaviour->Id = Id;
    return Behaviour;
}

Keyframe* TimelineTest::AddFrame(ElementBehaviour& Behaviour, s32 Frame, s32 Curve)
{
    ColorKey* Key = IsInstanceKind(Behaviour.PlacedElement->GetKind()) ? static_cast<ColorKey*>(new ScaleKey)
                                                                       : new RectKey;
    Keyframe* Created = new Keyframe(Key);
    Created->SetFrame(Frame);
    Created->SetCurve(Curve);
    Behaviour.AddKeyframe(Created);
    return Created;
}

Scene* SceneTest::NewScene(const char* Path)
{
    // The new scene is not added to the manager's list, so the test must add it there or delete
    // it.
    Scene* Created = new Scene;
    Created->SetPath(Path);
    return Created;
}
} // namespace pyrel::test
