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
// laid out, no code yet: the layouts come from the native classes when the
// disc is written, so fields added to them later move the disc with them.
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
