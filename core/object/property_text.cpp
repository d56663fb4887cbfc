// Text forms of property values: the export and import used by ini and
// localisation files, console commands and default values.
#include "core/object/object.h"

#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Single-value exporters in this code pass this size to snprintf, so the caller's Buffer must hold
// at least 1024 bytes and longer text is cut at 1023 characters.
constexpr s32 kTokenSize = 1024;

// The letters accepted are ASCII only, so an accented letter ends an unquoted token in ReadToken.
bool IsAlnum(char C)
{
    return appIsDigit(C) || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// Writes nothing at all, not even a terminator, so a caller that wants empty text must clear the
// buffer beforehand, as ExportListText does.
void DefaultStructExport(UStructProperty*, char*, const void*, const void*, u32) {}

// Skips a parenthesised value without reading it.
const char* DefaultStructImport(UStructProperty*, const char* Text, void*, u32)
{
    if (*Text != '(') return nullptr;
    s32 Depth = 0;
    for (; *Text; Text++)
    {
        // Nested parentheses are balanced by counting: for "(a(b)c)d" the depth goes 1, 2, 1, 0
        // and the result points at "d". Text that ends before the depth is back at 0 gives null.
        if (*Text == '(') Depth++;
        if (*Text == ')' && --Depth == 0) return Text + 1;
    }
    return nullptr;
}

// Clears the delegate and reports the whole remaining text as consumed, whatever it says.
const char* DefaultDelegateImport(UDelegateProperty*, const char* Text, void* Value, u32)
{
    FScriptDelegate& D = *static_cast<FScriptDelegate*>(Value);
    D.Object = nullptr;
    D.FunctionName = FName(NAME_None);
    return Text + std::strlen(Text);
}

// Imports of object references that cannot be resolved warn when asked to.
const char* ResolveFailed(const char* Saved)
{
    if (appFindSwitch(appGetCommandLine(), "WARNRESOLVE") && GFeedback)
        GFeedback->CategoryPrintf(FName(NAME_Warning), "ImportText: Could not resolve UObject %s", Saved);
    return nullptr;
}
} // namespace

// These three pointers let another layer supply the struct and delegate text forms. They start at
// the plain defaults above because the property methods call through them without a null check.
void (*GStructExportTextHook)(UStructProperty*, char*, const void*, const void*, u32) = DefaultStructExport;
const char* (*GStructImportTextHook)(UStructProperty*, const char*, void*, u32) = DefaultStructImport;
const char* (*GDelegateImportTextHook)(UDelegateProperty*, const char*, void*, u32) = DefaultDelegateImport;

// Appends at Length and moves Length forward, keeping the buffer terminated after each call.
// Length must start below EXPORT_TEXT_SIZE. True means all of Text fitted: with Length at
// EXPORT_TEXT_SIZE - 2, appending "ab" stores only "a" and returns false.
bool AppendExportText(char* Buffer, s32& Length, const char* Text)
{
    while (*Text && Length < EXPORT_TEXT_SIZE - 1)
        Buffer[Length++] = *Text++;
    Buffer[Length] = 0;
    return *Text == 0;
}

namespace
{
// "(" + each item's text, separated by "," + ")", built within the export
// buffer: once the text reaches the buffer's end it stops there, cut short.
template <typename ItemFunc> void ExportListText(char* Buffer, s32 Num, ItemFunc ExportItem)
{
    s32 Length = 0;
    AppendExportText(Buffer, Length, "(");
    // Items are written to a buffer of their own because exporters write from the start of the
    // buffer they get and would overwrite the list built so far. A nested list allocates another
    // one at each level.
    char* Item = static_cast<char*>(GAllocator->Malloc(EXPORT_TEXT_SIZE, "ExportText"));
    bool Whole = true;
    for (s32 i = 0; i < Num && Whole; i++)
    {
        Whole = !i || AppendExportText(Buffer, Length, ",");
        if (!Whole) break;
        // An exporter may write nothing, as the default struct export does; without this the
        // previous item's text would be appended again.
        Item[0] = 0;
        ExportItem(i, Item);
        Whole = AppendExportText(Buffer, Length, Item);
    }
    GAllocator->Free(Item);
    // A list that was cut short gets no closing parenthesis, so the array importers reject it
    // instead of taking it for a shorter list.
    if (Whole) AppendExportText(Buffer, Length, ")");
}
} // namespace

// A character that is not a hex digit counts as 0, so a caller that must tell "0" from bad input
// has to check the digits itself, as MemberNamesOf does.
s32 HexDigitValue(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return 0;
}

// Reads one token into Buffer and returns the position after it, or null on failure. A quoted
// token may hold any text up to the end of the line; an unquoted one is a run of letters, digits,
// "_" and "-", plus "." when Dotted is set.
const char* ReadToken(const char* Text, char* Buffer, s32 BufferSize, s32 Dotted)
{
    s32 Count = 0;
    if (*Text == '"')
    {
        Text++;
        while (*Text && *Text != '"' && *Text != '\r' && *Text != '\n' && Count < BufferSize - 1)
        {
            if (Text[0] == '\\' && Text[1] == '\\')
            {
                Buffer[Count++] = '\\';
                Text += 2;
            }
            else if (Text[0] == '\\' && Text[1] && Text[2])
            {
                // A backslash followed by two hex digits stands for one character: \41 gives 4 *
                // 16 + 1 = 65, the letter A. The checks on Text[1] and Text[2] keep the read from
                // passing the terminator.
                Buffer[Count++] = char(HexDigitValue(Text[1]) * 16 + HexDigitValue(Text[2]));
                Text += 3;
            }
            else
                Buffer[Count++] = *Text++;
        }
        Buffer[Count] = 0;
        // A full buffer counts as too long even if the closing quote comes next, so a 1024-byte
        // buffer accepts at most 1022 characters.
        if (Count == BufferSize - 1) return nullptr;
        if (*Text != '"')
        {
            if (GFeedback) GFeedback->CategoryPrintf(FName(NAME_Warning), "ReadToken: Bad quoted string");
            return nullptr;
        }
        return Text + 1;
    }
    if (IsAlnum(*Text))
    {
        while ((IsAlnum(*Text) || *Text == '_' || *Text == '-' || (Dotted && *Text == '.')) &&
               Count < BufferSize - 1)
            Buffer[Count++] = *Text++;
        Buffer[Count] = 0;
        // A full buffer cannot tell a token that fits from one cut short, so
        // both count as too long, as for quoted tokens.
        if (Count == BufferSize - 1) return nullptr;
        return Text;
    }
    // Any other character becomes a one-character token but is not consumed: the result still
    // points at it. At the end of the text the token is empty.
    Buffer[0] = *Text;
    Buffer[*Text ? 1 : 0] = 0;
    return Text;
}

// ---------------------------------------------------------------------------
// Byte.

void UByteProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32)
{
    u8 V = *static_cast<const u8*>(Value);
    // A value past the last enum entry is written as "(INVALID)" instead of indexing outside
    // Names.
    if (Enum)
        std::snprintf(Buffer, kTokenSize, "%s", V < Enum->Names.Num() ? *Enum->Names[V] : "(INVALID)");
    else
        std::snprintf(Buffer, kTokenSize, "%i", s32(V));
}

const char* UByteProperty::ImportText(const char* Text, void* Value, u32)
{
    if (Enum)
    {
        char Token[kTokenSize];
        const char* After = ReadToken(Text, Token, kTokenSize, 0);
        if (After)
        {
            FName N = FName::FromOuterText(Token, 0);
            // The stored byte is the position of the matching name in the enum, so reordering the
            // enum's names changes what a given text imports as.
            if (!N.IsNone())
                for (s32 i = 0; i < Enum->Names.Num(); i++)
                    if (Enum->Names[i] == N)
                    {
                        *static_cast<u8*>(Value) = u8(i);
                        return After;
                    }
            Text = After;
        }
    }
    if (!appIsDigit(*Text)) return nullptr;
    *static_cast<u8*>(Value) = u8(std::atoi(Text));
    // atoi does not tell where it stopped, so the digits are passed over separately to find the
    // return position.
    while (appIsDigit(*Text))
        Text++;
    return Text;
}

// ---------------------------------------------------------------------------
// Int, Bool, Float, Name, String.

void UIntProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32)
{
    std::snprintf(Buffer, kTokenSize, "%i", *static_cast<const s32*>(Value));
}

const char* UIntProperty::ImportText(const char* Text, void* Value, u32)
{
    // Text that starts with neither a minus sign nor a digit leaves the value as it was and
    // returns the same position, not null.
    if (*Text == '-' || appIsDigit(*Text))
    {
        *static_cast<s32*>(Value) = std::atoi(Text);
        while (*Text == '-' || appIsDigit(*Text))
            Text++;
    }
    return Text;
}

void UBoolProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32)
{
    std::snprintf(Buffer, kTokenSize, "%s", (*static_cast<const u32*>(Value) & BitMask) ? "True" : "False");
}

const char* UBoolProperty::ImportText(const char* Text, void* Value, u32)
{
    // Several flags can share one 32-bit word, so the import sets or clears only the bits of
    // BitMask and leaves the others alone. Text other than 1, 0, True or False fails without
    // touching the word.
    char Token[kTokenSize];
    const char* After = ReadToken(Text, Token, kTokenSize, 0);
    if (!After) return nullptr;
    u32& Word = *static_cast<u32*>(Value);
    if (std::strcmp(Token, "1") == 0 || appStricmp(Token, "True") == 0)
        Word |= BitMask;
    else if (std::strcmp(Token, "0") == 0 || appStricmp(Token, "False") == 0)
        Word &= ~BitMask;
    else
        return nullptr;
    return After;
}

void UFloatProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32)
{
    std::snprintf(Buffer, kTokenSize, "%f", double(*static_cast<const float*>(Value)));
}

const char* UFloatProperty::ImportText(const char* Text, void* Value, u32)
{
    *static_cast<float*>(Value) = float(std::atof(Text));
    // Stops at the comma or parenthesis without consuming it, because the surrounding list
    // importer needs to see that separator. In "1.5,2" the result points at ",".
    while (*Text && *Text != '\n' && *Text != '\r' && *Text != ')' && *Text != ',')
        Text++;
    return Text;
}

void UNameProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32 TextFlags)
{
    const char* Text = **static_cast<const FName*>(Value);
    // PPF_Delimited is set for values inside a list, where the quotes show the importer where the
    // text ends.
    std::snprintf(Buffer, kTokenSize, (TextFlags & PPF_Delimited) ? "\"%s\"" : "%s", Text);
}

const char* UNameProperty::ImportText(const char* Text, void* Value, u32)
{
    // The token buffer is larger than a name, so a token of 64 to 1022 characters is cut to 63,
    // while a longer one makes the import fail.
    char Token[kTokenSize];
    const char* After = ReadToken(Text, Token, kTokenSize, 0);
    if (!After) return nullptr;
    // A name holds at most 63 characters.
    Token[NAME_SIZE - 1] = 0;
    *static_cast<FName*>(Value) = FName::FromText(Token, 1);
    return After;
}

void UStrProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32 TextFlags)
{
    const char* Text = **static_cast<const FString*>(Value);
    // Strings may be much longer than other values, so the bound here is 65536 and the caller's
    // buffer must be at least that large.
    std::snprintf(Buffer, 65536, (TextFlags & PPF_Delimited) ? "\"%s\"" : "%s", Text);
}

const char* UStrProperty::ImportText(const char* Text, void* Value, u32 TextFlags)
{
    // Only a delimited string has an end that can be found, at most 4094 characters on. Otherwise
    // the whole remaining text becomes the value and the returned position is still its start.
    if (TextFlags & PPF_Delimited)
    {
        char Token[4096];
        const char* After = ReadToken(Text, Token, sizeof(Token), 0);
        if (!After) return nullptr;
        *static_cast<FString*>(Value) = Token;
        return After;
    }
    *static_cast<FString*>(Value) = Text;
    return Text;
}

// ---------------------------------------------------------------------------
// Object and class references.

void UObjectProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32)
{
    UObject* O = *static_cast<UObject* const*>(Value);
    if (!O)
        std::strcpy(Buffer, "None");
    else
    {
        // The size leaves room for the rest of the reference: a path of at most 956 characters, a
        // class name of 63 and two quotes make 1021, which with the terminator fits kTokenSize.
        char Path[kTokenSize - NAME_SIZE - 3];
        UObject::BuildPathText(O, nullptr, Path);
        std::snprintf(Buffer, kTokenSize, "%s'%s'", *O->Class->Name, Path);
    }
}

// Accepts None, a bare and possibly dotted object name, or the exported form Class'Path'. The
// reference is written only once an object is found, so a failed import keeps the old one.
const char* UObjectProperty::ImportText(const char* Text, void* Value, u32)
{
    char Token[kTokenSize];
    const char* After = ReadToken(Text, Token, kTokenSize, 1);
    if (!After) return nullptr;
    UObject*& Result = *static_cast<UObject**>(Value);
    if (appStricmp(Token, "None") == 0)
    {
        Result = nullptr;
        return After;
    }
    char Saved[kTokenSize];
    appStrncpy(Saved, After, kTokenSize);
    while (*After == ' ')
        After++;
    // Without a quote after the first token, that token is the object's own name. It is looked up
    // among objects of PropertyClass, using the Outer and Name that ResolveDottedName leaves
    // behind, and nothing is loaded.
    if (*After != '\'')
    {
        UObject* Outer = ANY_OUTER;
        const char* Name = Token;
        if (!UObject::ResolveDottedName(Outer, Name, 0, 0)) return ResolveFailed(Saved);
        UObject* Found = UObject::FindObject(PropertyClass, Outer, FName::FromText(Name, 1), 0);
        if (!Found) return ResolveFailed(Saved);
        Result = Found;
        return *After ? After + 1 : After;
    }
    char ObjectPath[kTokenSize];
    // The path is read as an unquoted dotted token, which ends by itself at the single quote
    // because that is not a token character.
    After = ReadToken(After + 1, ObjectPath, kTokenSize, 1);
    if (!After || *After != '\'') return ResolveFailed(Saved);
    After++;
    FName ClassName = FName::FromOuterText(Token, 0);
    UClass* NamedClass =
        ClassName.IsNone()
            ? nullptr
            : static_cast<UClass*>(UObject::FindObject(UClass::StaticClass(), ANY_OUTER, ClassName, 0));
    if (!NamedClass) return ResolveFailed(Saved);
    // The search in memory uses only the last part of the path, "Name" for "Package.Group.Name".
    // The full path matters only for the load that follows when the search finds nothing.
    const char* Last = std::strrchr(ObjectPath, '.');
    const FName ObjectName = FName::FromOuterText(Last ? Last + 1 : ObjectPath, 1);
    if (ObjectName.IsNone()) return ResolveFailed(Saved);
    UObject* Found = UObject::FindObject(NamedClass, ANY_OUTER, ObjectName, 0);
    if (!Found) Found = UObject::LoadObject(NamedClass, nullptr, ObjectPath, nullptr, 2);
    if (!Found) return ResolveFailed(Saved);
    Result = Found;
    return After;
}

const char* UClassProperty::ImportText(const char* Text, void* Value, u32 TextFlags)
{
    const char* Result = UObjectProperty::ImportText(Text, Value, TextFlags);
    UObject*& Ref = *static_cast<UObject**>(Value);
    if (Result && Ref)
    {
        UClass* C = UClass::CastObject(Ref);
        // A reference to something that is not a class, or to a class outside MetaClass, is reset
        // to null, yet the import still succeeds so that parsing of the surrounding text goes on.
        if (!C || Ref->Class != UClass::StaticClass() || !C->IsChildOf(MetaClass)) Ref = nullptr;
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Containers.

void UFixedArrayProperty::ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags)
{
    ExportListText(Buffer, Count,
                   [&](s32 i, char* Item)
                   {
                       s32 At = i * Inner->ElementSize;
                       Inner->ExportTextItem(Item, static_cast<const u8*>(Value) + At,
                                             Default ? static_cast<const u8*>(Default) + At : nullptr,
                                             TextFlags | PPF_Delimited);
                   });
}

const char* UFixedArrayProperty::ImportText(const char* Text, void* Value, u32 TextFlags)
{
    if (*Text != '(') return nullptr;
    Text++;
    // Elements the text does not mention end up zero: with Count 4, "(1,2)" gives 1, 2, 0, 0.
    std::memset(Value, 0, size_t(ElementSize));
    for (s32 i = 0; i < Count; i++)
    {
        Text = Inner->ImportText(Text, static_cast<u8*>(Value) + i * Inner->ElementSize,
                                 TextFlags | PPF_Delimited);
        if (!Text) return nullptr;
        if (*Text == ',')
            Text++;
        else
            break;
    }
    // This also rejects surplus values: with Count 2, "(1,2,3)" leaves the loop at "3", which is
    // not the closing parenthesis.
    if (*Text != ')') return nullptr;
    return Text + 1;
}

void UArrayProperty::ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags)
{
    const FArray& A = *static_cast<const FArray*>(Value);
    const FArray* D = static_cast<const FArray*>(Default);
    const s32 Size = Inner->ElementSize;
    ExportListText(Buffer, A.Num,
                   [&](s32 i, char* Item)
                   {
                       // The value may have more elements than the default; those beyond its end
                       // are exported without one.
                       const u8* DefaultItem =
                           D && i < D->Num ? static_cast<const u8*>(D->Data) + i * Size : nullptr;
                       Inner->ExportTextItem(Item, static_cast<const u8*>(A.Data) + i * Size, DefaultItem,
                                             TextFlags | PPF_Delimited);
                   });
}

const char* UArrayProperty::ImportText(const char* Text, void* Value, u32 TextFlags)
{
    if (*Text != '(') return nullptr;
    Text++;
    // The old contents go before parsing starts, so a failure further on leaves the array with the
    // elements added up to then, not with its former value.
    DestroyValue(Value);
    FArray& A = *static_cast<FArray*>(Value);
    const s32 Size = Inner->ElementSize;
    // Testing for the parenthesis first makes "()" an empty array and lets "(1,)" pass as one
    // element.
    while (*Text != ')')
    {
        u8* Element = static_cast<u8*>(ArrayAddNew(A, Size));
        // Importers may build on what is already in the slot, as the bool import does when it
        // changes a single bit, so a new element must start as zeros.
        std::memset(Element, 0, size_t(Size));
        Text = Inner->ImportText(Text, Element, TextFlags | PPF_Delimited);
        if (!Text) return nullptr;
        if (*Text != ',') break;
        Text++;
    }
    if (*Text != ')') return nullptr;
    return Text + 1;
}

// Maps have no text form here: export gives an empty text, and import consumes nothing and leaves
// the map as it is.
void UMapProperty::ExportTextItem(char* Buffer, const void*, const void*, u32)
{
    Buffer[0] = 0;
}

const char* UMapProperty::ImportText(const char* Text, void*, u32)
{
    return Text;
}

void UStructProperty::ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags)
{
    GStructExportTextHook(this, Buffer, Value, Default, TextFlags);
}

const char* UStructProperty::ImportText(const char* Text, void* Value, u32 TextFlags)
{
    return GStructImportTextHook(this, Text, Value, TextFlags);
}

void UDelegateProperty::ExportTextItem(char* Buffer, const void* Value, const void*, u32)
{
    const FScriptDelegate& D = *static_cast<const FScriptDelegate*>(Value);
    char ObjectName[NAME_SIZE];
    // A delegate without an object is written with "None" in the object's place, so the text keeps
    // its "Object.Function" shape.
    appStrncpy(ObjectName, D.Object ? *D.Object->Name : "None", NAME_SIZE);
    std::snprintf(Buffer, kTokenSize, "%s.%s", ObjectName, *D.FunctionName);
}

const char* UDelegateProperty::ImportText(const char* Text, void* Value, u32 TextFlags)
{
    return GDelegateImportTextHook(this, Text, Value, TextFlags);
}
