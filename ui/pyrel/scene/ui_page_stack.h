// The page stack: the open pages, bottom first. Pages stand in layer order,
// so a page of a higher layer (a pop-up, an overlay) stays above pages of
// lower layers whatever the order they were opened in. A modal page hides and
// deactivates everything below it: drawing and ticking start at the topmost
// modal page. The stack tells pages when they are activated, deactivated,
// covered and uncovered, restarts an opened page's timeline and draws the
// pointer cursor of the top page. It does not own its pages.
#pragma once

#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
struct PageStackEntry
{
    Page* Entry = nullptr;
    u8 Modal = 0;
    s8 Layer = 0;
};

class PageStack
{
public:
    // Notify: tell pages of activation, deactivation, covering and
    // uncovering. Restart: an opened page starts its timeline at 0 and plays.
    PageStack(bool InNotify, bool InRestart) : Notify(InNotify), Restart(InRestart) {}
    PageStack(const PageStack&) = delete;
    PageStack& operator=(const PageStack&) = delete;

    // Inserts the page above every page of its own or a lower layer; the
    // first page is always modal.
    void Push(Page* NewPage, bool Modal, s8 Layer);
    // Removes the topmost page of a layer at most Layer; with UntilModal,
    // goes on until a modal page has gone.
    void Remove(bool UntilModal, s8 Layer);
    // The topmost page of a layer at most Layer; with ModalOnly, the topmost
    // modal one at or below the first drawn entry. Null when none.
    Page* FindTop(bool ModalOnly, s8 Layer) const;
    // Ticks the pages from the first drawn one up.
    void Tick(s32 Elapsed);
    // Draws the pages from the first drawn one up, then the top page's cursor.
    void DrawScenes();
    // Drops the pointer page; true when its listeners consumed that.
    bool ReleasePointerPage();
    // First drawn = the topmost modal entry, 0 when none.
    void UpdateFirstDrawn();

    UiVector<PageStackEntry> Entries;
    s32 FirstDrawn = 0;
    u8 Notify;
    u8 Restart;
    s16 PointerX = -1;
    s16 PointerY = -1;
    Page* PointerPage = nullptr;
};

class SceneManager;

// The active scene manager (null when none); owned by the host.
void SetActiveSceneManager(SceneManager* Manager);
SceneManager* GetActiveSceneManager();
void ClearActiveSceneManager();
} // namespace pyrel
