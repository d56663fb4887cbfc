// Area links: how area instances and timeline actions reach an area that may
// live in another loaded scene. A link keeps what the file names (scene path
// and area id) until the reference check resolves it, then the resolved
// scene and area, and a time mode that decides how an instance's clock drives
// the target's timeline.
#pragma once

#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/base/ui_visitor.h"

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
    // Stores the target; while the link holds its reference, the reference
    // names it too (path "" and id 0 for nulls).
    void SetTarget(Scene* InScene, Area* InArea);
    // Finds what Reference names: in Current when the paths match, else in
    // the first scene of Scenes with its path. True when found; a reference
    // without an area id is found by its scene alone (or by an empty path).
    static bool Resolve(const AreaReference& Reference, Scene*& OutScene, Area*& OutArea, Scene* Current,
                        const UiVector<Scene*>& Scenes);
    // The time mode's answer; false without a mode.
    bool HasOwnClock() const;

    // Shared object of the time-mode table; null while there is no table.
    TimeMode* Mode = nullptr;
    Area* TargetArea = nullptr;
    Scene* TargetScene = nullptr;
    // Owned until the reference check has resolved the link.
    AreaReference* Reference = nullptr;
    u8 Flags = 0;
};
// The three time modes: 0 "No time change" (the target's clock is left
// alone), 1 "Independent time" (the target runs on the instance's clock),
// 2 "Synchronized with page" (the target follows the page's time).
class NoTimeChangeMode : public TimeMode
{
public:
    void SetPlaying(Area*, bool) override {}
    void SetTime(Area*, s32) override {}
    void Tick(Area*, s32, s32) override {}
    void TickSaved(Area*, s32&, u8&, s32, s32) override {}
    bool HasOwnClock() const override { return false; }
    s32 GetMode() const override { return 0; }
};

class IndependentTimeMode : public TimeMode
{
public:
    void SetPlaying(Area*, bool) override {}
    void SetTime(Area*, s32) override {}
    void Tick(Area* Target, s32 Time, s32 Elapsed) override;
    // Puts the saved clock on the target, advances it and saves it again.
    void TickSaved(Area* Target, s32& SavedTime, u8& SavedPlaying, s32 Time, s32 Elapsed) override;
    bool HasOwnClock() const override { return true; }
    s32 GetMode() const override { return 1; }
};

class SynchronizedTimeMode : public TimeMode
{
public:
    void SetPlaying(Area* Target, bool Playing) override;
    void SetTime(Area* Target, s32 Time) override;
    void Tick(Area* Target, s32 Time, s32 Elapsed) override;
    void TickSaved(Area* Target, s32& SavedTime, u8& SavedPlaying, s32 Time, s32 Elapsed) override;
    bool HasOwnClock() const override { return false; }
    s32 GetMode() const override { return 2; }
};
} // namespace pyrel
