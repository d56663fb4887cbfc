// The game engine's construction, start-up, post-start-up, exit,
// destruction and serialisation, the players' viewports and controllers, and
// the audio subsystem's creation.
#include "core/base/program_variant.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/object/object.h"
#include "core/package/linker.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "core/text/config_cache.h"
#include "core/core_startup.h"
#include "core/package/linker.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/map_list.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/start_errors.h"
#include "engine/runtime/ui_host.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

s32 GNetLaunchMode = 0;
FUiHost* (*GCreateUiHost)() = nullptr;

namespace
{
// The UI manager the engine made (and deletes); null when it found one.
FUiHost* GEngineMadeUiHost = nullptr;

// A configured class of "Engine.Engine", made in the transient package;
// null when an optional class is not configured.
template <class T> T* MakeEngineObject(const char* Key, bool bRequired)
{
    UClass* Class =
        bRequired ? LoadRequiredIniClass(T::StaticClass(), Key) : LoadOptionalIniClass(T::StaticClass(), Key);
    if (!Class) return nullptr;
    return ::CreateObject<T>(Class, OUTER_Transient, FName(NAME_None), 0);
}

// A scene the start cannot go on without stops it, also when it loads
// without a font (its pages would show no text); any other is left out, or
// kept without its texts, with a warning.
void LoadEngineUiScene(const char* FileName, s32 Slot, bool bRequired)
{
    const bool Loaded = GUiHost->LoadUiScene(FileName, Slot, nullptr) != nullptr;
    if (Loaded && !GUiHost->LastSceneError[0]) return;
    const char* Why = GUiHost->LastSceneError[0] ? GUiHost->LastSceneError : "no reason given";
    if (bRequired) appFatalError("the UI scene %s cannot be loaded: %s", FileName, Why);
    // The UI manager has warned of what the kept scene lacks.
    if (Loaded) return;
    if (GLogDevice)
        GLogDevice->CategoryPrintf(FName(NAME_Warning), "the UI scene %s is left out: %s", FileName, Why);
}

ALevelInfo* StartLevelInfoOf(ULevel* Level)
{
    return Level ? ALevelInfo::CastObject(Level->LevelInfoActor()) : nullptr;
}

// The parameter block of the interaction master's "AddInteraction".
struct FAddInteractionParms
{
    FString InteractionName;
    UInteraction* Result;
};

// The parameter block of the controller's "ResetLocalAndMasterFlags".
struct FResetFlagsParms
{
    u32 bLocal;
};
} // namespace

UGameEngine::UGameEngine() : LastURL("")
{
    StatFps = 3;
}

void UGameEngine::Init()
{
    if (!GMapListBuilt) FMapList::BuildCampaignTable();
    // The campaign goes as far as the disc's maps go.
    GCampaignMapHeld = &MapPackageOnDisc;
    Level = nullptr;

    if (GEngineClient)
    {
        Client = MakeEngineObject<UClient>("ini:Engine.Engine.ViewportManager", true);
        Client->Init(this);
        RenderDevice = MakeEngineObject<URenderDevice>("ini:Engine.Engine.RenderDevice", true);
        RenderDevice->Init();
        NetworkDevice = MakeEngineObject<UNetworkDevice>("ini:Engine.Engine.NetworkDevice", false);
        if (NetworkDevice) NetworkDevice->Init(this);
        // Its Init waits for the player profile (PostInit).
        SaveGameDevice = MakeEngineObject<USaveGameDevice>("ini:Engine.Engine.SaveGameDevice", false);
    }

    FURLRecord DefaultURL;
    DefaultURL.ReadOptionsFromIni("DefaultPlayer", "User.ini");
    const FURLRecord URL = BrowseStartMap(DefaultURL);
    // Everything below plays the start map: without it the start stops here.
    if (!Level)
    {
        if (URL.Map.Len() == 0)
            appFatalError("%s: [URL] LocalMap is missing: no start map is named", GGameIniName);
        appFatalError("the start map %s cannot be opened: %s", *URL.Map,
                      GStartMapError.Len() ? *GStartMapError : "the engine could not browse to it");
    }

    if (Client)
    {
        UInput::StaticClass();
        UInput2::StaticClass();
        UClass* MasterClass = LoadClass(UInteractionMaster::StaticClass(), nullptr,
                                        "engine.InteractionMaster", nullptr, LOAD_ReportMissing);
        if (!MasterClass)
            appFatalError("the class Engine.InteractionMaster cannot be loaded (%s)",
                          appLastLoaderReport()[0] ? appLastLoaderReport() : "no reason given");
        UInteractionMaster* Master =
            ::CreateObject<UInteractionMaster>(MasterClass, OUTER_Transient, FName(NAME_None), 0);
        Client->InteractionMaster = Master;
        Master->Client = Client;
        // The single-player program has one viewport and one player.
        for (s32 i = 0; i < 2; i++)
            GViewports[i] = i < EnginePlayerCount() ? Client->NewViewport(FName(NAME_None)) : nullptr;

        FAddInteractionParms Add{FString("ini:Engine.Engine.Console"), nullptr};
        RaiseNamedEvent(Master, "AddInteraction", &Add);
        if (Add.Result) Master->SetConsole(Add.Result);

        CreateViewports(URL);

        if (!GUiHost && GCreateUiHost) GUiHost = GEngineMadeUiHost = GCreateUiHost();
        if (GUiHost)
        {
            GUiHost->InitUi();
            LoadEngineUiScene("hv_common.pyb", 0, true);
            const ALevelInfo* Info = StartLevelInfoOf(Level);
            if (Info && (Info->LevelFlags & LVF_MenuLevel))
                LoadEngineUiScene("hv_main.pyb", 1, true);
            else
            {
                LoadEngineUiScene("hv_hud.pyb", 1, true);
                LoadEngineUiScene("hv_pause.pyb", 2, false);
            }
        }

        CreateAudioSubsystem(GViewports[0]);
        if (Audio)
        {
            Audio->SetViewport(GViewports[0]);
            Audio->NotifyMapChange(URL.Map, Level);
        }
    }
    DeleteAllLoaders();
}

void UGameEngine::PostInit()
{
    // The single-player program has no network device, replay files or
    // second player: its one viewport is the local one.
    UViewport* LocalViewport = GViewports[0];
    if (!GBuildSinglePlayer)
    {
        if (NetworkDevice) NetworkDevice->Init(this);
        LocalViewport = PostInitPlayers();
    }

    ALevelInfo* Info = StartLevelInfoOf(Level);
    appTrace(3, "pyrel init");
    if (GUiHost)
    {
        const FString Strings = FString::Printf("hv_strings_%s.pyb", UObject::GetLanguageExt());
        LoadEngineUiScene(*Strings, -1, false);
        GUiHost->LocalizeAllScenes();
        GUiHost->SetViewport(LocalViewport);
        GUiHost->SetPlayerController(Info);
        GUiHost->SetLevel(Level);
        if (Info && (Info->LevelFlags & LVF_MenuLevel))
            GUiHost->OpenPageByName(SaveGameDevice && SaveGameDevice->IsProfileActive() ? "P_MainMenu"
                                                                                        : "P_PressStart");
        else
            GUiHost->OpenPageByName("P_Hud");
    }

    appTrace(3, "zuna init");
    if (Audio)
    {
        Audio->Init(LocalViewport);
        Audio->StopAllSounds();
        Audio->SetLanguage(GetLanguageCode(UObject::GetLanguageExt()));
        Audio->LoadSoundMap(Info ? Info->SoundMapName : FString());
    }

    if (SaveGameDevice)
    {
        SaveGameDevice->Init(this);
        SaveGameDevice->TransferUserConfig(1);
        const s32 Row = GMapListCurrent;
        SaveGameDevice->SetCurrentMap(
            FString(Row >= 0 && Row < GMapList.Num() && GMapList[Row].Label ? GMapList[Row].Label : ""));
    }
}

UViewport* UGameEngine::PostInitPlayers()
{
    FNetPeer* LocalPeer = GNetSession ? GNetSession->GetLocalPeer() : nullptr;
    const s32 L = GNetLaunchMode != 0 && !(LocalPeer && LocalPeer->IsMaster()) ? 1 : 0;
    UViewport* LocalViewport = GViewports[L];
    APlayerController* LocalController = LocalViewport ? LocalViewport->Actor : nullptr;
    ALevelInfo* ControllerInfo = LocalController ? LocalController->LevelInfo : nullptr;
    AGameInfo* Game = ControllerInfo ? ControllerInfo->Game : nullptr;

    // The peers' names and parameters for the game of a network launch.
    auto HandPlayersToGame = [&]
    {
        TArray<FString> Names;
        TArray<s32> Parameters;
        if (NetworkDevice) NetworkDevice->GetPlayerList(Names, Parameters);
        if (GNetLaunchMode != 0) Game->SetNetworkPlayers(Names, Parameters);
    };
    if (Game)
    {
        HandPlayersToGame();
        s32 LocalMode = GNetLaunchMode;
        if (LocalMode == 3) LocalMode = NetworkDevice && NetworkDevice->IsNetworkMaster() ? 1 : 2;
        // The viewport with the pad, and the other: the peer's input in a
        // network game, none otherwise.
        const s32 PadPlayer = LocalMode == 2 ? 1 : 0;
        UViewport* PadViewport = GViewports[PadPlayer];
        UViewport* OtherViewport = GViewports[1 - PadPlayer];
        PadViewport->SetInputMode(INPUTMODE_LocalPad, "PSP_ReplayFilePlayer1.bin");
        OtherViewport->SetInputMode(LocalMode == 0 ? INPUTMODE_None : INPUTMODE_PeerFrames,
                                    "PSP_ReplayFilePlayer2.bin");
        OtherViewport->LocalInput = 0;
    }
    for (s32 i = 0; i < 2; i++)
    {
        GLogDevice->LogText("eventResetLocalAndMasterFlags");
        FResetFlagsParms Parms{i == L ? 1u : 0u};
        if (GPlayerControllers[i]) RaiseNamedEvent(GPlayerControllers[i], "ResetLocalAndMasterFlags", &Parms);
    }
    if (Game && GNetLaunchMode != 0) HandPlayersToGame();

    return LocalViewport;
}

void UGameEngine::DestroyObject()
{
    Level = nullptr;
    if (GCampaignMapHeld == &MapPackageOnDisc) GCampaignMapHeld = nullptr;
    if (GEngineMadeUiHost)
    {
        if (GUiHost == GEngineMadeUiHost) GUiHost = nullptr;
        delete GEngineMadeUiHost;
        GEngineMadeUiHost = nullptr;
    }
    UEngine::DestroyObject();
}

void UGameEngine::Exit()
{
    UEngine::Exit();
    if (RenderDevice) DeleteObject(RenderDevice, 3);
    RenderDevice = nullptr;
}

void UGameEngine::Serialize(FArchive& Ar)
{
    UEngine::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Level) << reinterpret_cast<UObject*&>(EntryLevel);
}

s32 PlayerLaunchFlag(s32 Player)
{
    switch (GNetLaunchMode)
    {
    case 1:
        return Player == 0 ? 1 : 0;
    case 3:
    {
        // The hosting mark is not in the session image and the session's
        // reset clears it: after the relaunch it comes from the local peer's
        // master mark, which the image carries.
        FNetSession* Session = FNetSession::Get();
        FNetPeer* Local = Session ? Session->GetLocalPeer() : nullptr;
        if (Session) Session->SetHosting(Local && Local->IsMaster());
        const bool Hosting = Session && Session->IsHosting();
        return (Player == 0) == Hosting ? 1 : 0;
    }
    default:
        return Player == 0 ? 0 : 1;
    }
}

s32 EnginePlayerCount()
{
    return GBuildSinglePlayer ? 1 : 2;
}

void UGameEngine::CreateViewports(const FURLRecord& URL)
{
    for (s32 i = 0; i < 2; i++)
    {
        if (i >= EnginePlayerCount())
        {
            GPlayerControllers[i] = nullptr;
            continue;
        }
        UViewport* Viewport = GViewports[i];
        FString Error;
        // The single-player program's one player is the local one.
        const s32 LaunchFlag = GBuildSinglePlayer ? 1 : PlayerLaunchFlag(i);
        GPlayerControllers[i] = Level->LoginViewportPlayer(Viewport, i, LaunchFlag, URL, Error);
        Viewport->Input->Init(Viewport);
        Viewport->OpenWindow();
        Viewport->SetInputMode(INPUTMODE_LocalPad, nullptr);
        Viewport->LocalInput = 1;
    }
    // The map load made no light at start-up, when no viewport existed yet.
    MakeLocalPlayerLight(GViewports[0]);
}

namespace
{
// "ini:Section.Key" split into its section and key; false for another path.
bool SplitIniPath(const char* IniPath, char (&Section)[256], const char*& Key)
{
    Section[0] = 0;
    Key = "";
    if (appStrnicmp(IniPath, "ini:", 4) != 0) return false;
    appStrncpy(Section, IniPath + 4, sizeof(Section));
    char* Dot = appStrrchr(Section, '.');
    if (!Dot) return false;
    *Dot = 0;
    Key = IniPath + 4 + (Dot - Section) + 1;
    return Key[0] != 0;
}

const char* LoaderReportOrNone()
{
    return appLastLoaderReport()[0] ? appLastLoaderReport() : "no reason given";
}

// The class the ini names, checked for its kind: an object of another kind
// would be made and used as this one. A required class that is missing or
// cannot be loaded stops the start as well; an optional one is then null.
UClass* LoadIniClass(UClass* BaseClass, const char* IniPath, bool bRequired)
{
    UClass* Class = UObject::LoadClass(BaseClass, nullptr, IniPath, nullptr, LOAD_ReportMissing);
    if (Class && (!BaseClass || Class->IsChildOf(BaseClass))) return Class;
    char Section[256];
    const char* Key;
    if (!SplitIniPath(IniPath, Section, Key))
    {
        if (Class) appFatalError("the class %s is not a kind of %s", IniPath, *BaseClass->Name);
        if (!bRequired) return nullptr;
        appFatalError("the required class %s cannot be loaded", IniPath);
    }
    const char* Value = GConfigCache ? GConfigCache->GetText(Section, Key, nullptr) : nullptr;
    if (Class)
        appFatalError("%s: [%s] %s names the class %s, which is not a kind of %s", GGameIniName, Section, Key,
                      Value ? Value : "?", *BaseClass->Name);
    if (!bRequired) return nullptr;
    if (!Value || !Value[0]) appFatalError("%s: [%s] %s is missing", GGameIniName, Section, Key);
    appFatalError("%s: [%s] %s names the class %s, which cannot be loaded (%s)", GGameIniName, Section, Key,
                  Value, LoaderReportOrNone());
}
} // namespace

UClass* LoadRequiredIniClass(UClass* BaseClass, const char* IniPath)
{
    return LoadIniClass(BaseClass, IniPath, true);
}

UClass* LoadOptionalIniClass(UClass* BaseClass, const char* IniPath)
{
    return LoadIniClass(BaseClass, IniPath, false);
}

void UEngine::CreateAudioSubsystem(UViewport* Viewport)
{
    AudioViewport = Viewport;
    if (!UseSound || !GEngineClient || appFindSwitch(appGetCommandLine(), "NOSOUND")) return;
    UClass* Class = LoadRequiredIniClass(UAudioSubsystem::StaticClass(), "ini:Engine.Engine.AudioDevice");
    Audio = ::CreateObject<UAudioSubsystem>(Class, OUTER_Transient, FName(NAME_None), 0);
    if (!Audio->RegisterGlobalInstance())
    {
        DeleteObject(Audio, 3);
        Audio = nullptr;
    }
}
