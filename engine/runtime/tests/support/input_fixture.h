// Test support for the input object and the key-binding language: a viewport
// whose command chain is the system's (the input's interpreter, then the exec
// functions of the player's targets and the engine), a player controller,
// pawn, game actor and two command objects of script classes with input
// properties and exec functions that record their runs, a level whose engine
// records what reaches it, the key enumeration and a user ini.
#pragma once

#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// The viewport's own command chain, recording every command it is given.
class UInputTestViewport : public UTestViewport
{
    DECLARE_CLASS(UInputTestViewport, UTestViewport, 0, Core)
public:
    UInputTestViewport() {}
    explicit UInputTestViewport(UClient* Client) : UTestViewport(Client) {}
    s32 Exec(const char* Command, FOutputDevice& Ar, void* List) override;
    void PlatformReadInput(s32 A, s32 Argument) override { InputReads.emplace_back(A, Argument); }
    void* GetKeyActionList(s32 Key) override;

    std::vector<std::string> Commands; // every command the chain was given
    std::vector<std::pair<s32, s32>> InputReads;
    std::map<s32, FInputActionList*> KeyLists;
};

class InputTest : public EventRecorderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Lines of "User.ini" after the fixture's own sections.
    virtual std::string ExtraUserIni() const { return ""; }

    // A new input object of the class over the viewport (not initialised).
    UInput* MakeInput(UClass* Class);
    // Names the engine's canvas and input classes in "Engine.Engine", as a
    // viewport of a client makes them, and makes sure the classes exist, as
    // a loaded package makes them.
    void ConfigureViewportClasses();
    // A value of the object's script property by name.
    template <class T> T& Value(UObject* Object, const char* Name)
    {
        UProperty* Property = FindFieldOfClass<UProperty>(Object->Class, N(Name));
        EXPECT_NE(Property, nullptr) << Name;
        return *reinterpret_cast<T*>(reinterpret_cast<u8*>(Object) + (Property ? Property->Offset : 0));
    }
    u8& Byte(const char* Name, UObject* Object = nullptr)
    {
        return Value<u8>(Object ? Object : Controller, Name);
    }
    float& Float(const char* Name) { return Value<float>(Controller, Name); }
    // An interpreted event of a key with its binding.
    s32 Send(s32 Key, s32 Event, float Delta = 0.0f);
    // A key bound to Text, compiled into a list the fixture frees.
    FInputActionList& Compile(s32 Key, const char* Text);
    // A compiled event of a key.
    void SendCompiled(s32 Key, s32 Event, float Delta = 0.0f);

    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
    FTestControllerAccess Access;
    FCapturingOutput Out;
    UInputTestViewport* Viewport = nullptr;
    UInput* Input = nullptr;
    UTestLevel* Level = nullptr;
    UFakeEngine* Engine = nullptr;
    ATestLevelInfo* Info = nullptr;
    ATestGameInfo* Game = nullptr;
    APlayerController* Controller = nullptr;
    ATestPawn* Pawn = nullptr;
    UObject* CommandObjects[2] = {};
    UClass* ControllerClass = nullptr;

private:
    void MakeKeyEnum();
    void MakeActors();
    FConfigCache* SavedCache = nullptr;
    FPlayerControllerAccess* SavedAccess = nullptr;
    float SavedDelay = 0.0f, SavedConfiguredDelay = 0.0f;
    s32 SavedMainLoopRunning = 0;
    std::vector<FInputActionList*> Lists;
};
