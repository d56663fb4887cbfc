// The engine's commands: statistics switches, OPEN and TRAVEL, SAVEGAME and
// LOADGAME, the order of the engine base's handlers, the game actor's exec
// functions in compile mode, the key and display slots, and the
// temporary-object holder.
#include "engine/runtime/tests/support/input_fixture.h"
#include "engine/runtime/tests/support/null_render_device.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/object/object.h"
#include "core/object/utility_classes.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/viewport.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace
{
// Asks the main loop to quit on its third tick.
class UQuitEngine : public UFakeEngine
{
    DECLARE_CLASS(UQuitEngine, UFakeEngine, 0, Core)
public:
    UQuitEngine() {}
    // Counts the calls and leaves the base's Init out, so the test can check that the commandlet
    // initialises its engine once.
    void Init() override { Initialised++; }
    void Tick(float DeltaSeconds) override
    {
        // The base's Tick raises the count that the next line reads, so it has to run first; the
        // third tick then sees 3 and asks to quit.
        UFakeEngine::Tick(DeltaSeconds);
        if (Ticks == 3) GQuitRequested = 1;
        Made = this;
    }
    s32 Initialised = 0;
    // The commandlet creates the engine itself, so this pointer, set on each tick, is how the test
    // gets at that instance afterwards.
    static inline UQuitEngine* Made = nullptr;
};

// A viewport whose focus the test sets; it records pointer captures.
class UCaptureViewport : public UInputTestViewport
{
    DECLARE_CLASS(UCaptureViewport, UInputTestViewport, 0, Core)
public:
    UCaptureViewport() {}
    s32 IsFocused() override { return Focused; }
    // Stores the argument in place of touching a real pointer: 1 for a capture, 0 for a release.
    void CaptureMouseInput(s32 Capture) override { Captures.push_back(Capture); }
    s32 Focused = 0;
    std::vector<s32> Captures;
};

// Gives the engine a client with one viewport, First, tied to the fixture's controller and input,
// and a level. The commands find their player through that viewport, so tests empty the client's
// list to see what happens without one.
class EngineCommands : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Engine->RealCommands = true;
        Client = new (Pkg, N("Client")) UTestClient;
        Client->Init(Engine);
        Engine->Client = Client;
        First = new (Client, N("First")) UInputTestViewport;
        First->Actor = Controller;
        First->Input = Input;
        Client->Viewports.AddItem(First);
        Engine->Level = Level;
        // Added to an empty list only, so Info takes the first slot and is not listed twice.
        if (Level->Actors.Num() == 0) Level->Actors.AddItem(Info);
        // TearDown restores these four by index, so the order here and there must stay the same.
        Saved = {GTravelStarted, GOriginLaunch, GStatRenderSaved, GMainLoopRunning};
    }
    void TearDown() override
    {
        GTravelStarted = Saved[0];
        GOriginLaunch = Saved[1];
        GStatRenderSaved = Saved[2];
        GMainLoopRunning = Saved[3];
        InputTest::TearDown();
    }
    // With a null List the command runs at once; with a list it is compiled into actions, and Mode
    // is the key event that will trigger them.
    s32 Run(const char* Command, void* List = nullptr, s32 Mode = 0)
    {
        return Engine->Exec(Command, Out, List, Mode);
    }

    UTestClient* Client = nullptr;
    UInputTestViewport* First = nullptr;
    std::array<s32, 4> Saved{};
};

TEST_F(EngineCommands, StatSwitchesCycleAndToggle)
{
    // The cycle has five states, 0 to 4: from 3 the steps go 4, 0, 1, 2 and back to 3.
    Engine->StatFps = 3; // as the game engine constructs it
    EXPECT_EQ(Run("STAT FPS"), 1);
    EXPECT_EQ(Engine->StatFps, 4);
    for (s32 i = 0; i < 4; i++)
        Run("STAT FPS");
    EXPECT_EQ(Engine->StatFps, 3) << "five steps come back";

    struct FCase
    {
        const char* Word;
        s32 UEngine::*Switch;
        // The number of steps until the switch is 0 again: 2 is a plain on and off, while 6 counts
        // 1, 2, 3, 4, 5, 0.
        s32 Period;
    };
    const FCase Cases[] = {{"COLL", &UEngine::StatColl, 2},         {"ANIM", &UEngine::StatAnim, 2},
                           {"LIGHT", &UEngine::StatLight, 2},       {"SKINNING", &UEngine::StatSkinning, 2},
                           {"HARDWARE", &UEngine::StatHardware, 2}, {"GAME", &UEngine::StatGame, 6},
                           {"XBOXMEM", &UEngine::StatMemory, 2},    {"MATINEE", &UEngine::StatMatinee, 2}};
    for (const FCase& C : Cases)
    {
        // The lower-case "stat" also shows that the command word is matched without regard to
        // case.
        const std::string Line = std::string("stat ") + C.Word;
        Engine->*C.Switch = 0;
        for (s32 Step = 1; Step <= C.Period; Step++)
        {
            EXPECT_EQ(Run(Line.c_str()), 1) << Line;
            EXPECT_EQ(Engine->*C.Switch, Step % C.Period) << Line << " step " << Step;
        }
    }
    // An answer of 0 means not handled. STATS must fail too, so the command is matched as a whole
    // word and not as a prefix.
    EXPECT_EQ(Run("STAT NOTHING"), 0);
    EXPECT_EQ(Run("STATS FPS"), 0);
}

TEST_F(EngineCommands, StatResetLeavesFpsAndMemory)
{
    for (const char* Word : {"STAT RESET", "STAT DEFAULT"})
    {
        // Both start at values other than zero, so a reset that touched them would show.
        Engine->StatFps = 2;
        Engine->StatMemory = 1;
        for (s32 UEngine::*Switch :
             {&UEngine::StatAnim, &UEngine::StatRender, &UEngine::StatLight, &UEngine::StatSkinning,
              &UEngine::StatHardware, &UEngine::StatMatinee, &UEngine::StatGame, &UEngine::StatMisc1,
              &UEngine::StatMisc2, &UEngine::StatColl, &UEngine::StatMisc3})
            Engine->*Switch = 1;
        // Cleared in each round, so that both words have to raise the flag themselves.
        Engine->StatResetDone = 0;
        EXPECT_EQ(Run(Word), 1);
        EXPECT_EQ(Engine->StatFps, 2);
        EXPECT_EQ(Engine->StatMemory, 1);
        EXPECT_EQ(Engine->StatResetDone, 1);
        // One sum stands for eleven checks: each switch was set to 1, so a switch left alone makes
        // the total differ from zero.
        EXPECT_EQ(Engine->StatAnim + Engine->StatRender + Engine->StatLight + Engine->StatSkinning +
                      Engine->StatHardware + Engine->StatMatinee + Engine->StatGame + Engine->StatMisc1 +
                      Engine->StatMisc2 + Engine->StatColl + Engine->StatMisc3,
                  0)
            << Word;
    }
}

TEST_F(EngineCommands, StatRenderGivesTheRenderMapBack)
{
    Access.RenderMap = 5;
    // The render map after each step. The first step moves the switch to 1 and leaves the 5 in
    // place, the next two show maps 1 and 7, and the fourth brings the switch back to 0 and
    // restores the 5, which therefore has to be remembered across the steps.
    const s32 Expected[] = {5, 1, 7, 5};
    for (s32 Step = 0; Step < 4; Step++)
    {
        EXPECT_EQ(Run("STAT RENDER"), 1);
        EXPECT_EQ(Engine->StatRender, (Step + 1) % 4);
        EXPECT_EQ(Access.RenderMap, Expected[Step]) << "step " << Step;
    }
    // Without a viewport only the switch moves.
    Client->Viewports.Empty();
    EXPECT_EQ(Run("STAT RENDER"), 1);
    EXPECT_EQ(Engine->StatRender, 1);
    EXPECT_EQ(Access.RenderMap, 5);
}

TEST_F(EngineCommands, OpenAndTravelRequestTravelForTheFirstPlayer)
{
    // OPEN hands its text on unchanged as a travel of type 1. TRAVEL builds the URL itself, with
    // the map name first and then the start tag and FORCESTART each behind a question mark, and
    // requests type 0.
    EXPECT_EQ(Run("OPEN Level2?Game=X"), 1);
    EXPECT_EQ(Run("TRAVEL MAPNAME=X PlayerStartTag=Start FORCESTART=1"), 1);
    EXPECT_EQ(Run("TRAVEL MAPNAME=Y ITEMS=true SAVEGAME=Slot1"), 1);
    // The checks below index the list, so a wrong size has to end the test here.
    ASSERT_EQ(Engine->Travels.size(), 3u);
    EXPECT_EQ(Engine->Travels[0].Player, First);
    EXPECT_EQ(Engine->Travels[0].URL, "Level2?Game=X");
    EXPECT_EQ(Engine->Travels[0].Type, 1);
    EXPECT_EQ(Engine->Travels[0].Items, 0);
    EXPECT_EQ(Engine->Travels[1].URL, "X?PlayerStartTag=Start?FORCESTART=1");
    EXPECT_EQ(Engine->Travels[1].Type, 0);
    EXPECT_EQ(Engine->Travels[1].SaveName, "");
    EXPECT_EQ(Engine->Travels[2].URL, "Y");
    EXPECT_EQ(Engine->Travels[2].Items, 1);
    EXPECT_EQ(Engine->Travels[2].SaveName, "Slot1");

    // Accepted, doing nothing: no map name, or no viewport.
    GOriginLaunch = 0;
    EXPECT_EQ(Run("TRAVEL ITEMS=1"), 1);
    EXPECT_EQ(GOriginLaunch, 0);
    // The origin-launch key acts without a map name: the flag goes from 0 to 1 although no travel
    // is requested.
    EXPECT_EQ(Run("TRAVEL ORIGINLAUNCHN=0"), 1);
    EXPECT_EQ(GOriginLaunch, 1);
    Client->Viewports.Empty();
    EXPECT_EQ(Run("OPEN Level3"), 1);
    EXPECT_EQ(Run("TRAVEL MAPNAME=Z"), 1);
    // The count is still 3, so none of the four commands since then has added a travel, even
    // though each answered 1.
    EXPECT_EQ(Engine->Travels.size(), 3u);
}

// The FILENAME= value is the file name itself; TEMP and an absent key name
// the temporary and quick saves in the save folder. Paths are kept safe by
// the file layer that opens them, not here.
TEST_F(EngineCommands, SaveAndLoadTakeTheirFileNames)
{
    USystem* System = new (Pkg, N("TestSystem")) USystem;
    // The system object is a global, swapped so that the save folder is known. The checks in
    // between are EXPECTs, which do not leave the test, so the last line is reached and puts it
    // back.
    USystem* SavedSystem = GSys;
    GSys = System;
    System->SavePath = "Save";
    struct FCase
    {
        const char* Command;
        const char* File; // null: refused
    };
    // Without a name the quick save is chosen, and "temp" in either case gives the temporary one.
    // Other names pass through as written, backslash and device prefix included, and a name ends
    // at the blank: "Slot2 ITEMS=1" gives Slot2.
    const FCase Cases[] = {{"SAVEGAME", "Save/QuickSave.sav"},
                           {"SAVEGAME FILENAME=temp", "Save/TempSave.sav"},
                           {"LOADGAME FILENAME=TEST", "TEST"},
                           {"LOADGAME FILENAME=MC0:/Save.sav", "MC0:/Save.sav"},
                           {"SAVEGAME FILENAME=MC0:/Save.sav", "MC0:/Save.sav"},
                           {"SAVEGAME FILENAME=a\\b", "a\\b"},
                           {"SAVEGAME FILENAME=TEMP", "Save/TempSave.sav"},
                           {"SAVEGAME FILENAME=Slot2 ITEMS=1", "Slot2"}};
    for (const FCase& C : Cases)
    {
        // The pending flags, the name and the hook's record persist from one command to the next,
        // so a case could otherwise pass on what an earlier one left.
        Engine->PendingSave = Engine->PendingLoad = 0;
        Engine->SaveFileName = "";
        Engine->SaveHookPaths.clear();
        EXPECT_EQ(Run(C.Command), 1) << C.Command;
        // A search from the end limited to position 0 is a test of the prefix, which tells saves
        // from loads here.
        const bool Save = std::string(C.Command).rfind("SAVEGAME", 0) == 0;
        EXPECT_EQ(Engine->PendingSave, C.File && Save ? 1 : 0) << C.Command;
        EXPECT_EQ(Engine->PendingLoad, C.File && !Save ? 1 : 0) << C.Command;
        EXPECT_STREQ(*Engine->SaveFileName, C.File ? C.File : "") << C.Command;
        // The single-player program's save reaches the save hook at once,
        // with the chosen path; a refused name reaches nothing.
        const bool Hooked = GBuildSinglePlayer && Save && C.File;
        EXPECT_EQ(Engine->SaveHookPaths,
                  Hooked ? std::vector<std::string>{C.File} : std::vector<std::string>{})
            << C.Command;
    }
    // Ignored while a travel has started.
    GTravelStarted = 1;
    // The last case left this at 1, so it is cleared for the zero below to mean something. The
    // command still answers 1: it is recognised, but does nothing.
    Engine->PendingSave = 0;
    EXPECT_EQ(Run("SAVEGAME"), 1);
    EXPECT_EQ(Engine->PendingSave, 0);
    GSys = SavedSystem;
}

// A key bound to engine commands: compiling the binding runs none of them;
// each runs on the events its trigger word names, once per event. Counted
// after compiling and after each event of two presses (press, hold,
// release).
TEST_F(EngineCommands, BoundCommandsRunOnTheirKeysEventsNotWhileCompiling)
{
    struct FCase
    {
        const char* Binding;
        std::function<s32()> Count;
        // Seven readings: one after compiling, then one after each of press, hold and release,
        // twice over.
        std::array<s32, 7> Expected;
    };
    auto Travels = [this] { return s32(Engine->Travels.size()); };
    // A binding without a trigger word runs on the press. OnRelease runs on the release alone, but
    // OnHold runs on the hold and again on the release, so its count grows by two per round: 1, 2,
    // then 3, 4. The last case packs two counts into one number, 11 meaning that both commands ran
    // once. PendingSave and the brightness test are flags, so they stay at 1 on the second press.
    const FCase Cases[] = {
        {"OPEN Elsewhere", Travels, {0, 1, 1, 1, 2, 2, 2}},
        {"STAT GAME", [this] { return Engine->StatGame; }, {0, 1, 1, 1, 2, 2, 2}},
        {"OnRelease TRAVEL MAPNAME=Far", Travels, {0, 0, 0, 1, 1, 1, 2}},
        {"OnHold STAT GAME", [this] { return Engine->StatGame; }, {0, 0, 1, 2, 2, 3, 4}},
        {"SAVEGAME FILENAME=Slot", [this] { return Engine->PendingSave; }, {0, 1, 1, 1, 1, 1, 1}},
        {"BRIGHTNESS 0.3", [this] { return s32(Client->Brightness > 0.2f); }, {0, 1, 1, 1, 1, 1, 1}},
        {"STAT GAME | OPEN Elsewhere",
         [&] { return Engine->StatGame * 10 + Travels(); },
         {0, 11, 11, 11, 22, 22, 22}},
    };
    for (const FCase& C : Cases)
    {
        Engine->Travels.clear();
        Engine->StatGame = 0;
        Engine->PendingSave = 0;
        // Starts below the 0.2 that the brightness case compares with, so the command's 0.3 is
        // what turns the count to 1.
        Client->Brightness = 0.1f;
        std::vector<s32> Seen;
        FInputActionList& List = Compile(PADKEY_Square, C.Binding);
        // An empty list would also leave the first reading at zero, so this makes sure that
        // something was compiled.
        EXPECT_GT(List.Num(), 0) << C.Binding;
        Seen.push_back(C.Count());
        for (s32 Round = 0; Round < 2; Round++)
            for (const s32 Event : {IE_Press, IE_Hold, IE_Release})
            {
                // The hold carries a value of 1, the press and the release 0.
                SendCompiled(PADKEY_Square, Event, Event == IE_Hold ? 1.0f : 0.0f);
                Seen.push_back(C.Count());
            }
        EXPECT_EQ(Seen, std::vector<s32>(C.Expected.begin(), C.Expected.end())) << C.Binding;
    }
}

TEST_F(EngineCommands, TheGameActorsExecFunctionsCompileToActions)
{
    // A game actor's exec function compiles with the game actor as its fixed
    // target and no executor; without a list it is found, not run.
    FInputActionList List;
    // The trigger is passed as Mode and must come back in the action's TriggerMode. The answer is
    // 1 with and without a list, so it says that the function was found, not that it ran.
    EXPECT_EQ(Run("Everyone", &List, IE_Release), 1);
    ASSERT_EQ(List.Num(), 1);
    // The cast is unchecked and relies on an exec function being compiled to this kind of action;
    // the assertion above makes sure that there is an element to read.
    auto* Action = static_cast<FInputExecFunctionAction*>(List[0]);
    EXPECT_EQ(Action->TriggerMode, IE_Release);
    EXPECT_EQ(Action->Target, Game);
    EXPECT_EQ(Action->TargetKind, TARGET_Stored);
    EXPECT_EQ(Action->Executor, nullptr);
    // The compiled actions are freed by hand here, since the list was filled for this test and not
    // for a key's binding.
    FreeInputActions(List);
    EXPECT_EQ(Run("Everyone"), 1);
    // Checked after both calls, so it covers the compiled and the direct one: neither has sent the
    // game actor an event.
    EXPECT_TRUE(EventsOf(Game).empty());
    EXPECT_EQ(Run("Unknown words"), 0);
}

TEST_F(EngineCommands, KeysReachTheInputOnlyWhileTheMainLoopRuns)
{
    // With the loop stopped the press is refused before it reaches the input, so the key is not
    // marked as down. That is why the same press can be accepted as a new one below.
    GMainLoopRunning = 0;
    EXPECT_EQ(Engine->HandleInputEvent(First, PADKEY_Cross, IE_Press, 0.0f, nullptr, 1), 0);
    EXPECT_EQ(Input->KeyDown[PADKEY_Cross], 0);
    EXPECT_EQ(Engine->HandleTypedKey(First, 'a', 'a'), 0);

    GMainLoopRunning = 1;
    // The order matters: the first press marks the key as down, the second is refused because of
    // that mark, and the release is accepted and clears bFire.
    EXPECT_EQ(Engine->HandleInputEvent(First, PADKEY_Cross, IE_Press, 0.0f, nullptr, 1), 1);
    EXPECT_EQ(Byte("bFire"), 1) << "the key's binding ran";
    EXPECT_EQ(Engine->HandleInputEvent(First, PADKEY_Cross, IE_Press, 0.0f, nullptr, 1), 0)
        << "a key already down is dropped";
    EXPECT_EQ(Engine->HandleInputEvent(First, PADKEY_Cross, IE_Release, 0.0f, nullptr, 1), 1);
    EXPECT_EQ(Byte("bFire"), 0);
    EXPECT_EQ(Engine->HandleTypedKey(First, 'a', 'a'), 0) << "no interaction master";
}

TEST_F(EngineCommands, DisplayCallsAndFlushReachEveryRenderDevice)
{
    UNullRenderDevice* Device = new (Pkg, N("Device")) UNullRenderDevice;
    // Has no render device, so the engine's calls must skip a viewport without one. The exact list
    // below also shows that First's device gets each call once.
    UInputTestViewport* Second = new (Client, N("Second")) UInputTestViewport;
    Client->Viewports.AddItem(Second);
    First->RenderDevice = Device;
    Engine->Flush(0);
    Engine->ApplyDisplaySettings();
    Engine->ForwardDisplayCall();
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"Flush", "UpdateDisplaySettings", "DisplayCall"}));
}

TEST_F(EngineCommands, PointerAndCapture)
{
    UCaptureViewport* Lone = new (Client, N("Lone")) UCaptureViewport;
    // SetUp has put First in the list, and the capture needs a lone viewport, so the list is
    // emptied before this one is added.
    Client->Viewports.Empty();
    Client->Viewports.AddItem(Lone);
    Engine->CaptureChange(Lone, 0x8);
    EXPECT_EQ(Lone->Captures, (std::vector<s32>{1})) << "a lone unfocused viewport of a running level";
    // From here each call breaks one condition of the capture and the others are put right again
    // first: a player flag, a paused level, a focused viewport, then a second viewport. The count
    // has to stay at 1 through all four.
    Lone->PlayerFlags |= 0x2;
    Engine->CaptureChange(Lone, 0x8);
    Lone->PlayerFlags = 0;
    Info->PauseState = 1;
    Engine->CaptureChange(Lone, 0x8);
    Info->PauseState = 0;
    Lone->Focused = 1;
    Engine->CaptureChange(Lone, 0x8);
    Lone->Focused = 0;
    Client->Viewports.AddItem(First);
    Engine->CaptureChange(Lone, 0x8);
    EXPECT_EQ(Lone->Captures.size(), 1u) << "flagged, paused, focused or not alone: no capture";
    // The release is not tied to those conditions: it goes through although First is now in the
    // list as well, and adds the 0.
    Engine->CaptureChange(Lone, 0x10);
    EXPECT_EQ(Lone->Captures, (std::vector<s32>{1, 0}));
    Client->CaptureMouse = 1;
    Engine->CaptureChange(Lone, 0x10);
    EXPECT_EQ(Lone->Captures.size(), 2u) << "the client keeps the pointer";

    Engine->SetPointerPosition(First, 12.0f, 34.0f);
    EXPECT_EQ(First->PointerX, 12.0f);
    EXPECT_EQ(First->PointerY, 34.0f);
    // A null viewport must be accepted; there is nothing to read back, so getting past the call is
    // the check.
    Engine->SetPointerPosition(nullptr, 1.0f, 1.0f);
    EXPECT_EQ(Engine->GetTickRateLimit(), 0.0f);
    // The mix has to repeat for the same input and to differ for 1 and 2; its actual values are
    // left open.
    EXPECT_EQ(Engine->MixChallenge(0x12345678), Engine->MixChallenge(0x12345678));
    EXPECT_NE(Engine->MixChallenge(1), Engine->MixChallenge(2));
}

TEST_F(EngineCommands, TheServerCommandletTicksTheConfiguredEngineUntilQuit)
{
    // Makes sure that the class exists before the commandlet looks it up by the name written into
    // the configuration on the next line.
    UQuitEngine::StaticClass();
    Cache.SetString("Engine.Engine", "GameEngine", "Core.QuitEngine", "System");
    const u32 SavedQuit = GQuitRequested;
    // A request left over from elsewhere would end the loop before the third tick, so it is
    // cleared first and put back at the end.
    GQuitRequested = 0;
    UServerCommandlet* Server =
        ::CreateObject<UServerCommandlet>(UServerCommandlet::StaticClass(), Pkg, N("Server"), 0);
    EXPECT_EQ(Server->Main(""), 0);
    ASSERT_NE(UQuitEngine::Made, nullptr);
    EXPECT_EQ(UQuitEngine::Made->Initialised, 1);
    EXPECT_EQ(UQuitEngine::Made->Ticks, 3);
    // The commandlet must leave the running flag cleared, because key events are accepted or
    // refused by it.
    EXPECT_EQ(GMainLoopRunning, 0);
    GQuitRequested = SavedQuit;
    UQuitEngine::Made = nullptr;
}

TEST_F(EngineCommands, TemporaryObjectsAreClearedByTheReferencePass)
{
    UGlobalTempObjects* Holder =
        ::CreateObject<UGlobalTempObjects>(UGlobalTempObjects::StaticClass(), Pkg, N("Temp"), 0);
    // The holder stores the address of this pointer, not the object, so that it can null the
    // pointer. Static storage keeps that address valid for as long as the holder may use it.
    static UObject* Temporary = nullptr;
    Temporary = Spawn(UEventRecorderBase::StaticClass(), "Temporary");
    // Registers the pointer variable; clearing the slot later writes null into Temporary itself.
    Holder->Slots.AddItem(&Temporary);
    TArray<u8> Bytes;
    {
        FObjectWriter Saving(Bytes);
        Holder->Serialize(Saving);
    }
    EXPECT_NE(Temporary, nullptr) << "saving keeps the object";
    // A plain archive stands for the reference pass: the holder then nulls the registered pointers
    // and empties its list, where the writer above left both alone.
    FArchive References; // neither loading nor saving
    Holder->Serialize(References);
    EXPECT_EQ(Temporary, nullptr);
    EXPECT_EQ(Holder->Slots.Num(), 0);

    Temporary = Holder;
    // The pass before emptied the list, so the pointer has to be registered again for the
    // destruction to find it. What it points to does not matter here, as long as it is not null.
    Holder->Slots.AddItem(&Temporary);
    UObject::DeleteObject(Holder, 3);
    EXPECT_EQ(Temporary, nullptr) << "destruction clears as well";

    const UObject* Defaults = UServerCommandlet::StaticClass()->GetDefaultObject();
    const u32 Flags = appObjectField(Defaults, &UCommandlet::CommandletFlags);
    // Looks at the low five bits alone: 0x13 is 10011 in binary, so bits 0, 1 and 4 must be set
    // and bits 2 and 3 clear.
    EXPECT_EQ(Flags & 0x1F, 0x13u);
}
} // namespace
