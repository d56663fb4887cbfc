// The disc maker's helpers for writing script: script variables declared over
// native members, function parameters and locals, and functions whose code
// the byte-code assembler makes and the verifier checks, most of it from the
// disc's script listings (data/scripts/*.txt, one block of code a function or
// state, "Class.Name"). Every declaration finds a field of the same name made
// before, so two blocks may declare the same variable.
#pragma once

#include "core/object/class.h"
#include "core/object/properties.h"
#include "core/script/script_verifier.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/bytecode_assembler/script_listings.h"

#include <bit>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace disc_script
{
inline FName ScriptName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// A data member's offset in its class (classes derive singly from UObject,
// so it is the offset in the object's memory); read from the member pointer,
// since a class's default data is no object of the class.
template <class C, class M> s32 MemberOffset(M C::*Member)
{
    return s32(std::bit_cast<std::ptrdiff_t>(Member));
}

// The script variable Name of Class or its supers.
inline UProperty* Variable(UClass* Class, const char* Name)
{
    return FindFieldOfClass<UProperty>(Class, ScriptName(Name));
}

// A field of a structure is made once: a second declaration of the same name
// (the level art declares some of the actor's words too) finds the first.
template <class T> T* MakeField(UObject* Outer, const char* Name)
{
    if (Outer->IsA(UStruct::StaticClass()))
        for (UField* F = static_cast<UStruct*>(Outer)->Children; F; F = F->Next)
            if (F->GetFName() == ScriptName(Name) && F->IsA(T::StaticClass())) return static_cast<T*>(F);
    return static_cast<T*>(UObject::CreateObject(T::StaticClass(), Outer, ScriptName(Name), OF_Public,
                                                 nullptr, GErrorDevice, 0));
}

// Appends Field to the end of Owner's field list (a field already in it stays
// where it is).
inline void AppendField(UStruct* Owner, UField* Field)
{
    UField** Tail = &Owner->Children;
    while (*Tail)
    {
        if (*Tail == Field) return;
        Tail = &(*Tail)->Next;
    }
    *Tail = Field;
    Field->Next = nullptr;
}

// var T Name, declared over a native member of Owner: one element at the
// member's offset and of its size, appended to Owner's fields.
template <class T, class C, class M> T* DeclareMember(UClass* Owner, const char* Name, M C::*Member)
{
    T* Property = MakeField<T>(Owner, Name);
    Property->ArrayDim = 1;
    Property->ElementSize = sizeof(M);
    Property->Offset = MemberOffset(Member);
    AppendField(Owner, Property);
    return Property;
}

template <class T> T* AddParm(UFunction* Function, const char* Name, u32 Flags)
{
    T* Parm = MakeField<T>(Function, Name);
    Parm->ArrayDim = 1;
    Parm->PropertyFlags = CPF_Parm | Flags;
    AppendField(Function, Parm);
    return Parm;
}

inline UObjectProperty* AddObjectParm(UFunction* Function, const char* Name, u32 Flags, UClass* Class)
{
    UObjectProperty* Parm = AddParm<UObjectProperty>(Function, Name, Flags);
    Parm->PropertyClass = Class;
    return Parm;
}

// A local object variable of the function (no parameter).
inline UObjectProperty* AddLocalObject(UFunction* Function, const char* Name, UClass* Class)
{
    UObjectProperty* Local = MakeField<UObjectProperty>(Function, Name);
    Local->ArrayDim = 1;
    Local->PropertyClass = Class;
    AppendField(Function, Local);
    return Local;
}

// A local variable of the function (or a parameter, with CPF_Parm in Flags).
template <class T> T* AddLocal(UFunction* Function, const char* Name, u32 Flags = 0)
{
    T* Local = MakeField<T>(Function, Name);
    Local->ArrayDim = 1;
    Local->PropertyFlags = Flags;
    AppendField(Function, Local);
    return Local;
}

inline UFunction* MakeFunction(UClass* Owner, const char* Name, u32 Flags)
{
    UFunction* Function = MakeField<UFunction>(Owner, Name);
    Function->FunctionFlags = Flags;
    Function->ReturnValueOffset = 0xffff;
    return Function;
}

// Lays out a function whose parameters and locals are added; its code
// follows with DefineCode.
inline void LayOut(UFunction* Function)
{
    FArchive Layout;
    Function->LayoutProperties(Layout, 1);
    Function->ComputeParms();
}

// Lays the function out and adds it to its class.
inline void FinishFunction(UClass* Owner, UFunction* Function)
{
    LayOut(Function);
    Function->BindCode();
    AppendField(Owner, Function);
}

// Assembles the laid-out function's code, binds it, adds it to its class
// and runs the verifier over it; false with the reason otherwise.
inline bool DefineCode(UClass* Owner, UFunction* Function, const char* Listing,
                       const FSymbolResolver& Resolve, std::string& Error)
{
    const FAssembledCode Code = AssembleInto(Function, Listing, Resolve);
    if (!Code.Ok())
    {
        Error = std::string(Function->GetName()) + ": " + Code.Error;
        return false;
    }
    Function->BindCode();
    AppendField(Owner, Function);
    const char* Reason = nullptr;
    if (const s32 At = appFindScriptFault(Function, &Reason); At >= 0)
    {
        Error = std::string(Function->GetName()) + " fails the verifier at " + std::to_string(At) + ": " +
                (Reason ? Reason : "");
        return false;
    }
    return true;
}

// event Name() with the listing's code, on Owner.
inline bool DefineEvent(UClass* Owner, const char* Name, const char* Listing, const FSymbolResolver& Resolve,
                        std::string& Error)
{
    UFunction* Event = MakeFunction(Owner, Name, 0);
    LayOut(Event);
    return DefineCode(Owner, Event, Listing, Resolve, Error);
}

// The probe event Name reaches Class's objects (its supers' probes kept).
inline void HearProbe(UClass* Class, const char* Name)
{
    u64 Mask = 0;
    for (UClass* C = Class; C; C = C->GetSuperClass())
        Mask |= C->GetProbeMask();
    const u32 Probe = u32(GNameIndexOf(ScriptName(Name))) - 300u;
    if (Probe < 64u) Mask |= u64(1) << Probe;
    Class->ProbeMaskIndex = u8(ProbeMaskTables.Probe.AddItem(Mask));
    Class->IgnoreMaskIndex = u8(ProbeMaskTables.Ignore.AddItem(~u64(0)));
}

// var T Name over the native member at Offset of Owner, Size bytes.
template <class T> T* DeclareWord(UClass* Owner, const char* Name, s32 Offset, s32 Size)
{
    T* Property = MakeField<T>(Owner, Name);
    Property->ArrayDim = 1;
    Property->ElementSize = u16(Size);
    Property->Offset = Offset;
    AppendField(Owner, Property);
    return Property;
}

// struct Vector { var float X, Y, Z, W; }: a vector local as wide as the
// engine's vectors, which the vector natives write whole.
inline UStruct* VectorStruct(UClass* Owner)
{
    UStruct* Vector = MakeField<UStruct>(Owner, "Vector");
    if (!Vector->Children)
    {
        for (const char* Axis : {"X", "Y", "Z", "W"})
        {
            UFloatProperty* Component = MakeField<UFloatProperty>(Vector, Axis);
            Component->ArrayDim = 1;
            AppendField(Vector, Component);
        }
        FArchive Layout;
        Vector->LayoutProperties(Layout, 1);
        AppendField(Owner, Vector);
    }
    return Vector;
}

// A local (or, with CPF_Parm in Flags, a parameter) of the structure Vector.
inline UStructProperty* AddVectorLocal(UFunction* Function, UStruct* Vector, const char* Name, u32 Flags = 0)
{
    UStructProperty* Local = AddLocal<UStructProperty>(Function, Name, Flags);
    Local->Struct = Vector;
    return Local;
}

// The disc's script listings (every file of data/scripts/), read once; null,
// with the first malformed line in Error, when one cannot be read.
const FScriptListings* SampleDiscScriptListings(std::string& Error);
// The listed block Block ("Owner.Name"); null, with the reason in Error,
// when no listing has it.
const FScriptListing* ListedCode(const std::string& Block, std::string& Error);
// Values of a listing's "$Name" words (numbers the disc maker works out, as
// a default object's flags), by Name.
using FListedValues = std::vector<std::pair<std::string, std::string>>;
// DefineCode with the listed code of "Owner.Function", its "$Name" words
// replaced by Values; a fault names the block's place in its listing.
bool DefineListedCode(UClass* Owner, UFunction* Function, const FSymbolResolver& Resolve, std::string& Error,
                      const FListedValues& Values = {});
// DefineEvent with the listed code of "Owner.Name".
bool DefineListedEvent(UClass* Owner, const char* Name, const FSymbolResolver& Resolve, std::string& Error);
} // namespace disc_script
