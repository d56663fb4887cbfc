// Archive operators of the resource records: static mesh triangles, nodes
// and streams, the BSP model's nodes, surfaces and tables, polygons, the
// two-player network game record, and the skeletal mesh and animation
// records. Layouts change between package generations by the archive's
// SecondaryVersion.
#pragma once

#include "engine/actor/serialisation.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/runtime/net_session.h"

// Static mesh (the vertex and triangle records are with the mesh).
struct FStaticMeshIndexBlock
{
    SArray<u16> Indices;
    FVector Min;
    FVector Max;
    u8 Flag = 0;
};
using FStaticMeshNode = FStaticCollisionNode;
using FIndexQuad = FStaticCollisionTriangle;

FArchive& operator<<(FArchive& Ar, FStaticMeshIndexBlock& B);

// BSP model. The surface and vertex-reference arrays are skipped whole by
// transacting archives.
using FBspNodeSpan = FNodeProjector;
using FBspVertex = FModelVertex;
using FBspVertexStream = FModelVertexStream;
FArchive& operator<<(FArchive& Ar, FNodeProjector& S);
FArchive& operator<<(FArchive& Ar, FModelNode& N);
FArchive& operator<<(FArchive& Ar, FModelSurface& S);
FArchive& operator<<(FArchive& Ar, FModelVertex& V);
FArchive& operator<<(FArchive& Ar, FModelVertexStream& S);
FArchive& operator<<(FArchive& Ar, FModelFrameRecord& R);
FArchive& operator<<(FArchive& Ar, FModelByteRecord& R);
FArchive& operator<<(FArchive& Ar, FModelVertexRef& R);
FArchive& operator<<(FArchive& Ar, FModelLeaf& L);
FArchive& SerializeModelSurfaces(FArchive& Ar, TArray<FModelSurface>& Surfaces);
FArchive& SerializeModelVertexRefs(FArchive& Ar, TArray<FModelVertexRef>& Refs);

// A polygon of a brush's polygon list; at most 16 corners.
constexpr s32 POLYGON_MAX_VERTICES = 16;
struct FPolygon
{
    static constexpr s32 kArchiveMinBytes = 61;
    FVector Base;
    FVector Normal;
    FVector TextureU;
    FVector TextureV;
    FVector Vertices[POLYGON_MAX_VERTICES];
    u32 PolyFlags = 0;
    UObject* Actor = nullptr;
    UObject* Material = nullptr;
    s32 NumVertices = 0;
    s32 Link = 0;
    s16 SurfaceValue = 0;
    s32 RuntimeWord = 0; // not stored
};
FArchive& operator<<(FArchive& Ar, FPolygon& P);

// The two-player network game record, as the session sends it.
constexpr s32 NET_GAME_RECORD_MAX = 512;
FArchive& operator<<(FArchive& Ar, FNetSession& Session);
// Writes the record into Out (NET_GAME_RECORD_MAX bytes) through a fresh
// memory writer (versions 104, 600, 35) and returns its length; a record
// that would not fit is a fatal check.
s32 WriteNetworkGameRecord(FNetSession& Session, u8* Out);

// Skeletal mesh.
struct FMeshJoint
{
    FQuat Orientation;
    FVector Position;
    u32 L1 = 0, L2 = 0, L3 = 0, L4 = 0;
};
struct FMeshBone
{
    static constexpr s32 kArchiveMinBytes = 57;
    FName Name;
    u32 Flags = 0;
    FMeshJoint Joint;
    u32 K1 = 0, K2 = 0;
};
struct FLodSection
{
    static constexpr s32 kArchiveMinBytes = 18;
    u16 Values[9] = {};
    TArray<FMeshVertex> Vertices;
    u32 VertexPlaceholder = 0;
    FIndexStream Indices;
};
struct FLodModel
{
    u32 Value = 0;
    FIndexStream Indices;
    TArray<FLodSection> Sections;
};
struct FSkeletalCell
{
    u32 Values[3];
    FQuat Rotation;
};
// A grid of Rows x Columns cells, one allocation per row.
struct FSkeletalCellGrid
{
    s32 Columns = 0;
    s32 Rows = 0;
    TArray<FString> Names;
    FString Text;
    FSkeletalCell** Cells = nullptr;

    FSkeletalCellGrid() = default;
    FSkeletalCellGrid(const FSkeletalCellGrid&) = delete;
    FSkeletalCellGrid& operator=(const FSkeletalCellGrid&) = delete;
    ~FSkeletalCellGrid() { FreeCells(); }
    void FreeCells();
    void AllocateCells(s32 InRows, s32 InColumns);
};
struct FMeshFourValues
{
    u32 A = 0;
    u32 RuntimeWord = 0; // not stored
    u32 B = 0, C = 0, D = 0;
};
struct FMeshFiveValues
{
    u32 A = 0, B = 0, C = 0, D = 0, E = 0;
};
struct FMeshSecondFourValues
{
    u32 A = 0, B = 0, C = 0, D = 0;
};
struct FMeshIndexList
{
    TArray<u16> Indices;
    u32 Value = 0;
};
struct FMeshShortPair
{
    u16 A = 0, B = 0;
};
struct FMeshSixteenByteRecord
{
    u32 A = 0, B = 0;
    u8 Bytes[5] = {};
};
FArchive& operator<<(FArchive& Ar, FMeshJoint& J);
FArchive& operator<<(FArchive& Ar, FMeshBone& B);
FArchive& operator<<(FArchive& Ar, FLodSection& S);
FArchive& operator<<(FArchive& Ar, FLodModel& M);
FArchive& operator<<(FArchive& Ar, FSkeletalCellGrid& G);
FArchive& operator<<(FArchive& Ar, FMeshFourValues& R);
FArchive& operator<<(FArchive& Ar, FMeshFiveValues& R);
FArchive& operator<<(FArchive& Ar, FMeshSecondFourValues& R);
FArchive& operator<<(FArchive& Ar, FMeshIndexList& R);
FArchive& operator<<(FArchive& Ar, FMeshShortPair& R);
FArchive& operator<<(FArchive& Ar, FMeshSixteenByteRecord& R);

// Skeletal animation.
struct FAnimNotify
{
    float Time = 0.0f;
    FName Function;
    FName Notify;
};
struct FAnimSequence
{
    static constexpr s32 kArchiveMinBytes = 16;
    FName Name;
    TArray<FName> Groups;
    s32 F1 = 0;
    s32 F2 = 0;
    float Rate = 30.0f;
    TArray<FAnimNotify> Notifies;
    u8 Flag = 0;
};
struct FAnimTrack
{
    SArray<FPackedQuat> KeyQuat;
    SArray<FVector> KeyPos;
    SArray<u16> KeyTime;
    u32 RuntimeWord = 0; // not stored
};
struct FMotionChunk
{
    static constexpr s32 kArchiveMinBytes = 27;
    FVector RootSpeed;
    u32 Values[3] = {};
    u32 RuntimeWord = 0; // not stored
    SArray<s32> BoneIndices;
    SArray<FAnimTrack> Tracks;
    FAnimTrack RootTrack;
};
struct FAnimChannel
{
    static constexpr s32 kArchiveMinBytes = 104;
    FName A;
    u32 ValueA = 0;
    FName B;
    u32 Values[23] = {};
    FName C;
    u32 ValueC = 0;
    FName D;
    // Run time only.
    TArray<u32> RuntimeArrays[4];
    s32 RuntimeCounters[2] = {};
    // Incremental decode cache of the stepped key-track halves, one entry per
    // track of CachedBlock; SampleCacheTime 99999 marks it invalid.
    float SampleCacheTime = 99999.0f;
    TArray<s32> KeyCacheA;
    TArray<FVector> ValueCacheA;
    TArray<s32> KeyCacheB;
    TArray<FQuat> ValueCacheB;
    const u8* CachedBlock = nullptr;
};
struct FAnimSixValues
{
    u32 A = 0;
    FName Name;
    u32 B = 0;
    u32 RuntimeWord = 0; // not stored
    u32 C = 0, D = 0, E = 0;
};
struct FAnimFourteenValues
{
    static constexpr s32 kArchiveMinBytes = 61;
    u32 A = 0;
    FName Name;
    FRotator Rotation = {};
    FVector Location;
    u32 RuntimeWord = 0; // not stored
    u32 Values[8] = {};
};
struct FAnimObjectList
{
    SArray<u32> Values;
    UObject* First = nullptr;
    UObject* Second = nullptr;
};
struct FAnimNamedPair
{
    FName Name;
    u32 A = 0, B = 0;
};
FArchive& operator<<(FArchive& Ar, FAnimNotify& N);
FArchive& operator<<(FArchive& Ar, FAnimSequence& S);
FArchive& operator<<(FArchive& Ar, FAnimTrack& T);
FArchive& operator<<(FArchive& Ar, FMotionChunk& C);
FArchive& operator<<(FArchive& Ar, FAnimChannel& C);
FArchive& operator<<(FArchive& Ar, FAnimSixValues& R);
FArchive& operator<<(FArchive& Ar, FAnimFourteenValues& R);
FArchive& operator<<(FArchive& Ar, FAnimObjectList& R);
FArchive& operator<<(FArchive& Ar, FAnimNamedPair& R);
