// The framework canvas: wrapped HUD text (counted, fetched line by line and
// drawn aligned), filled rectangles and frames, the viewport's size, the
// HUD's localised texts and the natives that only evaluate their operands.
#include "framework/hud/hud.h"

#include "core/base/runtime_math.h"
#include "core/text/localize.h"
#include "engine/actor/actor_natives.h"
#include "engine/render/font.h"
#include "engine/runtime/viewport.h"
#include "platform/psp/save/campaign_progress.h"

#include <algorithm>
#include <cstring>

namespace
{
// Which of the two wraps walks a line: they differ in the advance formula
// and in the overflow rule at a break position.
enum class EWrapRule
{
    Count,
    Fetch,
};

// The width of a character in Font: the remapped code's glyph (a code the
// remapping lacks measures as a space), 0 for a code beyond the glyphs.
s32 WrapGlyphWidth(const UFont* Font, u8 Code)
{
    if (!Font) return 0;
    const FGlyph* Glyph = Font->FindGlyph(Font->RemapCharacter(Code));
    return Glyph ? Glyph->USize : 0;
}

bool IsWrapSeparator(char C)
{
    return C == ' ' || C == '\n' || C == '\0';
}

// One line of a wrap, walked from Text starting at X0: where it breaks
// (its length) and whether it ended on the escape "\n" (backslash, n).
struct FWrappedLine
{
    s32 Break = 0;
    bool Escape = false;
};
FWrappedLine WalkWrappedLine(const UCanvas* Canvas, const char* Text, float X0, float Scale, EWrapRule Rule)
{
    FWrappedLine Line;
    s32 X = appTruncToInt(X0);
    bool BreakSeen = false;
    s32 I = 0, Previous = 0;
    while (Text[I] != '\0' && Text[I] != '\n' && !Line.Escape)
    {
        if (Text[I] == '\\' && Text[I + 1] == 'n')
            Line.Escape = true;
        else
        {
            const float Width = float(WrapGlyphWidth(Canvas->Font, u8(Text[I])));
            const float Advance = Rule == EWrapRule::Count ? (Width + Canvas->SpacingX) * Scale
                                                           : Width * Scale + Canvas->SpacingX;
            X += appTruncToInt(Advance);
            if (float(X) > Canvas->ClipWidth)
            {
                // The fetch ends one break earlier when the overflow falls on
                // the break itself; the count keeps it. Kept as it is: the two
                // split a long word one character apart.
                if (Rule == EWrapRule::Fetch && Line.Break == I) Line.Break = Previous;
                return Line;
            }
            ++I;
        }
        const bool Separator = IsWrapSeparator(Text[I]);
        if (Separator || Line.Escape || !BreakSeen)
        {
            Previous = Line.Break;
            Line.Break = I;
            BreakSeen |= Separator || Line.Escape;
        }
    }
    return Line;
}

// Where the line after Line starts in Text, or null when the text is spent.
const char* NextWrappedLine(const char* Text, FWrappedLine Line)
{
    s32 Next = Line.Break;
    if (Text[Next] == '\n' || Line.Escape) ++Next;
    if (Next == 0) return nullptr;
    if (Line.Escape) ++Next;
    Text += Next;
    while (*Text == ' ')
        ++Text;
    return *Text ? Text : nullptr;
}

// The natives that only evaluate their operands, described by one letter
// each: i a 32-bit value, f a float, b a byte, s a structure (read wide
// enough for any structure script passes), F an optional float and I an
// optional 32-bit value (both 90 by default).
struct alignas(16) FIgnoredStruct
{
    u8 Bytes[64];
};
u32 EvaluateOperandsOnly(FScriptFrame& Stack, const char* Operands)
{
    for (const char* Kind = Operands; *Kind; ++Kind)
        switch (*Kind)
        {
        case 'i':
            ReadParam<u32>(Stack);
            break;
        case 'f':
            ReadParam<float>(Stack);
            break;
        case 'b':
            ReadParam<u8>(Stack);
            break;
        case 's':
            ReadParam<FIgnoredStruct>(Stack);
            break;
        case 'F':
            ReadParamOr<float>(Stack, 90.0f);
            break;
        default: // 'I'
            ReadParamOr<s32>(Stack, 90);
            break;
        }
    FinishParms(Stack);
    return NR_NoValue;
}
} // namespace

s32 UECanvas::CountWrappedLines(const char* Text, float Scale)
{
    s32 Lines = 0;
    while (Text)
    {
        ++Lines;
        const FWrappedLine Line = WalkWrappedLine(this, Text, PenX, Scale, EWrapRule::Count);
        Text = NextWrappedLine(Text, Line);
        if (Text) PenX = 0.0f;
    }
    return Lines;
}

FString UECanvas::GetWrappedLine(const char* Text, s32 Number, float Scale)
{
    FString Out;
    if (ClipWidth < 0.0f || ClipHeight < 0.0f || Number < 1) return Out;
    for (s32 Current = 1; Text; ++Current)
    {
        const FWrappedLine Line = WalkWrappedLine(this, Text, PenX, Scale, EWrapRule::Fetch);
        if (Current == Number)
        {
            const s32 Length = std::min<s32>(Line.Break, s32(std::strlen(Text)));
            if (Length > 0) Out = FString::Printf("%.*s", Length, Text);
            return Out;
        }
        Text = NextWrappedLine(Text, Line);
    }
    return Out;
}

void UECanvas::DrawFilledRect(s32 X, s32 Y, s32 Width, s32 Height, FColor Color, s32 Alpha,
                              AETextureManager* Manager)
{
    if (!Manager) return;
    DrawColor.R = Color.R;
    DrawColor.G = Color.G;
    DrawColor.B = Color.B;
    DrawColor.A = Alpha == -1 ? Color.A : u8(Alpha);
    SetPos(float(X), float(Y));
    // One texel of the fill icon's texture stretched over the rectangle.
    Manager->DrawIconRegion(this, Manager->FillIconIndex, float(Width), float(Height), 1.0f, 1.0f, 0.0f,
                            0.0f);
}

void UECanvas::DrawRectFrame(s32 X, s32 Y, s32 Width, s32 Height, s32 Thickness, FColor Color, s32 Alpha,
                             AETextureManager* Manager)
{
    DrawFilledRect(X, Y, Width, Thickness, Color, Alpha, Manager);
    DrawFilledRect(X, Y + Height - Thickness, Width, Thickness, Color, Alpha, Manager);
    DrawFilledRect(X, Y + Thickness, Thickness, Height - 2 * Thickness, Color, Alpha, Manager);
    DrawFilledRect(X + Width - Thickness, Y + Thickness, Thickness, Height - 2 * Thickness, Color, Alpha,
                   Manager);
}

void UECanvas::DrawAlignedText(const char* Text, u8 Alignment, float XScale, float YScale)
{
    const float SavedClipX = ClipWidth, SavedClipY = ClipHeight;
    const float SavedOriginX = OriginX, SavedOriginY = OriginY;
    const auto Truncated = [](float Value) { return float(appTruncToInt(Value)); };
    // Every wrapped line from the origin just set, each placed by Place (line
    // index, its measured width and height) before it is drawn.
    const auto DrawLines = [&](auto Place)
    {
        SetPos(0, 0);
        const s32 Lines = CountWrappedLines(Text, XScale);
        for (s32 i = 0; i < Lines; i++)
        {
            const FString Line = GetWrappedLine(Text, i + 1, XScale);
            float W = 0, H = 0;
            TextSize(*Line, W, H);
            Place(i, W, H);
            DrawText(*Line, 1);
        }
    };
    switch (Alignment)
    {
    case 0:
    {
        SetOrigin(Truncated(PenX), Truncated(PenY));
        float W = 0, LineHeight = 0;
        TextSize("T", W, LineHeight);
        DrawLines([&](s32 i, float, float) { SetPos(0, Truncated(float(i) * LineHeight * YScale)); });
        break;
    }
    case 1:
        if (PenX <= SavedOriginX) break;
        SetClip(PenX - SavedOriginX, SavedClipY);
        SetOrigin(Truncated(SavedOriginX), Truncated(PenY));
        DrawLines([&](s32 i, float W, float H)
                  { SetPos(Truncated(ClipWidth - XScale * W), Truncated(float(i) * H * YScale)); });
        break;
    case 2:
        SetOrigin(PenX - SavedClipX * 0.5f, PenY);
        DrawLines([&](s32 i, float W, float H)
                  { SetPos(ClipWidth * 0.5f - XScale * W * 0.5f, float(i) * H * YScale); });
        break;
    default:
        break;
    }
    SetClip(SavedClipX, SavedClipY);
    SetOrigin(SavedOriginX, SavedOriginY);
}

u32 UECanvas::execDrawPlaceholder534(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "iiiiffi");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder534, 534)

u32 UECanvas::execDrawPlaceholder535(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "ii");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder535, 535)

u32 UECanvas::execDrawPlaceholder536(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "ssFif");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder536, 536)

u32 UECanvas::execDrawText(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Text(Stack);
    ReadParam<u32>(Stack); // evaluated, not used
    const u32 bLineFeed = ReadParamOr<u32>(Stack, 1);
    FinishParms(Stack);
    if (!Font)
    {
        Stack.LogText("DrawText: No font");
        return NR_NoValue;
    }
    DrawText(Text.Text, bLineFeed != 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawText, 537)

u32 UECanvas::execDrawPlaceholder538(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "ii");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder538, 538)

u32 UECanvas::execDrawPlaceholder539(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "issIii");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder539, 539)

u32 UECanvas::execDrawPlaceholder540(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "iiiiibi");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder540, 540)

u32 UECanvas::execDrawPlaceholder541(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "i");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder541, 541)

u32 UECanvas::execDrawPlaceholder542(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "iiiiiif");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder542, 542)

u32 UECanvas::execDrawPlaceholder543(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return EvaluateOperandsOnly(Stack, "sss");
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawPlaceholder543, 543)

u32 UECanvas::execCountWrappedLines(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Text(Stack);
    const float Scale = ReadParamOr<float>(Stack, 1.0f);
    FinishParms(Stack);
    return WriteResult<s32>(Result, CountWrappedLines(Text.Text, Scale));
}
IMPLEMENT_INDEX_NATIVE(UECanvas, CountWrappedLines, 544)

u32 UECanvas::execGetViewportWidth(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<s32>(Result, Viewport ? Viewport->SizeX : 0);
}
IMPLEMENT_INDEX_NATIVE(UECanvas, GetViewportWidth, 545)

u32 UECanvas::execGetViewportHeight(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<s32>(Result, Viewport ? Viewport->SizeY : 0);
}
IMPLEMENT_INDEX_NATIVE(UECanvas, GetViewportHeight, 546)

u32 UECanvas::execGetWrappedLine(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Text(Stack);
    const s32 Number = ReadParam<s32>(Stack);
    const float Scale = ReadParamOr<float>(Stack, 1.0f);
    FinishParms(Stack);
    const FString Line = GetWrappedLine(Text.Text, Number, Scale);
    return WriteString(Result, *Line);
}
IMPLEMENT_INDEX_NATIVE(UECanvas, GetWrappedLine, 547)

u32 UECanvas::execDrawFilledRect(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 X = ReadParam<s32>(Stack), Y = ReadParam<s32>(Stack);
    const s32 Width = ReadParam<s32>(Stack), Height = ReadParam<s32>(Stack);
    u8 ColorLocal[16];
    const FColor Color = ReadStructRefAs<FColor>(Stack, ColorLocal);
    const s32 Alpha = ReadParam<s32>(Stack);
    AETextureManager* Manager = ReadParam<AETextureManager*>(Stack);
    FinishParms(Stack);
    DrawFilledRect(X, Y, Width, Height, Color, Alpha, Manager);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawFilledRect, 548)

u32 UECanvas::execDrawRectFrame(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 X = ReadParam<s32>(Stack), Y = ReadParam<s32>(Stack);
    const s32 Width = ReadParam<s32>(Stack), Height = ReadParam<s32>(Stack);
    const s32 Thickness = ReadParam<s32>(Stack);
    u8 ColorLocal[16];
    const FColor Color = ReadStructRefAs<FColor>(Stack, ColorLocal);
    const s32 Alpha = ReadParam<s32>(Stack);
    AETextureManager* Manager = ReadParam<AETextureManager*>(Stack);
    FinishParms(Stack);
    DrawRectFrame(X, Y, Width, Height, Thickness, Color, Alpha, Manager);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawRectFrame, 549)

u32 UECanvas::execDrawAlignedText(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Text(Stack);
    const u8 Alignment = ReadParam<u8>(Stack);
    const float XScale = ReadParamOr<float>(Stack, 1.0f);
    const float YScale = ReadParamOr<float>(Stack, 1.0f);
    FinishParms(Stack);
    DrawAlignedText(Text.Text, Alignment, XScale, YScale);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UECanvas, DrawAlignedText, 550)

u32 UECanvas::execLocalizeHUD(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Key(Stack);
    FinishParms(Stack);
    return WriteString(Result, Localize("HUD", Key.Text, "Localization\\HUD"));
}
IMPLEMENT_INDEX_NATIVE(UECanvas, LocalizeHUD, 551)

// A map URL reached: both campaign counters are raised for its map (the
// single-player program, outside replays); the multiplayer program only
// consumes the parameter.
u32 UECanvas::execRecordCampaignProgress(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Url(Stack);
    FinishParms(Stack);
    RecordCampaignProgress(Url.Text);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UECanvas, RecordCampaignProgress, 1320)
