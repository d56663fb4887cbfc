#include "platform/host/host_clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <time.h>

namespace host
{
namespace
{
uint64_t MonotonicMicroseconds()
{
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<uint64_t>(T.tv_sec) * 1000000u + static_cast<uint64_t>(T.tv_nsec) / 1000u;
}

// The console's boot on the machine's monotonic clock: noted in the
// environment by the first program of a run, inherited by the programs it
// relaunches. A noted time later than now (an environment carried over from
// an earlier boot of the machine) is noted again.
uint64_t BootMicroseconds()
{
    static const uint64_t Boot = []
    {
        const uint64_t Now = MonotonicMicroseconds();
        const char* Noted = std::getenv(kBootTimeVariable);
        if (Noted && *Noted)
        {
            const uint64_t Time = std::strtoull(Noted, nullptr, 10);
            if (Time <= Now) return Time;
        }
        char Text[32];
        std::snprintf(Text, sizeof(Text), "%llu", static_cast<unsigned long long>(Now));
        setenv(kBootTimeVariable, Text, 1);
        return Now;
    }();
    return Boot;
}

class RealClock final : public ClockSource
{
public:
    // Since the console's boot, as the console counts its system time: the
    // machine's own clock counts from the machine's boot, and the engine
    // reads the time through a float, which a long uptime makes coarse.
    uint64_t NowMicroseconds() override { return MonotonicMicroseconds() - BootMicroseconds(); }
    void Delay(uint64_t Microseconds) override
    {
        timespec T{static_cast<time_t>(Microseconds / 1000000u),
                   static_cast<long>(Microseconds % 1000000u) * 1000};
        while (nanosleep(&T, &T) != 0)
        {
        }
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

RealClock GRealClock;
std::atomic<ClockSource*> GClock{&GRealClock};
} // namespace

ClockSource& Clock()
{
    return *GClock.load(std::memory_order_acquire);
}

void SetClock(ClockSource* Source)
{
    GClock.store(Source ? Source : &GRealClock, std::memory_order_release);
}
} // namespace host
