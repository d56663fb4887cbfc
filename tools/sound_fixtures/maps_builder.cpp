/*
 * Lays out a maps file from a MapsSpec and supplies the standard specs to feed it.
 * BuildMapsBigFile calls MapBlock twice for each map, since the sub-block offsets need the size of
 * all blocks first; MapBlock returns the block and appends the sub-blocks' bytes to a tail shared
 * by the maps. StandardMaps fills a spec with rows from MapEvent, MapSilence and MapSequence,
 * whose index words and data-area offsets must agree with the order in which the tables are
 * filled.
 */
#include "tools/sound_fixtures/maps_builder.h"

#include "tools/sound_fixtures/project_builder.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace
{
// Flags or'ed into a resource index word. The numbering runs on from the first table to the
// second: with two First records, Level1's only Second record is kIndexSecondTable | 2, or
// 0x20000002.
constexpr u32 kIndexSecondTable = 0x20000000u;
constexpr u32 kIndexMapFix = 0x80000000u;
constexpr u32 kIndexLocalised = 0x40000000u;

void Append(std::vector<u8>* pOut, const std::vector<u8>& Bytes)
{
    pOut->insert(pOut->end(), Bytes.begin(), Bytes.end());
}

void AppendWord(std::vector<u8>* pOut, u32 ulValue)
{
    PutFixtureWord(pOut, u32(pOut->size()), ulValue);
}

u32 FloatBits(float f)
{
    u32 ulBits;
    std::memcpy(&ulBits, &f, 4);
    return ulBits;
}

// A map block; the sub-blocks' data goes to Tail, whose file offset is TailAt.
std::vector<u8> MapBlock(const MapSpec& Map, std::vector<u8>* pTail, u32 ulTailAt)
{
    std::vector<u8> Block(kMapHeaderBytes, 0);
    const u32 ulSecondRecords = u32(Map.Second.size()) * kMapRecordBytes;
    PutFixtureWord(&Block, 0, Map.ulKept);
    PutFixtureWord(&Block, kMapEventCountAt, u32(Map.Events.size()));
    PutFixtureWord(&Block, kMapFirstCountAt, u32(Map.First.size()));
    PutFixtureWord(&Block, kMapSecondCountAt, u32(Map.Second.size()));
    PutFixtureWord(&Block, kMapSubMapCountAt, u32(Map.SubMaps.size()));
    // Counted from the start of the second records, which the data area follows: one record gives
    // 84.
    PutFixtureWord(&Block, kMapDataOffsetAt, ulSecondRecords);
    PutFixtureWord(&Block, kMapDataSizeAt, u32(Map.DataArea.size()));
    // Rows are appended as they are, with no padding or cutting, so each must already be 72 or 84
    // bytes long.
    for (const auto& Table : {&Map.Events, &Map.First, &Map.Second})
        for (const std::vector<u8>& Record : *Table)
            Append(&Block, Record);
    Append(&Block, Map.DataArea);
    // The SubMap block: records, then each SubMap's references and sub-blocks.
    std::vector<u8> SubMaps;
    // Offsets in SubMap records count from the start of the SubMap block. In the common Level1 two
    // records take 40 bytes, so the first references lie at 40, those of SubMap 5 at 48 and its
    // sub-block descriptor at 64.
    u32 ulLists = u32(Map.SubMaps.size()) * kSubMapRecordBytes;
    std::vector<u8> Lists;
    for (const SubMapSpec& S : Map.SubMaps)
    {
        const u32 ulReferences = ulLists + u32(Lists.size());
        for (const auto& [ulIndex, ulOffset] : S.References)
        {
            AppendWord(&Lists, ulIndex);
            AppendWord(&Lists, ulOffset);
        }
        const u32 ulSubBlocks = ulLists + u32(Lists.size());
        for (const SubBlockSpec& B : S.SubBlocks)
        {
            const u32 ulSize = u32(B.Bytes.size());
            AppendWord(&Lists, u32(B.lKind));
            AppendWord(&Lists, B.ulAllocSize ? B.ulAllocSize : ulSize);
            AppendWord(&Lists, B.ulReadSize == u32(-1) ? ulSize : B.ulReadSize);
            // Must be taken before the bytes are appended, so that it points at their start.
            AppendWord(&Lists, ulTailAt + u32(pTail->size()));
            Append(pTail, B.Bytes);
        }
        for (u32 ulWord : {u32(S.lId), S.References.empty() ? 0u : ulReferences, u32(S.References.size()),
                           S.SubBlocks.empty() ? 0u : ulSubBlocks, u32(S.SubBlocks.size())})
            AppendWord(&SubMaps, ulWord);
    }
    Append(&Block, SubMaps);
    Append(&Block, Lists);
    return Block;
}
} // namespace

std::vector<u8> BuildMapsBigFile(const MapsSpec& Spec)
{
    const u32 ulTable = kMapsHeaderBytes;
    std::vector<u8> Out;
    AppendWord(&Out, Spec.ulVersion);
    AppendWord(&Out, ulTable);
    AppendWord(&Out, u32(Spec.Maps.size()));
    // The blocks are laid out twice: once to learn their sizes, then with the
    // sub-block data placed after the last block.
    std::vector<std::vector<u8>> Blocks;
    u32 ulBlocksEnd = ulTable + u32(Spec.Maps.size()) * kMapsDescriptorBytes;
    for (const MapSpec& Map : Spec.Maps)
    {
        // A tail offset of 0 will do here: it changes only a word's value, not the block's size.
        std::vector<u8> Ignored;
        ulBlocksEnd += u32(MapBlock(Map, &Ignored, 0).size());
    }
    std::vector<u8> Tail;
    // Tail keeps growing from map to map, so a later map's offsets follow the earlier data. In the
    // common standard file the blocks take 220 and 920 bytes and the tail starts at 12 + 104 + 220
    // + 920 = 1256.
    for (const MapSpec& Map : Spec.Maps)
        Blocks.push_back(MapBlock(Map, &Tail, ulBlocksEnd));
    u32 ulBlockAt = ulTable + u32(Spec.Maps.size()) * kMapsDescriptorBytes;
    for (size_t i = 0; i < Spec.Maps.size(); ++i)
    {
        const MapSpec& Map = Spec.Maps[i];
        AppendWord(&Out, Map.bMapFix ? 1 : 0);
        AppendWord(&Out, u32(Map.lId));
        AppendWord(&Out, ulBlockAt);
        AppendWord(&Out, u32(Blocks[i].size()));
        std::vector<u8> Name(36, 0);
        std::memcpy(Name.data(), Map.Name.data(), std::min<size_t>(Map.Name.size(), 36));
        Append(&Out, Name);
        ulBlockAt += u32(Blocks[i].size());
    }
    for (const std::vector<u8>& Block : Blocks)
        Append(&Out, Block);
    Append(&Out, Tail);
    return Out;
}

std::vector<u8> MapEvent(u32 ulId, s32 lType, u32 ulTarget, const std::vector<u32>& Words)
{
    std::vector<u8> E(kMapEventBytes, 0);
    PutFixtureWord(&E, 0, ulId);
    PutFixtureWord(&E, 4, u32(lType));
    PutFixtureWord(&E, 8, ulTarget);
    // Ten words fill offsets 12 to 51; an eleventh would land on the flags at 52.
    for (size_t i = 0; i < Words.size() && i < 10; ++i)
        PutFixtureWord(&E, u32(12 + 4 * i), Words[i]);
    PutFixtureWord(&E, 52, 0x3); // stoppable, tracked
    return E;
}

std::vector<u8> MapSilence(u32 ulId, float fSeconds)
{
    std::vector<u8> R(kMapRecordBytes, 0);
    PutFixtureWord(&R, 0, ulId);
    PutFixtureWord(&R, 4, 8);
    PutFixtureWord(&R, 28, FloatBits(fSeconds));
    return R;
}

std::vector<u8> MapSequence(u32 ulId, u32 ulTableOffset, u32 ulElementCount)
{
    std::vector<u8> R(kMapRecordBytes, 0);
    PutFixtureWord(&R, 0, ulId);
    PutFixtureWord(&R, 4, 2);
    PutFixtureWord(&R, 12, ulTableOffset);
    PutFixtureWord(&R, 44, ulElementCount);
    PutFixtureWord(&R, 48, FloatBits(2.0f));
    return R;
}

MapsSpec StandardMaps(bool bLocalised, u32 ulLocalPadding)
{
    MapsSpec Spec;
    if (bLocalised)
    {
        // Each map's localised part: one silence, one event on it.
        for (const auto& [Name, lId, bFix] : {std::tuple<const char*, s32, bool>{"Fix", 1, true},
                                              std::tuple<const char*, s32, bool>{"Level1", 2, false}})
        {
            MapSpec Map;
            Map.Name = Name;
            Map.lId = lId;
            Map.bMapFix = bFix;
            // Record 0 of the map's own localised first table: 0xC0000000 for Fix, 0x40000000 for
            // Level1.
            const u32 ulPart = kIndexLocalised | (bFix ? kIndexMapFix : 0);
            Map.Events.push_back(MapEvent(kLocalEvent + u32(lId), 1, ulPart));
            Map.First.push_back(MapSilence(kLocalSilence + u32(lId), 0.5f));
            Map.DataArea.assign(8 + ulLocalPadding, 0);
            Map.SubMaps.push_back({-1, {}, {}});
            if (!bFix)
                Map.SubMaps.push_back({kLevelSubMap, {{u32(-2), 0}}, {{1, 0, std::vector<u8>(8, 0x5A)}}});
            Spec.Maps.push_back(Map);
        }
        return Spec;
    }
    MapSpec Fix;
    Fix.Name = "Fix";
    Fix.lId = 1;
    Fix.bMapFix = true;
    Fix.Events.push_back(MapEvent(kFixEvent, 1, kIndexMapFix));
    Fix.First.push_back(MapSilence(kFixSilence, 1.0f));
    Fix.SubMaps.push_back({-1, {}, {}});
    Spec.Maps.push_back(Fix);

    MapSpec Level;
    Level.Name = "Level1";
    Level.lId = 2;
    Level.First = {MapSilence(kLevelSilenceA, 0.25f), MapSilence(kLevelSilenceB, 60.0f)};
    Level.Second = {MapSequence(kLevelSequence, 0, 2)};
    // Data area: the sequence's two index words, the switch's two items, the
    // list's two event numbers.
    for (u32 ulWord : {0u, 1u, kLevelEventFirst, 0u, 1u, kLevelEventFirst + 1, 0u, 2u, 0u, 1u})
        AppendWord(&Level.DataArea, ulWord);
    // The switch items name events by id but the list by number, so the first two entries must
    // keep their places.
    Level.Events = {
        MapEvent(kLevelEventFirst + 0, 1, 0),
        MapEvent(kLevelEventFirst + 1, 1, kIndexSecondTable | 2),
        MapEvent(kLevelEventFirst + 2, 2, 1),
        MapEvent(kLevelEventFirst + 3, 3, 0, {0, 0}),
        MapEvent(kLevelEventFirst + 4, 4, 1, {0, 0, 0, 0}),
        MapEvent(kLevelEventFirst + 5, 11, 0, {0, 8, 2, 0}),
        MapEvent(kLevelEventFirst + 6, 12, 32, {2}),
    };
    Level.SubMaps.push_back({-1, {{0, 0}}, {}});
    // Allocation size 0 and the default read size both resolve to the 16 bytes given.
    Level.SubMaps.push_back(
        {kLevelSubMap, {{kIndexSecondTable | 2, 0}, {u32(-2), 0}}, {{1, 0, std::vector<u8>(16, 0xA5)}}});
    Spec.Maps.push_back(Level);
    return Spec;
}
