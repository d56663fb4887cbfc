// The level object: its archive form across versions, destruction, the
// detail switch, the collision switch, direct placement with attached
// actors, the player login, the clock fields and the zones' terrain lists.
#include "engine/actor/tests/support/record_archives.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/package_helpers.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/object_fixture.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// A game that answers "Login" with its Answer controller and an error text,
// writing the parameter block the level passes.
class ALoginGame : public TNeutralActorSlots<AGameInfo>
{
    DECLARE_CLASS(ALoginGame, AGameInfo, 0, Core)
public:
    ALoginGame() {}
    // Function is ignored and each block is read as FLoginParms, so an event with other parameters
    // must not be sent to this game.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        (void)Function;
        if (!Parms) return;
        auto* Login = static_cast<FLoginParms*>(Parms);
        // Copied into the game's own string, so a test can still read it after the level's
        // parameter block is gone.
        Seen = *Login->Options;
        SeenIndex = Login->PlayerIndex;
        // The error is written even when Answer is set. A login is therefore judged by Result, and
        // a null Answer, the default, means a refusal.
        Login->Error = FString("Full");
        Login->Result = Answer;
    }
    APlayerController* Answer = nullptr;
    std::string Seen;
    s32 SeenIndex = -1;
};

class ATestTerrain : public TNeutralActorSlots<ATerrainInfo>
{
    DECLARE_CLASS(ATestTerrain, ATerrainInfo, 0, Core)
public:
    ATestTerrain() {}
};

class LevelObject : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        // The scene builds its objects inside the system that the base fixture starts, so it is
        // made after that and dropped before it. Level and Info are borrowed from the scene's
        // builder and are not valid after the reset.
        ObjectSystemTest::SetUp();
        Scene = std::make_unique<FCollisionTestScene>(Package(), "LO");
        Level = Scene->Builder.Level;
        Info = Scene->Builder.Info;
    }
    void TearDown() override
    {
        Scene.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("LevelObjectTests", 1));
    }
    ULevel* FreshLevel(const char* Name) { return new (Package(), FName::FromText(Name, 1)) ULevel; }
    // Saves Level with the given versions; the table is shared with the loader.
    TArray<u8> Save(ULevel* From, FRecordObjectTable& Table, s32 Version, s32 Secondary)
    {
        TArray<u8> Bytes;
        FRecordWriter Writer(Bytes, Secondary);
        Writer.Version = Version;
        Writer.Saving = 1;
        // References are stored through this table. Listing the actors and the model first and
        // giving the loader the same table makes each reference come back as the very same object,
        // so the tests can compare pointers.
        for (AActor* Actor : From->Actors)
            Writer.Table.Objects.push_back(Actor);
        Writer.Table.Objects.push_back(reinterpret_cast<UObject*>(From->Model));
        From->Serialize(Writer);
        Table = Writer.Table;
        return Bytes;
    }
    bool Load(ULevel* Into, TArray<u8>& Bytes, const FRecordObjectTable& Table, s32 Version, s32 Secondary)
    {
        FRecordReader Reader(Bytes, Secondary);
        Reader.Version = Version;
        Reader.Loading = 1;
        Reader.Table = Table;
        Into->Serialize(Reader);
        // Checking the position as well as the error flag catches a loader that reads too few
        // bytes for the given version.
        return !Reader.Error && Reader.Tell() == Bytes.Num();
    }
    void FillLevel()
    {
        Scene->Add({0, 0, 0, 0});
        Level->Actors.AddItem(nullptr);
        Level->Model = new (Package(), FName::FromText("LevelModel", 1)) UModel;
        // An actor that is also in the list, so the loaded copy can be compared by pointer. The
        // null added just before tests that empty entries keep their place.
        Level->PendingDestroy = Level->Actors[1];
        Level->ReservedObjects[15] = Info;
        Level->LevelText = FString("Text");
        Level->LevelTime = 12.5f;
        Level->URL.Map = FString("Map01");
        Level->URL.Options.AddItem(FString("Name=A"));
        Level->URL.Port = 7;
        // Neither factor is 1, the value that the version test gives its copy beforehand, so a
        // loaded factor can be told from one left alone.
        Level->HueScale = 0.5f;
        Level->BlueScale = 2.0f;
    }

    std::unique_ptr<FCollisionTestScene> Scene;
    UTestLevel* Level = nullptr;
    ALevelInfo* Info = nullptr;
};

TEST_F(LevelObject, ARoundTripKeepsEverythingButTheTime)
{
    FillLevel();
    FRecordObjectTable Table;
    TArray<u8> Bytes = Save(Level, Table, 104, 35);
    ULevel* Copy = FreshLevel("Copy");
    // The source holds 12.5 and the copy 3. Still reading 3 after the load shows that the stored
    // time was read past without being kept.
    Copy->LevelTime = 3.0f;
    ASSERT_TRUE(Load(Copy, Bytes, Table, 104, 35));
    ASSERT_EQ(Copy->Actors.Num(), Level->Actors.Num());
    // The loaded list has no spare room: its capacity is exactly the number of actors.
    EXPECT_EQ(Copy->Actors.Max(), Level->Actors.Num());
    for (s32 i = 0; i < Level->Actors.Num(); i++)
        EXPECT_EQ(Copy->Actors[i], Level->Actors[i]) << i;
    EXPECT_EQ(Copy->Model, Level->Model);
    EXPECT_EQ(Copy->PendingDestroy, Level->PendingDestroy);
    EXPECT_EQ(Copy->ReservedObjects[15], Info);
    EXPECT_EQ(Copy->ReservedObjects[0], nullptr);
    EXPECT_STREQ(*Copy->LevelText, "Text");
    EXPECT_STREQ(*Copy->URL.Map, "Map01");
    ASSERT_EQ(Copy->URL.Options.Num(), 1);
    EXPECT_EQ(Copy->URL.Port, 7);
    EXPECT_EQ(Copy->HueScale, 0.5f);
    EXPECT_EQ(Copy->BlueScale, 2.0f);
    EXPECT_EQ(Copy->LevelTime, 3.0f); // the stored time is dropped
}

TEST_F(LevelObject, OldVersionsSkipObsoleteBytesAndKeepTheFactors)
{
    FillLevel();
    FRecordObjectTable Table;
    // Secondary version 17: no factors; they stay as constructed.
    TArray<u8> NoFactors = Save(Level, Table, 104, 17);
    ULevel* Copy = FreshLevel("Old17");
    // The source has a HueScale of 0.5, so a copy that still holds 1 was not written to.
    Copy->HueScale = Copy->RedScale = 1.0f;
    ASSERT_TRUE(Load(Copy, NoFactors, Table, 104, 17));
    EXPECT_EQ(Copy->HueScale, 1.0f);
    EXPECT_EQ(Copy->RedScale, 1.0f);

    // Version 103: 34 obsolete bytes sit between the text and the factors.
    TArray<u8> Full = Save(Level, Table, 103, 35);
    TArray<u8> Old;
    for (s32 i = 0; i < NoFactors.Num(); i++)
        Old.AddItem(Full[i]);
    // The filler is not zero, so a loader that failed to skip exactly 34 bytes would get wrong
    // factors or end at the wrong position.
    for (s32 i = 0; i < 34; i++)
        Old.AddItem(u8(0xEE));
    for (s32 i = NoFactors.Num(); i < Full.Num(); i++)
        Old.AddItem(Full[i]);
    ULevel* Older = FreshLevel("Old103");
    ASSERT_TRUE(Load(Older, Old, Table, 103, 35));
    EXPECT_EQ(Older->HueScale, 0.5f);
    EXPECT_EQ(Older->BlueScale, 2.0f);
}

TEST_F(LevelObject, AnActorCountBeyondTheBytesIsRefused)
{
    FRecordObjectTable Table;
    TArray<u8> Bytes = Save(Level, Table, 104, 35);
    // The count and capacity words follow the object part's bytes.
    TArray<u8> Empty;
    // Writes only the base object's part, just to learn its length; the level's actor count starts
    // at that offset in Bytes.
    FRecordWriter Probe(Empty);
    Probe.Saving = 1;
    Level->UObject::Serialize(Probe);
    const s32 At = Empty.Num();
    // The lowest byte comes first, so these four make 0x40000000, which is 1,073,741,824.
    Bytes[At] = 0;
    Bytes[At + 1] = 0;
    Bytes[At + 2] = 0;
    Bytes[At + 3] = 0x40; // about a billion actors
    ULevel* Copy = FreshLevel("Huge");
    FRecordReader Reader(Bytes);
    Reader.Loading = 1;
    Reader.Table = Table;
    Copy->Serialize(Reader);
    EXPECT_TRUE(Reader.Error);
    // The list stays empty, so the count is refused before any room is made for that many actors.
    EXPECT_EQ(Copy->Actors.Num(), 0);
}

TEST_F(LevelObject, CollisionSwitchCreatesOneStructureAndDropsIt)
{
    ACollisionActor* A = Scene->Make({0, 0, 0, 0});
    // Starting from null makes the switch create its own structure. The scene's structure is put
    // back on the last line, so the level ends the test as the scene set it up.
    Level->CollisionStructure = nullptr; // the scene keeps its own
    Level->SetActorCollision(1, 0);
    FCollisionStructure* First = Level->CollisionStructure;
    ASSERT_NE(First, nullptr);
    // Switching on twice must keep the same structure; a second one would leave the actors' nodes
    // pointing into the first.
    Level->SetActorCollision(1, 0);
    EXPECT_EQ(Level->CollisionStructure, First);
    EXPECT_GT(A->CollisionNodes.Num(), 0);
    EXPECT_EQ(A->CollisionNodes.Max(), A->CollisionNodes.Num());
    Level->SetActorCollision(0, 1); // kept listed: the structure goes as a whole
    // With the second argument set, the actors are not taken out one by one, but their node lists
    // must still end up empty, since the nodes go away with the structure.
    EXPECT_EQ(Level->CollisionStructure, nullptr);
    EXPECT_EQ(A->CollisionNodes.Num(), 0);
    Level->SetActorCollision(0, 0); // off twice: nothing
    Level->SetActorCollision(1, 0);
    Level->SetActorCollision(0, 0);
    EXPECT_EQ(A->CollisionNodes.Num(), 0);
    Level->CollisionStructure = Scene->Structure;
}

TEST_F(LevelObject, PlacingCarriesAttachedActorsAlong)
{
    ACollisionActor* Parent = Scene->Make({0, 0, 0, 0});
    ACollisionActor* Child = Scene->Make({10, 0, 0, 0});
    ACollisionActor* Grandchild = Scene->Make({10, 5, 0, 0});
    Parent->Attached.AddItem(Child);
    Child->Attached.AddItem(Grandchild);
    // The offsets are relative to the direct parent, not to the world. With the parent at (100,
    // 200) the child lands at (110, 200), and the grandchild, 5 further along Y from the child, at
    // (110, 205).
    Child->RelativeLocation = {10, 0, 0, 0};
    Grandchild->RelativeLocation = {0, 5, 0, 0};
    // Each of the three gets a proxy that is not null, so the check after the move shows that the
    // rebuild reached the whole chain and not just the parent.
    for (AActor* Moved :
         {static_cast<AActor*>(Parent), static_cast<AActor*>(Child), static_cast<AActor*>(Grandchild)})
        Moved->RenderProxy = ::operator new(8);
    EXPECT_EQ(Level->PlaceActorNoCollision(Parent, {100, 200, 0, 0}, {0, 0, 0}), 1);
    EXPECT_NE(Parent->MotionFlags & MF_PlacedDirectly, 0u);
    EXPECT_FLOAT_EQ(Child->Location.X, 110.0f);
    EXPECT_FLOAT_EQ(Child->Location.Y, 200.0f);
    EXPECT_FLOAT_EQ(Grandchild->Location.X, 110.0f);
    EXPECT_FLOAT_EQ(Grandchild->Location.Y, 205.0f);
    EXPECT_NE(Grandchild->MotionFlags & MF_PlacedDirectly, 0u);
    for (AActor* Moved :
         {static_cast<AActor*>(Parent), static_cast<AActor*>(Child), static_cast<AActor*>(Grandchild)})
        EXPECT_EQ(Moved->RenderProxy, nullptr); // each rebuilt its render leaves, which drops the proxy

    // A quarter turn of the parent turns the offsets and the children with it.
    Level->PlaceActorNoCollision(Parent, {0, 0, 0, 0}, {0, 16384, 0});
    EXPECT_NEAR(Child->Location.X, 0.0f, 1e-3f);
    EXPECT_NEAR(Child->Location.Y, 10.0f, 1e-3f);
    EXPECT_NEAR(Grandchild->Location.X, -5.0f, 1e-3f);
    EXPECT_NEAR(Grandchild->Location.Y, 10.0f, 1e-3f);
    // The tolerance of 2 units, about 0.01 degrees, leaves room for rounding when the child's
    // rotation is worked out from the parent's.
    EXPECT_NEAR(float(Child->Rotation.Yaw), 16384.0f, 2.0f);
}

TEST_F(LevelObject, LoginBuildsTheOptionsAndMarksTheController)
{
    FURLRecord URL;
    FString Options;
    EXPECT_TRUE(BuildLoginOptions(URL, Options));
    EXPECT_STREQ(*Options, "");
    URL.Options.AddItem(FString("Name=A"));
    URL.Options.AddItem(FString("Team=1"));
    EXPECT_TRUE(BuildLoginOptions(URL, Options));
    // Each option gets its own leading question mark, the first one too, and an empty list gives
    // an empty string.
    EXPECT_STREQ(*Options, "?Name=A?Team=1");

    ALoginGame* Game = new (Package(), FName::FromText("LoginGame", 1)) ALoginGame;
    Info->Game = Game;
    FString Error("stale");
    // Answer is still null, so the game refuses. The viewport can be null here because no
    // controller comes back to be bound to it, and the old error text is replaced.
    EXPECT_EQ(Level->LoginViewportPlayer(nullptr, 1, 0, URL, Error), nullptr);
    EXPECT_STREQ(*Error, "Full");
    EXPECT_EQ(Game->Seen, "?Name=A?Team=1");
    EXPECT_EQ(Game->SeenIndex, 1);

    auto* Controller = new (Package(), FName::FromText("LoginPC", 1)) ATestPlayerController;
    Game->Answer = Controller;
    auto* Viewport = new (Package(), FName::FromText("LoginViewport", 1)) UTestViewport;
    EXPECT_EQ(Level->LoginViewportPlayer(Viewport, 0, 0, URL, Error), Controller);
    EXPECT_EQ(Controller->RenderOptions, 0x010CC80Cu);
    EXPECT_EQ(Controller->ViewRenderMode, 5);
    // The link is made in both directions: the controller knows its viewport and the viewport its
    // controller.
    EXPECT_EQ(Controller->Player, Viewport) << "the controller is bound to the viewport";
    EXPECT_EQ(Viewport->Actor, Controller);

    // Options past 1023 characters are refused, not cut.
    URL.Options.AddItem(FString(std::string(1100, 'x').c_str()));
    EXPECT_FALSE(BuildLoginOptions(URL, Options));
    Game->Seen.clear();
    EXPECT_EQ(Level->LoginViewportPlayer(nullptr, 0, 0, URL, Error), nullptr);
    // The login gives up before the game is asked, so the cleared string stays empty.
    EXPECT_TRUE(Game->Seen.empty());

    // After a map load every viewport of the client logs in, in order.
    URL.Options.Empty();
    // GClient is global, so its old value is read before the test client exists and put back
    // afterwards for the tests that follow.
    UClient* SavedClient = GClient;
    auto* Client = new (Package(), FName::FromText("LoginClient", 1)) UTestClient;
    auto* Second = new (Package(), FName::FromText("LoginViewport2", 1)) UTestViewport;
    Client->Viewports.AddItem(Viewport);
    Client->Viewports.AddItem(Second);
    // Neither call's index is −1, so reading 0 afterwards shows that the game was really asked.
    Game->SeenIndex = -1;
    SpawnViewportPlayers(Client, Level, URL);
    GClient = SavedClient;
    EXPECT_EQ(Game->SeenIndex, 0);
    // The game gives the same controller to both viewports, so the second login takes it over from
    // the first.
    EXPECT_EQ(Controller->Player, Second) << "the last viewport keeps the controller";
    EXPECT_EQ(Second->Actor, Controller);
    // The level info outlives this test's use of the game, so the link is cut before the teardown.
    Info->Game = nullptr;
}

TEST_F(LevelObject, DetailChangeSetsTheBitAndCountersReset)
{
    Level->NotifyDetailChange(1);
    // The bit follows the argument in both directions; checking only the first call would miss a
    // bit that is set but never cleared.
    EXPECT_NE(Info->ModeFlags & LIF_HighDetail, 0u);
    Level->NotifyDetailChange(0);
    EXPECT_EQ(Info->ModeFlags & LIF_HighDetail, 0u);
    Level->RenderCounters[0] = Level->RenderCounters[2] = 9;
    Level->ResetRenderCounters();
    EXPECT_EQ(Level->RenderCounters[0] + Level->RenderCounters[1] + Level->RenderCounters[2], 0);
}

TEST_F(LevelObject, TerrainsAreFiledInTheirZonesOnce)
{
    auto* Model = new (Package(), FName::FromText("ZonedModel", 1)) UModel;
    AZoneInfo* Zone = Scene->Builder.AddActor<ATestLevelInfo>("Zone");
    // The rebuild finds a zone's actor through the model's zones, so Zone has to be entered in one
    // of them to have its list cleared of old entries.
    Model->Zones[3].ZoneActor = Zone;
    Zone->Terrains.AddItem(nullptr); // stale entry
    Info->Terrains.AddItem(nullptr);
    ATestTerrain* Terrain = Scene->Builder.AddActor<ATestTerrain>("Terrain");
    // The terrain names its zone here, so it belongs in that zone's list and not in the level
    // info's, which must end up empty once its null is gone.
    Terrain->Zone = Zone;
    Level->Model = Model;
    Level->RebuildZoneTerrainLists();
    ASSERT_EQ(Zone->Terrains.Num(), 1);
    EXPECT_EQ(Zone->Terrains[0], Terrain);
    EXPECT_EQ(Info->Terrains.Num(), 0);
    // The level had this model only for the test, so the link is dropped before the scene is taken
    // down.
    Level->Model = nullptr;
}

} // namespace
