// The sound name table (SndToc): every sound file name of the project in 256
// hash buckets, each entry telling whether the file exists once per language.
// It ships in the project descriptor and decides where the file layer looks
// for a file (snd_file.h). A look-up hashes the name (a byte permutation
// walk, at most 36 characters) and scans one bucket comparing names without
// regard to the case of A to Z.
#pragma once

#include "core/base/core_types.h"

constexpr u32 SND_C_ulSndTocBuckets = 256;
constexpr u32 SND_C_ulSndTocNameSize = 40;
constexpr u32 SND_C_ulSndTocMaxNameLength = 36;

// One entry, the same 44 bytes in the file: a zero-padded name and a flag.
struct SND_tdstSndTocEntry
{
    char szName[SND_C_ulSndTocNameSize];
    u32 ulLocalised; // non-zero: the file exists per language
};
static_assert(sizeof(SND_tdstSndTocEntry) == 44);

struct SND_tdstSndTocBucket
{
    s32 lCount;
    SND_tdstSndTocEntry* pEntries; // null when empty
};

extern SND_tdstSndTocBucket SndToc[SND_C_ulSndTocBuckets];
extern s32 SndTocCreated;
extern s32 SndTocLoaded;

// Look-up answers.
constexpr s32 SND_C_lSndTocNotLoaded = 0;
constexpr s32 SND_C_lSndTocLocalised = 1;
constexpr s32 SND_C_lSndTocCommon = 2;
constexpr s32 SND_C_lSndTocAbsent = 3;

// The bucket of a name, or -1 (null, longer than 36 characters, or a
// character outside 0..127, which is reported).
s32 SndToc_Hash(const char* szName);
// Empties the buckets when not yet created; 1.
s32 SndToc_Create();
void SndToc_Free();
void SndToc_Destroy();
// Reads the table's file form (per bucket a little-endian count, then that
// many entries) from a block of ulBlockSize bytes. A count that does not fit
// the rest of the block ends the load (reported) with nothing kept.
void SndToc_Load(const void* pBlock, u32 ulBlockSize);
s32 SndToc_Lookup(const char* szName);
