/*
 * Each typed read gathers one value in a local array through ReadValue, reverses the bytes for a
 * big-endian reader and stores them only when Fill got them all. ReadBytes and the little-endian
 * ReadWide hand the caller's buffer straight to Fill, so a short read may leave it partly filled.
 * Fill alone sets ShortRead and nothing here clears it, so a caller can chain reads and check
 * HasShortRead once at the end.
 */
#include "ui/pyrel/files/ui_typed_reader.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the readers store little-endian bytes as read");

namespace pyrel
{
bool TypedReader::Fill(void* Buffer, u32 Count)
{
    // The reads count what the source delivered: a short read is recorded, never taken as data.
    if (Source->Read(Buffer, Count) == s32(Count)) return true;
    ShortRead = true;
    return false;
}

template <class T> TypedReader& TypedReader::ReadValue(T* Out)
{
    u8 Bytes[sizeof(T)];
    if (!Fill(Bytes, sizeof(T))) return *this;
    // Bytes 12 34 56 78 take two exchanges and become 78 56 34 12; a one-byte type runs the loop
    // zero times.
    if (Swap)
        for (u32 I = 0; I < sizeof(T) / 2; ++I)
        {
            const u8 Byte = Bytes[I];
            Bytes[I] = Bytes[sizeof(T) - 1 - I];
            Bytes[sizeof(T) - 1 - I] = Byte;
        }
    std::memcpy(Out, Bytes, sizeof(T));
    return *this;
}

#define PYREL_READ_VALUE(Name, Type)                                                                         \
    TypedReader& TypedReader::Name(Type* Out)                                                                \
    {                                                                                                        \
        return ReadValue(Out);                                                                               \
    }

PYREL_READ_VALUE(ReadI32, s32)
PYREL_READ_VALUE(ReadU32, u32)
PYREL_READ_VALUE(ReadI16, s16)
PYREL_READ_VALUE(ReadU16, u16)
PYREL_READ_VALUE(ReadI8, s8)
PYREL_READ_VALUE(ReadU8, u8)
PYREL_READ_VALUE(ReadF32, float)
PYREL_READ_VALUE(ReadBool, u8)
#undef PYREL_READ_VALUE

void TypedReader::ReadBytes(void* Buffer, u32 Count)
{
    if (Count) Fill(Buffer, Count);
}

void LittleEndianReader::ReadWide(char16_t* Buffer, u32 Count)
{
    if (Count) Fill(Buffer, Count * 2);
}

void BigEndianReader::ReadWide(char16_t* Buffer, u32 Count)
{
    for (u32 I = 0; I < Count; ++I)
    {
        // Unit starts from the old content because a short ReadU16 leaves it alone; the write-back
        // then changes nothing.
        u16 Unit = u16(Buffer[I]);
        ReadU16(&Unit);
        Buffer[I] = char16_t(Unit);
    }
}
} // namespace pyrel
