// The game package's registration: the class table with each class's name,
// base, package, size and flags, a class asked for before the object system
// starts, the down-casts, the 25 event names in both name modes, and the
// package's natives, each at its number.
#include "game/korvath.h"

#include "game/camera/camera_volume.h"
#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"
#include "game/creatures.h"
#include "game/game_rules.h"
#include "game/interactions.h"
#include "game/movie_player.h"
#include "game/player/character.h"
#include "game/player/energy_bank.h"
#include "game/player/player_controller.h"
#include "game/projectiles.h"
#include "game/spawning.h"
#include "game/turrets.h"

#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/test_actor.h"

#include "core/object/class.h"
#include "core/tests/support/class_registration.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include "core/base/program_variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

// Holds the game package's registration to tables written out by hand, so that a class, event name
// or native that is added, dropped or renumbered without its row makes a test fail. The class and
// event tests run on fixtures that supply an object system, call the package's register function
// and then compare the global tables and variables it filled. The layout and native tests use no
// fixture: they read record sizes and the natives already recorded for the package. The two native
// tables work as a pair, one giving the printed name at each number and the other the function
// expected there, and the last tests use the first of them again with rows removed.
class KorvathRegistration : public ObjectSystemTest
{
};

// The table's rows, in registration order. The sizes are this host's: the
// records hold native pointers, so they are larger than the console's
// figures, and script subclasses start where the native record ends.
TEST_F(KorvathRegistration, EveryClassOfTheTableRegistersWithItsBaseSizeAndFlags)
{
    // Shorthand for the flags column below. A row with 0 expects neither flag from the table, and
    // the bits the native class constructor adds are passed separately, so they must not be
    // written into a row.
    const u32 C = CLASS_Config, CT = CLASS_Config | CLASS_Transient, T = CLASS_Transient;
    // Each row takes the size from the C++ type in the template argument, while the name and base
    // are spelled as text without the A or U prefix. AKVTPulseField, for example, is expected as
    // "KVTPulseField" on "KVTGroundPound", which is itself an earlier row. The position of a row
    // counts too, because the rows are checked against GKorvathClasses as the order.
    const FPackageClassRow Rows[] = {
        ClassRow<ASpawnFountain>("SpawnFountain", "Keypoint", 0),
        ClassRow<ARespawnGroupAI>("RespawnGroupAI", "EGroupAI", C),
        ClassRow<AKVTBasicWalker>("KVTBasicWalker", "EPawn", C),
        ClassRow<AKVTAbstractSkrel>("KVTAbstractSkrel", "KVTBasicWalker", C),
        ClassRow<AKVTAbstractTromk>("KVTAbstractTromk", "KVTBasicWalker", C),
        ClassRow<AKVTAbstractBattleSuit>("KVTAbstractBattleSuit", "EPawn", C),
        ClassRow<AKVTAbstractGrolm>("KVTAbstractGrolm", "EPawn", C),
        ClassRow<AKVTAIProfessional>("KVTAIProfessional", "EAIPawn", C),
        ClassRow<AKVTAbstractSimpleGroupTurret>("KVTAbstractSimpleGroupTurret", "EGameplayObject", C),
        ClassRow<AKVTAbstractTurret>("KVTAbstractTurret", "EDestroyableObject", C),
        ClassRow<AKVTAbstractStalactite>("KVTAbstractStalactite", "Actor", 0),
        ClassRow<AKVTRobix>("KVTRobix", "EPawn", C),
        ClassRow<AKVTRobixPattern>("KVTRobixPattern", "EPattern", 0),
        ClassRow<AKVTBattleSuitLaser>("KVTBattleSuitLaser", "EBlasterBolt", CT),
        ClassRow<AKVTDrumoBigShot>("KVTDrumoBigShot", "EProjectile", CT),
        ClassRow<AKVTLaserBeamDetector>("KVTLaserBeamDetector", "EDestroyableObject", C),
        ClassRow<AKVTGameInfo>("KVTGameInfo", "TarsisGameInfo", C),
        ClassRow<UKVTMPGameSettings>("KVTMPGameSettings", "Object", 0),
        ClassRow<UKVTMPGameStats>("KVTMPGameStats", "Object", 0),
        ClassRow<AKVTGroundPound>("KVTGroundPound", "Actor", C),
        ClassRow<AKVTInteractionTrigger>("KVTInteractionTrigger", "Trigger", 0),
        ClassRow<AKVTHackConsoleTrigger>("KVTHackConsoleTrigger", "KVTInteractionTrigger", 0),
        ClassRow<AKVTInteractionObject>("KVTInteractionObject", "EGameplayObject", C),
        ClassRow<AKVTHackConsole>("KVTHackConsole", "KVTInteractionObject", C),
        ClassRow<AKVTDisguiseHackConsole>("KVTDisguiseHackConsole", "KVTHackConsole", C),
        ClassRow<AKVTJumpAnchor>("KVTJumpAnchor", "Actor", C),
        ClassRow<AKVTLoot>("KVTLoot", "EGameplayObject", C),
        ClassRow<AKVTLootSpawnManager>("KVTLootSpawnManager", "Actor", C),
        ClassRow<AKVTTockController>("KVTTockController", "EAIController", C),
        ClassRow<AKVTMoviePlayer>("KVTMoviePlayer", "Actor", 0),
        ClassRow<AKVTPickup>("KVTPickup", "EPickup", C),
        ClassRow<AKVTCameraVolume>("KVTCameraVolume", "Volume", 0),
        ClassRow<UKVTSubActionCameraShake>("KVTSubActionCameraShake", "SubActionCameraShake", 0),
        ClassRow<AKVTPlayerCam>("KVTPlayerCam", "EPlayerCam", C),
        ClassRow<AKVTPlayerController>("KVTPlayerController", "EPlayerController", C),
        ClassRow<UKVTEnergyBank>("KVTEnergyBank", "Object", 0),
        ClassRow<AKVTPulseField>("KVTPulseField", "KVTGroundPound", C),
        ClassRow<AKVTVessa>("KVTVessa", "EPawn", C),
        ClassRow<AKVTShield>("KVTShield", "EFadeableActor", T),
        ClassRow<AKVTVessaImpostor>("KVTVessaImpostor", "EFadeableActor", C),
        ClassRow<AKVTRocket>("KVTRocket", "EProjectile", CT),
        ClassRow<AKVTShadow>("KVTShadow", "EFadeableActor", 0),
        ClassRow<AKVTTockShadow>("KVTTockShadow", "KVTShadow", 0),
        ClassRow<AKVTDynamicShadow>("KVTDynamicShadow", "KVTShadow", 0),
        ClassRow<AKVTSniperBolt>("KVTSniperBolt", "Actor", T),
        ClassRow<AKVTSniperHUD>("KVTSniperHUD", "SimpleHUD", T),
        ClassRow<AKVTStunBolt>("KVTStunBolt", "EProjectile", CT),
        ClassRow<AKVTSuicideRobixController>("KVTSuicideRobixController", "EAIController", 0),
        ClassRow<AKVTVexa_FighterBlasterBolt>("KVTVexa_FighterBlasterBolt", "EBlasterBolt", CT),
        ClassRow<AKVTToggleStaticMesh>("KVTToggleStaticMesh", "Actor", 0),
        ClassRow<AKVTTrackFollower>("KVTTrackFollower", "Actor", C),
    };
    // Stops the build when a class is added to the package's count but not here, or the other way
    // round, so the comparison below cannot run over a table of a different length.
    static_assert(std::size(Rows) == KORVATH_CLASS_COUNT);
    // Registration has to come first, since the comparison reads the class objects as registered.
    // The options then ask for the package name, the order, the constructor's extra flags and this
    // host's sizes to be checked along with each row.
    RegisterKorvathClasses();
    // The table's flags and those the native class constructor adds.
    ExpectPackageClasses(Rows, {.Package = "Korvath",
                                .Order = GKorvathClasses,
                                .ConstructorFlags = CLASS_NativeBuilt,
                                .HostSizes = true,
                                .WithinAndMeta = true});
    // The turret: 0x4 from the table, 0x12 from the constructor.
    EXPECT_EQ(AKVTAbstractTurret::StaticClass()->ClassFlags & 0x1F, 0x4u | 0x12u);
    // The mask keeps the config bit 0x4 and the transient bit 0x8, and both must be set: 0x4 | 0x8
    // = 0xC. The constructor's 0x12 contains neither bit, so a pass shows that both came from the
    // class's CT row. The turret check above uses the wider mask 0x1F and expects 0x16, which also
    // requires 0x8 to be clear for a class that is config only.
    EXPECT_EQ(AKVTBattleSuitLaser::StaticClass()->ClassFlags & 0xC, 0xCu);
}

// Script subclasses start their fields at the native class's size: the
// classes with fields of their own leave no padding after the last one.
TEST(KorvathLayout, NoTailPaddingAfterTheLastField)
{
    // Each check compares the whole record with the end of its last field. If a last field ended
    // at byte 92 of a record aligned to 8, sizeof would be 96 and the check would fail on the 4
    // bytes between. Whoever appends a field to one of these classes must name the new field here,
    // because the old one no longer ends the record.
    EXPECT_EQ(sizeof(UKVTEnergyBank), EndOfMember(&UKVTEnergyBank::BankOwner));
    EXPECT_EQ(sizeof(AKVTPlayerController), EndOfMember(&AKVTPlayerController::ResultCounters));
    EXPECT_EQ(sizeof(AKVTPlayerCam), EndOfMember(&AKVTPlayerCam::ActiveVolumes));
    EXPECT_EQ(sizeof(AKVTJumpAnchor), EndOfMember(&AKVTJumpAnchor::CameraMode));
    // This end matters to native code as well as to scripts: KVTTockShadow and KVTDynamicShadow
    // are both built on this record.
    EXPECT_EQ(sizeof(AKVTShadow), EndOfMember(&AKVTShadow::ShadowFlags));
    // Where the last real field would stop short of the record's alignment, a HostPadding member
    // takes up the rest, so the tail belongs to a declared field. It has to stay the last member
    // and be resized when the fields before it change.
    EXPECT_EQ(sizeof(AKVTDynamicShadow), EndOfMember(&AKVTDynamicShadow::HostPadding));
    EXPECT_EQ(sizeof(AKVTTrackFollower), EndOfMember(&AKVTTrackFollower::LagDamping));
    EXPECT_EQ(sizeof(AKVTVessa), EndOfMember(&AKVTVessa::HostPadding));
    EXPECT_EQ(sizeof(AKVTGroundPound), EndOfMember(&AKVTGroundPound::InnerRadius));
    EXPECT_EQ(sizeof(AKVTGameInfo), EndOfMember(&AKVTGameInfo::HostPadding));
    EXPECT_EQ(sizeof(UKVTMPGameSettings), EndOfMember(&UKVTMPGameSettings::KillLimit));
    EXPECT_EQ(sizeof(AKVTLootSpawnManager), EndOfMember(&AKVTLootSpawnManager::GoodsCount));
    EXPECT_EQ(sizeof(AKVTBattleSuitLaser), EndOfMember(&AKVTBattleSuitLaser::LaserFlags));
    EXPECT_EQ(sizeof(AKVTDrumoBigShot), EndOfMember(&AKVTDrumoBigShot::ExplosionClass));
    EXPECT_EQ(sizeof(AKVTRocket), EndOfMember(&AKVTRocket::ExplosionClass));
    EXPECT_EQ(sizeof(AKVTStunBolt), EndOfMember(&AKVTStunBolt::StunBoltFlags));
    EXPECT_EQ(sizeof(ARespawnGroupAI), EndOfMember(&ARespawnGroupAI::Fountains));
    EXPECT_EQ(sizeof(ASpawnFountain), EndOfMember(&ASpawnFountain::FountainFlags));
    EXPECT_EQ(sizeof(AKVTHackConsoleTrigger), EndOfMember(&AKVTHackConsoleTrigger::ConsoleName));
    EXPECT_EQ(sizeof(AKVTBasicWalker), EndOfMember(&AKVTBasicWalker::WalkerFlags));
    // Both levels of this chain are checked, the KVTBasicWalker base one line up and the derived
    // record here, so a gap can be traced to the record that introduced it.
    EXPECT_EQ(sizeof(AKVTAbstractSkrel), EndOfMember(&AKVTAbstractSkrel::HostPadding));
    EXPECT_EQ(sizeof(AKVTAbstractTromk), EndOfMember(&AKVTAbstractTromk::MountedActor3));
    EXPECT_EQ(sizeof(AKVTAbstractBattleSuit), EndOfMember(&AKVTAbstractBattleSuit::SuitActors));
    EXPECT_EQ(sizeof(AKVTAbstractGrolm), EndOfMember(&AKVTAbstractGrolm::PushDirection));
    EXPECT_EQ(sizeof(AKVTAbstractSimpleGroupTurret),
              EndOfMember(&AKVTAbstractSimpleGroupTurret::HostPadding));
    EXPECT_EQ(sizeof(AKVTAbstractTurret), EndOfMember(&AKVTAbstractTurret::TurretController));
    EXPECT_EQ(sizeof(AKVTRobix), EndOfMember(&AKVTRobix::PlayerIndex));
    // A class missing from this list is not checked at all, so a class that gains its first field
    // of its own needs a line here as well as its row in the class table.
    EXPECT_EQ(sizeof(AKVTTockController), EndOfMember(&AKVTTockController::HostPadding));
}

// Covers the route where StaticClass is called while the object system is down: the class is built
// at once and queued, and start-up later empties the queue and gives the class its index and
// package. The pointer handed out early must remain the right one afterwards, because callers may
// have kept it.
TEST_F(KorvathRegistration, AClassAskedForBeforeStartUpWaitsOnThePendingList)
{
    // The fixture's object system is dropped first, so that the StaticClass call below meets the
    // state before start-up.
    UObject::ForgetObjectSystem();
    // An assertion rather than an expectation, because everything after it is meaningless if the
    // system is still running.
    ASSERT_EQ(GObjectSystemStarted, 0);
    // This one request also has to produce the bases, since a class needs its SuperField. That is
    // why the checks below find EGroupAI and GroupAI already built, though the test never asks for
    // them.
    UClass* Group = ARespawnGroupAI::StaticClass();
    ASSERT_NE(Group, nullptr);
    // Its base chain was built on the way, every class object pending.
    bool Pending = false;
    // The pending list is threaded through HashNext, the link field of the objects themselves, so
    // walking it needs no separate container. The loop runs to the end and only notes whether
    // Group was met, because its place in the list depends on which other classes were queued.
    for (UObject* Waiting = GPendingRegistrations; Waiting; Waiting = Waiting->HashNext)
        Pending |= Waiting == Group;
    EXPECT_TRUE(Pending);
    // ClassObject is read directly instead of calling StaticClass on the base. A call could build
    // the base at that moment and hide that the request for the derived class had not done so.
    EXPECT_EQ(Group->SuperField, AEGroupAI::ClassObject);
    EXPECT_EQ(AEGroupAI::ClassObject->SuperField, AGroupAI::ClassObject);

    // Start-up takes over the queued classes. The null list head on the next line shows that none
    // was left behind, not just that Group was handled.
    UObject::StartObjectSystem();
    EXPECT_EQ(GPendingRegistrations, nullptr);
    // Asking again must give the same object. A second class object here would leave early holders
    // of the pointer with one the system does not know.
    EXPECT_EQ(ARespawnGroupAI::StaticClass(), Group);
    // Stops the test on a negative index, because the next line uses the value to look the object
    // up in the global table.
    ASSERT_GE(Group->Index, 0);
    EXPECT_EQ(UObject::GetIndexedObject(Group->Index), Group);
    EXPECT_STREQ(Group->GetOuter()->GetName(), "Korvath");
    // Looks the class up by package and name, the route that does not depend on the pointer or the
    // index. With the index check above, it shows that start-up entered the class in both places.
    EXPECT_EQ(UObject::FindObject(UClass::StaticClass(), Group->GetOuter(),
                                  FName::FromText("RespawnGroupAI", 0), 0),
              Group);
}

// Gives the cast test an object whose own class is one step below AKVTPlayerController, so a
// successful cast has to climb the chain and cannot pass by comparing the first class alone.
class ATestKVTPlayerController : public TNeutralActorSlots<AKVTPlayerController>
{
    // The declared base is AKVTPlayerController and not the TNeutralActorSlots template in
    // between. The template is plain C++ with no class object of its own here, so the chain the
    // casts walk goes straight from the test class to the game class.
    DECLARE_CLASS(ATestKVTPlayerController, AKVTPlayerController, 0, Core)
public:
    ATestKVTPlayerController() {}
};

// Tries each outcome of a cast: a match on a base, a match further up, an object of an unrelated
// branch, and null. The last two both give null, so a caller cannot tell a wrong class from a
// missing object by the result.
TEST_F(KorvathRegistration, CastsWalkTheClassChain)
{
    // Both objects go into one package made for this test, under their own names, which keeps them
    // apart from what the game package itself registers.
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("KorvathCasts", 1));
    auto* Player = new (Pkg, FName::FromText("Player", 1)) ATestKVTPlayerController;
    // A plain actor shares only the lower part of the chain with the player classes, so it serves
    // as the object that must be refused.
    auto* Actor = new (Pkg, FName::FromText("Actor", 1)) ATestActor;
    EXPECT_EQ(AKVTPlayerController::CastObject(Player), Player);
    // AEPlayerController lies above AKVTPlayerController, so the walk must go on past the first
    // game class to find it.
    EXPECT_EQ(AEPlayerController::CastObject(Player), Player);
    EXPECT_EQ(AKVTPlayerController::CastObject(Actor), nullptr);
    EXPECT_EQ(AKVTPlayerController::CastObject(nullptr), nullptr);
    EXPECT_EQ(AKVTPlayerCam::CastObject(nullptr), nullptr);
    EXPECT_EQ(AKVTPlayerCam::CastObject(Actor), nullptr);
    // The controller and the camera are both game actors but descend from EPlayerController and
    // EPlayerCam. Neither is on the other's chain, so this cast must fail even though the object
    // is a valid player object.
    EXPECT_EQ(AKVTPlayerCam::CastObject(Player), nullptr);
}

// The event names, normal and hashed.
class KorvathEventNames : public EventRecorderTest
{
};
// The same recorder fixture with hashed names turned on. In this mode a name's index is the hash
// of its text and not a position in GNames, so tests that index GNames belong to the fixture
// above.
class KorvathHashedEventNames : public EventRecorderTest
{
protected:
    bool HashedNames() const override { return true; }
};

// Checks the static tables first, then registers and checks the variables, and last raises an
// event to show that a registered name really reaches a handler.
TEST_F(KorvathEventNames, EveryNameIsRegisteredInOrderAndMarkedNative)
{
    // A set drops repeated texts, so its size equals the event count only if all the names differ.
    std::set<std::string> Texts(std::begin(GKorvathEventTexts), std::end(GKorvathEventTexts));
    EXPECT_EQ(Texts.size(), size_t(KORVATH_EVENT_COUNT));
    EXPECT_STREQ(GKorvathEventTexts[0], "RotateTowardsRotator");
    EXPECT_STREQ(GKorvathEventTexts[11], "SpawnNextEnemy");
    EXPECT_STREQ(GKorvathEventTexts[KORVATH_EVENT_COUNT - 1], "NotifyGroundPoundKill");
    // Slot 11 is checked in the text table and in the table of variables, because registration
    // depends on the two running in step. A name inserted into one of them alone would shift every
    // later pair.
    EXPECT_EQ(GKorvathEventNames[11], &KORVATH_SpawnNextEnemy);
    // Two names the framework registers too: one entry each.
    RegisterTarsisEventNames();
    // The framework registers first, so a name both of them use already exists when the game's
    // turn comes. The game's variable must then take the existing entry, which the comparison of
    // the two RotateTowardsRotator variables confirms.
    RegisterKorvathEventNames();
    // The single-player program has 24 names, the multiplayer one 25.
    EXPECT_EQ(KorvathEventCountInThisBuild(), GBuildSinglePlayer ? 24 : 25);
    // InitLootManager is the name that separates the two programs: 25 names less this one give 24.
    // In the single-player program its variable must stay NAME_None, and in the multiplayer one it
    // must not, so both sides are compared as booleans.
    EXPECT_EQ(KORVATH_InitLootManager == FName(NAME_None), GBuildSinglePlayer != 0);
    for (s32 i = 0; i < KORVATH_EVENT_COUNT; i++)
    {
        // A name left out of this program has a variable that still holds NAME_None, so comparing
        // it with its text would fail. The index must keep counting over it, since the tables have
        // the same slots in both programs.
        if (!IsKorvathEventInThisBuild(i)) continue;
        // The first star reads the FName through the table's pointer and the second asks that name
        // for its text. The next line compares the name itself, so a variable with the right text
        // but a different entry is caught too.
        EXPECT_STREQ(**GKorvathEventNames[i], GKorvathEventTexts[i]);
        EXPECT_EQ(*GKorvathEventNames[i], FName::FromText(GKorvathEventTexts[i], 0)) << GKorvathEventTexts[i];
    }
    EXPECT_EQ(KORVATH_RotateTowardsRotator, TARSIS_RotateTowardsRotator);
    // Add-and-mark mode: the new entry carries the native mark.
    const FNameEntry* Entry = GNames[KORVATH_SpawnNextEnemy.GetIndex()];
    // Stops before the flags are read through a null entry. Using the index as a position in
    // GNames holds only for this fixture's normal names.
    ASSERT_NE(Entry, nullptr);
    EXPECT_TRUE(Entry->Flags & 0x4000000);

    // The listener handles SpawnNextEnemy alone, which makes GetAnim, though a registered name, an
    // event with nobody to receive it.
    UClass* Class = MakeRecordingClass("SpawnListener", {"SpawnNextEnemy"});
    UObject* Listener = Spawn(Class, "Listener");
    RaiseTarsisEvent(Listener, KORVATH_SpawnNextEnemy);
    RaiseTarsisEvent(Listener, KORVATH_GetAnim); // no handler: nothing
    // Comparing the whole list checks two things at once: the handled event arrived exactly once,
    // and the unhandled one left no trace.
    EXPECT_EQ(EventsOf(Listener), (std::vector<std::string>{"SpawnNextEnemy"}));
}

// Repeats the delivery check in hashed mode, where the event has to be found by its hash.
TEST_F(KorvathHashedEventNames, TheVariablesHoldTheHashesAndFindTheEvents)
{
    // This call fills the KORVATH variables, so it must come before any of them is compared or
    // raised.
    RegisterKorvathEventNames();
    // The expected hash is taken from the text in capitals, while the event is written
    // SpawnNextEnemy in the tables and on the listener. The variable must hold that hash as its
    // index.
    EXPECT_EQ(KORVATH_SpawnNextEnemy.GetIndex(), appNameHash("SPAWNNEXTENEMY"));
    UClass* Class = MakeRecordingClass("HashedSpawnListener", {"SpawnNextEnemy"});
    UObject* Listener = Spawn(Class, "Listener");
    RaiseTarsisEvent(Listener, KORVATH_SpawnNextEnemy);
    RaiseTarsisEvent(Listener, KORVATH_GetAnim);
    // Two events were raised and one has a handler, so the count is 1. A count of 0 would mean the
    // hash did not find the handler, and 2 that the unhandled name was recorded.
    EXPECT_EQ(EventsOf(Listener).size(), 1u);
}

// The package's natives by number and the function bound at each.
const FPackageNativeRow kKorvathNatives[] = {
    {1008, "AKVTPlayerController::execFindAimAssistTarget"},
    {1202, "AKVTPlayerController::execUiHookB"},
    {1203, "AKVTPlayerController::execUiHookA"},
    {1206, "AKVTPlayerController::execAlwaysTrue"},
    {1207, "AKVTPlayerController::execTrackVisibleActors"},
    {1209, "AKVTPlayerController::execCollectTargetCandidates"},
    {1225, "AKVTPlayerCam::execPlaceApproach"},
    {1226, "AKVTPlayerCam::execAimApproach"},
    {1227, "AKVTPlayerCam::execBeginAnchorJump"},
    {1228, "AKVTPlayerCam::execPlaceAtAnchor"},
    {1229, "AKVTPlayerCam::execBeginAnchorApproach"},
    {1231, "AKVTPlayerCam::execPlaceApproachEased"},
    {1232, "AKVTPulseField::execStunPawnsInRange"},
    {1233, "AKVTPlayerCam::execAimApproachEased"},
    {1234, "AKVTPlayerCam::execPlaceWallSlide"},
    {1235, "AKVTPlayerCam::execAimWallSlide"},
    {1236, "AKVTPlayerCam::execPlaceCeilingSlide"},
    {1237, "AKVTPlayerCam::execAimCeilingSlide"},
    {1238, "AKVTPlayerCam::execPlaceSlideSide"},
    {1239, "AKVTPlayerCam::execAimSlideSide"},
    {1240, "AKVTPlayerCam::execPlaceSlideOrbit"},
    {1241, "AKVTPlayerCam::execPlaceSlideOrbitLimited"},
    {1242, "AKVTPlayerCam::execPlaceAnchorPoint"},
    {1243, "AKVTPlayerCam::execAimAnchorPoint"},
    {1244, "AKVTPlayerCam::execStartTransition"},
    {1245, "AKVTPlayerCam::execPlaceFollow"},
    {1246, "AKVTPlayerCam::execAimFollow"},
    {1247, "AKVTPlayerCam::execOrbitFollow"},
    {1248, "AKVTPlayerCam::execPlaceFreeLook"},
    {1249, "AKVTPlayerCam::execAimFreeLook"},
    {1251, "AKVTPlayerCam::execPlaceCameraPoint"},
    {1252, "AKVTPlayerCam::execAimCameraPoint"},
    {1253, "AKVTPlayerCam::execPlaceRaisedFollow"},
    {1254, "AKVTPlayerCam::execAimRaisedFollow"},
    {1255, "AKVTPlayerCam::execPlaceLevelFollow"},
    {1256, "AKVTPlayerCam::execAimLevelFollow"},
    {1257, "AKVTPlayerCam::execPlaceSnapBehind"},
    {1258, "AKVTPlayerCam::execAimSnapBehind"},
    {1259, "AKVTPlayerCam::execOrbitStep"},
    {1260, "AKVTPlayerCam::execPlaceVolumeCamera"},
    {1261, "AKVTPlayerCam::execAimVolumeCamera"},
    {1262, "AKVTPlayerCam::execPlaceKeepDistance"},
    {1263, "AKVTPlayerCam::execAimKeepDistance"},
    {1264, "AKVTPlayerCam::execPlaceChase"},
    {1265, "AKVTPlayerCam::execAimChase"},
    {1267, "AKVTPlayerController::execUpdateSniperView"},
    {1268, "AKVTPlayerCam::execPlaceBehind"},
    {1269, "AKVTPlayerCam::execAimBehind"},
    {1270, "AKVTPlayerCam::execPlaceAnchor"},
    {1271, "AKVTPlayerCam::execAimAnchor"},
    {1272, "AKVTPlayerCam::execPlaceTranslate"},
    {1273, "AKVTPlayerCam::execAimTranslate"},
    {1274, "AKVTPlayerCam::execPlaceLeash"},
    {1275, "AKVTPlayerCam::execAimLeash"},
    {1276, "AKVTPlayerCam::execPlaceMotionFollow"},
    {1277, "AKVTPlayerCam::execAimMotionFollow"},
    {1278, "AKVTPlayerCam::execPlaceRising"},
    {1279, "AKVTPlayerCam::execAimRising"},
    {1280, "AKVTVessa::execTraceForHit"},
    {1281, "AKVTPlayerCam::execPlaceStill"},
    {1282, "AKVTPlayerCam::execAimStill"},
    {1283, "AKVTPlayerCam::execPlaceFixedDistance"},
    {1284, "AKVTPlayerCam::execAimFixedDistance"},
    {1285, "AKVTVessa::execIsRoomBlocked"},
    {1286, "AKVTPlayerCam::execPlaceCloseBehind"},
    {1287, "AKVTPlayerCam::execAimCloseBehind"},
    {1314, "AKVTPlayerController::execRestoreTravelGoals"},
    {1317, "AKVTAbstractTurret::execCanTarget"},
    {1318, "AKVTAbstractTurret::execFindTarget"},
    {1502, "AKVTShadow::execUpdateShadow"},
    {1504, "AKVTPlayerController::execSetGameSpeed"},
    {1505, "AKVTPlayerController::execDebugGameSpeedUp"},
    {1506, "AKVTPlayerController::execDebugGameSpeedDown"},
    {1507, "AKVTPlayerController::execCheckMeleeHits"},
    {1508, "AKVTPlayerController::execIsPitchOutOfRange"},
    {1509, "AKVTPlayerController::execFindKidnapper"},
    {1521, "AKVTPlayerController::execPickTargetByYaw"},
    {1522, "UKVTEnergyBank::execTickModifiers"},
    {1523, "AKVTTockController::execFindNearestPawn"},
    {1524, "AKVTPlayerController::execUpdateZoomFOV"},
    {1527, "AKVTPlayerController::execUpdateInteractionProximity"},
    {1528, "AKVTRobix::execIsSpotFree"},
    {1529, "AKVTVessa::execIsLocationFree"},
    {1530, "AKVTPlayerController::execThrowNearbyPawns"},
    {1531, "AKVTGroundPound::execApplyGroundPound"},
    {1600, "AKVTPlayerCam::execStartShake"},
    {1601, "AKVTPlayerCam::execStopShake"},
    {1602, "AKVTPlayerCam::execPlaceMountCamera"},
    {1603, "AKVTPlayerCam::execAimMountCamera"},
    {1604, "AKVTAbstractStalactite::execTraceHit"},
    {1605, "AKVTPlayerCam::execUpdateShake"},
    {1606, "AKVTAbstractGrolm::execLineCheckActor"},
    {1609, "AKVTAbstractGrolm::execProbeSurroundings"},
    {1701, "AKVTPlayerController::execGetStickAxes"},
    {1801, "AKVTPlayerController::execUpdateHudValues"},
    {1802, "AKVTPlayerController::execShowOverlayPage"},
    {1904, "AKVTVessa::execSetRideActor"},
    {1905, "AKVTVessa::execUpdateRidePose"},
    {1906, "AKVTTrackFollower::execAttachToScene"},
    {1908, "AKVTPlayerController::execFollowViewAnchor"},
    {2120, "AKVTMoviePlayer::execPlayMovie"},
    {2121, "AKVTMoviePlayer: native 2121"},
};

// The functions at those numbers.
const FBoundNative kBoundKorvathNatives[] = {
    {1522, static_cast<FNativeFunction>(&UKVTEnergyBank::execTickModifiers)},
    {1801, static_cast<FNativeFunction>(&AKVTPlayerController::execUpdateHudValues)},
    {1314, static_cast<FNativeFunction>(&AKVTPlayerController::execRestoreTravelGoals)},
    {1504, static_cast<FNativeFunction>(&AKVTPlayerController::execSetGameSpeed)},
    {1505, static_cast<FNativeFunction>(&AKVTPlayerController::execDebugGameSpeedUp)},
    {1506, static_cast<FNativeFunction>(&AKVTPlayerController::execDebugGameSpeedDown)},
    {1508, static_cast<FNativeFunction>(&AKVTPlayerController::execIsPitchOutOfRange)},
    {1206, static_cast<FNativeFunction>(&AKVTPlayerController::execAlwaysTrue)},
    {1203, static_cast<FNativeFunction>(&AKVTPlayerController::execUiHookA)},
    {1202, static_cast<FNativeFunction>(&AKVTPlayerController::execUiHookB)},
    {1802, static_cast<FNativeFunction>(&AKVTPlayerController::execShowOverlayPage)},
    {1701, static_cast<FNativeFunction>(&AKVTPlayerController::execGetStickAxes)},
    {1600, static_cast<FNativeFunction>(&AKVTPlayerCam::execStartShake)},
    {1601, static_cast<FNativeFunction>(&AKVTPlayerCam::execStopShake)},
    {1603, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimMountCamera)},
    {1605, static_cast<FNativeFunction>(&AKVTPlayerCam::execUpdateShake)},
    {1235, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimWallSlide)},
    {1237, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimCeilingSlide)},
    {1239, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimSlideSide)},
    {1249, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimFreeLook)},
    {1254, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimRaisedFollow)},
    {1256, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimLevelFollow)},
    {1258, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimSnapBehind)},
    {1263, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimKeepDistance)},
    {1265, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimChase)},
    {1269, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimBehind)},
    {1273, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimTranslate)},
    {1275, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimLeash)},
    {1277, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimMotionFollow)},
    {1279, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimRising)},
    {1282, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimStill)},
    {1284, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimFixedDistance)},
    {1287, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimCloseBehind)},
    {1502, static_cast<FNativeFunction>(&AKVTShadow::execUpdateShadow)},
    {1906, static_cast<FNativeFunction>(&AKVTTrackFollower::execAttachToScene)},
    {1529, static_cast<FNativeFunction>(&AKVTVessa::execIsLocationFree)},
    {1285, static_cast<FNativeFunction>(&AKVTVessa::execIsRoomBlocked)},
    {1280, static_cast<FNativeFunction>(&AKVTVessa::execTraceForHit)},
    {1904, static_cast<FNativeFunction>(&AKVTVessa::execSetRideActor)},
    {1905, static_cast<FNativeFunction>(&AKVTVessa::execUpdateRidePose)},
    {1232, static_cast<FNativeFunction>(&AKVTPulseField::execStunPawnsInRange)},
    {1531, static_cast<FNativeFunction>(&AKVTGroundPound::execApplyGroundPound)},
    {2120, static_cast<FNativeFunction>(&AKVTMoviePlayer::execPlayMovie)},
    {2121, static_cast<FNativeFunction>(&AKVTMoviePlayer::execMovieQueryZero)},
    {1527, static_cast<FNativeFunction>(&AKVTPlayerController::execUpdateInteractionProximity)},
    {1530, static_cast<FNativeFunction>(&AKVTPlayerController::execThrowNearbyPawns)},
    {1507, static_cast<FNativeFunction>(&AKVTPlayerController::execCheckMeleeHits)},
    {1509, static_cast<FNativeFunction>(&AKVTPlayerController::execFindKidnapper)},
    {1209, static_cast<FNativeFunction>(&AKVTPlayerController::execCollectTargetCandidates)},
    {1008, static_cast<FNativeFunction>(&AKVTPlayerController::execFindAimAssistTarget)},
    {1521, static_cast<FNativeFunction>(&AKVTPlayerController::execPickTargetByYaw)},
    {1207, static_cast<FNativeFunction>(&AKVTPlayerController::execTrackVisibleActors)},
    {1267, static_cast<FNativeFunction>(&AKVTPlayerController::execUpdateSniperView)},
    {1524, static_cast<FNativeFunction>(&AKVTPlayerController::execUpdateZoomFOV)},
    {1908, static_cast<FNativeFunction>(&AKVTPlayerController::execFollowViewAnchor)},
    {1253, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceRaisedFollow)},
    {1255, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceLevelFollow)},
    {1257, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceSnapBehind)},
    {1262, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceKeepDistance)},
    {1264, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceChase)},
    {1268, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceBehind)},
    {1272, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceTranslate)},
    {1274, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceLeash)},
    {1276, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceMotionFollow)},
    {1278, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceRising)},
    {1281, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceStill)},
    {1283, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceFixedDistance)},
    {1286, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceCloseBehind)},
    {1227, static_cast<FNativeFunction>(&AKVTPlayerCam::execBeginAnchorJump)},
    {1229, static_cast<FNativeFunction>(&AKVTPlayerCam::execBeginAnchorApproach)},
    {1243, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimAnchorPoint)},
    {1244, static_cast<FNativeFunction>(&AKVTPlayerCam::execStartTransition)},
    {1251, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceCameraPoint)},
    {1259, static_cast<FNativeFunction>(&AKVTPlayerCam::execOrbitStep)},
    {1270, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceAnchor)},
    {1271, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimAnchor)},
    {1245, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceFollow)},
    {1246, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimFollow)},
    {1247, static_cast<FNativeFunction>(&AKVTPlayerCam::execOrbitFollow)},
    {1248, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceFreeLook)},
    {1228, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceAtAnchor)},
    {1242, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceAnchorPoint)},
    {1602, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceMountCamera)},
    {1234, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceWallSlide)},
    {1236, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceCeilingSlide)},
    {1238, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceSlideSide)},
    {1240, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceSlideOrbit)},
    {1241, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceSlideOrbitLimited)},
    {1260, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceVolumeCamera)},
    {1261, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimVolumeCamera)},
    {1225, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceApproach)},
    {1226, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimApproach)},
    {1231, static_cast<FNativeFunction>(&AKVTPlayerCam::execPlaceApproachEased)},
    {1233, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimApproachEased)},
    {1252, static_cast<FNativeFunction>(&AKVTPlayerCam::execAimCameraPoint)},
    {1317, static_cast<FNativeFunction>(&AKVTAbstractTurret::execCanTarget)},
    {1318, static_cast<FNativeFunction>(&AKVTAbstractTurret::execFindTarget)},
    {1523, static_cast<FNativeFunction>(&AKVTTockController::execFindNearestPawn)},
    {1528, static_cast<FNativeFunction>(&AKVTRobix::execIsSpotFree)},
    {1604, static_cast<FNativeFunction>(&AKVTAbstractStalactite::execTraceHit)},
    {1606, static_cast<FNativeFunction>(&AKVTAbstractGrolm::execLineCheckActor)},
    {1609, static_cast<FNativeFunction>(&AKVTAbstractGrolm::execProbeSurroundings)},
};

// Compares the hand-written pair of tables with what the package really bound. The name table is
// sorted by number and the function table is not, so rows have to be matched by number and not by
// position.
TEST(KorvathNatives, EveryNumberIsBoundToItsEntryAndNoOther)
{
    // The counts are asserted before the comparison, so a row added to one table alone stops the
    // test here. A new native needs a row in each table and both figures raised.
    ASSERT_EQ(std::size(kKorvathNatives), 102u);
    ASSERT_EQ(std::size(kBoundKorvathNatives), 102u);
    // The function table holds member pointers of different classes, each cast to the common
    // FNativeFunction type so that they can sit in one array and be compared with the bound ones.
    ExpectPackageNatives(kKorvathNatives, kBoundKorvathNatives, false, "Korvath");
    // Numbers inside the package's camera block that are not its own (the
    // framework binds some).
    for (s32 Other : {1230, 1250, 1266})
        EXPECT_FALSE(std::any_of(std::begin(kKorvathNatives), std::end(kKorvathNatives),
                                 [&](const FPackageNativeRow& Row) { return Row.Index == Other; }))
            << Other;
}

// The package check reads the natives the package's classes registered, not
// the table: each of the 102 is recorded as the package's, and a table that
// leaves one out (a native added without its row) names that one alone.
TEST(KorvathNatives, ANativeRegisteredWithoutItsRowIsNamed)
{
    // With no rows at all, every native recorded for the package lacks one, so the result must be
    // as long as the full table, 102. This shows that the list comes from registration, since the
    // empty table could supply nothing.
    EXPECT_EQ(NativesWithoutRow({}, "Korvath").size(), std::size(kKorvathNatives));
    EXPECT_TRUE(NativesWithoutRow(kKorvathNatives, "Korvath").empty());
    struct FLeftOut
    {
        // The number whose row is taken out of the copied table.
        s32 Index;
        // The exact text expected in the report: the entry's name followed by its number in
        // brackets.
        const char* Named;
    };
    // The cases come from three different classes. The last one shows where the text comes from:
    // the row for 2121 reads "AKVTMoviePlayer: native 2121", but the report must say
    // execMovieQueryZero, a name found only on the registered side.
    for (const FLeftOut& Case : {FLeftOut{1008, "AKVTPlayerController::execFindAimAssistTarget (1008)"},
                                 FLeftOut{1522, "UKVTEnergyBank::execTickModifiers (1522)"},
                                 FLeftOut{2121, "AKVTMoviePlayer::execMovieQueryZero (2121)"}})
    {
        // Built anew for each case, so one missing row never carries over into the next.
        std::vector<FPackageNativeRow> Rows;
        std::copy_if(std::begin(kKorvathNatives), std::end(kKorvathNatives), std::back_inserter(Rows),
                     [&](const FPackageNativeRow& Row) { return Row.Index != Case.Index; });
        // 102 rows less one leave 101. The assertion fails if the number is not in the table,
        // where nothing would be removed, or is there twice, where two rows would go, and it
        // prints the number concerned.
        ASSERT_EQ(Rows.size(), std::size(kKorvathNatives) - 1) << Case.Index;
        // Comparing with a list of one entry demands that the missing native is named and that
        // none of the other 101 is reported with it.
        EXPECT_EQ(NativesWithoutRow(Rows, "Korvath"), std::vector<std::string>{Case.Named});
    }
}

} // namespace
