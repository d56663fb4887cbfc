// The game engine's URL opening (link files, failure texts, the entry level,
// restart, other protocols), the travel request, the save and load hooks,
// and the zone distance table of a map load.
#include "engine/runtime/tests/support/input_fixture.h"

#include "core/text/localize.h"
#include "core/text/parse.h"
#include "engine/runtime/engine.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records the maps it is asked to load and the engine slots the opening calls.
class UOpenURLEngine : public UFakeEngine
{
    DECLARE_CLASS(UOpenURLEngine, UFakeEngine, 0, Core)
public:
    UOpenURLEngine() {}
    ULevel* LoadMap(const FURLRecord& URL, FString&) override
    {
        Loaded.emplace_back(*URL.Map);
        return LoadResult;
    }
    void MapChangeHook() override { MapChanges++; }
    void ProgressMessage(const char* Text, const char* Text2, float Seconds) override
    {
        Progress.push_back(std::string(Text) + "|" + Text2 + "|" + std::to_string(Seconds));
    }
    std::vector<std::string> Loaded;
    ULevel* LoadResult = nullptr;
    s32 MapChanges = 0;
    std::vector<std::string> Progress;
};

class APrecacheProbe : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(APrecacheProbe, AActor, 0, Core)
public:
    APrecacheProbe() {}
};

class MapLoading : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Saved = {GCoreStarted, GEngineClient};
        GCoreStarted = 1;
        SavedDefaults = GURLDefaults;
        GURLDefaults.Protocol = "vantor";
        GURLDefaults.LocalMap = "Start.vnt";
        GURLDefaults.MapExt = "vnt";
        Files.SetText("Engine.int", "[Errors]\r\n"
                                    "InvalidLink=Bad link %s\r\n"
                                    "InvalidUrl=Bad address %s\r\n"
                                    "ConnectionFailed=Lost\r\n"
                                    "ServerOpen=No servers here\r\n");
        Open = new (Pkg, N("OpenEngine")) UOpenURLEngine;
        Open->LoadResult = Level;
    }
    void TearDown() override
    {
        GCoreStarted = Saved[0];
        GEngineClient = Saved[1];
        GURLDefaults = SavedDefaults;
        InputTest::TearDown();
    }
    FURLRecord URL(const char* Text)
    {
        FURLRecord Record;
        Record.Parse(nullptr, Text, URLMODE_New);
        return Record;
    }
    // A local URL of the map: a map text with another extension than the
    // maps' would parse as a host.
    FURLRecord MapURL(const char* Map)
    {
        FURLRecord Record = URL("Placeholder");
        Record.Map = Map;
        return Record;
    }
    // Opens Text; the answer, with the error text in Error.
    s32 OpenText(const char* Text)
    {
        FURLRecord Record = URL(Text);
        Error = "stale";
        return Open->OpenURL(Record, Error);
    }

    UOpenURLEngine* Open = nullptr;
    FString Error;
    std::array<s32, 2> Saved{};
    FURLDefaults SavedDefaults;
};

TEST_F(MapLoading, FailuresAnswerZeroWithTheirLocalisedText)
{
    // A link file without "[Link] Server" names the map in its text.
    Files.SetText("Far.vantor.ini", "[Other]\r\nServer=Elsewhere\r\n");
    FURLRecord Far = MapURL("Far.vantor");
    EXPECT_EQ(Open->OpenURL(Far, Error), 0);
    EXPECT_STREQ(*Error, "Bad link Far.vantor");

    // A host with the default protocol: nothing to say with the client flag.
    EXPECT_EQ(OpenText("vantor://host.example/Map"), 0);
    EXPECT_STREQ(*Error, "");
    GEngineClient = 0;
    EXPECT_EQ(OpenText("vantor://host.example/Map"), 0);
    EXPECT_STREQ(*Error, "No servers here");

    // Another protocol fails without a text.
    EXPECT_EQ(OpenText("http://host.example/page"), 0);
    EXPECT_STREQ(*Error, "");

    FURLRecord Invalid;
    Error = "stale";
    EXPECT_EQ(Open->OpenURL(Invalid, Error), 0);
    EXPECT_EQ(std::string(*Error).rfind("Bad address ", 0), 0u) << *Error;
    EXPECT_TRUE(Open->Loaded.empty());
    EXPECT_EQ(Open->MapChanges, 0);
}

TEST_F(MapLoading, ALinkFileReplacesTheURLAndALocalMapLoads)
{
    // The cache gives a name without a 3- or 4-letter extension ".ini".
    Files.SetText("Near.vantor.ini", "[Link]\r\nServer=Harbour.vnt?Difficulty=2\r\n");
    FURLRecord Record = MapURL("Near.vantor");
    EXPECT_EQ(Open->OpenURL(Record, Error), 1);
    EXPECT_STREQ(*Record.Map, "Harbour.vnt");
    EXPECT_EQ(Open->Loaded, std::vector<std::string>{"Harbour.vnt"});

    // A failed load answers 0.
    Open->LoadResult = nullptr;
    EXPECT_EQ(OpenText("Dock.vnt"), 0);
    EXPECT_EQ(Open->Loaded.back(), "Dock.vnt");

    // "restart" opens the last URL.
    Open->LastURL = URL("Last.vnt");
    EXPECT_EQ(OpenText("Other.vnt?restart"), 0);
    EXPECT_EQ(Open->Loaded.back(), "Last.vnt");
}

TEST_F(MapLoading, EntryAndFailedReturnToTheEntryLevelWithoutLoading)
{
    if (Level->Actors.Num() == 0) Level->Actors.AddItem(Info);
    Open->EntryLevel = Level;
    Open->Level = Level;
    Info->RenderMode = 3;
    EXPECT_EQ(OpenText("Any.vnt?entry"), 1);
    EXPECT_EQ(Open->Level, Level);
    EXPECT_EQ(Info->RenderMode, 0);
    EXPECT_EQ(Open->MapChanges, 1);
    EXPECT_TRUE(Open->Progress.empty());

    Open->Level = nullptr;
    EXPECT_EQ(OpenText("Any.vnt?FAILED"), 1);
    EXPECT_EQ(Open->Level, Level);
    EXPECT_EQ(Open->Progress, std::vector<std::string>{"Lost||6.000000"});
    EXPECT_TRUE(Open->Loaded.empty());
}

TEST_F(MapLoading, TravelRequestsAndTheSaveAndLoadHooks)
{
    Open->UGameEngine::RequestTravel(Viewport, "Next.vnt?won", 1, 2, "MC0");
    EXPECT_STREQ(*Viewport->TravelURL, "Next.vnt?won");
    EXPECT_STREQ(*Viewport->TravelSaveName, "MC0");
    EXPECT_EQ(Viewport->TravelParam, 1);
    EXPECT_EQ(Viewport->TravelType, 2);

    // Both hooks answer 1; the load travels to the last map through the
    // level's engine.
    EXPECT_EQ(Engine->UGameEngine::SaveGameHook("MC0"), 1);
    Engine->LastURL = URL("Saved.vnt");
    Engine->Level = Level;
    Engine->Commands.clear();
    EXPECT_EQ(Engine->UGameEngine::ReloadForLoadGame("MC0"), 1);
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL MAPNAME=Saved.vnt"});
}

TEST_F(MapLoading, TheStartMapComesFromTheCommandLineWithOneFallback)
{
    const std::string SavedLine = appGetCommandLine();
    const FURLRecord Defaults = URL("Start.vnt");
    const struct
    {
        const char* Line;
        const char* Opened;
    } Cases[] = {
        {"Harbour.vnt -ul", "Harbour.vnt"},
        {"server Dock.vnt", "Dock.vnt"},
        {"SERVER", "Start.vnt"},
        {"-netjoin Group", "Start.vnt"},
        {"", "Start.vnt"},
    };
    for (const auto& Case : Cases)
    {
        appSetCommandLine(Case.Line);
        Open->Loaded.clear();
        const FURLRecord First = Open->BrowseStartMap(Defaults);
        EXPECT_STREQ(*First.Map, Case.Opened) << Case.Line;
        EXPECT_EQ(Open->Loaded, std::vector<std::string>{Case.Opened}) << Case.Line;
    }

    // A failed open without a text falls back to the start-up map once; the
    // answer stays the first parse.
    Open->LoadResult = nullptr;
    appSetCommandLine("Missing.vnt");
    Open->Loaded.clear();
    EXPECT_STREQ(*Open->BrowseStartMap(Defaults).Map, "Missing.vnt");
    EXPECT_EQ(Open->Loaded, (std::vector<std::string>{"Missing.vnt", "Start.vnt"}));
    // The start-up map itself failing is not opened again.
    appSetCommandLine("start.VNT");
    Open->Loaded.clear();
    Open->BrowseStartMap(Defaults);
    EXPECT_EQ(Open->Loaded, std::vector<std::string>{"start.VNT"});
    appSetCommandLine(SavedLine.c_str());
}

TEST_F(MapLoading, PrecachingParksSpawnedActorsOfAFoundClassOnly)
{
    UObject* Core = APrecacheProbe::StaticClass()->GetOuter();
    EXPECT_EQ(UGameEngine::FindPackageByName(FName::FromText("Core")), Core);
    EXPECT_EQ(UGameEngine::FindPackageByName(FName::FromText("NoSuchPackage")), nullptr);

    // Spawning reads the level info, actor 0.
    if (Level->Actors.Num() == 0) Level->Actors.AddItem(Info);
    ASSERT_EQ(Level->Actors[0], Info);
    Open->Level = Level;
    auto Probes = [&]
    {
        s32 N = 0;
        for (AActor* Actor : Level->Actors)
            N += Actor && Actor->IsA(APrecacheProbe::StaticClass());
        return N;
    };
    Open->PrecacheClass(Core, "PrecacheProbe", 0);
    Open->PrecacheClass(Core, "PrecacheProbe", -3);
    Open->PrecacheClass(Core, "NoSuchProbe", 2);
    EXPECT_EQ(Probes(), 0);
    Open->PrecacheClass(Core, "PrecacheProbe", 2);
    EXPECT_EQ(Probes(), 2);
    EXPECT_EQ(Level->ActorPools.Num(), 1);
}

TEST(ZoneDistances, PortalHopsAndUnreachableZones)
{
    // 0 - 1 - 2 - 3 in a chain, 4 touches 1, 5 and 63 stand alone.
    u64 Masks[64] = {};
    auto Link = [&](s32 A, s32 B)
    {
        Masks[A] |= 1ull << B;
        Masks[B] |= 1ull << A;
    };
    Link(0, 1);
    Link(1, 2);
    Link(2, 3);
    Link(1, 4);
    static u8 Distance[64][64];
    BuildZoneDistances(Masks, Distance);
    const struct
    {
        s32 From, To, Hops;
    } Cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2},   {0, 3, 3},   {3, 0, 3},   {4, 3, 3},
                 {4, 0, 2}, {5, 5, 0}, {5, 0, 255}, {0, 5, 255}, {63, 63, 0}, {63, 1, 255}};
    for (const auto& Case : Cases)
        EXPECT_EQ(Distance[Case.From][Case.To], Case.Hops) << Case.From << "->" << Case.To;
}

} // namespace
