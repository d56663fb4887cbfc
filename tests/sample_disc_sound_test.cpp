// The sample disc's sound: its sounds are the menu code's cue table, each
// path once, every stop naming its play twin; the listing of notes the
// sounds are made from is read as written and a malformed line is refused
// with its line and what is wrong; the VAG encoder the disc's effects go
// through decodes back close to its input with the block flags of a one-shot
// or a looped sample.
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

TEST(SampleDiscSound, TheNotesListingIsReadAsWritten)
{
    FSoundNoteListing Listing;
    std::string Error;
    ASSERT_TRUE(ParseSoundNotes("# a comment\n\nsound A.Play_X  # the first\nnote 440 0.25\npause 0.5\n"
                                "sound B.Play_Y\n  note 1e3 .1\n",
                                "notes.txt", Listing, Error))
        << Error;
    ASSERT_EQ(Listing.size(), 2u);
    EXPECT_EQ(Listing[0].first, "A.Play_X");
    ASSERT_EQ(Listing[0].second.size(), 2u);
    EXPECT_FLOAT_EQ(Listing[0].second[0].Hertz, 440.0f);
    EXPECT_FLOAT_EQ(Listing[0].second[0].Seconds, 0.25f);
    EXPECT_FLOAT_EQ(Listing[0].second[1].Hertz, 0.0f);
    EXPECT_FLOAT_EQ(Listing[0].second[1].Seconds, 0.5f);
    ASSERT_NE(FindSoundNotes(Listing, "B.Play_Y"), nullptr);
    EXPECT_FLOAT_EQ((*FindSoundNotes(Listing, "B.Play_Y"))[0].Hertz, 1000.0f);
    EXPECT_EQ(FindSoundNotes(Listing, "C.Play_Z"), nullptr);
}

TEST(SampleDiscSound, AMalformedNotesLineIsRefusedWithItsLineAndWhatIsWrong)
{
    struct FCase
    {
        const char* Text;
        const char* Error;
    };
    const FCase Cases[] = {
        {"note 440 0.25\n", "notes.txt:1: a note before the first sound"},
        {"sound A.X\nchord 440 0.25\n", "notes.txt:2: \"chord\" is none of"},
        {"sound A.X\nnote 440\n", "notes.txt:2: \"note\" takes a frequency"},
        {"sound A.X\nnote 440 0.25 1\n", "notes.txt:2: \"note\" takes a frequency"},
        {"sound A.X\nnote 440Hz 0.25\n", "notes.txt:2: the frequency \"440Hz\""},
        {"sound A.X\nnote 0 0.25\n", "notes.txt:2: the frequency \"0\""},
        {"sound A.X\nnote 12000 0.25\n", "notes.txt:2: the frequency \"12000\""},
        {"sound A.X\nnote nan 0.25\n", "notes.txt:2: the frequency \"nan\""},
        {"sound A.X\nnote 440 -1\n", "notes.txt:2: the length \"-1\""},
        {"sound A.X\npause 11\n", "notes.txt:2: the length \"11\""},
        {"sound A.X\npause\n", "notes.txt:2: \"pause\" takes a length"},
        {"sound AX\n", "notes.txt:1: \"AX\" is no sound path"},
        {"sound A.\n", "notes.txt:1: \"A.\" is no sound path"},
        {"sound A.X B.Y\n", "notes.txt:1: \"sound\" takes one path"},
        {"sound A.X\nsound B.Y\nnote 440 1\n", "notes.txt:2: the sound A.X lists no notes"},
        {"sound A.X\nnote 440 1\nsound B.Y\n", "notes.txt:3: the sound B.Y lists no notes"},
        {"sound A.X\nnote 440 1\nsound A.X\nnote 440 1\n", "notes.txt:3: the sound A.X is listed twice"},
    };
    for (const FCase& Case : Cases)
    {
        FSoundNoteListing Listing;
        std::string Error;
        EXPECT_FALSE(ParseSoundNotes(Case.Text, "notes.txt", Listing, Error)) << Case.Text;
        EXPECT_EQ(Error.rfind(Case.Error, 0), 0u) << Case.Text << " gave: " << Error;
    }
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
