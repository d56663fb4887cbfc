// Builds sound bank files (".SB5"): the 28-byte header {version, event
// count, resource count, sub-block count, data size, two words}, the 72-byte
// events, the 84-byte resource records, the data block, the 8-byte sub-block
// entries {memory kind, size} and the sub-blocks' contents, in that order
// without gaps. All little-endian.
#pragma once

#include "core/base/core_types.h"

#include <vector>

constexpr u32 kBankVersion = 0x00180007;
constexpr u32 kBankHeaderBytes = 28;
constexpr u32 kBankEventBytes = 72;
constexpr u32 kBankRecordBytes = 84;

struct BankSubBlockSpec
{
    s32 lKind = 1;
    std::vector<u8> Bytes;
};

struct BankSpec
{
    u32 ulVersion = kBankVersion;
    std::vector<std::vector<u8>> Events;  // each written as 72 bytes (zero-padded or cut)
    std::vector<std::vector<u8>> Records; // each written as 84 bytes
    std::vector<u8> Data;
    std::vector<BankSubBlockSpec> SubBlocks;
    u32 a2_ulAllocation[2] = {0, 0};
};

std::vector<u8> BuildBankFile(const BankSpec& Spec);

// A 72-byte event {id, type, target} with its other words zero.
std::vector<u8> BankEvent(u32 ulId, s32 lType, u32 ulTarget);
// An 84-byte silence record of the id and duration (seconds).
std::vector<u8> BankSilenceRecord(u32 ulId, float fDuration);
