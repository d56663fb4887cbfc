// The UI's drawing, CPU per frame: GameFont::DrawText of a 255-character
// string into the UI batch, against the baseline of handing the batch the
// same 255 tiles ready-made; and DrawUi of a full page (48 images of two
// bitmaps, 30 outlined rectangles, 12 texts) with the HUD cache mode's replay
// on (every element commits its kept vertices) and off (every tile computed
// again). The counters give the tiles and flushes of a frame. The render
// interface draws nothing, so the figures are the UI's and the batch's own.
// Also DrawUi of the full HUD page ("P_Hud" with its handler: the bars,
// gauges and icons as 16 images, 34 further elements as rectangles, 12
// texts) the same two ways.
#include "core/base/launcher_services.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/base/launcher_command_line.h"
#include "tools/pyrel_fixtures/drawing_page.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <string>

using namespace pyrel;
using namespace pyrel::fixtures;

namespace
{
constexpr u32 kImages = 48;
constexpr u32 kRects = 30;
constexpr u32 kTexts = 12;
constexpr u32 kTextUnits = 255;
constexpr u32 kHudRects = 34;
constexpr u32 kHudTexts = 12;

// The HUD page's element ids: its images, then further elements it shows or
// hides, then its texts (the rest get ids of their own).
std::vector<u32> HudElementIds()
{
    std::vector<u32> Ids = {HudHackBar::kImageId,        HudWeaponBar::kImageId,
                            HudHealthGauge::kIds[0],     HudHealthGauge::kIds[1],
                            HudEnergyGauge::kIds[0],     HudEnergyGauge::kIds[1],
                            HudModeHealthGauge::kIds[0], HudModeHealthGauge::kIds[1],
                            HudModeHeatGauge::kIds[0],   HudModeHeatGauge::kIds[1]};
    for (u32 Id : HudWeaponIcon::kImageIds)
        Ids.push_back(Id);
    for (u32 Id : HudActionIcon::kImageIds)
        Ids.push_back(Id);
    for (u32 Id : HudPageHandler::kModeIconIds)
        Ids.push_back(Id);
    for (u32 Id : HudPageHandler::kHiddenBesideModeIcons)
        Ids.push_back(Id);
    for (u32 Id :
         {HudHealthGauge::kIds[2], HudHealthGauge::kIds[3], HudEnergyGauge::kIds[2],
          HudPageHandler::kGoalIconId, HudPageHandler::kLocalPanelId, HudPageHandler::kOtherPanelId,
          HudPageHandler::kBlackScreenId, HudPageHandler::kHiddenEveryTick, HudPageHandler::kTimerId})
        Ids.push_back(Id);
    while (Ids.size() < 16 + kHudRects)
        Ids.push_back(0x200 + u32(Ids.size()));
    Ids.push_back(HudPageHandler::kMultiplierTextId);
    return Ids;
}

// Counts the draws without recording them.
class FCountingInterface : public FFakeRenderInterface
{
public:
    void PushState() override {}
    void PopState() override {}
    void SetTransform(s32, const FMatrix&) override {}
    void SetVertexData(void*) override {}
    void SetLighting(s32, u32, s32) override {}
    void SetIndexData(const void*, s32) override {}
    s32 SetBatchMaterial(UMaterial*) override { return 1; }
    void DrawBatch(const void*, s32, s32 Count) override
    {
        Primitives += Count;
        ++Flushes;
    }
    s64 Primitives = 0;
    s64 Flushes = 0;
};

template <class T> T* InPlace()
{
    void* Memory = ::operator new(sizeof(T), std::align_val_t(16));
    std::memset(Memory, 0, sizeof(T));
    return new (Memory) T;
}

UTexture* MakeTexture(const char* Name, s32 Size)
{
    UPackage* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("hv_drawing_pyl", 2));
    auto* Texture = new (Package, FName::FromText(Name, 2)) UTexture;
    Texture->USize = Texture->VSize = Size;
    return Texture;
}

// The UI manager over the game's host objects, the drawing page open, the
// frame's display list begun and the viewport's canvas batch.
struct FUiDrawingSetup
{
    FUiDrawingSetup() : Installed(Files)
    {
        UObject::StartObjectSystem();
        qelVolatileRelease();
        GUseLinkList = 1;
        PSPDisplayListManager::Init();
        PSPDisplayListManager::Start();
        MakeTexture("ICONS", 64);
        MakeTexture("PANEL", 64);
        MakeTexture("BENCH_0", 256);
        Files.Files[std::string(kUiDataFolder) + "hv_drawing.pyb"] =
            DrawingPageScene(kImages, kRects, kTexts);
        Files.Files[std::string(kUiDataFolder) + kDrawingFontFile] = DrawingPageFont();
        Files.Files[std::string(kUiDataFolder) + "hv_hud.pyb"] =
            DrawingPageScene(16, kHudRects, kHudTexts, kHudPageId, HudElementIds());
        Viewport = static_cast<UViewport*>(::operator new(sizeof(UViewport), std::align_val_t(16)));
        std::memset(static_cast<void*>(Viewport), 0, sizeof(UViewport));
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->RenderInterface = &RI;
        Canvas = InPlace<UCanvas>();
        Canvas->Init(Viewport);
        Viewport->Canvas = Canvas;
        Manager = new UiManager;
        Manager->InitUi();
        Manager->SetViewport(Viewport);
        Loaded = Manager->LoadUiScene("hv_drawing.pyb", 0, nullptr);
        Opened = Loaded && Manager->OpenPageByName(kDrawingPageName);
        Font = Loaded ? dynamic_cast<GameFont*>(Loaded->FindFont("Bench")) : nullptr;
    }

    FMemoryFileManager Files;
    ScopedMainFileManager Installed;
    FCountingInterface RI;
    UViewport* Viewport = nullptr;
    UCanvas* Canvas = nullptr;
    UiManager* Manager = nullptr;
    Scene* Loaded = nullptr;
    bool Opened = false;
    GameFont* Font = nullptr;
};

FUiDrawingSetup& Setup()
{
    static FUiDrawingSetup S;
    return S;
}

std::u16string LongText()
{
    std::u16string Text;
    for (u32 I = 0; Text.size() < kTextUnits; ++I)
        Text += (I % 6 == 5) ? u' ' : char16_t(u'A' + I % 26);
    return Text.substr(0, kTextUnits);
}

void BeginPass(FDrawBatch& Batch, FUiDrawingSetup& S)
{
    Batch.Attach(S.Viewport, &S.RI);
    Batch.bVirtualResolution = 1;
    Batch.BeginDrawing();
}

void BM_GameFontDrawText255(benchmark::State& State)
{
    FUiDrawingSetup& S = Setup();
    if (!S.Font)
    {
        State.SkipWithError("the drawing font did not load");
        return;
    }
    const std::u16string Text = LongText();
    TextDrawParams Params;
    Params.Color = 0xFFFFFFFFu;
    S.Manager->HudCacheMode = false;
    FDrawBatch& Batch = *S.Canvas->Batch;
    for (auto _ : State)
    {
        BeginPass(Batch, S);
        S.Font->DrawText(Text.c_str(), 10, 200, Params, kTextUnits, false, 0.0f);
        Batch.EndDrawing();
    }
    State.SetItemsProcessed(State.iterations() * kTextUnits);
}

// The same glyph tiles, computed once, handed to the batch.
void BM_DrawTextTilesBaseline(benchmark::State& State)
{
    FUiDrawingSetup& S = Setup();
    if (!S.Font)
    {
        State.SkipWithError("the drawing font did not load");
        return;
    }
    FDrawBatchTile Tile{};
    Tile.bSprite = 1;
    Tile.Color = FColor{255, 255, 255, 255};
    Tile.Material = S.Font->Pages[0];
    FDrawBatch& Batch = *S.Canvas->Batch;
    for (auto _ : State)
    {
        BeginPass(Batch, S);
        for (u32 I = 0; I < kTextUnits; ++I)
        {
            if (I % 6 == 5) continue;
            Tile.TopLeftX = float(10 + I * 12);
            Tile.TopLeftY = 267.0f;
            Tile.BottomRightX = Tile.TopLeftX + 12;
            Tile.BottomRightY = 283.0f;
            Tile.U1 = float(I % 16) * 16;
            Tile.U2 = Tile.U1 + 12;
            Tile.V2 = 16;
            Batch.AddTile(Tile);
        }
        Batch.EndDrawing();
    }
    State.SetItemsProcessed(State.iterations() * kTextUnits);
}

void DrawFrames(benchmark::State& State, FUiDrawingSetup& S, bool Replay);

void DrawPage(benchmark::State& State, bool Replay)
{
    FUiDrawingSetup& S = Setup();
    if (!S.Opened)
    {
        State.SkipWithError("the drawing page did not open");
        return;
    }
    DrawFrames(State, S, Replay);
}

void DrawFrames(benchmark::State& State, FUiDrawingSetup& S, bool Replay)
{
    S.Manager->SetHudCacheMode(Replay);
    // Past the refresh frames: with the cache mode every element replays.
    for (s32 Frame = 0; Frame < 210; ++Frame)
        S.Manager->DrawUi();
    const s64 Primitives = S.RI.Primitives, Flushes = S.RI.Flushes;
    for (auto _ : State)
        S.Manager->DrawUi();
    const double Frames = double(State.iterations());
    State.counters["tiles"] = double(S.RI.Primitives - Primitives) / Frames;
    State.counters["flushes"] = double(S.RI.Flushes - Flushes) / Frames;
    State.SetItemsProcessed(State.iterations());
}

void BM_DrawUiFullPageReplayOn(benchmark::State& State)
{
    DrawPage(State, true);
}

void BM_DrawUiFullPageReplayOff(benchmark::State& State)
{
    DrawPage(State, false);
}

// The HUD page replaces the drawing page for the rest of the run.
void DrawHud(benchmark::State& State, bool Replay)
{
    FUiDrawingSetup& S = Setup();
    static const bool Opened = [&S]
    {
        if (!S.Manager->LoadUiScene("hv_hud.pyb", 1, nullptr)) return false;
        S.Manager->RemoveTopPage();
        return S.Manager->OpenPageByName("P_Hud") != nullptr;
    }();
    if (!Opened)
    {
        State.SkipWithError("the HUD page did not open");
        return;
    }
    DrawFrames(State, S, Replay);
}

void BM_DrawUiHudReplayOn(benchmark::State& State)
{
    DrawHud(State, true);
}

void BM_DrawUiHudReplayOff(benchmark::State& State)
{
    DrawHud(State, false);
}

BENCHMARK(BM_GameFontDrawText255);
BENCHMARK(BM_DrawTextTilesBaseline);
BENCHMARK(BM_DrawUiFullPageReplayOn);
BENCHMARK(BM_DrawUiFullPageReplayOff);
BENCHMARK(BM_DrawUiHudReplayOn);
BENCHMARK(BM_DrawUiHudReplayOff);
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    EnsureObjectTestHeap();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
