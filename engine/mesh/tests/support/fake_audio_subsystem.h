// Test support: an audio subsystem that records every call with its slot
// number, actor, sound, kind and float argument and plays nothing. Answers
// come from a per-slot table (PlaySound, RegisterGlobalInstance and
// StopAllVoicesActor answer 1 by default), from the scripted durations, the
// voice list and the playing sounds the test fills, and the last-voice time
// it keeps; with NoAudio set it answers as a subsystem without sound output
// does: nothing starts, every query is 0.
#pragma once

#include "engine/audio/audio_subsystem.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Each audio override logs itself through Record first and only then works out its answer, so
// Calls holds the full order of calls even when nothing plays. Exec is the exception: it is not
// logged. Stopping or pausing changes no state here; what counts as playing is only what the test
// puts in the fields.
class UFakeAudioSubsystem : public UAudioSubsystem
{
    DECLARE_CLASS(UFakeAudioSubsystem, UAudioSubsystem, 0, Core)
public:
    UFakeAudioSubsystem() {}

    struct FCall
    {
        s32 Slot;
        AActor* Actor;
        USound* Sound;
        u8 Kind;
        // Holds the fade time for slots 36 and 75, the volume for 52 and the delay for 57; the
        // other slots log 0.
        float Value;
    };
    // Grows for the life of the object, as no method here empties it. The actor and sound pointers
    // are plain copies, so compare them but don't follow them once the objects may be gone.
    std::vector<FCall> Calls;
    // Keyed by slot number. StopAllVoices (79) also starts at 1. A slot without an entry answers
    // 0, so a test makes PlaySound fail with Answers[40] = 0.
    std::map<s32, s32> Answers{{30, 1}, {40, 1}, {45, 1}, {79, 1}};
    // Shared by three queries: sound position, volume line value, and the duration of an event
    // that has no entry in Durations.
    float FloatAnswer = 0.0f;
    bool NoAudio = false;
    UViewport* Viewport = nullptr;
    s32 ActiveVoices = 0;
    // An entry of 0 counts as scripted and is returned as 0; only a missing id falls back to
    // FloatAnswer.
    std::map<s32, float> Durations;                // GetSoundDuration by event id (else FloatAnswer)
    std::vector<AActor*> Voices;                   // actors whose voice plays (else the slot's answer)
    // Both halves of the pair must match, so the same sound on another actor is not found.
    std::set<std::pair<AActor*, USound*>> Playing; // sounds playing on actors (else the slot's answer)
    double LastVoiceTime = 0.0;                    // kept by SetLastVoiceTime

    // The exec interface: no console commands.
    bool Exec(const char* Command, FOutputDevice& Ar) override
    {
        (void)Command, (void)Ar;
        return false;
    }

    // Calls of Slot so far.
    s32 CountOf(s32 Slot) const
    {
        s32 N = 0;
        // The comparison adds 1 or 0, so logged slots 40, 41, 40 give CountOf(40) == 2.
        for (const FCall& C : Calls)
            N += C.Slot == Slot;
        return N;
    }

    s32 RegisterGlobalInstance() override
    {
        Record(30, nullptr, nullptr, 0, 0.0f);
        return Answer(30);
    }
    void Init(UViewport* Viewport) override
    {
        Record(31, nullptr, nullptr, 0, 0.0f);
        // The parameter hides the field, hence this->. Null is stored too, unlike in SetViewport.
        this->Viewport = Viewport;
    }
    void SetViewport(UViewport* Viewport) override
    {
        Record(32, nullptr, nullptr, 0, 0.0f);
        // Null is logged but keeps the earlier viewport, so GetViewport goes on returning the one
        // set before.
        if (Viewport) this->Viewport = Viewport;
    }
    s32 ExecCommand(const char* Command, FOutputDevice& Ar) override
    {
        Record(33, nullptr, nullptr, 0, 0.0f);
        (void)Command;
        (void)Ar;
        return Answer(33);
    }
    void Update() override { Record(34, nullptr, nullptr, 0, 0.0f); }
    void UpdateActorAmbient(AActor* Actor) override { Record(35, Actor, nullptr, 0, 0.0f); }
    s32 StopSound(AActor* Actor, USound* Sound, float FadeSeconds) override
    {
        Record(36, Actor, Sound, 0, FadeSeconds);
        return Answer(36);
    }
    UViewport* GetViewport() override
    {
        Record(37, nullptr, nullptr, 0, 0.0f);
        return NoAudio ? nullptr : Viewport;
    }
    void EmptySlot38() override { Record(38, nullptr, nullptr, 0, 0.0f); }
    void SetLanguage(s32 LanguageCode) override
    {
        Record(39, nullptr, nullptr, 0, 0.0f);
        (void)LanguageCode;
    }
    s32 PlaySound(AActor* Actor, USound* Sound, u8 Kind) override
    {
        Record(40, Actor, Sound, Kind, 0.0f);
        return Answer(40);
    }
    s32 IsPlaying(AActor* Actor, USound* Sound) override
    {
        Record(41, Actor, Sound, 0, 0.0f);
        // A listed pair wins over the table. An unlisted one falls through to slot 41, so
        // Answers[41] = 1 makes every pair count as playing. NoAudio has to be tested here as
        // well, because this return comes before the check in Answer.
        if (!NoAudio && Playing.count({Actor, Sound})) return 1;
        return Answer(41);
    }
    s32 IsPlayingAnyActor(USound* Sound) override
    {
        Record(42, nullptr, Sound, 0, 0.0f);
        return Answer(42);
    }
    s32 IsActorVoicePlaying(AActor* Actor) override
    {
        Record(43, Actor, nullptr, 0, 0.0f);
        // Same order as IsPlaying: the list first, then slot 43. An actor listed twice changes
        // nothing, but a test that ends a voice must then remove both entries.
        if (!NoAudio && std::find(Voices.begin(), Voices.end(), Actor) != Voices.end()) return 1;
        return Answer(43);
    }
    void StopAllSoundsActor(AActor* Actor, s32 ActorDestroyed, s32 KeepOwnAmbient) override
    {
        // Only the actor is logged, not the two flags. Playing and Voices stay as they are, so
        // IsPlaying still answers 1 for a listed pair until the test erases it.
        Record(44, Actor, nullptr, 0, 0.0f);
        (void)ActorDestroyed;
        (void)KeepOwnAmbient;
    }
    s32 StopAllVoicesActor(AActor* Actor) override
    {
        Record(45, Actor, nullptr, 0, 0.0f);
        return Answer(45);
    }
    void StopActorSoundsOfKind(AActor* Actor, u8 Kind) override { Record(46, Actor, nullptr, Kind, 0.0f); }
    void StopSoundsOfKind(u8 Kind) override { Record(47, nullptr, nullptr, Kind, 0.0f); }
    void StopAllSounds() override { Record(48, nullptr, nullptr, 0, 0.0f); }
    void LoadSoundMap(const FString& MapName) override
    {
        Record(49, nullptr, nullptr, 0, 0.0f);
        // The text is copied into a std::string, so the entry stays valid after the caller's
        // MapName is gone.
        SoundMaps.emplace_back(*MapName);
    }
    std::vector<std::string> SoundMaps;
    // The slots called, in order.
    std::vector<s32> SlotsCalled() const
    {
        // Built anew on each call, so the result is a snapshot that later calls don't change. It
        // lets a test compare a whole sequence at once, for example {48, 49, 54}.
        std::vector<s32> Slots;
        for (const FCall& Call : Calls)
            Slots.push_back(Call.Slot);
        return Slots;
    }
    float GetSoundDuration(s32 EventEditorId) override
    {
        Record(50, nullptr, nullptr, 0, 0.0f);
        if (NoAudio) return 0.0f;
        auto It = Durations.find(EventEditorId);
        // With Durations = {{7, 2.5}} and FloatAnswer = 1, event 7 gives 2.5 and event 8 gives 1.
        // Using find keeps the lookup from adding an entry for event 8.
        return It == Durations.end() ? FloatAnswer : It->second;
    }
    float GetSoundPosition(AActor* Actor, USound* Sound) override
    {
        Record(51, Actor, Sound, 0, 0.0f);
        return NoAudio ? 0.0f : FloatAnswer;
    }
    void SetVolumeLineValue(u8 Kind, float Value) override { Record(52, nullptr, nullptr, Kind, Value); }
    float GetVolumeLineValue(u8 Kind) override
    {
        Record(53, nullptr, nullptr, Kind, 0.0f);
        return NoAudio ? 0.0f : FloatAnswer;
    }
    void NotifyMapChange(const FString& MapName, ULevel*) override
    {
        Record(54, nullptr, nullptr, 0, 0.0f);
        // Keeps the map name only; the level is neither stored nor logged.
        MapChanges.emplace_back(*MapName);
    }
    std::vector<std::string> MapChanges;
    s32 GetActiveVoiceCount() override
    {
        Record(55, nullptr, nullptr, 0, 0.0f);
        return ActiveVoices;
    }
    void SetActiveVoiceCount(s32 Count) override
    {
        Record(56, nullptr, nullptr, 0, 0.0f);
        // Stored without a range check and handed back by GetActiveVoiceCount, so a test can set
        // the count through this call or through the field.
        ActiveVoices = Count;
    }
    void AddSoundRequest(AActor* Actor, USound* Sound, u8 Kind, float Delay) override
    {
        Record(57, Actor, Sound, Kind, Delay);
    }
    void GetSoundLevels(float* Left, float* Right, float* Music) override
    {
        // The three outputs are not written, so the caller's variables keep the values they had
        // before the call.
        Record(58, nullptr, nullptr, 0, 0.0f);
        (void)Left;
        (void)Right;
        (void)Music;
    }
    void FlushRequests(AActor* Actor) override { Record(59, Actor, nullptr, 0, 0.0f); }
    void SetReverbEffect(s32 Preset) override
    {
        Record(60, nullptr, nullptr, 0, 0.0f);
        (void)Preset;
    }
    void VerifyOcclusion() override { Record(61, nullptr, nullptr, 0, 0.0f); }
    FActiveSound* GetCurrentVoice() override
    {
        Record(62, nullptr, nullptr, 0, 0.0f);
        // Null whatever Voices holds, so code under test takes its path for no current voice.
        return nullptr;
    }
    double GetLastVoiceTime() override
    {
        Record(63, nullptr, nullptr, 0, 0.0f);
        return LastVoiceTime;
    }
    void SetLastVoiceTime(double Time) override
    {
        Record(64, nullptr, nullptr, 0, 0.0f);
        LastVoiceTime = Time;
    }
    void SaveSoundState() override { Record(65, nullptr, nullptr, 0, 0.0f); }
    void RestoreSoundState() override { Record(66, nullptr, nullptr, 0, 0.0f); }
    s32 CanPlayMusic() override
    {
        Record(67, nullptr, nullptr, 0, 0.0f);
        // Slot 67 has no default entry, so music is refused until the test sets Answers[67].
        return Answer(67);
    }
    void PauseSound() override { Record(68, nullptr, nullptr, 0, 0.0f); }
    void PauseAllSoundTypes() override { Record(69, nullptr, nullptr, 0, 0.0f); }
    void ResumeSound() override { Record(70, nullptr, nullptr, 0, 0.0f); }
    void ResumeAllSoundTypes() override { Record(71, nullptr, nullptr, 0, 0.0f); }
    void PauseAmbientType() override { Record(72, nullptr, nullptr, 0, 0.0f); }
    void ResumeAmbientType() override { Record(73, nullptr, nullptr, 0, 0.0f); }
    void SetLaserLocked(u32 A, u32 B) override
    {
        Record(74, nullptr, nullptr, 0, 0.0f);
        (void)A;
        (void)B;
    }
    void StartFadeOut(float Seconds) override { Record(75, nullptr, nullptr, 0, Seconds); }
    void CancelFadeOut() override { Record(76, nullptr, nullptr, 0, 0.0f); }
    s32 IsGameOver() override
    {
        Record(77, nullptr, nullptr, 0, 0.0f);
        // Answers 0, game not over, unless the test sets Answers[77].
        return Answer(77);
    }
    void EmptySlot78() override { Record(78, nullptr, nullptr, 0, 0.0f); }
    s32 StopAllVoices() override
    {
        Record(79, nullptr, nullptr, 0, 0.0f);
        return Answer(79);
    }
    void RecordWord(u32 Word) override
    {
        Record(80, nullptr, nullptr, 0, 0.0f);
        (void)Word;
    }

private:
    // Callers pass null or 0 for what their slot doesn't have. An argument without a column, such
    // as a language code or a reverb preset, leaves no trace beyond the slot number.
    void Record(s32 Slot, AActor* Actor, USound* Sound, u8 Kind, float Value)
    {
        Calls.push_back({Slot, Actor, Sound, Kind, Value});
    }
    s32 Answer(s32 Slot) const
    {
        // Comes before the lookup so that NoAudio also overrides the entries that start at 1:
        // PlaySound then answers 0 without the test touching the table.
        if (NoAudio) return 0;
        // find instead of operator[], which would insert missing slots and can't be used in a
        // const method.
        auto It = Answers.find(Slot);
        return It == Answers.end() ? 0 : It->second;
    }
};
