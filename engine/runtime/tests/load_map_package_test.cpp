// The game engine's map load of a map package on disc: "MyLevel" loads from
// the package the URL names, its actors come up in the loaded order behind
// the level info, a game actor of the URL's class joins them and the level
// becomes the engine's current one; a missing package is fatal.
#include "core/base/trace.h"
#include "core/tests/support/fatal_check.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/tests/support/test_level.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class MapPackageLoad : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        if (!g_bNoFName)
        {
            ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
        }
        SavedDefaults = GURLDefaults;
        GURLDefaults.Protocol = "vantor";
        GURLDefaults.MapExt = "u";
        Engine = new (Scratch, N("PackageEngine")) UMapLoadingEngine;
        // The collection at the end of the load keeps what the engine reaches.
        UObject::AddToRootSet(Engine);
        ATestGameInfo::StaticClass();
    }
    void TearDown() override
    {
        UObject::RemoveFromRootSet(Engine);
        GURLDefaults = SavedDefaults;
        PackageTest::TearDown();
    }
    FURLRecord URL(const char* Text)
    {
        FURLRecord Record;
        Record.Parse(nullptr, Text, URLMODE_New);
        return Record;
    }

    UMapLoadingEngine* Engine = nullptr;
    FURLDefaults SavedDefaults;
};

TEST_F(MapPackageLoad, ASavedMapLoadsAndStartsAsTheCurrentLevel)
{
    if (g_bNoFName) GTEST_SKIP() << "the package fixture writes Core and Engine only with names";
    UObject* Map = UObject::FindOrCreatePackage(nullptr, N("HarbourSource"));
    FMapPackageBuilder Builder(Map, ATestLevelInfo::StaticClass());
    Builder.AddActor(ATickRoadRecorder::StaticClass(), "Walker0", {1, 2, 3, 0});
    Builder.AddActor(ATickRoadRecorder::StaticClass(), "Walker1", {4, 5, 6, 0});
    ASSERT_TRUE(Builder.SaveToFile("Harbour.u"));

    FString Error("stale");
    ULevel* Loaded = Engine->LoadMap(URL("Harbour.u?game=Core.TestGameInfo"), Error);
    ASSERT_NE(Loaded, nullptr);
    EXPECT_STREQ(*Error, "");
    EXPECT_NE(Loaded, Builder.Level);
    EXPECT_STREQ(Loaded->GetOuter()->GetName(), "Harbour");
    EXPECT_EQ(Engine->Level, Loaded);
    EXPECT_EQ(Loaded->Engine, Engine);
    ASSERT_EQ(Loaded->Actors.Num(), 4);
    auto* Info = static_cast<ALevelInfo*>(Loaded->Actors[0]);
    EXPECT_TRUE(Info->IsA(ATestLevelInfo::StaticClass()));
    EXPECT_STREQ(Loaded->Actors[1]->GetName(), "Walker0");
    EXPECT_STREQ(Loaded->Actors[2]->GetName(), "Walker1");
    ASSERT_NE(Info->Game, nullptr);
    EXPECT_EQ(Loaded->Actors[3], Info->Game);
    EXPECT_TRUE(Info->Game->IsA(ATestGameInfo::StaticClass()));
    for (s32 i = 0; i < Loaded->Actors.Num(); i++)
        EXPECT_EQ(Loaded->Actors[i]->LevelIndex, i);
    EXPECT_NE(Info->ModeFlags & LIF_EventsEnabled, 0u);
    EXPECT_STREQ(*Engine->LastURL.Map, "Harbour.u");
    // A level without a model: every zone reaches only itself.
    EXPECT_EQ(Loaded->ZoneDistance[0][0], 0);
    EXPECT_EQ(Loaded->ZoneDistance[0][1], 255);
    EXPECT_EQ(Loaded->SpawnableLights.Num(), 8);
}

// A map that cannot be loaded stops with a message that names its file and
// says whether it is missing, not a map package or damaged.
TEST_F(MapPackageLoad, AMapThatCannotLoadIsFatalAndSaysWhy)
{
    if (g_bNoFName) GTEST_SKIP() << "the package fixture writes Core and Engine only with names";
    UObject* Map = UObject::FindOrCreatePackage(nullptr, N("HarbourSource"));
    FMapPackageBuilder Builder(Map, ATestLevelInfo::StaticClass());
    ASSERT_TRUE(Builder.SaveToFile("Harbour.u"));
    std::vector<u8> Damaged = Files.Files["Harbour.u"];
    Damaged[12] = 0xFF; // the name count: the tables no longer fit the file
    Damaged[13] = 0xFF;
    Files.Files["Damaged.u"] = Damaged;
    Files.Files["Text.u"] = std::vector<u8>(40, 'x');
    UPkgThing* Thing0 = Thing("Thing0", 1);
    ASSERT_TRUE(Write(Scratch, {Thing0}, "NoLevel.u"));

    const struct
    {
        const char* Map;
        const char* Message;
    } Cases[] = {
        {"Nowhere.u", "the map Nowhere.u cannot be loaded: its file is missing"},
        {"Text.u", "cannot be loaded: it is not a map package"},
        {"Damaged.u", "cannot be loaded: it is damaged (Damaged.u: its tables do not fit the file)"},
        {"NoLevel.u", "cannot be loaded: it is not a map package (it holds no level)"},
    };
    ScopedThrowingHalt Halt;
    for (const auto& C : Cases)
    {
        FString Error;
        try
        {
            Engine->LoadMap(URL(C.Map), Error);
            ADD_FAILURE() << C.Map << " loaded";
        }
        catch (const FFatalCheckFailed& Failed)
        {
            EXPECT_NE(std::string(Failed.what()).find(C.Message), std::string::npos) << Failed.what();
            EXPECT_NE(std::string(Failed.what()).find(C.Map), std::string::npos) << Failed.what();
        }
    }
}

} // namespace
