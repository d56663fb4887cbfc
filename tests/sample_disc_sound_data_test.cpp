// The sample disc's sound data through the sound engine: the project loads
// with the disc's language, the front-end level's sound map loads with its
// localised part, every sound of the disc has its event there, and the
// theme's stop fades the theme out over half a second and then ends it.
#include "tools/make_sample_disc/sound_content.h"

#include "platform/host/kernel/host_clock.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/project_fixture.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/objects/object_types.h"
#include "ui/menus/ui_sounds.h"

#include <gtest/gtest.h>

namespace
{
class SampleDiscSoundData : public SoundProjectTest
{
protected:
    // The stop's fade runs on the host clock.
    host::ScopedManualClock ManualClock;
};

TEST_F(SampleDiscSoundData, TheMenuMapLoadsWithAnEventPerSoundAndTheThemeStopFadesTheThemeOut)
{
    ASSERT_TRUE(WriteSampleSoundFiles(Files.Path()));
    SND_fn_bSetLanguageSnd(kSampleDiscSoundLanguage);
    ASSERT_TRUE(SND_fn_bLoadProjectSnd(kSampleDiscSoundProject)) << Debug.Text();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName(kSampleDiscSoundMap)) << Debug.Text();
    const std::vector<FSampleSound> Sounds = SampleDiscSounds();
    std::vector<SND_tdstEvent*> Events;
    for (const FSampleSound& Sound : Sounds)
    {
        SND_tdstEvent* Event = nullptr;
        SND_fn_lResolveEventByEditorId(&Event, Sound.EditorId);
        EXPECT_NE(Event, nullptr) << Sound.Name;
        Events.push_back(Event);
    }
    ASSERT_NE(Events[UICUE_PlayMusMainTheme], nullptr);
    ASSERT_NE(Events[UICUE_StopMusMainTheme], nullptr);

    SND_tdstObjectCallbacks Callbacks = {};
    const u32 Type = SND_fn_vRegisterObjectCallbacks(&Callbacks, nullptr);
    const s32 Theme =
        SND_fn_lPlaySoundEvent(SND_C_NoObject, Type, Events[UICUE_PlayMusMainTheme], nullptr, 0, 4095, 0.0f);
    ASSERT_NE(Theme, -1) << Debug.Text();
    SND_fn_vUpdateSnd();
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(Theme));
    SND_fn_lPlaySoundEvent(SND_C_NoObject, Type, Events[UICUE_StopMusMainTheme], nullptr, 0, 4095, 0.0f);
    // Not cut off mid-note: it fades for half a second, then ends.
    SND_fn_vUpdateSnd();
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(Theme)) << "cut off at once";
    ManualClock->Advance(400000);
    SND_fn_vUpdateSnd();
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(Theme)) << "cut off within the fade";
    ManualClock->Advance(200000);
    SND_fn_vUpdateSnd();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Theme)) << "still sounding after the fade";
}
} // namespace
