/*
 * Sorts the names into per-bucket byte strings, then joins these in bucket order, each behind its
 * count. An empty bucket still writes a count of 0, which keeps the later buckets in their places.
 * Names sharing a bucket keep their input order, and duplicates are kept.
 */
#include "tools/sound_fixtures/snd_toc_block.h"

#include "sound/zuna/files/snd_toc.h"

#include <algorithm>
#include <cstring>

std::string BuildSndTocBlock(const std::vector<std::pair<std::string, bool>>& Names)
{
    std::vector<std::string> Buckets(SND_C_ulSndTocBuckets);
    for (const auto& [Name, Localised] : Names)
    {
        const s32 Bucket = SndToc_Hash(Name.c_str());
        if (Bucket < 0) continue;
        SND_tdstSndTocEntry Entry = {};
        // The entry starts zeroed, which pads short names; a name that fills the field has no
        // terminator.
        std::memcpy(Entry.szName, Name.c_str(), std::min(Name.size(), sizeof(Entry.szName)));
        Entry.ulLocalised = Localised ? 1 : 0;
        char Bytes[sizeof(Entry)];
        std::memcpy(Bytes, Entry.szName, sizeof(Entry.szName));
        for (int i = 0; i < 4; ++i)
            Bytes[40 + i] = char(Entry.ulLocalised >> (8 * i));
        Buckets[Bucket].append(Bytes, sizeof(Bytes));
    }
    std::string Block;
    for (const std::string& Bucket : Buckets)
    {
        const u32 Count = u32(Bucket.size() / sizeof(SND_tdstSndTocEntry));
        for (int i = 0; i < 4; ++i)
            Block.push_back(char(Count >> (8 * i)));
        Block += Bucket;
    }
    return Block;
}
