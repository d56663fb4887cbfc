/*
 * Looks up a message page's buttons and texts by id when it opens, fills them for each message and
 * turns the activated button into a result value. OnOpen has to run before SetMessage, because the
 * element pointers are null until then. Buttons the page lacks stay null and are skipped.
 * SetMessage derives the layout from which caption codes are nonzero, then writes the captions.
 */
#include "ui/menus/simple_page_handler.h"

#include "ui/menus/localized_strings.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;

namespace
{
// Indexed by caption code minus one, so the order of the entries is the meaning of the codes.
constexpr u32 kCaptionStrings[SimplePageHandler::kCaptionCodes] = {
    0xb15ac128, 0xbb1411c6, 0xa562e49e, 0xe5461d03, 0x18420e3b, 0x03258fb4, 0x2679b4af,
};

// Interactive instances only: a button the page lacks, or an element of
// another kind under the id, is none.
InteractiveBehaviour* FindButton(u32 Id, const Area* Container)
{
    // The cast yields null for a missing element as well as for another class. The range test
    // below relies on the order of the element kinds: a kind inserted between the two bounds would
    // be accepted as a button.
    auto* Found = dynamic_cast<InteractiveBehaviour*>(PageHandler::FindElement(Id, Container));
    if (!Found || !Found->PlacedElement) return nullptr;
    const s32 Kind = Found->PlacedElement->GetKind();
    return Kind >= ELEMENT_AreaInstance && Kind <= ELEMENT_RadioButtonInstance ? Found : nullptr;
}

TextElement* FindText(u32 Id, const Area* Container)
{
    ElementBehaviour* Found = PageHandler::FindElement(Id, Container);
    Element* Placed = GetInstanceElement(Found);
    return Placed && Placed->GetKind() == ELEMENT_Text ? static_cast<TextElement*>(Placed) : nullptr;
}

// Clears the default-focus flag as well as setting it, so a button flagged by an earlier layout
// does not keep the flag in the next one.
void ShowButton(InteractiveBehaviour* Button, bool Shown, bool DefaultFocus)
{
    if (!Button) return;
    Button->SetEnabled(Shown);
    Button->SetVisible(Shown);
    Button->Flags = DefaultFocus ? u8(Button->Flags | InteractiveBehaviour::FLAG_DefaultFocus)
                                 : u8(Button->Flags & ~InteractiveBehaviour::FLAG_DefaultFocus);
}
} // namespace

void SimplePageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    FirstButton = FindButton(kFirstButtonId, Opened);
    ThirdButton = FindButton(kThirdButtonId, Opened);
    SecondButton = FindButton(kSecondButtonId, Opened);
    // Kept in first, second, third order because SetMessage pairs each slot with the caption code
    // of the same index.
    ButtonAreas[0] = FirstButton ? GetInstanceArea(FirstButton) : nullptr;
    ButtonAreas[1] = SecondButton ? GetInstanceArea(SecondButton) : nullptr;
    ButtonAreas[2] = ThirdButton ? GetInstanceArea(ThirdButton) : nullptr;
    Title = FindText(kTitleId, Opened);
    Body = FindText(kBodyId, Opened);
    SetTickable(0, &Highlight);
    Highlight.Init(this);
}

bool SimplePageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    // A null behaviour gives id 0, which matches no button, so the page is still validated, with
    // MBR_NoButton.
    const u32 Id = Behaviour ? Behaviour->Id : 0;
    const s32 Value = Id == kFirstButtonId    ? MBR_FirstButton
                      : Id == kSecondButtonId ? MBR_SecondButton
                      : Id == kThirdButtonId  ? MBR_ThirdButton
                                              : MBR_NoButton;
    if (g_UiManager) g_UiManager->PlayUiSoundByIndex(UICUE_Confirm, kUiEffectSoundSlot);
    Validate(Value);
    return true;
}

bool SimplePageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (Key && (Key->Code == pyrel::UIKEY_Left || Key->Code == pyrel::UIKEY_Right) && g_UiManager)
        g_UiManager->PlayUiSoundByIndex(UICUE_SelChange, kUiEffectSoundSlot);
    return false;
}

void SimplePageHandler::SetMessage(const char16_t* TitleText, const char16_t* Text, s32 Caption1,
                                   s32 Caption2, s32 Caption3, s32 Focus)
{
    ShowElementText(Title, TitleText);
    ShowElementText(Body, Text);
    // Codes (0, 4, 0) show the middle button and (2, 0, 3) the outer two; other combinations, such
    // as (2, 0, 0), show none.
    if (Caption2 && !Caption1 && !Caption3)
        SetButtonLayout(LAYOUT_Middle, 0);
    else if (Caption1 && Caption3 && !Caption2)
        SetButtonLayout(LAYOUT_Outer, Focus);
    else
        SetButtonLayout(LAYOUT_None, Focus);
    const s32 Codes[3] = {Caption1, Caption2, Caption3};
    for (s32 Index = 0; Index < 3; ++Index)
    {
        AreaInstance* Area = ButtonAreas[Index];
        if (!Area) continue;
        // Code 0 and codes without a caption write an empty string, so the text of a previous
        // message does not stay on the button.
        const char16_t* Caption = Codes[Index] ? GetButtonCaption(Codes[Index]) : nullptr;
        Area->Text.Set(Caption ? Caption : u"");
        Area->ResolvedText = nullptr;
        Area->MarkChanged();
    }
}

// The flags of all three buttons are settled before the page selects its default focus. In the
// outer layout a Focus of 2 flags neither button; the middle layout ignores Focus.
void SimplePageHandler::SetButtonLayout(s32 Layout, s32 Focus)
{
    const bool Outer = Layout == LAYOUT_Outer;
    ShowButton(SecondButton, Layout == LAYOUT_Middle, Layout == LAYOUT_Middle);
    ShowButton(FirstButton, Outer, Outer && Focus == 1);
    ShowButton(ThirdButton, Outer, Outer && (Focus == 0 || Focus == 3));
    if (Page) Page->SelectDefaultFocus();
}

const char16_t* SimplePageHandler::GetButtonCaption(s32 Code)
{
    // Keeps the index within the table: code 1 reads entry 0 and code 7 entry 6.
    if (Code < 1 || Code > kCaptionCodes) return nullptr;
    return GetLocalizedString({kUiStringTableId, kCaptionStrings[Code - 1]});
}
