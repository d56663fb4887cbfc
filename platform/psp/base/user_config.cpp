#include "platform/psp/base/user_config.h"

#include "core/base/little_endian.h"
#include "engine/actor/map_list.h"

#include <cstring>

namespace
{

// The top bit of the stored check word: set in every record this build
// writes, clear (the whole word zero) in records of earlier builds.
constexpr u16 kCheckMark = 0x8000;

// Visits the stored record's fields in order: 32-bit words and texts at
// their offsets (the two bytes at 0x8A hold the stored record's check).
template <typename Record, typename Visit> void ForEachField(Record& Config, Visit&& Visitor)
{
    s32* const Words[] = {&Config.bLoaded,      &Config.bActive,    &Config.ControllerScheme,
                          &Config.Difficulty,   &Config.iVoiceVol,  &Config.iAmbVol,
                          &Config.iMusicVol,    &Config.iSfxVol,    &Config.iBrightness,
                          &Config.MapCompleted, &Config.bQuickSaved};
    for (u32 i = 0; i < 11; i++)
        Visitor.Word(i * 4, *Words[i]);
    Visitor.Text(0x2C, Config.ProfileName, sizeof(Config.ProfileName));
    Visitor.Text(0x36, Config.UserID, sizeof(Config.UserID));
    Visitor.Text(0x4A, Config.CurrentMap, sizeof(Config.CurrentMap));
    Visitor.Word(0x8C, Config.TeamSynergy);
    Visitor.Word(0x90, Config.MaxReplayMap);
    Visitor.Word(0x94, Config.ContinueMap);
}

} // namespace

void WriteUserConfig(const FUserConfig& Config, u8 Bytes[kUserConfigSize])
{
    struct
    {
        u8* Out;
        void Word(u32 Offset, s32 Value) { appWriteLittleU32(Out + Offset, u32(Value)); }
        void Text(u32 Offset, char* Text, u32 Size) { std::memcpy(Out + Offset, Text, Size); }
    } Writer{Bytes};
    std::memset(Bytes, 0, kUserConfigSize);
    FUserConfig Copy = Config;
    ForEachField(Copy, Writer);
    const u16 Check = UserConfigCheck(Bytes);
    Bytes[kUserConfigCheckOffset] = u8(Check);
    Bytes[kUserConfigCheckOffset + 1] = u8(Check >> 8);
}

u16 UserConfigCheck(const u8 Bytes[kUserConfigSize])
{
    // CRC-32 (reflected, polynomial 0xEDB88320) of every byte but the check's.
    u32 Crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < kUserConfigSize; i++)
    {
        if (i == kUserConfigCheckOffset || i == kUserConfigCheckOffset + 1) continue;
        Crc ^= Bytes[i];
        for (s32 Bit = 0; Bit < 8; Bit++)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
    return u16(kCheckMark | (~Crc & 0x7FFF));
}

namespace
{
constexpr s32 kMapIndexBound = 255; // before the campaign table is built

bool Terminated(const char* Text, u32 Size)
{
    return std::memchr(Text, 0, Size) != nullptr;
}

bool Within(s32 Value, s32 Low, s32 High)
{
    return Value >= Low && Value <= High;
}
} // namespace

bool UserConfigInRange(const FUserConfig& C)
{
    const s32 LastMap = GMapListBuilt ? FMapList::GetLastIndex() : kMapIndexBound;
    const s32 Volumes[] = {C.iVoiceVol, C.iAmbVol, C.iMusicVol, C.iSfxVol, C.iBrightness};
    for (const s32 Volume : Volumes)
        if (!Within(Volume, 0, 100)) return false;
    return Within(C.bLoaded, 0, 1) && Within(C.bActive, 0, 1) && Within(C.bQuickSaved, 0, 1) &&
           Within(C.ControllerScheme, 0, 0xFF) && Within(C.Difficulty, 0, 2) && C.MapCompleted >= 0 &&
           C.TeamSynergy >= 0 && Within(C.MaxReplayMap, -1, LastMap) && Within(C.ContinueMap, 0, LastMap) &&
           Terminated(C.ProfileName, sizeof(C.ProfileName)) && Terminated(C.UserID, sizeof(C.UserID)) &&
           Terminated(C.CurrentMap, sizeof(C.CurrentMap)) && C.Padding[0] == 0 && C.Padding[1] == 0;
}

bool ReadUserConfig(const u8* Bytes, u32 Count, FUserConfig& Config)
{
    if (Count != kUserConfigSize) return false;
    FUserConfig Read;
    if (!Bytes) return false;
    struct
    {
        const u8* In;
        void Word(u32 Offset, s32& Value) { Value = s32(appReadLittleU32(In + Offset)); }
        void Text(u32 Offset, char* Text, u32 Size) { std::memcpy(Text, In + Offset, Size); }
    } Reader{Bytes};
    std::memset(&Read, 0, sizeof(Read));
    ForEachField(Read, Reader);
    const u16 Check = u16(Bytes[kUserConfigCheckOffset] | Bytes[kUserConfigCheckOffset + 1] << 8);
    // A checked record must match its check; an older one has the two bytes
    // zero, and anything else there is damage.
    if ((Check & kCheckMark) ? Check != UserConfigCheck(Bytes) : Check != 0) return false;
    if (!UserConfigInRange(Read)) return false;
    // Without the check only the fields tell a record: one of an earlier
    // build is taken when it is what every build stored, a loaded profile
    // (bLoaded 1: the record holds a valid profile) that was chosen (bActive
    // 1: every save is of a chosen profile) with a name (the name entry
    // takes none empty). A wiped record (all zeros), one with a single byte
    // left, or one left with the loaded flag and a letter of its name is
    // none of these.
    if (Check == 0 && (Read.bLoaded != 1 || Read.bActive != 1 || Read.ProfileName[0] == 0)) return false;
    Config = Read;
    return true;
}
