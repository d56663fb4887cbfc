// The lockstep frame barrier of two consoles on the switchboard, on a
// virtual clock: each frame both consoles send their packet, then each
// waits at its barrier while the other keeps polling (the two run in one
// thread, taking turns whenever the waiting one sleeps). Every frame takes
// 16.7 ms of game work and every datagram 1 ms on the air (or what the
// caller sets). The lockstep benchmarks measure frames per virtual second
// with it; the loopback benchmark takes it as its in-process baseline.
#pragma once

#include "engine/runtime/pad_data.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

namespace bench
{
// A manual clock that lets the other console run whenever one sleeps.
class FTurnTakingClock final : public host::ClockSource
{
public:
    uint64_t NowMicroseconds() override { return Manual.NowMicroseconds(); }
    void Delay(uint64_t Microseconds) override
    {
        Manual.Delay(Microseconds);
        if (Other) Other();
    }
    int64_t WallSeconds() override { return Manual.WallSeconds(); }
    int32_t TimeZoneMinutes() override { return 0; }

    host::ManualClock Manual;
    std::function<void()> Other;
};

struct FSwitchboardConsole
{
    FSwitchboardConsole(FAdhocSwitchboard& Board, u8 Id) : Net(Board, Id)
    {
        ResetTestSession(Session);
        FNetPeer* Local = Session.AddPeer();
        Local->SetAddress(Net.Local);
        Local->SetMaster(Id == 1);
    }
    void Start(const FSwitchboardConsole& Other)
    {
        Session.AddPeer()->SetAddress(Other.Net.Local);
        OpenSwitchboardChannels(Sync, Net);
        Sync.SetState(SYNC_InGame);
    }
    s32 DataSends() { return static_cast<FSwitchboardSocket*>(Sync.DataChannel)->Sends; }

    FNetSession Session{};
    FSwitchboardNetwork Net;
    FLockstepSync Sync;
    bool bBusy = false; // inside its barrier
    s64 Rounds = 0;     // frames it has passed
};

// Two consoles taking turns: while one waits at its barrier, the other runs
// its own frame (or, when it waits too, polls), as two programs would.
class FSwitchboardPair
{
public:
    static constexpr uint64_t kGameWorkUs = 16667;

    FSwitchboardPair(FAdhocSwitchboard& Board, FTurnTakingClock& InClock)
        : Clock(InClock), A(Board, 1), B(Board, 2)
    {
        A.Start(B);
        B.Start(A);
        Write(A);
        Write(B);
    }
    // One frame of both consoles, then the game work; false once either has
    // lost the other.
    bool PlayFrame(s64 Round)
    {
        Frame(A, B, Round);
        Frame(B, A, Round);
        Clock.Manual.Advance(kGameWorkUs);
        return A.Sync.State == SYNC_InGame && B.Sync.State == SYNC_InGame;
    }
    // One console's frame: the barrier, then the next frame's input.
    void Frame(FSwitchboardConsole& Me, FSwitchboardConsole& Other, s64 Round)
    {
        if (Me.Rounds >= Round) return;
        Me.bBusy = true;
        std::function<void()> Saved = Clock.Other;
        Clock.Other = [this, &Me, &Other, Round]
        {
            if (!Other.bBusy && Other.Rounds < Round)
                Frame(Other, Me, Round);
            else
                Poll(Other);
        };
        {
            FNetConsoleScope Scope(&Me.Session, &Me.Net, nullptr);
            Me.Sync.FrameBarrier();
        }
        Write(Me);
        Clock.Other = Saved;
        Me.Rounds = Round;
        Me.bBusy = false;
    }

    FTurnTakingClock& Clock;
    FSwitchboardConsole A, B;

private:
    static void Poll(FSwitchboardConsole& Console)
    {
        FNetConsoleScope Scope(&Console.Session, &Console.Net, nullptr);
        Console.Sync.Poll();
    }
    static void Write(FSwitchboardConsole& Console)
    {
        FNetConsoleScope Scope(&Console.Session, &Console.Net, nullptr);
        FPadData Pad = {0, u32(Console.Rounds), 128, 128, {}};
        Console.Sync.WriteFrameInput(Pad, nullptr);
    }
};

// A switchboard with its loss and air time, the turn-taking clock installed
// as the host clock for the object's life, and the two consoles on it.
class FSwitchboardLockstep
{
public:
    explicit FSwitchboardLockstep(u32 LossPerMille, uint64_t AirUs = 1000)
    {
        Board.LossPerMille = LossPerMille;
        Board.DelayUs = AirUs;
        host::SetClock(&Clock);
        Pair.emplace(Board, Clock);
    }
    ~FSwitchboardLockstep()
    {
        Pair.reset();
        host::SetClock(nullptr);
    }
    FSwitchboardLockstep(const FSwitchboardLockstep&) = delete;
    FSwitchboardLockstep& operator=(const FSwitchboardLockstep&) = delete;

    // Plays the next frame of both consoles; false once a peer is lost.
    bool PlayFrame() { return Pair->PlayFrame(++Frames); }
    // Plays Count frames: frames per virtual second, 0 when a peer was lost.
    double FramesPerVirtualSecond(s64 Count)
    {
        const uint64_t Start = Clock.NowMicroseconds();
        for (s64 i = 0; i < Count; i++)
            if (!PlayFrame()) return 0.0;
        return double(Count) * 1e6 / double(Clock.NowMicroseconds() - Start);
    }

    FAdhocSwitchboard Board;
    FTurnTakingClock Clock;
    std::optional<FSwitchboardPair> Pair;
    s64 Frames = 0; // played so far
};

// One frame a benchmark iteration: frames per virtual second and
// frame-packet resends per frame.
inline void PlaySwitchboardFrames(benchmark::State& State, u32 LossPerMille)
{
    FSwitchboardLockstep Run(LossPerMille);
    const uint64_t Start = Run.Clock.NowMicroseconds();
    for (auto _ : State)
    {
        if (!Run.PlayFrame())
        {
            State.SkipWithError("peer lost");
            break;
        }
    }
    const s64 Frames = Run.Frames;
    const double Seconds = double(Run.Clock.NowMicroseconds() - Start) / 1e6;
    State.counters["frames_per_virtual_s"] = double(Frames) / Seconds;
    // Every frame sends one packet each way; the rest are resends.
    State.counters["resends_per_frame"] =
        double(Run.Pair->A.DataSends() + Run.Pair->B.DataSends() - 2 * (Frames + 1)) / double(Frames);
}
} // namespace bench
