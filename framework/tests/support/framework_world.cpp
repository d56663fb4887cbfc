/*
 * Builds the small level the framework tests run in and adds actors to it on request. The
 * constructor makes the level info first, since the level builder needs it, then swaps in a fake
 * engine, and only then adds the game info, the player, the AI group and one AI member, linking
 * each to what came before. The destructor gives the global engine pointer its former value.
 */
#include "framework/tests/support/framework_world.h"

// Members initialise in the order the class declares them, so Info exists before Builder takes it.
// NamePrefix comes later still, which is why Info's name is put together from Prefix and not
// through Name().
FFrameworkWorld::FFrameworkWorld(UObject* InPackage, const char* Prefix)
    : Info(new (InPackage, FName::FromText((std::string(Prefix) + "LevelInfo").c_str(), 1))
               ATestTarsisLevelInfo),
      Builder(InPackage, Prefix, Info), Level(Builder.Level), Package(InPackage), NamePrefix(Prefix),
      SavedEngine(GGameEngine)
{
    Engine = new (Package, Name("Engine")) UFakeEngine;
    Audio = new (Package, Name("Audio")) UFakeAudioSubsystem;
    Engine->Audio = Audio;
    Level->Engine = Engine;
    GGameEngine = Engine;

    Game = AddActor<ATestTarsisGameInfo>("GameInfo");
    Info->Game = Game;

    Player = AddActor<ATestEPlayerController>("Player");
    PlayerPawn = AddActor<ATestEPawn>("PlayerPawn");
    PlayerPawn->KindFlags |= KF_Pawn | KF_PlayerKind;
    PlayerPawn->Health = 100;
    PlayerPawn->Controller = Player;
    Player->Pawn = PlayerPawn;
    Game->PlayerController = Player;

    Group = AddActor<ATestEGroupAI>("Group");
    Group->MemberList = MakeList("Members");
    Level->GroupActors.AddItem(Group);
    // AddMember falls back on Group when given no group, so Group must already be set.
    AI = AddMember("AI", "AIPawn");
    AIPawn = static_cast<ATestEAIPawn*>(AI->Pawn);

    for (AController* C : {static_cast<AController*>(AI), static_cast<AController*>(Player)})
        C->AddToControllerList();
}

FFrameworkWorld::~FFrameworkWorld()
{
    GGameEngine = SavedEngine;
}

FName FFrameworkWorld::Name(const char* Text) const
{
    return FName::FromText((NamePrefix + Text).c_str(), 1);
}

ATestEAIController* FFrameworkWorld::AddMember(const char* ControllerName, const char* PawnName,
                                               AGroupAI* InGroup)
{
    ATestEAIController* Controller = AddActor<ATestEAIController>(ControllerName);
    ATestEAIPawn* Pawn = AddActor<ATestEAIPawn>(PawnName);
    Pawn->KindFlags |= KF_Pawn;
    Pawn->Health = 100;
    Pawn->Controller = Controller;
    Controller->Pawn = Pawn;
    Pawn->AIController = Controller;
    Controller->AIPawn = Pawn;
    AGroupAI* Into = InGroup ? InGroup : Group;
    // A group without a list gets one named after this controller; later members of that group
    // join the same list.
    if (!Into->MemberList) Into->MemberList = MakeList((std::string(ControllerName) + "Members").c_str());
    Into->MemberList->Append(Controller);
    return Controller;
}

ATestEWeapon* FFrameworkWorld::GiveWeapon(AEPawn* Pawn, const char* WeaponName, bool Second)
{
    ATestEWeapon* Weapon = AddActor<ATestEWeapon>(WeaponName, 2, Pawn);
    Weapon->WeaponFlags = 0;
    (Second ? Pawn->SecondWeapon : Pawn->Weapon) = Weapon;
    return Weapon;
}

ATestPatrolPoint* FFrameworkWorld::AddPatrolPoint(const char* PointName, const FVector& Location)
{
    ATestPatrolPoint* Point = AddActor<ATestPatrolPoint>(PointName);
    Point->Location = Location;
    Point->KindFlags |= KF_NavigationPoint;
    // The new point goes in at the head: after adding A and then B the list reads B, A.
    Point->NextNavPoint = Info->NavigationPointList;
    Info->NavigationPointList = Point;
    return Point;
}

ATestCheckPointVolume* FFrameworkWorld::AddCheckPoint(const char* VolumeName, const FVector& Location)
{
    ATestCheckPointVolume* Volume = AddActor<ATestCheckPointVolume>(VolumeName);
    Volume->Location = Location;
    return Volume;
}

UESList* FFrameworkWorld::MakeList(const char* ListName)
{
    UESList* List = new (Package, Name(ListName)) UESList;
    List->Head = nullptr;
    return List;
}
