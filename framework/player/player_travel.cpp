// The player controller's travel options and records: what it appends to the
// options of a travel, the record block it hands to the communication
// structure, and the replay of both after the map load.
#include "framework/framework_classes.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "framework/player/travel_records.h"
#include "framework/tarsis.h"

#include "core/text/parse.h"
#include "engine/world/level.h"
#include "platform/psp/base/communication_structure.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{

// The new-goal icon is kept when it was set before the replay began.
class FControllerRecordSink final : public FTravelRecordSink
{
public:
    FControllerRecordSink(AEPlayerController& InController)
        : Controller(InController), bNewGoalBefore((InController.PlayerFlags & EPLAYER_NewGoal) != 0)
    {
    }
    void OnHealth(s32 Health) override
    {
        if (Controller.EPawn) Controller.EPawn->Health = Health;
    }
    void OnIcon(s32 NewGoal) override
    {
        if (bNewGoalBefore || NewGoal != 0)
            Controller.PlayerFlags |= EPLAYER_NewGoal;
        else
            Controller.PlayerFlags &= ~u32(EPLAYER_NewGoal);
    }
    // The script creates the goal.
    void OnGoal(FAddGoalParms& Goal) override { RaiseTarsisEvent(&Controller, TARSIS_AddGoal, &Goal); }
    // Only the statistics of this map; the time already played keeps counting.
    void OnPlayerStats(const FTravelPlayerStats& Stats) override
    {
        AEPlayerInfo* Info = Controller.PlayerInfo;
        if (!Info || Stats.MapId != Info->MapId) return;
        Info->PlayStartTime -= Stats.TimePlayed;
        Info->FNA = Stats.Counters[0];
        Info->FNK = Stats.Counters[1];
        Info->NBKN = Stats.Counters[2];
        Info->NBKL = Stats.Counters[3];
        Info->NOISYN = Stats.Values[0];
        Info->LUMIN = Stats.Values[1];
    }

private:
    AEPlayerController& Controller;
    bool bNewGoalBefore;
};

// The goal's strings are escaped: a blank, "|" or "//" in one would end the
// value or the line.
FString TravelGoalLine(const UENote& Note)
{
    FString Line("GOAL ID=");
    AppendTravelEscaped(Line, *Note.NoteId);
    Line += FString::Printf(" PRIORITY=%d COMPLETED=%d", Note.Priority,
                            (Note.NoteFlags & NOTE_Completed) ? 1 : 0);
    const std::pair<const char*, const FString*> Strings[] = {
        {" NOTESECTION=", &Note.NoteSection}, {" NOTEKEY=", &Note.NoteKey},
        {" NOTEPACKAGE=", &Note.NotePackage}, {" SHRINKSECTION=", &Note.ShrinkSection},
        {" SHRINKKEY=", &Note.ShrinkKey},     {" SHRINKPACKAGE=", &Note.ShrinkPackage},
    };
    for (const auto& [Key, Value] : Strings)
    {
        Line += Key;
        AppendTravelEscaped(Line, **Value);
    }
    Line += "\n";
    return Line;
}

} // namespace

AEPlayerController::AEPlayerController()
{
    appClearActorNames(this);
}

void AEPlayerController::WriteTravelOptions(FString& TravelText, s32 bTravelData)
{
    // The name is escaped: a blank, "|" or "//" in it would end the option
    // or the line.
    TravelText += "PLAYERNAME=";
    if (PlayerInfo) AppendTravelEscaped(TravelText, *PlayerInfo->PlayerName);
    TravelText += " ";
    const char* Map = Level ? *Level->URL.Map : "";
    if (PlayerInfo && !PlayerInfo->MapLabel.IsNone())
    {
        TravelText += FString::Printf("MAPNAME=%s#%s ", Map, *PlayerInfo->MapLabel);
        PlayerInfo->MapLabel = FName(NAME_None);
    }
    else
        TravelText += FString::Printf("MAPNAME=%s ", Map);

    if (!bTravelData)
    {
        TravelText += "TRAVELDATA=FALSE ";
        ResetTravelBlock();
        return;
    }
    TravelText += "TRAVELDATA=TRUE ";
    FString Records;
    WriteTravelRecords(Records);
    TArray<u8> Block;
    Block.Add(Records.Len() + 1);
    std::memcpy(Block.GetData(), *Records, size_t(Records.Len()) + 1);
    StoreTravelBlock(Block);
    TravelText += Records;
    TravelText += "\n";
}

void AEPlayerController::WriteTravelRecords(FString& Text)
{
    FString Head;
    if (EPawn) Head = FString::Printf("HEALTH HEALTH=%d\n", EPawn->Health);

    struct FGoalLine
    {
        FString Line;
        bool bCompleted;
    };
    std::vector<FGoalLine> Goals;
    for (UEListNode* Node = NoteList ? NoteList->Head : nullptr; Node; Node = Node->Next)
        if (Node->Value && Node->Value->IsA(UENote::StaticClass()))
        {
            const UENote& Note = *static_cast<UENote*>(Node->Value);
            Goals.push_back({TravelGoalLine(Note), (Note.NoteFlags & NOTE_Completed) != 0});
        }

    FString Tail = FString::Printf("ICON NEWGOAL=%d\n", (PlayerFlags & EPLAYER_NewGoal) ? 1 : 0);
    if (PlayerInfo)
    {
        const AEPlayerInfo& Info = *PlayerInfo;
        const float LevelTime = Level ? Level->LevelTime : 0.0f;
        Tail += FString::Printf("PINFO MAPID=%d TIMEPLAYED=%1.2f FNA=%d FNK=%d NBKN=%d NBKL=%d NOISYN=%1.2f "
                                "LUMIN=%1.2f\n",
                                Info.MapId, LevelTime - Info.PlayStartTime, Info.FNA, Info.FNK, Info.NBKN,
                                Info.NBKL, Info.NOISYN, Info.LUMIN);
    }

    // The block (with its zero byte) must fit the travel-data area, or the
    // level change would stop the game: the oldest completed goals go first,
    // then the oldest open ones.
    size_t Size = size_t(Text.Len()) + size_t(Head.Len()) + size_t(Tail.Len()) + 1;
    for (const FGoalLine& Goal : Goals)
        Size += size_t(Goal.Line.Len());
    std::vector<bool> Dropped(Goals.size(), false);
    for (const bool bCompletedPass : {true, false})
        for (size_t i = 0; i < Goals.size() && Size > kTravelDataLimit; i++)
            if (!Dropped[i] && (Goals[i].bCompleted || !bCompletedPass))
            {
                Dropped[i] = true;
                Size -= size_t(Goals[i].Line.Len());
            }

    Text += Head;
    for (size_t i = 0; i < Goals.size(); i++)
        if (!Dropped[i]) Text += Goals[i].Line;
    Text += Tail;
}

void AEPlayerController::ReadTravelOptions(const char* Options)
{
    // The name is read as the format has it; nothing uses it.
    char PlayerName[256];
    if (ParseKeyText(Options, "PLAYERNAME=", PlayerName, sizeof(PlayerName)))
        (void)UnescapeTravelText(PlayerName);

    s32 bTravelData = 0;
    if (!ParseKeyBool(Options, "TRAVELDATA=", bTravelData) || !bTravelData)
    {
        RaiseTarsisEvent(this, TARSIS_AddMultiMapInformation);
        return;
    }
    TArray<u8> Block;
    LoadTravelBlock(Block);
    if (Block.Num() > 0)
    {
        // The old nodes are left to garbage collection.
        if (NoteList) NoteList->Head = nullptr;
        // The bytes come from the other program: the text ends at the block's
        // end even when its zero byte is missing.
        if (Block.Last() != 0) Block.AddItem(0);
        ReadTravelRecords(reinterpret_cast<const char*>(Block.GetData()));
    }
    Block.Empty();
}

void AEPlayerController::ReadTravelRecords(const char* Text)
{
    FControllerRecordSink Sink(*this);
    ParseTravelRecords(Text, Sink);
}

void AEPlayerController::StoreTravelBlock(TArray<u8>& Block)
{
    WriteTravelData(Block.GetData(), Block.Num());
}

void AEPlayerController::LoadTravelBlock(TArray<u8>& Block)
{
    ReadTravelData(&Block);
    GLastTravelBlock = Block;
}

void AEPlayerController::ResetTravelBlock()
{
    GLastTravelBlock.Empty();
}
