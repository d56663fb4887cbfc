#include "platform/host/host_clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <poll.h>
#include <thread>
#include <time.h>

namespace host
{
uint64_t MachineMicroseconds()
{
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<uint64_t>(T.tv_sec) * 1000000u + static_cast<uint64_t>(T.tv_nsec) / 1000u;
}

uint64_t NoteBootTime(uint64_t MachineNow)
{
    if (const char* Noted = std::getenv(kBootTimeVariable); Noted && *Noted)
    {
        char* End = nullptr;
        const unsigned long long Time = std::strtoull(Noted, &End, 10);
        if (*End == 0 && Time <= MachineNow) return Time;
    }
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%llu", static_cast<unsigned long long>(MachineNow));
    setenv(kBootTimeVariable, Text, 1);
    return MachineNow;
}

bool ClockSource::WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step)
{
    if (Count > 0 && poll(Fds, nfds_t(Count), 0) > 0) return true;
    if (IsClockFollower())
        Follow(std::min(Microseconds, Step));
    else
        Delay(std::min(Microseconds, Step));
    return false;
}

bool ClockSource::WaitForSignal(std::condition_variable&, std::unique_lock<std::mutex>& Held,
                                uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done)
{
    Held.unlock();
    std::this_thread::yield();
    Held.lock();
    if (Done()) return true;
    Held.unlock();
    if (IsClockFollower())
        Follow(std::min(Microseconds, Step));
    else
        Delay(std::min(Microseconds, Step));
    Held.lock();
    return Done();
}

namespace
{
// The machine's monotonic clock, its sleeps and its calendar.
class MachineClock final : public ClockSource
{
public:
    uint64_t NowMicroseconds() override { return MachineMicroseconds(); }
    void Delay(uint64_t Microseconds) override
    {
        timespec T{static_cast<time_t>(Microseconds / 1000000u),
                   static_cast<long>(Microseconds % 1000000u) * 1000};
        while (nanosleep(&T, &T) != 0)
        {
        }
    }
    bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t) override
    {
        if (Count == 0)
        {
            Delay(Microseconds);
            return false;
        }
        timespec T{static_cast<time_t>(Microseconds / 1000000u),
                   static_cast<long>(Microseconds % 1000000u) * 1000};
        // An interrupted wait answers "not ready": the caller looks again.
        return ppoll(Fds, nfds_t(Count), &T, nullptr) > 0;
    }
    bool WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                       uint64_t Microseconds, uint64_t, const std::function<bool()>& Done) override
    {
        // The condition variable times out on the steady clock, which is this
        // clock's monotonic one. A wait of days is cut short (callers wait
        // again) rather than overflow the deadline.
        constexpr uint64_t kLongestWait = uint64_t(1) << 40;
        return Signal.wait_for(Held, std::chrono::microseconds(std::min(Microseconds, kLongestWait)), Done);
    }
    int64_t WallSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
    int32_t TimeZoneMinutes() override
    {
        std::time_t Now = std::time(nullptr);
        std::tm Local;
        localtime_r(&Now, &Local);
        return static_cast<int32_t>(Local.tm_gmtoff / 60);
    }
};

MachineClock GMachineClock;

// The programs' clock: the machine's since the console's boot, noted once
// per program. The engine reads its millisecond time through a float, which
// the machine's own uptime would make coarse (8 ms steps after 19 hours).
ClockSource& RealClock()
{
    static BootRelativeClock Real(GMachineClock, NoteBootTime(MachineMicroseconds()));
    return Real;
}
// Noted as the program starts, before its threads do, even when nothing
// reads the clock that early.
[[maybe_unused]] ClockSource& GBootNotedAtStart = RealClock();

// A clock a test installed, or null for the real one.
std::atomic<ClockSource*> GClock{nullptr};
} // namespace

ClockSource& Clock()
{
    ClockSource* Installed = GClock.load(std::memory_order_acquire);
    return Installed ? *Installed : RealClock();
}

void SetClock(ClockSource* Source)
{
    GClock.store(Source, std::memory_order_release);
}

void ManualClock::Advance(uint64_t Microseconds)
{
    Now.fetch_add(Microseconds);
    // Taken so that a follower between its check and its wait sees the move.
    std::lock_guard<std::mutex> Held(FollowLock);
    Moved.notify_all();
    for (std::condition_variable* Signal : FollowedSignals)
        Signal->notify_all();
}

void ManualClock::WakeFollowers()
{
    std::lock_guard<std::mutex> Held(FollowLock);
    Wakes.fetch_add(1);
    Moved.notify_all();
    for (std::condition_variable* Signal : FollowedSignals)
        Signal->notify_all();
}

void ManualClock::Follow(uint64_t Microseconds)
{
    const uint64_t Due = Now.load() + Microseconds;
    std::unique_lock<std::mutex> Held(FollowLock);
    const uint64_t Seen = Wakes.load();
    Moved.wait_for(Held, std::chrono::microseconds(kFollowRealMicroseconds),
                   [&] { return Now.load() >= Due || Wakes.load() != Seen; });
}

bool ManualClock::WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step)
{
    if (!IsClockFollower()) return ClockSource::WaitForDescriptors(Fds, Count, Microseconds, Step);
    if (Count > 0 && poll(Fds, nfds_t(Count), 0) > 0) return true;
    Follow(std::min(Microseconds, Step));
    return Count > 0 && poll(Fds, nfds_t(Count), 0) > 0;
}

bool ManualClock::WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                                uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done)
{
    if (!IsClockFollower()) return ClockSource::WaitForSignal(Signal, Held, Microseconds, Step, Done);
    const uint64_t Due = Now.load() + std::min(Microseconds, Step);
    uint64_t Seen;
    {
        std::lock_guard<std::mutex> Following(FollowLock);
        FollowedSignals.push_back(&Signal);
        Seen = Wakes.load();
    }
    // A move notifies Signal without its lock: one that falls between the
    // check and the wait is seen after the real-time bound.
    Signal.wait_for(Held, std::chrono::microseconds(kFollowRealMicroseconds),
                    [&] { return Done() || Now.load() >= Due || Wakes.load() != Seen; });
    {
        std::lock_guard<std::mutex> Following(FollowLock);
        FollowedSignals.erase(std::find(FollowedSignals.begin(), FollowedSignals.end(), &Signal));
    }
    return Done();
}

void ClockRole::StartLeading()
{
    Leads.fetch_add(1);
    Clock().WakeFollowers();
}

namespace
{
thread_local ClockRole GOwnClockRole;
thread_local ClockRole* GClockRole = nullptr;
} // namespace

ClockRole& ThreadClockRole()
{
    return GClockRole ? *GClockRole : GOwnClockRole;
}

void SetThreadClockRole(ClockRole* Role)
{
    GClockRole = Role;
}

void MarkClockFollower()
{
    ThreadClockRole().Follow();
}

bool IsClockFollower()
{
    return ThreadClockRole().Follows();
}

void ThreadDelay(uint64_t Microseconds)
{
    if (IsClockFollower())
        Clock().Follow(Microseconds);
    else
        Clock().Delay(Microseconds);
}
} // namespace host
