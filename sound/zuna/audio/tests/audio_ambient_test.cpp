// Actor ambients by radius and zone, timer requests, and the sounds of
// destroyed actors playing on from their snapshots.
#include "sound/zuna/audio/tests/support/zuna_audio_fixture.h"

#include "core/base/runtime_helpers.h"
#include "core/tests/support/build_matrix.h"
#include "engine/world/level.h"
#include "platform/psp/net/adhoc_network.h"

#include <gtest/gtest.h>

namespace
{
class AudioAmbient : public ZunaAudioTest
{
protected:
    // An actor with an ambient pair and start/stop radii 100/200.
    AActor* AmbientActor(const char* Name, const FVector& Location)
    {
        AActor* Actor = MakeActor(Name, Location);
        Actor->AmbientStartEvent = MakeSound((std::string(Name) + "Start").c_str(), 6);
        Actor->AmbientStopEvent = MakeSound((std::string(Name) + "Stop").c_str(), 7);
        Actor->AmbientStartRadius = 100.0f;
        Actor->AmbientStopRadius = 200.0f;
        return Actor;
    }
};

TEST_F(AudioAmbient, AmbientsStartAndStopByRadiusAndNeedBothSounds)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    World->PlayerPawn->Location = FVector(0, 0, 0, 0);
    AActor* Near = AmbientActor("Near", FVector(50, 0, 0, 0));
    AActor* OneSided = AmbientActor("OneSided", FVector(10, 0, 0, 0));
    OneSided->AmbientStopEvent = nullptr;
    Frame();
    EXPECT_TRUE(Near->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_TRUE(Audio->IsPlaying(Near, Near->AmbientStartEvent));
    EXPECT_FALSE(OneSided->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_EQ(Count(OneSided, SK_Effect), 0);

    // Between the radii nothing changes; past the stop radius the stop event
    // plays even when the start event's instance already ended.
    World->PlayerPawn->Location = FVector(-120, 0, 0, 0);
    Frame();
    EXPECT_TRUE(Near->SoundFlags & SNDF_AmbientPlaying);
    Audio->StopSound(Near, Near->AmbientStartEvent, 0.0f);
    World->PlayerPawn->Location = FVector(-300, 0, 0, 0);
    Frame();
    EXPECT_FALSE(Near->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_TRUE(Audio->IsPlaying(Near, Near->AmbientStopEvent));
}

TEST_F(AudioAmbient, TheSinglePlayerUpdateHasNoProximityPass)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    World->PlayerPawn->Location = FVector(0, 0, 0, 0);
    AActor* Near = AmbientActor("Near", FVector(50, 0, 0, 0));
    Frame();
    EXPECT_FALSE(Near->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_FALSE(Audio->IsPlaying(Near, Near->AmbientStartEvent));
}

TEST_F(AudioAmbient, GatedAmbientsAndZoneRestrictedOnesStoppedOnlyByVerifyOcclusion)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    AActor* Gated = AmbientActor("Gated", FVector(0, 0, 0, 0));
    Gated->SoundFlags2 = SNDF2_CounterGated;
    ATestZunaTrigger* Trigger = World->AddActor<ATestZunaTrigger>("Trigger");
    Trigger->AmbientStartEvent = MakeSound("TrigStart", 8);
    Trigger->AmbientStopEvent = MakeSound("TrigStop", 9);
    Trigger->AmbientStartRadius = 1000.0f;
    Trigger->AmbientStopRadius = 2000.0f;
    AActor* Zoned = AmbientActor("Zoned", FVector(5000, 0, 0, 0));
    Zoned->SoundFlags = SNDF_ZoneRestricted;
    Zoned->ZoneNumber = 3;
    World->PlayerPawn->ZoneNumber = 2;
    Frame();
    EXPECT_FALSE(Gated->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_FALSE(Trigger->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_FALSE(Zoned->SoundFlags & SNDF_AmbientPlaying); // not audible from zone 2
    Gated->AmbientCounter = 1;
    Trigger->TriggerFlags = 0x4;
    World->PlayerPawn->ZoneNumber = 3;
    Frame();
    EXPECT_TRUE(Gated->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_TRUE(Trigger->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_TRUE(Zoned->SoundFlags & SNDF_AmbientPlaying); // far away, but in the listener's zone

    // Leaving the zone: distance never stops it, the audibility re-check does
    // (its stop event plays untracked).
    World->PlayerPawn->ZoneNumber = 2;
    Frame();
    EXPECT_TRUE(Zoned->SoundFlags & SNDF_AmbientPlaying);
    Audio->VerifyOcclusion();
    EXPECT_FALSE(Zoned->SoundFlags & SNDF_AmbientPlaying);
    EXPECT_TRUE(Audio->IsPlaying(Zoned, Zoned->AmbientStartEvent)); // its own ambient is kept
    EXPECT_FALSE(Audio->IsPlaying(Zoned, Zoned->AmbientStopEvent));
    EXPECT_EQ(Audio->ForcePlay, 0u);
}

TEST_F(AudioAmbient, ATimerRequestFiresOnTheFirstFrameAfterItsDelay)
{
    AActor* A = MakeActor("A");
    USound* S = MakeSound("Later", 0);
    // Steps exact in binary, so both programs' clocks land on the delay.
    Audio->AddSoundRequest(A, S, SK_Effect, 0.5f);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_FALSE(Audio->IsPlaying(A, S)); // 0.5 s is not more than 0.5 s
    Frame(0.01f);
    EXPECT_TRUE(Audio->IsPlaying(A, S));
    EXPECT_EQ(Audio->Requests.Num(), 0);
    // The ad hoc scan's waits run the same update.
    ASSERT_NE(GAdhocAudioUpdate, nullptr);
    Audio->AddSoundRequest(A, MakeSound("Wait", 1), SK_Effect, 0.1f);
    Clock->Advance(0.2f);
    GAdhocAudioUpdate();
    EXPECT_EQ(Audio->Requests.Num(), 0);
}

TEST_F(AudioAmbient, DestroyedActorsStopOrPlayOnFromOneSnapshotClearedByThePurge)
{
    AActor* Stopper = MakeActor("Stopper");
    Stopper->SoundFlags = SNDF_StopAtDestroy;
    AActor* Keeper = MakeActor("Keeper", FVector(300, 0, 0, 0));
    Keeper->Velocity = FVector(10, 0, 0, 0);
    Keeper->SoundRollOffNear = 400.0f;
    USound* A = MakeSound("A", 0);
    USound* B = MakeSound("B", 1);
    EXPECT_TRUE(Audio->PlaySound(Stopper, A, SK_Effect));
    EXPECT_TRUE(Audio->PlaySound(Keeper, A, SK_Effect));
    EXPECT_TRUE(Audio->PlaySound(Keeper, B, SK_PositionalVoice));

    Audio->StopAllSoundsActor(Stopper, 1, 0);
    EXPECT_EQ(Count(Stopper, SK_Effect), 0);
    Audio->StopAllSoundsActor(Keeper, 1, 0);
    Audio->StopAllSoundsActor(Keeper, 1, 0);
    EXPECT_EQ(GFrozenSoundSources.Num(), 1);
    EXPECT_EQ(Count(Keeper, SK_Effect), 1);
    for (FActiveSound* Record : Audio->ActiveSounds)
        EXPECT_EQ(Record->Deferred, 1u);
    s32 Index;
    ASSERT_TRUE(FindFrozenSoundSource(Keeper, Index));
    EXPECT_EQ(GetFrozenSoundSource(Index)->Location.X, 300.0f);

    // The actor moves on (or its memory is reused): the callbacks answer
    // from the snapshot, switches 0; the save skips the records.
    Keeper->Location = FVector(-999, 0, 0, 0);
    float Out[3];
    ZunaGetObjectPosition(SND_tdObjectId(Keeper), Out);
    EXPECT_FLOAT_EQ(Out[0], 3.0f);
    ZunaGetObjectVelocity(SND_tdObjectId(Keeper), Out);
    EXPECT_FLOAT_EQ(Out[0], 0.1f);
    for (s32 Id = 0; Id < 6; ++Id)
        EXPECT_EQ(ZunaGetObjectSwitch(SND_tdObjectId(Keeper), Id), 0);
    Audio->SaveSoundState();
    EXPECT_EQ(World->Info->SavedAmbientActors.Num(), 0);

    // The purge clears the records' actor pointers; the snapshot lives on
    // under the old address until the deferred records end.
    Keeper->RuntimeFlags |= RF_Deleted;
    World->Level->Actors[Keeper->LevelIndex] = nullptr;
    Keeper->NextDestroyed = nullptr;
    World->Level->PendingDestroy = Keeper;
    World->Level->PurgeDestroyedActors(1);
    for (FActiveSound* Record : Audio->ActiveSounds)
        EXPECT_EQ(Record->Actor, nullptr);
    Audio->VerifyOcclusion();
    float Left, Right, Music;
    Audio->GetSoundLevels(&Left, &Right, &Music);
    EXPECT_GT(Left, 0.0f);
    Frame(); // the sound engine asks the freed actor's position: the snapshot answers
    EXPECT_EQ(GFrozenSoundSources.Num(), 1);
    Audio->StopAllSounds();
    Frame();
    EXPECT_EQ(GFrozenSoundSources.Num(), 0);
}
} // namespace
