// Test support: actors of any native class whose script events are noted
// and answered from a table, as the event pawn's are, and the steering
// fixture with a maker of such actors of a script class that handles the
// events given, placed in the framework test world.
#pragma once

#include "framework/ai/tests/support/steering_fixture.h"

#include "engine/actor/engine_events.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

template <class T> class TAnsweringActor : public T
{
public:
    struct FEvent
    {
        std::string Name;
        std::vector<u8> Parms; // the first ParmSizes[Name] bytes of the block
    };
    // An answer: Bytes written at Offset of the parameter block.
    struct FAnswer
    {
        size_t Offset;
        std::vector<u8> Bytes;
    };
    std::vector<FEvent> Events;
    std::map<std::string, FAnswer> Answers;
    std::map<std::string, size_t> ParmSizes;

    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function) return;
        FEvent Event{Function->GetName(), {}};
        const auto Size = ParmSizes.find(Event.Name);
        if (Parms && Size != ParmSizes.end())
            Event.Parms.assign(static_cast<u8*>(Parms), static_cast<u8*>(Parms) + Size->second);
        Events.push_back(Event);
        const auto Found = Answers.find(Event.Name);
        if (Found != Answers.end() && Parms)
            std::memcpy(static_cast<u8*>(Parms) + Found->second.Offset, Found->second.Bytes.data(),
                        Found->second.Bytes.size());
    }
    template <class V> void Answer(const char* Event, size_t Offset, const V& Value)
    {
        std::vector<u8> Bytes(sizeof(V));
        std::memcpy(Bytes.data(), &Value, sizeof(V));
        Answers[Event] = {Offset, Bytes};
    }
    s32 Count(const char* Event) const
    {
        return s32(
            std::count_if(Events.begin(), Events.end(), [&](const FEvent& E) { return E.Name == Event; }));
    }
};

// The steering fixture with actors of native class T (a TAnsweringActor)
// whose script class handles the events given (and has the states given),
// in the world's level.
class AnsweringAITest : public AISteeringTest
{
protected:
    // The engine's event names too: the AI raises some of them.
    void SetUp() override
    {
        AISteeringTest::SetUp();
        RegisterEngineEventNames();
    }
    template <class T>
    T* MakeAnswering(const char* ClassName, std::initializer_list<const char*> Events, const char* ActorName,
                     std::initializer_list<const char*> States = {})
    {
        UClass* Class = MakeClass(ClassName, T::StaticClass());
        for (const char* Event : Events)
            AddRecordingHandler(Class, Event);
        for (const char* State : States)
            FinishState(AddState(Class, State), "Stop");
        FinishClass(Class);
        Class->Defaults = T::StaticClass()->Defaults;
        T* Made =
            static_cast<T*>(UObject::CreateObject(Class, Pkg, N(ActorName), 0, nullptr, GErrorDevice, 0));
        Made->Level = World->Level;
        Made->LevelInfo = World->Info;
        Made->LevelIndex = World->Level->Actors.AddItem(Made);
        if (States.size() && !Made->StateFrame) Made->CreateStateFrame();
        return Made;
    }
};
