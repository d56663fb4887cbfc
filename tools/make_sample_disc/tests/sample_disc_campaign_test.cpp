// The single-player program from an empty memory stick, run whole over the
// sample disc on the host's manual clock with the disc's campaign pad script.

// The entry file is compiled into the programs, not into a library: it is
// compiled in here with its entry renamed.
#define main SampleDiscCampaignEntry
#include "platform/psp/launcher_main.cpp"
#undef main

#include "engine/actor/tests/support/build_matrix.h"
#include "platform/host/psp_ctrl.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "ui/menus/ui_manager.h"
#include "engine/world/level.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/runtime/info.h"
#include "ui/pyrel/ui_symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What one call of the frame hook records; TopPage is 0 while there is no UI manager or no open
// page.
struct FCampaignFrame
{
    u32 TopPage = 0;
    u64 Milliseconds = 0;
};

// The hook is a plain function without a fixture to reach, so SetUp hands it the frame list and
// the clock through these globals.
std::vector<FCampaignFrame>* GCampaignFrames = nullptr;
host::ManualClock* GCampaignClock = nullptr;

// Runs as the host-pipe poll while the program plays. It records the top page and the time, prints
// diagnostics, then moves the manual clock on, so the number of polls drives the pad script's
// progress.
void NoteCampaignFrame()
{
    host::SystemAllocationScope HostScope;
    FCampaignFrame Frame;
    const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    Frame.TopPage = Top ? Top->Id : 0;
    Frame.Milliseconds = host::Clock().NowMicroseconds() / 1000;
    GCampaignFrames->push_back(Frame);
    if (GPadData.Buttons) std::printf("pad %x at %llu mode %d dev %p\n", GPadData.Buttons, (unsigned long long)Frame.Milliseconds, GViewports[0] ? GViewports[0]->InputMode : -1, (void*)GGameEngine->NetworkDevice);
    // The window brackets the pad script's first press, held from 3000 to 3100 ms.
    if (Frame.Milliseconds > 2990 && Frame.Milliseconds < 3100) { SceCtrlData D{}; sceCtrlPeekBufferPositive(&D, 1); std::printf("at %llu lf %x slot %x flagged %d actor %p input %p call %d hold %u buttons %x\n", (unsigned long long)Frame.Milliseconds, GViewports[0]->Actor->ListFlags, GViewports[0]->Actor->TickSlot, GGameEngine->Level->FlaggedTickActors.Num(), (void*)GViewports[0]->Actor, GViewports[0]->Actor ? (void*)GViewports[0]->Actor->InputObject : nullptr, GGameEngine->NetworkDevice->CallNetwork(), GGameEngine->NetworkDevice->InputHold, D.Buttons); }
    // The frame was added above, so a size of 1 means the first call: the level is described once.
    if (GCampaignFrames->size() == 1 && GGameEngine && GGameEngine->Level)
    {
        ALevelInfo* Info = ALevelInfo::CastObject(GGameEngine->Level->LevelInfoActor());
        std::printf("level %s outer %s controller %s info %p flags %x\n", GGameEngine->Level->GetName(),
                    GGameEngine->Level->GetOuter()->GetName(), GViewports[0] && GViewports[0]->Actor ? GViewports[0]->Actor->GetClass()->GetName() : "none", (void*)Info, Info ? Info->LevelFlags : 0);
    }
    // 50000 microseconds is 50 ms a call, so a button the script holds for 100 ms spans two steps.
    GCampaignClock->Advance(50000);
}

class SampleDiscCampaign : public RelaunchTest
{
protected:
    // The base goes first because Files and Clock are used below.
    void SetUp() override
    {
        RelaunchTest::SetUp();
        // Without overwrite_existing the copy would throw on a file the fixture has already put
        // there.
        std::filesystem::copy(SAMPLE_DISC_DIR, Files->Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // This must follow the copy, which may bring a filled memory stick folder; the run has to
        // start from an empty one.
        std::filesystem::remove_all(std::filesystem::path(Files->Path()) / "ms0");
        std::filesystem::create_directories(std::filesystem::path(Files->Path()) / "ms0");
        GNextUseMemoryImage = 0;
        GCampaignFrames = &Frames;
        GCampaignClock = &*Clock;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteCampaignFrame;
    }
    void TearDown() override
    {
        // The hook is taken out before its frame list is cleared, as it uses that pointer
        // unchecked.
        GPollHostPipe = SavedPoll;
        GEdramCommandLine = nullptr;
        GUsingEdram = 0;
        GCampaignFrames = nullptr;
        RelaunchTest::TearDown();
    }
    // Runs Body in a forked process, so the globals the program changes do not reach later tests.
    // Recorded frames stay in the child as well, so Body must make its own checks; only the exit
    // code comes back.
    template <class F> void InChild(F Body)
    {
        // Text still buffered at the fork would be copied into the child and printed twice.
        std::fflush(stdout);
        const pid_t Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0)
        {
            Body();
            std::fflush(stdout);
            // _exit skips the exit handlers and the stdio flush, hence the flush just before. A
            // failed ASSERT only leaves Body, so HasFailure is what turns it into exit code 1.
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int Status = 0;
        waitpid(Pid, &Status, 0);
        // A child killed by a signal has not exited normally, so a crash fails the test too.
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the run's checks failed (above)";
    }
    std::vector<FCampaignFrame> Frames;
    FHostPipePoll SavedPoll = nullptr;
};

// The checks are that the pad script parses and that the entry returns 0; the rest prints a trace
// of pages, launches and stick contents to read.
TEST_F(SampleDiscCampaign, Explore)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            // Each pair is a time in milliseconds and the buttons held from then on, 0 releasing
            // them. Start (0x8) comes at 3000; from 4500 to 7800 Right (0x20) and Cross (0x4000)
            // alternate every 300 ms, and the last release is at 11300.
            const char* Pad = "3000 0x8\n3100 0\n3600 0x4000\n3700 0\n4200 0x4000\n4300 0\n4500 0x20\n4600 0\n4800 0x4000\n4900 0\n5100 0x20\n5200 0\n5400 0x4000\n5500 0\n5700 0x20\n5800 0\n6000 0x4000\n6100 0\n6300 0x20\n6400 0\n6600 0x4000\n6700 0\n6900 0x20\n7000 0\n7200 0x4000\n7300 0\n7500 0x20\n7600 0\n7800 0x4000\n7900 0\n8400 0x4000\n8500 0\n10000 0x4000\n10100 0\n10600 0x4000\n10700 0\n11200 0x4000\n11300 0\n";
            std::vector<host::PadState> Script;
            ASSERT_TRUE(host::ParsePadScript(Pad, std::strlen(Pad), Script));
            host::SetPadScript(Script);
            InitCommunicationStructure(true);
            CommunicationStructure& Record = *CommunicationStructurePtr;
            // 300 frames at 50 ms each make 15000 ms, enough to play the pad script to its end.
            std::snprintf(Record.CommandLine, sizeof(Record.CommandLine), "LvS00A1_Menu.vnt -framelimit 300");
            Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
            // Saving has to come before the memset: afterwards the live record no longer holds the
            // command line.
            SaveCommunicationStructure();
            std::memset(&Record, 0, sizeof(Record));
            InstallEdramCommandLine();
            GTraceHook = [](s32, const char* Text) { std::printf("trace: %s\n", Text); };
            EXPECT_EQ(RelaunchTest::RunEntry(&LauncherMain, {"-uEdram "}), 0);
            // Starting from 1 rather than 0 gets the first frame printed even when no page is
            // open; after that only changes are printed.
            u32 Last = 1;
            for (const FCampaignFrame& F : Frames)
                if (F.TopPage != Last)
                {
                    std::printf("%llu ms: top %08x\n", (unsigned long long)F.Milliseconds, F.TopPage);
                    Last = F.TopPage;
                }
            std::printf("frames %zu launches %zu last ms %llu\n", Frames.size(), Launches.size(), (unsigned long long)Frames.back().Milliseconds);
            for (const auto& L : Launches)
                std::printf("launch %s\n", L.Path.c_str());
            // The stick was emptied in SetUp, so what is listed here was made during the run.
            for (const auto& E : std::filesystem::recursive_directory_iterator(std::filesystem::path(Files->Path()) / "ms0"))
                std::printf("ms0: %s\n", E.path().c_str());
        });
}
} // namespace
