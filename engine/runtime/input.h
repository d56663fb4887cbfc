// Input: UInput turns the viewport's key events into binding commands on the
// player controller (the key-binding language), keeps key state, aliases and
// tap and long-press timing; the interaction master passes messages, typed
// keys, ticks and drawing to the script and native interactions and pad keys
// to the menus, and the interactions convert screen and world points for
// script. Also the small engine object classes whose native side is only
// their registration and a few members (reach specs, level summaries and the
// script-only classes).
//
// Costs: one input object per viewport (two: one for each ini section); a
// binding runs through the compiled action list of its key. A dispatch of the
// interaction master copies each list it walks. The one slot declared pure
// is the level summary's load step, which comes with its code.
#pragma once

#include "core/containers/string.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/object/utility_classes.h"

class AActor;
class ANavigationPoint;
class APawn;
class UCanvas;
class UClient;
class UEnum;
class UViewport;

enum EInputEvent : s32
{
    IE_None = 0,
    IE_Press = 1,
    IE_Hold = 2,
    IE_Release = 3,
    IE_Tap = 5,
    IE_LongPress = 6,
    IE_LongPressRepeat = 7, // trigger mode only
};

// Pad key numbers.
enum EPadKey : s32
{
    PADKEY_AnalogUp = 196,
    PADKEY_AnalogDown = 197,
    PADKEY_AnalogLeft = 198,
    PADKEY_AnalogRight = 199,
    PADKEY_Triangle = 200,
    PADKEY_Circle = 201,
    PADKEY_Cross = 202,
    PADKEY_Square = 203,
    PADKEY_LeftShoulder = 204,
    PADKEY_RightShoulder = 205,
    PADKEY_Select = 206,
    PADKEY_Start = 207,
    PADKEY_Up = 208,
    PADKEY_Right = 209,
    PADKEY_Down = 210,
    PADKEY_Left = 211,
    PADKEY_AxisX = 224,
    PADKEY_AxisY = 225,
};

constexpr s32 INPUT_KEYS = 255;
constexpr s32 INPUT_ALIASES = 32;

struct FInputAlias
{
    FName Alias;
    FString Command;
};

struct FCacheItem;

class UInput : public USubsystem
{
    DECLARE_CLASS(UInput, USubsystem, CLASS_Config | CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 45;
    // Finds the key enumeration, reads the tuning keys of "User.ini" and the
    // long-press delay; aliases and bindings come from the configuration.
    UInput();
    // The script-visible configuration: the "Alias" structure, the 32
    // "Aliases" and one "RawKeys" string per named key. The key names come
    // from the EInputKey enumeration inside UInteractions, whose script part
    // registration loads first when it is not there yet; the class reads
    // "User.ini".
    void StaticConstructor();

    bool Exec(const char* Command, FOutputDevice& Ar) override; // the interpret-mode entry, as slot 31

    void Serialize(FArchive& Ar) override;                           // 10: adds KeyEnum
    virtual void Init(UViewport* InViewport);                        // 30
    virtual s32 ExecBinding(const char* Command, FOutputDevice& Ar); // 31
    // Press and release keep KeyDown; 0 when the key already was so.
    virtual s32 UpdateKeyState(s32 Key, s32 Event); // 32
    // List: the key's compiled actions (an FInputActionList), or null to
    // interpret the key's binding.
    virtual s32 ProcessKeyEvent(FOutputDevice& Ar, s32 Key, s32 Event, void* List, float Delta); // 33
    virtual s32 ProcessAxisEvent(s32 Key, float Value);                                          // 34
    virtual void ProcessHeldKeys(FOutputDevice& Ar);                                             // 35
    virtual void ClearAxes(FOutputDevice& Ar);                                                   // 36
    virtual void ClearInputState();                                                              // 37
    virtual const char* GetKeyText(s32 Key);                                                     // 38
    virtual s32 FindKeyByText(const char* Text, s32& Key);                                       // 39
    // The value of an input property of the object's class by name, null
    // when there is none of that kind.
    virtual u8* FindByteInput(UObject* Object, FName Name);     // 40
    virtual s32* FindIntInput(UObject* Object, FName Name);     // 41
    virtual float* FindFloatInput(UObject* Object, FName Name); // 42
    // The boolean's bit within its word; 0 when false or not found.
    virtual s32 TestBoolInput(UObject* Object, FName Name);                  // 43
    virtual s32 RunBinding(const char* Text, FOutputDevice& Ar, void* List); // 44

    // The interpreter of one binding command. With a list, commands compile
    // into actions appended to it instead of running. 1 when the command was
    // the interpreter's own.
    s32 Exec(const char* Command, FOutputDevice& Ar, void* List);
    // Compiles the key's binding into its action list.
    void CompileKeyBinding(s32 Key, void* List);
    // Runs every action of an axis key's list as a hold with the stick value.
    void RunAxisActions(void* List, float Value);
    // A byte input property of the controller, else of its pawn.
    u8* FindButtonInput(FName Name);
    // A boolean input property of the controller for a compiled condition:
    // the property and the word holding it; false when there is none.
    s32 FindConditionInput(FName Name, class UBoolProperty*& Property, u32*& Word);
    // The controller of the owning viewport, or null.
    class APlayerController* GetController() const;

    // The input properties (flag 0x4) of a class and its supers, in field
    // order: a 32-bit count, then one 32-bit property word each. Kept in the
    // memory cache and returned locked in Item (unlock it when done); null
    // when the cache has no room.
    static const u32* GetInputProperties(UClass* Class, FCacheItem*& Item);
    // The end of the viewport's command chain: the level, the game actor,
    // the controller's command objects, the controller and the pawn are
    // asked for an exec function, then the controller for a named command
    // (FindCommandId), then the engine. With a list, a matching function
    // compiles into an exec-function action with TriggerMode, a named
    // command into an action holding its id.
    static s32 ExecFunction(UViewport* InViewport, const char* Command, FOutputDevice& Ar, void* List,
                            s32 TriggerMode);

    FInputAlias Aliases[INPUT_ALIASES];
    FString Bindings[INPUT_KEYS];
    UViewport* Viewport;
    s32 HeldKey;
    // When the held key would repeat: set by the pad reading on a press and
    // cleared on a release; the engine sends no repeat events of its own.
    float NextRepeatTime;
    float FirstRepeatDelay; // 0.4 by default
    float AnalogThreshold;  // 0.98 by default
    u32 UseAnalogAsPad;
    float TapDeadline;
    float TapDelay;
    float TapDelayAnalog;
    float LongPressTime; // 0 fires every frame, the largest float never
    UEnum* KeyEnum;
    s32 CurrentEvent;
    s32 PreviousEvent;
    float EventDelta;
    u8 KeyDown[256];

private:
    // The event bracket of every key and axis step.
    void BeginEvent(s32 Event, float Delta);
    void EndEvent();
};

class UInput2 : public UInput
{
    DECLARE_CLASS(UInput2, UInput, CLASS_Config | CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 45;
    UInput2() {}
    // The same configuration properties, on this class, so that they load
    // from its own section.
    void StaticConstructor();
};

// The long-press delay of the pad and its configured copy are Core's
// GLongPressDelay and GLongPressDelayConfigured, which the construction of
// the input reads from "User.ini".

class UInteractions : public UObject
{
    DECLARE_CLASS(UInteractions, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UInteractions() {}
};

class UInteraction;

// The interaction master, one per client: hands typed keys, messages, ticks
// and drawing to the global interactions and to each viewport's local ones,
// and forwards pad keys to the menus. Every dispatch copies the list it walks
// before script runs, so script may add or remove interactions meanwhile.
class UInteractionMaster : public UInteractions
{
    DECLARE_CLASS(UInteractionMaster, UInteractions, CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UInteractionMaster() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);

    // The command on the client's first viewport (its Exec without a compile
    // list); 0 without a client or a viewport.
    s32 ConsoleCommand(const char* Command, FOutputDevice& Ar);
    // A typed key and its character; 1 when an interaction took it.
    s32 ProcessKeyType(u8 Key, u16 Unicode);
    // A message with its display time, as the viewport hands it on.
    void ProcessMessage(const char* Text, float Duration);
    void ProcessTick(float DeltaSeconds);
    void ProcessPreRender(UCanvas* Canvas);
    void ProcessPostRender(UCanvas* Canvas);
    // A pad key for the menus, between the input's key-state update and its
    // event processing: only presses and releases, and only when Allowed;
    // 1 when the menus took the key.
    s32 ProcessUiKey(s32 Key, s32 Event, s32 Allowed);

    // The client's first viewport, or null.
    UViewport* FirstViewport() const;

    DECLARE_NATIVE(Travel)

    // The console: the script member "Console" of the master's class (null
    // when the class has none or it holds no interaction).
    UInteraction* GetConsole();
    // Stores the console in that member; nothing when the class has none.
    void SetConsole(UInteraction* Console);

    UClient* Client;
    TArray<UInteraction*> GlobalInteractions;
};

// UInteraction flag word bits.
enum EInteractionFlags : u32
{
    INTERACT_TypedKeys = 0x1,
    INTERACT_Visible = 0x2,
    INTERACT_WantsTick = 0x4,
    INTERACT_Native = 0x8,
};

class UInteraction : public UInteractions
{
    DECLARE_CLASS(UInteraction, UInteractions, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    UInteraction() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);

    // Hooks of interactions handled natively (flag 0x8); no class of the
    // game overrides them.
    virtual void NativeMessage(const char* Text) { (void)Text; }                            // 29
    virtual s32 NativeKeyType(u8& Key, u16 Unicode) { return (void)Key, (void)Unicode, 0; } // 30
    virtual s32 NativeKeyEvent() { return 0; }                                              // 31
    virtual void NativeTick(float DeltaSeconds) { (void)DeltaSeconds; }                     // 32
    virtual void NativePreRender(UCanvas* Canvas) { (void)Canvas; }                         // 33
    virtual void NativePostRender(UCanvas* Canvas) { (void)Canvas; }                        // 34
    // The screen position of a world point, seen from CameraLocation (the
    // controller's location when null) with the controller's rotation and
    // field of view, in the 480 x 272 canvas of the interaction's viewport.
    virtual void ProjectToScreen(FVector& Screen, const FVector& World, const FVector* CameraLocation); // 35

    // The viewport whose player this interaction serves: its own, else the
    // client's first; null without either.
    UViewport* GetViewport() const;

    DECLARE_NATIVE(ConsoleCommand)
    DECLARE_NATIVE(Initialize)
    DECLARE_NATIVE(ScreenToWorld)
    DECLARE_NATIVE(WorldToScreen)
    DECLARE_NATIVE(GetKeyBinding)

    u32 InteractionFlags;
    UViewport* OwningViewport; // null for a global interaction
    UInteractionMaster* OwningMaster;
};

class UBaseGUIController : public UInteraction
{
    DECLARE_CLASS(UBaseGUIController, UInteraction, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UBaseGUIController() {}
    // Marks the controller initialised and tells its script.
    virtual void InitializeController(); // 36
    u32 ControllerFlags;                 // 0x1 initialised
};

// The canvas the screen and world conversions compute in, whatever the
// viewport's own size: the viewport takes it for the life of the scope.
class FCanvasSizeScope
{
public:
    static constexpr s32 kSizeX = 480;
    static constexpr s32 kSizeY = 272;
    explicit FCanvasSizeScope(UViewport* InViewport);
    ~FCanvasSizeScope();
    FCanvasSizeScope(const FCanvasSizeScope&) = delete;
    FCanvasSizeScope& operator=(const FCanvasSizeScope&) = delete;

private:
    UViewport* Viewport;
    s32 SavedX;
    s32 SavedY;
};

// The parameter block of the "PlayerCalcView" event: the view actor and the
// camera, each of which the script may change.
struct FCalcViewParms
{
    AActor* ViewActor;
    FVector CameraLocation;
    FRotator CameraRotation;
};

class UConsole : public UInteraction
{
    DECLARE_CLASS(UConsole, UInteraction, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 36;
    UConsole() {}
};

// A one-way link of the navigation graph.
class UReachSpec : public UObject
{
    DECLARE_CLASS(UReachSpec, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UReachSpec() {}
    // A fresh link record for Point's link building: in the outer object of its
    // level, no name, object flag 0x4.
    static UReachSpec* CreateSpare(AActor* Point);
    // Every member to zero or none.
    void Reset();
    // Walks Scout (made a 36 x 90 walker) from Start toward End: true and
    // the link's flags, size and length when it arrives; false leaves
    // everything but the two points as it was.
    bool MeasureLink(ANavigationPoint* Start, ANavigationPoint* End, APawn* Scout);
    s32 LinkLength;
    ANavigationPoint* FromPoint;
    ANavigationPoint* ToPoint;
    s32 MaxRadius;
    s32 MaxHeight;
    s32 LinkFlags; // reach flags the link demands
    s32 LandingSpeed;
    u8 BuildMark;
};

class ULevelSummary : public UObject
{
    DECLARE_CLASS(ULevelSummary, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    ULevelSummary() {}
    // 8: the base step, then the localised "Title" of section "LevelInfo0"
    // in the outer package's file replaces Title when there is one.
    void FinishLoad() override;
    FString Title;
    FString SummaryStrings[2];
};

#define DECLARE_SCRIPT_OBJECT(TClass, TFlags)                                                                \
    class TClass : public UObject                                                                            \
    {                                                                                                        \
        DECLARE_CLASS(TClass, UObject, TFlags, Engine)                                                       \
    public:                                                                                                  \
        static constexpr s32 VirtualSlotCount = 29;                                                          \
        TClass() {}                                                                                          \
    };
DECLARE_SCRIPT_OBJECT(UESpawnableLight, 0)
DECLARE_SCRIPT_OBJECT(UPlayerInput, CLASS_Config | CLASS_Transient)
DECLARE_SCRIPT_OBJECT(UCheatManager, 0)
DECLARE_SCRIPT_OBJECT(UEModifier, 0)
DECLARE_SCRIPT_OBJECT(UTarsisEnums, 0)
#undef DECLARE_SCRIPT_OBJECT
