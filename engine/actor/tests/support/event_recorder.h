// Test support: script classes whose event handlers record that they ran, and
// the native side's way of raising an event by name (the function looked up
// on the object, then called through its CallEvent slot, which applies the
// probe mask of its state and, for actors, the event gate). Later tests
// build actors of such classes to see which events the engine raises.
#pragma once

#include "core/tests/support/script_fixture.h"

#include <string>
#include <vector>

// The native base of recording classes: native 4010 RecordEvent(name) notes
// the object and the name, on an object of any class.
class UEventRecorderBase : public UScriptTestBase
{
    DECLARE_CLASS(UEventRecorderBase, UScriptTestBase, 0, Core)
    UEventRecorderBase() {}
    DECLARE_NATIVE(RecordEvent)
};

struct FRecordedEvent
{
    UObject* Object;
    std::string Name;
};

class EventRecorderTest : public ScriptTest
{
protected:
    void SetUp() override;

    // A class below Super (UEventRecorderBase by default) with a recording
    // handler for each event; finished, ready for instances.
    UClass* MakeRecordingClass(const char* Name, std::initializer_list<const char*> Events,
                               UClass* Super = nullptr);
    // A recording handler of EventName in Owner (a class or one of its
    // states). BoolResult 0 or 1 gives it a bool return value with that
    // answer; −1 none.
    UFunction* AddRecordingHandler(UStruct* Owner, const char* EventName, s32 BoolResult = -1);
    // Raises EventName on Object as native code does, with Parms (zeroed
    // when null) as the parameter block. Returns the bool return word, 0 when
    // no handler ran or it has no return value.
    u32 RaiseEvent(UObject* Object, const char* EventName, void* Parms = nullptr);
    // The names recorded for Object, in order.
    std::vector<std::string> EventsOf(const UObject* Object) const;
    // The names recorded for every object, in order.
    std::vector<std::string> EventNames() const;

public:
    static std::vector<FRecordedEvent> Recorded;
};
