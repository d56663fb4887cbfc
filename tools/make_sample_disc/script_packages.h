// The disc's script packages: the script parts of native classes, written
// with the package writer and the byte-code assembler. The engine loads the
// script part of every native class at start-up, over the class in memory:
// the loaded class takes its fields, its byte code and its layout from the
// file. So each script class is laid out to match its native class: its
// natively declared properties at their own offsets, and the native members
// between and after them covered by native-only byte blocks, so that the
// loaded class has its native size (a smaller one would make objects too
// small for their C++ members).
//
// Version 1 holds the Engine package's script for the login: the game
// info's "Login" event, which spawns the game's player controller (its class
// loaded by name), records the first player's in the game info and hands it
// back, and the declaration of the actor's native Spawn (278) its byte code
// calls; the actor's tick-list word with the player controllers' default
// (the flagged tick list, which the single-player program's sector pass
// ticks); the framework player controller's "PostBeginPlay", which spawns
// its player information;
// and the framework (Tarsis) and game (Korvath) packages with every class
// laid out: the layouts come from the native classes when the disc is
// written, so fields added to them later move the disc with them. The played
// map's script follows (the declarations below): the walls' collision, the
// player's pawn, its possession, stick, jump, camera and HUD values.
// Costs: built in memory in the disc maker's process, which it changes (the
// native classes it writes gain their script fields).
#pragma once

#include "core/containers/array.h"
#include "core/object/class.h"

#include <string>

// Adds the native-only blocks that make Class's script layout its native
// size (the super class first, when it is written too). False, with the
// reason in Error, when the laid-out size still differs.
bool LayOutAsNative(UClass* Class, std::string& Error);

// Assembles Listing as the code of a new parameterless event Name of Owner
// (symbols: none but opcodes and numbers); false with Error set when it
// cannot be assembled.
bool DefinePlainScriptEvent(UClass* Owner, const char* Name, const char* Listing, std::string& Error);

// The Engine package's script classes, as package bytes. Needs the object
// system started with classic names and the engine's classes registered.
bool WriteEngineScriptPackage(TArray<u8>& Bytes, std::string& Error);

// The framework package's script: the framework player controller's
// "PostBeginPlay" spawns its player information (var EPlayerInfo
// PlayerInfo), which the profile mirrors. Needs the framework's classes
// registered; call before its package is written.
bool DefineFrameworkScript(std::string& Error);

// A package holding the script part of every class registered in it, laid
// out as its native class, without code (the code of DefineFrameworkScript
// where it was defined).
bool WriteNativeScriptPackage(UObject* Package, TArray<u8>& Bytes, std::string& Error);

// The player's pawn: the game's character, its collision cylinder, health,
// walking speed, acceleration, take-off speed of a jump and steering in the
// air.
inline constexpr float kPlayerPawnRadius = 24.0f;
inline constexpr float kPlayerPawnHeight = 48.0f;
inline constexpr s32 kPlayerPawnHealth = 100;
inline constexpr float kPlayerWalkSpeed = 440.0f;
inline constexpr float kPlayerAccelLimit = 2048.0f;
inline constexpr float kPlayerJumpSpeed = 420.0f;
inline constexpr float kPlayerAirSteering = 0.05f;
// The player camera's follow distance and height, its steepest look down
// (rotation units: 40 degrees), the height of its pivot and aim point over
// the character's location, its follow speed and the half size of its
// collision box. Pulled in by a wall the view keeps its height over the
// pivot, so the height and the limit decide how steeply it looks down in a
// corner or a doorway: low enough that the pawn stays in sight there, not
// looking down on its head or at the floor past it.
inline constexpr float kCameraFollowDistance = 220.0f;
inline constexpr float kCameraFollowHeight = 40.0f;
inline constexpr float kCameraFollowMinPitch = -7282.0f;
inline constexpr float kCameraPivotHeight = 32.0f;
inline constexpr float kCameraFollowSpeed = 1200.0f;
inline constexpr float kCameraCollisionExtent = 12.0f;
// Every physics volume's gravity, ground friction and terminal speed.
inline constexpr float kWorldGravityZ = -950.0f;
inline constexpr float kWorldGroundFriction = 8.0f;
inline constexpr float kWorldTerminalSpeed = 2500.0f;

// The actor's collision words and cylinder as script variables, with the
// level info's defaults: the level's geometry blocks actors and players and
// is world geometry. Part of the Engine package's script classes.
void DeclareWorldCollision();

// The game's character pawn's defaults: a player-kind pawn that collides
// with the world and with actors, blocks them, has the player's cylinder,
// health and speeds, moves, ticks from the flagged list and falls until it
// lands. Needs the game's classes registered; call before its package is
// written.
void SetPlayerPawnDefaults();

// Possession: var Pawn Pawn (the controller's), var Controller Controller
// (the pawn's), the actor iterator AllActors (304) and the player
// controller's Possess(Pawn), which the login calls with each player's new
// pawn. Part of the Engine package's script classes, before the login.
bool DefinePossession(std::string& Error);

// var EPawn EPawn, the framework controller's typed pawn. Needs the
// framework's classes registered; call before its package is written.
void DeclareFrameworkPawn();

// The game's controller's Possess: the engine's, its typed references (the
// framework's EPawn; var KVTVessa Vessa) and the game camera it spawns to
// view through it. Needs the game's classes registered; call before its
// package is written.
bool DefineGamePossession(std::string& Error);

// The key names the input binds by (EInputKey, in the interactions class),
// the player controller's stick axes (var input float StickX, StickY), the
// actor's acceleration and SetPhysics (686). Part of the Engine package's
// script classes.
void DeclarePlayerInput();

// The game's controller's PlayerTick, which walks its pawn by the stick in
// the controller's frame, feeds the HUD's values and moves the camera, and
// its exec Jump; and the character the game's pawn wears, with its
// animation by speed, jumps and landings. Needs the game's classes
// registered; call before the game's package is written.
bool DefinePlayerControls(std::string& Error);

// var EPlayerCam PlayerCamera (the framework controller's) and var
// EPlayerController PlayerController (the camera's view). Needs the
// framework's classes registered; call before its package is written.
void DeclareFrameworkCamera();

// The game camera's flags and walking follow tuning with their defaults (the
// first placement cuts), its natives PlaceFollow (1245) and AimFollow
// (1246), and the character's camera points (GetCameraRefPosition,
// GetCameraAimPoint). Needs the game's classes registered; call before the
// game's controller's script.
bool DefineGameCamera(std::string& Error);
