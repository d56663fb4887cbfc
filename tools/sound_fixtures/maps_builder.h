// Builds maps big files ("MAPS.SM5" and its localised twin "MAPS.LM5"): the
// 12-byte header, the 52-byte map descriptors right after it, each map's block
// (44-byte map header, 72-byte events, the first table of 84-byte resource
// records, the second block of records and data area, the SubMap block of
// 20-byte SubMap records followed by their 8-byte references and 16-byte
// sub-block descriptors), then the sub-blocks' data. All little-endian.
//
// The standard fixture holds the map fix "Fix" and the map "Level1", each
// with its fixed SubMap -1; Level1 has two silences in its first table and a
// sequence over them in its second (R1 = 2, R2 = 1), events of types 1, 2, 3,
// 4, 11 and 12, and SubMap 5 with one sub-block.
#pragma once

#include "core/base/core_types.h"

#include <string>
#include <vector>

// Field offsets.
constexpr u32 kMapsHeaderBytes = 12;
constexpr u32 kMapsDescriptorBytes = 52;
constexpr u32 kMapHeaderBytes = 44;
constexpr u32 kMapEventBytes = 72;
constexpr u32 kMapRecordBytes = 84;
constexpr u32 kSubMapRecordBytes = 20;
constexpr u32 kDescriptorBlockOffsetAt = 0x08;
constexpr u32 kDescriptorBlockSizeAt = 0x0C;
constexpr u32 kDescriptorNameAt = 0x10;
constexpr u32 kMapEventCountAt = 0x08;
constexpr u32 kMapFirstCountAt = 0x10;
constexpr u32 kMapSecondCountAt = 0x18;
constexpr u32 kMapSubMapCountAt = 0x20;
constexpr u32 kMapDataOffsetAt = 0x24;
constexpr u32 kMapDataSizeAt = 0x28;

struct SubBlockSpec
{
    s32 lKind = 1;
    u32 ulAllocSize = 0; // 0: the data's size
    std::vector<u8> Bytes;
    u32 ulReadSize = u32(-1); // -1: the data's size
};

struct SubMapSpec
{
    s32 lId = -1;
    std::vector<std::pair<u32, u32>> References; // {index word, offset}
    std::vector<SubBlockSpec> SubBlocks;
};

struct MapSpec
{
    std::string Name;
    s32 lId = 0;
    bool bMapFix = false;
    u32 ulKept = 0;
    std::vector<std::vector<u8>> Events;
    std::vector<std::vector<u8>> First;
    std::vector<std::vector<u8>> Second;
    std::vector<u8> DataArea;
    std::vector<SubMapSpec> SubMaps;
};

struct MapsSpec
{
    u32 ulVersion = 0x00180007;
    std::vector<MapSpec> Maps;
};

std::vector<u8> BuildMapsBigFile(const MapsSpec& Spec);

// Records.
std::vector<u8> MapEvent(u32 ulId, s32 lType, u32 ulTarget, const std::vector<u32>& Words = {});
std::vector<u8> MapSilence(u32 ulId, float fSeconds);
// A sequence over ElementCount resource index words at TableOffset of the data area.
std::vector<u8> MapSequence(u32 ulId, u32 ulTableOffset, u32 ulElementCount);

// Ids of the standard fixture.
constexpr u32 kLevelSilenceA = 0x00010000;
constexpr u32 kLevelSilenceB = 0x00010001;
constexpr u32 kLevelSequence = 0x00010002;
constexpr u32 kFixSilence = 0x00020000;
constexpr u32 kLocalSilence = 0x00030000;
constexpr u32 kLevelEventFirst = 0x2000; // events 0x2000..0x2006, types 1, 1, 2, 3, 4, 11, 12
constexpr u32 kFixEvent = 0x3000;
constexpr u32 kLocalEvent = 0x4000;
constexpr s32 kLevelSubMap = 5;

// The standard fixture: the common file, or (bLocalised) the localised twin,
// whose map parts each hold one silence and one event; ulLocalPadding bytes
// are added to the localised data areas (another block size per language).
MapsSpec StandardMaps(bool bLocalised, u32 ulLocalPadding = 0);
