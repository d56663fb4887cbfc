// The client's display commands and configuration, and the viewport: its
// construction and destruction, its frame bracket, input reading and the
// player's command chain with command files.
#include "engine/runtime/tests/support/input_fixture.h"
#include "engine/runtime/tests/support/null_render_device.h"

#include "core/base/launcher_services.h"
#include "core/tests/support/capture_device.h"
#include "core/tests/support/game_clock.h"
#include "core/base/runtime_helpers.h"
#include "core/object/properties.h"
#include "core/object/utility_classes.h"
#include "core/text/localize.h"
#include "engine/render/canvas.h"
#include "engine/runtime/viewport.h"

#include <gtest/gtest.h>

namespace
{
// A viewport whose destruction is the real one; it records its window.
class UMadeViewport : public UInputTestViewport
{
    DECLARE_CLASS(UMadeViewport, UInputTestViewport, 0, Core)
public:
    UMadeViewport() {}
    explicit UMadeViewport(UClient* Client) : UInputTestViewport(Client) {}
    // Names the base explicitly to get past the destruction of the test viewport in between, so
    // that the life tests exercise the real release of canvas, console and device.
    void DestroyObject() override { UViewport::DestroyObject(); }
    // Counts the request in place of closing anything, so destruction can run without a window.
    void CloseWindow() override { WindowClosed++; }
    s32 WindowClosed = 0;
};

class ViewportTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // The SHADOWS command writes this global, so its value is kept before a test can change
        // it.
        SavedShadows = GShadowDetail;
        Client = new (Pkg, N("Client")) UTestClient;
        Client->Init(Engine);
        Engine->Client = Client;
        // The device is not attached here. Tests that need it set Chain->RenderDevice themselves,
        // which leaves the case of a viewport without a device open to test.
        Device = new (Pkg, N("Device")) UNullRenderDevice;
        // A viewport of the client, as the console client makes one, with the
        // fixture's player and input.
        Chain = new (Client, N("Chain")) UInputTestViewport;
        Chain->Actor = Controller;
        Chain->Input = Input;
        // This viewport is made without the client argument, so it is entered in the list by hand.
        // One constructed with the client enters itself, as ViewportLifeTest checks.
        Client->Viewports.AddItem(Chain);
    }
    void TearDown() override
    {
        GShadowDetail = SavedShadows;
        // One test switches input off; setting it here restores it even if that test stops early.
        GInputEnabled = 1;
        InputTest::TearDown();
    }
    // With no list the command runs at once. With a list it is compiled: the actions are added to
    // the list, and the caller must free them.
    s32 Exec(const char* Command, void* List = nullptr) { return Chain->Exec(Command, Out, List); }
    // Walks the whole object table, whose slots may be null, and counts text buffers. A result of
    // 0 after EXEC shows that no file's buffer was left behind.
    s32 LiveTextBuffers() const
    {
        s32 Count = 0;
        for (s32 i = 0; i < GObjectTable.Num(); i++)
            Count += GObjectTable[i] && GObjectTable[i]->IsA(UTextBuffer::StaticClass());
        return Count;
    }

    UTestClient* Client = nullptr;
    UNullRenderDevice* Device = nullptr;
    UInputTestViewport* Chain = nullptr;
    s32 SavedShadows = 1;
};

TEST_F(ViewportTest, BrightnessAndContrastStepClampAndSave)
{
    struct FCase
    {
        const char* Command;
        float Before;
        float After;
    };
    // The plus sign adds 0.1 and wraps to 0 beyond 1: 0.95 would become 1.05 and ends at 0. A
    // typed value is clamped instead, so 1.7 gives 1.0 and -2 gives 0. Without an argument the
    // value is 0.5.
    const FCase Brightness[] = {{"BRIGHTNESS +", 0.85f, 0.95f}, {"BRIGHTNESS +", 0.95f, 0.0f},
                                {"BRIGHTNESS 1.7", 0.2f, 1.0f}, {"BRIGHTNESS -2", 0.2f, 0.0f},
                                {"BRIGHTNESS", 0.2f, 0.5f},     {"brightness 0.25", 0.0f, 0.25f}};
    // A typed contrast may go up to 2, but the step still wraps at 1, as 0.95 to 0 shows.
    const FCase Contrast[] = {{"CONTRAST 1.7", 0.0f, 1.7f},
                              {"CONTRAST 3", 0.0f, 2.0f},
                              {"CONTRAST +", 0.95f, 0.0f},
                              {"CONTRAST +", 0.5f, 0.6f},
                              {"CONTRAST", 1.0f, 0.5f}};
    Chain->RenderDevice = Device;
    for (const FCase& C : Brightness)
    {
        // The start value is written directly, past the command, so it causes no device update and
        // the count below stays exact.
        Client->Brightness = C.Before;
        EXPECT_EQ(Client->Exec(C.Command, Out), 1) << C.Command;
        EXPECT_FLOAT_EQ(Client->Brightness, C.After) << C.Command << " from " << C.Before;
    }
    for (const FCase& C : Contrast)
    {
        Client->Contrast = C.Before;
        EXPECT_EQ(Client->Exec(C.Command, Out), 1) << C.Command;
        EXPECT_FLOAT_EQ(Client->Contrast, C.After) << C.Command << " from " << C.Before;
    }
    EXPECT_EQ(Client->Exec("GAMMA 1", Out), 0);
    // The command must end where the word ends; a longer word that begins with it is not taken.
    EXPECT_EQ(Client->Exec("BRIGHTNESSX", Out), 0);
    // Every change reached the render devices through the engine.
    EXPECT_EQ(std::count(Device->Calls.begin(), Device->Calls.end(), "UpdateDisplaySettings"), 11);

    // The configuration is saved: the values are in the client's section.
    char Saved[64] = {};
    // The saved values are those of the last row in each table: plain CONTRAST gives 0.5, and
    // "brightness 0.25" gives 0.25.
    ASSERT_TRUE(Cache.GetString("Core.TestClient", "Contrast", Saved, sizeof(Saved), "System"));
    EXPECT_FLOAT_EQ(appAtof(Saved), 0.5f);
    ASSERT_TRUE(Cache.GetString("Core.TestClient", "Brightness", Saved, sizeof(Saved), "System"));
    EXPECT_FLOAT_EQ(appAtof(Saved), 0.25f);
}

TEST_F(ViewportTest, TheClientsConfigurationProperties)
{
    UClass* Class = UClient::StaticClass();
    EXPECT_EQ(Class->ClassConfigName, N("System"));
    UEnum* Details = FindFieldOfClass<UEnum>(Class, N("Details"));
    ASSERT_NE(Details, nullptr);
    ASSERT_EQ(Details->Names.Num(), 4);
    EXPECT_EQ(Details->Names[3], N("Ultra Low"));
    struct FBit
    {
        const char* Name;
        u32 Mask;
        s32 Word; // 0 the CaptureMouse word, 1 the next
    };
    // CaptureMouse and ScreenFlashes share mask 1, so just the property's offset tells them apart.
    const FBit Bits[] = {{"CaptureMouse", 1, 0}, {"ScreenFlashes", 1, 1},   {"NoLighting", 2, 1},
                         {"Decals", 4, 1},       {"NoDynamicLights", 8, 1}, {"NoFractalAnim", 16, 1}};
    for (const FBit& B : Bits)
    {
        // Setting the property's bit sets the C++ member of the same name.
        UBoolProperty* P = FindFieldOfClass<UBoolProperty>(Class, N(B.Name));
        ASSERT_NE(P, nullptr) << B.Name;
        EXPECT_TRUE(P->PropertyFlags & CPF_Config);
        EXPECT_EQ(P->BitMask, B.Mask) << B.Name;
        // A new client for each bit, under its own name, so that no bit set in an earlier round is
        // still there.
        UTestClient* C = new (Pkg, N((std::string("Bits") + B.Name).c_str())) UTestClient;
        *reinterpret_cast<u32*>(reinterpret_cast<u8*>(C) + P->Offset) |= P->BitMask;
        const u32 Set[] = {C->CaptureMouse, C->ScreenFlashes,   C->NoLighting,
                           C->Decals,       C->NoDynamicLights, C->NoFractalAnim};
        // All six members are compared, not just the one meant, so a wrong offset or mask that
        // hits a neighbour fails too.
        for (s32 i = 0; i < 6; i++)
            EXPECT_EQ(Set[i], u32(std::string(Bits[i].Name) == B.Name)) << B.Name << " sets " << Bits[i].Name;
    }
    for (const char* Name : {"WindowedViewportX", "FullscreenViewportY"})
        EXPECT_EQ(FindFieldOfClass<UIntProperty>(Class, N(Name))->Category, N("Client"));
    UByteProperty* Detail = FindFieldOfClass<UByteProperty>(Class, N("TextureDetail"));
    ASSERT_NE(Detail, nullptr);
    EXPECT_EQ(Detail->Enum, Details);
    // The property's offset is checked against the address of the member in a live object. Script
    // and C++ would otherwise read different bytes.
    EXPECT_EQ(Detail->Offset,
              s32(reinterpret_cast<u8*>(&Client->TextureDetail) - reinterpret_cast<u8*>(Client)));
}

TEST_F(ViewportTest, WithoutAPlayerOnlyTheInputAnswers)
{
    Chain->RenderDevice = Device;
    // The device would accept this very command, so the result 0 and its empty command list show
    // that the chain stops before reaching it.
    Device->Handled.insert("SHADOWS 4");
    Chain->Actor = nullptr;
    for (const char* Command : {"SHADOWS 4", "EXEC cmds.txt", "EXEC", "Jump", "BRIGHTNESS 0.2", "STAT FPS"})
        EXPECT_EQ(Exec(Command), 0) << Command;
    EXPECT_EQ(GShadowDetail, SavedShadows);
    EXPECT_TRUE(Device->Commands.empty());
    EXPECT_TRUE(Engine->Commands.empty());
    // The input's own words still run.
    EXPECT_EQ(Exec("Button bFire"), 1);
}

TEST_F(ViewportTest, ChainOrderShadowsAndTheRenderDevice)
{
    Chain->RenderDevice = Device;
    // The device compares the full text exactly, so only this spelling is answered with 1.
    Device->Handled.insert("PSPToggle Fans");
    EXPECT_EQ(Exec("PSPToggle Fans"), 1);
    EXPECT_TRUE(Engine->Commands.empty()) << "the device ends the chain";

    EXPECT_EQ(Exec("SHADOWS 3"), 1);
    EXPECT_EQ(GShadowDetail, 3);
    // In compile mode SHADOWS is kept for the key's events: the setting
    // waits, one command action holds the line.
    FInputActionList List;
    // Lower case is accepted, and the kept action below holds the line as typed.
    EXPECT_EQ(Exec("shadows 0", &List), 1);
    EXPECT_EQ(GShadowDetail, 3);
    ASSERT_EQ(List.Num(), 1);
    // The cast gives null for another kind of action, which the assertion catches before Kept is
    // used.
    auto* Kept = dynamic_cast<FInputCommandAction*>(List[0]);
    ASSERT_NE(Kept, nullptr);
    EXPECT_STREQ(*Kept->Command, "shadows 0");
    // Running the kept action applies the setting that compiling left alone, so the value goes
    // from 3 to 0 here.
    Kept->Execute(Input);
    EXPECT_EQ(GShadowDetail, 0);
    // The test owns the compiled actions and has to release them itself.
    FreeInputActions(List);
    // The device sees the input's event as the trigger mode.
    EXPECT_EQ(Device->TriggerModes.back(), Input->CurrentEvent);

    // The controller's exec functions come after, then the engine.
    EXPECT_EQ(Exec("SetHeard 12"), 1);
    EXPECT_EQ(Value<s32>(Controller, "Heard"), 12);
    EXPECT_EQ(Exec("NoSuchCommand"), 0);
    // The engine's list holds this one command, so each earlier one was settled before the chain
    // got to the engine.
    EXPECT_EQ(Engine->Commands, (std::vector<std::string>{"NoSuchCommand"}));
}

TEST_F(ViewportTest, CommandFilesRunBelowTheDataRoot)
{
    // The SHADOWS line changes a global and SetHeard a property of the controller, so the file's
    // lines are seen to pass through different links of the chain.
    Files.SetText("cmds.txt", "SHADOWS 5\r\nSetHeard 7\r\n");
    EXPECT_EQ(Exec("EXEC cmds.txt"), 1);
    EXPECT_EQ(GShadowDetail, 5);
    EXPECT_EQ(Value<s32>(Controller, "Heard"), 7);
    // The lines of a file go through the viewport's own Exec, which is why they are recorded after
    // the EXEC that started them.
    EXPECT_EQ(Chain->Commands, (std::vector<std::string>{"EXEC cmds.txt", "SHADOWS 5", "SetHeard 7"}));
    EXPECT_EQ(LiveTextBuffers(), 0) << "the buffer is deleted after its lines ran";

    // No name: handled, nothing runs.
    Chain->Commands.clear();
    EXPECT_EQ(Exec("EXEC"), 1);
    EXPECT_EQ(Chain->Commands, (std::vector<std::string>{"EXEC"}));

    // A missing file, or one outside the data root, is reported and counts as handled.
    Files.SetText("../../x", "SHADOWS 9\r\n");
    // Both outside names really hold a command. If one of them were opened, the shadow detail
    // would turn from 5 to 9, which is checked after the loop.
    Files.SetText("ms0:x.txt", "SHADOWS 9\r\n");
    // The forms differ on purpose: a missing file, parent steps with either slash, an absolute
    // path, a device prefix, and a path that goes down one level before climbing out by two.
    for (const char* Command : {"EXEC missing.txt", "EXEC ..\\..\\x", "EXEC ../../x", "EXEC /cmds.txt",
                                "EXEC ms0:x.txt", "EXEC a/../../x"})
    {
        // A fresh device for each command, so exactly one warning per path can be demanded.
        FCaptureDevice Warnings;
        EXPECT_EQ(Chain->Exec(Command, Warnings, nullptr), 1) << Command;
        ASSERT_EQ(Warnings.Lines.size(), 1u) << Command;
        EXPECT_EQ(Warnings.Lines[0].Category, FName(NAME_ExecWarning));
    }
    EXPECT_EQ(GShadowDetail, 5);
    EXPECT_EQ(LiveTextBuffers(), 0);

    // A file that runs itself (in any case) is not run again, with a warning.
    Files.SetText("loop.txt", "EXEC LOOP.TXT\r\n");
    FCaptureDevice Loop;
    // The inner EXEC spells the name in capitals and must still be recognised as the running file.
    // The outer command counts as handled all the same.
    EXPECT_EQ(Chain->Exec("EXEC loop.txt", Loop, nullptr), 1);
    ASSERT_EQ(Loop.Lines.size(), 1u);
    EXPECT_NE(Loop.Lines[0].Text.find("already running"), std::string::npos);
    EXPECT_EQ(LiveTextBuffers(), 0);

    // A chain of distinct files, each running the next three times, would
    // run 3^16 lines: the nesting and the outermost file's line budget bound it.
    for (s32 i = 0; i < 20; i++)
    {
        // Files c0 to c19 each name the next one three times; c20, named by the last, does not
        // exist.
        const std::string Next = "EXEC c" + std::to_string(i + 1) + ".txt\r\n";
        Files.SetText(("c" + std::to_string(i) + ".txt").c_str(), (Next + Next + Next).c_str());
    }
    // Emptied so that the size below counts the lines of this run alone.
    Chain->Commands.clear();
    FCaptureDevice Chained;
    EXPECT_EQ(Chain->Exec("EXEC c0.txt", Chained, nullptr), 1);
    // At most 4113 recorded commands are accepted, far below what the unbounded chain would reach.
    EXPECT_LE(Chain->Commands.size(), 4097u + 16u);
    // Stops the test when there is no warning, because back() on an empty vector is undefined.
    ASSERT_FALSE(Chained.Lines.empty());
    EXPECT_NE(Chained.Lines.back().Text.find("too many lines"), std::string::npos);
    EXPECT_EQ(LiveTextBuffers(), 0);
    // The limit resets: a file runs again afterwards.
    GShadowDetail = 0;
    // The detail was set to 0 just before, so finding 5 again proves that the file ran and that
    // neither the limit nor the running mark stuck.
    EXPECT_EQ(Exec("EXEC cmds.txt"), 1);
    EXPECT_EQ(GShadowDetail, 5);
}

TEST_F(ViewportTest, ALocalisedWarningIsNeverAFormat)
{
    // A damaged localisation file's "%s" and "%n" are text: the file name
    // fills the first placeholder, the rest stand as they are.
    const s32 SavedStarted = GCoreStarted;
    GCoreStarted = 1;
    Files.SetText("Core.int", "[Errors]\r\nFileNotFound=%s cannot be read %s%s%s%s%s%s%s%s%n\r\n");
    FCaptureDevice Warnings;
    EXPECT_EQ(Chain->Exec("EXEC missing.txt", Warnings, nullptr), 1);
    // Put back before the assertions, since a failing ASSERT leaves the function and would skip a
    // later restore.
    GCoreStarted = SavedStarted;
    ASSERT_EQ(Warnings.Lines.size(), 1u);
    // The file name takes the first placeholder, the further %s come out empty, and %n is kept as
    // plain text.
    EXPECT_EQ(Warnings.Lines[0].Text, "missing.txt cannot be read %n");
}

TEST_F(ViewportTest, LockUnlockAndPresent)
{
    EXPECT_EQ(Chain->Lock(0, nullptr), 0) << "no render device, no frame";
    Chain->RenderDevice = Device;
    // Taken after the refused Lock, so the check for one more frame covers just the Lock that
    // follows.
    const s32 Frames = Chain->FrameCount;
    ScopedGameClock GameClock(12.5f);
    Access.RenderMap = 4;
    EXPECT_EQ(Chain->Lock(0, nullptr), 1);
    EXPECT_EQ(Chain->RenderInterface, &Device->Interface);
    EXPECT_EQ(Chain->FrameCount, Frames + 1);
    EXPECT_EQ(Chain->LockWord, 16);
    EXPECT_EQ(Chain->LockTime, 12.5f);
    EXPECT_EQ(Chain->FrameFlags, 0x10000);
    EXPECT_EQ(Chain->HitTestLock, 0);
    Chain->Unlock();
    EXPECT_EQ(Device->Unlocked, &Device->Interface);
    Chain->PresentWord = 9;
    // The clock moves on between Lock and Present, so 12.5 can come only from the stored lock time
    // and not from the clock.
    GameClock.Set(13.0f);
    Chain->Present();
    EXPECT_EQ(Chain->PresentWord, 0);
    EXPECT_EQ(Chain->LastPresentTime, 12.5f) << "the time of the last lock";

    Access.RenderMap = 7;
    Device->RefuseFrames = true;
    EXPECT_EQ(Chain->Lock(1, nullptr), 0);
    // The pointer from the first frame must be cleared when the device refuses, or drawing code
    // would use an interface that was already unlocked.
    EXPECT_EQ(Chain->RenderInterface, nullptr);
    EXPECT_EQ(Chain->HitTestLock, 1);
    EXPECT_EQ(Chain->FrameFlags, 0);
    // The whole history of the device: the Lock without a device left no trace, and the refused
    // frame is followed by neither Unlock nor Present.
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"Lock", "Unlock", "Present", "Lock hit"}));
}

TEST_F(ViewportTest, PostSceneStepTakesTheRequestAndTheOverlay)
{
    Chain->RenderDevice = Device;
    ASSERT_EQ(Chain->Lock(0, nullptr), 1);
    Access.RenderRequest = 0x3;
    Access.OverlayAmount = 0.5f;
    Chain->PostSceneStep();
    // Bit 0 of the request is taken by the step, while bit 1 stays for others: 0x3 becomes 0x2.
    EXPECT_EQ(Access.RenderRequest, 0x2u);
    // Call 122 belongs to the overlay: with an amount of 0.5 it follows 121, and with 0.0039 it is
    // missing below.
    EXPECT_EQ(Device->Interface.Calls, (std::vector<s32>{121, 122}));

    Device->Interface.Calls.clear();
    Access.RenderRequest = 0x1;
    Access.OverlayAmount = 0.0039f;
    // While this is set the step reaches the interface with no call at all, whatever request is
    // waiting.
    Chain->SkipPostScene = 1;
    Chain->PostSceneStep();
    EXPECT_TRUE(Device->Interface.Calls.empty());
    Chain->SkipPostScene = 0;
    Chain->PostSceneStep();
    EXPECT_EQ(Device->Interface.Calls, (std::vector<s32>{121})) << "0.0039 is no overlay";
}

TEST_F(ViewportTest, InputIsReadOnlyWhileEnabled)
{
    GInputEnabled = 0;
    // The qualified name calls the viewport's own ReadInput without virtual dispatch, so an
    // override in the test class cannot stand in for it.
    Chain->UViewport::ReadInput(0x100, 0.5f);
    EXPECT_TRUE(Chain->InputReads.empty());
    GInputEnabled = 1;
    Chain->UViewport::ReadInput(0x100, 0.5f);
    // One entry, from the second call; the call made while input was off left nothing that is
    // caught up on later.
    EXPECT_EQ(Chain->InputReads, (std::vector<std::pair<s32, s32>>{{0, 0x100}}));
}

class ViewportLifeTest : public ViewportTest
{
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        // Done before a test calls Make, because the constructor creates the canvas and both
        // inputs from their classes.
        ConfigureViewportClasses();
        // A master whose script part names its console.
        UClass* MasterClass = MakeClass("TestMaster", UInteractionMaster::StaticClass());
        // The property is added before the class is finished, and the object is spawned after
        // that, so the master has room for the Console value set below.
        AddProperty<UObjectProperty>(MasterClass, "Console");
        FinishClass(MasterClass);
        Master = static_cast<UInteractionMaster*>(Spawn(MasterClass, "Master"));
        Console = ::CreateObject<UConsole>(UConsole::StaticClass(), Pkg, N("Console"), 0);
        Value<UObject*>(Master, "Console") = Console;
        // The constructor takes the master from the client and the console from the master, so
        // both must be in place before Make.
        Client->InteractionMaster = Master;
    }
    UMadeViewport* Make(const char* Name) { return new (Client, N(Name)) UMadeViewport(Client); }
    // Compares the pointer and never follows it, so it may be called after the object is gone. The
    // caller must note the index while the object still lives.
    bool Alive(UObject* Object, s32 Index) const
    {
        return Index < GObjectTable.Num() && GObjectTable[Index] == Object;
    }

    UInteractionMaster* Master = nullptr;
    UConsole* Console = nullptr;
};

TEST_F(ViewportLifeTest, ConstructionMakesCanvasAndInputs)
{
    // Set before Make, because the constructor takes the current game time as the last present
    // time.
    ScopedGameClock GameClock(3.0f);
    UMadeViewport* V = Make("Made");
    ASSERT_NE(V, nullptr);
    EXPECT_EQ(Client->Viewports.Last(), V);
    ASSERT_NE(V->Canvas, nullptr);
    // GetClass is compared exactly; a derived class would fail here, where IsA would let it pass.
    EXPECT_EQ(V->Canvas->GetClass(), UCanvas::StaticClass());
    ASSERT_NE(V->FirstInput, nullptr);
    ASSERT_NE(V->SecondInput, nullptr);
    EXPECT_EQ(V->FirstInput->GetClass(), UInput::StaticClass());
    EXPECT_EQ(V->SecondInput->GetClass(), UInput2::StaticClass());
    // Of the two inputs the first is the active one to begin with.
    EXPECT_EQ(V->Input, V->FirstInput);
    EXPECT_EQ(V->InteractionMaster, Master);
    EXPECT_EQ(V->Console, Console);
    EXPECT_EQ(V->InputMode, INPUTMODE_LocalPad);
    EXPECT_EQ(V->LocalInput, 0);
    EXPECT_EQ(V->LastPresentTime, 3.0f);
    EXPECT_EQ(V->ScaleX, 1.0f);
    EXPECT_EQ(V->ConstructedFour, 4);
    EXPECT_EQ(V->LetterboxRatio, 1.66f);
    EXPECT_EQ(V->ReplayWords, nullptr);
}

TEST_F(ViewportLifeTest, DestructionReleasesEverythingOnce)
{
    UMadeViewport* First = Make("First");
    UMadeViewport* Second = Make("Second");
    ASSERT_EQ(First->Console, Console);
    ASSERT_EQ(Second->Console, Console);
    First->RenderDevice = Device;
    Engine->RenderDevice = Device; // the engine's device is not deleted
    // A device that belongs to the second viewport alone, to set against the engine's device,
    // which the first one uses.
    UNullRenderDevice* Own = new (Pkg, N("Own")) UNullRenderDevice;
    Second->RenderDevice = Own;
    Engine->AudioViewport = First;
    // Read now, since after the deletions the objects may no longer be asked for their index.
    const s32 ConsoleIndex = Console->Index, OwnIndex = Own->Index, DeviceIndex = Device->Index;
    const s32 CanvasIndex = First->Canvas->Index;
    UCanvas* FirstCanvas = First->Canvas;

    UObject::DeleteObject(First, 3);
    // The engine's reference to the viewport is cleared, so it does not keep a pointer to a
    // deleted object.
    EXPECT_EQ(Engine->AudioViewport, nullptr);
    s32 Found = 0;
    EXPECT_FALSE(Client->Viewports.FindItem(First, Found));
    EXPECT_FALSE(Alive(FirstCanvas, CanvasIndex));
    EXPECT_TRUE(Alive(Console, ConsoleIndex)) << "the second viewport still holds the console";
    EXPECT_TRUE(Alive(Device, DeviceIndex));
    // The shared device is told to exit for this viewport but goes on living, because the engine
    // still holds it.
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"Exit"}));

    UObject::DeleteObject(Second, 3);
    EXPECT_FALSE(Alive(Console, ConsoleIndex)) << "the last holder deletes it, once";
    // This one is not the engine's device, so it goes with its viewport.
    EXPECT_FALSE(Alive(Own, OwnIndex));
    EXPECT_FALSE(Client->Viewports.FindItem(Second, Found));
    // Takes back the reference set above, so the engine does not hold the test's device during
    // TearDown.
    Engine->RenderDevice = nullptr;
}
} // namespace

namespace
{
TEST_F(ViewportTest, ReplayModeReadsWholeLittleEndianWords)
{
    // Two words and a trailing partial one, which is left out.
    Files.Files["Replay.bin"] = {0x01, 0x20, 0x80, 0x7f, 0x44, 0x33, 0x22, 0x11, 0xaa};
    Chain->SetInputMode(INPUTMODE_Replay, "Replay.bin");
    EXPECT_EQ(Chain->InputMode, INPUTMODE_Replay);
    // Nine bytes divided by four give two whole words; the ninth byte, 0xaa, is ignored.
    EXPECT_EQ(Chain->ReplayCount, 2);
    // The first byte is the lowest: 01 20 80 7f reads as 0x7f802001.
    EXPECT_EQ(Chain->ReadReplayWord(), 0x7f802001u);
    EXPECT_EQ(Chain->ReadReplayWord(), 0x11223344u);
    EXPECT_EQ(Chain->ReadReplayWord(), 0u) << "past the end";
    // Reading on past the end stays at 0; it neither wraps to the start nor fails.
    EXPECT_EQ(Chain->ReadReplayWord(), 0u);

    // While recording, nothing is replayed; any mode change closes the file.
    Chain->SetInputMode(INPUTMODE_Replay, "Replay.bin");
    // Set by hand on a freshly opened file, so the 0 below is due to recording and not to the end
    // of the file.
    Chain->RecordInput = 1;
    EXPECT_EQ(Chain->ReadReplayWord(), 0u);
    // A file name is passed here as well, to show that the mode and not the name decides whether a
    // file is opened.
    Chain->SetInputMode(INPUTMODE_LocalPad, "Replay.bin");
    EXPECT_EQ(Chain->RecordInput, 0);
    EXPECT_EQ(Chain->ReplayWords, nullptr);
    EXPECT_EQ(Chain->ReplayReader, nullptr);
    EXPECT_EQ(Chain->ReadReplayWord(), 0u) << "the file opens only in mode 3";

    // A missing or empty file leaves nothing to replay.
    Files.Files["Empty.bin"] = {1, 2, 3};
    // Despite its name the second file has three bytes, which is less than one word, so its count
    // comes to 0.
    for (const char* Name : {"Missing.bin", "Empty.bin"})
    {
        Chain->SetInputMode(INPUTMODE_Replay, Name);
        // The mode is entered even when there is nothing to read, so callers cannot tell from it
        // that a file was found.
        EXPECT_EQ(Chain->InputMode, INPUTMODE_Replay);
        EXPECT_EQ(Chain->ReadReplayWord(), 0u) << Name;
    }
    // Leaves replay mode so that nothing from the loop is still open when the fixture is taken
    // down.
    Chain->SetInputMode(INPUTMODE_LocalPad, nullptr);
}
} // namespace
