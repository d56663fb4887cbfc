// Text forms of structure values and delegates: "(Member=Value,Arr[2]=Value)"
// and "Object.Function".
#include "core/object/tagged_properties.h"

#include "core/text/output_device.h"
#include "core/base/runtime_helpers.h"

#include <cstdio>
#include <cstring>

namespace
{
enum : s32
{
    kItemTextSize = 65536,
    kMaxIndexDigits = 9,
};

// Appends element Index of Property, as "(Name=Text" or ",Name[i]=Text", at
// Out when it differs from its default. Returns the new end.
// Appends one member's "Name=Value" (or "Name[i]=Value") to the export text,
// opening the list with "(" or separating it with ","; a member equal to its
// default adds nothing. False once the text has reached the buffer's end.
bool AppendMember(char* Buffer, s32& Length, char* Item, UProperty* Property, s32 Index, const u8* Value,
                  const u8* Default, bool& First)
{
    if (!Property->ExportText(Index, Item, Value, Default, PPF_Delimited)) return true;
    char Head[NAME_SIZE + 24];
    if (Property->ArrayDim == 1)
        std::snprintf(Head, sizeof(Head), "%c%s=", First ? '(' : ',', *Property->Name);
    else
        std::snprintf(Head, sizeof(Head), "%c%s[%i]=", First ? '(' : ',', *Property->Name, Index);
    First = false;
    return AppendExportText(Buffer, Length, Head) && AppendExportText(Buffer, Length, Item);
}

// The member names a structure text may use for Name: the name itself, and in
// the hashed-name mode also the hash that a printed "%08x" stands for.
s32 MemberNamesOf(const char* Name, FName Out[2])
{
    s32 Count = 0;
    const FName Plain = FName::FromText(Name, 0);
    if (!Plain.IsNone()) Out[Count++] = Plain;
    if (g_bNoFName && appStrlen(Name) == 8)
    {
        u32 Hash = 0;
        bool Hex = true;
        for (const char* C = Name; *C && Hex; C++)
        {
            Hex = appIsDigit(*C) || (*C >= 'a' && *C <= 'f') || (*C >= 'A' && *C <= 'F');
            Hash = Hash << 4 | u32(HexDigitValue(*C));
        }
        if (Hex && Hash) Out[Count++] = FName::FromHash(Hash);
    }
    return Count;
}

// Passes over the value of a member nobody takes: up to the end of the text
// or line, or a ')' or ',' outside any nesting. Null when the value is not
// well formed.
const char* SkipMemberValue(const char* Text)
{
    s32 Depth = 0;
    for (;;)
    {
        const char C = *Text;
        if (!C || C == '\n' || C == '\r') break;
        if (Depth == 0 && (C == ')' || C == ',')) break;
        if (C == '"')
        {
            const char* Close = std::strchr(Text + 1, '"');
            if (!Close)
            {
                if (GFeedback)
                    GFeedback->CategoryPrintf(FName(NAME_Warning), "ImportText: Bad quoted string");
                return nullptr;
            }
            Text = Close + 1;
            continue;
        }
        if (C == '(') Depth++;
        if (C == ')' && --Depth < 0) return nullptr;
        Text++;
    }
    return Depth == 0 ? Text : nullptr;
}

// The properties of a function that come first in its field list, up to
// Count of them, must agree pairwise in class and out-parameter flag.
bool SameParameters(UFunction* A, UFunction* B, s32 Count)
{
    UField* FA = A->Children;
    UField* FB = B->Children;
    for (s32 i = 0; i < Count; i++)
    {
        while (FA && !UProperty::CastObject(FA))
            FA = FA->Next;
        while (FB && !UProperty::CastObject(FB))
            FB = FB->Next;
        if (!FA || !FB) return false;
        UProperty* PA = static_cast<UProperty*>(FA);
        UProperty* PB = static_cast<UProperty*>(FB);
        if (PA->GetClass() != PB->GetClass() ||
            (PA->PropertyFlags & CPF_OutParm) != (PB->PropertyFlags & CPF_OutParm))
            return false;
        FA = FA->Next;
        FB = FB->Next;
    }
    return true;
}

// Copies up to Size - 1 characters of Text that precede Stop (or the end);
// returns the text at Stop or the end.
const char* CopyUpTo(const char* Text, char Stop, char* Out, s32 Size)
{
    s32 Length = 0;
    for (; *Text && *Text != Stop; Text++)
        if (Length < Size - 1) Out[Length++] = *Text;
    Out[Length] = 0;
    return Text;
}

// Installed when this layer is linked in; Core start-up installs it as well.
const bool GTaggedHooksInstalled = (InstallTaggedPropertyHooks(), true);
} // namespace

void ExportStructText(UStructProperty* Property, char* Buffer, const void* Value, const void* Default,
                      u32 TextFlags)
{
    (void)TextFlags;
    (void)GTaggedHooksInstalled;
    UStruct* Struct = Property->Struct;
    if (!Struct) return;
    char* Item = static_cast<char*>(GAllocator->Malloc(kItemTextSize, "ExportText"));
    if (!Item) return;
    const u8* Block = static_cast<const u8*>(Value);
    const u8* DefaultBlock = static_cast<const u8*>(Default);

    // A "Material" member leads, so texts that set materials read first.
    UProperty* Leading = nullptr;
    const FName Material = FName::FromText("Material", 0);
    if (!Material.IsNone()) Leading = FindFieldOfClass<UProperty>(Struct, Material);

    // The text stays inside the export buffer: once it reaches the end it is
    // cut there and no closing ")" follows.
    s32 Length = 0;
    bool First = true;
    bool Whole = true;
    auto ExportAll = [&](UProperty* P)
    {
        if (!P->IsExportable()) return;
        for (s32 i = 0; i < P->ArrayDim && Whole; i++)
            Whole = AppendMember(Buffer, Length, Item, P, i, Block, DefaultBlock, First);
    };
    if (Leading) ExportAll(Leading);
    for (UStruct* S = Struct; S && Whole; S = S->GetSuperStruct())
        for (UField* F = S->Children; F && Whole; F = F->Next)
            if (UProperty* P = UProperty::CastObject(F); P && P != Leading) ExportAll(P);
    if (!First && Whole) AppendExportText(Buffer, Length, ")");
    GAllocator->Free(Item);
}

const char* ImportStructText(UStructProperty* Property, const char* Text, void* Value, u32 TextFlags)
{
    if (*Text != '(') return nullptr;
    Text++;
    UStruct* Struct = Property->Struct;
    u8* Block = static_cast<u8*>(Value);
    while (*Text != ')')
    {
        char Name[NAME_SIZE];
        s32 Length = 0;
        for (; *Text && *Text != '=' && *Text != '['; Text++)
            if (Length < NAME_SIZE - 1) Name[Length++] = *Text;
        Name[Length] = 0;

        s32 Index = 0;
        if (*Text == '[')
        {
            Text++;
            s32 Digits = 0;
            for (; appIsDigit(*Text); Text++)
                if (++Digits <= kMaxIndexDigits) Index = Index * 10 + (*Text - '0');
            // More digits than an index can hold name no element.
            if (Digits > kMaxIndexDigits) Index = 0x7FFFFFFF;
            if (*Text != ']') return nullptr;
            Text++;
        }
        if (*Text != '=') return nullptr;
        Text++;

        FName Names[2];
        const s32 NameCount = Struct ? MemberNamesOf(Name, Names) : 0;
        const char* After = nullptr;
        for (s32 n = 0; n < NameCount && !After; n++)
            for (UStruct* S = Struct; S; S = S->GetSuperStruct())
                for (UField* F = S->Children; F; F = F->Next)
                {
                    UProperty* P = UProperty::CastObject(F);
                    if (!P || P->Name != Names[n] || Index >= P->ArrayDim ||
                        P->ArrayDim * P->ElementSize == 0 || !P->IsExportable())
                        continue;
                    After = P->ImportText(Text, Block + P->Offset + Index * P->ElementSize,
                                          TextFlags | PPF_Delimited);
                    if (!After) return nullptr;
                }
        if (!After)
        {
            if (GFeedback)
                GFeedback->CategoryPrintf(FName(NAME_Warning),
                                          "ImportText: Unknown struct item %s in property %s", Name,
                                          *Property->Name);
            After = SkipMemberValue(Text);
            if (!After) return nullptr;
        }
        Text = After;
        if (*Text == ',')
            Text++;
        else if (*Text != ')')
            return nullptr;
    }
    return Text + 1;
}

const char* ImportDelegateText(UDelegateProperty* Property, const char* Text, void* Value, u32 TextFlags)
{
    (void)TextFlags;
    FScriptDelegate& Delegate = *static_cast<FScriptDelegate*>(Value);
    Delegate.Object = nullptr;
    Delegate.FunctionName = FName(NAME_None);

    char ObjectName[NAME_SIZE], FunctionName[NAME_SIZE];
    const char* Rest = CopyUpTo(Text, '.', ObjectName, NAME_SIZE);
    FunctionName[0] = 0;
    if (*Rest == '.') CopyUpTo(Rest + 1, 0, FunctionName, NAME_SIZE);
    const char* End = Text + std::strlen(Text);

    const FName ObjectFName = FName::FromText(ObjectName, 0);
    const FName FunctionFName = FName::FromText(FunctionName, 0);
    if (ObjectFName.IsNone() || FunctionFName.IsNone()) return End;
    UObject* Object = UObject::FindObject(UObject::StaticClass(), ANY_OUTER, ObjectFName, 0);
    if (!Object) return End;
    UClass* AsClass = UClass::CastObject(Object);
    UFunction* Function = FindFieldOfClass<UFunction>(AsClass ? AsClass : Object->Class, FunctionFName);

    // The signature is the function named like the delegate property without
    // its "__" prefix and "__Delegate" suffix. Hashed names have no text to
    // cut, so no signature is found there.
    UFunction* Signature = nullptr;
    const char* PropertyName = *Property->Name;
    const s32 PropertyLength = appStrlen(PropertyName);
    UClass* Owner = Property->FindOwnerClass();
    if (!g_bNoFName && Owner && PropertyLength > 12)
    {
        char Expected[NAME_SIZE];
        appStrncpy(Expected, PropertyName + 2, PropertyLength - 12 + 1);
        const FName ExpectedName = FName::FromText(Expected, 0);
        if (!ExpectedName.IsNone()) Signature = FindFieldOfClass<UFunction>(Owner, ExpectedName);
    }
    if (Function && Signature && Function->NumParms == Signature->NumParms &&
        SameParameters(Function, Signature, Function->NumParms))
    {
        Delegate.Object = Object;
        Delegate.FunctionName = Function->Name;
    }
    return End;
}
