// The game engine's map load over a level the object loader hands back: the
// level info's fields, the start-up events in their passes (deleted actors
// skipped), the restored clock of a level already begun, the actor order
// with its tick rows and render actor, the attachments and group links, the
// players leaving the old level, the entry package's shortcuts, the
// line-check and memory-image records of another package, and the
// game-package precache.
#include "core/base/program_variant.h"
#include "core/base/trace.h"
#include "core/tests/support/fatal_check.h"
#include "core/io/archive.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "core/object/object.h"
#include "engine/actor/map_list.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/mesh/static_mesh.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/light_render_record.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Bases itself as it is told and answers a group key; collects the members
// filed under its own key.
class AMapLoadProbe : public ATestActor
{
    DECLARE_CLASS(AMapLoadProbe, ATestActor, 0, Core)
public:
    AMapLoadProbe() {}
    // Only records what the load passes in: nothing is notified and no bone is refreshed, so a
    // test reads back exactly the base and floor normal the load chose.
    void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        (void)Notify, (void)SkipBoneRefresh;
        Base = NewBase;
        BaseNormal = FloorNormal;
    }
    FName GetEventNameA() override { return GroupKey; }
    // The map can file several actors under one key, so the whole map is walked and each pair
    // compared with Tag instead of a single lookup being made.
    void CollectMembers(const TMap<FName, AActor*>& NameMap) override
    {
        // Counted before any key is compared, so a probe that was asked but owns no members still
        // shows 1 with an empty Members list.
        Collected++;
        for (const auto& Pair : NameMap)
            if (Pair.Key == Tag) Members.push_back(Pair.Value);
    }
    FName GroupKey;
    FVector BaseNormal{};
    s32 Collected = 0;
    std::vector<AActor*> Members;
};

// The level the loader answers for "MyLevel", and the names it was asked
// for; other objects come from the loader it replaced.
ULevel* GMapLoadLevel = nullptr;
std::vector<std::string> GMapLoadFiles;
// Holds the hook that was installed before the fixture's own. It must never be LoadMapTestLoader
// itself, or a request for anything but a level would call itself without end.
UObject* (*GMapLoadFallback)(UClass*, UObject*, const char*, const char*, u32) = nullptr;

// Stands in for the object loader while a test runs. Just the exact class ULevel is answered here,
// whatever Outer and Flags say; game classes and other objects still take the normal road through
// the fallback.
UObject* LoadMapTestLoader(UClass* Class, UObject* Outer, const char* Path, const char* FileName, u32 Flags)
{
    if (Class == ULevel::StaticClass())
    {
        GMapLoadFiles.push_back(std::string(Path) + "@" + (FileName ? FileName : ""));
        // The same level is handed out for each request until NewLevel or TearDown changes it, so
        // a test calls NewLevel before each load that should bring a different level.
        return GMapLoadLevel;
    }
    return GMapLoadFallback(Class, Outer, Path, FileName, Flags);
}

// Fixture for loads without a package on disc. It swaps several process-wide globals (loader hook,
// URL defaults, config cache, tick list mode) for its own values and puts the old ones back, so
// that tests do not depend on the order they run in.
class MapLoadTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        // Both copies are taken before the hook is replaced: one for TearDown to restore, one for
        // LoadMapTestLoader to forward to. Taken after the next line, the fallback would be the
        // test loader itself.
        SavedLoader = GMapLoadFallback = GLoadObjectHook;
        GLoadObjectHook = LoadMapTestLoader;
        SavedDefaults = GURLDefaults;
        GURLDefaults.Protocol = "vantor";
        GURLDefaults.MapExt = "vnt";
        // The cache is initialised before it becomes the global one. Main was constructed along
        // with the fixture, so the in-memory file manager is already in place at this point.
        Cache.Init("Game.ini", "User.ini", 0);
        SavedCache = GConfigCache;
        GConfigCache = &Cache;
        GMapLoadFiles.clear();
        SavedTickMode = GTickListMode;
        // Mode 0 is the one in which the load assigns tick rows. The active-list test sets 1
        // itself, before it loads.
        GTickListMode = 0;
        Engine = new (Pkg, N("MapEngine")) UMapLoadingEngine;
        // Actors of this class record the five events named here. PostEndPlay is among them so
        // that leaving a level can be seen as well as starting one.
        Recording = MakeRecordingClass(
            "MapStarter", {"PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState", "PostEndPlay"},
            ATestActor::StaticClass());
    }
    void TearDown() override
    {
        // Objects given to Keep leave the root set whether the test passed or stopped early at a
        // failed assertion.
        for (UObject* Object : Kept)
            UObject::RemoveFromRootSet(Object);
        GLoadObjectHook = SavedLoader;
        GConfigCache = SavedCache;
        GURLDefaults = SavedDefaults;
        GMapLoadLevel = nullptr;
        GTickListMode = SavedTickMode;
        // A test points these at archives on its own stack. Clearing them here covers a test that
        // ends before it does so itself.
        GMapImageReader = GMapImageWriter = nullptr;
        GRenderCompanion = {};
        // The light and the companion record above are globals that refer to actors of the test,
        // so both are dropped before the base fixture tears down.
        ReleaseLocalPlayerLight();
        EventRecorderTest::TearDown();
    }

    // A level in the package PackageName whose play has not begun, answered
    // for the next load.
    FTestLevelBuilder& NewLevel(const char* PackageName)
    {
        // An existing package is found again, so two levels made for "Entry" in one test share one
        // package object.
        UObject* Package = UObject::FindOrCreatePackage(nullptr, N(PackageName));
        // The number of builders so far keeps names apart inside a shared package: the first
        // level's actors start with "Entry0", the second's with "Entry1". The order test relies on
        // this when it expects "Entry0Brush".
        const std::string Prefix = std::string(PackageName) + std::to_string(Builders.size());
        // Each builder lives in its own allocation, so a reference returned earlier stays valid
        // when the vector grows. Tests hold the old level's builder while they make the new one.
        Builders.push_back(std::make_unique<FTestLevelBuilder>(Package, Prefix.c_str()));
        FTestLevelBuilder& Builder = *Builders.back();
        // With this flag set the load would take the level as already begun and send no start-up
        // events.
        Builder.Info->ModeFlags &= ~LIF_EventsEnabled;
        // A second actor stands where the level's brush does.
        Builder.AddActor<ATestActor>("Brush");
        GMapLoadLevel = Builder.Level;
        return Builder;
    }
    // An actor of Class added to the builder's level.
    AActor* Add(FTestLevelBuilder& Builder, UClass* Class, const char* Name)
    {
        // For classes known only at run time, such as Recording, which cannot be a template
        // argument of the builder's AddActor. The links to the level, its info and the actor's own
        // index are therefore set by hand; LevelIndex must match the slot in Actors.
        AActor* Actor = static_cast<AActor*>(Spawn(Class, Name));
        Actor->Level = Builder.Level;
        Actor->LevelInfo = Builder.Info;
        Actor->LevelIndex = Builder.Level->Actors.AddItem(Actor);
        return Actor;
    }
    ULevel* Load(const char* Text)
    {
        FURLRecord URL;
        URL.Parse(nullptr, Text, URLMODE_New);
        // Starts with text so that the check for an empty string proves the load cleared it,
        // rather than that it was never touched.
        FString Error("stale");
        ULevel* Loaded = Engine->LoadMap(URL, Error);
        EXPECT_STREQ(*Error, "");
        return Loaded;
    }
    // Walks the recording in the order it was made and filters by actor, so events of different
    // actors stay interleaved. That is what shows passes: A.PreBeginPlay, B.PreBeginPlay, then
    // A.BeginPlay, and so on.
    std::vector<std::string> EventsIn(const std::vector<AActor*>& Actors) const
    {
        std::vector<std::string> Names;
        for (const FRecordedEvent& Event : Recorded)
            for (AActor* Actor : Actors)
                if (Event.Object == Actor) Names.push_back(std::string(Actor->GetName()) + "." + Event.Name);
        return Names;
    }

    // In the root set until the test ends.
    void Keep(UObject* Object)
    {
        // The root set entry protects the object from collection, and the entry in Kept lets
        // TearDown take it out again. One without the other would leak a root or remove nothing.
        UObject::AddToRootSet(Object);
        Kept.push_back(Object);
    }

    // Not in the root set by default. The test that loads a level from another package adds it
    // with Keep, because a collection runs there.
    UMapLoadingEngine* Engine = nullptr;
    UClass* Recording = nullptr;
    std::vector<UObject*> Kept;
    std::vector<std::unique_ptr<FTestLevelBuilder>> Builders;
    UObject* (*SavedLoader)(UClass*, UObject*, const char*, const char*, u32) = nullptr;
    s32 SavedTickMode = 0;
    // Declared before Main, which refers to it: members are constructed in this order and
    // destroyed in reverse, so the file manager outlives its registration.
    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
    FConfigCache* SavedCache = nullptr;
    FURLDefaults SavedDefaults;
};

TEST_F(MapLoadTest, StartUpEventsRunInPassesOverTheLiveActors)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    AActor* First = Add(Builder, Recording, "First");
    AActor* Deleted = Add(Builder, Recording, "Deleted");
    AActor* Paused = Add(Builder, Recording, "Paused");
    Deleted->RuntimeFlags |= RF_Deleted;         // bit 19: skipped
    Paused->RuntimeFlags |= RF_TicksWhilePaused; // bit 23: an ordinary live actor
    // First has a mesh with the collision flag, so the absence of line-check records further down
    // is due to the package and not to a lack of meshes.
    UStaticMesh* Mesh = new (Pkg, N("EntryMesh")) UStaticMesh;
    Mesh->MeshFlags = 1;
    First->StaticMesh = Mesh;
    // Both clocks start at 40 so that the zeros expected after the load show a reset.
    Builder.Level->LevelTime = 40.0f;
    Builder.Info->LevelTimeCopy = 40.0f;
    Engine->TravelData = "Carried";

    ULevel* Loaded = Load("Harbour.vnt?Difficulty=2");
    ASSERT_EQ(Loaded, Builder.Level);
    // The options behind the question mark are not part of the file name the loader is asked for.
    EXPECT_EQ(GMapLoadFiles, std::vector<std::string>{"MyLevel@Harbour.vnt"});
    // Each event reaches all live actors before the next event starts, in the order of the actor
    // list. Deleted appears in no pass.
    EXPECT_EQ(EventsIn({First, Deleted, Paused}),
              (std::vector<std::string>{"First.PreBeginPlay", "Paused.PreBeginPlay", "First.BeginPlay",
                                        "Paused.BeginPlay", "First.PostBeginPlay", "Paused.PostBeginPlay",
                                        "First.SetInitialState", "Paused.SetInitialState"}));

    ALevelInfo* Info = Builder.Info;
    // Masking with both flags checks two things at once: events are enabled and the sound mute is
    // off when the load returns.
    EXPECT_EQ(Info->ModeFlags & (LIF_EventsEnabled | LIF_SoundsMuted), u32(LIF_EventsEnabled));
    EXPECT_EQ(Loaded->LevelTime, 0.0f);
    EXPECT_EQ(Info->LevelTimeCopy, 0.0f);
    EXPECT_NE(Info->RuntimeFlags & 0x20000u, 0u) << "the level info's zone is kept";
    EXPECT_EQ(Engine->SetUpHooks, 1);
    EXPECT_STREQ(*Info->ComputerName, "Computer");
    EXPECT_STREQ(*Info->EngineVersionText, "829");
    EXPECT_STREQ(*Info->MinVersionText, "600");
    EXPECT_EQ(Loaded->Engine, Engine);
    EXPECT_STREQ(*Loaded->TravelData, "Carried");
    EXPECT_STREQ(*Loaded->URL.Map, "Harbour.vnt");
    EXPECT_STREQ(*Engine->LastURL.Map, "Harbour.vnt");
    EXPECT_EQ(Engine->Level, Loaded);
    // The entry package gets the plain game class and skips the other
    // package's work.
    ASSERT_NE(Info->Game, nullptr);
    // Compares the exact class, since IsA would also accept a class derived from AGameInfo.
    EXPECT_EQ(Info->Game->GetClass(), AGameInfo::StaticClass());
    EXPECT_NE(Loaded->CollisionStructure, nullptr);
    EXPECT_EQ(Loaded->StaticMeshLineChecks.Num(), 0) << "the entry package makes no line-check records";
    EXPECT_EQ(Engine->GamePackageLoads, 1);
    EXPECT_EQ(Engine->MapChanges, 0); // no level was left
    EXPECT_EQ(Loaded->SpawnableLights.Num(), 8);
    for (AActor* Slot : Loaded->SpawnableLights)
        EXPECT_EQ(Slot, nullptr);
    EXPECT_EQ(Info->ModeFlags & LIF_HighDetail, u32(LIF_HighDetail)) << "no render device to lower it";
}

TEST_F(MapLoadTest, ALevelAlreadyBegunOnlyGetsItsTimeBackAndLoadKeepsItsURL)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    AActor* Actor = Add(Builder, Recording, "Again");
    // Puts back the flag NewLevel cleared, which makes this level one whose play has begun.
    Builder.Info->ModeFlags |= LIF_EventsEnabled;
    // The copy in the level info is the source here: LevelTime must come back as 12.5 instead of
    // being reset to 0 as on a fresh start.
    Builder.Info->LevelTimeCopy = 12.5f;
    Builder.Level->URL.Map = "Stored.vnt";

    ULevel* Loaded = Load("Other.vnt?load");
    EXPECT_EQ(Loaded->LevelTime, 12.5f);
    EXPECT_TRUE(EventsOf(Actor).empty());
    EXPECT_EQ(Engine->SetUpHooks, 0);
    // The load option leaves the level's stored URL alone, while the engine's LastURL still takes
    // the URL that was asked for.
    EXPECT_STREQ(*Loaded->URL.Map, "Stored.vnt");
    EXPECT_STREQ(*Engine->LastURL.Map, "Other.vnt");
}

TEST_F(MapLoadTest, TheGameOptionNamesTheGameClass)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    ATestGameInfo::StaticClass(); // the class exists once its package is loaded
    Load("Harbour.vnt?game=Core.TestGameInfo");
    ASSERT_NE(Builder.Info->Game, nullptr);
    EXPECT_EQ(Builder.Info->Game->GetClass(), ATestGameInfo::StaticClass());

    // A level info that has its game keeps it.
    FTestLevelBuilder& Second = NewLevel("Entry");
    // This local hides the fixture's Kept list for the rest of the test. The actor is linked as
    // the info's game before the load, so the load finds one and makes none.
    AGameInfo* Kept = static_cast<AGameInfo*>(Add(Second, ATestGameInfo::StaticClass(), "KeptGame"));
    Second.Info->Game = Kept;
    Load("Harbour.vnt");
    EXPECT_EQ(Second.Info->Game, Kept);
    // The first load left no level behind; the second one leaves the first level, which is the
    // single change counted.
    EXPECT_EQ(Engine->MapChanges, 1);
}

TEST_F(MapLoadTest, ActorsAreOrderedStaticFirstAndGetTickRowsAndIndices)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    AActor* Dynamic = Builder.AddActor<ATestActor>("Dynamic", 0);
    AActor* LateStatic = Builder.AddActor<ATestActor>("LateStatic", 1);
    AActor* PlainStatic = Builder.AddActor<AZoneInfo>("PlainStatic", 1); // info actors need no render record
    AActor* Render = Builder.AddActor<ATestActor>("Render", 2);
    // This flag marks the two actors as static. They are added around and after dynamic ones so
    // that the load has to move them: Info, Brush, Dynamic, LateStatic, PlainStatic, Render
    // becomes Info, Brush, PlainStatic, LateStatic, Dynamic, Render.
    LateStatic->RuntimeFlags |= 0x8000;
    PlainStatic->RuntimeFlags |= 0x8000;
    Builder.Info->RenderActor = Render;
    // A value other than 0, so that the zero expected after the load proves the row was reset.
    Builder.Level->TickRows[1].Parity = 1;

    ULevel* Loaded = Load("Harbour.vnt");
    // At least the six actors placed here must exist before the fixed indices below are read; the
    // game actor comes on top of them.
    ASSERT_GE(Loaded->Actors.Num(), 6);
    EXPECT_EQ(Loaded->Actors[0], Builder.Info);
    EXPECT_STREQ(Loaded->Actors[1]->GetName(), "Entry0Brush");
    EXPECT_EQ(Loaded->Actors[2], PlainStatic);
    EXPECT_EQ(Loaded->Actors[3], LateStatic);
    EXPECT_EQ(Loaded->StaticActorCount, 3);
    // An index into Actors, not a count of dynamic actors: slots 0 to 3 come before it and slot 4
    // holds Dynamic.
    EXPECT_EQ(Loaded->FirstDynamicActor, 4);
    EXPECT_EQ(Loaded->Actors[4], Dynamic);
    EXPECT_EQ(Loaded->Actors[5], Render);
    EXPECT_TRUE(Loaded->bActorsOrdered);
    for (s32 i = 0; i < Loaded->Actors.Num(); i++)
        EXPECT_EQ(Loaded->Actors[i]->LevelIndex, i);
    // The dynamic actors (the game actor after them) are entered anew.
    EXPECT_EQ(Loaded->TickRows[1].Parity, 0);
    // Totals the entries over all rows. With seven actors and a first dynamic index of 4 it would
    // be 3: Dynamic, Render and the game actor.
    s32 Entered = 0;
    for (const FTickRow& Row : Loaded->TickRows)
        for (s32 Index : Row.ActorIndices)
        {
            EXPECT_GE(Index, Loaded->FirstDynamicActor);
            Entered++;
        }
    EXPECT_EQ(Entered, Loaded->Actors.Num() - Loaded->FirstDynamicActor);

    // The render actor keeps a record of its own, which its destruction frees.
    EXPECT_EQ(Render->ListFlags & 0x1800u, 0x1800u);
    ASSERT_NE(Render->RenderProxy, nullptr);
    // The global pair names the actor together with its record, so destroying the actor has to
    // clear the pair as well as the actor's own pointer.
    EXPECT_EQ(GRenderCompanion.Actor, Render);
    EXPECT_EQ(GRenderCompanion.Companion, Render->RenderProxy);
    EXPECT_EQ(static_cast<FActorRenderRecord*>(Render->RenderProxy)->Actor, Render);
    // The actor can still be read on the next line, because destroying it does not yet free it;
    // that is left to the purge.
    EXPECT_EQ(Loaded->DestroyActor(Render, 0), 1);
    EXPECT_EQ(Render->RenderProxy, nullptr);
    EXPECT_EQ(GRenderCompanion.Actor, nullptr);
}

TEST_F(MapLoadTest, InActiveListModeTheZoneListsAreRebuiltAndNoTickRowsAssigned)
{
    GTickListMode = 1;
    FTestLevelBuilder& Builder = NewLevel("Entry");
    AActor* Walker = Builder.AddActor<ATestActor>("Walker", 2);
    Builder.Level->ZoneTickLists[5].ZoneIndex = 0; // a list that the rebuild gives its own index again
    // Cleared first, so that the 1 read after the load was set by the load itself.
    GZoneTickListsReady = 0;
    ULevel* Loaded = Load("Harbour.vnt");
    EXPECT_EQ(GZoneTickListsReady, 1);
    EXPECT_EQ(Loaded->ZoneTickLists[5].ZoneIndex, 5);
    // Before its zone update every live actor leaves its zone list's slot.
    EXPECT_EQ(Walker->TickSlot, NO_TICK_LIST_SLOT);
    for (const FTickRow& Row : Loaded->TickRows)
        EXPECT_EQ(Row.ActorIndices.Num(), 0);
}

TEST_F(MapLoadTest, AttachmentsAndGroupLinks)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    auto* Crate = static_cast<AMapLoadProbe*>(Add(Builder, AMapLoadProbe::StaticClass(), "Crate"));
    auto* Rider = static_cast<AMapLoadProbe*>(Add(Builder, AMapLoadProbe::StaticClass(), "Rider"));
    auto* Owner = static_cast<AMapLoadProbe*>(Add(Builder, AMapLoadProbe::StaticClass(), "Owner"));
    auto* Member = static_cast<AMapLoadProbe*>(Add(Builder, AMapLoadProbe::StaticClass(), "Member"));
    auto* Stranger = static_cast<AMapLoadProbe*>(Add(Builder, AMapLoadProbe::StaticClass(), "Stranger"));
    Crate->Tag = N("CrateTag");
    // The load looks for an actor whose Tag equals this name and makes it the base. Rider names
    // CrateTag and so lands on Crate; Crate is given no such name and keeps no base.
    Rider->ScriptNameC = N("CrateTag");
    Owner->Tag = N("Squad");
    Member->GroupKey = N("Squad");
    // This bit is what separates Member from Stranger. Both answer the key Squad, but just the one
    // with the bit is filed under it.
    Member->ListFlags |= 0x40;
    Stranger->GroupKey = N("Squad"); // not a group member: not filed

    Load("Harbour.vnt");
    EXPECT_EQ(Rider->Base, Crate);
    EXPECT_EQ(Rider->BaseNormal.Z, 1.0f);
    EXPECT_EQ(Crate->Base, nullptr);
    EXPECT_EQ(Owner->Collected, 1);
    EXPECT_EQ(Owner->Members, std::vector<AActor*>{Member});
    // Stranger is asked to collect like Owner is, but finds nothing under its own Tag. Its
    // GroupKey plays no part in what it collects.
    EXPECT_EQ(Stranger->Collected, 1);
    EXPECT_TRUE(Stranger->Members.empty());
}

TEST_F(MapLoadTest, PlayersLeaveTheOldLevelAndTheNewOneBecomesCurrent)
{
    FTestLevelBuilder& Old = NewLevel("Entry");
    AActor* Leaving = Add(Old, Recording, "Leaving");
    // Makes Old the engine's current level, so that the second load has a level and its players to
    // leave.
    Load("First.vnt");

    auto* Client = new (Pkg, N("MapClient")) UTestClient;
    auto* Viewport = new (Client, N("MapViewport")) UTestViewport;
    Client->Viewports.AddItem(Viewport);
    Engine->Client = Client;
    auto* Controller =
        static_cast<ATestPlayerController*>(Add(Old, ATestPlayerController::StaticClass(), "Pc"));
    auto* Pawn = static_cast<APawn*>(Add(Old, ATestPawn::StaticClass(), "PcPawn"));
    // Controller and viewport point at each other and the controller at its pawn. The load has to
    // undo both directions of the player link and delete controller and pawn together.
    Controller->Pawn = Pawn;
    Controller->Player = Viewport;
    Viewport->Actor = Controller;
    MakeLocalPlayerLight(Viewport);
    ASSERT_NE(GLocalPlayerLight, nullptr);
    EXPECT_EQ(GLocalPlayerLight->Actor, Controller);
    // Drops the start-up events of the first load, so that what is recorded for Leaving afterwards
    // comes from the change of level alone.
    Recorded.clear();

    FTestLevelBuilder& New = NewLevel("Entry");
    ULevel* Loaded = Load("Second.vnt");
    EXPECT_EQ(Loaded, New.Level);
    EXPECT_EQ(Engine->MapChanges, 1);
    EXPECT_EQ(Viewport->Actor, nullptr);
    EXPECT_EQ(Controller->Player, nullptr);
    EXPECT_TRUE(Controller->IsBeingDeleted());
    EXPECT_TRUE(Pawn->IsBeingDeleted());
    EXPECT_EQ(GLocalPlayerLight, nullptr) << "the light of the controller that left";
    EXPECT_EQ(EventsOf(Leaving), std::vector<std::string>{"PostEndPlay"});
    // The new level's plain game logs nobody in, so there is no player light.
    EXPECT_EQ(GLocalPlayerLight, nullptr);
    EXPECT_EQ(GMapListCurrent, 0);
    Engine->Client = nullptr;
}

TEST_F(MapLoadTest, SoundIsStoppedBeforeAndTheSoundMapLoadedWithAListeningViewport)
{
    auto* Audio = new (Pkg, N("MapAudio")) UFakeAudioSubsystem;
    Engine->Audio = Audio;
    auto* Client = new (Pkg, N("SoundClient")) UTestClient;
    Engine->Client = Client;
    FTestLevelBuilder& Builder = NewLevel("Entry");
    Builder.Info->SoundMapName = "HarbourSounds";
    Load("Harbour.vnt");
    // No viewport listens: no sound map.
    EXPECT_EQ(Audio->CountOf(48), 1);
    EXPECT_EQ(Audio->CountOf(49), 0);
    EXPECT_EQ(Audio->CountOf(76), 1);

    // The one condition changed for the second load is the viewport. That load is enough to take
    // call 49 from 0 to 1.
    Audio->Viewport = new (Client, N("Listener")) UTestViewport;
    NewLevel("Entry");
    Load("Dock.vnt");
    EXPECT_EQ(Audio->CountOf(48), 2);
    EXPECT_EQ(Audio->CountOf(49), 1);
    EXPECT_EQ(Audio->CountOf(54), 1);
    EXPECT_EQ(Audio->CountOf(76), 2);
    Engine->Audio = nullptr;
    Engine->Client = nullptr;
}

TEST_F(MapLoadTest, AMissingGameClassIsFatal)
{
    NewLevel("Entry");
    // While this object lives, a fatal check reaches the test as an FFatalCheckFailed exception,
    // which the next line expects.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Load("Harbour.vnt?game=Core.NoSuchGame"), FFatalCheckFailed);
}

TEST_F(MapLoadTest, ThePlayerLightGoesWithItsControllersPurge)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    auto* Controller = static_cast<AActor*>(Add(Builder, ATestPlayerController::StaticClass(), "LitPc"));
    auto* Viewport = new (Pkg, N("LitViewport")) UTestViewport;
    // Called first with a viewport that has no actor, which must leave the global light null.
    MakeLocalPlayerLight(Viewport);
    EXPECT_EQ(GLocalPlayerLight, nullptr) << "no actor, no light";
    Viewport->Actor = static_cast<APlayerController*>(Controller);
    MakeLocalPlayerLight(Viewport);
    ASSERT_NE(GLocalPlayerLight, nullptr);
    EXPECT_EQ(GLocalPlayerLight->Actor, Controller);
    // Destroying and purging are separate steps, and the light is checked after both. The viewport
    // still holds the purged controller's address at that point, so its pointer is cleared last.
    Builder.Level->DestroyActor(Controller, 0);
    Builder.Level->PurgeDestroyedActors(1);
    EXPECT_EQ(GLocalPlayerLight, nullptr);
    Viewport->Actor = nullptr;
}

// A static mesh whose first collision triangle has the corners 3, 1 and 2.
UStaticMesh* CollidingMesh(UObject* Outer, const char* Name, bool bCollides)
{
    auto* Mesh = new (Outer, FName::FromText(Name, 1)) UStaticMesh;
    // Bit 0 decides whether the load makes line-check records for the mesh. The geometry is the
    // same either way, so the flag alone sets Solid and Soft apart.
    Mesh->MeshFlags = bCollides ? 1 : 0;
    Mesh->CollisionVertices.Array.AddItem(FVector{1, 2, 3, 0});
    Mesh->CollisionVertices.Array.AddItem(FVector{4, 5, 6, 0});
    Mesh->CollisionVertices.Array.AddItem(FVector{7, 8, 9, 0});
    // Corner numbers count from zero: 2, 0, 1 select the third, first and second vertex, whose X
    // values are 7, 1 and 4.
    Mesh->CollisionTriangles.Array.AddItem(FStaticCollisionTriangle{2, 0, 1, 0});
    return Mesh;
}

TEST_F(MapLoadTest, AnotherPackageGetsLineChecksAndWritesOrReadsTheImageRecords)
{
    // The level survives the collection through the engine; the meshes and
    // instances, which test actors hold in no script property, are kept.
    Keep(Engine);
    // The package is not Entry, which puts the load on its longer path: line checks, image records
    // and a collection.
    FTestLevelBuilder& Builder = NewLevel("Harbour");
    UObject* Package = Builder.Level->GetOuter();
    AActor* Solid = Builder.AddActor<ATestActor>("Solid");
    AActor* Soft = Builder.AddActor<ATestActor>("Soft");
    AActor* Bare = Builder.AddActor<ATestActor>("Bare");
    AActor* Broken = Builder.AddActor<ATestActor>("Broken");
    Solid->StaticMesh = CollidingMesh(Package, "SolidMesh", true);
    // A triangle naming a corner past the mesh's vertices gives that corner zero.
    Broken->StaticMesh = CollidingMesh(Package, "BrokenMesh", true);
    // The mesh has vertices 0 to 2, so 9 names none. The first and last corner stay valid and must
    // still be read, giving X values of 7, 0 and 4.
    Broken->StaticMesh->CollisionTriangles.Array[0].Corner1 = 9;
    Keep(Broken->StaticMesh);
    Soft->StaticMesh = CollidingMesh(Package, "SoftMesh", false);
    Keep(Solid->StaticMesh);
    Keep(Soft->StaticMesh);
    auto* Instance = new (Package, N("SolidInstance")) UStaticMeshInstance;
    Instance->InstanceData.AddItem(0x11223344);
    Instance->InstanceData.AddItem(5);
    Instance->InstanceWord = 77;
    Solid->StaticMeshInstance = Instance;
    Keep(Instance);
    // One bit per connected zone, building the chain 1 - 2 - 3. Zone 1 reaches zone 3 in two
    // steps, and zone 4, joined to nothing, stays at 255.
    Builder.Model->Zones[1].ConnectedZones = 1ull << 2;
    Builder.Model->Zones[2].ConnectedZones = (1ull << 1) | (1ull << 3);
    Builder.Model->Zones[3].ConnectedZones = 1ull << 2;
    // Without a client the server's default game is made.
    Cache.SetString("Engine.Engine", "DefaultServerGame", "Core.TestGameInfo", "System");
    ATestGameInfo::StaticClass();

    TArray<u8> Bytes;
    FArrayWriter Image(Bytes);
    // The global points at a local archive, so it is set for this one load and cleared straight
    // after it.
    GMapImageWriter = &Image;
    ULevel* Loaded = Load("Harbour.vnt");
    GMapImageWriter = nullptr;
    ASSERT_EQ(Loaded, Builder.Level);
    // Solid and Broken get a record, in actor order. Soft's mesh lacks the collision flag and Bare
    // has no mesh.
    ASSERT_EQ(Loaded->StaticMeshLineChecks.Num(), 2);
    const FStaticMeshLineCheck& BrokenCheck = Loaded->StaticMeshLineChecks[1];
    EXPECT_EQ(BrokenCheck.Actor, Broken);
    EXPECT_EQ(BrokenCheck.Corners[0].X, 7.0f);
    EXPECT_EQ(BrokenCheck.Corners[1].X, 0.0f);
    EXPECT_EQ(BrokenCheck.Corners[2].X, 4.0f);
    const FStaticMeshLineCheck& Check = Loaded->StaticMeshLineChecks[0];
    EXPECT_EQ(Check.Flag, 0);
    EXPECT_EQ(Check.Actor, Solid);
    EXPECT_EQ(Check.Corners[0].X, 7.0f);
    EXPECT_EQ(Check.Corners[1].X, 1.0f);
    EXPECT_EQ(Check.Corners[2].Z, 6.0f);
    EXPECT_EQ(Loaded->ZoneDistance[1][3], 2);
    EXPECT_EQ(Loaded->ZoneDistance[3][3], 0);
    EXPECT_EQ(Loaded->ZoneDistance[1][4], 255);
    ASSERT_NE(Builder.Info->Game, nullptr);
    EXPECT_EQ(Builder.Info->Game->GetClass(), ATestGameInfo::StaticClass()) << "the configured default game";

    // A flag word per actor of the loaded package (info, brush, four
    // actors) and Solid's record: a one-byte count, two words and the word.
    EXPECT_EQ(Bytes.Num(), 6 * 4 + 1 + 2 * 4 + 4);

    // Reading the same bytes back into a fresh level restores the record.
    FTestLevelBuilder& Again = NewLevel("Harbour");
    UObject* AgainPackage = Again.Level->GetOuter();
    // The stream has no names, so the actors must stand in the same order as when it was written.
    // The one with the instance comes right after the brush, where Solid stood.
    AActor* SolidAgain = Again.AddActor<ATestActor>("SolidB");
    Again.AddActor<ATestActor>("SoftB");
    Again.AddActor<ATestActor>("BareB");
    Again.AddActor<ATestActor>("BrokenB");
    // The instance exists but is left unfilled. Its words can therefore only come from the bytes
    // read.
    auto* Restored = new (AgainPackage, N("RestoredInstance")) UStaticMeshInstance;
    SolidAgain->StaticMeshInstance = Restored;
    Keep(Restored);
    FArrayReader Reader(Bytes);
    GMapImageReader = &Reader;
    Load("Harbour.vnt");
    GMapImageReader = nullptr;
    ASSERT_EQ(Restored->InstanceData.Num(), 2);
    EXPECT_EQ(Restored->InstanceData[0], 0x11223344u);
    EXPECT_EQ(Restored->InstanceData[1], 5u);
    EXPECT_EQ(Restored->InstanceWord, 77u);
    (void)Bare;
}

TEST_F(MapLoadTest, ThePrecacheReadsTheLevelInfosCountsInTableOrder)
{
    FTestLevelBuilder& Builder = NewLevel("Entry");
    // No load runs in this test, so the level is made current by hand for the precache to find its
    // counts and lists.
    Engine->Level = Builder.Level;
    // Without the packages nothing spawns; the light slots are made all the same.
    Builder.Level->SpawnableLights.AddItem(Builder.Info);
    // The qualified name calls UGameEngine's own function directly, past any override in the test
    // engine.
    Engine->UGameEngine::LoadGamePackage();
    EXPECT_EQ(Builder.Level->ActorPools.Num(), 0);
    ASSERT_EQ(Builder.Level->SpawnableLights.Num(), 8);
    for (AActor* Slot : Builder.Level->SpawnableLights)
        EXPECT_EQ(Slot, nullptr);

    // Pooled classes in both packages.
    UPackage* SavedPkg = Pkg;
    std::vector<UClass*> Classes;
    for (const char* Package : {"Korvath", "Tarsis"})
    {
        // MakeClass creates its class in Pkg, so Pkg is pointed at each package in turn and put
        // back after the loop.
        Pkg = static_cast<UPackage*>(UObject::FindOrCreatePackage(nullptr, N(Package)));
        // Names beginning with K go to Korvath and the others to Tarsis. The list is walked once
        // per package, so Classes holds the four K names at 0 to 3, EPawnFire at 4 and EGrenade at
        // 5.
        for (const char* Name :
             {"KVTSniperBolt", "KVTPickupEffect", "KVTTockSpark", "KVTGrenadeMulti", "EPawnFire", "EGrenade"})
            if ((Name[0] == 'K') == (Package[0] == 'K'))
            {
                Classes.push_back(MakeClass(Name, ATestActor::StaticClass()));
                FinishClass(Classes.back());
                Classes.back()->Defaults = ATestActor::StaticClass()->Defaults;
            }
    }
    Pkg = SavedPkg;
    s32* Counts = Builder.Info->PrecacheCounts;
    Counts[0] = 0;  // KVTSniperBolt: none
    Counts[27] = 1; // KVTPickupEffect
    Counts[28] = 5; // read by no row
    Counts[39] = 2; // the grenade, and KVTTockSpark's too
    Counts[47] = 3; // EPawnFire, the last framework row
    Engine->UGameEngine::LoadGamePackage();
    auto Spawned = [&](UClass* Class)
    {
        s32 Count = 0;
        // Counts exact class matches and skips empty slots. Each comparison adds 0 or 1.
        for (AActor* Actor : Builder.Level->Actors)
            Count += Actor && Actor->GetClass() == Class;
        return Count;
    };
    ASSERT_EQ(Classes.size(), 6u);
    EXPECT_EQ(Spawned(Classes[0]), 0);
    EXPECT_EQ(Spawned(Classes[1]), 1);
    EXPECT_EQ(Spawned(Classes[2]), 2);
    // The grenade: the game package's in the multiplayer program, the
    // framework's in the single-player one.
    EXPECT_EQ(Spawned(Classes[3]), GBuildSinglePlayer ? 0 : 2);
    EXPECT_EQ(Spawned(Classes[4]), 3);
    EXPECT_EQ(Spawned(Classes[5]), GBuildSinglePlayer ? 2 : 0);
    // One pool for each class that spawned: the pickup effect, the spark, one grenade class and
    // EPawnFire. The sniper bolt's count of 0 makes none.
    EXPECT_EQ(Builder.Level->ActorPools.Num(), 4);

    // A grenade count of 0 loads no grenade in either program.
    const s32 Grenades = Spawned(Classes[3]) + Spawned(Classes[5]);
    // The grenades spawned earlier remain in the level, so the check compares with the earlier
    // total of 2 and not with 0.
    Counts[39] = 0;
    Engine->UGameEngine::LoadGamePackage();
    EXPECT_EQ(Spawned(Classes[3]) + Spawned(Classes[5]), Grenades);
}

} // namespace
