// The interaction master's dispatches (typed keys, messages, ticks, pre- and
// post-render, pad keys for the menus), the natives of the master and of
// every interaction, and the screen and world conversions.
#include "core/base/trace.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor.h"
#include "engine/render/render_view.h"
#include "engine/runtime/input.h"
#include "engine/runtime/native_lookup.h"
#include "engine/runtime/ui_host.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

namespace
{
// The camera-space depth ScreenToWorld gives its screen point.
constexpr float kScreenPointDepth = 150.0f;
// InitializeController sets this bit in ControllerFlags.
constexpr u32 kControllerInitialised = 0x1;

FName EventName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// The event's parameter blocks, laid out as the script declares them.
struct FKeyTypeParms
{
    TArray<UInteraction*> InteractionArray;
    u8 Key;
    FString Unicode;
    // Starts at 0 and comes back from the script through the same block, so an event that writes
    // no answer counts as a key not taken.
    u32 ReturnValue;
};
struct FMessageParms
{
    FString Msg;
    float MsgLife;
    // The list comes last here but first in FKeyTypeParms. CallEvent gets only the block's
    // address, so the field order has to follow each event's own declaration.
    TArray<UInteraction*> InteractionArray;
};
struct FCanvasParms
{
    UCanvas* Canvas;
};

// "Process_KeyType" on the master with a copy of List; its answer.
u32 SendKeyType(UInteractionMaster* Master, const TArray<UInteraction*>& List, u8 Key, u16 Unicode)
{
    // Only the low byte of Unicode survives: 0x0141 reaches the script as 0x41, "A". A Unicode of
    // 0 gives an empty string.
    const char Text[2] = {char(Unicode), 0};
    FKeyTypeParms Parms{List, Key, FString(Text), 0};
    Master->CallEvent(Master->FindEventFunction(EventName("Process_KeyType"), 0), &Parms);
    return Parms.ReturnValue;
}

// Unlike SendKeyType this has no answer to return, so one list cannot keep the message from the
// next.
void SendMessage(UInteractionMaster* Master, const TArray<UInteraction*>& List, const char* Text,
                 float Duration)
{
    FMessageParms Parms{FString(Text), Duration, List};
    Master->CallEvent(Master->FindEventFunction(EventName("Process_Message"), 0), &Parms);
}

// The script post-render pass: last to first, every visible interaction
// not handled natively gets "PostRender".
void ScriptPostRender(TArray<UInteraction*> List, UCanvas* Canvas)
{
    const FName PostRender = EventName("PostRender");
    // List was taken by value, so a handler that adds or removes interactions changes the owner's
    // list and not the indices walked here.
    for (s32 i = List.Num() - 1; i >= 0; i--)
    {
        UInteraction* Interaction = List[i];
        // Masking with both bits and comparing with Visible alone passes an interaction only when
        // Visible is set and Native is clear. With both set the masked value differs from Visible
        // and the entry is skipped.
        if (!Interaction ||
            (Interaction->InteractionFlags & (INTERACT_Visible | INTERACT_Native)) != INTERACT_Visible)
            continue;
        // A fresh block for each interaction, so a handler that overwrites its Canvas parameter
        // does not change what the next one gets.
        FCanvasParms Parms{Canvas};
        Interaction->CallEvent(Interaction->FindEventFunction(PostRender, 0), &Parms);
    }
}

bool HasFlags(const UInteraction* Interaction, u32 Flags)
{
    // Every bit in Flags must be set, not just one of them. A null entry answers false, which lets
    // the dispatch loops pass list entries unchecked.
    return Interaction && (Interaction->InteractionFlags & Flags) == Flags;
}

// The menu key code of a pad key, and whether the stick produced it.
struct FUiKeyMapping
{
    s32 Key;
    s32 Code;
    // Stick rows share their Code with the matching pad rows, so this is the only thing that tells
    // the two apart once the key is translated.
    s32 Analog;
};
// ProcessUiKey takes the first row whose Key matches, so a second row for the same key would have
// no effect. Several keys may share one Code, as 13 and PADKEY_Cross do.
constexpr FUiKeyMapping kUiKeys[] = {
    {13, UIKEY_Confirm, 0},
    {PADKEY_Cross, UIKEY_Confirm, 0},
    {PADKEY_Triangle, UIKEY_Triangle, 0},
    {PADKEY_Square, UIKEY_Square, 0},
    {PADKEY_Circle, UIKEY_Circle, 0},
    {PADKEY_Select, UIKEY_Select, 0},
    {PADKEY_Start, UIKEY_Start, 0},
    {PADKEY_Up, UIKEY_Up, 0},
    {PADKEY_AnalogUp, UIKEY_Up, 1},
    {PADKEY_Down, UIKEY_Down, 0},
    {PADKEY_AnalogDown, UIKEY_Down, 1},
    {PADKEY_Left, UIKEY_Left, 0},
    {PADKEY_AnalogLeft, UIKEY_Left, 1},
    {PADKEY_Right, UIKEY_Right, 0},
    {PADKEY_AnalogRight, UIKEY_Right, 1},
};

// Whether the call gave the next operand: an omitted optional one is a
// nothing token, or the end of the operands.
bool NextOperandGiven(const FScriptFrame& Stack)
{
    // Only peeks at the next token without moving Code, so it has to be asked before the read that
    // consumes that operand.
    return *Stack.Code != EX_Nothing && *Stack.Code != EX_EndFunctionParms;
}
} // namespace

// The initialisers save the real size before the body overwrites it. The viewport must not be null
// and must outlive the scope.
FCanvasSizeScope::FCanvasSizeScope(UViewport* InViewport)
    : Viewport(InViewport), SavedX(InViewport->SizeX), SavedY(InViewport->SizeY)
{
    Viewport->SizeX = kSizeX;
    Viewport->SizeY = kSizeY;
}

// Runs on every way out of the enclosing block, after the return value is computed. Nested scopes
// unwind in reverse, so the outermost one puts the real size back.
FCanvasSizeScope::~FCanvasSizeScope()
{
    Viewport->SizeX = SavedX;
    Viewport->SizeY = SavedY;
}

// ---------------------------------------------------------------------------
// The master's dispatches.

UViewport* UInteractionMaster::FirstViewport() const
{
    // Null without a client or without viewports, so callers test the result.
    return Client && Client->Viewports.Num() > 0 ? Client->Viewports[0] : nullptr;
}

s32 UInteractionMaster::ConsoleCommand(const char* Command, FOutputDevice& Ar)
{
    UViewport* Viewport = FirstViewport();
    return Viewport ? Viewport->Exec(Command, Ar, nullptr) : 0;
}

s32 UInteractionMaster::ProcessKeyType(u8 Key, u16 Unicode)
{
    // The order is global scripts, native globals, then each viewport's local scripts. The first
    // to take the key ends the dispatch with 1, and the rest never see it.
    if (SendKeyType(this, GlobalInteractions, Key, Unicode)) return 1;
    // A native interaction may change the key for those after it.
    const TArray<UInteraction*> Globals = GlobalInteractions;
    // Walks a copy made after the script event, so changes the script made to the global list
    // count, while those a native handler makes during the loop do not.
    for (s32 i = 0; i < Globals.Num(); i++)
        if (HasFlags(Globals[i], INTERACT_Native | INTERACT_TypedKeys) &&
            Globals[i]->NativeKeyType(Key, Unicode))
            return 1;
    if (!Client) return 0;
    for (s32 i = 0; i < Client->Viewports.Num(); i++)
        if (SendKeyType(this, Client->Viewports[i]->LocalInteractions, Key, Unicode)) return 1;
    return 0;
}

void UInteractionMaster::ProcessMessage(const char* Text, float Duration)
{
    // Nothing stops this dispatch early: the global list, each viewport's list and then the native
    // globals all get the message.
    SendMessage(this, GlobalInteractions, Text, Duration);
    if (Client)
        for (s32 i = 0; i < Client->Viewports.Num(); i++)
            SendMessage(this, Client->Viewports[i]->LocalInteractions, Text, Duration);
    const TArray<UInteraction*> Globals = GlobalInteractions;
    for (s32 i = 0; i < Globals.Num(); i++)
        if (HasFlags(Globals[i], INTERACT_Native))
        {
            // Each native interaction gets its own copy of the text, which dies after the call, so
            // the pointer must not be kept. Duration goes only to the scripts.
            const FString Copy(Text);
            Globals[i]->NativeMessage(*Copy);
        }
}

void UInteractionMaster::ProcessTick(float DeltaSeconds)
{
    TickInteractionList(TArray<UInteraction*>(GlobalInteractions), DeltaSeconds);
    const TArray<UInteraction*> Globals = GlobalInteractions;
    // Native ticks come after the global list's tick and before the viewports' lists. Both flags
    // are needed: a native interaction without WantsTick gets no NativeTick.
    for (s32 i = 0; i < Globals.Num(); i++)
        if (HasFlags(Globals[i], INTERACT_Native | INTERACT_WantsTick)) Globals[i]->NativeTick(DeltaSeconds);
    if (!Client) return;
    for (s32 i = 0; i < Client->Viewports.Num(); i++)
        TickInteractionList(TArray<UInteraction*>(Client->Viewports[i]->LocalInteractions), DeltaSeconds);
}

void UInteractionMaster::ProcessPreRender(UCanvas* Canvas)
{
    const TArray<UInteraction*> Globals = GlobalInteractions;
    // Only visible native globals take part before rendering; no script event is sent and the
    // viewports' local lists are not visited.
    for (s32 i = 0; i < Globals.Num(); i++)
        if (HasFlags(Globals[i], INTERACT_Visible | INTERACT_Native)) Globals[i]->NativePreRender(Canvas);
}

void UInteractionMaster::ProcessPostRender(UCanvas* Canvas)
{
    if (Client)
        for (s32 i = 0; i < Client->Viewports.Num(); i++)
            ScriptPostRender(Client->Viewports[i]->LocalInteractions, Canvas);
    // Natives draw in list order, then scripts in reverse. With four visible globals, 0 and 3
    // native and 1 and 2 script, the calls go 0, 3, 2, 1.
    const TArray<UInteraction*> Globals = GlobalInteractions;
    bool ScriptPass = false;
    for (s32 i = 0; i < Globals.Num(); i++)
    {
        if (!HasFlags(Globals[i], INTERACT_Visible)) continue;
        if (Globals[i]->InteractionFlags & INTERACT_Native)
            Globals[i]->NativePostRender(Canvas);
        else
            ScriptPass = true;
    }
    // Passes the live list, copied at this call, so an interaction that a native handler has just
    // added can still get its PostRender.
    if (ScriptPass) ScriptPostRender(GlobalInteractions, Canvas);
}

s32 UInteractionMaster::ProcessUiKey(s32 Key, s32 Event, s32 Allowed)
{
    // Only presses and releases go on; any other event answers 0 before the table is searched.
    if (!Allowed || (Event != IE_Press && Event != IE_Release)) return 0;
    // A key missing from the table keeps UIKEY_None and is still sent, leaving the answer to the
    // host. A press of PADKEY_AnalogUp goes out as UIKEY_Up, pressed, analog 1.
    s32 Code = UIKEY_None;
    s32 Analog = 0;
    for (const FUiKeyMapping& Mapping : kUiKeys)
        if (Mapping.Key == Key)
        {
            Code = Mapping.Code;
            Analog = Mapping.Analog;
            break;
        }
    // Without the menus there is nothing to take the key.
    return GUiHost ? GUiHost->SendUiKey(Code, Event == IE_Press, Analog) : 0;
}

u32 UInteractionMaster::execTravel(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The operand is read and the call closed before the viewport is looked up, so the script's
    // code position moves past the call even when there is nowhere to record the travel.
    const FTextOperand URL(Stack);
    FinishParms(Stack);
    // The engine's client travel with both integers 0; the save name stays.
    if (UViewport* Viewport = FirstViewport())
    {
        Viewport->TravelURL = URL.Text;
        Viewport->TravelType = 0;
        Viewport->TravelParam = 0;
    }
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UInteractionMaster, Travel, 887)

// ---------------------------------------------------------------------------
// The interactions.

UViewport* UInteraction::GetViewport() const
{
    // The interaction's own viewport wins; the master's first one is the fallback. The result can
    // still be null, and the callers here check for it.
    if (OwningViewport) return OwningViewport;
    return OwningMaster ? OwningMaster->FirstViewport() : nullptr;
}

void UInteraction::ProjectToScreen(FVector& Screen, const FVector& World, const FVector* CameraLocation)
{
    // Cleared first, so a missing viewport or controller leaves a zero vector. Screen and World
    // must therefore be different objects, or the point would be wiped before it is projected.
    Screen = FVector{};
    UViewport* Viewport = GetViewport();
    APlayerController* Controller = Viewport ? Viewport->Actor : nullptr;
    if (!Controller) return;
    const FCanvasSizeScope Size(Viewport);
    // CameraLocation replaces only the position; rotation and field of view still come from the
    // controller. The projection must run while Size is alive, since that sets the viewport to the
    // canvas size.
    const FPlane Pixel =
        ProjectToCanvas(Viewport, Controller, CameraLocation ? *CameraLocation : Controller->Location,
                        Controller->Rotation, Controller->FieldOfView, World);
    Screen = FVector{Pixel.X, Pixel.Y, Pixel.Z, 0.0f};
}

u32 UInteraction::execConsoleCommand(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Command(Stack);
    FinishParms(Stack);
    if (!OwningMaster)
    {
        if (GFeedback)
            GFeedback->CategoryPrintf(
                FName(NAME_Warning),
                "Attempt to execute a console command through an Interaction that is without a master");
        return WriteResult<u32>(Result, 0);
    }
    // Without a viewport to answer to, the master has none to run it on.
    UViewport* Output = GetViewport();
    // The viewport doubles as the output device. Text goes to this interaction's viewport while
    // the command runs on the master's first one, and the two can differ when OwningViewport is
    // set.
    return WriteResult<u32>(Result, Output && OwningMaster->ConsoleCommand(Command.Text, *Output) ? 1 : 0);
}
IMPLEMENT_NATIVE(UInteraction, ConsoleCommand, 884)

u32 UInteraction::execInitialize(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // The state frame is made before the event, so the script's Initialized handler runs with it
    // in place.
    CreateStateFrame();
    CallEvent(FindEventFunction(EventName("Initialized"), 0), nullptr);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UInteraction, Initialize, 883)

u32 UInteraction::execScreenToWorld(FScriptFrame& Stack, void* Result)
{
    const FVector Screen = ReadVectorParam(Stack);
    const bool HasLocation = NextOperandGiven(Stack);
    // Read even when omitted, to step past the operand's token; the value is then replaced by the
    // controller's location further down.
    FVector Location = ReadVectorParam(Stack);
    const bool HasRotation = NextOperandGiven(Stack);
    FRotator Rotation = ReadRotatorParam(Stack);
    FinishParms(Stack);

    UViewport* Viewport = GetViewport();
    APlayerController* Controller = Viewport ? Viewport->Actor : nullptr;
    if (!Controller) return WriteResult<FVector>(Result, FVector{});
    // Opened before PlayerCalcView is called, so the script event also runs with the viewport at
    // canvas size.
    const FCanvasSizeScope Size(Viewport);
    // The event may rewrite all three fields, but only ViewActor is used afterwards. Omitted
    // operands fall back to the controller's own location and rotation, not to the ones in this
    // block.
    FCalcViewParms View{nullptr, Controller->Location, Controller->Rotation};
    Controller->CallEvent(Controller->FindEventFunction(EventName("PlayerCalcView"), 0), &View);
    if (!HasLocation) Location = Controller->Location;
    if (!HasRotation) Rotation = Controller->Rotation;
    return WriteResult<FVector>(Result,
                                DeprojectFromCanvas(Viewport, View.ViewActor, Location, Rotation,
                                                    Controller->FieldOfView, Screen, kScreenPointDepth));
}
IMPLEMENT_NATIVE(UInteraction, ScreenToWorld, 886)

u32 UInteraction::execWorldToScreen(FScriptFrame& Stack, void* Result)
{
    const FVector World = ReadVectorParam(Stack);
    const bool HasLocation = NextOperandGiven(Stack);
    const FVector Location = ReadVectorParam(Stack);
    ReadVectorParam(Stack); // read and not used
    FinishParms(Stack);
    FVector Screen;
    // A null location makes ProjectToScreen use the controller's. Screen needs no value beforehand
    // because that method clears it first.
    ProjectToScreen(Screen, World, HasLocation ? &Location : nullptr);
    return WriteResult<FVector>(Result, Screen);
}
IMPLEMENT_NATIVE(UInteraction, WorldToScreen, 885)

u32 UInteraction::execGetKeyBinding(FScriptFrame& Stack, void* Result)
{
    const u8 Key = ReadParam<u8>(Stack);
    FinishParms(Stack);
    UViewport* Viewport = GetViewport();
    UInput* Input = Viewport ? Viewport->Input : nullptr;
    // Key 255 has no binding (there are 255, 0 to 254): empty text, as the
    // input answers for any key outside them.
    const bool HasBinding = Input && Key < INPUT_KEYS;
    // A discarded result is not written at all. Otherwise Result must already hold a constructed
    // FString, since this assigns to it.
    if (Result != GDiscardResult)
        *static_cast<FString*>(Result) = HasBinding ? Input->Bindings[Key] : FString();
    return NR_Value;
}
// Both numbers answer the binding text and carry no name.
static FIndexOnlyNative
    GRegisterKeyBinding793(793, MakeNative(static_cast<FNativeFunction>(&UInteraction::execGetKeyBinding)),
                           appNativeRecord<UInteraction>(793, "UInteraction", "GetKeyBinding"));
// Both registrations lead to the same function, so a change to execGetKeyBinding changes both
// numbers.
static FIndexOnlyNative
    GRegisterKeyBinding794(794, MakeNative(static_cast<FNativeFunction>(&UInteraction::execGetKeyBinding)),
                           appNativeRecord<UInteraction>(794, "UInteraction", "GetKeyBinding"));

void UBaseGUIController::InitializeController()
{
    // Set before the event, so the script's handler already finds the controller marked as
    // initialised.
    ControllerFlags |= kControllerInitialised;
    CallEvent(FindEventFunction(EventName("InitializeController"), 0), nullptr);
}

UInteraction* UInteractionMaster::GetConsole()
{
    UObjectProperty* Property = FindFieldOfClass<UObjectProperty>(GetClass(), FName::FromText("Console", 1));
    if (!Property) return nullptr;
    // Console is a property of the object's class found by name, so its slot is reached by adding
    // the property's byte offset to this object's address.
    UObject* Value = *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(this) + Property->Offset);
    // The slot can hold any UObject, so the class is checked before the cast; an empty slot or
    // another type answers null.
    return Value && Value->IsA(UInteraction::StaticClass()) ? static_cast<UInteraction*>(Value) : nullptr;
}

void UInteractionMaster::SetConsole(UInteraction* NewConsole)
{
    UObjectProperty* Property = FindFieldOfClass<UObjectProperty>(GetClass(), FName::FromText("Console", 1));
    // Without a Console property in the class the call does nothing. Passing null empties the
    // slot, and GetConsole then answers null.
    if (Property) *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(this) + Property->Offset) = NewConsole;
}
