// The canvas's script natives: parameters with their defaults and out
// variables, the clipped tile, the pen rounding of StrLen, the colour's alpha
// rule, missing materials and fonts, and registration by number and name.
#include "engine/actor/tests/support/native_call.h"
#include "engine/render/canvas.h"
#include "engine/render/tests/support/canvas_fixture.h"
#include "engine/render/draw_batch.h"
#include "engine/render/font.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/render/texture.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/script_fixture.h"

#include <gtest/gtest.h>

namespace
{
// Out variables live in static data, whose addresses fit 32 bits.
alignas(16) u8 GLocals[64];

// Runs canvas natives as script would. Call takes the operands as text, in which Tile and
// Controller are entries of Symbols and XL, YL and S are properties laid over GLocals. The native
// writes its out variables into that buffer and Local reads them back.
class CanvasNatives : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // This global points at an object of the previous test's object system, so it must be
        // cleared before a canvas can use it again.
        GCanvasFinalBlend = nullptr;
        // Wipes the out values of the previous test. No live string is overwritten, because
        // TearDown has already destroyed the one at offset 16.
        std::memset(GLocals, 0, sizeof(GLocals));
        UClass* Holder = MakeClass("CanvasNativeLocals");
        // The function exists to give names to offsets in GLocals: XL at 0, YL at 4 and S at 16.
        // Local and Text depend on the same layout, so they have to change together.
        UFunction* Locals = AddFunction(Holder, "Locals");
        AddProperty<UFloatProperty>(Locals, "XL")->Offset = 0;
        AddProperty<UFloatProperty>(Locals, "YL")->Offset = 4;
        // String operands come from a variable S (the call harness runs no
        // function whose code a string constant could be read from).
        AddProperty<UStrProperty>(Locals, "S")->Offset = 16;
        // The bytes at offset 16 must hold a constructed string before Text() is assigned to.
        // TearDown destroys it by hand, as a static byte buffer does not.
        new (GLocals + 16) FString();
        Viewport = new (Pkg, N("Viewport")) UTestViewport;
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->RenderInterface = &RI;
        Controller = new (Pkg, N("Controller")) ATestPlayerController;
        Controller->ViewRenderMode = RENDER_MODE_NORMAL;
        Viewport->Actor = Controller;
        Symbols["Controller"] = Controller;
        Texture = new (Pkg, N("Tile")) UTexture;
        // With a size of one, dividing texel coordinates by the texture size changes nothing, so
        // the U values in the tests read as texels.
        Texture->USize = Texture->VSize = 1;
        Symbols["Tile"] = Texture;
        Font = new (Pkg, N("Font")) UFont;
        FGlyphPage& P = AddTestFontPage(Font, Texture);
        // Both letters are 30 wide and 10 high, which gives 60 by 10 for the string "ab".
        for (u8 C : {'a', 'b'})
            P.Characters[C] = FGlyph{C, 0, 30, 10};
        Canvas = new (Pkg, N("Canvas")) UCanvas;
        SetUpTestCanvas(Canvas, Viewport, Font);
    }
    void TearDown() override
    {
        // The canvas is destroyed while the viewport and the object system it was set up with
        // still exist, so this comes before the base teardown.
        Canvas->DestroyObject();
        Text().~FString();
        ScriptTest::TearDown();
    }
    // The cast turns a UCanvas member into the general native type, which holds because the object
    // passed along is a UCanvas. The harness is new for each call, but GLocals and the canvas keep
    // their state from one call to the next.
    FNativeCallResult Call(u32 (UCanvas::*Exec)(FScriptFrame&, void*), const char* Operands)
    {
        FNativeCallHarness Harness(Resolver(), GLocals);
        return Harness.Call(Canvas, static_cast<FNativeFunction>(Exec), Operands, Result);
    }
    static FString& Text() { return *reinterpret_cast<FString*>(GLocals + 16); }
    // Index counts floats, so 0 is XL and 1 is YL. The bytes are copied out, since the buffer is
    // not an array of floats.
    float Local(s32 Index) const
    {
        float Value;
        std::memcpy(&Value, GLocals + 4 * Index, 4);
        return Value;
    }

    FRenderViewWorld::FFrameRecordingInterface RI; // notes full level frames while a world is set up
    UTestViewport* Viewport = nullptr;
    ATestPlayerController* Controller = nullptr;
    UTexture* Texture = nullptr;
    UFont* Font = nullptr;
    UCanvas* Canvas = nullptr;
    alignas(16) u8 Result[32] = {};
};

TEST_F(CanvasNatives, StrLenMeasuresAndLeavesThePenOnWholeUnits)
{
    Canvas->SetPos(10.7f, 5.2f);
    Text() = "ab";
    const FNativeCallResult R =
        Call(&UCanvas::execStrLen, "LocalVariable S LocalVariable XL LocalVariable YL");
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_EQ(R.Code, u32(NR_NoValue));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(Local(0), 60.0f);
    EXPECT_EQ(Local(1), 10.0f);
    // 10.7 becomes 10 and not 11, so the fraction is cut off instead of rounded to the nearest
    // unit.
    EXPECT_EQ(Canvas->PenX, 10.0f);
    EXPECT_EQ(Canvas->PenY, 5.0f);

    Text() = "b";
    Call(&UCanvas::execTextSize, "LocalVariable S LocalVariable XL LocalVariable YL");
    EXPECT_EQ(Local(0), 30.0f);
}

TEST_F(CanvasNatives, DrawTileClippedCutsAtThePenAndTheClip)
{
    // The pen starts 10 units left of the clip region, so a tile 40 wide spans -10 to 30.
    Canvas->SetPos(-10, 0);
    FNativeCallResult R =
        Call(&UCanvas::execDrawTileClipped,
             "ObjectConst Tile FloatConst 40 FloatConst 20 FloatConst 0 FloatConst 0 FloatConst 80 "
             "FloatConst 40");
    ASSERT_TRUE(R.EndStepped) << R.Error;
    // A reference, so it also shows the vertices added by the later calls. Each tile adds two, its
    // opposite corners.
    const auto& V = Canvas->Batch->Vertices;
    ASSERT_EQ(V.Num(), 2);
    EXPECT_EQ(V[0].Position.X, 0.0f);
    EXPECT_EQ(V[1].Position.X, 30.0f);
    EXPECT_EQ(V[0].U, 20.0f);
    // 80 texels over 40 units make two texels a unit. The 10 units cut away skip 20 texels, and
    // the 30 that stay cover 60.
    EXPECT_EQ(V[1].U - V[0].U, 60.0f);
    EXPECT_EQ(Canvas->PenX, 30.0f);
    EXPECT_EQ(Canvas->LineHeight, 20.0f);

    // The pen is at 30, so a clip width of 40 leaves 10 of the next tile's 20 units. At one texel
    // a unit its source is cut to 10 as well.
    Canvas->SetClip(40, 272);
    Call(
        &UCanvas::execDrawTileClipped,
        "ObjectConst Tile FloatConst 20 FloatConst 20 FloatConst 0 FloatConst 0 FloatConst 20 FloatConst 20");
    EXPECT_EQ(V[3].Position.X - V[2].Position.X, 10.0f) << "cut at the clip width";
    EXPECT_EQ(V[3].U - V[2].U, 10.0f);

    Canvas->SetPos(5, 5);
    Call(&UCanvas::execDrawTileClipped,
         "ObjectConst Tile FloatConst 0 FloatConst 20 FloatConst 0 FloatConst 0 FloatConst 20 FloatConst 20");
    EXPECT_EQ(V.Num(), 4);
    EXPECT_EQ(Canvas->PenX, 5.0f) << "no width: nothing drawn, the pen stays";
    Call(&UCanvas::execDrawTileClipped,
         "NoObject FloatConst 10 FloatConst 20 FloatConst 0 FloatConst 0 FloatConst 20 FloatConst 20");
    EXPECT_EQ(Canvas->PenX, 5.0f);
}

TEST_F(CanvasNatives, DefaultsOfOptionalParameters)
{
    // Nothing stands for an omitted alpha. An omitted alpha and an explicit 0 both become 255,
    // while any other value, such as 9, is kept.
    struct FCase
    {
        const char* Operands;
        FColor Color;
    } Cases[] = {
        {"ByteConst 1 ByteConst 2 ByteConst 3 Nothing", {1, 2, 3, 255}},
        {"ByteConst 1 ByteConst 2 ByteConst 3 ByteConst 0", {1, 2, 3, 255}},
        {"ByteConst 1 ByteConst 2 ByteConst 3 ByteConst 9", {1, 2, 3, 9}},
    };
    for (const FCase& C : Cases)
    {
        const FNativeCallResult R = Call(&UCanvas::execSetDrawColor, C.Operands);
        EXPECT_TRUE(R.EndStepped) << C.Operands << R.Error;
        EXPECT_EQ(Canvas->DrawColor, C.Color) << C.Operands;
    }

    Canvas->SetPos(5, 0);
    Text() = "ab";
    Call(&UCanvas::execDrawText, "LocalVariable S Nothing");
    EXPECT_EQ(Canvas->PenX, 0.0f) << "a carriage return by default";
    // The pen goes down 10 for the text and 10 more for the line height that the text left behind.
    EXPECT_EQ(Canvas->PenY, 20.0f) << "the text's height, then the line height";
    // False turns the carriage return off, so the pen stays on the line and moves on by the text's
    // width, 2 * 30.
    Call(&UCanvas::execDrawText, "LocalVariable S False");
    EXPECT_EQ(Canvas->PenX, 60.0f);
}

TEST_F(CanvasNatives, PenAndTileNatives)
{
    Call(&UCanvas::execSetOrigin, "FloatConst 100 FloatConst 50");
    Call(&UCanvas::execSetPos, "FloatConst 1 FloatConst 2");
    Call(&UCanvas::execSetClip, "FloatConst 30 FloatConst 40");
    EXPECT_EQ(Canvas->OriginX, 100.0f);
    EXPECT_EQ(Canvas->PenY, 2.0f);
    EXPECT_EQ(Canvas->ClipHeight, 40.0f);

    Call(&UCanvas::execDrawTile,
         "NoObject FloatConst 10 FloatConst 10 FloatConst 0 FloatConst 0 FloatConst 1 "
         "FloatConst 1");
    EXPECT_EQ(Canvas->PenX, 1.0f) << "a missing material leaves the pen";
    Call(&UCanvas::execDrawTile, "ObjectConst Tile FloatConst 10 FloatConst 10 FloatConst 0 FloatConst 0 "
                                 "FloatConst 1 FloatConst 1");
    EXPECT_EQ(Canvas->PenX, 11.0f);
    // The vertex is at origin 100 plus pen 1. The pen itself stays relative to the origin, which
    // is why it reads 11 after the tile and not 111.
    EXPECT_EQ(Canvas->Batch->Vertices[0].Position.X, 101.0f);

    // Vertices and primitive count are emptied together so that they agree, and the next tile then
    // starts at index 0.
    Canvas->Batch->Vertices.Empty();
    Canvas->Batch->PrimitiveCount = 0;
    Call(&UCanvas::execDrawTileScaled, "ObjectConst Tile FloatConst 4 FloatConst 2");
    EXPECT_EQ(Canvas->Batch->Vertices[1].Position.X - Canvas->Batch->Vertices[0].Position.X, 4.0f);

    Call(&UCanvas::execSetVirtualResolution, "IntOne");
    EXPECT_EQ(Canvas->Batch->bVirtualResolution, 1);

    // With no font there is nothing to measure or draw with, yet the native must still get through
    // its parameters.
    Canvas->Font = nullptr;
    Text() = "ab";
    const FNativeCallResult R = Call(&UCanvas::execDrawTextClipped, "LocalVariable S Nothing");
    EXPECT_TRUE(R.EndStepped);
}

TEST_F(CanvasNatives, LinesCirclesActorsAndPortalsBuildTheirViews)
{
    FRenderViewWorld World(Pkg, "CN");
    // The controller is tied to the test world before the actor and portal calls, since those
    // render views of its level.
    Controller->Level = World.Level;
    Controller->LevelInfo = World.Info;
    Controller->FieldOfView = 85.0f;
    Controller->ViewRenderMode = RENDER_MODE_NORMAL;
    Viewport->ScaleX = Viewport->ScaleY = 1.0f;
    Viewport->Canvas = Canvas;

    // The line step draws nothing: the pen moves and the size comes back.
    Viewport->SizeX = 640;
    Canvas->SetPos(10, 20);
    Call(&UCanvas::execDrawLineTo, "FloatConst 30 FloatConst 40");
    EXPECT_EQ(Viewport->SizeX, 640);
    EXPECT_EQ(Viewport->SizeY, 272);
    EXPECT_EQ(Canvas->PenX, 30.0f);
    EXPECT_EQ(Canvas->PenY, 40.0f);
    EXPECT_TRUE(RI.Calls.empty());
    Viewport->SizeX = 480;

    Canvas->SetPos(100, 100);
    Call(&UCanvas::execDrawCircle, "FloatConst 10 IntConst 4");
    // The last of the four steps closes the circle at angle zero, so the pen ends one radius to
    // the right of the centre, at 100 + 10. The comparison is loose because of the trigonometry.
    EXPECT_NEAR(Canvas->PenX, 110.0f, 1e-4f);
    EXPECT_NEAR(Canvas->PenY, 100.0f, 1e-4f);
    Call(&UCanvas::execDrawCircle, "FloatConst 10 IntConst 0");
    EXPECT_NEAR(Canvas->PenX, 120.0f, 1e-4f) << "only the first SetPos";

    // The actor: drawn once through an actor view, in wire frame (so unlit).
    World.MakeDrawn(Controller);
    // The two True operands ask for wire frame and a depth clear. Nothing leaves the field of view
    // to its default, the controller's 85.
    Call(&UCanvas::execDrawActor, "ObjectConst Controller True True Nothing");
    ASSERT_EQ(World.Calls.DrawnActors, std::vector<AActor*>{Controller});
    EXPECT_EQ(World.Calls.FieldsOfView[0].first, 85.0f) << "the viewport actor's field of view by default";
    EXPECT_EQ(World.Calls.RenderModes[0], RENDER_MODE_WIREFRAME);
    // The wire frame mode is put in force for this one view, and the controller has its own mode
    // back afterwards.
    EXPECT_EQ(Controller->ViewRenderMode, RENDER_MODE_NORMAL);
    EXPECT_EQ(RI.CountOf(11), 1) << "the depth is cleared";

    // Emptied so that the front, back and count checks below see the portal alone. World.Calls is
    // not emptied, so the portal's field of view is entry 1.
    RI.Calls.clear();
    Call(&UCanvas::execDrawPortal, "IntConst 1 IntConst 2 IntConst 30 IntConst 40 ObjectConst Controller "
                                   "VectorConst 0 0 0 RotationConst 0 0 0 Nothing Nothing");
    ASSERT_EQ(World.Calls.LevelFrames, 1);
    // With the trailing operands omitted the portal uses 90 degrees, not the controller's 85 that
    // the actor view took.
    EXPECT_EQ(World.Calls.FieldsOfView[1], (std::pair<float, float>{90.0f, 90.0f}))
        << "the viewport actor's field of view is set while the view renders";
    EXPECT_EQ(Controller->FieldOfView, 85.0f) << "and put back";
    ASSERT_EQ(RI.Primitives.size(), 1u) << "the black sprite clears the portal's depth";
    EXPECT_EQ(RI.Primitives[0].Type, DBP_SpriteList);
    EXPECT_EQ(RI.Calls.front(), 5);
    EXPECT_EQ(RI.Calls.back(), 6);
    EXPECT_EQ(RI.CountOf(10), 1);
}

TEST_F(CanvasNatives, RegisteredByNumberAndByName)
{
    // A null entry yields false, so a name that is not registered fails the check instead of
    // crashing it.
    const auto Is = [](const Native* Entry, u32 (UCanvas::*Exec)(FScriptFrame&, void*))
    { return Entry && Entry->Func == static_cast<FNativeFunction>(Exec); };
    EXPECT_TRUE(Is(&GNativeTable[464], &UCanvas::execStrLen));
    EXPECT_TRUE(Is(&GNativeTable[749], &UCanvas::execDrawCircle));
    EXPECT_TRUE(Is(&GNativeTable[874], &UCanvas::execDrawTileStretchedV));
    EXPECT_TRUE(Is(FindNativeOf<UCanvas>("intUCanvasexecStrLen"), &UCanvas::execStrLen));
    EXPECT_TRUE(
        Is(FindNativeOf<UCanvas>("intUCanvasexecWrapStringToArray"), &UCanvas::execWrapStringToArray));
    // DrawCircle was found by number above but has no row in the name table, so the two ways of
    // registering are separate.
    EXPECT_EQ(FindNativeOf<UCanvas>("intUCanvasexecDrawCircle"), nullptr);
    EXPECT_EQ(FindNativeOf<UCanvas>("intUCanvasexecSetVirtualResolution"), nullptr);
    s32 Rows = 0;
    // Walks the linked rows of the name table. Adding or dropping a native registered by name
    // changes the total, and the 23 below must then be changed with it.
    for (FNativeNameRow* Row = TNativeNameTable<UCanvas>::Head; Row; Row = Row->Next)
        ++Rows;
    EXPECT_EQ(Rows, 23);
}
} // namespace
