// Test support: two consoles in one process over the host layer's loopback
// ad hoc network, each with its own station and network manager, in a fresh
// registry folder, over a fresh engine heap. Use(i) makes console i the one the console calls and
// GNetwork act on. The clock is manual; code that waits on it (a download, a
// scan) can let the other console work meanwhile through WhileWaiting.
#pragma once

#include "core/tests/support/heap_fixture.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/net/adhoc_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// Loopback connections and accepts complete within a few tries; the bound
// only ends a broken test.
constexpr int kConnectTries = 100000;

// A manual clock that runs a callback whenever someone waits on it (not
// again from inside the callback).
class FTickingClock final : public host::ClockSource
{
public:
    FTickingClock() { host::SetClock(this); }
    ~FTickingClock() override { host::SetClock(nullptr); }
    uint64_t NowMicroseconds() override { return Now.load(); }
    void Delay(uint64_t Microseconds) override
    {
        Now.fetch_add(Microseconds);
        if (!WhileWaiting || Busy) return;
        Busy = true;
        WhileWaiting();
        Busy = false;
    }
    int64_t WallSeconds() override { return 1700000000 + int64_t(Now.load() / 1000000); }
    int32_t TimeZoneMinutes() override { return 0; }

    std::function<void()> WhileWaiting;

private:
    std::atomic<uint64_t> Now{0};
    bool Busy = false;
};

class AdhocConsolesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int I = 0; I < 2; ++I)
        {
            Use(I);
            Managers[I].Init();
        }
    }
    void TearDown() override
    {
        Clock.WhileWaiting = nullptr;
        for (int I = 0; I < 2; ++I)
        {
            Use(I);
            Managers[I].Term();
        }
        GNetwork = nullptr;
    }
    void Use(int Console)
    {
        Registry.Use(uint8_t(Console + 1));
        GNetwork = &Managers[Console];
    }
    // Runs Body as console Console, then goes back to the one before.
    template <typename F> void As(int Console, F Body)
    {
        host::AdhocStation* Before = host::SelectAdhocStation(Registry.Station(uint8_t(Console + 1)));
        FAdhocNetwork* BeforeNetwork = GNetwork;
        GNetwork = &Managers[Console];
        Body();
        host::SelectAdhocStation(Before);
        GNetwork = BeforeNetwork;
    }
    // Console 0 hosts Name and console 1 joins it; both see the connection.
    void Connect(const char* Name)
    {
        Use(0);
        ASSERT_EQ(Managers[0].CreateNetwork(Name), 1);
        ASSERT_EQ(Managers[0].ConsumeConnected(), 1);
        Use(1);
        ASSERT_EQ(Managers[1].JoinNetwork(Name), 1);
        ASSERT_EQ(Managers[1].ConsumeConnected(), 1);
    }
    FNetAddress AddressOf(int Console)
    {
        FNetAddress Address;
        host::ScopedAdhocRegistry::Address(uint8_t(Console + 1), Address.Bytes);
        return Address;
    }

    ScopedEngineHeap Heap;
    FTickingClock Clock;
    host::ScopedAdhocRegistry Registry;
    AdhocNetworkManager Managers[2];
};
