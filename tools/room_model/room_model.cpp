/*
 * Reads a text description of rooms into a layout and turns that layout into a BSP model. The
 * parser refuses whatever the builder cannot handle, and the builder relies on this without
 * checking again: rooms ascend along X with a gap between them, and two neighbours share at most
 * one doorway. The builder lists rooms and doorways as cells from left to right, cuts the world
 * along X with one splitter between each two cells, and carves each cell out of its slab with
 * planes that face inwards. Nodes, polygons, hulls and leaves are appended to the model on the
 * way, and the zone masks are filled in last, from the finished leaves.
 */
#include "tools/room_model/room_model.h"

#include "engine/render/model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// How far the solid shell reaches past the rooms: the collision hulls are
// boxes within it.
constexpr float kShell = 128.0f;
// One texture tile every this many units.
constexpr float kTextureTile = 256.0f;
// The portal's surface flags: invisible (bit 0) and portal (bit 26).
constexpr u32 kPortalSurfaceFlags = 0x1 | 0x4000000;

float Axis(const FVector& V, s32 A)
{
    return A == 0 ? V.X : A == 1 ? V.Y : V.Z;
}

// Returns a reference into V, so loops over the three axes can write a component as well as read
// it.
float& Axis(FVector& V, s32 A)
{
    return A == 0 ? V.X : A == 1 ? V.Y : V.Z;
}

// Sign may be any length, not just 1 or -1: AddPolygon passes 1 / kTextureTile to get scaled
// texture axes.
FVector Unit(s32 A, float Sign)
{
    FVector V{0, 0, 0, 0};
    Axis(V, A) = Sign;
    return V;
}

// An open box of the layout: a room or a doorway, with its zone.
struct FCell
{
    FVector Min;
    FVector Max;
    // The room's index + 1; a doorway takes the zone of its From room.
    s32 Zone;
    s32 Room; // −1 for a doorway
};

// A rectangle on the face of an axis plane: the plane's axis and coordinate,
// the side it faces (+1 along the axis), and its extent on the other two axes.
struct FRect
{
    s32 A;
    float At;
    float Sign;
    // U and V are the axes OtherAxes gives for A: Y and Z for X, Z and X for Y, X and Y for Z.
    float U0, U1, V0, V1;
};

// Serves for one build: Cells and the model's arrays are only ever appended to. It keeps
// references, so the layout and the model must outlive it.
class FBuilder
{
public:
    FBuilder(const FRoomLayout& InLayout, UModel& InModel) : Layout(InLayout), Model(InModel) {}

    // MakeCells must run first, as it sets the cells and World, and the vertex stream must exist
    // before the first polygon is added to it. The root that BuildFrom returns can be dropped: it
    // is the first node made, so it has index 0 in an empty model.
    void Build()
    {
        MakeCells();
        Model.VertexStreams.Add(); // constructed: the stream has its own virtual slots
        FBox Region = World;
        std::vector<s32> Path;
        BuildFrom(0, Region, Path);
        Model.OutsideEmpty = 0;
        Model.BoundingBox = World;
        const FVector Centre = (World.Min + World.Max) * 0.5f;
        // The radius is half the diagonal of World. A single room from 0 to 100 on each axis gives
        // a world from -128 to 228, so half extents of 178 and a radius of about 308.
        Model.BoundingSphere = {Centre.X, Centre.Y, Centre.Z, (World.Max - Centre).Size()};
        FillZones();
    }

private:
    // Adds each room followed by the doorway that leads on from it, so the cells ascend along X as
    // BuildFrom needs. Rooms at X 0..100 and 120..200 with a doorway give the cells 0..100 (zone
    // 1), 100..120 (zone 1) and 120..200 (zone 2), and a world from X -128 to 328.
    void MakeCells()
    {
        World.Min = Layout.Rooms[0].Min;
        World.Max = Layout.Rooms[0].Max;
        for (size_t r = 0; r < Layout.Rooms.size(); r++)
        {
            const FRoomBox& Room = Layout.Rooms[r];
            Cells.push_back({Room.Min, Room.Max, s32(r) + 1, s32(r)});
            for (const FRoomDoorway& Door : Layout.Doorways)
                if (Door.From == s32(r))
                {
                    const FBox Box = DoorwayBox(Layout, Door);
                    Cells.push_back({Box.Min, Box.Max, s32(r) + 1, -1});
                }
            for (s32 A = 0; A < 3; A++)
            {
                Axis(World.Min, A) = std::min(Axis(World.Min, A), Axis(Room.Min, A));
                Axis(World.Max, A) = std::max(Axis(World.Max, A), Axis(Room.Max, A));
            }
        }
        World.Min = World.Min - FVector{kShell, kShell, kShell, 0};
        World.Max = World.Max + FVector{kShell, kShell, kShell, 0};
        World.Min.W = World.Max.W = 0;
        World.IsValid = 1;
    }

    // The pieces of a room's wall on the plane X = At that the openings of
    // the doorways touching it leave.
    std::vector<FRect> WallPieces(const FCell& Room, float At, float Sign)
    {
        std::vector<FRect> Pieces;
        const FRect Whole{0, At, Sign, Room.Min.Y, Room.Max.Y, Room.Min.Z, Room.Max.Z};
        const FCell* Opening = nullptr;
        // The exact comparison works because DoorwayBox copies the rooms' X coordinates unchanged.
        // One opening is enough, since the parser allows one doorway for each pair of neighbours.
        for (const FCell& Cell : Cells)
            if (Cell.Room == -1 && (Cell.Min.X == At || Cell.Max.X == At)) Opening = &Cell;
        if (!Opening) return {Whole};
        const FCell& O = *Opening;
        // Two strips of full height beside the opening, then the parts above and below it. A wall
        // of Y 0..100, Z 0..100 with an opening of Y 10..20, Z 0..50 leaves Y 0..10, Y 20..100 and
        // the part above, Z 50..100. The part below has no height and is dropped; it remains only
        // where this room's floor is the lower one.
        const FRect Candidates[4] = {{0, At, Sign, Room.Min.Y, O.Min.Y, Room.Min.Z, Room.Max.Z},
                                     {0, At, Sign, O.Max.Y, Room.Max.Y, Room.Min.Z, Room.Max.Z},
                                     {0, At, Sign, O.Min.Y, O.Max.Y, O.Max.Z, Room.Max.Z},
                                     {0, At, Sign, O.Min.Y, O.Max.Y, Room.Min.Z, O.Min.Z}};
        for (const FRect& Piece : Candidates)
            if (Piece.U1 > Piece.U0 && Piece.V1 > Piece.V0) Pieces.push_back(Piece);
        return Pieces;
    }

    // The other two axes of a plane's axis, in the order that makes U × V
    // point along +axis.
    static void OtherAxes(s32 A, s32& U, s32& V)
    {
        // The cyclic order gives the right sign: for A = 1, U is Z and V is X, and Z × X = Y.
        U = (A + 1) % 3;
        V = (A + 2) % 3;
    }

    // Adds the rectangle's polygon to Node (corners counter-clockwise seen
    // from the side it faces), its surface, its vertices and its stream.
    void AddPolygon(s32 NodeIndex, const FRect& Rect, u32 SurfaceFlags)
    {
        s32 UA, VA;
        OtherAxes(Rect.A, UA, VA);
        FVector Corners[4];
        const float Us[4] = {Rect.U0, Rect.U1, Rect.U1, Rect.U0};
        const float Vs[4] = {Rect.V0, Rect.V0, Rect.V1, Rect.V1};
        for (s32 k = 0; k < 4; k++)
        {
            FVector P{0, 0, 0, 0};
            Axis(P, Rect.A) = Rect.At;
            Axis(P, UA) = Us[k];
            Axis(P, VA) = Vs[k];
            Corners[k] = P;
        }
        // Swapping the second and fourth corners reverses the winding but leaves corner 0, the
        // texture origin, in place.
        if (Rect.Sign < 0) std::swap(Corners[1], Corners[3]);
        const FVector Normal = Unit(Rect.A, Rect.Sign);

        // Texture axes: floors and ceilings along X and Y, walls along the
        // wall and down.
        FVector TextureU, TextureV;
        // The axes are divided by the tile size, so the dot products below come out in tiles: 512
        // units along U give 2.0.
        if (Rect.A == 2)
            TextureU = Unit(0, 1.0f / kTextureTile), TextureV = Unit(1, 1.0f / kTextureTile);
        else
            TextureU = Unit(Rect.A == 0 ? 1 : 0, Rect.Sign / kTextureTile),
            TextureV = Unit(2, -1.0f / kTextureTile);

        FModelSurface& Surface = Model.Surfaces[Model.Surfaces.AddZeroed(1)];
        const s32 SurfaceIndex = Model.Surfaces.Num() - 1;
        Surface.SurfaceFlags = SurfaceFlags | MSF_PolygonSets;
        Surface.BaseIndex = Model.Points.AddItem(Corners[0]);
        Surface.NormalIndex = Model.Vectors.AddItem(Normal);
        Surface.TextureUIndex = Model.Vectors.AddItem(TextureU);
        Surface.TextureVIndex = Model.Vectors.AddItem(TextureV);
        Surface.SecondaryIndex = -1;
        Surface.BrushPolyIndex = -1;
        // W is the normal's dot product with a point on the plane: a wall at X = 100 facing -X
        // gives (-1, 0, 0, -100).
        Surface.Plane = {Normal.X, Normal.Y, Normal.Z, Rect.Sign * Rect.At};

        FModelNode& Node = Model.Nodes[NodeIndex];
        Node.SurfaceIndex = SurfaceIndex;
        // Taken before the loop appends, so the polygon's four references lie together from this
        // index on; the stream index below works in the same way.
        Node.VertexPoolIndex = Model.VertexRefs.Num();
        Node.VertexCount = 4;
        FModelVertexStream& Stream = Model.VertexStreams[0];
        Node.StreamIndex = 0;
        Node.StreamVertexIndex = Stream.Vertices.Num();
        FVector Centre{0, 0, 0, 0};
        for (const FVector& P : Corners)
        {
            Model.VertexRefs.AddItem({Model.Points.AddItem(P), 0});
            const FVector Offset = P - Corners[0];
            FModelVertex Vertex{};
            Vertex.Position = P;
            Vertex.U = Vertex.U2 = Offset.Dot(TextureU);
            Vertex.V = Vertex.V2 = Offset.Dot(TextureV);
            Stream.Vertices.AddItem(Vertex);
            Centre = Centre + P * 0.25f;
        }
        // The four corners of a rectangle are equally far from its centre, so one of them gives
        // the radius.
        const float Radius = (Corners[0] - Centre).Size();
        Node.PolygonSphere = {Centre.X, Centre.Y, Centre.Z, Radius};
    }

    // Returns an index, not a reference, because adding another node may move the array. Both
    // sides start in Zone and all links at -1; callers then set what differs.
    s32 NewNode(const FPlane& Plane, u8 Flags, s32 Zone, u64 Zones)
    {
        const s32 Index = Model.Nodes.AddZeroed(1);
        FModelNode& Node = Model.Nodes[Index];
        Node.Plane = Plane;
        Node.Flags = Flags;
        Node.TouchedZones = Zones;
        Node.SurfaceIndex = 0; // replaced by the node's own polygon's, or the first surface
        Node.BackChild = Node.FrontChild = Node.CoplanarChild = -1;
        Node.CollisionHullIndex = -1;
        Node.RenderBoundIndex = -1;
        Node.BackZone = Node.FrontZone = u8(Zone);
        Node.BackLeaf = Node.FrontLeaf = -1;
        Node.StreamIndex = Node.StreamVertexIndex = -1;
        return Index;
    }

    // Puts the rectangles on Node: the first as its own polygon, the others
    // on coplanar nodes chained from it.
    void AddPolygons(s32 NodeIndex, const std::vector<FRect>& Rects, const std::vector<u32>& SurfaceFlags)
    {
        // Both lists must have the same length. With no rectangles the node stays a bare splitting
        // plane with no vertices; three wall pieces give the node itself and two coplanar nodes
        // behind it in the chain.
        s32 Last = NodeIndex;
        for (size_t i = 0; i < Rects.size(); i++)
        {
            s32 Target = NodeIndex;
            if (i > 0)
            {
                // A copy, since NewNode grows the array this node lives in.
                const FModelNode Copy = Model.Nodes[NodeIndex];
                Target = NewNode(Copy.Plane, SurfaceFlags[i] & kPortalSurfaceFlags ? u8(1) : u8(0), 0,
                                 Copy.TouchedZones);
                FModelNode& Node = Model.Nodes[Target];
                // The coplanar node lies on the same plane, so it has the same zones on its two
                // sides; the zone 0 passed to NewNode is only a placeholder.
                Node.BackZone = Copy.BackZone;
                Node.FrontZone = Copy.FrontZone;
                Node.RenderBoundIndex = Copy.RenderBoundIndex;
                Model.Nodes[Last].CoplanarChild = Target;
                Last = Target;
            }
            AddPolygon(Target, Rects[i], SurfaceFlags[i]);
        }
    }

    // The hull of a solid region: the node entries that bound it and its box
    // (none when the region is empty).
    s32 AddHull(const std::vector<s32>& Entries, const FBox& Box)
    {
        // A box without thickness on some axis holds no solid, and the node then keeps -1 as its
        // hull index.
        for (s32 A = 0; A < 3; A++)
            if (Axis(Box.Min, A) >= Axis(Box.Max, A)) return -1;
        const s32 Index = Model.CollisionHulls.Num();
        for (s32 Entry : Entries)
            Model.CollisionHulls.AddItem(Entry);
        // The -1 ends the entries, and the box follows as six floats stored by their bits, not
        // converted to integers. A hull of three entries thus takes 3 + 1 + 6 = 10 items.
        Model.CollisionHulls.AddItem(-1);
        for (float F : {Box.Min.X, Box.Min.Y, Box.Min.Z, Box.Max.X, Box.Max.Y, Box.Max.Z})
            Model.CollisionHulls.AddItem(std::bit_cast<s32>(F));
        return Index;
    }

    // The box around the cells from First up to but not including End; the range must hold at
    // least one cell.
    s32 AddBound(size_t First, size_t End)
    {
        FBox Box = {Cells[First].Min, Cells[First].Max, 1};
        for (size_t c = First + 1; c < End; c++)
            for (s32 A = 0; A < 3; A++)
            {
                Axis(Box.Min, A) = std::min(Axis(Box.Min, A), Axis(Cells[c].Min, A));
                Axis(Box.Max, A) = std::max(Axis(Box.Max, A), Axis(Cells[c].Max, A));
            }
        return Model.Bounds.AddItem(Box);
    }

    // The shift is done in 64 bits because zone numbers can go past 31.
    u64 ZoneBits(size_t First, size_t End) const
    {
        u64 Bits = 0;
        for (size_t c = First; c < End; c++)
            Bits |= u64(1) << Cells[c].Zone;
        return Bits;
    }

    // The subtree of cells First.. inside Region (bounded along X by the
    // splitters above, Path their hull entries); returns its root.
    s32 BuildFrom(size_t First, const FBox& Region, std::vector<s32>& Path)
    {
        // Each call cuts off the leftmost cell and recurses into the rest, so the last cell needs
        // no splitter and the depth equals the number of cells left.
        if (First + 1 == Cells.size()) return Carve(First, Region, Path);
        const FCell& Cell = Cells[First];
        const FCell& Next = Cells[First + 1];
        // The splitter faces the room on it: the cell's own when it is a
        // room, else the next one (a doorway is always followed by its room).
        const bool bFacesCell = Cell.Room != -1;
        const float At = Cell.Max.X;
        const float Sign = bFacesCell ? -1.0f : 1.0f;
        // For cells meeting at X = 100 and 120, the first splitter is (-1, 0, 0, -100) with the
        // room in front on its left, the second (1, 0, 0, 120) with the next room in front on its
        // right.
        const FPlane Plane = {Sign, 0, 0, Sign * At};
        const s32 Node = NewNode(Plane, 0, Cell.Zone, ZoneBits(First, Cells.size()));
        Model.Nodes[Node].RenderBoundIndex = AddBound(First, Cells.size());
        Model.Nodes[Node].FrontZone = u8(bFacesCell ? Cell.Zone : Next.Zone);
        Model.Nodes[Node].BackZone = u8(bFacesCell ? Next.Zone : Cell.Zone);

        // The wall of the room it faces, and the doorway's portal when the
        // splitter closes a doorway.
        std::vector<FRect> Rects;
        std::vector<u32> Flags;
        const FCell& Room = bFacesCell ? Cell : Next;
        // Carve skips faces that lie on a splitter, so the wall there has to be added here or it
        // would have no polygon.
        if (Room.Min.X == At || Room.Max.X == At)
            for (const FRect& Piece : WallPieces(Room, At, Sign))
                Rects.push_back(Piece), Flags.push_back(0);
        // The portal fills the doorway's far end only, as the near end lies between two spaces of
        // the same zone.
        if (!bFacesCell && Next.Min.X == At)
        {
            Rects.push_back({0, At, Sign, Cell.Min.Y, Cell.Max.Y, Cell.Min.Z, Cell.Max.Z});
            Flags.push_back(kPortalSurfaceFlags);
        }
        // Wall pieces come first in the list, so a portal is the node's own polygon only when
        // there are none; otherwise AddPolygons sets this flag on the portal's coplanar node.
        if (!Rects.empty() && (Flags[0] & kPortalSurfaceFlags)) Model.Nodes[Node].Flags = 1;
        AddPolygons(Node, Rects, Flags);

        FBox Left = Region, Right = Region;
        Left.Max.X = At;
        Right.Min.X = At;
        // The left side is the front when the splitter faces -X.
        const s32 LeftEntry = bFacesCell ? Node | s32(MODEL_HULL_FLIPPED) : Node;
        // A plain entry says the region is behind the node, a flipped one that it is in front.
        // Carve follows the same convention.
        const s32 RightEntry = bFacesCell ? Node : Node | s32(MODEL_HULL_FLIPPED);
        Path.push_back(LeftEntry);
        const s32 LeftChild = Carve(First, Left, Path);
        // The slot is reused for the other side and then popped, so the caller gets Path back as
        // it was.
        Path.back() = RightEntry;
        const s32 RightChild = BuildFrom(First + 1, Right, Path);
        Path.pop_back();
        Model.Nodes[Node].FrontChild = bFacesCell ? LeftChild : RightChild;
        Model.Nodes[Node].BackChild = bFacesCell ? RightChild : LeftChild;
        return Node;
    }

    // A chain of solid-boundary nodes, one for each face of the cell not on
    // the region's bounds, each facing in, with the solid region behind it
    // and the next face in front; the cell's inside is the last empty leaf.
    s32 Carve(size_t Index, const FBox& Region, std::vector<s32>& Path)
    {
        const FCell& Cell = Cells[Index];
        struct FFace
        {
            s32 A;
            float Sign;
        };
        // A positive sign stands for the face at the cell's minimum, which looks up the axis into
        // the cell: the floor comes first, then the ceiling, the Y walls and the X walls.
        const FFace Faces[6] = {{2, 1}, {2, -1}, {1, 1}, {1, -1}, {0, 1}, {0, -1}};
        const s32 Bound = AddBound(Index, Index + 1);
        // Inside shrinks with every face passed, so the solid boxes never overlap. With a world of
        // Z -128..228 and a room of Z 0..100, the floor takes Z -128..0, the ceiling Z 100..228,
        // and the walls only what is left between 0 and 100.
        FBox Inside = Region;
        std::vector<s32> Entries = Path;
        s32 First = -1, Previous = -1;
        for (const FFace& Face : Faces)
        {
            const float At = Face.Sign > 0 ? Axis(Cell.Min, Face.A) : Axis(Cell.Max, Face.A);
            const float RegionAt = Face.Sign > 0 ? Axis(Region.Min, Face.A) : Axis(Region.Max, Face.A);
            // The splitter already bounds the cell here and BuildFrom has added its wall. Only X
            // can match, as the regions are never cut along Y or Z.
            if (Face.A == 0 && At == RegionAt) continue; // on a splitter
            const FPlane Plane = {Face.Sign * (Face.A == 0), Face.Sign * (Face.A == 1),
                                  Face.Sign * (Face.A == 2), Face.Sign * At};
            const s32 Node = NewNode(Plane, 0, Cell.Zone, u64(1) << Cell.Zone);
            Model.Nodes[Node].RenderBoundIndex = Bound;
            // The polygon: the whole face, or a room's wall less its openings.
            s32 UA, VA;
            OtherAxes(Face.A, UA, VA);
            std::vector<FRect> Rects;
            // A room's X wall may have an opening in it; a doorway's X ends are open and get no
            // polygon.
            if (Face.A == 0 && Cell.Room != -1)
                Rects = WallPieces(Cell, At, Face.Sign);
            else if (Cell.Room != -1 || Face.A != 0)
                Rects.push_back({Face.A, At, Face.Sign, Axis(Cell.Min, UA), Axis(Cell.Max, UA),
                                 Axis(Cell.Min, VA), Axis(Cell.Max, VA)});
            AddPolygons(Node, Rects, std::vector<u32>(Rects.size(), 0));

            // Behind: the solid region between the faces already passed and this one.
            FBox Behind = Inside;
            if (Face.Sign > 0)
                Axis(Behind.Max, Face.A) = std::min(Axis(Behind.Max, Face.A), At);
            else
                Axis(Behind.Min, Face.A) = std::max(Axis(Behind.Min, Face.A), At);
            // The hull lists this face as plain, since its solid is behind it. The entry is then
            // flipped because all later faces lie in front: the ceiling's hull reads path, floor
            // flipped, ceiling.
            Entries.push_back(Node);
            Model.Nodes[Node].CollisionHullIndex = AddHull(Entries, Behind);
            Entries.back() = Node | s32(MODEL_HULL_FLIPPED);
            if (Face.Sign > 0)
                Axis(Inside.Min, Face.A) = std::max(Axis(Inside.Min, Face.A), At);
            else
                Axis(Inside.Max, Face.A) = std::min(Axis(Inside.Max, Face.A), At);

            // Only the front is linked. The back child stays -1, and the hull describes the solid
            // there.
            if (Previous != -1) Model.Nodes[Previous].FrontChild = Node;
            if (First == -1) First = Node;
            Previous = Node;
        }
        // The cell's inside: an empty leaf of its zone.
        FModelLeaf Leaf{};
        Leaf.Zone = Cell.Zone;
        Leaf.FirstLight = -1;
        // Previous is a real node here, because the four Y and Z faces are never skipped.
        Model.Nodes[Previous].FrontLeaf = Model.Leaves.AddItem(Leaf);
        return First;
    }

    // Must run after the tree is built, as it copies each zone's mask into the leaves.
    void FillZones()
    {
        const s32 Count = s32(Layout.Rooms.size()) + 1;
        Model.ZoneCount = Count;
        // Shifting a 64-bit value by 64 is undefined, so a full table gets all its bits directly.
        // Three zones give 0x7.
        const u64 All = Count >= 64 ? ~u64(0) : (u64(1) << Count) - 1;
        for (s32 Zone = 0; Zone < Count; Zone++)
        {
            // Zone 0 is the whole level: it reaches and sees every zone.
            u64 Joined = Zone == 0 ? All : (u64(1) << Zone) | 1;
            for (const FRoomDoorway& Door : Layout.Doorways)
            {
                // Room indices become zones by adding 1, and a doorway counts from both its ends.
                // For two joined rooms, zone 1 starts with bits 0 and 1 and gains bit 2, which
                // makes 0x7.
                if (Door.From + 1 == Zone) Joined |= u64(1) << (Door.To + 1);
                if (Door.To + 1 == Zone) Joined |= u64(1) << (Door.From + 1);
            }
            Model.Zones[Zone].ConnectedZones = Model.Zones[Zone].VisibleZones = Joined;
        }
        for (s32 i = 0; i < Model.Leaves.Num(); i++)
            Model.Leaves[i].VisibleZones = Model.Zones[Model.Leaves[i].Zone].VisibleZones;
    }

    const FRoomLayout& Layout;
    UModel& Model;
    // In ascending X; BuildFrom and AddBound address them by ranges of indices.
    std::vector<FCell> Cells;
    // The box of all rooms grown by kShell on every side; it is also the region the tree starts
    // from.
    FBox World{};
};

// Returns false so that the parser can report and leave in one statement.
bool Fail(std::string& Error, s32 Line, const std::string& Reason)
{
    Error = "line " + std::to_string(Line) + ": " + Reason;
    return false;
}
} // namespace

// From must be the room before To. With floors at 0 and 16 and a height of 50 the box spans Z
// 16..66, so the lower room keeps a sill of 16 units under the opening.
FBox DoorwayBox(const FRoomLayout& Layout, const FRoomDoorway& Doorway)
{
    const FRoomBox& From = Layout.Rooms[size_t(Doorway.From)];
    const FRoomBox& To = Layout.Rooms[size_t(Doorway.To)];
    const float Floor = std::max(From.Min.Z, To.Min.Z);
    FBox Box;
    Box.Min = {From.Max.X, Doorway.MinY, Floor, 0};
    Box.Max = {To.Min.X, Doorway.MaxY, Floor + Doorway.Height, 0};
    Box.IsValid = 1;
    return Box;
}

// Names are looked up as each line is read, so a doorway must come after both its rooms. On
// failure Layout holds the items accepted so far.
bool ParseRoomLayout(const std::string& Text, FRoomLayout& Layout, std::string& Error)
{
    Layout = {};
    std::istringstream Lines(Text);
    std::string Line;
    s32 Number = 0;
    auto Finite = [](std::initializer_list<float> Values)
    {
        for (float F : Values)
            if (!std::isfinite(F) || std::fabs(F) > 1e6f) return false;
        return true;
    };
    auto FindRoom = [&](const std::string& Name)
    {
        for (size_t r = 0; r < Layout.Rooms.size(); r++)
            if (Layout.Rooms[r].Name == Name) return s32(r);
        return -1;
    };
    while (std::getline(Lines, Line))
    {
        // Blank and comment lines count too, so the number matches what an editor shows.
        Number++;
        if (const size_t Hash = Line.find('#'); Hash != std::string::npos) Line.resize(Hash);
        std::istringstream Words(Line);
        std::string Kind;
        if (!(Words >> Kind)) continue;
        std::string Extra;
        if (Kind == "room")
        {
            FRoomBox Room;
            // Reading one more word must fail: anything left after the last number makes the line
            // malformed.
            if (!(Words >> Room.Name >> Room.Min.X >> Room.Min.Y >> Room.Min.Z >> Room.Max.X >> Room.Max.Y >>
                  Room.Max.Z) ||
                (Words >> Extra))
                return Fail(Error, Number, "a room is: room <name> <min x y z> <max x y z>");
            Room.Min.W = Room.Max.W = 0;
            if (!Finite({Room.Min.X, Room.Min.Y, Room.Min.Z, Room.Max.X, Room.Max.Y, Room.Max.Z}))
                return Fail(Error, Number, "a coordinate is out of range");
            if (!(Room.Min.X < Room.Max.X && Room.Min.Y < Room.Max.Y && Room.Min.Z < Room.Max.Z))
                return Fail(Error, Number, "the room has no inside");
            if (FindRoom(Room.Name) != -1) return Fail(Error, Number, "the room is named twice");
            // Comparing with the last room is enough, as the earlier ones passed the same check.
            // Touching rooms, 0..100 and 100..200, are refused because no wall would separate
            // them.
            if (!Layout.Rooms.empty() && !(Layout.Rooms.back().Max.X < Room.Min.X))
                return Fail(Error, Number, "rooms follow each other along X with a wall between them");
            // Zone 0 belongs to no room, so there is one room fewer than there are zones.
            if (Layout.Rooms.size() >= size_t(MODEL_MAX_ZONES - 1))
                return Fail(Error, Number, "too many rooms");
            Layout.Rooms.push_back(Room);
        }
        else if (Kind == "door")
        {
            std::string From, To;
            FRoomDoorway Door{};
            if (!(Words >> From >> To >> Door.MinY >> Door.MaxY >> Door.Height) || (Words >> Extra))
                return Fail(Error, Number, "a doorway is: door <room> <room> <min y> <max y> <height>");
            Door.From = FindRoom(From);
            Door.To = FindRoom(To);
            if (Door.From == -1 || Door.To == -1)
                return Fail(Error, Number, "a doorway names an unknown room");
            if (Door.From > Door.To) std::swap(Door.From, Door.To);
            // Rooms are stored in order along X, so neighbours have consecutive indices.
            if (Door.To != Door.From + 1)
                return Fail(Error, Number, "a doorway joins neighbouring rooms only");
            if (!Finite({Door.MinY, Door.MaxY, Door.Height}))
                return Fail(Error, Number, "a number is out of range");
            // To is always From + 1 here, so comparing From finds a second doorway for the pair.
            // WallPieces can cut out only one opening.
            for (const FRoomDoorway& Other : Layout.Doorways)
                if (Other.From == Door.From)
                    return Fail(Error, Number, "the two rooms have a doorway already");
            const FRoomBox& A = Layout.Rooms[size_t(Door.From)];
            const FRoomBox& B = Layout.Rooms[size_t(Door.To)];
            const float Floor = std::max(A.Min.Z, B.Min.Z);
            // The sides must lie strictly inside both rooms' walls, while the top may touch the
            // lower ceiling: with two rooms of 0..100, a height of 100 fits and 101 does not, and
            // a minimum Y of 0 is refused.
            if (!(Door.MinY < Door.MaxY && Door.Height > 0.0f) || Door.MinY <= std::max(A.Min.Y, B.Min.Y) ||
                Door.MaxY >= std::min(A.Max.Y, B.Max.Y) || Floor + Door.Height > std::min(A.Max.Z, B.Max.Z))
                return Fail(Error, Number, "the doorway does not fit the walls of both rooms");
            Layout.Doorways.push_back(Door);
        }
        else
            return Fail(Error, Number, "unknown item '" + Kind + "'");
    }
    if (Layout.Rooms.empty()) return Fail(Error, Number, "no room");
    return true;
}

bool ReadRoomLayout(const std::string& Path, FRoomLayout& Layout, std::string& Error)
{
    // Binary mode leaves carriage returns in the text; they do no harm, since the parser's word
    // reading skips them as white space.
    std::ifstream In(Path, std::ios::binary);
    if (!In)
    {
        Error = Path + " cannot be read";
        return false;
    }
    const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    if (!ParseRoomLayout(Text, Layout, Error))
    {
        Error = Path + ": " + Error;
        return false;
    }
    return true;
}

// An empty layout leaves the model untouched, as MakeCells reads the first room unconditionally.
// The model must be empty, because the builder takes vertex stream 0 as its own.
void BuildRoomModel(const FRoomLayout& Layout, UModel& Model)
{
    if (Layout.Rooms.empty()) return;
    FBuilder(Layout, Model).Build();
}
