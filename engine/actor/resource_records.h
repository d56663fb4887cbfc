// Archive operators of the resource records: static mesh triangles, nodes
// and streams, the BSP model's nodes, surfaces and tables, polygons, the
// two-player network game record, and the skeletal mesh and animation
// records. Layouts change between package generations by the archive's
// SecondaryVersion.
#pragma once

#include "engine/actor/serialisation.h"
#include "engine/mesh/mesh_vertex_stream.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/runtime/net_session.h"

// Static mesh (the triangle record is with the mesh).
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
    float Length = 0.0f;
    float XSize = 0.0f;
    float YSize = 0.0f; // not stored: XSize is stored in its place
    float ZSize = 0.0f;
};
// A bone of the reference skeleton; bone 0 is the root and every other
// bone's parent has a lower index.
struct FMeshBone
{
    static constexpr s32 kArchiveMinBytes = 57;
    FName Name;
    u32 Flags = 0;
    FMeshJoint Joint;
    s32 ParentIndex = 0;
    s32 NumChildren = 0;
};
// A skin section: nine stored 16-bit values (the first five name the
// material and the wedge and face ranges), the vertex and index streams
// (kept by non-persistent archives only) and two working words.
struct FLodSection
{
    static constexpr s32 kArchiveMinBytes = 18;
    u16 MaterialIndex = 0;
    u16 FirstWedge = 0;
    u16 NumWedges = 0;
    u16 FirstFace = 0;
    u16 NumFaces = 0;
    u16 Values[4] = {};
    FMeshVertexStream Stream;
    FIndexStream Indices; // the section's temporary index list
    s32 TempCount = 0;    // not stored
    s32 DrawState = 0;    // not stored
};
// A section group: an index stream and its sections.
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
// The mesh's cell table: a grid of Rows x Columns cells, one allocation per
// row, with its names and label.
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
// Bound primitives: points in a bone's frame, and capsules and spheres
// over those points.
struct FBoundPoint
{
    s32 Bone = 0;
    FVector Offset = {};
};
struct FBoundCapsule
{
    s32 PointA = 0;
    s32 PointB = 0;
    s32 PartId = 0;   // reported by hits
    s32 Priority = 0; // decides between hits
    float Radius = 0.0f;
};
struct FBoundSphere
{
    s32 Point = 0;
    s32 PartId = 0;
    s32 Priority = 0;
    float Radius = 0.0f;
};
// Skinning source data: for each influence count i + 1, the points whose
// vertices have that many influences and the first of their pairs.
struct FInfluenceList
{
    TArray<u16> PointIndices;
    s32 FirstPair = 0;
};
struct FInfluencePair
{
    u16 Weight = 0; // of 65536
    u16 Bone = 0;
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
FArchive& operator<<(FArchive& Ar, FBoundPoint& P);
FArchive& operator<<(FArchive& Ar, FBoundCapsule& C);
FArchive& operator<<(FArchive& Ar, FBoundSphere& S);
FArchive& operator<<(FArchive& Ar, FInfluenceList& L);
FArchive& operator<<(FArchive& Ar, FInfluencePair& P);
FArchive& operator<<(FArchive& Ar, FMeshSixteenByteRecord& R);

// Skeletal animation: the sequence descriptions, raw key tracks and bones of
// an animation set (the key-data record built on FMotionChunk is in
// engine/mesh/mesh_animation.h).
struct FMeshAnimNotify
{
    float Time = 0.0f; // normalised position in the sequence
    FName FunctionName;
    FName ObjectName;
};
struct FMeshAnimSequence
{
    static constexpr s32 kArchiveMinBytes = 16;
    FName Name;
    TArray<FName> Groups;
    s32 StartFrame = 0;
    s32 NumFrames = 0;
    float Rate = 30.0f; // frames per second
    TArray<FMeshAnimNotify> Notifies;
    u8 SequenceFlag = 0;
};
// A run-time entry of a raw track: three 16-bit values.
struct FAnimTrackEntry
{
    s16 Values[3] = {};
};
// Raw keys of one bone: rotations as four components x 32767, positions and
// key times in frames. Only the three key arrays are stored.
struct FAnimTrack
{
    SArray<FPackedQuat> RotKeys;
    SArray<FVector> PosKeys;
    SArray<u16> KeyTimes;
    u8 TrackByteA = 0;
    u8 TrackByteB = 0;
    FVector TrackVector = {};
    FPackedQuat TrackQuat = {};
    SArray<FAnimTrackEntry> TrackEntriesA;
    SArray<FAnimTrackEntry> TrackEntriesB;
};
// The stored part of a sequence's key data.
struct FMotionChunk
{
    static constexpr s32 kArchiveMinBytes = 27;
    FVector RootOffset;
    float FrameCount = 0.0f;
    u32 DataInfo1 = 0;
    u32 DataInfo2 = 0;
    SArray<s32> TrackInfo;
    SArray<FAnimTrack> Tracks;
    FAnimTrack ExtraTrack;
};
// One animation channel of a skeletal instance. ChannelTag to CachedSeqName
// are saved (names as names, the rest as 4 bytes each); the rest is run time.
struct FAnimChannel
{
    static constexpr s32 kArchiveMinBytes = 104;
    FName ChannelTag;
    s32 AnimIndex = -1;
    FName Sequence;
    float Rate = 0.0f;
    float Frame = 0.0f;
    float EndFrame = 0.0f;
    float TweenRate = 0.0f;
    float PrevRate = 0.0f;
    float NormRate = 0.0f;
    float SyncTimeLeft = 0.0f;
    float SyncTimePrev = 0.0f;
    float SyncTargetFrame = 0.0f;
    s32 PendingFlag = 0;
    s32 bLooping = 0;
    s32 bHasNotifies = 0;
    s32 bBlendingToAlpha = 0;
    s32 bSyncing = 0;
    s32 bReversed = 0;
    s32 bNotifiesOff = 0;
    float BlendAlpha = 0.5f;
    float BlendParam1 = 0.0f;
    float BlendParam2 = 0.0f;
    float BlendTimeLeft = 0.0f;
    float BlendTarget = 0.0f;
    s32 StartBone = 0;
    float TweenStartFrame = 0.0f;
    FName TweenFromSequence;
    s32 CachedSeqIndex = 0;
    FName CachedSeqName;
    // Run time only: the incremental decode cache of the stepped key-track
    // halves, one entry per track of CachedBlock; SampleCacheTime 99999
    // marks it invalid.
    float SampleCacheTime = 99999.0f;
    TArray<s32> KeyCacheA;
    TArray<FVector> ValueCacheA;
    TArray<s32> KeyCacheB;
    TArray<FQuat> ValueCacheB;
    const u8* CachedBlock = nullptr;
};
// A bone scale slot of a skeletal instance: uniform, or per axis when Scale
// is -1. BoneIndex -1 marks a free slot. The word before ScaleVector is the
// vector's alignment and is not stored.
struct FBoneScaleOverride
{
    static constexpr s32 kArchiveMinBytes = 21;
    s32 BoneIndex = 0;
    FName BoneName;
    float Scale = 0.0f;
    FVector ScaleVector = {};
};
// A bone-space or world-space override of one bone: a rotation and a
// translation, each with its own weight that fades in or out at its rates.
// RotationSpace is kept while running and never stored, so stored records
// hold eight 4-byte values after the location.
struct FBoneOverride
{
    static constexpr s32 kArchiveMinBytes = 61;
    s32 BoneIndex = 0;
    FName BoneName;
    FRotator Rotation = {};
    FVector Location = {};
    s32 RotationSpace = 0; // not stored
    float RotationAlpha = 0.0f;
    float LocationAlpha = 0.0f;
    float RotationFadeInRate = 0.0f;
    float LocationFadeInRate = 0.0f;
    float RotationFadeOutRate = 0.0f;
    float LocationFadeOutRate = 0.0f;
    s32 bLocationFadingIn = 0;
    s32 bRotationFadingIn = 0;
};
struct FAnimObjectList
{
    SArray<u32> Values;
    UObject* First = nullptr;
    UObject* Second = nullptr;
};
// A bone of an animation set; track i of every key-data record belongs to bone i.
struct FAnimBone
{
    FName Name;
    u32 BoneInfo1 = 0, BoneInfo2 = 0;
};
FArchive& operator<<(FArchive& Ar, FMeshAnimNotify& N);
FArchive& operator<<(FArchive& Ar, FMeshAnimSequence& S);
FArchive& operator<<(FArchive& Ar, FAnimTrack& T);
FArchive& operator<<(FArchive& Ar, FMotionChunk& C);
FArchive& operator<<(FArchive& Ar, FAnimChannel& C);
FArchive& operator<<(FArchive& Ar, FBoneScaleOverride& R);
FArchive& operator<<(FArchive& Ar, FBoneOverride& R);
FArchive& operator<<(FArchive& Ar, FAnimObjectList& R);
FArchive& operator<<(FArchive& Ar, FAnimBone& B);
