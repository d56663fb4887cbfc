// The game engine's URL opening, the zone distance table of a map load, and
// the slots through which a travel, a save and a load are requested.
#include "core/base/runtime_helpers.h"
#include "core/package/linker.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/mesh/audio_subsystem.h"
#include "engine/mesh/static_mesh.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/info.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"
#include "engine/world/package_helpers.h"

#include <cstring>

s32 GEngineClient = 1;
void (*GRelaunchHook)(bool, const char*, s32, s32) = nullptr;

void DestroyEngineNetworkDevice()
{
    if (!GGameEngine || !GGameEngine->NetworkDevice) return;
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

s32 UGameEngine::OpenURL(FURLRecord& URL, FString& Error)
{
    Error = FString();

    // A link file names the server to open instead.
    if (EndsWithNoCase(*URL.Map, ".vantor"))
    {
        char Server[1024];
        if (!GConfigCache->GetString("Link", "Server", Server, sizeof(Server), *URL.Map))
        {
            Error = FString::Printf(LocalizeError("InvalidLink", "Engine"), *URL.Map);
            return 0;
        }
        FURLRecord Linked;
        Linked.Parse(nullptr, Server, URLMODE_New);
        URL = Linked;
    }
    if (!URL.bValid)
    {
        Error = FString::Printf(LocalizeError("InvalidUrl", "Engine"), *URL.ToString(0));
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
