// The renderer's vertex sources for dynamic geometry: static vertex lists in
// the wide (32-byte) and the compact (24-byte, the GE's own order) layout,
// particle trails generated from their emitter, sources whose owner writes
// quads into the per-frame dynamic vertex pool, and a block of 128 vertices
// held inline. The render device reads them through the vertex-stream
// interface.
//
// Costs: static sources copy with the engine's block copy; the pool makes
// per-frame geometry allocation-free (two 65520-byte halves alternating with
// the frame parity); a trail keeps one buffer, grown when it must.
#pragma once

#include "core/base/runtime_helpers.h"
#include "core/math/color.h"
#include "core/math/vector.h"
#include "engine/render/draw_batch.h"
#include "engine/render/render_resource.h"

// The wide layout: position, a padding word, colour, two texture
// coordinates, a padding word.
using FWideVertex = FDrawBatchVertex;
// The compact layout: texture coordinates, colour, position.
using FCompactVertex = FDirectBatchVertex;
static_assert(sizeof(FWideVertex) == 32 && sizeof(FCompactVertex) == 24);

// The slots the renderer's sources add to the vertex-stream interface.
class FVertexSource : public FVertexStreamInterface
{
public:
    virtual ~FVertexSource() = default;
    virtual u64 GetCacheKey() = 0;          // 6: the 64-bit cache id
    virtual s32 SourceQuery() { return 1; } // 7
};

// The components a layout reports.
s32 LayoutComponents(const FWideVertex*, FVertexComponent* Components);
s32 LayoutComponents(const FCompactVertex*, FVertexComponent* Components);

// Vertices kept elsewhere, in one of the two layouts.
template <class TVertex> class TStaticVertexList : public FVertexSource
{
public:
    s32 GetStride() override { return sizeof(TVertex); }
    s32 GetSize() override { return Count * s32(sizeof(TVertex)); }
    s32 GetComponents(FVertexComponent* Components) override
    {
        return LayoutComponents(Vertices, Components);
    }
    void CopyVertices(void* Dest, s32 First, s32 InCount) override
    {
        appMemcpy(Dest, Vertices + First, InCount * s32(sizeof(TVertex)));
    }
    void GetVertexPointer(void** Out, s32 First) override { *Out = Vertices + First; }
    u64 GetCacheKey() override { return CacheKey; }

    TVertex* Vertices = nullptr;
    s32 Count = 0;
    u64 CacheKey = 0;
};
using FStaticVertexList = TStaticVertexList<FWideVertex>;
using FStaticVertexList24 = TStaticVertexList<FCompactVertex>;

// One particle as a trail reads it: bit 0 of Flags is "alive"; Step, Start
// and Velocity are its trail record (sample spacing in seconds, start
// position, start velocity).
struct FTrailParticle
{
    u32 Flags;
    float Age;
    FColor Color;
    float Step;
    FVector Start;
    FVector Velocity;
};

// What a trail source reads of its emitter; the spark emitter's drawing
// implements it over its particles and spark records.
class FTrailEmitter
{
public:
    virtual ~FTrailEmitter() = default;
    virtual s32 GetTrailSamples() = 0;       // samples a particle's trail has
    virtual s32 GetVerticesPerElement() = 0; // vertices one element draws
    virtual FVector GetAcceleration() = 0;
    virtual s32 GetParticleCount() = 0;
    virtual FTrailParticle GetParticle(s32 Index) = 0;
};

// Each live particle's trail: for sample k a pair of vertices at the
// particle's positions k and k + 1 steps back in its life (never before its
// start), texture coordinates (0, k / S) and (1, k / S).
class FTrailVertexSource : public FVertexSource
{
public:
    FTrailVertexSource(FTrailEmitter* InEmitter, s32 InElements) : Emitter(InEmitter), Elements(InElements) {}
    ~FTrailVertexSource() override;
    FTrailVertexSource(const FTrailVertexSource&) = delete;
    FTrailVertexSource& operator=(const FTrailVertexSource&) = delete;

    s32 GetStride() override { return sizeof(FWideVertex); }
    s32 GetSize() override;
    s32 GetComponents(FVertexComponent* Components) override;
    // Writes the vertices [First, First + Count) from Dest on.
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    // The vertices from First on, generated into the source's own buffer.
    void GetVertexPointer(void** Out, s32 First) override;
    u64 GetCacheKey() override { return CacheKey; }

    FTrailEmitter* Emitter;
    s32 Elements;
    FWideVertex* Buffer = nullptr;
    s32 BufferBytes = 0;
    u64 CacheKey = 0;
};

// The owner of a pooled source writes its quads (six compact vertices each);
// the sprite emitter's drawing implements it with its FillVertices.
class FPooledVertexOwner
{
public:
    virtual ~FPooledVertexOwner() = default;
    virtual void WriteVertices(void* Dest, s32 QuadCount, s32 FillArgument) = 0;
};

class FPooledVertexSource : public FVertexSource
{
public:
    s32 GetStride() override { return sizeof(FCompactVertex); }
    s32 GetSize() override { return QuadCount * 6 * s32(sizeof(FCompactVertex)); }
    s32 GetComponents(FVertexComponent* Components) override;
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    // Takes the source's bytes from the dynamic pool on first use and has the
    // owner write them; null when the pool has no room this frame.
    void GetVertexPointer(void** Out, s32 First) override;
    u64 GetCacheKey() override { return CacheKey; }

    FPooledVertexOwner* Owner = nullptr;
    s32 QuadCount = 0;
    s32 FillArgument = 0;
    u8* PoolData = nullptr; // valid for the frame it was taken in
    u64 CacheKey = 0;
};

// 128 wide vertices held in the source itself.
class FInlineVertexBlock : public FVertexStreamInterface
{
public:
    static constexpr s32 kVertices = 128;
    virtual ~FInlineVertexBlock() = default;
    s32 GetStride() override { return sizeof(FWideVertex); }
    s32 GetSize() override { return kVertices * s32(sizeof(FWideVertex)); }
    s32 GetComponents(FVertexComponent* Components) override;
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    void GetVertexPointer(void** Out, s32 First) override { *Out = Vertices + First; }

    FWideVertex Vertices[kVertices];
};

// The dynamic vertex pool: two halves of 65520 bytes in console memory (the
// GE draws sprites and sparks from it), the frame parity (bit 0 of
// GFrameCounter) picks the half in use.
constexpr s32 kDynamicVertexPoolBytes = 65520;
// Bytes from the current half, or null when they do not fit what is left.
u8* AllocateDynamicVertices(s32 Bytes);
// Empties the pool; the game engine's viewport draw calls it at the start of
// every frame.
void ResetDynamicVertexPool();
