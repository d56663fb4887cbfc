/*
 * Carries out the commands a timeline or handler triggers and creates them by kind. Commands that
 * act on an area do nothing when their link has no target; the page commands also need an active
 * scene manager, whose page stack they change. The factory's switch goes through virtual creators,
 * so a derived factory can replace one kind and keep the rest.
 */
#include "ui/pyrel/behaviours/ui_actions.h"

#include "ui/pyrel/scene/ui_scene_manager.h"

namespace pyrel
{
void GotoFrameAction::Execute()
{
    if (Area* Moved = Target.TargetArea) Moved->SetState(s32(Frame * Moved->FrameDuration), true);
}

void StopAction::Execute()
{
    if (Target.TargetArea) Target.TargetArea->SetEnabled(false);
}

void StopAction::ExecuteAtKeyFrame(ElementBehaviour* Behaviour, u32 Time)
{
    Area* Stopped = Target.TargetArea;
    if (!Stopped) return;
    Stopped->SetEnabled(false);
    // When Behaviour belongs to the stopped area, the time goes back to the key frame's start: a
    // tick that reached 250 past a stop at 200 ends at 200. False keeps this step from running
    // actions again.
    if (Stopped->IndexOfChild(Behaviour) >= 0) Stopped->SetState(s32(Time), false);
}

void ContinueAction::Execute()
{
    if (Target.TargetArea) Target.TargetArea->SetEnabled(true);
}

void PushPageAction::Execute()
{
    Area* Linked = Target.TargetArea;
    SceneManager* Manager = GetActiveSceneManager();
    // A scene may link the action to an area that is no page: only pages go on the stack.
    if (!Linked || Linked->GetSymbolKind() != OBJECT_Page || !Manager) return;
    // The kind check above is what makes this cast valid.
    Page* Opened = static_cast<Page*>(Linked);
    Manager->Pages.Push(Opened, Modal != 0, Layer);
    Opened->SelectDefaultFocus();
}

void PopPageAction::Execute()
{
    if (SceneManager* Manager = GetActiveSceneManager()) Manager->Pages.Remove(false, s8(Layer));
}

Action* DefaultActionFactory::CreateAction(s32 Kind)
{
    switch (Kind)
    {
    case ACTION_GotoFrame:
        return CreateGotoFrame();
    case ACTION_Stop:
        return CreateStop();
    case ACTION_Continue:
        return CreateContinue();
    case ACTION_PushPage:
        return CreatePushPage();
    case ACTION_PopPage:
        return CreatePopPage();
    default:
        return nullptr;
    }
}

Action* DefaultActionFactory::CreateGotoFrame()
{
    return new GotoFrameAction;
}

Action* DefaultActionFactory::CreateContinue()
{
    return new ContinueAction;
}

Action* DefaultActionFactory::CreateStop()
{
    return new StopAction;
}

Action* DefaultActionFactory::CreatePushPage()
{
    return new PushPageAction;
}

Action* DefaultActionFactory::CreatePopPage()
{
    return new PopPageAction;
}
} // namespace pyrel
