// The disc's weapons and its opponent: the script that makes a pawn hold a
// weapon that fires projectiles, the projectiles' flight and impact, a pawn
// hurt by a hit and dying at no health, the player's fire button, and the
// AI controller's script (the goal it runs, the player it sees) with the
// patrol points it walks; and the opponent the campaign maps place: an AI
// pawn with its controller, group, goal list and two patrol points.
//
// Two empty script events mark where a shot and a hit happen, for the
// sounds: the weapon's WeaponFired() and the pawn's TookHit(int Amount).
// Costs: script written into the Engine, framework and game packages, and
// a handful of actors and objects in each map that has an opponent.
#pragma once

#include "core/base/core_types.h"

#include <string>
#include <vector>

class FMapPackageBuilder;
struct FRoomLayout;
class UClass;

// The projectiles' speed, damage and life; the weapon's shot starts this
// far beyond the shooter's cylinder, this high over its location.
inline constexpr float kShotSpeed = 1500.0f;
inline constexpr s32 kShotDamage = 25;
inline constexpr float kShotLife = 2.0f;
inline constexpr float kShotClearance = 16.0f;
inline constexpr float kShotHeight = 16.0f;
// A weapon fires again this long after its last shot at the earliest
// (seconds): the player's, spawned with his pawn.
inline constexpr float kWeaponRefireTime = 0.25f;
// The opponent: its health, sight, walking speed, the pause at each patrol
// point, and the two points (room B, on either side of the doorway's line).
inline constexpr s32 kOpponentHealth = 50;
// The soldier's own weapon, placed with it: a second between its shots at
// the least, so that a player sees each one come, and each hit takes a
// twelfth of the player's health at most (a player standing in its fire
// lives well over ten seconds).
inline constexpr float kOpponentRefireTime = 1.0f;
inline constexpr s32 kOpponentShotDamage = 8;
inline constexpr float kOpponentRadius = 20.0f;
// Its half height: the character mesh's origin over its feet
// (data/meshes/figure.txt), which the map checks.
inline constexpr float kOpponentHeight = 44.0f;
inline constexpr float kOpponentSightRadius = 1600.0f;
inline constexpr float kOpponentPeripheralAngle = 60.0f;
inline constexpr float kOpponentWalkSpeed = 220.0f;
inline constexpr float kOpponentPatrolWait = 1.0f;
inline constexpr float kOpponentPatrolX = 640.0f;
inline constexpr float kOpponentPatrolY = 300.0f;
// The tag of the soldier and of its patrol network's first point.
inline constexpr const char* kOpponentPatrolTag = "OpponentPatrol";
// The soldier's cover: a point beside its patrol route in room B, facing
// the doorway the player comes through, which covers half a turn and lets
// the soldier lean out on either side.
inline constexpr float kOpponentCoverX = 880.0f;
inline constexpr float kOpponentCoverY = 120.0f;
inline constexpr float kOpponentCoverHalfAngle = 90.0f;
// The alert level the soldier holds its cover at: at it, it stands (its
// move speed is 0) and turns and fires.
inline constexpr u8 kOpponentHoldLevel = 5;
// Seconds between two updates of its group's strategy (a rescoring and
// reassignment of its members' actions).
inline constexpr float kOpponentStrategyInterval = 0.5f;

// The Engine package's part: the actor's owner, life span, timer count and
// Destroy, the level info's game, and the patrol information's wait and next
// point. Call before the Engine package's classes are laid out; the classes
// it adds to that package are returned.
std::vector<UClass*> DeclareWeaponEngineScript();

// The framework package's part: the pawn's weapon, its begin-play, damage,
// hit and death, its turn; the weapon's fire start and fire; the
// projectile's flight; the AI controller's tick and sight of the player; the
// goal list, goals and patrol points. Call before the framework package is
// written.
bool DefineWeaponFrameworkScript(std::string& Error);

// var Material OverlayMaterials[13] on the game's controller: the aim
// overlay's pictures, which its script loads by name.
class UObjectProperty;
UObjectProperty* DeclareOverlayMaterials();
// event GetLockedAimPoint(out Vector Point) on the game's controller,
// declared (its code comes with the weapon's script), so that script made
// before it may call it.
class UFunction;
UFunction* DeclareLockedAimPoint();

// The game package's part: the player controller's exec Fire, the pawns'
// damage flags and the soldier's defaults. Call before the game package is
// written.
bool DefineWeaponGameScript(std::string& Error);

// Places the opponent in a map (after its zones): the soldier, its patrol
// points, its cover point on its group's point list (the soldier's
// cover-destination search chooses it as it joins the group), its group
// (switched on by the soldier as it joins, following the cover-attack
// strategy) and the level's strategy pool; false when the character mesh is
// missing.
bool AddSampleDiscOpponent(FMapPackageBuilder& Builder, float Floor);
// What shows the shots' hits in a map: the actors that stop them at the
// rooms' walls (the bolts' flight meets actors only) and the pools of their
// impact effects.
void AddSampleDiscShotStops(FMapPackageBuilder& Builder, const FRoomLayout& Layout);
