// The lockstep frame barrier of two consoles on the switchboard, on a
// virtual clock: each frame both consoles send their packet, then each
// waits at its barrier while the other keeps polling (the two run in one
// thread, taking turns whenever the waiting one sleeps). Every frame takes
// 16.7 ms of game work and every datagram 1 ms on the air. Reported: frames
// per virtual second and frame-packet resends per frame, with 5% of the
// datagrams lost against the loss-free baseline of the same run.
#include "bench/engine_heap_setup.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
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

struct FConsole
{
    FConsole(FAdhocSwitchboard& Board, u8 Id) : Net(Board, Id)
    {
        ResetTestSession(Session);
        FNetPeer* Local = Session.AddPeer();
        Local->SetAddress(Net.Local);
        Local->SetMaster(Id == 1);
    }
    void Start(const FConsole& Other)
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
class FTwoConsoles
{
public:
    FTwoConsoles(FAdhocSwitchboard& Board, FTurnTakingClock& InClock)
        : Clock(InClock), A(Board, 1), B(Board, 2)
    {
        A.Start(B);
        B.Start(A);
        Write(A);
        Write(B);
    }
    // One frame: the barrier, then the next frame's input.
    void Frame(FConsole& Me, FConsole& Other, s64 Round)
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
    FConsole A, B;

private:
    static void Poll(FConsole& Console)
    {
        FNetConsoleScope Scope(&Console.Session, &Console.Net, nullptr);
        Console.Sync.Poll();
    }
    static void Write(FConsole& Console)
    {
        FNetConsoleScope Scope(&Console.Session, &Console.Net, nullptr);
        FPadData Pad = {0, u32(Console.Rounds), 128, 128, {}};
        Console.Sync.WriteFrameInput(Pad, nullptr);
    }
};

void BM_LockstepBarrier(benchmark::State& State)
{
    FAdhocSwitchboard Board;
    Board.LossPerMille = u32(State.range(0));
    Board.DelayUs = 1000;
    FTurnTakingClock Clock;
    host::SetClock(&Clock);
    FTwoConsoles Run(Board, Clock);
    s64 Frames = 0;
    const uint64_t Start = Run.Clock.NowMicroseconds();
    for (auto _ : State)
    {
        Frames++;
        Run.Frame(Run.A, Run.B, Frames);
        Run.Frame(Run.B, Run.A, Frames);
        Run.Clock.Manual.Advance(16667);
        if (Run.A.Sync.State != SYNC_InGame || Run.B.Sync.State != SYNC_InGame)
        {
            State.SkipWithError("peer lost");
            break;
        }
    }
    const double Seconds = double(Run.Clock.NowMicroseconds() - Start) / 1e6;
    State.counters["frames_per_virtual_s"] = double(Frames) / Seconds;
    // Every frame sends one packet each way; the rest are resends.
    State.counters["resends_per_frame"] =
        double(Run.A.DataSends() + Run.B.DataSends() - 2 * (Frames + 1)) / double(Frames);
    host::SetClock(nullptr);
}
BENCHMARK(BM_LockstepBarrier)->ArgName("loss_per_mille")->Arg(0)->Arg(50)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "LvM01A_Voidhold");
}
