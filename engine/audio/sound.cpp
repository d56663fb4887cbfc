/*
 * Implements how a sound is saved and loaded, how its duration is fetched and kept, and how script
 * handles convert to and from sound pointers.
 */
#include "engine/audio/audio_subsystem.h"

#include "core/base/address_word.h"
#include "engine/runtime/engine.h"

s32 GTransmissionActive = 1;

USound::USound()
{
    Duration = -1.0f;
}

void USound::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    Ar << SoundId << SoundFlags << SoundData;
    // Runs after saving as well as loading, so saving also changes the object in memory.
    SoundFlags = 0;
    SoundData.Empty();
}

float USound::GetDuration()
{
    UAudioSubsystem* Audio = GGameEngine ? GGameEngine->Audio : nullptr;
    // A negative answer is not kept as known: the next call asks again.
    if (Audio && Duration < 0.0f) Duration = Audio->GetSoundDuration(SoundId);
    return Duration;
}

s32 SoundHandle(USound* Sound)
{
    return s32(appPointerToWord(Sound));
}

USound* SoundFromHandle(s32 Handle)
{
    return appWordToPointer<USound>(u32(Handle));
}
