// Test support for canvas tests: a font page of 256 empty glyphs (the test
// fills the characters it draws) and a canvas set to a plain drawing state
// over a viewport: style 1 in white, no spacing, origin and pen at 0, the
// 480 x 272 clip, whole glyphs.
#pragma once

#include "engine/render/canvas.h"
#include "engine/render/font.h"

#include <cstring>

// The font's first page (256 characters, no remapping, nothing special).
inline FGlyphPage& AddTestFontPage(UFont* Font, UTexture* Page)
{
    Font->CharactersPerPage = 256;
    Font->IsRemapped = 0;
    std::memset(Font->SpecialChars, 0, sizeof(Font->SpecialChars));
    FGlyphPage& P = Font->Pages[Font->Pages.Add()];
    P.Texture = Page;
    P.Characters.AddZeroed(256);
    return P;
}

// Builds the canvas's batch over Viewport and sets the plain drawing state.
inline void SetUpTestCanvas(UCanvas* Canvas, UViewport* Viewport, UFont* Font)
{
    Canvas->Batch = nullptr;
    Canvas->Init(Viewport);
    Canvas->DrawEnabled = 1;
    Canvas->Font = Font;
    Canvas->DrawStyle = 1;
    Canvas->DrawColor = FColor{255, 255, 255, 255};
    Canvas->SpacingX = Canvas->SpacingY = 0;
    Canvas->OriginX = Canvas->OriginY = Canvas->PenX = Canvas->PenY = 0;
    Canvas->ClipWidth = 480;
    Canvas->ClipHeight = 272;
    Canvas->LineHeight = 0;
    Canvas->GlyphReveal = 1.0f;
    Canvas->CanvasFlags = 0;
}
