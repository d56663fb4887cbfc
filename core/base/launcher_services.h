// The launcher's globals and services that Core reads or calls. They live in
// Core because Core is built first and uses them; the launcher sets the flags
// from its command line and drives the volatile-memory arena (its lock rules
// are the launcher's, platform/psp/base/launcher_arena.h).
//
// The volatile-memory arena is the console's 4 MB of extra memory, held only
// while locked. It is a two-ended bump allocator: allocations come from the
// bottom or the top, nothing is freed one by one, and an unlock forgets it all.
#pragma once

#include "core/base/core_types.h"

// The map named on the command line, without its extension; filled before
// the heap set-up, which sizes its pools by it.
constexpr u32 kCurrentMapNameSize = 64;
extern char GCurrentMapName[kCurrentMapNameSize];

// 1 while the launcher's main loop runs.
extern s32 GMainLoopRunning;
// Loading through link lists ("-ul", "-ufl", "-mfl").
extern s32 GUseLinkList;
// "-ml": link-list recording.
extern s32 GMakeLinkList;
// On at start: re-creatable data goes to volatile memory rather than the heap.
extern s32 GUseVolatileMemory;
// The kind of the coming map transition (EMapTransition): written by script
// and the menus before a travel, traced by the relaunch and read at engine
// start. Script stores any byte, so it stays a plain number.
extern s32 GMapTransitionParameter;
// The kinds of map transition, named by what they start. The engine start
// restores the player's travel state for 3, 4, 5, 7 and 12 and above (only
// the gauge while GRestoreGaugeOnly is set, and for 6 then too), and keeps
// or starts a chapter replay by 7, 8 and 9.
enum EMapTransition : s32
{
    MAPTRANS_None = 0,         // consumed by the engine start
    MAPTRANS_LoadFromList = 1, // a save loaded from the list
    MAPTRANS_NewCampaign = 2,
    MAPTRANS_ScriptRestore = 3,    // script only; restored as MAPTRANS_NextMapWithState
    MAPTRANS_NextMapWithState = 4, // next campaign map, the travel state captured
    MAPTRANS_NextMap = 5,          // next map; health and ammunition only when armed
    MAPTRANS_ContinueCampaign = 6,
    MAPTRANS_QuickLoad = 7, // the last save reloaded
    MAPTRANS_RestartMap = 8,
    MAPTRANS_ChapterReplay = 9,
    MAPTRANS_NetworkGame = 10,
    MAPTRANS_FrontEndMenu = 11,
    MAPTRANS_FirstScriptKind = 12, // 12 and above: script only
};

// printf-style output to the debug console; prints nothing in this build.
int DebugPrint(const char* Format, ...) __attribute__((format(printf, 1, 2)));
// Where a test reads the debug output: null (nothing formatted) unless a test
// installs one.
typedef void (*FDebugPrintHook)(const char* Text);
extern FDebugPrintHook GDebugPrintHook;

// Arena state. GVolatileBase and GVolatileSize are what the kernel gave at
// the last lock and stay after an unlock; g_writingPointer is 0 while the
// arena is not locked.
extern u8* GVolatileBase;
extern u32 GVolatileSize;
extern u8* GVolatileEnd;
extern u8* g_writingPointer;
extern u8* g_reverseWritingPointer;

// True when Address lies in the range of the last lock, base inclusive, end
// exclusive (also after an unlock, until the next lock changes it).
bool qelVolatileContains(const void* Address);
// Size bytes at Alignment (a power of two) from the arena's top when FromTop
// is set, else from its bottom. Locks the arena when it is not locked; null
// when it still is not. Running out of arena is a fatal check.
void* qelVolatileAllocAligned(u32 Size, u32 Alignment, s32 FromTop);
// The same at alignment 4.
void* qelVolatileAlloc(u32 Size, s32 FromTop);

// How the arena is locked when an allocation finds it unlocked: the
// launcher installs its own lock (with the streaming loader's rules); the
// default takes the kernel's memory at once. 0 on success.
typedef s32 (*FVolatileLockHook)();
extern FVolatileLockHook GVolatileLock;
// Takes the kernel's volatile memory and sets the arena over it; the
// kernel's error code when it refuses.
s32 qelVolatileTakeKernelMemory();
// Forgets every allocation and gives the memory back to the kernel; the
// kernel's answer (negative when it refused, 0 when nothing was locked).
s32 qelVolatileRelease();

// Allocates from the engine heap with the given alignment and no tag.
void* MallocAligned(u32 Alignment, u32 Size);
