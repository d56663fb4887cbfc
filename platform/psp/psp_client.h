// The console's client and viewport: UPSPClient is the viewport manager the
// game engine makes from its ini key; UPSPViewport is the one 480 x 272
// screen and the only source of player input. Once a frame the viewport takes
// one pad sample (the local pad, the network peer's sample or a replay word),
// turns buttons and the stick into key events and axis values for its input
// object, and keeps the console awake while the player is active.
//
// Costs: one client and one or two viewports. The 18 binding lists are
// compiled on the first input read and run with no look-up and no allocation
// per event.
#pragma once

#include "engine/runtime/input_actions.h"
#include "engine/runtime/viewport.h"

class UNetworkDevice;
struct FPadData;

// The stick's response curve. The viewport constructor sets the defaults and
// nothing changes them; LastValue carries the smoothing from call to call.
struct FAnalogFilter
{
    float RiseFactor;
    float FallFactor;
    s32 CurveMode; // 1 signed square, 2 cube, anything else linear
    float DeadZone;
    float Scale;
    float LastValue;

    void SetDefaults();
    // The filtered axis value of a stick byte (128 at rest).
    float Filter(u8 StickByte);
};
static_assert(sizeof(FAnalogFilter) == 24);

// The pad buttons in the order of their keys 200-211, and the stick keys of
// the axis lists in theirs.
constexpr s32 kPadButtons = 12;
extern const u32 GPadButtonMasks[kPadButtons];
constexpr s32 kPadAxisLists = 6;
extern const s32 GPadAxisKeys[kPadAxisLists];
// The console pad's HOME bit: it centres the stick like the hold switch.
constexpr u32 kPadHomeMask = 0x10000;

class UPSPViewport : public UViewport
{
    DECLARE_CLASS_WITHIN(UPSPViewport, UViewport, UClient, CLASS_Transient | CLASS_Config, PSPDrv)
public:
    static constexpr s32 VirtualSlotCount = 60;
    UPSPViewport() {}
    // The viewport of the client: the stick filter's defaults, empty lists,
    // the pad in analog sampling, 480 x 272, the local pad's input mode.
    explicit UPSPViewport(UClient* InClient);
    void DestroyObject() override;                                          // 9: frees the binding lists
    void ReleaseOnFatalError() override { UObject::ReleaseOnFatalError(); } // 16
    // The output-device side of the player: the program's debug output.
    void Serialize(const char* Text, FName Category) override;
    using UViewport::Serialize;

    void ViewportSlot31() override {}      // 31: answers 1 on the console
    void ViewportSlot32() override {}      // 32
    void ViewportSlot33() override {}      // 33
    s32 IsFocused() override { return 1; } // 43
    void ViewportSlot44() override {}      // 44: answers 1 on the console
    void ViewportSlot45() override {}      // 45
    void ViewportSlot46() override {}      // 46
    // The render device of "ini:Engine.Engine.GameRenderDevice" when there is
    // none (unless "nohard" is on the command line), then a repaint.
    void OpenWindow() override;    // 47
    void CloseWindow() override {} // 48
    // The frame's input read: Context goes with every key event.
    void PlatformReadInput(s32 Ignored, s32 Context) override;                                   // 49
    void ViewportSlot50() override {}                                                            // 50
    s32 ViewportSlot51() override { return 0; }                                                  // 51
    void CaptureMouseInput(s32) override {}                                                      // 52
    void Repaint(s32 Blit) override;                                                             // 53
    void TryRenderDevice(const char* ClassName, s32 Width, s32 Height, s32 FullScreen) override; // 55
    s32 ViewportSlot57() override { return 0; }                                                  // 57
    // The compiled list of a pad button, a stick axis or a stick direction;
    // null for any other key.
    void* GetKeyActionList(s32 Key) override; // 58
    // Exec with the silent output device and no compiled list.
    virtual s32 ExecSilently(const char* Command); // 59

    // Sends one key event to the engine with the key's list.
    void CauseInputEvent(void* List, s32 Key, s32 Event, s32 Context);
    // Compiles the binding text of the 18 pad keys into their lists.
    void CompileKeyBindings();
    // One sample of the console pad into GPadData.
    void ReadPad();

    u32 bSecondPlayer; // made under the name "Viewport1"
    s32 RenderDeviceDepth;
    FAnalogFilter StickFilter;
    u32 bBindingsCompiled;
    FInputActionList ButtonActions[kPadButtons];
    FInputActionList AxisActions[kPadAxisLists]; // keys 224, 225, 196, 197, 198, 199
    float LastActivityTime;
    // While this console's menus hold the pad in a network game: the live
    // buttons and stick directions the menus last saw (their presses and
    // releases go to the menus alone), and the buttons still held from the
    // menu once it let go, kept out of the frame exchange until released.
    u32 MenuPadButtons = 0;
    u32 MenuStickDirections = 0;
    u32 bMenuHeldPad = 0;
    u32 ButtonsHeldFromMenu = 0;

private:
    // The network device of the client's engine, or null.
    UNetworkDevice* NetworkDevice() const;
    // Nonzero when the local player's input is for the menus alone.
    s32 SampleNetworkPlayer();
    // The menus' presses and releases of the live sample Live.
    void SendMenuKeys(const FPadData& Live);
    void SendStickDirections(float X, float Y, float Now, s32 Context);
    void SendButtons(float Now, s32 Context);
};

class UPSPClient : public UClient
{
    DECLARE_CLASS(UPSPClient, UClient, CLASS_Transient | CLASS_Config, PSPDrv)
public:
    static constexpr s32 VirtualSlotCount = 42;
    UPSPClient() {}
    // With the launcher's "-ml" the program ends here with status 0.
    void DestroyObject() override; // 9
    // The audio subsystem, then the viewports from last to first.
    void ReleaseOnFatalError() override; // 16

    void Init(UEngine* InEngine) override; // 29: both size pairs 480 x 272
    void ClientSlot33() override {}        // 33
    void ClientSlot34() override {}        // 34
    // Repaints every active console viewport.
    void RepaintAllViewports() override;                       // 35
    s32 Exec(const char* Command, FOutputDevice& Ar) override; // 36
    UViewport* NewViewport(FName Name) override;               // 37
    void ClientSlot38() override {}                            // 38
    void ClientSlot39() override {}                            // 39: answers 0 on the console
    // The first viewport when it is active, else the second.
    UViewport* GetActiveViewport() override; // 40
    virtual void ClientSlot41() {}           // 41
};
