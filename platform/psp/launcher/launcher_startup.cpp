/*
 * Runs the launcher's separate start-up steps, which pass results to each other mostly through
 * globals: the product values, GNetFileSystem with GDataSource, and the session singleton.
 * PrepareNetworkFileSystem settles whether the file-server mode applies, and JoinFileServer then
 * blocks until the group is joined and the link answers, so GNetwork must exist before it is
 * called. SetUpNetworkSession rebuilds the session from GNetworkStartMode. In mode 3 it goes on
 * through ReadNetworkGameImage into SerializeNetworkGameState, which validates the image before
 * any of it reaches the session.
 */
#include "platform/psp/launcher/launcher_startup.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/containers/array.h"
#include "core/io/archive.h"
#include "core/io/block_file.h"
#include "core/text/config_cache.h"
#include "engine/actor/resource_records.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/net_session.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/net/adhoc_network.h"

#include <cstring>

char GTitleName[kTitleNameSize] = {};
s32 GParentalLevel = 0;
char GNetHostAddress[kNetHostAddressSize] = {};
void (*GRegisterEngineClasses)() = nullptr;

namespace
{
constexpr s32 kLogPieceBytes = 2048;
constexpr const char* kClientSection = "PSPDrv.PSPClient";
constexpr s32 kNetworkPeerParameter = 8;

void PrintBannerRow()
{
    char Row[77];
    std::memset(Row, '#', 76);
    Row[76] = 0;
    DebugPrint("%s\n", Row);
}

void PrintEmptyLines(s32 Count)
{
    for (s32 Line = 0; Line < Count; ++Line)
        DebugPrint("\n");
}

void SetPeer(FNetPeer& Peer, s32 Master, s32 Local, const char* Name)
{
    Peer.SetMaster(Master);
    Peer.SetLocal(Local);
    Peer.SetName(Name);
    Peer.SetPlayerParam(kNetworkPeerParameter);
}
} // namespace

// The search starts at index 1 because argument 0 is by convention the program's own name. Null
// entries are skipped, and the whole text must match: "-log" does not match "-logs".
bool HasExactArgument(int ArgumentCount, char** Arguments, const char* Option)
{
    for (int Index = 1; Index < ArgumentCount; ++Index)
        if (Arguments[Index] && std::strcmp(Arguments[Index], Option) == 0) return true;
    return false;
}

void DumpLogFile()
{
    const SceUID File = sceIoOpen("ms0:/log.txt", PSP_O_RDONLY, 0);
    if (File < 0)
    {
        DebugPrint("LOG: cannot open memory stick for reading or log file missing [%X]\n", u32(File));
        return;
    }
    PrintEmptyLines(4);
    PrintBannerRow();
    DebugPrint("###### Logs read from memory stick\n");
    PrintBannerRow();
    // The extra byte holds the terminator when a read fills the whole piece.
    char Piece[kLogPieceBytes + 1];
    for (;;)
    {
        // A 5000-byte log arrives as 2048, 2048 and 904 bytes, and the short read ends the loop. A
        // log of exactly 4096 bytes takes a third read that returns 0 and prints an empty string.
        // A negative result is handled the same way, since the terminator then goes to index 0.
        const s32 Read = sceIoRead(File, Piece, kLogPieceBytes);
        Piece[Read > 0 ? Read : 0] = 0;
        DebugPrint("%s", Piece);
        if (Read < kLogPieceBytes) break;
    }
    PrintEmptyLines(1);
    PrintBannerRow();
    PrintBannerRow();
    PrintEmptyLines(4);
    sceIoClose(File);
}

void ReadClientProductValues()
{
    GConfigCache->GetString(kClientSection, "ProductID", GProductID, s32(kProductIdSize), nullptr);
    GConfigCache->GetString(kClientSection, "TitleName", GTitleName, s32(kTitleNameSize), nullptr);
    GConfigCache->GetInt(kClientSection, "ParentalLevel", GParentalLevel, nullptr);
}

// False covers two cases: the mode was not asked for, or it was refused. A refusal also clears
// GNetFileSystem and points GDataSource at the host, so later code that tests these globals sees
// the mode as off.
bool PrepareNetworkFileSystem()
{
    if (!GNetFileSystem) return false;
    // The files, byte code included, would come unchecked from another
    // console: only a development build reads them.
    if (!GNetFileLinkEnabled)
    {
        appTrace(4, "network file system refused: not a development build");
        GNetFileSystem = 0;
        GDataSource = DATASOURCE_Host;
        return false;
    }
    // These are the same three globals that ReadClientProductValues fills, set here without
    // consulting the configuration.
    appStrncpy(GProductID, "ULUS12345", kProductIdSize);
    appStrncpy(GTitleName, "Halvorn", kTitleNameSize);
    GParentalLevel = 9;
    return true;
}

bool JoinFileServer(FNetFileLink* Link)
{
    // Bounded, unlike the console's endless retries: a missing peer ends the
    // start-up with a message instead of hanging it.
    s32 Tries = 0;
    while (!GNetwork->ConsumeConnected())
    {
        // The counter is compared before it is raised, so twelve joins are made, each followed by
        // a five-second wait. The thirteenth unsuccessful check gives up, after about a minute.
        // The last join therefore still gets its full wait before it is judged.
        if (Tries++ == kFileServerJoinTries) return false;
        GNetwork->JoinNetwork(GNetworkGroupName);
        sceKernelDelayThread(5000000);
    }
    s32 Code = 0;
    // The counter restarts for the second stage. The limit is tested after a failed attempt, so
    // there are up to 100001 attempts with 100000 pauses between them, about ten seconds of pauses
    // plus the time spent inside the calls.
    for (Tries = 0; !Link->ConnectToHost(GNetHostAddress, Code); ++Tries)
    {
        if (Tries == kFileServerConnectTries) return false;
        sceKernelDelayThread(100);
    }
    DebugPrint("--- Connected to fileserver\n");
    return true;
}

void SerializeNetworkGameState(FArchive& Ar, FNetSession& Session)
{
    if (!Ar.IsLoading())
    {
        Ar << Session;
        return;
    }
    // The image comes from the other program: it is read into a scratch
    // record, and only an accepted one reaches the live session. A record
    // that was cut short or counts more peers than the session holds is
    // dropped, and none of its names, addresses or settings stay behind.
    FNetSession Read = Session;
    Ar << Read;
    // The error flag is tested only after the whole record has been read. The count must lie
    // between 0 and 2 because Peers is walked as two entries below.
    if (Ar.Error || Read.PeerCount < 0 || Read.PeerCount > 2)
    {
        appTrace(4, "network game image refused");
        Session.Reset();
        return;
    }
    // The fields are copied one by one, so those not listed, such as IdentityText and
    // bPresetPeers, keep their live values. A field added to the image needs its own line here, or
    // loading will silently drop it.
    Session.PeerCount = Read.PeerCount;
    Session.SetGameName(*Read.GameName);
    Session.SessionValue = Read.SessionValue;
    Session.mapNumber = Read.mapNumber;
    Session.victCond = Read.victCond;
    Session.creditLimit = Read.creditLimit;
    Session.killLimit = Read.killLimit;
    Session.timeLimit = Read.timeLimit;
    Session.spawnedGoods = Read.spawnedGoods;
    Session.protection = Read.protection;
    Session.respawnTime = Read.respawnTime;
    Session.maxEnergy = Read.maxEnergy;
    Session.maxShield = Read.maxShield;
    // Both slots are copied whatever PeerCount says, so a slot beyond the count also takes the
    // record's contents and keeps nothing from before.
    for (s32 Index = 0; Index < 2; ++Index)
    {
        FNetPeer& Peer = Session.Peers[Index];
        const FNetPeer& From = Read.Peers[Index];
        Peer.Address = From.Address;
        Peer.SetName(*From.PlayerName);
        Peer.bMaster = From.bMaster;
        Peer.bLocal = From.bLocal;
        Peer.PlayerParam = From.PlayerParam;
    }
}

void ReadNetworkGameImage(FNetSession& Session)
{
    TArray<u8> Image;
    // The array must have its full size before the copy, because memcpy writes through GetData and
    // cannot grow it.
    Image.AddZeroed(kNetworkGameImageSize);
    std::memcpy(Image.GetData(), CommunicationStructurePtr->NetworkGameImage, kNetworkGameImageSize);
    FArrayReader Reader(Image);
    SerializeNetworkGameState(Reader, Session);
}

void SetUpNetworkSession()
{
    FNetSession* Session = FNetSession::Get() ? FNetSession::Get() : FNetSession::Create();
    check(Session);
    // An existing session is reused, so it is emptied before the AddPeer calls below; otherwise a
    // second start-up pass would add its peers to those of the first.
    Session->Reset();
    // The main loop sets the real version text.
    Session->IdentityText = "fake";
    Session->bPresetPeers = 0;
    for (const char* Key : {"victCond", "creditLimit", "mapNumber", "timeLimit", "killLimit", "spawnedGoods",
                            "protection", "respawnTime", "maxEnergy", "maxShield"})
        Session->SetGameSetting(Key, 0);
    Session->SessionValue = 0;
    Session->SetGameName(GNetworkGroupName);
    // Modes 1 and 2 both put the local peer in the first slot and differ in which side is master.
    // In mode 2 the local "Slave" comes first and the remote "Master" second. Mode 3 takes its
    // peers from the stored image, and other values leave the session without peers.
    switch (GNetworkStartMode)
    {
    case 1:
        SetPeer(*Session->AddPeer(), 1, 1, "Master");
        SetPeer(*Session->AddPeer(), 0, 0, "Slave");
        Session->bPresetPeers = 1;
        break;
    case 2:
        SetPeer(*Session->AddPeer(), 0, 1, "Slave");
        SetPeer(*Session->AddPeer(), 1, 0, "Master");
        Session->bPresetPeers = 1;
        break;
    case 3:
        ReadNetworkGameImage(*Session);
        Session->bPresetPeers = 0;
        break;
    default:
        break;
    }
}

// The third character decides: "abM1" starts the network, "Mab" does not. The length test has to
// come first, since index 2 of a one-letter name lies past its terminator. The front-end map is
// recognised by its full name.
bool MapStartsNetwork(const char* MapName)
{
    return (std::strlen(MapName) > 2 && MapName[2] == 'M') || std::strcmp(MapName, kFrontEndMapName) == 0;
}

void SetNetworkStartRole(UGameEngine* Engine, s8 StartMode)
{
    UNetworkDevice* Device = Engine ? Engine->NetworkDevice : nullptr;
    if (!Device) return;
    // Start modes 1 create, 2 join, 3 relaunched become the device's roles
    // 2 host, 3 join, 1 relaunched.
    static constexpr s32 kRoles[4] = {0, 2, 3, 1};
    // The range test protects the table index: -1 or 4 leaves the device as it was. Mode 3 reads
    // kRoles[3] and sets role 1. Mode 0 also writes its role, 0, but does not cancel a session
    // start.
    if (StartMode < 0 || StartMode > 3) return;
    Device->NetMode = kRoles[StartMode];
    if (StartMode != 0) Device->CancelSessionStart();
}
