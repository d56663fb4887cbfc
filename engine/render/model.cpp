// The level's BSP model: its stored form, the load-time work (old texture
// axes, node lists, polygon sets) and the release of projector entries.
#include "engine/render/model.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/link_list.h"
#include "core/object/class.h"
#include "engine/actor/actor.h"
#include "engine/actor/resource_records.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/link_list_values.h"
#include "engine/render/material.h"
#include "engine/render/polys.h"
#include "engine/render/projector_render_info.h"
#include "engine/runtime/engine.h"

#include <bit>
#include <cstring>

// Vertex streams.

s32 FModelVertexStream::GetComponents(FVertexComponent* Components)
{
    Components[0] = {CT_Float3, FVF_Position};
    Components[1] = {CT_Float2, FVF_TexCoord0};
    Components[2] = {CT_Float2, FVF_TexCoord1};
    return 3;
}

void FModelVertexStream::CopyVertices(void* Dest, s32 First, s32 Count)
{
    if (Count > 0) std::memcpy(Dest, Vertices.GetData() + First, size_t(Count) * sizeof(FModelVertex));
}

void FModelVertexStream::GetVertexPointer(void** Out, s32 First)
{
    *Out = Vertices.GetData() + First;
}

// The model.

UModel::UModel()
{
    Polys = nullptr;
    NewFormat = 0;
    OutsideEmpty = 1;
    Reserved = 0;
    SharedSideCount = 0;
    ZoneCount = 0;
    std::memset(static_cast<void*>(Zones), 0, sizeof(Zones));
}

void UModel::MarkModified()
{
    if (Polys) Polys->RecordModification();
}

FBox UModel::GetDrawBox(AActor* Owner)
{
    (void)Owner;
    return BoundingBox;
}

FBox UModel::GetCollisionBox(AActor* Owner)
{
    if (!Owner) return BoundingBox;
    const FCoords Frame = Owner->GetWorldToLocalCoords();
    FVector Corners[8];
    for (s32 i = 0; i < 8; i++)
    {
        const FVector Corner = {(i & 1) ? BoundingBox.Max.X : BoundingBox.Min.X,
                                (i & 2) ? BoundingBox.Max.Y : BoundingBox.Min.Y,
                                (i & 4) ? BoundingBox.Max.Z : BoundingBox.Min.Z, 0};
        Corners[i] = Corner.TransformPoint(Frame);
    }
    return FBox::FromPoints(Corners, 8);
}

FVector UModel::GetCollisionExtent(AActor* Owner)
{
    const FBox Box = GetCollisionBox(Owner);
    return (Box.Max - Box.Min) * 0.5f;
}

FVector UModel::GetCollisionCentre(AActor* Owner)
{
    const FBox Box = GetCollisionBox(Owner);
    return (Box.Min + Box.Max) * 0.5f;
}

void UModel::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    if (Ar.IsLoading()) FreePolygonSets();
    if (!Ar.IsTransacting()) Ar << Vectors << Points << Nodes;
    // A transaction neither reads nor writes the surfaces and vertex references.
    SerializeModelSurfaces(Ar, Surfaces);
    SerializeModelVertexRefs(Ar, VertexRefs);
    Ar << SharedSideCount << ZoneCount;
    // The zone loop runs over the 64-entry table: a larger (or negative) count is corrupt.
    if (Ar.IsLoading() && (ZoneCount < 0 || ZoneCount > MODEL_MAX_ZONES))
    {
        Ar.Error = 1;
        ZoneCount = 0;
    }
    if (Ar.Error && Ar.IsLoading())
    {
        // A refused model keeps nothing a later step could index with.
        Nodes.Empty();
        Surfaces.Empty();
        return;
    }
    for (s32 i = 0; i < ZoneCount && i < MODEL_MAX_ZONES; i++)
    {
        FModelZone& Zone = Zones[i];
        SerializeCheckedObjectRef(Ar, Zone.ZoneActor, "zone actor");
        Ar.Serialize(&Zone.ConnectedZones, 8);
        Ar.Serialize(&Zone.VisibleZones, 8);
        Ar << Zone.ZoneValue;
    }
    SerializeCheckedObjectRef(Ar, Polys, "polygons");
    if (Polys && !Ar.IsTransacting()) Ar.LoadObjectData(Polys);
    Ar << FrameRecords << ByteRecords << Bounds << CollisionHulls << Leaves << Lights;
    // The records read their references unchecked: those of another class
    // than the model uses them as are left empty.
    for (FModelSurface& Surface : Surfaces)
    {
        CheckLoadedObjectRef(Ar, Surface.Material, UMaterial::StaticClass(), "surface material");
        CheckLoadedObjectRef(Ar, Surface.Actor, ABrush::StaticClass(), "surface brush");
    }
    for (AActor*& Light : Lights)
        CheckLoadedObjectRef(Ar, Light, AActor::StaticClass(), "light");
    Ar << OutsideEmpty << Reserved << VertexStreams;
    NewFormat = Ar.SecondaryVersion >= 29 ? 1 : 0;
    if (Ar.IsLoading())
    {
        // Finish-load appends every node to its surface's node list: a node
        // whose surface is past the surfaces marks the model corrupt.
        for (s32 i = 0; i < Nodes.Num(); i++)
            if (Nodes[i].SurfaceIndex < 0 || Nodes[i].SurfaceIndex >= Surfaces.Num()) Ar.Error = 1;
        if (Ar.Error)
        {
            Nodes.Empty();
            Surfaces.Empty();
        }
    }
}

void UModel::FinishLoad()
{
    if (!NewFormat && Polys) RescaleOldTextureAxes();
    for (s32 i = 0; i < Nodes.Num(); i++)
    {
        const s32 Surface = Nodes[i].SurfaceIndex;
        // The index is file data: a node without a valid surface gets no list entry.
        if (Surface >= 0 && Surface < Surfaces.Num()) Surfaces[Surface].NodeList.AddItem(i);
    }
    Super::FinishLoad();
    if (GLoadingSavedGame) return;
    PolygonSetSurfaces.Empty(PolygonSetSurfaces.Max()); // count 0, memory kept
    FreePolygonSets();
    if (GUseLinkList)
        ReplayPolygonSets();
    else
        BuildPolygonSets();
}

void UModel::RescaleOldTextureAxes()
{
    for (s32 i = 0; i < Polys->Polygons.Num(); i++)
    {
        FPolygon& Polygon = Polys->Polygons[i];
        UMaterial* Material = UMaterial::CastObject(Polygon.Material);
        if (!Material) continue;
        const s32 USize = Material->GetUSize(), VSize = Material->GetVSize();
        // A material without a size would make the axes infinite: leave that axis.
        if (USize != 0)
        {
            const float Scale = 1.0f / float(USize);
            Polygon.TextureU = {Polygon.TextureU.X * Scale, Polygon.TextureU.Y * Scale,
                                Polygon.TextureU.Z * Scale, Polygon.TextureU.W * Scale};
        }
        if (VSize != 0)
        {
            const float Scale = 1.0f / float(VSize);
            Polygon.TextureV = {Polygon.TextureV.X * Scale, Polygon.TextureV.Y * Scale,
                                Polygon.TextureV.Z * Scale, Polygon.TextureV.W * Scale};
        }
    }
}

namespace
{
// A count of the link list, checked against what the stream has left
// (MinBytes at least per item) before anything is allocated for it.
s32 ReadLinkListCount(s32 MinBytes)
{
    const s32 Count = s32(LinkListValues::Read());
    const s32 Left = GLinkListReader->RemainingBytes();
    const bool Fits = Count >= 0 && (Left < 0 || Count <= Left / MinBytes);
    check(Fits);
    return Fits ? Count : -1;
}

float ReadFloat()
{
    return std::bit_cast<float>(LinkListValues::Read());
}

void WriteFloat(float Value)
{
    LinkListValues::Write(std::bit_cast<u32>(Value));
}

// The 2D line through corners K and K + 1 (wrapping) of a polygon.
FSurfacePolygonEdge EdgeLine(const FVector& P, const FVector& Q)
{
    const float A = P.Y - Q.Y;
    const float B = Q.X - P.X;
    return {A, B, (Q.Y - P.Y) * P.X - B * P.Y};
}
} // namespace

void UModel::ReplayPolygonSets()
{
    for (s32 s = 0; s < Surfaces.Num(); s++)
    {
        FModelSurface& Surface = Surfaces[s];
        if (!(Surface.SurfaceFlags & MSF_PolygonSets)) continue;
        // Counts come from the link-list file: each is checked before it sizes anything.
        const s32 Count = ReadLinkListCount(4);
        if (Count < 0) return;
        FSurfacePolygonSet* Set = new FSurfacePolygonSet;
        Surface.PolygonSets = Set;
        Set->Count = Count;
        Set->Polygons.Empty(Count);
        for (s32 j = 0; j < Count; j++)
        {
            FSurfacePolygon& Polygon = Set->Polygons[Set->Polygons.Add()];
            const s32 PointCount = ReadLinkListCount(12);
            if (PointCount < 0) return;
            Polygon.PointCount = PointCount;
            Polygon.Points.Empty(PointCount);
            for (s32 k = 0; k < PointCount; k++)
            {
                const float X = ReadFloat(), Y = ReadFloat(), Z = ReadFloat();
                Polygon.Points.AddItem({X, Y, Z, 0});
            }
            Polygon.Edges.Empty(PointCount);
            for (s32 k = 0; k < PointCount; k++)
                Polygon.Edges.AddItem(EdgeLine(Polygon.Points[k], Polygon.Points[(k + 1) % PointCount]));
        }
        PolygonSetSurfaces.AddItem(s);
    }
}

void UModel::BuildPolygonSets()
{
    for (s32 s = 0; s < Surfaces.Num(); s++)
        if (Surfaces[s].SurfaceFlags & MSF_PolygonSets) BuildSurfaceVertexCache(s);
    if (!GMakeLinkList) return;
    for (s32 s = 0; s < Surfaces.Num(); s++)
    {
        const FSurfacePolygonSet* Set = Surfaces[s].PolygonSets;
        if (!(Surfaces[s].SurfaceFlags & MSF_PolygonSets) || !Set) continue;
        LinkListValues::Write(u32(Set->Count));
        for (s32 j = 0; j < Set->Count; j++)
        {
            const FSurfacePolygon& Polygon = Set->Polygons[j];
            LinkListValues::Write(u32(Polygon.PointCount));
            for (s32 k = 0; k < Polygon.PointCount; k++)
            {
                WriteFloat(Polygon.Points[k].X);
                WriteFloat(Polygon.Points[k].Y);
                WriteFloat(Polygon.Points[k].Z);
            }
        }
    }
}

void UModel::BuildSurfaceVertexCache(s32 SurfaceIndex)
{
    if (SurfaceIndex < 0 || SurfaceIndex >= Surfaces.Num()) return;
    FModelSurface& Surface = Surfaces[SurfaceIndex];
    // A rebuild replaces the surface's old cache.
    delete Surface.PolygonSets;
    Surface.PolygonSets = nullptr;
    if (!(Surface.SurfaceFlags & MSF_PolygonSets)) return;
    FSurfacePolygonSet* Set = new FSurfacePolygonSet;
    Surface.PolygonSets = Set;
    Set->Count = Surface.NodeList.Num();
    Set->Polygons.Empty(Set->Count);
    for (s32 j = 0; j < Set->Count; j++)
    {
        FSurfacePolygon& Polygon = Set->Polygons[Set->Polygons.Add()];
        Polygon.PointCount = Nodes[Surface.NodeList[j]].VertexCount;
        Polygon.Points.AddZeroed(Polygon.PointCount);
    }
    for (s32 j = 0; j < Set->Count; j++)
    {
        const FModelNode& Node = Nodes[Surface.NodeList[j]];
        if (Node.StreamIndex == -1 || Node.StreamVertexIndex == -1) break;
        // Stream positions are file data: a polygon that does not lie
        // inside its stream ends the build like a node without one.
        if (Node.StreamIndex < 0 || Node.StreamIndex >= VertexStreams.Num() || Node.StreamVertexIndex < 0 ||
            s64(Node.StreamVertexIndex) + Node.VertexCount > VertexStreams[Node.StreamIndex].Vertices.Num())
            break;
        void* Vertices = nullptr;
        VertexStreams[Node.StreamIndex].GetVertexPointer(&Vertices, Node.StreamVertexIndex);
        const FModelVertex* Source = static_cast<const FModelVertex*>(Vertices);
        FSurfacePolygon& Polygon = Set->Polygons[j];
        for (s32 k = 0; k < Polygon.PointCount; k++)
            Polygon.Points[k] = Source[k].Position;
    }
}

void UModel::FreePolygonSets()
{
    for (s32 s = 0; s < Surfaces.Num(); s++)
    {
        delete Surfaces[s].PolygonSets;
        Surfaces[s].PolygonSets = nullptr;
    }
}

void UModel::DestroyObject()
{
    for (s32 n = 0; n < Nodes.Num(); n++)
    {
        TArray<FNodeProjector>& Projectors = Nodes[n].Projectors;
        for (s32 i = Projectors.Num() - 1; i >= 0; i--)
        {
            UProjectorRenderInfo* Info = Projectors[i].RenderInfo;
            if (Info) ReleaseProjectorRenderInfo(Info);
            Projectors.Remove(i);
        }
    }
    FreePolygonSets();
    Super::DestroyObject();
}
