/*
 * Gives the settings pages their common list setup, hints, row lookup and cues. The list is
 * emptied and given its columns before a page adds rows, and the scroller is bound by the same
 * list id. ChangeHints keeps the instances it looked up, so Find has to run before Update.
 */
#include "ui/menus/pages/settings_page_support.h"

#include "ui/menus/localized_strings.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;

void ShowInstance(ElementBehaviour* Instance, bool Shown)
{
    if (Instance) Instance->SetVisible(Shown);
}

std::u16string CopyLocalizedString(u32 StringId)
{
    const char16_t* Text = GetLocalizedString({kUiStringTableId, StringId});
    // The null test comes first because a string cannot be built from a null pointer.
    return Text ? std::u16string(Text) : std::u16string();
}

void ChangeHints::Find(const PageHandler& Handler)
{
    Back = PageHandler::FindElement(kBackHintId, Handler.Page);
    for (s32 Index = 0; Index < 2; ++Index)
        Change[Index] = PageHandler::FindElement(kChangeHintIds[Index], Handler.Page);
}

void ChangeHints::Update(bool Changed)
{
    ShowInstance(Back, !Changed);
    for (ElementBehaviour* Hint : Change)
        ShowInstance(Hint, Changed);
}

ListElement* ResetSettingsList(const PageHandler& Handler)
{
    ListElement* List = GetInstanceList(PageHandler::FindElement(kSettingsListId, Handler.Page));
    // An element of another kind also gives null; SelectedRow then answers -1, which the sound
    // page refuses as a row to edit.
    if (!List || List->GetKind() != ELEMENT_List) return nullptr;
    List->Clear();
    List->AddColumn(kSettingsLabelColumn);
    List->AddColumn(kSettingsValueColumn);
    return List;
}

void BindSettingsScroller(PageHandler& Handler, ListScroller& Scroller)
{
    Handler.SetTickable(0, &Scroller);
    Scroller.Init(&Handler, kSettingsListId);
    Scroller.BindFirstArrow(FocusHighlight::kNewFocusHighlightId);
    Scroller.BindSecondArrow(FocusHighlight::kFadingHighlightId);
}

s32 SelectedRow(const ListElement* List)
{
    return List ? s32(List->Selection) : -1;
}

void PlayMenuCue(s32 Cue, u8 Slot)
{
    if (g_UiManager) g_UiManager->PlayUiSoundByIndex(Cue, Slot);
}
