// The game engine's frame: the tick (devices, levels, UI, the travel
// hand-over, the viewports' repaint, a pending save or load, the network
// failure page of the multiplayer program) and the frame draw of one viewport.
#include "core/base/program_variant.h"

#include "core/core_startup.h"
#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/memory/memory_stack.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/map_list.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_visibility.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/gameplay/navigation.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/ui_host.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/vertex_sources.h"

#include <cstring>

u64 GEngineTickCount = 1;
u8 GNetworkErrorShown = 0;
s32 GRememberedViewZone = 0;
// As at program load after a soft restart: the next map's first frame files
// its nearby actors afresh.
static const bool GRememberedViewZoneForgotten = (appForgetAtRestart([] { GRememberedViewZone = 0; }), true);

namespace
{
// The level tick's full tick.
constexpr s32 kEngineFullTick = 2;
// The network status of a network game whose start timed out: the frame is
// drawn black.
constexpr s32 kNetStatusTimedOut = -9;
constexpr u32 kSaveFailed = 0x4;
constexpr u32 kLoadFailed = 0x8;
constexpr u32 kNoClear = 0x10;
constexpr u32 kSaveLoadRequests = 0x1 | 0x2;
constexpr u32 kCameraZoneFog = 0x4; // AZoneInfo::ZoneFlags bit 2

ALevelInfo* CurrentLevelInfoOf(ULevel* Level)
{
    return Level ? ALevelInfo::CastObject(Level->LevelInfoActor()) : nullptr;
}

UViewport* FirstClientViewport(UClient* Client)
{
    return Client && Client->Viewports.Num() > 0 ? Client->Viewports[0] : nullptr;
}

// The "PostRender" event of the HUD while the canvas's mode word is set.
struct FHudPostRenderParms
{
    UCanvas* Canvas;
    FCameraRenderView* View;
    u8 RenderMode;
};
} // namespace

void UGameEngine::UpdateViewportCapture()
{
    if (!Client || Client->Viewports.Num() != 1 || !Level)
    {
        CaptureFlag = 0;
        return;
    }
    UViewport* Viewport = Client->Viewports[0];
    ALevelInfo* Info = CurrentLevelInfoOf(Level);
    if (!Viewport->IsFocused()) Viewport->PlayerFlags |= 0x2;
    const s32 Release = (Info && Info->PauseState) || (Viewport->PlayerFlags & 0x2);
    if (Release && !CaptureFlag)
        Viewport->CaptureMouseInput(0);
    else if (CaptureFlag && !Release && Client->CaptureMouse)
        Viewport->CaptureMouseInput(1);
    CaptureFlag = Release ? 1 : 0;
}

void UGameEngine::Tick(float DeltaSeconds)
{
    DeleteKilledObjects();
    if (Client && Client->Viewports.Num() == 0)
    {
        appRequestQuit();
        return;
    }
    UpdateViewportCapture();

    // The native table's own check has nothing to do in this program.
    if (GUiHost) GUiHost->UpdateFocusedElement();
    GCache.Tick();

    if (SaveGameDevice) SaveGameDevice->TickSubsystem(DeltaSeconds);
    if (NetworkDevice) NetworkDevice->TickSubsystem(DeltaSeconds);

    ALevelInfo* Info = CurrentLevelInfoOf(Level);
    if (Level)
    {
        if (Client && Info) Info->LevelFlags |= LVF_ClientTickA | LVF_ClientTickB;
        Level->Tick(kEngineFullTick, DeltaSeconds);
    }
    if (EntryLevel && EntryLevel != Level) EntryLevel->Tick(kEngineFullTick, DeltaSeconds);
    if (NetworkDevice) NetworkDevice->TickNetwork();

    UViewport* First = FirstClientViewport(Client);
    APlayerController* Controller = First ? First->Actor : nullptr;
    if (Controller && Controller->Level && Controller->Level != Level)
        Controller->Level->Tick(kEngineFullTick, DeltaSeconds);
    if (NetworkDevice) NetworkDevice->TickNetwork();
    if (GUiHost) GUiHost->TickUi(DeltaSeconds);

    // A travel from the launch origin stops the game here in every frame.
    if (GOriginLaunch && First)
    {
        GTravelStarted = 1;
        GEngineTickCount = 1;
        return;
    }

    // Leaving the map: the launcher restarts the program on the next one.
    if (First && First->TravelURL.Len())
    {
        GTravelStarted = 1;
        const bool bSavedGame = First->TravelSaveName.Len() > 0;
        if (!bSavedGame)
        {
            FString Text = FString::Printf("MAPNAME=%s ", *First->TravelURL);
            if (Controller) Controller->WriteTravelOptions(Text, First->TravelParam);
            TravelData = Text;
        }
        bool RelaunchFlag = false;
        if (!bSavedGame)
        {
            // Row 0 (the menu row, a chapter start) when no row matches.
            const s32 Row = FMapList::FindIndexByName(*First->TravelURL);
            RelaunchFlag = Row < GMapList.Num() ? GMapList[Row].ChapterStart != 0 : true;
        }
        if (Audio) DeleteObject(Audio, 3);
        Audio = nullptr;
        const s32 Won = std::strstr(*First->TravelURL, "?won") ? 1 : 0;
        // The console layer's program entry installs the relaunch; without
        // it the program just ends.
        if (GRelaunchHook) GRelaunchHook(RelaunchFlag, *First->TravelURL, Won, 0);
        appRequestQuit();
        return;
    }
    if (Client)
    {
        if (NetworkDevice) NetworkDevice->TickNetwork();
        Client->RepaintAllViewports();
        if (NetworkDevice) NetworkDevice->TickNetwork();
    }
    GEngineTickCount++;

    // A pending save or load, one a tick, the save first. Neither hook can
    // fail (the save-game device keeps the profile): the status bits are
    // still set from their answers.
    GLoadingSavedGame = 0;
    u32* Status = Controller ? GPlayerControllerAccess->GetSaveLoadStatus(Controller) : nullptr;
    u32* Request = Controller ? GPlayerControllerAccess->GetSaveLoadRequest(Controller) : nullptr;
    if (PendingSave)
    {
        PendingSave = 0;
        const bool bFailed = !SaveGameHook(*SaveFileName);
        if (Status) *Status = bFailed ? *Status | kSaveFailed : *Status & ~kSaveFailed;
        if (!bFailed && Info) Info->SavedGameFlags |= LVS_Saved;
        if (Request) *Request &= ~kSaveLoadRequests;
        if (s32* Parameter = Controller ? GPlayerControllerAccess->GetSaveLoadParameter(Controller) : nullptr)
            *Parameter = 0;
        GSaveStateDone = 1;
    }
    else if (PendingLoad)
    {
        GLoadingSavedGame = 1;
        PendingLoad = 0;
        if (std::strncmp(*SaveFileName, "MC", 2) != 0) SaveFileName = FString();
        const bool bFailed = !ReloadForLoadGame(*SaveFileName);
        if (Status) *Status = bFailed ? *Status | kLoadFailed : *Status & ~kLoadFailed;
        if (Request) *Request &= ~kSaveLoadRequests;
        if (Level) Level->CreateActorRenderProxies();
        GSaveStateDone = 1;
    }

    // The network failure page, once a run, outside the menu level and
    // unless the game switched the check off; the single-player program has
    // no network game to check. A game that switched it off has ended its
    // match: from this frame on nothing waits on the peer (the results'
    // pages answer at once, also when the peer has gone).
    AGameInfo* Game = Info ? Info->Game : nullptr;
    if (!GBuildSinglePlayer && NetworkDevice && Game && (Game->GameFlags & GAME_NetworkCheckOff))
        NetworkDevice->EndMatch();
    if (!GBuildSinglePlayer && NetworkDevice && !(Info && (Info->LevelFlags & LVF_MenuLevel)) &&
        !(Game && (Game->GameFlags & GAME_NetworkCheckOff)) && !GNetworkErrorShown)
    {
        s32 NetStatus = 0;
        NetworkDevice->GetStatus(NetStatus, 1);
        if (NetStatus < 0)
        {
            if (GUiHost)
            {
                GUiHost->SetPageParameter(NetStatus);
                GUiHost->OpenPageByNameEx("P_NetworkError", 0, 0);
            }
            GNetworkErrorShown = 1;
        }
    }
}

void UGameEngine::DrawViewport(UViewport* Viewport, s32 Blit, u8* HitData, s32* HitSize)
{
    (void)HitSize;
    if (!GMainLoopRunning || !GDrawEnabled || !Viewport) return;
    APlayerController* Controller = Viewport->Actor;
    if (!Controller) return;
    ULevel* DrawLevel = Controller->Level;
    if (DrawLevel) DrawLevel->ResetRenderCounters();
    // The sprites' and sparks' vertices of each frame start from an empty
    // pool; without this the pool stays full after a second or so of
    // particles and nothing drawn from it shows any more.
    ResetDynamicVertexPool();

    // The camera: the controller's place, as "PlayerCalcView" changes it.
    FCalcViewParms Camera{Controller->ViewTarget ? Controller->ViewTarget : Controller, Controller->Location,
                          Controller->Rotation};
    RaiseNamedEvent(Controller, "PlayerCalcView", &Camera);

    ALevelInfo* Info = Controller->LevelInfo;
    const u8 SavedRenderMode = Info ? Info->RenderMode : 0;
    if (PresentPending)
    {
        Viewport->Present();
        PresentPending = 0;
    }
    if (Audio) Audio->Update();

    if (Viewport->Lock(HitData != nullptr, HitData))
    {
        FRenderInterface* RI = Viewport->RenderInterface;
        FCameraRenderView View(Viewport, Camera.ViewActor, Camera.CameraLocation, Camera.CameraRotation,
                               Controller->FieldOfView);
        const u32* Status = GPlayerControllerAccess->GetSaveLoadStatus(Controller);
        if (Status && (*Status & kNoClear))
            RI->Clear(1, FColor{0, 0, 0, 0}, 0, 0.0f, 0, 0);
        else if (const AZoneInfo* Zone = View.ZoneInfoOf(View.Zone); Zone->ZoneFlags & kCameraZoneFog)
            // FColor is already red, green, blue, alpha in memory.
            RI->Clear(1, Zone->FogColor, 1, 0.0f, 0, 0);
        else
            RI->Clear(0, FColor{0, 0, 0, 0}, 1, 0.0f, 0, 0);

        s32 NetStatus = 0;
        if (NetworkDevice) NetworkDevice->GetStatus(NetStatus, 0);
        UCanvas* Canvas = Viewport->Canvas;
        if (Canvas->CanvasWordsB[1] == 0)
        {
            if (NetStatus == kNetStatusTimedOut && GNetLaunchMode != 0)
            {
                // The console's black frame: colour and depth cleared.
                RI->Clear(1, FColor{0, 0, 0, 0xFF}, 1, 0.0f, 0, 0);
                // Mended: the overlays (the UI) are drawn over it, so the
                // start time-out's error box shows and is not answered blind.
                // No scene binds a texture first: the list's prologue left
                // the draw buffer bound, so the state cache starts afresh.
                RI->InvalidateState();
                View.RenderOverlays(RI);
            }
            else
            {
                View.Render(RI, 1);
                GRememberedViewZone = View.Zone;
                Viewport->PostSceneStep();
                View.RenderOverlays(RI);
            }
        }
        else
        {
            if (Controller->MyHUD)
            {
                FHudPostRenderParms Parms{Canvas, &View, SavedRenderMode};
                RaiseNamedEvent(Controller->MyHUD, "PostRender", &Parms);
            }
            if (Canvas->Batch) Canvas->Batch->FlushList();
            if (Viewport->RenderDevice)
                Viewport->RenderDevice->DrawCanvasList(Canvas, appWordToPointer(Canvas->CanvasWordsB[0]));
        }
        Viewport->Unlock();
        PresentPending = Blit ? 1 : 0;
    }
    if (Info) Info->RenderMode = SavedRenderMode;
    // The level's per-frame counters hold nothing between frames.
    if (DrawLevel) DrawLevel->ResetRenderCounters();
}
