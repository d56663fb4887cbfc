/*
 * Keeps the open pages in layer order and tells them when their place in the stack changes. Push
 * and Remove edit the entries and then recompute FirstDrawn, which Tick, DrawScenes and the modal
 * search in FindTop rely on, so any other change to the entries needs UpdateFirstDrawn too. The
 * active scene manager is a plain pointer kept for the whole process.
 */
#include "ui/pyrel/scene/ui_page_stack.h"

#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_matrix_stack.h"

namespace pyrel
{
namespace
{
SceneManager* GActiveSceneManager = nullptr;
} // namespace

void PageStack::Push(Page* NewPage, bool Modal, s8 Layer)
{
    // Stops above the last entry of the same or a lower layer: with layers 0, 0, 2, a page of
    // layer 0 goes to index 2 and one of layer 2 to index 3.
    u32 Index = Entries.Num();
    while (Index > 0 && Entries[Index - 1].Layer > Layer)
        --Index;
    const bool IsModal = Modal || Entries.IsEmpty();
    if (Notify)
    {
        // Runs before the insertion, while indices and FirstDrawn still describe the old stack.
        // Entries below FirstDrawn are already hidden and are not told again.
        for (s32 I = s32(Index) - 1; I >= FirstDrawn; --I)
        {
            if (IsModal)
                Entries[u32(I)].Entry->OnDeactivated();
            else
                Entries[u32(I)].Entry->OnCovered(NewPage);
        }
    }
    if (!Entries.Insert(Index, PageStackEntry{NewPage, u8(IsModal), Layer})) return;
    UpdateFirstDrawn();
    if (Notify) NewPage->OnActivated();
    if (Restart)
    {
        NewPage->SetState(0, true);
        NewPage->SetEnabled(true);
    }
}

void PageStack::Remove(bool UntilModal, s8 Layer)
{
    bool ModalRemoved = false;
    s32 ModalIndex = 0;
    // With a modal A below plain B and C, all of one layer, a single removal takes C; UntilModal
    // takes C, B and A.
    for (;;)
    {
        s32 Index = s32(Entries.Num()) - 1;
        while (Index >= 0 && Entries[u32(Index)].Layer > Layer)
            --Index;
        if (Index < 0) break;
        const PageStackEntry Removed = Entries[u32(Index)];
        Entries.RemoveAt(u32(Index));
        // Done before the page is deactivated, so PointerPage never outlasts the page's entry.
        if (Removed.Entry == PointerPage) ReleasePointerPage();
        if (Notify) Removed.Entry->OnDeactivated();
        if (Removed.Modal)
        {
            ModalRemoved = true;
            ModalIndex = Index;
            break;
        }
        if (Notify)
        {
            // A plain page covered only the entries down to the nearest modal one; those below
            // that stay hidden and hear nothing.
            for (s32 I = Index - 1; I >= 0; --I)
            {
                Entries[u32(I)].Entry->OnUncovered(Removed.Entry);
                if (Entries[u32(I)].Modal) break;
            }
        }
        if (!UntilModal) break;
    }
    UpdateFirstDrawn();
    if (!ModalRemoved) return;
    // Pages the removed modal one had hidden start again, up to its old index; those above it were
    // showing all along. With A modal, B plain and M modal at index 2, removing M sets FirstDrawn
    // to 0 and activates A and B.
    for (s32 I = FirstDrawn; I < ModalIndex && u32(I) < Entries.Num(); ++I)
    {
        Page* Uncovered = Entries[u32(I)].Entry;
        if (Restart) Uncovered->SetState(0, true);
        if (Notify) Uncovered->OnActivated();
    }
}

Page* PageStack::FindTop(bool ModalOnly, s8 Layer) const
{
    if (!ModalOnly)
    {
        for (u32 I = Entries.Num(); I-- > 0;)
            if (Entries[I].Layer <= Layer) return Entries[I].Entry;
        return nullptr;
    }
    if (Entries.IsEmpty()) return nullptr;
    // FirstDrawn is the topmost modal entry, so nothing above it needs checking.
    for (s32 I = FirstDrawn; I >= 0; --I)
        if (Entries[u32(I)].Modal && Entries[u32(I)].Layer <= Layer) return Entries[u32(I)].Entry;
    return nullptr;
}

void PageStack::Tick(s32 Elapsed)
{
    for (u32 I = u32(FirstDrawn); I < Entries.Num(); ++I)
        Entries[I].Entry->Tick(Elapsed);
}

void PageStack::DrawScenes()
{
    if (g_UiDrawState) g_UiDrawState->BeginFrame();
    for (u32 I = u32(FirstDrawn); I < Entries.Num(); ++I)
        Entries[I].Entry->Draw();
    if (Entries.IsEmpty()) return;
    Page* Top = Entries[Entries.Num() - 1].Entry;
    // A failed matrix push skips the cursor, so the Pop below always matches a successful Push.
    if (Top->Cursors.IsEmpty() || !g_UiMatrixStack || !g_UiMatrixStack->Push()) return;
    g_UiMatrixStack->Translate(float(PointerX), float(PointerY), 0.0f);
    Top->Cursors[Top->Cursors.Num() - 1]->Draw();
    g_UiMatrixStack->Pop();
}

bool PageStack::ReleasePointerPage()
{
    // 32767 is the largest s16 value; both coordinates keep it until they are set again.
    PointerX = PointerY = 32767;
    if (!PointerPage) return false;
    Page* Released = PointerPage;
    // Cleared before the listeners are told, so a call back into this method finds no page and
    // does not notify twice.
    PointerPage = nullptr;
    return Released->NotifyPointerReleased();
}

void PageStack::UpdateFirstDrawn()
{
    FirstDrawn = 0;
    for (u32 I = Entries.Num(); I-- > 0;)
    {
        if (Entries[I].Modal)
        {
            FirstDrawn = s32(I);
            return;
        }
    }
}

void SetActiveSceneManager(SceneManager* Manager)
{
    GActiveSceneManager = Manager;
}

SceneManager* GetActiveSceneManager()
{
    return GActiveSceneManager;
}

void ClearActiveSceneManager()
{
    GActiveSceneManager = nullptr;
}
} // namespace pyrel
