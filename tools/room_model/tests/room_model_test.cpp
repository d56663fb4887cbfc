// The room-model builder: its description's rules, and the disc's two rooms
// as the engine sees them after a save and load of the model: which space is
// empty and in which zone, traces from the middle of the first room to each
// wall, a pawn's fall onto the floor, a move into a wall and one through the
// doorway.
#include "tools/room_model/room_model.h"

#include "engine/render/tests/support/model_fixture.h"
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/world/collision/trace_hit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const std::string kDiscLevel = std::string(HALVORN_DATA_DIR) + "/levels/two_rooms.txt";

TEST(RoomLayout, MalformedOrImpossibleDescriptionsAreRefusedWithTheirLine)
{
    const std::string Rooms = "room A 0 0 0 100 100 100\nroom B 120 0 0 200 100 100\n";
    struct FCase
    {
        std::string Text;
        const char* Reason;
    };
    const FCase Cases[] = {
        {"", "no room"},
        {"# nothing\n", "no room"},
        {"room A 0 0 0 100 100\n", "a room is"},
        {"room A 0 0 0 100 100 100 7\n", "a room is"},
        {"room A 0 0 0 nan 100 100\n", "a room is"},
        {"room A 0 0 0 1e30 100 100\n", "out of range"},
        {"room A 0 0 0 0 100 100\n", "no inside"},
        {"room A 0 0 0 100 100 100\nroom A 200 0 0 300 100 100\n", "named twice"},
        {"room A 0 0 0 100 100 100\nroom B 100 0 0 200 100 100\n", "wall between"},
        {"room A 0 0 0 100 100 100\nroom B -200 0 0 -100 100 100\n", "wall between"},
        {Rooms + "door A C 10 20 50\n", "unknown room"},
        {Rooms + "room C 300 0 0 400 100 100\ndoor A C 10 20 50\n", "neighbouring"},
        {Rooms + "door A B 0 20 50\n", "does not fit"},
        {Rooms + "door A B 10 100 50\n", "does not fit"},
        {Rooms + "door A B 10 20 101\n", "does not fit"},
        {Rooms + "door A B 20 10 50\n", "does not fit"},
        {Rooms + "door A B 10 20 50\ndoor B A 30 40 50\n", "doorway already"},
        {Rooms + "window A B\n", "unknown item"},
    };
    for (const FCase& C : Cases)
    {
        FRoomLayout Layout;
        std::string Error;
        EXPECT_FALSE(ParseRoomLayout(C.Text, Layout, Error)) << C.Text;
        EXPECT_NE(Error.find(C.Reason), std::string::npos) << C.Text << " -> " << Error;
        EXPECT_EQ(Error.rfind("line ", 0), 0u) << Error;
    }
    FRoomLayout Layout;
    std::string Error;
    ASSERT_TRUE(ParseRoomLayout(Rooms + "door B A 10 20 50 # reversed\n", Layout, Error)) << Error;
    ASSERT_EQ(Layout.Doorways.size(), 1u);
    EXPECT_EQ(Layout.Doorways[0].From, 0);
    EXPECT_EQ(Layout.Doorways[0].To, 1);
    const FBox Door = DoorwayBox(Layout, Layout.Doorways[0]);
    EXPECT_EQ(Door.Min, (FVector{100, 10, 0, 0}));
    EXPECT_EQ(Door.Max, (FVector{120, 20, 50, 0}));
}

// The disc's rooms in a level with a walking pawn of radius 20 and half
// height 40 (gravity −1000).
class RoomModel : public PawnFixture
{
protected:
    const char* Prefix() const override { return "RMd"; }
    void SetUp() override
    {
        PawnFixture::SetUp();
        std::string Error;
        ASSERT_TRUE(ReadRoomLayout(kDiscLevel, Layout, Error)) << Error;
        ASSERT_EQ(Layout.Rooms.size(), 2u);
        ASSERT_EQ(Layout.Doorways.size(), 1u);
        A = Layout.Rooms[0];
        B = Layout.Rooms[1];
        Door = DoorwayBox(Layout, Layout.Doorways[0]);
        // Built, saved and loaded back as the map stores it.
        UModel* Built = new (Package(), Named("Built")) UModel;
        BuildRoomModel(Layout, *Built);
        TArray<u8> Bytes = SaveModel(*Built, 35);
        Model = new (Package(), Named("Loaded")) UModel;
        ASSERT_TRUE(LoadModel(Bytes, *Model, 35));
        Model->FinishLoad();
        Level->Model = Model;
        // The level's hits are the level info's: it blocks actors and players.
        Info->CollisionFlags |= CF_BlockActors | CF_BlockPlayers;
    }
    // Where a zero-extent trace from Start towards End stops (End when clear).
    FVector TraceTo(const FVector& Start, const FVector& End, const FVector& Extent = {0, 0, 0, 0})
    {
        FTraceHit Hit;
        if (Level->TraceLine(Hit, nullptr, End, Start, TRACE_Level, Extent)) return End;
        EXPECT_EQ(Hit.Actor, Info);
        return Hit.Location;
    }
    FVector MiddleOfA() const { return (A.Min + A.Max) * 0.5f; }

    FRoomLayout Layout;
    FRoomBox A, B;
    FBox Door;
    UModel* Model = nullptr;
};

TEST_F(RoomModel, TheRoomsAndTheDoorwayAreEmptyInTheirZonesAndTheRestIsSolid)
{
    struct FCase
    {
        FVector Point;
        bool bEmpty;
        u8 Zone;
    };
    const FVector Mid = MiddleOfA();
    const FVector MidB = (B.Min + B.Max) * 0.5f;
    const FVector MidDoor = (Door.Min + Door.Max) * 0.5f;
    const FCase Cases[] = {
        {Mid, true, 1},
        {MidB, true, 2},
        {MidDoor, true, 1},
        {V(A.Min.X + 1, A.Min.Y + 1, A.Min.Z + 1), true, 1}, // the room's corners
        {V(B.Max.X - 1, B.Max.Y - 1, B.Max.Z - 1), true, 2},
        {V(Mid.X, Mid.Y, A.Min.Z - 1), false, 1},            // under the floor
        {V(Mid.X, Mid.Y, A.Max.Z + 1), false, 1},            // over the ceiling
        {V(A.Min.X - 1, Mid.Y, Mid.Z), false, 1},            // behind the far wall
        {V(MidDoor.X, Door.Max.Y + 1, MidDoor.Z), false, 1}, // in the wall beside the doorway
        {V(MidDoor.X, MidDoor.Y, Door.Max.Z + 1), false, 1}, // in the wall over it
        {V(B.Max.X + 1, MidB.Y, MidB.Z), false, 2},          // past the second room
        {V(MidB.X, B.Max.Y + 1, MidB.Z), false, 2},
    };
    for (const FCase& C : Cases)
    {
        FTraceHit Hit;
        EXPECT_EQ(Model->CheckPoint(Hit, nullptr, C.Point, V(0, 0, 0)), C.bEmpty ? 1 : 0)
            << C.Point.X << " " << C.Point.Y << " " << C.Point.Z;
        if (C.bEmpty)
        {
            const FPointZone Zone = Model->LocatePoint(nullptr, C.Point);
            EXPECT_EQ(Zone.Zone, C.Zone) << C.Point.X << " " << C.Point.Y << " " << C.Point.Z;
            EXPECT_NE(Zone.Leaf, -1);
        }
    }
    EXPECT_EQ(Model->ZoneCount, 3);
    EXPECT_EQ(Model->Zones[1].ConnectedZones, 0x7u);
    EXPECT_EQ(Model->Zones[2].VisibleZones, 0x7u);
    // A pawn-sized cylinder fits in the room and in the doorway, not in a wall.
    FTraceHit Hit;
    EXPECT_EQ(Model->CheckPoint(Hit, nullptr, V(Mid.X, Mid.Y, A.Min.Z + 41), V(20, 20, 40)), 1);
    EXPECT_EQ(Model->CheckPoint(Hit, nullptr, V(MidDoor.X, MidDoor.Y, Door.Min.Z + 41), V(20, 20, 40)), 1);
    EXPECT_EQ(Model->CheckPoint(Hit, nullptr, V(Mid.X, A.Max.Y - 10, A.Min.Z + 41), V(20, 20, 40)), 0);
    EXPECT_EQ(Model->CheckPoint(Hit, nullptr, V(Mid.X, Mid.Y, A.Min.Z + 30), V(20, 20, 40)), 0);
}

TEST_F(RoomModel, TracesFromTheMiddleOfTheFirstRoomHitEachWallWhereItStands)
{
    // Above the doorway's top, so that the trace towards +X meets the wall.
    const FVector Mid = V(MiddleOfA().X, MiddleOfA().Y, Door.Max.Z + 32);
    struct FCase
    {
        FVector Direction;
        float Distance;
    };
    const FCase Cases[] = {
        {V(-1, 0, 0), Mid.X - A.Min.X}, {V(1, 0, 0), A.Max.X - Mid.X},  {V(0, -1, 0), Mid.Y - A.Min.Y},
        {V(0, 1, 0), A.Max.Y - Mid.Y},  {V(0, 0, -1), Mid.Z - A.Min.Z}, {V(0, 0, 1), A.Max.Z - Mid.Z},
    };
    for (const FCase& C : Cases)
    {
        const FVector Stop = TraceTo(Mid, Mid + C.Direction * 4000.0f);
        EXPECT_NEAR((Stop - Mid).Size(), C.Distance, 0.5f)
            << C.Direction.X << " " << C.Direction.Y << " " << C.Direction.Z;
        // A cylinder of radius and half height 20 stops 20 short.
        const float Reach = 20.0f;
        const FVector Swept = TraceTo(Mid, Mid + C.Direction * 4000.0f, V(20, 20, 20));
        EXPECT_NEAR((Swept - Mid).Size(), C.Distance - Reach, 0.5f)
            << C.Direction.X << " " << C.Direction.Y << " " << C.Direction.Z;
    }
    // At the doorway's height the trace towards +X passes into the second
    // room and meets its far wall.
    const FVector Low = V(Mid.X, (Door.Min.Y + Door.Max.Y) * 0.5f, Door.Min.Z + 64);
    EXPECT_NEAR(TraceTo(Low, Low + V(4000, 0, 0)).X, B.Max.X, 0.5f);
}

TEST_F(RoomModel, APawnFallsOntoTheFloorAndStandsOnIt)
{
    // Walking keeps a pawn floating between 1.9 and 2.4 units over its floor
    // (it aims at 2.15): its height above the floor is its collision height
    // and that gap.
    const FVector Mid = MiddleOfA();
    Pawn->PhysicsMode = PHYS_Falling;
    Pawn->Location = V(Mid.X, Mid.Y, A.Min.Z + 200);
    Pawn->Velocity = V(0, 0, 0);
    for (s32 Frame = 0; Frame < 60 && Pawn->PhysicsMode == PHYS_Falling; Frame++)
        Pawn->PerformPhysics(0.05f);
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
    EXPECT_NEAR(Pawn->Location.Z - A.Min.Z, Pawn->CollisionHeight + 2.15f, 0.5f);
    // It stays there.
    for (s32 Frame = 0; Frame < 10; Frame++)
        Pawn->PerformPhysics(0.05f);
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
    EXPECT_NEAR(Pawn->Location.Z - A.Min.Z, Pawn->CollisionHeight + 2.15f, 0.5f);
    EXPECT_NEAR(Pawn->Location.X, Mid.X, 0.01f);
}

TEST_F(RoomModel, AMoveIntoAWallStopsAtItAndTheDoorwayLetsThePawnThrough)
{
    // A blocked move stops its skin (1.8 units) short of the wall.
    const float Standing = A.Min.Z + 42.0f, Skin = 1.8f;
    const float DoorY = (Door.Min.Y + Door.Max.Y) * 0.5f;
    struct FCase
    {
        FVector Start;
        FVector Delta;
        FVector Expected; // where the pawn ends up
        bool bBlocked;
    };
    const FCase Cases[] = {
        // Into the far wall, the side wall, and the wall beside the doorway.
        {V(A.Min.X + 100, 0, Standing), V(-300, 0, 0), V(A.Min.X + 20 + Skin, 0, Standing), true},
        {V(-500, A.Max.Y - 100, Standing), V(0, 300, 0), V(-500, A.Max.Y - 20 - Skin, Standing), true},
        {V(A.Max.X - 100, Door.Max.Y + 100, Standing), V(300, 0, 0),
         V(A.Max.X - 20 - Skin, Door.Max.Y + 100, Standing), true},
        // Through the doorway into the second room, and back.
        {V(A.Max.X - 100, DoorY, Standing), V(300, 0, 0), V(A.Max.X + 200, DoorY, Standing), false},
        {V(B.Min.X + 100, DoorY, Standing), V(-300, 0, 0), V(B.Min.X - 200, DoorY, Standing), false},
    };
    for (const FCase& C : Cases)
    {
        Pawn->Location = C.Start;
        FTraceHit Hit;
        Level->MoveActor(Pawn, C.Delta, Pawn->Rotation, Hit);
        EXPECT_EQ(Hit.Time < 1.0f, C.bBlocked) << C.Start.X << " " << C.Start.Y;
        EXPECT_NEAR(Pawn->Location.X, C.Expected.X, 0.5f) << C.Start.X << " " << C.Start.Y;
        EXPECT_NEAR(Pawn->Location.Y, C.Expected.Y, 0.5f) << C.Start.X << " " << C.Start.Y;
        EXPECT_NEAR(Pawn->Location.Z, C.Expected.Z, 0.01f) << C.Start.X << " " << C.Start.Y;
    }
    // Where the move ended the zone is the room's.
    EXPECT_EQ(Model->LocatePoint(nullptr, Pawn->Location).Zone, 1);
}

} // namespace
