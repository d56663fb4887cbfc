// The profile record as the stick holds it, loaded through the save-data
// manager: a wiped record is damaged, records of builds before the check
// still load by their fields.
#include "platform/psp/tests/support/save_data_fixture.h"

#include <cstring>
#include <string>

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

TEST_F(SaveDataTest, AWipedRecordIsDamagedAndAnUncheckedOneLoadsByItsFields)
{
    // A sparse record of an earlier build: no name yet, never loaded,
    // everything muted and dark, the easy difficulty, no slot name.
    FUserConfig Sparse;
    std::memset(&Sparse, 0, sizeof(Sparse));
    Sparse.ControllerScheme = 12;
    FUserConfig Named;
    WriteProfileDefaults(Named);
    std::snprintf(Named.ProfileName, sizeof(Named.ProfileName), "%s", "Older");
    Named.iMusicVol = 50;
    const struct
    {
        const char* What;
        std::string Stored;
        bool Loads;
    } Cases[] = {
        {"152 zero bytes", std::string(kUserConfigSize, '\0'), false},
        {"unchecked, named", Unchecked(Named), true},
        {"unchecked, sparse", Unchecked(Sparse), true},
    };
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        Files->Put("ms0/HALV00001/0int/DATA.BIN", Case.Stored);
        FUserConfig C;
        WriteProfileDefaults(C);
        std::snprintf(C.ProfileName, sizeof(C.ProfileName), "%s", "Keep");
        ASSERT_EQ(Manager->ListLoad(C), 1);
        EXPECT_EQ(Pump(), Case.Loads ? SAVEDATA_Success : SAVEDATA_Damaged);
        FUserConfig Direct;
        EXPECT_EQ(ReadUserConfig(reinterpret_cast<const u8*>(Case.Stored.data()), kUserConfigSize, Direct),
                  Case.Loads);
        if (Case.Loads) continue;
        // Nothing of the wiped record applies: the name and volumes stay.
        EXPECT_STREQ(C.ProfileName, "Keep");
        EXPECT_EQ(C.iMusicVol, 100);
    }
}

} // namespace
