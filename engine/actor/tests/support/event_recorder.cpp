/*
 * Builds script classes whose event handlers call native 4010, which appends the object and the
 * event name to one static list, and raises events by name from native code. A test makes a class
 * or adds handlers to a state, has events raised on its objects, then reads the names back, whole
 * or for one object. The list outlives each fixture instance, so SetUp empties it before a test
 * starts.
 */
#include "engine/actor/tests/support/event_recorder.h"

#include "core/object/properties.h"

#include <cstring>
#include <vector>

std::vector<FRecordedEvent> EventRecorderTest::Recorded;

u32 UEventRecorderBase::execRecordEvent(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Name = ReadParam<FName>(Stack);
    FinishParms(Stack);
    EventRecorderTest::Recorded.push_back({this, *Name});
    return NR_NoValue;
}
// Handlers of any class call it (subclasses of engine classes too, which do
// not lie below the recorder), and it reads nothing of its object but its
// address: its record opens it to every object, as Object's natives are.
static FNativeRegistration NATIVE_REGISTRATION_NAME(UEventRecorderBase, RecordEvent)(
    4010, MakeNative(static_cast<FNativeFunction>(&UEventRecorderBase::execRecordEvent)),
    "intUEventRecorderBaseexecRecordEvent", TNativeNameTable<UEventRecorderBase>::Head,
    appNativeRecord<UObject>(4010, "UObject", "RecordEvent"));

void EventRecorderTest::SetUp()
{
    ScriptTest::SetUp();
    Recorded.clear();
}

UClass* EventRecorderTest::MakeRecordingClass(const char* Name, std::initializer_list<const char*> Events,
                                              UClass* Super)
{
    UClass* Class = MakeClass(Name, Super ? Super : UEventRecorderBase::StaticClass());
    for (const char* Event : Events)
        AddRecordingHandler(Class, Event);
    FinishClass(Class);
    return Class;
}

UFunction* EventRecorderTest::AddRecordingHandler(UStruct* Owner, const char* EventName, s32 BoolResult)
{
    UFunction* Function = AddFunction(Owner, EventName);
    // For EventName Tick and BoolResult 1 the listing reads Native 4010 NameConst Tick
    // EndFunctionParms Return True, so the event is recorded before the handler returns.
    std::string Listing = std::string("Native 4010 NameConst ") + EventName + " EndFunctionParms ";
    if (BoolResult >= 0)
    {
        AddProperty<UBoolProperty>(Function, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        Listing += BoolResult ? "Return True" : "Return False";
    }
    else
        Listing += "Return ReturnNothing";
    FinishFunction(Function, Listing.c_str());
    return Function;
}

u32 EventRecorderTest::RaiseEvent(UObject* Object, const char* EventName, void* Parms)
{
    UFunction* Function = Object->FindEventFunction(N(EventName), 0);
    if (!Function) return 0;
    // The 16 spare bytes keep the block non-empty for a function without parameters and give the
    // four-byte read below room past ParmsSize.
    std::vector<u8> Block(size_t(Function->ParmsSize) + 16, 0);
    u8* Data = Parms ? static_cast<u8*>(Parms) : Block.data();
    Object->CallEvent(Function, Data);
    // An offset of 0xffff means the function has no return value, so there is no word to read.
    if (Function->ReturnValueOffset == 0xffff) return 0;
    u32 Word = 0;
    std::memcpy(&Word, Data + Function->ReturnValueOffset, 4);
    return Word;
}

std::vector<std::string> EventRecorderTest::EventNames() const
{
    std::vector<std::string> Names;
    for (const FRecordedEvent& E : Recorded)
        Names.push_back(E.Name);
    return Names;
}

std::vector<std::string> EventRecorderTest::EventsOf(const UObject* Object) const
{
    std::vector<std::string> Names;
    // Entries match by address, and repeated events stay in the list as often as they ran.
    for (const FRecordedEvent& E : Recorded)
        if (E.Object == Object) Names.push_back(E.Name);
    return Names;
}
