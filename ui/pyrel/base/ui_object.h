// The root of the UI runtime's scene objects, the reference-counting rules of
// shared objects, 32-bit ids of names, and the small text helpers that move
// between the runtime's UTF-16 texts and 8-bit C strings.
// Costs: NameToId is one table lookup per byte (the table is built on the
// first call and kept); FormatScratch formats into one shared 8192-byte
// buffer without allocating; the conversions are linear in the text length.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_containers.h"

namespace pyrel
{
class UiVisitor;

// Root of every class a scene file can hold. Visiting is double dispatch:
// each concrete class's Accept calls the visitor operation of its own index.
class UiObject : public UiAllocated
{
public:
    virtual ~UiObject() = default;
    virtual void Accept(UiVisitor& Visitor) = 0;
    // Asks for the object to be rebuilt on the next 25 drawn frames.
    virtual void MarkChanged() { Countdown = 25; }

    u8 Header = 255;
    // Redraw countdown; text runs use their copy as a reveal countdown.
    s16 Countdown = 2;
};

// Shared objects (page listeners, resources, fonts) carry a u32 RefCount.
// Holders add a reference when they store a pointer and release it when they
// drop or overwrite it. A release of the last reference (count 1, or 0)
// destroys the object without decrementing first.
template <class T> void UiAddRef(T* Object)
{
    ++Object->RefCount;
}

template <class T> void UiRelease(T* Object)
{
    if (Object->RefCount > 1)
        --Object->RefCount;
    else
        delete Object;
}

// Stores Object in a holder slot: releases what the slot held, then keeps a
// reference to the new object (either may be null). Lookups that answer
// through an out-parameter use it.
template <class T> void UiAssignRef(T*& Slot, T* Object)
{
    if (Object) UiAddRef(Object);
    if (Slot) UiRelease(Slot);
    Slot = Object;
}

// The standard CRC-32 of the name's bytes (case matters); "" gives 0.
u32 NameToId(const char* Name);

constexpr u32 kScratchSize = 8192;
// Formats into the shared scratch buffer (overwritten by every call) and
// returns it; the result is cut to 8191 bytes.
const char* FormatScratch(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// The text after the last "." of Name; "" when there is none.
const char* FileExtension(const UiString& Name);
// One byte per code unit: the unit when it is 255 or less, else 127.
void WideToNarrow(const char16_t* Text, UiString& Out);
// One code unit per byte, then a terminating 0; the storage holds exactly
// that.
void NarrowToWide(const char* Text, UiWideString& Out);
// Code units of line Index of Text; lines end at any unit below 32 and the
// text ends at the 0 unit. A negative or missing line has length 0.
s32 LineLength(const char16_t* Text, s32 Index);
// Code units before the terminating 0.
u32 UiStrLen16(const char16_t* Text);

// A point; packed into one word with x in the low half.
struct UiPoint
{
    s16 X = 0;
    s16 Y = 0;

    u32 Pack() const { return u32(u16(X)) | (u32(u16(Y)) << 16); }
    static UiPoint Unpack(u32 Word) { return {s16(Word & 0xFFFF), s16(Word >> 16)}; }
};

struct UiRect
{
    s16 Left = 0;
    s16 Right = 0;
    s16 Top = 0;
    s16 Bottom = 0;

    // Puts the top left corner at (X, Y), keeping width and height.
    void MoveTo(s16 X, s16 Y);
    void MoveTo(UiPoint Point) { MoveTo(Point.X, Point.Y); }
    // Both edges count as inside.
    bool Contains(UiPoint Point) const
    {
        return Point.X >= Left && Point.X <= Right && Point.Y >= Top && Point.Y <= Bottom;
    }
};
static_assert(sizeof(UiRect) == 8);
} // namespace pyrel
