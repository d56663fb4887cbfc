// Test support: the game clock set to given seconds in either program. The
// multiplayer program's clock is GClockSeconds; the single-player program's
// is real time (appSystemSeconds), read from a manual host clock (the scope's
// own, or the one the test installed) against the start time, which Set
// places so that both read the same.
#pragma once

#include "core/base/runtime_helpers.h"
#include "platform/host/kernel/host_clock.h"

#include <cmath>
#include <optional>

class ScopedGameClock
{
public:
    explicit ScopedGameClock(float Seconds = 0.0f) : Own(std::in_place), Manual(&**Own) { Set(Seconds); }
    // On the manual clock the test installed and keeps.
    explicit ScopedGameClock(host::ManualClock& Installed, float Seconds = 0.0f) : Manual(&Installed)
    {
        Set(Seconds);
    }
    ~ScopedGameClock()
    {
        GClockSeconds = SavedSeconds;
        GStartTime = SavedStart;
    }
    ScopedGameClock(const ScopedGameClock&) = delete;
    ScopedGameClock& operator=(const ScopedGameClock&) = delete;

    // The clock reads Seconds from now on (until the host clock moves).
    void Set(float Seconds)
    {
        GClockSeconds = Seconds;
        // Wraps for a start before the host clock's 0; the elapsed time
        // (now - start, modulo 2^64) is still right.
        GStartTime = Manual->NowMicroseconds() - Microseconds(Seconds);
    }
    // The clock moves on by Seconds.
    void Advance(float Seconds)
    {
        GClockSeconds += Seconds;
        GStartTime -= Microseconds(Seconds);
    }

private:
    static u64 Microseconds(float Seconds) { return u64(std::llround(double(Seconds) * 1000000.0)); }

    float SavedSeconds = GClockSeconds;
    u64 SavedStart = GStartTime;
    std::optional<host::ScopedManualClock> Own;
    host::ManualClock* Manual;
};
