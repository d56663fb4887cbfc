// A pad key bound to "PSPToggle": the binding compiles through the input's
// command chain down to the render device, which keeps a command action in
// the key's list; the key's events then run that action back down the chain.
#include "engine/runtime/tests/support/input_fixture.h"
#include "platform/psp/render/render_device.h"

#include <gtest/gtest.h>

namespace
{

// The end of the command chain hands commands to the render device, as the
// game engine's command interpreter does.
class URenderDeviceEngine : public UFakeEngine
{
    DECLARE_CLASS(URenderDeviceEngine, UFakeEngine, 0, Core)
public:
    URenderDeviceEngine() {}
    s32 Exec(const char* Command, FOutputDevice& Ar, void* List, s32 TriggerMode) override
    {
        UFakeEngine::Exec(Command, Ar, List, TriggerMode);
        return Device ? Device->Exec(Command, Ar, List, TriggerMode) : 0;
    }
    UPSPRenderDevice* Device = nullptr;
};

class RenderDeviceBinding : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        DeviceEngine = new (Pkg, N("DeviceEngine")) URenderDeviceEngine;
        DeviceEngine->Device = new (Pkg, N("Device")) UPSPRenderDevice;
        Level->Engine = DeviceEngine;
        GPSPRenderSwitches = {};
    }
    void TearDown() override
    {
        GPSPRenderSwitches = {};
        InputTest::TearDown();
    }
    URenderDeviceEngine* DeviceEngine = nullptr;
};

TEST_F(RenderDeviceBinding, ACompiledKeyKeepsTheToggleAndRunsItOnItsTrigger)
{
    FInputActionList& List = Compile(PADKEY_Cross, "OnTap PSPToggle Fans");
    EXPECT_EQ(GCompilingKeyBinding, 0) << "set only while the key compiles";
    ASSERT_EQ(List.Num(), 1);
    auto* Action = dynamic_cast<FInputCommandAction*>(List[0]);
    ASSERT_NE(Action, nullptr);
    EXPECT_EQ(Action->TriggerMode, IE_Tap);
    EXPECT_STREQ(*Action->Command, "PSPToggle Fans");
    EXPECT_EQ(GPSPRenderSwitches.Fans, 1) << "the compile run toggles too";

    // A tap: the press and holds leave the switch, the tap flips it, the
    // release a frame later does not run the command again.
    const s32 Events[] = {IE_Press, IE_Hold, IE_Tap, IE_Hold, IE_Release};
    const s32 FansAfter[] = {1, 1, 0, 0, 0};
    for (s32 i = 0; i < 5; i++)
    {
        SendCompiled(PADKEY_Cross, Events[i]);
        EXPECT_EQ(GPSPRenderSwitches.Fans, FansAfter[i]) << "event " << Events[i];
    }
    ASSERT_EQ(DeviceEngine->Commands.back(), "PSPToggle Fans");
    EXPECT_EQ(DeviceEngine->CompiledLists.back(), nullptr) << "run, not compiled again";
    EXPECT_EQ(List.Num(), 1);
}

TEST_F(RenderDeviceBinding, AnInterpretedKeyTogglesWithoutCompiling)
{
    Input->Bindings[PADKEY_Circle] = "PSPToggle Tiles";
    EXPECT_EQ(Send(PADKEY_Circle, IE_Press), 1);
    EXPECT_EQ(GPSPRenderSwitches.Tiles, 1);
    EXPECT_EQ(Send(PADKEY_Circle, IE_Release), 1);
    EXPECT_EQ(GPSPRenderSwitches.Tiles, 1) << "console commands run on the press only";
    EXPECT_EQ(DeviceEngine->CompiledLists.back(), nullptr);
}

} // namespace
