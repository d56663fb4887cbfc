#include "tools/make_sample_disc/network_front_end.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/psp/base/communication_structure.h"

#include <cstring>

// The presses both peers share: start, down to "Load profile", confirm,
// and in the save dialog's list the profile the stick ships; down to
// "Multiplayer", confirm. Each waits well past what the one before it opens
// (the profile load takes its time), so that a slow frame does not lose it.
#define HALVORN_TWO_PLAYER_MENU_PRESSES                                                                      \
    "# ms buttons: start 0x8, down 0x40, cross 0x4000\n"                                                     \
    "3000 0x8\n3150 0\n"                                                                                     \
    "3500 0x40\n3650 0\n"                                                                                    \
    "4000 0x4000\n4150 0\n"                                                                                  \
    "5000 0x4000\n5150 0\n"                                                                                  \
    "6000 0x40\n6150 0\n"                                                                                    \
    "6500 0x4000\n6650 0\n"

const char* SampleDiscHostPadScript()
{
    // "Host" is the multiplayer menu's first row; once the host page's
    // notice has run, confirm hosts with the options as they stand.
    return HALVORN_TWO_PLAYER_MENU_PRESSES "7200 0x4000\n7350 0\n"
                                           "# the notice gone: host\n"
                                           "9300 0x4000\n9450 0\n"
                                           "# the lobby, both players in: start\n"
                                           "18000 0x4000\n18150 0\n";
}

const char* SampleDiscJoinPadScript()
{
    // "Join" is the second row, chosen as the host hosts; the join page
    // searches by itself and lists the host's game first. Confirmed twice: a
    // press that comes while the search still runs is lost, one in the lobby
    // does nothing.
    return HALVORN_TWO_PLAYER_MENU_PRESSES "7200 0x40\n7350 0\n"
                                           "9300 0x4000\n9450 0\n"
                                           "# the game found: join\n"
                                           "13000 0x4000\n13150 0\n"
                                           "14500 0x4000\n14650 0\n";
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
