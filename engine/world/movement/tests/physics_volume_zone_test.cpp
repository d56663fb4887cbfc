// The physics volume's zone update: the zone events only on a change, silent
// list moves, the level's zone-changed list and "-nozd", and the volume as
// its own physics volume.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

class PhysicsVolumeZone : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        SavedListsReady = GZoneTickListsReady;
        SavedZoneRenderLists = GZoneRenderLists;
        Builder = std::make_unique<FTestLevelBuilder>(Package(), "PV");
        Level = Builder->Level;
        UClass* ZoneClass =
            MakeRecordingClass("PVZone", {"ActorLeaving", "ActorEntered"}, ATestLevelInfo::StaticClass());
        Three = static_cast<AZoneInfo*>(Place(ZoneClass, "Three"));
        Five = static_cast<AZoneInfo*>(Place(ZoneClass, "Five"));
        // The builder's model: zone 3 (leaf 4) below x = 100, zone 5 (leaf 9) from there on.
        UModel* Model = Builder->Model;
        Model->ZoneCount = 6;
        Model->Nodes[0].BackZone = 3;
        Model->Nodes[0].FrontZone = 5;
        Model->Zones[3].ZoneActor = Three;
        Model->Zones[5].ZoneActor = Five;
        UClass* VolumeClass =
            MakeRecordingClass("PVVolume", {"ZoneChange"}, ATestPhysicsVolume::StaticClass());
        VolumeClass->Defaults = ATestPhysicsVolume::StaticClass()->Defaults;
        Volume = static_cast<APhysicsVolume*>(Place(VolumeClass, "Water"));
        Volume->Zone = Three;
        Volume->ZoneNumber = 3;
        Volume->AudioWordA = Volume->AudioWordB = 1;
        Volume->ListFlags |= LF_ZoneTickList;
        GZoneTickListsReady = 1;
        Level->ZoneTickLists[3].AddActor(Volume);
        Level->ZoneTickLists[3].AddAudioActor(Volume);
    }
    void TearDown() override
    {
        GZoneTickListsReady = SavedListsReady;
        GZoneRenderLists = SavedZoneRenderLists;
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("VolumeZoneTests", 1));
    }
    AActor* Place(UClass* Class, const char* Name)
    {
        AActor* Actor = static_cast<AActor*>(Spawn(Class, Name));
        Actor->Level = Level;
        Actor->LevelInfo = Builder->Info;
        Actor->LevelIndex = Level->Actors.AddItem(Actor);
        return Actor;
    }
    void Update(float X, s32 NoNotify = 0, s32 ResetRegion = 0)
    {
        Volume->Location = {X, 0, 0, 0};
        Volume->APhysicsVolume::UpdateZoneAndVolume(NoNotify, ResetRegion);
    }
    bool Lists(FActorSlotList& List) const
    {
        s32 Index;
        return List.Find(Volume, Index);
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    AZoneInfo* Three = nullptr;
    AZoneInfo* Five = nullptr;
    APhysicsVolume* Volume = nullptr;
    s32 SavedListsReady = 0;
    s32 SavedZoneRenderLists = 1;
};

TEST_F(PhysicsVolumeZone, AChangeOfZoneRaisesTheEventsAndMovesTheListsAStayDoesNot)
{
    // Inside another volume at first: the update makes it its own.
    Volume->PhysicsVolume = Builder->DefaultVolume;
    Update(50);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Volume->ZoneLeaf, 4);
    EXPECT_EQ(Volume->PhysicsVolume, Volume);
    EXPECT_EQ(Level->ZoneChangedActors.Num(), 0);

    Update(150);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"ActorLeaving", "ZoneChange", "ActorEntered"}));
    ASSERT_EQ(Recorded.size(), 3u);
    EXPECT_EQ(Recorded[0].Object, Three);
    EXPECT_EQ(Recorded[1].Object, Volume);
    EXPECT_EQ(Recorded[2].Object, Five);
    EXPECT_EQ(Volume->Zone, Five);
    EXPECT_EQ(Volume->ZoneNumber, 5);
    EXPECT_EQ(Volume->ZoneLeaf, 9);
    EXPECT_FALSE(Lists(Level->ZoneTickLists[3].TickActors));
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].TickActors));
    EXPECT_FALSE(Lists(Level->ZoneTickLists[3].AudioActors));
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].AudioActors));
    ASSERT_EQ(Level->ZoneChangedActors.Num(), 1);
    EXPECT_EQ(Level->ZoneChangedActors[0], Volume);
    EXPECT_EQ(Volume->PhysicsVolume, Volume);

    // Back and forth again: listed once.
    Update(50);
    Update(150);
    EXPECT_EQ(Level->ZoneChangedActors.Num(), 1);
}

TEST_F(PhysicsVolumeZone, NoNotifyMovesTheListsSilently)
{
    Update(150, 1);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Volume->Zone, Five);
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].TickActors));
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].AudioActors));
    EXPECT_EQ(Level->ZoneChangedActors.Num(), 1);
    EXPECT_EQ(Volume->PhysicsVolume, Volume);
}

TEST_F(PhysicsVolumeZone, NoZdKeepsTheVolumeOffTheLevelsList)
{
    GZoneRenderLists = 0;
    Update(150);
    EXPECT_EQ(Volume->Zone, Five);
    EXPECT_EQ(Level->ZoneChangedActors.Num(), 0);
    EXPECT_EQ(Recorded.size(), 3u);
}

TEST_F(PhysicsVolumeZone, AStaticVolumeKeepsItsTickListAndADeletedOneIsLeftAlone)
{
    Volume->RuntimeFlags |= RF_TraceGroupSelect; // static
    Update(150);
    EXPECT_TRUE(Lists(Level->ZoneTickLists[3].TickActors));
    EXPECT_FALSE(Lists(Level->ZoneTickLists[5].TickActors));
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].AudioActors)); // audio moves all the same

    Recorded.clear();
    Volume->RuntimeFlags |= RF_Deleted;
    Volume->PhysicsVolume = nullptr;
    Update(50);
    EXPECT_EQ(Volume->Zone, Five);
    EXPECT_EQ(Volume->PhysicsVolume, nullptr);
    EXPECT_TRUE(Recorded.empty());
    Volume->RuntimeFlags &= ~u32(RF_Deleted | RF_TraceGroupSelect);
}

TEST_F(PhysicsVolumeZone, AResetRegionStartsFromTheLevelInfo)
{
    // From the level info's zone 0 to zone 3: a change, with its events.
    Update(50, 0, 1);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"ZoneChange", "ActorEntered"}));
    EXPECT_EQ(Volume->Zone, Three);
    EXPECT_EQ(Volume->ZoneNumber, 3);
}

} // namespace
