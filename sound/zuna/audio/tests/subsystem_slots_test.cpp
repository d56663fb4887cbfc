// The slots the audio subsystem class has of its own: slot 38 changes
// nothing, slot 80 keeps the last word it was given.
#include "sound/zuna/audio/zuna_audio_subsystem.h"

#include "core/tests/support/object_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The class with its still pure operations answered emptily, so that an
// object of it can exist.
class UTestZunaAudio : public UZunaAudioSubsystem
{
    DECLARE_CLASS(UTestZunaAudio, UZunaAudioSubsystem, 0, ZunaAudio)
public:
    UTestZunaAudio() {}
    bool Exec(const char*, FOutputDevice&) override { return false; }
    s32 RegisterGlobalInstance() override { return 1; }
    void Init(UViewport*) override {}
    void SetViewport(UViewport*) override {}
    s32 ExecCommand(const char*, FOutputDevice&) override { return 0; }
    void Update() override {}
    void UpdateActorAmbient(AActor*) override {}
    s32 StopSound(AActor*, USound*, float) override { return 0; }
    UViewport* GetViewport() override { return nullptr; }
    void SetLanguage(s32) override {}
    s32 PlaySound(AActor*, USound*, u8) override { return 0; }
    s32 IsPlaying(AActor*, USound*) override { return 0; }
    s32 IsPlayingAnyActor(USound*) override { return 0; }
    s32 IsActorVoicePlaying(AActor*) override { return 0; }
    void StopAllSoundsActor(AActor*, s32, s32) override {}
    s32 StopAllVoicesActor(AActor*) override { return 1; }
    void StopActorSoundsOfKind(AActor*, u8) override {}
    void StopSoundsOfKind(u8) override {}
    void StopAllSounds() override {}
    void LoadSoundMap(const FString&) override {}
    float GetSoundDuration(s32) override { return 0.0f; }
    float GetSoundPosition(AActor*, USound*) override { return 0.0f; }
    void SetVolumeLineValue(u8, float) override {}
    float GetVolumeLineValue(u8) override { return 0.0f; }
    void EmptySlot54() override {}
    s32 GetActiveVoiceCount() override { return 0; }
    void SetActiveVoiceCount(s32) override {}
    void AddSoundRequest(AActor*, USound*, u8, float) override {}
    void GetSoundLevels(float*, float*, float*) override {}
    void FlushRequests(AActor*) override {}
    void SetReverbEffect(s32) override {}
    void VerifyOcclusion() override {}
    FActiveSound* GetCurrentVoice() override { return nullptr; }
    double GetLastVoiceTime() override { return 0.0; }
    void SetLastVoiceTime(double) override {}
    void SaveSoundState() override {}
    void RestoreSoundState() override {}
    s32 CanPlayMusic() override { return 1; }
    void PauseSound() override {}
    void PauseAllSoundTypes() override {}
    void ResumeSound() override {}
    void ResumeAllSoundTypes() override {}
    void PauseAmbientType() override {}
    void ResumeAmbientType() override {}
    void SetLaserLocked(u32, u32) override {}
    void StartFadeOut(float) override {}
    void CancelFadeOut() override {}
    s32 IsGameOver() override { return 0; }
    void EmptySlot78() override {}
};

class AudioSubsystemSlots : public ObjectSystemTest
{
protected:
    UTestZunaAudio* Make()
    {
        UPackage* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("AudioSlots", 1));
        return new (Outer, FName::FromText("Audio", 1)) UTestZunaAudio;
    }
    // The object's bytes after the object header (the subsystem's own part).
    static std::vector<u8> Bytes(const UObject* Object)
    {
        const u8* Start = reinterpret_cast<const u8*>(Object);
        return std::vector<u8>(Start, Start + sizeof(UTestZunaAudio));
    }
};

TEST_F(AudioSubsystemSlots, TheClassBelongsToItsPackage)
{
    UClass* Class = UZunaAudioSubsystem::StaticClass();
    ASSERT_NE(Class, nullptr);
    EXPECT_STREQ(UZunaAudioSubsystem::StaticPackageName, "ZunaAudio");
    EXPECT_EQ(Class->SuperField, UAudioSubsystem::StaticClass());
    EXPECT_EQ(UZunaAudioSubsystem::StaticClassFlags, 0x4004u);
}

TEST_F(AudioSubsystemSlots, Slot38ChangesNothingAndSlot80KeepsTheLastWord)
{
    UTestZunaAudio* Audio = Make();
    ASSERT_NE(Audio, nullptr);
    UAudioSubsystem* Engineside = Audio;
    const std::vector<u8> Before = Bytes(Audio);
    for (int i = 0; i < 5; ++i)
        Engineside->EmptySlot38();
    EXPECT_EQ(Bytes(Audio), Before);
    Engineside->RecordWord(0x12345678);
    Engineside->RecordWord(0xCAFEF00D);
    EXPECT_EQ(Audio->RecordedWord, 0xCAFEF00Du);
    // Nothing else moved.
    std::vector<u8> After = Bytes(Audio);
    const size_t At =
        size_t(reinterpret_cast<const u8*>(&Audio->RecordedWord) - reinterpret_cast<const u8*>(Audio));
    std::memcpy(After.data() + At, &Before[At], 4);
    EXPECT_EQ(After, Before);
}
} // namespace
