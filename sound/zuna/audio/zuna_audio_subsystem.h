// The engine's audio subsystem over the sound engine (package "ZunaAudio"):
// the object behind the engine's Audio pointer. So far it holds the slot that
// keeps the base's empty operation and the slot that records one word; its
// other operations stay pure until the engine audio subsystem (playing,
// stopping and querying sounds through the sound API) fills them.
#pragma once

#include "engine/mesh/audio_subsystem.h"

class UZunaAudioSubsystem : public UAudioSubsystem
{
    DECLARE_CLASS(UZunaAudioSubsystem, UAudioSubsystem, CLASS_NoDefaults | CLASS_Config, ZunaAudio)
public:
    UZunaAudioSubsystem() {}

    // No effect.
    void EmptySlot38() override; // 38
    // Stores the word in RecordedWord; nothing reads it.
    void RecordWord(u32 Word) override; // 80

    u32 RecordedWord = 0;
};
