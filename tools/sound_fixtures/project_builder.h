// Builds sound project descriptors (".SP5"): the 324-byte header, then the
// data block right after it holding, in this order, the name table block, the
// four settings tables, the 48-byte bank-set records and each set's 44-byte
// bank references. All little-endian; table offsets are relative to the data
// block, as the header gives them.
#pragma once

#include "core/base/core_types.h"

#include <string>
#include <vector>

// Header field offsets.
constexpr u32 kProjectVersionAt = 0x000;
constexpr u32 kProjectNameLengthAt = 0x004;
constexpr u32 kProjectLoadModeAt = 0x008;
constexpr u32 kProjectLocalisedAt = 0x088;
constexpr u32 kProjectDataOffsetAt = 0x0B0;
constexpr u32 kProjectDataSizeAt = 0x0B4;
constexpr u32 kProjectStreamLimitAt = 0x0B8;
constexpr u32 kProjectTablesAt = 0x0BC; // four {offset, count} pairs
constexpr u32 kProjectBankSetsAt = 0x0DC;
constexpr u32 kProjectNameTableSizeAt = 0x0E4;
constexpr u32 kProjectNameTableAt = 0x0E8;
constexpr u32 kProjectAtomicKindAt = 0x0EC;
constexpr u32 kProjectRollOffAt = 0x130;
constexpr u32 kProjectEventTableSwitchAt = 0x140;
constexpr u32 kProjectHeaderBytes = 324;

struct ProjectTable
{
    std::vector<u8> Bytes;
    u32 ulCount = 0;
};

struct ProjectBankSet
{
    std::string Name; // written into 36 bytes (cut, unterminated, past 36)
    std::vector<std::string> Banks;
};

struct ProjectSpec
{
    u32 ulVersion = 0x00180007;
    u32 ulNameLength = 32;
    std::string LoadMode = "MAP ";
    u32 ulLocalised = 0;
    std::string NameTable;     // the name table block
    ProjectTable a4_Tables[4]; // reverb presets, occlusion materials, track values, registered sounds
    std::vector<ProjectBankSet> BankSets;
    s32 a4_lRollOff[4] = {65536, 10 * 65536, 20 * 65536, 50 * 65536};
    u32 ulEventTableSwitch = 0;
    u32 ulAtomicKind = 0;
    // Words written over the header after it is built: {offset, value}.
    std::vector<std::pair<u32, u32>> Patches;
};

std::vector<u8> BuildProjectDescriptor(const ProjectSpec& Spec);

// Little-endian words into and out of a byte vector.
void PutFixtureWord(std::vector<u8>* pBytes, u32 ulOffset, u32 ulValue);
u32 FixtureWord(const std::vector<u8>& Bytes, u32 ulOffset);
