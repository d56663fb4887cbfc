// The respawning AI group: emptiness and the living count with spawns
// pending, and what a member's leaving does (the next enemy, or the
// fountains stopped).
#include "game/player/tests/support/kvt_player_fixture.h"
#include "game/spawning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// CallEvent notes the event in Log and runs nothing, so SpawnNextEnemy is counted here without any
// enemy being spawned.
class AEventRespawnGroup : public TNeutralActorSlots<ARespawnGroupAI>
{
    DECLARE_CLASS(AEventRespawnGroup, ARespawnGroupAI, 0, Core)
public:
    AEventRespawnGroup() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

class ATestSpawnFountain : public TNeutralActorSlots<ASpawnFountain>
{
    DECLARE_CLASS(ATestSpawnFountain, ASpawnFountain, 0, Core)
public:
    ATestSpawnFountain() {}
};

namespace
{

// Creates the group and its fountains but leaves them unconnected; each test puts the fountains it
// needs into Group->Fountains.
class RespawnGroup : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Group = AddEventActor<AEventRespawnGroup>("KRGroup", {"SpawnNextEnemy"});
        for (s32 i = 0; i < RESPAWN_FOUNTAINS; i++)
            Fountains[i] = World->AddActor<ATestSpawnFountain>(("KRFountain" + std::to_string(i)).c_str());
    }
    AEventRespawnGroup* Group = nullptr;
    ATestSpawnFountain* Fountains[RESPAWN_FOUNTAINS] = {};
};

TEST_F(RespawnGroup, NamesStartAsNone)
{
    for (const FName& Name : Group->FountainNames)
        EXPECT_EQ(Name, FName(NAME_None));
    EXPECT_EQ(Group->RespawnTag, FName(NAME_None));
}

TEST_F(RespawnGroup, PendingSpawnsCountAsLivingAndABusyFountainKeepsTheGroupAlive)
{
    Group->SpawnsLeft = 3;
    Group->Fountains[0] = Fountains[0];
    // Slot 1 stays empty, so the search for a busy fountain has to pass over a gap to reach slot
    // 2.
    Group->Fountains[2] = Fountains[2];
    EXPECT_EQ(Group->CountLivingMembers(), 3);
    // Pending spawns alone do not keep the group alive, although they count as living. Without
    // members it takes both spawns left and a busy fountain, and the next lines take away one of
    // the two at a time.
    EXPECT_EQ(Group->HasNoMembers(), 1) << "no fountain busy";
    Fountains[2]->FountainFlags |= FOUNTAIN_Busy;
    EXPECT_EQ(Group->HasNoMembers(), 0);
    Group->SpawnsLeft = 0;
    EXPECT_EQ(Group->HasNoMembers(), 1) << "nothing left to spawn";

    // Members: the living ones count, and any listed member keeps it alive.
    ATestEAIController* A = World->AddMember("KRA", "KRAPawn", Group);
    ATestEAIController* B = World->AddMember("KRB", "KRBPawn", Group);
    B->Pawn->Health = 0;
    Group->SpawnsLeft = 2;
    // One living member, A, plus 2 pending spawns make 3; B has no health and is not counted.
    EXPECT_EQ(Group->CountLivingMembers(), 3);
    // With no fountain busy, only the listed members can keep the group from being empty.
    Fountains[2]->FountainFlags = 0;
    EXPECT_EQ(Group->HasNoMembers(), 0);
    (void)A;
}

TEST_F(RespawnGroup, ALeavingMemberAsksForTheNextEnemyUnlessItIsMarkedThrowable)
{
    // Kind goes into the pawn's KindFlags and Mark into its EPawnFlags. Only 0x40 in both words
    // holds the event back; either one alone does not.
    struct FCase
    {
        u32 Kind, Mark;
        bool bNextEnemy;
    };
    const FCase Cases[] = {{0, 0, true}, {0x40, 0, true}, {0, 0x40, true}, {0x40, 0x40, false}};
    s32 i = 0;
    for (const FCase& C : Cases)
    {
        Group->Log.Events.clear();
        const std::string Tag = std::to_string(i++);
        ATestEAIController* Member =
            World->AddMember(("KRM" + Tag).c_str(), ("KRMPawn" + Tag).c_str(), Group);
        // A second member stays behind so that the group is not emptied, which keeps this test
        // apart from the stopping of the fountains.
        World->AddMember(("KRK" + Tag).c_str(), ("KRKPawn" + Tag).c_str(), Group); // stays
        APawn* Pawn = Member->Pawn;
        Pawn->KindFlags |= C.Kind;
        static_cast<AEPawn*>(Pawn)->EPawnFlags |= C.Mark;
        Group->SpawnsLeft = 0;
        Group->RemovePawn(Pawn);
        EXPECT_EQ(Group->Log.Names(),
                  C.bNextEnemy ? std::vector<std::string>{"SpawnNextEnemy"} : std::vector<std::string>{})
            << C.Kind << " " << C.Mark;
        if (C.bNextEnemy)
        {
            // The event's first parameter word is 0 in each case that raises it.
            EXPECT_EQ(Group->Log.Events[0].Words[0], 0u);
        }
    }
}

TEST_F(RespawnGroup, TheLastMarkedMemberLeavingStopsEveryFountain)
{
    for (s32 i = 0; i < RESPAWN_FOUNTAINS; i++)
    {
        Group->Fountains[i] = Fountains[i];
        // The extra bit 0x1 shows that stopping a fountain clears only the busy bit and leaves the
        // rest of the word alone.
        Fountains[i]->FountainFlags = FOUNTAIN_Busy | 0x1;
    }
    ATestEAIController* First = World->AddMember("KRF", "KRFPawn", Group);
    ATestEAIController* Last = World->AddMember("KRL", "KRLPawn", Group);
    // Both members carry both 0x40 marks, so neither one's leaving asks for the next enemy, and
    // the log must still be empty at the end.
    for (ATestEAIController* C : {First, Last})
    {
        C->Pawn->KindFlags |= 0x40;
        static_cast<AEPawn*>(C->Pawn)->EPawnFlags |= 0x40;
    }
    Group->RemovePawn(First->Pawn);
    EXPECT_EQ(Fountains[0]->FountainFlags, FOUNTAIN_Busy | 0x1) << "a member is still listed";
    Group->RemovePawn(Last->Pawn);
    for (ATestSpawnFountain* Fountain : Fountains)
        EXPECT_EQ(Fountain->FountainFlags, 0x1u);
    EXPECT_TRUE(Group->Log.Events.empty());
}

} // namespace
