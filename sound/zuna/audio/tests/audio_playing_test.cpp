// Playing, tracking and stopping sounds by kind: voice and music rules,
// the movement-sound rate limit, volume lines, pausing, fading, the map load
// and the start-up's failure reports.
#include "sound/zuna/audio/tests/support/zuna_audio_fixture.h"

#include "core/base/runtime_helpers.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/objects/object_types.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
using AudioPlaying = ZunaAudioTest;

TEST_F(AudioPlaying, InitLogsTheMissingProjectAndPlaysTrackByActorAndSound)
{
    bool bLogged = false;
    for (const std::string& Line : Log.Lines)
        bLogged |= Line.find("the sound project Halvorn.SP5 or its sound map MAPS.SM5 did not load") !=
                   std::string::npos;
    EXPECT_TRUE(bLogged);
    EXPECT_EQ(GZunaAudioInitialized, 1u);
    EXPECT_EQ(GZunaAudio, Audio);

    AActor* A = MakeActor("A");
    AActor* B = MakeActor("B");
    USound* S = MakeSound("Hum", 0);
    EXPECT_TRUE(Audio->PlaySound(A, S, SK_Effect));
    EXPECT_TRUE(Audio->IsPlaying(A, S));
    EXPECT_FALSE(Audio->IsPlaying(B, S));
    EXPECT_TRUE(Audio->IsPlayingAnyActor(S));
    EXPECT_FALSE(Audio->PlaySound(A, S, 8)); // kinds above 7 play nothing
    EXPECT_EQ(Audio->ActiveSounds.Num(), 1);

    // A stop of a pair that is not playing answers false; a stop removes it.
    EXPECT_FALSE(Audio->StopSound(B, S, 0.0f));
    EXPECT_TRUE(Audio->StopSound(A, S, 0.5f));
    EXPECT_FALSE(Audio->IsPlayingAnyActor(S));
}

TEST_F(AudioPlaying, ANullDialogueLowersTheVoiceCountAndMovementSoundsAreRateLimited)
{
    Audio->SetActiveVoiceCount(0);
    EXPECT_FALSE(Audio->PlaySound(MakeActor("A"), nullptr, SK_Dialogue));
    EXPECT_EQ(Audio->GetActiveVoiceCount(), -1);

    AActor* Player = World->PlayerPawn;
    USound* Move = MakeSound("Step", 1);
    World->Info->MovementSound = Move;
    EXPECT_TRUE(Audio->PlaySound(Player, Move, SK_Effect));
    Clock->Advance(0.1f);
    EXPECT_FALSE(Audio->PlaySound(Player, Move, SK_Effect)); // within 0.2 s: refused, the timer reset
    EXPECT_EQ(GLastMoveSoundTime, 0.0f);
    Clock->Advance(0.01f);
    EXPECT_TRUE(Audio->PlaySound(Player, Move, SK_Effect));
    // The named movement sounds count too.
    USound* Named = MakeSound("Play_Switch_VessaMove4A_Must", 2);
    EXPECT_FALSE(Audio->PlaySound(Player, Named, SK_Effect));
}

TEST_F(AudioPlaying, DialogueOverDialogueIsQueuedAndStartsOnLaterFrames)
{
    AActor* Speaker = MakeActor("Speaker");
    USound* Lines[4] = {MakeSound("L0", 0), MakeSound("L1", 1), MakeSound("L2", 2), MakeSound("L3", 3)};
    EXPECT_TRUE(Audio->PlaySound(Speaker, Lines[0], SK_Dialogue));
    ASSERT_NE(Audio->GetCurrentVoice(), nullptr);
    for (s32 i = 1; i < 4; ++i)
        EXPECT_TRUE(Audio->PlaySound(Speaker, Lines[i], SK_Dialogue));
    EXPECT_EQ(Audio->Requests.Num(), 3);
    for (FSoundRequest* Request : Audio->Requests)
        EXPECT_EQ(Request->Delay, 0.0f);
    EXPECT_EQ(Audio->GetActiveVoiceCount(), 1);

    // The speaking line ends: each queued line waits more than 1.5 s of
    // level time after the last frame a voice played, one per frame.
    Frame(0.1f);
    const float Silent = World->Level->LevelTime;
    EXPECT_EQ(float(Audio->GetLastVoiceTime()), Silent);
    EXPECT_EQ(Audio->Requests.Num(), 3);
    Audio->StopSound(Speaker, Lines[0], 0.0f);
    std::vector<float> Starts;
    for (s32 Step = 0; Step < 100 && Audio->Requests.Num() > 0; ++Step)
    {
        const s32 Before = Audio->Requests.Num();
        Frame(0.1f);
        if (Audio->Requests.Num() < Before)
        {
            EXPECT_EQ(Audio->Requests.Num(), Before - 1);
            Starts.push_back(World->Level->LevelTime);
            Audio->StopAllVoicesActor(Speaker);
        }
    }
    ASSERT_EQ(Starts.size(), 3u);
    EXPECT_GT(Starts[0] - Silent, 1.5f);
    EXPECT_LT(Starts[0], Starts[1]);
    EXPECT_LT(Starts[1], Starts[2]);
}

TEST_F(AudioPlaying, ExclusiveMusicFadesTheMusicAndStartsThroughTheQueue)
{
    ATestZunaMusic* MusicActor = World->AddActor<ATestZunaMusic>("Music");
    World->Info->MusicActor = MusicActor;
    MusicActor->SoundMode = 0x10;
    USound* Music = MakeSound("Music", 4);
    USound* Exclusive = MakeSound("Boss", 5);
    EXPECT_TRUE(Audio->PlaySound(MusicActor, Music, SK_Music));
    EXPECT_TRUE(Audio->CanPlayMusic());
    // The same music again plays once.
    EXPECT_FALSE(Audio->PlaySound(MusicActor, MakeSound("MusicAgain", 4), SK_Music));
    EXPECT_EQ(Count(MusicActor, SK_Music), 1);

    const float Queued = appClockSeconds();
    EXPECT_TRUE(Audio->PlaySound(MusicActor, Exclusive, SK_ExclusiveMusic));
    EXPECT_EQ(Audio->CurrentMusic, nullptr);
    ASSERT_EQ(Audio->Requests.Num(), 1);
    EXPECT_FLOAT_EQ(Audio->Requests[0]->Delay, 0.4f);
    float Started = -1.0f;
    for (s32 Step = 0; Step < 20 && Started < 0.0f; ++Step)
    {
        Frame(0.1f);
        if (Count(MusicActor, SK_ExclusiveMusic) == 1) Started = appClockSeconds();
    }
    EXPECT_GE(Started - Queued, 0.4f);
    EXPECT_EQ(Count(MusicActor, SK_Music), 0); // faded out and stopped before
    ASSERT_NE(Audio->CurrentMusic, nullptr);
    EXPECT_EQ(Audio->CurrentMusic->Kind, SK_ExclusiveMusic);
    EXPECT_FALSE(Audio->CanPlayMusic());
    EXPECT_FALSE(Audio->PlaySound(MusicActor, Music, SK_Music)); // refused over exclusive music
}

// A theme that plays in any live music record is not started again, whether
// it is the current music or not: a play while the sound is suspended is not
// made current, and a second theme takes the current slot from the first,
// which plays on. The menus ask for their theme on every tick.
TEST_F(AudioPlaying, AThemeThatPlaysInAnyMusicRecordIsNotStartedAgain)
{
    AActor* Menu = MakeActor("Menu");
    USound* Theme = MakeSound("Theme", 4);
    USound* Other = MakeSound("OtherTheme", 6);

    Audio->PauseSound();
    EXPECT_TRUE(Audio->PlaySound(Menu, Theme, SK_Music));
    EXPECT_EQ(Audio->CurrentMusic, nullptr);
    Audio->ResumeSound();
    Frame();
    EXPECT_FALSE(Audio->PlaySound(Menu, Theme, SK_Music));
    EXPECT_EQ(Count(Menu, SK_Music), 1);

    EXPECT_TRUE(Audio->PlaySound(Menu, Other, SK_Music));
    ASSERT_NE(Audio->CurrentMusic, nullptr);
    EXPECT_EQ(Audio->CurrentMusic->Sound, Other);
    for (s32 Tick = 0; Tick < 3; ++Tick)
    {
        EXPECT_FALSE(Audio->PlaySound(Menu, Theme, SK_Music));
        EXPECT_FALSE(Audio->PlaySound(World->PlayerPawn, Theme, SK_Music));
        Frame();
    }
    EXPECT_EQ(Count(Menu, SK_Music), 2);
    EXPECT_EQ(Audio->ActiveSounds.Num(), 2);

    // Once stopped, the theme starts again.
    EXPECT_TRUE(Audio->StopSound(Menu, Theme, 0.0f));
    EXPECT_TRUE(Audio->PlaySound(Menu, Theme, SK_Music));
    EXPECT_EQ(Count(Menu, SK_Music), 2);
}

TEST_F(AudioPlaying, VolumeLinesPausingAndTheFadeOut)
{
    Audio->SetVolumeLineValue(SK_Ambience, -6.0f);
    EXPECT_FLOAT_EQ(Audio->GetVolumeLineValue(SK_Ambience), -6.0f);
    EXPECT_FLOAT_EQ(Audio->GetVolumeLineValue(SK_Effect), -6.0f);
    EXPECT_FLOAT_EQ(Audio->GetVolumeLineValue(SK_Dialogue), 0.0f);
    Audio->SetVolumeLineValue(SK_Dialogue, -3.0f);
    EXPECT_FLOAT_EQ(Audio->GetVolumeLineValue(SK_FinalDialogue), -3.0f);
    Audio->SetVolumeLineValue(SK_ExclusiveMusic, -1.5f);
    EXPECT_FLOAT_EQ(Audio->GetVolumeLineValue(SK_Music), -1.5f);

    Audio->PauseSound();
    Audio->PauseSound();
    EXPECT_EQ(Audio->Suspended, 1u);
    EXPECT_FALSE(Audio->PlaySound(MakeActor("A"), MakeSound("Fx", 0), SK_Effect));
    Audio->ResumeSound();
    EXPECT_EQ(Audio->Suspended, 0u);
    EXPECT_EQ(Audio->Paused, 0u);

    // The fade ramps down and ends in silence (-96 dB), the music untouched.
    Audio->StartFadeOut(1.0f);
    EXPECT_TRUE(Audio->IsGameOver());
    Frame(0.5f);
    EXPECT_NEAR(SND_fn_lGetTypeVolume(Audio->SoundTypes[0], true) / 65536.0f, -48.0f, 0.01f);
    Frame(0.7f);
    EXPECT_EQ(Audio->Fading, 0u);
    for (s32 Type : {0, 2, 3})
        EXPECT_EQ(SND_fn_lGetTypeVolume(Audio->SoundTypes[Type], true), -96 * 65536);
    EXPECT_EQ(SND_fn_lGetTypeVolume(Audio->SoundTypes[1], true), 0);
    Audio->CancelFadeOut();
    EXPECT_EQ(SND_fn_lGetTypeVolume(Audio->SoundTypes[0], true), 0);
}

TEST_F(AudioPlaying, StopAllSoundsKeepsTheQueueAndVoicesFollowTheirRules)
{
    AActor* A = MakeActor("A");
    USound* Voice = MakeSound("Voice", 0);
    USound* Final = MakeSound("Final", 1);
    EXPECT_TRUE(Audio->PlaySound(A, Voice, SK_Dialogue));
    EXPECT_TRUE(Audio->IsActorVoicePlaying(A));
    Audio->AddSoundRequest(A, MakeSound("Later", 2), SK_Effect, 5.0f);
    // Final dialogue over dialogue cuts it and sets game over.
    EXPECT_TRUE(Audio->PlaySound(A, Final, SK_FinalDialogue));
    EXPECT_FALSE(Audio->IsPlaying(A, Voice));
    EXPECT_TRUE(Audio->IsGameOver());
    // After game over, dialogue is refused and the voice count cleared.
    EXPECT_FALSE(Audio->PlaySound(A, MakeSound("Voice2", 3), SK_Dialogue));
    EXPECT_EQ(Audio->GetActiveVoiceCount(), 0);

    Audio->StopAllSounds();
    EXPECT_EQ(Audio->ActiveSounds.Num(), 0);
    EXPECT_EQ(Audio->GetCurrentVoice(), nullptr);
    EXPECT_EQ(Audio->Requests.Num(), 1);
    Audio->FlushRequests(A);
    EXPECT_EQ(Audio->Requests.Num(), 0);
}

TEST_F(AudioPlaying, StopAllVoicesEndsWaitingPatternsAndALongMapNameIsCut)
{
    ATestZunaPattern* Pattern = World->AddActor<ATestZunaPattern>("Pattern");
    Pattern->CreateStateFrame();
    ASSERT_NE(Pattern->StateFrame, nullptr);
    Pattern->StateFrame->LatentAction = 1612;
    EXPECT_TRUE(Audio->PlaySound(MakeActor("A"), MakeSound("V", 0), SK_Dialogue));
    Audio->SetActiveVoiceCount(3);
    EXPECT_EQ(Audio->StopAllVoices(), 1);
    EXPECT_EQ(Pattern->StateFrame->LatentAction, 0);
    EXPECT_EQ(Audio->GetActiveVoiceCount(), 0);
    EXPECT_EQ(Audio->ActiveSounds.Num(), 0);

    // The sounds' events are resolved again by editor id; the name is cut to
    // what the 50-byte buffer holds (nothing loads under it).
    USound* Sound = MakeSound("Reload", 3);
    UObject* Event = Sound->SoundEvent;
    Sound->SoundEvent = nullptr;
    Audio->LoadSoundMap(FString(std::string(200, 'M').c_str()));
    EXPECT_EQ(Sound->SoundEvent, Event);
    Audio->LoadSoundMap(FString());
    EXPECT_NEAR(Audio->GetSoundDuration(0x2000 + 3), 1000.0f, 0.01f);
    EXPECT_EQ(Audio->GetSoundDuration(0x7777), 0.0f);
}
} // namespace
