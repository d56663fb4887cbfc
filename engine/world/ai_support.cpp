// The factory type tables and their script queries, the script-visible
// object list, and the patrol record's destroy step.
#include "engine/world/ai_support.h"

#include "core/base/trace.h"
#include "engine/actor/actor_natives.h"

// ---------------------------------------------------------------------------
// Factory type tables.

s32 UIFactory::SetTypeName(FFactoryTypeTable& Table, s32 Type, const char* Name)
{
    // Adds just enough records to make Type valid: with 3 records and Type 5, Add(3) brings the
    // count to 6, and records 3 and 4 stay unnamed.
    if (Type >= Table.Num()) Table.Add(Type + 1 - Table.Num());
    Table[Type].Name = Name;
    return Type;
}

s32 UIFactory::AddParam(FFactoryTypeTable& Table, s32 Type, const char* A, const char* B, const char* C,
                        const char* D, u8 E)
{
    // The type has to exist already, so name it with SetTypeName first. A refused call answers 0,
    // which is also the index of a type's first description.
    if (Type >= Table.Num()) return 0;
    TArray<FFactoryParamDesc>& Params = Table[Type].Params;
    FFactoryParamDesc& Desc = Params[Params.Add()];
    Desc.Strings[0] = A;
    Desc.Strings[1] = B;
    Desc.Strings[2] = C;
    Desc.Strings[3] = D;
    Desc.Byte = E;
    return Params.Num() - 1;
}

s32 UIFactory::CopyParams(FFactoryTypeTable& Table, s32 Dest, s32 Source)
{
    check(Dest < Table.Num() && Source < Table.Num());
    if (Dest >= Table.Num() || Source >= Table.Num()) return -1;
    TArray<FFactoryParamDesc>& From = Table[Source].Params;
    TArray<FFactoryParamDesc>& To = Table[Dest].Params;
    const s32 Count = From.Num(); // fixed first, so a copy onto itself ends
    for (s32 i = 0; i < Count; i++)
        To.AddItem(From[i]);
    // Counts the source only: 3 copied descriptions answer 2, whatever Dest held before. An empty
    // source answers -1, the same as a refused call.
    return Count - 1;
}

FFactoryTypeDesc* UIFactory::FindType(s32 Type)
{
    // Null first, because the base DescribeTypes writes nothing and a factory without a table is
    // recognised by that null.
    FFactoryTypeTable* Table = nullptr;
    DescribeTypes(Table);
    // Only the upper end is tested: the natives that call this read Type as a byte, so it cannot
    // be negative.
    if (!Table || Type >= Table->Num()) return nullptr;
    return &(*Table)[Type];
}

namespace
{
void StoreString(u8* Variable, const FString& Value)
{
    // Assigns to the script's live string, so FString deals with the old text; with a null pointer
    // there is no variable to fill.
    if (Variable) *reinterpret_cast<FString*>(Variable) = Value;
}
} // namespace

u32 UIFactory::execGetTypeCount(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    FFactoryTypeTable* Table = nullptr;
    DescribeTypes(Table);
    return WriteResult<s32>(Result, Table ? Table->Num() : 0);
}
IMPLEMENT_INDEX_NATIVE(UIFactory, GetTypeCount, 789)

u32 UIFactory::execGetTypeName(FScriptFrame& Stack, void* Result)
{
    const u8 Type = ReadParamOr<u8>(Stack, 0);
    u8* NameOut = ReadOutParam(Stack);
    FinishParms(Stack);
    FFactoryTypeDesc* Desc = FindType(Type);
    if (Desc) StoreString(NameOut, Desc->Name);
    return WriteBool(Result, Desc != nullptr);
}
IMPLEMENT_INDEX_NATIVE(UIFactory, GetTypeName, 790)

u32 UIFactory::execGetParamCount(FScriptFrame& Stack, void* Result)
{
    const u8 Type = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    FFactoryTypeDesc* Desc = FindType(Type);
    return WriteResult<s32>(Result, Desc ? Desc->Params.Num() : 0);
}
IMPLEMENT_INDEX_NATIVE(UIFactory, GetParamCount, 791)

u32 UIFactory::execGetParamDesc(FScriptFrame& Stack, void* Result)
{
    const u8 Type = ReadParamOr<u8>(Stack, 0);
    const s32 Index = ReadParamOr<s32>(Stack, 0);
    // All five out parameters are read before the lookup, so the frame is used up the same way
    // when the type is unknown.
    u8* StringsOut[4];
    for (u8*& Out : StringsOut)
        Out = ReadOutParam(Stack);
    u8* ByteOut = ReadOutParam(Stack);
    FinishParms(Stack);
    FFactoryTypeDesc* Desc = FindType(Type);
    // A negative index is no description either.
    if (!Desc || Index < 0 || Index >= Desc->Params.Num()) return WriteBool(Result, false);
    const FFactoryParamDesc& Param = Desc->Params[Index];
    for (s32 i = 0; i < 4; i++)
        StoreString(StringsOut[i], Param.Strings[i]);
    if (ByteOut) *ByteOut = Param.Byte;
    return WriteBool(Result, true);
}
IMPLEMENT_INDEX_NATIVE(UIFactory, GetParamDesc, 792)

// ---------------------------------------------------------------------------
// The object list.

UEListNode* UESList::MakeNode(UObject* Value)
{
    UEListNode* Node = new (GetOuter(), FName()) UEListNode;
    Node->Value = Value;
    Node->Next = nullptr;
    return Node;
}

s32 UESList::Count() const
{
    s32 Count = 0;
    for (const UEListNode* Node = Head; Node; Node = Node->Next)
        Count++;
    return Count;
}

void UESList::Append(UObject* Value)
{
    // Link points at the pointer to change, Head at first and then each node's Next, so an empty
    // list needs no case of its own. No tail is kept, so an append walks the whole list.
    UEListNode** Link = &Head;
    while (*Link)
        Link = &(*Link)->Next;
    *Link = MakeNode(Value);
}

void UESList::InsertBefore(UObject* Value, UObject* Before)
{
    UEListNode** Link = &Head;
    // Inserting X before B in the list A, B stops Link at A's Next, and X goes between them. A
    // search that runs off the end returns before a node is made. An empty list skips the search,
    // and Value becomes the head whatever Before is.
    if (Head)
    {
        while (*Link && (*Link)->Value != Before)
            Link = &(*Link)->Next;
        if (!*Link) return;
    }
    UEListNode* Node = MakeNode(Value);
    Node->Next = *Link;
    *Link = Node;
}

void UESList::Remove(UObject* Value)
{
    // Only the first match goes: removing A from the list A, B, A leaves B, A.
    for (UEListNode** Link = &Head; *Link; Link = &(*Link)->Next)
        if ((*Link)->Value == Value)
        {
            UEListNode* Node = *Link;
            *Link = Node->Next;
            UObject::DeleteObject(Node, 3);
            return;
        }
}

UObject* UESList::PopFront()
{
    if (!Head) return nullptr;
    UEListNode* Node = Head;
    // The value is taken and Head moved on before the node is deleted, as the node cannot be read
    // afterwards.
    UObject* Value = Node->Value;
    Head = Node->Next;
    UObject::DeleteObject(Node, 3);
    return Value;
}

void UESList::Empty()
{
    // Tests Head and not the popped value, since a node may hold null and would end the loop
    // early.
    while (Head)
        PopFront();
}

u32 UESList::execCount(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<s32>(Result, Count());
}
IMPLEMENT_INDEX_NATIVE(UESList, Count, 778)

u32 UESList::execEmpty(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    Empty();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UESList, Empty, 777)

u32 UESList::execInsertBefore(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Value = ReadParamOr<UObject*>(Stack, nullptr);
    UObject* Before = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    InsertBefore(Value, Before);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UESList, InsertBefore, 776)

u32 UESList::execRemove(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Value = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    Remove(Value);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UESList, Remove, 775)

u32 UESList::execAppend(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Value = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    Append(Value);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UESList, Append, 774)

u32 UESList::execRemoveFront(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // The popped value is dropped; script gets no result from this call.
    PopFront();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UESList, RemoveFront, 773)

// ---------------------------------------------------------------------------
// Patrol records.

void UEPatrolInfo::DestroyObject()
{
    for (TArray<u32>& Array : PatrolArrays)
        Array.Empty();
    // Only drops the pointer; the object it names is not destroyed here. The base step runs last,
    // once this record's own fields are cleared.
    Reference = nullptr;
    UObject::DestroyObject();
}
