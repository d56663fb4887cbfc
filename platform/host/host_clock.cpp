#include "platform/host/host_clock.h"

#include <atomic>
#include <ctime>
#include <time.h>

namespace host
{
namespace
{
class RealClock final : public ClockSource
{
public:
    uint64_t NowMicroseconds() override
    {
        timespec T;
        clock_gettime(CLOCK_MONOTONIC, &T);
        return static_cast<uint64_t>(T.tv_sec) * 1000000u + static_cast<uint64_t>(T.tv_nsec) / 1000u;
    }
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
