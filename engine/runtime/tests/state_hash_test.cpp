// The lockstep state hash: it sees every live actor's place and motion in
// the level's order, a target's health and both random generators, and nothing that differs
// between two consoles playing the same frames (the actors' addresses).
#include "engine/runtime/state_hash.h"
#include "engine/gameplay/pawn.h"

#include "core/base/runtime_helpers.h"
#include "core/tests/support/object_fixture.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
class LevelStateHashTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        appRandInit(7);
    }
    void TearDown() override
    {
        Builders.clear();
        ObjectSystemTest::TearDown();
    }
    // A level with two actors at fixed places, built in a package of its own
    // (a second one lies elsewhere in memory with the same content).
    ULevel* MakeLevel(const char* Prefix)
    {
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(Prefix, 1));
        Builders.push_back(std::make_unique<FTestLevelBuilder>(Package, Prefix));
        FTestLevelBuilder& Builder = *Builders.back();
        AActor* First = Builder.AddActor("First");
        First->Location = {10.0f, -4.5f, 2.0f, 0.0f};
        First->Rotation = {0, 16384, 0};
        AActor* Second = Builder.AddActor("Second");
        Second->Velocity = {0.0f, 1.0f, 0.0f, 0.0f};
        return Builder.Level;
    }
    std::vector<std::unique_ptr<FTestLevelBuilder>> Builders;
};

TEST_F(LevelStateHashTest, EqualLevelsHashAlikeWhereverTheyLie)
{
    ULevel* A = MakeLevel("HashA");
    ULevel* B = MakeLevel("HashB");
    ASSERT_NE(A->Actors[1], B->Actors[1]);
    EXPECT_EQ(LevelStateHash(A), LevelStateHash(B));
    EXPECT_EQ(LevelStateHash(A), LevelStateHash(A)) << "hashing changes nothing";
}

// Each thing both consoles must agree on changes the hash.
TEST_F(LevelStateHashTest, EveryCoveredValueChangesTheHash)
{
    ULevel* Level = MakeLevel("HashC");
    AActor* First = Level->Actors[1];
    AActor* Second = Level->Actors[2];
    const struct
    {
        const char* What;
        void (*Change)(AActor* First, AActor* Second);
    } Cases[] = {
        {"location", [](AActor* A, AActor*) { A->Location.X += 0.001f; }},
        {"velocity", [](AActor*, AActor* B) { B->Velocity.Z = -1.0f; }},
        {"acceleration", [](AActor* A, AActor*) { A->Acceleration.Y = 3.0f; }},
        {"rotation", [](AActor*, AActor* B) { B->Rotation.Roll = 1; }},
        {"general generator", [](AActor*, AActor*) { appRand(); }},
        {"seeded generator", [](AActor*, AActor*) { appSeededFrand(); }},
        {"actor order", [](AActor* A, AActor* B) { std::swap(A->Level->Actors[1], B->Level->Actors[2]); }},
    };
    for (const auto& Case : Cases)
    {
        const u32 Before = LevelStateHash(Level);
        Case.Change(First, Second);
        EXPECT_NE(LevelStateHash(Level), Before) << Case.What;
    }
}

// A shot's damage changes the hash: a target's health is covered.
TEST_F(LevelStateHashTest, ATargetsHealthChangesTheHash)
{
    ULevel* Level = MakeLevel("HashG");
    ATargetable* Target = Builders.back()->AddActor<ATargetable>("Target");
    Target->Health = 100;
    const u32 Before = LevelStateHash(Level);
    Target->Health = 75;
    EXPECT_NE(LevelStateHash(Level), Before);
}

// A destroyed actor the level has not let go of yet counts as gone.
TEST_F(LevelStateHashTest, ADeletedActorCountsAsGone)
{
    ULevel* Deleted = MakeLevel("HashD");
    ULevel* Removed = MakeLevel("HashE");
    Deleted->Actors[2]->RuntimeFlags |= RF_Deleted;
    Removed->Actors.Remove(2);
    EXPECT_EQ(LevelStateHash(Deleted), LevelStateHash(Removed));
    EXPECT_NE(LevelStateHash(Deleted), LevelStateHash(MakeLevel("HashF")));
}

} // namespace
