// What the particle and ribbon-trail drawing asks of the console's render
// back end beyond the render interface: the stencil function written into
// the frame's display list (the glow index of what is drawn next) and a
// triangle list drawn straight from vertices in the GE's own layout. The
// console's render device installs its host at start-up.
//
// Costs: one budgeted GE command per stencil change; triangles are not copied.
#pragma once

#include "core/base/core_types.h"

class FEffectDrawHost
{
public:
    virtual ~FEffectDrawHost() = default;
    // The stencil test passes always, with Reference and Mask; four bytes of
    // the frame's list (a full list is finished and a new one started first;
    // no open list is the display-list manager's fatal check).
    virtual void SetStencilAlways(s32 Reference, s32 Mask) = 0;
    // Count triangles of VertexType vertices, drawn in place.
    virtual void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType) = 0;
};

extern FEffectDrawHost* GEffectDrawHost;

// GE state numbers the effect drawing switches through the transform state.
constexpr s32 kGeStencilTest = 3;
constexpr s32 kGeLighting = 10;
