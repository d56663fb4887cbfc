// Area links: how area instances and timeline actions reach an area that may
// live in another loaded scene. A link keeps what the file names (scene path
// and area id) until the reference check resolves it, then the resolved
// scene and area, and a time mode that decides how an instance's clock drives
// the target's timeline.
#pragma once

#include "ui/pyrel/ui_object.h"
#include "ui/pyrel/ui_visitor.h"

namespace pyrel
{
class TimeMode;
class UiPathBase;

// What a link's file names: the scene's path (a path object of the UI file
// system, owned; null when there is no file system) and the area id (0: none).
struct AreaReference : UiAllocated
{
    AreaReference();
    ~AreaReference();
    AreaReference(const AreaReference&) = delete;
    AreaReference& operator=(const AreaReference&) = delete;

    UiPathBase* Path = nullptr;
    u32 AreaId = 0;
};

class AreaLink : public UiObject
{
public:
    enum : u8
    {
        LINK_Instantiate = 0x01, // the target is to be replaced by a private copy
    };

    // Time mode 0, no target and a fresh reference.
    AreaLink();
    ~AreaLink() override;
    AreaLink(const AreaLink&) = delete;
    AreaLink& operator=(const AreaLink&) = delete;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitAreaLink(this); }

    // Index 0 to 2 of the time-mode table.
    void SetTimeMode(s32 Index);

    // Shared object of the time-mode table; null while there is no table.
    TimeMode* Mode = nullptr;
    Area* TargetArea = nullptr;
    Scene* TargetScene = nullptr;
    // Owned until the reference check has resolved the link.
    AreaReference* Reference = nullptr;
    u8 Flags = 0;
};
} // namespace pyrel
