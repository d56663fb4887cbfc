/*
 * Converts the user configuration to and from a fixed-size little-endian record, using one field
 * walk that takes a writing or a reading visitor, so both directions share the same offsets.
 */
#include "platform/psp/user_config.h"

#include "core/base/little_endian.h"

#include <cstring>

namespace
{

// Visits the stored record's fields in order: 32-bit words and texts at
// their offsets (the two bytes at 0x8A are always zero).
template <typename Record, typename Visit> void ForEachField(Record& Config, Visit&& Visitor)
{
    // The array order is the stored layout: entry 7, iSfxVol, lands at 7 * 4 = 0x1C, and the
    // eleven words end where the text at 0x2C begins.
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
    // No field covers the gap at 0x8A, so without this it would keep the caller's old bytes.
    std::memset(Bytes, 0, kUserConfigSize);
    // The walk takes non-const pointers to the fields, so a const record is visited through a
    // copy.
    FUserConfig Copy = Config;
    ForEachField(Copy, Writer);
}

bool ReadUserConfig(const u8* Bytes, u32 Count, FUserConfig& Config)
{
    // Another size is refused before Config is touched, so the caller keeps its values.
    if (Count != kUserConfigSize) return false;
    struct
    {
        const u8* In;
        void Word(u32 Offset, s32& Value) { Value = s32(appReadLittleU32(In + Offset)); }
        void Text(u32 Offset, char* Text, u32 Size)
        {
            std::memcpy(Text, In + Offset, Size);
            // A text from the stick must stay inside its field when copied.
            Text[Size - 1] = 0;
        }
    } Reader{Bytes};
    std::memset(&Config, 0, sizeof(Config));
    ForEachField(Config, Reader);
    return true;
}
