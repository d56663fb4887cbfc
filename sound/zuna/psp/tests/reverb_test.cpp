/*
 * Drives the reverb fader on a manual clock and checks the calls it makes on the host's SAS core.
 * SetUp starts SAS, then loads two presets and fetches the fader. A test settles on a preset with
 * Reach, selects another, resets ullElapsed and moves on with At, whose times then count from that
 * selection. A change of preset takes 200 ms: the old one fades out, the type switches in silence
 * and the new one fades in.
 */
#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/psp/snd_reverb.h"

namespace
{
class Reverb : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(__sceSasInit(SND_fn_pGetSasCore(), 512, 32, 0, 44100), 0);
        SND_fn_vInitSettings();
        // {id, type, delay, feedback, wet left, wet right}
        const SND_tdstReverbPreset Presets[] = {{1, {2, 0, 0, 4000, 2000}}, {2, {6, 64, 32, 3000, 1000}}};
        SND_fn_vSetReverbPresets(Presets, 2);
        pFader = SND_fn_pGetReverbFader();
    }
    void TearDown() override
    {
        SND_fn_vDestroyReverbFader();
        SND_fn_vDesInitSettings();
        __sceSasExit(SND_fn_pGetSasCore());
        SoundTest::TearDown();
    }
    // Selects the preset and lets its fade finish.
    void Reach(s32 lId)
    {
        pFader->vSelectPreset(lId);
        Clock->Advance(200000);
        pFader->vUpdate();
        ASSERT_FALSE(pFader->bIsFading());
    }
    // Times are absolute, so they must not decrease between resets of ullElapsed: At(50) after
    // At(10) advances 40000 microseconds. The log is cleared just before the update, so it holds
    // that update's calls alone.
    void At(u64 ullMilliseconds)
    {
        Clock->Advance(ullMilliseconds * 1000 - ullElapsed);
        ullElapsed = ullMilliseconds * 1000;
        host::ClearSasLog();
        pFader->vUpdate();
    }

    host::ScopedManualClock Clock;
    SndReverbFader* pFader = nullptr;
    u64 ullElapsed = 0;
};

TEST_F(Reverb, TheControllerStartsWithoutReverb)
{
    // SetUp has already created the fader, so it is destroyed here to have its creation logged
    // afresh.
    SND_fn_vDestroyReverbFader();
    host::ClearSasLog();
    pFader = SND_fn_pGetReverbFader();
    EXPECT_EQ(host::SasLog(), (std::vector<std::string>{"RevType -1", "RevVON 1 1", "RevEVOL 4096 4096"}));
    EXPECT_EQ(pFader->stActive.lId, 0);
    EXPECT_EQ(pFader->stActive.lType, -1);
    EXPECT_FALSE(pFader->bIsFading());
}

TEST_F(Reverb, ACrossFadeFollowsTheVirtualClock)
{
    Reach(1);
    EXPECT_EQ(host::SasReverb().Type, 2);
    EXPECT_EQ(host::SasReverb().WetLeft, 4000);
    pFader->vSelectPreset(2);
    ullElapsed = 0;
    At(10);
    EXPECT_TRUE(host::SasLog().empty());
    At(50);
    // A quarter of the way in, the old preset is halfway out: 4000 and 2000 become 2000 and 1000.
    EXPECT_EQ(host::SasLog(), (std::vector<std::string>{"RevEVOL 2000 1000"}));
    At(150);
    EXPECT_EQ(host::SasLog(),
              (std::vector<std::string>{"RevEVOL 0 0", "RevType 6", "RevParam 64 32", "RevEVOL 1500 500"}));
    At(200);
    EXPECT_EQ(host::SasLog(), (std::vector<std::string>{"RevEVOL 3000 1000"}));
    EXPECT_FALSE(pFader->bIsFading());
    At(300);
    EXPECT_TRUE(host::SasLog().empty());
}

TEST_F(Reverb, SelectionsThatChangeNothing)
{
    Reach(1);
    host::ClearSasLog();
    pFader->vSelectPreset(1);  // the active one
    pFader->vSelectPreset(-3); // negative
    pFader->vSelectPreset(9);  // not in the project
    EXPECT_TRUE(host::SasLog().empty());
    EXPECT_FALSE(pFader->bIsFading());
}

TEST_F(Reverb, SelectingNoReverbFadesOutAndSwitchesOff)
{
    Reach(1);
    pFader->vSelectPreset(0);
    ullElapsed = 0;
    At(100);
    EXPECT_EQ(host::SasReverb().Type, -1);
    EXPECT_EQ(host::SasReverb().WetLeft, 0);
    At(250);
    EXPECT_EQ(host::SasReverb().WetLeft, 0);
    EXPECT_FALSE(pFader->bIsFading());
}

TEST_F(Reverb, ReTargetingKeepsTheFadesClock)
{
    Reach(1);
    pFader->vSelectPreset(2);
    ullElapsed = 0;
    At(50);
    // The new target does not restart the fade, which still ends 200 ms after the first selection,
    // not at 250.
    pFader->vSelectPreset(0);
    EXPECT_EQ(pFader->stTarget.lId, 0);
    At(150);
    EXPECT_EQ(host::SasReverb().Type, -1);
    At(200);
    EXPECT_FALSE(pFader->bIsFading());
}
} // namespace
