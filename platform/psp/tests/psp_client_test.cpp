// The console client and viewport: construction, the render device, the
// stick filter and the per-frame pad reading with its key events in every
// input mode.
#include "platform/psp/psp_client.h"

#include "core/base/program_variant.h"
#include "core/base/input_globals.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/game_clock.h"
#include "core/text/parse.h"
#include "core/tests/support/build_matrix.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/tests/support/input_fixture.h"
#include "engine/runtime/tests/support/net_fixture.h"
#include "engine/runtime/tests/support/null_render_device.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/psp/base/launcher_callbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
// An engine that records every key event before handling it as the engine
// does, and counts its frame draws.
class UPadTestEngine : public UFakeEngine
{
    DECLARE_CLASS(UPadTestEngine, UFakeEngine, 0, Core)
public:
    UPadTestEngine() {}
    struct FEvent
    {
        s32 Key;
        s32 Event;
        void* List;
        s32 Context;
    };
    s32 HandleInputEvent(UViewport* Viewport, s32 Key, s32 Event, float Delta, void* List,
                         s32 Context) override
    {
        Events.push_back({Key, Event, List, Context});
        return UEngine::HandleInputEvent(Viewport, Key, Event, Delta, List, Context);
    }
    void DrawViewport(UViewport* Viewport, s32 Blit, u8*, s32*) override
    {
        Draws.push_back(Viewport);
        Blits.push_back(Blit);
    }
    std::vector<FEvent> Events;
    std::vector<UViewport*> Draws;
    std::vector<s32> Blits;
};

// A render device whose start-up answers what the test says.
class UPadTestDevice : public UNullRenderDevice
{
    DECLARE_CLASS(UPadTestDevice, UNullRenderDevice, 0, Core)
public:
    UPadTestDevice() {}
    s32 Init() override { return InitAnswer; }
    static inline s32 InitAnswer = 1;
};

// An audio subsystem that counts its releases on a fatal error.
class UReleaseCountingAudio : public UFakeAudioSubsystem
{
    DECLARE_CLASS(UReleaseCountingAudio, UFakeAudioSubsystem, 0, Core)
public:
    UReleaseCountingAudio() {}
    void ReleaseOnFatalError() override { Released++; }
    s32 Released = 0;
};

class PadInputTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        ConfigureViewportClasses();
        SavedHold = GHoldSwitchOff;
        SavedPad = GPadData;
        GHoldSwitchOff = 1;
        GameClock.Set(10.0f);
        GMainLoopRunning = 1;
        host::ResetPad();
        PadEngine = new (Pkg, N("PadEngine")) UPadTestEngine;
        Client = new (Pkg, N("PSPClient")) UPSPClient;
        Client->Init(PadEngine);
        PadEngine->Client = Client;
        Pad = static_cast<UPSPViewport*>(Client->NewViewport(N("Viewport0")));
        Pad->Actor = Controller;
        Pad->Input->Viewport = Pad;
        Pad->LocalInput = 1;

        // The local pad is read through the network device: one that runs
        // no game and holds no input.
        Scope.emplace(&Console.Session, &Console.Net, nullptr);
        Device = new (Pkg, N("NetDevice")) UNetworkDevice;
        Console.Device = Device;
        Scope.reset();
        Scope.emplace(&Console.Session, &Console.Net, Device);
        Console.Net.SharingStatus = 1;
        PadEngine->NetworkDevice = Device;
    }
    void TearDown() override
    {
        Device->Sync = nullptr;
        Scope.reset();
        host::ResetPad();
        GHoldSwitchOff = SavedHold;
        GPadData = SavedPad;
        InputTest::TearDown();
    }

    // One frame: the pad holds the state, the viewport reads it, the clock
    // moves on by the build's frame.
    void Frame(u32 Buttons, u8 X = 128, u8 Y = 128, s32 Context = 0)
    {
        host::SetPadScript({{0, Buttons, X, Y}});
        Pad->PlatformReadInput(0, Context);
        GameClock.Advance(0.05f);
    }
    // The events of one key, in order.
    std::vector<s32> EventsOf(s32 Key) const
    {
        std::vector<s32> Out;
        for (const UPadTestEngine::FEvent& E : PadEngine->Events)
            if (E.Key == Key) Out.push_back(E.Event);
        return Out;
    }
    UInput* PadInput() const { return Pad->Input; }
    // The local peer's slot of the frame as sent.
    const u8* Sent(s32 Frame) { return Console.Session.GetLocalPeer()->Packet.Slot(Frame); }
    void StartGame(s32 SyncFrame)
    {
        Device->Sync = Console.StartSync(SYNC_InGame, true);
        Device->Sync->Frame = SyncFrame;
    }

    host::ScopedManualClock HostClock{0};
    UPadTestEngine* PadEngine = nullptr;
    UPSPClient* Client = nullptr;
    UPSPViewport* Pad = nullptr;
    s32 SavedHold = 1;
    ScopedGameClock GameClock{*HostClock};
    FPadData SavedPad{};
    FAdhocSwitchboard Board;
    FTestConsole Console{Board, 1};
    std::optional<FNetConsoleScope> Scope;
    UNetworkDevice* Device = nullptr;
};

TEST(AnalogFilter, DeadZoneCurvesAndSmoothing)
{
    FAnalogFilter Filter;
    Filter.SetDefaults();
    EXPECT_EQ(Filter.Filter(128), 0.0f);
    for (s32 Byte = 116; Byte <= 140; Byte++)
        EXPECT_EQ(Filter.Filter(u8(Byte)), 0.0f) << Byte;
    EXPECT_NE(Filter.Filter(115), 0.0f);
    EXPECT_NE(Filter.Filter(141), 0.0f);
    EXPECT_FLOAT_EQ(Filter.Filter(0), -1.0f);
    EXPECT_FLOAT_EQ(Filter.Filter(255), (0.9921875f - 0.1f) / 0.9f);

    struct FCase
    {
        s32 CurveMode;
        u8 Byte;
        float Expected;
    };
    const float E = (0.5f - 0.1f) / 0.9f; // byte 192
    const FCase Curves[] = {{1, 192, E * E}, {1, 64, -(E * E)}, {2, 64, -(E * E * E)}, {3, 192, E}};
    for (const FCase& C : Curves)
    {
        Filter.SetDefaults();
        Filter.CurveMode = C.CurveMode;
        EXPECT_FLOAT_EQ(Filter.Filter(C.Byte), C.Expected) << C.CurveMode << " " << int(C.Byte);
    }

    // Rising takes RiseFactor, falling back or crossing zero FallFactor;
    // the scale applies to the output only.
    Filter.SetDefaults();
    Filter.RiseFactor = 0.5f;
    Filter.FallFactor = 0.25f;
    Filter.Scale = 2.0f;
    EXPECT_FLOAT_EQ(Filter.Filter(192), E * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(Filter.LastValue, E * 0.5f);
    EXPECT_FLOAT_EQ(Filter.Filter(192), (E * 0.5f + E * 0.5f * 0.5f) * 2.0f);
    const float Before = Filter.LastValue;
    EXPECT_FLOAT_EQ(Filter.Filter(128), Before * 0.75f * 2.0f);
    const float Last = Filter.LastValue;
    EXPECT_FLOAT_EQ(Filter.Filter(64), (-E * 0.25f + Last * 0.75f) * 2.0f);
}

TEST_F(PadInputTest, ClientAndViewportConstruction)
{
    EXPECT_EQ(Client->FullscreenViewportX, 480);
    EXPECT_EQ(Client->WindowedViewportY, 272);
    EXPECT_EQ(Pad->GetOuter(), Client);
    EXPECT_EQ(Pad->SizeX, 480);
    EXPECT_EQ(Pad->SizeY, 272);
    EXPECT_EQ(Pad->InputMode, INPUTMODE_LocalPad);
    EXPECT_EQ(Pad->ReplayReader, nullptr) << "the replay file opens only in mode 3";
    EXPECT_EQ(Pad->bSecondPlayer, 0u);
    EXPECT_EQ(Pad->bBindingsCompiled, 0u);
    EXPECT_EQ(Pad->StickFilter.DeadZone, 0.1f);
    EXPECT_EQ(Pad->StickFilter.RiseFactor, 1.0f);
    EXPECT_EQ(Pad->IsFocused(), 1);
    s32 Mode = -1;
    sceCtrlGetSamplingMode(&Mode);
    EXPECT_EQ(Mode, PSP_CTRL_MODE_ANALOG);

    // The second player's viewport; the active one; repainting.
    UPSPViewport* Second = static_cast<UPSPViewport*>(Client->NewViewport(N("Viewport1")));
    EXPECT_EQ(Second->bSecondPlayer, 1u);
    EXPECT_EQ(Client->GetActiveViewport(), Pad);
    Pad->LocalInput = 0;
    EXPECT_EQ(Client->GetActiveViewport(), Second);

    // Key lists: the 12 buttons, the two axes and the four stick directions.
    for (s32 Key = 0; Key < INPUT_KEYS; Key++)
    {
        const bool PadKey = (Key >= 196 && Key <= 211) || Key == 224 || Key == 225;
        EXPECT_EQ(Pad->GetKeyActionList(Key) != nullptr, PadKey) << Key;
    }
    EXPECT_EQ(Pad->GetKeyActionList(PADKEY_Square), &Pad->ButtonActions[3]);
    EXPECT_EQ(Pad->GetKeyActionList(PADKEY_AxisY), &Pad->AxisActions[1]);
    EXPECT_EQ(Pad->GetKeyActionList(PADKEY_AnalogRight), &Pad->AxisActions[5]);
}

TEST_F(PadInputTest, RepaintsSkipViewportsWithoutInput)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    UPSPViewport* Second = static_cast<UPSPViewport*>(Client->NewViewport(N("Viewport1")));
    Pad->LocalInput = 0;
    Second->LocalInput = 1;
    Client->RepaintAllViewports();
    EXPECT_EQ(PadEngine->Draws, (std::vector<UViewport*>{Second}));
    EXPECT_EQ(PadEngine->Blits, (std::vector<s32>{1})) << "repaints show their frame";
}

TEST_F(PadInputTest, TheSinglePlayerClientRepaintsItsOneViewport)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Pad->LocalInput = 0;
    Client->RepaintAllViewports();
    EXPECT_EQ(PadEngine->Draws, (std::vector<UViewport*>{Pad})) << "without further tests";
    EXPECT_EQ(PadEngine->Blits, (std::vector<s32>{1}));

    Client->NewViewport(N("Viewport1"));
    ScopedThrowingHalt Halt;
    try
    {
        Client->RepaintAllViewports();
        ADD_FAILURE();
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "Viewports.Num() == 1");
    }
    EXPECT_EQ(PadEngine->Draws.size(), 1u);
}

TEST_F(PadInputTest, TheClientsViewportsWithoutAnActiveOne)
{
    Pad->LocalInput = 0;
    EXPECT_EQ(Client->GetActiveViewport(), nullptr) << "no second viewport to fall back on";
}

TEST_F(PadInputTest, ClientCommandsFatalReleaseAndLinkListExit)
{
    EXPECT_EQ(Client->Exec("BRIGHTNESS 0.3", Out), 1);
    EXPECT_FLOAT_EQ(Client->Brightness, 0.3f);
    EXPECT_EQ(Client->Exec("GAMMA 1", Out), 0);
    // The viewport's silent command: its whole command chain.
    const s32 SavedShadows = GShadowDetail;
    EXPECT_EQ(Pad->ExecSilently("SHADOWS 2"), 1);
    EXPECT_EQ(GShadowDetail, 2);
    GShadowDetail = SavedShadows;

    UReleaseCountingAudio* Audio = new (Pkg, N("Audio")) UReleaseCountingAudio;
    PadEngine->Audio = Audio;
    Client->ReleaseOnFatalError();
    EXPECT_EQ(Audio->Released, 1);
    PadEngine->Audio = nullptr;

    // While a link list is being made, destroying the client ends the program.
    s32 Exits = 0;
    host::SetExitGameHook([&] { ++Exits; });
    const s32 SavedMake = GMakeLinkList;
    GMakeLinkList = 1;
    UObject::DeleteObject(Client, 3);
    GMakeLinkList = SavedMake;
    host::SetExitGameHook(nullptr);
    EXPECT_EQ(Exits, 1);
}

TEST_F(PadInputTest, TheRenderDeviceIsSharedOrMadeAndStarted)
{
    UPadTestDevice::StaticClass();
    Cache.SetString("Engine.Engine", "GameRenderDevice", "Core.PadTestDevice", "System");
    Level->Actors.AddItem(Info);

    // The engine's own device is shared.
    UNullRenderDevice* Shared = new (Pkg, N("Shared")) UNullRenderDevice;
    PadEngine->RenderDevice = Shared;
    Pad->OpenWindow();
    EXPECT_EQ(Pad->RenderDevice, Shared);
    EXPECT_TRUE(Shared->Calls.empty());
    EXPECT_EQ(PadEngine->Draws.size(), 1u) << "then a repaint";
    PadEngine->RenderDevice = nullptr;

    // A device of its own, made inside the viewport; -1 takes the client's size.
    Pad->RenderDevice = nullptr;
    Pad->TryRenderDevice("ini:Engine.Engine.GameRenderDevice", -1, 200, 1);
    ASSERT_NE(Pad->RenderDevice, nullptr);
    EXPECT_EQ(Pad->RenderDevice->GetClass(), UPadTestDevice::StaticClass());
    EXPECT_EQ(Pad->RenderDevice->GetOuter(), Pad);
    EXPECT_EQ(Pad->SizeX, 480);
    EXPECT_EQ(Pad->SizeY, 200);
    EXPECT_EQ(Pad->RenderDeviceDepth, 0);
    EXPECT_NE(Info->ModeFlags & LIF_HighDetail, 0u) << "the level hears of the detail change";

    // With "-nohard" on the command line no device is made; the repaint stays.
    const std::string SavedLine = appGetCommandLine();
    appSetCommandLine("-ufl -nohard");
    Pad->RenderDevice = nullptr;
    Pad->OpenWindow();
    appSetCommandLine(SavedLine.c_str());
    EXPECT_EQ(Pad->RenderDevice, nullptr);
    EXPECT_EQ(PadEngine->Draws.size(), 2u);

    // A device that fails to start, or a class that does not load, leaves none.
    UPadTestDevice::InitAnswer = 0;
    Pad->RenderDevice = nullptr;
    Pad->TryRenderDevice("ini:Engine.Engine.GameRenderDevice", 480, 272, 1);
    EXPECT_EQ(Pad->RenderDevice, nullptr);
    UPadTestDevice::InitAnswer = 1;
    Pad->TryRenderDevice("Core.NoSuchDevice", 480, 272, 1);
    EXPECT_EQ(Pad->RenderDevice, nullptr);
}

TEST_F(PadInputTest, ModeZeroSendsNothingButCompilesTheBindings)
{
    Pad->InputMode = INPUTMODE_None;
    GPadData = {0, 0x1234, 1, 2, {}};
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_TRUE(PadEngine->Events.empty());
    EXPECT_EQ(Pad->bBindingsCompiled, 1u);
    EXPECT_EQ(Pad->ButtonActions[2].Num(), 1) << "Cross is bound to a button";
    EXPECT_EQ(GPadData.Buttons, 0x1234u) << "nothing was read";

    // The lists are built once.
    Pad->InputMode = INPUTMODE_LocalPad;
    Frame(0);
    EXPECT_EQ(Pad->ButtonActions[2].Num(), 1);
}

TEST_F(PadInputTest, ButtonsPressTapReleaseAndLongPress)
{
    const float Start = appClockSeconds();
    // Press and release within TapDelay (0.2 s): press, then tap, and the
    // release one frame later, as the key still reads down.
    Frame(PSP_CTRL_CROSS, 128, 128, 7);
    EXPECT_EQ(Byte("bFire"), 1);
    EXPECT_EQ(PadInput()->HeldKey, PADKEY_Cross);
    EXPECT_FLOAT_EQ(PadInput()->TapDeadline, Start + 0.2f);
    EXPECT_FLOAT_EQ(PadInput()->NextRepeatTime, Start + 0.3f);
    EXPECT_FLOAT_EQ(PadInput()->LongPressTime, Start + 0.75f);
    Frame(0);
    EXPECT_EQ(EventsOf(PADKEY_Cross), (std::vector<s32>{IE_Press, IE_Tap}));
    EXPECT_EQ(PadInput()->TapDeadline, 0.0f);
    Frame(0);
    EXPECT_EQ(EventsOf(PADKEY_Cross), (std::vector<s32>{IE_Press, IE_Tap, IE_Release}));
    EXPECT_EQ(Byte("bFire"), 0);
    EXPECT_EQ(PadInput()->HeldKey, 0);
    EXPECT_EQ(PadEngine->Events[0].List, &Pad->ButtonActions[2]);
    EXPECT_EQ(PadEngine->Events[0].Context, 7);

    // Held past the long-press delay (0.75 s): the long press comes then,
    // and (the binding does not move the long-press time) every frame after.
    PadEngine->Events.clear();
    const float Pressed = appClockSeconds();
    Frame(PSP_CTRL_SQUARE);
    GameClock.Set(Pressed + 0.7f);
    Frame(PSP_CTRL_SQUARE);
    EXPECT_EQ(EventsOf(PADKEY_Square), (std::vector<s32>{IE_Press}));
    GameClock.Set(Pressed + 0.75f);
    Frame(PSP_CTRL_SQUARE);
    Frame(PSP_CTRL_SQUARE);
    Frame(0);
    EXPECT_EQ(EventsOf(PADKEY_Square), (std::vector<s32>{IE_Press, IE_LongPress, IE_LongPress, IE_Release}));
    EXPECT_EQ(PadEngine->Events[1].List, &Pad->ButtonActions[3]);
    EXPECT_EQ(PadInput()->NextRepeatTime, 0.0f);

    // Two buttons: each has its own events; the held key is the last pressed.
    PadEngine->Events.clear();
    Frame(PSP_CTRL_TRIANGLE | PSP_CTRL_START);
    EXPECT_EQ(EventsOf(PADKEY_Triangle), (std::vector<s32>{IE_Press}));
    EXPECT_EQ(EventsOf(PADKEY_Start), (std::vector<s32>{IE_Press}));
    EXPECT_EQ(PadInput()->HeldKey, PADKEY_Start);
}

TEST_F(PadInputTest, HoldSwitchAndHomeCentreTheStickAtOneTwentySeven)
{
    PadInput()->UseAnalogAsPad = 0;
    Frame(0, 10, 250);
    EXPECT_EQ(GPadData.StickX, 10);
    GHoldSwitchOff = 0;
    Frame(0, 10, 250);
    EXPECT_EQ(GPadData.StickX, 127);
    EXPECT_EQ(GPadData.StickY, 127);
    GHoldSwitchOff = 1;
    Frame(PSP_CTRL_HOME, 10, 250);
    EXPECT_EQ(GPadData.StickX, 127);
    EXPECT_EQ(GPadData.StickY, 127);
    EXPECT_EQ(GPadData.Buttons, PSP_CTRL_HOME);
    EXPECT_TRUE(PadEngine->Events.empty()) << "HOME is no pad key";
}

TEST_F(PadInputTest, ActivityKeepsTheConsoleAwakeForAMinute)
{
    struct FCase
    {
        u32 Buttons;
        u8 X, Y;
        bool Active;
    };
    const FCase Cases[] = {{0, 128, 128, false},
                           {0, 98, 158, false},
                           {0, 97, 128, true},
                           {0, 128, 159, true},
                           {PSP_CTRL_HOME, 128, 128, true}};
    for (const FCase& C : Cases)
    {
        Pad->LastActivityTime = 0.0f;
        GameClock.Set(100.0f);
        const u32 Ticks = host::PowerTicks();
        Frame(C.Buttons, C.X, C.Y);
        EXPECT_EQ(Pad->LastActivityTime, C.Active ? 100.0f : 0.0f) << C.Buttons << " " << int(C.X);
        EXPECT_EQ(host::PowerTicks() - Ticks, C.Active ? 1u : 0u) << "idle for 100 s: no tick";
    }
    // Within a minute of the last activity the idle timer is still reset.
    Pad->LastActivityTime = 50.0f;
    GameClock.Set(109.9f);
    const u32 Ticks = host::PowerTicks();
    Frame(0);
    EXPECT_EQ(host::PowerTicks() - Ticks, 1u);
}

TEST_F(PadInputTest, TheStickDrivesTheAxesAndTheFourDirections)
{
    PadInput()->Bindings[PADKEY_AxisX] = "Axis aTurn";
    PadInput()->Bindings[PADKEY_AxisY] = "Axis aForward";
    PadInput()->TapDelayAnalog = 0.1f;
    PadInput()->LongPressTime = INPUT_NEVER;
    // Stick fully up and to the right: Y is positive up.
    Frame(0, 255, 0);
    EXPECT_FLOAT_EQ(Float("aTurn"), (0.9921875f - 0.1f) / 0.9f);
    EXPECT_FLOAT_EQ(Float("aForward"), 1.0f);
    EXPECT_EQ(EventsOf(PADKEY_AnalogUp), (std::vector<s32>{IE_Press}));
    EXPECT_EQ(EventsOf(PADKEY_AnalogRight), (std::vector<s32>{IE_Press}));
    EXPECT_EQ(PadInput()->HeldKey, PADKEY_AnalogRight);
    EXPECT_FLOAT_EQ(PadInput()->TapDeadline, appClockSeconds() - 0.05f) << "another direction was down";
    EXPECT_EQ(PadInput()->LongPressTime, INPUT_NEVER) << "directions leave the long-press time";

    // Back to rest: the tap window (0.1 s, strictly before) is past for both.
    Frame(0);
    Frame(0);
    EXPECT_EQ(EventsOf(PADKEY_AnalogUp), (std::vector<s32>{IE_Press, IE_Release}));
    EXPECT_EQ(Float("aForward"), 0.0f);

    // A lone quick flick left is a tap.
    PadEngine->Events.clear();
    Frame(0, 0, 128);
    EXPECT_FLOAT_EQ(PadInput()->TapDeadline, appClockSeconds() - 0.05f + 0.1f);
    Frame(0);
    EXPECT_EQ(EventsOf(PADKEY_AnalogLeft), (std::vector<s32>{IE_Press, IE_Tap}));

    // Below AnalogThreshold (0.5) nothing is pressed; without UseAnalogAsPad
    // only the axes run.
    PadEngine->Events.clear();
    Frame(0);
    PadEngine->Events.clear();
    Frame(0, 128, 90);
    EXPECT_TRUE(PadEngine->Events.empty());
    PadInput()->UseAnalogAsPad = 0;
    Frame(0, 128, 0);
    EXPECT_TRUE(PadEngine->Events.empty());
    EXPECT_FLOAT_EQ(Float("aForward"), 1.0f);
}

TEST_F(PadInputTest, ReplayWordsCarryButtonsAndSticks)
{
    Files.Files["Replay.bin"] = {0x00, 0x40, 0x01, 0x00, 0x00, 0x00, 0x20, 0xff};
    Pad->SetInputMode(INPUTMODE_Replay, "Replay.bin");
    GPadData.TimeStamp = 99;
    Frame(0xffff);
    EXPECT_EQ(GPadData.Buttons, PSP_CTRL_CROSS) << "the upper button bits read as 0";
    EXPECT_EQ(GPadData.StickX, 0x01);
    EXPECT_EQ(GPadData.StickY, 0x00);
    EXPECT_EQ(GPadData.TimeStamp, 99u);
    EXPECT_EQ(EventsOf(PADKEY_Cross), (std::vector<s32>{IE_Press}));
    Frame(0);
    EXPECT_EQ(GPadData.Buttons, 0u);
    EXPECT_EQ(GPadData.StickX, 0x20);
    EXPECT_EQ(GPadData.StickY, 0xff);
    Frame(0);
    EXPECT_EQ(GPadData.StickX, 0) << "past the end every word is 0";

    // Another mode keeps the previous sample.
    Pad->InputMode = 9;
    GPadData = {0, PSP_CTRL_CIRCLE, 128, 128, {}};
    Frame(0);
    EXPECT_EQ(GPadData.Buttons, PSP_CTRL_CIRCLE);
}

TEST_F(PadInputTest, AKeyOutsideTheTableIsAFatalCheck)
{
    ScopedThrowingHalt Halt;
    try
    {
        Pad->CauseInputEvent(nullptr, INPUT_KEYS, IE_Press, 0);
        ADD_FAILURE() << "no check";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "((iKey >= 0) && (iKey < IK_MAX))");
    }
    EXPECT_THROW(Pad->CauseInputEvent(nullptr, -1, IE_Press, 0), FFatalCheckFailed);
}

using PadNetworkTest = PadInputTest;

TEST_F(PadNetworkTest, TheLocalPlayerIsBlankWhileTheGameHoldsItsInput)
{
    // No network device: blank.
    PadEngine->NetworkDevice = nullptr;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(GPadData.Buttons, 0u);
    EXPECT_EQ(GPadData.StickX, 128);

    PadEngine->NetworkDevice = Device;
    // The game-sharing dialog runs without a result: blank.
    Console.Net.SharingStatus = 0;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(GPadData.Buttons, 0u);
    Console.Net.SharingStatus = 1;

    // Frame 50 with the input held: a blank sample goes to the peer.
    StartGame(50);
    Device->InputHold = 1;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(Sent(50)[SLOT_StickX], 128);
    EXPECT_EQ(Sent(50)[SLOT_StickY], 128);
    EXPECT_EQ(Sent(50)[SLOT_Buttons], 0);

    // From frame 51 the pad is read whatever the hold says.
    Device->Sync->Frame = 51;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(Sent(51)[SLOT_StickX], 0);
    EXPECT_EQ(Sent(51)[SLOT_Buttons + 1], PSP_CTRL_CROSS >> 8);

    // Without the hold, early frames read the pad too.
    Device->Sync->Frame = 20;
    Device->InputHold = 0;
    Frame(PSP_CTRL_CIRCLE, 10, 0);
    EXPECT_EQ(Sent(20)[SLOT_StickX], 10);
    EXPECT_EQ(Sent(20)[SLOT_Buttons + 1], PSP_CTRL_CIRCLE >> 8);

    // A failed network lifts the hold.
    Device->Sync->Frame = 21;
    Device->InputHold = 1;
    Console.Net.ErrorWord = 1;
    Frame(PSP_CTRL_CIRCLE, 11, 0);
    EXPECT_EQ(Sent(21)[SLOT_StickX], 11);
}

TEST_F(PadNetworkTest, TheRemotePlayerTakesThePeersSample)
{
    Pad->InputMode = INPUTMODE_PeerFrames;
    PadEngine->NetworkDevice = nullptr;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(GPadData.Buttons, 0u) << "no device: blank";
    EXPECT_EQ(GPadData.StickX, 128);

    PadEngine->NetworkDevice = Device;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(GPadData.StickY, 128) << "no game: blank";

    // In the game the sample is the peer's input of two frames before, and
    // the pad is never read.
    StartGame(5);
    FNetPeer* Remote = Console.Session.AddPeer();
    u8* Slot = Remote->Packet.Slot(3);
    Slot[SLOT_StickX] = 40;
    Slot[SLOT_StickY] = 200;
    Slot[SLOT_Buttons + 1] = PSP_CTRL_CIRCLE >> 8;
    Frame(PSP_CTRL_CROSS, 0, 0);
    EXPECT_EQ(GPadData.Buttons, PSP_CTRL_CIRCLE);
    EXPECT_EQ(GPadData.StickX, 40);
    EXPECT_EQ(GPadData.StickY, 200);
    EXPECT_EQ(EventsOf(PADKEY_Circle), (std::vector<s32>{IE_Press}));
    EXPECT_TRUE(EventsOf(PADKEY_Cross).empty());
}
} // namespace
