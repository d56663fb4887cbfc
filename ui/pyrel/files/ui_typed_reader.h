// Typed readers: scene and font files are read value by value through a
// small object over a byte source, one read per primitive type, in little-
// or big-endian order. A reader does no buffering: each read asks the source
// for exactly the bytes of one value. A source that delivers fewer bytes than
// asked (end of file, read error) marks the reader short; the value read then
// stays as it was, and the loaders stop on the mark.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_alloc.h"

namespace pyrel
{
// Anything the readers can read from (the file stream over a UI file, an
// in-memory source in tools and tests).
class ByteSource : public UiAllocated
{
public:
    virtual ~ByteSource() = default;
    // Copies up to Count bytes into Buffer; answers the number delivered
    // (0 or less at the end or on an error).
    virtual s32 Read(void* Buffer, u32 Count) = 0;
    // Bytes the source can still deliver; kUnknownSize when it cannot tell.
    virtual u32 BytesLeft() const { return kUnknownSize; }

    static constexpr u32 kUnknownSize = 0xFFFFFFFFu;
};

// The reads of every value type; a concrete reader fixes the byte order and
// how it reads wide text.
class TypedReader : public UiAllocated
{
public:
    virtual ~TypedReader() = default;
    virtual TypedReader& ReadI32(s32* Out);
    virtual TypedReader& ReadU32(u32* Out);
    virtual TypedReader& ReadI16(s16* Out);
    virtual TypedReader& ReadU16(u16* Out);
    virtual TypedReader& ReadI8(s8* Out);
    virtual TypedReader& ReadU8(u8* Out);
    virtual TypedReader& ReadF32(float* Out);
    // One byte; callers compare it with 0 or 1 as their field requires.
    virtual TypedReader& ReadBool(u8* Out);
    // Count raw bytes in one source read; nothing is read when Count is 0.
    virtual void ReadBytes(void* Buffer, u32 Count);
    // Count UTF-16 code units; nothing is read when Count is 0.
    virtual void ReadWide(char16_t* Buffer, u32 Count) = 0;

    // True once any read got fewer bytes than it asked for.
    bool HasShortRead() const { return ShortRead; }

    // Set by the reader's creator; not owned.
    ByteSource* Source = nullptr;

protected:
    explicit TypedReader(bool InSwap) : Swap(InSwap) {}
    // Reads Count bytes into Buffer; false (and the reader marked short) when
    // the source delivered fewer.
    bool Fill(void* Buffer, u32 Count);
    // Reads one value, byte-reversed for a big-endian reader; the destination
    // keeps its value after a short read.
    template <class T> TypedReader& ReadValue(T* Out);

    const bool Swap;
    bool ShortRead = false;
};

// The console's own order: bytes are stored as read.
class LittleEndianReader : public TypedReader
{
public:
    LittleEndianReader() : TypedReader(false) {}
    // All 2 x Count bytes in one source read.
    void ReadWide(char16_t* Buffer, u32 Count) override;
};

// Multi-byte values are byte-reversed after each read.
class BigEndianReader : public TypedReader
{
public:
    BigEndianReader() : TypedReader(true) {}
    // One unit at a time through ReadU16.
    void ReadWide(char16_t* Buffer, u32 Count) override;
};
} // namespace pyrel
