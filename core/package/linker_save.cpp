// The saving linker: names and objects leave as name-map positions and
// object references through its two index tables.
#include "core/package/linker.h"

#include "core/base/trace.h"

s32 ULinkerSave::NameIndexOf(FName* Name)
{
    const u32 Index = Name->GetIndex();
    // Hashed names are no table indices; a package is saved with classic names.
    check(Index < u32(NameIndices.Num()));
    return Index < u32(NameIndices.Num()) ? NameIndices[s32(Index)] : 0;
}

s32 ULinkerSave::ObjectIndexOf(UObject* Object)
{
    if (!Object) return 0;
    check(Object->Index >= 0 && Object->Index < ObjectIndices.Num());
    return Object->Index >= 0 && Object->Index < ObjectIndices.Num() ? ObjectIndices[Object->Index] : 0;
}

FArchive& ULinkerSave::SerializeName(FName& Name)
{
    s32 Index = NameIndexOf(&Name);
    SerializePackedIndex(*this, Index);
    return *this;
}

FArchive& ULinkerSave::SerializeObjectRef(UObject*& Object)
{
    s32 Index = ObjectIndexOf(Object);
    SerializePackedIndex(*this, Index);
    return *this;
}

void ULinkerSave::Seek(s32 Position)
{
    if (Saver) Saver->Seek(Position);
}

void ULinkerSave::Hint(s32 Value)
{
    if (Saver) Saver->Hint(Value);
}

s32 ULinkerSave::Tell()
{
    return Saver ? Saver->Tell() : -1;
}

void ULinkerSave::Serialize(void* Data, s32 Length)
{
    if (Saver) Saver->Serialize(Data, Length);
}

void ULinkerSave::DestroyObject()
{
    delete Saver;
    Saver = nullptr;
    ULinker::DestroyObject();
}
