#include "tools/make_sample_disc/opponent_scripts.h"

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/navigation_points.h"
#include "framework/ai/patterns.h"
#include "framework/ai/strategies.h"
#include "framework/game_info.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/gameplay/projectiles.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "game/creatures.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"
#include "tools/make_sample_disc/match_rules.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/play_script.h"
#include "tools/make_sample_disc/script_building.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/make_sample_disc/sound_content.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/room_model/room_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <string>

using namespace disc_script;

namespace
{
// The natives the script's native functions are bound to.
constexpr u16 kDestroyNative = 279;
constexpr u16 kDestroyInPoolNative = 771;
constexpr u16 kProcessImpactNative = 1221;
constexpr u16 kRunCurrentGoalNative = 523;
constexpr u16 kChooseCoverNative = 1702;
// CollisionFlags bit 12: the actor is in the projectiles' trace group
// (their segment traces ask with trace flag 0x100000).
constexpr u32 kShotTraceGroup = 0x1000;

// The weapon's script words in the usable item's script block: the level
// time it may fire again from, and its shots' damage. The block's start may
// lie in the tail of its base's record, which the base's layout covers: the
// words start past that tail.
s32 WeaponScriptWordsOffset()
{
    const s32 Block = MemberOffset(&AEUsableItem::UsableScriptBlock);
    const s32 Start = (std::max(Block, s32(sizeof(AEGameplayObject))) + 3) / 4 * 4;
    static_assert(sizeof(AEUsableItem::UsableScriptBlock) >= 12, "no room for the two words past a tail");
    return Start + 8 <= Block + s32(sizeof(AEUsableItem::UsableScriptBlock)) ? Start : Block;
}
const s32 kWeaponNextFireOffset = WeaponScriptWordsOffset();
const s32 kWeaponShotDamageOffset = kWeaponNextFireOffset + 4;

// Where the patrol information keeps the next point: the first pointer-aligned
// place in its script block (a reference is laid out on its alignment).
s32 NextPatrolPointOffset()
{
    constexpr s32 Align = s32(alignof(AActor*));
    const s32 Block = MemberOffset(&UEPatrolInfo::ScriptBlockB);
    const s32 Offset = (Block + Align - 1) / Align * Align;
    static_assert(sizeof(UEPatrolInfo::ScriptBlockB) >= sizeof(AActor*) + alignof(AActor*) - 1);
    return Offset;
}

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

// var Class Name over an object member of Owner.
template <class C, class M>
UObjectProperty* DeclareObject(UClass* Owner, const char* Name, M C::*Member, UClass* Class)
{
    UObjectProperty* Property = DeclareMember<UObjectProperty>(Owner, Name, Member);
    Property->PropertyClass = Class;
    return Property;
}

// var float NameX, NameY, NameZ over a vector member of Owner.
template <class C> void DeclareVector(UClass* Owner, const char* Name, FVector C::*Member)
{
    for (s32 i = 0; i < 3; i++)
        DeclareWord<UFloatProperty>(Owner, (std::string(Name) + "XYZ"[i]).c_str(),
                                    MemberOffset(Member) + 4 * i, 4);
}

// The class hears the events named (those among the probe events): its
// probe mask gains their bits and those of its super class, and it ignores
// none.
void HearProbes(UClass* Class, std::initializer_list<const char*> Events)
{
    u64 Mask = Class->GetProbeMask();
    if (UClass* Super = Class->GetSuperClass()) Mask |= Super->GetProbeMask();
    for (const char* Event : Events)
    {
        const u32 Probe = u32(GNameIndexOf(ScriptName(Event))) - 300u;
        if (Probe < 64u) Mask |= u64(1) << Probe;
    }
    u8 Index = 0xff;
    for (s32 i = 0; i < ProbeMaskTables.Probe.Num(); i++)
        if (ProbeMaskTables.Probe[i] == Mask) Index = u8(i);
    Class->ProbeMaskIndex = Index != 0xff ? Index : u8(ProbeMaskTables.Probe.AddItem(Mask));
    Class->IgnoreMaskIndex = u8(ProbeMaskTables.Ignore.AddItem(~u64(0)));
}

// Symbols every listing of the opponents (data/scripts/opponents.txt) may use:
// the classes and variables by their script names.
void AddCommonSymbols(FSymbols& S)
{
    UClass* Actor = AActor::StaticClass();
    for (const char* Name : {"LocationX", "LocationY", "LocationZ", "VelocityX", "VelocityY", "VelocityZ",
                             "AccelerationX", "AccelerationY", "RotationYaw", "CollisionRadius",
                             "CollisionFlags", "Owner", "TimerElapsed", "Level", "Tag"})
        S.Named[Name] = Variable(Actor, Name);
    S.Named["Game"] = Variable(ALevelInfo::StaticClass(), "Game");
    S.Named["Health"] = Variable(ATargetable::StaticClass(), "Health");
    S.Named["PawnController"] = Variable(APawn::StaticClass(), "Controller");
    S.Named["Weapon"] = Variable(AEPawn::StaticClass(), "Weapon");
    S.Named["GoalList"] = Variable(AEAIController::StaticClass(), "GoalList");
    S.Named["CurrentGoal"] = Variable(AEGoalList::StaticClass(), "CurrentGoal");
    S.Named["EPawnClass"] = AEPawn::StaticClass();
    S.Named["EWeaponClass"] = AEWeapon::StaticClass();
    S.Named["AIControllerClass"] = AEAIController::StaticClass();
    S.Named["ProjectileClass"] = AEProjectile::StaticClass();
    S.Named["BoltClass"] = AEBlasterBolt::StaticClass();
    S.Named["ObjectClass"] = UObject::StaticClass();
    S.Named["StaticMeshClass"] = UStaticMesh::StaticClass();
    S.Named["StaticMesh"] = Variable(Actor, "StaticMesh");
}

// ---------------------------------------------------------------------------
// The pawn: its weapon from the start, its damage, hit and death, its turn.

// event PostBeginPlay():
//   LoopAnim('Idle');
//   if (Weapon == None) Weapon = EWeapon(Spawn(class'EWeapon', self));
bool DefinePawnBeginPlay(std::string& Error)
{
    UClass* Pawn = AEPawn::StaticClass();
    UFunction* Event = MakeFunction(Pawn, "PostBeginPlay", 0);
    LayOut(Event);
    FSymbols S;
    AddCommonSymbols(S);
    return DefineListedCode(Pawn, Event, S, Error);
}

// event TakeDamage(int Amount, Actor Instigator) (the first two of the
// impact's parameters, which the event reads):
//   if (Health <= 0) return;
//   Health -= Amount; TookHit(Amount);
//   if (Health <= 0) { Health = 0; Died(); }
// event TookHit(int Amount) { PlaySound(Sound'HV_SFX_Player.Play_Hit', 0); }
// event Died():
//   CollisionFlags = 0; SetPhysics(PHYS_None); Velocity and acceleration 0;
//   Ai = EAIController(Controller); if (Ai != None) Ai.GoalList.CurrentGoal = None;
bool DefinePawnDamage(std::string& Error)
{
    UClass* Pawn = AEPawn::StaticClass();
    FSymbols S;
    AddCommonSymbols(S);

    UFunction* Hit = MakeFunction(Pawn, "TookHit", 0);
    AddLocal<UIntProperty>(Hit, "Amount", CPF_Parm);
    LayOut(Hit);
    S.Named[kSampleDiscHitSound] = PlaySoundSymbol(kSampleDiscHitSound);
    if (!DefineListedCode(Pawn, Hit, S, Error)) return false;

    UFunction* Died = MakeFunction(Pawn, "Died", 0);
    S.Named["Ai"] = AddLocalObject(Died, "Ai", AEAIController::StaticClass());
    LayOut(Died);
    if (!DefineListedCode(Pawn, Died, S, Error)) return false;

    UFunction* Damage = MakeFunction(Pawn, "TakeDamage", 0);
    UIntProperty* Amount = AddLocal<UIntProperty>(Damage, "Amount", CPF_Parm);
    UObjectProperty* Instigator = AddLocal<UObjectProperty>(Damage, "Instigator", CPF_Parm);
    Instigator->PropertyClass = AActor::StaticClass();
    LayOut(Damage);
    S.Named["Amount"] = Amount;
    return DefineListedCode(Pawn, Damage, S, Error);
}

// event RotateTowardsRotator(int Pitch, int Yaw, int Roll) (the rotator the
// AI steers to, first of the event's parameters): the pawn faces its yaw.
bool DefinePawnTurn(std::string& Error)
{
    UClass* Pawn = AEPawn::StaticClass();
    UFunction* Turn = MakeFunction(Pawn, "RotateTowardsRotator", 0);
    AddLocal<UIntProperty>(Turn, "Pitch", CPF_Parm);
    UIntProperty* Yaw = AddLocal<UIntProperty>(Turn, "Yaw", CPF_Parm);
    AddLocal<UIntProperty>(Turn, "Roll", CPF_Parm);
    LayOut(Turn);
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["Yaw"] = Yaw;
    return DefineListedCode(Pawn, Turn, S, Error);
}

// ---------------------------------------------------------------------------
// The weapon: where its shots start, and firing one.

// event Vector GetFireStart():
//   A = Owner.Rotation.Yaw in radians; R = Owner.CollisionRadius + clearance;
//   Rotation.Yaw = Owner.Rotation.Yaw;  (the weapon points as its holder)
//   return Owner.Location + (cos A * R, sin A * R, height);
bool DefineFireStart(UStruct* Vector, std::string& Error)
{
    UClass* Weapon = AEWeapon::StaticClass();
    UFunction* Start = MakeFunction(Weapon, "GetFireStart", 0);
    AddVectorLocal(Start, Vector, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    UFloatProperty* A = AddLocal<UFloatProperty>(Start, "A");
    UFloatProperty* R = AddLocal<UFloatProperty>(Start, "R");
    LayOut(Start);
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["A"] = A;
    S.Named["R"] = R;
    return DefineListedCode(Weapon, Start, S, Error);
}

// event WeaponFired() { PlaySound(Sound'HV_SFX_Player.Play_Shot', 0); }
// event Fire():
//   Shooter = EPawn(Owner); if (Shooter == None) return;
//   if (Level.TimeSeconds < NextFireTime) return;   (its refire time runs)
//   NextFireTime = Level.TimeSeconds + FireInterval;
//   Start = GetFireStart();
//   Ai = EAIController(Shooter.Controller);
//   if (Ai != None) Dir = Normal(Ai.AimPoint - Start);   (the AI aims)
//   else Dir = vector(Shooter.Rotation.Yaw);             (the pawn, turned to the aim)
//   Shot = EProjectile(Shooter.Spawn(class'EBlasterBolt', Shooter, , Start, rotator(Dir)));
//   (spawned by the shooter, whom the shot names as its instigator)
//   if (Shot == None) return;
//   Shot.Velocity = Dir * speed; Shot.LaunchLocation = Start; Shot.Damage = ShotDamage;
//   Shot.StaticMesh = StaticMesh(DynamicLoadObject("HvMeshes.ShotBolt", class'Object', true));
//   WeaponFired();
bool DefineFire(UStruct* Vector, std::string& Error)
{
    UClass* Weapon = AEWeapon::StaticClass();
    FSymbols S;
    AddCommonSymbols(S);
    UFunction* Fired = MakeFunction(Weapon, "WeaponFired", 0);
    LayOut(Fired);
    S.Named[kSampleDiscShotSound] = PlaySoundSymbol(kSampleDiscShotSound);
    if (!DefineListedCode(Weapon, Fired, S, Error)) return false;

    UFunction* Fire = MakeFunction(Weapon, "Fire", 0);
    S.Named["Shooter"] = AddLocalObject(Fire, "Shooter", AEPawn::StaticClass());
    S.Named["Ai"] = AddLocalObject(Fire, "Ai", AEAIController::StaticClass());
    S.Named["Shot"] = AddLocalObject(Fire, "Shot", AEProjectile::StaticClass());
    S.Named["A"] = AddLocal<UFloatProperty>(Fire, "A");
    S.Named["Start"] = AddVectorLocal(Fire, Vector, "Start");
    S.Named["Dir"] = AddVectorLocal(Fire, Vector, "Dir");
    LayOut(Fire);
    for (const char* Name : {"AimPointX", "AimPointY", "AimPointZ"})
        S.Named[Name] = Variable(AEAIController::StaticClass(), Name);
    for (const char* Name : {"LaunchLocationX", "LaunchLocationY", "LaunchLocationZ", "Damage"})
        S.Named[Name] = Variable(AEProjectile::StaticClass(), Name);
    for (const char* Name : {"NextFireTime", "FireInterval", "ShotDamage"})
        S.Named[Name] = Variable(Weapon, Name);
    S.Named["TimeSeconds"] = Variable(ALevelInfo::StaticClass(), "TimeSeconds");
    return DefineListedCode(Weapon, Fire, S, Error);
}

// ---------------------------------------------------------------------------
// The projectile's flight: each frame the impact of its current segment
// (from its launch point, 0.4 s of flight at its velocity, timed by its timer
// count), which hurts what it hits once the shot gets there; after a hit the
// shot is gone, and every 0.4 s a new segment starts where the last one
// ended, with the time past its end carried (a segment begun where the shot
// had flown by then would leave the frame's overshoot untested, and a
// target standing there unhit).
//
// event Tick(float DeltaTime):
//   if (HitActor != None && TimerElapsed >= TimeToImpact) { Destroy(); return; }
//   MotionFlags = MotionFlags | MF_MatrixDirty;   (it moves: its draw places it anew)
//   TimerElapsed += DeltaTime;
//   Kept = HitActor != None;
//   if (ProcessImpact(LaunchLocation, LaunchLocation + Velocity * 0.4, TimerElapsed)) return;
//   if (HitActor != None && (Kept || TimerElapsed >= TimeToImpact)) { Destroy(); return; }
//   (the impact landed; a hit the shot has not reached yet is kept, and
//   lands at the next call, so the shot flies on to it)
//   if (TimerElapsed >= 0.4)
//   { LaunchLocation += Velocity * 0.4; TimerElapsed -= 0.4; }
bool DefineProjectileFlight(UStruct* Vector, std::string& Error)
{
    UClass* Projectile = AEProjectile::StaticClass();
    // native(1221) final function bool ProcessImpact(Vector Start, Vector End, float Elapsed);
    UFunction* Impact = MakeFunction(Projectile, "ProcessImpact", FUNC_Native);
    Impact->NativeIndex = kProcessImpactNative;
    AddVectorLocal(Impact, Vector, "Start", CPF_Parm);
    AddVectorLocal(Impact, Vector, "End", CPF_Parm);
    AddLocal<UFloatProperty>(Impact, "Elapsed", CPF_Parm);
    AddLocal<UBoolProperty>(Impact, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Projectile, Impact);

    UFunction* Tick = MakeFunction(Projectile, "Tick", 0);
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["DeltaTime"] = AddLocal<UFloatProperty>(Tick, "DeltaTime", CPF_Parm);
    S.Named["Kept"] = AddLocal<UBoolProperty>(Tick, "Kept");
    LayOut(Tick);
    for (const char* Name :
         {"LaunchLocationX", "LaunchLocationY", "LaunchLocationZ", "HitActor", "TimeToImpact"})
        S.Named[Name] = Variable(Projectile, Name);
    S.Named["MotionFlags"] = Variable(AActor::StaticClass(), "MotionFlags");
    return DefineListedCode(Projectile, Tick, S, Error);
}

// ---------------------------------------------------------------------------
// The AI controller: each tick it finds its game information and runs its
// current goal; seeing the player turns a patrol into the attack goal linked
// to it, aimed at the player. A patrol point hands out the next one of its
// patrol information.

// event Tick(float DeltaTime):
//   if (GameInfo == None) GameInfo = TarsisGameInfo(Level.Game);
//   if (!RunCurrentGoal()) return;           (true: it ended into a follow-up)
//   Ended = GoalList.CurrentGoal; Next = Ended.LinkedGoal;
//   Next.GoalTarget = Ended.GoalTarget; GoalList.CurrentGoal = Next;
// event SeePlayer(Pawn Seen):
//   Goal = GoalList.CurrentGoal;
//   if (Goal == None || Goal.GoalType != GOAL_Patrol) return;
//   Attack = Goal.LinkedGoal; if (Attack == None) return;
//   Attack.GoalTarget = Seen; GoalList.CurrentGoal = Attack;
bool DefineAiController(std::string& Error)
{
    UClass* Controller = AEAIController::StaticClass();
    // native(523) final function bool RunCurrentGoal();
    UFunction* Run = MakeFunction(Controller, "RunCurrentGoal", FUNC_Native);
    Run->NativeIndex = kRunCurrentGoalNative;
    AddLocal<UBoolProperty>(Run, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Controller, Run);

    FSymbols S;
    AddCommonSymbols(S);
    S.Named["GameInfo"] = Variable(Controller, "GameInfo");
    S.Named["GameInfoClass"] = ATarsisGameInfo::StaticClass();
    S.Named["GoalType"] = Variable(UEGoal::StaticClass(), "GoalType");
    S.Named["LinkedGoal"] = Variable(UEGoal::StaticClass(), "LinkedGoal");
    S.Named["GoalTarget"] = Variable(UEGoalMain::StaticClass(), "GoalTarget");

    UFunction* Tick = MakeFunction(Controller, "Tick", 0);
    AddLocal<UFloatProperty>(Tick, "DeltaTime", CPF_Parm);
    S.Named["Ended"] = AddLocalObject(Tick, "Ended", UEGoalMain::StaticClass());
    S.Named["Next"] = AddLocalObject(Tick, "Next", UEGoalMain::StaticClass());
    LayOut(Tick);
    if (!DefineListedCode(Controller, Tick, S, Error)) return false;

    UFunction* See = MakeFunction(Controller, "SeePlayer", 0);
    S.Named["Seen"] = AddObjectParm(See, "Seen", 0, APawn::StaticClass());
    S.Named["Goal"] = AddLocalObject(See, "Goal", UEGoalMain::StaticClass());
    S.Named["Attack"] = AddLocalObject(See, "Attack", UEGoalMain::StaticClass());
    LayOut(See);
    return DefineListedCode(Controller, See, S, Error);
}

// event InitPatrolNetwork(name PatrolTag):
//   foreach AllActors(class'PatrolPoint', Point) if (Point.Tag == PatrolTag) PatrolPoint = Point;
bool DefinePatrolNetwork(std::string& Error)
{
    UClass* Controller = AEAIController::StaticClass();
    UFunction* Init = MakeFunction(Controller, "InitPatrolNetwork", 0);
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["PatrolTag"] = AddLocal<UNameProperty>(Init, "PatrolTag", CPF_Parm);
    S.Named["Point"] = AddLocalObject(Init, "Point", AActor::StaticClass());
    LayOut(Init);
    S.Named["PatrolPoint"] = Variable(Controller, "PatrolPoint");
    S.Named["PatrolPointClass"] = APatrolPoint::StaticClass();
    S.Named["NavigationPointClass"] = ANavigationPoint::StaticClass();
    return DefineListedCode(Controller, Init, S, Error);
}

// The soldier's event Tick(float DeltaTime), which at its first tick gives
// it the controller it spawns and possesses, in its group, with a goal list
// whose goal is a patrol of the network its tag names, linked to the attack
// it turns into on seeing the player (fire at will, closing in at alert
// level 2). (Spawned at begin play, as the map starts, a controller on the
// flagged tick list left the player's pawn, which the login lists after it,
// with an empty entry in that list, so the pawn never ticked; spawned at
// the first tick it does not.)
//   if (AIController != None) return;
//   Ai = EAIController(Spawn(class'EAIController')); if (Ai == None) return;
//   Controller = Ai; AIController = Ai; Ai.Pawn = self; Ai.AIPawn = self;
//   Ai.GroupAI = AIGroup; Ai.PerceptionSlot = -1;
//   Ai.MoveMarker = Spawn(class'EDynamicNavPoint'); (the route's and the
//   detour's markers) Ai.DetourMarker = Spawn(class'EDynamicNavPoint');
//   Ai.GoalList = EGoalList(Spawn(class'EGoalList', Ai));
//   Attack = new class'EGoalMain'; Attack.GoalType = GOAL_Attack; ...
//   Patrol = new class'EGoalMain'; Patrol.GoalType = GOAL_Patrol; Patrol.GoalTag = Tag;
//   Patrol.LinkedGoal = Attack; Ai.GoalList.CurrentGoal = Patrol;
//   JoinGroup(Ai);
bool DefineSoldierController(std::string& Error)
{
    UClass* Soldier = AEAIPawn::StaticClass();
    UFunction* Event = MakeFunction(Soldier, "Tick", 0);
    FSymbols S;
    AddCommonSymbols(S);
    AddLocal<UFloatProperty>(Event, "DeltaTime", CPF_Parm);
    S.Named["Ai"] = AddLocalObject(Event, "Ai", AEAIController::StaticClass());
    S.Named["Attack"] = AddLocalObject(Event, "Attack", UEGoalMain::StaticClass());
    S.Named["Patrol"] = AddLocalObject(Event, "Patrol", UEGoalMain::StaticClass());
    LayOut(Event);
    UClass* Controller = AEAIController::StaticClass();
    for (const char* Name :
         {"AIPawn", "GroupAI", "PerceptionSlot", "MoveMarker", "DetourMarker", "PatrolPoint"})
        S.Named[Name] = Variable(Controller, Name);
    S.Named["ControllerPawn"] = Variable(AController::StaticClass(), "Pawn");
    S.Named["AIGroup"] = Variable(Soldier, "AIGroup");
    S.Named["AIController"] = Variable(Soldier, "AIController");
    S.Named["Tag"] = Variable(AActor::StaticClass(), "Tag");
    for (const char* Name : {"GoalType", "LinkedGoal", "RefCount"})
        S.Named[Name] = Variable(UEGoal::StaticClass(), Name);
    for (const char* Name : {"GoalMoveFlags", "GoalFlags", "GoalTag"})
        S.Named[Name] = Variable(UEGoalMain::StaticClass(), Name);
    S.Named["GoalListClass"] = AEGoalList::StaticClass();
    S.Named["MarkerClass"] = AEDynamicNavPoint::StaticClass();
    S.Named["GoalClass"] = UEGoalMain::StaticClass();
    S.Named["JoinGroup"] = FindFieldOfClass<UFunction>(Soldier, ScriptName("JoinGroup"));
    return DefineListedCode(Soldier, Event, S, Error);
}

// event GetMoveSpeed(byte Level, out float Speed):
//   Speed = walking speed; if (Level == hold level) Speed = 0;
// the speed the AI's steps walk the soldier at: it walks at every alert
// level but the one it holds its cover at.
bool DefineSoldierMoveSpeed(std::string& Error)
{
    UClass* Soldier = AEAIPawn::StaticClass();
    UFunction* Speed = MakeFunction(Soldier, "GetMoveSpeed", 0);
    UByteProperty* Level = AddLocal<UByteProperty>(Speed, "Level", CPF_Parm);
    UFloatProperty* Result = AddLocal<UFloatProperty>(Speed, "Speed", CPF_Parm | CPF_OutParm);
    LayOut(Speed);
    FSymbols S;
    S.Named["Speed"] = Result;
    S.Named["Level"] = Level;
    return DefineListedCode(Soldier, Speed, S, Error);
}

// event Actor GetNext(int Argument) { return PatrolInfo.NextPatrolPoint; }
bool DefinePatrolPoint(std::string& Error)
{
    UClass* Point = APatrolPoint::StaticClass();
    UFunction* Next = MakeFunction(Point, "GetNext", 0);
    AddLocal<UIntProperty>(Next, "Argument", CPF_Parm);
    AddObjectParm(Next, "ReturnValue", CPF_ReturnParm, AActor::StaticClass());
    LayOut(Next);
    FSymbols S;
    S.Named["PatrolInfo"] = Variable(Point, "PatrolInfo");
    S.Named["NextPatrolPoint"] = Variable(UEPatrolInfo::StaticClass(), "NextPatrolPoint");
    return DefineListedCode(Point, Next, S, Error);
}

// ---------------------------------------------------------------------------
// The soldier's group and strategy: at its first tick the soldier joins its
// group (its controller on the group's member list, a pattern for its
// orders as its strategy assignment, its cover point assigned) and switches
// the group on; the group's tick then starts the cover-attack strategy,
// which scores the soldier's actions from its AI properties and sends it
// its best one as a label of the pattern's state "s_Attack". The order
// rewrites what the soldier does on seeing the player (the goal the patrol
// is linked to), or what it does now when it is fighting already: take
// cover (walk to the cover point firing, then hold it and fire) or close in
// firing.

// The strategy's script half: its start takes it (in use) and sizes the
// members' rows, each tick rescores them and hands the actions out (the
// group's tick steps the members and sends their orders), its end gives it
// back to the pool.
//   event StartStrategyPattern() { StrategyFlags = StrategyFlags | 4; SetupMembers(); }
//   event StrategyTick() { ScoreAllMembers(); AssignActions(); }
//   event EndStrategyPattern() { StrategyFlags = StrategyFlags & ~4; }
bool DefineStrategyEvents(std::string& Error)
{
    FSymbols S;
    S.Named["StrategyFlags"] = Variable(UEStrategyPattern::StaticClass(), "StrategyFlags");
    UClass* Generic = UEStrategyGenericNPC::StaticClass();
    return DefineListedEvent(Generic, "StartStrategyPattern", S, Error) &&
           DefineListedEvent(Generic, "StrategyTick", S, Error) &&
           DefineListedEvent(UEStrategyPattern::StaticClass(), "EndStrategyPattern", S, Error);
}

void AddGoalSymbols(FSymbols& S)
{
    for (const char* Name : {"GoalType", "LinkedGoal", "RefCount"})
        S.Named[Name] = Variable(UEGoal::StaticClass(), Name);
    for (const char* Name : {"GoalMoveFlags", "GoalWaitFlags", "GoalFlags", "GoalTarget", "GoalLocationX",
                             "GoalLocationY", "GoalLocationZ"})
        S.Named[Name] = Variable(UEGoalMain::StaticClass(), Name);
    S.Named["GoalClass"] = UEGoalMain::StaticClass();
}

// The orders pattern (the soldier's strategy assignment; its subject is the
// soldier): state s_Attack's labels each call the order's function, which
// gives the soldier's controller the order's first goal.
//   function GiveOrder(EGoalMain First):
//     Ai = AssignmentPawn.AIController; if (Ai == None) return;
//     Current = Ai.GoalList.CurrentGoal;
//     if (Current == None) return;                   (dead, or stopped)
//     if (Current.GoalType == GOAL_Patrol) { Current.LinkedGoal = First; return; }
//     First.GoalTarget = Current.GoalTarget; Ai.GoalList.CurrentGoal = First;
//   function TakeCover():
//     Cover = new EGoalMain (MoveToWhileAttacking to AssignmentPawn.CoverLocation);
//     Hold = new EGoalMain (Attack at the hold level: it stands, turns and fires);
//     Cover.LinkedGoal = Hold; GiveOrder(Cover);
//   function CloseIn() { Attack = new EGoalMain (Attack); GiveOrder(Attack); }
//   state s_Attack { TakeCoverAndAttack: TakeCover(); stop;
//                    MoveToOptimalDistance: CloseIn(); stop; }
bool DefineOrders(std::string& Error)
{
    UClass* Pattern = AEPattern::StaticClass();
    FSymbols S;
    AddCommonSymbols(S);
    AddGoalSymbols(S);
    S.Named["AssignmentPawn"] = Variable(Pattern, "AssignmentPawn");
    S.Named["AIController"] = Variable(AEAIPawn::StaticClass(), "AIController");
    for (const char* Axis : {"CoverLocationX", "CoverLocationY", "CoverLocationZ"})
        S.Named[Axis] = Variable(AEAIPawn::StaticClass(), Axis);

    UFunction* Give = MakeFunction(Pattern, "GiveOrder", 0);
    S.Named["First"] = AddObjectParm(Give, "First", 0, UEGoalMain::StaticClass());
    S.Named["Ai"] = AddLocalObject(Give, "Ai", AEAIController::StaticClass());
    S.Named["Current"] = AddLocalObject(Give, "Current", UEGoalMain::StaticClass());
    LayOut(Give);
    if (!DefineListedCode(Pattern, Give, S, Error)) return false;
    S.Named["GiveOrder"] = Give;

    UFunction* Cover = MakeFunction(Pattern, "TakeCover", 0);
    S.Named["Cover"] = AddLocalObject(Cover, "Cover", UEGoalMain::StaticClass());
    S.Named["Hold"] = AddLocalObject(Cover, "Hold", UEGoalMain::StaticClass());
    LayOut(Cover);
    if (!DefineListedCode(Pattern, Cover, S, Error)) return false;

    UFunction* Close = MakeFunction(Pattern, "CloseIn", 0);
    S.Named["Attack"] = AddLocalObject(Close, "Attack", UEGoalMain::StaticClass());
    LayOut(Close);
    if (!DefineListedCode(Pattern, Close, S, Error)) return false;

    // The state: no probes of its own, and it ignores none of the class's.
    UState* Attack = MakeField<UState>(Pattern, "s_Attack");
    Attack->LabelTableOffset = 0xffff;
    Attack->StateFlags = 0;
    for (s32 i = 0; i < ProbeMaskTables.Probe.Num() && i < 256; i++)
        if (ProbeMaskTables.Probe[i] == 0) Attack->ProbeMaskIndex = u8(i);
    if (ProbeMaskTables.Probe.Num() == 0 || ProbeMaskTables.Probe[Attack->ProbeMaskIndex] != 0)
        Attack->ProbeMaskIndex = u8(ProbeMaskTables.Probe.AddItem(0));
    Attack->IgnoreMaskIndex = u8(ProbeMaskTables.Ignore.AddItem(~u64(0)));
    S.Named["TakeCover"] = Cover;
    S.Named["CloseIn"] = Close;
    const FScriptListing* Listed = ListedCode("EPattern.s_Attack", Error);
    if (!Listed) return false;
    const FAssembledCode Code = AssembleInto(Attack, Listed->Code.c_str(), S);
    if (!Code.Ok() || !Code.Labels.count("labels"))
    {
        Error = Listed->Where + ": s_Attack: " + (Code.Ok() ? std::string("no label table") : Code.Error);
        return false;
    }
    Attack->LabelTableOffset = u16(Code.Labels.at("labels") + 1);
    FArchive Layout;
    Attack->LayoutProperties(Layout, 1);
    AppendField(Pattern, Attack);
    const char* Reason = nullptr;
    if (const s32 At = appFindScriptFault(Attack, &Reason); At >= 0)
    {
        Error = std::string("s_Attack fails the verifier at ") + std::to_string(At) + ": " +
                (Reason ? Reason : "");
        return false;
    }
    return true;
}

// The soldier's group joining, at its first tick (after its controller and
// goals are made):
//   function JoinGroup(EAIController Ai):
//     Factory = TarsisLevelInfo(Level).StrategyFactory;
//     if (Factory != None && Factory.FactoryFlags == 0) Factory.FillPool();
//     InitAIProperties();
//     Cover = Ai.ChooseDestinationNearPlayer(SightRadius, 0, MaxHeight);
//     if (Cover != None) CoverLocation = Cover.Location;
//     Orders = EPattern(Spawn(class'EPattern')); if (Orders == None) return;
//     Orders.AssignmentPawn = self; Ai.StrategyAssignment = Orders;
//     if (AIGroup == None || AIGroup.MemberList == None) return;
//     AIGroup.MemberList.Append(Ai); AIGroup.ActivityFlags = AIGroup.ActivityFlags | 1;
bool DefineJoinGroup(std::string& Error)
{
    UClass* Soldier = AEAIPawn::StaticClass();
    UFunction* Join = MakeFunction(Soldier, "JoinGroup", 0);
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["Ai"] = AddObjectParm(Join, "Ai", 0, AEAIController::StaticClass());
    S.Named["Factory"] = AddLocalObject(Join, "Factory", UEStrategyFactory::StaticClass());
    S.Named["Cover"] = AddLocalObject(Join, "Cover", ANavigationPoint::StaticClass());
    S.Named["Orders"] = AddLocalObject(Join, "Orders", AEPattern::StaticClass());
    LayOut(Join);
    S.Named["StrategyFactory"] = Variable(ATarsisLevelInfo::StaticClass(), "StrategyFactory");
    S.Named["FactoryFlags"] = Variable(UEStrategyFactory::StaticClass(), "FactoryFlags");
    for (const char* Axis : {"CoverLocationX", "CoverLocationY", "CoverLocationZ"})
        S.Named[Axis] = Variable(Soldier, Axis);
    S.Named["SightRadius"] = Variable(AEPawn::StaticClass(), "SightRadius");
    S.Named["ChooseDestinationNearPlayer"] =
        FindFieldOfClass<UFunction>(AEAIController::StaticClass(), ScriptName("ChooseDestinationNearPlayer"));
    S.Named["StrategyAssignment"] = Variable(AEAIController::StaticClass(), "StrategyAssignment");
    S.Named["AssignmentPawn"] = Variable(AEPattern::StaticClass(), "AssignmentPawn");
    S.Named["AIGroup"] = Variable(Soldier, "AIGroup");
    S.Named["MemberList"] = Variable(AGroupAI::StaticClass(), "MemberList");
    S.Named["ActivityFlags"] = Variable(AEGroupAI::StaticClass(), "ActivityFlags");
    S.Named["LevelInfoClass"] = ATarsisLevelInfo::StaticClass();
    S.Named["PatternClass"] = AEPattern::StaticClass();
    return DefineListedCode(Soldier, Join, S, Error);
}

// event PossiblyAttackFromCover(float Parameter, float Range, out bool Result):
// the soldier may attack from cover while it has a cover location.
//   Result = CoverLocation != vect(0, 0, 0);
bool DefineCoverQuery(std::string& Error)
{
    UClass* Soldier = AEAIPawn::StaticClass();
    UFunction* Query = MakeFunction(Soldier, "PossiblyAttackFromCover", 0);
    AddLocal<UFloatProperty>(Query, "Parameter", CPF_Parm);
    AddLocal<UFloatProperty>(Query, "Range", CPF_Parm);
    UBoolProperty* Result = AddLocal<UBoolProperty>(Query, "Result", CPF_Parm | CPF_OutParm);
    LayOut(Query);
    FSymbols S;
    S.Named["Result"] = Result;
    for (const char* Axis : {"CoverLocationX", "CoverLocationY", "CoverLocationZ"})
        S.Named[Axis] = Variable(Soldier, Axis);
    return DefineListedCode(Soldier, Query, S, Error);
}

// A goal with a follow-up ends into it: event bool End() { return LinkedGoal != None; }
// (the controller's tick then runs the follow-up at the same target).
bool DefineGoalEnd(std::string& Error)
{
    UClass* Goal = UEGoalMain::StaticClass();
    UFunction* End = MakeFunction(Goal, "End", 0);
    AddLocal<UBoolProperty>(End, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    LayOut(End);
    FSymbols S;
    S.Named["LinkedGoal"] = Variable(UEGoal::StaticClass(), "LinkedGoal");
    return DefineListedCode(Goal, End, S, Error);
}

// The strategy objects' and the group's variables, and the orders pattern's
// subject.
void DeclareStrategyVariables()
{
    UClass* Pattern = UEStrategyPattern::StaticClass();
    DeclareWord<UByteProperty>(Pattern, "StrategyType", MemberOffset(&UEStrategyPattern::StrategyType), 1);
    DeclareWord<UIntProperty>(Pattern, "StrategyFlags", MemberOffset(&UEStrategyPattern::StrategyFlags), 4);
    UClass* Generic = UEStrategyGenericNPC::StaticClass();
    UFloatProperty* Weights =
        DeclareWord<UFloatProperty>(Generic, "Weights", MemberOffset(&UEStrategyGenericNPC::Weights), 4);
    Weights->ArrayDim = u16(sizeof(UEStrategyGenericNPC::Weights) / sizeof(float));
    // struct ActionSetting { var float Multiplier; var int Cap; var int ActionFlags; };
    UStruct* Setting = MakeField<UStruct>(Generic, "ActionSetting");
    if (!Setting->Children)
    {
        AppendField(Setting, MakeField<UFloatProperty>(Setting, "Multiplier"));
        AppendField(Setting, MakeField<UIntProperty>(Setting, "Cap"));
        AppendField(Setting, MakeField<UIntProperty>(Setting, "ActionFlags"));
        for (UField* F = Setting->Children; F; F = F->Next)
            static_cast<UProperty*>(F)->ArrayDim = 1;
        FArchive Layout;
        Setting->LayoutProperties(Layout, 1);
        AppendField(Generic, Setting);
    }
    static_assert(sizeof(FStrategyActionSettings) == 12);
    UStructProperty* Settings = DeclareWord<UStructProperty>(
        Generic, "ActionSettings", MemberOffset(&UEStrategyGenericNPC::ActionSettings),
        sizeof(FStrategyActionSettings));
    Settings->Struct = Setting;
    Settings->ArrayDim = SACTION_Count;

    UClass* Factory = UEStrategyFactory::StaticClass();
    DeclareWord<UIntProperty>(Factory, "FactoryFlags", MemberOffset(&UEStrategyFactory::FactoryFlags), 4);
    DeclareObject(Factory, "PoolOwner", &UEStrategyFactory::PoolOwner, UObject::StaticClass());
    DeclareObject(ATarsisLevelInfo::StaticClass(), "StrategyFactory", &ATarsisLevelInfo::StrategyFactory,
                  Factory);

    UClass* Group = AEGroupAI::StaticClass();
    DeclareWord<UByteProperty>(Group, "AlertedStrategyType", MemberOffset(&AEGroupAI::AlertedStrategyType),
                               1);
    DeclareWord<UByteProperty>(Group, "CalmStrategyType", MemberOffset(&AEGroupAI::CalmStrategyType), 1);
    DeclareWord<UIntProperty>(Group, "ActivityFlags", MemberOffset(&AEGroupAI::ActivityFlags), 4);
    DeclareWord<UFloatProperty>(Group, "StrategyInterval", MemberOffset(&AEGroupAI::StrategyInterval), 4);

    UClass* Controller = AEAIController::StaticClass();
    DeclareObject(Controller, "StrategyAssignment", &AEAIController::StrategyAssignment,
                  UObject::StaticClass());
    DeclareObject(Controller, "AssignedNavPoint", &AEAIController::AssignedNavPoint,
                  ANavigationPoint::StaticClass());

    UClass* Soldier = AEAIPawn::StaticClass();
    UObjectProperty* Properties =
        DeclareObject(Soldier, "AIProperties", &AEAIPawn::AIProperties, UEAIProperty::StaticClass());
    Properties->ElementSize = sizeof(UEAIProperty*);
    Properties->ArrayDim = AIPAWN_PropertyCount;
    UByteProperty* Allowed =
        DeclareWord<UByteProperty>(Soldier, "ActionAllowed", MemberOffset(&AEAIPawn::ActionAllowed), 1);
    Allowed->ArrayDim = SACTION_Count;
    DeclareVector(Soldier, "CoverLocation", &AEAIPawn::CoverLocation);
    DeclareVector(UEGoalMain::StaticClass(), "GoalLocation", &UEGoalMain::GoalLocation);
    DeclareWord<UFloatProperty>(UEAIProperty::StaticClass(), "Value", MemberOffset(&UEAIProperty::Value), 4);

    // The orders pattern's subject is the member's pawn it gives orders to.
    DeclareObject(AEPattern::StaticClass(), "AssignmentPawn", &AEPattern::PatternSubject, Soldier);
}

// The cover-attack strategy's numbers: taking cover is worth the soldier's
// health plus three times how soon it reaches its cover (nothing without
// one); closing in its health plus half of how soon it reaches the player
// and half of how soon its best distance. So a soldier takes a cover point
// it reaches within about 2.5 s whatever the player does, and without one
// closes in on a player less than 8 s away. Either may go to every member. Every strategy class knows its
// type; the group and the orders pattern tick from the flagged list.
void SetStrategyDefaults()
{
    const std::pair<UClass*, u8> Types[] = {
        {UEStrategyPattern::StaticClass(), STRATEGY_Idle},
        {UEStrategyCoverAttack::StaticClass(), STRATEGY_CoverAttack},
        {UEStrategyMilitary::StaticClass(), STRATEGY_Military},
        {UEStrategyKidnap::StaticClass(), STRATEGY_Kidnap},
        {UEStrategyTurretReaction::StaticClass(), STRATEGY_TurretReaction},
        {UEStrategyAllAttack::StaticClass(), STRATEGY_AllAttack},
    };
    for (const auto& [Class, Type] : Types)
        appObjectField(Class->GetDefaultObject(), &UEStrategyPattern::StrategyType) = Type;
    UObject* Cover = UEStrategyCoverAttack::StaticClass()->GetDefaultObject();
    auto& Weights = appObjectField(Cover, &UEStrategyGenericNPC::Weights);
    enum
    {
        Health,
        TimeToPlayer,
        GrenadeArmed,
        UseTurret,
        TimeToCoverPoint,
        TimeToOptimalDistance
    };
    Weights[SACTION_TakeCoverAndAttack][Health] = 1.0f;
    Weights[SACTION_TakeCoverAndAttack][TimeToCoverPoint] = 3.0f;
    Weights[SACTION_MoveToOptimalDistance][Health] = 1.0f;
    Weights[SACTION_MoveToOptimalDistance][TimeToPlayer] = 0.5f;
    Weights[SACTION_MoveToOptimalDistance][TimeToOptimalDistance] = 0.5f;
    for (FStrategyActionSettings& Setting : appObjectField(Cover, &UEStrategyGenericNPC::ActionSettings))
        Setting = {1.0f, -1, 0};
    for (UClass* Ticking : {AEGroupAI::StaticClass(), AEPattern::StaticClass()})
        appObjectField(Ticking->GetDefaultObject(), &AActor::ListFlags) |= LF_FlaggedTick;
}

// Lays out a class made here and gives it a default object of its size.
UClass* LaidOutWithDefaults(UClass* Class)
{
    FArchive Layout;
    Class->LayoutProperties(Layout, 1);
    Class->Defaults.Empty();
    Class->Defaults.FSArray::Num = Class->PropertiesSize;
    Class->Defaults.FSArray::Realloc(1);
    UObject::InitClassDefaultObject(Class->Defaults.GetData(), Class, 0);
    return Class;
}

// class EGroupPointList extends Object; var ESList Points;
// the object of a group that lists its navigation points (the cover-point
// search of its members reads them): a script class of the framework
// package, made once.
UClass* GroupPointListClass()
{
    UObject* Package = AEGroupAI::StaticClass()->GetOuter();
    const FName Name = ScriptName("EGroupPointList");
    for (UObject* Object : GObjectTable)
        if (Object && Object->Class == UClass::StaticClass() && Object->Outer == Package &&
            Object->GetFName() == Name)
            return static_cast<UClass*>(Object);
    UClass* Class = static_cast<UClass*>(
        UObject::CreateObject(UClass::StaticClass(), Package, Name, OF_Public, nullptr, GErrorDevice, 0));
    Class->SuperField = UObject::StaticClass();
    Class->ClassWithin = UObject::StaticClass();
    Class->ClassConstructor = UObject::StaticClass()->ClassConstructor;
    Class->ClassConfigName = UObject::StaticClass()->ClassConfigName;
    Class->ProbeMaskIndex = UObject::StaticClass()->ProbeMaskIndex;
    Class->IgnoreMaskIndex = UObject::StaticClass()->IgnoreMaskIndex;
    UObjectProperty* Points = MakeField<UObjectProperty>(Class, "Points");
    Points->ArrayDim = 1;
    Points->PropertyClass = UESList::StaticClass();
    AppendField(Class, Points);
    return LaidOutWithDefaults(Class);
}

// The framework's variables the script and the maps use.
void DeclareFrameworkVariables()
{
    UClass* Pawn = AEPawn::StaticClass();
    DeclareObject(Pawn, "Weapon", &AEPawn::Weapon, AEWeapon::StaticClass());
    DeclareObject(AEAIPawn::StaticClass(), "AIController", &AEAIPawn::AIController,
                  AEAIController::StaticClass());
    DeclareObject(AEAIPawn::StaticClass(), "AIGroup", &AEAIPawn::AIGroup, AEGroupAI::StaticClass());
    DeclareWord<UFloatProperty>(Pawn, "PeripheralAngle", MemberOffset(&AEPawn::PeripheralAngle), 4);
    DeclareWord<UFloatProperty>(Pawn, "SightRadius", MemberOffset(&AEPawn::SightRadius), 4);
    DeclareWord<UFloatProperty>(Pawn, "SightSteepLimit", MemberOffset(&AEPawn::SightSteepLimit), 4);
    DeclareWord<UFloatProperty>(Pawn, "SightShallowLimit", MemberOffset(&AEPawn::SightShallowLimit), 4);

    // The weapon's refire time, the level time it may fire again from and
    // its shots' damage (the last two in the usable item's script block,
    // declared on the class that holds it).
    DeclareMember<UFloatProperty>(AEWeapon::StaticClass(), "FireInterval", &AEWeapon::FireInterval);
    UClass* Usable = AEUsableItem::StaticClass();
    DeclareWord<UFloatProperty>(Usable, "NextFireTime", kWeaponNextFireOffset, 4);
    DeclareWord<UIntProperty>(Usable, "ShotDamage", kWeaponShotDamageOffset, 4);

    UClass* Projectile = AEProjectile::StaticClass();
    DeclareVector(Projectile, "LaunchLocation", &AEProjectile::LaunchLocation);
    DeclareWord<UIntProperty>(Projectile, "Damage", MemberOffset(&AEProjectile::Damage), 4);
    DeclareWord<UIntProperty>(Projectile, "DamageKindOther", MemberOffset(&AEProjectile::DamageKindOther), 4);
    DeclareWord<UIntProperty>(Projectile, "DamageKindPawn", MemberOffset(&AEProjectile::DamageKindPawn), 4);
    DeclareObject(Projectile, "HitActor", &AEProjectile::HitActor, AActor::StaticClass());
    DeclareWord<UFloatProperty>(Projectile, "TimeToImpact", MemberOffset(&AEProjectile::TimeToImpact), 4);
    DeclareWord<UIntProperty>(Projectile, "HeavyHitDamage", MemberOffset(&AEProjectile::HeavyHitDamage), 4);
    DeclareWord<UIntProperty>(Projectile, "HitReportFlags", MemberOffset(&AEProjectile::HitReportFlags), 4);
    // The bolt's impact effects, by hit kind.
    UClass* Bolt = AEBlasterBolt::StaticClass();
    for (auto [Name, Member] : {std::pair{"ImpactEffectLight", &AEBlasterBolt::ImpactEffectLight},
                                std::pair{"ImpactEffectHeavy", &AEBlasterBolt::ImpactEffectHeavy},
                                std::pair{"ImpactEffectWall", &AEBlasterBolt::ImpactEffectWall}})
    {
        UClassProperty* Effect = DeclareMember<UClassProperty>(Bolt, Name, Member);
        Effect->PropertyClass = UClass::StaticClass();
        Effect->MetaClass = AActor::StaticClass();
    }

    UClass* Controller = AEAIController::StaticClass();
    DeclareObject(Controller, "AIPawn", &AEAIController::AIPawn, AEPawn::StaticClass());
    DeclareObject(Controller, "GameInfo", &AEAIController::GameInfo, ATarsisGameInfo::StaticClass());
    DeclareWord<UIntProperty>(Controller, "PerceptionSlot", MemberOffset(&AEAIController::PerceptionSlot), 4);
    DeclareWord<UIntProperty>(Controller, "AIFlags", MemberOffset(&AEAIController::AIFlags), 4);
    DeclareObject(Controller, "PatrolPoint", &AEAIController::PatrolPoint, ANavigationPoint::StaticClass());
    DeclareObject(Controller, "MoveMarker", &AEAIController::MoveMarker, AActor::StaticClass());
    DeclareObject(Controller, "DetourMarker", &AEAIController::DetourMarker, AActor::StaticClass());
    DeclareObject(Controller, "GoalList", &AEAIController::GoalList, AEGoalList::StaticClass());
    DeclareObject(Controller, "GroupAI", &AEAIController::GroupAI, AEGroupAI::StaticClass());
    DeclareVector(Controller, "AimPoint", &AEAIController::AimPoint);
    // native(1702) function NavigationPoint ChooseDestinationNearPlayer(
    //     float MaxDistance, float MinDistance, float MaxHeight);
    // (its fourth operand, the target, left out: the player's pawn)
    UFunction* Choose = MakeFunction(Controller, "ChooseDestinationNearPlayer", FUNC_Native);
    Choose->NativeIndex = kChooseCoverNative;
    for (const char* Name : {"MaxDistance", "MinDistance", "MaxHeight"})
        AddLocal<UFloatProperty>(Choose, Name, CPF_Parm);
    AddObjectParm(Choose, "ReturnValue", CPF_ReturnParm, ANavigationPoint::StaticClass());
    FinishFunction(Controller, Choose);
    // The group's point list.
    DeclareObject(AEGroupAI::StaticClass(), "PointListObject", &AEGroupAI::PointListObject,
                  UObject::StaticClass());
    GroupPointListClass();

    DeclareObject(AEGoalList::StaticClass(), "CurrentGoal", &AEGoalList::CurrentGoal,
                  UEGoalMain::StaticClass());
    UClass* Goal = UEGoal::StaticClass();
    DeclareWord<UByteProperty>(Goal, "GoalType", MemberOffset(&UEGoal::GoalType), 1);
    DeclareObject(Goal, "LinkedGoal", &UEGoal::LinkedGoal, UEGoalMain::StaticClass());
    DeclareWord<UIntProperty>(Goal, "RefCount", MemberOffset(&UEGoal::RefCount), 4);
    UClass* Main = UEGoalMain::StaticClass();
    DeclareObject(Main, "GoalTarget", &UEGoalMain::GoalTarget, AActor::StaticClass());
    DeclareWord<UFloatProperty>(Main, "GoalValue", MemberOffset(&UEGoalMain::GoalValue), 4);
    DeclareWord<UByteProperty>(Main, "GoalMoveFlags", MemberOffset(&UEGoalMain::GoalMoveFlags), 1);
    DeclareWord<UByteProperty>(Main, "GoalWaitFlags", MemberOffset(&UEGoalMain::GoalWaitFlags), 1);
    DeclareWord<UIntProperty>(Main, "GoalFlags", MemberOffset(&UEGoalMain::GoalFlags), 4);
    DeclareMember<UNameProperty>(Main, "GoalTag", &UEGoalMain::GoalTag);

    DeclareObject(APatrolPoint::StaticClass(), "PatrolInfo", &APatrolPoint::PatrolInfo,
                  UEPatrolInfo::StaticClass());
    DeclareStrategyVariables();
}

void SetWeaponShotDamage(UObject* Weapon, s32 Damage)
{
    std::memcpy(reinterpret_cast<u8*>(Weapon) + kWeaponShotDamageOffset, &Damage, sizeof(Damage));
}

// The impact effects: a script class of the framework package for each
// kind of hit, each a short burst that grows and goes back to its pool
// (EImpactBlasterBolt on a wall; EImpactBlasterBoltWeak and
// EImpactBlasterBoltStrong, which extend it, for light and heavy hits on a
// pawn). The maps fill their pools (AddSampleDiscShotStops).
constexpr const char* kImpactEffectWall = "EImpactBlasterBolt";
constexpr const char* kImpactEffectLight = "EImpactBlasterBoltWeak";
constexpr const char* kImpactEffectHeavy = "EImpactBlasterBoltStrong";
// A hit of more damage than this is heavy: the player's shots on the
// soldier, not the soldier's on the player.
constexpr s32 kHeavyHitDamage = 10;
// The burst's scale at its start (it grows by 4 a second for 0.3 s, as its
// Tick's listing says), and the three kinds' sizes (their 3D scales).
constexpr float kImpactStartScale = 0.5f;
constexpr float kImpactWallSize = 1.2f;
constexpr float kImpactLightSize = 1.5f;
constexpr float kImpactHeavySize = 2.0f;

// class Name extends Super: a script class of the framework package, made
// once, its defaults those of Super.
UClass* ImpactEffectClass(const char* Text, UClass* Super)
{
    UObject* Package = AEProjectile::StaticClass()->GetOuter();
    const FName Name = ScriptName(Text);
    for (UObject* Object : GObjectTable)
        if (Object && Object->Class == UClass::StaticClass() && Object->Outer == Package &&
            Object->GetFName() == Name)
            return static_cast<UClass*>(Object);
    UClass* Class = static_cast<UClass*>(
        UObject::CreateObject(UClass::StaticClass(), Package, Name, OF_Public, nullptr, GErrorDevice, 0));
    Class->SuperField = Super;
    Class->ClassWithin = Super->ClassWithin;
    Class->ClassConstructor = Super->ClassConstructor;
    Class->ClassConfigName = Super->ClassConfigName;
    Class->ProbeMaskIndex = Super->ProbeMaskIndex;
    Class->IgnoreMaskIndex = Super->IgnoreMaskIndex;
    return LaidOutWithDefaults(Class);
}

// event PostBeginPlay() (each time it is taken from its pool):
//   TimerElapsed = 0; StaticMesh = StaticMesh(DynamicLoadObject("HvMeshes.ShotSpark", class'Object', true));
// event Tick(float DeltaTime):
//   MotionFlags = MotionFlags | MF_MatrixDirty; TimerElapsed += DeltaTime;
//   DrawScale = 0.5 + TimerElapsed * 4;
//   if (TimerElapsed >= 0.3) DestroyInPool();
bool DefineImpactEffects(std::string& Error)
{
    UClass* Wall = ImpactEffectClass(kImpactEffectWall, AActor::StaticClass());
    UClass* Light = ImpactEffectClass(kImpactEffectLight, Wall);
    UClass* Heavy = ImpactEffectClass(kImpactEffectHeavy, Wall);
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["MotionFlags"] = Variable(AActor::StaticClass(), "MotionFlags");
    S.Named["DrawScale"] = Variable(AActor::StaticClass(), "DrawScale");
    UFunction* Begin = MakeFunction(Wall, "PostBeginPlay", 0);
    LayOut(Begin);
    if (!DefineListedCode(Wall, Begin, S, Error)) return false;
    UFunction* Tick = MakeFunction(Wall, "Tick", 0);
    S.Named["DeltaTime"] = AddLocal<UFloatProperty>(Tick, "DeltaTime", CPF_Parm);
    S.Named["Kept"] = AddLocal<UBoolProperty>(Tick, "Kept");
    LayOut(Tick);
    if (!DefineListedCode(Wall, Tick, S, Error)) return false;
    const std::pair<UClass*, float> Sizes[] = {
        {Wall, kImpactWallSize}, {Light, kImpactLightSize}, {Heavy, kImpactHeavySize}};
    for (auto [Class, Size] : Sizes)
    {
        HearProbes(Class, {"PostBeginPlay", "Tick"});
        UObject* Defaults = Class->GetDefaultObject();
        WearSampleDiscSpark(Defaults);
        appObjectField(Defaults, &AActor::DrawScale) = kImpactStartScale;
        appObjectField(Defaults, &AActor::DrawScale3D) = FVector{Size, Size, Size, 0};
        appObjectField(Defaults, &AActor::ListFlags) |= LF_FlaggedTick;
        appObjectField(Defaults, &AActor::AttachFlags) |= AF_Movable;
    }
    return true;
}

// The projectile's defaults: it flies at its velocity through everything
// (its segments' traces find what it hits), ticks from the flagged list,
// hurts pawns and other actors alike, lives a few seconds and is drawn as
// a small bolt. The weapons fire blaster bolts, which also report their hits
// and show them with the impact effects.
void SetShotDefaults(UObject* Defaults)
{
    appObjectField(Defaults, &AActor::PhysicsMode) = PHYS_Projectile;
    appObjectField(Defaults, &AActor::ListFlags) |= LF_FlaggedTick;
    appObjectField(Defaults, &AActor::AttachFlags) |= AF_Movable;
    appObjectField(Defaults, &AActor::LifeRemaining) = kShotLife;
    appObjectField(Defaults, &AEProjectile::Damage) = kShotDamage;
    appObjectField(Defaults, &AEProjectile::DamageKindOther) = 1;
    appObjectField(Defaults, &AEProjectile::DamageKindPawn) = 1;
    // A shot in flight is seen.
    WearSampleDiscShot(Defaults);
}

void SetProjectileDefaults()
{
    UObject* Defaults = AEProjectile::StaticClass()->GetDefaultObject();
    SetShotDefaults(Defaults);
    UObject* Bolt = AEBlasterBolt::StaticClass()->GetDefaultObject();
    SetShotDefaults(Bolt);
    appObjectField(Bolt, &AEProjectile::HitReportFlags) = PROJ_ReportHits;
    appObjectField(Bolt, &AEProjectile::HeavyHitDamage) = kHeavyHitDamage;
    const auto Effect = [](const char* Name) { return ImpactEffectClass(Name, AActor::StaticClass()); };
    appObjectField(Bolt, &AEBlasterBolt::ImpactEffectLight) = Effect(kImpactEffectLight);
    appObjectField(Bolt, &AEBlasterBolt::ImpactEffectHeavy) = Effect(kImpactEffectHeavy);
    appObjectField(Bolt, &AEBlasterBolt::ImpactEffectWall) = Effect(kImpactEffectWall);
    // The soldier's controller ticks from the flagged list; its route marker
    // moves.
    appObjectField(AEAIController::StaticClass()->GetDefaultObject(), &AActor::ListFlags) |= LF_FlaggedTick;

    appObjectField(AEDynamicNavPoint::StaticClass()->GetDefaultObject(), &AActor::AttachFlags) |= AF_Movable;
    // The weapon moves with nothing, but its fire start asks for its turn.
    UObject* Weapon = AEWeapon::StaticClass()->GetDefaultObject();
    appObjectField(Weapon, &AActor::AttachFlags) |= AF_Movable;
    appObjectField(Weapon, &AEWeapon::FireInterval) = kWeaponRefireTime;
    SetWeaponShotDamage(Weapon, kShotDamage);
}
} // namespace

std::vector<UClass*> DeclareWeaponEngineScript()
{
    UClass* Actor = AActor::StaticClass();
    DeclareMember<UObjectProperty>(Actor, "Owner", &AActor::Owner)->PropertyClass = Actor;
    DeclareMember<UNameProperty>(Actor, "Tag", &AActor::Tag);
    DeclareWord<UIntProperty>(APawn::StaticClass(), "PawnFlags", MemberOffset(&APawn::PawnFlags), 4);
    DeclareWord<UFloatProperty>(Actor, "LifeSpan", MemberOffset(&AActor::LifeRemaining), 4);
    DeclareWord<UFloatProperty>(Actor, "TimerElapsed", MemberOffset(&AActor::TimerElapsed), 4);
    // The level's time in seconds (it stands while the game is paused).
    DeclareWord<UFloatProperty>(ALevelInfo::StaticClass(), "TimeSeconds",
                                MemberOffset(&ALevelInfo::LevelTimeCopy), 4);
    // native(279) final function bool Destroy();
    UFunction* Destroy = MakeFunction(Actor, "Destroy", FUNC_Native);
    Destroy->NativeIndex = kDestroyNative;
    AddLocal<UBoolProperty>(Destroy, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Actor, Destroy);
    // native(771) final function bool DestroyInPool();
    UFunction* DestroyInPool = MakeFunction(Actor, "DestroyInPool", FUNC_Native);
    DestroyInPool->NativeIndex = kDestroyInPoolNative;
    AddLocal<UBoolProperty>(DestroyInPool, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Actor, DestroyInPool);
    // How many actors of each pooled class a map makes when it loads.
    DeclareWord<UIntProperty>(ALevelInfo::StaticClass(), "PrecacheCounts",
                              MemberOffset(&ALevelInfo::PrecacheCounts), 4)
        ->ArrayDim = LEVEL_PRECACHE_COUNTS;
    // The level's mode bits (the shots' hit tests among them).
    DeclareWord<UIntProperty>(ALevelInfo::StaticClass(), "ModeFlags", MemberOffset(&ALevelInfo::ModeFlags),
                              4);
    DeclareMember<UObjectProperty>(ALevelInfo::StaticClass(), "Game", &ALevelInfo::Game)->PropertyClass =
        AGameInfo::StaticClass();
    // The patrol information's wait and the next point of its network (in
    // its script block).
    UClass* Info = UEPatrolInfo::StaticClass();
    DeclareWord<UFloatProperty>(Info, "WaitTime", MemberOffset(&UEPatrolInfo::WaitTime), 4);
    DeclareWord<UObjectProperty>(Info, "NextPatrolPoint", NextPatrolPointOffset(), sizeof(AActor*))
        ->PropertyClass = ANavigationPoint::StaticClass();
    // The group's member list, and what makes a navigation point a cover
    // point: its flags, lean sides, the arc it covers and the move kind the
    // AI takes on it.
    DeclareMember<UObjectProperty>(AGroupAI::StaticClass(), "MemberList", &AGroupAI::MemberList)
        ->PropertyClass = UESList::StaticClass();
    UClass* Point = ANavigationPoint::StaticClass();
    DeclareWord<UIntProperty>(Point, "NavFlags", MemberOffset(&ANavigationPoint::NavFlags), 4);
    DeclareWord<UByteProperty>(Point, "LeanSides", MemberOffset(&ANavigationPoint::LeanSides), 1);
    DeclareWord<UByteProperty>(Point, "PointMoveKind", MemberOffset(&ANavigationPoint::PointMoveKind), 1);
    DeclareWord<UFloatProperty>(Point, "FacingHalfAngle", MemberOffset(&ANavigationPoint::FacingHalfAngle),
                                4);
    return {Info, AGroupAI::StaticClass(), APathNode::StaticClass(), UESList::StaticClass()};
}

namespace
{
// The player's aim overlay: a ring and a mark along the line the player's
// shots fly, drawn from the start of play.
//   var bool bControlFlag0 .. bControlFlag14, bDrawAimOverlay (the game
//   controller's own flag word, bit by bit; the last is on by default);
//   var Material OverlayMaterials[13];
// event GetLockedAimPoint(out Vector Point):
//   if (OverlayMaterials[0] == None) {   (the map holds the pictures)
//       OverlayMaterials[0] = Material(DynamicLoadObject("HvMeshes.AimRing", class'Object', true));
//       OverlayMaterials[2] = Material(DynamicLoadObject("HvMeshes.AimMarker", class'Object', true));
//       LoadHealthPictures(); }
//   if (LockedTarget != None && EPawn != None)
//   { Point = LockedTarget.Location; return; }   (locked on: the target)
//   if (EPawn == None) return;
//   A = EPawn.Rotation.Yaw in radians;
//   Point = EPawn.Location + (cos A, sin A, 0) * 1000;   (where its shots go)

// The flag word's bools. The game controller's first members sit within the
// framework controller's native size (in its tail padding), so the script
// variables over them belong to the framework's class, declared before its
// package is written; the game controller inherits them.
void DeclareAimOverlayFlags()
{
    const s32 Offset = MemberOffset(&AKVTPlayerController::ControlFlags);
    UClass* Owner = Offset < AEPlayerController::StaticClass()->GetStructSize()
                        ? AEPlayerController::StaticClass()
                        : AKVTPlayerController::StaticClass();
    for (u32 Bit = 0; Bit <= 15; Bit++)
    {
        const std::string Name = Bit == 15 ? "bDrawAimOverlay" : "bControlFlag" + std::to_string(Bit);
        UBoolProperty* Flag = DeclareWord<UBoolProperty>(Owner, Name.c_str(), Offset, 4);
        Flag->BitMask = 1u << Bit;
    }
    static_assert(KVTCTRL_DrawAimOverlay == 1u << 15);
}

bool DefineAimOverlay(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UObjectProperty* Materials = DeclareOverlayMaterials();
    appObjectField(Player->GetDefaultObject(), &AKVTPlayerController::ControlFlags) |= KVTCTRL_DrawAimOverlay;

    UFunction* Aim = DeclareLockedAimPoint();
    FSymbols S;
    AddCommonSymbols(S);
    S.Named["Point"] = FindFieldOfClass<UProperty>(Aim, ScriptName("Point"));
    S.Named["A"] = FindFieldOfClass<UProperty>(Aim, ScriptName("A"));
    S.Named["D"] = FindFieldOfClass<UProperty>(Aim, ScriptName("D"));
    S.Named["EPawn"] = Variable(AEPlayerController::StaticClass(), "EPawn");
    S.Named["OverlayMaterials"] = Materials;
    S.Named["MaterialClass"] = UMaterial::StaticClass();
    S.Named["LockedTarget"] = Variable(AController::StaticClass(), "LockedTarget");
    S.Named["LoadHealthPictures"] = FindFieldOfClass<UFunction>(Player, ScriptName("LoadHealthPictures"));
    return DefineListedCode(Player, Aim, S, Error);
}
} // namespace

UFunction* DeclareLockedAimPoint()
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Aim = MakeFunction(Player, "GetLockedAimPoint", 0);
    AddVectorLocal(Aim, VectorStruct(Player), "Point", CPF_Parm | CPF_OutParm);
    AddLocal<UFloatProperty>(Aim, "A");
    AddVectorLocal(Aim, VectorStruct(Player), "D");
    LayOut(Aim);
    return Aim;
}

UObjectProperty* DeclareOverlayMaterials()
{
    UObjectProperty* Materials = DeclareWord<UObjectProperty>(
        AKVTPlayerController::StaticClass(), "OverlayMaterials",
        MemberOffset(&AKVTPlayerController::OverlayMaterials), sizeof(UMaterial*));
    Materials->ArrayDim = KVT_OVERLAY_MATERIALS;
    Materials->PropertyClass = UMaterial::StaticClass();
    return Materials;
}

bool DefineWeaponFrameworkScript(std::string& Error)
{
    DeclareFrameworkVariables();
    DeclareAimOverlayFlags();
    if (!DefineImpactEffects(Error)) return false;
    SetProjectileDefaults();
    SetStrategyDefaults();
    UStruct* Vector = VectorStruct(AEWeapon::StaticClass());
    if (!DefinePawnBeginPlay(Error) || !DefinePawnDamage(Error) || !DefinePawnTurn(Error) ||
        !DefineFireStart(Vector, Error) || !DefineFire(Vector, Error) ||
        !DefineProjectileFlight(Vector, Error) || !DefineAiController(Error) || !DefinePatrolNetwork(Error) ||
        !DefineStrategyEvents(Error) || !DefineOrders(Error) || !DefineJoinGroup(Error) ||
        !DefineCoverQuery(Error) || !DefineGoalEnd(Error) || !DefineSoldierController(Error) ||
        !DefineSoldierMoveSpeed(Error) || !DefinePatrolPoint(Error))
        return false;
    HearProbes(AEPawn::StaticClass(),
               {"PostBeginPlay", "TakeDamage", "TookHit", "Died", "RotateTowardsRotator"});
    HearProbes(AEAIPawn::StaticClass(), {"Tick", "GetMoveSpeed", "PossiblyAttackFromCover"});
    HearProbes(AEWeapon::StaticClass(), {"Fire", "GetFireStart", "WeaponFired"});
    HearProbes(AEProjectile::StaticClass(), {"Tick"});
    HearProbes(AEBlasterBolt::StaticClass(), {"Tick"});
    HearProbes(AEAIController::StaticClass(), {"Tick", "SeePlayer", "InitPatrolNetwork"});
    HearProbes(APatrolPoint::StaticClass(), {"GetNext"});
    return true;
}

bool DefineWeaponGameScript(std::string& Error)
{
    // exec function Fire():
    //   if (EPawn == None) return;
    //   FaceAimPoint();   (the pawn turns to the aim mark's point first:
    //                      the locked target, or the view's line through
    //                      the pawn; the shot flies where the mark stands)
    //   Before = EPawn.Weapon.NextFireTime;
    //   EPawn.Weapon.Fire();
    //   if (EPawn.Weapon.NextFireTime != Before && !MatchOver()) ShotsFired += 1;
    // (the weapon sets its next fire time only when a shot goes out)
    if (!DefineMatchOver(Error)) return false;
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Fire = MakeFunction(Player, "Fire", FUNC_Exec);
    FSymbols S;
    S.Named["Before"] = AddLocal<UFloatProperty>(Fire, "Before");
    LayOut(Fire);
    AddCommonSymbols(S);
    S.Named["EPawn"] = Variable(AEPlayerController::StaticClass(), "EPawn");
    S.Named["FaceAimPoint"] = FindFieldOfClass<UFunction>(Player, ScriptName("FaceAimPoint"));
    S.Named["NextFireTime"] = Variable(AEWeapon::StaticClass(), "NextFireTime");
    S.Named["ShotsFired"] = Variable(Player, kResultCounterNames[0]);
    S.Named["MatchOver"] = FindFieldOfClass<UFunction>(Player, ScriptName("MatchOver"));
    if (!DefineListedCode(Player, Fire, S, Error)) return false;
    if (!DefineAimOverlay(Error)) return false;

    // The soldier walks and collides as the player's pawn does, with its own
    // health, speed and sight.
    UObject* Soldier = AKVTAIProfessional::StaticClass()->GetDefaultObject();
    appObjectField(Soldier, &AActor::CollisionFlags) |=
        CF_CollideActors | CF_CollideWorld | CF_BlockActors | CF_BlockPlayers | kShotTraceGroup;
    appObjectField(Soldier, &AActor::KindFlags) |= KF_Pawn;
    // It walks: its routes are tested for walking.
    appObjectField(Soldier, &APawn::PawnFlags) |= PAWN_CanWalk;
    appObjectField(Soldier, &AActor::AttachFlags) |= AF_Movable;
    appObjectField(Soldier, &AActor::ListFlags) |= LF_FlaggedTick | kDrawnListFlag;
    appObjectField(Soldier, &AActor::CollisionRadius) = kOpponentRadius;
    appObjectField(Soldier, &AActor::CollisionHeight) = kOpponentHeight;
    appObjectField(Soldier, &AActor::PhysicsMode) = PHYS_Falling;
    appObjectField(Soldier, &ATargetable::Health) = kOpponentHealth;
    appObjectField(Soldier, &ATargetable::HealthMax) = kOpponentHealth;
    appObjectField(Soldier, &APawn::WalkTopSpeed) = kOpponentWalkSpeed;
    appObjectField(Soldier, &APawn::AccelLimit) = kPlayerAccelLimit;
    appObjectField(Soldier, &APawn::SpeedFactor) = 1.0f;
    appObjectField(Soldier, &AEPawn::SightRadius) = kOpponentSightRadius;
    appObjectField(Soldier, &AEPawn::PeripheralAngle) = kOpponentPeripheralAngle;
    appObjectField(Soldier, &AEPawn::SightSteepLimit) = 60.0f;
    appObjectField(Soldier, &AEPawn::SightShallowLimit) = 60.0f;

    // Shots hurt the player's pawn and the soldier through their damage
    // event; the soldier hears its framework pawn's events.
    for (UClass* Pawn : {AKVTVessa::StaticClass(), AKVTAIProfessional::StaticClass()})
    {
        appObjectField(Pawn->GetDefaultObject(), &AActor::ListFlags) |=
            LF_TakesProjectileDamage | LF_ShowsImpactEffects;
        appObjectField(Pawn->GetDefaultObject(), &AActor::CollisionFlags) |= kShotTraceGroup;
        HearProbes(Pawn, {});
    }
    return true;
}

void AddSampleDiscShotStops(FMapPackageBuilder& Builder, const FRoomLayout& Layout)
{
    // Each room's walls, from the floor to the ceiling, kStopDepth deep
    // behind their faces; the wall at either end leaves its doorways open
    // up to their height. A stop's origin lies a unit inside the room.
    constexpr float kStopDepth = 32.0f;
    constexpr float kInside = 1.0f;
    s32 Count = 0;
    // A stop over Width along a wall from From (at its face, on the floor)
    // whose outward direction is Yaw, Along the wall's direction, from Z0 to
    // Z1.
    const auto Stop =
        [&](FVector From, const FVector& Out, const FVector& Along, s32 Yaw, float Width, float Z0, float Z1)
    {
        if (Width <= 0.0f || Z1 <= Z0) return;
        const std::string Name = "ShotStop" + std::to_string(Count++);
        const FVector At = From - Out * kInside + Along * (Width * 0.5f);
        AddSampleDiscShotStop(Builder, Name.c_str(), {At.X, At.Y, Z0, 0}, Yaw,
                              {kStopDepth + kInside, Width, Z1 - Z0, 0}, kShotTraceGroup);
    };
    const FVector AlongX{1, 0, 0, 0}, AlongY{0, 1, 0, 0};
    for (size_t r = 0; r < Layout.Rooms.size(); r++)
    {
        const FVector& Lo = Layout.Rooms[r].Min;
        const FVector& Hi = Layout.Rooms[r].Max;
        const float Length = Hi.X - Lo.X;
        Stop({Lo.X, Lo.Y, 0, 0}, {0, -1, 0, 0}, AlongX, 49152, Length, Lo.Z, Hi.Z);
        Stop({Lo.X, Hi.Y, 0, 0}, {0, 1, 0, 0}, AlongX, 16384, Length, Lo.Z, Hi.Z);
        for (const bool bFar : {false, true})
        {
            const float X = bFar ? Hi.X : Lo.X;
            const FVector Out{bFar ? 1.0f : -1.0f, 0, 0, 0};
            const s32 Yaw = bFar ? 0 : 32768;
            // The doorways through this end, by their sides along Y.
            std::vector<const FRoomDoorway*> Doors;
            for (const FRoomDoorway& Door : Layout.Doorways)
                if (size_t(bFar ? Door.From : Door.To) == r) Doors.push_back(&Door);
            std::sort(Doors.begin(), Doors.end(),
                      [](const FRoomDoorway* A, const FRoomDoorway* B) { return A->MinY < B->MinY; });
            float Y = Lo.Y;
            for (const FRoomDoorway* Door : Doors)
            {
                Stop({X, Y, 0, 0}, Out, AlongY, Yaw, Door->MinY - Y, Lo.Z, Hi.Z);
                Stop({X, Door->MinY, 0, 0}, Out, AlongY, Yaw, Door->MaxY - Door->MinY, Lo.Z + Door->Height,
                     Hi.Z);
                Y = Door->MaxY;
            }
            Stop({X, Y, 0, 0}, Out, AlongY, Yaw, Hi.Y - Y, Lo.Z, Hi.Z);
        }
    }
    // A shot's flight tests the level along each of its segments as it
    // comes to it (a shot that missed a moving pawn still meets the wall
    // behind it).
    Builder.Info->ModeFlags |= LIF_NoHitPrediction;
    // The impact effects' pools: a few of each, taken in turn.
    constexpr s32 kImpactPool = 4;
    for (s32 Row : {1, 2, 3})
        Builder.Info->PrecacheCounts[LEVEL_PRECACHE_GAME_COUNTS + Row] = kImpactPool;
}

bool AddSampleDiscOpponent(FMapPackageBuilder& Builder, float Floor)
{
    UObject* Package = Builder.Package;
    auto Make = [&]<class T>(T*, const char* Name)
    {
        return static_cast<T*>(UObject::CreateObject(T::StaticClass(), Package, ScriptName(Name), OF_Public,
                                                     nullptr, GErrorDevice, 0));
    };
    // Points at the soldier's standing height (its mesh's origin).
    AKVTAIProfessional* Pawn = static_cast<AKVTAIProfessional*>(
        Builder.AddActor(AKVTAIProfessional::StaticClass(), "Opponent0", {0, 0, 0, 0}));
    if (!WearSampleDiscSoldier(Pawn) || Pawn->CollisionHeight != kOpponentHeight)
    {
        std::fprintf(stderr, "make_sample_disc: the soldier's mesh is missing or not %g high\n",
                     double(kOpponentHeight));
        return false;
    }
    const float Z = Floor + Pawn->CollisionHeight + 2.0f;

    // The two patrol points, each naming the other as the next.
    APatrolPoint* Points[2] = {};
    UEPatrolInfo* Infos[2] = {};
    for (s32 i = 0; i < 2; i++)
    {
        char Name[32];
        std::snprintf(Name, sizeof(Name), "PatrolPoint%d", i);
        Points[i] = static_cast<APatrolPoint*>(
            Builder.AddActor(APatrolPoint::StaticClass(), Name,
                             {kOpponentPatrolX, i == 0 ? -kOpponentPatrolY : kOpponentPatrolY, Z, 0}));
        std::snprintf(Name, sizeof(Name), "PatrolInfo%d", i);
        Infos[i] = Make(static_cast<UEPatrolInfo*>(nullptr), Name);
        Infos[i]->WaitTime = kOpponentPatrolWait;
        Points[i]->PatrolInfo = Infos[i];
    }
    for (s32 i = 0; i < 2; i++)
    {
        AActor* Next = Points[1 - i];
        std::memcpy(reinterpret_cast<u8*>(Infos[i]) + NextPatrolPointOffset(), &Next, sizeof(Next));
    }

    // The soldier at the first point, looking along the patrol.
    Pawn->Location = Points[0]->Location;
    Pawn->Rotation = {0, 16384, 0};

    // Its weapon, slower and weaker than the player's (its begin play
    // spawns none then).
    AEWeapon* Weapon =
        static_cast<AEWeapon*>(Builder.AddActor(AEWeapon::StaticClass(), "OpponentWeapon0", Pawn->Location));
    if (!Weapon) return false;
    Weapon->Owner = Pawn;
    Weapon->FireInterval = kOpponentRefireTime;
    SetWeaponShotDamage(Weapon, kOpponentShotDamage);
    Pawn->Weapon = Weapon;

    // Its group, and the tag that names its patrol network's first point.
    AEGroupAI* Group = static_cast<AEGroupAI*>(
        Builder.AddActor(AEGroupAI::StaticClass(), "OpponentGroup0", Points[0]->Location));
    Pawn->AIGroup = Group;
    Pawn->Tag = ScriptName(kOpponentPatrolTag);
    Points[0]->Tag = Pawn->Tag;

    // Its cover point, on its group's point list (where the soldier's cover
    // search finds it): beside the patrol's second leg, facing the doorway.
    APathNode* Cover = static_cast<APathNode*>(
        Builder.AddActor(APathNode::StaticClass(), "CoverPoint0", {kOpponentCoverX, kOpponentCoverY, Z, 0}));
    Cover->Rotation = {0, 32768, 0};
    Cover->NavFlags |= NAVCOVER_Usable | NAVCOVER_Destination;
    Cover->LeanSides = 3;
    Cover->FacingHalfAngle = kOpponentCoverHalfAngle;
    Cover->PointMoveKind = kOpponentHoldLevel;
    UClass* PointListClass = GroupPointListClass();
    UObject* PointList = UObject::CreateObject(PointListClass, Package, ScriptName("OpponentGroupPoints0"),
                                               OF_Public, nullptr, GErrorDevice, 0);
    UESList* GroupPoints = Make(static_cast<UESList*>(nullptr), "OpponentGroupPointList0");
    UEListNode* Node = Make(static_cast<UEListNode*>(nullptr), "OpponentGroupPoint0");
    if (!PointList || !GroupPoints || !Node) return false;
    Node->Value = Cover;
    Node->Next = nullptr;
    GroupPoints->Head = Node;
    const UProperty* PointsField = FindFieldOfClass<UProperty>(PointListClass, ScriptName("Points"));
    if (!PointsField) return false;
    std::memcpy(reinterpret_cast<u8*>(PointList) + PointsField->Offset, &GroupPoints, sizeof(GroupPoints));
    Group->PointListObject = PointList;

    // The group follows the cover-attack strategy, alerted or calm, from the
    // level's pool; it is switched off until the soldier joins it.
    Group->AlertedStrategyType = STRATEGY_CoverAttack;
    Group->CalmStrategyType = STRATEGY_CoverAttack;
    Group->StrategyInterval = kOpponentStrategyInterval;
    Group->MemberList = Make(static_cast<UESList*>(nullptr), "OpponentMembers0");
    ATarsisLevelInfo* Info = static_cast<ATarsisLevelInfo*>(Builder.Info);
    if (!Info->StrategyFactory)
    {
        Info->StrategyFactory = Make(static_cast<UEStrategyFactory*>(nullptr), "StrategyFactory0");
        Info->StrategyFactory->PoolOwner = Info;
    }

    // The soldier may take cover or close in; its AI properties start at
    // full health with its cover near (the single-player program refreshes
    // them before every scoring).
    Pawn->ActionAllowed[SACTION_TakeCoverAndAttack] = 1;
    Pawn->ActionAllowed[SACTION_MoveToOptimalDistance] = 1;
    const float Start[AIPAWN_PropertyCount] = {float(kOpponentHealth), 0, 0, 0, 4.0f, 0, 1.0f, 0};
    for (s32 i = 0; i < AIPAWN_PropertyCount; i++)
    {
        char Name[32];
        std::snprintf(Name, sizeof(Name), "OpponentProperty%d", i);
        Pawn->AIProperties[i] = Make(static_cast<UEAIProperty*>(nullptr), Name);
        Pawn->AIProperties[i]->Value = Start[i];
    }
    return true;
}
