// The no-microphone warning is printed once per run, so this program mixes
// without a microphone in this one test only.
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

namespace
{
using MixWithoutMicrophone = SoundTest;

TEST_F(MixWithoutMicrophone, DefaultsAndOneWarning)
{
    SND_tdstPlayRecord Record = {};
    Record.lPitch = 0x20000;
    Record.lVolume = -12 * 0x10000;
    Record.ulPan = 10;
    Record.a3_fPosition[0] = 40.0f;
    struct Case
    {
        s32 lMode, lPanWord;
    };
    // Mode 0: pan 64; mode 1: pan 64 and the second byte 0; mode 2: word 0.
    for (Case C : {Case{0, 0x7F7F7F40}, Case{1, 0x7F7F0040}, Case{2, 0}, Case{3, 0x7F7F7F7F}})
    {
        MixParams Out;
        Out.lPanWord = 0x7F7F7F7F;
        SND_fn_vComputeMixParams(&Record, C.lMode, &Out, nullptr, -1);
        EXPECT_EQ(Out.lPitch, 0x10000) << C.lMode;
        EXPECT_EQ(Out.lVolume, 0) << C.lMode;
        EXPECT_EQ(Out.lPanMode, C.lMode);
        EXPECT_EQ(Out.lPanWord, C.lPanWord) << C.lMode;
    }
    const std::vector<std::string> Lines = Debug.Lines();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_NE(Lines[0].find("You should define a microphone to play a 3D Sound"), std::string::npos)
        << Lines[0];
    // A 2D record needs no microphone.
    Record.ulFlags = SND_C_ulRecord2D;
    MixParams Flat;
    SND_fn_vComputeMixParams(&Record, 0, &Flat, nullptr, -1);
    EXPECT_EQ(Flat.lPitch, 0x20000);
    EXPECT_EQ(Flat.a4_ucPan[0], 10);
}
} // namespace
