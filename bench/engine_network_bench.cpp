// The lockstep frame barrier of two consoles on the switchboard
// (lockstep_switchboard.h), on a virtual clock: every frame takes 16.7 ms of
// game work and every datagram 1 ms on the air. Reported: frames per virtual
// second and frame-packet resends per frame, with 5% of the datagrams lost
// against the loss-free baseline of the same run.
#include "bench/engine_heap_setup.h"
#include "bench/lockstep_switchboard.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_LockstepBarrier(benchmark::State& State)
{
    bench::PlaySwitchboardFrames(State, u32(State.range(0)));
}
BENCHMARK(BM_LockstepBarrier)->ArgName("loss_per_mille")->Arg(0)->Arg(50)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "LvM01A_Voidhold");
}
