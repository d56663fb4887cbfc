/*
 * Shows the control scheme's name in a list row and the matching pictures in a grid. OnOpen looks
 * up the page's elements and labels, resets the scheme, fills the row and finishes with
 * UpdateLayout, which makes both the row and the grid follow ShownScheme.
 */
#include "ui/menus/pages/controls_layout_page.h"

#include "core/base/program_variant.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/text/ui_registries.h"

using namespace pyrel;

void PageHandler09::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    for (s32 Slot = 0; Slot < kGroups * kSchemes; ++Slot)
        Grid[Slot] = FindElement(kGridIds[Slot], Opened);
    for (s32 Scheme = 0; Scheme < kSchemes; ++Scheme)
        SchemeLabels[Scheme] = CopyLocalizedString(kSchemeLabelIds[Scheme]);
    // One instance is hidden and another shown at every opening, whatever state the page was in.
    ShowInstance(FindElement(kHiddenInstanceId, Opened), false);
    ShowInstance(FindElement(kShownInstanceId, Opened), true);
    if (!GBuildSinglePlayer)
    {
        // The kind is tested before the cast because an instance can hold an element other than
        // text.
        Element* Title = GetInstanceElement(FindElement(kTitleInstanceId, Opened));
        if (Title && Title->GetKind() == ELEMENT_Text)
            static_cast<TextElement*>(Title)->SetStringKey(StringKey{kUiStringTableId, kTitleStringId});
    }
    // Comes before the list is filled, since the row's second cell is read from ShownScheme.
    ResetScheme();
    List = ResetSettingsList(*this);
    if (List)
    {
        const std::u16string RowLabel = CopyLocalizedString(kRowLabelId);
        List->AddRow(RowLabel.c_str(), 0);
        List->SetCellText(0, 0, RowLabel.c_str());
        List->SetCellText(0, 1, SchemeLabels[ShownScheme].c_str());
    }
    BindSettingsScroller(*this, Scroller);
    UpdateLayout();
}

bool PageHandler09::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool PageHandler09::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    // Acts on the press of back; other keys and a null key are reported as not handled.
    if (!Key || Key->Code != MENUKEY_Back) return false;
    PlayMenuCue(UICUE_Back);
    ValidateAndReturn(0);
    return true;
}

void PageHandler09::UpdateLayout()
{
    if (List) List->SetCellText(0, 1, SchemeLabels[ShownScheme].c_str());
    // Each group has one picture per scheme, so with scheme 0 slots 0, 4, 8 and 12 are shown and
    // the other twelve are hidden.
    for (s32 Group = 0; Group < kGroups; ++Group)
        for (s32 Scheme = 0; Scheme < kSchemes; ++Scheme)
            ShowInstance(Grid[Group * kSchemes + Scheme], Scheme == ShownScheme);
}
