#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/psp_kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Sets HALVORN_CLOCK (and the relaunch's start) for one test and puts the
// real clock back after it.
class ClockEnvironment : public ::testing::Test
{
protected:
    void TearDown() override
    {
        host::SetClock(nullptr);
        unsetenv(host::kClockVariable);
        unsetenv(host::kClockStartVariable);
    }
};

// A program alone on a manual clock: its delays and timed waits cost no real
// time and move the clock by what they ask; a relaunch continues the time.
TEST_F(ClockEnvironment, ManualClockOfAProgramAloneAdvancesOnItsWaitsAndContinuesAcrossARelaunch)
{
    setenv(host::kClockVariable, "manual", 1);
    ASSERT_TRUE(host::InstallClockFromEnvironment());
    EXPECT_EQ(host::Clock().NowMicroseconds(), 0u);
    // An hour of delays returns at once.
    for (int I = 0; I < 3600; I++)
        sceKernelDelayThread(1000000);
    EXPECT_EQ(host::Clock().NowMicroseconds(), 3600000000u);
    SceUID S = sceKernelCreateSema("s", 0, 0, 1, nullptr);
    SceUInt Timeout = 50000;
    EXPECT_EQ(sceKernelWaitSema(S, 1, &Timeout), kSceErrorWaitTimeout);
    sceKernelDeleteSema(S);
    EXPECT_EQ(host::Clock().NowMicroseconds(), 3600050000u);

    host::NoteClockForExec();
    ASSERT_NE(std::getenv(host::kClockStartVariable), nullptr);
    EXPECT_STREQ(std::getenv(host::kClockStartVariable), "3600050000");
    host::SetClock(nullptr);
    ASSERT_TRUE(host::InstallClockFromEnvironment());
    EXPECT_EQ(host::Clock().NowMicroseconds(), 3600050000u) << "the relaunched program starts over";
}

// Values the program does not know leave the real clock in force; no value
// is the real clock.
TEST_F(ClockEnvironment, UnknownClocksAreRefusedAndTheRealClockStays)
{
    for (const char* Value : {"Manual", "manual ", "coupled", "coupled:2:/tmp/x",
                              "coupled:0:", "coupled:0/tmp/x", "coupled:1:/nonexistent-folder/time"})
    {
        setenv(host::kClockVariable, Value, 1);
        EXPECT_FALSE(host::InstallClockFromEnvironment()) << Value;
        EXPECT_GT(host::Clock().NowMicroseconds(), 0u) << Value; // the real clock, since the boot
        sceKernelDelayThread(1);
    }
    setenv(host::kClockVariable, "manual", 1);
    setenv(host::kClockStartVariable, "12x", 1);
    EXPECT_FALSE(host::InstallClockFromEnvironment());
    unsetenv(host::kClockVariable);
    EXPECT_TRUE(host::InstallClockFromEnvironment());
}

// A program alone on an idle clock: threads that delay at the same time
// wait together (the clock moves to the nearest end each time), so the clock
// ends at the longest thread's total, not at the sum of all delays.
TEST(IdleClock, DelaysOfManyThreadsOverlapAndTheClockEndsAtTheLongest)
{
    host::IdleClock Clock;
    host::SetClock(&Clock);
    struct Chain
    {
        int Count;
        uint32_t Step;
    } const Chains[] = {{100, 1000}, {10, 7000}, {1, 250000}, {400, 333}};
    std::vector<std::thread> Threads;
    for (const Chain& C : Chains)
        Threads.emplace_back(
            [C]
            {
                for (int I = 0; I < C.Count; I++)
                    sceKernelDelayThread(C.Step);
            });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Clock.NowMicroseconds(), 250000u);
    host::SetClock(nullptr);
}

// While one thread computes, another that polls in a delay loop does not
// move the clock (a manual clock would run on by every poll); a timed wait
// ends when another thread signals at its own clock time, not at its limit.
TEST(IdleClock, AComputingThreadHoldsTheClockAndASignalEndsATimedWait)
{
    host::IdleClock Clock;
    host::SetClock(&Clock);
    std::atomic<bool> Done{false};
    std::atomic<int> Polls{0};
    std::thread Poller(
        [&]
        {
            while (!Done)
            {
                sceKernelDelayThread(1000);
                Polls++;
            }
        });
    // The computation: a loop the compiler must run.
    volatile uint64_t Sum = 0;
    for (uint64_t I = 0; I < 30000000; I++)
        Sum = Sum + I;
    Done = true;
    Poller.join();
    // Only a machine that held this thread off the processor for a long real
    // while lets the clock move on without it, a step at a time.
    EXPECT_LE(Clock.NowMicroseconds(), 20000u) << Polls << " polls";

    const uint64_t Start = Clock.NowMicroseconds();
    SceUID S = sceKernelCreateSema("s", 0, 0, 1, nullptr);
    std::thread Signaller(
        [&]
        {
            sceKernelDelayThread(30000);
            sceKernelSignalSema(S, 1);
        });
    SceUInt Timeout = 100000;
    EXPECT_EQ(sceKernelWaitSema(S, 1, &Timeout), 0);
    Signaller.join();
    sceKernelDeleteSema(S);
    EXPECT_EQ(Clock.NowMicroseconds(), Start + 30000);
    host::SetClock(nullptr);
}

// A follower (the audio output) never drives the clock, but the clock waits
// for its work and stops at the end of each of its waits: while another
// thread waits long, the follower finds the time at each of its block's ends
// and never past one, however long it computes a block.
TEST(IdleClock, TheClockWaitsForAFollowersWorkAndStopsAtItsWaits)
{
    host::IdleClock Clock;
    host::SetClock(&Clock);
    constexpr uint64_t kBlock = 10000;
    constexpr int kBlocks = 10;
    std::vector<uint64_t> Seen;
    std::atomic<bool> Marked{false};
    std::thread Follower(
        [&]
        {
            host::MarkClockFollower();
            Marked = true;
            for (int Block = 1; Block <= kBlocks; Block++)
            {
                // The block's work: a loop the compiler must run.
                volatile uint64_t Sum = 0;
                for (uint64_t I = 0; I < 2000000; I++)
                    Sum = Sum + I;
                const uint64_t Due = uint64_t(Block) * kBlock;
                while (Clock.NowMicroseconds() < Due)
                    host::ThreadDelay(Due - Clock.NowMicroseconds());
                Seen.push_back(Clock.NowMicroseconds());
            }
        });
    while (!Marked)
        std::this_thread::yield();
    sceKernelDelayThread(kBlocks * kBlock + 5000);
    Follower.join();
    ASSERT_EQ(Seen.size(), size_t(kBlocks));
    for (int Block = 0; Block < kBlocks; Block++)
        EXPECT_EQ(Seen[size_t(Block)], uint64_t(Block + 1) * kBlock) << "block " << Block;
    EXPECT_EQ(Clock.NowMicroseconds(), kBlocks * kBlock + 5000);
    host::SetClock(nullptr);
}

// Two coupled clocks in one shared mapping.
class CoupledClocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        void* Memory = mmap(nullptr, sizeof(host::CoupledTime), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(Memory, MAP_FAILED);
        Time = new (Memory) host::CoupledTime{};
        Time->Running[0].store(1);
        Time->Running[1].store(1);
    }
    void TearDown() override { host::UnmapCoupledTime(Time); }

    host::CoupledTime* Time = nullptr;
};

// Each side delays on its own clock in its own process, one side in frames
// twice as long as the other's: whenever a delay returns, the side is at most
// the lead (and its own last step) past the other, however the machine runs
// them. Once a side has stopped, the other runs freely.
TEST_F(CoupledClocks, TwoProcessesStayWithinTheirLeadAndTheLastRunsOnAlone)
{
    constexpr uint64_t kSteps[2] = {50000, 25000};
    constexpr int kDelays[2] = {400, 2000}; // side 0 ends at 20 s, side 1 runs to 50 s
    pid_t Children[2] = {};
    for (int Side = 0; Side < 2; Side++)
    {
        Children[Side] = fork();
        ASSERT_GE(Children[Side], 0);
        if (Children[Side] == 0)
        {
            host::IdleClock Clock(*Time, Side);
            int Failures = 0;
            for (int I = 0; I < kDelays[Side]; I++)
            {
                Clock.Delay(kSteps[Side]);
                const uint64_t Own = Clock.NowMicroseconds(), Other = Time->Now[1 - Side].load();
                if (Time->Running[1 - Side].load() && Own > Other + host::IdleClock::kLead) Failures++;
            }
            Time->Running[Side].store(0);
            _exit(Failures == 0 ? 0 : 1);
        }
    }
    for (int Side = 0; Side < 2; Side++)
    {
        int Status = -1;
        ASSERT_EQ(waitpid(Children[Side], &Status, 0), Children[Side]);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "side " << Side << " ran past its lead";
    }
    EXPECT_EQ(Time->Now[0].load(), 20000000u);
    EXPECT_EQ(Time->Now[1].load(), 50000000u);
}

// A delay past the lead holds its thread until the other side's clock moves
// (here: another thread's delays on the other side), and a stop of the other
// side frees it too; a follower's timed wait ends by the time its own side's
// threads move.
TEST_F(CoupledClocks, AHeldDelayEndsWhenTheOtherSideMovesOrStops)
{
    host::IdleClock Ahead(*Time, 0), Behind(*Time, 1);
    std::atomic<bool> Returned{false};
    std::thread Held(
        [&]
        {
            Ahead.Delay(host::IdleClock::kLead + 100000);
            Returned = true;
        });
    // Nothing moves the other side: the delay stays held (looked at a few
    // times, as held threads wake now and then).
    for (int I = 0; I < 20 && !Returned; I++)
        std::this_thread::yield();
    EXPECT_FALSE(Returned);
    Behind.Delay(100000);
    Held.join();
    EXPECT_TRUE(Returned);
    EXPECT_EQ(Ahead.NowMicroseconds(), host::IdleClock::kLead + 100000);

    Returned = false;
    std::thread Stopped(
        [&]
        {
            Ahead.Delay(host::IdleClock::kLead);
            Returned = true;
        });
    Time->Running[1].store(0);
    Stopped.join();
    EXPECT_TRUE(Returned);

    // A follower on side 0 waits for its own side's time, not the other's.
    host::SetClock(&Ahead);
    std::atomic<bool> Followed{false};
    std::thread Follower(
        [&]
        {
            host::MarkClockFollower();
            SceUID S = sceKernelCreateSema("f", 0, 0, 1, nullptr);
            SceUInt Timeout = 30000;
            EXPECT_EQ(sceKernelWaitSema(S, 1, &Timeout), kSceErrorWaitTimeout);
            sceKernelDeleteSema(S);
            Followed = true;
        });
    const uint64_t Before = Ahead.NowMicroseconds();
    while (!Followed)
        Ahead.Delay(10000);
    Follower.join();
    EXPECT_GE(Ahead.NowMicroseconds(), Before + 30000);
    host::SetClock(nullptr);
}

// A coupled pair's file made for two programs: both sides start at 0 and
// running; a program's side (as the environment names it) moves the time in
// the file.
TEST_F(ClockEnvironment, ACoupledClockFileIsSharedByTheProgramsThatNameIt)
{
    char Folder[] = "/tmp/halvorn-clock-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    const std::string Path = std::string(Folder) + "/time";
    ASSERT_TRUE(host::CreateCoupledTimeFile(Path.c_str()));
    host::CoupledTime* Time = host::MapCoupledTimeFile(Path.c_str());
    ASSERT_NE(Time, nullptr);
    EXPECT_EQ(Time->Running[0].load(), 1u);
    EXPECT_EQ(Time->Running[1].load(), 1u);
    Time->Now[0].store(1000000);
    setenv(host::kClockVariable, ("coupled:1:" + Path).c_str(), 1);
    ASSERT_TRUE(host::InstallClockFromEnvironment());
    sceKernelDelayThread(700000);
    EXPECT_EQ(Time->Now[1].load(), 700000u);
    EXPECT_EQ(host::Clock().NowMicroseconds(), 700000u);
    host::UnmapCoupledTime(Time);
    unlink(Path.c_str());
    rmdir(Folder);
}

// Every end of a program on a coupled clock stops its side first: the other
// program's time waits for it no more, and its own end steps (the display
// thread's last vertical blank, say) do not wait for a peer that is not
// moving (the other side here never moves). The ends through _Exit run no
// exit handlers, so the step is the only thing that stops the side.
TEST_F(ClockEnvironment, EveryEndOfAProgramStopsItsSideOfACoupledClockFirst)
{
    char Folder[] = "/tmp/halvorn-clock-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    const std::string Path = std::string(Folder) + "/time";
    struct FEnd
    {
        const char* Name;
        void (*End)();
        int Status;
    };
    const FEnd Ends[] = {
        {"EndProgramNow", [] { host::EndProgramNow(5); }, 5},
        {"EndProgram", [] { host::EndProgram(6); }, 6},
        {"HaltProgram", [] { host::HaltProgram("halted"); }, host::kHaltStatus},
    };
    for (const FEnd& End : Ends)
    {
        SCOPED_TRACE(End.Name);
        ASSERT_TRUE(host::CreateCoupledTimeFile(Path.c_str()));
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0)
        {
            setenv(host::kClockVariable, ("coupled:0:" + Path).c_str(), 1);
            if (!host::InstallClockFromEnvironment()) _exit(90);
            // Up to the lead: the other side (at 0) holds the clock there.
            host::Clock().Delay(host::IdleClock::kLead);
            host::AtProgramEnd(+[] { host::Clock().Delay(10 * host::IdleClock::kLead); });
            End.End();
        }
        int Status = -1;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == End.Status) << "status " << Status;
        host::CoupledTime* Time = host::MapCoupledTimeFile(Path.c_str());
        ASSERT_NE(Time, nullptr);
        EXPECT_EQ(Time->Running[0].load(), 0u) << "the ended program's side still runs";
        EXPECT_EQ(Time->Now[0].load(), 11 * host::IdleClock::kLead);
        host::UnmapCoupledTime(Time);
    }
    unlink(Path.c_str());
    rmdir(Folder);
}
} // namespace
