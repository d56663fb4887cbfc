#include "platform/psp/launcher/launcher_engine.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/io/link_list.h"
#include "core/object/object.h"
#include "core/text/config_cache.h"
#include "engine/runtime/adhoc_network.h"
#include "engine/runtime/devices.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/start_errors.h"
#include "engine/runtime/state_hash.h"
#include "engine/runtime/viewport.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/launcher_startup.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/movie/movie_files.h"
#include "platform/psp/movie/movie_player.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/save/save_game_device.h"
#include "platform/psp/launcher/state_hash_log.h"
#include "platform/psp/launcher/streaming_loader.h"
#include "platform/psp/movie/subtitle_manager.h"

#include <cstdio>
#include <cstring>

FLauncherPackageHooks GLauncherPackageHooks;
u32 GInitEngineMicroseconds = 0;
u8 GFirstStart = 1;
FMemoryImageRegion GMemoryImageRegions[kMemoryImageRegionCount] = {
    {appWordToPointer<u8>(0x04000000), kFrameBufferBytes}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}};

namespace
{
// The main loop's engine: outside the heap, which a soft restart rebuilds
// (and with it the engine it names).
FGameEngineLoop GEngineLoop(nullptr);

// The map of the previous start-up pass: a pass that starts the same map
// again keeps its volatile data.
char GLastStartMap[kCurrentMapNameSize] = {};

void CloseStartupLinkLists()
{
    delete GLinkListReader;
    delete GLinkListRecorder;
    GLinkListReader = nullptr;
    GLinkListRecorder = nullptr;
    GLinkListArchive = nullptr;
}

UGameEngine* CreateEngine(const char* StartMapName)
{
    if (!GUseLinkList) PSPRenderOfflineDisplayList::CreateForRecording();
    UGameEngine::StaticClass();
    UClass* EngineClass = LoadRequiredIniClass(UGameEngine::StaticClass(), "ini:Engine.Engine.GameEngine");
    auto* Engine = static_cast<UGameEngine*>(UObject::CreateObject(
        EngineClass, reinterpret_cast<UObject*>(GTransientPackage), FName(), 0, nullptr, GErrorDevice, 0));
    GGameEngine = Engine;
    if (GLauncherPackageHooks.RegisterFrameworkEventNames)
        GLauncherPackageHooks.RegisterFrameworkEventNames();
    if (GLauncherPackageHooks.RegisterGameEventNames) GLauncherPackageHooks.RegisterGameEventNames();
    Engine->UEngine::Init();

    char Archive[kCurrentMapNameSize + 8];
    std::snprintf(Archive, sizeof(Archive), "%s.dsl", StartMapName);
    PSPRenderOfflineDisplayList::SetFileName(Archive);
    StreamingLoader::GetInstance()->SetArchiveName(Archive);
    Engine->Init();
    qelVolatileResetTop();
    if (!GUseLinkList)
        if (PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::GetSingleton())
        {
            Lists->ReportUsage();
            Lists->Finalize();
        }
    if (GUseLinkList || GMakeLinkList) CloseStartupLinkLists();
    return Engine;
}

void ReadMemoryImage(FMemoryImageDescriptor& Descriptor)
{
    GImageLoading = 1;
    qelVolatileRelease();
    // The loader allocates nothing: its buffer lives on this stack.
    static u8 ReadBuffer[kMemoryImageReadBufferBytes];
    const s32 Result = LoadMemoryImage(&Descriptor, ReadBuffer);
    qelVolatileTakeKernelMemory();
    GImageLoading = 0;
    // Going on over a half-restored program state would run on garbage.
    if (Result != 0) DebugPrint("Memory image %s cannot be read\n", Descriptor.FileName);
    check(Result == 0);
    if (GUsingEdram) LoadCommunicationStructure(false, true);
}

void StartMoviePlayer()
{
    // The movie player owns the allocator and deletes it when it ends.
    FMovieAllocator* Allocator = (GUseMemoryImage || GUseLinkList)
                                     ? static_cast<FMovieAllocator*>(new FMovieVolatileAllocator)
                                     : new FMovieHeapAllocator;
    const bool FromUmd = GDataSource == DATASOURCE_Umd;
    auto* Subtitles = new SubtitleManagerPreRendered(Allocator);
    Subtitles->SetDevice(FromUmd);
    MoviePlayer* Player = MoviePlayer::CreateInstance();
    Player->SetAllocator(Allocator);
    const bool res = Player->Init(FromUmd);
    check(res);
    Player->SetSubtitleManager(Subtitles);
}

void RecoverVolatileData(const char* StartMapName)
{
    sceCtrlSetSamplingMode(1);
    if (std::strcmp(GLastStartMap, StartMapName) == 0) return;
    qelVolatileUnlock(true);
    StreamingLoader* Loader = StreamingLoader::GetInstance();
    Loader->DelayRecovering();
    qelVolatileLock();
    appTrace(1, "recovering");
    while (Loader->Step() != SLS_Idle)
        sceKernelDelayThread(1);
    appTrace(2, "recovering");
}
} // namespace

void ForgetLauncherHeapObjects()
{
    // The movie player's own end also closes the MPEG library for the next start.
    if (GRelaunchHooks.DestroyMoviePlayer) GRelaunchHooks.DestroyMoviePlayer();
    MoviePlayer::DestroyInstance();
    PSPRenderOfflineDisplayList::DestroySingleton();
    GLauncherEngine = nullptr;
    GEngineLoop.Engine = nullptr;
    GGameEngine = nullptr;
    GNetSession = nullptr;
    GNetFileLink = nullptr;
    GNetwork = nullptr;
}

s32 NextReplayMode(s32 Flag, s32 Transition)
{
    return (Transition == MAPTRANS_ChapterReplay ||
            (Flag && (Transition == MAPTRANS_QuickLoad || Transition == MAPTRANS_RestartMap)))
               ? 1
               : 0;
}

void BuildMemoryImageDescriptor(FMemoryImageDescriptor& Descriptor, const char* MapName, bool FromDisc,
                                bool Load)
{
    Descriptor = {};
    MemoryImagePath(Descriptor.FileName, sizeof(Descriptor.FileName), MapName, FromDisc);
    Descriptor.RegionCount = kMemoryImageRegionCount;
    for (u32 Region = 0; Region < kMemoryImageRegionCount; ++Region)
    {
        Descriptor.Regions[Region].Size = GMemoryImageRegions[Region].Size;
        Descriptor.Regions[Region].Address =
            GMemoryImageRegions[Region].Address ? appPointerToWord(GMemoryImageRegions[Region].Address) : 0;
    }
    Descriptor.LoadFlag = Load ? 1 : 0;
}

UGameEngine* InitEngine(FFileManager* Files, const char* StartMapName, s8 NetworkStartMode)
{
    (void)Files;
    appTrace(1, "InitEngine()");
    GInitEngineMicroseconds = sceKernelGetSystemTimeLow();
    UGameEngine* Engine = GGameEngine;
    if (!GUseMemoryImage) Engine = CreateEngine(StartMapName);

    if (GMakeMemoryImage || GUseMemoryImage)
    {
        FMemoryImageDescriptor Descriptor;
        BuildMemoryImageDescriptor(Descriptor, StartMapName, GDataSource == DATASOURCE_Umd,
                                   !GMakeMemoryImage);
        if (GMakeMemoryImage)
            // The console's host module that writes images does not exist on
            // this host: images are made by tools/memory_image_writer.
            DebugPrint("Memory images are written by the image writer tool, not at start-up\n");
        else
        {
            ReadMemoryImage(Descriptor);
            Engine = GGameEngine;
            // The host's images hold video memory, not the engine: it is
            // created as without an image.
            if (!Engine) Engine = CreateEngine(StartMapName);
        }
    }

    ProcessKernelCallbacks();
    scePowerLock(0);
    if (GConfigCache)
    {
        GConfigCache->Flush(1, nullptr);
        ReadClientProductValues();
    }
    if (GUseMemoryImage) ApplyLanguageFromCommunicationStructure();
    if (NetworkStartMode == 3)
    {
        FNetSession* Session = FNetSession::Get() ? FNetSession::Get() : FNetSession::Create();
        check(Session);
        ReadNetworkGameImage(*Session);
        Session->bPresetPeers = 0;
    }
    CommunicationStructure& Record = *CommunicationStructurePtr;
    if (s32(Record.Restarted) > 0 && Engine && Engine->SaveGameDevice &&
        Engine->SaveGameDevice->IsA(UPSPSaveGameDevice::StaticClass()) && UserConfigPtr)
    {
        DebugPrint("\n********** Copying from Communication structure back into profile ***********\n");
        CopyProfile(Record.Profile, *UserConfigPtr);
        DebugPrint("\n****************** End Copying of Profile *********\n");
    }
    if (Engine) Engine->PostInit();
    Record.Restarted = 0;
    // Only the front end's first page, which PostInit opened, takes the page
    // a handover asked for.
    Record.NextMenuPage = NEXTMENU_None;

    const s32 Transition = GMapTransitionParameter;
    GReplayMode = NextReplayMode(GReplayMode, Transition);
    if (Engine && GLauncherPackageHooks.RestoreLevelActor) GLauncherPackageHooks.RestoreLevelActor(Engine);
    GMapTransitionParameter = MAPTRANS_None;

    StartMoviePlayer();
    if (GUseMemoryImage)
    {
        DrawProgressBar(1.0f);
        CopyBackBufferToFront();
    }
    if (GMakeLinkList)
    {
        if (PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::GetSingleton())
            Lists->WriteArchive(GVolatileSize);
    }
    else if (GUseLinkList)
    {
        appTrace(1, "PSPRenderOfflineDisplayList::GenerateSingletonFromArchive()");
        PSPRenderOfflineDisplayList::GenerateSingletonFromArchive();
        appTrace(2, "PSPRenderOfflineDisplayList::GenerateSingletonFromArchive()");
    }
    if (GUseMemoryImage) RecoverVolatileData(StartMapName);
    appStrncpy(GLastStartMap, StartMapName, kCurrentMapNameSize);

    scePowerUnlock(0);
    ProcessKernelCallbacks();
    if (Engine && Engine->SaveGameDevice)
    {
        appTrace(1, "init savegame device");
        Engine->SaveGameDevice->Init(Engine);
        appTrace(2, "init savegame device");
    }
    if (Engine)
    {
        GEngineLoop.Engine = Engine;
        GLauncherEngine = &GEngineLoop;
    }
    GInitEngineMicroseconds = sceKernelGetSystemTimeLow() - GInitEngineMicroseconds;
    appTrace(2, "InitEngine()");
    return Engine;
}

// The main loop's calls.

void FGameEngineLoop::Tick(float DeltaSeconds)
{
    Engine->Tick(DeltaSeconds);
}

void FGameEngineLoop::IncrementFrameCount()
{
    UEngine::IncrementFrameCount();
}

bool FGameEngineLoop::HasNetworkDevice()
{
    return Engine->NetworkDevice != nullptr;
}

bool FGameEngineLoop::TickSessionStart()
{
    s32 Status = 0;
    return Engine->NetworkDevice->TickSessionStart(Status) != 0;
}

void FGameEngineLoop::TickNetwork()
{
    Engine->NetworkDevice->TickNetwork();
}

void FGameEngineLoop::WaitForSessionEvents(u32 Microseconds)
{
    // The control channel only: the loop's poll reads it (the data channel
    // waits for the game's frames, and would keep every wait short).
    FLockstepSync* Sync = Engine->NetworkDevice ? Engine->NetworkDevice->Sync : nullptr;
    FAdhocDatagramSocket* const Channels[] = {Sync ? Sync->ControlChannel : nullptr};
    const s32 Count = Sync ? 1 : 0;
    // A test's clock moves by the whole pass when nothing is ready, as it did
    // by the callback pump's sleep.
    if (auto* Manager = dynamic_cast<AdhocNetworkManager*>(GNetwork))
        Manager->WaitForDatagrams(Channels, Count, Microseconds, Microseconds);
    else if (GNetwork)
        GNetwork->WaitForDatagrams(Channels, Count, Microseconds);
    else
        FLauncherEngine::WaitForSessionEvents(Microseconds);
}

void FGameEngineLoop::WaitFrameBarrier()
{
    Engine->NetworkDevice->WaitFrameBarrier();
}

bool FGameEngineLoop::InMatch()
{
    // A console already telling its peer it leaves (a map change, the
    // relaunch after it) is no longer in the match.
    UNetworkDevice* Device = Engine->NetworkDevice;
    return Device && Device->IsInGame() && !(Device->Sync && Device->Sync->bAnnouncingLeave);
}

void FGameEngineLoop::AnnounceLeaving()
{
    if (FLockstepSync* Sync = Engine->NetworkDevice ? Engine->NetworkDevice->Sync : nullptr)
        Sync->AnnounceLeaving();
}

bool FGameEngineLoop::IsLocalMaster()
{
    return Engine->NetworkDevice->IsNetworkMaster() != 0;
}

void FGameEngineLoop::NoteFrameState()
{
    UNetworkDevice* Device = Engine->NetworkDevice;
    // The barrier has moved the sync frame on: the frame just played is the one before.
    if (Device && Device->IsInGame())
        NoteLockstepFrameState(Device->GetSyncFrame() - 1, LevelStateHash(Engine->Level));
}

void FGameEngineLoop::PrepareSession(const char* VersionText)
{
    FNetSession* Session = FNetSession::Get();
    if (!Session) return;
    appRandInit(u32(Session->SessionValue));
    Session->IdentityText = VersionText;
}

bool FGameEngineLoop::HasSaveGameDevice()
{
    return Engine->SaveGameDevice != nullptr;
}

void FGameEngineLoop::TickSaveGameDevice(float DeltaSeconds)
{
    Engine->SaveGameDevice->TickSubsystem(DeltaSeconds);
}

void FGameEngineLoop::LockViewport(s32 Index)
{
    UViewport* Viewport = GViewports[Index];
    // The list's prologue has bound the draw buffer as the texture: without
    // a scene drawn first, the UI's first texture would not be bound again.
    if (Viewport && Viewport->Lock(0, nullptr)) Viewport->RenderInterface->InvalidateState();
}

void FGameEngineLoop::UnlockViewport(s32 Index)
{
    if (UViewport* Viewport = GViewports[Index]) Viewport->Unlock();
}
