// Test support: a recording stand-in for the console's effect draw host,
// installed in GEffectDrawHost for the life of the object: the stencil
// references and masks in order, and each triangle draw with its vertices.
#pragma once

#include "engine/render/effect_draw_host.h"
#include "engine/world/vertex_sources.h"

#include <vector>

class FFakeEffectDrawHost : public FEffectDrawHost
{
public:
    FFakeEffectDrawHost() : Saved(GEffectDrawHost) { GEffectDrawHost = this; }
    ~FFakeEffectDrawHost() override { GEffectDrawHost = Saved; }
    FFakeEffectDrawHost(const FFakeEffectDrawHost&) = delete;
    FFakeEffectDrawHost& operator=(const FFakeEffectDrawHost&) = delete;
    void SetStencilAlways(s32 Reference, s32 Mask) override
    {
        Stencils.push_back(Reference);
        Masks.push_back(Mask);
    }
    // The vertices are taken as the sprites' 24-byte layout.
    void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType) override
    {
        Triangles.push_back(Count);
        Types.push_back(VertexType);
        const auto* V = static_cast<const FCompactVertex*>(Vertices);
        Drawn.assign(V, V + 3 * Count);
    }

    std::vector<s32> Stencils, Masks, Triangles;
    std::vector<u32> Types;
    std::vector<FCompactVertex> Drawn; // the last draw's

private:
    FEffectDrawHost* Saved;
};
