#include "tools/make_sample_disc/campaign_script.h"

#include "core/object/properties.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/world/controller.h"
#include "framework/ai/patterns.h"
#include "framework/game_info.h"
#include "framework/gameplay/lights_volumes.h"
#include "framework/hud/hud.h"
#include "framework/player/player_controller.h"
#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/script_building.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/map_package/map_package_builder.h"

#include <string>

using namespace disc_script;

namespace
{
// The brush's unit scales on a class's defaults.
void SetUnitScales(UClass* Class)
{
    UObject* Defaults = Class->GetDefaultObject();
    appObjectField(Defaults, &ABrush::InnerScale) = GMathConstants.IdentityScale;
    appObjectField(Defaults, &ABrush::OuterScale) = GMathConstants.IdentityScale;
}

// The walking physics of the level's default volume on a volume class's
// defaults: a volume the player walks into keeps him on the floor.
void SetWalkingVolumeDefaults(UClass* Class)
{
    UObject* Defaults = Class->GetDefaultObject();
    appObjectField(Defaults, &APhysicsVolume::Gravity) = FVector{0.0f, 0.0f, kWorldGravityZ, 0.0f};
    appObjectField(Defaults, &APhysicsVolume::GroundFriction) = kWorldGroundFriction;
    appObjectField(Defaults, &APhysicsVolume::TerminalSpeed) = kWorldTerminalSpeed;
}

// The symbols of the volumes' listings.
UObject* VolumeSymbol(UFunction* Event, const std::string& Symbol)
{
    if (Symbol == "Other") return FindFieldOfClass<UProperty>(Event, ScriptName("Other"));
    if (Symbol == "PawnController")
        return FindFieldOfClass<UProperty>(APawn::StaticClass(), ScriptName("Controller"));
    if (Symbol == "PlayerControllerClass") return APlayerController::StaticClass();
    if (Symbol == "EPlayerControllerClass") return AEPlayerController::StaticClass();
    if (Symbol == "HudClass") return ATarsisMainHUD::StaticClass();
    if (Symbol == "MyHUD") return Variable(APlayerController::StaticClass(), "MyHUD");
    if (Symbol == "ExitBarred")
        return FindFieldOfClass<UFunction>(AEVolume::StaticClass(), ScriptName("ExitBarred"));
    if (Symbol == "CompleteMapGoals")
        return FindFieldOfClass<UFunction>(AEPlayerController::StaticClass(), ScriptName("CompleteMapGoals"));
    if (Symbol == "ExplainBarredExit")
        return FindFieldOfClass<UFunction>(AEPlayerController::StaticClass(),
                                           ScriptName("ExplainBarredExit"));
    if (Symbol == "CompleteGoal")
        return FindFieldOfClass<UFunction>(AEPlayerController::StaticClass(), ScriptName("CompleteGoal"));
    if (Symbol == "Tag") return FindFieldOfClass<UProperty>(AActor::StaticClass(), ScriptName("Tag"));
    if (Symbol == "TarsisLevelInfoClass") return ATarsisLevelInfo::StaticClass();
    if (Symbol == "Level") return FindFieldOfClass<UProperty>(AActor::StaticClass(), ScriptName("Level"));
    if (Symbol == "PauseState") return Variable(ALevelInfo::StaticClass(), "PauseState");
    if (Symbol == "CurrentCheckPoint")
        return FindFieldOfClass<UProperty>(ATarsisLevelInfo::StaticClass(), ScriptName("CurrentCheckPoint"));
    if (Symbol == "CheckPointFlags" || Symbol == "CheckPointId")
        return FindFieldOfClass<UProperty>(AESaveCheckPointVolume::StaticClass(), ScriptName(Symbol.c_str()));
    if (Symbol == "Recorder") return FindFieldOfClass<UProperty>(Event, ScriptName("Recorder"));
    if (Symbol == "PatternClass") return AEPattern::StaticClass();
    if (Symbol == "PlayerSpeaker")
        return FindFieldOfClass<UProperty>(AEPattern::StaticClass(), ScriptName("PlayerSpeaker"));
    return nullptr;
}

// var Controller PlayerSpeaker: the first of a pattern's speakers, the
// player's controller, whose place the pattern's report records.
void DeclarePatternPlayerSpeaker()
{
    UObjectProperty* Speaker = DeclareWord<UObjectProperty>(
        AEPattern::StaticClass(), "PlayerSpeaker", MemberOffset(&AEPattern::Speakers), sizeof(AController*));
    Speaker->PropertyClass = AController::StaticClass();
}

// event PawnEnteredVolume(Pawn Other) on Class, its listed code starting
// with the test that leaves every pawn but a player's:
//   if (PlayerController(Other.Controller) == None) return;
// With Recorder, a local pattern variable of that name.
bool DefinePlayerEntered(UClass* Class, std::string& Error, bool Recorder = false)
{
    UFunction* Event = MakeFunction(Class, "PawnEnteredVolume", 0);
    AddObjectParm(Event, "Other", 0, APawn::StaticClass());
    if (Recorder) AddLocalObject(Event, "Recorder", AEPattern::StaticClass());
    FArchive Layout;
    Event->LayoutProperties(Layout, 1);
    Event->ComputeParms();
    return DefineListedCode(
        Class, Event, [Event](const std::string& Symbol) { return VolumeSymbol(Event, Symbol); }, Error);
}
} // namespace

void DeclareCampaignHudMessage()
{
    UClass* Hud = ATarsisMainHUD::StaticClass();
    DeclareMember<UIntProperty>(Hud, "MessageFlags", &ATarsisMainHUD::MessageFlags);
    DeclareMember<UStrProperty>(Hud, "MessageText", &ATarsisMainHUD::MessageText);
    DeclareMember<UIntProperty>(Hud, "MessageDuration", &ATarsisMainHUD::MessageDuration);
}

void DeclareCampaignEngineFields()
{
    // var int PauseState: the level's pause (non-zero: the world stops, only
    // the players' input is read), which the pause menu sets and its resume
    // clears.
    DeclareMember<UIntProperty>(ALevelInfo::StaticClass(), "PauseState", &ALevelInfo::PauseState);

    // var Actor MyHUD: the controller's HUD actor, which the menus resume
    // play through (typed Actor: the disc's engine package has no HUD class).
    DeclareMember<UObjectProperty>(APlayerController::StaticClass(), "MyHUD", &APlayerController::MyHUD)
        ->PropertyClass = AActor::StaticClass();

    UClass* Brush = ABrush::StaticClass();
    const char* const Axes[] = {"X", "Y", "Z"};
    for (s32 i = 0; i < 3; i++)
    {
        DeclareWord<UFloatProperty>(Brush, (std::string("InnerScale") + Axes[i]).c_str(),
                                    MemberOffset(&ABrush::InnerScale) + 4 * i, 4);
        DeclareWord<UFloatProperty>(Brush, (std::string("OuterScale") + Axes[i]).c_str(),
                                    MemberOffset(&ABrush::OuterScale) + 4 * i, 4);
    }
    static_assert(offsetof(FScale, Scale) == 0 && sizeof(FVector::X) == 4);
    for (UClass* Class : {ABrush::StaticClass(), AVolume::StaticClass(), APhysicsVolume::StaticClass(),
                          ADefaultPhysicsVolume::StaticClass()})
        SetUnitScales(Class);
}

bool DefineCampaignScript(std::string& Error)
{
    for (UClass* Class : {AEVolume::StaticClass(), AESaveCheckPointVolume::StaticClass()})
    {
        SetUnitScales(Class);
        SetWalkingVolumeDefaults(Class);
    }
    // The goals' script, which the checkpoint calls.
    if (!DefineCampaignGoals(Error)) return false;
    // The checkpoint:
    //   if ((CheckPointFlags & 1) != 0) return;
    //   CheckPointFlags = CheckPointFlags | 1;
    //   TarsisLevelInfo(Level).CurrentCheckPoint = CheckPointId;
    //   if (Tag != 'None') EPlayerController(Other.Controller).CompleteGoal(Tag);
    //   Recorder = EPattern(Spawn(class'EPattern', self));   (the checkpoint's record)
    //   if (Recorder != None)
    //   {
    //       Recorder.PlayerSpeaker = Other.Controller;
    //       Recorder.EnablePlacementReport();   (arms the travel state)
    //       Recorder.ReportPlayerPlacement();   (records the player's state and place)
    //       Recorder.Destroy();
    //   }
    //   TarsisMainHUD(PlayerController(Other.Controller).MyHUD).OpenPageExWithParam("P_Checkpoint", 3);
    // A quick load returns to that record. The exit, once no hostile stands
    // (lock_on.h), the mission won:
    //   if (ExitBarred()) { EPlayerController(Other.Controller).ExplainBarredExit(); return; }
    //   EPlayerController(Other.Controller).CompleteMapGoals();   (the map's goals done)
    //   Level.PauseState = 1;   (the world stops under the page until the
    //                            player chooses: no fall after the win)
    //   TarsisMainHUD(PlayerController(Other.Controller).MyHUD).OpenPageExWithParam(<the mission-end page>,
    //   1);
    DeclarePatternPlayerSpeaker();
    if (!DefinePlayerEntered(AESaveCheckPointVolume::StaticClass(), Error, true) ||
        !DefinePlayerEntered(AEVolume::StaticClass(), Error))
        return false;
    // The pause menu on the start button ("ShowMenu", the disc's binding), on
    // the console of the player who pressed it only (both consoles of a
    // two-player game run both players' input). A game of one player (no
    // second player logged in) stops its world while the menu is open; a
    // two-player game goes on, as the other console does.
    // exec function ShowMenu()
    // {
    //     if (Level.Game.PlayerController != self) return;
    //     if (Level.PauseState != 0) return; // paused: the menu is open already
    //     if (!Level.bMenuLevel && Level.Game.PlayerController2 == None) Level.PauseState = 1;
    //     TarsisMainHUD(MyHUD).OpenPageExWithParam("P_Pause", 0);
    // }
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* ShowMenu = MakeFunction(Player, "ShowMenu", FUNC_Exec);
    {
        FArchive Layout;
        ShowMenu->LayoutProperties(Layout, 1);
        ShowMenu->ComputeParms();
    }
    if (!DefineListedCode(
            Player, ShowMenu,
            [](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "Level") return Variable(AActor::StaticClass(), "Level");
                if (Symbol == "RecordedPlayer") return Variable(AGameInfo::StaticClass(), "PlayerController");
                if (Symbol == "SecondPlayer") return Variable(AGameInfo::StaticClass(), "PlayerController2");
                if (Symbol == "HudClass") return ATarsisMainHUD::StaticClass();
                if (Symbol == "MyHUD") return Variable(APlayerController::StaticClass(), "MyHUD");
                if (Symbol == "Game" || Symbol == "bMenuLevel" || Symbol == "PauseState")
                    return Variable(ALevelInfo::StaticClass(), Symbol.c_str());
                return nullptr;
            },
            Error))
        return false;
    // The framework HUD's answer to the menus' resume: the page that paused
    // play closes at the HUD's next tick, once the box that resumed is gone.
    // The resume also ends the pause the pause menu began (the HUD ticks only
    // once the world goes on).
    // The goals page's back (FullInventory with true: the disc has no
    // inventory view) closes that page alone, at once: the menu under it
    // keeps the game paused, so the HUD does not tick. A message the script
    // set (the goal at the map's start) goes to the HUD page once.
    // var int ResumeMenus (the HUD's script word);
    // event FullInventory(int On)
    // { if (On == 0) { ResumeMenus = 1; Level.PauseState = 0; } else CloseTopPage(); }
    // event Tick(float DeltaTime)
    // {
    //     if (ResumeMenus != 0) { ResumeMenus = 0; CloseTopPage(); }
    //     if ((MessageFlags & 0x10) != 0) RefreshMessage(None);
    // }
    UClass* Hud = ATarsisMainHUD::StaticClass();
    UIntProperty* ResumeMenus = DeclareWord<UIntProperty>(AEMainHUD::StaticClass(), "ResumeMenus",
                                                          MemberOffset(&AEMainHUD::MainHudScriptWord), 4);
    DeclareCampaignHudMessage();
    // The single-player program ticks the level's lists only.
    appObjectField(Hud->GetDefaultObject(), &AActor::ListFlags) |= LF_FlaggedTick;
    UFunction* Resume = MakeFunction(Hud, "FullInventory", 0);
    UIntProperty* On = AddParm<UIntProperty>(Resume, "On", 0);
    UFunction* Tick = MakeFunction(Hud, "Tick", 0);
    AddParm<UFloatProperty>(Tick, "DeltaTime", 0);
    for (UFunction* Event : {Resume, Tick})
    {
        FArchive Layout;
        Event->LayoutProperties(Layout, 1);
        Event->ComputeParms();
    }
    const FSymbolResolver Symbols = [On, ResumeMenus](const std::string& Symbol) -> UObject*
    {
        if (Symbol == "On") return On;
        if (Symbol == "Level") return Variable(AActor::StaticClass(), "Level");
        if (Symbol == "PauseState") return Variable(ALevelInfo::StaticClass(), "PauseState");
        if (Symbol == "MessageFlags") return Variable(ATarsisMainHUD::StaticClass(), "MessageFlags");
        return Symbol == "ResumeMenus" ? ResumeMenus : nullptr;
    };
    return DefineListedCode(Hud, Resume, Symbols, Error) && DefineListedCode(Hud, Tick, Symbols, Error);
}

bool GiveCampaignVolumeBox(FMapPackageBuilder& Builder, AVolume* Volume, const FCampaignBox& Box)
{
    const std::string Name = std::string(Volume->GetName()) + "Brush";
    UModel* Brush = static_cast<UModel*>(UObject::CreateObject(UModel::StaticClass(), Builder.Package,
                                                               FName::FromText(Name.c_str(), 1), 0, nullptr,
                                                               GErrorDevice, 0));
    if (!Brush) return false;
    // One surface for the nodes to name (a loaded node must name one); the
    // brush is never drawn.
    FModelSurface& Surface = Brush->Surfaces[Brush->Surfaces.AddZeroed()];
    Surface.BrushPolyIndex = Surface.SecondaryIndex = -1;
    Surface.Actor = Volume;
    Brush->Points.AddItem(Box.Min);
    Brush->Vectors.AddItem(FVector{1.0f, 0.0f, 0.0f, 0.0f});
    Brush->Vectors.AddItem(FVector{0.0f, 1.0f, 0.0f, 0.0f});
    Brush->Vectors.AddItem(FVector{0.0f, 0.0f, 1.0f, 0.0f});
    Surface.NormalIndex = 2;
    Surface.TextureUIndex = 0;
    Surface.TextureVIndex = 1;
    // Six solid boundaries, each behind the one before: a point is inside
    // when it lies behind all six.
    const FPlane Faces[] = {{1, 0, 0, Box.Max.X},   {-1, 0, 0, -Box.Min.X}, {0, 1, 0, Box.Max.Y},
                            {0, -1, 0, -Box.Min.Y}, {0, 0, 1, Box.Max.Z},   {0, 0, -1, -Box.Min.Z}};
    for (s32 i = 0; i < s32(std::size(Faces)); i++)
    {
        FModelNode& Node = Brush->Nodes[Brush->Nodes.AddZeroed()];
        Node.Plane = Faces[i];
        Node.SurfaceIndex = 0;
        Node.FrontChild = Node.CoplanarChild = Node.CollisionHullIndex = Node.RenderBoundIndex = -1;
        Node.BackChild = i + 1 < s32(std::size(Faces)) ? i + 1 : -1;
        Node.BackLeaf = Node.FrontLeaf = -1;
        Node.VertexCount = 3; // a solid boundary
    }
    Brush->OutsideEmpty = 1;
    const FVector Corners[] = {Box.Min, Box.Max};
    Brush->BoundingBox = FBox::FromPoints(Corners, 2);
    Volume->Brush = Brush;
    Volume->Location = FVector{0.0f, 0.0f, 0.0f, 0.0f};
    Volume->InnerScale = Volume->OuterScale = GMathConstants.IdentityScale;
    // In the collision structure, answering the physics-volume lookup.
    Volume->CollisionFlags |= CF_CollideActors;
    Volume->KindFlags |= KF_BrushTouching;
    return true;
}
