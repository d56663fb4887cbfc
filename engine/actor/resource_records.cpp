// Archive operators of the static mesh, BSP model, polygon, network game,
// skeletal mesh and animation records.
#include "engine/actor/resource_records.h"

#include "core/base/runtime_math.h"
#include "core/base/trace.h"
#include "core/io/file_manager.h"

#include <cstring>

namespace
{
// Reads or writes a packed index held in a plain integer.
void Packed(FArchive& Ar, s32& Value)
{
    // Fields sent through here use the packed index form. Writing the same field with a plain Ar
    // << Value would select the s32 form and shift everything stored after it, so the choice must
    // match in saving and loading.
    SerializePackedIndex(Ar, Value);
}

// The 16-bit surface value of BSP surfaces and polygons: absent below
// version 20, a dropped string from 20 to 32, the value itself from 33.
void SerializeSurfaceValue(FArchive& Ar, s16& Value)
{
    s32 Version = Ar.SecondaryVersion;
    if (Version < 20)
        Value = 0;
    else if (Version < 33)
    {
        // The string is read only to move the archive past it. Without this step the fields that
        // follow would start at the wrong offset.
        FString Dropped;
        Ar << Dropped;
        Value = 0;
    }
    else
        Ar << Value;
}

// An 8-byte scalar: reversed as one value, highest byte first, when
// GSwapBytes is set.
void Word8(FArchive& Ar, u64& Value)
{
    // Without swapping, the eight bytes go through in one call, in the host's own order.
    if (!GSwapBytes)
    {
        Ar.Serialize(&Value, 8);
        return;
    }
    u8* Bytes = reinterpret_cast<u8*>(&Value);
    // The same loop serves both directions, because it walks the bytes of Value in place. On a
    // little-endian host 0x0102030405060708 keeps 0x01 at Bytes[7], so 0x01 goes first and 0x08
    // last.
    for (s32 i = 7; i >= 0; i--)
        Ar.Serialize(Bytes + i, 1);
}

void Placeholder(FArchive& Ar)
{
    // Saving writes a zero word. Loading reads whatever the file holds and discards it, which
    // keeps the following fields aligned with the stored layout.
    u32 Word = 0;
    Ar << Word;
}

// Write-muted stretch: the file writers drop what is written in between.
struct FMuteFileWrites
{
    // The flag is global and the destructor sets it to 0 rather than to its earlier value, so
    // these scopes do not nest: the end of an inner one would also end the outer one.
    FMuteFileWrites() { GSerializeSuppressed = 1; }
    ~FMuteFileWrites() { GSerializeSuppressed = 0; }
};
} // namespace

// Static mesh.

FArchive& operator<<(FArchive& Ar, FMeshVertex& V)
{
    return Ar << V.Position << V.Normal << V.U << V.V;
}

// Two fields depend on the version: Bytes is stored from 20 and R from 19. At version 19 a
// triangle therefore has R but no Bytes, and at 18 neither. A field that is absent is left as it
// was in T, not cleared.
FArchive& operator<<(FArchive& Ar, FStaticMeshTriangle& T)
{
    for (FMeshVertex& V : T.Vertices)
        Ar << V;
    if (Ar.SecondaryVersion >= 20)
        for (u8& B : T.Bytes)
            Ar << B;
    Ar << T.Normal << T.Material << T.P << T.Q;
    if (Ar.SecondaryVersion >= 19) Ar << T.R;
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FStaticMeshSection& S)
{
    return Ar << S.bStrip << S.IndexValues[0] << S.IndexValues[1] << S.IndexValues[2] << S.NumTriangles
              << S.NumStripTriangles << S.SectionFlags << S.Material;
}

// Children goes first because its count picks the layout of the rest. When loading, the list has
// just been read, so the same test takes the branch that was used for saving: bounds for a node
// with children, raw values for one without.
FArchive& operator<<(FArchive& Ar, FStaticCollisionNode& N)
{
    Ar << N.Children;
    if (N.Children.Num() > 0)
        Ar << N.Bounds.Min << N.Bounds.Max << N.Bounds.IsValid;
    else
    {
        // An empty list carries four 16-bit values in the node's two words.
        u16 Shorts[4];
        // The copy lets the two words pass through the archive as separate 16-bit values, so any
        // byte swapping applies to each value and not to a whole word. Copying back afterwards
        // stores what was loaded; when saving it puts the same bytes back.
        std::memcpy(Shorts, N.Values, sizeof(Shorts));
        for (u16& S : Shorts)
            Ar << S;
        std::memcpy(N.Values, Shorts, sizeof(Shorts));
    }
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FStaticMeshIndexBlock& B)
{
    return Ar << B.Indices << B.Min << B.Max << B.Flag;
}

FArchive& operator<<(FArchive& Ar, FStaticCollisionTriangle& Q)
{
    return Ar << Q.Corner0 << Q.Corner1 << Q.Corner2 << Q.MaterialIndex;
}

FArchive& operator<<(FArchive& Ar, FColorStream& S)
{
    return Ar << S.Colors << S.Placeholder;
}

FArchive& operator<<(FArchive& Ar, FIndexStream& S)
{
    return Ar << S.Indices << S.Placeholder;
}

// BSP model.

FArchive& operator<<(FArchive& Ar, FNodeProjector& S)
{
    return Ar << S.RenderInfo << S.Polygon;
}

FArchive& operator<<(FArchive& Ar, FModelNode& N)
{
    SerializePlaneAsVectorAndW(Ar, N.Plane);
    Word8(Ar, N.TouchedZones);
    Ar << N.Flags;
    Packed(Ar, N.VertexPoolIndex);
    Packed(Ar, N.SurfaceIndex);
    Packed(Ar, N.BackChild);
    Packed(Ar, N.FrontChild);
    Packed(Ar, N.CoplanarChild);
    Packed(Ar, N.CollisionHullIndex);
    Packed(Ar, N.RenderBoundIndex);
    Ar << N.PolygonSphere.X << N.PolygonSphere.Y << N.PolygonSphere.Z << N.PolygonSphere.W;
    // These two locals take up 16 stored bytes that the node has no field for. They are written as
    // zeros and discarded on load.
    FVector DroppedVector = {};
    float DroppedWord = 0.0f;
    Ar << DroppedVector << DroppedWord;
    Ar << N.BackZone << N.FrontZone << N.VertexCount;
    Ar << N.BackLeaf << N.FrontLeaf << N.StreamIndex << N.StreamVertexIndex;
    if (Ar.IsLoading())
    {
        // Only the low five flag bits survive loading, so a stored 0xE3 becomes 0x03. The stamp is
        // not in the archive and starts again from zero.
        N.Flags &= 0x1F;
        N.ProjectorStamp = 0;
    }
    // Projectors reach counting archives alone, so the list adds to the count but has no place in
    // the saved node layout.
    if (Ar.IsCounting()) Ar << N.Projectors;
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FModelSurface& S)
{
    Ar << S.Material << S.SurfaceFlags;
    Packed(Ar, S.BaseIndex);
    Packed(Ar, S.NormalIndex);
    Packed(Ar, S.TextureUIndex);
    Packed(Ar, S.TextureVIndex);
    SerializeSurfaceValue(Ar, S.SurfaceValue);
    // Versions 23 and 24 have one extra word at this point. Skipping it keeps SecondaryIndex and
    // the fields after it in step.
    if (Ar.SecondaryVersion == 23 || Ar.SecondaryVersion == 24) Placeholder(Ar);
    Packed(Ar, S.SecondaryIndex);
    Packed(Ar, S.BrushPolyIndex);
    Ar << S.Actor;
    // The bit is cleared on load only; saving writes SurfaceFlags as they stand.
    if (Ar.IsLoading()) S.SurfaceFlags &= ~0x10000000u;
    SerializePlaneAsVectorAndW(Ar, S.Plane);
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FModelVertex& V)
{
    return Ar << V.Position << V.U << V.V << V.U2 << V.V2;
}

// The word after the vertices has no field in the stream, so it is written as zero and ignored on
// load.
FArchive& operator<<(FArchive& Ar, FModelVertexStream& S)
{
    Ar << S.Vertices;
    Placeholder(Ar);
    return Ar;
}

// The order of these statements is the stored layout. Both matrices go row by row, float by float,
// and the four indices at the end are packed, not plain 4-byte integers.
FArchive& operator<<(FArchive& Ar, FModelFrameRecord& R)
{
    Ar << R.Value0 << R.Value1;
    for (auto& Row : R.MatrixA)
        for (float& F : Row)
            Ar << F;
    for (auto& Row : R.MatrixB)
        for (float& F : Row)
            Ar << F;
    Ar << R.ByteA << R.ByteB;
    for (float* V : {R.VectorA, R.VectorB, R.VectorC})
        Ar << V[0] << V[1] << V[2];
    Packed(Ar, R.IndexA);
    Packed(Ar, R.IndexB);
    Packed(Ar, R.IndexC);
    Packed(Ar, R.IndexD);
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FModelByteRecord& R)
{
    return Ar << R.Owner << R.Data << R.Value0 << R.Value1 << R.Value2;
}

FArchive& operator<<(FArchive& Ar, FModelVertexRef& R)
{
    Packed(Ar, R.PointIndex);
    Packed(Ar, R.SideIndex);
    return Ar;
}

// The three indices are packed and so vary in size, while the zone mask is a fixed eight bytes
// that Word8 reverses as one value when swapping is on.
FArchive& operator<<(FArchive& Ar, FModelLeaf& L)
{
    Packed(Ar, L.Zone);
    Packed(Ar, L.FirstLight);
    Packed(Ar, L.LeafValue);
    Word8(Ar, L.VisibleZones);
    return Ar;
}

// For a transacting archive nothing goes through, not even the element count, so Surfaces is left
// untouched. Code that pairs a save with a load must use the same kind of archive for both.
FArchive& SerializeModelSurfaces(FArchive& Ar, TArray<FModelSurface>& Surfaces)
{
    if (!Ar.IsTransacting()) Ar << Surfaces;
    return Ar;
}

FArchive& SerializeModelVertexRefs(FArchive& Ar, TArray<FModelVertexRef>& Refs)
{
    if (!Ar.IsTransacting()) Ar << Refs;
    return Ar;
}

// Polygons.

FArchive& operator<<(FArchive& Ar, FPolygon& P)
{
    // The count comes first because it sets how many corners follow. Corners past NumVertices are
    // not stored, and loading leaves those array entries as they were.
    Packed(Ar, P.NumVertices);
    // The record holds 16 corners: a larger (or negative) count is a corrupt polygon.
    if (P.NumVertices < 0 || P.NumVertices > POLYGON_MAX_VERTICES)
    {
        // After a bad count no other field is read or written. Loading also resets the count to 0,
        // so that later loops over the corners do not run past the array; saving leaves the
        // caller's polygon unchanged.
        Ar.Error = 1;
        if (Ar.IsLoading()) P.NumVertices = 0;
        return Ar;
    }
    Ar << P.Base << P.Normal << P.TextureU << P.TextureV;
    for (s32 i = 0; i < P.NumVertices; i++)
        Ar << P.Vertices[i];
    Ar << P.PolyFlags;
    SerializeSurfaceValue(Ar, P.SurfaceValue);
    Ar << P.Actor << P.Material;
    // The dropped name is written as None, not as an unset word.
    FName DroppedName = FName(NAME_None);
    Ar << DroppedName;
    Packed(Ar, P.Link);
    // An index without a field of its own: saved as -1, and read into this local and dropped on
    // load.
    s32 DroppedIndex = -1;
    Packed(Ar, DroppedIndex);
    if (Ar.IsLoading()) P.PolyFlags &= ~0x10000000u;
    return Ar;
}

// Network game record.

FArchive& operator<<(FArchive& Ar, FNetSession& Session)
{
    // The pointer list below fixes the order of the ten game settings in the record, so reordering
    // it changes the format. The peer loop covers the whole Peers array whatever PeerCount says,
    // so unused entries are sent too.
    Ar << Session.PeerCount << Session.GameName << Session.SessionValue;
    for (s32* Value : {&Session.mapNumber, &Session.victCond, &Session.creditLimit, &Session.killLimit,
                       &Session.timeLimit, &Session.spawnedGoods, &Session.protection, &Session.respawnTime,
                       &Session.maxEnergy, &Session.maxShield})
        Ar << *Value;
    for (FNetPeer& Peer : Session.Peers)
    {
        for (u8& B : Peer.Address.Bytes)
            Ar << B;
        Ar << Peer.PlayerName << Peer.bMaster << Peer.bLocal << Peer.PlayerParam;
    }
    return Ar;
}

s32 WriteNetworkGameRecord(FNetSession& Session, u8* Out)
{
    FArchive Base;
    // A first pass through the same operator measures the record, so the size check comes before
    // anything is put in the stack buffer. A field added to the session operator is measured and
    // written alike.
    FByteCountArchive Counter(Base);
    Counter.Saving = 1;
    Counter << Session;
    // Names are capped when the session takes them; a record past the buffer is a fault.
    check(Counter.Count <= NET_GAME_RECORD_MAX);
    u8 Record[NET_GAME_RECORD_MAX];
    FBufferWriter Writer(Record, NET_GAME_RECORD_MAX);
    Writer.Saving = 1;
    // The versions must be set before the session goes through, since operators can choose their
    // layout from the archive's version fields.
    Writer.Version = 104;
    Writer.NetVersion = 600;
    Writer.SecondaryVersion = 35;
    Writer << Session;
    s32 Length = Writer.Tell();
    // Out receives exactly Length bytes. The rest of the caller's buffer keeps its old contents,
    // so the returned length is needed to find the end of the record.
    std::memcpy(Out, Record, size_t(Length));
    return Length;
}

// Skeletal mesh.

FArchive& operator<<(FArchive& Ar, FMeshJoint& J)
{
    // YSize is not stored; XSize is stored twice and the second copy wins on load.
    return Ar << J.Orientation << J.Position << J.Length << J.XSize << J.XSize << J.ZSize;
}

// NumChildren is stored before ParentIndex, the reverse of the struct. With the name counted as
// one byte, the fields take 1 + 4 + 44 + 4 + 4 = 57 bytes, which is kArchiveMinBytes; the two
// should change together.
FArchive& operator<<(FArchive& Ar, FMeshBone& B)
{
    return Ar << B.Name << B.Flags << B.Joint << B.NumChildren << B.ParentIndex;
}

FArchive& operator<<(FArchive& Ar, FLodSection& S)
{
    Ar << S.MaterialIndex << S.FirstWedge << S.NumWedges << S.FirstFace << S.NumFaces;
    for (u16& V : S.Values)
        Ar << V;
    // Persistent archives skip the streams entirely, leaving nine 16-bit values, or 18 bytes, per
    // section. Other archives visit them, with the guard keeping file writers from storing them.
    if (!Ar.IsPersistent())
    {
        FMuteFileWrites Mute;
        Ar << S.Stream.Vertices;
        Placeholder(Ar);
        Ar << S.Indices;
    }
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FLodModel& M)
{
    Ar << M.Value;
    {
        // The braces end the guard before Sections is serialised, because the sections' own values
        // must not be muted. Each section may also open a guard of its own, which could not be
        // nested in this one.
        FMuteFileWrites Mute;
        Ar << M.Indices;
    }
    return Ar << M.Sections;
}

// Rows must still hold the count the table was allocated with, so call this before changing it.
// The pointer is reset, which makes a second call harmless, but the dimensions are left for the
// caller to update.
void FSkeletalCellGrid::FreeCells()
{
    if (Cells)
    {
        for (s32 Row = 0; Row < Rows; Row++)
            delete[] Cells[Row];
        delete[] Cells;
    }
    Cells = nullptr;
}

void FSkeletalCellGrid::AllocateCells(s32 InRows, s32 InColumns)
{
    FreeCells();
    Rows = InRows;
    Columns = InColumns;
    // A grid without cells keeps its dimensions and allocates nothing.
    if (Rows <= 0 || Columns <= 0) return;
    // One table of row pointers, then one array per row, matching the way FreeCells releases them.
    // The trailing parentheses value-initialise the cells, so Values starts at zero.
    Cells = new FSkeletalCell*[size_t(Rows)];
    for (s32 Row = 0; Row < Rows; Row++)
        Cells[Row] = new FSkeletalCell[size_t(Columns)]();
}

FArchive& operator<<(FArchive& Ar, FSkeletalCellGrid& G)
{
    // The dimensions pass through locals so that loaded numbers cannot replace G.Rows while the
    // old rows still have to be freed with it.
    s32 Columns = G.Columns, Rows = G.Rows;
    Ar << Columns << Rows << G.Names << G.Text;
    if (Ar.IsLoading())
    {
        // Freeing comes first because it needs the old row count. With the dimensions then
        // cleared, a failed check below leaves a grid without cells.
        G.FreeCells();
        G.Rows = G.Columns = 0;
        // Rows x Columns comes from the file: check the product against the bytes left (28 per cell).
        if (Rows < 0 || Columns < 0 || !CheckArchiveCount(Ar, Rows, 0) ||
            (s64(Rows) * Columns > 0x7FFFFFFF / 28) || !CheckArchiveCount(Ar, Rows * Columns, 28))
        {
            Ar.Error = 1;
            return Ar;
        }
        // At this point the product has been checked. For 3 rows of 4 columns, 12 cells of 28
        // bytes mean that at least 336 bytes had to remain, if the archive knows its size.
        G.AllocateCells(Rows, Columns);
    }
    // Testing G.Cells stops the loop for a grid that allocated nothing, such as 5 rows by 0
    // columns.
    for (s32 Row = 0; G.Cells && Row < G.Rows; Row++)
        for (s32 Column = 0; Column < G.Columns; Column++)
        {
            FSkeletalCell& Cell = G.Cells[Row][Column];
            Ar << Cell.Values[0] << Cell.Values[1] << Cell.Values[2] << Cell.Rotation;
        }
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FBoundPoint& P)
{
    return Ar << P.Bone << P.Offset;
}

// Radius is stored ahead of PartId and Priority, although the struct declares it last.
FArchive& operator<<(FArchive& Ar, FBoundCapsule& C)
{
    return Ar << C.PointA << C.PointB << C.Radius << C.PartId << C.Priority;
}

FArchive& operator<<(FArchive& Ar, FBoundSphere& S)
{
    return Ar << S.Point << S.Radius << S.PartId << S.Priority;
}

FArchive& operator<<(FArchive& Ar, FInfluenceList& L)
{
    return Ar << L.PointIndices << L.FirstPair;
}

FArchive& operator<<(FArchive& Ar, FInfluencePair& P)
{
    return Ar << P.Weight << P.Bone;
}

// Stored field by field, the record takes 4 + 4 + 5 = 13 bytes. The three bytes that pad the
// struct to 16 in memory are not written.
FArchive& operator<<(FArchive& Ar, FMeshSixteenByteRecord& R)
{
    Ar << R.A << R.B;
    for (u8& B : R.Bytes)
        Ar << B;
    return Ar;
}

// Skeletal animation.

FArchive& operator<<(FArchive& Ar, FMeshAnimNotify& N)
{
    return Ar << N.Time << N.FunctionName << N.ObjectName;
}

FArchive& operator<<(FArchive& Ar, FMeshAnimSequence& S)
{
    return Ar << S.Name << S.Groups << S.StartFrame << S.NumFrames << S.Notifies << S.Rate << S.SequenceFlag;
}

namespace
{
// Old tracks (secondary version below 13) store float quaternions and float
// times; both are converted to the packed forms while loading.
void LoadOldTrack(FArchive& Ar, FAnimTrack& T)
{
    // Old tracks begin with a word that has no field here; it has to be passed before the rotation
    // array can be read.
    Placeholder(Ar);
    TArray<FQuat> Quats;
    Ar << Quats;
    // Floats from the file convert without undefined behaviour (NaN, out of range).
    for (const FQuat& Q : Quats)
        T.RotKeys.AddItem(PackQuat(Q));
    Ar << T.PosKeys;
    TArray<float> Times;
    Ar << Times;
    // The small bias lets a time stored just under a whole frame reach that frame before
    // truncation: 2.995 becomes 3.005 and then 3, while 2.5 still gives 2.
    for (float Time : Times)
        T.KeyTimes.AddItem(u16(appTruncToInt(Time + 0.01f)));
}
} // namespace

FArchive& operator<<(FArchive& Ar, FAnimTrack& T)
{
    // Only loading has an old form; saving uses the current layout whatever the version. The
    // arrays are emptied first because LoadOldTrack appends its converted rotations and times,
    // which would otherwise follow keys already in the track.
    if (Ar.SecondaryVersion < 13 && Ar.IsLoading())
    {
        T.RotKeys.Empty();
        T.PosKeys.Empty();
        T.KeyTimes.Empty();
        LoadOldTrack(Ar, T);
        return Ar;
    }
    return Ar << T.RotKeys << T.PosKeys << T.KeyTimes;
}

FArchive& operator<<(FArchive& Ar, FMotionChunk& C)
{
    Ar << C.RootOffset << C.FrameCount << C.DataInfo1 << C.DataInfo2;
    return Ar << C.TrackInfo << C.Tracks << C.ExtraTrack;
}

// This is the saved order, and it stops before the decode cache. The 25 four-byte values and four
// names of at least one byte give 100 + 4 = 104, the struct's kArchiveMinBytes, so a new saved
// field must raise that number as well.
FArchive& operator<<(FArchive& Ar, FAnimChannel& C)
{
    Ar << C.ChannelTag << C.AnimIndex << C.Sequence << C.Rate << C.Frame << C.EndFrame << C.TweenRate
       << C.PrevRate << C.NormRate << C.SyncTimeLeft << C.SyncTimePrev << C.SyncTargetFrame << C.PendingFlag
       << C.bLooping << C.bHasNotifies << C.bBlendingToAlpha << C.bSyncing << C.bReversed << C.bNotifiesOff
       << C.BlendAlpha << C.BlendParam1 << C.BlendParam2 << C.BlendTimeLeft << C.BlendTarget << C.StartBone
       << C.TweenStartFrame;
    return Ar << C.TweenFromSequence << C.CachedSeqIndex << C.CachedSeqName;
}

FArchive& operator<<(FArchive& Ar, FBoneScaleOverride& R)
{
    return Ar << R.BoneIndex << R.BoneName << R.Scale << R.ScaleVector;
}

// RotationSpace sits between Location and the weights in the struct but is passed over here, so
// loading leaves it unchanged. The stored minimum is 4 + 1 + 12 + 12 + 32 = 61 bytes.
FArchive& operator<<(FArchive& Ar, FBoneOverride& R)
{
    Ar << R.BoneIndex << R.BoneName << R.Rotation << R.Location;
    return Ar << R.RotationAlpha << R.LocationAlpha << R.RotationFadeInRate << R.LocationFadeInRate
              << R.RotationFadeOutRate << R.LocationFadeOutRate << R.bLocationFadingIn << R.bRotationFadingIn;
}

FArchive& operator<<(FArchive& Ar, FAnimObjectList& R)
{
    return Ar << R.Values << R.First << R.Second;
}

FArchive& operator<<(FArchive& Ar, FAnimBone& B)
{
    return Ar << B.Name << B.BoneInfo1 << B.BoneInfo2;
}
