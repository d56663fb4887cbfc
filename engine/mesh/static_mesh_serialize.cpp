// Static meshes: the stored form in every package generation, the rebuild of
// the render triangles after load, and the script-visible properties.
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/file_manager.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/material.h"
#include "engine/render/platform_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// Loads of the deferred arrays leave them in the file while set.
struct FDeferLazyLoads
{
    u32 Saved = GDeferLazyLoads;
    FDeferLazyLoads() { GDeferLazyLoads = 1; }
    ~FDeferLazyLoads() { GDeferLazyLoads = Saved; }
};

// The collision block: vertex records, a dropped word, two index buffers.
void SerializeCollisionBlock(FArchive& Ar, UStaticMesh& Mesh)
{
    const bool bMute = !(Mesh.MeshOptions & SMO_OnlyForCollision);
    const s32 SavedMute = GSerializeSuppressed;
    if (bMute) GSerializeSuppressed = 1;
    s32 Dropped = 0;
    Ar << Mesh.CollisionVertexRecords << Dropped << Mesh.CollisionIndexBuffers[0]
       << Mesh.CollisionIndexBuffers[1];
    GSerializeSuppressed = SavedMute;
}

// A triangle of the rebuild, from three render-vertex indices.
void AddTriangle(UStaticMesh& Mesh, const FStaticMeshSection& Section, u16 A, u16 B, u16 C)
{
    FStaticMeshTriangle Triangle;
    const u16 Corners[3] = {A, B, C};
    for (s32 k = 0; k < 3; k++)
        Triangle.Vertices[k] = Mesh.SourceVertices[Corners[k]];
    Triangle.Material = Section.Material;
    Triangle.P = Section.SectionFlags;
    Triangle.Q = 0;
    const FPlane Plane = FPlane::FromThreePoints(Triangle.Vertices[2].Position, Triangle.Vertices[1].Position,
                                                 Triangle.Vertices[0].Position);
    Triangle.Normal = {Plane.X, Plane.Y, Plane.Z, Plane.W};
    Mesh.Triangles.Array.AddItem(Triangle);
}

// Render indices First .. First + Count - 1 exist and name render vertices.
bool SourceRangeSound(const UStaticMesh& Mesh, s32 First, s32 Count)
{
    if (First < 0 || Count < 0 || First + Count > Mesh.NumSourceIndices) return false;
    for (s32 i = First; i < First + Count; i++)
        if (Mesh.SourceIndices[i] >= Mesh.NumSourceVertices) return false;
    return true;
}

void RebuildTriangles(UStaticMesh& Mesh)
{
    Mesh.Triangles.Array.Empty();
    if (!Mesh.SourceVertices || !Mesh.SourceIndices) return;
    const u16* I = Mesh.SourceIndices;
    for (s32 s = 0; s < Mesh.Sections.Array.Num(); s++)
    {
        const FStaticMeshSection& Section = Mesh.Sections.Array[s];
        const s32 First = Section.FirstIndex;
        if (Section.bStrip)
        {
            // Counts come from the file: a section reaching past the render
            // buffers builds nothing.
            if (!SourceRangeSound(Mesh, First, Section.NumStripTriangles + 2)) continue;
            for (s32 i = 0; i < Section.NumStripTriangles; i++)
            {
                u16 A = I[First + i], B = I[First + i + 1];
                const u16 C = I[First + i + 2];
                if (i & 1) std::swap(A, B);
                if (A == B || B == C || A == C) continue;
                AddTriangle(Mesh, Section, A, B, C);
            }
        }
        else
        {
            if (!SourceRangeSound(Mesh, First, 3 * Section.NumTriangles)) continue;
            for (s32 i = 0; i < Section.NumTriangles; i++)
                AddTriangle(Mesh, Section, I[First + 3 * i], I[First + 3 * i + 1], I[First + 3 * i + 2]);
        }
    }
}
} // namespace

FArchive& operator<<(FArchive& Ar, FStaticCollisionBoxNode& N)
{
    return Ar << N.Children << N.Bounds.Min << N.Bounds.Max << N.Bounds.IsValid;
}

void UStaticMesh::Serialize(FArchive& Ar)
{
    // The primitive part: object header, bounding box, bounding sphere.
    Super::Serialize(Ar);

    if (!GUseLinkList)
    {
        if (Ar.SecondaryVersion >= 16) SerializeCollisionBlock(Ar, *this);
    }
    else if (MeshOptions & SMO_OnlyForCollision)
        SerializeCollisionBlock(Ar, *this);

    Ar << Sections.Array;
    // A section's first render index is its first stored index value; the
    // display-list build and the triangle rebuild read it from there.
    if (Ar.IsLoading())
        for (FStaticMeshSection& Section : Sections.Array)
            Section.FirstIndex = Section.IndexValues[0];
    Ar << BoundingBox;

    if (Ar.Ver() >= 101)
    {
        FDeferLazyLoads Defer;
        Ar << RawCollisionNodes << CollisionVertices << CollisionMaterials;
    }
    else
    {
        check(Ar.SecondaryVersion >= 14);
        if (Ar.SecondaryVersion < 14) return;
        Ar << RawCollisionNodes.Array << CollisionVertices.Array << CollisionMaterials.Array;
    }
    if (Ar.SecondaryVersion >= 24)
    {
        FDeferLazyLoads Defer;
        Ar << CollisionNodes << CollisionTriangles;
    }
    if (Ar.Ver() < 92)
    {
        s32 Skipped = 0;
        Ar << Skipped;
    }
    if (Ar.Ver() >= 101)
    {
        FDeferLazyLoads Defer;
        Ar << Triangles;
    }
    else if (Ar.IsLoading())
    {
        TArray<FStaticMeshTriangle> Dropped;
        Ar << Dropped;
    }
    else
        Ar << Triangles.Array;
    Ar << TriangleMarker << SecondMarker;
    if (Ar.SecondaryVersion >= 20)
    {
        Ar << bHasColors;
        if (bHasColors) Ar << VertexColors;
    }
    else if (Ar.IsLoading())
        bHasColors = 0;
    if (Ar.SecondaryVersion >= 21)
    {
        s32 Ignored = 0;
        Ar << Ignored;
    }

    float Largest = 0.0f;
    if (Ar.IsLoading() && CollisionVertexRecords.Num() > 0)
    {
        const s32 Count = CollisionVertexRecords.Num();
        FVector Sum = {0, 0, 0, 0};
        for (s32 i = 0; i < Count; i++)
            Sum = Sum + CollisionVertexRecords[i].Position;
        const FVector Centre = Sum * (1.0f / float(Count));
        float Radius = 0.0f;
        for (s32 i = 0; i < Count; i++)
        {
            const FVector& P = CollisionVertexRecords[i].Position;
            Radius = std::max(Radius, (P - Centre).Size());
            Largest = std::max({Largest, std::fabs(P.X), std::fabs(P.Y), std::fabs(P.Z)});
        }
        BoundingSphere = {Centre.X, Centre.Y, Centre.Z, Radius};
    }
    if (Ar.Ver() > 101) Ar << LinkedObject;
    if (!Ar.IsLoading()) return;

    FRenderBackend* Lists = RenderBackendFor(RBP_OfflineLists);
    if (GUseLinkList)
    {
        if (Lists) Lists->RegisterLinkListMesh(this);
    }
    else if (MeshOptions & SMO_IsRainMesh)
    {
        if (Lists) Lists->RegisterRainMesh(this);
    }
    else
    {
        // Without vertices there is no extent to compress by (a scale of 0
        // would give an infinite inverse): such a mesh is stored uncompressed.
        const bool bCompress = Largest > 0.0f && Largest < 1000.0f;
        PositionScale = bCompress ? 1.01f * Largest : 1.0f;
        if (Lists) Lists->BuildStaticMesh(this, 1.0f / PositionScale, bCompress);
    }
}

void UStaticMesh::FinishLoad()
{
    Super::FinishLoad();
    if (TriangleMarker == -1)
    {
        // Reading the stored triangles marks them in memory, so no later
        // load replaces the rebuilt ones.
        if (Triangles.Array.Num() == 0 && Triangles.SavedPosition > 0) Triangles.Load();
        RebuildTriangles(*this);
    }
    SourceVertices = nullptr;
    NumSourceVertices = 0;
    SourceIndices = nullptr;
    NumSourceIndices = 0;
    if (!(MeshFlags & 1) && !(MeshOptions & SMO_IsRainMesh))
        if (FRenderBackend* Lists = RenderBackendFor(RBP_OfflineLists)) Lists->FinishStaticMesh(this);
}

// Fields are linked in list order, and each new field goes to the front of
// the list: they are declared here last first, so that the switches link
// to their masks in order.
void UStaticMesh::StaticConstructor()
{
    UClass* C = GetClass();
    auto Name = [](const char* Text) { return FName::FromText(Text, 1); };
    auto OffsetOf = [this](const void* Member)
    { return s32(static_cast<const u8*>(Member) - reinterpret_cast<const u8*>(this)); };

    UStruct* Entry = new (C, Name("StaticMeshMaterial"), OF_Public) UStruct(nullptr);
    new (Entry, Name("EnableCollision"), OF_Public)
        UBoolProperty(EC_CppProperty, offsetof(FStaticMeshMaterial, EnableCollision), "", 0, 0x1);
    new (Entry, Name("Material"), OF_Public) UObjectProperty(
        EC_CppProperty, offsetof(FStaticMeshMaterial, Material), "", 1, UMaterial::StaticClass());
    FArchive Layout;
    Entry->LayoutProperties(Layout, 0);
    // The linking above keeps the declared offsets but sizes nothing: the
    // entry is as big as its C++ record, or every element of the material
    // list would be read and copied as zero bytes.
    Entry->PropertiesSize = s16(sizeof(FStaticMeshMaterial));
    UArrayProperty* List =
        new (C, Name("Materials"), OF_Public) UArrayProperty(EC_CppProperty, OffsetOf(&Materials), "", 1);
    new (List, Name("StructProperty0"), OF_Public) UStructProperty(EC_CppProperty, 0, "", 1, Entry);

    const struct
    {
        const char* Name;
        u32 Mask;
    } Switches[] = {{"ForceDiplayListVariableOpacity", SMO_ForceDiplayListVariableOpacity},
                    {"DynamicMaterial", SMO_DynamicMaterial},
                    {"IsRainMesh", SMO_IsRainMesh},
                    {"OnlyForCollision", SMO_OnlyForCollision},
                    {"UseSimpleBoxCollision", SMO_UseSimpleBoxCollision},
                    {"UseVertexColor", SMO_UseVertexColor}};
    for (const auto& Switch : Switches)
        new (C, Name(Switch.Name), OF_Public)
            UBoolProperty(EC_CppProperty, OffsetOf(&MeshOptions), "", 1, Switch.Mask);
}
