// The ground pound's ring (native 1531): which pawns of the target list are
// struck, what their controllers are sent, the player instigator's kill
// notes; and the hack console trigger's look-up names.
#include "game/creatures.h"
#include "game/interactions.h"
#include "game/player/tests/support/kvt_player_fixture.h"
#include "game/tests/support/korvath_doubles.h"

#include "framework/gameplay/projectile_events.h"

#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Runs the pound's native over a hand-built target list and checks which pawns are thrown and with
// what values. The list hangs on the world's info, and the pounding controller is passed to the
// native by name. A strike is seen in two places: the victim's controller records the parameters
// it is sent, and the player controller's log receives a kill note. Both records grow from run to
// run, so a test that pounds twice clears what it counts again. The last test is separate and
// reads the hack console trigger's names.
class AThrowNotingController : public TNeutralActorSlots<AEAIController>
{
    DECLARE_CLASS(AThrowNotingController, AEAIController, 0, Core)
public:
    AThrowNotingController() {}
    // Parms belong to the caller, so they are copied out at once. An event with parameters is read
    // as FThrowPawnParms whatever its name, so this controller must be sent no other kind;
    // AddVictim gives it ThrowPawn alone.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function || !Parms) return;
        FThrowPawnParms Throw;
        std::memcpy(&Throw, Parms, sizeof(Throw));
        Throws.push_back(Throw);
    }
    std::vector<FThrowPawnParms> Throws;
};

class ATestKVTGroundPound : public TNeutralActorSlots<AKVTGroundPound>
{
    DECLARE_CLASS(ATestKVTGroundPound, AKVTGroundPound, 0, Core)
public:
    ATestKVTGroundPound() {}
};

class ATestKVTHackConsoleTrigger : public TNeutralActorSlots<AKVTHackConsoleTrigger>
{
    DECLARE_CLASS(ATestKVTHackConsoleTrigger, AKVTHackConsoleTrigger, 0, Core)
public:
    ATestKVTHackConsoleTrigger() {}
};

namespace
{

class GroundPound : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Pound = World->AddActor<ATestKVTGroundPound>("KGPound");
        Pound->Location = V(0, 0, 0);
        Pound->InnerRadius = 10;
        Pound->OuterRadius = 100;
        Pound->HalfHeight = 50;
        // The fraction is there to show truncation: 7.9 must arrive as a strength of 7.
        Pound->FlaggedPawnDamage = 7.9f;
        Targets = new (Pkg, N("KGTargets")) UTargetInfoManager;
        World->Info->TargetInfoManager = Targets;
        TargetList = std::make_unique<FTargetListBuilder>(Pkg, Targets, "KGNode");
        // RunPound's operand text refers to the controller by this name, so the two have to agree.
        Pounder = AddEventActor<AEventKVTPlayerController>("KGPounder", {"NotifyGroundPoundKill"});
        Pounder->Pawn = Pawn;
        Pounder->ControllerFlags |= CTRL_Player;
        // Makes the instigator's pawn as strikable as a victim, so that when it is spared the
        // reason is whose pawn it is.
        Pawn->KindFlags |= KF_Pawn;
        Pawn->Health = 10;
        Pawn->PawnFlags |= 0x2;
    }
    // A living, strikable pawn at At whose controller notes its throws.
    AEventTestEPawn* AddVictim(const char* PawnName, const FVector& At)
    {
        auto* Victim = AddEventActor<AEventTestEPawn>(PawnName, {});
        Victim->KindFlags |= KF_Pawn;
        Victim->PawnFlags |= 0x2;
        Victim->Health = 30;
        Victim->Location = At;
        Victim->Controller =
            AddEventActor<AThrowNotingController>((std::string(PawnName) + "AI").c_str(), {"ThrowPawn"});
        Add(Victim);
        return Victim;
    }
    // Valid for pawns from AddVictim, whose controller is known to be the noting kind.
    static std::vector<FThrowPawnParms>& Throws(APawn* Victim)
    {
        return static_cast<AThrowNotingController*>(Victim->Controller)->Throws;
    }
    void Add(AActor* Actor) { TargetList->Add(Actor); }
    void RunPound()
    {
        RunNoValueOn(Pound, &AKVTGroundPound::execApplyGroundPound, "FloatConst 3 ObjectConst KGPounder");
    }
    s32 Kills() const
    {
        s32 N = 0;
        for (const FRaisedEvent& E : Pounder->Log.Events)
            N += E.Name == "NotifyGroundPoundKill";
        return N;
    }

    ATestKVTGroundPound* Pound = nullptr;
    AEventKVTPlayerController* Pounder = nullptr;
    UTargetInfoManager* Targets = nullptr;
    std::unique_ptr<FTargetListBuilder> TargetList;
};

TEST_F(GroundPound, TheRingStartsTwentyInsideInnerRadiusAndEndsAtOuterRadius)
{
    struct FCase
    {
        FVector At;
        bool bStruck;
    };
    // Both ends belong to the ring: 10 and 100 are struck, 9.9 and 100.5 are not. Height has its
    // own limit: at HalfHeight 50 an offset of 50 passes, while -51 fails although that pawn is
    // less than 100 away.
    const FCase Cases[] = {
        {V(9.9f, 0, 0), false},                         // inside the ring
        {V(10, 0, 0), true},                            // InnerRadius 10: the ring starts 10 out
        {V(0, 100, 0), true},                           // exactly at OuterRadius
        {V(0, 100.5f, 0), false}, {V(30, 0, 50), true}, // the band's top
        {V(30, 0, -51), false},
    };
    std::vector<AEventTestEPawn*> Victims;
    for (const FCase& C : Cases)
        Victims.push_back(AddVictim(("KGV" + std::to_string(Victims.size())).c_str(), C.At));
    RunPound();
    s32 Struck = 0;
    for (size_t i = 0; i < Victims.size(); i++)
    {
        EXPECT_EQ(Throws(Victims[i]).size(), Cases[i].bStruck ? 1u : 0u) << i;
        Struck += Cases[i].bStruck;
    }
    EXPECT_EQ(Kills(), Struck);
    // The struck pawn 10 out: thrown 100 further along, its health as damage,
    // by the instigator's pawn.
    const FThrowPawnParms& Throw = Throws(Victims[1])[0];
    // The offset (10, 0, 0) has the unit direction (1, 0, 0), so X becomes 10 + 100 = 110.
    EXPECT_EQ(Throw.Target, V(110, 0, 0));
    EXPECT_EQ(Throw.Thrower, Pawn);
    EXPECT_EQ(Throw.Strength, 30);
    EXPECT_EQ(Throw.Zero[0], 0);
    EXPECT_EQ(Throw.Zero[1], 0);
}

TEST_F(GroundPound, FlaggedPawnsAreLiftedWithTheFlaggedDamageAndTheCentreNeedsInnerRadiusTwenty)
{
    // The offset is 50 long, so its upward share is 40 / 50 = 0.8 and the throw's height 40 + 80 =
    // 120, while X stays at 30.
    auto* Flagged = AddVictim("KGFlagged", V(30, 0, 40));
    Flagged->KindFlags |= KF_PlayerKind;
    auto* Centre = AddVictim("KGCentre", V(0, 0, 0));
    RunPound();
    ASSERT_EQ(Throws(Flagged).size(), 1u);
    EXPECT_EQ(Throws(Flagged)[0].Strength, 7);
    // Lifted only: 100 times the offset's upward share (0.8).
    EXPECT_EQ(Throws(Flagged)[0].Target.X, 30.0f);
    EXPECT_EQ(Throws(Flagged)[0].Target.Y, 0.0f);
    EXPECT_NEAR(Throws(Flagged)[0].Target.Z, 40.0f + 80.0f, 1e-3f);
    EXPECT_TRUE(Throws(Centre).empty());

    Throws(Flagged).clear();
    // At 10 the pawn on the centre was left out. At 20 a zero offset passes, and with no direction
    // to push in, its target is its own location.
    Pound->InnerRadius = 20;
    RunPound();
    ASSERT_EQ(Throws(Centre).size(), 1u);
    EXPECT_EQ(Throws(Centre)[0].Target, V(0, 0, 0)) << "no push: the zero offset is not normalised";
}

TEST_F(GroundPound, OwnerInstigatorPawnAndUnfitPawnsAreNeverStruck)
{
    AddVictim("KGA", V(20, 0, 0));
    AddVictim("KGB", V(0, 20, 0));
    AddVictim("KGC", V(-20, 0, 0));
    auto* Owned = AddVictim("KGOwner", V(0, -20, 0));
    Pound->Owner = Owned;
    // About 21 from the centre and so inside the ring. It is not in the loop below; a fourth kill
    // note is what would give it away.
    Pawn->Location = V(15, 15, 0);
    Add(Pawn); // the instigator's own pawn
    // From here on the pawns differ from a strikable one in a single field, so an empty record can
    // be laid to that field.
    auto* Dead = AddVictim("KGDead", V(25, 0, 0));
    Dead->Health = 0;
    auto* Unstrikable = AddVictim("KGUnfit", V(25, 0, 0));
    Unstrikable->PawnFlags &= ~0x2u;
    auto* Spared = AddVictim("KGSpared", V(25, 0, 0));
    Spared->EPawnFlags |= 0x200000;
    auto* Excluded = AddVictim("KGExcluded", V(25, 0, 0));
    Excluded->AttachFlags |= 0x100000;
    RunPound();
    EXPECT_EQ(Kills(), 3);
    for (AEventTestEPawn* Left :
         std::initializer_list<AEventTestEPawn*>{Owned, Dead, Unstrikable, Spared, Excluded})
        EXPECT_TRUE(Throws(Left).empty()) << Left->GetName();

    // A non-player instigator strikes the same pawns but hears nothing.
    Pounder->Log.Events.clear();
    // Kill notes depend on this flag, so the count falls from three to 0.
    Pounder->ControllerFlags &= ~CTRL_Player;
    RunPound();
    EXPECT_EQ(Kills(), 0);
}

TEST_F(GroundPound, TheHackConsoleTriggerAnswersTheActorsTwoEventNames)
{
    auto* Trigger = World->AddActor<ATestKVTHackConsoleTrigger>("KGTrigger");
    EXPECT_EQ(Trigger->ConsoleName, FName(NAME_None));
    Trigger->EventNameA = FName::FromText("ConsoleA", 1);
    Trigger->EventNameB = FName::FromText("ConsoleB", 1);
    // Called through the base type, so the answers show that the trigger's fields are reached by
    // way of the actor's own getters.
    AActor* AsActor = Trigger;
    EXPECT_EQ(AsActor->GetEventNameA(), FName::FromText("ConsoleA", 1));
    EXPECT_EQ(AsActor->GetEventNameB(), FName::FromText("ConsoleB", 1));
    EXPECT_EQ(AsActor->GetGroupName(), FName(NAME_None));
}

} // namespace
