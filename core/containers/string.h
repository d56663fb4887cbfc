// Engine text: FString, the 8-bit zero-terminated string every subsystem
// passes around, and the text services behind it: the pool of 256-byte
// string buffers and the ring of static text buffers.
//
// Costs: a string holds exactly its characters on the heap unless it may
// borrow (flag SF_TryPool): short-lived strings made by formatting, slicing
// and concatenation then take a fixed pool buffer and cause no heap traffic.
// The pool has 50 buffers; a string that finds none uses the heap. A pool
// buffer must go back through Empty or the destructor, never to the heap.
#pragma once

#include "core/containers/array.h"

// Flag bits of FString::Flags.
enum EStringFlags : u8
{
    SF_TryPool = 0x01,    // storage is first sought in the string-buffer pool
    SF_PoolBuffer = 0x02, // Data is a borrowed pool buffer of 256 bytes
};

// An array of characters counting the terminator: Num is the length + 1, or 0
// for the empty string (never 1).
class FString : protected TArray<char>
{
public:
    u8 Flags = 0;

    FString() = default;
    FString(const char* Text);
    FString(const FString& Other);
    // Takes Other's storage, pool buffer included.
    FString(FString&& Other) noexcept;
    ~FString();

    FString& operator=(const char* Text);
    FString& operator=(const FString& Other);
    // Takes Other's storage; this string keeps its own SF_TryPool choice.
    FString& operator=(FString&& Other) noexcept;
    FString& operator+=(const char* Text);
    FString& operator+=(const FString& Other) { return *this += *Other; }
    FString operator+(const char* Text) const;
    FString operator+(const FString& Other) const { return *this + *Other; }

    // The text; the constant empty text for an empty string, never null.
    const char* operator*() const { return FArray::Num ? static_cast<const char*>(FArray::Data) : ""; }
    s32 Len() const { return FArray::Num ? FArray::Num - 1 : 0; }
    using TArray<char>::Num;
    using TArray<char>::Max;
    using TArray<char>::GetData;

    bool operator==(const char* Text) const { return std::strcmp(**this, Text ? Text : "") == 0; }
    bool operator==(const FString& Other) const { return *this == *Other; }
    bool operator!=(const char* Text) const { return !(*this == Text); }
    bool operator!=(const FString& Other) const { return !(*this == *Other); }

    // Frees the storage (a pool buffer goes back to the pool).
    void Empty();
    // Fills a string that has no storage yet with Count bytes of Text
    // (terminator included), from the pool when SF_TryPool allows.
    void InitText(const char* Text, s32 Count);
    // Replaces the contents with Count bytes of Text, reusing the storage.
    void Assign(const char* Text, s32 Count);

    // Formats into a string that may borrow a pool buffer. Output longer than
    // 4095 characters is cut there.
    static FString Printf(const char* Format, ...) __attribute__((format(printf, 1, 2)));
    // Characters from Start up to Start + Count, both clamped to the text
    // (taken as unsigned, so negative values clamp too).
    FString Mid(s32 Start, s32 Count) const;
    // Splits at the first (or, FromEnd, the last) Separator. When it is not
    // found returns false and leaves Left and Right alone; either may be null.
    bool Split(const FString& Separator, FString* Left, FString* Right, bool FromEnd = false) const;

private:
    bool Owns(const char* Text) const;
    void ReleasePoolBuffer();
};

// The string-buffer pool. Empty (every borrow fails) until
// InitStringBufferPool links its buffers.
constexpr s32 kStringBufferCount = 50;
constexpr s32 kStringBufferSize = 256;
struct FStringBuffer
{
    char Data[kStringBufferSize];
    FStringBuffer* Next; // next free buffer, null ends the list
};
extern FStringBuffer GStringBufferPool[kStringBufferCount];
extern FStringBuffer* GStringBufferFreeList;

void InitStringBufferPool();
// A free buffer's data bytes, with Capacity set to 256, when Count fits and
// one is free; else null.
char* TakeStringBuffer(s32 Count, s32& Capacity);
void ReturnStringBuffer(char* Data);
// Buffers currently free; for diagnostics.
s32 CountFreeStringBuffers();

// The next of 64 rotating 1024-byte text buffers, cleared to the empty text.
// A buffer stays valid until 64 further calls.
constexpr s32 kStaticStringCount = 64;
constexpr s32 kStaticStringSize = 1024;
extern char GStaticStrings[kStaticStringCount][kStaticStringSize];
char* appStaticString();

// The extension of Path (after the first ':', the last '/' and the last '.',
// each when present): "d" for "a:/b/c.d", the file name when there is no dot.
const char* appFileExtension(const char* Path);
// Engine text is 8-bit throughout.
inline bool appIsPureAnsi()
{
    return true;
}
