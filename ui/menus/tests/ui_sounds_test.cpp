// UI sounds: the cue table with its 13 keys, playing cues by name and index
// on the viewport's actor through the engine's audio subsystem, names
// outside the table loaded as sound paths, and silence without a viewport
// actor.
#include "ui/menus/ui_sounds.h"

#include "ui/menus/tests/support/menu_fixture.h"

using namespace menus::test;

namespace
{
class UiSoundsTest : public AudibleMenuTest
{
};

TEST_F(UiSoundsTest, AMissingPackageStillFillsAllThirteenKeys)
{
    // SetUp's InitUi built the table with no sound package present.
    ASSERT_EQ(Manager->SoundCueMap.size(), 13u);
    for (const auto& [Name, Sound] : Manager->SoundCueMap)
        EXPECT_EQ(Sound, nullptr) << Name;
    EXPECT_EQ(Manager->SoundCueNames[0], "Play_MusMainTheme");
    EXPECT_EQ(Manager->SoundCueNames[9], "Play_MnuIncorrect");
    EXPECT_EQ(Manager->SoundCueNames[10], "Play_MnuVolume");
    EXPECT_EQ(Manager->SoundCueMap.count("LowHealthWarningLoopStop"), 1u);

    // Playing a cue whose sound did not load hands the engine a null sound.
    Manager->SetViewport(Viewport);
    Manager->PlayUiSoundByIndex(UICUE_Back, kUiEffectSoundSlot);
    ASSERT_EQ(PlayedSounds().size(), 1u);
    EXPECT_EQ(PlayedSounds()[0], nullptr);
}

TEST_F(UiSoundsTest, CuesPlayOnTheViewportActorWithTheirSlot)
{
    USound* Volume = MakeSound("HV_SFX_Menu", "Play_SFX_Menu_Volume");
    USound* Theme = MakeSound("HV_Music_Common", "Play_Mus_Menu_Main_Theme");
    USound* Alarm = MakeSound("HV_SFX_HUD", "Play_SFX_Vessa_Health_Alarm");
    Rebuild();
    ASSERT_EQ(Manager->SoundCueMap.size(), 13u);
    Manager->SetViewport(Viewport);

    Manager->PlayUiSoundByIndex(UICUE_ValueChange, kUiEffectSoundSlot);
    Manager->PlayUiSoundByIndex(UICUE_Volume, kUiEffectSoundSlot);
    Manager->PlayUiSoundByIndex(UICUE_PlayMusMainTheme, kUiMusicSoundSlot);
    Manager->PlayUiSound(kLowHealthWarningCue, kUiEffectSoundSlot);
    EXPECT_EQ(PlayedSounds(), (std::vector<USound*>{Volume, Volume, Theme, Alarm}));
    ASSERT_EQ(Audio->Calls.size(), 4u);
    EXPECT_EQ(Audio->Calls[0].Actor, Player);
    EXPECT_EQ(Audio->Calls[0].Kind, kUiEffectSoundSlot);
    EXPECT_EQ(Audio->Calls[2].Kind, kUiMusicSoundSlot);
}

TEST_F(UiSoundsTest, ANameOutsideTheTableIsLoadedAsAPathWithoutChangingTheMap)
{
    USound* Back = MakeSound("HV_SFX_Menu", "Play_SFX_Menu_Back");
    Manager->SetViewport(Viewport);
    Manager->PlayUiSound("HV_SFX_Menu.Play_SFX_Menu_Back", kUiEffectSoundSlot);
    EXPECT_EQ(PlayedSounds(), std::vector<USound*>{Back});
    EXPECT_EQ(Manager->SoundCueMap.size(), 13u);
    EXPECT_EQ(Manager->SoundCueMap.count("HV_SFX_Menu.Play_SFX_Menu_Back"), 0u);
}

TEST_F(UiSoundsTest, WithoutAViewportActorNothingPlaysOrResumes)
{
    MakeSound("HV_SFX_Menu", "Play_SFX_Menu_Back");
    Rebuild();
    Manager->PlayUiSoundByIndex(UICUE_Back, kUiEffectSoundSlot);
    Manager->ResumeUiSounds();
    Viewport->Actor = nullptr;
    Manager->SetViewport(Viewport);
    Manager->PlayUiSoundByIndex(UICUE_Back, kUiEffectSoundSlot);
    Manager->ResumeUiSounds();
    EXPECT_TRUE(Audio->Calls.empty());

    Viewport->Actor = Player;
    Manager->ResumeUiSounds();
    EXPECT_EQ(Audio->CountOf(70), 1);
}
} // namespace
