// The console's skin converter: turns one skin section of a skeletal mesh
// into batches the GE skins in hardware. Every batch is a group of triangles
// whose corners use at most five bones together, recorded once into the
// offline display lists as a de-indexed triangle strip or list of packed
// vertices (8-bit weights, texture coordinates and normals, 16-bit
// positions). Drawing a batch loads its few bone matrices into the GE's bone
// registers and calls its recorded list.
//
// The skeletal mesh feeds it at load through FSkinConverter (the order is in
// engine/mesh/skin_converter.h); the render interface's skinned draw calls
// DrawBatches. One converter lives for the whole program (GPSPSkinConverter).
// Costs: building a section's batches is quadratic in its triangle count (a
// greedy search that rescans the remaining triangles for every triangle it
// takes), at load only; a drawn batch costs at most five matrix loads and
// one list call.
#pragma once

#include "core/containers/array.h"
#include "core/math/matrix.h"
#include "engine/mesh/skin_converter.h"

class PSPSkinConverter final : public FSkinConverter
{
public:
    static constexpr s32 NB_BONES_PER_PSP_TRIANGLE_BATCH = 5;
    static constexpr s32 MaxBonesPerVertex = 2;
    // Influences below this weight (of 65536) are ignored.
    static constexpr u16 kInfluenceThreshold = 0x1800;
    static constexpr u8 kNoBone = 0xFE;

    // A mesh point: position in 1/32768 of the mesh's scale, unit normal x
    // 127, and up to four influences (bone kNoBone marks an empty slot).
    struct PSPSkinPoint
    {
        s16 x, y, z;
        s8 nx, ny, nz;
        u8 bones[4];
        u8 weights[4];
    };
    // A wedge: its point, copied, and its texture coordinates x 127.
    struct PSPSkinVertex
    {
        PSPSkinPoint Point;
        u8 u, v;
    };
    struct PSPSkinTriangle
    {
        const TArray<PSPSkinVertex>* Vertices; // what the indices refer to
        u16 Indices[3];
        u8 Assigned; // placed in the batch being built
        u8 m_amountofBonesUsed;
        u8 Bones[8]; // the distinct bones, in first-seen order
    };

    // The factory the render device installs in GCreateSkinConverter.
    static FSkinConverter* Create();

    void ResizePoints(s32 Count) override;
    void SetPoint(s32 Index, const FVector& Position, const FVector& Normal, float Scale) override;
    void AddInfluence(s32 Index, u16 Weight, u16 Bone) override;
    void NormalizeWeights(s32 Index) override;
    void ReserveVertices(s32 Count) override;
    void AddVertex(s32 PointIndex, float U, float V) override;
    void ClearPoints() override;
    void AddTriangles(s32 Count, const u16* Indices) override;
    // Appends the section's batches to Batches; needs the offline display
    // lists to record into. Consumes the triangles.
    void BuildBatches(s32 BoneCount, TArray<FSkinBatch>& Batches) override;
    void ClearVertices() override;

    // Loads each batch's bone matrices (indexed by skeleton bone) into the GE
    // bone registers and calls its recorded list, into the frame's list.
    static void DrawBatches(const TArray<FSkinBatch>& Batches, const FMatrix* BoneMatrices);

    // The GE vertex layout of a batch of BoneCount bones.
    struct FBatchLayout
    {
        s32 UVOffset;
        s32 NormalOffset;
        s32 PositionOffset;
        s32 Stride;
        u32 VertexType;
    };
    static FBatchLayout LayoutFor(s32 BoneCount);

    TArray<PSPSkinPoint> points;
    TArray<PSPSkinVertex> vertices;
    TArray<PSPSkinTriangle> triangles;

private:
    // A batch's bone-to-slot map: bone Bones[k] goes to GE register k.
    struct FBoneMapping
    {
        u8 Bones[NB_BONES_PER_PSP_TRIANGLE_BATCH + 1] = {};
        s32 Num = 0;
        s32 SlotOf(u8 Bone) const;
        void Add(u8 Bone);
    };
    PSPSkinPoint& PointAt(s32 Index);
    void CollectTriangleBones(PSPSkinTriangle& Triangle) const;
    void ReduceToBatchBones(PSPSkinTriangle& Triangle, s32 Number);
    s32 ChooseBestTriangle(const FBoneMapping& Mapping, const TArray<s32>& Usage) const;
    void WriteBatch(const FBoneMapping& Mapping, const TArray<u16>& Indices, bool Strip,
                    TArray<FSkinBatch>& Batches) const;
};
