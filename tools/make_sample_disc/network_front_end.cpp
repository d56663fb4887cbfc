#include "tools/make_sample_disc/network_front_end.h"

#include "platform/host/host_memory.h"
#include "platform/psp/communication_structure.h"

#include <cstring>

// The presses both peers share: start, down to "Load profile", confirm;
// down to "Multiplayer", confirm.
#define HALVORN_TWO_PLAYER_MENU_PRESSES                                                                      \
    "# ms buttons: start 0x8, down 0x40, cross 0x4000\n"                                                     \
    "3000 0x8\n3150 0\n"                                                                                     \
    "3300 0x40\n3450 0\n"                                                                                    \
    "3600 0x4000\n3750 0\n"                                                                                  \
    "4200 0x40\n4350 0\n"                                                                                    \
    "4500 0x4000\n4650 0\n"

const char* SampleDiscHostPadScript()
{
    // "Host" is the multiplayer menu's first row.
    return HALVORN_TWO_PLAYER_MENU_PRESSES "5000 0x4000\n5150 0\n"
                                           "# the lobby, both players in: start\n"
                                           "13000 0x4000\n13150 0\n";
}

const char* SampleDiscJoinPadScript()
{
    // "Join" is the second row; the join page searches by itself and lists
    // the host's game first.
    return HALVORN_TWO_PLAYER_MENU_PRESSES "5000 0x40\n5150 0\n"
                                           "5300 0x4000\n5450 0\n"
                                           "# the game found: join\n"
                                           "10000 0x4000\n10150 0\n";
}

#undef HALVORN_TWO_PLAYER_MENU_PRESSES

std::vector<u8> SampleDiscStartVideoMemory()
{
    // The launcher's own record of a normal start, made in its RAM copy and
    // taken from there (the copy is left as it was).
    CommunicationStructure& Record = *CommunicationStructurePtr;
    const CommunicationStructure Saved = Record;
    const s32 SavedDevice = GLaunchDevice;
    GLaunchDevice = 0;
    InitCommunicationStructure(true);
    SelectNextExecutable(false);
    WriteProfileDefaults(Record.UserConfig);
    std::vector<u8> Video(host::kVideoMemorySize, 0);
    std::memcpy(Video.data() + kCommunicationStructureVramOffset, &Record, sizeof(Record));
    Record = Saved;
    GLaunchDevice = SavedDevice;
    return Video;
}
