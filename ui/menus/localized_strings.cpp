/*
 * Turns string references into text for display and ties scene texts of the form "@Name" to string
 * table keys. A name is narrowed and hashed to an id, the registry finds the entry for it, and the
 * entry's text is returned as it is or rewritten into a ring buffer. The rings, their indices and
 * the number buffer are shared by all callers without a lock.
 */
#include "ui/menus/localized_strings.h"

#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstdio>

using namespace pyrel;

namespace
{
// Only rewritten texts take a slot. Four of them can be in use together, and the fifth overwrites
// the first.
char16_t g_ExpandRing[kExpandRingSize][kUiTextBufferUnits];
u32 g_ExpandIndex = 0;
char16_t g_WidenRing[kWidenRingSize][kUiTextBufferUnits];
u32 g_WidenIndex = 0;
// The longest value, "-2147483648", needs 12 bytes with its terminator. One buffer is enough
// because the digits are copied into a ring slot before the call returns.
char g_NumberBuffer[14];

const char16_t* FindLineBreakMark(const char16_t* Text)
{
    for (; *Text; ++Text)
        if (Text[0] == u'\\' && Text[1] == u'n') return Text;
    return nullptr;
}

// The three letters are treated alike: the argument is already text, so the letter selects no
// conversion.
const char16_t* FindPlaceholder(const char16_t* Text)
{
    for (; *Text; ++Text)
        if (Text[0] == u'%' && (Text[1] == u'd' || Text[1] == u'n' || Text[1] == u's')) return Text;
    return nullptr;
}

// The text an element shows before localisation: its localised string when
// it has one, else its own text.
const char16_t* ShownText(const StringEntry* Linked, const UiWideString& Own)
{
    return Linked ? Linked->Text.CStr() : Own.CStr();
}

// "@Name": the key of Name; false for any other text and for "@" alone.
bool AtSignKey(const char16_t* Text, StringKey& Out)
{
    if (!Text || Text[0] != u'@' || Text[1] == 0) return false;
    const LocalizedStringRef Ref = MakeLocalizedStringRef(Text + 1);
    Out = {Ref.TableId, Ref.StringId};
    return true;
}
} // namespace

const char16_t* GetLocalizedString(const LocalizedStringRef& Ref)
{
    return ExpandLocalizedString(Ref, nullptr);
}

const char16_t* GetLocalizedStringFormatted(const LocalizedStringRef& Ref, s32 Value)
{
    std::snprintf(g_NumberBuffer, sizeof(g_NumberBuffer), "%d", Value);
    return ExpandLocalizedString(Ref, g_NumberBuffer);
}

const char16_t* ExpandLocalizedString(const LocalizedStringRef& Ref, const char* Argument)
{
    // A reference whose table or string is not loaded reads as an empty text.
    const StringEntry* Entry =
        g_UiStringTableRegistry ? g_UiStringTableRegistry->Find({Ref.TableId, Ref.StringId}) : nullptr;
    if (!Entry) return u"";
    const char16_t* Text = Entry->Text.CStr();
    const char16_t* Mark = FindLineBreakMark(Text);
    const char16_t* Placeholder = Argument ? FindPlaceholder(Text) : nullptr;
    // This pointer leads into the table entry itself, so it is valid only as long as the entry's
    // text.
    if (!Mark && !Placeholder) return Text;

    g_ExpandIndex = (g_ExpandIndex + 1) % kExpandRingSize;
    char16_t* Out = g_ExpandRing[g_ExpandIndex];
    // Room for the terminator: a longer result is cut at 255 units.
    u32 Count = 0;
    const auto Put = [&](char16_t Unit)
    {
        if (Count < kUiTextBufferUnits - 1) Out[Count++] = Unit;
    };
    for (const char16_t* In = Text; *In;)
    {
        // Mark and Placeholder point at the next place to rewrite, or are null and never match.
        // With the argument "42", "Score\n%d" becomes "Score", CR, LF, "42".
        if (In == Mark)
        {
            Put(u'\r');
            Put(u'\n');
            In += 2;
            Mark = FindLineBreakMark(In);
        }
        else if (In == Placeholder)
        {
            // Placeholder is not searched for again, so later ones are copied literally: "%d of
            // %d" with "3" gives "3 of %d". The argument's own characters are not scanned for
            // marks.
            for (const char* Arg = Argument; *Arg; ++Arg)
                Put(char16_t(u8(*Arg)));
            In += 2;
        }
        else
            Put(*In++);
    }
    Out[Count] = 0;
    return Out;
}

const char16_t* WidenToUiBuffer(const char* Text)
{
    g_WidenIndex = (g_WidenIndex + 1) % kWidenRingSize;
    char16_t* Out = g_WidenRing[g_WidenIndex];
    // Callers pass localisation texts and network session names of any
    // length: cut at 255 units so the terminator still fits.
    u32 Count = 0;
    if (Text)
        for (; Text[Count] && Count < kUiTextBufferUnits - 1; ++Count)
            Out[Count] = char16_t(u8(Text[Count]));
    Out[Count] = 0;
    return Out;
}

const char16_t* CharToWide(char C)
{
    const char Text[2] = {C, 0};
    return WidenToUiBuffer(Text);
}

s32 WideFindChar(const char16_t* Text, char16_t C)
{
    // The loop ends at the terminator, so looking for character 0 gives -1. Text must not be null.
    for (s32 Index = 0; Text[Index]; ++Index)
        if (Text[Index] == C) return Index;
    return -1;
}

s32 WideLength(const char16_t* Text)
{
    return s32(UiStrLen16(Text));
}

LocalizedStringRef MakeLocalizedStringRef(const char16_t* Name)
{
    if (!Name) return {};
    UiString Narrow;
    WideToNarrow(Name, Narrow);
    const u32 Crc = NameToId(Narrow.CStr());
    if (Crc == 0) return {};
    return {kUiStringTableId, Crc};
}

void UiManager::LocalizeAllScenes()
{
    for (Scene* Loaded : Scenes)
    {
        if (!Loaded) continue;
        for (Area* Symbol : Loaded->Symbols)
            for (ElementBehaviour* Child : Symbol->Children)
            {
                Element* Placed = Child->PlacedElement;
                if (!Placed) continue;
                const s32 Kind = Placed->GetKind();
                StringKey Key;
                if (Kind == ELEMENT_Text || Kind == ELEMENT_RichText)
                {
                    auto* Text = dynamic_cast<TextElementBase*>(Placed);
                    // An already resolved string is examined before the element's own text, so a
                    // table entry that itself reads "@Other" is bound on to Other.
                    if (Text && AtSignKey(ShownText(Text->ResolvedString, Text->Text), Key))
                        Text->SetStringKey(Key);
                }
                else if (Kind == ELEMENT_ButtonInstance)
                {
                    auto* Instance = static_cast<AreaInstance*>(Placed);
                    if (AtSignKey(ShownText(Instance->ResolvedText, Instance->Text), Key))
                        Instance->ResolveText(Key);
                }
            }
    }
}
