/*
 * Keeps one text in a block of sound memory that the object owns alone. A null pText is the empty
 * text, and ulCapacity counts the bytes of the block including the terminator. The block grows
 * when a longer text needs it and is kept for shorter ones; assigning an empty text frees it. The
 * length is not stored but measured on request.
 */
#include "sound/zuna/base/snd_string.h"

#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_text.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr u32 kFormatBufferSize = 513;
} // namespace

SndString::SndString(const char* szText)
{
    // Assign reads pText before setting it, so the members must already be null and 0 here.
    Assign(szText);
}

SndString::SndString(const SndString& Other)
{
    if (Other.pText) Assign(Other.pText);
}

SndString::~SndString()
{
    Free();
}

void SndString::Free()
{
    SND_fn_vFree(pText);
    pText = nullptr;
    ulCapacity = 0;
}

void SndString::Assign(const char* szText, u32 ulCount)
{
    if (ulCount == 0)
    {
        Free();
        return;
    }
    // A text shorter than ulCount is refused and the old one stays.
    if (!szText || strnlen(szText, ulCount) < ulCount) return;
    if (!pText)
    {
        pText = static_cast<char*>(SND_fn_pAlloc(ulCount + 1));
        ulCapacity = ulCount + 1;
    }
    else if (ulCapacity < ulCount + 1)
    {
        char* Grown = static_cast<char*>(SND_fn_pRealloc(pText, ulCount + 1));
        if (!Grown) return;
        pText = Grown;
        ulCapacity = ulCount + 1;
    }
    // The source may be part of this text, hence memmove. Such a source always fits the present
    // block, so it never meets the reallocation above.
    std::memmove(pText, szText, ulCount);
    pText[ulCount] = 0;
}

void SndString::Assign(const char* szText)
{
    // Null leaves the text alone here, while operator= frees it.
    if (szText) Assign(szText, u32(std::strlen(szText)));
}

SndString& SndString::operator=(const char* szText)
{
    if (!szText)
        Free();
    else
        Assign(szText);
    return *this;
}

SndString& SndString::operator=(const SndString& Other)
{
    if (this == &Other) return *this;
    if (Other.pText)
        Assign(Other.pText);
    else
        Free();
    return *this;
}

void SndString::AppendChar(char cCharacter)
{
    const u32 Old = Length();
    if (!pText)
    {
        pText = static_cast<char*>(SND_fn_pAlloc(2));
        ulCapacity = 2;
    }
    else if (ulCapacity < Old + 2)
    {
        // Room for the old text, the new character and the terminator: adding to "ab" needs 4
        // bytes.
        char* Grown = static_cast<char*>(SND_fn_pRealloc(pText, Old + 2));
        if (!Grown) return;
        pText = Grown;
        ulCapacity = Old + 2;
    }
    pText[Old] = cCharacter;
    pText[Old + 1] = 0;
}

u32 SndString::Length() const
{
    return pText ? u32(std::strlen(pText)) : 0;
}

const char* SndString::CStr() const
{
    // The pointer holds only until the next change, which may move or free the block.
    return pText ? pText : "";
}

s32 SndString::Compare(const char* szText) const
{
    // An empty text and a null one are alike on either side.
    const bool Empty = !pText || !pText[0];
    if (Empty && (!szText || !szText[0])) return 0;
    if (Empty) return -1;
    if (!szText) return 1;
    return SND_fn_lStriCmp(pText, szText);
}

u32 SndString::Format(const char* szFormat, ...)
{
    va_list Arguments;
    va_start(Arguments, szFormat);
    const u32 Status = FormatV(szFormat, Arguments);
    va_end(Arguments);
    return Status;
}

u32 SndString::FormatV(const char* szFormat, va_list Arguments)
{
    if (!szFormat) return SND_E_ulInvalidArgument;
    if (!pText)
    {
        pText = static_cast<char*>(SND_fn_pAlloc(kFormatBufferSize));
        ulCapacity = kFormatBufferSize;
    }
    else if (ulCapacity < kFormatBufferSize)
    {
        char* Grown = static_cast<char*>(SND_fn_pRealloc(pText, kFormatBufferSize));
        if (!Grown) return 0;
        pText = Grown;
        ulCapacity = kFormatBufferSize;
    }
    // Longer output is cut at 512 characters and still returns 0. Neither the format nor a string
    // argument may point into this text, which is overwritten while they are read.
    std::vsnprintf(pText, kFormatBufferSize, szFormat, Arguments);
    pText[kFormatBufferSize - 1] = 0;
    return 0;
}
