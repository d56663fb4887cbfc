// Sound objects: the duration asked of the engine's audio subsystem once it
// exists, and the saved form that never keeps the sound's own bytes.
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/runtime/tests/support/fake_engine.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

namespace
{

class Sounds : public ObjectSystemTest
{
protected:
    void TearDown() override
    {
        // The global points at an engine object made by the test, so it is cleared before the
        // object system is torn down.
        GGameEngine = nullptr;
        ObjectSystemTest::TearDown();
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("SoundTests")); }
};

TEST_F(Sounds, DurationIsAskedOnceThereIsAnAudioSubsystemAndThenKept)
{
    USound* Sound = new (Outer(), N("Shot")) USound;
    Sound->SoundId = 1234;
    EXPECT_EQ(Sound->GetDuration(), -1.0f) << "no engine";
    UFakeEngine* Engine = new (Outer(), N("Engine")) UFakeEngine;
    Engine->Audio = nullptr;
    GGameEngine = Engine;
    // Neither early call may fix the duration: it stays negative, so the sound still asks once a
    // subsystem appears.
    EXPECT_EQ(Sound->GetDuration(), -1.0f) << "an engine without sound";

    UFakeAudioSubsystem* Audio = new (Outer(), N("Audio")) UFakeAudioSubsystem;
    Audio->FloatAnswer = 2.5f;
    Engine->Audio = Audio;
    EXPECT_EQ(Sound->GetDuration(), 2.5f);
    Audio->FloatAnswer = 9.0f;
    EXPECT_EQ(Sound->GetDuration(), 2.5f) << "kept";
    // Slot 50 is GetSoundDuration. The changed answer of 9 never shows because the stored 2.5 is
    // no longer negative, so one call is all the fake sees.
    EXPECT_EQ(Audio->CountOf(50), 1);
}

TEST_F(Sounds, ASavedOrLoadedSoundKeepsNoBytes)
{
    USound* Sound = new (Outer(), N("Shot")) USound;
    Sound->SoundId = 77;
    Sound->SoundFlags = 3;
    Sound->SoundData = "RIFF";
    TArray<u8> Original = SaveObjectBytes(Sound);
    // The bytes were written with flags 3 and the text before the object's own copies were
    // cleared.
    EXPECT_EQ(Sound->SoundFlags, 0);
    EXPECT_EQ(Sound->SoundData.Len(), 0);

    USound* Loaded = new (Outer(), N("Loaded")) USound;
    EXPECT_EQ(LoadObjectBytes(Original, Loaded), 0u);
    EXPECT_EQ(Loaded->SoundId, 77);
    // The stream holds 3 here, but loading clears the flags after reading them.
    EXPECT_EQ(Loaded->SoundFlags, 0);
    EXPECT_EQ(Loaded->SoundData.Len(), 0);
    // The duration is not serialized, so the constructor's value remains.
    EXPECT_EQ(Loaded->Duration, -1.0f);

    // Saved again: the same identifier, flags 0 and the empty string (count 0).
    TArray<u8> Again = SaveObjectBytes(Loaded);
    // The text's four characters and its terminator are gone, which makes five bytes; the count
    // takes one byte in both forms.
    ASSERT_EQ(Again.Num(), Original.Num() - 5);
    // The sound's own data ends the stream: four bytes of identifier, four of flags and one of
    // string count, nine in all.
    const s32 Tail = Again.Num() - 9;
    EXPECT_EQ(Again[Tail], 77);
    // Starts past the identifier's four bytes, so it covers the flags and the string count.
    for (s32 i = Tail + 4; i < Again.Num(); i++)
        EXPECT_EQ(Again[i], 0) << "byte " << i;
}

} // namespace
