/*
 * Answers for a sound name whether its file is localised, common or absent. The functions share
 * one global table and two flags: creation opens the table, a load fills its buckets in order from
 * a memory block, and a look-up scans only while both flags are set. A look-up searches just the
 * bucket its hash selects, so the block's entries must already be grouped by that same hash; the
 * load copies them as grouped.
 */
#include "sound/zuna/files/snd_toc.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_text.h"

#include <cstdio>
#include <cstring>

SND_tdstSndTocBucket SndToc[SND_C_ulSndTocBuckets];
s32 SndTocCreated = 0;
// Set only after a load has read every bucket, so after an early stop look-ups still answer not
// loaded.
s32 SndTocLoaded = 0;

namespace
{
constexpr u32 kEntrySize = sizeof(SND_tdstSndTocEntry);

// A permutation of 0..255 walked by the name's characters.
constexpr u8 GPermutation[256] = {
    0,   61,  166, 19,  71,  94,  66,  252, 84,  238, 45,  219, 9,   3,   161, 127, 73,  205, 25,  118,
    167, 248, 171, 202, 144, 12,  225, 20,  79,  251, 22,  6,   8,   147, 134, 169, 186, 102, 100, 10,
    230, 57,  220, 141, 245, 160, 98,  241, 62,  133, 60,  227, 99,  109, 191, 92,  101, 55,  24,  153,
    177, 115, 210, 13,  173, 68,  193, 216, 46,  195, 114, 107, 39,  135, 123, 129, 28,  214, 226, 145,
    132, 30,  91,  187, 2,   37,  29,  229, 32,  85,  165, 174, 130, 93,  206, 113, 7,   59,  217, 106,
    194, 97,  244, 188, 126, 203, 104, 192, 121, 181, 53,  90,  34,  200, 1,   152, 209, 157, 136, 49,
    143, 35,  122, 207, 117, 235, 213, 253, 255, 5,   86,  232, 211, 75,  15,  254, 40,  164, 21,  76,
    111, 116, 240, 231, 204, 112, 182, 16,  70,  125, 81,  131, 78,  17,  146, 103, 148, 87,  58,  233,
    67,  224, 222, 221, 33,  184, 69,  168, 26,  89,  239, 249, 159, 110, 51,  11,  52,  175, 41,  156,
    74,  142, 137, 96,  201, 50,  197, 208, 247, 48,  236, 185, 72,  176, 243, 189, 140, 23,  199, 128,
    31,  212, 138, 158, 234, 47,  162, 18,  154, 163, 190, 150, 223, 172, 64,  228, 44,  80,  54,  77,
    95,  250, 82,  149, 63,  242, 83,  215, 88,  183, 65,  179, 178, 151, 42,  218, 120, 105, 108, 170,
    27,  38,  119, 56,  139, 4,   198, 155, 124, 237, 246, 196, 43,  36,  14,  180,
};

// Builds the word byte by byte, so neither the alignment of the block nor the host's byte order
// matters: 3, 1, 0, 0 gives 259.
u32 ReadWord(const u8* pBytes)
{
    return u32(pBytes[0]) | u32(pBytes[1]) << 8 | u32(pBytes[2]) << 16 | u32(pBytes[3]) << 24;
}

// Names compare with A to Z folded, at most the entry's 40 characters (a
// name from the file need not be terminated).
bool SameName(const SND_tdstSndTocEntry& Entry, const char* szName)
{
    for (u32 i = 0; i < SND_C_ulSndTocNameSize; ++i)
    {
        char a = Entry.szName[i], b = szName[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
        if (!a) return true;
    }
    return szName[SND_C_ulSndTocNameSize] == '\0';
}
} // namespace

s32 SndToc_Hash(const char* szName)
{
    if (!szName) return -1;
    // The name is taken at most 37 characters deep: enough to tell one too long.
    char Copy[SND_C_ulSndTocMaxNameLength + 2] = {};
    std::strncpy(Copy, szName, SND_C_ulSndTocMaxNameLength + 1);
    SND_fn_szToLower(Copy);
    const u32 Length = u32(std::strlen(Copy));
    // This runs before the length check, so an overlong name with a bad character in the copied
    // part is reported, while one merely too long is refused in silence.
    for (u32 i = 0; i < Length; ++i)
        if (static_cast<signed char>(Copy[i]) < 0)
        {
            char Text[128];
            std::snprintf(Text, sizeof(Text), "Filename %s contains an invalid character for SNDTOC.", Copy);
            SND_fn_vReportError(12, Text, 3);
            return -1;
        }
    if (Length > SND_C_ulSndTocMaxNameLength) return -1;
    u8 a = u8(Copy[0]);
    // The walk that yields the bucket starts one above the first character. For "ab", b starts at
    // 98, 98 ^ 98 is 0 and GPermutation[0] is 0, so the bucket is 0.
    u8 b = u8(Copy[0] + 1);
    for (u32 i = 1; i < Length; ++i)
    {
        a = GPermutation[a ^ u8(Copy[i])];
        b = GPermutation[b ^ u8(Copy[i])];
    }
    return b;
}

s32 SndToc_Create()
{
    if (!SndTocCreated)
    {
        // Drops the pointers without freeing them, so it may run only while the flag is clear; a
        // repeated call keeps a loaded table.
        for (SND_tdstSndTocBucket& Bucket : SndToc)
            Bucket = {0, nullptr};
        SndTocCreated = 1;
        SndTocLoaded = 0;
    }
    return 1;
}

void SndToc_Free()
{
    for (SND_tdstSndTocBucket& Bucket : SndToc)
    {
        Bucket.lCount = 0;
        SND_fn_vFree(Bucket.pEntries);
        Bucket.pEntries = nullptr;
    }
    SndTocLoaded = 0;
}

void SndToc_Destroy()
{
    SndToc_Free();
    SndTocCreated = 0;
}

void SndToc_Load(const void* pBlock, u32 ulBlockSize)
{
    if (!SndTocCreated || !pBlock) return;
    // A second load replaces the table rather than leaking the first.
    SndToc_Free();
    const u8* pAt = static_cast<const u8*>(pBlock);
    u32 ulLeft = ulBlockSize;
    for (SND_tdstSndTocBucket& Bucket : SndToc)
    {
        // The count comes from the file: it must fit the rest of the block (the
        // byte count is computed wide so that it cannot wrap).
        const u32 ulCount = ulLeft >= 4 ? ReadWord(pAt) : 0;
        // Testing ulLeft first keeps ulLeft - 4 from wrapping. A count of 97612894 needs
        // 4294967336 bytes, which 32 bits would hold as 40; here it is refused.
        if (ulLeft < 4 || s32(ulCount) < 0 || u64(ulCount) * kEntrySize > ulLeft - 4)
        {
            SND_fn_vReportError(13, "SndToc: a bucket runs past the end of the name table.", 3);
            SndToc_Free();
            return;
        }
        pAt += 4;
        ulLeft -= 4;
        if (ulCount)
        {
            Bucket.pEntries = static_cast<SND_tdstSndTocEntry*>(SND_fn_pAlloc(ulCount * kEntrySize));
            // Buckets already read stay allocated, but SndTocLoaded is still 0, so look-ups ignore
            // them until the next load or free releases them.
            if (!Bucket.pEntries) return;
            std::memcpy(Bucket.pEntries, pAt, ulCount * kEntrySize);
            Bucket.lCount = s32(ulCount);
            pAt += ulCount * kEntrySize;
            ulLeft -= ulCount * kEntrySize;
        }
    }
    SndTocLoaded = 1;
}

s32 SndToc_Lookup(const char* szName)
{
    if (!SndTocCreated || !SndTocLoaded) return SND_C_lSndTocNotLoaded;
    const s32 lBucket = SndToc_Hash(szName);
    // A name without a bucket gets the same answer as a table not loaded; absent is answered only
    // after a scan.
    if (lBucket < 0) return SND_C_lSndTocNotLoaded;
    const SND_tdstSndTocBucket& Bucket = SndToc[lBucket];
    for (s32 i = 0; i < Bucket.lCount; ++i)
        if (SameName(Bucket.pEntries[i], szName))
            return Bucket.pEntries[i].ulLocalised ? SND_C_lSndTocLocalised : SND_C_lSndTocCommon;
    return SND_C_lSndTocAbsent;
}
