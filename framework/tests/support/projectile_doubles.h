// Test support for projectiles, shared by the framework's and the game's
// projectile tests: a mixin that notes the events raised on an actor (with
// the first bytes of their parameter block) into a shared log and answers
// from it, one that notes the noises an actor makes, a shot target and an
// impact effect, and a fixture that places script classes of them in the
// framework test world and scripts the segment's trace.
#pragma once

#include "framework/gameplay/projectile_events.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One event raised on a noted object: its receiver, name and parameters.
struct FNotedEvent
{
    UObject* Receiver;
    std::string Name;
    std::vector<u8> Parms;
    template <class T> T As() const
    {
        T Value{};
        std::memcpy(&Value, Parms.data(), std::min(sizeof(T), Parms.size()));
        return Value;
    }
};

struct FEventNotes
{
    std::vector<FNotedEvent> Events;
    // Bytes written into an event's block, by name: IsActorImmune's at its
    // answer, the others' at the start.
    std::map<std::string, std::vector<u8>> Answers;
    std::vector<std::string> Names() const
    {
        std::vector<std::string> Out;
        for (const FNotedEvent& E : Events)
            Out.push_back(E.Name);
        return Out;
    }
    const FNotedEvent* Find(const char* Name) const
    {
        for (const FNotedEvent& E : Events)
            if (E.Name == Name) return &E;
        return nullptr;
    }
    std::vector<FNotedEvent> Named(const char* Name) const
    {
        std::vector<FNotedEvent> Out;
        for (const FNotedEvent& E : Events)
            if (E.Name == Name) Out.push_back(E);
        return Out;
    }
};

// The bytes of an event's block that are noted: its parameters' size where
// the tests read them, else none.
inline size_t ProjectileParmsSize(const std::string& Name)
{
    static const std::map<std::string, size_t> Sizes = {
        {"TakeDamage", sizeof(FTakeDamageParms)},
        {"IsActorImmune", sizeof(FIsActorImmuneParms)},
        {"GetDamageMul", sizeof(FGetDamageMulParms)},
        {"InitRebound", sizeof(FInitReboundParms)},
        {"InitSurfaceRebound", sizeof(FInitSurfaceReboundParms)},
        {"SpawnShield", sizeof(FSpawnShieldParms)},
        {"ThrowPawn", sizeof(FThrowPawnParms)},
        {"NotifyBounce", sizeof(FVector)},
    };
    const auto Found = Sizes.find(Name);
    return Found == Sizes.end() ? 0 : Found->second;
}

// Notes the events raised on it into a shared log and answers from it.
template <class TBase> class TEventNoting : public TBase
{
public:
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function || !Notes) return;
        FNotedEvent Event{this, Function->GetName(), {}};
        const size_t Size = ProjectileParmsSize(Event.Name);
        if (Parms && Size)
        {
            const u8* Bytes = static_cast<const u8*>(Parms);
            Event.Parms.assign(Bytes, Bytes + Size);
        }
        Notes->Events.push_back(Event);
        const auto Found = Notes->Answers.find(Event.Name);
        if (Found == Notes->Answers.end() || !Parms) return;
        // IsActorImmune answers in its last byte; the others at the start.
        const size_t At = Event.Name == "IsActorImmune" ? offsetof(FIsActorImmuneParms, Answer) : 0;
        std::memcpy(static_cast<u8*>(Parms) + At, Found->second.data(), Found->second.size());
    }
    FEventNotes* Notes = nullptr;
};

// Notes the noises it makes: their kind and radius.
template <class TBase> class TNoiseNoting : public TBase
{
public:
    void MakeNoise(u8 Kind, const FVector& At, float Loudness, float Radius) override
    {
        (void)At, (void)Loudness;
        Noises.push_back({Kind, Radius});
    }
    std::vector<std::pair<u8, float>> Noises;
};

// What a shot hits: an actor that notes its events.
class ATestShotTarget : public TEventNoting<TNeutralActorSlots<ATargetable>>
{
    DECLARE_CLASS(ATestShotTarget, ATargetable, 0, Core)
public:
    ATestShotTarget() {}
};

// An impact effect or explosion a shot spawns.
class ATestImpactEffect : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ATestImpactEffect, AActor, 0, Core)
public:
    ATestImpactEffect() {}
};

// The framework test world (its actors named from Prefix) with the
// framework's event names; script classes of native test classes with
// recording handlers, placed in the level with the shared notes.
class ProjectileWorldTest : public EventRecorderTest
{
protected:
    explicit ProjectileWorldTest(const char* InPrefix) : Prefix(InPrefix) {}
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterEventNames();
        World = std::make_unique<FFrameworkWorld>(Pkg, Prefix);
        World->Traces.bClearByDefault = true;
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    virtual void RegisterEventNames() { RegisterTarsisEventNames(); }
    UClass* ScriptClass(const char* Name, UClass* Native, std::initializer_list<const char*> Events)
    {
        UClass* Class = MakeClass(Name, Native);
        for (const char* Event : Events)
            AddRecordingHandler(Class, Event);
        FinishClass(Class);
        Class->Defaults = Native->Defaults;
        return Class;
    }
    template <class T> T* Place(UClass* Class, const char* Name, const FVector& Location)
    {
        T* Actor = static_cast<T*>(UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        Actor->Level = World->Level;
        Actor->LevelInfo = World->Info;
        Actor->LevelIndex = World->Level->Actors.AddItem(Actor);
        Actor->Location = Location;
        if constexpr (requires { Actor->Notes; }) Actor->Notes = &Notes;
        return Actor;
    }
    // The segment's trace hits Actor at Location.
    void HitOnSegment(AActor* Actor, const FVector& Location)
    {
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Actor, Location, {-1, 0, 0, 0}, 0.5f));
    }

    const char* Prefix;
    FEventNotes Notes;
    std::unique_ptr<FFrameworkWorld> World;
};
