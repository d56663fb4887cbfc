/*
 * Draws flat tiles, stretched frames and text for one viewport, measured in pixels of a 480 by 272
 * screen. Tiles end in DrawMaterialTile and text in DrawGlyphRun; both append to the one
 * FDrawBatch that Init creates, so Init must run before anything is drawn. The calls share the
 * pen, origin, clip size, DrawStyle and DrawColor, and many of them move the pen as a side effect.
 * Layout and measuring look glyphs up the same way as drawing. The video calls go straight to the
 * viewport's render device.
 */
#include "engine/render/canvas.h"

#include "core/core_startup.h"

#include "core/base/trace.h"
#include "engine/render/draw_batch.h"
#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

UFinalBlend* GCanvasFinalBlend = nullptr;
// An object of the heap a soft restart rebuilds.
static const bool GCanvasFinalBlendForgotten =
    (appForgetAtRestart([] { GCanvasFinalBlend = nullptr; }), true);

namespace
{
constexpr float kScreenWidth = 480.0f;
constexpr float kScreenHeight = 272.0f;
const FPlane kNoFog{0, 0, 0, 0};

// Half of a texel count, truncated toward zero after subtracting 1 when negative.
s32 HalfSize(s32 Size)
{
    return (Size < 0 ? Size - 1 : Size) / 2;
}

FColor PlaneToColor(const FPlane& P)
{
    const auto Byte = [](float C) { return u8(std::clamp(s32(C * 255.0f), 0, 255)); };
    return FColor{Byte(P.X), Byte(P.Y), Byte(P.Z), Byte(P.W)};
}

// The glyph of a character (through the font's remapping) and its page; null
// when the font has none.
const FGlyph* LookUp(const UFont* Font, u8 Code, const FGlyphPage** Page = nullptr)
{
    return Font->FindGlyph(Font->RemapCharacter(Code), Page);
}

FString Prefix(const char* Text, s32 Count)
{
    return FString::Printf("%.*s", Count, Text);
}

void GlyphSize(const UFont* Font, u8 Code, s32& Width, s32& Height)
{
    const FGlyph* G = LookUp(Font, Code);
    Width = G ? G->USize : 0;
    Height = G ? G->VSize : 0;
}

// Where a line ends: scanning from Text while Stop says go on, each glyph
// advances X by (int)(width + Spacing) until X passes Limit. Until a word end
// (a character that IsWordEnd) has been seen every character may end the
// line; after that only word ends do.
struct FLineBreak
{
    s32 Break = 0;
    s32 Width = 0;
    s32 Height = 0;
    s32 Stopped = 0; // index the scan stopped at
};
// The character at Break starts the next line, and Width includes StartX. With glyphs 8 wide,
// spacing 1, start 0 and limit 30, "ab cd" reaches 9, 18 and 27, then 36 is too far. The space
// after "ab" was a word end, so Break is 2 and Width 18, although the scan stopped at 3.
template <class TStop, class TWordEnd>
FLineBreak FindLineBreak(const UFont* Font, const char* Text, s32 StartX, float Spacing, s32 HeightSpacing,
                         float Limit, TStop Stop, TWordEnd IsWordEnd)
{
    FLineBreak Line;
    s32 X = StartX, Height = 0, I = 0;
    bool WordEndSeen = false;
    while (!Stop(Text + I))
    {
        s32 W, H;
        GlyphSize(Font, u8(Text[I]), W, H);
        X += s32(float(W) + Spacing);
        Height = std::max(Height, H + HeightSpacing);
        // The glyph that crosses the limit is not part of the line. If it is the first one, Break
        // stays 0, and a caller that loops must handle that or never move on.
        if (float(X) > Limit) break;
        ++I;
        const bool WordEnd = IsWordEnd(Text[I]);
        if (WordEnd || !WordEndSeen)
        {
            Line.Break = I;
            Line.Width = X;
            Line.Height = Height;
        }
        WordEndSeen |= WordEnd;
    }
    Line.Stopped = I;
    return Line;
}
} // namespace

void UCanvas::DestroyObject()
{
    delete Batch;
    Batch = nullptr;
    UObject::DestroyObject();
}

FPlane UCanvas::DrawColorPlane() const
{
    return FPlane{DrawColor.R / 255.0f, DrawColor.G / 255.0f, DrawColor.B / 255.0f, DrawColor.A / 255.0f};
}

FRenderInterface* UCanvas::ViewportInterface() const
{
    return Viewport ? Viewport->RenderInterface : nullptr;
}

void UCanvas::Init(UViewport* InViewport)
{
    Viewport = InViewport;
    if (!Batch) Batch = new FDrawBatch(InViewport, InViewport->RenderInterface, 480, 272);
}

void UCanvas::ResetStyle()
{
    const UObject* Defaults = GetClass()->GetDefaultObject();
    Font = appObjectField(Defaults, &UCanvas::Font);
    SpacingX = appObjectField(Defaults, &UCanvas::SpacingX);
    SpacingY = appObjectField(Defaults, &UCanvas::SpacingY);
    OriginX = appObjectField(Defaults, &UCanvas::OriginX);
    OriginY = appObjectField(Defaults, &UCanvas::OriginY);
    PenX = appObjectField(Defaults, &UCanvas::PenX);
    PenY = appObjectField(Defaults, &UCanvas::PenY);
    DrawStyle = appObjectField(Defaults, &UCanvas::DrawStyle);
    DrawColor = appObjectField(Defaults, &UCanvas::DrawColor);
    LineHeight = appObjectField(Defaults, &UCanvas::LineHeight);
    CanvasFlags &= ~u32(CF_ResetBits);
    Depth = 1.0f;
    ClipWidth = kScreenWidth;
    ClipHeight = kScreenHeight;
    ScreenWidth = 480;
    ScreenHeight = 272;
}

void UCanvas::DrawMaterialTile(UMaterial* Material, FPlane Color, FPlane Fog, float X, float Y, float XL,
                               float YL, float U, float V, float UL, float VL, float Z)
{
    (void)Fog, (void)Z;
    if (!DrawEnabled) return;
    Batch->Attach(Viewport, ViewportInterface());
    UMaterial* Drawn = Material;
    if (Material && Material->IsA(UTexture::StaticClass()))
    {
        if (!GCanvasFinalBlend)
        {
            GCanvasFinalBlend =
                ::CreateObject<UFinalBlend>(UFinalBlend::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
            GCanvasFinalBlend->FinalFlags &= ~6u;
            GCanvasFinalBlend->ScriptByte = 0;
            GCanvasFinalBlend->DepthTest = 0;
            // Kept for the program's life: the root set holds it through collections.
            UObject::AddToRootSet(GCanvasFinalBlend);
        }
        // Styles 2 to 5 draw a texture through the shared blend; other styles, and materials that
        // are not textures, go to the batch as they are.
        if (DrawStyle >= 2 && DrawStyle <= 5)
        {
            UFinalBlend* Blend = GCanvasFinalBlend;
            // The blend is shared: tiles of another texture pending on it go first.
            if (Batch->Material == Blend && Blend->Material != Material) Batch->FlushList();
            Blend->Material = Material;
            static constexpr u8 kBlendModes[4] = {0, 4, 1, 2};
            Blend->BlendMode = kBlendModes[DrawStyle - 2];
            // Only style 2 tests alpha. The others must clear the flag, because an earlier style 2
            // tile may have left it set on the shared blend.
            if (DrawStyle == 2)
            {
                Blend->FinalFlags |= FBF_AlphaTest;
                Blend->AlphaRef = 127;
            }
            else
                Blend->FinalFlags &= ~u32(FBF_AlphaTest);
            Drawn = Blend;
        }
    }
    Batch->AddTileToList(Drawn, PlaneToColor(Color), nullptr, X, Y, X + XL, Y + YL, U, V, U + UL, V + VL,
                         0.0f);
}

void UCanvas::DrawTile(UMaterial* Material, float XL, float YL, float U, float V, float UL, float VL)
{
    if (!Material) return;
    // Style 0 draws nothing but the pen still moves, so what follows keeps its place.
    if (DrawStyle)
        DrawMaterialTile(Material, DrawColorPlane(), kNoFog, OriginX + PenX, OriginY + PenY, XL, YL, U, V, UL,
                         VL, Depth);
    PenX += XL + SpacingX;
    LineHeight = std::max(LineHeight, YL);
}

void UCanvas::DrawWholeMaterial(UMaterial* Material, FPlane Color, FPlane Fog, float X, float Y, float XL,
                                float YL, float Z)
{
    if (!Material) return;
    DrawMaterialTile(Material, Color, Fog, X, Y, XL, YL, 0, 0, float(Material->GetUSize()),
                     float(Material->GetVSize()), Z);
}

void UCanvas::DrawTiledPattern(UMaterial* Material, FPlane Color, FPlane Fog, float X, float Y, float XL,
                               float YL, float Scale, float PatternX, float PatternY, float Z)
{
    if (!Material) return;
    // The texels depend on the distance to the pattern's anchor, so neighbouring tiles with the
    // same anchor and scale line up. Adding the texture size lifts a start left of the anchor: X
    // 10, PatternX 20, Scale 1 and a size of 64 give 54 instead of -10, the same texel when the
    // texture repeats.
    const float U = (X - PatternX) * Scale + float(Material->GetUSize());
    const float V = (Y - PatternY) * Scale + float(Material->GetVSize());
    DrawMaterialTile(Material, Color, Fog, X, Y, XL, YL, U, V, Scale * XL, Scale * YL, Z);
}

// Breaks Text into lines within ClipWidth, the first starting at the pen, and returns the widest
// line and the summed heights. The pen moves even when bDraw is 0: after each line PenX is 0 and
// PenY is lower by its height, so a caller that only measures must set the pen again before
// drawing.
void UCanvas::LayoutText(s32 bDraw, s32& XL, s32& YL, UFont* InFont, s32 bCenter, const char* Text)
{
    XL = 0;
    YL = 0;
    if (ClipWidth < 0 || ClipHeight < 0) return;
    FPlane Color{};
    if (bDraw)
    {
        Batch->Attach(Viewport, ViewportInterface());
        Color = DrawColorPlane();
    }
    const char* P = Text;
    while (*P)
    {
        const FLineBreak Line = FindLineBreak(
            InFont, P, s32(PenX), SpacingX, s32(SpacingY), ClipWidth,
            [](const char* C) { return !*C || *C == '\n'; },
            [](char C) { return C == ' ' || C == '\n' || C == 0; });
        // When not even the first glyph fits, P would never move on, so the layout ends with the
        // sizes found so far.
        if (Line.Break == 0) return;
        // The visibility test compares against 480, the screen's width, where
        // its height (272) is meant; kept, since lines between the two draw.
        const float Y = OriginY + PenY;
        if (bDraw && Y < 480.0f && Y + float(Line.Height) > 0.0f)
        {
            float LineX = PenX;
            if (bCenter) LineX += (ClipWidth - float(Line.Width)) * 0.5f;
            DrawGlyphRun(InFont, s32(LineX), s32(PenY), P, Line.Break, Color, 0, 0);
        }
        PenX = 0;
        PenY += float(Line.Height);
        YL += Line.Height;
        XL = std::max(XL, Line.Width);
        P += Line.Break;
        if (*P == '\n') ++P;
        while (*P == ' ')
            ++P;
    }
}

s32 UCanvas::DrawGlyphs(UFont* InFont, s32 X, s32 Y, const char* Text, FPlane Color, s32 bClip, s32 bHotKeys)
{
    return DrawGlyphRun(InFont, X, Y, Text, s32(std::strlen(Text)), Color, bClip, bHotKeys);
}

// Draws Count characters at X and Y, relative to the origin and without wrapping, and returns how
// far the run advanced. With bHotKeys, "&F" takes two passes at one place: the marker pass draws F
// and adds no advance, then the pass for F itself draws an underscore and advances by the width of
// F.
s32 UCanvas::DrawGlyphRun(UFont* InFont, s32 X, s32 Y, const char* Text, s32 Count, FPlane Color, s32 bClip,
                          s32 bHotKeys)
{
    if (!DrawEnabled || !InFont) return 0;
    // Runs drawn straight from script (clipped text) have no layout step that
    // attached the batch: without this a canvas's first such run would flush
    // through no render interface.
    Batch->Attach(Viewport, ViewportInterface());
    static const FPlane kSpecialColor{0.5f, 0.5f, 0.5f, 1.0f};
    s32 Advance = 0;
    bool AfterMarker = false;
    s32 MarkedWidth = 0;
    for (s32 I = 0; I < Count; ++I)
    {
        const u8 Code = u8(Text[I]);
        const char Next = I + 1 < Count ? Text[I + 1] : 0;
        const FPlane& Plane = InFont->IsSpecial(InFont->RemapCharacter(Code)) ? kSpecialColor : Color;
        u8 Shown = Code;
        bool Marker = false;
        const bool Underscored = bHotKeys && AfterMarker;
        if (Underscored)
            Shown = '_';
        else if (bHotKeys && Code == '&')
        {
            if (!Next) break;
            if (Next != '&')
            {
                Marker = true;
                Shown = u8(Next);
            }
        }
        AfterMarker = Marker;
        const FGlyphPage* Page = nullptr;
        const FGlyph* G = LookUp(InFont, Shown, &Page);
        // Skipped without any advance. Zeroing MarkedWidth keeps the underscore that follows from
        // taking the width of an earlier marked letter.
        if (!G || !Page->Texture)
        {
            if (Marker) MarkedWidth = 0;
            continue;
        }
        s32 Width = Underscored ? std::min(G->USize, MarkedWidth) : G->USize;
        s32 Height = G->VSize;
        float U = float(G->PosU), V = float(G->PosV);
        s32 GX = X + Advance, GY = Y;
        bool Visible = true;
        if (bClip)
        {
            // Visibility is judged on the untrimmed glyph; then the edges are cut, with the texels
            // moved to match. A glyph 8 wide at -3 becomes 5 wide at 0 with U raised by 3. At 476
            // with a clip width of 480 it is cut to 4.
            Visible = GX + Width > 0 && float(GX) <= ClipWidth && GY + Height > 0 && float(GY) <= ClipHeight;
            if (GX < 0)
            {
                U -= float(GX);
                Width += GX;
                GX = 0;
            }
            if (GY < 0)
            {
                V -= float(GY);
                Height += GY;
                GY = 0;
            }
            if (float(GX + Width) > ClipWidth) Width = s32(ClipWidth - float(GX));
            if (float(GY + Height) > ClipHeight) Height = s32(ClipHeight - float(GY));
        }
        if (Visible)
        {
            const float SX = OriginX + float(GX), SY = OriginY + float(GY), H = float(Height);
            const float R = GlyphReveal;
            float Top = SY, Bottom = SY + H, VTop = V, VBottom = V + H;
            // A partial reveal cuts rows and their texels together, so the glyph is wiped rather
            // than squashed. With a height of 16, 0.25 hides the top 4 rows and -0.25 the bottom
            // 4. At 0, or at 1 and above, the whole glyph is drawn.
            if (R >= 0.0f && R < 1.0f)
            {
                Top = SY + H * R;
                VTop = V + H * R;
            }
            else if (R < 0.0f)
            {
                Bottom = SY + H * (1.0f + R);
                VBottom = V + H * (1.0f + R);
            }
            Batch->AddTileToList(Page->Texture, PlaneToColor(Plane), nullptr, SX, Top, SX + float(Width),
                                 Bottom, U, VTop, U + float(Width), VBottom, 0.0f);
        }
        if (Marker)
            MarkedWidth = G->USize;
        else if (Underscored)
            Advance += MarkedWidth;
        else
            Advance += s32(float(G->USize) + SpacingX);
    }
    Batch->FlushList();
    return Advance;
}

// Measures formatted text as DrawTextf would lay it out, wrapping included, and moves the pen as
// LayoutText does. Text that does not fit kFormatBytes with its terminator is cut.
void UCanvas::StrLenf(UFont* InFont, s32& XL, s32& YL, const char* Format, ...)
{
    char Text[kFormatBytes];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Args);
    va_end(Args);
    LayoutText(0, XL, YL, InFont, 0, Text);
}

void UCanvas::DrawTextf(UFont* InFont, s32 bCenter, const char* Format, ...)
{
    char Text[kFormatBytes];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Args);
    va_end(Args);
    s32 XL, YL;
    LayoutText(1, XL, YL, InFont, bCenter, Text);
}

// XL and YL are a size, not a far corner. The origin applies to text and DrawTile; the tile calls
// that take their own X and Y use them as screen positions.
void UCanvas::SetDrawRegion(s32 X, s32 Y, s32 XL, s32 YL)
{
    PenX = PenY = 0;
    OriginX = float(X);
    OriginY = float(Y);
    ClipWidth = float(XL);
    ClipHeight = float(YL);
}

void UCanvas::SetClip(float XL, float YL)
{
    ClipWidth = XL;
    ClipHeight = YL;
}

void UCanvas::SetTarget(u32 Word)
{
    if (Batch->RenderInterface) Batch->RenderInterface->SetTarget(Word);
}

void UCanvas::SetTargetPair(u32 A, u32 B)
{
    if (Batch->RenderInterface) Batch->RenderInterface->SetTargetPair(A, B);
}

void UCanvas::VideoOpen(const char* Name, u32 A, u32 B, u32 C)
{
    (void)A, (void)B, (void)C;
    // Static, so the path stays readable after the call returns, until the next VideoOpen
    // overwrites it. The folder takes 10 of the 255 characters that fit, which leaves 245 for
    // Name.
    static char Path[256];
    // Cut to the buffer: a script name may be of any length.
    std::snprintf(Path, sizeof(Path), "..\\videos\\%s", Name);
    Viewport->RenderDevice->VideoClose();
    Viewport->RenderDevice->VideoOpen(Path);
}

void UCanvas::VideoClose()
{
    Viewport->RenderDevice->VideoClose();
}

void UCanvas::VideoGotoFrame(s32 Frame)
{
    (void)Frame;
    Viewport->RenderDevice->NoOperationC(); // the device's go-to-frame slot
}

void UCanvas::VideoPlay(u32 A, u32 B, u32 C)
{
    (void)A, (void)B, (void)C;
    Viewport->RenderDevice->VideoPlay();
}

void UCanvas::VideoStop(u32 Word)
{
    (void)Word;
    Viewport->RenderDevice->VideoStop();
}

// Splits Text into lines that fit Width in the canvas's own font and appends them to Lines, which
// is not emptied first. A line ends at a newline, at EndOfLine, at a written backslash and n, or
// at the last word end that fits. A newline or EndOfLine character stays at the end of its line,
// while the backslash pair is dropped. Passing 0 as EndOfLine turns that character off.
void UCanvas::WrapStringToArray(const char* Text, TArray<FString>& Lines, float Width, char EndOfLine)
{
    if (!*Text || !Font) return;
    PenX = 0;
    const char* P = Text;
    const auto IsEnd = [EndOfLine](char C) { return C == EndOfLine && C != 0; };
    while (*P)
    {
        while (IsEnd(*P))
        {
            Lines.AddItem(FString());
            ++P;
        }
        if (!*P) break;
        FLineBreak Line = FindLineBreak(
            Font, P, s32(PenX), SpacingX, 0, Width,
            [&IsEnd](const char* C)
            { return !*C || *C == '\n' || IsEnd(*C) || (C[0] == '\\' && C[1] == 'n'); },
            [&IsEnd](char C) { return C == ' ' || C == '\n' || C == 0 || IsEnd(C); });
        const char* Stop = P + Line.Stopped;
        const bool Pair = Stop[0] == '\\' && Stop[1] == 'n';
        // The text up to the pair fits, so the line runs that far. Without this, "one two" before
        // a pair would break after "one", as a backslash is no word end.
        if (Pair) Line.Break = Line.Stopped;
        // Not even one glyph fits Width. P would never move, so one character is added and the
        // split ends there.
        if (Line.Break == 0 && !Pair && *P != '\n' && !IsEnd(*P))
        {
            Lines.AddItem(Prefix(P, 1));
            return;
        }
        const char* BreakAt = P + Line.Break;
        if (Pair)
        {
            Lines.AddItem(Prefix(P, Line.Break));
            P = BreakAt + 2;
        }
        else if (*BreakAt == '\n' || IsEnd(*BreakAt))
        {
            Lines.AddItem(Prefix(P, Line.Break + 1));
            P = BreakAt + 1;
        }
        else
        {
            Lines.AddItem(Prefix(P, Line.Break));
            P = BreakAt;
        }
        PenX = 0;
        while (*P == ' ')
            ++P;
    }
}

// Measures Text as a single line and leaves the pen alone. SpacingX goes between characters, not
// after the last: two glyphs 8 wide with a spacing of 1 give 17. Scaling truncates for each
// character, so at ScaleX 0.5 the same text gives 4 + 4 = 8. A null font falls back to the
// canvas's own; with neither, the size is 0 by 0.
void UCanvas::TextExtent(UFont* InFont, s32& XL, s32& YL, const char* Text, float ScaleX, float ScaleY)
{
    XL = 0;
    YL = 0;
    if (!InFont) InFont = Font;
    if (!InFont) return;
    for (const char* C = Text; *C; ++C)
    {
        s32 W, H;
        GlyphSize(InFont, u8(*C), W, H);
        XL += s32((float(W) + (C[1] ? SpacingX : 0.0f)) * ScaleX);
        YL = std::max(YL, s32(float(H) * ScaleY));
    }
}

s32 UCanvas::DrawStringClipped(UFont* InFont, u32 Ignored, const char* Text)
{
    (void)Ignored;
    return DrawGlyphs(InFont, s32(PenX), s32(PenY), Text, DrawColorPlane(), 1, 0);
}

// Keeps the corners at texel size and fills the edges and centre from strips one texel thick. For
// SU 64 and W 200 the corners are 32 wide and the middle fills 136 from the texel at 32. The
// source may be just part of the material: SU by SV texels starting at U0, V0.
void UCanvas::DrawNineSlice(UMaterial* Material, float X, float Y, float W, float H, float SU, float SV,
                            float U0, float V0)
{
    const float Hu = float(HalfSize(s32(SU))), Hv = float(HalfSize(s32(SV)));
    const FPlane Color = DrawColorPlane();
    const auto Piece = [&](float PX, float PY, float PW, float PH, float U, float V, float UL, float VL)
    { DrawMaterialTile(Material, Color, kNoFog, PX, PY, PW, PH, U0 + U, V0 + V, UL, VL, 0.0f); };
    float Cw, Ru, Ch;
    if (W > SU)
    {
        Cw = Hu;
        Ru = SU - Hu;
        const float Eh = H < SV ? H / 2 : Hv;
        Piece(X + Hu, Y, W - SU, Eh, Hu, 0, 1, Eh);
        Piece(X + Hu, Y + H - Eh, W - SU, Eh, Hu, SV - Eh, 1, Eh);
    }
    else
    {
        // No room for a middle: each side takes half of W, counted from its own outer edge. With W
        // 40 and SU 64 the left shows texels 0 to 20 and the right 44 to 64.
        Cw = W / 2;
        Ru = SU - W / 2;
    }
    if (H > SV)
    {
        Piece(X, Y + Hv, Cw, H - SV, 0, Hv, Cw, 1);
        Piece(X + W - Cw, Y + Hv, Cw, H - SV, Ru, Hv, Cw, 1);
        Ch = Hv;
    }
    else
        Ch = H / 2;
    if (H > SV && W > SU) Piece(X + Cw, Y + Ch, W - SU, H - SV, Cw, Ch, 1, 1);
    Piece(X, Y, Cw, Ch, 0, 0, Cw, Ch);
    Piece(X + W - Cw, Y, Cw, Ch, Ru, 0, Cw, Ch);
    Piece(X, Y + H - Ch, Cw, Ch, 0, SV - Ch, Cw, Ch);
    Piece(X + W - Cw, Y + H - Ch, Cw, Ch, Ru, SV - Ch, Cw, Ch);
}

void UCanvas::DrawTileStretched(UMaterial* Material, float X, float Y, float XL, float YL)
{
    // The pen moves to the tile even when nothing is drawn.
    PenX = X;
    PenY = Y;
    if (!Material || !DrawStyle) return;
    DrawNineSlice(Material, X, Y, XL, YL, float(Material->GetUSize()), float(Material->GetVSize()), 0, 0);
}

void UCanvas::DrawTileStretchedRect(UMaterial* Material, float X, float Y, float XL, float YL, float U,
                                    float V, float UL, float VL)
{
    PenX = X;
    PenY = Y;
    if (!Material || !DrawStyle) return;
    DrawNineSlice(Material, X, Y, XL, YL, UL, VL, U, V);
}

// Stretches the middle in height only, from one texel row. With a material 32 high and YL 100 the
// caps are 16 high and the middle 68. When YL is no more than the material's height, each cap is
// squeezed into half of YL, not cropped as in DrawNineSlice.
void UCanvas::DrawTileStretchedV(UMaterial* Material, float X, float Y, float XL, float YL)
{
    PenX = X;
    PenY = Y;
    if (!Material || !DrawStyle) return;
    const float U = float(Material->GetUSize()), V = float(Material->GetVSize());
    const float Hv = float(HalfSize(Material->GetVSize()));
    const FPlane Color = DrawColorPlane();
    float Cap = YL / 2;
    if (YL > V)
    {
        DrawMaterialTile(Material, Color, kNoFog, X, Y + Hv, XL, YL - V, 0, Hv, U, 1, 0);
        Cap = Hv;
    }
    DrawMaterialTile(Material, Color, kNoFog, X, Y, XL, Cap, 0, 0, U, Hv, 0);
    DrawMaterialTile(Material, Color, kNoFog, X, Y + YL - Cap, XL, Cap, 0, Hv, U, Hv, 0);
}

void UCanvas::DrawTileScaled(UMaterial* Material, float X, float Y, float ScaleX, float ScaleY)
{
    if (!Material || !DrawStyle) return;
    const float U = float(Material->GetUSize()), V = float(Material->GetVSize());
    DrawMaterialTile(Material, DrawColorPlane(), kNoFog, X, Y, U * ScaleX, V * ScaleY, 0, 0, U, V, 0);
}

void UCanvas::DrawPixelRect(UMaterial* Material, float X, float Y, float XL, float YL)
{
    if (!DrawStyle) return;
    DrawMaterialTile(Material, DrawColorPlane(), kNoFog, X, Y, XL, YL, 0, 0, XL, YL, 0);
}

void UCanvas::DrawTileJustified(UMaterial* Material, u8 Justification, float X, float Y, float XL, float YL)
{
    if (!DrawStyle || !Material) return;
    const float U = float(Material->GetUSize()), V = float(Material->GetVSize());
    if (U <= 0 || V <= 0) return;
    // T and B are height over width, of the material and of the box. A square material in a 200 by
    // 50 box has T 1 and B 0.25, so it is drawn 50 wide; Justification 1 shifts it right by 75 and
    // 2 by 150. In a box that is too tall the height shrinks instead and the shift goes down.
    const float T = V / U, B = YL / XL;
    const float Shift = Justification == 1 ? 0.5f : Justification == 2 ? 1.0f : 0.0f;
    if (B < T)
    {
        const float W = B * XL / T;
        X += (XL - W) * Shift;
        XL = W;
    }
    else if (B > T)
    {
        const float H = YL * T / B;
        Y += (YL - H) * Shift;
        YL = H;
    }
    DrawMaterialTile(Material, DrawColorPlane(), kNoFog, X, Y, XL, YL, 0, 0, U, V, 0);
}

void UCanvas::DrawMaterialBox(UMaterial* Material, float X, float Y, float XL, float YL)
{
    if (!DrawStyle || !Material) return;
    DrawMaterialTile(Material, DrawColorPlane(), kNoFog, X, Y, XL, YL, 0, 0, float(Material->GetUSize()),
                     float(Material->GetVSize()), 0);
}

// Draws one unwrapped line, with the box as origin and clip, so the pen is set relative to the
// box: a height of 40 and text 15 high give PenY 20 - 7 = 13. The pen keeps that place afterwards,
// while origin and clip come back as whole numbers.
void UCanvas::DrawTextJustified(u8 Justification, float X1, float Y1, float X2, float Y2, const char* Format,
                                ...)
{
    char Text[kFormatBytes];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Args);
    va_end(Args);
    PenX = PenY = 0;
    s32 XL, YL;
    TextExtent(Font, XL, YL, Text, 1.0f, 1.0f);
    const float Width = X2 - X1;
    PenY = (Y2 - Y1) * 0.5f - float(YL / 2);
    // Centred text wider than the box starts at the left edge. Right-justified text gets a
    // negative PenX instead, so its end stays in view and the clip cuts its start.
    if (Justification == 1)
        PenX = float(XL) <= Width ? Width * 0.5f - float(XL / 2) : 0.0f;
    else if (Justification == 2)
        PenX = Width - float(XL);
    const float SavedOriginX = OriginX, SavedOriginY = OriginY;
    const float SavedClipWidth = ClipWidth, SavedClipHeight = ClipHeight;
    OriginX = X1;
    OriginY = Y1;
    ClipWidth = Width;
    ClipHeight = Y2 - Y1;
    DrawStringClipped(Font, 0, Text);
    OriginX = float(s32(SavedOriginX));
    OriginY = float(s32(SavedOriginY));
    ClipWidth = float(s32(SavedClipWidth));
    ClipHeight = float(s32(SavedClipHeight));
}

void UCanvas::SetPos(float X, float Y)
{
    PenX = X;
    PenY = Y;
}

void UCanvas::SetOrigin(float X, float Y)
{
    OriginX = X;
    OriginY = Y;
}

void UCanvas::SetDrawColor(u8 R, u8 G, u8 B, u8 A)
{
    // An alpha of 0 is taken as opaque, so this call cannot set a fully transparent colour.
    DrawColor = FColor{R, G, B, A ? A : u8(255)};
}

void UCanvas::SetDrawColor(FColor Color)
{
    SetDrawColor(Color.R, Color.G, Color.B, Color.A);
}

void UCanvas::DrawText(const char* Text, s32 bCarriageReturn)
{
    if (!Font) return;
    s32 XL = 0, YL = 0;
    if (DrawStyle) LayoutText(1, XL, YL, Font, CanvasFlags & CF_CenterText, Text);
    PenX += float(XL);
    // DrawTile raises the same LineHeight, so on a line that mixes tiles and text the carriage
    // return adds the tallest of them to PenY.
    LineHeight = std::max(LineHeight, float(YL));
    if (bCarriageReturn)
    {
        PenX = 0;
        PenY += LineHeight;
        LineHeight = 0;
    }
}

// Adds up glyph widths alone, without the spacing TextExtent counts. With no font or an empty text
// XL and YL keep the caller's values, so they need a value before the call.
void UCanvas::TextSize(const char* Text, float& XL, float& YL)
{
    if (!Font || !*Text) return;
    s32 Width = 0, Height = 0;
    for (const char* C = Text; *C; ++C)
    {
        s32 W, H;
        GlyphSize(Font, u8(*C), W, H);
        Width += W;
        Height = std::max(Height, H);
    }
    XL = float(Width);
    YL = float(Height);
}

void UCanvas::DrawLineTo(float X, float Y)
{
    APlayerController* Actor = Viewport->Actor;
    // The event gets this block as its parameters, so field order and types must match the script
    // function's. Location and rotation start as the actor's own, which then hold if the event
    // leaves them alone.
    struct
    {
        AActor* ViewActor;
        FVector Location;
        FRotator Rotation;
    } Parms{nullptr, Actor->Location, Actor->Rotation};
    Actor->CallEvent(Actor->FindEventFunction(FName::FromText("PlayerCalcView"), 0), &Parms);
    // The view is built while the viewport claims 480 by 272, so the real size is kept here and
    // put back afterwards.
    const s32 SavedX = Viewport->SizeX, SavedY = Viewport->SizeY;
    Viewport->SizeX = 480;
    Viewport->SizeY = 272;
    {
        // The line step is handed the segment, the batch and DrawColor, and
        // draws nothing.
        const FCameraRenderView View(Viewport, Parms.ViewActor, Parms.Location, Parms.Rotation,
                                     Actor->FieldOfView);
        FDrawBatch Temporary(Viewport, Viewport->RenderInterface);
        PenX = X;
        PenY = Y;
        Viewport->SizeX = SavedX;
        Viewport->SizeY = SavedY;
    }
}

void UCanvas::SetVirtualResolution(s32 bOn)
{
    Batch->bVirtualResolution = bOn;
}
