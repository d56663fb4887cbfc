// Fuzz target: a player profile as the memory stick hands it back ("DATA.BIN"
// or the communication structure's copy): only a record whose every field is
// in range is taken (the target is left alone otherwise); its texts are used
// as C texts, and it is written back to the same bytes apart from text tails
// past a terminator.
#include "platform/psp/base/user_config.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FUserConfig Config;
    std::memset(&Config, 0x5A, sizeof(Config));
    if (!ReadUserConfig(Data, u32(Size), Config))
    {
        // A refused record leaves the target as it was.
        for (size_t i = 0; i < sizeof(Config); i++)
            if (reinterpret_cast<const u8*>(&Config)[i] != 0x5A) __builtin_trap();
        return 0;
    }
    if (Size != kUserConfigSize || !UserConfigInRange(Config)) __builtin_trap();
    if (Config.Difficulty < 0 || Config.Difficulty > 2 || Config.iSfxVol < 0 || Config.iSfxVol > 100)
        __builtin_trap();
    if (std::strlen(Config.ProfileName) >= sizeof(Config.ProfileName) ||
        std::strlen(Config.UserID) >= sizeof(Config.UserID) ||
        std::strlen(Config.CurrentMap) >= sizeof(Config.CurrentMap))
        __builtin_trap();
    u8 Bytes[kUserConfigSize];
    WriteUserConfig(Config, Bytes);
    // The words come back unchanged.
    for (u32 Offset :
         {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu, 0x20u, 0x24u, 0x28u, 0x8Cu, 0x90u, 0x94u})
        if (std::memcmp(Bytes + Offset, Data + Offset, 4) != 0) __builtin_trap();
    // What is written carries its check and reads back.
    FUserConfig Again;
    if (!ReadUserConfig(Bytes, kUserConfigSize, Again)) __builtin_trap();
    return 0;
}
