// A native class whose properties cover every property kind that tagged
// data and text import handle: byte, int (and a fixed array of ints), bool,
// float, name, object, class, string, dynamic arrays of ints and strings, a
// two-int structure and a delegate.
#pragma once

#include "core/object/properties.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class UFuzzRecord : public UObject
{
    DECLARE_CLASS(UFuzzRecord, UObject, 0, Core)
    UFuzzRecord() {}
    void StaticConstructor();

    u8 Small;
    s32 Count;
    s32 Grid[8];
    u32 Flags;
    float Scale;
    FName Label;
    UObject* Target;
    UClass* Kind;
    FString Title;
    TArray<s32> Scores;
    TArray<FString> Lines;
    s32 Spot[2];
    FScriptDelegate OnHit;
};
#pragma GCC diagnostic pop

#include <vector>

// The names tagged data of the class may hold (None first): its properties',
// its structure's and the property types'.
std::vector<FName> FuzzRecordNames();
// An object of Class in the package "Fuzz".
UObject* MakeFuzzObject(UClass* Class, const char* Name);
// A record in the package "Fuzz".
UFuzzRecord* MakeFuzzRecord(const char* Name);

// Appends Field to Owner's fields.
void AppendFuzzField(UStruct* Owner, UField* Field);
// A property of Owner (a class's own, or a parameter or local of a function)
// with Flags, appended to its fields.
template <class P> P* AddFuzzProperty(UStruct* Owner, const char* Name, u32 Flags = 0)
{
    P* Property = static_cast<P*>(
        UObject::CreateObject(P::StaticClass(), Owner, FName::FromText(Name, 1), 0, nullptr, nullptr, 0));
    Property->PropertyFlags = Flags;
    AppendFuzzField(Owner, Property);
    return Property;
}
