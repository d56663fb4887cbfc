/*
 * Feeds vertices to the renderer from three kinds of source: a stored block, trails computed from
 * particles, and quads that an owner writes. Each source describes its layout through a
 * LayoutComponents overload, then either copies vertices into the caller's memory or hands out a
 * pointer to its own. Trails are rebuilt into a heap buffer on each pointer request, while pooled
 * quads are written once into the shared per-frame pool, whose offset has to be reset between
 * frames.
 */
#include "engine/world/vertex_sources.h"

#include "core/base/runtime_helpers.h"
#include "core/io/block_file.h"
#include "core/memory/allocator.h"
#include "platform/host/kernel/host_memory.h"

#include <algorithm>

// The unnamed pointer only selects the overload and is never read, so null will do. Components
// needs room for three entries.
s32 LayoutComponents(const FWideVertex*, FVertexComponent* Components)
{
    Components[0] = {CT_Float3, FVF_Position};
    Components[1] = {CT_Color, FVF_Diffuse};
    Components[2] = {CT_Float2, FVF_TexCoord0};
    return 3;
}

s32 LayoutComponents(const FCompactVertex*, FVertexComponent* Components)
{
    Components[0] = {CT_Float2, FVF_TexCoord0};
    Components[1] = {CT_Color, FVF_Diffuse};
    Components[2] = {CT_Float3, FVF_Position};
    return 3;
}

namespace
{
// Two frames' pools, one written while the GE draws from the other. The GE
// reads them, so they lie in console memory (user main memory), taken on
// first use and kept for the program's life.
u8* GDynamicVertexPool = nullptr;
s32 GDynamicVertexPoolOffset = 0;
} // namespace

u8* AllocateDynamicVertices(s32 Bytes)
{
    // Comparing with the space left, not with offset plus Bytes, keeps a huge request from
    // overflowing. A request that exactly fills the half is accepted; a larger one gets null.
    if (Bytes < 0 || Bytes > kDynamicVertexPoolBytes - GDynamicVertexPoolOffset) return nullptr;
    if (!GDynamicVertexPool)
        GDynamicVertexPool = static_cast<u8*>(
            host::CarveUserMemory(2 * size_t(kDynamicVertexPoolBytes), 16, "dynamic vertex pool"));
    u8* Data = GDynamicVertexPool + (GFrameCounter & 1) * kDynamicVertexPoolBytes + GDynamicVertexPoolOffset;
    GDynamicVertexPoolOffset += Bytes;
    return Data;
}

// Call this only as GFrameCounter moves on: within one frame, the next allocation would overwrite
// vertices already handed out.
void ResetDynamicVertexPool()
{
    GDynamicVertexPoolOffset = 0;
}

s32 FInlineVertexBlock::GetComponents(FVertexComponent* Components)
{
    return LayoutComponents(Vertices, Components);
}

void FInlineVertexBlock::CopyVertices(void* Dest, s32 First, s32 Count)
{
    appMemcpy(Dest, Vertices + First, Count * s32(sizeof(FWideVertex)));
}

// Trails.

FTrailVertexSource::~FTrailVertexSource()
{
    if (Buffer) GAllocator->Free(Buffer);
}

s32 FTrailVertexSource::GetSize()
{
    return Elements * Emitter->GetVerticesPerElement() * s32(sizeof(FWideVertex));
}

s32 FTrailVertexSource::GetComponents(FVertexComponent* Components)
{
    return LayoutComponents(Buffer, Components);
}

void FTrailVertexSource::CopyVertices(void* Dest, s32 First, s32 Count)
{
    FWideVertex* Out = static_cast<FWideVertex*>(Dest);
    const s32 Samples = Emitter->GetTrailSamples();
    const FVector Acc = Emitter->GetAcceleration();
    const s32 Particles = Emitter->GetParticleCount();
    s32 Index = 0;
    // Vertex i lands at i - First: the destination holds the range asked for.
    auto Put = [&](const FWideVertex& Vertex)
    {
        // With First 4 and Count 2, vertices 4 and 5 land in Out[0] and Out[1]; the rest are only
        // counted.
        if (Index >= First && Index < First + Count) Out[Index - First] = Vertex;
        Index++;
    };
    for (s32 p = 0; p < Particles; p++)
    {
        const FTrailParticle Particle = Emitter->GetParticle(p);
        // A skipped particle uses up no index, so the live ones stay packed together.
        if (!(Particle.Flags & 0x1)) continue;
        const FColor C = Particle.Color;
        // Byte 2 low, then bytes 1, 0 and 3.
        const FColor Packed = {C.B, C.G, C.R, C.A};
        auto At = [&](float T)
        {
            return FVector{Particle.Start.X + Particle.Velocity.X * T + Acc.X * T * T,
                           Particle.Start.Y + Particle.Velocity.Y * T + Acc.Y * T * T,
                           Particle.Start.Z + Particle.Velocity.Z * T + Acc.Z * T * T, 0.0f};
        };
        for (s32 k = 0; k < Samples; k++)
        {
            // Each pair spans one step back in time, stopping at the start point. With Age 0.25
            // and Step 0.1, k = 2 gives 0.05 and 0, and k = 3 gives 0 twice: a pair of no length
            // that keeps the vertex count fixed.
            const float T1 = std::max(0.0f, Particle.Age - float(k) * Particle.Step);
            const float T2 = std::max(0.0f, Particle.Age - float(k + 1) * Particle.Step);
            const float V = float(k) / float(Samples);
            Put(FWideVertex{At(T1), Packed, 0.0f, V});
            Put(FWideVertex{At(T2), Packed, 1.0f, V});
        }
    }
}

void FTrailVertexSource::GetVertexPointer(void** Out, s32 First)
{
    const s32 Bytes = GetSize();
    // The buffer grows with the source: it is made again when it is too small.
    if (Bytes > BufferBytes)
    {
        if (Buffer) GAllocator->Free(Buffer);
        Buffer = static_cast<FWideVertex*>(GAllocator->Malloc(Bytes, "TrailVertices"));
        // Zero after a failed allocation makes the next call try again.
        BufferBytes = Buffer ? Bytes : 0;
    }
    const s32 Total = Bytes / s32(sizeof(FWideVertex));
    // Vertex First lands at the buffer's start, so the pointer returned needs no offset, unlike
    // the pooled source's.
    if (Buffer && First >= 0 && First < Total) CopyVertices(Buffer, First, Total - First);
    *Out = Buffer;
}

// Pooled sources.

s32 FPooledVertexSource::GetComponents(FVertexComponent* Components)
{
    return LayoutComponents(static_cast<const FCompactVertex*>(nullptr), Components);
}

void FPooledVertexSource::CopyVertices(void* Dest, s32 First, s32 Count)
{
    (void)First, (void)Count;
    // The whole source is written whatever the range, so Dest must hold every quad.
    Owner->WriteVertices(Dest, QuadCount, FillArgument);
}

void FPooledVertexSource::GetVertexPointer(void** Out, s32 First)
{
    if (!PoolData)
    {
        // When the pool is full PoolData stays null, the caller gets null, and a later call tries
        // again.
        PoolData = AllocateDynamicVertices(GetSize());
        if (PoolData) Owner->WriteVertices(PoolData, QuadCount, FillArgument);
    }
    *Out = PoolData ? PoolData + First * s32(sizeof(FCompactVertex)) : nullptr;
}
