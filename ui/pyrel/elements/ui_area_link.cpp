/*
 * Connects an area instance to the scene and area its file names, and drives that area's timeline.
 * A link starts with an owned reference, SetTarget keeps the reference in step with the pointers
 * while it exists, and Resolve turns a reference back into pointers by comparing scene paths and
 * then looking up the area id. The time modes then decide whether the target runs on its
 * instance's clock or on the page's time.
 */
#include "ui/pyrel/elements/ui_area_link.h"

#include "ui/pyrel/base/ui_error.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
namespace
{
// True when the reference's path names the same file as Text (an absent
// path object counts as the empty path).
bool NamesPath(const AreaReference& Reference, const char* Text)
{
    return Reference.Path ? Reference.Path->Equals(Text) : Text[0] == 0;
}

bool NamesScene(const AreaReference& Reference, const Scene* Candidate)
{
    UiString Text;
    Candidate->GetPathText(Text);
    return NamesPath(Reference, Text.CStr());
}

bool HasEmptyPath(const AreaReference& Reference)
{
    if (!Reference.Path) return true;
    UiString Text;
    Reference.Path->GetText(Text);
    return Text.Length() == 0;
}
} // namespace

AreaReference::AreaReference()
{
    // Without a file system Path stays null, which the helpers above treat as an empty path.
    if (g_UiFileSystem) Path = g_UiFileSystem->CreatePath(UIFILE_Scene);
}

AreaReference::~AreaReference()
{
    delete Path;
}

AreaLink::AreaLink() : Reference(new AreaReference)
{
    SetTimeMode(0);
}

AreaLink::~AreaLink()
{
    delete Reference;
}

// The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is past the
// table. Without a table Mode stays as it is.
void AreaLink::SetTimeMode(s32 Index)
{
    if (!g_UiTimeModeTable) return;
    // The index comes from a scene file: one past the table keeps the mode the link has.
    if (u32(Index) >= u32(kTimeModeCount))
    {
        UiError("Area link time mode %d is not one of the %d modes", Index, kTimeModeCount);
        return;
    }
    Mode = g_UiTimeModeTable->Get(Index);
}

void AreaLink::SetTarget(Scene* InScene, Area* InArea)
{
    TargetScene = InScene;
    TargetArea = InArea;
    if (!Reference) return;
    if (Reference->Path)
    {
        UiString Text;
        if (InScene) InScene->GetPathText(Text);
        Reference->Path->Set(Text.CStr());
    }
    Reference->AreaId = InArea ? InArea->Id : 0;
}

// Current is tried first, so it wins over another loaded scene with the same path. Both outputs
// are cleared up front, but a missing area returns false with OutScene already set, so callers
// must go by the result.
bool AreaLink::Resolve(const AreaReference& Reference, Scene*& OutScene, Area*& OutArea, Scene* Current,
                       const UiVector<Scene*>& Scenes)
{
    OutScene = nullptr;
    OutArea = nullptr;
    if (Current && NamesScene(Reference, Current))
    {
        OutScene = Current;
    }
    else
    {
        for (Scene* Candidate : Scenes)
        {
            if (NamesScene(Reference, Candidate))
            {
                OutScene = Candidate;
                break;
            }
        }
    }
    // An empty path with id 0 succeeds with both outputs null; an empty path with an id still
    // needs a scene to search.
    if (!HasEmptyPath(Reference) && !OutScene) return false;
    if (Reference.AreaId == 0) return true;
    if (!OutScene) return false;
    OutArea = OutScene->FindPageById(Reference.AreaId);
    return OutArea != nullptr;
}

bool AreaLink::HasOwnClock() const
{
    return Mode && Mode->HasOwnClock();
}

void IndependentTimeMode::Tick(Area* Target, s32, s32 Elapsed)
{
    Target->Tick(Elapsed);
}

void IndependentTimeMode::TickSaved(Area* Target, s32& SavedTime, u8& SavedPlaying, s32, s32 Elapsed)
{
    // The saved clock must be on the target before it ticks, since the target itself keeps only
    // one. The state is read back afterwards, so a timeline that stops during the tick is saved as
    // stopped.
    Target->SetEnabled(SavedPlaying != 0);
    Target->SetState(SavedTime, false);
    Target->Tick(Elapsed);
    SavedTime = Target->Time;
    SavedPlaying = Target->IsPlaying();
}

void SynchronizedTimeMode::SetPlaying(Area* Target, bool Playing)
{
    Target->SetEnabled(Playing);
}

void SynchronizedTimeMode::SetTime(Area* Target, s32 Time)
{
    Target->SetState(Time, true);
}

void SynchronizedTimeMode::Tick(Area* Target, s32 Time, s32)
{
    Target->SetState(Time, true);
}

void SynchronizedTimeMode::TickSaved(Area* Target, s32& SavedTime, u8& SavedPlaying, s32 Time, s32)
{
    Target->SetEnabled(SavedPlaying != 0);
    Target->SetState(Time, true);
    // The page's time replaces the saved one, and the saved playing flag is applied but not
    // changed.
    SavedTime = Time;
}
} // namespace pyrel
