#include "platform/psp/base/communication_structure.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/containers/array.h"
#include "core/text/localize.h"
#include "platform/host/desk/host_desk.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/base/video_memory.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
CommunicationStructure GCommunicationStructure;

// A start the loader refuses is tried again every 0.1 s for 2 s (a disc
// still spinning up), then given up.
constexpr s32 kLaunchAttempts = 20;
constexpr u32 kLaunchRetryMicroseconds = 100000;

// Appends Text to the record's command line, cut to fit the 512 bytes.
void AppendCommandLine(CommunicationStructure& Record, const char* Text)
{
    // The line is bounded: appends past 512 bytes are cut, not written beyond.
    const size_t Used = strnlen(Record.CommandLine, kCommandLineSize - 1);
    const size_t Room = kCommandLineSize - 1 - Used;
    const size_t Length = std::strlen(Text);
    if (Length > Room) DebugPrint("Communication structure command line full, cut: %s\n", Text);
    const size_t Copied = Length < Room ? Length : Room;
    std::memcpy(Record.CommandLine + Used, Text, Copied);
    Record.CommandLine[Used + Copied] = 0;
}

void SetCommandLine(CommunicationStructure& Record, const char* Text)
{
    Record.CommandLine[0] = 0;
    AppendCommandLine(Record, Text);
}

u32 CommandLineLength(const CommunicationStructure& Record)
{
    return u32(strnlen(Record.CommandLine, kCommandLineSize));
}

// The row of the launch-device table, or null for a value the table lacks.
const FLaunchDevice* LaunchDeviceRow(s32 Device)
{
    // Values from the record index the table only when they name a row.
    return Device >= 0 && Device < kLaunchDeviceCount ? &LaunchDeviceTable[Device] : nullptr;
}

// Language option for the next start, and the record's language index.
void AppendLanguage(CommunicationStructure& Record)
{
    s32 Language = PSP_SYSTEMPARAM_LANGUAGE_ENGLISH;
    sceUtilityGetSystemParamInt(PSP_SYSTEMPARAM_ID_INT_LANGUAGE, &Language);
    const char* Option = " -lang en ";
    u32 Index = 0;
    switch (Language)
    {
    case PSP_SYSTEMPARAM_LANGUAGE_FRENCH:
        Option = " -lang fr ", Index = 1;
        break;
    case PSP_SYSTEMPARAM_LANGUAGE_SPANISH:
        Option = " -lang sp ", Index = 4;
        break;
    case PSP_SYSTEMPARAM_LANGUAGE_GERMAN:
        Option = " -lang ge ", Index = 2;
        break;
    case PSP_SYSTEMPARAM_LANGUAGE_ITALIAN:
        Option = " -lang it ", Index = 3;
        break;
    default:
        break;
    }
    AppendCommandLine(Record, Option);
    Record.LanguageIndex = Index;
}

void Pause()
{
    sceKernelDelayThread(1);
    sceKernelCheckCallback();
}

// The verdict on the record the last start by the loader read.
char GLoaderRecordFault[256] = {};
char GLoaderRecordNotes[1024] = {};

const char* EdramCommandLine()
{
    LoadCommunicationStructure(false, false);
    const char* Fault =
        CheckLoaderRecord(*CommunicationStructurePtr, GLoaderRecordNotes, sizeof(GLoaderRecordNotes));
    std::snprintf(GLoaderRecordFault, sizeof(GLoaderRecordFault), "%s", Fault ? Fault : "");
    return CommunicationStructureValid() ? CommunicationStructurePtr->CommandLine : nullptr;
}

// Appends one line to Notes (Size bytes in all), cut to fit.
void Note(char* Notes, size_t Size, const char* Format, ...) __attribute__((format(printf, 3, 4)));
void Note(char* Notes, size_t Size, const char* Format, ...)
{
    const size_t Used = strnlen(Notes, Size);
    if (Used + 1 >= Size) return;
    va_list Arguments;
    va_start(Arguments, Format);
    std::vsnprintf(Notes + Used, Size - Used, Format, Arguments);
    va_end(Arguments);
    const size_t Now = strnlen(Notes, Size);
    if (Now + 1 < Size) std::snprintf(Notes + Now, Size - Now, "\n");
}

// The loader's argument block: "s" and "-uEdram ", 11 bytes with both
// terminators.
char GLaunchArguments[] = "s -uEdram ";

// The launcher's static initialiser: the profile defaults are in place before
// any record is read.
const bool GProfileDefaultsWritten = (WriteProfileDefaults(GCommunicationStructure.UserConfig), true);
} // namespace

CommunicationStructure* CommunicationStructurePtr = &GCommunicationStructure;
FUserConfig* UserConfigPtr = &GCommunicationStructure.UserConfig;

const FLaunchDevice LaunchDeviceTable[kLaunchDeviceCount] = {
    {"-UMD",
     "disc0:",
     {"disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP.PRX", "disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP_M.PRX"}},
    {"", "host0:", {"host0:HALVORN_PSP.PRX", "host0:HALVORN_PSP_M.PRX"}},
};

s32 GLaunchDevice = 0;
u8 GNextUseLinkList = 0;
// Image mode stays off in the host's default command line: an image is raw
// program state, which a host build only takes when asked for with "-ufl".
// The single-player program restarts softly for its own maps without it.
u8 GNextUseMemoryImage = 0;
FRelaunchHooks GRelaunchHooks;

const char* CheckLoaderRecord(CommunicationStructure& Record, char* Notes, size_t NotesSize)
{
    if (NotesSize) Notes[0] = 0;
    if (Record.Magic != kCommunicationStructureMagic)
        return "it holds no loader's record (no magic 0x19771225)";
    static char Fault[160];
    if (Record.Size != kCommunicationStructureSize)
    {
        std::snprintf(Fault, sizeof(Fault), "the record gives its size as %u bytes, not %u", Record.Size,
                      kCommunicationStructureSize);
        return Fault;
    }
    // The modes of the next start's default line: "-ufl" and "-ul" load from
    // files that only the recording modes make, which this host does not serve.
    if (Record.NextUseMemoryImage)
        return "its field NextUseMemoryImage (offset 0x26B5) asks for memory images (-ufl) at the next map, "
               "which this host does not serve: they load the map from its link list, which only the "
               "recording mode -ml makes";
    if (Record.NextUseLinkList)
        return "its field NextUseLinkList (offset 0x26B4) asks for the link-list mode (-ul) at the next map, "
               "which this host does not serve: the link list is recorded by -ml, which this host does not "
               "serve";
    // Every other field is put back to its default where it is out of range.
    if (Record.TravelDataSize > kTravelDataLimit)
    {
        Note(Notes, NotesSize,
             "TravelDataSize (offset 0x20C) is %u, more than the %u bytes of travel data it "
             "can hold: no travel data",
             Record.TravelDataSize, kTravelDataLimit);
        Record.TravelDataSize = 0;
    }
    if (Record.LanguageIndex > 4)
    {
        Note(Notes, NotesSize, "LanguageIndex (offset 0x2210) is %u, no language: English",
             Record.LanguageIndex);
        Record.LanguageIndex = 0;
    }
    if (!UserConfigInRange(Record.UserConfig))
    {
        Note(Notes, NotesSize,
             "the live profile UserConfig (offset 0x2214) is damaged (a field out of range): the "
             "profile defaults are used");
        WriteProfileDefaults(Record.UserConfig);
    }
    if (Record.NextExecutable > 1)
    {
        Note(Notes, NotesSize, "NextExecutable (offset 0x26AC) is %u, no program: the single-player program",
             Record.NextExecutable);
        Record.NextExecutable = 0;
    }
    if (Record.LaunchDevice >= u32(kLaunchDeviceCount))
    {
        Note(Notes, NotesSize, "LaunchDevice (offset 0x26B0) is %u, no launch device: the disc",
             Record.LaunchDevice);
        Record.LaunchDevice = 0;
    }
    if (Record.EndGame > 1)
    {
        Note(Notes, NotesSize, "EndGame (offset 0x26B6) is %u, neither 0 nor 1: 0", Record.EndGame);
        Record.EndGame = 0;
    }
    if (Record.NextMenuPage > NEXTMENU_Join)
    {
        Note(Notes, NotesSize, "NextMenuPage (offset 0x26B7) is %u, no page: the main menu",
             unsigned(Record.NextMenuPage));
        Record.NextMenuPage = NEXTMENU_None;
    }
    // A relaunch writes 1 (the multiplayer program) or 2 (the single-player one).
    if (Record.Restarted > 2)
    {
        Note(Notes, NotesSize, "Restarted (offset 0x26B8) is %d, no relaunch's mark: 0",
             s32(Record.Restarted));
        Record.Restarted = 0;
    }
    // The profile's copy is read only after a relaunch, back into the live one.
    if (Record.Restarted > 0 && !UserConfigInRange(Record.Profile))
    {
        Note(Notes, NotesSize,
             "the profile's copy Profile (offset 0x26BC) is damaged (a field out of range): the "
             "profile defaults are used");
        WriteProfileDefaults(Record.Profile);
    }
    return nullptr;
}

const char* LoaderStartFault(long long FileBytes, const char* RecordFault, const char* Name, char* Message,
                             size_t MessageSize)
{
    if (MessageSize) Message[0] = 0;
    if (!Name) Name = "";
    const long long RecordEnd = kCommunicationStructureVramOffset + kCommunicationStructureSize;
    if (FileBytes >= 0 && FileBytes <= kCommunicationStructureVramOffset)
        std::snprintf(Message, MessageSize,
                      "the start by the loader (-uEdram) finds no loader's record: the video-memory file %s "
                      "(HALVORN_VRAM_FILE) held %lld bytes at start (one that is missing is made empty), "
                      "ending before the record's place at 0x%X",
                      Name, FileBytes, kCommunicationStructureVramOffset);
    else if (FileBytes >= 0 && FileBytes < RecordEnd)
        std::snprintf(
            Message, MessageSize,
            "the start by the loader (-uEdram) finds the loader's record cut: the video-memory file "
            "%s (HALVORN_VRAM_FILE) ends %lld bytes into the record's %u",
            Name, FileBytes - kCommunicationStructureVramOffset, kCommunicationStructureSize);
    else if (RecordFault && FileBytes < 0)
        std::snprintf(
            Message, MessageSize,
            "the start by the loader (-uEdram) cannot use the loader's record in video memory, which "
            "no file keeps (HALVORN_VRAM_FILE is unset): %s",
            RecordFault);
    else if (RecordFault)
        std::snprintf(Message, MessageSize,
                      "the start by the loader (-uEdram) cannot use the loader's record in the video-memory "
                      "file %s (HALVORN_VRAM_FILE): %s",
                      Name, RecordFault);
    else
        return nullptr;
    return Message;
}

const char* LoaderFileFault(const u8* File, size_t Bytes, const char* Name, char* Message, size_t MessageSize,
                            char* Notes, size_t NotesSize)
{
    if (NotesSize) Notes[0] = 0;
    const char* RecordFault = nullptr;
    if (Bytes >= size_t(kCommunicationStructureVramOffset) + kCommunicationStructureSize)
    {
        // Checked in a copy: the check puts fields back in the record it is given.
        static CommunicationStructure Record;
        std::memcpy(&Record, File + kCommunicationStructureVramOffset, sizeof(Record));
        RecordFault = CheckLoaderRecord(Record, Notes, NotesSize);
    }
    return LoaderStartFault(static_cast<long long>(Bytes), RecordFault, Name, Message, MessageSize);
}

const char* LoaderRecordFault()
{
    return GLoaderRecordFault[0] ? GLoaderRecordFault : nullptr;
}

const char* LoaderRecordNotes()
{
    return GLoaderRecordNotes;
}

bool CommunicationStructureValid()
{
    return CommunicationStructurePtr->Magic == kCommunicationStructureMagic;
}

u8* GetCommunicationStructureVram()
{
    u8* Base = VideoMemoryBase();
    sceDisplaySetFrameBuf(Base, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_NEXTFRAME);
    while (!DisplayShows(Base))
        sceDisplayWaitVblankStart();
    return Base + kCommunicationStructureVramOffset;
}

void LoadCommunicationStructure(bool ClearOnly, bool ClearVideoCopy)
{
    CommunicationStructure& Record = *CommunicationStructurePtr;
    std::memset(&Record, 0, sizeof(Record));
    if (ClearOnly) return;
    u8* Video = GetCommunicationStructureVram();
    std::memcpy(&Record, Video, sizeof(Record));
    // The stored line is read as text: it always ends inside its 512 bytes.
    Record.CommandLine[kCommandLineSize - 1] = 0;
    if (ClearVideoCopy) std::memset(Video, 0, kCommunicationStructureClearBytes);
}

void SaveCommunicationStructure()
{
    u8* Base = VideoMemoryBase();
    DebugPrint("SaveCommunicationStructure-1\n");
    for (;;)
    {
        const s32 Result =
            sceDisplaySetFrameBuf(Base, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_NEXTFRAME);
        if (Result == 0) break;
        if (Result < 0) DebugPrint("Not\table to\tset\tthe\tframe buffer (%d)", Result);
        Pause();
    }
    DebugPrint("SaveCommunicationStructure-2\n");
    while (!DisplayShows(Base))
    {
        sceDisplayWaitVblankStart();
        Pause();
    }
    DebugPrint("SaveCommunicationStructure-3\n");
    while (!sceDisplayIsForeground())
    {
        sceDisplayWaitVblankStart();
        DebugPrint("Home button\tis active!!!");
        Pause();
    }
    DebugPrint("SaveCommunicationStructure-4\n");
    std::memcpy(Base + kCommunicationStructureVramOffset, CommunicationStructurePtr,
                sizeof(CommunicationStructure));
}

void InitCommunicationStructure(bool FullReset)
{
    CommunicationStructure& Record = *CommunicationStructurePtr;
    if (FullReset)
    {
        std::memset(&Record, 0, sizeof(Record));
        Record.Magic = kCommunicationStructureMagic;
        Record.Size = kCommunicationStructureSize;
        Record.NextExecutable = 0;
        SetCommandLine(Record, "LvS00A1_Menu.vnt ");
        Record.LaunchDevice = u32(GLaunchDevice);
        Record.NextUseLinkList = GNextUseLinkList;
        Record.NextUseMemoryImage = GNextUseMemoryImage;
    }
    GLaunchDevice = s32(Record.LaunchDevice);
    GNextUseLinkList = Record.NextUseLinkList;
    GNextUseMemoryImage = Record.NextUseMemoryImage;
    if (Record.CommandLineLength == 0)
    {
        Record.NextExecutable = 0;
        SetCommandLine(Record, "LvS00A1_Menu.vnt ");
    }
    AppendLanguage(Record);
    if (GNextUseMemoryImage) AppendCommandLine(Record, " -ufl ");
    if (GNextUseLinkList) AppendCommandLine(Record, " -ul ");
    if (const FLaunchDevice* Row = LaunchDeviceRow(GLaunchDevice)) AppendCommandLine(Record, Row->Option);
    Record.CommandLineLength = CommandLineLength(Record);
}

void WriteProfileDefaults(FUserConfig& Config)
{
    std::memset(&Config, 0, sizeof(Config));
    Config.ControllerScheme = 12;
    Config.Difficulty = 1;
    Config.iVoiceVol = Config.iAmbVol = Config.iMusicVol = Config.iSfxVol = 100;
    Config.iBrightness = 50;
    Config.MaxReplayMap = 0;
    Config.ContinueMap = 0;
}

void CopyProfile(const FUserConfig& UserConfig, FUserConfig& Profile)
{
    const u8 Padding[2] = {Profile.Padding[0], Profile.Padding[1]};
    Profile = UserConfig;
    Profile.Padding[0] = Padding[0];
    Profile.Padding[1] = Padding[1];
}

s32 LaunchPRX()
{
    const s32 res = PowerCallback_RegisterExitCallback();
    check(res >= 0);

    GLaunchArguments[1] = 0;
    SceKernelLoadExecParam Parameters;
    Parameters.size = 16;
    Parameters.args = sizeof(GLaunchArguments);
    Parameters.argp = GLaunchArguments;
    Parameters.key = nullptr;

    const CommunicationStructure& Record = *CommunicationStructurePtr;
    const FLaunchDevice* Row = LaunchDeviceRow(GLaunchDevice);
    // Only a known row and executable column are launched.
    if (!Row || Record.NextExecutable > 1)
    {
        DebugPrint("LaunchPRX: no executable for device %d, column %u\n", GLaunchDevice,
                   Record.NextExecutable);
        return -1;
    }
    const char* Path = Row->Executables[Record.NextExecutable];
    DebugPrint("\33[31mCurrent Command line is : %s\33[0m\n", Record.CommandLine);
    DebugPrint("Launching %s, please wait!!!!\n", Path);
    sceDisplaySetHoldMode(1);
    s32 Result = 0;
    for (s32 Attempt = 1;; ++Attempt)
    {
        SaveCommunicationStructure();
        Result = sceKernelLoadExec(Path, &Parameters);
        if (Result >= 0) return Result;
        DebugPrint("LaunchPRX: Unable to sceKernelLoadExec %s (%x)\n", Path, u32(Result));
        if (Attempt == kLaunchAttempts) break;
        sceKernelDelayThread(kLaunchRetryMicroseconds);
    }
    // Retrying for ever would leave a black screen that never ends: the
    // program names what it could not start, and why, and ends.
    host::SystemAllocationScope HostScope;
    const std::string Program = host::LoadExecProgram(Path);
    const std::string Text = "The game cannot go on: its other program " +
                             (Program.empty() ? Path : Program) +
                             " cannot be started: " + host::LoadExecRefusal(Result) + ".";
    std::fprintf(stderr, "error: %s\n", Text.c_str());
    host::ShowDeskMessage(Text);
    host::EndProgramNow(3);
}

namespace
{
// The program a map runs in: a multiplayer map in the multiplayer program,
// the front end in the one the menus chose, every other map (the campaign,
// "LAUNCHMENU" and "ENDGAME", whose emptied line starts the default one) in
// the single-player program.
bool RunsInThisProgram(const char* Map, const CommunicationStructure& Record)
{
    const u32 ThisProgram = GBuildSinglePlayer ? 0 : 1;
    if (std::toupper(u8(Map[2])) == 'M') return ThisProgram == 1;
    if (std::strcmp(Map, kFrontEndMapName) == 0) return Record.NextExecutable == ThisProgram;
    return ThisProgram == 0;
}
} // namespace

void RestartPSP(bool ClearTravelData, const char* NextMap, s32 Won, s32 Network)
{
    GQuitRequested = 1;
    // The won flag only shows in the trace: the won state reaches the next
    // map through the profile.
    appTrace(3, "RestartPSP won %d", static_cast<int>(Won));

    char Map[kCurrentMapNameSize] = {};
    std::snprintf(Map, sizeof(Map), "%s", NextMap ? NextMap : "");
    if (char* Dot = std::strchr(Map, '.')) *Dot = 0;

    if (GRelaunchHooks.DestroyNetworkDevice) GRelaunchHooks.DestroyNetworkDevice();
    if (GRelaunchHooks.DestroyMoviePlayer) GRelaunchHooks.DestroyMoviePlayer();

    CommunicationStructure& Record = *CommunicationStructurePtr;
    const bool Valid = CommunicationStructureValid();
    if (Valid)
    {
        appTrace(3, "communication structure used");
        const bool LaunchMenu = std::strcmp(Map, "LAUNCHMENU") == 0;
        const bool EndGame = std::strcmp(Map, "ENDGAME") == 0;
        if (LaunchMenu || EndGame)
        {
            Record.CommandLineLength = 0;
            Record.CommandLine[0] = 0;
            if (EndGame) Record.EndGame = 1;
        }
        else
        {
            Record.CommandLine[0] = 0;
            Record.CommandLineLength = u32(std::strlen(Map));
            if (Record.CommandLineLength != 0)
            {
                SetCommandLine(Record, Map);
                AppendCommandLine(Record, ".vnt");
                Record.CommandLineLength += 4;
                if (Network)
                {
                    AppendCommandLine(Record, " -net");
                    Record.CommandLineLength = CommandLineLength(Record);
                }
            }
        }
        appTrace(3, "next command line is [%s]", Record.CommandLine);
        if (ClearTravelData) Record.TravelDataSize = 0;
    }
    else
        appTrace(3, "communication structure not used");

    appTrace(3, "Previous map is [%s] next map is [%s]", GCurrentMapName, Map);
    appTrace(3, "%s reloading the same map", std::strcmp(GCurrentMapName, Map) == 0 ? "" : "not");
    appTrace(3, "Map Transition parameter is %i", GMapTransitionParameter);

    // With memory images a map of this program follows by a soft restart.
    // Without them the single-player program does the same (the start-up pass
    // runs again over a fresh heap), so the player's travel state, which
    // lives in this program's memory, reaches the next map and a quick load.
    // The multiplayer program relaunches: its peers meet a fresh program.
    if (GUseMemoryImage || GBuildSinglePlayer)
    {
        const bool SameBuild = std::toupper(u8(GCurrentMapName[2])) == std::toupper(u8(Map[2]));
        const bool MenuFromSinglePlayer = GCurrentMapName[2] == 'S' && std::strcmp(Map, "LAUNCHMENU") == 0;
        // Both programs play the front end: a map change whose next map runs
        // in the other program (the multiplayer menu's handover, a campaign
        // map from the multiplayer front end) relaunches even between maps
        // of one letter, or the wrong program would go on. Without images
        // only a record names the next map: a start without one (a map
        // started directly) still ends at its travel.
        const bool NextHere = Valid ? RunsInThisProgram(Map, Record) : GUseMemoryImage != 0;
        if ((SameBuild || MenuFromSinglePlayer) && NextHere)
        {
            appTrace(3, "PSP hardware reset & .prx reload bypassed");
            GRelaunchBypassed = 1;
            return;
        }
    }

    if (Valid)
    {
        if (GRelaunchHooks.HasSaveGameDevice && GRelaunchHooks.HasSaveGameDevice() && UserConfigPtr)
        {
            DebugPrint("********** Copying profile to Communication Structure ***********\n");
            CopyProfile(*UserConfigPtr, Record.Profile);
            DebugPrint("****************** End Copying of Profile *********\n");
        }
        Record.Restarted = GBuildSinglePlayer ? 2 : 1;
    }

    if (GRelaunchHooks.StopWaveOutput) GRelaunchHooks.StopWaveOutput();
    {
        s32 res = sceUtilityUnloadAvModule(1);
        check(res >= 0);
        sceUtilityUnloadAvModule(0);
        res = sceUtilityUnloadAvModule(3);
        check(res >= 0);
    }

    if (GMakeLinkList) return;

    DebugPrint("Unregister callbacks - 1\n");
    sceKernelCheckCallback();
    PowerCallback_UnregisterAll();
    DebugPrint("Unregister callbacks - 2\n");

    if (GRelaunchHooks.FadeScreenToBlack) GRelaunchHooks.FadeScreenToBlack();
    std::memset(VideoMemoryBase(), 0, kCommunicationStructureVramOffset);
    if (GRelaunchHooks.TermRenderInterface) GRelaunchHooks.TermRenderInterface();
    DebugPrint("RenderInterface\tEXIT\n");
    qelVolatileUnlock(false);

    if (Valid)
    {
        appTrace(3, "PSP hardware reset & .prx reload underway");
        InitCommunicationStructure(false);
        LoadFrontBufferImage();
        // On the console an accepted start replaces the program; here only the
        // host's test hook comes back.
        LaunchPRX();
        return;
    }
    appTrace(3, "loader not used, cannot restart");
    sceKernelExitGame();
}

void WriteTravelData(const u8* Block, s32 Count)
{
    if (!CommunicationStructureValid()) return;
    CommunicationStructure& Record = *CommunicationStructurePtr;
    if (Count <= 0)
    {
        Record.TravelDataSize = 0;
        return;
    }
    const u32 size = u32(Count);
    if (!(size + 8 <= QEL_TRAVELDATA_SIZE)) appFailedCheck("size+8 <= QEL_TRAVELDATA_SIZE");
    Record.TravelDataSize = size;
    std::memcpy(Record.TravelData, Block, size);
}

s32 GUseTravelData = 0;
s32 GRelaunchBypassed = 0;

void ReadTravelData(TArray<u8>* Block)
{
    if (!CommunicationStructureValid()) return;
    GUseTravelData = 0;
    const CommunicationStructure& Record = *CommunicationStructurePtr;
    if (Record.TravelDataSize == 0 || !Block) return;
    // The stored size comes from the other program: more than the block holds is refused.
    if (Record.TravelDataSize > kTravelDataLimit)
    {
        DebugPrint("ReadTravelData: stored size %u refused\n", Record.TravelDataSize);
        return;
    }
    Block->AddZeroed(s32(Record.TravelDataSize));
    std::memcpy(Block->GetData(), Record.TravelData, Record.TravelDataSize);
}

void NoteWaitingTravelData()
{
    if (!CommunicationStructureValid() || CommunicationStructurePtr->TravelDataSize == 0) return;
    DebugPrint("\e[32mUsing travel data !\e[0m\n");
    GUseTravelData = 1;
}

void SelectNextExecutable(bool SinglePlayer)
{
    CommunicationStructurePtr->NextExecutable = SinglePlayer ? 0 : 1;
}

void ApplyLanguageFromCommunicationStructure()
{
    static const char* const Extensions[] = {"int", "fra", "deu", "ita", "esp"};
    const u32 Index = CommunicationStructurePtr->LanguageIndex;
    std::snprintf(GLanguageExt, sizeof(GLanguageExt), "%s", Index < 5 ? Extensions[Index] : "int");
}

void InstallEdramCommandLine()
{
    GEdramCommandLine = &EdramCommandLine;
}
