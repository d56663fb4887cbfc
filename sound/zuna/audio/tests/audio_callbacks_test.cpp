// The sound engine's callbacks: roll-offs, parameters, the footstep surface,
// the zone volume, the listener's placement and the stereo level meter.
#include "sound/zuna/audio/tests/support/zuna_audio_fixture.h"

#include "core/base/runtime_helpers.h"
#include "sound/zuna/events/snd_events.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
using AudioCallbacks = ZunaAudioTest;

TEST_F(AudioCallbacks, RollOffsKeepDisabledDistancesWithOrWithoutASnapshot)
{
    AActor* A = MakeActor("A");
    A->SoundRollOffNear = -1.0f;
    A->SoundRollOffFar = 2500.0f;
    SND_tdstRollOffParams R;
    EXPECT_EQ(ZunaGetEffectRollOff(SND_tdObjectId(A), &R), 1);
    EXPECT_EQ(R.DistSatur, -1.0f);
    EXPECT_FLOAT_EQ(R.BackGround, 25.0f);
    EXPECT_EQ(R.TransitLinear, -1.0f);
    EXPECT_EQ(R.DistInaudible, -1.0f);
    ASSERT_TRUE(Audio->PlaySound(A, MakeSound("S", 0), SK_Effect));
    Audio->StopAllSoundsActor(A, 1, 0);
    A->SoundRollOffNear = 300.0f; // the snapshot keeps the values at destruction
    EXPECT_EQ(ZunaGetEffectRollOff(SND_tdObjectId(A), &R), 1);
    EXPECT_EQ(R.DistSatur, -1.0f);
    EXPECT_EQ(ZunaGetVoiceRollOff(SND_tdObjectId(A), &R), 1);
    EXPECT_EQ(R.DistSatur, 10.0f);
    EXPECT_FLOAT_EQ(R.TransitLinear, 10.1f);
    EXPECT_EQ(R.DistInaudible, 20.0f);
}

TEST_F(AudioCallbacks, ParametersSwitchesAndAMissingFootBone)
{
    World->PlayerPawn->PawnSoundValue = 0.257f;
    EXPECT_EQ(ZunaGetObjectParameter(SND_tdObjectId(World->PlayerPawn), 0, 0), 25);
    EXPECT_EQ(ZunaGetObjectParameter(SND_tdObjectId(MakeActor("Plain")), 0, 0), 0);
    EXPECT_EQ(ZunaGetObjectParameter(SND_tdObjectId(MakeActor("Other")), 2, 0), 25);
    EXPECT_EQ(ZunaGetObjectParameter(SND_tdObjectId(World->PlayerPawn), 1, 0), 0);

    // Without a skeletal mesh or footstep proxy the surface resets to 0; a
    // proxy whose target has no foot bone repeats the previous answer.
    AActor* Feet = MakeActor("Feet");
    GFootstepSurface = 7;
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 0), 0);
    EXPECT_EQ(GFootstepSurface, 0);
    GFootstepSurface = 7;
    Feet->FootstepProxy = 1;
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 0), 7);

    // The movement switch asks the framework's hook (0 while none); the
    // framework installed its own when it was linked in.
    s32 (*const Installed)(AActor*) = GSoundClassHook;
    GSoundClassHook = nullptr;
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 1), 0);
    GSoundClassHook = [](AActor*) { return 3; };
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 1), 3);
    GSoundClassHook = Installed;
    // Outdoor unless the listener's zone is indoor.
    ATestZunaZone* Zone = World->AddActor<ATestZunaZone>("Zone");
    World->PlayerPawn->Zone = Zone;
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 5), 1);
    Zone->SoundZoneFlags = 1;
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 5), 0);
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 4), 0); // no owner weapon
    EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Feet), 6), 0);
}

TEST_F(AudioCallbacks, TheZoneVolumeIsTheListenersZoneFactorAndTheListenerFollowsGameOver)
{
    ATestZunaZone* Here = World->AddActor<ATestZunaZone>("Here");
    AActor* A = MakeActor("A");
    A->Zone = Here;
    World->PlayerPawn->Zone = Here;
    EXPECT_EQ(ZunaGetZoneVolume(A), 1.0f);
    EXPECT_EQ(ZunaGetZoneVolume(nullptr), 1.0f);
    EXPECT_EQ(ZunaGetUnitVolume(A), 1.0f);

    AActor* Override = MakeActor("Override", FVector(500, 0, 0, 0));
    World->PlayerPawn->Location = FVector(100, 200, 300, 0);
    World->Player->ListenerActor = Override;
    float P[3];
    ZunaListenerPosition(nullptr, P);
    EXPECT_FLOAT_EQ(P[0], 5.0f);
    EXPECT_EQ(ZunaListenerActor(), Override);
    Audio->StartFadeOut(1.0f); // game over
    ZunaListenerPosition(nullptr, P);
    EXPECT_FLOAT_EQ(P[0], 1.0f);
    EXPECT_FLOAT_EQ(P[2], 3.0f);
    EXPECT_EQ(ZunaListenerActor(), World->PlayerPawn);
    World->Player->ControlFlags = 0x1000000;
    World->Player->Location = FVector(-700, 0, 0, 0);
    ZunaListenerPosition(nullptr, P);
    EXPECT_FLOAT_EQ(P[0], -7.0f);
    ZunaListenerVelocity(nullptr, P);
    EXPECT_EQ(P[0] + P[1] + P[2], 0.0f);
    World->Player->Rotation = FRotator(0, 16384, 0);
    ZunaListenerAxis1(nullptr, P);
    EXPECT_NEAR(P[1], 1.0f, 1e-4f);
}

TEST_F(AudioCallbacks, TheLevelMeterReadsPerObjectVolumesByActorAndIgnoresMusic)
{
    float Left = -1, Right = -1, Music = -1;
    ATestZunaMusic* MusicActor = World->AddActor<ATestZunaMusic>("Music");
    ASSERT_TRUE(Audio->PlaySound(MusicActor, MakeSound("Music", 0), SK_Music));
    Audio->GetSoundLevels(&Left, &Right, &Music);
    EXPECT_EQ(Left, 0.0f);
    EXPECT_EQ(Right, 0.0f);
    EXPECT_EQ(Music, 0.0f);

    // An effect straight to the controller's right (facing +X, right is -Y).
    World->Player->Location = FVector(0, 0, 0, 0);
    World->Player->Rotation = FRotator(0, 0, 0);
    AActor* Right1 = MakeActor("Right", FVector(0, -100, 0, 0));
    ASSERT_TRUE(Audio->PlaySound(Right1, MakeSound("Fx", 1), SK_Effect));
    Audio->GetSoundLevels(&Left, &Right, &Music);
    EXPECT_NEAR(Left, 8.0f * std::sqrt(1.0f / 8.0f), 1e-4f);
    EXPECT_NEAR(Right, 0.0f, 1e-4f);
    // Its per-object volume is kept under the actor and lowers the meter.
    SND_fn_vSetObjectVolume(SND_tdObjectId(Right1), Audio->SoundTypes[0], -48 * 65536);
    Audio->GetSoundLevels(&Left, &Right, &Music);
    EXPECT_NEAR(Left, 8.0f * std::sqrt(0.5f / 8.0f), 1e-4f);
    EXPECT_NEAR(Right, 0.0f, 1e-4f);
}
} // namespace
