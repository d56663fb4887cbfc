// The disc's maps carry the two rooms of data/levels/two_rooms.txt: the box
// room and the network map load back with the level model the room-model
// builder makes from the description, its zone table names the maps' zone
// actors, and every start and piece stands in the open in its room's zone.
#include "tools/make_sample_disc/network_map.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/package_writer/tests/package_test_fixture.h"
#include "tools/room_model/room_model.h"

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{

class SampleDiscLevelTest : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        std::filesystem::remove_all(Root);
        ASSERT_TRUE(WriteSampleDisc(Root));
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
        // The network map's game info is the game package's.
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Korvath")), {}, "Korvath.u"));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(Root);
        PackageTest::TearDown();
    }
    // The map File loaded back under a name of its own (the written level is
    // still in memory under its own).
    ULevel* LoadMap(const std::string& File, const std::string& As)
    {
        std::ifstream In(SampleDiscMapsFolder(Root) + "/" + File, std::ios::binary);
        Files.Files[As + ".u"] = std::vector<u8>(std::istreambuf_iterator<char>(In), {});
        return static_cast<ULevel*>(UObject::LoadObject(
            ULevel::StaticClass(), nullptr, (As + ".MyLevel").c_str(), nullptr, LOAD_ReportMissing));
    }
    const std::string Root =
        (std::filesystem::temp_directory_path() / ("sample_disc_level_root_" + std::to_string(getpid())))
            .string();
};

TEST_F(SampleDiscLevelTest, TheMapsCarryTheTwoRoomsWithTheirActorsInTheOpen)
{
    FRoomLayout Layout;
    ASSERT_TRUE(ReadSampleDiscLayout(Layout));
    UModel& Expected = *static_cast<UModel*>(UObject::CreateObject(
        UModel::StaticClass(), UObject::FindOrCreatePackage(nullptr, N("ExpectedRooms")), N("Model"), 0,
        nullptr, GErrorDevice, 0));
    BuildRoomModel(Layout, Expected);
    ASSERT_GT(Expected.Nodes.Num(), 0);
    const struct
    {
        std::string File;
        s32 Starts;
    } Maps[] = {{std::string(kSampleDiscMap) + ".vnt", 1}, {std::string(kSampleDiscNetworkMap) + ".vnt", 2}};
    s32 Index = 0;
    for (const auto& Map : Maps)
    {
        ULevel* Level = LoadMap(Map.File, "LoadedLevelMap" + std::to_string(Index++));
        ASSERT_NE(Level, nullptr) << Map.File;
        UModel* Model = Level->Model;
        ASSERT_NE(Model, nullptr) << Map.File;
        EXPECT_EQ(Model->Nodes.Num(), Expected.Nodes.Num()) << Map.File;
        EXPECT_EQ(Model->Surfaces.Num(), Expected.Surfaces.Num()) << Map.File;
        EXPECT_EQ(Model->CollisionHulls.Num(), Expected.CollisionHulls.Num()) << Map.File;
        EXPECT_EQ(Model->Leaves.Num(), Expected.Leaves.Num()) << Map.File;
        ASSERT_EQ(Model->VertexStreams.Num(), 1) << Map.File;
        EXPECT_EQ(Model->VertexStreams[0].Vertices.Num(), Expected.VertexStreams[0].Vertices.Num());
        EXPECT_EQ(Model->OutsideEmpty, 0);
        ASSERT_EQ(Model->ZoneCount, 3);
        EXPECT_EQ(Model->Zones[0].ZoneActor, nullptr);
        EXPECT_EQ(Model->Zones[1].ZoneActor, Level->Actors[1]) << Map.File;
        EXPECT_EQ(Model->Zones[2].ZoneActor, Level->Actors[2]) << Map.File;
        // Each surface's polygon set came from the vertex stream at load.
        for (const FModelSurface& Surface : Model->Surfaces)
        {
            ASSERT_NE(Surface.PolygonSets, nullptr);
            ASSERT_EQ(Surface.PolygonSets->Count, 1);
            EXPECT_EQ(Surface.PolygonSets->Polygons[0].PointCount, 4);
        }

        s32 Starts = 0;
        for (AActor* Actor : Level->Actors)
        {
            if (Actor->IsA(ALevelInfo::StaticClass())) continue;
            if (Actor->IsA(APlayerStart::StaticClass())) Starts++;
            const FVector At = Actor->Location + FVector{0, 0, 1, 0}; // zone actors stand on the floor
            FTraceHit Hit;
            EXPECT_EQ(Model->CheckPoint(Hit, nullptr, At, {0, 0, 0, 0}), 1) << Actor->GetName();
            const u8 Zone = Model->LocatePoint(nullptr, At).Zone;
            EXPECT_EQ(Zone, At.X < 0 ? 1 : 2) << Actor->GetName();
            // Standing room for a player over each start.
            if (Actor->IsA(APlayerStart::StaticClass()))
            {
                EXPECT_EQ(Model->CheckPoint(Hit, nullptr, Actor->Location, {20, 20, 40, 0}), 1)
                    << Actor->GetName();
            }
        }
        EXPECT_EQ(Starts, Map.Starts) << Map.File;

        // From the first start a trace down meets the floor.
        const FVector Start = Level->Actors[3]->Location;
        FTraceHit Hit;
        ASSERT_EQ(Model->CheckLine(Hit, nullptr, Start - FVector{0, 0, 1000, 0}, Start, {0, 0, 0, 0}, 0, 0),
                  0);
        EXPECT_NEAR(Hit.Location.Z, Layout.Rooms[0].Min.Z, 0.01f);
        EXPECT_NEAR(Hit.Normal.Z, 1.0f, 1e-5f);
    }
    EXPECT_TRUE(Errors.Messages.empty());
}

} // namespace
