// The map-package builder: a saved map loads back as "MyLevel" with its
// level info first, its actors in order and its URL and colour factors.
#include "tools/map_package/map_package_builder.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

namespace
{

class MapPackageTest : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        if (!g_bNoFName)
        {
            ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
        }
    }
};

TEST_F(MapPackageTest, ASavedMapLoadsBackWithItsActorsInOrder)
{
    // The package in memory is "TestMap" but the file is "LoadedMap.u", so loading
    // "LoadedMap.MyLevel" has to make new objects instead of finding the builder's own level.
    UObject* Map = UObject::FindOrCreatePackage(nullptr, N("TestMap"));
    FMapPackageBuilder Builder(Map, ATestLevelInfo::StaticClass());
    AActor* A = Builder.AddActor(ATickRoadRecorder::StaticClass(), "Walker0", {1, 2, 3, 0});
    Builder.AddActor(ATickRoadRecorder::StaticClass(), "Walker1", {4, 5, 6, 0});
    Builder.Level->URL.Map = FString("TestMap");
    // Differs from the 1.0 the builder sets, so a lost value would show, and 0.25 is exact in
    // binary, so it can be compared with plain equality after loading.
    Builder.Level->HueScale = 0.25f;
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->LevelInfo, Builder.Info);
    ASSERT_TRUE(Builder.SaveToFile("LoadedMap.u"));

    ULevel* Loaded = static_cast<ULevel*>(UObject::LoadObject(
        ULevel::StaticClass(), nullptr, "LoadedMap.MyLevel", nullptr, LOAD_ReportMissing));
    ASSERT_NE(Loaded, nullptr);
    EXPECT_NE(Loaded, Builder.Level);
    // The level info the builder's constructor adds, then the two walkers.
    ASSERT_EQ(Loaded->Actors.Num(), 3);
    ASSERT_NE(Loaded->Actors[0], nullptr);
    EXPECT_TRUE(Loaded->Actors[0]->IsA(ATestLevelInfo::StaticClass()));
    EXPECT_STREQ(Loaded->Actors[1]->GetName(), "Walker0");
    EXPECT_STREQ(Loaded->Actors[2]->GetName(), "Walker1");
    // The actors lie beside the level in its package, not inside the level, so both share one
    // Outer.
    EXPECT_EQ(Loaded->Actors[1]->Outer, Loaded->Outer);
    EXPECT_STREQ(*Loaded->URL.Map, "TestMap");
    EXPECT_EQ(Loaded->HueScale, 0.25f);
    EXPECT_EQ(Loaded->Actors[2]->Level, Loaded); // set by the level's end of loading
    // Loading must also raise no message, even if the objects look right.
    EXPECT_TRUE(Errors.Messages.empty());
}

} // namespace
