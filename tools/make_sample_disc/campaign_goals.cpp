#include "tools/make_sample_disc/campaign_goals.h"

#include "core/object/properties.h"
#include "engine/world/ai_support.h"
#include "framework/framework_classes.h"
#include "framework/game_info.h"
#include "framework/player_info.h"
#include "framework/travel_records.h"
#include "tools/make_sample_disc/campaign_maps.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/script_building.h"

#include <map>
#include <string>
#include <utility>

using namespace disc_script;

namespace
{
namespace goals
{
// Natives the listings call by number.
constexpr u16 kListAppendNative = 774;
constexpr u16 kAllActorsNative = 304;
constexpr u16 kLocalizeNative = 812;
constexpr u16 kConcatNative = 112;
constexpr u16 kStringEqualNative = 122;
constexpr u16 kShowMapGoalNative = 1851;
constexpr u16 kShowGoalCompletedNative = 1852;
// The primitive cast of an int to its decimal text.
constexpr s32 kIntToStringCast = 83;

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
    FListing Ctx;
    const std::string Node = "LocalVariable Node ";
    auto Note = [&]() { return "DynamicCast NoteClass " + Ctx(Node, "InstanceVariable Value ", 8); };
    const std::string Listing =
        "JumpIfNot @None " + IsSet("InstanceVariable NoteList ") + "Let " + Node +
        Ctx("InstanceVariable NoteList ", "InstanceVariable Head ", 8) + "Loop: JumpIfNot @None " +
        IsSet(Node) + "JumpIfNot @Next " + IsSet(Note()) + "JumpIfNot @Next " +
        CallNative(254, Ctx(Note(), "InstanceVariable NoteNoteId ", 4) + "LocalVariable Id ") + "Return " +
        Note() + "Next: Let " + Node + Ctx(Node, "InstanceVariable Next ", 8) +
        "Jump @Loop None: Return NoObject";
    return DefineCode(Player, Find, Listing.c_str(), S, Error);
}

// event AddGoal(name NoteId, string Unused1, string NoteSection,
//               string NoteKey, string NotePackage, int Priority,
//               string Unused2, string ShrinkSection, string ShrinkKey,
//               string ShrinkPackage, int Completed):
//   Note = FindGoal(NoteId);
//   if (Note == None) {
//       if (NoteList == None) NoteList = new(self) class'ESList';
//       Note = new(self) class'ENote'; Note.NoteId = NoteId; NoteList.Append(Note);
//   }
//   Note.NoteSection = NoteSection; ... Note.ShrinkPackage = ShrinkPackage;
//   Note.Priority = Priority;
//   if (Completed != 0) Note.NoteFlags = Note.NoteFlags | 1;
//   else Note.NoteFlags = Note.NoteFlags & ~1;
//   ShowMapGoal(NoteId, Localize(NoteSection, NoteKey, NotePackage), Completed);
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

    FListing Ctx;
    const std::string Note = "LocalVariable Note ";
    auto SetOnNote = [&](const std::string& Member, const std::string& Value)
    { return "Let " + Ctx(Note, "InstanceVariable Note" + Member + " ", 0) + Value; };
    std::string Strings;
    for (const auto& [Name, Member] : kNoteStrings)
        Strings += SetOnNote(Name, std::string("LocalVariable ") + Name + " ");
    auto Flags = [&]() { return Ctx(Note, "InstanceVariable NoteNoteFlags ", 4); };
    const std::string Listing =
        "Let " + Note + "FinalFunction FindGoal LocalVariable NoteId EndFunctionParms JumpIfNot @Have " +
        IsNone(Note) + "JumpIfNot @Listed " + IsNone("InstanceVariable NoteList ") +
        "Let InstanceVariable NoteList New Self Nothing Nothing ObjectConst ListClass "
        "Listed: Let " +
        Note + "New Self Nothing Nothing ObjectConst NoteClass " +
        SetOnNote("NoteId", "LocalVariable NoteId ") +
        Ctx("InstanceVariable NoteList ", CallNative(kListAppendNative, Note), 0) + "Have: " + Strings +
        SetOnNote("Priority", "LocalVariable Priority ") + "JumpIfNot @Open " +
        CallNative(155, "LocalVariable Completed IntZero ") +
        SetOnNote("NoteFlags", CallNative(158, Flags() + "IntOne ")) + "Jump @Shown Open: " +
        SetOnNote("NoteFlags",
                  CallNative(156, Flags() + "IntConst " + std::to_string(~s32(NOTE_Completed)) + " ")) +
        "Shown: " +
        CallNative(
            kShowMapGoalNative,
            "LocalVariable NoteId " +
                CallNative(kLocalizeNative,
                           "LocalVariable NoteSection LocalVariable NoteKey LocalVariable NotePackage ") +
                "LocalVariable Completed ") +
        "Return Nothing";
    return DefineCode(Player, Event, Listing.c_str(), S, Error);
}

// function CompleteGoal(name Id):
//   Note = FindGoal(Id);
//   if (Note == None) return;
//   Note.NoteFlags = Note.NoteFlags | 1;
//   ShowGoalCompleted(Id);
bool DefineCompleteGoal(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Complete = MakeFunction(Player, "CompleteGoal", 0);
    FSymbols S;
    AddNoteSymbols(S);
    S.Named["Id"] = AddLocal<UNameProperty>(Complete, "Id", CPF_Parm);
    S.Named["Note"] = AddLocalObject(Complete, "Note", UENote::StaticClass());
    S.Named["FindGoal"] = FindFieldOfClass<UFunction>(Player, ScriptName("FindGoal"));
    LayOut(Complete);
    FListing Ctx;
    const std::string Note = "LocalVariable Note ";
    const std::string Listing =
        "Let " + Note + "FinalFunction FindGoal LocalVariable Id EndFunctionParms JumpIfNot @Done " +
        IsSet(Note) + "Let " + Ctx(Note, "InstanceVariable NoteNoteFlags ", 0) +
        CallNative(158, Ctx(Note, "InstanceVariable NoteNoteFlags ", 4) + "IntOne ") +
        CallNative(kShowGoalCompletedNative, "LocalVariable Id ") + "Done: Return Nothing";
    return DefineCode(Player, Complete, Listing.c_str(), S, Error);
}

// event AddMultiMapInformation():
//   foreach AllActors(class'ESaveCheckPointVolume', Found) {
//       CheckPoint = ESaveCheckPointVolume(Found);
//       if (CheckPoint.Tag != 'None' && FindGoal(CheckPoint.Tag) == None)
//       {
//           AddGoal(CheckPoint.Tag, "", Section, Prefix $ string(CheckPoint.CheckPointId),
//                   Package, CheckPoint.CheckPointId, "", "", "", "", 0);
//           Hud = TarsisMainHUD(MyHUD);   (the first goal given shows on the HUD)
//           if (Hud != None && Hud.MessageText == "")
//           {
//               Hud.MessageText = "Goal: " $ Localize(Section, Prefix $ string(CheckPoint.CheckPointId),
//               Package); Hud.MessageDuration = kGoalMessageSeconds; Hud.MessageFlags = Hud.MessageFlags |
//               0x10;
//           }
//       }
//   }
bool DefineMapGoals(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Event = MakeFunction(Player, "AddMultiMapInformation", 0);
    FSymbols S;
    S.Named["Found"] = AddLocalObject(Event, "Found", AActor::StaticClass());
    S.Named["CheckPoint"] = AddLocalObject(Event, "CheckPoint", AESaveCheckPointVolume::StaticClass());
    S.Named["Hud"] = AddLocalObject(Event, "Hud", ATarsisMainHUD::StaticClass());
    LayOut(Event);
    DeclareCampaignHudMessage();
    S.Named["HudClass"] = ATarsisMainHUD::StaticClass();
    S.Named["MyHUD"] = Variable(APlayerController::StaticClass(), "MyHUD");
    for (const char* Name : {"MessageText", "MessageDuration", "MessageFlags"})
        S.Named[Name] = Variable(ATarsisMainHUD::StaticClass(), Name);
    S.Named["CheckPointClass"] = AESaveCheckPointVolume::StaticClass();
    S.Named["Tag"] = Variable(AActor::StaticClass(), "Tag");
    S.Named["CheckPointId"] = Variable(AESaveCheckPointVolume::StaticClass(), "CheckPointId");
    for (const char* Name : {"FindGoal", "AddGoal"})
        S.Named[Name] = FindFieldOfClass<UFunction>(Player, ScriptName(Name));
    FListing Ctx;
    const std::string CheckPoint = "LocalVariable CheckPoint ";
    auto Tag = [&]() { return Ctx(CheckPoint, "InstanceVariable Tag ", 4); };
    auto Id = [&]() { return Ctx(CheckPoint, "InstanceVariable CheckPointId ", 4); };
    auto Text = [](const char* Value) { return std::string("StringConst \"") + Value + "\" "; };
    auto Key = [&]()
    {
        return CallNative(kConcatNative, Text(kCampaignGoalKeyPrefix) + "PrimitiveCast " +
                                             std::to_string(kIntToStringCast) + " " + Id());
    };
    const std::string Hud = "LocalVariable Hud ";
    const std::string ShowOnHud =
        "Let " + Hud + "DynamicCast HudClass InstanceVariable MyHUD JumpIfNot @Next " + IsSet(Hud) +
        "JumpIfNot @Next " +
        CallNative(kStringEqualNative, Ctx(Hud, "InstanceVariable MessageText ", 0) + Text("")) + "Let " +
        Ctx(Hud, "InstanceVariable MessageText ", 0) +
        CallNative(kConcatNative, Text(kCampaignGoalMessagePrefix) +
                                      CallNative(kLocalizeNative, Text(kCampaignGoalSection) + Key() +
                                                                      Text(kCampaignGoalPackage))) +
        "Let " + Ctx(Hud, "InstanceVariable MessageDuration ", 0) + "IntConst " +
        std::to_string(kCampaignGoalMessageSeconds) + " Let " +
        Ctx(Hud, "InstanceVariable MessageFlags ", 0) +
        CallNative(158, Ctx(Hud, "InstanceVariable MessageFlags ", 4) + "IntConst " +
                            std::to_string(MAINHUD_ShowMessage) + " ");
    const std::string Listing =
        "Iterator " + CallNative(kAllActorsNative, "ObjectConst CheckPointClass LocalVariable Found ") +
        "LOOPEND Let " + CheckPoint + "DynamicCast CheckPointClass LocalVariable Found JumpIfNot @Next " +
        CallNative(255, Tag() + "NameConst None ") + "JumpIfNot @Next " +
        IsNone("FinalFunction FindGoal " + Tag() + "EndFunctionParms ") + "FinalFunction AddGoal " + Tag() +
        Text("") + Text(kCampaignGoalSection) +
        CallNative(kConcatNative, Text(kCampaignGoalKeyPrefix) + "PrimitiveCast " +
                                      std::to_string(kIntToStringCast) + " " + Id()) +
        Text(kCampaignGoalPackage) + Id() + Text("") + Text("") + Text("") + Text("") +
        "IntZero EndFunctionParms " + ShowOnHud + "Next: IteratorNext LoopEnd: IteratorPop Return Nothing";
    // The iterator's word is the loop end's offset, which a first assembly
    // finds.
    const size_t At = Listing.find("LOOPEND");
    auto With = [&](s32 End)
    {
        return Listing.substr(0, At) + "Raw " + std::to_string(End & 0xff) + " Raw " +
               std::to_string(End >> 8) + Listing.substr(At + 7);
    };
    const FAssembledCode Draft = AssembleBytecode(With(0).c_str(), S);
    if (!Draft.Ok() || !Draft.Labels.count("LoopEnd"))
    {
        Error = std::string("AddMultiMapInformation: ") + (Draft.Ok() ? "no loop end" : Draft.Error);
        return false;
    }
    return DefineCode(Player, Event, With(Draft.Labels.at("LoopEnd")).c_str(), S, Error);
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
    return goals::DefineFindGoal(Error) && goals::DefineAddGoal(Error) && goals::DefineCompleteGoal(Error) &&
           goals::DefineMapGoals(Error);
}
