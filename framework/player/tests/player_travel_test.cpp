// The player controller's travel options and records: the options text and
// the block handed to the travel-data area, the map label used once, the
// replay (health, icon, goals, statistics, the empty line that ends it), the
// escape of names and goal strings, and the goals dropped when the block
// would not fit the area.
#include "framework/tarsis.h"
#include "framework/player/travel_records.h"
#include "framework/tests/support/fake_travel_area.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "core/object/class.h"
#include "core/text/parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Tests both directions of a level change on one controller: writing the options text and the
// travel block, and replaying them. The fixture gives the controller a pawn, player information, a
// goal list and a fake travel area, all with known numbers, so the expected text can be spelled
// out in full. Replayed goals arrive as AddGoal events, which ATravelController copies into Goals
// and the event recorder logs by name. Tests that read records either use what WriteOptions left
// in the area or pass hand-written lines to ReadTravelRecords. The escape test at the end needs
// none of this and runs without the fixture.
class ATravelPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ATravelPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ATravelPlayerInfo() {}
};

// Plain copies of one AddGoal event's values, so they can still be compared after the event's own
// parameters are gone.
struct FSeenGoal
{
    std::string Id, Section, Key, Package, ShrinkSection, ShrinkKey, ShrinkPackage;
    s32 Priority, Completed;
};

// Keeps what the "AddGoal" events carry.
class ATravelController : public TNeutralActorSlots<AEPlayerController>
{
    DECLARE_CLASS(ATravelController, AEPlayerController, 0, Core)
public:
    ATravelController() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        // RaiseTarsisEvent passes on whatever FindEventFunction returns without checking it, so a
        // null Function is ruled out before its name is read.
        if (Function && Function->GetFName() == TARSIS_AddGoal)
        {
            const FAddGoalParms& G = *static_cast<FAddGoalParms*>(Parms);
            Goals.push_back({*G.NoteId, *G.NoteSection, *G.NoteKey, *G.NotePackage, *G.ShrinkSection,
                             *G.ShrinkKey, *G.ShrinkPackage, G.Priority, G.Completed});
        }
        // The event still goes on to the base class, so EventsOf sees AddGoal as well.
        AEPlayerController::CallEvent(Function, Parms);
    }
    std::vector<FSeenGoal> Goals;
};

std::string TextOf(const FString& Text)
{
    return *Text;
}

class PlayerTravel : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "PT");
        // Until this call TARSIS_AddGoal holds None, and CallEvent above could not recognise the
        // event.
        RegisterTarsisEventNames();
        UClass* Class = MakeRecordingClass("RecTravelPlayer", {"AddGoal", "AddMultiMapInformation"},
                                           ATravelController::StaticClass());
        // The class made at run time takes over ATravelController's defaults before the first
        // object of it is created.
        Class->Defaults = ATravelController::StaticClass()->Defaults;
        Player = static_cast<ATravelController*>(
            UObject::CreateObject(Class, Pkg, N("TravelPlayer"), 0, nullptr, GErrorDevice, 0));
        // The controller is created directly and not through World->AddActor, so its links to
        // level, level information and pawn are set by hand.
        Player->Level = World->Level;
        Player->LevelInfo = World->Info;
        Player->EPawn = World->PlayerPawn;
        World->PlayerPawn->Health = 77;
        Info = World->AddActor<ATravelPlayerInfo>("TravelInfo");
        Info->MapId = 5;
        Info->FNA = 1, Info->FNK = 2, Info->NBKN = 3, Info->NBKL = 4;
        Info->NOISYN = 0.25f, Info->LUMIN = 0.5f;
        // With the level time of 75.5 set below, the time played comes to 75.5 - 10 = 65.5, the
        // TIMEPLAYED value the tests expect.
        Info->PlayStartTime = 10.0f;
        Player->PlayerInfo = Info;
        Player->NoteList = World->MakeList("Notes");
        World->Level->URL.Map = "Map05";
        World->Level->LevelTime = 75.5f;
        // The block is a global that outlives a test; it is emptied here and again in TearDown so
        // that no test sees another's bytes.
        GLastTravelBlock.Empty();
    }
    void TearDown() override
    {
        GLastTravelBlock.Empty();
        World.reset();
        EventRecorderTest::TearDown();
    }
    // Appends a goal to the end of the controller's list, so the order of the calls is the goals'
    // age, which decides what is dropped first when the block is too large.
    UENote* AddNote(const char* Id, bool bCompleted, const char* Section = "Sec", const char* Key = "Key")
    {
        UENote* Note = new (Pkg, FName()) UENote;
        Note->NoteId = N(Id);
        Note->NoteFlags = bCompleted ? NOTE_Completed : 0;
        Note->Priority = 3;
        Note->NoteSection = Section;
        Note->NoteKey = Key;
        Note->NotePackage = "Pack";
        Note->ShrinkSection = "SSec";
        Note->ShrinkKey = "SKey";
        Note->ShrinkPackage = "SPack";
        Player->NoteList->Append(Note);
        return Note;
    }
    std::string WriteOptions(s32 bTravelData)
    {
        FString Text;
        Player->WriteTravelOptions(Text, bTravelData);
        return TextOf(Text);
    }

    std::unique_ptr<FFrameworkWorld> World;
    // A member, so each test starts with an area that holds nothing.
    FFakeTravelArea Area;
    ATravelController* Player = nullptr;
    ATravelPlayerInfo* Info = nullptr;
};

TEST_F(PlayerTravel, WithoutGoalsTheOptionsCarryThreeRecordsAndTheBlockTheSameText)
{
    Info->PlayerName = "Ana";
    const std::string Records =
        "HEALTH HEALTH=77\nICON NEWGOAL=0\n"
        "PINFO MAPID=5 TIMEPLAYED=65.50 FNA=1 FNK=2 NBKN=3 NBKL=4 NOISYN=0.25 LUMIN=0.50\n";
    // The options carry the records plus one more line break. That makes an empty line, which is
    // where the replay stops.
    EXPECT_EQ(WriteOptions(1), "PLAYERNAME=Ana MAPNAME=Map05 TRAVELDATA=TRUE " + Records + "\n");
    std::vector<u8> Block(Records.begin(), Records.end());
    // The block has no empty line at its end; a zero byte closes it instead.
    Block.push_back(0);
    EXPECT_EQ(Area.Stored(), Block);
}

TEST_F(PlayerTravel, WithoutTravelDataTheOptionsEndFalseAndTheKeptBlockIsEmptied)
{
    // A leftover byte from an earlier travel, which writing without travel data has to clear.
    GLastTravelBlock.AddItem(7);
    EXPECT_EQ(WriteOptions(0), "PLAYERNAME= MAPNAME=Map05 TRAVELDATA=FALSE ");
    EXPECT_EQ(GLastTravelBlock.Num(), 0);
    EXPECT_TRUE(Area.Stored().empty());
}

TEST_F(PlayerTravel, TheMapLabelIsWrittenOnce)
{
    Info->MapLabel = N("B2");
    EXPECT_EQ(WriteOptions(0), "PLAYERNAME= MAPNAME=Map05#B2 TRAVELDATA=FALSE ");
    // Writing uses the label up by setting it to None, so the second call gives the plain map
    // name.
    EXPECT_TRUE(Info->MapLabel.IsNone());
    EXPECT_EQ(WriteOptions(0), "PLAYERNAME= MAPNAME=Map05 TRAVELDATA=FALSE ");
}

TEST_F(PlayerTravel, GoalLinesFollowTheListAndSkipOtherValues)
{
    AddNote("G1", false);
    Player->NoteList->Append(Info); // not a note
    AddNote("G2", true);
    FString Text;
    Player->WriteTravelRecords(Text);
    const std::string Records = TextOf(Text);
    const std::string Goal1 =
        "GOAL ID=G1 PRIORITY=3 COMPLETED=0 NOTESECTION=Sec NOTEKEY=Key NOTEPACKAGE=Pack "
        "SHRINKSECTION=SSec SHRINKKEY=SKey SHRINKPACKAGE=SPack\n";
    // Position 0 fixes the order: health first, then the goals as they stand in the list, with no
    // line for the entry that is not a note.
    EXPECT_EQ(Records.find("HEALTH HEALTH=77\n" + Goal1 + "GOAL ID=G2 PRIORITY=3 COMPLETED=1 "), 0u);
    EXPECT_NE(Records.find("SPack\nICON NEWGOAL=0\nPINFO "), std::string::npos);
}

TEST_F(PlayerTravel, WrittenRecordsReplayOnTheFarSide)
{
    // The blank, "|" and "//" would each break the text apart if written as they are; the goal
    // below adds a line break.
    Info->PlayerName = "A B|C//D";
    AddNote("Goal_1", false, "Sec tion|x", "key//rest\nline");
    AddNote("Goal_2", true);
    Player->PlayerFlags |= EPLAYER_NewGoal;
    const std::string Options = WriteOptions(1);
    EXPECT_EQ(Options.find("PLAYERNAME=A%20B%7CC%2F%2FD MAPNAME=Map05 TRAVELDATA=TRUE "), 0u);
    // The player name reads back whole.
    char Name[256];
    ASSERT_TRUE(ParseKeyText(Options.c_str(), "PLAYERNAME=", Name, sizeof(Name)));
    EXPECT_EQ(TextOf(UnescapeTravelText(Name)), "A B|C//D");

    // The far side: a fresh level, the block left in the travel-data area.
    World->PlayerPawn->Health = 1;
    Player->PlayerFlags = 0;
    // Everything the replay should restore is wiped first, so the values checked later can only
    // come from the records. MapId stays 5, because statistics of another map are not applied.
    Info->FNA = Info->FNK = Info->NBKN = Info->NBKL = 0;
    Info->NOISYN = Info->LUMIN = 0.0f;
    // Start and level time are equal, so the time played is 0 before the replay. Afterwards the
    // start must lie near 100 - 65.5 = 34.5.
    Info->PlayStartTime = 100.0f;
    World->Level->LevelTime = 100.0f;
    UESList* Notes = Player->NoteList;
    Player->ReadTravelOptions(Options.c_str());

    // The old goals are gone from the list; the replayed ones come as events, which this
    // controller only keeps in Goals.
    EXPECT_TRUE(Notes->IsEmpty());
    EXPECT_EQ(World->PlayerPawn->Health, 77);
    EXPECT_TRUE(Player->PlayerFlags & EPLAYER_NewGoal);
    EXPECT_EQ(Info->FNA, 1);
    EXPECT_EQ(Info->NBKL, 4);
    EXPECT_FLOAT_EQ(Info->NOISYN, 0.25f);
    EXPECT_FLOAT_EQ(Info->LUMIN, 0.5f);
    // The time is written with two decimals, hence the tolerance of half a hundredth.
    EXPECT_NEAR(World->Level->LevelTime - Info->PlayStartTime, 65.5f, 0.005f);
    ASSERT_EQ(Player->Goals.size(), 2u);
    EXPECT_EQ(Player->Goals[0].Id, "Goal_1");
    EXPECT_EQ(Player->Goals[0].Section, "Sec tion|x");
    EXPECT_EQ(Player->Goals[0].Key, "key//rest\nline");
    EXPECT_EQ(Player->Goals[0].Package, "Pack");
    EXPECT_EQ(Player->Goals[0].ShrinkPackage, "SPack");
    EXPECT_EQ(Player->Goals[0].Completed, 0);
    EXPECT_EQ(Player->Goals[1].Completed, 1);
    EXPECT_EQ(Player->Goals[1].Priority, 3);
    EXPECT_EQ(GLastTravelBlock.Num(), s32(Area.Stored().size()));
    EXPECT_EQ(EventsOf(Player), (std::vector<std::string>{"AddGoal", "AddGoal"}));
}

TEST_F(PlayerTravel, OptionsWithoutTravelDataAskForTheMultiMapInformation)
{
    // A missing TRAVELDATA key and an explicit FALSE must lead to the same single event.
    for (const char* Options : {"MAPNAME=Map05 ", "MAPNAME=Map05 TRAVELDATA=FALSE "})
    {
        Recorded.clear();
        Player->ReadTravelOptions(Options);
        EXPECT_EQ(EventsOf(Player), std::vector<std::string>{"AddMultiMapInformation"}) << Options;
    }
    // Announced, but the area holds nothing: nothing is replayed.
    Recorded.clear();
    UENote* Kept = AddNote("Kept", false);
    Player->ReadTravelOptions("TRAVELDATA=1 ");
    EXPECT_TRUE(EventsOf(Player).empty());
    // The goal list is left alone when there is no block to replay.
    EXPECT_EQ(Player->NoteList->Front(), Kept);
}

TEST_F(PlayerTravel, TheReplayReadsItsLinesAsTheFormatSays)
{
    struct FCase
    {
        const char* Text;
        s32 Health;
        bool bIconBefore, bIconAfter;
    };
    // In order: words match in any case; HEALTHY is not HEALTH, and HEALTH without its key changes
    // nothing; NEWGOAL=0 does not clear a flag already set; any other number sets it; a missing
    // NEWGOAL counts as 0. A line holding only "//" reads as empty and ends the replay at 20, and
    // a leading empty line ends it at once. Last, "|" separates lines like a line break, and the
    // final line needs no break after it.
    const FCase Cases[] = {
        {"health health=50\n", 50, false, false},
        {"HEALTHY HEALTH=50\nHEALTH\n", 1, false, false},
        {"ICON NEWGOAL=0\n", 1, true, true},
        {"ICON NEWGOAL=2\n", 1, false, true},
        {"ICON NEWNOTE=1\n", 1, false, false},
        {"HEALTH HEALTH=20\n//\nHEALTH HEALTH=30\n", 20, false, false},
        {"\nHEALTH HEALTH=30\n", 1, false, false},
        {"SELECTEDITEM HEALTH=5|ITEM NAME=X NUM=1|WEAPON NAME=Y AMMO=2|HEALTH HEALTH=9", 9, false, false},
    };
    for (const FCase& Case : Cases)
    {
        World->PlayerPawn->Health = 1;
        Player->PlayerFlags = Case.bIconBefore ? u32(EPLAYER_NewGoal) : 0u;
        Player->ReadTravelRecords(Case.Text);
        EXPECT_EQ(World->PlayerPawn->Health, Case.Health) << Case.Text;
        EXPECT_EQ((Player->PlayerFlags & EPLAYER_NewGoal) != 0, Case.bIconAfter) << Case.Text;
    }
}

TEST_F(PlayerTravel, IncompleteOrForeignRecordsAreSkipped)
{
    // Three lines fail for different reasons: the goal lacks SHRINKPACKAGE, the first PINFO is
    // complete but belongs to map 6 while Info is on map 5, and the second has the right map but
    // no LUMIN.
    Player->ReadTravelRecords("GOAL ID=G PRIORITY=1 COMPLETED=0 NOTESECTION=a NOTEKEY=b NOTEPACKAGE=c "
                              "SHRINKSECTION=d SHRINKKEY=e\n"
                              "PINFO MAPID=6 TIMEPLAYED=1 FNA=9 FNK=9 NBKN=9 NBKL=9 NOISYN=9 LUMIN=9\n"
                              "PINFO MAPID=5 TIMEPLAYED=1 FNA=9 FNK=9 NBKN=9 NBKL=9 NOISYN=9\n");
    EXPECT_TRUE(Player->Goals.empty());
    EXPECT_EQ(Info->FNA, 1);
    EXPECT_FLOAT_EQ(Info->PlayStartTime, 10.0f);
}

TEST_F(PlayerTravel, ABlockTooLargeForTheAreaDropsTheOldestCompletedGoalsFirst)
{
    const std::string Long(1000, 'k');
    // Goals 1 and 4 are still open, the rest completed. Dropping therefore takes N0, passes over
    // the open N1 and takes N2.
    for (s32 i = 0; i < 9; i++)
        AddNote(("N" + std::to_string(i)).c_str(), i != 1 && i != 4, "S", Long.c_str());
    FString Text;
    Player->WriteTravelRecords(Text);
    const std::string Records = TextOf(Text);
    // The closing zero counts towards the limit, so the text itself must stay at least one byte
    // below it.
    EXPECT_LT(Records.size() + 1, size_t(kTravelDataLimit) + 1);
    // Nine lines of about 1070 bytes: two must go, the two oldest completed.
    for (const char* Gone : {"ID=N0 ", "ID=N2 "})
        EXPECT_EQ(Records.find(Gone), std::string::npos) << Gone;
    for (const char* Kept : {"ID=N1 ", "ID=N3 ", "ID=N4 ", "ID=N8 "})
        EXPECT_NE(Records.find(Kept), std::string::npos) << Kept;
    // The whole travel goes through: the area takes the block.
    WriteOptions(1);
    EXPECT_EQ(Area.Stored().size(), Records.size() + 1);
}

TEST(TravelRecordText, TheEscapeRoundTripsEveryByte)
{
    std::string All;
    // Byte 0 is left out because it would end the string.
    for (s32 c = 1; c < 256; c++)
        All.push_back(char(c));
    FString Escaped;
    AppendTravelEscaped(Escaped, All.c_str());
    for (const char* Forbidden : {" ", "\t", ",", "|", "//", "\n", "\r", "\"", "="})
        EXPECT_EQ(std::string(*Escaped).find(Forbidden), std::string::npos) << Forbidden;
    EXPECT_EQ(std::string(*UnescapeTravelText(*Escaped)), All);
    // Plain words and a stray percent sign read as they stand.
    EXPECT_EQ(std::string(*UnescapeTravelText("Key_1.a-b 5%z %2 %00")), "Key_1.a-b 5%z %2 %00");
}

} // namespace
