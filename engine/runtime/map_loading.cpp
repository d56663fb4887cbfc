// The game engine's URL opening, its map loading (the old level left, the
// level package loaded, set up and started: line-check records, memory-image
// records, zone distances, the game actor, the start-up events, the actor
// order, the group links, the players), the game-package precache, and the
// slots through which a travel, a save and a load are requested.
#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/object/object.h"
#include "core/io/file_manager.h"
#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/map_list.h"
#include "engine/actor/serialisation.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/lip_sync.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/light_render_record.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/devices.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/runtime/net_session.h"
#include "engine/gameplay/pawn.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/start_errors.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/package_helpers.h"

#include <cstdio>
#include <cstring>

s32 GEngineClient = 1;
void (*GRelaunchHook)(bool, const char*, s32, s32) = nullptr;

void DestroyEngineNetworkDevice()
{
    if (!GGameEngine || !GGameEngine->NetworkDevice) return;
    // The level is left for good: a peer still in the match hears so now
    // rather than from the silence of its resends.
    if (FLockstepSync* Sync = GGameEngine->NetworkDevice->Sync) Sync->AnnounceLeaving();
    UObject::DeleteObject(GGameEngine->NetworkDevice, 3);
    GGameEngine->NetworkDevice = nullptr;
}

namespace
{
bool EndsWithNoCase(const char* Text, const char* Suffix)
{
    const size_t N = std::strlen(Text), M = std::strlen(Suffix);
    return N >= M && appStricmp(Text + N - M, Suffix) == 0;
}
} // namespace

FString GStartMapError;

namespace
{
// An Engine error text with its one argument: the text comes from the disc,
// so only its "%s" places are filled.
FString LocalizedMessage(const char* Key, const char* Argument)
{
    char Text[1024];
    appFillPlaceholders(Text, sizeof(Text), LocalizeError(Key, "Engine"), &Argument, 1);
    return FString(Text);
}
} // namespace

s32 UGameEngine::OpenURL(FURLRecord& URL, FString& Error)
{
    Error = FString();

    // A link file names the server to open instead.
    if (EndsWithNoCase(*URL.Map, ".vantor"))
    {
        char Server[1024];
        if (!GConfigCache->GetString("Link", "Server", Server, sizeof(Server), *URL.Map))
        {
            Error = LocalizedMessage("InvalidLink", *URL.Map);
            return 0;
        }
        FURLRecord Linked;
        Linked.Parse(nullptr, Server, URLMODE_New);
        URL = Linked;
    }
    if (!URL.bValid)
    {
        Error = LocalizedMessage("InvalidUrl", *URL.ToString(0));
        return 0;
    }

    const bool bFailed = URL.HasOptionText("failed");
    if (bFailed || URL.HasOptionText("entry"))
    {
        if (Level && Level != EntryLevel) ResetPackageLoaders(Level->GetOuter());
        MapChangeHook();
        Level = EntryLevel;
        // The level info is actor 0; its render-mode byte is the actor's.
        if (EntryLevel && EntryLevel->Actors.Num()) EntryLevel->Actors[0]->RenderMode = 0;
        if (Client && Level) SpawnViewportPlayers(Client, Level, URL);
        if (Audio) Audio->Init(Audio->GetViewport());
        if (bFailed) ProgressMessage(LocalizeError("ConnectionFailed", "Engine"), "", 6.0f);
        return 1;
    }

    if (URL.HasOptionText("restart")) URL = LastURL;

    if (URL.IsLocalMap()) return LoadMap(URL, Error) != nullptr;
    if (URL.UsesDefaultProtocol())
    {
        if (!GEngineClient) Error = FString(LocalizeError("ServerOpen", "Engine"));
        return 0;
    }
    if (Client && Client->Viewports.Num()) Client->Viewports[0]->Exec("ENDFULLSCREEN", *GLogDevice, nullptr);
    // The console's URL launcher does nothing with the text.
    return 0;
}

FURLRecord UGameEngine::BrowseStartMap(const FURLRecord& DefaultURL)
{
    // The first token of the command line, or the one after "SERVER"; no
    // token, or a switch, means the start-up map.
    char Token[4096] = "";
    const char* Cursor = appGetCommandLine();
    ReadTextToken(Cursor, Token, sizeof(Token), 0);
    if (appStricmp(Token, "SERVER") == 0)
    {
        Token[0] = 0;
        ReadTextToken(Cursor, Token, sizeof(Token), 0);
    }
    const FString DefaultMap = GURLDefaults.LocalMap;
    const char* Start = !Token[0] || Token[0] == '-' ? *DefaultMap : Token;

    FURLRecord URL;
    URL.Parse(&DefaultURL, Start, URLMODE_New);
    FURLRecord Opened = URL;
    FString Error;
    if (!OpenURL(Opened, Error) && Error.Len() == 0 && appStricmp(Start, *DefaultMap) != 0)
    {
        FURLRecord Fallback;
        Fallback.Parse(&DefaultURL, *DefaultMap, URLMODE_New);
        OpenURL(Fallback, Error);
    }
    GStartMapError = Error;
    return URL;
}

UPackage* UGameEngine::FindPackageByName(FName Name)
{
    // The text is the hash as "%08x" in the hashed-name mode.
    return static_cast<UPackage*>(FindObjectNamed(UPackage::StaticClass(), nullptr, *Name, 0));
}

void UGameEngine::PrecacheClass(UObject* Package, const char* ClassName, s32 Count)
{
    if (Count <= 0 || !Level) return;
    UClass* Class = static_cast<UClass*>(FindObjectNamed(UClass::StaticClass(), Package, ClassName, 0));
    if (!Class) return;
    for (s32 i = 0; i < Count; i++)
    {
        AActor* Actor =
            Level->SpawnActor(Class, FName(NAME_None), FVector{}, FRotator{}, nullptr, 1, nullptr, nullptr);
        if (!Actor) continue;
        if (i == 0)
            for (UPrimitive* Mesh : {static_cast<UPrimitive*>(Actor->StaticMesh), Actor->CollisionPrimitive})
                if (Mesh && Mesh->IsA(UStaticMesh::StaticClass()))
                    static_cast<UStaticMesh*>(Mesh)->LoadDeferredData();
        Level->AddActorInPool(Actor);
    }
}

void UGameEngine::RequestTravel(UPlayer* Player, const char* URL, s32 Items, s32 TravelType,
                                const char* SaveName)
{
    UViewport* Viewport = static_cast<UViewport*>(Player);
    Viewport->TravelURL = FString(URL);
    Viewport->TravelSaveName = FString(SaveName);
    Viewport->TravelParam = Items;
    Viewport->TravelType = TravelType;
}

// Success without writing: the save-game device saves the profile.
s32 UGameEngine::SaveGameHook(const char* FileName)
{
    (void)FileName;
    return 1;
}

// 1 whatever the travel does; no caller takes it as a loaded game.
s32 UGameEngine::ReloadForLoadGame(const char* FileName)
{
    (void)FileName;
    if (Audio) Audio->StopAllSounds();
    UEngine* Target = Level && Level->Engine ? Level->Engine : this;
    const FString Command = FString::Printf("TRAVEL MAPNAME=%s", *LastURL.Map);
    Target->Exec(*Command, *GLogDevice, nullptr, 0);
    return 1;
}

void BuildZoneDistances(const u64 Connectivity[64], u8 Distance[64][64])
{
    u64 Masks[64];
    for (s32 i = 0; i < 64; i++)
    {
        Masks[i] = Connectivity[i];
        for (s32 j = 0; j < 64; j++)
            Distance[i][j] = i == j ? 0 : 255;
    }
    for (s32 d = 1; d < 64; d++)
    {
        for (s32 i = 0; i < 64; i++)
            for (s32 j = 0; j < 64; j++)
                if (Distance[i][j] > d && (Masks[i] >> j & 1)) Distance[i][j] = static_cast<u8>(d);
        // One more hop: the zones that the zones of each mask touch (their
        // own connectivity, so every hop count is reached in turn).
        u64 Next[64];
        for (s32 i = 0; i < 64; i++)
        {
            Next[i] = 0;
            for (s32 k = 0; k < 64; k++)
                if (Masks[i] >> k & 1) Next[i] |= Connectivity[k];
        }
        std::memcpy(Masks, Next, sizeof(Masks));
    }
}

// --- Map loading.

FArchive* GMapImageReader = nullptr;
FArchive* GMapImageWriter = nullptr;

namespace
{

// Actor flag bits the map load reads and writes (the level code's reading).
constexpr u32 kMapStaticActor = 0x8000;   // RuntimeFlags bit 15
constexpr u32 kMapZoneNoDelete = 0x20000; // RuntimeFlags bit 17, on the level info's zone
constexpr u32 kMapGroupMember = 0x40;     // ListFlags bit 6
constexpr u32 kMapRenderActorFlags =
    0x1800;                        // ListFlags bits 11 and 12: pool bookkeeping, keeps its render index
constexpr u32 kMeshCollides = 0x1; // UStaticMesh::MeshFlags bit 0
constexpr u8 kMapPhysicsSpider = 4;
constexpr s32 kEngineVersion = 829;
constexpr s32 kMinNetVersion = 600;
constexpr s32 kGameOptionChars = 256;

// The game package's pooled classes in precache order, then the framework's.
const char* const GGamePrecacheClasses[LEVEL_PRECACHE_GAME_COUNTS] = {"KVTSniperBolt",
                                                                      "KVTStunBolt",
                                                                      "KVTVexa_FighterBlasterBolt",
                                                                      "KVTVexa_FighterPiece",
                                                                      "KVTRocket",
                                                                      "KVTBattleSuitRocket",
                                                                      "KVTBattleSuitLaser",
                                                                      "KVTBattleSuitEgg",
                                                                      "KVTRocketSmoke",
                                                                      "KVTTromkRocket",
                                                                      "KVTBazookaRocket",
                                                                      "KVTPulseField",
                                                                      "KVTFrontShield",
                                                                      "KVTVastrobekShield",
                                                                      "KVTPlasmaExplosion",
                                                                      "KVTDrumoBigShot",
                                                                      "KVTSonicBalls",
                                                                      "KVTSonicBallsTrail",
                                                                      "KVTSonicWave",
                                                                      "KVTBaseballImpact",
                                                                      "KVTShield",
                                                                      "KVTLaserBeamFireEffect",
                                                                      "KVTSniperBoltExplosion",
                                                                      "KVTCrateExplosion",
                                                                      "KVTTockBlur",
                                                                      "KVTTockBlurForSpark",
                                                                      "KVTFrontShieldImpact",
                                                                      "KVTPickupEffect",
                                                                      "KVTTockSpark",
                                                                      "KVTVessaGroundPound",
                                                                      "KVTGroundPoundNonLethal",
                                                                      "KVTNPCSpark",
                                                                      "KVTVastrobekTsunami",
                                                                      "KVTBattleSuitDetonation",
                                                                      "KVTBattleSuitGroundPound",
                                                                      "KVTGroundPoundEffect",
                                                                      "KVTVastrobekTsunamiEffect",
                                                                      "KVTBattleSuitDetonationEffect",
                                                                      "KVTBattleSuitGroundPoundEffect",
                                                                      "KVTGrenadeMulti"};
const char* const GFrameworkPrecacheClasses[LEVEL_PRECACHE_COUNTS - LEVEL_PRECACHE_GAME_COUNTS] = {
    "ENPCGrenade",
    "EImpactBlasterBoltStrong",
    "EImpactBlasterBoltWeak",
    "EImpactBlasterBolt",
    "EUsableTurretStrikeBoltEffect",
    "EBlasterBolt",
    "EGrenadeExplosion",
    "EPawnFire"};

// The level info's count slot of game-package row Row (0-based): table
// order, except that row 29 (KVTTockSpark, index 28) reads the count after
// row 39's, the one row 40 (KVTGrenadeMulti) reads too; slot 28 is read by
// no row. Maps are made for that reading, so it stays.
s32 GamePrecacheCountSlot(s32 Row)
{
    return Row == 28 ? 39 : Row;
}

bool IsLiveMapActor(const AActor* Actor)
{
    // Deleted is word 1 bit 19 (0x80000); bit 23 (0x800000) is the
    // ticks-while-paused flag, which says nothing about deletion.
    return Actor && !(Actor->RuntimeFlags & RF_Deleted);
}

// Every actor of the level whose static mesh collides gets a line-check
// record with the corners of the mesh's first collision triangle, as far as
// its collision data is in memory.
void BuildStaticMeshLineChecks(ULevel* Level)
{
    Level->StaticMeshLineChecks.Empty();
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor || !Actor->StaticMesh || !(Actor->StaticMesh->MeshFlags & kMeshCollides)) continue;
        FStaticMeshLineCheck Check;
        Check.Actor = Actor;
        const UStaticMesh* Mesh = Actor->StaticMesh;
        if (Mesh->CollisionTriangles.Array.Num() > 0)
        {
            const FStaticCollisionTriangle& Triangle = Mesh->CollisionTriangles.Array[0];
            const u16 Corners[3] = {Triangle.Corner0, Triangle.Corner1, Triangle.Corner2};
            for (s32 k = 0; k < 3; k++)
                if (Corners[k] < Mesh->CollisionVertices.Array.Num())
                    Check.Corners[k] = Mesh->CollisionVertices.Array[Corners[k]];
        }
        Level->StaticMeshLineChecks.AddItem(Check);
    }
}

// The per-actor static-mesh records of the memory image: read back from the
// image while one is read; otherwise every actor's mesh is registered with
// the offline display lists and, while an image is recorded, its record is
// written.
void ExchangeActorMeshRecords(ULevel* Level)
{
    if (GMapImageReader)
    {
        ReadMapImageRecords(Level, *GMapImageReader);
        return;
    }
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor) continue;
        if (FRenderBackend* Backend = RenderBackendFor(RBP_OfflineLists))
            Backend->RegisterActorMesh(Actor->StaticMesh, Actor->StaticMeshInstance);
        if (FArchive* Writer = GMapImageWriter)
        {
            UStaticMeshInstance* Instance = UStaticMeshInstance::CastObject(Actor->StaticMeshInstance);
            u32 Flag = Instance && Instance->InstanceData.Num() > 0 ? 1 : 0;
            *Writer << Flag;
            if (Flag) *Writer << Instance->InstanceData << Instance->InstanceWord;
        }
    }
}

// Marks the objects of the package being left for reference clearing (the
// new level's actors excepted) and collects garbage, keeping native objects.
// A map loaded again into its own package marks nothing: its new level and
// model live there.
void CollectLeftLevel(ULevel* Level, UObject* LeftPackage)
{
    if (LeftPackage && LeftPackage != Level->GetOuter())
        for (UObject* Object : GObjectTable)
            if (Object && Object != LeftPackage && Object->IsIn(LeftPackage))
                Object->ObjectFlags |= OF_ClearReferences;
    for (AActor* Actor : Level->Actors)
        if (Actor) Actor->ObjectFlags &= ~OF_ClearReferences;
    UObject::RunGarbageCollection(OF_Native, nullptr);
}

// The class of the level's game actor: the URL's "GAME=" class, the plain
// game class in the entry level, else the configured default (the server's
// without a client). A missing class, or one that is no game actor, stops
// the program with a message naming the option or the ini key.
UClass* MapGameClass(const FURLRecord& URL, bool bEntry, bool bClient)
{
    FString Options("");
    for (const FString& Option : URL.Options)
    {
        Options += "?";
        Options += Option;
    }
    char GameName[kGameOptionChars] = "";
    ParseKeyText(*Options, "GAME=", GameName, sizeof(GameName));
    if (bEntry && !GameName[0]) return AGameInfo::StaticClass();
    if (!GameName[0])
        return LoadRequiredIniClass(AGameInfo::StaticClass(), bClient
                                                                  ? "ini:Engine.Engine.DefaultGame"
                                                                  : "ini:Engine.Engine.DefaultServerGame");
    // A game actor of another class would be spawned and run as one.
    UClass* Class =
        UObject::LoadClass(AGameInfo::StaticClass(), nullptr, GameName, nullptr, LOAD_ReportMissing);
    if (!Class)
        appFatalError("the map URL's option Game=%s names a class that cannot be loaded (%s)", GameName,
                      appLastLoaderReport()[0] ? appLastLoaderReport() : "no reason given");
    if (!Class->IsChildOf(AGameInfo::StaticClass()))
        appFatalError("the map URL's option Game=%s names a class that is not a kind of %s", GameName,
                      *AGameInfo::StaticClass()->Name);
    return Class;
}

// One pass of the start-up events over the live actors (the list is read
// again after every call, since events spawn and destroy).
template <class F> void ForEachLiveMapActor(ULevel* Level, F&& Step)
{
    for (s32 i = 0; i < Level->Actors.Num(); i++)
        if (IsLiveMapActor(Level->Actors[i])) Step(Level->Actors[i]);
}

// Bases every actor with an attach name on the first actor of that tag;
// pawns that collide with the world and stand (or crawl) find their floor.
void AttachMapActors(ULevel* Level)
{
    TMap<FName, AActor*> Bases; // attach name -> the first actor of that tag
    const FVector Up{0.0f, 0.0f, 1.0f, 0.0f};
    for (s32 i = 0; i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (!Actor) continue;
        const FName AttachName = Actor->ScriptNameC;
        if (!AttachName.IsNone())
        {
            AActor* Base = Bases.FindRef(AttachName);
            if (!Base)
                for (AActor* Other : Level->Actors)
                    if (Other && Other->Tag == AttachName)
                    {
                        Base = Other;
                        Bases.Add(AttachName, Base);
                        break;
                    }
            if (Base) Actor->SetBase(Base, Up, 1, 0);
        }
        else if (!Actor->Base && (Actor->KindFlags & KF_Pawn) && (Actor->CollisionFlags & CF_CollideWorld) &&
                 (Actor->PhysicsMode == PHYS_None || Actor->PhysicsMode == kMapPhysicsSpider))
        {
            Actor->UpdateBaseFromFloor();
        }
    }
}

// The start-up of a level whose play has not begun: clock, zones, state
// frames, then the start-up events in their passes and the attachments.
void BeginMapPlay(UGameEngine* Engine, ULevel* Level, ALevelInfo* Info)
{
    Engine->EngineHookA(); // the actor set-up hook, empty
    Level->LevelTime = 0.0f;
    Info->LevelTimeCopy = 0.0f;
    AZoneInfo* InfoZone = Info->Zone ? Info->Zone : Info;
    InfoZone->RuntimeFlags |= kMapZoneNoDelete;
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor) continue;
        Actor->Touching.Empty(4);
        Actor->Zone = InfoZone;
    }
    for (AActor* Actor : Level->Actors)
        if (Actor) Actor->CreateStateFrame();
    Info->ModeFlags |= LIF_EventsEnabled | LIF_SoundsMuted;

    ForEachLiveMapActor(Level, [](AActor* Actor) { RaiseNamedEvent(Actor, "PreBeginPlay"); });
    ForEachLiveMapActor(Level, [](AActor* Actor) { RaiseNamedEvent(Actor, "BeginPlay"); });
    if (GTickListMode) Level->ResetZoneTickLists();
    ForEachLiveMapActor(Level,
                        [Level](AActor* Actor)
                        {
                            if (GTickListMode) Actor->TickSlot = NO_TICK_LIST_SLOT;
                            Actor->UpdateZoneAndVolume(1, 1);
                            // In the active-list mode every map actor from the
                            // third on joins the lists its list flags name, in
                            // its zone (the zone update of a plain actor puts
                            // it in none; pawns and volumes have joined already).
                            if (GTickListMode && Actor->TickSlot == NO_TICK_LIST_SLOT &&
                                !(Actor->RuntimeFlags & RF_TraceGroupSelect) && Actor != Level->Actors[0] &&
                                (Level->Actors.Num() < 2 || Actor != Level->Actors[1]))
                                Actor->AddToLevelLists(Actor->ZoneNumber);
                        });
    ForEachLiveMapActor(Level, [](AActor* Actor) { Actor->RegisterInVolumes(); });
    ForEachLiveMapActor(Level,
                        [](AActor* Actor)
                        {
                            RaiseNamedEvent(Actor, "PostBeginPlay");
                            Actor->UpdateMaterialFlags();
                        });
    ForEachLiveMapActor(Level, [](AActor* Actor) { RaiseNamedEvent(Actor, "SetInitialState"); });

    AttachMapActors(Level);
    Info->ModeFlags &= ~LIF_SoundsMuted;
}

// Every group member from the first dynamic actor on is filed under its
// group key; then each actor from there on may collect its members.
void LinkMapGroups(ULevel* Level)
{
    TMap<FName, AActor*> Members;
    for (s32 i = Level->FirstDynamicActor; i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (Actor && (Actor->ListFlags & kMapGroupMember)) Members.Add(Actor->GetEventNameA(), Actor);
    }
    for (s32 i = Level->FirstDynamicActor; i < Level->Actors.Num(); i++)
        if (AActor* Actor = Level->Actors[i]) Actor->CollectMembers(Members);
}

void DropDestroyedPlayerLight(ULevel*)
{
    if (GLocalPlayerLight && GLocalPlayerLight->Actor && GLocalPlayerLight->Actor->IsBeingDeleted())
        ReleaseLocalPlayerLight();
}
} // namespace

void ReadMapImageRecords(ULevel* Level, FArchive& Reader)
{
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor) continue;
        u32 Flag = 0;
        Reader << Flag;
        if (Reader.Error) return; // a short image leaves the other records as loaded
        if (Flag != 1) continue;
        TArray<u32> Data;
        u32 Word = 0;
        Reader << Data << Word;
        if (Reader.Error) return;
        // A record of an actor without an instance is read past all the same.
        if (UStaticMeshInstance* Instance = UStaticMeshInstance::CastObject(Actor->StaticMeshInstance))
        {
            Instance->InstanceData = Data;
            Instance->InstanceWord = Word;
        }
    }
}

void ReleaseLocalPlayerLight()
{
    delete GLocalPlayerLight;
    GLocalPlayerLight = nullptr;
}

void MakeLocalPlayerLight(UViewport* Viewport)
{
    ReleaseLocalPlayerLight();
    AActor* Actor = Viewport ? Viewport->Actor : nullptr;
    if (!Actor) return;
    RegisterPurgeClearHook(DropDestroyedPlayerLight);
    GLocalPlayerLight = new FLightRenderRecord(Actor);
}

void StopOnUnloadableMap(const char* Map)
{
    char Found[PACKAGE_PathSize];
    if (!Map || !*Map) appFatalError("no map is named to load (the game ini's [URL] section has no map)");
    if (!appLocatePackageFile(Map, Found, sizeof(Found)))
        appFatalError("the map %s cannot be loaded: its file is missing", Map);
    // A file that opens but whose first word is not the package tag is no map package.
    u8 First[4] = {};
    if (FArchive* Reader = GFileManagerMain->CreateFileReader(Found, 0, GSilentDevice))
    {
        if (Reader->TotalSize() >= 4) Reader->Serialize(First, 4);
        delete Reader;
    }
    const u32 Tag = u32(First[0]) | u32(First[1]) << 8 | u32(First[2]) << 16 | u32(First[3]) << 24;
    if (Tag != PACKAGE_FILE_TAG)
        appFatalError("the map %s (%s) cannot be loaded: it is not a map package", Map, Found);
    // The loader's faults of the file itself read "<file>: <reason>".
    const char* Report = appLastLoaderReport();
    const s32 FoundLength = appStrlen(Found);
    if (appStrncmp(Report, Found, FoundLength) == 0 && Report[FoundLength] == ':')
        appFatalError("the map %s (%s) cannot be loaded: it is damaged (%s)", Map, Found, Report);
    appFatalError("the map %s (%s) cannot be loaded: it is not a map package (it holds no level)", Map,
                  Found);
}

bool MapPackageOnDisc(const char* MapName)
{
    if (!MapName || !*MapName) return false;
    if (GUseLinkList || GMakeLinkList) return true;
    char File[PACKAGE_PathSize];
    const s32 Written = std::snprintf(File, sizeof(File), "%s.vnt", MapName);
    if (Written < 0 || Written >= s32(sizeof(File))) return false;
    char Found[PACKAGE_PathSize];
    return appLocatePackageFile(File, Found, sizeof(Found)) != 0;
}

ULevel* UGameEngine::LoadMap(const FURLRecord& URL, FString& Error)
{
    Error = FString();
    appEmptyHook();
    if (Audio) Audio->StopAllSounds();
    if (Level) MapChangeHook();

    // The players leave: their controllers and pawns go with the old level.
    if (Client)
        for (UViewport* Viewport : Client->Viewports)
        {
            APlayerController* Controller = Viewport ? Viewport->Actor : nullptr;
            if (!Controller) continue;
            if (GLocalPlayerLight && GLocalPlayerLight->Actor == Controller) ReleaseLocalPlayerLight();
            Controller->Player = nullptr;
            Viewport->Actor = nullptr;
            if (ULevel* ControllerLevel = Controller->Level)
            {
                if (Controller->Pawn) ControllerLevel->DestroyActor(Controller->Pawn, 0);
                ControllerLevel->DestroyActor(Controller, 0);
            }
        }

    UObject* LeftPackage = nullptr;
    if (Level)
    {
        LeftPackage = Level->GetOuter();
        ResetPackageLoaders(LeftPackage);
        for (AActor* Actor : Level->Actors)
            if (Actor)
            {
                Actor->SpareHookA(); // the end-of-level hook
                RaiseNamedEvent(Actor, "PostEndPlay");
            }
        Level = nullptr;
    }

    // Core's typed load (this engine's loader takes no sandbox); a missing
    // package is fatal.
    appClearLoaderReport();
    GMisclassedActorField[0] = 0;
    const s32 DataFaults = GLoaderDataFaults;
    ULevel* Loaded = nullptr;
    // An object of the map or of a package it uses that was refused as
    // damaged (a mesh whose skin names bones its skeleton lacks, say) stops
    // the start as a damaged map does; the report names its file. It stops
    // at the fault, before the load's other objects are finished over it.
    char Refusal[320];
    std::snprintf(Refusal, sizeof(Refusal), "the map %s cannot be played", *URL.Map);
    GHaltOnLoaderDataFault = Refusal;
    {
        FFailureContext Loading("loading the map", *URL.Map);
        Loaded = ::LoadObject<ULevel>(nullptr, "MyLevel", *URL.Map, LOAD_ReportMissing);
    }
    const bool Halted = GHaltOnLoaderDataFault == nullptr;
    GHaltOnLoaderDataFault = nullptr;
    if (!Loaded) StopOnUnloadableMap(*URL.Map);
    if (GLoaderDataFaults != DataFaults && !Halted)
        appFatalError("the map %s cannot be played: %s", *URL.Map, appLastLoaderReport());
    if (GMisclassedActorField[0]) appFatalError("the map %s is damaged: %s", *URL.Map, GMisclassedActorField);
    if (AActor* Repeated = FindRepeatedActor(Loaded))
        appFatalError("the map %s is damaged: its actor list names %s (%s) twice", *URL.Map, *Repeated->Name,
                      *Repeated->Class->Name);
    // A material reference that leads back to where it started (one changed
    // byte makes a modifier its own inner material) would hold every walk of
    // the material for ever: the loop is cut and the map refused.
    char MaterialLoop[512] = "";
    if (BreakMaterialLoops(MaterialLoop, sizeof(MaterialLoop)))
        appFatalError("the map %s is damaged: %s", *URL.Map, MaterialLoop);
    // Actor 0 is the level info every step below reads.
    ALevelInfo* Info = Loaded->Actors.Num() > 0 ? ALevelInfo::CastObject(Loaded->Actors[0]) : nullptr;
    if (!Info)
        appFatalError(
            "the map %s is damaged: its first actor is not a level info (the package loader said: %s)",
            *URL.Map, appLastLoaderReport()[0] ? appLastLoaderReport() : "nothing");
    // Every view of a level walks its model: a map a client will draw needs
    // one (one changed byte of the level's reference empties it).
    if (Client && !Loaded->Model) appFatalError("the map %s is damaged: its level has no model", *URL.Map);
    Level = Loaded;
    Info->ComputerName = appGetComputerName();
    if (!URL.HasOptionText("load")) Level->URL = URL;
    Info->EngineVersionText = FString::Printf("%i", kEngineVersion);
    Info->MinVersionText = FString::Printf("%i", kMinNetVersion);
    Level->Engine = this;
    Level->TravelData = TravelData;

    const bool bEntry = Level->GetOuter()->GetFName() == FName::FromText("Entry");
    if (!bEntry)
    {
        Flush(0);
        BuildStaticMeshLineChecks(Level);
        ExchangeActorMeshRecords(Level);
        CollectLeftLevel(Level, LeftPackage);
    }

    Level->SetActorCollision(1, 0);
    u64 Connectivity[64];
    for (s32 i = 0; i < 64; i++)
        Connectivity[i] = Level->Model ? Level->Model->Zones[i].ConnectedZones : 0;
    BuildZoneDistances(Connectivity, Level->ZoneDistance);
    Level->UpdateClockFields(Info);

    if (!Info->Game)
    {
        UClass* GameClass = MapGameClass(URL, bEntry, Client != nullptr);
        Info->Game = static_cast<AGameInfo*>(Level->SpawnActor(GameClass, FName(NAME_None), FVector{},
                                                               FRotator{}, nullptr, 0, nullptr, nullptr));
    }

    Info->ModeFlags |= LIF_HighDetail;
    UViewport* First = Client && Client->Viewports.Num() ? Client->Viewports[0] : nullptr;
    if (First && First->RenderDevice && First->RenderDevice->ModeWord == 0)
        Info->ModeFlags &= ~LIF_HighDetail;

    Level->FirstDynamicActor = 0;
    if (!(Info->ModeFlags & LIF_EventsEnabled))
        BeginMapPlay(this, Level, Info);
    else
        Level->LevelTime = Info->LevelTimeCopy;

    ReorderActors(0);
    LinkMapGroups(Level);

    if (Client)
    {
        // At start-up there are no viewports yet: the players log in when
        // they are made.
        SpawnViewportPlayers(Client, Level, URL);
        if (Client->Viewports.Num()) MakeLocalPlayerLight(Client->Viewports[0]);
        if (Audio && Audio->GetViewport())
        {
            Audio->LoadSoundMap(Info->SoundMapName);
            Audio->NotifyMapChange(URL.Map, Level);
        }
        GLipSynchManager.Reset();
        GLipSynchManager.LoadSettings(*URL.Map);
        for (UViewport* Viewport : Client->Viewports)
        {
            if (!Viewport) continue;
            if (Viewport->Input) Viewport->Input->ClearInputState();
            if (Viewport->RenderDevice) Viewport->RenderDevice->Flush(Viewport);
        }
    }

    Level->MarkModified();
    LastURL = URL;
    if (Audio) Audio->CancelFadeOut();
    FMapList::SetCurrentByName(*URL.Map);
    Level->CreateActorRenderProxies();
    LoadGamePackage();
    return Level;
}

void UGameEngine::ReorderActors(s32 Flag)
{
    (void)Flag;
    Level->bActorsOrdered = 1;
    ALevelInfo* Info = static_cast<ALevelInfo*>(Level->Actors[0]);

    GRenderCompanion = {};
    GRenderCompanion.Actor = Info->RenderActor;
    if (AActor* RenderActor = Info->RenderActor)
    {
        RenderActor->ListFlags |= kMapRenderActorFlags;
        // Released with the global delete, as every render record is.
        ::operator delete(RenderActor->RenderProxy);
        auto* Record = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(RenderActor);
        Record->Update(1);
        RenderActor->RenderProxy = Record;
        GRenderCompanion.Companion = Record;
    }

    TArray<AActor*>& Actors = Level->Actors;
    TArray<AActor*> Ordered;
    Ordered.Empty(Actors.Num());
    for (s32 i = 0; i < Actors.Num() && i < 2; i++)
        Ordered.AddItem(Actors[i]);
    auto IsStatic = [](const AActor* Actor) { return Actor && (Actor->RuntimeFlags & kMapStaticActor); };
    for (s32 i = 2; i < Actors.Num(); i++)
        if (IsStatic(Actors[i]) && !NeedsRenderRecord(Actors[i])) Ordered.AddItem(Actors[i]);
    Level->StaticActorCount = Ordered.Num();
    for (s32 i = 2; i < Actors.Num(); i++)
        if (IsStatic(Actors[i]) && NeedsRenderRecord(Actors[i])) Ordered.AddItem(Actors[i]);
    Level->FirstDynamicActor = Ordered.Num();

    // The rows' old entries name the old order.
    for (FTickRow& Row : Level->TickRows)
    {
        Row.Parity = 0;
        Row.Weight = 0;
        Row.ActorIndices.Empty();
    }
    for (s32 i = 2; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        if (!Actor || IsStatic(Actor)) continue;
        const s32 Index = Ordered.AddItem(Actor);
        // In active-list mode the tick word is the zone list's slot.
        if (GTickListMode == 0) Level->AssignTickRow(Actor, Index);
    }

    Actors = Ordered;
    for (s32 i = 0; i < Actors.Num(); i++)
        if (Actors[i]) Actors[i]->LevelIndex = i;

    // In active-list mode every loaded actor but the static ones goes into
    // the tick list its ListFlags choose. Pawns whose zone update filed them
    // already keep their place: a second entry would be left behind when
    // they leave the lists.
    if (GTickListMode && GZoneTickListsReady)
        for (s32 i = 2; i < Actors.Num(); i++)
            if (AActor* Actor = Actors[i]; Actor && !IsStatic(Actor) && Actor->TickSlot == NO_TICK_LIST_SLOT)
                Actor->AddToLevelLists(Actor->ZoneNumber);
}

void UGameEngine::LoadGamePackage()
{
    if (!Level || !Level->Actors.Num()) return;
    ALevelInfo* Info = static_cast<ALevelInfo*>(Level->Actors[0]);
    // The last game row is the grenade's: the multiplayer program's game
    // package grenade, or the single-player program's framework one, loaded
    // with the framework's classes.
    constexpr s32 GrenadeRow = LEVEL_PRECACHE_GAME_COUNTS - 1;
    if (UPackage* Game = FindPackageByName(FName::FromText("Korvath")))
        for (s32 Row = 0; Row < (GBuildSinglePlayer ? GrenadeRow : LEVEL_PRECACHE_GAME_COUNTS); Row++)
            PrecacheClass(Game, GGamePrecacheClasses[Row], Info->PrecacheCounts[GamePrecacheCountSlot(Row)]);
    if (UPackage* Framework = FindPackageByName(FName::FromText("Tarsis")))
    {
        if (GBuildSinglePlayer)
            PrecacheClass(Framework, "EGrenade", Info->PrecacheCounts[GamePrecacheCountSlot(GrenadeRow)]);
        for (s32 Row = 0; Row < LEVEL_PRECACHE_COUNTS - LEVEL_PRECACHE_GAME_COUNTS; Row++)
            PrecacheClass(Framework, GFrameworkPrecacheClasses[Row],
                          Info->PrecacheCounts[LEVEL_PRECACHE_GAME_COUNTS + Row]);
    }
    Level->SpawnableLights.Empty(8);
    Level->SpawnableLights.AddZeroed(8);
}
