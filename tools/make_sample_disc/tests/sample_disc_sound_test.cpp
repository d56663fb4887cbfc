// The sample disc's sound: its sounds are the menu code's cue table, each
// path once, every stop naming its play twin; the VAG encoder the disc's
// effects go through decodes back close to its input with the block flags
// of a one-shot or a looped sample.
#include "tools/make_sample_disc/sound_content.h"
#include "tools/sound_fixtures/vag_encoder.h"
#include "ui/menus/ui_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
TEST(SampleDiscSound, EveryCuePathIsOneSoundAndEveryStopNamesItsPlayTwin)
{
    const std::vector<FSampleSound> Sounds = SampleDiscSounds();
    for (const UiSoundCue& Cue : kUiSoundCueTable)
    {
        s32 Found = 0;
        for (const FSampleSound& Sound : Sounds)
            Found += Sound.Package + "." + Sound.Name == Cue.Path ? 1 : 0;
        EXPECT_EQ(Found, 1) << Cue.Path;
    }
    for (const FSampleSound& Sound : Sounds)
    {
        bool Package = false;
        for (const char* Name : kSampleDiscSoundPackages)
            Package = Package || Sound.Package == Name;
        EXPECT_TRUE(Package) << Sound.Package;
        if (Sound.Kind != SAMPLESOUND_Stop)
        {
            EXPECT_EQ(Sound.Stopped, -1);
            EXPECT_FALSE(SampleDiscSoundFrames(Sound).empty()) << Sound.Name;
            continue;
        }
        ASSERT_GE(Sound.Stopped, 0) << Sound.Name;
        const FSampleSound& Played = Sounds[size_t(Sound.Stopped)];
        EXPECT_EQ(Played.Package, Sound.Package);
        EXPECT_EQ("Play_" + Sound.Name.substr(5), Played.Name);
        EXPECT_NE(Played.Kind, SAMPLESOUND_Stop);
    }
    // The menu theme is looped music, mixed in software.
    EXPECT_EQ(Sounds[UICUE_PlayMusMainTheme].Name, "Play_Mus_Menu_Main_Theme");
    EXPECT_EQ(Sounds[UICUE_PlayMusMainTheme].Kind, SAMPLESOUND_Music);
}

// A second of a 440 Hz tone at the disc's rate, 100 frames past whole blocks.
std::vector<s16> VagTestTone()
{
    std::vector<s16> Tone(kSampleDiscSoundRate + 100);
    for (size_t i = 0; i < Tone.size(); ++i)
        Tone[i] = s16(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * double(i) / kSampleDiscSoundRate));
    return Tone;
}

TEST(SampleDiscSound, TheVagEncoderDecodesBackCloseToItsInputWithItsBlockFlags)
{
    const std::vector<s16> Tone = VagTestTone();
    for (bool Loop : {false, true})
    {
        const std::vector<u8> Data = EncodeVag(Tone, Loop);
        const size_t Blocks = (Tone.size() + 27) / 28;
        ASSERT_EQ(Data.size(), Blocks * 16);
        // Flags: loop start on the first block, end (and repeat) on the last.
        EXPECT_EQ(Data[1], Loop ? 4 : 0);
        for (size_t b = 1; b + 1 < Blocks; ++b)
            ASSERT_EQ(Data[b * 16 + 1], 0) << "block " << b;
        EXPECT_EQ(Data[Data.size() - 15], Loop ? 3 : 1);
        const std::vector<s16> Decoded = DecodeVag(Data);
        ASSERT_EQ(Decoded.size(), Blocks * 28);
        double Signal = 0, Error = 0;
        for (size_t i = 0; i < Tone.size(); ++i)
        {
            Signal += double(Tone[i]) * Tone[i];
            Error += (double(Decoded[i]) - Tone[i]) * (double(Decoded[i]) - Tone[i]);
        }
        // Better than 30 dB.
        EXPECT_LT(Error * 1000.0, Signal);
        // The padding decodes to (near) silence.
        for (size_t i = Tone.size(); i < Decoded.size(); ++i)
            EXPECT_LT(std::abs(Decoded[i]), 400) << i;
    }
}
} // namespace
