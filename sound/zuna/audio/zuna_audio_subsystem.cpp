#include "sound/zuna/audio/zuna_audio_subsystem.h"

void UZunaAudioSubsystem::EmptySlot38() {}

void UZunaAudioSubsystem::RecordWord(u32 Word)
{
    RecordedWord = Word;
}
