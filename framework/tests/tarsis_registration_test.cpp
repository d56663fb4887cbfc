// The framework package's registration: the class table with each class's
// name, base, package and flags, the class objects built on first use with
// their bases, the down-casts, the 143 event names in both name modes, and
// the package's natives, each at its number or still unbound.
#include "framework/framework_classes.h"
#include "framework/gameplay/projectiles.h"
#include "framework/hud/hud.h"
#include "framework/tarsis.h"

#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/navigation_points.h"
#include "framework/ai/patterns.h"
#include "framework/ai/strategies.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/test_actor.h"

#include "core/object/class.h"
#include "core/tests/support/class_registration.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include "core/base/program_variant.h"

#include <gtest/gtest.h>

#include <vector>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <set>
#include <string>

namespace
{

// The game package's controller as the game registers it: a class of
// another package below the framework's.
class AKVTPlayerController : public TNeutralActorSlots<AEPlayerController>
{
    // The package is Korvath, not Tarsis, so a cast to AEPlayerController has to follow the base
    // link from one package into another. The declared base is AEPlayerController itself: the
    // class chain skips the TNeutralActorSlots layer in between.
    DECLARE_CLASS(AKVTPlayerController, AEPlayerController, CLASS_Config, Korvath)
public:
    AKVTPlayerController() {}
};

// A pawn the cast test can create: AEAIPawn leaves actor slots abstract, so TNeutralActorSlots has
// to fill them in before new compiles. Its class chain runs ARegistrationAIPawn, AEAIPawn, AEPawn,
// which gives the casts a base two steps up.
class ARegistrationAIPawn : public TNeutralActorSlots<AEAIPawn>
{
    DECLARE_CLASS(ARegistrationAIPawn, AEAIPawn, 0, Korvath)
public:
    ARegistrationAIPawn() {}
};

class TarsisRegistration : public ObjectSystemTest
{
protected:
    UPackage* Pkg() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("TarsisTests", 1)); }
    template <class T> T* Make(const char* Name) { return new (Pkg(), FName::FromText(Name, 1)) T; }
};

// Asks for the derived class while neither it nor its base has a class object, then checks that
// the base was built on the way, once, and that the links between them are right. The order of the
// steps is the test: asking for AEInfoPoint any earlier would build it directly and prove nothing
// about AEFocusPoint.
TEST_F(TarsisRegistration, AskingADerivedClassFirstBuildsItsBasesOnce)
{
    // Every test starts with the class slots forgotten.
    ASSERT_EQ(AEFocusPoint::ClassObject, nullptr);
    // Without this the later check on AEInfoPoint could pass on a class object that was there
    // before the test. ASSERT ends the test here, since nothing after it would mean anything.
    ASSERT_EQ(AEInfoPoint::ClassObject, nullptr);
    UClass* Focus = AEFocusPoint::StaticClass();
    ASSERT_NE(Focus, nullptr);
    // Reads the slot itself and not StaticClass(), which would build a missing class and so hide
    // that the request for AEFocusPoint had not built it.
    UClass* Info = AEInfoPoint::ClassObject;
    ASSERT_NE(Info, nullptr);
    // The chain to check is EFocusPoint, EInfoPoint, Keypoint. SuperField has to point at the very
    // object in the base's slot, since casts follow these links upward.
    EXPECT_EQ(Focus->SuperField, Info);
    EXPECT_EQ(Info->SuperField, AKeypoint::ClassObject);
    // Asking for the base now must hand back the same object. A second build would put a new
    // object in the slot and leave Focus->SuperField pointing at the old one, and focus points
    // would no longer count as info points.
    EXPECT_EQ(AEInfoPoint::StaticClass(), Info);
    EXPECT_EQ(AEFocusPoint::StaticClass(), Focus);
    EXPECT_EQ(Focus->ClassWithin, UObject::StaticClass());
    EXPECT_EQ(Focus->Class, UClass::StaticClass());
}

// Compares the registered package with a table written out by hand: C++ type, script name, base
// name and flags. The names drop the one-letter C++ prefix, so AEPawn is EPawn and UEGoal is
// EGoal, while the E stays because it belongs to the name. Three things have to agree when a class
// is added: a row here, TARSIS_CLASS_COUNT and GTarsisClasses.
TEST_F(TarsisRegistration, EveryClassOfTheTableRegistersWithItsBaseAndFlags)
{
    const u32 Config = CLASS_Config, Transient = CLASS_Transient;
    // The rows aren't sorted base first: TarsisMainHUD opens the table and its base EMainHUD comes
    // much later. Registration therefore can't count on a base being there already, and the
    // building of bases on demand that the test above covers is what makes this order work.
    const FPackageClassRow Rows[] = {
        ClassRow<ATarsisMainHUD>("TarsisMainHUD", "EMainHUD", Config),
        ClassRow<UEGoalFactory>("EGoalFactory", "IFactory", Transient),
        ClassRow<ATarsisLevelInfo>("TarsisLevelInfo", "LevelInfo", Config),
        ClassRow<AEZoneInfo>("EZoneInfo", "ZoneInfo", 0),
        ClassRow<ATarsisGameInfo>("TarsisGameInfo", "GameInfo", Config),
        ClassRow<AEInfoPoint>("EInfoPoint", "Keypoint", 0),
        ClassRow<AEFocusPoint>("EFocusPoint", "EInfoPoint", 0),
        ClassRow<AEPawn>("EPawn", "Pawn", Config),
        ClassRow<AEAIPawn>("EAIPawn", "EPawn", Config),
        ClassRow<AEGameplayObject>("EGameplayObject", "Targetable", Config),
        ClassRow<AEUsableItem>("EUsableItem", "EGameplayObject", Config),
        ClassRow<AEWeapon>("EWeapon", "EUsableItem", Config),
        ClassRow<AETwoHandedWeapon>("ETwoHandedWeapon", "EWeapon", Config),
        ClassRow<AEDestroyableObject>("EDestroyableObject", "EGameplayObject", Config),
        ClassRow<AEAbstractUsableTurretControl>("EAbstractUsableTurretControl", "Targetable", Config),
        ClassRow<AELight>("ELight", "Light", 0),
        ClassRow<AEDynamicSunLight>("EDynamicSunLight", "ELight", 0),
        ClassRow<AEVolume>("EVolume", "PhysicsVolume", 0),
        ClassRow<AESaveCheckPointVolume>("ESaveCheckPointVolume", "EVolume", 0),
        ClassRow<AESoundVolume>("ESoundVolume", "PhysicsVolume", 0),
        ClassRow<AEBlasterBoltDamage>("EBlasterBoltDamage", "DamageType", 0),
        ClassRow<AEGenericDamage>("EGenericDamage", "DamageType", 0),
        ClassRow<AEPlayerController>("EPlayerController", "PlayerController", Config),
        ClassRow<AEAIController>("EAIController", "AIController", 0),
        ClassRow<AEMainHUD>("EMainHUD", "HUD", Config),
        ClassRow<APatrolPoint>("PatrolPoint", "NavigationPoint", 0),
        ClassRow<AEDynamicNavPoint>("EDynamicNavPoint", "NavigationPoint", 0),
        ClassRow<AESpawnableNavPoint>("ESpawnableNavPoint", "NavigationPoint", 0),
        ClassRow<AEGroupAI>("EGroupAI", "GroupAI", Config),
        ClassRow<AETimer>("ETimer", "Actor", 0),
        ClassRow<AETextureManager>("ETextureManager", "Actor", 0),
        ClassRow<AETICON>("ETICON", "ETextureManager", 0),
        ClassRow<AETGAME>("ETGAME", "ETextureManager", 0),
        ClassRow<AEProjectile>("EProjectile", "Actor", Config),
        ClassRow<AEGrenade>("EGrenade", "EProjectile", Config | Transient),
        ClassRow<AEBlasterBolt>("EBlasterBolt", "EProjectile", Config | Transient),
        ClassRow<AEPlayerInfo>("EPlayerInfo", "Actor", 0),
        ClassRow<AEFadeableActor>("EFadeableActor", "Actor", 0),
        ClassRow<AEPlayerCam>("EPlayerCam", "Actor", Config),
        ClassRow<AEPickup>("EPickup", "Actor", 0),
        ClassRow<AEPattern>("EPattern", "Actor", 0),
        ClassRow<AEScriptedPattern>("EScriptedPattern", "EPattern", 0),
        ClassRow<AEZoneAI>("EZoneAI", "Actor", 0),
        ClassRow<AEEventTrigger>("EEventTrigger", "Actor", 0),
        ClassRow<AECommunicationBox>("ECommunicationBox", "Actor", 0),
        ClassRow<AESoundTrigger>("ESoundTrigger", "Actor", 0),
        ClassRow<AEMusic>("EMusic", "Actor", 0),
        ClassRow<AEGoalList>("EGoalList", "Actor", 0),
        ClassRow<UESubActionPatternCue>("ESubActionPatternCue", "SubActionPatternCue", 0),
        ClassRow<UESubActionFade>("ESubActionFade", "SubActionFade", 0),
        ClassRow<UEStrategyPattern>("EStrategyPattern", "Object", 0),
        ClassRow<UEStrategyGenericNPC>("EStrategyGenericNPC", "EStrategyPattern", Config),
        ClassRow<UEStrategyMilitary>("EStrategyMilitary", "EStrategyGenericNPC", Config),
        ClassRow<UEStrategyAllAttack>("EStrategyAllAttack", "EStrategyMilitary", Config),
        ClassRow<UEStrategyTurretReaction>("EStrategyTurretReaction", "EStrategyGenericNPC", Config),
        ClassRow<UEStrategyCoverAttack>("EStrategyCoverAttack", "EStrategyGenericNPC", Config),
        ClassRow<UEStrategyKidnap>("EStrategyKidnap", "EStrategyPattern", 0),
        ClassRow<UEStrategyFactory>("EStrategyFactory", "Object", 0),
        ClassRow<UEGoal>("EGoal", "Object", 0),
        ClassRow<UEGoalExtended>("EGoalExtended", "EGoal", 0),
        ClassRow<UEGoalMain>("EGoalMain", "EGoal", 0),
        ClassRow<UEAIProperty>("EAIProperty", "Object", 0),
        ClassRow<UETransmissionObj>("ETransmissionObj", "Object", 0),
        ClassRow<UETrainingData>("ETrainingData", "Object", 0),
        ClassRow<UENote>("ENote", "Object", 0),
        ClassRow<UECanvas>("ECanvas", "Canvas", Transient),
        ClassRow<UEBitTable>("EBitTable", "Object", 0),
    };
    // Checked at compile time: a class added to the package without a row here, or a row without a
    // class, stops the build. It compares counts only, so a wrong or swapped row is left to
    // ExpectPackageClasses.
    static_assert(std::size(Rows) == TARSIS_CLASS_COUNT);
    RegisterTarsisClasses();
    ExpectPackageClasses(Rows, {.Package = "Tarsis", .Order = GTarsisClasses});
    // The bit table's one word follows the object's fields.
    EXPECT_EQ(size_t(std::bit_cast<std::ptrdiff_t>(&UEBitTable::Bits)), sizeof(UObject));
}

// Script subclasses start their fields at the native class's size: the
// classes with fields of their own leave no padding after the last one.
TEST(TarsisLayout, NoTailPaddingAfterTheLastField)
{
    // sizeof counts the padding the compiler adds after the last field and EndOfMember doesn't, so
    // the two are equal only without such padding. For example, a class aligned to 8 whose last
    // field ends at 100 has sizeof 104: script fields would start at 104, while under some ABIs a
    // C++ subclass may reuse the 4 bytes from 100.
    EXPECT_EQ(sizeof(ATarsisGameInfo), EndOfMember(&ATarsisGameInfo::NoiseRadii));
    EXPECT_EQ(sizeof(ATarsisLevelInfo), EndOfMember(&ATarsisLevelInfo::TransmissionOwner));
    // The last member is a padding field, so the line holds only while that field fills the class
    // up to its alignment. If the fields before it grow or shrink, the padding has to be worked
    // out again: with alignment 8, fields ending at 1004 need 4 bytes and fields ending at 1008
    // need none.
    EXPECT_EQ(sizeof(AEPawn), EndOfMember(&AEPawn::EPawnHostPadding));
    EXPECT_EQ(sizeof(AEWeapon), EndOfMember(&AEWeapon::HostPadding));
    EXPECT_EQ(sizeof(AEPlayerController), EndOfMember(&AEPlayerController::ControllerHostPadding));
    // Here the last member is an ordinary field that already ends on the boundary. A field added
    // after it makes sizeof grow while this end stays, and the line fails until it names the new
    // last field.
    EXPECT_EQ(sizeof(AEPlayerInfo), EndOfMember(&AEPlayerInfo::GaugeLevelCopy));
    EXPECT_EQ(sizeof(AEPlayerCam), EndOfMember(&AEPlayerCam::HostPadding));
    EXPECT_EQ(sizeof(AEMainHUD), EndOfMember(&AEMainHUD::HudHostPadding));
    EXPECT_EQ(sizeof(AETimer), EndOfMember(&AETimer::HostPadding));
    EXPECT_EQ(sizeof(UENote), EndOfMember(&UENote::ShrinkPackage));
    EXPECT_EQ(sizeof(UETransmissionObj), EndOfMember(&UETransmissionObj::TransmissionTextB));
    EXPECT_EQ(sizeof(UETrainingData), EndOfMember(&UETrainingData::TrainingEntries));
    // Bits, the table's one word, is pinned to sizeof(UObject) by the class table test; this line
    // pins the other end. Together they fix where the class's own fields begin and end.
    EXPECT_EQ(sizeof(UEBitTable), EndOfMember(&UEBitTable::HostPadding));
    EXPECT_EQ(sizeof(AEAIController), EndOfMember(&AEAIController::AIHostPadding));
    EXPECT_EQ(sizeof(APatrolPoint), EndOfMember(&APatrolPoint::PatrolHostPadding));
    EXPECT_EQ(sizeof(UEGoalFactory), EndOfMember(&UEGoalFactory::HostPadding));
    // EGoalMain and EGoalExtended derive from EGoal, so their own fields start after RefCount. A
    // change to UEGoal moves the fields of both, while the next line checks only the far end of
    // UEGoalMain.
    EXPECT_EQ(sizeof(UEGoal), EndOfMember(&UEGoal::RefCount));
    EXPECT_EQ(sizeof(UEGoalMain), EndOfMember(&UEGoalMain::GoalFlags));
    EXPECT_EQ(sizeof(AEAIPawn), EndOfMember(&AEAIPawn::AIPawnHostPadding));
    EXPECT_EQ(sizeof(AEGoalList), EndOfMember(&AEGoalList::CurrentGoal));
    EXPECT_EQ(sizeof(AEGroupAI), EndOfMember(&AEGroupAI::GroupHostPadding));
    EXPECT_EQ(sizeof(UEAIProperty), EndOfMember(&UEAIProperty::MaxValue));
    // This line and the three after it cover one family: EStrategyPattern, then
    // EStrategyGenericNPC and EStrategyKidnap below it, and EStrategyCoverAttack below
    // EStrategyGenericNPC. Each level is checked on its own, because a script class may derive
    // from any of them and not just from the lowest.
    EXPECT_EQ(sizeof(UEStrategyPattern), EndOfMember(&UEStrategyPattern::StrategyCounter));
    EXPECT_EQ(sizeof(UEStrategyGenericNPC), EndOfMember(&UEStrategyGenericNPC::PendingAction));
    EXPECT_EQ(sizeof(UEStrategyKidnap), EndOfMember(&UEStrategyKidnap::HostPadding));
    EXPECT_EQ(sizeof(UEStrategyCoverAttack), EndOfMember(&UEStrategyCoverAttack::HostPadding));
    EXPECT_EQ(sizeof(UEStrategyFactory), EndOfMember(&UEStrategyFactory::Pool));
    EXPECT_EQ(sizeof(AEZoneAI), EndOfMember(&AEZoneAI::GroupsToDeactivate));
    EXPECT_EQ(sizeof(AEPattern), EndOfMember(&AEPattern::PatternHostPadding));
    EXPECT_EQ(sizeof(UESubActionPatternCue), EndOfMember(&UESubActionPatternCue::HostPadding));
    EXPECT_EQ(sizeof(UESubActionFade), EndOfMember(&UESubActionFade::HostPadding));
    EXPECT_EQ(sizeof(AEProjectile), EndOfMember(&AEProjectile::ProjectileHostPadding));
    EXPECT_EQ(sizeof(AEBlasterBolt), EndOfMember(&AEBlasterBolt::BoltHostPadding));
}

// A cast starts at the object's own class and follows the base links upward. It returns the object
// itself when it meets the wanted class and null when the chain ends first, so a caller has to
// test the result.
TEST_F(TarsisRegistration, CastsWalkTheClassChain)
{
    AKVTPlayerController* Game = Make<AKVTPlayerController>("Player");
    ARegistrationAIPawn* Pawn = Make<ARegistrationAIPawn>("Pawn");
    EXPECT_EQ(AEPlayerController::CastObject(Game), Game);
    EXPECT_EQ(AEPlayerController::CastObject(Pawn), nullptr);
    // Null goes in and null comes out, so a caller may cast a pointer without testing it first.
    EXPECT_EQ(AEPlayerController::CastObject(nullptr), nullptr);
    // Two steps up, past EAIPawn, so looking at the direct base alone would not be enough.
    EXPECT_EQ(AEPawn::CastObject(Pawn), Pawn);
    // Both are controllers, yet a shared ancestor doesn't count: EAIController isn't on the chain
    // that leads up from EPlayerController.
    EXPECT_EQ(AEAIController::CastObject(Game), nullptr);
    EXPECT_EQ(AEGroupAI::CastObject(Pawn), nullptr);
    EXPECT_EQ(AEPattern::CastObject(Pawn), nullptr);
    // A note is not an actor, so it can be created without the neutral slots. It also covers the
    // cast that matches at once, the wanted class being the object's own.
    UENote* Note = Make<UENote>("Note");
    EXPECT_EQ(UENote::CastObject(Note), Note);
    EXPECT_EQ(UENote::CastObject(Pawn), nullptr);
}

// The event names, normal and hashed.
class TarsisEventNames : public EventRecorderTest
{
};
// Runs the recording fixture with hashed names, where a name's index is the hash of its text. It
// needs a fixture of its own, since HashedNames answers for a whole test and not for single names.
class TarsisHashedEventNames : public EventRecorderTest
{
protected:
    bool HashedNames() const override { return true; }
};

// Goes through the event table in three stages: the texts and their places, the variables after
// registration, and events raised through the variables on a recording object. GTarsisEventTexts
// and GTarsisEventNames run in parallel, so an index must mean the same event in both.
TEST_F(TarsisEventNames, EveryNameIsRegisteredInOrderAndMarkedNative)
{
    // A set keeps one copy of each text, so its size reaches the count only if no text occurs
    // twice. Two equal texts would give two variables the same name, and raising either would
    // reach the same handler.
    std::set<std::string> Texts(std::begin(GTarsisEventTexts), std::end(GTarsisEventTexts));
    EXPECT_EQ(Texts.size(), size_t(TARSIS_EVENT_COUNT));
    // Three samples pin the order, at the start, at 53 and next to the end. Adding or dropping an
    // entry between the first two moves _plog and fails its check. The last sample is counted from
    // the end, so it notices changes only at the tail of the table.
    EXPECT_STREQ(GTarsisEventTexts[0], "Init");
    EXPECT_STREQ(GTarsisEventTexts[53], "_plog");
    EXPECT_STREQ(GTarsisEventTexts[TARSIS_EVENT_COUNT - 2], "InitEMoverPatterns");
    // The table of variables has to have the same event at 53 as the table of texts. The variable
    // is named TARSIS_ plus the text, hence the two underscores before plog.
    EXPECT_EQ(GTarsisEventNames[53], &TARSIS__plog);
    RegisterTarsisEventNames();
    for (s32 i = 0; i < TARSIS_EVENT_COUNT; i++)
    {
        // An event that only the other program uses has a place in the table but no name here. Its
        // variable must stay None, which is checked first; the continue is needed because the text
        // checks further down would fail for it.
        if (!IsTarsisEventInThisBuild(i))
        {
            EXPECT_EQ(*GTarsisEventNames[i], FName(NAME_None)) << GTarsisEventTexts[i];
            continue;
        }
        // The first star follows the table's pointer to the variable, the second is FName's own
        // operator that gives the text.
        EXPECT_STREQ(**GTarsisEventNames[i], GTarsisEventTexts[i]);
        // Besides the characters, the name itself has to equal one obtained from the same text, as
        // events are found by name. The text is added to the message because a failure in the loop
        // would otherwise not say which event it was.
        EXPECT_EQ(*GTarsisEventNames[i], FName::FromText(GTarsisEventTexts[i], 0)) << GTarsisEventTexts[i];
    }

    UClass* Class = MakeRecordingClass("InitListener", {"Init", "Draw"});
    UObject* Listener = Spawn(Class, "Listener");
    // Before registration a variable holds None, and its event finds nothing.
    const FName Registered = TARSIS_Init;
    // Registration has already run, so the state before it is set up by hand. Registered keeps the
    // real name; with the variable left at None the second raise would be silent as well and the
    // last check would fail.
    TARSIS_Init = FName(NAME_None);
    RaiseTarsisEvent(Listener, TARSIS_Init);
    EXPECT_TRUE(EventsOf(Listener).empty());
    TARSIS_Init = Registered;
    RaiseTarsisEvent(Listener, TARSIS_Init);
    RaiseTarsisEvent(Listener, TARSIS_Fire); // no handler: nothing
    RaiseTarsisEvent(Listener, TARSIS_Draw);
    // Four raises leave two entries: the one with None and the one with Fire add nothing, and the
    // other two appear in the order they were raised.
    EXPECT_EQ(EventsOf(Listener), (std::vector<std::string>{"Init", "Draw"}));
}

// The multiplayer program registers the turret pair and not the cover
// attack, the single-player program the other way round.
TEST_F(TarsisEventNames, EachProgramRegistersItsOwnShare)
{
    // Needed even for the None checks: before it the variables are None anyway, and a name this
    // program leaves out couldn't be told from one not registered yet.
    RegisterTarsisEventNames();
    const bool Single = GBuildSinglePlayer != 0;
    // The single-player program has one name the other lacks and lacks two that the other has: 143
    // + 1 - 2 = 142.
    EXPECT_EQ(TarsisEventCountInThisBuild(), Single ? 142 : 143);
    // Both sides are booleans, so one line serves both programs. In single-player the name is set,
    // giving false == false; in multiplayer it is None, giving true == true.
    EXPECT_EQ(TARSIS_PossiblyAttackFromCover == FName(NAME_None), !Single);
    // The turret pair is the other way round, so the right side is Single without the negation:
    // None in single-player, set in multiplayer. Both names are checked, since each has its own
    // variable.
    EXPECT_EQ(TARSIS_SendTurretJumpEvent == FName(NAME_None), Single);
    EXPECT_EQ(TARSIS_RegisterWithTurrets == FName(NAME_None), Single);
    EXPECT_STREQ(*TARSIS_InitEMoverPatterns, "InitEMoverPatterns");
}

// In this mode a variable holds the hash of its text, and raising an event has to find the handler
// by that hash. Both halves are checked: the stored values first, then a raise with a handler and
// one without.
TEST_F(TarsisHashedEventNames, TheVariablesHoldTheHashesAndFindTheEvents)
{
    RegisterTarsisEventNames();
    // The hash is taken from the upper-case text: Init is stored as the hash of INIT, so the case
    // in which an event is written makes no difference.
    EXPECT_EQ(TARSIS_Init.GetIndex(), appNameHash("INIT"));
    EXPECT_EQ(TARSIS__plog.GetIndex(), appNameHash("_PLOG"));
    UClass* Class = MakeRecordingClass("HashedListener", {"Init"});
    UObject* Listener = Spawn(Class, "Listener");
    RaiseTarsisEvent(Listener, TARSIS_Init);
    RaiseTarsisEvent(Listener, TARSIS_Draw);
    // Two raises, one entry: Draw has no handler on this class. Only the count is compared, so the
    // check doesn't depend on what text a hashed name gives back.
    EXPECT_EQ(EventsOf(Listener).size(), 1u);
}

// The package's natives by number: the function bound so far, or none yet.
const FPackageNativeRow kTarsisNatives[] = {
    {201, "AEPawn::execGetAlertLevelForState"},
    {205, "AEPawn::execSetAlertLevel"},
    {238, "AEAIController::execStartMoveToward"},
    {240, "AEPattern::execStopAllVoices"},
    {330, "AEAIController::execLatentMoveToActorAndFace"},
    {331, "AEScriptedPattern::execPollVoiceSlot"},
    {332, "AEScriptedPattern::execPollPause"},
    {333, "AEScriptedPattern::execPollQueuedLine"},
    {334, "AEScriptedPattern::execPollVoiceEnd"},
    {335, "AEScriptedPattern::execPollSubject"},
    {336, "AEPattern::execWaitSpeakerResult"},
    {339, "AEScriptedPattern::execDoNothing"},
    {340, "AEScriptedPattern::execPollLookAt"},
    {511, "AEAIController::execDropToFloor"},
    {519, "AEAIController::execReleaseNavPoints"},
    {520, "AEAIController::execTakeNavPoint"},
    {521, "AEAIController::execClearRoute"},
    {523, "AEAIController::execRunCurrentGoal"},
    {524, "AEAIController::execExecuteGoal"},
    {525, "AEAIController::execMoveTowardPoint"},
    {526, "AEAIController::execLatentMoveTo"},
    {527, "AEAIController::execMoveTowardActor"},
    {528, "AEAIController::execMoveToPoint"},
    {529, "AEAIController::execOnPerceiveActor"},
    {530, "AEAIController::execIsPawnDead"},
    {531, "AEAIController::execUpdateLastKnownPlayerLocation"},
    {532, "AEAIController::execStepAside"},
    {534, "UECanvas::execDrawPlaceholder534"},
    {535, "UECanvas::execDrawPlaceholder535"},
    {536, "UECanvas::execDrawPlaceholder536"},
    {537, "UECanvas::execDrawText"},
    {538, "UECanvas::execDrawPlaceholder538"},
    {539, "UECanvas::execDrawPlaceholder539"},
    {540, "UECanvas::execDrawPlaceholder540"},
    {541, "UECanvas::execDrawPlaceholder541"},
    {542, "UECanvas::execDrawPlaceholder542"},
    {543, "UECanvas::execDrawPlaceholder543"},
    {544, "UECanvas::execCountWrappedLines"},
    {545, "UECanvas::execGetViewportWidth"},
    {546, "UECanvas::execGetViewportHeight"},
    {547, "UECanvas::execGetWrappedLine"},
    {548, "UECanvas::execDrawFilledRect"},
    {549, "UECanvas::execDrawRectFrame"},
    {550, "UECanvas::execDrawAlignedText"},
    {551, "UECanvas::execLocalizeHUD"},
    {552, "ATarsisGameInfo::execGetInputActionName"},
    {553, "ATarsisGameInfo::execGetInputActionCode"},
    {561, "AECommunicationBox::execShowMessage"},
    {562, "AECommunicationBox::execSumCurrentList"},
    {565, "AEGameplayObject::execFindTarget"},
    {567, "AEGameplayObject::execPreloadMeshStates"},
    {568, "AEGameplayObject::execPreloadMeshes"},
    {570, "UEGoal::execNotifyEnd"},
    {571, "UEGoal::execNotifyStart"},
    {572, "UEGoalFactory::execPassGoal"},
    {573, "UEGoalFactory::execPassType"},
    {574, "UEGoalFactory::execFreeGoal"},
    {575, "UEGoalFactory::execReleaseGoal"},
    {587, "AEPattern::execPlayLine"},
    {589, "AEPattern::execTransmission"},
    {590, "AEPattern::execWaitForSpeaker"},
    {591, "AEPattern::execStartCinematicCamera"},
    {592, "AEPattern::execRunStateCodeNow"},
    {594, "AEPattern::execStopCurrentVoice"},
    {597, "AEPattern::execSetPatternMark"},
    {601, "AEPattern::execIgnoreObject"},
    {602, "AEPawn::execHasReachedPoint"},
    {603, "AEPawn::execExitSpecialPhysics"},
    {604, "AEPawn::execPlayChannelAnim"},
    {605, "AEPawn::execUsesAnimationOf"},
    {606, "AEPawn::execPlaySyncedPair"},
    {607, "AEPawn::execIsVoicePlaying"},
    {608, "AEPawn::execChooseAlertAnim"},
    {610, "AEPawn::execFindRoomAlongAxis"},
    {611, "AEPawn::execFindNavPointNear"},
    {612, "AEPawn::execFindAnchor"},
    {613, "AEPawn::execGetPathDistance"},
    {614, "AEPawn::execSelectAimMode"},
    {615, "AEPawn::execSelectAimModeEx"},
    {616, "AEPawn::execBendFromHit"},
    {617, "AEPawn::execLeanTowards"},
    {618, "AEPawn::execEmptyNative"},
    {620, "AEPawn::execTurnAboutUpAxis"},
    {621, "AEPawn::execHasLineToPlayer"},
    {622, "AEPawn::execPlayVoice"},
    {630, "AEPlayerController::execFindLedge"},
    {631, "AEPlayerController::execReportValue"},
    {632, "AEPlayerController::execSetViewRequestValue"},
    {633, "AEPlayerController::execGetViewRequestValue"},
    {634, "AEPlayerController::execRemoveViewRequest"},
    {635, "AEPlayerController::execDoNothing"},
    {636, "AEPlayerController::execDiscardInt"},
    {637, "AEPlayerController::execStopPawn"},
    {638, "AEPlayerController::execEstimateTravelTime"},
    {639, "AEPlayerController::execIsStickOutsideDeadZone"},
    {640, "AEPlayerController::execIsStickOutsideMidZone"},
    {641, "AEPlayerController::execIsStickOutsideFullZone"},
    {642, "AEPlayerController::execIsStickToward"},
    {643, "AEPlayerController::execIsStickForward"},
    {644, "AEPlayerController::execIsStickBackward"},
    {645, "AEPlayerController::execGetStickMagnitude"},
    {646, "AEPlayerController::execGetStickDirection"},
    {647, "AEPlayerController::execEmptyStringList"},
    {648, "AEPlayerController::execDiscardFloat"},
    {649, "AEPlayerController::execUpdateStickInput"},
    {658, "AETextureManager::execDrawIcon"},
    {659, "AETextureManager::execDrawIconRegion"},
    {660, "AETextureManager::execDrawIconStretched"},
    {661, "AETextureManager::execGetIcon"},
    {662, "AETextureManager::execGetIconUSize"},
    {663, "AETextureManager::execGetIconVSize"},
    {664, "AETextureManager::execGetIconU2"},
    {665, "AETextureManager::execGetIconU"},
    {666, "ATarsisMainHUD::execDrawMessage"},
    {667, "ATarsisMainHUD::execRefreshMessage"},
    {670, "ATarsisMainHUD::execDrawHudMessages"},
    {671, "ATarsisMainHUD::execEmptyHudHook"},
    {800, "AEProjectile::execPredictHit"},
    {1204, "AEGameplayObject::execSegmentHitsCylinder"},
    {1210, "ATarsisMainHUD::execUpdateModeIcon"},
    {1211, "AEPawn::execApplyAlertLevelSettings"},
    {1212, "AEAIPawn::execInitAnimNames"},
    {1221, "AEProjectile::execProcessImpact"},
    {1266, "AEPlayerController::execSetFOVRequest"},
    {1300, "UEStrategyGenericNPC::execReassignMember"},
    {1301, "AEGroupAI::execReleaseTurret"},
    {1302, "AEGroupAI::execReserveTurret"},
    {1303, "UEStrategyPattern::execFindMemberNearestPlayer"},
    {1304, "AEGroupAI::execFindNearestMember"},
    {1305, "AEGroupAI::execRemoveFromStrategy"},
    {1306, "AEGroupAI::execGetKidnapTargetPawn"},
    {1307, "AEGroupAI::execHasReadyMember"},
    {1308, "AEGroupAI::execOnGroupEvent"},
    {1309, "AEPawn::execSetEnabled"},
    {1310, "UEStrategyGenericNPC::execSetupMembers"},
    {1311, "UEStrategyFactory::execFillPool"},
    {1312, "UEStrategyFactory::execGetStrategy"},
    {1315, "AEPattern::execEnablePlacementReport"},
    {1316, "AEPattern::execReportPlayerPlacement"},
    {1319, "AEPlayerController::execApplyBrightness"},
    {1320, "UECanvas::execRecordCampaignProgress"},
    {1503, "AEGroupAI::execUpdateStrategy"},
    {1510, "AEGroupAI::execChangeStrategy"},
    {1512, "AEAIPawn::execInitAIProperties"},
    {1513, "UEAIProperty::execGetNormalizedValue"},
    {1514, "UEStrategyGenericNPC::execScoreAllMembers"},
    {1515, "UEStrategyGenericNPC::execAssignActions"},
    {1519, "AEGroupAI::execGetPlayerTargetEntry"},
    {1520, "AEAIPawn::execFindPositionNearTarget"},
    {1703, "AEGroupAI::execAddGroupTime"},
    {1805, "ATarsisMainHUD::execOpenPage"},
    {1806, "ATarsisMainHUD::execOpenPageWithParam"},
    {1807, "ATarsisMainHUD::execOpenPageEx"},
    {1808, "ATarsisMainHUD::execOpenPageExWithParam"},
    {1809, "ATarsisMainHUD::execCloseTopPage"},
    {1810, "ATarsisMainHUD::execClosePagesDownTo"},
    {1851, "AEPlayerController::execShowMapGoal"},
    {1852, "AEPlayerController::execShowGoalCompleted"},
    {1854, "AEPlayerController::execSetGoalDisplayMode"},
    {2002, "AEZoneAI::execSwitchGroups"},
    {2003, "AEZoneAI::execApplyZoneGroups"},
};

// The natives built so far, at their numbers.
const FBoundNative kBoundTarsisNatives[] = {
    {534, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder534)},
    {535, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder535)},
    {536, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder536)},
    {537, static_cast<FNativeFunction>(&UECanvas::execDrawText)},
    {538, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder538)},
    {539, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder539)},
    {540, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder540)},
    {541, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder541)},
    {542, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder542)},
    {543, static_cast<FNativeFunction>(&UECanvas::execDrawPlaceholder543)},
    {544, static_cast<FNativeFunction>(&UECanvas::execCountWrappedLines)},
    {545, static_cast<FNativeFunction>(&UECanvas::execGetViewportWidth)},
    {546, static_cast<FNativeFunction>(&UECanvas::execGetViewportHeight)},
    {547, static_cast<FNativeFunction>(&UECanvas::execGetWrappedLine)},
    {548, static_cast<FNativeFunction>(&UECanvas::execDrawFilledRect)},
    {549, static_cast<FNativeFunction>(&UECanvas::execDrawRectFrame)},
    {550, static_cast<FNativeFunction>(&UECanvas::execDrawAlignedText)},
    {551, static_cast<FNativeFunction>(&UECanvas::execLocalizeHUD)},
    {552, static_cast<FNativeFunction>(&ATarsisGameInfo::execGetInputActionName)},
    {553, static_cast<FNativeFunction>(&ATarsisGameInfo::execGetInputActionCode)},
    {201, static_cast<FNativeFunction>(&AEPawn::execGetAlertLevelForState)},
    {205, static_cast<FNativeFunction>(&AEPawn::execSetAlertLevel)},
    {561, static_cast<FNativeFunction>(&AECommunicationBox::execShowMessage)},
    {562, static_cast<FNativeFunction>(&AECommunicationBox::execSumCurrentList)},
    {565, static_cast<FNativeFunction>(&AEGameplayObject::execFindTarget)},
    {567, static_cast<FNativeFunction>(&AEGameplayObject::execPreloadMeshStates)},
    {568, static_cast<FNativeFunction>(&AEGameplayObject::execPreloadMeshes)},
    {602, static_cast<FNativeFunction>(&AEPawn::execHasReachedPoint)},
    {603, static_cast<FNativeFunction>(&AEPawn::execExitSpecialPhysics)},
    {604, static_cast<FNativeFunction>(&AEPawn::execPlayChannelAnim)},
    {605, static_cast<FNativeFunction>(&AEPawn::execUsesAnimationOf)},
    {606, static_cast<FNativeFunction>(&AEPawn::execPlaySyncedPair)},
    {607, static_cast<FNativeFunction>(&AEPawn::execIsVoicePlaying)},
    {608, static_cast<FNativeFunction>(&AEPawn::execChooseAlertAnim)},
    {610, static_cast<FNativeFunction>(&AEPawn::execFindRoomAlongAxis)},
    {611, static_cast<FNativeFunction>(&AEPawn::execFindNavPointNear)},
    {612, static_cast<FNativeFunction>(&AEPawn::execFindAnchor)},
    {613, static_cast<FNativeFunction>(&AEPawn::execGetPathDistance)},
    {614, static_cast<FNativeFunction>(&AEPawn::execSelectAimMode)},
    {615, static_cast<FNativeFunction>(&AEPawn::execSelectAimModeEx)},
    {616, static_cast<FNativeFunction>(&AEPawn::execBendFromHit)},
    {617, static_cast<FNativeFunction>(&AEPawn::execLeanTowards)},
    {618, static_cast<FNativeFunction>(&AEPawn::execEmptyNative)},
    {620, static_cast<FNativeFunction>(&AEPawn::execTurnAboutUpAxis)},
    {621, static_cast<FNativeFunction>(&AEPawn::execHasLineToPlayer)},
    {622, static_cast<FNativeFunction>(&AEPawn::execPlayVoice)},
    {630, static_cast<FNativeFunction>(&AEPlayerController::execFindLedge)},
    {631, static_cast<FNativeFunction>(&AEPlayerController::execReportValue)},
    {632, static_cast<FNativeFunction>(&AEPlayerController::execSetViewRequestValue)},
    {633, static_cast<FNativeFunction>(&AEPlayerController::execGetViewRequestValue)},
    {634, static_cast<FNativeFunction>(&AEPlayerController::execRemoveViewRequest)},
    {635, static_cast<FNativeFunction>(&AEPlayerController::execDoNothing)},
    {636, static_cast<FNativeFunction>(&AEPlayerController::execDiscardInt)},
    {637, static_cast<FNativeFunction>(&AEPlayerController::execStopPawn)},
    {638, static_cast<FNativeFunction>(&AEPlayerController::execEstimateTravelTime)},
    {639, static_cast<FNativeFunction>(&AEPlayerController::execIsStickOutsideDeadZone)},
    {640, static_cast<FNativeFunction>(&AEPlayerController::execIsStickOutsideMidZone)},
    {641, static_cast<FNativeFunction>(&AEPlayerController::execIsStickOutsideFullZone)},
    {642, static_cast<FNativeFunction>(&AEPlayerController::execIsStickToward)},
    {643, static_cast<FNativeFunction>(&AEPlayerController::execIsStickForward)},
    {644, static_cast<FNativeFunction>(&AEPlayerController::execIsStickBackward)},
    {645, static_cast<FNativeFunction>(&AEPlayerController::execGetStickMagnitude)},
    {646, static_cast<FNativeFunction>(&AEPlayerController::execGetStickDirection)},
    {647, static_cast<FNativeFunction>(&AEPlayerController::execEmptyStringList)},
    {648, static_cast<FNativeFunction>(&AEPlayerController::execDiscardFloat)},
    {649, static_cast<FNativeFunction>(&AEPlayerController::execUpdateStickInput)},
    {658, static_cast<FNativeFunction>(&AETextureManager::execDrawIcon)},
    {659, static_cast<FNativeFunction>(&AETextureManager::execDrawIconRegion)},
    {660, static_cast<FNativeFunction>(&AETextureManager::execDrawIconStretched)},
    {661, static_cast<FNativeFunction>(&AETextureManager::execGetIcon)},
    {662, static_cast<FNativeFunction>(&AETextureManager::execGetIconUSize)},
    {663, static_cast<FNativeFunction>(&AETextureManager::execGetIconVSize)},
    {664, static_cast<FNativeFunction>(&AETextureManager::execGetIconU2)},
    {665, static_cast<FNativeFunction>(&AETextureManager::execGetIconU)},
    {1204, static_cast<FNativeFunction>(&AEGameplayObject::execSegmentHitsCylinder)},
    {666, static_cast<FNativeFunction>(&ATarsisMainHUD::execDrawMessage)},
    {667, static_cast<FNativeFunction>(&ATarsisMainHUD::execRefreshMessage)},
    {670, static_cast<FNativeFunction>(&ATarsisMainHUD::execDrawHudMessages)},
    {671, static_cast<FNativeFunction>(&ATarsisMainHUD::execEmptyHudHook)},
    {800, static_cast<FNativeFunction>(&AEProjectile::execPredictHit)},
    {1221, static_cast<FNativeFunction>(&AEProjectile::execProcessImpact)},
    {1210, static_cast<FNativeFunction>(&ATarsisMainHUD::execUpdateModeIcon)},
    {1211, static_cast<FNativeFunction>(&AEPawn::execApplyAlertLevelSettings)},
    {1266, static_cast<FNativeFunction>(&AEPlayerController::execSetFOVRequest)},
    {1309, static_cast<FNativeFunction>(&AEPawn::execSetEnabled)},
    {1319, static_cast<FNativeFunction>(&AEPlayerController::execApplyBrightness)},
    {1805, static_cast<FNativeFunction>(&ATarsisMainHUD::execOpenPage)},
    {1806, static_cast<FNativeFunction>(&ATarsisMainHUD::execOpenPageWithParam)},
    {1807, static_cast<FNativeFunction>(&ATarsisMainHUD::execOpenPageEx)},
    {1808, static_cast<FNativeFunction>(&ATarsisMainHUD::execOpenPageExWithParam)},
    {1809, static_cast<FNativeFunction>(&ATarsisMainHUD::execCloseTopPage)},
    {1810, static_cast<FNativeFunction>(&ATarsisMainHUD::execClosePagesDownTo)},
    {1851, static_cast<FNativeFunction>(&AEPlayerController::execShowMapGoal)},
    {1852, static_cast<FNativeFunction>(&AEPlayerController::execShowGoalCompleted)},
    {1854, static_cast<FNativeFunction>(&AEPlayerController::execSetGoalDisplayMode)},
    {570, static_cast<FNativeFunction>(&UEGoal::execNotifyEnd)},
    {571, static_cast<FNativeFunction>(&UEGoal::execNotifyStart)},
    {572, static_cast<FNativeFunction>(&UEGoalFactory::execPassGoal)},
    {573, static_cast<FNativeFunction>(&UEGoalFactory::execPassType)},
    {574, static_cast<FNativeFunction>(&UEGoalFactory::execFreeGoal)},
    {575, static_cast<FNativeFunction>(&UEGoalFactory::execReleaseGoal)},
    {238, static_cast<FNativeFunction>(&AEAIController::execStartMoveToward)},
    {511, static_cast<FNativeFunction>(&AEAIController::execDropToFloor)},
    {519, static_cast<FNativeFunction>(&AEAIController::execReleaseNavPoints)},
    {520, static_cast<FNativeFunction>(&AEAIController::execTakeNavPoint)},
    {521, static_cast<FNativeFunction>(&AEAIController::execClearRoute)},
    {525, static_cast<FNativeFunction>(&AEAIController::execMoveTowardPoint)},
    {526, static_cast<FNativeFunction>(&AEAIController::execLatentMoveTo)},
    {330, static_cast<FNativeFunction>(&AEAIController::execLatentMoveToActorAndFace)},
    {523, static_cast<FNativeFunction>(&AEAIController::execRunCurrentGoal)},
    {524, static_cast<FNativeFunction>(&AEAIController::execExecuteGoal)},
    {527, static_cast<FNativeFunction>(&AEAIController::execMoveTowardActor)},
    {528, static_cast<FNativeFunction>(&AEAIController::execMoveToPoint)},
    {529, static_cast<FNativeFunction>(&AEAIController::execOnPerceiveActor)},
    {530, static_cast<FNativeFunction>(&AEAIController::execIsPawnDead)},
    {531, static_cast<FNativeFunction>(&AEAIController::execUpdateLastKnownPlayerLocation)},
    {532, static_cast<FNativeFunction>(&AEAIController::execStepAside)},
    {1212, static_cast<FNativeFunction>(&AEAIPawn::execInitAnimNames)},
    {1512, static_cast<FNativeFunction>(&AEAIPawn::execInitAIProperties)},
    {1300, static_cast<FNativeFunction>(&UEStrategyGenericNPC::execReassignMember)},
    {1301, static_cast<FNativeFunction>(&AEGroupAI::execReleaseTurret)},
    {1302, static_cast<FNativeFunction>(&AEGroupAI::execReserveTurret)},
    {1303, static_cast<FNativeFunction>(&UEStrategyPattern::execFindMemberNearestPlayer)},
    {1304, static_cast<FNativeFunction>(&AEGroupAI::execFindNearestMember)},
    {1305, static_cast<FNativeFunction>(&AEGroupAI::execRemoveFromStrategy)},
    {1306, static_cast<FNativeFunction>(&AEGroupAI::execGetKidnapTargetPawn)},
    {1307, static_cast<FNativeFunction>(&AEGroupAI::execHasReadyMember)},
    {1308, static_cast<FNativeFunction>(&AEGroupAI::execOnGroupEvent)},
    {1310, static_cast<FNativeFunction>(&UEStrategyGenericNPC::execSetupMembers)},
    {1311, static_cast<FNativeFunction>(&UEStrategyFactory::execFillPool)},
    {1312, static_cast<FNativeFunction>(&UEStrategyFactory::execGetStrategy)},
    {1503, static_cast<FNativeFunction>(&AEGroupAI::execUpdateStrategy)},
    {1510, static_cast<FNativeFunction>(&AEGroupAI::execChangeStrategy)},
    {1513, static_cast<FNativeFunction>(&UEAIProperty::execGetNormalizedValue)},
    {1514, static_cast<FNativeFunction>(&UEStrategyGenericNPC::execScoreAllMembers)},
    {1515, static_cast<FNativeFunction>(&UEStrategyGenericNPC::execAssignActions)},
    {1519, static_cast<FNativeFunction>(&AEGroupAI::execGetPlayerTargetEntry)},
    {1703, static_cast<FNativeFunction>(&AEGroupAI::execAddGroupTime)},
    {2002, static_cast<FNativeFunction>(&AEZoneAI::execSwitchGroups)},
    {2003, static_cast<FNativeFunction>(&AEZoneAI::execApplyZoneGroups)},
    {1520, static_cast<FNativeFunction>(&AEAIPawn::execFindPositionNearTarget)},
    {1320, static_cast<FNativeFunction>(&UECanvas::execRecordCampaignProgress)},
    {1316, static_cast<FNativeFunction>(&AEPattern::execReportPlayerPlacement)},
    {1315, static_cast<FNativeFunction>(&AEPattern::execEnablePlacementReport)},
    {601, static_cast<FNativeFunction>(&AEPattern::execIgnoreObject)},
    {597, static_cast<FNativeFunction>(&AEPattern::execSetPatternMark)},
    {240, static_cast<FNativeFunction>(&AEPattern::execStopAllVoices)},
    {594, static_cast<FNativeFunction>(&AEPattern::execStopCurrentVoice)},
    {592, static_cast<FNativeFunction>(&AEPattern::execRunStateCodeNow)},
    {591, static_cast<FNativeFunction>(&AEPattern::execStartCinematicCamera)},
    {590, static_cast<FNativeFunction>(&AEPattern::execWaitForSpeaker)},
    {589, static_cast<FNativeFunction>(&AEPattern::execTransmission)},
    {587, static_cast<FNativeFunction>(&AEPattern::execPlayLine)},
    {336, static_cast<FNativeFunction>(&AEPattern::execWaitSpeakerResult)},
    {334, static_cast<FNativeFunction>(&AEScriptedPattern::execPollVoiceEnd)},
    {335, static_cast<FNativeFunction>(&AEScriptedPattern::execPollSubject)},
    {331, static_cast<FNativeFunction>(&AEScriptedPattern::execPollVoiceSlot)},
    {333, static_cast<FNativeFunction>(&AEScriptedPattern::execPollQueuedLine)},
    {332, static_cast<FNativeFunction>(&AEScriptedPattern::execPollPause)},
    {339, static_cast<FNativeFunction>(&AEScriptedPattern::execDoNothing)},
    {340, static_cast<FNativeFunction>(&AEScriptedPattern::execPollLookAt)},
};

// The AI controller's three cover natives, which the single-player program
// alone registers (164 natives there).
const FPackageNativeRow kSinglePlayerTarsisNatives[] = {
    {512, "AEAIController::execFindFreeSpotTowardsActor"},
    {518, "AEAIController::execFindNavPointNearPlayer"},
    {1702, "AEAIController::execChooseDestinationNearPlayer"},
};
// Goes with the rows above, number for number, so a native added to one table has to be added to
// the other. The cast is needed because C++ doesn't by itself turn a pointer to a derived class's
// member into a pointer to a base's member. Such a pointer may be called only on an object that
// really is of the class with the function.
const FBoundNative kBoundSinglePlayerTarsisNatives[] = {
    {512, static_cast<FNativeFunction>(&AEAIController::execFindFreeSpotTowardsActor)},
    {518, static_cast<FNativeFunction>(&AEAIController::execFindNavPointNearPlayer)},
    {1702, static_cast<FNativeFunction>(&AEAIController::execChooseDestinationNearPlayer)},
};

// Two lists describe the natives: the rows give a number and the expected name, the bound list the
// function that has to be registered under that number. They are in different orders, the rows
// starting at 201 and the bound list at 534, so a pair is tied together by its number and not by
// its position. A new native needs its entries here and the count below raised.
TEST(TarsisNatives, EveryNumberIsBoundToItsEntryOrStillUnbound)
{
    // The count of natives both programs share. ASSERT stops here, because going on with a row
    // lost or doubled would only lead to misleading failures further down.
    ASSERT_EQ(std::size(kTarsisNatives), 161u);
    std::vector<FPackageNativeRow> Rows(std::begin(kTarsisNatives), std::end(kTarsisNatives));
    std::vector<FBoundNative> Bound(std::begin(kBoundTarsisNatives), std::end(kBoundTarsisNatives));
    // Both lists have to grow together: 161 rows become 164, and the three functions join the
    // bound list. With the rows alone extended, the three numbers would look like natives without
    // a function although the program registers them.
    if (GBuildSinglePlayer)
    {
        Rows.insert(Rows.end(), std::begin(kSinglePlayerTarsisNatives), std::end(kSinglePlayerTarsisNatives));
        Bound.insert(Bound.end(), std::begin(kBoundSinglePlayerTarsisNatives),
                     std::end(kBoundSinglePlayerTarsisNatives));
    }
    ExpectPackageNatives(Rows, Bound, true, "Tarsis");
    // The multiplayer program leaves the cover natives' numbers unbound.
    if (!GBuildSinglePlayer)
        for (const FPackageNativeRow& Row : kSinglePlayerTarsisNatives)
            EXPECT_EQ(appNativeRecordAt(Row.Index), nullptr) << Row.Name;
}

// Registers a second function at a number already in use and checks that it is put in place and
// that a warning is written. The native table and the feedback are global, so the test saves what
// it touches, makes its one change, restores everything and only then checks.
TEST(TarsisNatives, ADuplicateNumberIsReportedWithTheDegreeSign)
{
    // Collects the lines written to it and lives on the stack: GFeedback must be set back before
    // the test returns, or it would point at a dead object.
    FCapturingFeedback Feedback;
    FFeedbackContext* SavedFeedback = GFeedback;
    GFeedback = &Feedback;
    const Native Saved = GNativeTable[552];
    const s32 SavedDuplicate = GDuplicateNativeIndex[0];
    // The function that belongs at 553. It has to differ from the one at 552, or the comparison
    // after registering couldn't tell new from old.
    const Native Other = MakeNative(static_cast<FNativeFunction>(&ATarsisGameInfo::execGetInputActionCode));
    RegisterNativeFunction(552, Other);
    const bool Replaced = GNativeTable[552] == Other;
    // Restoring comes before the checks, which is why the outcome was put in a bool: the ASSERT
    // below leaves the test at once when it fails, and anything restored after it would then stay
    // changed for the following tests.
    GNativeTable[552] = Saved;
    GDuplicateNativeIndex[0] = SavedDuplicate;
    GFeedback = SavedFeedback;
    EXPECT_TRUE(Replaced); // the later registration wins
    // ASSERT and not EXPECT, since the next line reads Lines[0] and there has to be one.
    ASSERT_EQ(Feedback.Lines.size(), 1u);
    // \xB0 is the degree sign as one Latin-1 byte; in UTF-8 it would be two bytes, C2 B0, and the
    // strings would differ. The space after it matters too: a hex escape takes all the hex digits
    // that follow, so \xB0552 would be read as one number.
    EXPECT_EQ(Feedback.Lines[0], "****** WARNING : native function N\xB0 552 is duplicated !");
}

} // namespace
