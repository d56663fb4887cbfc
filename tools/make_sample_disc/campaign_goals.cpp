#include "tools/make_sample_disc/campaign_goals.h"

#include "core/object/properties.h"
#include "engine/world/ai_support.h"
#include "framework/game_info.h"
#include "framework/gameplay/lights_volumes.h"
#include "framework/hud/hud.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "framework/player/travel_records.h"
#include "tools/make_sample_disc/campaign_maps.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/script_building.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

using namespace disc_script;

namespace
{
namespace goals
{
// The goals page's bridges.
constexpr u16 kShowMapGoalNative = 1851;
constexpr u16 kShowGoalCompletedNative = 1852;

// The resolver of a listing's symbols: the names it was given.
struct FSymbols
{
    std::map<std::string, UObject*> Named;
    UObject* operator()(const std::string& Symbol) const
    {
        const auto Found = Named.find(Symbol);
        return Found == Named.end() ? nullptr : Found->second;
    }
};

// The strings of a note, in their order in the note and in "AddGoal".
constexpr std::pair<const char*, FString UENote::*> kNoteStrings[] = {
    {"NoteSection", &UENote::NoteSection}, {"NoteKey", &UENote::NoteKey},
    {"NotePackage", &UENote::NotePackage}, {"ShrinkSection", &UENote::ShrinkSection},
    {"ShrinkKey", &UENote::ShrinkKey},     {"ShrinkPackage", &UENote::ShrinkPackage},
};

// The note's fields and the controller's goal list as script variables.
void DeclareNoteFields()
{
    UClass* Note = UENote::StaticClass();
    DeclareMember<UIntProperty>(Note, "NoteFlags", &UENote::NoteFlags);
    DeclareMember<UNameProperty>(Note, "NoteId", &UENote::NoteId);
    DeclareMember<UIntProperty>(Note, "Priority", &UENote::Priority);
    for (const auto& [Name, Member] : kNoteStrings)
        DeclareMember<UStrProperty>(Note, Name, Member);
    DeclareMember<UObjectProperty>(AEPlayerController::StaticClass(), "NoteList",
                                   &AEPlayerController::NoteList)
        ->PropertyClass = UESList::StaticClass();
}

// native(1851) function ShowMapGoal(name GoalId, string Text, int Value);
// native(1852) function ShowGoalCompleted(name GoalId);
// the goals page's bridges, declared so that their calls' operands are
// checked against their types.
void DeclareGoalNatives()
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Show = MakeFunction(Player, "ShowMapGoal", FUNC_Native);
    Show->NativeIndex = kShowMapGoalNative;
    AddLocal<UNameProperty>(Show, "GoalId", CPF_Parm);
    AddLocal<UStrProperty>(Show, "Text", CPF_Parm);
    AddLocal<UIntProperty>(Show, "Value", CPF_Parm);
    FinishFunction(Player, Show);
    UFunction* Completed = MakeFunction(Player, "ShowGoalCompleted", FUNC_Native);
    Completed->NativeIndex = kShowGoalCompletedNative;
    AddLocal<UNameProperty>(Completed, "GoalId", CPF_Parm);
    FinishFunction(Player, Completed);
}

void AddNoteSymbols(FSymbols& S)
{
    for (const char* Name : {"NoteFlags", "NoteId", "Priority"})
        S.Named[std::string("Note") + Name] = Variable(UENote::StaticClass(), Name);
    for (const auto& [Name, Member] : kNoteStrings)
        S.Named[std::string("Note") + Name] = Variable(UENote::StaticClass(), Name);
    S.Named["NoteList"] = Variable(AEPlayerController::StaticClass(), "NoteList");
    S.Named["Head"] = Variable(UESList::StaticClass(), "Head");
    S.Named["Value"] = Variable(UEListNode::StaticClass(), "Value");
    S.Named["Next"] = Variable(UEListNode::StaticClass(), "Next");
    S.Named["NoteClass"] = UENote::StaticClass();
    S.Named["ListClass"] = UESList::StaticClass();
}

// function ENote FindGoal(name Id):
//   if (NoteList == None) return None;
//   for (Node = NoteList.Head; Node != None; Node = Node.Next)
//       if (ENote(Node.Value) != None && ENote(Node.Value).NoteId == Id)
//           return ENote(Node.Value);
//   return None;
bool DefineFindGoal(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Find = MakeFunction(Player, "FindGoal", 0);
    FSymbols S;
    AddNoteSymbols(S);
    S.Named["Id"] = AddLocal<UNameProperty>(Find, "Id", CPF_Parm);
    AddObjectParm(Find, "ReturnValue", CPF_ReturnParm, UENote::StaticClass());
    S.Named["Node"] = AddLocalObject(Find, "Node", UEListNode::StaticClass());
    LayOut(Find);
    return DefineListedCode(Player, Find, S, Error);
}

// event AddGoal(name NoteId, string Unused1, string NoteSection,
//               string NoteKey, string NotePackage, int Priority,
//               string Unused2, string ShrinkSection, string ShrinkKey,
//               string ShrinkPackage, int Completed):
//   Note = FindGoal(NoteId);
//   if (Note == None) {
//       if (NoteList == None) NoteList = new(self) class'ESList';
//       Note = new(self) class'ENote'; Note.NoteId = NoteId;
//       for (Node = NoteList.Head; Node != None; Node = Node.Next)   (in order of priority)
//           if (ENote(Node.Value).Priority > Priority) break;
//       if (Node != None) NoteList.InsertBefore(Note, Node.Value); else NoteList.Append(Note);
//   }
//   Note.NoteSection = NoteSection; ... Note.ShrinkPackage = ShrinkPackage;
//   Note.Priority = Priority;
//   if (Completed != 0) Note.NoteFlags = Note.NoteFlags | 1;
//   else Note.NoteFlags = Note.NoteFlags & ~1;
// The list keeps its order whatever order the goals are given back in (the
// quick load's restore gives them from the last to the first, the travel
// records from the first to the last); goals of one priority stay in the
// order they came. The goals page is told by ShowGoals, once the goals are
// in.
// Its parameters are the travel records' parameter record, which the
// native replay hands over as it is: their layout must be that record's.
bool DefineAddGoal(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Event = MakeFunction(Player, "AddGoal", 0);
    FSymbols S;
    AddNoteSymbols(S);
    FAddGoalParms Record;
    const auto At = [&Record](const void* Member)
    { return s32(static_cast<const u8*>(Member) - reinterpret_cast<const u8*>(&Record)); };
    const std::pair<UProperty*, s32> Parms[] = {
        {AddLocal<UNameProperty>(Event, "NoteId", CPF_Parm), At(&Record.NoteId)},
        {AddLocal<UStrProperty>(Event, "Unused1", CPF_Parm), At(&Record.Unused1)},
        {AddLocal<UStrProperty>(Event, "NoteSection", CPF_Parm), At(&Record.NoteSection)},
        {AddLocal<UStrProperty>(Event, "NoteKey", CPF_Parm), At(&Record.NoteKey)},
        {AddLocal<UStrProperty>(Event, "NotePackage", CPF_Parm), At(&Record.NotePackage)},
        {AddLocal<UIntProperty>(Event, "Priority", CPF_Parm), At(&Record.Priority)},
        {AddLocal<UStrProperty>(Event, "Unused2", CPF_Parm), At(&Record.Unused2)},
        {AddLocal<UStrProperty>(Event, "ShrinkSection", CPF_Parm), At(&Record.ShrinkSection)},
        {AddLocal<UStrProperty>(Event, "ShrinkKey", CPF_Parm), At(&Record.ShrinkKey)},
        {AddLocal<UStrProperty>(Event, "ShrinkPackage", CPF_Parm), At(&Record.ShrinkPackage)},
        {AddLocal<UIntProperty>(Event, "Completed", CPF_Parm), At(&Record.Completed)},
    };
    for (const auto& [Parm, Offset] : Parms)
        S.Named[Parm->GetName()] = Parm;
    S.Named["Note"] = AddLocalObject(Event, "Note", UENote::StaticClass());
    S.Named["Node"] = AddLocalObject(Event, "Node", UEListNode::StaticClass());
    S.Named["FindGoal"] = FindFieldOfClass<UFunction>(Player, ScriptName("FindGoal"));
    LayOut(Event);
    for (const auto& [Parm, Offset] : Parms)
        if (Parm->Offset != Offset)
        {
            Error = std::string("AddGoal: the parameter ") + Parm->GetName() + " is at " +
                    std::to_string(Parm->Offset) + ", the travel record's at " + std::to_string(Offset);
            return false;
        }
    if (Event->ParmsSize > s32(sizeof(FAddGoalParms)))
    {
        Error = "AddGoal: the parameters are larger than the travel record";
        return false;
    }
    return DefineListedCode(Player, Event, S, Error);
}

// The HUD's message fields and the controller's HUD, for a listing that
// shows a goal on the HUD.
void AddHudMessageSymbols(FSymbols& S)
{
    DeclareCampaignHudMessage();
    S.Named["HudClass"] = ATarsisMainHUD::StaticClass();
    S.Named["MyHUD"] = Variable(APlayerController::StaticClass(), "MyHUD");
    for (const char* Name : {"MessageText", "MessageDuration", "MessageFlags"})
        S.Named[Name] = Variable(ATarsisMainHUD::StaticClass(), Name);
}

// An object parameter or local of a goal script function.
struct FGoalObject
{
    const char* Name;
    UClass* Class;
    bool bParm = false;
};

// The controller's function Name, whose listing reads notes and, with bHud,
// the HUD's message: its object parameters and locals, in order, are Objects.
bool DefineNoteFunction(const char* Name, std::initializer_list<FGoalObject> Objects, bool bHud,
                        std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Function = MakeFunction(Player, Name, 0);
    FSymbols S;
    AddNoteSymbols(S);
    for (const FGoalObject& Object : Objects)
        S.Named[Object.Name] = Object.bParm ? AddObjectParm(Function, Object.Name, 0, Object.Class)
                                            : AddLocalObject(Function, Object.Name, Object.Class);
    LayOut(Function);
    if (bHud) AddHudMessageSymbols(S);
    return DefineListedCode(Player, Function, S, Error);
}

// function ShowGoals(): the goals page lists the goal list, in its order,
// under a line that names the lock-on's key (the fight's way to aim):
//   ShowMapGoal('MapGoal', "Hold Q (L) to lock on to an opponent", 0);
//   if (NoteList == None) return;
//   for (Node = NoteList.Head; Node != None; Node = Node.Next)
//       if ((Note = ENote(Node.Value)) != None)
//           ShowMapGoal(Note.NoteId, Localize(Note.NoteSection, Note.NoteKey, Note.NotePackage),
//                       Note.NoteFlags & 1);
// (the page keeps the order in which it first hears of each goal).
bool DefineShowGoals(std::string& Error)
{
    return DefineNoteFunction(
        "ShowGoals", {{"Node", UEListNode::StaticClass()}, {"Note", UENote::StaticClass()}}, false, Error);
}

// function NameGoal(ENote Goal): the HUD's message names the goal:
//   Hud = TarsisMainHUD(MyHUD);
//   if (Hud == None || Goal == None) return;
//   Hud.MessageText = "Goal: " $ Localize(Goal.NoteSection, Goal.NoteKey, Goal.NotePackage);
//   Hud.MessageDuration = kGoalMessageSeconds; Hud.MessageFlags = Hud.MessageFlags | 0x10;
bool DefineNameGoal(std::string& Error)
{
    return DefineNoteFunction("NameGoal",
                              {{"Goal", UENote::StaticClass(), true}, {"Hud", ATarsisMainHUD::StaticClass()}},
                              true, Error);
}

// function ExplainBarredExit(): the HUD's message says why the exit does
// not open:
//   Hud = TarsisMainHUD(MyHUD);
//   if (Hud == None) return;
//   Hud.MessageText = kCampaignBarredExitText;
//   Hud.MessageDuration = kCampaignBarredExitSeconds; Hud.MessageFlags = Hud.MessageFlags | 0x10;
bool DefineBarredExitNotice(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Explain = MakeFunction(Player, "ExplainBarredExit", 0);
    FSymbols S;
    S.Named["Hud"] = AddLocalObject(Explain, "Hud", ATarsisMainHUD::StaticClass());
    LayOut(Explain);
    AddHudMessageSymbols(S);
    return DefineListedCode(Player, Explain, S, Error,
                            {{"Text", std::string("\"") + kCampaignBarredExitText + "\""},
                             {"Seconds", std::to_string(kCampaignBarredExitSeconds)}});
}

// function GiveExitGoal(): (a done exit goal, the map before's, opens again
// for this map's exit)
//   Note = FindGoal('ReachExit');
//   if (Note != None && (Note.NoteFlags & 1) == 0) return;
//   AddGoal('ReachExit', "", Section, "Exit", Package, 3, "", "", "", "", 0);
//   ShowGoals();
//   NameGoal(FindGoal('ReachExit'));
bool DefineExitGoal(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Give = MakeFunction(Player, "GiveExitGoal", 0);
    FSymbols S;
    AddNoteSymbols(S);
    S.Named["Note"] = AddLocalObject(Give, "Note", UENote::StaticClass());
    LayOut(Give);
    for (const char* Name : {"FindGoal", "AddGoal", "ShowGoals", "NameGoal"})
        S.Named[Name] = FindFieldOfClass<UFunction>(Player, ScriptName(Name));
    return DefineListedCode(Player, Give, S, Error);
}

// function CompleteMapGoals(): the map is won, so every goal on the list is
// done (the next map's records carry them done):
//   for (Node = NoteList.Head; Node != None; Node = Node.Next)
//       if ((Note = ENote(Node.Value)) != None && (Note.NoteFlags & 1) == 0)
//       { Note.NoteFlags = Note.NoteFlags | 1; ShowGoalCompleted(Note.NoteId); }
bool DefineCompleteMapGoals(std::string& Error)
{
    return DefineNoteFunction("CompleteMapGoals",
                              {{"Node", UEListNode::StaticClass()}, {"Note", UENote::StaticClass()}}, false,
                              Error);
}

// function CompleteGoal(name Id):
//   Note = FindGoal(Id);
//   if (Note == None) return;
//   Note.NoteFlags = Note.NoteFlags | 1;
//   ShowGoalCompleted(Id);
//   GiveExitGoal();
bool DefineCompleteGoal(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Complete = MakeFunction(Player, "CompleteGoal", 0);
    FSymbols S;
    AddNoteSymbols(S);
    S.Named["Id"] = AddLocal<UNameProperty>(Complete, "Id", CPF_Parm);
    S.Named["Note"] = AddLocalObject(Complete, "Note", UENote::StaticClass());
    for (const char* Name : {"FindGoal", "GiveExitGoal"})
        S.Named[Name] = FindFieldOfClass<UFunction>(Player, ScriptName(Name));
    LayOut(Complete);
    return DefineListedCode(Player, Complete, S, Error);
}

// event AddMultiMapInformation():
//   Goal = FindGoal('ReachExit');     (a map's start after the map before was
//                                      won: its goals, all done, are put away)
//   if (TarsisLevelInfo(Level).CurrentCheckPoint == 0 && Goal != None && (Goal.NoteFlags & 1) != 0)
//       NoteList = None;
//   Hud = TarsisMainHUD(MyHUD);   (a start from a checkpoint, a load, follows the
//                                  exit's goal that the checkpoint gave, while open)
//   if (Hud != None && Hud.MessageText == "" && TarsisLevelInfo(Level).CurrentCheckPoint > 0)
//   {
//       Goal = FindGoal('ReachExit');
//       if (Goal != None && (Goal.NoteFlags & 1) == 0) NameGoal(Goal);
//   }
//   foreach AllActors(class'ESaveCheckPointVolume', Found) {
//       CheckPoint = ESaveCheckPointVolume(Found);
//       if (CheckPoint.Tag == 'None') continue;
//       if (FindGoal(CheckPoint.Tag) == None)
//           AddGoal(CheckPoint.Tag, "", Section, Prefix $ string(CheckPoint.CheckPointId),
//                   Package, CheckPoint.CheckPointId, "", "", "", "", 0);
//       if ((FindGoal(CheckPoint.Tag).NoteFlags & 1) != 0) continue;   (done: a load brought it back)
//       Hud = TarsisMainHUD(MyHUD);   (else the first open goal shows on the HUD)
//       if (Hud != None && Hud.MessageText == "") NameGoal(FindGoal(CheckPoint.Tag));
//   }
//   ShowGoals();   (the goals page: those the travel or the load gave back, and the map's)
bool DefineMapGoals(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Event = MakeFunction(Player, "AddMultiMapInformation", 0);
    FSymbols S;
    S.Named["Found"] = AddLocalObject(Event, "Found", AActor::StaticClass());
    S.Named["CheckPoint"] = AddLocalObject(Event, "CheckPoint", AESaveCheckPointVolume::StaticClass());
    S.Named["Hud"] = AddLocalObject(Event, "Hud", ATarsisMainHUD::StaticClass());
    S.Named["Goal"] = AddLocalObject(Event, "Goal", UENote::StaticClass());
    LayOut(Event);
    AddHudMessageSymbols(S);
    S.Named["CheckPointClass"] = AESaveCheckPointVolume::StaticClass();
    S.Named["Tag"] = Variable(AActor::StaticClass(), "Tag");
    S.Named["CheckPointId"] = Variable(AESaveCheckPointVolume::StaticClass(), "CheckPointId");
    S.Named["TarsisLevelInfoClass"] = ATarsisLevelInfo::StaticClass();
    S.Named["Level"] = Variable(AActor::StaticClass(), "Level");
    S.Named["CurrentCheckPoint"] =
        FindFieldOfClass<UProperty>(ATarsisLevelInfo::StaticClass(), ScriptName("CurrentCheckPoint"));
    for (const char* Name : {"FindGoal", "AddGoal", "ShowGoals", "NameGoal"})
        S.Named[Name] = FindFieldOfClass<UFunction>(Player, ScriptName(Name));
    S.Named["NoteNoteFlags"] = Variable(UENote::StaticClass(), "NoteFlags");
    S.Named["NoteList"] = Variable(AEPlayerController::StaticClass(), "NoteList");
    return DefineListedCode(Player, Event, S, Error);
}
} // namespace goals
} // namespace

std::string CampaignGoalsLocalisation()
{
    std::string Text = std::string("[") + kCampaignGoalSection + "]\r\n";
    static_assert(std::size(kCampaignGoalTexts) == std::size(kCampaignCheckPointIds));
    for (size_t i = 0; i < std::size(kCampaignGoalTexts); i++)
        Text += kCampaignGoalKeyPrefix + std::to_string(kCampaignCheckPointIds[i]) + "=" +
                kCampaignGoalTexts[i] + "\r\n";
    Text += std::string(kCampaignExitGoalKey) + "=" + kCampaignExitGoalText + "\r\n";
    return Text;
}

std::vector<UClass*> DeclareGoalListFields()
{
    DeclareMember<UObjectProperty>(UESList::StaticClass(), "Head", &UESList::Head)->PropertyClass =
        UEListNode::StaticClass();
    UClass* Node = UEListNode::StaticClass();
    DeclareMember<UObjectProperty>(Node, "Value", &UEListNode::Value)->PropertyClass = UObject::StaticClass();
    DeclareMember<UObjectProperty>(Node, "Next", &UEListNode::Next)->PropertyClass = Node;
    return {UESList::StaticClass(), Node};
}

bool DefineCampaignGoals(std::string& Error)
{
    goals::DeclareNoteFields();
    goals::DeclareGoalNatives();
    return goals::DefineFindGoal(Error) && goals::DefineAddGoal(Error) && goals::DefineShowGoals(Error) &&
           goals::DefineNameGoal(Error) && goals::DefineBarredExitNotice(Error) &&
           goals::DefineExitGoal(Error) && goals::DefineCompleteGoal(Error) &&
           goals::DefineCompleteMapGoals(Error) && goals::DefineMapGoals(Error);
}
