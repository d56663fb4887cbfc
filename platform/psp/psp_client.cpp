// The console's client and viewport: viewport creation and repaint, the
// render device's creation, the stick filter and the per-frame pad reading
// with its key events.
#include "platform/psp/psp_client.h"

#include "core/base/program_variant.h"

#include "core/base/input_globals.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/object/class.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/ui_host.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/launcher/launcher_main_loop.h"

#include <cmath>
#include <cstddef>
#include <cstring>

const u32 GPadButtonMasks[kPadButtons] = {
    PSP_CTRL_TRIANGLE, PSP_CTRL_CIRCLE, PSP_CTRL_CROSS, PSP_CTRL_SQUARE, PSP_CTRL_LTRIGGER, PSP_CTRL_RTRIGGER,
    PSP_CTRL_SELECT,   PSP_CTRL_START,  PSP_CTRL_UP,    PSP_CTRL_RIGHT,  PSP_CTRL_DOWN,     PSP_CTRL_LEFT,
};
const s32 GPadAxisKeys[kPadAxisLists] = {PADKEY_AxisX,      PADKEY_AxisY,      PADKEY_AnalogUp,
                                         PADKEY_AnalogDown, PADKEY_AnalogLeft, PADKEY_AnalogRight};

namespace
{
constexpr s32 kConsoleWidth = 480;
constexpr s32 kConsoleHeight = 272;
constexpr s32 IK_MAX = INPUT_KEYS;
// Before this synchronised frame a network game may hold the local input.
constexpr s32 kFirstFreeInputFrame = 51;
// Seconds without pad activity after which the console may dim and suspend.
constexpr float kPowerIdleSeconds = 60.0f;
// Stick bytes outside [98, 159) count as activity.
constexpr u8 kStickActiveLow = 98;
constexpr u8 kStickActiveHigh = 159;

void BlankPadData()
{
    std::memset(&GPadData, 0, sizeof(GPadData));
    GPadData.StickX = GPadData.StickY = 128;
}
} // namespace

// ---------------------------------------------------------------------------
// The stick filter.

void FAnalogFilter::SetDefaults()
{
    RiseFactor = 1.0f;
    FallFactor = 1.0f;
    CurveMode = 0;
    DeadZone = 0.1f;
    Scale = 1.0f;
    LastValue = 0.0f;
}

float FAnalogFilter::Filter(u8 StickByte)
{
    const float X = float(s32(StickByte) - 128) * 0.0078125f;
    const float D = DeadZone;
    float E;
    if (X < 0.0f)
        E = X <= -D ? (X + D) / (1.0f - D) : 0.0f;
    else
        E = X < D ? 0.0f : (X - D) / (1.0f - D);
    if (CurveMode == 1)
        E = E < 0.0f ? -(E * E) : E * E;
    else if (CurveMode == 2)
        E = E * E * E;
    const float K = (E * LastValue < 0.0f || std::fabs(E) < std::fabs(LastValue)) ? FallFactor : RiseFactor;
    LastValue = E * K + LastValue * (1.0f - K);
    return LastValue * Scale;
}

// ---------------------------------------------------------------------------
// The viewport.

UPSPViewport::UPSPViewport(UClient* InClient) : UViewport(InClient)
{
    bSecondPlayer = 0;
    RenderDeviceDepth = 0;
    StickFilter.SetDefaults();
    bBindingsCompiled = 0;
    LastActivityTime = 0.0f;
    sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);
    SizeX = kConsoleWidth;
    SizeY = kConsoleHeight;
    SetInputMode(INPUTMODE_LocalPad, "host0:PSP_ReplayFile.bin");
}

void UPSPViewport::DestroyObject()
{
    for (FInputActionList& List : ButtonActions)
        FreeInputActions(List);
    for (FInputActionList& List : AxisActions)
        FreeInputActions(List);
    UViewport::DestroyObject();
}

void UPSPViewport::Serialize(const char* Text, FName Category)
{
    (void)Category;
    DebugPrint("%s", Text);
}

void UPSPViewport::OpenWindow()
{
    if (!RenderDevice && !appFindSwitch(appGetCommandLine(), "nohard"))
        // The console's one screen is always full-screen.
        TryRenderDevice("ini:Engine.Engine.GameRenderDevice", SizeX, SizeY, 1);
    Repaint(1);
}

void UPSPViewport::Repaint(s32 Blit)
{
    UClient* Client = UClient::CastObject(GetOuter());
    if (Client && Client->Engine) Client->Engine->DrawViewport(this, Blit, nullptr, nullptr);
}

void UPSPViewport::TryRenderDevice(const char* ClassName, s32 Width, s32 Height, s32 FullScreen)
{
    (void)FullScreen;
    UClient* Client = UClient::CastObject(GetOuter());
    UEngine* Engine = Client ? Client->Engine : nullptr;
    // The engine's device is shared by every viewport.
    RenderDevice = Engine ? Engine->RenderDevice : nullptr;
    if (RenderDevice) return;
    SizeX = Width == -1 ? Client->FullscreenViewportX : Width;
    SizeY = Height == -1 ? Client->FullscreenViewportY : Height;
    UClass* Class = UObject::LoadClass(URenderDevice::StaticClass(), nullptr, ClassName, nullptr, 0);
    if (!Class || !Class->IsChildOf(URenderDevice::StaticClass())) return;
    RenderDeviceDepth++;
    RenderDevice = static_cast<URenderDevice*>(
        UObject::CreateObject(Class, this, FName(NAME_None), 0, nullptr, GErrorDevice, 0));
    if (RenderDevice && !RenderDevice->Init())
    {
        UObject::DeleteObject(RenderDevice, 3);
        RenderDevice = nullptr;
    }
    else if (RenderDevice && GMainLoopRunning && Actor && Actor->Level)
        Actor->Level->NotifyDetailChange(1);
    RenderDeviceDepth--;
}

void* UPSPViewport::GetKeyActionList(s32 Key)
{
    if (Key >= PADKEY_Triangle && Key < PADKEY_Triangle + kPadButtons)
        return &ButtonActions[Key - PADKEY_Triangle];
    for (s32 i = 0; i < kPadAxisLists; i++)
        if (GPadAxisKeys[i] == Key) return &AxisActions[i];
    return nullptr;
}

s32 UPSPViewport::ExecSilently(const char* Command)
{
    return Exec(Command, *GSilentDevice, nullptr);
}

void UPSPViewport::CauseInputEvent(void* List, s32 Key, s32 Event, s32 Context)
{
    const s32 iKey = Key;
    check(((iKey >= 0) && (iKey < IK_MAX)));
    UClient* Client = UClient::CastObject(GetOuter());
    if (Client && Client->Engine) Client->Engine->HandleInputEvent(this, Key, Event, 0.0f, List, Context);
}

void UPSPViewport::CompileKeyBindings()
{
    for (s32 i = 0; i < kPadButtons; i++)
        Input->CompileKeyBinding(PADKEY_Triangle + i, &ButtonActions[i]);
    for (s32 i = 0; i < kPadAxisLists; i++)
        Input->CompileKeyBinding(GPadAxisKeys[i], &AxisActions[i]);
}

// The pad's record and the program's sample are the same 16 bytes.
static_assert(sizeof(SceCtrlData) == sizeof(FPadData) &&
              offsetof(SceCtrlData, Lx) == offsetof(FPadData, StickX));

void UPSPViewport::ReadPad()
{
    // A failed read keeps the previous sample.
    SceCtrlData Sample;
    std::memcpy(&Sample, &GPadData, sizeof(Sample));
    sceCtrlReadBufferPositive(&Sample, 1);
    std::memcpy(&GPadData, &Sample, sizeof(GPadData));
    GPadData.Buttons |= TakePadHeldDuringWait();
    if (!GHoldSwitchOff || (GPadData.Buttons & kPadHomeMask)) GPadData.StickX = GPadData.StickY = 127;

    const float Now = appClockSeconds();
    auto StickActive = [](u8 Byte) { return Byte < kStickActiveLow || Byte >= kStickActiveHigh; };
    if (StickActive(GPadData.StickX) || StickActive(GPadData.StickY) || GPadData.Buttons)
        LastActivityTime = Now;
    if (Now - LastActivityTime < kPowerIdleSeconds) scePowerTick(0);
}

UNetworkDevice* UPSPViewport::NetworkDevice() const
{
    UClient* Client = UClient::CastObject(GetOuter());
    return Client && Client->Engine ? Client->Engine->NetworkDevice : nullptr;
}

// Mode 1 in a network game: the local pad unless the game-sharing dialog
// runs or the start of the game holds the input; the sample goes to the
// peer while the game runs. While this console's menus hold the pad the
// frame exchange gets a neutral sample (no buttons, stick at rest): the
// menus take the live pad here, and both consoles run the same (neutral)
// input for this player's pawn. Buttons still down when the menus let go
// stay out of the exchange until released, so the press that closed a menu
// does not reach the pawn. Answers nonzero when the menus hold the pad.
s32 UPSPViewport::SampleNetworkPlayer()
{
    UNetworkDevice* Device = NetworkDevice();
    if (!Device || Device->CallNetwork() == 0)
    {
        BlankPadData();
        return 0;
    }
    if (Device->IsInGame() && Device->GetSyncFrame() >= kFirstFreeInputFrame)
        ReadPad();
    else if (!Device->InputHold || Device->IsNetworkFailed())
    {
        ReadPad();
        // What the ended exchange had taken but not yet played.
        GPadData.Buttons |= Device->TakeUnplayedButtons();
    }
    else
        BlankPadData();
    if (!Device->IsInGame()) return 0;

    const bool MenuHolds = GUiHost && GUiHost->HoldsPad();
    const FPadData Live = GPadData;
    if (MenuHolds)
    {
        if (!bMenuHeldPad)
        {
            // Keys already down when the menu took the pad press nothing in it.
            MenuPadButtons = Live.Buttons;
            MenuStickDirections = ~0u;
        }
        GPadData.Buttons = 0;
        GPadData.StickX = GPadData.StickY = 128;
    }
    else
    {
        if (bMenuHeldPad) ButtonsHeldFromMenu = MenuPadButtons;
        ButtonsHeldFromMenu &= Live.Buttons;
        GPadData.Buttons &= ~ButtonsHeldFromMenu;
    }
    bMenuHeldPad = MenuHolds;
    Device->WriteFrameInput(GPadData, Actor);
    if (MenuHolds) SendMenuKeys(Live);
    return MenuHolds;
}

void UPSPViewport::SendMenuKeys(const FPadData& Live)
{
    UClient* Client = UClient::CastObject(GetOuter());
    UInteractionMaster* Master = Client ? Client->InteractionMaster : nullptr;
    if (!Master) return;
    auto Pushed = [](u8 Byte, bool High) { return High ? Byte >= kStickActiveHigh : Byte < kStickActiveLow; };
    // Up, down, left, right, as the stick's keys run.
    const bool Stick[4] = {Pushed(Live.StickY, false), Pushed(Live.StickY, true), Pushed(Live.StickX, false),
                           Pushed(Live.StickX, true)};
    u32 Directions = 0;
    for (s32 i = 0; i < 4; i++)
        Directions |= Stick[i] ? 1u << i : 0u;
    // A direction held when the menu took the pad counts once let go.
    if (MenuStickDirections == ~0u) MenuStickDirections = Directions;
    for (s32 i = 0; i < 4; i++)
    {
        const u32 Bit = 1u << i;
        if ((Directions ^ MenuStickDirections) & Bit)
            Master->ProcessUiKey(PADKEY_AnalogUp + i, (Directions & Bit) ? IE_Press : IE_Release, 1);
    }
    MenuStickDirections = Directions;
    for (s32 i = 0; i < kPadButtons; i++)
    {
        const u32 Mask = GPadButtonMasks[i];
        if ((Live.Buttons ^ MenuPadButtons) & Mask)
            Master->ProcessUiKey(PADKEY_Triangle + i, (Live.Buttons & Mask) ? IE_Press : IE_Release, 1);
    }
    MenuPadButtons = Live.Buttons;
}

void UPSPViewport::SendStickDirections(float X, float Y, float Now, s32 Context)
{
    const float T = Input->AnalogThreshold;
    const bool Down[4] = {Y > T, Y < -T, X<-T, X> T};
    for (s32 i = 0; i < 4; i++)
    {
        const s32 Key = PADKEY_AnalogUp + i;
        void* List = GetKeyActionList(Key);
        const bool WasDown = Input->KeyDown[Key] != 0;
        if (Down[i] && !WasDown)
        {
            CauseInputEvent(List, Key, IE_Press, Context);
            Input->HeldKey = Key;
            Input->NextRepeatTime = Now + Input->FirstRepeatDelay;
            bool OtherDown = false;
            for (s32 j = 0; j < 4; j++)
                OtherDown |= j != i && Input->KeyDown[PADKEY_AnalogUp + j];
            Input->TapDeadline = OtherDown ? Now : Now + Input->TapDelayAnalog;
        }
        else if (!Down[i] && WasDown)
        {
            if (Now < Input->TapDeadline)
            {
                CauseInputEvent(List, Key, IE_Tap, Context);
                Input->TapDeadline = 0.0f;
            }
            else
            {
                CauseInputEvent(List, Key, IE_Release, Context);
                Input->HeldKey = 0;
                Input->NextRepeatTime = 0.0f;
            }
        }
    }
}

void UPSPViewport::SendButtons(float Now, s32 Context)
{
    for (s32 i = 0; i < kPadButtons; i++)
    {
        const s32 Key = PADKEY_Triangle + i;
        const bool Down = (GPadData.Buttons & GPadButtonMasks[i]) != 0;
        const bool WasDown = Input->KeyDown[Key] != 0;
        if (Down && !WasDown)
        {
            CauseInputEvent(&ButtonActions[i], Key, IE_Press, Context);
            Input->HeldKey = Key;
            Input->NextRepeatTime = Now + Input->FirstRepeatDelay;
            Input->TapDeadline = Now + Input->TapDelay;
            Input->LongPressTime = Now + GLongPressDelay;
        }
        else if (!Down && WasDown)
        {
            if (Now <= Input->TapDeadline)
            {
                CauseInputEvent(&ButtonActions[i], Key, IE_Tap, Context);
                Input->TapDeadline = 0.0f;
            }
            else
            {
                CauseInputEvent(&ButtonActions[i], Key, IE_Release, Context);
                Input->HeldKey = 0;
                Input->NextRepeatTime = 0.0f;
            }
        }
    }
}

void UPSPViewport::PlatformReadInput(s32 Ignored, s32 Context)
{
    (void)Ignored;
    if (!bBindingsCompiled)
    {
        CompileKeyBindings();
        bBindingsCompiled = 1;
    }
    switch (InputMode)
    {
    case INPUTMODE_None:
        return;
    case INPUTMODE_LocalPad:
        // The exchanged input the pawn runs on reaches no menu while the
        // menus hold the pad: the other console runs it without them too.
        if (SampleNetworkPlayer()) Context = 0;
        break;
    case INPUTMODE_PeerFrames:
    {
        UNetworkDevice* Device = NetworkDevice();
        if (Device && Device->IsInGame())
        {
            Device->ReadFrameInput(GPadData, Actor);
            Device->TickNetwork();
        }
        else
            BlankPadData();
        break;
    }
    case INPUTMODE_Replay:
    {
        // Buttons in the low half (the upper button bits read as 0), then
        // stick X and stick Y.
        const u32 Word = ReadReplayWord();
        GPadData.Buttons = Word & 0xffff;
        GPadData.StickX = u8(Word >> 16);
        GPadData.StickY = u8(Word >> 24);
        break;
    }
    default:
        break; // the previous sample stays
    }

    const float X = StickFilter.Filter(GPadData.StickX);
    const float Y = -StickFilter.Filter(GPadData.StickY);
    Input->RunAxisActions(&AxisActions[0], X);
    Input->RunAxisActions(&AxisActions[1], Y);

    const float Now = appClockSeconds();
    if (Input->UseAnalogAsPad) SendStickDirections(X, Y, Now, Context);
    SendButtons(Now, Context);

    // The compiled long-press actions move LongPressTime on.
    if (Input->HeldKey && Now >= Input->LongPressTime)
        if (void* List = GetKeyActionList(Input->HeldKey))
            CauseInputEvent(List, Input->HeldKey, IE_LongPress, Context);
}

// ---------------------------------------------------------------------------
// The client.

void UPSPClient::DestroyObject()
{
    if (GMakeLinkList) sceKernelExitGame();
    UClient::DestroyObject();
}

void UPSPClient::ReleaseOnFatalError()
{
    if (Engine && Engine->Audio) Engine->Audio->ReleaseOnFatalError();
    for (s32 i = Viewports.Num() - 1; i >= 0; i--)
        Viewports[i]->ReleaseOnFatalError();
    UObject::ReleaseOnFatalError();
}

void UPSPClient::Init(UEngine* InEngine)
{
    UClient::Init(InEngine);
    WindowedViewportX = FullscreenViewportX = kConsoleWidth;
    WindowedViewportY = FullscreenViewportY = kConsoleHeight;
}

void UPSPClient::RepaintAllViewports()
{
    if (GBuildSinglePlayer)
    {
        // The single-player program has exactly one viewport.
        check(Viewports.Num() == 1);
        Viewports[0]->Repaint(1);
        return;
    }
    for (s32 i = 0; i < Viewports.Num(); i++)
        if (Viewports[i]->IsA(UPSPViewport::StaticClass()) && Viewports[i]->LocalInput)
            Viewports[i]->Repaint(1);
}

s32 UPSPClient::Exec(const char* Command, FOutputDevice& Ar)
{
    return UClient::Exec(Command, Ar) ? 1 : 0;
}

UViewport* UPSPClient::NewViewport(FName Name)
{
    UPSPViewport* Viewport = new (this, Name) UPSPViewport(this);
    Viewport->bSecondPlayer = std::strcmp(*Name, "Viewport1") == 0 ? 1 : 0;
    return Viewport;
}

UViewport* UPSPClient::GetActiveViewport()
{
    if (Viewports.Num() > 0 && Viewports[0]->LocalInput) return Viewports[0];
    // A lone inactive viewport has no second to fall back on.
    return Viewports.Num() > 1 ? Viewports[1] : nullptr;
}
