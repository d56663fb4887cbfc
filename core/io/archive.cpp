#include "core/io/archive.h"

#include "core/base/runtime_helpers.h"

#include <cstring>

u32 GSwapBytes = 0;
u32 GArchiveBulkFlag = 0;

// ---------------------------------------------------------------------------
// Base archive.

void FArchive::SerializeBits(void* Data, s32 Bits)
{
    Serialize(Data, (Bits + 7) / 8);
    if (IsLoading() && (Bits & 7)) static_cast<u8*>(Data)[Bits / 8] &= static_cast<u8>((1 << (Bits & 7)) - 1);
}

void FArchive::SerializeBoundedInt(u32& Value, u32 Bound)
{
    (void)Bound;
    ByteOrderSerialize(*this, &Value, 4);
}

bool FArchive::AtEnd()
{
    s32 Position = Tell();
    return Position != -1 && Position >= TotalSize();
}

bool FArchive::AtReadLimit()
{
    s32 Position = Tell();
    return Position != -1 && ReadLimit != -1 && Position >= ReadLimit;
}

s32 FArchive::RemainingBytes()
{
    s32 Position = Tell();
    if (Position < 0) return -1;
    s32 Size = TotalSize();
    if (Size < 0) return -1;
    return Size > Position ? Size - Position : 0;
}

// ---------------------------------------------------------------------------
// Primitives.

void ByteOrderSerialize(FArchive& Ar, void* Data, s32 Size)
{
    if (!GSwapBytes)
    {
        Ar.Serialize(Data, Size);
        return;
    }
    for (s32 i = Size - 1; i >= 0; i--)
        Ar.Serialize(static_cast<u8*>(Data) + i, 1);
}

FArchive& operator<<(FArchive& Ar, u64& V)
{
    u32 Low = static_cast<u32>(V), High = static_cast<u32>(V >> 32);
    ByteOrderSerialize(Ar, &Low, 4);
    ByteOrderSerialize(Ar, &High, 4);
    V = (static_cast<u64>(High) << 32) | Low;
    return Ar;
}

FArchive& operator<<(FArchive& Ar, s64& V)
{
    u64 Bits = static_cast<u64>(V);
    Ar << Bits;
    V = static_cast<s64>(Bits);
    return Ar;
}

FArchive& SerializePackedIndex(FArchive& Ar, s32& Value)
{
    if (Ar.IsCounting())
    {
        ByteOrderSerialize(Ar, &Value, 4);
        return Ar;
    }

    const bool Saving = !Ar.IsLoading();
    u32 Magnitude = 0;
    if (Saving) Magnitude = Value < 0 ? 0u - static_cast<u32>(Value) : static_cast<u32>(Value);
    u8 Bytes[5] = {};
    s32 Count = 0;
    // Moves byte Count: saving writes the prepared byte, loading reads it.
    // Returns false when the stream ended or failed.
    auto MoveByte = [&](u8 Prepared) -> bool
    {
        if (Saving) Bytes[Count] = Prepared;
        Ar.Serialize(&Bytes[Count], 1);
        Count++;
        return !Ar.Error;
    };

    bool Complete = MoveByte(static_cast<u8>((Saving && Value < 0 ? 0x80 : 0) +
                                             (Magnitude < 64 ? Magnitude : (Magnitude & 0x3F) + 0x40)));
    if (Complete && (Bytes[0] & 0x40))
    {
        Magnitude >>= 6;
        Complete = MoveByte(static_cast<u8>(Magnitude < 128 ? Magnitude : (Magnitude & 0x7F) + 0x80));
        while (Complete && (Bytes[Count - 1] & 0x80) && Count < 4)
        {
            Magnitude >>= 7;
            Complete = MoveByte(static_cast<u8>(Magnitude < 128 ? Magnitude : (Magnitude & 0x7F) + 0x80));
        }
        if (Complete && Count == 4 && (Bytes[3] & 0x80))
        {
            Magnitude >>= 7;
            Complete = MoveByte(static_cast<u8>(Magnitude));
        }
    }
    if (!Complete)
    {
        Value = 0;
        return Ar;
    }

    // Rebuild from the last byte back, in 32 bits; saving rebuilds the value
    // from what it wrote.
    u32 Result = Count == 5 ? Bytes[4] : 0;
    for (s32 i = (Count == 5 ? 3 : Count - 1); i >= 1; i--)
        Result = (Result << 7) + (Bytes[i] & 0x7F);
    Result = (Result << 6) + (Bytes[0] & 0x3F);
    if (Bytes[0] & 0x80) Result = 0u - Result;
    Value = static_cast<s32>(Result);
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FPackedIndex& I)
{
    return SerializePackedIndex(Ar, I.Value);
}

FArchive& operator<<(FArchive& Ar, FString& S)
{
    Ar.ReportArraySize(S.Num(), S.Max());
    if (!Ar.IsLoading())
    {
        // Engine text is 8-bit, so the stored length is never negative.
        s32 Count = S.Num();
        SerializePackedIndex(Ar, Count);
        char* Data = S.GetData();
        for (s32 i = 0; i < S.Num(); i++)
            Ar.Serialize(Data + i, 1);
        return Ar;
    }

    s32 Stored = 0;
    SerializePackedIndex(Ar, Stored);
    S.Empty();
    if (Ar.Error || Stored == 0) return Ar;
    // The characters are gathered as they arrive, the buffer growing by
    // doubling, and only then given to the string in one assignment that
    // sizes its storage to exactly Count bytes. A corrupt length therefore
    // costs no more memory than the data really read: the stream's own end
    // (Error) stops it. Tell and TotalSize cannot bound it, as compressed
    // streams report positions in their compressed file.
    const bool Wide = Stored < 0;
    const s64 Count = Wide ? -static_cast<s64>(Stored) : Stored;
    if (Count > 0x7FFFFFFF)
    {
        Ar.Error = 1;
        return Ar;
    }
    TArray<char> Characters;
    for (s32 i = 0; i < static_cast<s32>(Count) && !Ar.Error; i++)
    {
        if (i == Characters.FArray::Max)
        {
            const s64 Doubled = i < 256 ? 256 : 2 * s64(i);
            Characters.FArray::Max = static_cast<s32>(Doubled < Count ? Doubled : Count);
            Characters.FArray::Realloc(1);
        }
        char Character = 0;
        if (Wide)
        {
            u16 Unit = 0;
            ByteOrderSerialize(Ar, &Unit, 2);
            Character = static_cast<char>(Unit < 256 ? Unit : 127);
        }
        else
            Ar.Serialize(&Character, 1);
        Characters.GetData()[i] = Character;
    }
    if (Ar.Error) return Ar;
    // The stored text ends with its terminator; one that does not is cut
    // short rather than read past.
    Characters.GetData()[static_cast<s32>(Count) - 1] = 0;
    if (Count > 1) S.Assign(Characters.GetData(), static_cast<s32>(Count));
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FGuid& G)
{
    ByteOrderSerialize(Ar, &G.A, 4);
    ByteOrderSerialize(Ar, &G.B, 4);
    ByteOrderSerialize(Ar, &G.C, 4);
    ByteOrderSerialize(Ar, &G.D, 4);
    return Ar;
}

bool ReadNameFileRecord(FArchive& Ar, s32& Remaining, u32& Hash, FNameFileRecord& Record, bool WithFlags)
{
    constexpr s32 kBufferSize = 1024;
    // Flags byte, hash and length must all be there.
    if (Remaining < (WithFlags ? 9 : 8)) return false;
    if (WithFlags)
    {
        Ar.Serialize(&Record.Flags, 1);
        Remaining -= 1;
    }
    Ar.Serialize(&Hash, 4);
    Remaining -= 4;
    s32 Length = 0;
    Ar.Serialize(&Length, 4);
    Remaining -= 4;
    // The text and its terminator go into a fixed buffer: a length that would
    // overflow it, or run past the file, ends the load.
    if (Ar.GetError() || Length < 0 || Length >= kBufferSize || Length + 1 > Remaining) return false;
    char Buffer[kBufferSize];
    Ar.Serialize(Buffer, Length + 1);
    Remaining -= Length + 1;
    Buffer[Length] = 0;
    Record.Text = Buffer;
    return true;
}

// ---------------------------------------------------------------------------
// Memory archives.

FBufferReader::FBufferReader(const void* InBuffer) : Buffer(static_cast<const u8*>(InBuffer))
{
    Loading = 1;
    Transacting = 1;
}

void FBufferReader::Serialize(void* Data, s32 Length)
{
    if (Length <= 0) return;
    std::memcpy(Data, Buffer + Position, static_cast<size_t>(Length));
    Position += Length;
}

FBufferWriter::FBufferWriter(void* InBuffer, s32 InSize) : Size(InSize), Buffer(static_cast<u8*>(InBuffer))
{
    Saving = 1;
}

void FBufferWriter::Serialize(void* Data, s32 Length)
{
    if (Length <= 0) return;
    std::memcpy(Buffer + Position, Data, static_cast<size_t>(Length));
    Position += Length;
}

FArrayReader::FArrayReader(TArray<u8>& InBytes) : Bytes(&InBytes)
{
    Loading = 1;
    Transacting = 1;
}

void FArrayReader::Serialize(void* Data, s32 Length)
{
    // The array's end is known: a read past it fails instead of running on.
    if (Length < 0 || Position < 0 || Length > Bytes->Num() - Position)
    {
        std::memset(Data, 0, Length > 0 ? static_cast<size_t>(Length) : 0);
        Error = 1;
        return;
    }
    if (Length == 0) return;
    std::memcpy(Data, Bytes->GetData() + Position, static_cast<size_t>(Length));
    Position += Length;
}

s32 FArrayReader::TotalSize()
{
    return Bytes->Num();
}

bool FArrayReader::AtEnd()
{
    return Position >= Bytes->Num();
}

FArrayWriter::FArrayWriter(TArray<u8>& InBytes) : Bytes(&InBytes)
{
    Saving = 1;
}

void FArrayWriter::Serialize(void* Data, s32 Length)
{
    if (Length <= 0) return;
    FArray& Raw = *Bytes;
    if (Position + Length > Raw.Num)
    {
        Raw.Num = Position + Length;
        if (Raw.Num > Raw.Max)
        {
            Raw.Max = Raw.Num + 8;
            Raw.Realloc(1);
        }
    }
    std::memcpy(static_cast<u8*>(Raw.Data) + Position, Data, static_cast<size_t>(Length));
    Position += Length;
}

s32 FArrayWriter::TotalSize()
{
    return Bytes->Num();
}

FByteCountArchive::FByteCountArchive(FArchive& InInner) : Inner(&InInner)
{
    Loading = 0;
    Saving = InInner.Saving;
    Persistent = InInner.Persistent;
}

void FByteCountArchive::Serialize(void* Data, s32 Length)
{
    (void)Data;
    Count += Length;
}

FArchive& FByteCountArchive::SerializeName(FName& Name)
{
    s32 Index = Inner->NameIndexOf(&Name);
    ByteOrderSerialize(*this, &Index, 4);
    return *this;
}

FArchive& FByteCountArchive::SerializeObjectRef(UObject*& Object)
{
    s32 Index = Inner->ObjectIndexOf(Object);
    SerializePackedIndex(*this, Index);
    return *this;
}
