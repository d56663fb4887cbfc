// The profile record as the stick holds it, loaded through the save-data
// manager: a wiped record is damaged, records of builds before the check
// still load by their fields when they are what every build stored (loaded
// and named), and a record of zeros but one byte never does.
#include "platform/psp/tests/support/save_data_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A record of a build before the check: the two bytes at 0x8A zero.
std::string Unchecked(const FUserConfig& C)
{
    u8 Bytes[kUserConfigSize];
    WriteUserConfig(C, Bytes);
    Bytes[kUserConfigCheckOffset] = Bytes[kUserConfigCheckOffset + 1] = 0;
    return std::string(reinterpret_cast<const char*>(Bytes), kUserConfigSize);
}

TEST_F(SaveDataTest, AWipedRecordIsDamagedAndAnUncheckedOneLoadsOnlyAsEveryBuildStoredIt)
{
    // What an earlier build stored: a loaded, named profile, here with
    // everything muted and dark and no slot name.
    FUserConfig Named;
    WriteProfileDefaults(Named);
    Named.bLoaded = Named.bActive = 1;
    std::snprintf(Named.ProfileName, sizeof(Named.ProfileName), "%s", "Older");
    Named.iVoiceVol = Named.iAmbVol = Named.iMusicVol = Named.iSfxVol = Named.iBrightness = 0;
    FUserConfig Unnamed = Named;
    Unnamed.ProfileName[0] = 0;
    FUserConfig NotLoaded = Named;
    NotLoaded.bLoaded = 0;
    FUserConfig NotChosen = Named;
    NotChosen.bActive = 0;
    // What a wipe can leave: zeros but the loaded flag and a letter of the
    // name (scheme, difficulty, volumes and brightness all 0).
    FUserConfig LoadedAndALetter;
    std::memset(&LoadedAndALetter, 0, sizeof(LoadedAndALetter));
    LoadedAndALetter.bLoaded = 1;
    LoadedAndALetter.ProfileName[0] = 'A';
    struct FCase
    {
        std::string What;
        std::string Stored;
        bool Loads;
        // Also through the save-data manager, as the menus load it.
        bool ThroughManager = true;
    };
    std::vector<FCase> Cases = {
        {"152 zero bytes", std::string(kUserConfigSize, '\0'), false},
        {"unchecked, named and loaded", Unchecked(Named), true},
        {"unchecked, without a name", Unchecked(Unnamed), false},
        {"unchecked, not loaded", Unchecked(NotLoaded), false},
        {"unchecked, never chosen", Unchecked(NotChosen), false},
        {"unchecked, zeros but the loaded flag and a letter", Unchecked(LoadedAndALetter), false},
    };
    // All zeros but one byte, whichever and whatever it holds (the two check
    // bytes left zero: a record without the check).
    for (u32 Offset = 0; Offset < kUserConfigSize; Offset++)
        for (const char Value : {'\x01', '\x0C', 'A'})
        {
            if (Offset == kUserConfigCheckOffset || Offset == kUserConfigCheckOffset + 1) continue;
            std::string Stored(kUserConfigSize, '\0');
            Stored[Offset] = Value;
            Cases.push_back({"zeros but byte " + std::to_string(Offset) + " = " + std::to_string(Value),
                             Stored, false, Offset == 0x00 || Offset == 0x08});
        }
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        FUserConfig Direct;
        EXPECT_EQ(ReadUserConfig(reinterpret_cast<const u8*>(Case.Stored.data()), kUserConfigSize, Direct),
                  Case.Loads);
        if (!Case.ThroughManager) continue;
        Files->Put("ms0/HALV00001/0int/DATA.BIN", Case.Stored);
        FUserConfig C;
        WriteProfileDefaults(C);
        std::snprintf(C.ProfileName, sizeof(C.ProfileName), "%s", "Keep");
        ASSERT_EQ(Manager->ListLoad(C), 1);
        EXPECT_EQ(Pump(), Case.Loads ? SAVEDATA_Success : SAVEDATA_Damaged);
        if (Case.Loads)
        {
            EXPECT_STREQ(C.ProfileName, "Older");
            continue;
        }
        // Nothing of the refused record applies: the name and volumes stay.
        EXPECT_STREQ(C.ProfileName, "Keep");
        EXPECT_EQ(C.iMusicVol, 100);
        EXPECT_EQ(C.iBrightness, 50);
    }
}

} // namespace
