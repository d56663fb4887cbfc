// The framework test world and the fakes it brings: the level's layout, the
// members, points and weapons added on request, the audio fake's scripted
// answers, the UI host's page stack and the fake travel area.
#include "framework/tests/support/fake_travel_area.h"
#include "framework/tests/support/framework_world.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Builds a new world for each test, so actors, pages and scripted answers added by one test do not
// reach the next. The world is released before the base fixture is torn down, the reverse of the
// set-up order.
class FrameworkWorld : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg(), "FW");
    }
    void TearDown() override
    {
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UPackage* Pkg() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("FrameworkWorld", 1)); }
    std::unique_ptr<FFrameworkWorld> World;
};

// Follows the list from its head and keeps its order, so comparisons also check the order of
// joining. An empty list gives an empty vector, but the group must already have a list object.
std::vector<UObject*> MembersOf(const AGroupAI* Group)
{
    std::vector<UObject*> Members;
    for (const UEListNode* Node = Group->MemberList->Head; Node; Node = Node->Next)
        Members.push_back(Node->Value);
    return Members;
}

TEST_F(FrameworkWorld, TheLevelHoldsTheFrameworkActors)
{
    // Stops the test on an empty level, because the next lines read entry 0.
    ASSERT_GT(World->Level->Actors.Num(), 0);
    EXPECT_EQ(World->Level->Actors[0], World->Info);
    EXPECT_EQ(ATarsisLevelInfo::CastObject(World->Level->Actors[0]), World->Info);
    EXPECT_EQ(World->Info->Game, World->Game);
    EXPECT_EQ(World->Game->PlayerController, World->Player);
    EXPECT_EQ(World->Player->Pawn, World->PlayerPawn);
    EXPECT_EQ(World->PlayerPawn->Controller, World->Player);
    EXPECT_EQ(World->AI->Pawn, World->AIPawn);
    EXPECT_EQ(MembersOf(World->Group), std::vector<UObject*>{World->AI});
    EXPECT_TRUE(World->Level->GroupActors.ContainsItem(World->Group));
    EXPECT_EQ(World->AIPawn->LevelInfo, World->Info);
    EXPECT_EQ(GGameEngine, World->Engine);
    EXPECT_EQ(World->Engine->Audio, World->Audio);
    EXPECT_EQ(GTraceSeam, &World->Traces);
    EXPECT_EQ(GUiHost, &World->Ui);

    // Without a group argument the new member joins the world's own group, behind the AI already
    // there. Naming a group, as for Elsewhere below, puts it there instead.
    ATestEAIController* Second = World->AddMember("Second", "SecondPawn");
    EXPECT_EQ(MembersOf(World->Group), (std::vector<UObject*>{World->AI, Second}));
    ATestEGroupAI* Other = World->AddActor<ATestEGroupAI>("Other");
    ATestEAIController* Elsewhere = World->AddMember("Elsewhere", "ElsewherePawn", Other);
    EXPECT_EQ(MembersOf(Other), std::vector<UObject*>{Elsewhere});

    ATestPatrolPoint* A = World->AddPatrolPoint("A", {10, 0, 0, 0});
    ATestPatrolPoint* B = World->AddPatrolPoint("B", {20, 0, 0, 0});
    // Each new point goes to the front of the navigation list, so after adding A and then B the
    // list runs from B to A.
    EXPECT_EQ(World->Info->NavigationPointList, B);
    EXPECT_EQ(B->NextNavPoint, A);
    EXPECT_EQ(World->AddCheckPoint("Check", {5, 5, 0, 0})->Location.X, 5.0f);
    // The last argument selects the second weapon slot.
    ATestEWeapon* Gun = World->GiveWeapon(World->AIPawn, "Gun", true);
    EXPECT_EQ(World->AIPawn->SecondWeapon, Gun);
    EXPECT_EQ(Gun->Owner, World->AIPawn);
}

TEST_F(FrameworkWorld, TheAudioFakeAnswersWhatTheTestScripted)
{
    UFakeAudioSubsystem* Audio = World->Audio;
    USound* Sound = new (Pkg(), FName::FromText("Voice", 1)) USound;
    // FloatAnswer is the fallback for sounds without an entry of their own: handle 7 gets its
    // 2.25, handle 8 the general 0.5.
    Audio->FloatAnswer = 0.5f;
    Audio->Durations[7] = 2.25f;
    EXPECT_FLOAT_EQ(Audio->GetSoundDuration(7), 2.25f);
    EXPECT_FLOAT_EQ(Audio->GetSoundDuration(8), 0.5f);
    Audio->Voices.push_back(World->AIPawn);
    EXPECT_EQ(Audio->IsActorVoicePlaying(World->AIPawn), 1);
    EXPECT_EQ(Audio->IsActorVoicePlaying(World->PlayerPawn), 0);
    // The key is the pair of actor and sound, so the same sound asked for another actor is not
    // playing.
    Audio->Playing.insert({World->AIPawn, Sound});
    EXPECT_EQ(Audio->IsPlaying(World->AIPawn, Sound), 1);
    EXPECT_EQ(Audio->IsPlaying(World->PlayerPawn, Sound), 0);
    Audio->SetLastVoiceTime(12.5);
    EXPECT_DOUBLE_EQ(Audio->GetLastVoiceTime(), 12.5);
    // The switch overrides the scripted answers without removing them: the voice, the playing pair
    // and the duration of 7 are still entered, yet each query answers zero.
    Audio->NoAudio = true;
    EXPECT_EQ(Audio->IsActorVoicePlaying(World->AIPawn), 0);
    EXPECT_EQ(Audio->IsPlaying(World->AIPawn, Sound), 0);
    EXPECT_FLOAT_EQ(Audio->GetSoundDuration(7), 0.0f);
}

TEST_F(FrameworkWorld, TheUiHostKeepsItsPageStack)
{
    FFakeUiHost& Ui = World->Ui;
    Ui.OpenPageByName("P_Hud");
    Ui.OpenPageByNameWithParam("P_Fade", 0);
    Ui.OpenPageByNameWithParamEx("P_Goal", 3);
    // A page opened by number is stacked under the number's text, here "12". Its second argument
    // of 0 leaves the parameter 3 of the page before it in place.
    Ui.OpenPageById(12, 0);
    EXPECT_EQ(Ui.PageStack, (std::vector<std::string>{"P_Hud", "P_Fade", "P_Goal", "12"}));
    EXPECT_EQ(Ui.PageParameter, 3);
    Ui.CloseTopPage();
    EXPECT_EQ(Ui.PageStack.back(), "P_Goal");
    Ui.CloseTopPages(-1); // a negative depth closes one page
    EXPECT_EQ(Ui.PageStack.back(), "P_Fade");
    // A depth that is not negative reads as the number of pages to leave open: 1 cuts P_Hud and
    // P_Fade down to P_Hud, and 0 below leaves none.
    Ui.CloseTopPages(1);
    EXPECT_EQ(Ui.PageStack, std::vector<std::string>{"P_Hud"});
    Ui.CloseTopPages(0);
    Ui.CloseTopPage(); // nothing open: nothing happens
    EXPECT_TRUE(Ui.PageStack.empty());
}

TEST_F(FrameworkWorld, TheFakeTravelAreaTakesAndGivesTravelData)
{
    // Remembered outside the inner block, because the fake area replaces the global pointer while
    // it lives and must put this value back when the block ends.
    CommunicationStructure* Launcher = CommunicationStructurePtr;
    {
        FFakeTravelArea Area;
        EXPECT_TRUE(CommunicationStructureValid());
        EXPECT_EQ(sizeof(Area.Record.TravelData), 8192u);
        // Seven bytes with no terminating zero, so the stored length has to come from the size
        // passed and not from a string search.
        const u8 Block[] = {'H', 'E', 'A', 'L', 'T', 'H', '\n'};
        WriteTravelData(Block, s32(sizeof(Block)));
        EXPECT_EQ(Area.Stored(), std::vector<u8>(std::begin(Block), std::end(Block)));
        // Shorter than the seven bytes written before, so a read count of 4 shows that nothing of
        // the earlier block is left over.
        Area.Store({'G', 'O', 'A', 'L'});
        TArray<u8> Read;
        ReadTravelData(&Read);
        // Has to stop the test on a wrong count, since the next line reads index 3.
        ASSERT_EQ(Read.Num(), 4);
        EXPECT_EQ(Read[3], 'L');
    }
    EXPECT_EQ(CommunicationStructurePtr, Launcher);
}

} // namespace
