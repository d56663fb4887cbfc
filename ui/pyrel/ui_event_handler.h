// Event handlers receive the twelve events of one interactive element. They
// are shared: RefCount follows the runtime's counting rules (UiAddRef,
// UiRelease), and a disabled handler is skipped by every dispatch.
#pragma once

#include "ui/pyrel/ui_object.h"
#include "ui/pyrel/ui_visitor.h"

namespace pyrel
{
class EventHandler : public UiObject
{
public:
    explicit EventHandler(bool InEnabled) : Enabled(InEnabled) {}

    u32 RefCount = 0;
    u8 Enabled;
};

// A handler of the scene file that runs timeline actions on its events.
class ActionEventHandler : public EventHandler
{
public:
    ActionEventHandler() : EventHandler(true) {}
    void Accept(UiVisitor& Visitor) override { Visitor.VisitActionEventHandler(this); }
};
} // namespace pyrel
