// The framework canvas's HUD text wrap, CPU: counting the lines of a long
// HUD text (2,000 characters into 240-unit lines), fetching every line one
// by one as the aligned draw does (each fetch walks from the text's start),
// and, as the baseline in the same run, the engine canvas's own wrap of the
// same text into an array of lines in one pass.
#include "bench/engine_heap_setup.h"
#include "bench/in_place_object.h"
#include "engine/render/draw_batch.h"
#include "engine/render/font.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"
#include "framework/hud/hud.h"

#include <cstring>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

namespace
{
using bench::InPlace;

struct FHudTextSetup
{
    FHudTextSetup()
    {
        Viewport = bench::InPlaceViewport(&RI);
        Font = bench::InPlaceAsciiFont();
        Canvas = InPlace<UECanvas>();
        Canvas->Init(Viewport);
        Canvas->Font = Font;
        Canvas->SpacingX = 1;
        Canvas->ClipWidth = 240;
        Canvas->ClipHeight = 272;
        while (Text.size() < 2000)
            Text += (Text.size() % 7 == 3) ? "objective " : "radio message ";
        Lines = Canvas->CountWrappedLines(Text.c_str(), 1.0f);
    }

    FFakeRenderInterface RI;
    UViewport* Viewport;
    UFont* Font;
    UECanvas* Canvas;
    std::string Text;
    s32 Lines;
};

FHudTextSetup& Setup()
{
    static FHudTextSetup S;
    return S;
}

void BM_CountWrappedLines(benchmark::State& State)
{
    FHudTextSetup& S = Setup();
    for (auto _ : State)
    {
        S.Canvas->PenX = 0;
        benchmark::DoNotOptimize(S.Canvas->CountWrappedLines(S.Text.c_str(), 1.0f));
    }
    State.SetBytesProcessed(State.iterations() * s64(S.Text.size()));
    State.counters["lines"] = double(S.Lines);
}

void BM_GetWrappedLineEveryLine(benchmark::State& State)
{
    FHudTextSetup& S = Setup();
    for (auto _ : State)
        for (s32 Line = 1; Line <= S.Lines; ++Line)
        {
            const FString Fetched = S.Canvas->GetWrappedLine(S.Text.c_str(), Line, 1.0f);
            benchmark::DoNotOptimize(*Fetched);
        }
    State.SetBytesProcessed(State.iterations() * s64(S.Text.size()));
}

void BM_GetWrappedLineFirst(benchmark::State& State)
{
    FHudTextSetup& S = Setup();
    for (auto _ : State)
    {
        const FString Fetched = S.Canvas->GetWrappedLine(S.Text.c_str(), 1, 1.0f);
        benchmark::DoNotOptimize(*Fetched);
    }
}

// Baseline: the engine canvas's one-pass wrap into an array of lines.
void BM_BaselineWrapStringToArray(benchmark::State& State)
{
    FHudTextSetup& S = Setup();
    TArray<FString> Lines;
    for (auto _ : State)
    {
        Lines.Empty();
        S.Canvas->WrapStringToArray(S.Text.c_str(), Lines, S.Canvas->ClipWidth, '\n');
        benchmark::DoNotOptimize(Lines.Num());
    }
    State.SetBytesProcessed(State.iterations() * s64(S.Text.size()));
}

BENCHMARK(BM_CountWrappedLines);
BENCHMARK(BM_GetWrappedLineEveryLine);
BENCHMARK(BM_GetWrappedLineFirst);
BENCHMARK(BM_BaselineWrapStringToArray);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "FrameworkBench");
}
