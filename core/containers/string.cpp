/*
 * Keeps text either in a heap block from the array allocator or in a fixed-size buffer borrowed
 * from a free list. SF_TryPool asks for a borrowed buffer; SF_PoolBuffer records that one is held
 * and so decides where the storage is given back. When no buffer is free or the text is too long,
 * the heap serves instead. Separate helpers hand out short-lived static buffers and find file
 * extensions.
 */
#include "core/containers/string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

FStringBuffer GStringBufferPool[kStringBufferCount];
FStringBuffer* GStringBufferFreeList = nullptr;

char GStaticStrings[kStaticStringCount][kStaticStringSize];
static u32 GStaticStringIndex = 0;

// The stored size includes the terminator: "abc" gives 4, while null and "" give 0 and need no
// storage.
static s32 TextCount(const char* Text)
{
    return Text && *Text ? s32(std::strlen(Text)) + 1 : 0;
}

FString::FString(const char* Text)
{
    InitText(Text, TextCount(Text));
}

FString::FString(const FString& Other) : TArray<char>()
{
    InitText(*Other, Other.FArray::Num);
}

FString::FString(FString&& Other) noexcept : Flags(Other.Flags)
{
    FArray::Data = Other.FArray::Data;
    FArray::Num = Other.FArray::Num;
    FArray::Max = Other.FArray::Max;
    Other.FArray::Data = nullptr;
    Other.FArray::Num = Other.FArray::Max = 0;
    // With the bit left set, Other's destructor would pass its now null Data to
    // ReturnStringBuffer.
    Other.Flags &= ~SF_PoolBuffer;
}

// Runs before the base destructor, which would otherwise hand a pool buffer to GAllocator->Free.
FString::~FString()
{
    Empty();
}

bool FString::Owns(const char* Text) const
{
    const char* Base = static_cast<const char*>(FArray::Data);
    return Base && Text >= Base && Text < Base + FArray::Max;
}

void FString::ReleasePoolBuffer()
{
    ReturnStringBuffer(static_cast<char*>(FArray::Data));
    FArray::Data = nullptr;
    FArray::Num = FArray::Max = 0;
    Flags &= ~SF_PoolBuffer;
}

void FString::Empty()
{
    if (Flags & SF_PoolBuffer)
    {
        ReleasePoolBuffer();
        return;
    }
    FArray::Num = FArray::Max = 0;
    FArray::Realloc(1);
}

// Expects a string without storage. An empty text needs none.
void FString::InitText(const char* Text, s32 Count)
{
    if (Count == 0) return;
    s32 Capacity;
    char* Buffer = (Flags & SF_TryPool) ? TakeStringBuffer(Count, Capacity) : nullptr;
    if (Buffer)
    {
        FArray::Data = Buffer;
        FArray::Max = Capacity;
        FArray::Num = Count;
        Flags |= SF_PoolBuffer;
    }
    else
    {
        FArray::Max = FArray::Num = Count;
        FArray::Realloc(1);
    }
    std::memcpy(FArray::Data, Text, size_t(Count));
}

// Text may point into this string, so the paths that keep the storage use memmove. Such text never
// exceeds the capacity, so it never reaches the growth path.
void FString::Assign(const char* Text, s32 Count)
{
    if (Flags & SF_PoolBuffer)
    {
        if (Count <= FArray::Max)
        {
            FArray::Num = Count;
            if (Count) std::memmove(FArray::Data, Text, size_t(Count));
            return;
        }
        ReleasePoolBuffer();
    }
    else if (Flags & SF_TryPool)
    {
        s32 Capacity;
        if (char* Buffer = TakeStringBuffer(Count, Capacity))
        {
            // Copied before the old storage goes: Text may lie in it.
            if (Count) std::memcpy(Buffer, Text, size_t(Count));
            FArray::Num = FArray::Max = 0;
            FArray::Realloc(1);
            FArray::Data = Buffer;
            FArray::Max = Capacity;
            FArray::Num = Count;
            Flags |= SF_PoolBuffer;
            return;
        }
    }
    if (FArray::Max >= Count)
        FArray::Num = Count;
    else
    {
        FArray::Max = FArray::Num = Count;
        FArray::Realloc(1);
    }
    if (Count) std::memmove(FArray::Data, Text, size_t(Count));
}

FString& FString::operator=(const char* Text)
{
    if (Text != FArray::Data) Assign(Text, TextCount(Text));
    return *this;
}

FString& FString::operator=(const FString& Other)
{
    if (this != &Other) Assign(*Other, Other.FArray::Num);
    return *this;
}

FString& FString::operator=(FString&& Other) noexcept
{
    if (this == &Other) return *this;
    Empty();
    FArray::Data = Other.FArray::Data;
    FArray::Num = Other.FArray::Num;
    FArray::Max = Other.FArray::Max;
    // Ownership of a pool buffer follows the pointer, while each string keeps its own SF_TryPool.
    Flags = u8((Flags & ~SF_PoolBuffer) | (Other.Flags & SF_PoolBuffer));
    Other.FArray::Data = nullptr;
    Other.FArray::Num = Other.FArray::Max = 0;
    Other.Flags &= ~SF_PoolBuffer;
    return *this;
}

FString& FString::operator+=(const char* Text)
{
    if (!Text || !*Text) return *this;
    if (Owns(Text))
    {
        // The storage may move or go back to the pool before the copy.
        FString Copy(Text);
        return *this += *Copy;
    }
    // Includes the new terminator: "ab" += "cd" gives Appended 3, Length 2 and Total 5, and a heap
    // block too small for that grows to 13.
    s32 Appended = s32(std::strlen(Text)) + 1;
    s32 Length = Len();
    s32 Total = Length + Appended;
    if (Length == 0)
    {
        Assign(Text, Total);
        return *this;
    }
    char* SetAside = nullptr;
    if (Flags & SF_PoolBuffer)
    {
        if (Total <= FArray::Max)
            FArray::Num = Total;
        else
        {
            // The pool buffer stays off the free list until its characters have been copied to the
            // heap block below.
            SetAside = static_cast<char*>(FArray::Data);
            FArray::Data = nullptr;
            FArray::Num = FArray::Max = 0;
            Flags &= ~SF_PoolBuffer;
        }
    }
    else if (Flags & SF_TryPool)
    {
        s32 Capacity;
        if (char* Buffer = TakeStringBuffer(Total, Capacity))
        {
            std::memcpy(Buffer, FArray::Data, size_t(Length) + 1);
            FArray::Num = FArray::Max = 0;
            FArray::Realloc(1);
            FArray::Data = Buffer;
            FArray::Max = Capacity;
            FArray::Num = Total;
            Flags |= SF_PoolBuffer;
        }
    }
    if (!(Flags & SF_PoolBuffer))
    {
        FArray::Num = Total;
        if (FArray::Max < Total)
        {
            FArray::Max = Total + 8;
            FArray::Realloc(1);
        }
    }
    char* Chars = static_cast<char*>(FArray::Data);
    if (SetAside)
    {
        std::memcpy(Chars, SetAside, size_t(Length));
        ReturnStringBuffer(SetAside);
    }
    std::memcpy(Chars + Length, Text, size_t(Appended));
    return *this;
}

FString FString::operator+(const char* Text) const
{
    FString Temp;
    Temp.Flags = SF_TryPool;
    Temp.InitText(**this, FArray::Num);
    Temp += Text;
    // Temp is copied, not moved: the copy does not take over Temp's flags, and Temp's destructor
    // returns any pool buffer it holds.
    return FString(Temp);
}

// At most 4095 characters survive. The returned string keeps SF_TryPool and may still hold a pool
// buffer.
FString FString::Printf(const char* Format, ...)
{
    char Buffer[4096];
    va_list Args;
    va_start(Args, Format);
    // Bounded: longer output is cut rather than written past the buffer.
    if (std::vsnprintf(Buffer, sizeof(Buffer), Format, Args) < 0) Buffer[0] = 0;
    va_end(Args);
    FString Result;
    Result.Flags = SF_TryPool;
    Result.InitText(Buffer, TextCount(Buffer));
    return Result;
}

// Clamps in unsigned arithmetic, so a negative Start counts as past the end and gives an empty
// string. Mid(2, 100) of a six-letter text has From 2 and To 102, cut to 6, and returns four
// characters.
FString FString::Mid(s32 Start, s32 Count) const
{
    u32 Length = u32(Len());
    u32 From = u32(Start) < Length ? u32(Start) : Length;
    u32 To = u32(Start) + u32(Count);
    if (To < From) To = From;
    if (To > Length) To = Length;
    FString Result;
    Result.Flags = SF_TryPool;
    s32 Chars = s32(To - From);
    if (Chars > 0)
    {
        // Chars + 1 bytes stay within the text: at most its terminator is read.
        Result.InitText(**this + From, Chars + 1);
        static_cast<char*>(Result.FArray::Data)[Chars] = 0;
    }
    return Result;
}

// Cuts at the first separator, or at the last with FromEnd: "a.b.c" split at "." from the end has
// Position 3 and gives "a.b" and "c". Without a match both outputs stay untouched.
bool FString::Split(const FString& Separator, FString* Left, FString* Right, bool FromEnd) const
{
    const char* Text = **this;
    s32 Position = -1;
    if (!FromEnd)
    {
        if (const char* Found = std::strstr(Text, *Separator)) Position = s32(Found - Text);
    }
    else
    {
        for (s32 i = Len() - 1; i >= 0; i--)
            if (std::strncmp(Text + i, *Separator, size_t(Separator.Len())) == 0)
            {
                Position = i;
                break;
            }
    }
    if (Position < 0) return false;
    // Both halves are taken before either output is written: an output may be
    // this string or the separator.
    FString Before = Mid(0, Position);
    FString After = Mid(Position + Separator.Len(), Len());
    if (Left) *Left = Before;
    if (Right) *Right = After;
    return true;
}

// Until this runs the free list is null and TakeStringBuffer finds nothing. Running it while a
// string holds a buffer would relist that buffer and let it be handed out twice.
void InitStringBufferPool()
{
    for (s32 i = 0; i < kStringBufferCount; i++)
        GStringBufferPool[i].Next = i + 1 < kStringBufferCount ? &GStringBufferPool[i + 1] : nullptr;
    GStringBufferFreeList = &GStringBufferPool[0];
}

char* TakeStringBuffer(s32 Count, s32& Capacity)
{
    FStringBuffer* Buffer = GStringBufferFreeList;
    if (Count > kStringBufferSize || !Buffer) return nullptr;
    GStringBufferFreeList = Buffer->Next;
    Buffer->Next = nullptr;
    Capacity = kStringBufferSize;
    return Buffer->Data;
}

// Data must be a buffer from TakeStringBuffer, not null. It becomes the head of the list and the
// next one handed out.
void ReturnStringBuffer(char* Data)
{
    // Data is the first member of its record.
    FStringBuffer* Buffer = reinterpret_cast<FStringBuffer*>(Data);
    Buffer->Next = GStringBufferFreeList;
    GStringBufferFreeList = Buffer;
}

s32 CountFreeStringBuffers()
{
    s32 Count = 0;
    for (FStringBuffer* Buffer = GStringBufferFreeList; Buffer; Buffer = Buffer->Next)
        Count++;
    return Count;
}

char* appStaticString()
{
    // The mask wraps the index around the ring, which needs a power-of-two count. A buffer is
    // reused after kStaticStringCount further calls, so its text must be used before then.
    char* Buffer = GStaticStrings[GStaticStringIndex & (kStaticStringCount - 1)];
    GStaticStringIndex++;
    Buffer[0] = 0;
    return Buffer;
}

// The directories go before the dot is sought, so a dot in a directory name does not count:
// "disc0:/System/Engine.u" becomes "/System/Engine.u", "Engine.u", then "u". A name without a dot
// is returned whole. The result points into Path.
const char* appFileExtension(const char* Path)
{
    if (const char* Colon = std::strchr(Path, ':')) Path = Colon + 1;
    if (const char* Slash = std::strrchr(Path, '/')) Path = Slash + 1;
    if (const char* Dot = std::strrchr(Path, '.')) Path = Dot + 1;
    return Path;
}
