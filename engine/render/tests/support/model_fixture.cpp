/*
 * Builds level models by hand and passes them through the model's own serializer. BuildCubeRoom
 * fills a whole room whose records refer to each other by fixed index, so it needs an empty model.
 * AddBspNode and AddBspSurface append single records and return indices for the caller to link.
 * SaveModel and LoadModel run the same Serialize with a writer or a reader, so both need the same
 * version and object list for a round trip.
 */
#include "engine/render/tests/support/model_fixture.h"
#include "core/tests/support/test_values.h"

#include <bit>

namespace
{
} // namespace

void BuildCubeRoom(UModel& Model)
{
    const float H = float(kCubeHalf);
    // Inward normals: the room is in front of every wall.
    const FVector Normals[6] = {V(1, 0, 0), V(-1, 0, 0), V(0, 1, 0), V(0, -1, 0), V(0, 0, 1), V(0, 0, -1)};
    // The bits of i pick the signs of x, y and z: i = 5 gives (100, -100, 100).
    for (s32 i = 0; i < 8; i++)
        Model.Points.AddItem(V((i & 1) ? H : -H, (i & 2) ? H : -H, (i & 4) ? H : -H));
    FModelVertexStream& Stream = Model.VertexStreams[Model.VertexStreams.Add()];
    for (s32 Wall = 0; Wall < 6; Wall++)
    {
        const FVector N = Normals[Wall];
        Model.Vectors.AddItem(N);
        FModelSurface& S = Model.Surfaces[Model.Surfaces.Add()];
        S.SurfaceFlags = (Wall == 1 || Wall == 4) ? MSF_PolygonSets : 0x2u;
        S.BaseIndex = 0;
        S.NormalIndex = Wall;
        S.TextureUIndex = (Wall + 1) % 6;
        S.TextureVIndex = (Wall + 2) % 6;
        S.SecondaryIndex = Wall;
        S.BrushPolyIndex = Wall;
        S.SurfaceValue = s16(Wall * 11);
        // The last value is the normal dot any point on the wall. Wall 1 has normal (-1, 0, 0) and
        // lies at x = 100, giving -100; the sign works out the same for all six.
        S.Plane = {N.X, N.Y, N.Z, -H};

        FModelNode& Node = Model.Nodes[Model.Nodes.Add()];
        Node.Plane = S.Plane;
        // One bit per zone: the portal's 3 names zones 0 and 1, the other walls' 2 names zone 1
        // alone.
        Node.TouchedZones = Wall == 5 ? 3 : 2;
        Node.VertexPoolIndex = Wall * 4;
        Node.SurfaceIndex = Wall;
        Node.BackChild = -1;
        // Chains the nodes through their front sides, 0 to 5, and ends at the portal, which has a
        // front leaf instead of a child.
        Node.FrontChild = Wall < 5 ? Wall + 1 : -1;
        Node.CoplanarChild = -1;
        // Centred on the wall. A corner is about 141 away from the centre, so the radius of 150
        // covers the square.
        Node.PolygonSphere = {-N.X * H, -N.Y * H, -N.Z * H, H * 1.5f};
        Node.CollisionHullIndex = Wall == 0 ? 0 : -1;
        Node.RenderBoundIndex = Wall;
        Node.BackZone = 0;
        Node.FrontZone = Wall == 5 ? 0 : 1; // the portal's far side is zone 0
        Node.VertexCount = 4;
        Node.Flags = Wall == 5 ? 0x01 : 0x00;
        Node.BackLeaf = 0;
        Node.FrontLeaf = Wall == 5 ? 1 : -1;
        Node.StreamIndex = 0;
        Node.StreamVertexIndex = Wall * 4;

        // Four corners of the wall, on its plane.
        const s32 Axis = Wall / 2;
        const float Side = (Wall & 1) ? H : -H;
        for (s32 c = 0; c < 4; c++)
        {
            // Walks round the square: (-,-), (+,-), (+,+), (-,+). Any other order would make the
            // edges cross.
            const float A = (c == 1 || c == 2) ? H : -H, B = c >= 2 ? H : -H;
            FVector P = Axis == 0 ? V(Side, A, B) : Axis == 1 ? V(A, Side, B) : V(A, B, Side);
            Stream.Vertices.AddItem({P, float(c), float(Wall), 0.5f, 0.25f});
            Model.VertexRefs.AddItem({Wall + c, c & 1});
        }
        FBox Bound;
        Bound.Min = V(-H, -H, -H);
        Bound.Max = V(H, H, H);
        Bound.IsValid = 1;
        Model.Bounds.AddItem(Bound);
    }
    // One hull over all six planes (plane 1 flipped), then its box.
    for (s32 Node : {0, 1 | 0x40000000, 2, 3, 4, 5, -1})
        Model.CollisionHulls.AddItem(Node);
    // Stores the bit pattern of each float in the integer array; a plain conversion would store
    // the number -100 instead. The box follows the -1 that ends the plane list.
    for (float F : {-H, -H, -H, H, H, H})
        Model.CollisionHulls.AddItem(std::bit_cast<s32>(F));
    Model.Leaves.AddItem({0, -1, 5, 0, 0});
    Model.Leaves.AddItem({1, 0, 6, 0, 3});
    Model.Lights.AddItem(nullptr);
    Model.ZoneCount = 2;
    Model.Zones[0] = {nullptr, 7, 0x3, 0x3};
    Model.Zones[1] = {nullptr, 9, 0x3, 0x2};
    FModelFrameRecord& Frame = Model.FrameRecords[Model.FrameRecords.AddZeroed()];
    Frame.Value0 = 1;
    Frame.MatrixA[3][3] = 2.5f;
    Frame.VectorC[1] = -4.0f;
    Frame.ByteB = 9;
    Frame.IndexD = 300;
    FModelByteRecord& Bytes = Model.ByteRecords[Model.ByteRecords.Add()];
    Bytes.Data.AddItem(0xAB);
    Bytes.Data.AddItem(0xCD);
    Bytes.Value2 = -2;
    Model.OutsideEmpty = 0;
    Model.Reserved = 42;
    Model.SharedSideCount = 12;
    Model.BoundingBox.Min = V(-H, -H, -H);
    Model.BoundingBox.Max = V(H, H, H);
    Model.BoundingBox.IsValid = 1;
    // The corners are about 173 from the centre, inside this radius of 180.
    Model.BoundingSphere = {0, 0, 0, H * 1.8f};
}

s32 AddBspNode(UModel& Model, const FPlane& Plane, s32 BackChild, s32 FrontChild, u8 Flags, s32 Surface,
               u8 VertexCount)
{
    // Zeroed because the zones, the touched-zone mask and the sphere are not set below; a test
    // that needs them fills them in through the returned index.
    const s32 Index = Model.Nodes.AddZeroed();
    FModelNode& Node = Model.Nodes[Index];
    Node.Plane = Plane;
    // Only marks where the polygon will start. The caller appends the VertexCount references
    // afterwards, before adding another node, or both nodes start at the same place.
    Node.VertexPoolIndex = Model.VertexRefs.Num();
    Node.SurfaceIndex = Surface;
    Node.BackChild = BackChild;
    Node.FrontChild = FrontChild;
    Node.CoplanarChild = -1;
    Node.CollisionHullIndex = -1;
    Node.RenderBoundIndex = -1;
    Node.VertexCount = VertexCount;
    Node.Flags = Flags;
    Node.BackLeaf = -1;
    Node.FrontLeaf = -1;
    Node.StreamIndex = -1;
    Node.StreamVertexIndex = -1;
    return Index;
}

s32 AddBspSurface(UModel& Model, const FPlane& Plane, u32 SurfaceFlags)
{
    const s32 Index = Model.Surfaces.AddZeroed();
    Model.Surfaces[Index].Plane = Plane;
    Model.Surfaces[Index].SurfaceFlags = SurfaceFlags;
    return Index;
}

TArray<u8> SaveModel(UModel& Model, s32 SecondaryVersion, const std::vector<UObject*>& Objects)
{
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes, SecondaryVersion);
    Writer.Saving = 1;
    // Set before Serialize, which needs the table to turn object references into numbers.
    Writer.Table.Objects = Objects;
    Model.Serialize(Writer);
    return Bytes;
}

bool LoadModel(TArray<u8>& Bytes, UModel& Model, s32 SecondaryVersion, const std::vector<UObject*>& Objects)
{
    FRecordReader Reader(Bytes, SecondaryVersion);
    Reader.Loading = 1;
    Reader.Table.Objects = Objects;
    Model.Serialize(Reader);
    // The position check catches a load that stops early without an error, such as 996 bytes read
    // of 1000. On false, Model may already be partly filled.
    return !Reader.GetError() && Reader.Tell() == Bytes.Num();
}
