// Test support: a framework canvas that records the tiles, stretched tiles
// and texts it is asked to draw (with the pen, origin and clip at that
// moment) before drawing them as the canvas does, a font whose printable
// characters are all 10 × 12 texels, a texture manager with a fill icon, and
// a script fixture that sets them up over a 480 × 272 viewport.
#pragma once

#include "framework/hud/hud.h"

#include "engine/actor/tests/support/native_call.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/render/draw_batch.h"
#include "engine/render/font.h"
#include "engine/render/tests/support/canvas_fixture.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/texture.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/script_fixture.h"

#include <string>
#include <vector>

// Each override notes the call before passing it on, because the canvas may move the pen while
// drawing and the entry has to hold the position the call started from.
class URecordingECanvas : public UECanvas
{
    DECLARE_CLASS(URecordingECanvas, UECanvas, 0, Core)
public:
    URecordingECanvas() {}

    // Shared by Tiles and Stretched. In a Stretched entry PenX and PenY hold the rectangle's own X
    // and Y, not the canvas pen.
    struct FTileCall
    {
        UMaterial* Material;
        float XL, YL, U, V, UL, VL;
        float PenX, PenY;
    };
    struct FTextCall
    {
        std::string Text;
        float PenX, PenY, OriginX, OriginY, ClipWidth;
    };
    void DrawTile(UMaterial* Material, float XL, float YL, float U, float V, float UL, float VL) override
    {
        Tiles.push_back({Material, XL, YL, U, V, UL, VL, PenX, PenY});
        UECanvas::DrawTile(Material, XL, YL, U, V, UL, VL);
    }
    void DrawTileStretchedRect(UMaterial* Material, float X, float Y, float XL, float YL, float U, float V,
                               float UL, float VL) override
    {
        Stretched.push_back({Material, XL, YL, U, V, UL, VL, X, Y});
        UECanvas::DrawTileStretchedRect(Material, X, Y, XL, YL, U, V, UL, VL);
    }
    void DrawText(const char* Text, s32 bCarriageReturn) override
    {
        // Text is copied into a std::string, so the entry outlives the caller's buffer; a null
        // Text isn't allowed here.
        Texts.push_back({Text, PenX, PenY, OriginX, OriginY, ClipWidth});
        UECanvas::DrawText(Text, bCarriageReturn);
    }
    std::vector<std::string> TextLines() const
    {
        std::vector<std::string> Lines;
        for (const FTextCall& Call : Texts)
            Lines.push_back(Call.Text);
        return Lines;
    }

    std::vector<FTileCall> Tiles;
    std::vector<FTileCall> Stretched;
    std::vector<FTextCall> Texts;
};

class ATestTextureManager : public TNeutralActorSlots<AETextureManager>
{
    DECLARE_CLASS(ATestTextureManager, AETextureManager, 0, Core)
public:
    ATestTextureManager() {}
};

class HudCanvasTest : public ScriptTest
{
protected:
    static constexpr s32 kGlyphWidth = 10;
    static constexpr s32 kGlyphHeight = 12;

    void SetUp() override
    {
        ScriptTest::SetUp();
        // Clears the global so that a blend left by an earlier test can't reach this one's
        // drawing.
        GCanvasFinalBlend = nullptr;
        Viewport = new (Pkg, N("HudViewport")) UTestViewport;
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->RenderInterface = &RI;
        Page = new (Pkg, N("HudFontPage")) UTexture;
        Page->USize = Page->VSize = 1;
        Font = new (Pkg, N("HudFont")) UFont;
        FGlyphPage& P = AddTestFontPage(Font, Page);
        // Covers codes 32 to 126, 95 characters. Each glyph starts with its own code, so 'A' gets
        // {65, 0, 10, 12} and no two characters have the same values.
        for (s32 C = 32; C < 127; C++)
            P.Characters[C] = FGlyph{C, 0, kGlyphWidth, kGlyphHeight};
        Canvas = new (Pkg, N("HudCanvas")) URecordingECanvas;
        SetUpTestCanvas(Canvas, Viewport, Font);
        Symbols["Canvas"] = Canvas;
        Fill = new (Pkg, N("HudFill")) UTexture;
        Fill->USize = Fill->VSize = 16;
        Manager = new (Pkg, N("HudIcons")) ATestTextureManager;
        Symbols["Icons"] = Manager;
        AddIcon(Fill, 32, 48, 16, 8);
        // The icon just added is the first in the list, hence index 0.
        Manager->FillIconIndex = 0;
    }
    void TearDown() override
    {
        // The canvas is destroyed while the fixture is still up; ScriptTest::TearDown has to come
        // after it.
        Canvas->DestroyObject();
        ScriptTest::TearDown();
    }
    FIconEntry& AddIcon(UMaterial* Material, float U, float V, float USize, float VSize)
    {
        // AddZeroed returns the index of the new entry. The returned reference is good only until
        // the next AddIcon, since growing the array can move its entries.
        FIconEntry& Icon = Manager->Icons[Manager->Icons.AddZeroed()];
        Icon.Material = Material;
        Icon.U = U;
        Icon.V = V;
        Icon.USize = USize;
        Icon.VSize = VSize;
        return Icon;
    }
    FNativeCallResult Call(UObject* Object, FNativeFunction Native, const char* Operands,
                           u8* Locals = nullptr)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        // Each call writes to the one shared Result buffer, so read an answer before making the
        // next call.
        return Harness.Call(Object, Native, Operands, Result);
    }
    s32 IntResult() const
    {
        s32 Value;
        // Copies the first four bytes of Result; memcpy avoids reading a byte buffer through an
        // s32 pointer.
        std::memcpy(&Value, Result, sizeof(Value));
        return Value;
    }

    FFakeRenderInterface RI;
    UTestViewport* Viewport = nullptr;
    UTexture* Page = nullptr;
    UFont* Font = nullptr;
    URecordingECanvas* Canvas = nullptr;
    UTexture* Fill = nullptr;
    ATestTextureManager* Manager = nullptr;
    alignas(16) u8 Result[32] = {};
};
