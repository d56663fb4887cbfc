// The sound file layer: every file the sound engine reads goes through it. It
// turns a file name relative to the sounds folder into a console path on the
// disc (or, in development, on the host), opens, reads, seeks and closes with
// the console's synchronous calls while keeping the disc active, and decides
// in which data directory, and whether under the language folder, a file is
// found, with the help of the sound name table (snd_toc.h).
//
// Each open or existence test costs a disc activation check and one console
// open; resolving a file tries at most two candidates per data directory.
// Everything runs on the game thread.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_string.h"

// ---------------------------------------------------------------------------
// Launcher values. The launcher owns the media type, the auto-exit switch and
// the disc-ready byte; the sound engine reads them through this record, which
// the program's start installs. Without one the defaults hold: disc media,
// no auto-exit, a disc-ready byte of the sound engine's own.
struct SND_tdstLauncherHooks
{
    const s32* pMediaType; // 0 development host, 1 disc; others unsupported
    const s32* pAutoExit;  // non-zero: development runs read from the host
    u8* pDiscReady;        // set once the disc has been activated
};

// Installs the record (kept by address); null restores the defaults. Bound
// late, so that a launcher linked without the sound engine still links.
SND_M_LateBound void SND_fn_vInstallLauncherHooks(const SND_tdstLauncherHooks* pHooks);
// The launcher's media type (0 host, 1 disc).
s32 SND_fn_lGetLauncherMediaType();

// Where sound files are read from: 0 undecided, 1 disc, 2 development host.
// Decided on the first path built in development, then kept.
constexpr s32 SND_C_lSoundPathUndecided = 0;
constexpr s32 SND_C_lSoundPathDisc = 1;
constexpr s32 SND_C_lSoundPathHost = 2;
extern s32 GSoundPathSource;

// ---------------------------------------------------------------------------
// Disc and files. Handles are the console's; -1 means none.

constexpr u32 SND_C_ulSoundPathSize = 512;

// Waits for the disc, activates it and runs the kernel callbacks; while the
// path source is the disc and no disc is in the drive, again.
void SND_fn_vActivateDisc();
// The console path of a sound file into szOut (ulOutSize bytes), printed to
// the debug output. False, with an empty path, for an unsupported media type,
// a name that could leave the sounds folder, or a path that does not fit.
bool SND_fn_bBuildSoundPath(const char* szName, char* szOut, u32 ulOutSize);
// Handle or -1.
s32 SND_fn_lOpenSoundFile(const char* szName);
// Bytes read. Retries while the console reports an error, re-activating the
// disc, at most SND_C_lReadAttempts times; then -1. At the end of the file
// 0. Both are reported as error 13. A handle of -1 gives 0.
constexpr s32 SND_C_lReadAttempts = 8;
s32 SND_fn_lReadSoundFile(s32 lHandle, u32 ulSize, void* pBuffer);
// Origin 1 from the current position, 2 from the end, any other value from
// the start. The new position, or -1; a handle of -1 gives 0.
s32 SND_fn_lSeekSoundFile(s32 lHandle, s32 lOffset, s32 lOrigin);
void SND_fn_vCloseSoundFile(s32 lHandle);
char SND_fn_cPathSeparator();
bool SND_fn_bSoundFileExists(const char* szName);

// A name that stays below the sounds folder: not empty, no device, not rooted,
// no ".." component; with bBareName also no folder at all. Names come from
// data files, so anything else is refused.
bool SND_fn_bIsSafeSoundName(const char* szName, bool bBareName);

// ---------------------------------------------------------------------------
// Language and data directories.

constexpr u32 SND_C_ulDataDirectorySize = 256;
// A project name of 32 characters, its ".SP5" and the terminator.
constexpr u32 SND_C_ulProjectNameSize = 37;

struct SND_tdstDataDirectoryList;
struct SND_tdstDataDirectory
{
    char szPath[SND_C_ulDataDirectorySize];
    SND_tdstDataDirectory* pNext;
    SND_tdstDataDirectory* pPrevious;
    SND_tdstDataDirectoryList* pList;
};

struct SND_tdstDataDirectoryList
{
    SND_tdstDataDirectory* pHead;
    SND_tdstDataDirectory* pTail;
    s32 lCount;
};

// The language folder of localised files; empty when none is set.
extern SndString GSoundLanguage;
// The base data directory, followed by the loaded project's name.
extern char GDataDirectory[SND_C_ulDataDirectorySize];
extern char GProjectName[SND_C_ulProjectNameSize];
// Further data directories, tried before the base one; nodes are sound memory.
extern SND_tdstDataDirectoryList GDataDirectoryList;

// Sets the language; a change while one was set reloads the project's
// localised data (its result is the result). The same language: 0.
bool SND_fn_bSetLanguageSnd(const char* szLanguage);
void SND_fn_vResetLanguageAndDirectories();
void SND_fn_vClearDataDirectories();
// Directory, then (localised) the language and "/", then the name, in szOut.
// False when an argument is null or the result does not fit in ulOutSize.
bool SND_fn_bBuildDataPath(const char* szDirectory, const char* szName, char* szOut, u32 ulOutSize,
                           bool bLocalised);
// The base directory and the name when that file exists, else the bare name
// (reported as not found).
void SND_fn_vResolveDataPath(const char* szName, char* szOut, u32 ulOutSize);
// The path of a sound file as the name table and the data directories place
// it; the bare name when no candidate is found (reported). A name that could
// leave the sounds folder resolves to an empty path.
void SND_fn_vResolveSoundFile(const char* szName, char* szOut, u32 ulOutSize);
