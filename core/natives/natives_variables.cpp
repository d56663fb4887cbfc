// Variable tokens beyond the plain ones: static and dynamic array elements,
// dynamic-array length, insertion and removal, structure members and
// structure comparisons, with the array and structure helpers they share.
#include "core/natives/natives_scalar.h"

#include "core/base/trace.h"

namespace
{
// The array variable named by the last variable token (null when the token
// named none, or not a dynamic array).
struct FArrayTarget
{
    FArray* Array = nullptr;
    UProperty* Inner = nullptr;
};

FArrayTarget EvaluateArray(UObject* Self, FScriptFrame& Stack)
{
    GProperty = nullptr;
    GVarAddress = nullptr;
    Stack.StepOperand(Self, GDiscardResult);
    FArrayTarget Target;
    UArrayProperty* Property = GProperty ? UArrayProperty::CastObject(GProperty) : nullptr;
    if (Property && Property->Inner && GVarAddress)
    {
        Target.Array = reinterpret_cast<FArray*>(GVarAddress);
        Target.Inner = Property->Inner;
    }
    return Target;
}

u8* ElementAt(const FArray& Array, UProperty* Inner, s32 Index)
{
    return static_cast<u8*>(Array.Data) + size_t(Index) * Inner->ElementSize;
}

// Grows the storage to hold NewCount elements (count + 8 when it must grow);
// restores the array when the allocator has nothing to give.
bool ReserveElements(FArray& Array, s32 ElementSize, s32 NewCount)
{
    if (NewCount <= Array.Max) return true;
    void* const OldData = Array.Data;
    const s32 OldMax = Array.Max;
    Array.Max = NewCount + 8;
    Array.Realloc(ElementSize);
    if (!Array.Data)
    {
        Array.Data = OldData;
        Array.Max = OldMax;
        return false;
    }
    return true;
}

bool FitsScriptArray(s64 Count, s32 ElementSize)
{
    return Count >= 0 && Count * ElementSize <= SCRIPT_ARRAY_MAX_BYTES;
}
} // namespace

bool appResizeScriptArray(FArray& Array, UProperty* Inner, s32 NewCount)
{
    if (!Inner || !FitsScriptArray(NewCount, Inner->ElementSize)) return false;
    const s32 Size = Inner->ElementSize;
    const s32 Old = Array.Num;
    if (NewCount > Old)
    {
        if (!ReserveElements(Array, Size, NewCount)) return false;
        std::memset(ElementAt(Array, Inner, Old), 0, size_t(NewCount - Old) * Size);
        Array.Num = NewCount;
    }
    else if (NewCount < Old)
    {
        for (s32 i = Old - 1; i >= NewCount; i--)
            Inner->DestroyValue(ElementAt(Array, Inner, i));
        Array.Remove(NewCount, Old - NewCount, Size);
    }
    return true;
}

bool appInsertScriptArray(FArray& Array, UProperty* Inner, s32 Index, s32 Count)
{
    if (!Inner || Index < 0 || Index > Array.Num || Count < 0) return false;
    if (Count == 0) return true;
    const s64 NewCount = s64(Array.Num) + Count;
    if (!FitsScriptArray(NewCount, Inner->ElementSize)) return false;
    const s32 Size = Inner->ElementSize;
    if (!ReserveElements(Array, Size, s32(NewCount))) return false;
    std::memmove(ElementAt(Array, Inner, Index + Count), ElementAt(Array, Inner, Index),
                 size_t(Array.Num - Index) * Size);
    std::memset(ElementAt(Array, Inner, Index), 0, size_t(Count) * Size);
    Array.Num = s32(NewCount);
    return true;
}

void appRemoveScriptArray(FArray& Array, UProperty* Inner, s32 Index, s32 Count)
{
    if (!Inner) return;
    // Only the elements of [Index, Index + Count) that exist are removed.
    const s64 First = Index < 0 ? 0 : Index;
    const s64 End = s64(Index) + Count > Array.Num ? Array.Num : s64(Index) + Count;
    if (First >= End) return;
    for (s64 i = End - 1; i >= First; i--)
        Inner->DestroyValue(ElementAt(Array, Inner, s32(i)));
    Array.Remove(s32(First), s32(End - First), Inner->ElementSize);
}

bool appCompareStructValues(UStruct* Struct, const void* A, const void* B)
{
    for (UStruct* S = Struct; S; S = S->GetSuperStruct())
        for (UField* Field = S->Children; Field; Field = Field->Next)
        {
            UProperty* Property = UProperty::CastObject(Field);
            if (!Property || Property->Outer != S) continue;
            for (s32 i = 0; i < Property->ArrayDim; i++)
            {
                const s32 At = Property->Offset + i * Property->ElementSize;
                if (!Property->Identical(static_cast<const u8*>(A) + At,
                                         B ? static_cast<const u8*>(B) + At : nullptr))
                    return false;
            }
        }
    return true;
}

// ---------------------------------------------------------------------------
// Array elements.

u32 UObject::execArrayElement(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Index = ReadParam<s32>(Stack);
    GProperty = nullptr;
    GVarAddress = nullptr;
    Stack.Step(this, GDiscardResult);
    if (!GProperty || !(Index < GProperty->ArrayDim && Index >= 0))
        appFailedCheck("Index<GProperty->ArrayDim && Index>=0");
    if (!GVarAddress) return NR_NullContext;
    GVarAddress += Index * GProperty->ElementSize;
    return NR_Variable;
}
IMPLEMENT_NATIVE(UObject, ArrayElement, 26)

// Reading past the end (or before the start) gives no value; assigning past
// the end grows the array, within SCRIPT_ARRAY_MAX_BYTES.
u32 UObject::execDynArrayElement(FScriptFrame& Stack, void* Result)
{
    const s32 Index = ReadParam<s32>(Stack);
    const FArrayTarget Target = EvaluateArray(this, Stack);
    GVarAddress = nullptr;
    if (!Target.Array) return NR_NullContext;
    GProperty = Target.Inner;
    FArray& Array = *Target.Array;
    if (Index >= 0 && Index < Array.Num)
    {
        GVarAddress = ElementAt(Array, Target.Inner, Index);
        return NR_Variable;
    }
    if (Result == GDiscardResult && Index >= Array.Num && Index < 0x7fffffff &&
        appResizeScriptArray(Array, Target.Inner, Index + 1))
    {
        GVarAddress = ElementAt(Array, Target.Inner, Index);
        return NR_Variable;
    }
    return NR_NullContext;
}
IMPLEMENT_NATIVE(UObject, DynArrayElement, 16)

// As an assignment target the length leaves the array variable for the next
// Let, which sets the new length.
u32 UObject::execDynArrayLength(FScriptFrame& Stack, void* Result)
{
    GProperty = nullptr;
    GVarAddress = nullptr;
    if (Stack.StepOperand(this, GDiscardResult) == NR_NullContext) return NR_NullContext;
    if (Result == GDiscardResult)
    {
        GDynArrayLengthPending |= 1;
        return NR_Variable;
    }
    const FArray* Array = reinterpret_cast<const FArray*>(GVarAddress);
    return WriteResult<s32>(Result, Array ? Array->Num : 0);
}
IMPLEMENT_NATIVE(UObject, DynArrayLength, 55)

u32 UObject::execDynArrayInsert(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FArrayTarget Target = EvaluateArray(this, Stack);
    const s32 Index = ReadParam<s32>(Stack);
    const s32 Count = ReadParam<s32>(Stack);
    if (Target.Array) appInsertScriptArray(*Target.Array, Target.Inner, Index, Count);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DynArrayInsert, 64)

u32 UObject::execDynArrayRemove(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FArrayTarget Target = EvaluateArray(this, Stack);
    const s32 Index = ReadParam<s32>(Stack);
    const s32 Count = ReadParam<s32>(Stack);
    if (Target.Array) appRemoveScriptArray(*Target.Array, Target.Inner, Index, Count);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DynArrayRemove, 65)

// ---------------------------------------------------------------------------
// Structures.

// A member of a structure variable is itself a variable; a member of a
// structure value is copied out and the value released.
u32 UObject::execStructMember(FScriptFrame& Stack, void* Result)
{
    UProperty* Member = Stack.ReadObject<UProperty>();
    GVarAddress = nullptr;
    const u32 Code = Stack.StepOperand(this, GDiscardResult);
    if (Code == NR_Variable)
    {
        if (!GVarAddress) return NR_NullContext;
        GVarAddress += Member->Offset;
        GProperty = Member;
        return NR_Variable;
    }
    if (Code != NR_Value) return NR_NoValue;
    // A discarded member is not copied onto the value it comes from.
    if (Result != GDiscardResult) Member->CopyCompleteValue(Result, GDiscardResult + Member->Offset, nullptr);
    if (UStruct* Owner = UStruct::CastObject(Member->Outer))
        for (UProperty* P = Owner->ConstructorLink; P; P = P->ConstructorLinkNext)
            P->DestroyValue(GDiscardResult + P->Offset);
    return NR_Value;
}
IMPLEMENT_NATIVE(UObject, StructMember, 54)

static u32 CompareStructOperands(UObject* Self, FScriptFrame& Stack, void* Result, bool Equal)
{
    UStruct* Struct = Stack.ReadObject<UStruct>();
    GVarAddress = nullptr;
    Stack.Step(Self, GDiscardResult);
    const u8* A = GVarAddress;
    GVarAddress = nullptr;
    Stack.Step(Self, GDiscardResult);
    const u8* B = GVarAddress;
    // Both operands are variables in compiled script; a missing one compares
    // as unequal rather than reading through null.
    const bool Same = Struct && A && appCompareStructValues(Struct, A, B);
    return WriteResult<u32>(Result, Same == Equal ? 1 : 0);
}

u32 UObject::execStructCmpEq(FScriptFrame& Stack, void* Result)
{
    return CompareStructOperands(this, Stack, Result, true);
}
IMPLEMENT_NATIVE(UObject, StructCmpEq, 50)

u32 UObject::execStructCmpNe(FScriptFrame& Stack, void* Result)
{
    return CompareStructOperands(this, Stack, Result, false);
}
IMPLEMENT_NATIVE(UObject, StructCmpNe, 51)
