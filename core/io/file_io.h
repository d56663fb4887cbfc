// The lowest file layer: plain rkio functions over the console's file-system
// calls, and the resolution that turns an engine file name into one that
// opens on the disc. It owns the build's device kind, the activation of the
// disc with a hash-sorted table of every file on it (so known files open by
// their raw sector address, sparing the disc's own look-up), and the rules
// that remap engine names onto disc paths and retry while the disc is not
// readable. The table costs a 16-byte entry plus the path per file and is
// sorted once per activation with a quadratic exchange sort.
#pragma once

#include "core/base/core_types.h"

enum : s32
{
    RKIO_DEVICE_HOST = 0,
    RKIO_DEVICE_UMD = 1,
    RKIO_DEVICE_MEMORY_STICK = 2,
    RKIO_DEVICE_NET = 3,
};

// The build's device kind: UMD in this system. Tests switch it to reach the
// paths of the other kinds.
extern s32 GRkioDeviceKind;

// One file of the disc.
struct FRkioEntry
{
    u32 Hash;        // rkioHashPath of Path
    char* Path;      // "/" then the folders and the file name
    u32 FirstSector; // 0 when none
    u32 Size;        // low 32 bits of the size
};

struct FRkioTable
{
    s32 Count;           // -1 while being freed
    FRkioEntry* Entries; // Count + 1 entries; the last is all zero
};

typedef void* (*FRkioAllocHook)(u32 Size);
typedef void (*FRkioFreeHook)(void* Ptr);
typedef void (*FRkioSortHook)(FRkioTable* Table);

// The current directory table, null when none.
extern FRkioTable* GRkioTable;
// Set once the disc has been activated and its table built.
extern s32 GRkioDiscActivated;
// "-ufl": trace every resolution.
extern s32 GRkioTraceOpens;

s32 rkioGetDeviceKind();
const char* rkioGetDeviceName();
// Waits for a readable disc, activates it, makes its system folder current
// and rebuilds the table; does nothing while an activated disc stays ready.
void rkioWaitForDisc();

// Open with name remapping; the system's handle or its negative error.
s32 rkioOpenFile(const char* Name, s32 Flags, s32 Mode);
s32 rkioOpenFileAsync(const char* Name, s32 Flags, s32 Mode);
// Open through the raw sector address when the table knows the file.
s32 rkioOpenRaw(const char* Path, s32 Flags, s32 Mode);
s32 rkioOpenRawAsync(const char* Path, s32 Flags, s32 Mode);

FRkioEntry* rkioFindFile(const char* Path);
// Writes "disc0:/sce_lbn0x%x_size0x%x" for a known file (Out holds 64 bytes).
FRkioEntry* rkioGetRawDiscPath(const char* Path, char* Out);

FRkioTable* rkioBuildDirectoryTable(const char* Root, FRkioTable* Table, bool Recursive);
s32 rkioCountFiles(const char* Folder, bool Recursive);
void rkioFreeDirectoryTable(FRkioTable* Table);
void rkioSortDirectoryTable(FRkioTable* Table);
void rkioSetMemoryHooks(FRkioAllocHook Alloc, FRkioFreeHook Free);
void rkioSetSortHook(FRkioSortHook Sort);
// The hooks in force once the disc has started: table memory from the engine
// heap, the default sort.
void rkioInstallDiscHooks();
u32 rkioHashPath(const char* Path);

// Turns an engine file name into the name to open, in Out (OutSize bytes).
// Waits while the disc is absent or spinning up. A file that a ready disc
// does not hold ends the wait after one retry; Out is then empty when
// ClearWhenMissing is set.
void ResolveFileName(const char* Name, char* Out, bool ClearWhenMissing, s32 OutSize = 256);

// Orders import factories by ascending priority: the difference of their
// signed 32-bit priorities, a minus b (wrapping as on the console).
template <typename TFactory> s32 CompareFactoryPriority(const TFactory* A, const TFactory* B)
{
    return static_cast<s32>(static_cast<u32>(A->Priority) - static_cast<u32>(B->Priority));
}

// The launcher's callback pump, run while waiting for a disc; tests and the
// launcher may install their own.
typedef void (*FProcessKernelCallbacksHook)();
extern FProcessKernelCallbacksHook GProcessKernelCallbacks;
