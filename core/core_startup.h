// Core start-up and shutdown. appInitCore brings Core up in one call, in a
// fixed order: the launcher's devices and file manager, the command line,
// names and name files, the string-buffer pool, the file manager's own
// start, the ini files and the configuration cache, the language, the object
// system, the scratch memory stack and the platform services. The launcher
// calls it once per run of the game, over a freshly set-up heap.
//
// Costs: start-up reads the name files (hashed-name mode), the ini files the
// language lookup needs and builds every Core class; shutdown only frees the
// package name map. A restart within the process frees nothing: it forgets
// every Core structure that lived on the heap, which the launcher then resets.
#pragma once

#include "core/base/core_types.h"

class FArray;

class FOutputDevice;
class FOutputDeviceError;
class FFeedbackContext;
class FFileManager;
class FConfigCache;

typedef FConfigCache* (*FConfigCacheFactory)();

// The ini files chosen by the last start-up (256-byte buffers).
constexpr s32 kIniNameSize = 256;
extern char GGameIniName[kIniNameSize];
extern char GUserIniName[kIniNameSize];

// Flags is ignored. With CreateMissingIni a missing game or user ini is first
// written from "Default.ini" or "DefUser.ini". Failures inside are fatal
// checks of the services it starts.
void appInitCore(const char* GameName, const char* CommandLine, s32 Flags, FOutputDevice* LogDevice,
                 FOutputDeviceError* ErrorDevice, FFeedbackContext* Feedback, FFileManager* FileManager,
                 FConfigCacheFactory ConfigFactory, s32 CreateMissingIni);

// The user ini used when the command line names none: "MorrowgateUser.ini",
// or the platform variant named by the game name ("XBOX", "PSX2", "NGC",
// "PSP"; case-sensitive, a later match wins).
const char* appDefaultUserIniName(const char* GameName);

// End of a run of the game (exit or restart alike): frees the package name
// map. Its failure is a fatal check. Returns its result.
s32 appExitCore();

// Before a restart within the process, after appExitCore: the service-global
// reset (devices, allocator and main file manager back on their do-nothing
// objects), then Core forgets, without freeing, everything that lived on the
// heap the launcher is about to reset (objects and classes, package loaders,
// the system object, the configuration cache, the name-file maps, the disc
// directory table, the link-list reader and recorder, scratch chunks, static
// strings). The launcher then drops the name table (FName::ForgetNameTable),
// resets and sets up the heap and calls appInitCore again.
void appResetCoreForRestart();

// Arrays of later subsystems that keep heap storage for the program's life
// (scratch lists behind a static): appResetCoreForRestart forgets them with
// Core's own, so none points into the old heap after the reset. At most
// 32 (one more is a fatal check); registering one twice keeps one entry.
void appForgetArrayAtRestart(FArray* Array);
// As appForgetArrayAtRestart, for what a later subsystem keeps behind a static pointer or in a
// static container: Forget drops it without freeing (the next start makes it
// again). At most 64 (one more is a fatal check); registering one twice
// keeps one entry. The owner registers beside the static it defines, from a
// static initialiser: what is missed halts the restart
// (appResetHeapForRestart, core/memory/heap_leftovers.h).
void appForgetAtRestart(void (*Forget)());
// Takes an array out of appForgetArrayAtRestart's list: its owner calls it as it goes, so a
// restart never writes into memory that belongs to something else by then.
void appStopForgettingArrayAtRestart(FArray* Array);
