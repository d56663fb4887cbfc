// Memory archives for record tests: names move as their 4-byte word, object
// references as a packed index (0 for none, else 1 + the object's slot in a
// small table the test fills), as in a package.
#pragma once

#include "core/containers/array.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/tests/support/lazy_array_list.h"

#include <vector>

struct FRecordObjectTable
{
    std::vector<UObject*> Objects;

    void Write(FArchive& Ar, UObject* Object)
    {
        s32 Index = 0;
        for (size_t i = 0; i < Objects.size(); i++)
            if (Objects[i] == Object) Index = s32(i) + 1;
        SerializePackedIndex(Ar, Index);
    }
    UObject* Read(FArchive& Ar)
    {
        s32 Index = 0;
        SerializePackedIndex(Ar, Index);
        return Index > 0 && size_t(Index) <= Objects.size() ? Objects[size_t(Index) - 1] : nullptr;
    }
};

class FRecordWriter : public FArrayWriter
{
public:
    explicit FRecordWriter(TArray<u8>& Bytes, s32 InSecondaryVersion = 35) : FArrayWriter(Bytes)
    {
        SecondaryVersion = InSecondaryVersion;
    }
    FArchive& SerializeName(FName& Name) override
    {
        u32 Word = Name.GetIndex();
        return *this << Word;
    }
    FArchive& SerializeObjectRef(UObject*& Object) override
    {
        Table.Write(*this, Object);
        return *this;
    }
    FRecordObjectTable Table;
};

// Loads like a package (not transacting); attaches lazy arrays to itself and
// records every seek.
class FRecordReader : public FArrayReader
{
public:
    explicit FRecordReader(TArray<u8>& Bytes, s32 InSecondaryVersion = 35) : FArrayReader(Bytes)
    {
        Transacting = 0;
        SecondaryVersion = InSecondaryVersion;
    }
    FArchive& SerializeName(FName& Name) override
    {
        u32 Word = 0;
        *this << Word;
        Name = FName::FromNumber(s32(Word));
        return *this;
    }
    FArchive& SerializeObjectRef(UObject*& Object) override
    {
        Object = Table.Read(*this);
        return *this;
    }
    void AttachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Attach(this, Record, Tell()); }
    void DetachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Detach(Record); }
    void Seek(s32 Position) override
    {
        Seeks.AddItem(Position);
        FArrayReader::Seek(Position);
    }
    FRecordObjectTable Table;
    TArray<s32> Seeks;
    FLazyArrayList LazyArrays;
};

// Stands in for the console's file writer: a persistent archive that drops
// what it is given while GSerializeSuppressed is set.
class FMutedFileWriterDouble : public FRecordWriter
{
public:
    explicit FMutedFileWriterDouble(TArray<u8>& Bytes) : FRecordWriter(Bytes) { Persistent = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        if (GSerializeSuppressed) return;
        FRecordWriter::Serialize(Data, Length);
    }
};

template <class T> TArray<u8> SaveRecord(T& Value, s32 SecondaryVersion = 35)
{
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes, SecondaryVersion);
    Writer << Value;
    return Bytes;
}

// Loads Value from Bytes; returns whether the archive stayed free of errors.
template <class T> bool LoadRecord(TArray<u8>& Bytes, T& Value, s32 SecondaryVersion = 35)
{
    FRecordReader Reader(Bytes, SecondaryVersion);
    Reader << Value;
    return !Reader.Error;
}

inline TArray<u8> MakeBytes(std::initializer_list<u8> List)
{
    TArray<u8> Bytes;
    for (u8 B : List)
        Bytes.AddItem(B);
    return Bytes;
}
