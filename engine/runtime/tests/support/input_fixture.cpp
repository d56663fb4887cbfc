/*
 * Builds a small game world around one input object so that key events can take either of two
 * routes: the text of a binding or a compiled action list. SetUp feeds ini text to an in-memory
 * file manager, points the global config cache and controller access at fixture members, then
 * makes the actors, the viewport and the input in that order, since each is linked to the one
 * before. Compile leaves a key's list in the viewport's map, where SendCompiled finds it, while
 * Send passes no list. TearDown frees the lists and puts the saved globals back.
 */
#include "engine/runtime/tests/support/input_fixture.h"

#include "core/base/input_globals.h"
#include "core/base/launcher_services.h"
#include "core/memory/memory_stack.h"
#include "core/object/properties.h"

#include <cstdio>

s32 UInputTestViewport::Exec(const char* Command, FOutputDevice& Ar, void* List)
{
    // Logged before the chain runs, so a command that nothing handles is still recorded, and one
    // that issues further commands through here stands ahead of them.
    Commands.emplace_back(Command);
    return UViewport::Exec(Command, Ar, List);
}

void* UInputTestViewport::GetKeyActionList(s32 Key)
{
    // A lookup with find adds no entry for an unknown key; a key that was never compiled gives
    // null, which is also what Send passes as its list.
    auto Found = KeyLists.find(Key);
    return Found == KeyLists.end() ? nullptr : Found->second;
}

void InputTest::SetUp()
{
    EventRecorderTest::SetUp();
    // These globals outlive the test, so their values are taken before anything below can change
    // them.
    SavedDelay = GLongPressDelay;
    SavedConfiguredDelay = GLongPressDelayConfigured;
    SavedMainLoopRunning = GMainLoopRunning;
    GCache.Init(65536, 4096);

    Files.SetText("Game.ini", "[Engine.Engine]\r\n");
    // Outer leads to Inner and Inner to "Button bFire", which gives an alias two levels deep. Duck
    // exists only in the second input section. CamMovesCeilPercent2 has no line here although the
    // controller class has a property of that name. Text from ExtraUserIni lands in the player
    // controller section unless it opens its own.
    Files.SetText("User.ini", "[Engine.Input]\r\n"
                              "AnalogThreshold=0.5\r\n"
                              "UseAnalogAsPad=True\r\n"
                              "TapDelay=0.2\r\n"
                              "FirstRepeatDelay=0.3\r\n"
                              "LongPressDelay=0.75\r\n"
                              "Aliases[0]=(Alias=Fire,Command=\"Button bFire|Jump\")\r\n"
                              "Aliases[1]=(Alias=Outer,Command=\"Inner\")\r\n"
                              "Aliases[2]=(Alias=Inner,Command=\"Button bFire\")\r\n"
                              "Cross=Button bFire\r\n"
                              "Triangle=Jump\r\n"
                              "[Engine.Input2]\r\n"
                              "Aliases[0]=(Alias=Duck,Command=\"Button bDuck\")\r\n"
                              "Square=Duck\r\n"
                              "[Engine.PlayerController]\r\n"
                              "ControlType=3\r\n"
                              "PexMovesCeilPercent1=11\r\n"
                              "PexMovesCeilPercent2=12\r\n"
                              "CamMovesCeilPercent1=21\r\n"
                              "CamMovesCeilPercent3=23\r\n" +
                                  ExtraUserIni());
    Cache.Init("Game.ini", "User.ini", 0);
    // The global points at a member of this fixture from here on, so TearDown must restore it
    // before the fixture is destroyed.
    SavedCache = GConfigCache;
    GConfigCache = &Cache;
    SavedAccess = GPlayerControllerAccess;
    GPlayerControllerAccess = &Access;

    MakeKeyEnum();
    MakeActors();
    Viewport = new (Pkg, N("Viewport")) UInputTestViewport;
    Viewport->Actor = Controller;
    Input = MakeInput(UInput::StaticClass());
    Viewport->Input = Input;
}

void InputTest::TearDown()
{
    // The fixture owns the lists and the viewport's map only borrows them. FreeInputActions
    // deletes the actions and empties the list, but the list object itself still has to be
    // deleted.
    for (FInputActionList* List : Lists)
    {
        FreeInputActions(*List);
        delete List;
    }
    Lists.clear();
    GCache.Exit(true);
    // Its files are named in this test's name mode.
    Cache.Exit();
    GPlayerControllerAccess = SavedAccess;
    GConfigCache = SavedCache;
    GLongPressDelay = SavedDelay;
    GLongPressDelayConfigured = SavedConfiguredDelay;
    GMainLoopRunning = SavedMainLoopRunning;
    EventRecorderTest::TearDown();
}

// The key names of the script package: "IK_" and the name, key 0 "IK_None",
// and one entry past the key table.
void InputTest::MakeKeyEnum()
{
    UClass* Interactions = UInteractions::StaticClass();
    UEnum* Keys = CreateObject<UEnum>(UEnum::StaticClass(), Interactions, N("EInputKey"), 0);
    const std::map<s32, const char*> Named = {{0, "IK_None"},    {200, "IK_Triangle"}, {201, "IK_Circle"},
                                              {202, "IK_Cross"}, {203, "IK_Square"},   {224, "IK_JoyX"},
                                              {225, "IK_JoyY"},  {255, "IK_MAX"}};
    // The position in Names is the key number, so every key needs exactly one entry, in order: 200
    // gives "IK_Triangle", while 65 has no name of its own and gives "IK_Key65".
    for (s32 Key = 0; Key <= INPUT_KEYS; Key++)
    {
        char Text[32];
        auto Found = Named.find(Key);
        std::snprintf(Text, sizeof(Text), "IK_Key%d", Key);
        Keys->Names.AddItem(N(Found != Named.end() ? Found->second : Text));
    }
    Interactions->AddCppField(Keys);
}

void InputTest::MakeActors()
{
    auto Exec = [this](UStruct* Owner, std::initializer_list<const char*> Names)
    {
        for (const char* Name : Names)
            AddRecordingHandler(Owner, Name)->FunctionFlags |= FUNC_Exec;
    };

    ControllerClass = MakeClass("InputPC", ATestPlayerController::StaticClass());
    for (const char* Name : {"bFire", "bCheatFly", "bMenu"})
        AddProperty<UByteProperty>(ControllerClass, Name, CPF_Input);
    // Has no CPF_Input flag, unlike bFire and its neighbours of the same type, so it is the plain
    // property to contrast with them.
    AddProperty<UByteProperty>(ControllerClass, "bPlain");
    AddProperty<UByteProperty>(ControllerClass, "SeenControlType");
    for (const char* Name : {"aForward", "aTurn"})
        AddProperty<UFloatProperty>(ControllerClass, Name, CPF_Input);
    for (const char* Name : {"bAiming", "bCrouched"})
        AddProperty<UBoolProperty>(ControllerClass, Name, CPF_Input);
    // aWrong is an integer, where aForward and aTurn are floats.
    for (const char* Name : {"PexMovesCeilPercent1", "PexMovesCeilPercent2", "CamMovesCeilPercent1",
                             "CamMovesCeilPercent2", "CamMovesCeilPercent3", "aWrong"})
        AddProperty<UIntProperty>(ControllerClass, Name, CPF_Input);
    AddProperty<UIntProperty>(ControllerClass, "Heard");
    UFunction* ControlType = AddFunction(ControllerClass, "PlayerControlTypeGiven");
    AddProperty<UByteProperty>(ControlType, "ControlType", CPF_Parm);
    // The script copies its parameter into SeenControlType, so a test can read back which control
    // type the controller was given.
    FinishFunction(ControlType,
                   "Let InstanceVariable SeenControlType LocalVariable ControlType Return ReturnNothing");
    UFunction* SetHeard = AddFunction(ControllerClass, "SetHeard", FUNC_Exec);
    AddProperty<UIntProperty>(SetHeard, "HeardValue", CPF_Parm);
    FinishFunction(SetHeard, "Let InstanceVariable Heard LocalVariable HeardValue Return ReturnNothing");
    // The targets share some names on purpose of lookup: Everyone is on all five classes, NotGame
    // on all but the game, PcAndPawn on two, and Jump, PawnOnly and SecondOnly on one each. The
    // recorded run therefore tells which target took a command; adding a name to another class
    // changes that.
    Exec(ControllerClass, {"Everyone", "NotGame", "PcAndPawn", "Jump"});
    FinishClass(ControllerClass);

    UClass* PawnClass = MakeClass("InputPawn", ATestPawn::StaticClass());
    AddProperty<UByteProperty>(PawnClass, "bDuck", CPF_Input);
    Exec(PawnClass, {"Everyone", "NotGame", "PcAndPawn", "PawnOnly"});
    FinishClass(PawnClass);

    UClass* GameClass = MakeClass("InputGame", ATestGameInfo::StaticClass());
    Exec(GameClass, {"Everyone"});
    FinishClass(GameClass);

    UClass* FirstClass = MakeClass("InputFirstCommands", UEventRecorderBase::StaticClass());
    Exec(FirstClass, {"Everyone", "NotGame"});
    FinishClass(FirstClass);
    UClass* SecondClass = MakeClass("InputSecondCommands", UEventRecorderBase::StaticClass());
    Exec(SecondClass, {"Everyone", "NotGame", "SecondOnly"});
    FinishClass(SecondClass);

    Engine = new (Pkg, N("Engine")) UFakeEngine;
    Level = new (Pkg, N("Level")) UTestLevel;
    Level->Engine = Engine;
    Info = new (Pkg, N("Info")) ATestLevelInfo;
    Info->ModeFlags |= LIF_EventsEnabled;
    Game = static_cast<ATestGameInfo*>(Spawn(GameClass, "Game"));
    Controller = static_cast<APlayerController*>(Spawn(ControllerClass, "Player"));
    Pawn = static_cast<ATestPawn*>(Spawn(PawnClass, "PlayerPawn"));
    // Spawn's results are linked by hand here; the two command objects further down are not actors
    // and get no level.
    for (AActor* Actor : {static_cast<AActor*>(Info), static_cast<AActor*>(Game),
                          static_cast<AActor*>(Controller), static_cast<AActor*>(Pawn)})
    {
        Actor->Level = Level;
        Actor->LevelInfo = Info;
    }
    Info->Game = Game;
    Controller->Pawn = Pawn;
    CommandObjects[0] = Spawn(FirstClass, "FirstCommands");
    CommandObjects[1] = Spawn(SecondClass, "SecondCommands");
    Access.Pawn = Pawn;
    Access.Objects[0] = CommandObjects[0];
    Access.Objects[1] = CommandObjects[1];
}

// Reads the current Viewport, so that must be set first. The link is one way: the caller decides
// whether the viewport's own Input, and the fixture's, point to the new object.
UInput* InputTest::MakeInput(UClass* Class)
{
    UInput* Made = static_cast<UInput*>(
        UObject::CreateObject(Class, Pkg, FName(NAME_None), 0, nullptr, GErrorDevice, 0));
    Made->Viewport = Viewport;
    return Made;
}

void InputTest::ConfigureViewportClasses()
{
    for (const char* Key : {"Canvas", "Input", "Input2"})
    {
        const std::string Value = std::string("Engine.") + Key;
        Cache.SetString("Engine.Engine", Key, Value.c_str(), "System");
    }
    // The result is dropped because the call itself brings the class into being; SetUp has already
    // done the same for UInput.
    UInput2::StaticClass();
}

s32 InputTest::Send(s32 Key, s32 Event, float Delta)
{
    return Input->ProcessKeyEvent(Out, Key, Event, nullptr, Delta);
}

// Compiling a key again redirects the viewport to the new list, but the earlier one stays in Lists
// until TearDown, so a reference returned before remains valid. The text must be in Bindings
// before the compile call, which is given only the key. It also stays there, so Send can run the
// same binding interpreted.
FInputActionList& InputTest::Compile(s32 Key, const char* Text)
{
    FInputActionList* List = new FInputActionList;
    Lists.push_back(List);
    Input->Bindings[Key] = Text;
    Input->CompileKeyBinding(Key, List);
    Viewport->KeyLists[Key] = List;
    return *List;
}

void InputTest::SendCompiled(s32 Key, s32 Event, float Delta)
{
    // For a key without a compiled list this passes null and becomes the same call as Send, so
    // Compile has to come first.
    Input->ProcessKeyEvent(Out, Key, Event, Viewport->GetKeyActionList(Key), Delta);
}
