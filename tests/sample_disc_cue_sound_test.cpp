// The disc's effects as they sound: each one-shot effect and the looped
// alarm is played through the sound engine's own mix (its hardware voices
// on the SAS core, the audio thread's output as the sink receives it) and
// the output is measured against the tones the disc was made with: the
// pitch from zero crossings within 1%, the length from the RMS envelope
// within 5%, no run of zero samples inside the sounding note, and for the
// alarm the time from one beep to the next.
#include "tools/make_sample_disc/sound_content.h"

#include "platform/host/media/psp_audio.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/project_fixture.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/objects/object_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kOutputRate = 44100.0;
// The envelope's window: 1 ms.
constexpr size_t kWindow = 44;
// A note sounds while its window's RMS is above this share of the loudest
// window's (the effects fall linearly to silence: 1% leaves 99% of them).
constexpr double kSoundingShare = 0.01;
// A note has ended once the level stays below that for so many windows.
constexpr size_t kQuietWindows = 20;
// Samples in a row at 0 that would be a gap inside a note's body: a sample
// at the disc's rate (half the output's) held over two output samples may
// be 0 at a zero crossing, three are a gap.
constexpr size_t kZeroRun = 3;

// The left channel of the kept output blocks from block First on.
std::vector<s16> LeftChannelFrom(size_t First)
{
    std::vector<s16> Left;
    const std::vector<std::vector<int16_t>> Blocks = host::AudioKeptBlocks();
    for (size_t b = First; b < Blocks.size(); ++b)
        for (size_t i = 0; i + 1 < Blocks[b].size(); i += 2)
            Left.push_back(Blocks[b][i]);
    return Left;
}

std::vector<double> RmsEnvelope(const std::vector<s16>& Samples)
{
    std::vector<double> Envelope;
    for (size_t At = 0; At + kWindow <= Samples.size(); At += kWindow)
    {
        double Sum = 0.0;
        for (size_t i = At; i < At + kWindow; ++i)
            Sum += double(Samples[i]) * Samples[i];
        Envelope.push_back(std::sqrt(Sum / kWindow));
    }
    return Envelope;
}

// A sounding note, in samples.
struct FNote
{
    size_t Start = 0;
    size_t End = 0;
    double Seconds() const { return double(End - Start) / kOutputRate; }
};

// The notes of Samples by their RMS envelope, in order.
std::vector<FNote> FindNotes(const std::vector<s16>& Samples)
{
    const std::vector<double> Envelope = RmsEnvelope(Samples);
    std::vector<FNote> Notes;
    if (Envelope.empty()) return Notes;
    const double Threshold = *std::max_element(Envelope.begin(), Envelope.end()) * kSoundingShare;
    if (Threshold <= 0.0) return Notes;
    size_t w = 0;
    while (w < Envelope.size())
    {
        if (Envelope[w] < Threshold)
        {
            ++w;
            continue;
        }
        FNote Note;
        Note.Start = w * kWindow;
        size_t Last = w, Quiet = 0;
        for (++w; w < Envelope.size() && Quiet < kQuietWindows; ++w)
            if (Envelope[w] >= Threshold)
                Last = w, Quiet = 0;
            else
                ++Quiet;
        Note.End = (Last + 1) * kWindow;
        Notes.push_back(Note);
    }
    return Notes;
}

// The fundamental of Samples[From, To) from its rising zero crossings, each
// placed between its two samples: whole periods over their time.
double ZeroCrossingHertz(const std::vector<s16>& Samples, size_t From, size_t To)
{
    std::vector<double> Crossings;
    for (size_t i = From + 1; i < To; ++i)
        if (Samples[i - 1] < 0 && Samples[i] >= 0)
            Crossings.push_back(double(i - 1) +
                                double(-Samples[i - 1]) / (double(Samples[i]) - double(Samples[i - 1])));
    if (Crossings.size() < 2) return 0.0;
    return double(Crossings.size() - 1) * kOutputRate / (Crossings.back() - Crossings.front());
}

size_t LongestZeroRun(const std::vector<s16>& Samples, size_t From, size_t To)
{
    size_t Longest = 0, Run = 0;
    for (size_t i = From; i < To && i < Samples.size(); ++i)
    {
        Run = Samples[i] == 0 ? Run + 1 : 0;
        Longest = std::max(Longest, Run);
    }
    return Longest;
}

class SampleDiscCueSound : public SoundProjectTest
{
protected:
    void SetUp() override
    {
        SoundProjectTest::SetUp();
        ASSERT_TRUE(WriteSampleSoundFiles(Files.Path()));
        SND_fn_bSetLanguageSnd(kSampleDiscSoundLanguage);
        ASSERT_TRUE(SND_fn_bLoadProjectSnd(kSampleDiscSoundProject)) << Debug.Text();
        ASSERT_TRUE(SND_fn_bLoadSoundMapByName(kSampleDiscSoundMap)) << Debug.Text();
        Type = SND_fn_vRegisterObjectCallbacks(&Callbacks, nullptr);
    }

    // Plays Sound's event and lets the output go on for Blocks blocks, the
    // engine updated before each; the left channel of what came out.
    std::vector<s16> Play(const FSampleSound& Sound, u32 Blocks)
    {
        SND_tdstEvent* Event = nullptr;
        SND_fn_lResolveEventByEditorId(&Event, Sound.EditorId);
        EXPECT_NE(Event, nullptr) << Sound.Name;
        if (!Event) return {};
        const size_t First = host::AudioKeptBlocks().size();
        EXPECT_NE(SND_fn_lPlaySoundEvent(SND_C_NoObject, Type, Event, nullptr, 0, 4095, 0.0f), -1)
            << Sound.Name << Debug.Text();
        for (u32 b = 0; b < Blocks; ++b)
        {
            SND_fn_vUpdateSnd();
            host::AudioReleaseBlock();
        }
        return LeftChannelFrom(First);
    }

    SND_tdstObjectCallbacks Callbacks = {};
    u32 Type = 0;
};

// Each note of Output measured against the tone it was made as.
void ExpectNoteAsMade(const std::vector<s16>& Output, const FNote& Note, const FSampleNote& Tone,
                      const std::string& Name)
{
    EXPECT_NEAR(Note.Seconds(), Tone.Seconds, Tone.Seconds * 0.05) << Name << ": the note's length";
    // The pitch over the note's body, clear of its rise and of its fall to
    // silence (where a sample may be 0 for a while, and the envelope's
    // windows reach past the note).
    const size_t Length = Note.End - Note.Start;
    const size_t From = Note.Start + Length / 10, To = Note.Start + Length * 8 / 10;
    const double Hertz = ZeroCrossingHertz(Output, From, To);
    EXPECT_NEAR(Hertz, Tone.Hertz, Tone.Hertz * 0.01) << Name << ": the note's pitch";
    EXPECT_LT(LongestZeroRun(Output, From, To), kZeroRun) << Name << ": a gap inside the note";
}

// Every one-shot effect of the disc (the menus' cues, the HUD's, the sounds
// of play): one note at the pitch and of the length it was made with.
TEST_F(SampleDiscCueSound, EachEffectSoundsAtItsPitchForItsLength)
{
    size_t Effects = 0;
    for (const FSampleSound& Sound : SampleDiscSounds())
    {
        if (Sound.Kind != SAMPLESOUND_Effect) continue;
        ++Effects;
        const std::vector<FSampleNote> Tones = SampleDiscSoundNotes(Sound);
        ASSERT_EQ(Tones.size(), 1u) << Sound.Name;
        // Eight blocks of 2048 frames: 0.37 s, the longest effect and silence after it.
        const std::vector<s16> Output = Play(Sound, 8);
        const std::vector<FNote> Notes = FindNotes(Output);
        ASSERT_EQ(Notes.size(), 1u) << Sound.Name << ": notes heard";
        ExpectNoteAsMade(Output, Notes[0], Tones[0], Sound.Name);
    }
    EXPECT_GT(Effects, 5u);
}

// The health alarm loops its beep: beeps at its pitch and of its length,
// one beep and one pause apart.
TEST_F(SampleDiscCueSound, TheAlarmBeepsAtItsPitchAndPace)
{
    size_t Alarms = 0;
    for (const FSampleSound& Sound : SampleDiscSounds())
    {
        if (Sound.Kind != SAMPLESOUND_Loop) continue;
        ++Alarms;
        // A beep, then a pause.
        const std::vector<FSampleNote> Tones = SampleDiscSoundNotes(Sound);
        ASSERT_EQ(Tones.size(), 2u) << Sound.Name;
        const FSampleNote& Beep = Tones[0];
        const float PauseSeconds = Tones[1].Seconds;
        // 1.5 s: three beeps at least.
        const std::vector<s16> Output = Play(Sound, 33);
        const std::vector<FNote> Notes = FindNotes(Output);
        ASSERT_GE(Notes.size(), 3u) << Sound.Name << ": beeps heard";
        for (size_t i = 0; i + 1 < Notes.size(); ++i)
        {
            ExpectNoteAsMade(Output, Notes[i], Beep, Sound.Name + " beep " + std::to_string(i));
            const double Period = double(Notes[i + 1].Start - Notes[i].Start) / kOutputRate;
            EXPECT_NEAR(Period, Beep.Seconds + PauseSeconds, (Beep.Seconds + PauseSeconds) * 0.02)
                << Sound.Name << ": from beep " << i << " to the next";
        }
    }
    EXPECT_EQ(Alarms, 1u);
}
} // namespace
