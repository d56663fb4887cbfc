// The skin converter: turns one skin section of a skeletal mesh (points with
// their bone influences, wedges, triangles) into the console's hardware-skinned
// batches. The skeletal mesh feeds it at load, one section at a time, in this
// order: ResizePoints; per point SetPoint, AddInfluence per influence and
// NormalizeWeights; ReserveVertices, AddVertex per wedge, ClearPoints;
// AddTriangles; BuildBatches into the section's batch array; ClearVertices.
// The console platform layer provides the converter; the engine reaches it
// through GPSPSkinConverter, made on first use by the installed factory.
// Costs: one converter for the program's life; the mesh keeps the batches.
#pragma once

#include "core/containers/array.h"
#include "core/io/archive.h"
#include "core/math/vector.h"

// One batch of a converted section (16 bytes, kept as four 4-byte values):
// where its recorded list starts, how many bones it loads and which.
struct FSkinBatch
{
    static constexpr s32 kArchiveMinBytes = 16;
    static constexpr s32 kMaxBones = 5; // bone registers a batch loads
    s32 ListOffset = 0;
    s32 BoneCount = 0;
    u8 Bones[8] = {};
};
static_assert(sizeof(FSkinBatch) == 16);
FArchive& operator<<(FArchive& Ar, FSkinBatch& Batch);

class FSkinConverter
{
public:
    virtual ~FSkinConverter() = default;
    virtual void ResizePoints(s32 Count) = 0;
    // Scale is the mesh's position scale; Weight is in 1/65536.
    virtual void SetPoint(s32 Index, const FVector& Position, const FVector& Normal, float Scale) = 0;
    virtual void AddInfluence(s32 Index, u16 Weight, u16 Bone) = 0;
    virtual void NormalizeWeights(s32 Index) = 0;
    virtual void ReserveVertices(s32 Count) = 0;
    virtual void AddVertex(s32 PointIndex, float U, float V) = 0;
    virtual void ClearPoints() = 0;
    // Count triangles of three vertex indices each.
    virtual void AddTriangles(s32 Count, const u16* Indices) = 0;
    virtual void BuildBatches(s32 BoneCount, TArray<FSkinBatch>& Batches) = 0;
    virtual void ClearVertices() = 0;
};

// The one converter, null until first use; never freed.
extern FSkinConverter* GPSPSkinConverter;
// Makes the converter: the console render device installs its factory at
// Init. Tools and tests without a render device have none.
extern FSkinConverter* (*GCreateSkinConverter)();
// GPSPSkinConverter, made when absent; null while no factory is installed
// (no section is converted then).
FSkinConverter* GetSkinConverter();
