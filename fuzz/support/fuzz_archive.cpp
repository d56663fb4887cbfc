/*
 * Turns names and object pointers into packed indices over the two lists given at construction,
 * and back again. The position in a list is the stored value, so a writer and a reader agree only
 * when built with the same lists in the same order.
 */
#include "fuzz/support/fuzz_archive.h"

#include <cstring>

FFuzzReader::FFuzzReader(TArray<u8>& Bytes, std::vector<FName> InNames, std::vector<UObject*> InObjects)
    : FArrayReader(Bytes), Names(std::move(InNames)), Objects(std::move(InObjects))
{
    Loading = 1;
}

FArchive& FFuzzReader::SerializeName(FName& Name)
{
    s32 Index = 0;
    SerializePackedIndex(*this, Index);
    if (Index < 0 || size_t(Index) >= Names.size())
    {
        Error = 1;
        Name = FName(NAME_None);
    }
    else
        Name = Names[size_t(Index)];
    return *this;
}

FArchive& FFuzzReader::SerializeObjectRef(UObject*& Object)
{
    s32 Ref = 0;
    SerializePackedIndex(*this, Ref);
    // References are one-based, so Ref may equal the list's size: with three objects, 3 gives
    // Objects[2] and 4 is out of range.
    if (Ref < 0 || size_t(Ref) > Objects.size())
    {
        Error = 1;
        Object = nullptr;
    }
    else
        Object = Ref ? Objects[size_t(Ref - 1)] : nullptr;
    return *this;
}

FFuzzWriter::FFuzzWriter(TArray<u8>& Bytes, std::vector<FName> InNames, std::vector<UObject*> InObjects)
    : FArrayWriter(Bytes), Names(std::move(InNames)), Objects(std::move(InObjects))
{
    Saving = 1;
}

FArchive& FFuzzWriter::SerializeName(FName& Name)
{
    s32 Index = 0;
    // An unlisted name is written as index 0, and the last of equal entries wins.
    for (size_t i = 0; i < Names.size(); i++)
        if (Names[i] == Name) Index = s32(i);
    return SerializePackedIndex(*this, Index);
}

FArchive& FFuzzWriter::SerializeObjectRef(UObject*& Object)
{
    s32 Ref = 0;
    for (size_t i = 0; i < Objects.size(); i++)
        if (Objects[i] == Object) Ref = s32(i + 1);
    return SerializePackedIndex(*this, Ref);
}

void FuzzBytes(TArray<u8>& Out, const uint8_t* Data, size_t Size)
{
    Out.Empty(s32(Size));
    if (Size)
    {
        Out.Add(s32(Size));
        std::memcpy(Out.GetData(), Data, Size);
    }
}
