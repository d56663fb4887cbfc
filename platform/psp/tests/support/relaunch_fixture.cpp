/*
 * Puts the launcher's globals, display lists and host devices into a known state, then records
 * relaunches and exits through host hooks. SetUp installs hooks that append to Launches and count
 * Exits, and TearDown removes them before the fixture's members go away. RunEntry calls a program
 * entry with a built argument array, so a test can check what the launch recorded.
 */
#include "platform/psp/tests/support/relaunch_fixture.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/render/display_list_manager.h"

#include <cstring>

void RelaunchTest::SetUp()
{
    Files.emplace();
    // The test's own ad hoc registry: a game another test (or another run on
    // this machine) hosts at the same time under the same name is not seen.
    host::SetAdhocRegistry(Files->Path() + "/adhoc");
    host::ResetGe();
    host::ResetDisplay();
    host::ResetUtility();
    qelVolatileRelease();
    // The flag is on only while Init runs and is cleared again below, so a test starts with it at
    // 0.
    GUseLinkList = 1; // frame lists from the volatile arena
    PSPDisplayListManager::m_bDrawingStarted = 0;
    PSPDisplayListManager::Init();
    GUseLinkList = 0;
    GMakeLinkList = 0;
    GUseMemoryImage = 0;
    GQuitRequested = 0;
    GDataSource = DATASOURCE_Host;
    GLaunchDevice = 0;
    GNextUseLinkList = 0;
    GNextUseMemoryImage = 1;
    GRelaunchHooks = {};
    // The relaunch fades the screen as in the program, whose main installs it.
    GRelaunchHooks.FadeScreenToBlack = &FadeScreenToBlack;
    GShowProgressStop = 0;
    std::memset(CommunicationStructurePtr, 0, sizeof(CommunicationStructure));
    std::memset(reinterpret_cast<void*>(host::kVideoMemoryBase), 0, host::kVideoMemorySize);
    // The hook captures this fixture and returns 0 to its caller after recording the path and
    // arguments, in call order.
    host::SetLoadExecHook(
        [this](const std::string& Path, const std::vector<std::string>& Arguments)
        {
            Launches.push_back({Path, Arguments});
            return 0;
        });
    host::SetExitGameHook([this] { ++Exits; });
}

void RelaunchTest::TearDown()
{
    // An open list is finished before the volatile arena that holds it is released below.
    if (PSPDisplayListManager::m_bDrawingStarted) PSPDisplayListManager::Finish();
    host::SetLoadExecHook(nullptr);
    host::SetExitGameHook(nullptr);
    host::ResetUtility();
    GRelaunchHooks = {};
    GQuitRequested = 0;
    GUseMemoryImage = 0;
    qelVolatileRelease();
    // The registry path lies inside the folder of Files, so it is dropped before Files is reset.
    host::SetAdhocRegistry("");
    Files.reset();
}

int RelaunchTest::RunEntry(int (*Entry)(int, char**), const std::vector<const char*>& Args)
{
    // "prog" takes index 0, so two entries in Args give an argument count of 3. The pointers are
    // borrowed and the casts only drop const, so Entry must not write to the strings.
    std::vector<char*> Argv{const_cast<char*>("prog")};
    for (const char* Arg : Args)
        Argv.push_back(const_cast<char*>(Arg));
    return Entry(int(Argv.size()), Argv.data());
}
