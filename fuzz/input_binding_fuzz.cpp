// Key bindings as the user ini holds them: the input is one binding text,
// bound to a key and to an alias word. It is interpreted on every kind of key
// event and as an axis, then compiled and its actions run on the same events,
// over a controller with byte, float, bool and int input properties.
#include "core/memory/memory_stack.h"
#include "core/object/class.h"
#include "core/object/properties.h"
#include "engine/runtime/input.h"
#include "engine/runtime/input_actions.h"
#include "engine/world/tests/support/test_player.h"
#include "fuzz/support/fuzz_support.h"

#include <string>

namespace
{
FName BindingName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// The console viewport's chain without its later links: the input's own
// commands, then the exec functions (none here) and the engine (no level).
class UFuzzViewport : public UTestViewport
{
    DECLARE_CLASS(UFuzzViewport, UTestViewport, 0, Core)
public:
    UFuzzViewport() {}
    s32 Exec(const char* Command, FOutputDevice& Ar, void* List) override
    {
        if (Input && Input->Exec(Command, Ar, List)) return 1;
        return UInput::ExecFunction(this, Command, Ar, List, Input ? Input->CurrentEvent : IE_Press);
    }
};

void MakeKeyEnum()
{
    UClass* Interactions = UInteractions::StaticClass();
    UEnum* Keys = static_cast<UEnum*>(UObject::CreateObject(
        UEnum::StaticClass(), Interactions, BindingName("EInputKey"), 0, nullptr, GErrorDevice, 0));
    for (s32 Key = 0; Key <= INPUT_KEYS; Key++)
        Keys->Names.AddItem(BindingName(("IK_K" + std::to_string(Key)).c_str()));
    Interactions->AddCppField(Keys);
}

// A controller class with input properties of every kind the language uses.
UClass* MakeControllerClass()
{
    UClass* Class = static_cast<UClass*>(UObject::CreateObject(
        UClass::StaticClass(), UObject::FindOrCreatePackage(nullptr, BindingName("FuzzInput")),
        BindingName("FuzzPC"), 0, nullptr, GErrorDevice, 0));
    Class->SuperField = ATestPlayerController::StaticClass();
    Class->ClassConstructor = ATestPlayerController::StaticClass()->ClassConstructor;
    auto Add = [Class](UClass* Kind, const char* Name)
    {
        UProperty* P = static_cast<UProperty*>(
            UObject::CreateObject(Kind, Class, BindingName(Name), 0, nullptr, GErrorDevice, 0));
        P->PropertyFlags = CPF_Input;
        UField** Tail = &Class->Children;
        while (*Tail)
            Tail = &(*Tail)->Next;
        *Tail = P;
        P->Next = nullptr;
    };
    for (const char* Name : {"bA", "bB", "bCheatC"})
        Add(UByteProperty::StaticClass(), Name);
    for (const char* Name : {"aX", "aY"})
        Add(UFloatProperty::StaticClass(), Name);
    for (const char* Name : {"bP", "bQ"})
        Add(UBoolProperty::StaticClass(), Name);
    Add(UIntProperty::StaticClass(), "iN");
    FArchive Layout;
    Class->LayoutProperties(Layout, 1);
    return Class;
}

void RunEvents(UInput* Input, s32 Key, void* List)
{
    static const s32 Events[] = {IE_Press, IE_Hold,      IE_Tap,     IE_Hold, IE_Release,
                                 IE_Press, IE_LongPress, IE_Release, IE_Hold, IE_Release};
    for (s32 Event : Events)
        Input->ProcessKeyEvent(*GSilentDevice, Key, Event, List, 0.5f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    FFuzzCore Core;
    GCache.Init(65536, 4096);
    FuzzGuarded(
        [&]
        {
            UPackage* Package = UObject::FindOrCreatePackage(nullptr, BindingName("FuzzInput"));
            MakeKeyEnum();
            UClass* ControllerClass = MakeControllerClass();
            UObject* Controller = UObject::CreateObject(ControllerClass, Package, BindingName("Player"), 0,
                                                        nullptr, GErrorDevice, 0);
            UFuzzViewport* Viewport = new (Package, BindingName("Viewport")) UFuzzViewport;
            Viewport->Actor = static_cast<APlayerController*>(Controller);
            UInput* Input = static_cast<UInput*>(UObject::CreateObject(
                UInput::StaticClass(), Package, BindingName("Input"), 0, nullptr, GErrorDevice, 0));
            Viewport->Input = Input;
            Input->Viewport = Viewport;

            const s32 Key = PADKEY_Cross;
            Input->Bindings[Key] = Text.c_str();
            Input->Aliases[0].Alias = BindingName("Go");
            Input->Aliases[0].Command = Text.c_str();
            RunEvents(Input, Key, nullptr);
            Input->ProcessAxisEvent(Key, -0.75f);
            Input->ExecBinding("Go", *GSilentDevice);

            FInputActionList List;
            Input->CompileKeyBinding(Key, &List);
            RunEvents(Input, Key, &List);
            Input->RunAxisActions(&List, 0.25f);
            FreeInputActions(List);
        });
    GCache.Exit(true);
    return 0;
}
