// Timeline actions: the small commands a scene attaches to key frames and to
// action event handlers: jump an area's timeline to a frame, stop it, let it
// continue, open a page, close a page. The action factory creates them from
// the kind the scene file stores; the key frame or handler that holds one
// owns it. A target that did not resolve leaves its action without effect.
#pragma once

#include "ui/pyrel/elements/ui_area_link.h"
#include "ui/pyrel/scene/ui_factory_registry.h"

namespace pyrel
{
class ElementBehaviour;

// Action kinds (enumeration 7).
enum EActionKind : s32
{
    ACTION_GotoFrame = 0,
    ACTION_Stop = 1,
    ACTION_Continue = 2,
    ACTION_PushPage = 3,
    ACTION_PopPage = 4,
};

class Action : public UiObject
{
public:
    virtual void Execute() = 0;
    // Run by an element behaviour's timing for every action of a key frame
    // the timeline passes; Time is the key frame's start (frame x duration).
    virtual void ExecuteAtKeyFrame(ElementBehaviour* Behaviour, u32 Time)
    {
        (void)Behaviour;
        (void)Time;
        Execute();
    }
    virtual s32 GetKind() const = 0;
};

// Sets the target area's time to Frame x its frame duration, running the
// actions reached.
class GotoFrameAction : public Action
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitGotoFrameAction(this); }
    void Execute() override;
    s32 GetKind() const override { return ACTION_GotoFrame; }

    AreaLink Target;
    u32 Frame = 0;
};

// Stops the target area; at a key frame of the area's own timeline it also
// halts exactly on that key frame.
class StopAction : public Action
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitStopAction(this); }
    void Execute() override;
    void ExecuteAtKeyFrame(ElementBehaviour* Behaviour, u32 Time) override;
    s32 GetKind() const override { return ACTION_Stop; }

    AreaLink Target;
};

class ContinueAction : public Action
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitContinueAction(this); }
    void Execute() override;
    s32 GetKind() const override { return ACTION_Continue; }

    AreaLink Target;
};

// Opens the target page on the active page stack and gives it its default
// focus.
class PushPageAction : public Action
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPushPageAction(this); }
    void Execute() override;
    s32 GetKind() const override { return ACTION_PushPage; }

    AreaLink Target;
    u8 Modal = 0;
    s8 Layer = 0;
};

// Closes the topmost page of a layer at most Layer.
class PopPageAction : public Action
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPopPageAction(this); }
    void Execute() override;
    s32 GetKind() const override { return ACTION_PopPage; }

    s32 Layer = 0; // a signed 8-bit value
};

// The runtime's action factory: one creator per kind.
class DefaultActionFactory : public ActionFactory
{
public:
    // Null for kinds above 4 (and below 0).
    Action* CreateAction(s32 Kind) override;
    virtual Action* CreateGotoFrame();
    virtual Action* CreateContinue();
    virtual Action* CreateStop();
    virtual Action* CreatePushPage();
    virtual Action* CreatePopPage();
};
} // namespace pyrel
