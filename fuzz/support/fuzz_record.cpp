/*
 * Describes UFuzzRecord's native members to the object system as properties, and makes objects and
 * fields for targets to work on. StaticConstructor ties each property to its member by offset, so
 * code that knows only the class can reach the data. The name list has to follow the properties
 * registered there, since a name missing from it has no index of its own.
 */
#include "fuzz/support/fuzz_record.h"

#include <cstddef>

namespace
{
FName N(const char* Text)
{
    return FName::FromText(Text, 1);
}
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

void UFuzzRecord::StaticConstructor()
{
    UClass* C = GetClass();
    new (C, N("Small")) UByteProperty(EC_CppProperty, offsetof(UFuzzRecord, Small), "", 0);
    new (C, N("Count")) UIntProperty(EC_CppProperty, offsetof(UFuzzRecord, Count), "", 0);
    UIntProperty* Grid = new (C, N("Grid")) UIntProperty(EC_CppProperty, offsetof(UFuzzRecord, Grid), "", 0);
    // Matches Grid[8] in the header; a larger count would reach past the array.
    Grid->ArrayDim = 8;
    // bOn and bOff share the Flags word and differ only in their masks, 1 and 2, so Flags == 3
    // means both are set.
    new (C, N("bOn")) UBoolProperty(EC_CppProperty, offsetof(UFuzzRecord, Flags), "", 0, 1);
    new (C, N("bOff")) UBoolProperty(EC_CppProperty, offsetof(UFuzzRecord, Flags), "", 0, 2);
    new (C, N("Scale")) UFloatProperty(EC_CppProperty, offsetof(UFuzzRecord, Scale), "", 0);
    new (C, N("Label")) UNameProperty(EC_CppProperty, offsetof(UFuzzRecord, Label), "", 0);
    new (C, N("Target"))
        UObjectProperty(EC_CppProperty, offsetof(UFuzzRecord, Target), "", 0, UObject::StaticClass());
    new (C, N("Kind"))
        UClassProperty(EC_CppProperty, offsetof(UFuzzRecord, Kind), "", 0, UObject::StaticClass());
    new (C, N("Title")) UStrProperty(EC_CppProperty, offsetof(UFuzzRecord, Title), "", 0);
    UArrayProperty* Scores =
        new (C, N("Scores")) UArrayProperty(EC_CppProperty, offsetof(UFuzzRecord, Scores), "", 0);
    // The element property is created inside the array property, not the class, and its offset 0
    // is relative to an element.
    new (Scores, N("IntProperty0")) UIntProperty(EC_CppProperty, 0, "", 0);
    UArrayProperty* Lines =
        new (C, N("Lines")) UArrayProperty(EC_CppProperty, offsetof(UFuzzRecord, Lines), "", 0);
    new (Lines, N("StrProperty0")) UStrProperty(EC_CppProperty, 0, "", 0);
    UStruct* Pair = new (C, N("Pair")) UStruct(nullptr);
    new (Pair, N("X")) UIntProperty(EC_CppProperty, 0, "", 0);
    new (Pair, N("Y")) UIntProperty(EC_CppProperty, 0, "", 0);
    FArchive Layout;
    // Both fields are declared at offset 0, so this layout pass comes before Spot uses Pair; the
    // storage behind Spot is two s32 values.
    Pair->LayoutProperties(Layout, 1);
    new (C, N("Spot")) UStructProperty(EC_CppProperty, offsetof(UFuzzRecord, Spot), "", 0, Pair);
    // Built with the default constructor, so its dimension, offset and category are set by hand
    // and it is added to the class explicitly.
    UDelegateProperty* Delegate = new (C, N("__OnHit__Delegate")) UDelegateProperty();
    Delegate->ArrayDim = 1;
    Delegate->Offset = offsetof(UFuzzRecord, OnHit);
    Delegate->Category = FName(NAME_None);
    C->AddCppField(Delegate);
}
#pragma GCC diagnostic pop

std::vector<FName> FuzzRecordNames()
{
    std::vector<FName> Names = {FName(NAME_None)};
    for (const char* Text : {"Small",
                             "Count",
                             "Grid",
                             "bOn",
                             "bOff",
                             "Scale",
                             "Label",
                             "Target",
                             "Kind",
                             "Title",
                             "Scores",
                             "Lines",
                             "Spot",
                             "__OnHit__Delegate",
                             "Pair",
                             "X",
                             "Y",
                             "ByteProperty",
                             "IntProperty",
                             "BoolProperty",
                             "FloatProperty",
                             "ObjectProperty",
                             "NameProperty",
                             "StrProperty",
                             "ArrayProperty",
                             "StructProperty",
                             "DelegateProperty",
                             "ClassProperty",
                             "Vector",
                             "Missing"})
        Names.push_back(N(Text));
    return Names;
}

UObject* MakeFuzzObject(UClass* Class, const char* Name)
{
    return UObject::CreateObject(Class, UObject::FindOrCreatePackage(nullptr, N("Fuzz")), N(Name), OF_Public,
                                 nullptr, nullptr, 0);
}

UFuzzRecord* MakeFuzzRecord(const char* Name)
{
    return static_cast<UFuzzRecord*>(MakeFuzzObject(UFuzzRecord::StaticClass(), Name));
}

void AppendFuzzField(UStruct* Owner, UField* Field)
{
    // Tail points at the link to fill, so an empty list needs no special case: the field then
    // becomes Children itself. Field's own Next is left alone, so a chain already hanging from it
    // comes along.
    UField** Tail = &Owner->Children;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = Field;
}
