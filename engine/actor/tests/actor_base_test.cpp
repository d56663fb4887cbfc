// Owner and base relations: the child and attachment events, the Attached
// list (duplicates, world-geometry bases), refused cycles, the pose relative
// to the base and the two walks over the attachment tree.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/own_slots_actor.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

const FVector Up{0, 0, 1, 0};

class ActorBase : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "AB");
        Class =
            MakeRecordingClass("BaseActor", {"Attach", "Detach", "BaseChange", "LostChild", "GainedChild"},
                               AOwnSlotsActor::StaticClass());
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    AActor* Make(const char* Name, FVector Location = {0, 0, 0, 0})
    {
        AActor* Actor = static_cast<AActor*>(Spawn(Class, Name));
        Actor->Level = Builder->Level;
        Actor->LevelInfo = Builder->Info;
        Actor->Location = Location;
        Actor->DrawScale = 1.0f;
        return Actor;
    }
    // "Object:Event" for every recorded event.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> Out;
        for (const FRecordedEvent& E : Recorded)
            Out.push_back(std::string(*E.Object->GetFName()) + ":" + E.Name);
        return Out;
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UClass* Class = nullptr;
};

TEST_F(ActorBase, SetBaseListsTheActorRecordsItsPoseAndRaisesEvents)
{
    AActor* Platform = Make("Platform");
    AActor* Rider = Make("Rider", {10, 0, 5, 0});
    Platform->Rotation = {0, 16384, 0};
    Rider->Rotation = {0, 16384, 0};

    Rider->SetBase(Platform, Up, 1, 0);
    EXPECT_EQ(Rider->Base, Platform);
    ASSERT_EQ(Platform->Attached.Num(), 1);
    EXPECT_EQ(Platform->Attached[0], Rider);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Platform:Attach", "Rider:BaseChange"}));
    // The offset in the platform's axes: a quarter turn puts world X on its -Y.
    EXPECT_NEAR(Rider->RelativeLocation.X, 0.0f, 1e-3f);
    EXPECT_NEAR(Rider->RelativeLocation.Y, -10.0f, 1e-3f);
    EXPECT_NEAR(Rider->RelativeLocation.Z, 5.0f, 1e-3f);
    EXPECT_EQ(FRotator::NormalizeAxis(Rider->RelativeRotation.Yaw), 0);

    // The same base again changes and raises nothing; leaving raises Detach.
    Recorded.clear();
    Rider->SetBase(Platform, Up, 1, 0);
    EXPECT_EQ(Platform->Attached.Num(), 1);
    EXPECT_TRUE(Recorded.empty());
    Rider->SetBase(nullptr, Up, 0, 0);
    EXPECT_EQ(Platform->Attached.Num(), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Platform:Detach"}));
}

TEST_F(ActorBase, ABaseWhoseChainLeadsBackIsIgnored)
{
    AActor* A = Make("A");
    AActor* B = Make("B");
    AActor* C = Make("C");
    B->SetBase(A, Up, 1, 0);
    C->SetBase(B, Up, 1, 0);
    Recorded.clear();

    A->SetBase(C, Up, 1, 0);
    EXPECT_EQ(A->Base, nullptr);
    EXPECT_EQ(C->Attached.Num(), 0);
    EXPECT_TRUE(Recorded.empty());
    A->SetBase(A, Up, 1, 0);
    EXPECT_EQ(A->Base, nullptr);
    A->SetBase(B, Up, 1, 0); // B rides on A directly
    EXPECT_EQ(A->Base, nullptr);
    EXPECT_TRUE(Recorded.empty());
}

TEST_F(ActorBase, AWorldGeometryBaseKeepsNoEntryAndClearsTheBone)
{
    AActor* World = Make("World");
    World->RuntimeFlags |= RF_WorldGeometry;
    AActor* Rider = Make("Rider");
    Rider->AttachBone = N("Hand");

    Rider->SetBase(World, Up, 0, 0);
    EXPECT_EQ(Rider->Base, World);
    EXPECT_EQ(World->Attached.Num(), 0);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_TRUE(Rider->AttachBone.IsNone());

    // The same base again: no events, but the bone is still cleared.
    Rider->AttachBone = N("Hand");
    Rider->SetBase(World, Up, 1, 0);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_TRUE(Rider->AttachBone.IsNone());
}

TEST_F(ActorBase, AStaleEntryIsListedTwiceAndLeavingRemovesBoth)
{
    AActor* Base = Make("Base");
    AActor* Rider = Make("Rider");
    Base->Attached.AddItem(Rider); // listed while Rider's Base is not Base

    Rider->SetBase(Base, Up, 0, 0);
    EXPECT_EQ(Base->Attached.Num(), 2);
    Rider->SetBase(nullptr, Up, 0, 0);
    EXPECT_EQ(Base->Attached.Num(), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Base:Attach", "Base:Detach"}));
}

TEST_F(ActorBase, OwnerChangesRaiseChildEventsAndRefuseCycles)
{
    AActor* A = Make("A");
    AActor* B = Make("B");
    AActor* C = Make("C");

    EXPECT_TRUE(C->SetOwner(A));
    EXPECT_TRUE(C->SetOwner(B));
    EXPECT_TRUE(C->SetOwner(nullptr));
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"A:GainedChild", "A:LostChild", "B:GainedChild", "B:LostChild"}));
    // The same owner again raises both events.
    C->SetOwner(A);
    Recorded.clear();
    C->SetOwner(A);
    EXPECT_EQ(Events(), (std::vector<std::string>{"A:LostChild", "A:GainedChild"}));

    // A owns nothing yet; B owned by C owned by A: A may not take B.
    B->SetOwner(C);
    Recorded.clear();
    EXPECT_FALSE(A->SetOwner(B));
    EXPECT_FALSE(A->SetOwner(A));
    EXPECT_EQ(A->Owner, nullptr);
    EXPECT_TRUE(Recorded.empty());

    // A loop written directly (not through A) ends the walk and is no refusal.
    AActor* D = Make("D");
    AActor* E = Make("E");
    D->Owner = E;
    E->Owner = D;
    EXPECT_TRUE(A->SetOwner(D));
    EXPECT_EQ(A->Owner, D);
}

TEST_F(ActorBase, BoneFlagsFollowTheTreeAndRefreshMarksSkipBoneSubtrees)
{
    AActor* Root = Make("Root");
    AActor* OnBone = Make("OnBone");
    AActor* BelowBone = Make("BelowBone");
    AActor* Plain = Make("Plain");
    AActor* BelowPlain = Make("BelowPlain");
    OnBone->AttachBone = N("Hand");
    OnBone->SetBase(Root, Up, 0, 0);
    BelowBone->SetBase(OnBone, Up, 0, 0);
    Plain->SetBase(Root, Up, 0, 0);
    BelowPlain->SetBase(Plain, Up, 0, 0);

    EXPECT_EQ(Root->AttachFlags & AF_OnBone, 0u);
    EXPECT_NE(OnBone->AttachFlags & AF_OnBone, 0u);
    EXPECT_NE(BelowBone->AttachFlags & AF_OnBone, 0u);
    EXPECT_EQ(Plain->AttachFlags & AF_OnBone, 0u);

    Root->MarkAttachedForRefresh();
    EXPECT_EQ(OnBone->ListFlags & LF_RefreshAttachment, 0u);
    EXPECT_EQ(BelowBone->ListFlags & LF_RefreshAttachment, 0u);
    EXPECT_NE(Plain->ListFlags & LF_RefreshAttachment, 0u);
    EXPECT_NE(BelowPlain->ListFlags & LF_RefreshAttachment, 0u);

    // Leaving the bone base clears the bit down the subtree; a skipped
    // refresh leaves it.
    OnBone->AttachBone = FName();
    OnBone->SetBase(nullptr, Up, 0, 1);
    EXPECT_NE(BelowBone->AttachFlags & AF_OnBone, 0u);
    OnBone->RefreshBoneAttachment();
    EXPECT_EQ(OnBone->AttachFlags & AF_OnBone, 0u);
    EXPECT_EQ(BelowBone->AttachFlags & AF_OnBone, 0u);
}

TEST_F(ActorBase, MoveAttachedToHeightPlacesOnlyBoneRiders)
{
    AActor* Carrier = Make("Carrier", {10, 20, 30, 0});
    Carrier->CollisionHeight = 40.0f;
    AActor* OnBone = Make("OnBone");
    AActor* Plain = Make("Plain", {1, 1, 1, 0});
    OnBone->AttachBone = N("Hand");
    for (AActor* Rider : {OnBone, Plain})
    {
        Rider->AttachFlags |= AF_Movable;
        Rider->SetBase(Carrier, Up, 0, 0);
    }
    Carrier->MoveAttachedToHeight();
    EXPECT_EQ(OnBone->Location, (FVector{10, 20, 50, 0}));
    EXPECT_EQ(OnBone->Base, Carrier) << "the placement keeps the base";
    EXPECT_EQ(Plain->Location, (FVector{1, 1, 1, 0}));
}

} // namespace
