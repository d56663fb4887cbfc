// The canvas's script natives: each reads its parameters from the byte code,
// checks what needs checking and calls the canvas operation. The actor and
// portal natives also render a view into the canvas's viewport.
#include "core/base/trace.h"
#include "core/natives/natives_operands.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/runtime/native_lookup.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

#include <cmath>
#include <vector>

namespace
{
// Writes a float through an out parameter's variable (none: dropped).
void WriteOut(u8* Address, float Value)
{
    // The bytes are copied, so the script variable's address need not be aligned for a float.
    if (Address) std::memcpy(Address, &Value, sizeof(Value));
}

// The camera the viewport's actor reports for ViewActor at its own place.
struct FCalcView
{
    // CallEvent gets the address of this block and the caller reads the fields back afterwards, so
    // their order and types must match the parameters of the PlayerCalcView event.
    AActor* ViewActor;
    FVector Location;
    FRotator Rotation;
};
FCalcView PlayerCalcView(AActor* Actor, AActor* ViewActor)
{
    // Seeded with the actor's own place, so a field the event leaves alone still holds a usable
    // camera.
    FCalcView Parms{ViewActor, Actor->Location, Actor->Rotation};
    Actor->CallEvent(Actor->FindEventFunction(FName::FromText("PlayerCalcView"), 0), &Parms);
    return Parms;
}
} // namespace

// Measures with the current Font by running StrLenf from a zeroed pen, then hands width and height
// to the two out parameters. Nothing is drawn.
u32 UCanvas::execStrLen(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    u8* XL = ReadOutParam(Stack);
    u8* YL = ReadOutParam(Stack);
    // As in the other natives, the parameter list is finished before the operation runs or an
    // early return is taken, so the byte code stands past the call on every path.
    FinishParms(Stack);
    const float SavedX = PenX, SavedY = PenY;
    // Laying out text moves the pen, so the measurement starts from zero and the script's pen is
    // put back below.
    PenX = PenY = 0;
    s32 W = 0, H = 0;
    // The text goes in as an argument of "%s", not as the format itself; a percent sign in script
    // text would otherwise be read as a conversion.
    StrLenf(Font, W, H, "%s", Text.Text);
    // The pen comes back cut to whole pixels: 10.75 returns as 10, and -0.5 as 0.
    PenX = float(s32(SavedX));
    PenY = float(s32(SavedY));
    WriteOut(XL, float(W));
    WriteOut(YL, float(H));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, StrLen, 464)

u32 UCanvas::execDrawText(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    // A script that leaves the argument out gets the carriage return.
    const u32 bCarriageReturn = ReadParamOr<u32>(Stack, 1);
    FinishParms(Stack);
    DrawText(Text.Text, bCarriageReturn);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawText, 465)

u32 UCanvas::execDrawTile(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UMaterial* Material = ReadParam<UMaterial*>(Stack);
    // Each declarator is a full expression of its own, so the reads run left to right, in the
    // order of the byte code. Written as arguments of one call, their order would be unspecified.
    const float XL = ReadParam<float>(Stack), YL = ReadParam<float>(Stack);
    const float U = ReadParam<float>(Stack), V = ReadParam<float>(Stack);
    const float UL = ReadParam<float>(Stack), VL = ReadParam<float>(Stack);
    FinishParms(Stack);
    // Tested after all the parameters are consumed; the pen and the line height stay as they were
    // when the tile is refused.
    if (!Material)
    {
        Stack.LogText("DrawTile: Missing Material");
        return NR_NoValue;
    }
    DrawTile(Material, XL, YL, U, V, UL, VL);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTile, 466)

u32 UCanvas::execDrawActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    const u32 bWireFrame = ReadParam<u32>(Stack);
    const u32 bClearDepth = ReadParam<u32>(Stack);
    APlayerController* ViewportActor = Viewport->Actor;
    // The default is read from the viewport's actor, so Viewport->Actor must exist before this
    // parameter is read, even when the script passes its own angle.
    const float FieldOfView = ReadParamOr<float>(Stack, ViewportActor->FieldOfView);
    FinishParms(Stack);
    // The player's event decides the camera, so the actor is seen from where the player currently
    // looks, not from the canvas's pen or origin.
    const FCalcView Camera = PlayerCalcView(ViewportActor, ViewportActor);
    // The view takes its render mode from the player's actor, so wireframe is switched on there
    // for this one render and the old mode put back at the end.
    const s32 SavedMode = ViewportActor->ViewRenderMode;
    if (bWireFrame) ViewportActor->ViewRenderMode = RENDER_MODE_WIREFRAME;
    // Cleared before the view renders, so the actor is not depth-tested against what the frame has
    // drawn so far.
    if (bClearDepth) Viewport->RenderInterface->Clear(0, FColor{0, 0, 0, 255}, 1, 1.0f, 0, 0);
    {
        // The inner scope destroys the view before the render mode is restored, so its destructor
        // still runs under the mode it was rendered with.
        FActorRenderView View(Viewport, Actor, Camera.ViewActor, Camera.Location, Camera.Rotation,
                              FieldOfView);
        View.Render(Viewport->RenderInterface, 1);
    }
    ViewportActor->ViewRenderMode = SavedMode;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawActor, 467)

u32 UCanvas::execDrawTileClipped(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UMaterial* Material = ReadParam<UMaterial*>(Stack);
    float XL = ReadParam<float>(Stack), YL = ReadParam<float>(Stack);
    float U = ReadParam<float>(Stack), V = ReadParam<float>(Stack);
    float UL = ReadParam<float>(Stack), VL = ReadParam<float>(Stack);
    FinishParms(Stack);
    if (!Material)
    {
        Stack.LogText("DrawTileClipped: Missing Material");
        return NR_NoValue;
    }
    // Keeps the divisions by XL and YL below away from zero. The pen does not advance for such a
    // tile.
    if (XL <= 0 || YL <= 0) return NR_NoValue;
    if (PenX < 0)
    {
        // T is negative here, so U grows and UL shrinks. With PenX -10, XL 40, U 0 and UL 80, T is
        // -20: U becomes 20, UL 60, XL 30 and the pen 0.
        const float T = PenX * UL / XL;
        U -= T;
        UL += T;
        XL += PenX;
        PenX = 0;
    }
    if (PenY < 0)
    {
        // The same cut for the top edge, with V, VL and YL.
        const float T = PenY * VL / YL;
        V -= T;
        VL += T;
        YL += PenY;
        PenY = 0;
    }
    if (ClipWidth - PenX < XL)
    {
        // W is the room left before the right edge. With ClipWidth 480, PenX 460, XL 40 and UL 80,
        // W is 20, so UL becomes 80 - 20 * 80 / 40 = 40 and XL 20.
        const float W = ClipWidth - PenX;
        UL += (W - XL) * UL / XL;
        XL = W;
    }
    if (ClipHeight - PenY < YL)
    {
        const float H = ClipHeight - PenY;
        VL += (H - YL) * VL / YL;
        YL = H;
    }
    // Style 0 draws nothing, yet the pen and line height below still move, so a layout comes out
    // the same with or without drawing.
    if (DrawStyle)
        DrawMaterialTile(Material, DrawColorPlane(), FPlane{0, 0, 0, 0}, OriginX + PenX, OriginY + PenY, XL,
                         YL, U, V, UL, VL, Depth);
    // XL is the trimmed width. A tile cut at the left still ends where the whole one would have:
    // -10 + 40 and 0 + 30 both give 30, plus SpacingX.
    PenX += XL + SpacingX;
    LineHeight = std::max(LineHeight, YL);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTileClipped, 468)

u32 UCanvas::execDrawTextClipped(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    const u32 bHotKeys = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    // DrawGlyphs is handed the font directly, so a canvas without one is turned away here with a
    // script log line.
    if (!Font)
    {
        Stack.LogText("DrawTextClipped: No font");
        return NR_NoValue;
    }
    // The pen is cut to whole pixels for the glyphs. The returned advance is dropped, so a script
    // that draws several pieces in a row must move the pen itself.
    DrawGlyphs(Font, s32(PenX), s32(PenY), Text.Text, DrawColorPlane(), 1, bHotKeys);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTextClipped, 469)

u32 UCanvas::execTextSize(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    u8* XL = ReadOutParam(Stack);
    u8* YL = ReadOutParam(Stack);
    FinishParms(Stack);
    // TextSize takes references, so an out parameter the script skipped needs a float to write to;
    // these two receive such results and are thrown away.
    float Ignored[2] = {};
    TextSize(Text.Text, XL ? *reinterpret_cast<float*>(XL) : Ignored[0],
             YL ? *reinterpret_cast<float*>(YL) : Ignored[1]);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, TextSize, 470)

u32 UCanvas::execDrawPortal(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 X = ReadParam<s32>(Stack), Y = ReadParam<s32>(Stack);
    const s32 W = ReadParam<s32>(Stack), H = ReadParam<s32>(Stack);
    AActor* Camera = ReadParam<AActor*>(Stack);
    const FVector Location = ReadVectorParam(Stack);
    const FRotator Rotation = ReadRotatorParam(Stack);
    const float FieldOfView = ReadParamOr<float>(Stack, 90.0f);
    (void)ReadParamOr<u32>(Stack, 1);
    // The optional value read just before is unused, but it still has to be consumed for the end
    // of the parameter list to be reached.
    FinishParms(Stack);
    FRenderInterface* RI = Viewport->RenderInterface;
    // Paired with PopState at the end; a return added in between would leave the state stack one
    // level too deep.
    RI->PushState();
    APlayerController* ViewportActor = Viewport->Actor;
    const float SavedFieldOfView = ViewportActor->FieldOfView;
    {
        // A batch of its own, whose destructor flushes the black tile at the closing brace, before
        // the view is rendered. Its bVirtualResolution starts at 0, so X, Y, W and H are viewport
        // pixels even when the canvas's own batch scales.
        FDrawBatch Portal(Viewport, RI);
        Portal.AddTileToList(nullptr, FColor{0, 0, 0, 255}, nullptr, float(X), float(Y), float(X + W),
                             float(Y + H), 0, 0, 0, 0, 1.0f);
    }
    RI->Slot10();
    FCameraRenderView View(Viewport, Camera, Location, Rotation, FieldOfView);
    // The player's field of view is replaced as well as the view's, for the length of the render;
    // without the restore below the player would keep the portal's angle.
    ViewportActor->FieldOfView = FieldOfView;
    View.Render(RI, 1);
    ViewportActor->FieldOfView = SavedFieldOfView;
    RI->PopState();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawPortal, 480)

u32 UCanvas::execVideoOpen(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Name(Stack);
    const u32 A = ReadParam<u32>(Stack), B = ReadParam<u32>(Stack), C = ReadParam<u32>(Stack);
    FinishParms(Stack);
    const FString Text(Name.Text);
    // One byte more than the length leaves room for the terminating zero.
    std::vector<char> Copy(size_t(Text.Len()) + 1);
    CopyStringText(Text, Copy.data());
    // Closing comes first, so a video that is already open is given up before the next one is
    // opened. The name was copied beforehand.
    VideoClose();
    VideoOpen(Copy.data(), A, B, C);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, VideoOpen, 481)

u32 UCanvas::execVideoClose(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    VideoClose();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, VideoClose, 482)

u32 UCanvas::execVideoPlay(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u32 A = ReadParam<u32>(Stack), B = ReadParam<u32>(Stack), C = ReadParam<u32>(Stack);
    FinishParms(Stack);
    VideoPlay(A, B, C);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, VideoPlay, 483)

u32 UCanvas::execVideoStop(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    VideoStop(0);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, VideoStop, 484)

u32 UCanvas::execVideoGotoFrame(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Frame = ReadParam<s32>(Stack);
    FinishParms(Stack);
    VideoGotoFrame(Frame);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, VideoGotoFrame, 485)

u32 UCanvas::execSetVirtualResolution(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 bOn = ReadParam<s32>(Stack);
    FinishParms(Stack);
    // Takes effect from the next tile on: the batch scales corners when a tile is added, so tiles
    // already in its list keep their coordinates.
    Batch->bVirtualResolution = bOn;
    return NR_NoValue;
}

u32 UCanvas::execDrawLineTo(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float X = ReadParam<float>(Stack), Y = ReadParam<float>(Stack);
    FinishParms(Stack);
    DrawLineTo(X, Y);
    return NR_NoValue;
}

// Approximates a circle around the pen by Segments straight lines, starting at the rightmost
// point.
u32 UCanvas::execDrawCircle(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Radius = ReadParam<float>(Stack);
    const s32 Segments = ReadParam<s32>(Stack);
    FinishParms(Stack);
    // The centre is kept in locals because SetPos moves the pen off it at once.
    const float CX = PenX, CY = PenY;
    SetPos(CX + Radius, CY);
    // The last step is a full turn, which closes the outline. With Radius 10 and 4 segments the
    // ends lie at (0, 10), (-10, 0), (0, -10) and (10, 0) from the centre, up to rounding. With
    // Segments 0 or less the loop does not run, so there is no division by zero, but the pen has
    // already moved to the starting point.
    for (s32 I = 1; I <= Segments; ++I)
    {
        const float Angle = float(I) * 6.2831855f / float(Segments);
        DrawLineTo(CX + Radius * std::cos(Angle), CY + Radius * std::sin(Angle));
    }
    return NR_NoValue;
}

// The numbered natives without a name row.
IMPLEMENT_INDEX_NATIVE(UCanvas, SetVirtualResolution, 747)
IMPLEMENT_INDEX_NATIVE(UCanvas, DrawLineTo, 748)
IMPLEMENT_INDEX_NATIVE(UCanvas, DrawCircle, 749)

u32 UCanvas::execSetPos(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float X = ReadParam<float>(Stack), Y = ReadParam<float>(Stack);
    FinishParms(Stack);
    SetPos(X, Y);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, SetPos, 750)

u32 UCanvas::execSetOrigin(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float X = ReadParam<float>(Stack), Y = ReadParam<float>(Stack);
    FinishParms(Stack);
    SetOrigin(X, Y);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, SetOrigin, 751)

u32 UCanvas::execSetClip(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float X = ReadParam<float>(Stack), Y = ReadParam<float>(Stack);
    FinishParms(Stack);
    SetClip(X, Y);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, SetClip, 752)

u32 UCanvas::execSetDrawColor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 R = ReadParam<u8>(Stack), G = ReadParam<u8>(Stack), B = ReadParam<u8>(Stack);
    // Alpha may be left out and is then opaque.
    const u8 A = ReadParamOr<u8>(Stack, 255);
    FinishParms(Stack);
    SetDrawColor(R, G, B, A);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, SetDrawColor, 753)

u32 UCanvas::execDrawTileStretched(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UMaterial* Material = ReadParam<UMaterial*>(Stack);
    const float XL = ReadParam<float>(Stack), YL = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The pen is passed as the tile's position, so the origin is not added here.
    DrawTileStretched(Material, PenX, PenY, XL, YL);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTileStretched, 870)

u32 UCanvas::execDrawTileJustified(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UMaterial* Material = ReadParam<UMaterial*>(Stack);
    const u8 Justification = ReadParam<u8>(Stack);
    const float XL = ReadParam<float>(Stack), YL = ReadParam<float>(Stack);
    FinishParms(Stack);
    DrawTileJustified(Material, Justification, PenX, PenY, XL, YL);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTileJustified, 871)

u32 UCanvas::execDrawTileScaled(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UMaterial* Material = ReadParam<UMaterial*>(Stack);
    const float ScaleX = ReadParam<float>(Stack), ScaleY = ReadParam<float>(Stack);
    FinishParms(Stack);
    DrawTileScaled(Material, PenX, PenY, ScaleX, ScaleY);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTileScaled, 872)

u32 UCanvas::execDrawTextJustified(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    const u8 Justification = ReadParam<u8>(Stack);
    const float X1 = ReadParam<float>(Stack), Y1 = ReadParam<float>(Stack);
    const float X2 = ReadParam<float>(Stack), Y2 = ReadParam<float>(Stack);
    FinishParms(Stack);
    // "%s" again keeps percent signs in the script's text from being read as conversions.
    DrawTextJustified(Justification, X1, Y1, X2, Y2, "%s", Text.Text);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTextJustified, 873)

u32 UCanvas::execDrawTileStretchedV(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UMaterial* Material = ReadParam<UMaterial*>(Stack);
    const float XL = ReadParam<float>(Stack), YL = ReadParam<float>(Stack);
    FinishParms(Stack);
    DrawTileStretchedV(Material, PenX, PenY, XL, YL);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, DrawTileStretchedV, 874)

u32 UCanvas::execWrapStringToArray(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    // The out parameter's address is taken as the script's own string array, so the lines are
    // written straight into that variable.
    auto* Lines = reinterpret_cast<TArray<FString>*>(ReadOutParam(Stack));
    const float Width = ReadParam<float>(Stack);
    FTextOperand EndOfLine(Stack);
    FinishParms(Stack);
    // Without an array to fill the call does nothing. Just the first character of EndOfLine
    // counts; an empty string gives 0, which means no such character.
    if (Lines) WrapStringToArray(Text.Text, *Lines, Width, EndOfLine.Text[0]);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UCanvas, WrapStringToArray, -1)
