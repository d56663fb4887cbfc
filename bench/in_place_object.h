// Benchmarks of engine code: objects built in place without the object
// system, zero-filled and constructed, for code that only reads their fields
// and calls their slots; and the canvas's surroundings built that way (a
// 480 x 272 viewport, a font of ASCII glyphs 6 to 10 units wide and 12
// high on one 256-texel page). Never freed (they live for the program).
#pragma once

#include "engine/render/font.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"

#include <cstring>
#include <new>

namespace bench
{
template <class T> T* InPlace()
{
    void* Memory = ::operator new(sizeof(T), std::align_val_t(16));
    std::memset(Memory, 0, sizeof(T));
    return new (Memory) T;
}

// The viewport's fields only (no constructor runs).
inline UViewport* InPlaceViewport(FRenderInterface* RenderInterface)
{
    UViewport* Viewport = static_cast<UViewport*>(::operator new(sizeof(UViewport), std::align_val_t(16)));
    std::memset(static_cast<void*>(Viewport), 0, sizeof(UViewport));
    Viewport->SizeX = 480;
    Viewport->SizeY = 272;
    Viewport->RenderInterface = RenderInterface;
    return Viewport;
}

inline UFont* InPlaceAsciiFont()
{
    UTexture* Page = InPlace<UTexture>();
    Page->USize = Page->VSize = 256;
    UFont* Font = InPlace<UFont>();
    Font->CharactersPerPage = 256;
    FGlyphPage& P = Font->Pages[Font->Pages.Add()];
    P.Texture = Page;
    P.Characters.AddZeroed(256);
    for (s32 C = 32; C < 128; ++C)
        P.Characters[C] = FGlyph{(C % 16) * 16, (C / 16) * 16, 6 + C % 5, 12};
    return Font;
}
} // namespace bench
