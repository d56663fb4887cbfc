// The pawn's zone and volume update (event order, the per-zone lists, silent
// test updates, "-nozd", the first volume) and its rotation update (turning
// toward the desired yaw with the controller's view, roll into turns and
// back to upright).
#include "engine/world/tests/support/pawn_fixture.h"

#include "engine/render/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class PawnZoneRotation : public MoveFixture
{
protected:
    const char* Prefix() const override { return "PZR"; }
    void SetUp() override
    {
        MoveFixture::SetUp();
        SavedListsReady = GZoneTickListsReady;
        SavedZoneRenderLists = GZoneRenderLists;
        UClass* PawnClass =
            MakeRecordingClass("PZRPawn", {"ZoneChange", "PhysicsVolumeChange"}, APhysicsPawn::StaticClass());
        PawnClass->Defaults = APhysicsPawn::StaticClass()->Defaults;
        Pawn = static_cast<APhysicsPawn*>(Create(PawnClass, "Pawn"));
        Pawn->SetUpWalker(Builder->DefaultVolume);
        UClass* ControllerClass =
            MakeRecordingClass("PZRCtrl", {"NotifyPhysicsVolumeChange"}, APawnTestController::StaticClass());
        ControllerClass->Defaults = APawnTestController::StaticClass()->Defaults;
        Controller = static_cast<APawnTestController*>(Create(ControllerClass, "Controller"));
        Pawn->Controller = Controller;
        Controller->Pawn = Pawn;
    }
    void TearDown() override
    {
        GZoneTickListsReady = SavedListsReady;
        GZoneRenderLists = SavedZoneRenderLists;
        MoveFixture::TearDown();
    }
    AActor* Create(UClass* Class, const char* Name)
    {
        AActor* Actor = static_cast<AActor*>(
            UObject::CreateObject(Class, Package(), Named(Name), 0, nullptr, GErrorDevice, 0));
        Actor->Level = Level;
        Actor->LevelInfo = Info;
        Actor->LevelIndex = Level->Actors.AddItem(Actor);
        return Actor;
    }
    void Update(float X, s32 TestOnly = 0)
    {
        Pawn->Location = V(X, 0, 0);
        Pawn->APawn::UpdateZoneAndVolume(TestOnly, 0);
    }
    static bool Lists(FActorSlotList& List, AActor* Actor)
    {
        s32 Index;
        return List.Find(Actor, Index);
    }
    void Rotate(const FVector& OldVelocity, float DeltaTime) { Pawn->UpdateRotation(OldVelocity, DeltaTime); }

    APhysicsPawn* Pawn = nullptr;
    APawnTestController* Controller = nullptr;
    s32 SavedListsReady = 0;
    s32 SavedZoneRenderLists = 1;
};

TEST_F(PawnZoneRotation, CrossingFromZoneThreeToFiveRaisesLeavingChangeEnteredAndMovesTheLists)
{
    UClass* ZoneClass =
        MakeRecordingClass("PZRZone", {"ActorLeaving", "ActorEntered"}, ATestLevelInfo::StaticClass());
    AZoneInfo* Three = static_cast<AZoneInfo*>(Create(ZoneClass, "Three"));
    AZoneInfo* Five = static_cast<AZoneInfo*>(Create(ZoneClass, "Five"));
    // The builder's model: zone 3 (leaf 4) below x = 100, zone 5 (leaf 9) from there on.
    UModel* Model = Builder->Model;
    Model->ZoneCount = 6;
    Model->Nodes[0].BackZone = 3;
    Model->Nodes[0].FrontZone = 5;
    Model->Zones[3].ZoneActor = Three;
    Model->Zones[5].ZoneActor = Five;
    GZoneTickListsReady = 1;
    Pawn->ListFlags |= LF_ZoneTickList;
    Pawn->AudioWordA = Pawn->AudioWordB = 1;
    Pawn->Zone = Three;
    Pawn->ZoneNumber = 3;
    Level->ZoneTickLists[3].AddActor(Pawn);
    Level->ZoneTickLists[3].AddAudioActor(Pawn);

    Update(50); // within zone 3: the leaf only
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Pawn->ZoneLeaf, 4);

    Update(150);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"ActorLeaving", "ZoneChange", "ActorEntered"}));
    ASSERT_EQ(Recorded.size(), 3u);
    EXPECT_EQ(Recorded[0].Object, Three);
    EXPECT_EQ(Recorded[1].Object, Pawn);
    EXPECT_EQ(Recorded[2].Object, Five);
    EXPECT_EQ(Pawn->Zone, Five);
    EXPECT_EQ(Pawn->ZoneNumber, 5);
    EXPECT_EQ(Pawn->ZoneLeaf, 9);
    EXPECT_FALSE(Lists(Level->ZoneTickLists[3].TickActors, Pawn));
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].TickActors, Pawn));
    EXPECT_FALSE(Lists(Level->ZoneTickLists[3].AudioActors, Pawn));
    EXPECT_TRUE(Lists(Level->ZoneTickLists[5].AudioActors, Pawn));
    EXPECT_EQ(Pawn->TickSlot & 0x3F, 5u);
    ASSERT_EQ(Level->ZoneChangedActors.Num(), 1);
    EXPECT_EQ(Level->ZoneChangedActors[0], Pawn);

    // A test update changes the zone and the lists silently; with "-nozd"
    // nothing is recorded for the renderer.
    Recorded.clear();
    Level->ZoneChangedActors.Empty();
    GZoneRenderLists = 0;
    Update(50, 1);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Pawn->Zone, Three);
    EXPECT_TRUE(Lists(Level->ZoneTickLists[3].TickActors, Pawn));
    EXPECT_EQ(Level->ZoneChangedActors.Num(), 0);

    // A deleted pawn is never re-zoned.
    Pawn->RuntimeFlags |= RF_Deleted;
    Update(150);
    EXPECT_EQ(Pawn->Zone, Three);
    Pawn->RuntimeFlags &= ~u32(RF_Deleted);
}

TEST_F(PawnZoneRotation, ANewVolumeHearsOfThePawnBeforeTheOldOneAndTheControllerLast)
{
    UClass* VolumeClass = MakeRecordingClass("PZRVolume", {"PawnEnteredVolume", "PawnLeavingVolume"},
                                             ATestPhysicsVolume::StaticClass());
    VolumeClass->Defaults = ATestPhysicsVolume::StaticClass()->Defaults;
    auto* Still = static_cast<APhysicsVolume*>(Create(VolumeClass, "Still"));
    auto* Water = static_cast<APhysicsVolume*>(Create(VolumeClass, "Water"));
    Still->VolumePriority = -1000000;
    Water->VolumePriority = 5;
    Info->PhysicsVolume = Still; // the level's default volume
    Pawn->Touching.AddItem(Water);
    Builder->HoldPointsUpToX(Water, 10.0f);

    // The first volume: no volume events, but the controller is told.
    Pawn->Zone = Info; // the builder's model has no zones: the level info's zone 0
    Pawn->ZoneNumber = 0;
    Pawn->PhysicsVolume = nullptr;
    Update(0);
    EXPECT_EQ(Pawn->PhysicsVolume, Water);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"NotifyPhysicsVolumeChange"}));

    Recorded.clear();
    Update(20);
    EXPECT_EQ(Pawn->PhysicsVolume, Still);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"PawnEnteredVolume", "PawnLeavingVolume",
                                                      "PhysicsVolumeChange", "NotifyPhysicsVolumeChange"}));
    ASSERT_EQ(Recorded.size(), 4u);
    EXPECT_EQ(Recorded[0].Object, Still);
    EXPECT_EQ(Recorded[1].Object, Water);
    EXPECT_EQ(Recorded[2].Object, Pawn);
    EXPECT_EQ(Recorded[3].Object, Controller);

    // Without a controller the volume events alone.
    Recorded.clear();
    Pawn->Controller = nullptr;
    Update(0);
    EXPECT_EQ(Pawn->PhysicsVolume, Water);
    EXPECT_EQ(EventNames(),
              (std::vector<std::string>{"PawnEnteredVolume", "PawnLeavingVolume", "PhysicsVolumeChange"}));
}

TEST_F(PawnZoneRotation, RollFollowsTheSidewaysAccelerationAndDecaysBackToUpright)
{
    struct FCase
    {
        const char* What;
        u8 Mode;
        s32 RollRate, StartRoll;
        FVector Velocity;
        s32 Roll;
    };
    const FCase Cases[] = {
        // Slow walking decays: 1000 x (1 - 0.05 x 8).
        {"walking at rest", PHYS_Walking, 3000, 1000, V(0, 0, 0), 600},
        // 200 u/s² to the right: 200 x 28000 / 1000 = 5600, capped at 3000; a quarter of the way.
        {"swimming, right turn", 3, 3000, 0, V(0, 10, 0), 750},
        // To the left: at least 65536 - 3000, approached from 65536.
        {"swimming, left turn", 3, 3000, 0, V(0, -10, 0), 64786},
        // Too little acceleration: decays from the far side of the half turn.
        {"swimming, gentle", 3, 3000, 65000, V(0, 1, 0), 65214},
        {"no roll rate", 3, 0, 1000, V(0, 10, 0), 0},
    };
    Pawn->AccelLimit = 1000.0f;
    for (const FCase& C : Cases)
    {
        Pawn->PhysicsMode = C.Mode;
        Pawn->RotationRate = {0, 0, C.RollRate};
        Pawn->Rotation = {0, 0, C.StartRoll};
        Pawn->DesiredRotation = Pawn->Rotation;
        Pawn->Velocity = C.Velocity;
        Rotate(V(0, 0, 0), 0.05f);
        EXPECT_EQ(Pawn->Rotation.Roll, C.Roll) << C.What;
    }
}

TEST_F(PawnZoneRotation, ThePawnTurnsTowardItsDesiredYawAndTheControllerFollows)
{
    Pawn->PhysicsMode = PHYS_Walking;
    Pawn->MotionFlags |= MF_FixedRotation;
    Pawn->RotationRate = {0, 20000, 0};
    Pawn->Rotation = {0, 0, 0};
    Pawn->DesiredRotation = {3000, 10000, 0};
    Controller->MotionFlags |= MF_RotateToDesired;
    Controller->Rotation = {0, 0, 0};
    Controller->DesiredRotation = {1000, 0, 0};
    Rotate(V(0, 0, 0), 0.1f);
    EXPECT_EQ(Pawn->Rotation.Yaw, 2000); // 20000 x 0.1
    EXPECT_EQ(Pawn->Rotation.Pitch, 0) << "walking keeps the pawn level";
    EXPECT_EQ(Pawn->DesiredRotation.Pitch, 0);
    EXPECT_TRUE(Pawn->MotionFlags & MF_RotateToDesired);
    EXPECT_FALSE(Pawn->MotionFlags & MF_FixedRotation);
    EXPECT_EQ(Controller->Rotation.Yaw, 2000);
    EXPECT_EQ(Controller->Rotation.Pitch, 1000) << "within one step";

    // Swimming pitches too; without a controller nothing turns toward the desire.
    Pawn->PhysicsMode = 3;
    Pawn->DesiredRotation = {3000, 2000, 0};
    Rotate(V(0, 0, 0), 0.1f);
    EXPECT_EQ(Pawn->Rotation.Pitch, 2000);
    Pawn->Controller = nullptr;
    Rotate(V(0, 0, 0), 0.1f);
    EXPECT_EQ(Pawn->Rotation.Pitch, 2000);
    EXPECT_FALSE(Pawn->MotionFlags & MF_RotateToDesired);
}

} // namespace
