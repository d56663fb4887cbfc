/*
 * Folds ASCII case, compares, copies and appends within a capacity, and parses decimal numbers
 * over zero-terminated texts. Comparison and lowering share one fold, so they agree on which
 * characters are letters. Copy and append share one warning text, and their capacities count the
 * terminator.
 */
#include "sound/zuna/base/snd_text.h"

#include "sound/zuna/base/snd_errors.h"

#include <cstring>

namespace
{
const char* const kCutCopy = "Could not copy entirely source into destination string.";

// The unsigned result makes characters from 0x80 up compare as 128 to 255, even where char is
// signed.
u8 Fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? u8(c - 'A' + 'a') : u8(c);
}
} // namespace

s32 SND_fn_lStriCmp(const char* szA, const char* szB)
{
    // Testing szA alone is enough: if szB ends first, its 0 differs from the current character and
    // stops the loop.
    while (*szA && Fold(*szA) == Fold(*szB))
    {
        ++szA;
        ++szB;
    }
    return s32(Fold(*szA)) - s32(Fold(*szB));
}

char* SND_fn_szToLower(char* szText)
{
    for (char* c = szText; *c; ++c)
        *c = char(Fold(*c));
    return szText;
}

void SND_fn_vCopyString(char* szDestination, const char* szSource, u32 ulCapacity)
{
    if (ulCapacity == 0) return;
    // The text, cut to leave room for the terminator, then zeros to the end.
    const size_t Length = std::strlen(szSource);
    // A source exactly as long as the capacity is cut too: "abcd" into 4 bytes keeps "abc" and one
    // zero.
    const size_t Copied = Length < ulCapacity ? Length : ulCapacity - 1;
    std::memcpy(szDestination, szSource, Copied);
    std::memset(szDestination + Copied, 0, ulCapacity - Copied);
    if (Length >= ulCapacity) SND_fn_vReportError(SND_E_uwWarning, kCutCopy, 1);
}

void SND_fn_vAppendString(char* szDestination, const char* szSource, u32 ulCapacity)
{
    if (ulCapacity == 0) return;
    const size_t Length = std::strlen(szDestination);
    if (Length + 1 >= ulCapacity) return;
    if (Length + std::strlen(szSource) + 1 > ulCapacity) SND_fn_vReportError(SND_E_uwWarning, kCutCopy, 1);
    // strncat adds a terminator after its limit, hence the - 1: "abcde" in 8 bytes takes 2 more
    // characters.
    std::strncat(szDestination, szSource, ulCapacity - Length - 1);
}

s32 SND_fn_lAtoi(const char* szText)
{
    const bool Negative = *szText == '-';
    if (Negative) ++szText;
    // Unsigned arithmetic makes overflow wrap; "-2147483648" passes through 0x80000000 and comes
    // out as the lowest s32.
    u32 Value = 0;
    for (; *szText >= '0' && *szText <= '9'; ++szText)
        Value = Value * 10 + u32(*szText - '0');
    return s32(Negative ? 0u - Value : Value);
}
