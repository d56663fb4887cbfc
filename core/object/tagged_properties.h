// Tagged properties and the text forms of structured values. Objects, class
// defaults and embedded structures leave memory as a list of self-describing
// records (a tag naming the property, its type, its size and its array index,
// then the value), ended by the name "None"; values equal to the defaults are
// left out, and a reader skips by size whatever it cannot place, so data
// survives properties being added, removed or retyped. Three small structures
// (vectors, rotators, colours) and archives that neither load nor save use
// the plain positional form instead (UStruct::SerializeValueBinary). Structures and delegates also print and
// parse themselves as text ("(X=1,Y=2)", "Object.Function") for ini files,
// localisation files and console commands.
//
// Costs: writing measures each stored value once on a counting archive before
// writing it; reading finds each tag's property by walking the structure's
// fields (and its supers'), so a list costs tags × fields name compares. Text
// export builds each member in a 64 KB scratch block from the heap.
#pragma once

#include "core/object/object.h"

// One tag of a tagged list, in memory.
struct FPropertyTagRecord
{
    // An empty record (name "None"), for reading.
    FPropertyTagRecord();
    // The record that describes element InArrayIndex of Property, whose value
    // is at Value, for writing to Ar: its size is measured on a counting
    // archive that saves and persists exactly when Ar does.
    FPropertyTagRecord(FArchive& Ar, UProperty* Property, s32 InArrayIndex, void* Value);

    u8 Type;    // type code, 0-15, after the tag has been read or written
    u8 Info;    // bits 0-3 type code, 4-6 size code, 7 index present or bool value
    FName Name; // "None" ends a list
    FName StructName;
    s32 Size; // bytes of the value that follows the tag
    s32 ArrayIndex;
};

// Reads or writes one tag. Reading a "None" name stops there; an index that is
// not stored reads as 0.
FArchive& operator<<(FArchive& Ar, FPropertyTagRecord& Tag);

// The type code of a property type name in the current name mode, and back.
// Code 0 reads back as "None", which no property's type matches.
u8 PropertyTypeCode(FName TypeName);
FName PropertyTypeNameOfCode(u8 Code);

// The tagged list of Struct's value at Data (an object, a default block or a
// structure value): written when Ar is not loading, read otherwise. The
// defaults class supplies the default block; without it values are compared
// with zero. A tag whose size runs past the end of the data sets Ar.Error and
// ends the list.
void SerializeTaggedProperties(UStruct* Struct, FArchive& Ar, void* Data, UClass* DefaultsClass);
// The same list with no type, structure-name or flag checks when reading.
void SerializeTaggedPropertiesSimple(UStruct* Struct, FArchive& Ar, void* Data, UClass* DefaultsClass);

// The text form of a structure value: "(Name=Value,Arr[1]=Value)" for the
// members that differ from Default (all of them without one). Writes from the
// start of Buffer; nothing differing leaves Buffer unchanged.
void ExportStructText(UStructProperty* Property, char* Buffer, const void* Value, const void* Default,
                      u32 TextFlags);
// Parses "(...)" into Value; unknown members are warned about and skipped.
// Returns the text after ")" or null.
const char* ImportStructText(UStructProperty* Property, const char* Text, void* Value, u32 TextFlags);
// Parses "Object.Function" into a delegate, keeping it only when the function
// matches the delegate's signature (else object null, name "None"). Consumes
// the whole text and always succeeds.
const char* ImportDelegateText(UDelegateProperty* Property, const char* Text, void* Value, u32 TextFlags);

// Installs the routines above behind the object model's hooks. Also done once
// at static initialisation when this layer is linked in.
void InstallTaggedPropertyHooks();
