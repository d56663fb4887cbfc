/*
 * Maps sound names to paths on the disc or the host and wraps the PSP file calls that open, read,
 * seek and close them. Path building checks the name, then follows GSoundPathSource if it is
 * settled, or else the launcher's media type; opening and existence tests both activate the disc
 * first and then build the path. On top of that, names are searched for in the data directories,
 * with or without a language folder, and SndToc_Lookup's answer can narrow the search.
 */
#include "sound/zuna/files/snd_file.h"

#include "core/base/launcher_services.h"
#include "core/io/file_io.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/snd_text.h"
#include "sound/zuna/files/snd_toc.h"

#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// BuildDevelopmentPath settles this on disc or host; media type 1 builds disc paths without
// settling it.
s32 GSoundPathSource = SND_C_lSoundPathUndecided;
SndString GSoundLanguage;
char GDataDirectory[SND_C_ulDataDirectorySize];
// Sized for the longest name the project loader accepts (32 characters, ".SP5", the terminator).
char GProjectName[SND_C_ulProjectNameSize];
SND_tdstDataDirectoryList GDataDirectoryList;

namespace
{
constexpr SceUInt kDriveWaitMicroseconds = 100000;
constexpr const char* kDiscDevice = "disc0:";
constexpr const char* kDiscSoundsFormat = "disc0:/PSP_GAME/USRDIR/DATAPSP/SOUNDS/%s";
constexpr const char* kHostSoundsFormat = "host0:../DataPSP/Sounds/%s";
constexpr const char* kNotFoundFormat = "File %s cannot be found in any DataDirectory";

const s32 GDefaultMediaType = 1;
const s32 GDefaultAutoExit = 0;
// Writable, unlike its neighbours, because BuildDevelopmentPath stores 1 through pDiscReady.
u8 GDefaultDiscReady = 0;
const SND_tdstLauncherHooks GDefaultHooks = {&GDefaultMediaType, &GDefaultAutoExit, &GDefaultDiscReady};
const SND_tdstLauncherHooks* GLauncher = &GDefaultHooks;

// The drive waits of one activation: a disc in, activated, readable.
void ActivateOnce()
{
    // Each timed wait gives up after 100000 microseconds, a tenth of a second, so the caller
    // decides whether to repeat the pass.
    sceUmdWaitDriveStatWithTimer(PSP_UMD_PRESENT, kDriveWaitMicroseconds);
    sceUmdActivate(1, kDiscDevice);
    sceUmdWaitDriveStatWithTimer(PSP_UMD_READY, kDriveWaitMicroseconds);
    GProcessKernelCallbacks();
}

// Formats into szOut; false (and an empty text) when it does not fit.
// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool FormatPath(char* szOut, u32 ulOutSize, const char* szFormat, const char* szName)
{
    const int Written = std::snprintf(szOut, ulOutSize, szFormat, szName);
    // snprintf returns the length it needed without the terminator, so 8 characters are already
    // too many for an 8-byte buffer.
    if (Written < 0 || u32(Written) >= ulOutSize)
    {
        szOut[0] = '\0';
        return false;
    }
    return true;
}
#pragma GCC diagnostic pop

bool BuildDiscPath(const char* szName, char* szOut, u32 ulOutSize)
{
    if (!FormatPath(szOut, ulOutSize, kDiscSoundsFormat, szName)) return false;
    // Starts behind the device name, which stays lower case while the rest is raised: Menu/a.sp5
    // ends as MENU/A.SP5. The cast keeps negative char values out of toupper.
    for (char* p = szOut + std::strlen(kDiscDevice); *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return true;
}

// Development: the first path decides whether the disc or the host serves.
bool BuildDevelopmentPath(const char* szName, char* szOut, u32 ulOutSize)
{
    if (*GLauncher->pAutoExit)
    {
        SND_fn_vDebugPrint("-AUTOEXIT SWITCH USED, FORCE LOADING SOUND FROM HOST\n");
        GSoundPathSource = SND_C_lSoundPathHost;
        return FormatPath(szOut, ulOutSize, kHostSoundsFormat, szName);
    }
    if (!BuildDiscPath(szName, szOut, ulOutSize)) return false;
    // One trial open decides for all later names: if this file does not open from the disc, the
    // host serves from now on.
    const SceUID Probe = sceIoOpen(szOut, PSP_O_RDONLY, 0x1FF);
    if (Probe < 0)
    {
        SND_fn_vDebugPrint("ZUNA_ext using %s\n", "host0:");
        GSoundPathSource = SND_C_lSoundPathHost;
        return FormatPath(szOut, ulOutSize, kHostSoundsFormat, szName);
    }
    sceIoClose(Probe);
    SND_fn_vDebugPrint("ZUNA_ext using %s\n", kDiscDevice);
    GSoundPathSource = SND_C_lSoundPathDisc;
    // Disc setup is skipped when it was done before and the drive still reports ready. The wait
    // here has no time limit, unlike those in ActivateOnce.
    if (!(*GLauncher->pDiscReady && (sceUmdGetDriveStat() & PSP_UMD_READY)))
    {
        sceUmdActivate(1, kDiscDevice);
        sceUmdWaitDriveStat(PSP_UMD_READY);
        char szFolder[64];
        std::snprintf(szFolder, sizeof(szFolder), "%s/PSP_GAME/USRDIR/SYSTEM", kDiscDevice);
        sceIoChdir(szFolder);
        rkioInstallDiscHooks();
        *GLauncher->pDiscReady = 1;
    }
    return true;
}

// Copies at most ulOutSize - 1 characters, zero-filled behind.
void CopyBounded(char* szOut, u32 ulOutSize, const char* szText)
{
    // A size of 0 would wrap in the subtraction below. The explicit terminator is needed because
    // strncpy adds none when the text fills the space.
    if (!ulOutSize) return;
    std::strncpy(szOut, szText, ulOutSize - 1);
    szOut[ulOutSize - 1] = '\0';
}

void ReportNotFound(const char* szName)
{
    char Text[SND_C_ulSoundPathSize];
    std::snprintf(Text, sizeof(Text), kNotFoundFormat, szName);
    SND_fn_vReportError(12, Text, 3);
}

// The search for a sound file among its candidate paths. Each step answers
// true once the search has ended: a candidate found, or one that does not fit
// (the file then counts as not found).
struct SoundFileSearch
{
    const char* szName;
    char* szOut;
    u32 ulOutSize;
    bool bFound = false;

    bool Try(const char* szDirectory, bool bLocalised, bool bTest)
    {
        char Candidate[SND_C_ulSoundPathSize];
        // True with bFound still false ends the search as a failure, so no later directory is
        // tried.
        if (!SND_fn_bBuildDataPath(szDirectory, szName, Candidate, sizeof(Candidate), bLocalised))
            return true;
        if (bTest && !SND_fn_bSoundFileExists(Candidate)) return false;
        CopyBounded(szOut, ulOutSize, Candidate);
        bFound = true;
        return true;
    }

    bool TryList(bool bLocalised)
    {
        for (SND_tdstDataDirectory* pNode = GDataDirectoryList.pHead; pNode; pNode = pNode->pNext)
            if (Try(pNode->szPath, bLocalised, true)) return true;
        return false;
    }
};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The API lock hooks.
void EnterApi()
{
    SND_fn_vEnterApi();
}

void LeaveApi()
{
    SND_fn_vLeaveApi();
}
} // namespace

s32 SND_fn_lGetLauncherMediaType()
{
    return *GLauncher->pMediaType;
}

// The structure is kept by pointer and read at each use, so it and the values it points to must
// stay alive while installed. Null brings back the defaults, so GLauncher is never null.
void SND_fn_vInstallLauncherHooks(const SND_tdstLauncherHooks* pHooks)
{
    GLauncher = pHooks ? pHooks : &GDefaultHooks;
}

// ---------------------------------------------------------------------------
// Disc and files

void SND_fn_vActivateDisc()
{
    // Repeats until a medium is present, but only once the disc is the settled source; otherwise a
    // single pass is made.
    do
        ActivateOnce();
    while (GSoundPathSource == SND_C_lSoundPathDisc && !sceUmdCheckMedium());
}

bool SND_fn_bBuildSoundPath(const char* szName, char* szOut, u32 ulOutSize)
{
    if (!szOut || !ulOutSize) return false;
    szOut[0] = '\0';
    // Names come from data files: none may climb out of the sounds folder.
    if (!SND_fn_bIsSafeSoundName(szName, false)) return false;
    bool bBuilt;
    if (GSoundPathSource == SND_C_lSoundPathDisc)
        bBuilt = BuildDiscPath(szName, szOut, ulOutSize);
    else if (GSoundPathSource == SND_C_lSoundPathHost)
        bBuilt = FormatPath(szOut, ulOutSize, kHostSoundsFormat, szName);
    else if (*GLauncher->pMediaType == 1)
        bBuilt = BuildDiscPath(szName, szOut, ulOutSize);
    else if (*GLauncher->pMediaType == 0)
        bBuilt = BuildDevelopmentPath(szName, szOut, ulOutSize);
    else
    {
        SND_fn_vDebugPrint("UNSUPPORTED MEDIA TYPE: %d\n", *GLauncher->pMediaType);
        return false;
    }
    if (bBuilt) SND_fn_vDebugPrint("ZUNA_EXT: opening file [%s]\n", szOut);
    return bBuilt;
}

s32 SND_fn_lOpenSoundFile(const char* szName)
{
    // Activation precedes path building, because the first development path may itself open a file
    // on the disc.
    SND_fn_vActivateDisc();
    char Path[SND_C_ulSoundPathSize];
    if (!SND_fn_bBuildSoundPath(szName, Path, sizeof(Path))) return -1;
    const s32 lHandle = rkioOpenFile(Path, PSP_O_RDONLY, 0);
    return lHandle < 0 ? -1 : lHandle;
}

// Hands back the count of the first successful read, even a short one, so callers that need a
// whole block must compare it with ulSize. Zero means the end, an empty request or a handle of -1;
// -1 means the attempts ran out.
s32 SND_fn_lReadSoundFile(s32 lHandle, u32 ulSize, void* pBuffer)
{
    if (lHandle == -1) return 0;
    for (s32 lAttempt = 0;; ++lAttempt)
    {
        const s32 lRead = sceIoRead(lHandle, pBuffer, ulSize);
        if (lRead > 0) return lRead;
        // The end of the file is final; an error is retried a bounded number of times.
        if (lRead == 0 && ulSize > 0)
        {
            SND_fn_vReportError(13, "End of sound file reached.", 3);
            return 0;
        }
        if (lRead == 0) return 0;
        // With a limit of 3, failures at lAttempt 0 and 1 are retried and the one at 2 is
        // reported.
        if (lAttempt + 1 >= SND_C_lReadAttempts)
        {
            SND_fn_vReportError(13, "Sound file read failed.", 3);
            return -1;
        }
        if (GSoundPathSource == SND_C_lSoundPathDisc) ActivateOnce();
    }
}

s32 SND_fn_lSeekSoundFile(s32 lHandle, s32 lOffset, s32 lOrigin)
{
    // A handle of -1 answers 0, like a seek to the start, so a failed open must be noticed from
    // the handle.
    if (lHandle == -1) return 0;
    const int32_t Whence = lOrigin == 1 ? PSP_SEEK_CUR : lOrigin == 2 ? PSP_SEEK_END : PSP_SEEK_SET;
    const SceOff Position = sceIoLseek(lHandle, SceOff(lOffset), Whence);
    return Position < 0 ? -1 : s32(u32(u64(Position)));
}

void SND_fn_vCloseSoundFile(s32 lHandle)
{
    if (lHandle != -1) sceIoClose(lHandle);
}

char SND_fn_cPathSeparator()
{
    return '/';
}

bool SND_fn_bSoundFileExists(const char* szName)
{
    // The test is a real open through the same path building as SND_fn_lOpenSoundFile, so each
    // candidate costs an activation and an open.
    SND_fn_vActivateDisc();
    char Path[SND_C_ulSoundPathSize];
    if (!SND_fn_bBuildSoundPath(szName, Path, sizeof(Path))) return false;
    const s32 lHandle = rkioOpenFile(Path, PSP_O_RDONLY, 0x1FF);
    if (lHandle < 1) return false;
    sceIoClose(lHandle);
    return true;
}

bool SND_fn_bIsSafeSoundName(const char* szName, bool bBareName)
{
    // The colon test refuses device prefixes such as host0:, and the separator test refuses
    // absolute paths.
    if (!szName || !*szName || IsSeparator(szName[0]) || std::strchr(szName, ':')) return false;
    for (const char* p = szName; *p;)
    {
        const char* pEnd = p;
        while (*pEnd && !IsSeparator(*pEnd))
            ++pEnd;
        // Only a whole component of two dots is refused: a/../b fails, a..b passes.
        if (pEnd - p == 2 && p[0] == '.' && p[1] == '.') return false;
        if (*pEnd && bBareName) return false;
        p = *pEnd ? pEnd + 1 : pEnd;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Language and data directories

bool SND_fn_bSetLanguageSnd(const char* szLanguage)
{
    EnterApi();
    bool bResult = false;
    if (SND_fn_lStriCmp(GSoundLanguage.CStr(), szLanguage ? szLanguage : "") != 0)
    {
        // Read before the assignment: a first language needs no reload and gives true, while a
        // change gives the reload's result. The reload must follow the assignment, because
        // localised paths are built from GSoundLanguage.
        const bool bWasSet = GSoundLanguage.Length() != 0;
        GSoundLanguage = szLanguage;
        bResult = true;
        if (bWasSet) bResult = SND_fn_bReloadLocalisedData();
    }
    LeaveApi();
    return bResult;
}

void SND_fn_vResetLanguageAndDirectories()
{
    GSoundLanguage = "";
    SND_fn_vClearDataDirectories();
}

void SND_fn_vClearDataDirectories()
{
    EnterApi();
    std::memset(GDataDirectory, 0, sizeof(GDataDirectory));
    while (SND_tdstDataDirectory* pNode = GDataDirectoryList.pHead)
    {
        // The head moves on before its node is freed, since pNext lives in that node.
        GDataDirectoryList.pHead = pNode->pNext;
        SND_fn_vFree(pNode);
    }
    GDataDirectoryList = {nullptr, nullptr, 0};
    LeaveApi();
}

bool SND_fn_bBuildDataPath(const char* szDirectory, const char* szName, char* szOut, u32 ulOutSize,
                           bool bLocalised)
{
    // szDirectory must bring its own trailing separator; only the language gets one added. Snd/
    // with French and a.sp5 gives Snd/French/a.sp5, 16 characters that need 17 bytes. A false
    // return can leave part of the path in szOut.
    if (!szDirectory || !szName || !szOut) return false;
    // The directory is copied within the out size, not a fixed 256 bytes.
    if (std::strlen(szDirectory) >= ulOutSize) return false;
    std::strcpy(szOut, szDirectory);
    if (bLocalised)
    {
        const u32 ulLanguage = GSoundLanguage.Length() + 1;
        if (ulOutSize < std::strlen(szOut) + ulLanguage + 1) return false;
        std::strcat(szOut, GSoundLanguage.CStr());
        std::strcat(szOut, "/");
    }
    if (ulOutSize < std::strlen(szOut) + std::strlen(szName) + 1) return false;
    std::strcat(szOut, szName);
    return true;
}

void SND_fn_vResolveDataPath(const char* szName, char* szOut, u32 ulOutSize)
{
    if (!szOut || !ulOutSize) return;
    std::memset(szOut, 0, ulOutSize);
    if (!szName) return;
    char Candidate[SND_C_ulDataDirectorySize];
    std::snprintf(Candidate, sizeof(Candidate), "%s%s", GDataDirectory, szName);
    if (SND_fn_bSoundFileExists(Candidate))
    {
        CopyBounded(szOut, ulOutSize, Candidate);
        return;
    }
    // A missing file still yields the plain name, so a filled szOut does not prove that the file
    // exists.
    ReportNotFound(szName);
    CopyBounded(szOut, ulOutSize, szName);
}

void SND_fn_vResolveSoundFile(const char* szName, char* szOut, u32 ulOutSize)
{
    if (!szOut || !ulOutSize) return;
    std::memset(szOut, 0, ulOutSize);
    if (!szName) return;
    // Names come from data files: one that could leave the sounds folder stays unresolved.
    if (!SND_fn_bIsSafeSoundName(szName, true))
    {
        // Leaves szOut empty, whereas a well-formed name that is merely not found is copied out at
        // the end.
        ReportNotFound(szName);
        return;
    }
    const bool bLanguage = GSoundLanguage.Length() != 0;
    SoundFileSearch Search{szName, szOut, ulOutSize};
    const s32 lFound = SndToc_Lookup(szName);
    switch (lFound)
    {
    case SND_C_lSndTocLocalised:
    case SND_C_lSndTocCommon:
    {
        // The answer picks one variant, localised or common, so only that one is tried, with
        // GDataDirectory as the untested last resort.
        const bool bLocalised = lFound == SND_C_lSndTocLocalised;
        Search.TryList(bLocalised) || Search.Try(GDataDirectory, bLocalised, false);
        break;
    }
    case SND_C_lSndTocAbsent:
        // The short-circuit fixes the order: listed directories before GDataDirectory, and for
        // each of the two the common file before the localised one. Without a language the
        // localised tries are left out, as the path would only gain a slash.
        Search.TryList(false) || (bLanguage && Search.TryList(true)) ||
            Search.Try(GDataDirectory, false, true) || (bLanguage && Search.Try(GDataDirectory, true, true));
        break;
    default:
        break;
    }
    if (Search.bFound) return;
    ReportNotFound(szName);
    CopyBounded(szOut, ulOutSize, szName);
}
