// Archives: the one serialisation stream of the engine. Every serialisable
// value is moved by one routine that asks the archive whether it is
// loading or saving; file readers and writers, the package linkers, memory
// images and network messages are all archives. The primitives move data in
// the smallest natural steps (a packed index byte by byte, a string character
// by character), each through one virtual Serialize call, so archives over
// devices buffer underneath. Stored multi-byte values are little-endian.
#pragma once

#include "core/containers/containers.h"
#include "core/base/core_types.h"
#include "core/text/names.h"

class UObject;
class UClass;
class FArchive;

// Record that a loading archive remembers for data read later: the archive
// that will load it (null when detached) and the file position of the data.
// Its owner derives from it with the rest of its state.
struct FLazyArrayRecord
{
    FArchive* SavedArchive = nullptr;
    s32 SavedPosition = 0;
};

class FArchive
{
public:
    FArchive() = default;
    virtual ~FArchive() {} // 0

    virtual void Serialize(void* Data, s32 Length) { (void)Data, (void)Length; } // 1
    // Moves (Bits + 7) / 8 bytes; when loading, the bits above Bits in the last
    // byte are cleared.
    virtual void SerializeBits(void* Data, s32 Bits);              // 2
    virtual void SerializeBoundedInt(u32& Value, u32 Bound);       // 3: 4 bytes, bound unused
    virtual void LoadObjectData(UObject* Object) { (void)Object; } // 4
    virtual void ReportArraySize(s32 Used, s32 Allocated) { (void)Used, (void)Allocated; } // 5
    virtual FArchive& SerializeName(FName& Name)
    {
        (void)Name;
        return *this;
    } // 6
    virtual FArchive& SerializeObjectRef(UObject*& Object)
    {
        (void)Object;
        return *this;
    } // 7
    virtual s32 NameIndexOf(FName* Name)
    {
        (void)Name;
        return 0;
    } // 8
    virtual s32 ObjectIndexOf(UObject* Object)
    {
        (void)Object;
        return 0;
    }                                                                        // 9
    virtual s32 Tell() { return -1; }                                        // 10: -1 unknown
    virtual s32 TotalSize() { return -1; }                                   // 11: -1 unknown
    virtual void Hint(s32 Value) { (void)Value; }                            // 12
    virtual bool AtEnd();                                                    // 13
    virtual bool AtReadLimit();                                              // 14
    virtual void SetReadLimit(s32 Position) { ReadLimit = Position; }        // 15
    virtual void Seek(s32 Position) { (void)Position; }                      // 16
    virtual void AttachLazyArray(FLazyArrayRecord* Record) { (void)Record; } // 17
    virtual void DetachLazyArray(FLazyArrayRecord* Record) { (void)Record; } // 18
    virtual void PrepareRead(s32 Size) { (void)Size; }                       // 19
    virtual void Flush() {}                                                  // 20
    virtual bool Close() { return !Error; }                                  // 21
    virtual bool GetError() { return Error != 0; }                           // 22
    // Whether a load linker that is destroyed in link-list mode deletes this reader.
    virtual bool DeleteWithLinker() { return false; } // 23

    bool IsLoading() const { return Loading != 0; }
    bool IsSaving() const { return Saving != 0; }
    bool IsTransacting() const { return Transacting != 0; }
    bool IsPersistent() const { return Persistent != 0; }
    // Counting and marking archives neither load nor save.
    bool IsCounting() const { return !Loading && !Saving; }
    s32 Ver() const { return Version; }

    // Bytes of the data stream left before its end, or -1 when unknown.
    // Readers check stored lengths against it before allocating. The default
    // is TotalSize - Tell, which only holds where both count bytes of the
    // stream itself: a reader whose Tell or TotalSize are positions in a
    // compressed file must answer -1, and a wrapper must ask what it wraps.
    // Not one of the console's table slots; it follows them.
    virtual s32 RemainingBytes();

    // A reference read from the stream named Found, an object that is not of
    // the class Expected that the field Field holds; the reader has left the
    // field empty. The loading linker reports it with its file and the object
    // being read; other archives stay silent. Not a console table slot.
    virtual void ReportRefusedReference(const char* Field, UObject* Found, UClass* Expected)
    {
        (void)Field, (void)Found, (void)Expected;
    }

    // State words, in the stored order.
    s32 Version = 104;
    s32 NetVersion = 600;
    s32 SecondaryVersion = 35;
    u32 Loading = 0;
    u32 Saving = 0;
    u32 Transacting = 0;
    u32 Persistent = 0;
    u32 Flag7 = 1;
    u32 Flag8 = 1;
    u32 Flag9 = 1;
    u32 Error = 0;
    s32 ReadLimit = -1;
};

// Reverse multi-byte values in ByteOrderSerialize; 0 throughout the system.
extern u32 GSwapBytes;

// Raised by a serialiser around a bulk block (animation key data while link
// lists are recorded) and cleared after it, for the chunked archives to see.
extern u32 GArchiveBulkFlag;

// Moves a 2- or 4-byte value: one Serialize, or byte by byte from the last
// byte down when GSwapBytes is set.
void ByteOrderSerialize(FArchive& Ar, void* Data, s32 Size);

// Scalars. Bytes go through one Serialize; wider values through
// ByteOrderSerialize (64-bit values as their low word, then their high word).
inline FArchive& operator<<(FArchive& Ar, u8& V)
{
    Ar.Serialize(&V, 1);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, s8& V)
{
    Ar.Serialize(&V, 1);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, char& V)
{
    Ar.Serialize(&V, 1);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, u16& V)
{
    ByteOrderSerialize(Ar, &V, 2);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, s16& V)
{
    ByteOrderSerialize(Ar, &V, 2);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, u32& V)
{
    ByteOrderSerialize(Ar, &V, 4);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, s32& V)
{
    ByteOrderSerialize(Ar, &V, 4);
    return Ar;
}
inline FArchive& operator<<(FArchive& Ar, float& V)
{
    ByteOrderSerialize(Ar, &V, 4);
    return Ar;
}
FArchive& operator<<(FArchive& Ar, u64& V);
FArchive& operator<<(FArchive& Ar, s64& V);

// Names go through the archive's SerializeName; object references through
// SerializeObjectRef.
inline FArchive& operator<<(FArchive& Ar, FName& N)
{
    return Ar.SerializeName(N);
}
inline FArchive& operator<<(FArchive& Ar, UObject*& Object)
{
    return Ar.SerializeObjectRef(Object);
}

// A signed 32-bit value stored in 1 to 5 bytes: sign and 6 bits, then 7 bits
// per byte, the fifth byte whole. Counting archives move it as 4 plain bytes.
// A value cut short by the stream's end (the archive's Error) reads as 0.
struct FPackedIndex
{
    s32 Value = 0;
};
FArchive& operator<<(FArchive& Ar, FPackedIndex& I);
// The same on a plain integer.
FArchive& SerializePackedIndex(FArchive& Ar, s32& Value);

// Strings: the count (terminator included, 0 when empty) as a packed index,
// then the characters. A negative count on load means 16-bit characters. A
// string cut short by the stream's end (the archive's Error) loads empty, and
// its storage grows only with the characters really read.
FArchive& operator<<(FArchive& Ar, FString& S);

// A 16-byte identifier of four words.
struct FGuid
{
    u32 A = 0, B = 0, C = 0, D = 0;
    bool operator==(const FGuid& O) const { return A == O.A && B == O.B && C == O.C && D == O.D; }
    bool operator!=(const FGuid& O) const { return !(*this == O); }
};
static_assert(sizeof(FGuid) == 16);
FArchive& operator<<(FArchive& Ar, FGuid& G);

// Reads one name-file record and lowers Remaining by its size. Returns false,
// reading nothing further, when the record does not fit in Remaining or its
// text would not fit the 1024-byte record buffer.
bool ReadNameFileRecord(FArchive& Ar, s32& Remaining, u32& Hash, FNameFileRecord& Record, bool WithFlags);

// Memory archives. None of them owns its memory.

// Reads from a raw buffer of unknown size; the caller reads only what it owns.
class FBufferReader : public FArchive
{
public:
    explicit FBufferReader(const void* InBuffer);
    ~FBufferReader() override {}
    void Serialize(void* Data, s32 Length) override;
    s32 Tell() override { return Position; }

private:
    const u8* Buffer;
    s32 Position = 0;
};

// Writes into a raw buffer of Size bytes; the caller writes no more than that.
class FBufferWriter : public FArchive
{
public:
    FBufferWriter(void* InBuffer, s32 InSize);
    ~FBufferWriter() override {}
    void Serialize(void* Data, s32 Length) override;
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return Size; }

private:
    s32 Size;
    u8* Buffer;
    s32 Position = 0;
};

// Reads from a byte array. A read past the end sets Error and yields zeros.
class FArrayReader : public FArchive
{
public:
    explicit FArrayReader(TArray<u8>& InBytes);
    ~FArrayReader() override {}
    void Serialize(void* Data, s32 Length) override;
    s32 Tell() override { return Position; }
    s32 TotalSize() override;
    bool AtEnd() override;
    void Seek(s32 InPosition) override { Position = InPosition; }

private:
    TArray<u8>* Bytes;
    s32 Position = 0;
};

// Writes into a byte array, growing it (capacity count + 8) as needed.
class FArrayWriter : public FArchive
{
public:
    explicit FArrayWriter(TArray<u8>& InBytes);
    ~FArrayWriter() override {}
    void Serialize(void* Data, s32 Length) override;
    s32 Tell() override { return Position; }
    s32 TotalSize() override;
    void Seek(s32 InPosition) override { Position = InPosition; }

private:
    TArray<u8>* Bytes;
    s32 Position = 0;
};

// Counts the bytes a value would take in Inner: a name counts 4 bytes, an
// object reference its packed index.
class FByteCountArchive : public FArchive
{
public:
    explicit FByteCountArchive(FArchive& InInner);
    ~FByteCountArchive() override {}
    void Serialize(void* Data, s32 Length) override;
    FArchive& SerializeName(FName& Name) override;
    FArchive& SerializeObjectRef(UObject*& Object) override;

    s32 Count = 0;
    FArchive* Inner;
};
