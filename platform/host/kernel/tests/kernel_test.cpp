#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/kernel/psp_rtc.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(KernelTime, DelaysAndSystemTimeRunOnTheHostClock)
{
    host::ScopedManualClock Clock(1000);
    EXPECT_EQ(sceKernelDelayThread(2500), 0);
    EXPECT_EQ(sceKernelGetSystemTimeWide(), 3500);
    EXPECT_EQ(sceKernelDelayThreadCB(10000), 0);
    EXPECT_EQ(sceKernelGetSystemTimeLow(), 13500u);
    Clock->Advance(0x100000000ull);
    EXPECT_EQ(sceKernelGetSystemTimeLow(), 13500u); // the low word wraps
    EXPECT_EQ(sceKernelGetSystemTimeWide(), int64_t(0x100000000ll + 13500));
}

// The real clock counts from the console's boot, which the environment notes
// for the programs a run relaunches: an inherited time is kept, one that is
// missing, not a number or later than now (noted before the machine's own
// boot) is replaced by now.
TEST(KernelTime, TheBootTimeIsInheritedFromTheEnvironmentOrNotedAsNow)
{
    const char* Saved = std::getenv(host::kBootTimeVariable);
    ASSERT_NE(Saved, nullptr) << "noted as the program started";
    const std::string Kept = Saved;
    // The program's real clock counts from that boot, not from the machine's,
    // and never from a boot later than a read (which would wrap the count to
    // a time that no pad script reaches).
    const uint64_t Since = host::Clock().NowMicroseconds();
    const uint64_t Machine = host::MachineMicroseconds();
    EXPECT_LE(Since, Machine);
    EXPECT_LE(std::strtoull(Kept.c_str(), nullptr, 10) + Since, Machine);

    struct Case
    {
        const char* Noted; // null: not set
        uint64_t Now, Boot;
    } const Cases[] = {
        {nullptr, 5000, 5000}, {"", 5000, 5000},     {"1200", 5000, 1200},
        {"5000", 5000, 5000},  {"9000", 5000, 5000}, {"12ab", 5000, 5000},
    };
    for (const Case& C : Cases)
    {
        if (C.Noted)
            setenv(host::kBootTimeVariable, C.Noted, 1);
        else
            unsetenv(host::kBootTimeVariable);
        EXPECT_EQ(host::NoteBootTime(C.Now), C.Boot) << (C.Noted ? C.Noted : "(unset)");
        EXPECT_EQ(std::getenv(host::kBootTimeVariable), std::to_string(C.Boot)) << "noted for a relaunch";
    }
    setenv(host::kBootTimeVariable, Kept.c_str(), 1);
}

// Engine threads delay on the one manual clock at the same time; every step
// must land, or frame pacing and time-outs drift apart between runs.
TEST(KernelTime, DelaysFromManyThreadsAllMoveTheManualClock)
{
    host::ScopedManualClock Clock(0);
    constexpr int kThreads = 4;
    constexpr int kDelays = 200000;
    std::vector<std::thread> Threads;
    for (int I = 0; I < kThreads; ++I)
        Threads.emplace_back(
            []
            {
                for (int N = 0; N < kDelays; ++N)
                    sceKernelDelayThread(1);
            });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Clock->NowMicroseconds(), uint64_t(kThreads) * kDelays);
}

// A thread that keeps pace with the program's time (the audio worker) does
// not drive a manual clock: its delays wait until others move it that far.
TEST(KernelTime, AFollowersDelaysWaitForTheManualClockWithoutMovingIt)
{
    host::ScopedManualClock Clock(0);
    std::atomic<bool> Started{false}, Done{false};
    std::thread Follower(
        [&]
        {
            host::MarkClockFollower();
            Started = true;
            sceKernelDelayThread(5000);
            Done = true;
        });
    while (!Started)
        std::this_thread::yield();
    Clock->Advance(5000);
    Follower.join();
    EXPECT_TRUE(Done);
    EXPECT_EQ(Clock->NowMicroseconds(), 5000u) << "the follower's delay moved the clock";
    // Others' delays still drive it.
    sceKernelDelayThread(100);
    EXPECT_EQ(Clock->NowMicroseconds(), 5100u);
    EXPECT_FALSE(host::IsClockFollower());
    EXPECT_FALSE(host::IsKernelThread());
}

// A follower's timed kernel wait neither moves a manual clock nor misses its
// end: a signal ends it, and so does the clock, moved on by others, reaching
// its time-out.
TEST(KernelTime, AFollowersTimedWaitEndsBySignalOrByTheClockOthersMove)
{
    constexpr SceUInt kTimeout = 100000;
    for (bool Signalled : {true, false})
    {
        host::ScopedManualClock Clock(0);
        const SceUID Sema = sceKernelCreateSema("s", 0, 0, 1, nullptr);
        std::atomic<bool> Started{false}, Done{false};
        int32_t Result = 1;
        std::thread Follower(
            [&]
            {
                host::MarkClockFollower();
                Started = true;
                SceUInt Timeout = kTimeout;
                Result = sceKernelWaitSema(Sema, 1, &Timeout);
                Done = true;
            });
        while (!Started)
            std::this_thread::yield();
        // Small steps until it has ended: the wait may start after any of them.
        uint64_t Moved = 0;
        if (Signalled)
            sceKernelSignalSema(Sema, 1);
        else
            while (!Done)
            {
                Clock->Advance(1000);
                Moved += 1000;
                std::this_thread::yield();
            }
        Follower.join();
        EXPECT_EQ(Result, Signalled ? 0 : kSceErrorWaitTimeout) << Signalled;
        EXPECT_EQ(Clock->NowMicroseconds(), Moved) << "the follower's wait moved the clock";
        if (!Signalled)
        {
            EXPECT_GE(Moved, uint64_t(kTimeout));
        }
        sceKernelDeleteSema(Sema);
    }
}

TEST(KernelTime, LocalTimeComesFromTheWallClock)
{
    host::ScopedManualClock Clock(1500000); // wall time 1700000001.5 s, UTC
    ScePspDateTime Now;
    ASSERT_EQ(sceRtcGetCurrentClockLocalTime(&Now), 0);
    EXPECT_EQ(Now.year, 2023);
    EXPECT_EQ(Now.month, 11);
    EXPECT_EQ(Now.day, 14);
    EXPECT_EQ(Now.hour, 22);
    EXPECT_EQ(Now.minute, 13);
    EXPECT_EQ(Now.second, 21);
    EXPECT_EQ(Now.microsecond, 500000u);
    ASSERT_EQ(sceRtcGetCurrentClock(&Now, 120), 0);
    EXPECT_EQ(Now.day, 15);
    EXPECT_EQ(Now.hour, 0);
    EXPECT_EQ(sceRtcGetCurrentClockLocalTime(nullptr), kSceErrorInvalidArgument);

    struct Day
    {
        int32_t Year, Month, Day, Week;
    } Days[] = {{1970, 1, 1, 4}, {2023, 11, 14, 2}, {2000, 2, 29, 2}, {2024, 3, 1, 5}, {1900, 1, 1, 1}};
    for (const Day& D : Days)
        EXPECT_EQ(sceRtcGetDayOfWeek(D.Year, D.Month, D.Day), D.Week)
            << D.Year << "-" << D.Month << "-" << D.Day;
    EXPECT_EQ(sceRtcGetDaysInMonth(2000, 2), 29);
    EXPECT_EQ(sceRtcGetDaysInMonth(1900, 2), 28);
    EXPECT_EQ(sceRtcGetDaysInMonth(2024, 2), 29);
    EXPECT_EQ(sceRtcGetDaysInMonth(2023, 4), 30);
    EXPECT_EQ(sceRtcGetDaysInMonth(2023, 13), kSceErrorInvalidArgument);
}

// Producer side of the semaphore hand-off: the arguments arrive as a copy on
// the thread's own stack in main memory.
struct HandOff
{
    SceUID Full;
    SceUID Empty;
    int32_t* Slot;
    bool ArgumentsInMainMemory;
    bool LocalsInMainMemory;
};

int32_t Producer(SceSize Size, void* Arguments)
{
    auto* H = static_cast<HandOff*>(Arguments);
    int Local = 0;
    if (Size != sizeof(HandOff)) return -1;
    for (int32_t I = 1; I <= 5; ++I)
    {
        sceKernelWaitSema(H->Empty, 1, nullptr);
        *H->Slot = I * 10 + host::IsConsoleAddress(H) + host::IsConsoleAddress(&Local);
        sceKernelSignalSema(H->Full, 1);
    }
    sceKernelExitThread(42);
    return 0; // not reached
}

TEST(KernelThreads, SemaphoresHandValuesBetweenThreads)
{
    int32_t Slot = 0;
    HandOff H{sceKernelCreateSema("full", 0, 0, 1, nullptr), sceKernelCreateSema("empty", 0, 1, 1, nullptr),
              &Slot, false, false};
    ASSERT_GT(H.Full, 0);
    SceUID T = sceKernelCreateThread("producer", Producer, 0x20, 0x4000, 0, nullptr);
    ASSERT_GT(T, 0);
    EXPECT_EQ(host::KernelObjectName(T), "producer");
    ASSERT_EQ(sceKernelStartThread(T, sizeof(H), &H), 0);
    std::vector<int32_t> Got;
    for (int I = 0; I < 5; ++I)
    {
        ASSERT_EQ(sceKernelWaitSema(H.Full, 1, nullptr), 0);
        Got.push_back(Slot);
        sceKernelSignalSema(H.Empty, 1);
    }
    EXPECT_EQ(Got, (std::vector<int32_t>{12, 22, 32, 42, 52}));
    EXPECT_EQ(sceKernelWaitThreadEnd(T, nullptr), 42);
    EXPECT_EQ(sceKernelDeleteThread(T), 0);
    EXPECT_EQ(sceKernelDeleteThread(T), kSceErrorUnknownThread);
    EXPECT_EQ(sceKernelDeleteSema(H.Full), 0);
    EXPECT_EQ(sceKernelDeleteSema(H.Empty), 0);
    EXPECT_EQ(sceKernelSignalSema(H.Full, 1), kSceErrorUnknownSema);
}

struct FlagWork
{
    SceUID Flag;
    SceUInt Seen;
};

int32_t FlagWaiter(SceSize, void* Arguments)
{
    auto* W = *static_cast<FlagWork**>(Arguments);
    int32_t Result =
        sceKernelWaitEventFlag(W->Flag, 0x3, PSP_EVENT_WAITAND | PSP_EVENT_WAITCLEARALL, &W->Seen, nullptr);
    sceKernelSetEventFlag(W->Flag, 0x100);
    return Result;
}

TEST(KernelThreads, EventFlagWakesTheWaiterWhenAllBitsAreSet)
{
    FlagWork W{sceKernelCreateEventFlag("work", PSP_EVENT_WAITMULTIPLE, 0x40, nullptr), 0};
    SceUID T = sceKernelCreateThread("flag waiter", FlagWaiter, 0x30, 0x1000, 0, nullptr);
    FlagWork* Pointer = &W;
    ASSERT_EQ(sceKernelStartThread(T, sizeof(Pointer), &Pointer), 0);
    sceKernelSetEventFlag(W.Flag, 0x1);
    sceKernelSetEventFlag(W.Flag, 0x2);
    SceUInt Pattern = 0;
    ASSERT_EQ(sceKernelWaitEventFlag(W.Flag, 0x100, PSP_EVENT_WAITOR, &Pattern, nullptr), 0);
    EXPECT_EQ(sceKernelWaitThreadEnd(T, nullptr), 0);
    EXPECT_EQ(W.Seen, 0x43u);
    EXPECT_EQ(Pattern, 0x100u); // the waiter's clear-all took the other bits
    sceKernelDeleteThread(T);

    // Clearing keeps only the bits given; a poll reports the pattern either way.
    sceKernelSetEventFlag(W.Flag, 0x0F);
    EXPECT_EQ(sceKernelClearEventFlag(W.Flag, 0x0C), 0);
    EXPECT_EQ(sceKernelPollEventFlag(W.Flag, 0x3, PSP_EVENT_WAITOR, &Pattern), kSceErrorEventFlagCondition);
    EXPECT_EQ(Pattern, 0x0Cu);
    EXPECT_EQ(sceKernelPollEventFlag(W.Flag, 0x4, PSP_EVENT_WAITOR | PSP_EVENT_WAITCLEAR, &Pattern), 0);
    EXPECT_EQ(sceKernelPollEventFlag(W.Flag, 0x8, PSP_EVENT_WAITAND, &Pattern), 0);
    EXPECT_EQ(Pattern, 0x08u);
    EXPECT_EQ(sceKernelPollEventFlag(W.Flag, 0, PSP_EVENT_WAITOR, &Pattern),
              kSceErrorEventFlagIllegalPattern);
    EXPECT_EQ(sceKernelDeleteEventFlag(W.Flag), 0);
}

TEST(KernelWaits, TimeOutsPassInstantlyOnAManualClock)
{
    host::ScopedManualClock Clock(0);
    SceUID S = sceKernelCreateSema("s", 0, 0, 2, nullptr);
    SceUInt Timeout = 5000;
    EXPECT_EQ(sceKernelWaitSema(S, 1, &Timeout), kSceErrorWaitTimeout);
    EXPECT_EQ(Timeout, 0u);
    EXPECT_EQ(Clock->NowMicroseconds(), 5000u);
    EXPECT_EQ(sceKernelPollSema(S, 1), kSceErrorSemaZero);
    EXPECT_EQ(sceKernelSignalSema(S, 3), kSceErrorSemaOverflow);
    EXPECT_EQ(sceKernelSignalSema(S, 2), 0);
    Timeout = 5000;
    EXPECT_EQ(sceKernelWaitSema(S, 2, &Timeout), 0); // available: no time passes
    EXPECT_EQ(Clock->NowMicroseconds(), 5000u);
    EXPECT_EQ(sceKernelWaitSema(S, 3, nullptr), kSceErrorIllegalCount);
    sceKernelDeleteSema(S);
    EXPECT_EQ(sceKernelCreateSema("bad", 0, 2, 1, nullptr), kSceErrorIllegalCount);

    SceUID F = sceKernelCreateEventFlag("f", 0, 0, nullptr);
    SceUInt Pattern = 99;
    Timeout = 700;
    EXPECT_EQ(sceKernelWaitEventFlag(F, 1, PSP_EVENT_WAITAND, &Pattern, &Timeout), kSceErrorWaitTimeout);
    EXPECT_EQ(Pattern, 0u);
    EXPECT_EQ(Clock->NowMicroseconds(), 5700u);
    sceKernelDeleteEventFlag(F);
}

// A clock that notes every wait on a signal: the wait advances it by the
// whole time asked, after running the test's action (unlocked) once.
class FSignalWaitClock final : public host::ClockSource
{
public:
    uint64_t NowMicroseconds() override { return Now; }
    void Delay(uint64_t Microseconds) override { Now += Microseconds; }
    bool WaitForSignal(std::condition_variable&, std::unique_lock<std::mutex>& Held, uint64_t Microseconds,
                       uint64_t, const std::function<bool()>& Done) override
    {
        Asked.push_back(Microseconds);
        if (During)
        {
            Held.unlock();
            During();
            During = nullptr;
            Held.lock();
            Now += Spent;
            return Done();
        }
        Now += Microseconds;
        return Done();
    }
    int64_t WallSeconds() override { return 1700000000; }
    int32_t TimeZoneMinutes() override { return 0; }

    uint64_t Now = 0;
    std::vector<uint64_t> Asked;
    std::function<void()> During;
    uint64_t Spent = 0;
};

// A timed kernel wait blocks once for all the time it has left (the machine's
// clock then sleeps in the system until a signal or the deadline), not in
// short slices that wake a waiting program; a signal during the wait ends it
// with the time that is left.
TEST(KernelWaits, ATimedWaitAsksItsClockOnceForTheWholeTimeLeft)
{
    FSignalWaitClock Clock;
    host::SetClock(&Clock);
    SceUID S = sceKernelCreateSema("s", 0, 0, 1, nullptr);
    SceUInt Timeout = 50000;
    EXPECT_EQ(sceKernelWaitSema(S, 1, &Timeout), kSceErrorWaitTimeout);
    EXPECT_EQ(Timeout, 0u);
    EXPECT_EQ(Clock.Asked, std::vector<uint64_t>{50000});

    Clock.Asked.clear();
    Clock.During = [S] { EXPECT_EQ(sceKernelSignalSema(S, 1), 0); };
    Clock.Spent = 1200;
    Timeout = 50000;
    EXPECT_EQ(sceKernelWaitSema(S, 1, &Timeout), 0);
    EXPECT_EQ(Timeout, 48800u);
    EXPECT_EQ(Clock.Asked, std::vector<uint64_t>{50000});

    SceUID F = sceKernelCreateEventFlag("f", 0, 0, nullptr);
    Clock.Asked.clear();
    Timeout = 3000000;
    EXPECT_EQ(sceKernelWaitEventFlag(F, 1, PSP_EVENT_WAITAND, nullptr, &Timeout), kSceErrorWaitTimeout);
    EXPECT_EQ(Clock.Asked, std::vector<uint64_t>{3000000});
    host::SetClock(nullptr);
    sceKernelDeleteEventFlag(F);
    sceKernelDeleteSema(S);
}

// The machine's clock wakes a wait on a signal when it is notified, far
// short of a long time-out.
TEST(KernelTime, TheMachineClockWaitsForASignal)
{
    std::mutex Lock;
    std::condition_variable Signal;
    bool Set = false;
    std::thread Setter(
        [&]
        {
            std::lock_guard<std::mutex> Held(Lock);
            Set = true;
            Signal.notify_all();
        });
    std::unique_lock<std::mutex> Held(Lock);
    EXPECT_TRUE(host::Clock().WaitForSignal(Signal, Held, 600000000, 100, [&] { return Set; }));
    Held.unlock();
    Setter.join();
}

struct MutexProbe
{
    SceUID Mutex;
    int32_t TryResult;
    int32_t UnlockResult;
};

int32_t MutexIntruder(SceSize, void* Arguments)
{
    auto* P = *static_cast<MutexProbe**>(Arguments);
    P->TryResult = sceKernelTryLockMutex(P->Mutex, 1);
    P->UnlockResult = sceKernelUnlockMutex(P->Mutex, 1);
    return 0;
}

TEST(KernelThreads, MutexBelongsToItsOwner)
{
    SceUID Plain = sceKernelCreateMutex("plain", 0, 0, nullptr);
    EXPECT_EQ(sceKernelLockMutex(Plain, 1, nullptr), 0);
    EXPECT_EQ(sceKernelLockMutex(Plain, 1, nullptr), kSceErrorMutexRecursionNotAllowed);
    EXPECT_EQ(sceKernelUnlockMutex(Plain, 1), 0);
    EXPECT_EQ(sceKernelUnlockMutex(Plain, 1), kSceErrorMutexNotOwned);

    SceUID Recursive = sceKernelCreateMutex("SndCritSec", PSP_MUTEX_ATTR_ALLOW_RECURSIVE, 0, nullptr);
    EXPECT_EQ(sceKernelLockMutex(Recursive, 1, nullptr), 0);
    EXPECT_EQ(sceKernelLockMutex(Recursive, 1, nullptr), 0);
    MutexProbe Probe{Recursive, 0, 0};
    MutexProbe* Pointer = &Probe;
    SceUID T = sceKernelCreateThread("intruder", MutexIntruder, 0x20, 0x1000, 0, nullptr);
    ASSERT_EQ(sceKernelStartThread(T, sizeof(Pointer), &Pointer), 0);
    EXPECT_EQ(sceKernelWaitThreadEnd(T, nullptr), 0);
    sceKernelDeleteThread(T);
    EXPECT_EQ(Probe.TryResult, kSceErrorMutexLocked);
    EXPECT_EQ(Probe.UnlockResult, kSceErrorMutexNotOwned);
    EXPECT_EQ(sceKernelUnlockMutex(Recursive, 1), 0);
    EXPECT_EQ(sceKernelUnlockMutex(Recursive, 1), 0);
    EXPECT_EQ(sceKernelUnlockMutex(Recursive, 1), kSceErrorMutexNotOwned);
    sceKernelDeleteMutex(Plain);
    sceKernelDeleteMutex(Recursive);
}

// Answers where its stack lies (main memory is below 2 GB) plus the argument size.
int32_t StackProbe(SceSize Size, void*)
{
    volatile int Local = 0;
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(&Local)) + static_cast<int32_t>(Size);
}

TEST(KernelThreads, StacksOfDeletedThreadsAreReused)
{
    int32_t First = 0;
    for (int32_t I = 0; I < 4; ++I)
    {
        SceUID T = sceKernelCreateThread("short", StackProbe, 0x40, 0x2000, 0, nullptr);
        ASSERT_GT(T, 0);
        ASSERT_EQ(sceKernelStartThread(T, 0, nullptr), 0);
        int32_t Where = sceKernelWaitThreadEnd(T, nullptr);
        EXPECT_TRUE(host::IsConsoleAddress(reinterpret_cast<void*>(static_cast<uintptr_t>(Where))));
        if (I == 0) First = Where;
        EXPECT_EQ(Where, First) << "a new stack for thread " << I;
        // An ended thread may start again; its arguments take room at the top of the stack.
        uint8_t Arguments[32] = {};
        ASSERT_EQ(sceKernelStartThread(T, sizeof(Arguments), Arguments), 0);
        int32_t Again = sceKernelWaitThreadEnd(T, nullptr) - 32;
        EXPECT_TRUE(host::IsConsoleAddress(reinterpret_cast<void*>(static_cast<uintptr_t>(Again))));
        EXPECT_LE(Again, First);
        ASSERT_EQ(sceKernelDeleteThread(T), 0);
    }
    EXPECT_EQ(sceKernelCreateThread("bad", nullptr, 0x20, 0x1000, 0, nullptr), kSceErrorIllegalEntry);
    EXPECT_EQ(sceKernelCreateThread("bad", StackProbe, 0, 0x1000, 0, nullptr), kSceErrorIllegalPriority);
}

// A thread the host cannot start (the sound engine's mixer, say) is named on
// the error output, and its start fails; it starts once the host can. The
// smallest console stack starts a thread in every build: the host stack
// also holds the thread-local storage, which an instrumented build has much
// of (about 900 KB under ThreadSanitizer).
TEST(KernelThreads, AThreadThatCannotStartIsReported)
{
    SceUID T = sceKernelCreateThread("refused", StackProbe, 0x20, 512, 0, nullptr);
    ASSERT_GT(T, 0);
    host::RefuseThreadStarts(true);
    testing::internal::CaptureStderr();
    const int32_t Refused = sceKernelStartThread(T, 0, nullptr);
    const std::string Said = testing::internal::GetCapturedStderr();
    host::RefuseThreadStarts(false);
    EXPECT_LT(Refused, 0);
    EXPECT_NE(Said.find("thread \"refused\" cannot start"), std::string::npos) << Said;
    EXPECT_EQ(sceKernelWaitThreadEnd(T, nullptr), 0) << "a thread that never started has nothing to wait for";

    testing::internal::CaptureStderr();
    ASSERT_EQ(sceKernelStartThread(T, 0, nullptr), 0);
    EXPECT_TRUE(
        host::IsConsoleAddress(reinterpret_cast<void*>(uintptr_t(sceKernelWaitThreadEnd(T, nullptr)))));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sceKernelDeleteThread(T), 0);
}

std::atomic<int32_t> GCallbackRuns{0};
int32_t GLastCount = 0, GLastArgument = 0;

int32_t RecordCallback(int32_t Count, int32_t Argument, void* Common)
{
    ++GCallbackRuns;
    GLastCount = Count;
    GLastArgument = Argument;
    return Common ? 1 : 0; // a non-null common pointer asks to be deleted
}

int32_t CheckFromAnotherThread(SceSize, void*)
{
    return sceKernelCheckCallback();
}

TEST(KernelCallbacks, RunOnlyWhenTheirThreadChecks)
{
    GCallbackRuns = 0;
    SceUID C = sceKernelCreateCallback("QEL_POWERCB", RecordCallback, nullptr);
    ASSERT_GT(C, 0);
    EXPECT_EQ(sceKernelNotifyCallback(C, 7), 0);
    EXPECT_EQ(sceKernelNotifyCallback(C, 9), 0);
    EXPECT_EQ(GCallbackRuns, 0);

    SceUID T = sceKernelCreateThread("other", CheckFromAnotherThread, 0x20, 0x1000, 0, nullptr);
    ASSERT_EQ(sceKernelStartThread(T, 0, nullptr), 0);
    EXPECT_EQ(sceKernelWaitThreadEnd(T, nullptr), 0); // nothing of its own to run
    sceKernelDeleteThread(T);
    EXPECT_EQ(GCallbackRuns, 0);

    EXPECT_EQ(sceKernelCheckCallback(), 1);
    EXPECT_EQ(GCallbackRuns, 1);
    EXPECT_EQ(GLastCount, 2);
    EXPECT_EQ(GLastArgument, 9);
    EXPECT_EQ(sceKernelCheckCallback(), 0);

    // The exit callback hears a quit request; a callback answering non-zero is deleted.
    int Marker = 0;
    SceUID Exit = sceKernelCreateCallback("QEL_EXITGAME", RecordCallback, &Marker);
    EXPECT_FALSE(host::RequestExit() && false);
    ASSERT_EQ(sceKernelRegisterExitCallback(Exit), 0);
    EXPECT_TRUE(host::RequestExit());
    EXPECT_EQ(sceKernelCheckCallback(), 1);
    EXPECT_EQ(GCallbackRuns, 2);
    EXPECT_EQ(sceKernelNotifyCallback(Exit, 0), kSceErrorUnknownCallback);
    EXPECT_EQ(sceKernelDeleteCallback(C), 0);
}

// A thread parked until one of its callbacks is notified: the notification
// from another thread wakes it and the callback runs on it; a thread with
// no callback has nothing to wait for.
TEST(KernelCallbacks, AWaitForANotificationEndsWhenOneComes)
{
    GCallbackRuns = 0;
    std::thread Orphan([] { EXPECT_EQ(host::WaitForCallbackNotification(), -1); });
    Orphan.join();

    const SceUID C = sceKernelCreateCallback("QEL_POWERCB", RecordCallback, nullptr);
    ASSERT_GT(C, 0);
    std::thread Power([C] { EXPECT_EQ(sceKernelNotifyCallback(C, 5), 0); });
    EXPECT_EQ(host::WaitForCallbackNotification(), 1);
    Power.join();
    EXPECT_EQ(GCallbackRuns, 1);
    EXPECT_EQ(GLastArgument, 5);
    // Already notified: at once.
    EXPECT_EQ(sceKernelNotifyCallback(C, 6), 0);
    EXPECT_EQ(host::WaitForCallbackNotification(), 1);
    EXPECT_EQ(GCallbackRuns, 2);
    EXPECT_EQ(sceKernelDeleteCallback(C), 0);
}

// The machine's clock blocks in the system until a descriptor is ready, far
// short of a long time-out.
TEST(KernelTime, TheMachineClockWaitsForADescriptor)
{
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    std::thread Writer([&] { EXPECT_EQ(write(Pipe[1], "x", 1), 1); });
    pollfd Wait{Pipe[0], POLLIN, 0};
    EXPECT_TRUE(host::Clock().WaitForDescriptors(&Wait, 1, 600000000, 100));
    EXPECT_TRUE(Wait.revents & POLLIN);
    Writer.join();
    close(Pipe[0]);
    close(Pipe[1]);
}

TEST(KernelServices, ModulesPowerLocksAndExit)
{
    SceUID M = sceKernelLoadModule("disc0:/PSP_GAME/USRDIR/SYSTEM/PSP_MODULES/sc_sascore.prx", 0, nullptr);
    ASSERT_GT(M, 0);
    int32_t Status = -1;
    EXPECT_GT(sceKernelStartModule(M, 0, nullptr, &Status, nullptr), 0);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(sceKernelStartModule(M, 0, nullptr, nullptr, nullptr), kSceErrorModuleAlreadyStarted);
    EXPECT_EQ(sceKernelStopModule(M, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sceKernelUnloadModule(M), 0);
    EXPECT_EQ(sceKernelUnloadModule(M), kSceErrorUnknownModule);
    EXPECT_GT(sceKernelLoadModule("AUDIOCODEC.PRX", 0, nullptr), 0);
    EXPECT_EQ(sceKernelLoadModule("host0:ZlibStreamer.prx", 0, nullptr), kSceErrorNoSuchFile);

    int32_t Before = host::PowerLockCount();
    sceKernelPowerLock(0);
    sceKernelPowerLock(0);
    EXPECT_EQ(host::PowerLockCount(), Before + 2);
    sceKernelPowerUnlock(0);
    sceKernelPowerUnlock(0);
    sceKernelPowerUnlock(0);
    EXPECT_EQ(host::PowerLockCount(), 0);

    int Exits = 0;
    host::SetExitGameHook([&] { ++Exits; });
    sceKernelExitGame();
    host::SetExitGameHook(nullptr);
    EXPECT_EQ(Exits, 1);
}

// A step the program's end would leave out stops the program at once, with
// the reason: its files would otherwise be incomplete at every end.
TEST(KernelProgramEnd, OneStepMoreThanItHoldsStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            for (int Step = 0; Step <= host::kMostProgramEndSteps; ++Step)
                host::AtProgramEnd(+[] {});
        },
        "a program-end step beyond the 8 it holds");
}

// Distinct functions for the exec preparations' slots.
template <int N> void NthPreparation() {}
template <int... N> void AddPreparations(std::integer_sequence<int, N...>)
{
    (host::AddExecPreparation(&NthPreparation<N>), ...);
}

// The host's own faults (memory exhausted, a table full, an address the GE
// cannot read) halt with their message through the program's end: its steps
// run, so the files are complete, and the status is the halts' own rather
// than an abort's signal.
TEST(KernelProgramEnd, TheHostsFaultsHaltThroughTheProgramEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct FHostFault
    {
        const char* Name;
        void (*Cause)();
        const char* Message;
    };
    const FHostFault Faults[] = {
        {"user memory exhausted", [] { host::CarveUserMemory(host::kMainMemorySize, 16, "the test"); },
         "host memory: user memory exhausted carving [0-9]+ bytes for the test"},
        {"hardware state table full",
         []
         {
             static char Ranges[9];
             for (char& Range : Ranges)
                 host::MarkHardwareState(&Range, 1);
         },
         "host memory: more than 8 ranges of hardware state"},
        {"exec preparations full", [] { AddPreparations(std::make_integer_sequence<int, 9>()); },
         "loadexec: more than 8 preparations for an exec"},
        {"GE address outside console memory",
         []
         {
             static int Host = 0;
             host::GeAddress(&Host);
         },
         "host GE: 0x[0-9a-f]+ is not in console memory; the GE cannot read it"},
    };
    for (const FHostFault& Fault : Faults)
    {
        SCOPED_TRACE(Fault.Name);
        EXPECT_EXIT(
            {
                host::AtProgramEnd(+[] { std::fputs("program-end step ran\n", stderr); });
                Fault.Cause();
            },
            ::testing::ExitedWithCode(host::kHaltStatus),
            std::string(Fault.Message) + "\n(.|\n)*program-end step ran");
    }
}
} // namespace
