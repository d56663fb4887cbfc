// The canvas: the 2D drawing surface of a viewport. Script (the HUD, the
// interactions) draws tiles and text on it every frame; the canvas keeps a
// drawing state (pen, origin, clip size, colour, style, font, spacing) and
// turns every operation into sprites in list mode of its draw batch, in a
// 480 x 272 screen space (640 x 480 when the batch's virtual resolution is
// on). Text is laid out with clipping, word wrap, centring, hot keys and a
// vertical reveal; tiles come whole, clipped, nine-sliced, three-sliced,
// scaled or aspect-fitted.
//
// Costs: a tile is one batch append (a flush when the material or type
// changes); a text line is scanned once to lay out and once to draw, and
// every glyph run ends with one batch flush. Nothing allocates but the batch
// array and the strings of WrapStringToArray.
#pragma once

#include "core/containers/string.h"
#include "core/math/color.h"
#include "core/math/plane.h"
#include "core/math/rotator.h"
#include "core/math/vector.h"
#include "core/object/object.h"
#include "core/script/script.h"

class AActor;
class FDrawBatch;
class FRenderInterface;
class UFinalBlend;
class UFont;
class UMaterial;
class UViewport;
struct FGlyph;

// Bits of UCanvas::CanvasFlags.
enum ECanvasFlags : u32
{
    CF_CenterText = 0x1, // centre each text line in the clip width
    CF_ResetBits = 0x3,  // the bits ResetStyle clears
};

class UCanvas : public UObject
{
    DECLARE_CLASS(UCanvas, UObject, CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 65;
    static constexpr s32 kFormatBytes = 4096; // the printf-style operations' buffer
    UCanvas() {}
    void DestroyObject() override;

    // Keeps the viewport; the first call builds the batch (480 x 272).
    virtual void Init(UViewport* InViewport); // 29
    // Class defaults for the drawing state; depth 1, clip and screen 480 x 272.
    virtual void ResetStyle(); // 30
    // A tile at origin + pen; advances the pen by XL + SpacingX.
    virtual void DrawTile(UMaterial* Material, float XL, float YL, float U, float V, float UL,
                          float VL); // 31
    // The core tile at an absolute position (the fog plane and Z are not used).
    virtual void DrawMaterialTile(UMaterial* Material, FPlane Color, FPlane Fog, float X, float Y, float XL,
                                  float YL, float U, float V, float UL, float VL, float Z); // 32
    virtual void DrawWholeMaterial(UMaterial* Material, FPlane Color, FPlane Fog, float X, float Y, float XL,
                                   float YL, float Z); // 33
    virtual void DrawTiledPattern(UMaterial* Material, FPlane Color, FPlane Fog, float X, float Y, float XL,
                                  float YL, float Scale, float PatternX, float PatternY, float Z); // 34
    // Measures formatted text as it would be laid out (no centring).
    virtual void StrLenf(UFont* InFont, s32& XL, s32& YL, const char* Format, ...)
        __attribute__((format(printf, 5, 6))); // 35
    virtual void DrawTextf(UFont* InFont, s32 bCenter, const char* Format, ...)
        __attribute__((format(printf, 4, 5)));                // 36
    virtual void SetDrawRegion(s32 X, s32 Y, s32 XL, s32 YL); // 37
    virtual void SetClip(float XL, float YL);                 // 38
    virtual void SetTarget(u32 Word);                         // 39
    virtual void SetTargetPair(u32 A, u32 B);                 // 40
    // Opens "..\videos\" + Name on the render device (names too long for the
    // 256-byte path are cut).
    virtual void VideoOpen(const char* Name, u32 A, u32 B, u32 C); // 41
    virtual void VideoClose();                                     // 42
    virtual void VideoGotoFrame(s32 Frame);                        // 43
    virtual void VideoPlay(u32 A, u32 B, u32 C);                   // 44
    virtual void VideoStop(u32 Word);                              // 45
    // Lines of Text no wider than Width; EndOfLine (0: none) ends a line too.
    virtual void WrapStringToArray(const char* Text, TArray<FString>& Lines, float Width,
                                   char EndOfLine); // 46
    virtual void TextExtent(UFont* InFont, s32& XL, s32& YL, const char* Text, float ScaleX,
                            float ScaleY); // 47
    // Text at the pen, clipped; the width drawn. The pen stays.
    virtual s32 DrawStringClipped(UFont* InFont, u32 Ignored, const char* Text);                // 48
    virtual void DrawTileStretched(UMaterial* Material, float X, float Y, float XL, float YL);  // 49
    virtual void DrawTileStretchedV(UMaterial* Material, float X, float Y, float XL, float YL); // 50
    virtual void DrawTileStretchedRect(UMaterial* Material, float X, float Y, float XL, float YL, float U,
                                       float V, float UL, float VL);                                // 51
    virtual void DrawTileScaled(UMaterial* Material, float X, float Y, float ScaleX, float ScaleY); // 52
    virtual void DrawPixelRect(UMaterial* Material, float X, float Y, float XL, float YL);          // 53
    virtual void DrawTileJustified(UMaterial* Material, u8 Justification, float X, float Y, float XL,
                                   float YL);                                                // 54
    virtual void DrawMaterialBox(UMaterial* Material, float X, float Y, float XL, float YL); // 55
    virtual void DrawTextJustified(u8 Justification, float X1, float Y1, float X2, float Y2,
                                   const char* Format, ...) __attribute__((format(printf, 7, 8))); // 56
    virtual void SetPos(float X, float Y);                                                         // 57
    virtual void SetOrigin(float X, float Y);                                                      // 58
    virtual void SetDrawColor(u8 R, u8 G, u8 B, u8 A);             // 59: alpha 0 is stored as 255
    virtual void SetDrawColor(FColor Color);                       // 60
    virtual void DrawText(const char* Text, s32 bCarriageReturn);  // 61
    virtual void TextSize(const char* Text, float& XL, float& YL); // 62
    virtual void DrawLineTo(float X, float Y);                     // 63
    virtual void SetVirtualResolution(s32 bOn);                    // 64

    // Lays out (and with bDraw draws) Text in lines that fit the clip width,
    // moving the pen down; XL and YL receive the widest line and the height.
    void LayoutText(s32 bDraw, s32& XL, s32& YL, UFont* InFont, s32 bCenter, const char* Text);
    // Draws a glyph run at origin + (X, Y); the advance.
    s32 DrawGlyphs(UFont* InFont, s32 X, s32 Y, const char* Text, FPlane Color, s32 bClip, s32 bHotKeys);

    // The script natives: each reads its parameters and calls the operation above.
    DECLARE_NATIVE(StrLen)
    DECLARE_NATIVE(DrawText)
    DECLARE_NATIVE(DrawTile)
    DECLARE_NATIVE(DrawActor)
    DECLARE_NATIVE(DrawTileClipped)
    DECLARE_NATIVE(DrawTextClipped)
    DECLARE_NATIVE(TextSize)
    DECLARE_NATIVE(DrawPortal)
    DECLARE_NATIVE(VideoOpen)
    DECLARE_NATIVE(VideoClose)
    DECLARE_NATIVE(VideoPlay)
    DECLARE_NATIVE(VideoStop)
    DECLARE_NATIVE(VideoGotoFrame)
    DECLARE_NATIVE(SetVirtualResolution)
    DECLARE_NATIVE(DrawLineTo)
    DECLARE_NATIVE(DrawCircle)
    DECLARE_NATIVE(SetPos)
    DECLARE_NATIVE(SetOrigin)
    DECLARE_NATIVE(SetClip)
    DECLARE_NATIVE(SetDrawColor)
    DECLARE_NATIVE(DrawTileStretched)
    DECLARE_NATIVE(DrawTileJustified)
    DECLARE_NATIVE(DrawTileScaled)
    DECLARE_NATIVE(DrawTextJustified)
    DECLARE_NATIVE(DrawTileStretchedV)
    DECLARE_NATIVE(WrapStringToArray)

    s32 DrawEnabled; // 0: DrawMaterialTile and DrawGlyphs draw nothing
    UFont* Font;
    float SpacingX;
    float SpacingY;
    float OriginX, OriginY;
    float ClipWidth, ClipHeight;
    float PenX, PenY; // relative to the origin
    float Depth;
    u8 DrawStyle; // 0 nothing, 1 plain, 2 alpha-tested, 3-5 blend modes 4, 1, 2
    float LineHeight;
    FColor DrawColor;
    u32 CanvasFlags; // ECanvasFlags
    s32 ScreenWidth, ScreenHeight;
    UFont* AltFont; // set by script; the HUD's message pass draws with it
    UViewport* Viewport;
    FDrawBatch* Batch;
    u32 CanvasWordsB[6]; // the engine's frame draw reads the first two
    float GlyphReveal;   // vertical reveal of every glyph: 1 whole, 0.5 lower half, -0.5 upper half

private:
    s32 DrawGlyphRun(UFont* InFont, s32 X, s32 Y, const char* Text, s32 Count, FPlane Color, s32 bClip,
                     s32 bHotKeys);
    FPlane DrawColorPlane() const;
    FRenderInterface* ViewportInterface() const;
    // The nine-slice shared by DrawTileStretched and DrawTileStretchedRect.
    void DrawNineSlice(UMaterial* Material, float X, float Y, float W, float H, float SU, float SV, float U,
                       float V);
};

// The shared final blend of textured tiles drawn with styles 2 to 5.
extern UFinalBlend* GCanvasFinalBlend;
