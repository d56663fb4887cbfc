/*
 * Stands in for the savedata dialog and the memory stick queries, with saves kept as files in host
 * folders. A request moves through one shared state: InitStart stores the caller's parameters,
 * GetStatus turns INIT into VISIBLE, Update does the work and sets QUIT, and ShutdownStart returns
 * to NONE. The host functions at the end set the stick, the player's pick or a scripted outcome
 * that replaces the file work. The state has no lock of its own.
 */
#include "platform/host/psp_savedata.h"

#include "platform/host/psp_io.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace
{

struct FSavedataState
{
    int32_t Status = PSP_UTILITY_DIALOG_NONE;
    // The caller's own block, not a copy: it must stay valid until Update has written the result
    // into it.
    SceUtilitySavedataParam* Params = nullptr;
    bool StickPresent = true;
    int32_t ClusterSize = 32768;
    int32_t FreeClusters = 4096;
    // Index of the list entry to pick; a negative value uses the focus given in the request.
    int32_t Choice = -1;
    // Good for one Update, which clears it.
    bool Scripted = false;
    int32_t ScriptedResult = 0;
    int32_t ScriptedAbort = 0;
    bool RefuseStart = false;
    int32_t Starts = 0;
};
FSavedataState GSavedata;

// The group of a mode's error codes: 0x801103xx load, 4x delete, 8x save,
// cx size.
int32_t NoStickResult(int32_t Mode)
{
    switch (Mode)
    {
    case PSP_UTILITY_SAVEDATA_LISTLOAD:
        return kSavedataLoadNoMemoryStick;
    case PSP_UTILITY_SAVEDATA_LISTDELETE:
    case PSP_UTILITY_SAVEDATA_DELETE:
        return kSavedataDeleteNoMemoryStick;
    case PSP_UTILITY_SAVEDATA_SIZES:
        return kSavedataSizeNoMemoryStick;
    default:
        return kSavedataSaveNoMemoryStick;
    }
}

std::string Text(const char* Field, size_t Size)
{
    // Bounded by the field size, since a name that fills its field has no terminating zero.
    return std::string(Field, strnlen(Field, Size));
}

// A game or save name is one folder name: not empty, no separators, not a
// step up.
bool PlainName(const std::string& Name)
{
    return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\:") == std::string::npos;
}

// The host folder of one save ("ms0:/<game>/<save>"), empty when the names
// would leave the stick.
std::string SaveFolder(const SceUtilitySavedataParam& P)
{
    const std::string Game = Text(P.gameName, sizeof(P.gameName));
    const std::string Save = Text(P.saveName, sizeof(P.saveName));
    std::string Stick;
    // Both names are checked before they are joined into a path, so a save cannot reach outside
    // its own game and save folders through them.
    if (!PlainName(Game) || !PlainName(Save) || host::ResolveConsolePath("ms0:", &Stick) < 0)
        return std::string();
    return Stick + "/" + Game + "/" + Save;
}

// The list modes: the player's pick becomes the save name.
void PickEntry(SceUtilitySavedataParam& P)
{
    if (!P.saveNameList) return;
    int32_t Count = 0;
    // The list ends at an entry whose first character is zero.
    while (P.saveNameList[Count][0])
        Count++;
    int32_t Index = GSavedata.Choice >= 0 ? GSavedata.Choice : P.focus;
    // Clamped to the last entry: a choice of 5 among three names picks index 2. An empty list
    // gives -1, and the save name stays as it was.
    if (Index >= Count) Index = Count - 1;
    if (Index < 0) return;
    std::memcpy(P.saveName, P.saveNameList[Index], sizeof(P.saveName));
}

int32_t Perform(SceUtilitySavedataParam& P)
{
    if (!GSavedata.StickPresent) return NoStickResult(P.mode);
    namespace fs = std::filesystem;
    std::error_code Error;
    switch (P.mode)
    {
    case PSP_UTILITY_SAVEDATA_SIZES:
        if (P.msFree)
        {
            P.msFree->clusterSize = GSavedata.ClusterSize;
            P.msFree->freeClusters = GSavedata.FreeClusters;
            // Multiplied in 64 bits, as 32768 * 65536 would already overflow 32. The default 32768
            // * 4096 bytes gives 131072 KB.
            P.msFree->freeSpaceKB = int32_t(int64_t(GSavedata.ClusterSize) * GSavedata.FreeClusters / 1024);
        }
        return 0;
    case PSP_UTILITY_SAVEDATA_SAVE:
    case PSP_UTILITY_SAVEDATA_LISTSAVE:
    {
        if (P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE) PickEntry(P);
        const std::string Folder = SaveFolder(P);
        // A data size beyond the buffer would make the write below read past its end.
        if (Folder.empty() || P.dataSize > P.dataBufSize) return int32_t(0x80110385);
        // Exactly the free space still fits. A save does not lower FreeClusters; it stays as
        // SetMemoryStick left it.
        if (int64_t(GSavedata.ClusterSize) * GSavedata.FreeClusters < int64_t(P.dataSize))
            return kSavedataSaveNoSpace;
        // Given an error code, this does not throw; if the folder is missing, the file does not
        // open and the stream test below reports it.
        fs::create_directories(Folder, Error);
        std::ofstream Out(Folder + "/" + Text(P.fileName, sizeof(P.fileName)),
                          std::ios::binary | std::ios::trunc);
        Out.write(static_cast<const char*>(P.dataBuf), std::streamsize(P.dataSize));
        return Out ? 0 : int32_t(0x80110385);
    }
    case PSP_UTILITY_SAVEDATA_LISTLOAD:
    {
        PickEntry(P);
        const std::string Folder = SaveFolder(P);
        std::ifstream In(Folder + "/" + Text(P.fileName, sizeof(P.fileName)), std::ios::binary);
        if (Folder.empty() || !In) return kSavedataLoadNoData;
        In.read(static_cast<char*>(P.dataBuf), std::streamsize(P.dataBufSize));
        // The count really read: a 100-byte file in a 4096-byte buffer sets 100.
        P.dataSize = uint32_t(In.gcount());
        return 0;
    }
    case PSP_UTILITY_SAVEDATA_LISTDELETE:
    case PSP_UTILITY_SAVEDATA_DELETE:
    {
        if (P.mode == PSP_UTILITY_SAVEDATA_LISTDELETE) PickEntry(P);
        const std::string Folder = SaveFolder(P);
        // An empty folder name means rejected names and must not reach the removal below, which
        // takes the whole folder with its contents.
        if (Folder.empty() || !fs::exists(Folder, Error)) return kSavedataDeleteNoData;
        fs::remove_all(Folder, Error);
        return 0;
    }
    default:
        return int32_t(0x80110308);
    }
}

} // namespace

extern "C" int32_t sceUtilitySavedataInitStart(SceUtilitySavedataParam* Params)
{
    if (!Params || Params->base.size != kSavedataParamSize) return int32_t(0x80110004);
    // Busy from a successful start until ShutdownStart, so the stored parameters are not replaced
    // halfway.
    if (GSavedata.Status != PSP_UTILITY_DIALOG_NONE) return kSceErrorUtilityBusy;
    if (GSavedata.RefuseStart)
    {
        // Refuses one start; the next goes through. The refused one is not counted in Starts.
        GSavedata.RefuseStart = false;
        return kSceErrorUtilityBusy;
    }
    GSavedata.Starts++;
    GSavedata.Params = Params;
    GSavedata.Status = PSP_UTILITY_DIALOG_INIT;
    return 0;
}

extern "C" int32_t sceUtilitySavedataGetStatus()
{
    const int32_t Status = GSavedata.Status;
    // INIT is reported once, and this poll is what makes the dialog VISIBLE. Without it Update
    // does nothing.
    if (Status == PSP_UTILITY_DIALOG_INIT) GSavedata.Status = PSP_UTILITY_DIALOG_VISIBLE;
    return Status;
}

extern "C" int32_t sceUtilitySavedataUpdate(int32_t Steps)
{
    (void)Steps;
    if (GSavedata.Status != PSP_UTILITY_DIALOG_VISIBLE) return 0;
    // Not null here: VISIBLE can be reached only after InitStart has stored the pointer.
    SceUtilitySavedataParam& P = *GSavedata.Params;
    if (GSavedata.Scripted)
    {
        GSavedata.Scripted = false;
        // No file is touched, but modes other than these three still copy the picked name, as a
        // list dialog would.
        if (P.mode != PSP_UTILITY_SAVEDATA_SAVE && P.mode != PSP_UTILITY_SAVEDATA_DELETE &&
            P.mode != PSP_UTILITY_SAVEDATA_SIZES)
            PickEntry(P);
        P.base.result = GSavedata.ScriptedResult;
        P.abortStatus = GSavedata.ScriptedAbort;
    }
    else
        P.base.result = Perform(P);
    // The whole operation takes one Update, and failures too end in QUIT with the code in
    // base.result.
    GSavedata.Status = PSP_UTILITY_DIALOG_QUIT;
    return 0;
}

extern "C" int32_t sceUtilitySavedataShutdownStart()
{
    // Refused before the work is done, which keeps the parameters in place for Update.
    if (GSavedata.Status != PSP_UTILITY_DIALOG_QUIT) return int32_t(0x80110005);
    GSavedata.Status = PSP_UTILITY_DIALOG_NONE;
    GSavedata.Params = nullptr;
    return 0;
}

extern "C" int32_t sceIoDevctl(const char* Device, uint32_t Command, void* InData, int32_t InLength,
                               void* OutData, int32_t OutLength)
{
    if (!Device) return kSceErrorInvalidArgument;
    if (std::strcmp(Device, "fatms0:") == 0 && Command == kMsDevctlInserted)
    {
        if (!OutData || OutLength < 4) return kSceErrorInvalidArgument;
        const int32_t Present = GSavedata.StickPresent ? 1 : 0;
        std::memcpy(OutData, &Present, 4);
        return 0;
    }
    if (std::strcmp(Device, "ms0:") == 0 && Command == kMsDevctlFreeSpace)
    {
        if (!GSavedata.StickPresent) return kSceErrorNoSuchFile;
        SceMsFreeSpace* Record = nullptr;
        // InData holds the address of the record, not the record itself, so the length is checked
        // against a pointer.
        if (!InData || InLength < int32_t(sizeof(Record))) return kSceErrorInvalidArgument;
        std::memcpy(&Record, InData, sizeof(Record));
        if (!Record) return kSceErrorInvalidArgument;
        // The total is made up as 4096 clusters more than are free. With the defaults that is 8192
        // clusters of 64 sectors, 524288 sectors in all.
        Record->maxClusters = uint32_t(GSavedata.FreeClusters) + 4096;
        Record->freeClusters = uint32_t(GSavedata.FreeClusters);
        Record->sectorSize = 512;
        Record->sectorsPerCluster = uint32_t(GSavedata.ClusterSize) / 512;
        Record->maxSectors = Record->maxClusters * Record->sectorsPerCluster;
        return 0;
    }
    return kSceErrorInvalidArgument;
}

namespace host
{
void SetMemoryStick(bool Present, int32_t ClusterSize, int32_t FreeClusters)
{
    GSavedata.StickPresent = Present;
    GSavedata.ClusterSize = ClusterSize;
    GSavedata.FreeClusters = FreeClusters;
}

void ChooseSavedataEntry(int32_t Index)
{
    GSavedata.Choice = Index;
}

// Stays pending until an Update runs in the VISIBLE state.
void ScriptSavedataOutcome(int32_t Result, int32_t AbortStatus)
{
    GSavedata.Scripted = true;
    GSavedata.ScriptedResult = Result;
    GSavedata.ScriptedAbort = AbortStatus;
}

void RefuseSavedataStart()
{
    GSavedata.RefuseStart = true;
}

void ResetSavedata()
{
    // Also drops a dialog in progress and forgets its parameters, so a new start is accepted at
    // once.
    GSavedata = FSavedataState();
}

int32_t SavedataStarts()
{
    return GSavedata.Starts;
}
} // namespace host
