// Text layout of a 2,000-unit text in a 300-pixel box: word wrap with
// justified lines (wrap pass, measure pass, draw pass), against the same text
// laid out as one unwrapped line per line feed. Reports the runtime heap
// calls per layout.
#include "bench/ui_bench_allocator.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_matrix_stack.h"

#include <benchmark/benchmark.h>

using namespace pyrel;

namespace
{
// Transform calls do nothing and GetTop hands out the same identity array, so no matrix arithmetic
// enters the timing.
class FlatMatrixStack final : public MatrixStack
{
public:
    void GetTop(const float** Out) override { *Out = Identity; }
    bool Push() override { return true; }
    void Pop() override {}
    void Translate(float, float, float) override {}
    void Scale(float, float, float) override {}
    void Rotate(float, float, float, float) override {}

    float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Printable ASCII with advances 4..11; drawing costs nothing.
class BenchFont final : public FontResource
{
public:
    BenchFont()
    {
        Height = 12;
        GlyphCount = 96;
        Glyphs = static_cast<FontGlyph*>(UiAlloc(GlyphCount * sizeof(FontGlyph)));
        for (u16 I = 0; I < GlyphCount; ++I)
        {
            Glyphs[I] = FontGlyph{u16(I + 32), 8, 12, 0, 0, u8(4 + I % 8)};
            Map.Set(char16_t(I + 32), I, false);
        }
    }
    bool Load(UiPathBase*, const char*, Scene*) override { return false; }
    void DrawText(const char16_t*, s32, s32, const TextDrawParams&, u32 Count, bool, float) override
    {
        Drawn += Count;
    }

    u64 Drawn = 0;
};

FCountingAllocator GBenchAllocator;

// Both benchmarks share this body and differ only in the line feeds, the word-wrap bit and the
// alignment.
void RunLayout(benchmark::State& State, bool Wrapped)
{
    GAllocator = &GBenchAllocator;
    FlatMatrixStack Matrices;
    InstallMatrixStack(&Matrices);
    g_UiDrawState = new DrawState;
    {
        // The inner scope destroys Text before the Named and Font it points to, and all three
        // while the draw state and matrix stack are still installed.
        BenchFont Font;
        NamedFont Named;
        Named.Font = &Font;
        TextElement Text;
        TextKey* Key = new TextKey;
        Key->Rect = {0, 300, 0, 2000};
        Key->FontHeight = 12.0f;
        Key->LineHeight = 12;
        Text.CurrentKey = Key;
        Text.Font = &Named;
        static const char16_t Words[] = u"lorem ipsum dolor sit amet, consectetur adipiscing elit; ";
        char16_t Source[2001];
        // The phrase repeats every 57 units, its terminator left out. Unwrapped, each 50th unit
        // becomes a line feed in place of the phrase's character, which gives 40 lines of 49
        // characters.
        for (u32 I = 0; I < 2000; ++I)
            Source[I] = Wrapped || I % 50 != 49 ? Words[I % (sizeof(Words) / 2 - 1)] : u'\n';
        Source[2000] = 0;
        Text.Text.Set(Source);
        Text.SetFormatBit(TextElementBase::TEXT_WordWrap, Wrapped);
        Text.SetAlignment(Wrapped ? TEXTALIGN_Justify : TEXTALIGN_Left, TEXTVALIGN_Top);

        // Calls runs on across benchmarks and has already counted the setup, so only the
        // difference from here belongs to the draws.
        const u64 Before = GBenchAllocator.Calls;
        for (auto _ : State)
            Text.Draw();
        State.counters["heap_calls_per_layout"] =
            double(GBenchAllocator.Calls - Before) / double(State.iterations());
        State.counters["lines"] = double(Text.Params.LineCount);
        State.SetItemsProcessed(State.iterations() * 2000);
    }
    delete g_UiDrawState;
    g_UiDrawState = nullptr;
    // Matrices is a local, so the installed pointer must be cleared before this function returns.
    ClearMatrixStack();
}

void BM_TextLayoutWrapJustify(benchmark::State& State)
{
    RunLayout(State, true);
}

void BM_TextLayoutLineFeedsOnly(benchmark::State& State)
{
    RunLayout(State, false);
}
} // namespace

BENCHMARK(BM_TextLayoutWrapJustify);
BENCHMARK(BM_TextLayoutLineFeedsOnly);
BENCHMARK_MAIN();
