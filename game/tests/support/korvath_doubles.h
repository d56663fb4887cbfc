// Test support for the game package's actors that tick others and aim: an
// actor that notes the deltas it is ticked with, a pawn that answers
// "getAimPoint" with a set point, a builder of the level's target list, a
// scope that restores the level's frame stamp, and a fixture that makes a
// companion's leader link.
#pragma once

#include "game/game_classes.h"
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/object/properties.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"
#include "framework/tests/support/framework_world.h"

#include <cstring>
#include <string>
#include <vector>

class AMountedTickActor : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(AMountedTickActor, AActor, 0, Core)
public:
    AMountedTickActor() {}
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        Ticks.push_back(DeltaTime);
        if (Order) Order->push_back(GetName());
        (void)TickType;
        return 1;
    }
    std::vector<float> Ticks;
    std::vector<std::string>* Order = nullptr; // shared by the actors of one carrier
};

// A framework pawn whose script answers "getAimPoint" with AimPoint while
// bAnswers is set.
class AAimPointPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(AAimPointPawn, AEPawn, 0, Core)
public:
    AAimPointPawn() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (Function && Parms && bAnswers && std::strcmp(*Function->GetFName(), "getAimPoint") == 0)
            std::memcpy(Parms, &AimPoint, 12);
    }
    FVector AimPoint{0, 0, 0, 0};
    bool bAnswers = true;
};

// Appends actors to a level's target list, one node each (named Prefix and
// a count, in Package).
class FTargetListBuilder
{
public:
    FTargetListBuilder(UObject* InPackage, UTargetInfoManager* InTargets, const char* InPrefix)
        : Package(InPackage), Targets(InTargets), Prefix(InPrefix)
    {
    }
    void Add(AActor* Actor)
    {
        const FName Name = FName::FromText((Prefix + std::to_string(Count++)).c_str(), 1);
        auto* Node = new (Package, Name) UTargetInfoNode;
        Node->Target = Actor;
        Node->NextNode = nullptr;
        (Last ? Last->NextNode : Targets->FirstNode) = Node;
        Last = Node;
    }

private:
    UObject* Package;
    UTargetInfoManager* Targets;
    std::string Prefix;
    UTargetInfoNode* Last = nullptr;
    s32 Count = 0;
};

// Sets the level's frame stamp for a test and restores it.
class FFrameStampScope
{
public:
    explicit FFrameStampScope(u32 Stamp) : Saved(GTickFrameStamp) { GTickFrameStamp = Stamp; }
    ~FFrameStampScope() { GTickFrameStamp = Saved; }
    FFrameStampScope(const FFrameStampScope&) = delete;
    FFrameStampScope& operator=(const FFrameStampScope&) = delete;

private:
    u32 Saved;
};

// The player-controller fixture with a companion's leader link: an object
// of a script class whose first own field is the served controller.
class KorvathCompanionTest : public KVTPlayerTest
{
protected:
    UObject* MakeLeaderLink(const char* LinkName, AController* Leader)
    {
        UClass* Class = MakeClass((std::string(LinkName) + "Class").c_str(), UObject::StaticClass());
        UObjectProperty* Field = AddProperty<UObjectProperty>(Class, "LeaderController");
        Field->PropertyClass = AController::StaticClass();
        FinishClass(Class);
        UObject* Link = Spawn(Class, LinkName);
        std::memcpy(reinterpret_cast<u8*>(Link) + Field->Offset, &Leader, sizeof(Leader));
        return Link;
    }
};
