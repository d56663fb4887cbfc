// The audio subsystem class as the engine finds it: registered in its
// package and concrete; slot 38 changes nothing, slot 80 keeps the last word.
#include "sound/zuna/audio/zuna_audio_subsystem.h"

#include "core/tests/support/object_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
class AudioSubsystemSlots : public ObjectSystemTest
{
protected:
    UZunaAudioSubsystem* Make()
    {
        UPackage* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("AudioSlots", 1));
        return new (Outer, FName::FromText("Audio", 1)) UZunaAudioSubsystem;
    }
    // The object's bytes (the subsystem's own part included).
    static std::vector<u8> Bytes(const UObject* Object)
    {
        // Copies the raw memory, padding included, so snapshots compare meaningfully only between
        // two moments of one object. The length is that of UZunaAudioSubsystem whatever the
        // argument's type, so an object of a smaller class would be read past its end.
        const u8* Start = reinterpret_cast<const u8*>(Object);
        return std::vector<u8>(Start, Start + sizeof(UZunaAudioSubsystem));
    }
};

TEST_F(AudioSubsystemSlots, TheClassRegistersInItsPackageForALookUpByName)
{
    RegisterZunaAudioClasses();
    UPackage* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("ZunaAudio", 1));
    UObject* Found =
        UObject::FindObject(UClass::StaticClass(), Package, FName::FromText("ZunaAudioSubsystem", 1), 0);
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(Found, UZunaAudioSubsystem::StaticClass());
    UClass* Class = UZunaAudioSubsystem::StaticClass();
    EXPECT_EQ(Class->SuperField, UAudioSubsystem::StaticClass());
    EXPECT_EQ(UZunaAudioSubsystem::StaticClassFlags, 0x4004u);
}

TEST_F(AudioSubsystemSlots, Slot38ChangesNothingAndSlot80KeepsTheLastWord)
{
    UZunaAudioSubsystem* Audio = Make();
    ASSERT_NE(Audio, nullptr);
    // The calls below go through the base class, the way the engine reaches the subsystem.
    UAudioSubsystem* Engineside = Audio;
    const std::vector<u8> Before = Bytes(Audio);
    // Several rounds, so that a state change that builds up call by call would show as well.
    for (int i = 0; i < 5; ++i)
    {
        Engineside->EmptySlot38();
        Engineside->NotifyMapChange(FString("Map"), nullptr);
        Engineside->EmptySlot78();
    }
    EXPECT_EQ(Bytes(Audio), Before);
    Engineside->RecordWord(0x12345678);
    // The second word has to replace the first: 0x12345678 must be gone and 0xCAFEF00D left.
    Engineside->RecordWord(0xCAFEF00D);
    EXPECT_EQ(Audio->RecordedWord, 0xCAFEF00Du);
    // Nothing else moved.
    std::vector<u8> After = Bytes(Audio);
    // The member's byte offset within the object. Putting the four old bytes back there cancels
    // the one expected change, so a difference in any other byte still fails the final comparison.
    const size_t At =
        size_t(reinterpret_cast<const u8*>(&Audio->RecordedWord) - reinterpret_cast<const u8*>(Audio));
    std::memcpy(After.data() + At, &Before[At], 4);
    EXPECT_EQ(After, Before);
}

// Make only constructs the object and Init is never called, so these calls must cope without a
// started engine and give neutral answers: volume 1, position zero, unit axes.
TEST_F(AudioSubsystemSlots, WithoutInitNothingTouchesTheSoundEngine)
{
    UZunaAudioSubsystem* Audio = Make();
    Audio->Update();
    FCapturingOutput Ar;
    EXPECT_EQ(Audio->ExecCommand("anything", Ar), 0);
    EXPECT_TRUE(Ar.Lines.empty());
    EXPECT_EQ(ZunaGetZoneVolume(nullptr), 1.0f);
    // Filled with 9 so that a callback that leaves the array untouched fails: the sum would be 27,
    // not 0.
    float Out[3] = {9, 9, 9};
    ZunaListenerPosition(nullptr, Out);
    EXPECT_EQ(Out[0] + Out[1] + Out[2], 0.0f);
    ZunaListenerAxis1(nullptr, Out);
    EXPECT_EQ(Out[0], 1.0f);
    ZunaListenerAxis2(nullptr, Out);
    EXPECT_EQ(Out[1], 1.0f);
}
} // namespace
