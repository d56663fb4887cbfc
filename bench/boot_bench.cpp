// The boot on the sample disc: the multiplayer program started headless on
// out/disc, from its start to the end of its first played frame
// ("-framelimit 1": Core, the engine, the box-room map's load, the player's
// login and one level tick), against the baseline of the same start-up that
// stops before the main loop ("-autoexit"). Each iteration is one run of the
// program, so process start and exit are in both; the difference is the
// main loop's way to the first tick. Wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs the program with Option and waits for it; false when it fails.
bool RunProgram(const char* Option, const char* Value)
{
    const pid_t Child = fork();
    if (Child == 0)
    {
        setenv("HALVORN_ROOT", HALVORN_SAMPLE_DISC, 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execl(HALVORN_PROGRAM, HALVORN_PROGRAM, Option, Value, static_cast<char*>(nullptr));
        _exit(127);
    }
    int Status = 0;
    return Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

void TimeRuns(benchmark::State& State, const char* Option, const char* Value)
{
    for (auto _ : State)
    {
        const auto Start = std::chrono::steady_clock::now();
        if (!RunProgram(Option, Value))
        {
            State.SkipWithError("the program did not end with 0");
            return;
        }
        State.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
}

void BM_BootToFirstTick(benchmark::State& State)
{
    TimeRuns(State, "-framelimit", "1");
}
BENCHMARK(BM_BootToFirstTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_BaselineStartUpOnly(benchmark::State& State)
{
    TimeRuns(State, "-autoexit", nullptr);
}
BENCHMARK(BM_BaselineStartUpOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
} // namespace

BENCHMARK_MAIN();
