/*
 * Forwards bounds, playback and ticks from an instance to the area its link targets, and turns key
 * and pointer input on a button instance into behaviour actions. Playback calls go through the
 * link's mode and do nothing when target or mode is null. Input handlers dispatch the event to the
 * behaviour first, then add the built-in reaction if Navigation is set. A behaviour change moves
 * the target button to its new visual state, and the resulting clock is saved in the instance.
 */
#include "ui/pyrel/ui_behaviours.h"
#include "ui/pyrel/ui_registries.h"
#include "ui/pyrel/ui_symbols.h"

namespace pyrel
{
void AreaInstance::GetLocalBounds(UiRect& Out)
{
    // Without a target Out stays untouched, so callers must initialise it.
    if (Link.TargetArea) Link.TargetArea->GetBounds(Out);
}

void AreaInstance::SetPlaying(bool Playing)
{
    if (Link.TargetArea && Link.Mode) Link.Mode->SetPlaying(Link.TargetArea, Playing);
}

void AreaInstance::SetTime(s32 Time)
{
    if (Link.TargetArea && Link.Mode) Link.Mode->SetTime(Link.TargetArea, Time);
}

void AreaInstance::Tick(s32 Time, s32 Elapsed)
{
    if (Link.TargetArea && Link.Mode) Link.Mode->Tick(Link.TargetArea, Time, Elapsed);
}

void AutonomousAreaInstance::Tick(s32 Time, s32 Elapsed)
{
    if (Link.TargetArea && Link.Mode)
        Link.Mode->TickSaved(Link.TargetArea, OwnTime, OwnPlaying, Time, Elapsed);
}

bool ButtonInstance::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    const bool Result = Behaviour->DispatchKeyDown(Key);
    if (!Navigation) return Result;
    // Arrow keys count as handled whatever the dispatch returned: Left yields true even when
    // Result is false.
    switch (Key->Code)
    {
    case UIKEY_Left:
        Behaviour->MoveFocus(FOCUS_Left);
        return true;
    case UIKEY_Up:
        Behaviour->MoveFocus(FOCUS_Up);
        return true;
    case UIKEY_Right:
        Behaviour->MoveFocus(FOCUS_Right);
        return true;
    case UIKEY_Down:
        Behaviour->MoveFocus(FOCUS_Down);
        return true;
    default:
        return Result;
    }
}

bool ButtonInstance::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    const bool Result = Behaviour->DispatchKeyUp(Key);
    if (!Navigation) return Result;
    switch (Key->Code)
    {
    case UIKEY_Activate:
    case UIKEY_Activate2:
        Behaviour->Activate();
        return true;
    case UIKEY_Escape:
    case UIKEY_Escape2:
    case UIKEY_Escape3:
        Behaviour->Escape();
        return true;
    default:
        // Releasing a key that neither activates nor escapes still clears the pressed state, but
        // leaves the dispatch result standing.
        Behaviour->SetPressed(false);
        return Result;
    }
}

bool ButtonInstance::OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    const bool Result = Behaviour->DispatchMouseDown(Event);
    if (Navigation) Behaviour->SetPressed(true);
    return Result;
}

bool ButtonInstance::OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    const bool Result = Behaviour->DispatchMouseUp(Event);
    if (Navigation)
    {
        Behaviour->SetPressed(false);
        Behaviour->Activate();
    }
    return Result;
}

bool ButtonInstance::OnMouseEnter(InteractiveBehaviour* Behaviour)
{
    const bool Result = Behaviour->DispatchMouseEnter();
    if (Navigation) Behaviour->SetOver(true);
    return Result;
}

bool ButtonInstance::OnMouseLeave(InteractiveBehaviour* Behaviour)
{
    const bool Result = Behaviour->DispatchMouseLeave();
    if (Navigation)
    {
        Behaviour->SetOver(false);
        Behaviour->SetPressed(false);
    }
    return Result;
}

void ButtonInstance::OnBehaviourChanged(ElementBehaviour* Behaviour)
{
    Area* Target = Link.TargetArea;
    if (!Target) return;
    const s32 Kind = Target->GetSymbolKind();
    // This check must precede the cast and GotoState, which suit only button-like targets.
    if (Kind != OBJECT_Button && Kind != OBJECT_CheckBox) return;
    const bool OwnClock = Link.Mode && Link.Mode->HasOwnClock();
    Button::GotoState(*Target, static_cast<InteractiveBehaviour*>(Behaviour)->GetVisualState(), true,
                      OwnClock);
    // Read after GotoState, so the saved values reflect the state just entered.
    OwnTime = Target->Time;
    OwnPlaying = Target->IsPlaying();
}
} // namespace pyrel
