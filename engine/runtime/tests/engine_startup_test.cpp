// The engine base's start-up (event names, URL defaults, memory cache,
// default primitive, temporary-object holder), its exit and destruction, and
// the frame count.
#include "engine/runtime/tests/support/input_fixture.h"

#include "core/tests/support/test_values.h"
#include "engine/actor/engine_events.h"
#include "engine/gameplay/navigation.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/render/model.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/engine_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace engine_startup_test
{
class UExitAudio : public UFakeAudioSubsystem
{
    DECLARE_CLASS(UExitAudio, UFakeAudioSubsystem, 0, Core)
public:
    UExitAudio() {}
    void StopAllSounds() override { Stopped++; }
    static inline s32 Stopped = 0;
};

class EngineStartup : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        SavedTemps = GGlobalTempObjects;
        SavedDefaults = GURLDefaults;
        Cache.SetString("URL", "LocalMap", "Start.vnt", nullptr);
    }
    void TearDown() override
    {
        GGlobalTempObjects = SavedTemps;
        GURLDefaults = SavedDefaults;
        InputTest::TearDown();
    }
    static bool InRootSet(UObject* Object)
    {
        return std::find(GRootObjects.begin(), GRootObjects.end(), Object) != GRootObjects.end();
    }
    UGlobalTempObjects* SavedTemps = nullptr;
    FURLDefaults SavedDefaults;
};

TEST_F(EngineStartup, TheBaseStartUpAndShutDown)
{
    auto* Started = new (Pkg, N("StartedEngine")) UFakeEngine;
    ENGINE_SeeTock = FName::FromNumber(0);
    GCache.Flush();
    Started->UEngine::Init();

    EXPECT_EQ(ENGINE_SeeTock, FName::FromText("SeeTock"));
    EXPECT_STREQ(*GURLDefaults.LocalMap, "Start.vnt");
    ASSERT_NE(Started->DefaultPrimitive, nullptr);
    EXPECT_EQ(Started->DefaultPrimitive->GetOuter(), GTransientPackage);
    ASSERT_NE(GGlobalTempObjects, nullptr);
    EXPECT_NE(GGlobalTempObjects, SavedTemps);
    EXPECT_TRUE(InRootSet(Started));
    EXPECT_TRUE(InRootSet(GGlobalTempObjects));
    UObject::RemoveFromRootSet(GGlobalTempObjects);

    // Exit stops and deletes the audio subsystem.
    UExitAudio::Stopped = 0;
    Started->Audio = new (Pkg, N("ExitAudio")) UExitAudio;
    Started->UEngine::Exit();
    EXPECT_EQ(Started->Audio, nullptr);
    EXPECT_EQ(UExitAudio::Stopped, 1);
    Started->UEngine::Exit(); // nothing left to stop
    EXPECT_EQ(UExitAudio::Stopped, 1);

    // Destruction leaves the root set and releases the URL defaults.
    UObject::DeleteObject(Started, 3);
    EXPECT_FALSE(InRootSet(Started));
    EXPECT_STREQ(*GURLDefaults.LocalMap, "");
}

// Collects the object references an object's serialisation reports, as the
// garbage collection's reachability pass sees them.
class FReferenceRecorder : public FArchive
{
public:
    FArchive& SerializeObjectRef(UObject*& Object) override
    {
        Seen.push_back(Object);
        return *this;
    }
    bool Holds(UObject* Object) const { return std::find(Seen.begin(), Seen.end(), Object) != Seen.end(); }
    std::vector<UObject*> Seen;
};

class UKeptSaveDevice : public USaveGameDevice
{
    DECLARE_CLASS(UKeptSaveDevice, USaveGameDevice, 0, Core)
public:
    UKeptSaveDevice() {}
};

// Nothing but the engine references its devices: its serialisation reports
// them all, so that a collection keeps them.
TEST_F(EngineStartup, SerialisationReportsEveryDevice)
{
    auto* Engine = new (Pkg, N("DevicesEngine")) UFakeEngine;
    Engine->SaveGameDevice = new (Pkg, N("KeptSave")) UKeptSaveDevice;
    Engine->NetworkDevice = new (Pkg, N("KeptNetwork")) UNetworkDevice;
    Engine->Audio = new (Pkg, N("KeptAudio")) UExitAudio;
    FReferenceRecorder Recorder;
    Engine->UEngine::Serialize(Recorder);
    EXPECT_TRUE(Recorder.Holds(Engine->SaveGameDevice));
    EXPECT_TRUE(Recorder.Holds(Engine->NetworkDevice));
    EXPECT_TRUE(Recorder.Holds(Engine->Audio));
    Engine->Audio = nullptr;
}

// The program makes its engine from the class the ini file names: the game
// engine is a complete class, and the engine package's table registers the
// classes a map or ini file names before any code has used them.
static_assert(!std::is_abstract_v<UGameEngine>);

TEST_F(EngineStartup, TheClassTableRegistersTheEnginePackagesClasses)
{
    RegisterEngineClasses();
    EXPECT_GE(EngineClassCount(), 150);
    UObject* Package = UGameEngine::StaticClass()->GetOuter();
    for (const char* Name :
         {"GameEngine", "PlayerStart", "ZoneInfo", "LevelInfo", "Canvas", "Console", "GameInfo"})
        EXPECT_NE(UObject::FindObject(UClass::StaticClass(), Package, FName::FromText(Name, 1), 0), nullptr)
            << Name;
}

TEST(EngineFrameCount, EachCallAddsOne)
{
    const s32 Before = GEngineFrameCount;
    UEngine::IncrementFrameCount();
    UEngine::IncrementFrameCount();
    EXPECT_EQ(GEngineFrameCount, Before + 2);
    GEngineFrameCount = Before;
}

} // namespace engine_startup_test
using namespace engine_startup_test;

TEST_F(EngineStartup, TheSettingsAreConfigurationProperties)
{
    UClass* Class = UEngine::StaticClass();
    auto* Cache = FindFieldOfClass<UIntProperty>(Class, FName::FromText("CacheSizeMegs"));
    auto* Sound = FindFieldOfClass<UBoolProperty>(Class, FName::FromText("UseSound"));
    ASSERT_NE(Cache, nullptr);
    ASSERT_NE(Sound, nullptr);
    for (UProperty* Property : {static_cast<UProperty*>(Cache), static_cast<UProperty*>(Sound)})
    {
        EXPECT_NE(Property->PropertyFlags & CPF_Config, 0u);
        EXPECT_EQ(Property->Category, FName::FromText("Settings"));
    }
    UEngine* Engine = new (Pkg, N("OffsetsEngine")) UFakeEngine;
    EXPECT_EQ(Cache->Offset, OffsetIn(Engine, &Engine->CacheSizeMegs));
    EXPECT_EQ(Sound->Offset, OffsetIn(Engine, &Engine->UseSound));
    EXPECT_EQ(Sound->BitMask, 0x1u);
}
