// The player profile: the 152-byte record that lives in the communication
// structure (UserConfigPtr reaches the live one), travels across a relaunch
// and is the whole content of the save file "DATA.BIN". A stored format:
// every offset is fixed, integers are 32-bit little-endian, texts are
// zero-terminated 8-bit characters.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>

constexpr u32 kUserConfigSize = 152;

struct FUserConfig
{
    s32 bLoaded; // 1 while the record holds a valid profile
    s32 bActive; // 1 once a profile is chosen since start-up
    s32 ControllerScheme;
    s32 Difficulty;
    s32 iVoiceVol;
    s32 iAmbVol;
    s32 iMusicVol;
    s32 iSfxVol;
    s32 iBrightness;
    s32 MapCompleted;
    s32 bQuickSaved; // 1 after a quick save of the game state
    char ProfileName[10];
    char UserID[20]; // the save slot name, "0int" to "4int"
    char CurrentMap[64];
    u8 Padding[2];
    s32 TeamSynergy;
    s32 MaxReplayMap;
    s32 ContinueMap;
};
static_assert(sizeof(FUserConfig) == kUserConfigSize);
static_assert(offsetof(FUserConfig, bQuickSaved) == 0x28 && offsetof(FUserConfig, ProfileName) == 0x2C);
static_assert(offsetof(FUserConfig, UserID) == 0x36 && offsetof(FUserConfig, CurrentMap) == 0x4A);
static_assert(offsetof(FUserConfig, TeamSynergy) == 0x8C && offsetof(FUserConfig, ContinueMap) == 0x94);

// The live profile, inside the communication structure.
extern FUserConfig* UserConfigPtr;

// The launcher's profile defaults: all zero, then controller scheme 12,
// difficulty 1, the four volumes 100 and brightness 50.
void WriteProfileDefaults(FUserConfig& Config);
// The record in its stored form (field by field, little-endian) and back.
// Writing puts the record's check into the two spare bytes at 0x8A (see
// below). Reading takes exactly 152 bytes and accepts only a record whose
// check holds, where it has one, and whose every field is in range
// (UserConfigInRange); Config is written only then.
void WriteUserConfig(const FUserConfig& Config, u8 Bytes[kUserConfigSize]);
bool ReadUserConfig(const u8* Bytes, u32 Count, FUserConfig& Config);
// The stored record keeps its size and every offset (the same bytes travel
// in the communication structure), so its check lives in the two bytes at
// 0x8A that records of earlier builds leave zero: a 16-bit little-endian
// word whose top bit marks a checked record and whose other 15 bits are a
// CRC-32 of the record's other 150 bytes. A record without the mark is read
// as before, by its fields alone, and taken only as what every build stored:
// in range, loaded (bLoaded 1) and named (a wiped record, all zeros, or one
// with a single byte left is not); one with the mark and a wrong check is
// damaged (a wiped or overwritten part of the file). In memory the two
// bytes stay zero.
constexpr u32 kUserConfigCheckOffset = 0x8A;
u16 UserConfigCheck(const u8 Bytes[kUserConfigSize]);
// A damaged record is also told by its fields: the three flags 0
// or 1, the control word's flag byte, difficulty 0 to 2, volumes and
// brightness 0 to 100, the counters not negative, the two map indices
// inside the campaign table (-1 allowed for the replay limit), the three
// texts terminated inside their fields and the two spare bytes zero.
bool UserConfigInRange(const FUserConfig& Config);
