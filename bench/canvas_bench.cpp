// The canvas and its draw batch, CPU per frame: a UI pass of 860 sprites in
// direct mode (runs of 43 sprites per material, 20 materials), against the
// baseline of storing the same 1,720 GE vertices with a plain loop; and the
// text layout of long strings wrapped into the 480-unit screen (measured
// only, and drawn into the batch with one flush per line). The render
// interface draws nothing, so the figures are the batch's and the canvas's
// own work.
#include "bench/engine_heap_setup.h"
#include "bench/in_place_object.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"

#include <cstring>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

namespace
{
// Answers the draw calls the batch makes without recording them.
class FQuietInterface : public FFakeRenderInterface
{
public:
    void PushState() override {}
    void PopState() override {}
    void SetTransform(s32, const FMatrix&) override {}
    void SetVertexStream(void*) override {}
    void SetVertexData(void*) override {}
    void SetLighting(s32, u32, s32) override {}
    void SetMaterial(UMaterial*) override {}
    void SetIndexData(const void*, s32) override {}
    void DrawPrimitive(s32, s32, s32 Count, s32, s32) override { Drawn += Count; }
    s32 SetBatchMaterial(UMaterial*) override { return 1; }
    void DrawBatch(const void*, s32, s32 Count) override { Drawn += Count; }
    s64 Drawn = 0;
};

using bench::InPlace;

struct FCanvasSetup
{
    FCanvasSetup()
    {
        Viewport = bench::InPlaceViewport(&RI);
        for (UProxyBitmapMaterial*& M : Materials)
        {
            M = InPlace<UProxyBitmapMaterial>();
            M->USize = M->VSize = 64;
        }
        Font = bench::InPlaceAsciiFont();
        Canvas = InPlace<UCanvas>();
        Canvas->Init(Viewport);
        Canvas->Batch->Attach(Viewport, &RI);
        Canvas->DrawEnabled = 1;
        Canvas->DrawStyle = 1;
        Canvas->DrawColor = FColor{255, 255, 255, 255};
        Canvas->GlyphReveal = 1.0f;
        Canvas->ClipWidth = 480;
        Canvas->ClipHeight = 272;
        for (s32 Word = 0; Word < 400; ++Word)
            Text += (Word % 7 == 6) ? "wrapping " : "text ";
    }

    FQuietInterface RI;
    UViewport* Viewport;
    UProxyBitmapMaterial* Materials[20];
    UFont* Font;
    UCanvas* Canvas;
    std::string Text;
};

FCanvasSetup& Setup()
{
    static FCanvasSetup S;
    return S;
}

void BM_UiPass860Sprites(benchmark::State& State)
{
    FCanvasSetup& S = Setup();
    FDrawBatch& Batch = *S.Canvas->Batch;
    FDrawBatchTile Tile{};
    Tile.bSprite = 1;
    Tile.Color = FColor{255, 255, 255, 255};
    Tile.U2 = Tile.V2 = 64;
    for (auto _ : State)
    {
        Batch.BeginDrawing();
        for (s32 I = 0; I < 860; ++I)
        {
            Tile.Material = S.Materials[I / 43];
            Tile.TopLeftX = float(I % 40) * 12;
            Tile.TopLeftY = float(I / 40) * 12;
            Tile.BottomRightX = Tile.TopLeftX + 12;
            Tile.BottomRightY = Tile.TopLeftY + 12;
            Batch.AddTile(Tile);
        }
        Batch.EndDrawing();
    }
    benchmark::DoNotOptimize(S.RI.Drawn);
    State.SetItemsProcessed(State.iterations() * 860);
}

void BM_UiPassStoreBaseline(benchmark::State& State)
{
    FCanvasSetup& S = Setup();
    (void)S;
    FDirectBatchVertex* Out = GDrawBatchBuffers[0];
    for (auto _ : State)
    {
        for (s32 I = 0; I < 860; ++I)
        {
            const float X = float(I % 40) * 12, Y = float(I / 40) * 12;
            Out[2 * I] = FDirectBatchVertex{0, 0, 0xFFFFFFFFu, X, Y, 0};
            Out[2 * I + 1] = FDirectBatchVertex{1, 1, 0xFFFFFFFFu, X + 12, Y + 12, 0};
        }
        benchmark::DoNotOptimize(Out);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * 860);
}

void LayoutLongText(benchmark::State& State, s32 bDraw)
{
    FCanvasSetup& S = Setup();
    s32 XL = 0, YL = 0;
    for (auto _ : State)
    {
        S.Canvas->PenX = S.Canvas->PenY = 0;
        S.Canvas->LayoutText(bDraw, XL, YL, S.Font, 0, S.Text.c_str());
        benchmark::DoNotOptimize(YL);
    }
    State.SetBytesProcessed(State.iterations() * s64(S.Text.size()));
}
void BM_LayoutTextMeasure(benchmark::State& State)
{
    LayoutLongText(State, 0);
}
void BM_LayoutTextDraw(benchmark::State& State)
{
    LayoutLongText(State, 1);
}

BENCHMARK(BM_UiPass860Sprites);
BENCHMARK(BM_UiPassStoreBaseline);
BENCHMARK(BM_LayoutTextMeasure);
BENCHMARK(BM_LayoutTextDraw);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "CanvasBench");
}
