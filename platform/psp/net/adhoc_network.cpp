/*
 * Control requests go out through Retry, and their outcome comes back later as events.
 * OnAdhocctlEvent turns those into bits in EventFlags, and the main thread takes them with the
 * Consume calls. ConsumeConnected must run before the sockets are of use: it sets the connected
 * State that both CheckResult functions test, and the LocalAddress that datagram sockets bind to.
 * Group names are kept in readable form here and changed to their air form just before a create,
 * join or connect by name. Init comes before the rest, and Term undoes it in reverse.
 */
#include "platform/psp/net/adhoc_network.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_command_line.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

char GProductID[kProductIdSize] = {};
s32 GSharingEverActive = 0;
FAdhocWaitHook GAdhocAudioUpdate = nullptr;

namespace
{
// The control service is retried while busy for this much host-clock time,
// and at most this many times after any other failure.
constexpr u64 kBusyRetryUs = 1000000;
constexpr s32 kFailedTries = 10;
// Ten straight failures other than busy thus cost nine pauses, about 0.9 ms.
constexpr u32 kRetryPauseUs = 100;
// A scan whose completion event never comes gives up after this long.
constexpr u64 kScanWaitUs = 10000000;
// At 5 ms a step the 10 second limit allows roughly 2000 rounds of the scan loop.
constexpr u32 kScanPauseUs = 5000;

// Exactly 8 characters, and passed to the service without ToAirName, which would not change it. A
// scan still converts it back, so it would be listed as "G-m+S&-r".
constexpr const char* kSharingGroup = "GameShar";
// The six-letter name the sharing dialog announces.
constexpr const char kSharingName[] = "HALVRN";

// The characters a group name may hold that the air does not carry, and the
// lower-case letters that stand for them there.
constexpr char kNameReadable[] = {'-', '_', '!', '@', '+', ' ', '&'};
// Paired by position with kNameReadable, whose size bounds both loops, so the two arrays must stay
// equally long. "A-B C" travels as "AaBfC". The letter g is left out because GetGroupList uses it
// as a mark.
constexpr char kNameOnAir[] = {'a', 'b', 'c', 'd', 'e', 'f', 'h'};

// A group name cut to the 8 characters the air carries, terminated.
void CopyGroupName(char (&Out)[kAdhocGroupNameLength + 1], const char* Name)
{
    // strncpy adds no terminator when the name has 8 or more characters; the ninth byte cleared
    // here provides it. A null name gives an empty string.
    std::memset(Out, 0, sizeof(Out));
    if (Name) std::strncpy(Out, Name, kAdhocGroupNameLength);
}

struct FErrorText
{
    // Unsigned because the codes have their top bit set; the s32 codes passed around are cast to
    // u32 before they are compared.
    u32 Code;
    const char* Text;
};
constexpr FErrorText kErrorTexts[] = {
    {0x80400706, "Buffer size is insufficient"},
    {0x8040070d, "Socket has not been opened"},
    {0x8040070e, "Socket is not being listened to"},
    {0x80410001, "Insufficient memory"},
    {0x80410002, "Internal error"},
    {0x80410003, "Argument is invalid"},
    {0x80410004, "Required value was not set"},
    {0x80410701, "Invalid socket ID was assigned"},
    {0x80410702, "Invalid address was assigned"},
    {0x80410703, "Invalid port number was assigned"},
    {0x80410704, "Invalid buffer length was assigned"},
    {0x80410705, "Invalid data length was assigned"},
    {0x80410707, "Socket was deleted"},
    {0x80410708, "Alert was set"},
    {0x80410709, "Wait state was entered"},
    {0x8041070a, "Port number is already in use"},
    {0x8041070b, "Socket has not been connected"},
    {0x8041070c, "Socket was disconnected"},
    {0x8041070f, "Socket ID is not available"},
    {0x80410710, "Port number is not available"},
    {0x80410711, "Invalid argument was assigned"},
    {0x80410712, "Initialization has not been performed"},
    {0x80410713, "Initialization has already been performed"},
    {0x80410714, "Library is currently in use"},
    {0x80410715, "Timeout occurred"},
    {0x80410716, "There is no entry"},
    {0x80410717, "Exception event was generated"},
    {0x80410718, "Connection establishment was refused"},
    {0x80410719, "Thread was aborted"},
    {0x8041071a, "Game mode data area has already been created"},
    {0x8041071b, "Not connected to game mode IBSS"},
    {0x8041071c, "Game mode data area has not been created"},
    {0x80410b01, "Processing for leaving IBSS has not been performed"},
    {0x80410b02, "Already connected to IBSS"},
    {0x80410b03, "WLAN switch was OFF"},
    {0x80410b04, "Invalid argument was assigned"},
    {0x80410b05, "Timeout occurred"},
    {0x80410b06, "Could not find handler for assigned ID"},
    {0x80410b07, "Library already initialized"},
    {0x80410b08, "Library not initialized"},
    {0x80410b09, "Disconnected from IBSS"},
    {0x80410b0a, "Non-existent scan information was specified"},
    {0x80410b0b, "Attempted to leave an IBSS which had an invalid mode."},
    {0x80410b0c, "Not connected in game mode"},
    {0x80410b0d, "No available channel exists"},
    {0x80410b0e, "Beacon could not be received during game mode connection"},
    {0x80410b0f, "Peer was suspended"},
    {0x80410b10, "Internal processing has not been completed"},
    {0x80410b11, "Attempt was made to connect to the IBSS of a channel not specified by the user"},
};

// The Error value of an error event's code.
s32 ErrorOfCode(s32 Code)
{
    switch (u32(Code))
    {
    // These count as no error: Error stays 0, although the handler still raises the error bit and
    // marks the state disconnected.
    case 0x80410b02:
    case 0x80410b0a:
    case 0x80410b10:
        return 0;
    case 0x80410b03:
        return 2;
    // The same value ScanNetwork sets when its own wait runs out.
    case 0x80410b05:
    case 0x80410b0d:
        return 1;
    case 0x80410b09:
        return 3;
    // Also the value Retry stores for a failure other than busy.
    default:
        return 4;
    }
}

// Asks the network library directly, so stream sockets do not depend on ConsumeConnected having
// filled LocalAddress.
void OwnAddress(u8 (&Out)[6])
{
    sceNetGetLocalEtherAddr(Out);
}
} // namespace

// ---------------------------------------------------------------------------
// The manager.

AdhocNetworkManager::AdhocNetworkManager()
{
    // Stays zero until ConsumeConnected fills it with FF bytes.
    std::memset(BroadcastAddress.Bytes, 0, sizeof(BroadcastAddress.Bytes));
}

// Frees the scan records and nothing else; taking the network down is the job of Term.
AdhocNetworkManager::~AdhocNetworkManager()
{
    delete[] ScanList;
}

// Two separate limits apply. Busy answers are limited by the time since the first try, other
// failures by their number, and a busy answer in between does not reset that number. The caller
// gets the last negative result back, so a test for less than 0 is enough.
template <typename F> s32 AdhocNetworkManager::Retry(F Call)
{
    host::ClockSource& Clock = host::Clock();
    const u64 Start = Clock.NowMicroseconds();
    s32 Failures = 0;
    for (;;)
    {
        const s32 Result = Call();
        // A failure that a later try gets past stays reported as an error
        // event; the next control event clears Error.
        if (Result >= 0) return Result;
        // Busy is no error here: it leaves Error and the event bits as they are.
        if (Result != ADHOC_Busy)
        {
            // The error event alone: the failed call starts over.
            Error = 4;
            EventFlags = ADHOCEV_Error;
            // Bounded: a lasting failure is reported instead of retried forever.
            if (++Failures >= kFailedTries) return Result;
        }
        else if (Clock.NowMicroseconds() - Start >= kBusyRetryUs)
            return Result;
        appSleepMicroseconds(float(kRetryPauseUs));
    }
}

s32 AdhocNetworkManager::Init()
{
    // Must be -1 before StartAdhocctl runs, which would otherwise try to stop a service that was
    // not started.
    HandlerId = -1;
    // The modules must be loaded before the calls into them below. A failed load is logged and
    // start-up goes on; if the control service then does not start, HandlerId stays -1 and
    // ScanNetwork answers 0.
    if (sceUtilityLoadNetModule(PSP_NET_MODULE_COMMON) < 0)
        DebugPrint(">>> NETWORK MESSAGE : Cant load common modules");
    if (sceUtilityLoadNetModule(PSP_NET_MODULE_ADHOC) < 0)
        DebugPrint(">>> NETWORK MESSAGE : Cant load adhoc modules");
    EventFlags = 0;
    Error = 0;
    // A 128 KB pool, then priority 30 and a 4096-byte stack for each of the library's two threads.
    sceNetInit(128 * 1024, 30, 4096, 30, 4096);
    sceNetAdhocInit();
    StartAdhocctl(0);
    bInitialised = 1;
    return 1;
}

void AdhocNetworkManager::Term()
{
    if (!bInitialised) return;
    // Cleared first, so a second Term returns at once instead of unloading twice.
    bInitialised = 0;
    StopAdhocctl();
    sceNetAdhocTerm();
    sceNetTerm();
    DebugPrint("*** Unloading Net modules");
    sceUtilityUnloadNetModule(PSP_NET_MODULE_ADHOC);
    sceUtilityUnloadNetModule(PSP_NET_MODULE_COMMON);
}

s32 AdhocNetworkManager::StartAdhocctl(s32 SharingMode)
{
    bSharing = 0;
    // The product is handed over when the service is initialised, so changing between game and
    // sharing mode means stopping it and starting again.
    if (HandlerId >= 0) StopAdhocctl();
    SceNetAdhocctlAdhocId Product = {};
    if (SharingMode)
    {
        Product.type = 2;
        // Copies the nine characters without their terminator; the field is a fixed-size array,
        // not a C string.
        std::memcpy(Product.data, "000000001", sizeof(Product.data));
    }
    else
        std::memcpy(Product.data, GProductID, sizeof(Product.data));
    // Cleared before the handler is added, so bits left from an earlier session are not taken for
    // new events.
    EventFlags = 0;
    if (sceNetAdhocctlInit(7168, 30, &Product) < 0) return 0;
    const s32 Id = sceNetAdhocctlAddHandler(&AdhocNetworkManager::OnAdhocctlEvent, this);
    // Success means id 0 exactly. For another result the steps are undone: a positive id is
    // deleted, the service is terminated, and HandlerId stays -1.
    if (Id == 0)
    {
        Error = 0;
        HandlerId = 0;
        return 1;
    }
    if (Id > 0) sceNetAdhocctlDelHandler(Id);
    Retry([] { return sceNetAdhocctlTerm(); });
    return 0;
}

void AdhocNetworkManager::StopAdhocctl()
{
    bSharing = 0;
    if (HandlerId >= 0)
    {
        // The handler goes before the service does, so that the shutdown below sends no events to
        // this manager. The terminate call is made even when no handler was registered.
        sceNetAdhocctlDelHandler(HandlerId);
        HandlerId = -1;
    }
    Retry([] { return sceNetAdhocctlTerm(); });
}

void AdhocNetworkManager::OnAdhocctlEvent(s32 Event, s32 Code, void* Argument)
{
    // The handler's argument is the manager that registered it (the one in
    // GNetwork in a program; each console's own in a two-console test).
    AdhocNetworkManager& Self = *static_cast<AdhocNetworkManager*>(Argument);
    // Every event starts from no error: an error kept from an earlier event
    // would stop the next scan's wait at once, so a name already hosted by a
    // neighbour would go unseen.
    Self.Error = 0;
    Self.LastErrorCode = 0;
    // The range check keeps the shift below within the five bits of EAdhocEventBit.
    if (Event < 0 || Event > 4) return;
    if (Event == PSP_ADHOCCTL_EVENT_ERROR)
    {
        Self.LastErrorCode = Code;
        // From here the sockets' CheckResult answers -1 for anything but "nothing yet", until a
        // new connection is consumed.
        Self.State = ADHOCST_Disconnected;
        // Stored before the bit is raised, so a thread that sees the bit also finds the matching
        // Error.
        Self.Error = ErrorOfCode(Code);
        Self.EventFlags.fetch_or(ADHOCEV_Error);
        return;
    }
    // The event number is the bit number: event 3, a finished scan, sets 1 << 3 = 8,
    // ADHOCEV_ScanComplete. The atomic OR keeps bits that the main thread has not consumed yet.
    Self.EventFlags.fetch_or(1u << Event);
}

// Drives the sharing dialog one step by its status. It has to be called regularly while the dialog
// is up, which is why the scan loop calls it too.
void AdhocNetworkManager::Tick()
{
    switch (sceUtilityGameSharingGetStatus())
    {
    case PSP_UTILITY_DIALOG_NONE:
        if (SharingParams.base.result == PSP_UTILITY_DIALOG_RESULT_CANCEL) bSharing = 0;
        break;
    case PSP_UTILITY_DIALOG_VISIBLE:
        // A visible dialog needs this update to keep going; if it fails, the control service is
        // stopped, which also ends sharing.
        if (sceUtilityGameSharingUpdate(1) < 0) StopAdhocctl();
        break;
    case PSP_UTILITY_DIALOG_QUIT:
        // Undoes what StartSharingServer did before opening the dialog: the power lock is dropped
        // and the volatile memory taken back.
        sceUtilityGameSharingShutdownStart();
        sceKernelPowerUnlock(0);
        qelVolatileLock();
        break;
    default:
        break;
    }
}

// The caller owns the new socket. It keeps a reference to this manager, so the manager has to
// outlive it; the same holds for datagram sockets.
FAdhocStreamSocket* AdhocNetworkManager::CreatePtpSocket()
{
    return new AdhocPtpSocket(*this);
}

FAdhocDatagramSocket* AdhocNetworkManager::CreatePdpSocket()
{
    return new AdhocPdpSocket(*this);
}

// Reports the records of the last scan without starting a new one.
void AdhocNetworkManager::GetGroupList(TArray<FString>& Names)
{
    Names.Empty();
    for (s32 I = 0; I < ScanCount; ++I)
    {
        char Name[kAdhocGroupNameLength + 1] = {};
        // The record's name has no terminator when it fills its 8 bytes.
        std::memcpy(Name, ScanList[I].name, kAdhocGroupNameLength);
        // Groups whose name starts with a lower-case g are left out of the list. The test sees the
        // letter as it was sent, since g has no readable counterpart; a capital G passes.
        if (Name[0] == 'g') continue;
        Names.AddItem(FString(Name));
    }
}

// Runs over the full Length without stopping at a terminator, so Name must have that many bytes.
// This also lets it work on scan records, whose names may fill all 8.
void AdhocNetworkManager::MapGroupName(char* Name, char From, char To, s32 Length)
{
    for (s32 I = 0; I < Length; ++I)
        if (Name[I] == From) Name[I] = To;
}

// The readable characters and the air letters have none in common, so a character replaced in one
// pass is not replaced again in a later one.
void AdhocNetworkManager::ToAirName(char* Name)
{
    for (size_t I = 0; I < sizeof(kNameReadable); ++I)
        MapGroupName(Name, kNameReadable[I], kNameOnAir[I]);
}

void AdhocNetworkManager::FromAirName(char* Name)
{
    for (size_t I = 0; I < sizeof(kNameReadable); ++I)
        MapGroupName(Name, kNameOnAir[I], kNameReadable[I]);
}

SceNetAdhocctlScanInfo* AdhocNetworkManager::FindGroup(const char* Name)
{
    // A null result can mean a failed scan as well as an absent name; Error tells them apart. The
    // record returned lies in ScanList and is gone once the next finished scan is consumed.
    if (!ScanNetwork()) return nullptr;
    char Wanted[kAdhocGroupNameLength + 1];
    CopyGroupName(Wanted, Name);
    for (s32 I = 0; I < ScanCount; ++I)
    {
        char Seen[kAdhocGroupNameLength + 1] = {};
        std::memcpy(Seen, ScanList[I].name, kAdhocGroupNameLength);
        if (strcasecmp(Seen, Wanted) == 0) return &ScanList[I];
    }
    return nullptr;
}

s32 AdhocNetworkManager::CreateNetwork(const char* Name)
{
    GroupName = Name;
    // Scans first so as not to create a second group of the same name. If the scan itself fails,
    // nothing is found and the creation is still tried.
    if (FindGroup(Name))
    {
        // 5 stands for a name already taken; ErrorOfCode does not produce it, so callers can tell
        // it from a service error.
        Error = 5;
        EventFlags.fetch_or(ADHOCEV_Error);
        return 0;
    }
    DebugPrint(">>> NETWORK MESSAGE : Create network begin ");
    char Air[kAdhocGroupNameLength + 1];
    CopyGroupName(Air, Name);
    ToAirName(Air);
    const s32 Result = Retry([&] { return sceNetAdhocctlCreate(Air); });
    DebugPrint(">>> NETWORK MESSAGE : Create network end");
    // 1 means the service took the request. The group is usable after the connected event has been
    // consumed.
    return Result >= 0 ? 1 : 0;
}

s32 AdhocNetworkManager::JoinNetwork(const char* Name)
{
    GroupName = Name;
    SceNetAdhocctlScanInfo* Group = FindGroup(Name);
    if (!Group) return 0;
    // The scan left the name readable, but the service must get it as it was on the air. The
    // change is made in ScanList itself and lasts until the next scan.
    ToAirName(Group->name);
    if (Retry([&] { return sceNetAdhocctlJoin(Group); }) < 0) return 0;
    // Accepted is not connected: the sockets keep failing until ConsumeConnected moves the state
    // on.
    State = ADHOCST_Accepted;
    return 1;
}

// Goes by the name alone, without the scan that JoinNetwork makes, so it does not wait for one or
// need the group to have been seen.
s32 AdhocNetworkManager::ConnectNetwork(const char* Name)
{
    GroupName = Name;
    char Air[kAdhocGroupNameLength + 1];
    CopyGroupName(Air, Name);
    ToAirName(Air);
    if (Retry([&] { return sceNetAdhocctlConnect(Air); }) < 0) return 0;
    State = ADHOCST_Accepted;
    return 1;
}

s32 AdhocNetworkManager::ScanNetwork()
{
    // Without a registered handler the completion event could not arrive and the loop below would
    // run to its time-out.
    if (HandlerId < 0) return 0;
    DebugPrint(">>> NETWORK MESSAGE : Scanning network begin");
    const s32 Started = Retry([] { return sceNetAdhocctlScan(); });
    DebugPrint(">>> NETWORK MESSAGE : Scanning network end");
    if (Started < 0) return 0;
    host::ClockSource& Clock = host::Clock();
    const u64 Start = Clock.NowMicroseconds();
    for (;;)
    {
        // Consuming comes first, so the new records are stored even if an error is pending as
        // well; the scan then still answers 0.
        if (ConsumeScanComplete() || Error != 0) break;
        if (Clock.NowMicroseconds() - Start >= kScanWaitUs)
        {
            // The completion never came: a time-out, not an endless wait.
            Error = 1;
            EventFlags.fetch_or(ADHOCEV_Error);
            break;
        }
        // The wait can last seconds on the main thread, so the sharing dialog and the audio are
        // kept running from inside it.
        Tick();
        if (GAdhocAudioUpdate) GAdhocAudioUpdate();
        appSleepMicroseconds(float(kScanPauseUs));
    }
    return Error == 0 ? 1 : 0;
}

void AdhocNetworkManager::WaitForDatagrams(FAdhocDatagramSocket* const* Sockets, s32 Count, u32 TimeoutUs)
{
    WaitForDatagrams(Sockets, Count, TimeoutUs, NET_WAIT_STEP_US);
}

void AdhocNetworkManager::WaitForDatagrams(FAdhocDatagramSocket* const* Sockets, s32 Count, u32 TimeoutUs,
                                           u32 StepUs)
{
    // Room for eight handles; usable sockets beyond that are not waited on. Null entries, sockets
    // of another type and those not yet created, whose Handle is -1, take no place.
    s32 Ids[8];
    s32 Known = 0;
    for (s32 I = 0; I < Count && Known < 8; ++I)
        if (const auto* Socket = dynamic_cast<const AdhocPdpSocket*>(Sockets[I]);
            Socket && Socket->Handle > 0)
            Ids[Known++] = Socket->Handle;
    host::WaitForAdhocDatagrams(Ids, Known, TimeoutUs, StepUs);
}

const char* AdhocNetworkManager::GetErrorText(s32 Code)
{
    if (Code == 0) return "WTF! No error!";
    for (const FErrorText& Entry : kErrorTexts)
        if (Entry.Code == u32(Code)) return Entry.Text;
    return "UNKNOWN";
}

s32 AdhocNetworkManager::StartSharingServer()
{
    // Restarts the control service under the sharing product, which also resets bSharing; it is
    // set again below once the dialog has started.
    StartAdhocctl(1);
    GroupName = kSharingGroup;
    Retry([] { return sceNetAdhocctlConnect(kSharingGroup); });

    std::memset(&SharingParams, 0, sizeof(SharingParams));
    // The dialog checks this size, so it has to be set after the memset above.
    SharingParams.base.size = sizeof(SharingParams);
    sceUtilityGetSystemParamInt(PSP_SYSTEMPARAM_ID_INT_LANGUAGE, &SharingParams.base.language);
    SharingParams.base.buttonSwap = 1;
    // Thread priorities, where a lower number is more urgent: sound 16 comes before graphics 17,
    // font 18 and access 19.
    SharingParams.base.graphicsThread = 17;
    SharingParams.base.accessThread = 19;
    SharingParams.base.fontThread = 18;
    SharingParams.base.soundThread = 16;
    // Copies the six letters without the terminator; the memset has already left a zero behind
    // them.
    std::memcpy(SharingParams.name, kSharingName, sizeof(kSharingName) - 1);
    SharingParams.mode = 1;
    SharingParams.dataType = 1;
    std::strncpy(SharingParams.filePath,
                 GDataSource == DATASOURCE_Umd ? "disc0:./upload.dat" : "host0:./upload.dat",
                 sizeof(SharingParams.filePath) - 1);

    sceNetAdhocMatchingInit(128 * 1024);
    // The dialog needs the volatile memory, and the console must not suspend during the transfer.
    // Both are reverted here if the dialog fails to start, otherwise by Tick when it quits.
    qelVolatileUnlock(false);
    sceKernelPowerLock(0);
    if (sceUtilityGameSharingInitStart(&SharingParams) < 0)
    {
        sceKernelPowerUnlock(0);
        qelVolatileLock();
    }
    else
        bSharing = 1;
    DebugPrint(">>> NETWORK MESSAGE : StartSharingServer started watchdog");
    // Returned even if the dialog did not start; GetSharingStatus shows whether sharing is
    // running.
    return 1;
}

// Gives the dialog's own result while sharing, -2 once sharing has ended, and -1 if no call has
// yet found it running. The -2 therefore depends on this having been asked at least once during
// the sharing.
s32 AdhocNetworkManager::GetSharingStatus()
{
    if (bSharing)
    {
        GSharingEverActive = 1;
        return SharingParams.base.result;
    }
    return GSharingEverActive ? -2 : -1;
}

s32 AdhocNetworkManager::ConsumeScanComplete()
{
    if (!(EventFlags.load() & ADHOCEV_ScanComplete)) return 0;
    // Cleared before the records are read, so a scan that completes meanwhile raises the bit again
    // and is not lost.
    EventFlags.fetch_and(~u32(ADHOCEV_ScanComplete));
    s32 Size = 0;
    // The first call, with no buffer, asks for the size; the second fetches the records.
    s32 ret = sceNetAdhocctlGetScanInfo(&Size, nullptr);
    check((ret >= 0));
    delete[] ScanList;
    ScanList = nullptr;
    ScanCount = 0;
    // A scan that found nothing is still a finished scan: the answer is 1 with an empty list.
    if (Size <= 0) return 1;
    const s32 Count = Size / s32(sizeof(SceNetAdhocctlScanInfo));
    if (Count == 0) return 1;
    ScanList = new SceNetAdhocctlScanInfo[size_t(Count)];
    // Rounded down to whole records, to match what was allocated. If 3 records were announced and
    // the second call writes 2, ScanCount becomes 2.
    Size = Count * s32(sizeof(SceNetAdhocctlScanInfo));
    ret = sceNetAdhocctlGetScanInfo(&Size, ScanList);
    check((ret >= 0));
    // Only the records the service wrote count.
    ScanCount = std::min(Count, std::max(Size, 0) / s32(sizeof(SceNetAdhocctlScanInfo)));
    for (s32 I = 0; I < ScanCount; ++I)
        FromAirName(ScanList[I].name);
    return 1;
}

s32 AdhocNetworkManager::ConsumeConnected()
{
    if (!(EventFlags.load() & ADHOCEV_Connected)) return 0;
    EventFlags.fetch_and(~u32(ADHOCEV_Connected));
    // The addresses are filled in before the state says connected, so whoever sees that state can
    // use them.
    sceNetGetLocalEtherAddr(LocalAddress.Bytes);
    std::memset(BroadcastAddress.Bytes, 0xFF, sizeof(BroadcastAddress.Bytes));
    State = ADHOCST_Connected;
    return 1;
}

s32 AdhocNetworkManager::ConsumeDisconnected()
{
    if (!(EventFlags.load() & ADHOCEV_Disconnected)) return 0;
    EventFlags.fetch_and(~u32(ADHOCEV_Disconnected));
    State = ADHOCST_Disconnected;
    return 1;
}

// Takes the bit but leaves Error alone, so the reason can still be read through GetErrorWord.
s32 AdhocNetworkManager::ConsumeError()
{
    if (!(EventFlags.load() & ADHOCEV_Error)) return 0;
    EventFlags.fetch_and(~u32(ADHOCEV_Error));
    return 1;
}

s32 AdhocNetworkManager::ConsumeGameModeEvent()
{
    if (!(EventFlags.load() & ADHOCEV_GameMode)) return 0;
    EventFlags.fetch_and(~u32(ADHOCEV_GameMode));
    return 1;
}

s32 AdhocNetworkManager::IsWlanSwitchOn()
{
    // Anything but 1, including a negative error code, counts as off.
    return sceWlanGetSwitchState() == 1 ? 1 : 0;
}

void AdhocNetworkManager::QuitNetwork()
{
    if (HandlerId == -1) return;
    s32 ControlState = PSP_ADHOCCTL_STATE_DISCONNECTED;
    // Asks the service rather than trusting State, which lags behind until the events are
    // consumed.
    if (sceNetAdhocctlGetState(&ControlState) >= 0 && ControlState == PSP_ADHOCCTL_STATE_CONNECTED)
        Retry([] { return sceNetAdhocctlDisconnect(); });
    DebugPrint(">>> NETWORK MESSAGE : Quitnetwork started watchdog");
    State = ADHOCST_Disconnected;
    // Comes after the disconnect because a failing Retry sets Error to 4. The handler stays
    // registered, so another group can be created or joined without a new Init.
    Error = 0;
}

// ---------------------------------------------------------------------------
// Datagram sockets.

s32 AdhocPdpSocket::CheckResult(const char*, s32 Result)
{
    // Tested before the state, so "nothing yet" gives 0 even when the group is not connected.
    // While it is connected, other failures pass through as their negative code.
    if (Result == ADHOC_WouldBlock) return 0;
    return Manager.State.load() == ADHOCST_Connected ? Result : -1;
}

s32 AdhocPdpSocket::Create(s32 Port)
{
    // Binds to the address that ConsumeConnected stored, with an 8192-byte receive buffer.
    LastResult = sceNetAdhocPdpCreate(Manager.LocalAddress.Bytes, u16(Port), 8192, 0);
    if (LastResult > 0) Handle = LastResult;
    return CheckResult("sceNetAdhocPdpCreate", LastResult);
}

s32 AdhocPdpSocket::Recv(void* Buffer, s32& Length, FNetAddress* Sender)
{
    u8 From[6] = {};
    u16 Port = 0;
    // Kept because the call overwrites Length. With room for 1444 bytes and a datagram of 1500
    // waiting, Length comes back as 1500, and the datagram is read into Scratch and dropped.
    const s32 Room = Length;
    LastResult = sceNetAdhocPdpRecv(Handle, From, &Port, Buffer, &Length, 0, 1);
    if (LastResult == s32(kSceNetErrorAdhocBufferTooSmall) && Length > Room)
    {
        // Left waiting, it would be the head of the queue for good.
        std::vector<u8> Scratch(static_cast<size_t>(Length));
        s32 Whole = Length;
        sceNetAdhocPdpRecv(Handle, From, &Port, Scratch.data(), &Whole, 0, 1);
        // -1 tells the caller that a datagram was discarded, while 0 means none was there.
        Length = -1;
        return CheckResult("sceNetAdhocPdpRecv", 0);
    }
    // Nothing received on any failure: callers read Length, not the result.
    if (LastResult < 0)
        Length = 0;
    else if (Sender)
        std::memcpy(Sender->Bytes, From, sizeof(From));
    return CheckResult("sceNetAdhocPdpRecv", LastResult);
}

s32 AdhocPdpSocket::Send(const FNetAddress& Destination, s32 Port, const void* Data, s32 Length)
{
    // The host's send has handed the datagram to the system when it returns:
    // nothing is left to yield for.
    LastResult = sceNetAdhocPdpSend(Handle, Destination.Bytes, u16(Port), Data, Length, 0, 1);
    return CheckResult("sceNetAdhocPdpSend", LastResult);
}

void AdhocPdpSocket::Close()
{
    // Lets the destructor call Close again after an explicit one without deleting the handle
    // twice.
    if (Handle == -1) return;
    sceNetAdhocPdpDelete(Handle, 0);
    Handle = -1;
}

// ---------------------------------------------------------------------------
// Stream sockets.

s32 AdhocPtpSocket::CheckResult(const char*, s32 Result)
{
    if (Result == ADHOC_WouldBlock) return 0;
    return Manager.State.load() == ADHOCST_Connected ? Result : -1;
}

s32 AdhocPtpSocket::Flush()
{
    // Blocks for up to one second while queued data goes out.
    LastResult = sceNetAdhocPtpFlush(Handle, 1000000, 0);
    return CheckResult("sceNetAdhocPtpFlush", LastResult);
}

s32 AdhocPtpSocket::Send(const void* Data, s32& Length)
{
    LastResult = sceNetAdhocPtpSend(Handle, Data, &Length, 0, 0);
    // Nothing was taken unless the send succeeded.
    if (LastResult < 0) Length = 0;
    return CheckResult("sceNetAdhocPtpSend", LastResult);
}

s32 AdhocPtpSocket::Recv(void* Buffer, s32& Length)
{
    LastResult = sceNetAdhocPtpRecv(Handle, Buffer, &Length, 100, 0);
    // The read waits at most 100 microseconds. Running out of time counts as "nothing yet", but
    // unlike a would-block answer it still gives -1 when the group is not connected.
    if (LastResult == ADHOC_Timeout)
    {
        LastResult = 0;
        Length = 0;
    }
    // Nothing received on any failure: callers read Length, not the result.
    else if (LastResult < 0)
        Length = 0;
    return CheckResult("sceNetAdhocPtpRecv", LastResult);
}

s32 AdhocPtpSocket::Open(const FNetAddress& Peer, s32 PeerPort, s32 LocalPort, s32, s32 RetransmitInterval,
                         s32 RetransmitCount)
{
    PeerAddress = Peer;
    u8 Own[6];
    OwnAddress(Own);
    LastResult = sceNetAdhocPtpOpen(Own, u16(LocalPort), Peer.Bytes, u16(PeerPort), 20000,
                                    u32(RetransmitInterval), RetransmitCount, 0);
    // The positive id moves into Handle and the result becomes 0, so id 5 gives Handle 5 and an
    // answer of 0. The connection itself is made by Connect.
    if (LastResult > 0)
    {
        Handle = LastResult;
        LastResult = 0;
    }
    return CheckResult("sceNetAdhocPtpOpen", LastResult);
}

// Does not block, so the caller repeats it while it answers 1 for pending. 0 means connected; a
// refusal or a time-out gives -1.
s32 AdhocPtpSocket::Connect()
{
    LastResult = sceNetAdhocPtpConnect(Handle, 0, 1);
    if (LastResult == 0) return 0;
    if (LastResult == ADHOC_WouldBlock) return 1;
    if (LastResult == ADHOC_Refused || LastResult == ADHOC_Timeout) return -1;
    return CheckResult("sceNetAdhocPtpConnect", LastResult);
}

s32 AdhocPtpSocket::Listen(s32 LocalPort, s32 Backlog)
{
    u8 Own[6];
    OwnAddress(Own);
    // A 20000-byte buffer, as in Open, with retransmission every half second up to 20 times.
    LastResult = sceNetAdhocPtpListen(Own, u16(LocalPort), 20000, 500000, 20, Backlog, 0);
    if (LastResult > 0)
    {
        Handle = LastResult;
        LastResult = 0;
    }
    return CheckResult("sceNetAdhocPtpListen", LastResult);
}

// Does not wait: null means that no peer is there yet or that the call failed, and LastResult
// tells which. A new connection gets its own socket, owned by the caller, while this one goes on
// listening.
FAdhocStreamSocket* AdhocPtpSocket::Accept()
{
    u8 Peer[6] = {};
    u16 Port = 0;
    LastResult = sceNetAdhocPtpAccept(Handle, Peer, &Port, 0, 1);
    if (LastResult > 0)
    {
        AdhocPtpSocket* Connection = new AdhocPtpSocket(Manager);
        Connection->Handle = LastResult;
        std::memcpy(Connection->PeerAddress.Bytes, Peer, sizeof(Peer));
        return Connection;
    }
    CheckResult("sceNetAdhocPtpAccept", LastResult);
    return nullptr;
}

void AdhocPtpSocket::Close()
{
    if (Handle == -1) return;
    // Gives queued data a last push without waiting, so closing does not stall on a peer that has
    // gone.
    sceNetAdhocPtpFlush(Handle, 0, 1);
    sceNetAdhocPtpClose(Handle, 0);
    Handle = -1;
}
