#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/players/snd_theme_player.h"
#include "sound/zuna/resources/snd_resources.h"
#include "sound/zuna/resources/tests/support/resource_fixture.h"
#include "sound/zuna/sources/tests/support/pcm_sample.h"
#include "tools/sound_fixtures/bank_records.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The bank the loader holds in these tests (the bank being loaded, whose
// indices the composites' tables name): silences 0 to 3, another resource at
// 4, and the theme parts 5 to 7 the theme voice plays (static storage: the
// element tables hold their address words).
SND_tdstAnyResource GBankObjects[8];
SND_tdstBankHeader GHeldBankHeader;
SND_tdstBankRecord GHeldBank;
std::vector<u8> GSamplePartData[3];

SND_tdstSilenceResource& Element(u32 i)
{
    return static_cast<SND_tdstSilenceResource&>(GBankObjects[i].stHead);
}

SND_tdstSampleResource& SamplePart(u32 i)
{
    return GBankObjects[5 + i].stSample;
}
} // namespace

namespace
{
// A composite's bank record with its table at TableOffset of the data block.
std::vector<u8> CompositeRecord(u32 ulId, s32 lType, u32 ulTableOffset, const std::vector<u32>& TypeWords)
{
    std::vector<u8> R(80, 0);
    PutWord(&R, SND_C_ulBinaryId, ulId);
    PutWord(&R, SND_C_ulBinaryType, u32(lType));
    PutWord(&R, SND_C_ulBinaryTable, ulTableOffset);
    for (size_t i = 0; i < TypeWords.size(); ++i)
        PutWord(&R, u32(SND_C_ulBinaryTypeData + 4 * i), TypeWords[i]);
    return R;
}

u32 FloatWord(float f)
{
    u32 ulWord;
    std::memcpy(&ulWord, &f, 4);
    return ulWord;
}

class Composites : public ResourceLayerTest
{
protected:
    void SetUp() override
    {
        ResourceLayerTest::SetUp();
        for (u32 i = 0; i < 4; ++i)
            Element(i) = LoadedSilence(0x100 + i, 0.01f);
        GBankObjects[4] = {};
        GProjectLoadMode = SND_E_LoadModeBank;
        // A real bank layer whose loader holds the bank.
        ASSERT_TRUE(SND_fn_bInitBankLayer());
        GHeldBankHeader = {SND_C_ulBankVersion, 0, 8, 0, 0, {0, 0}};
        GHeldBank = {};
        GHeldBank.pHeader = &GHeldBankHeader;
        GHeldBank.pResources = &GBankObjects[0].stHead;
        SND_fn_pGetBankLoader()->vStart(&GHeldBank);
        Header.assign(64, 0);
        Data.assign(512, 0);
    }
    void TearDown() override
    {
        // The bank's tables are the tests' own: the loader lets go of them
        // without freeing them.
        GHeldBank.pHeader = nullptr;
        GHeldBank.pResources = nullptr;
        SND_fn_bUnloadBankLayer();
        ResourceLayerTest::TearDown();
        GProjectLoadMode = SND_E_LoadModeNone;
        std::vector<u8>().swap(Header);
        std::vector<u8>().swap(Data);
    }

    bool Prepare(const std::vector<u8>& Record, _SND_tdstResource* pResource)
    {
        SND_tdstBankBlock HeaderBlock = {Header.data(), u32(Header.size())};
        SND_tdstBankBlock DataBlock = {Data.data(), u32(Data.size())};
        return SND_fn_bInitResourceFromBinary(Record.data(), pResource, &HeaderBlock, &DataBlock);
    }

    // The element now playing under a composite instance: the resource of
    // the other instance in use.
    s32 PlayingElement(s32 lComposite)
    {
        for (s32 lInstance : BoundInstances())
            if (lInstance != lComposite)
                for (u32 i = 0; i < 4; ++i)
                    if (SND_g_ResourceInstances[lInstance].pResource == &Element(i)) return s32(i);
        return -1;
    }

    // Updates the composite until it ends (at most a number of steps) and
    // lists the elements it played, one entry per change.
    std::vector<s32> ElementsUntilTheEnd(s32 lComposite, u32 ulSteps)
    {
        std::vector<s32> Played = {PlayingElement(lComposite)};
        for (u32 i = 0; i < ulSteps; ++i)
        {
            Mix();
            SND_tdstVoiceParams P = PlainVoiceParams();
            if (!SND_fn_bUpdateResourceInstance(lComposite, &P, nullptr, nullptr)) break;
            const s32 lNow = PlayingElement(lComposite);
            if (lNow != Played.back()) Played.push_back(lNow);
        }
        return Played;
    }

    std::vector<u8> Header;
    std::vector<u8> Data;
};

TEST_F(Composites, ASequenceLoopsTheCountGivenThenPlaysOn)
{
    for (u32 i = 0; i < 3; ++i)
        PutWord(&Data, 16 + 4 * i, i);
    // Loop on, from element 0 after element 1, twice more; 3 elements.
    std::vector<u8> Record =
        CompositeRecord(0x200, SND_C_lTypeSequence, 16, {1, 0, 1, 2, 3, FloatWord(2.5f), 0});
    PutWord(&Record, SND_C_ulBinaryVolume, u32(-65536));
    SND_tdstAnyResource Sequence = {};
    ASSERT_TRUE(Prepare(Record, &Sequence.stHead));
    EXPECT_EQ(Sequence.stHead.ulFlags & 1, 1u);
    EXPECT_EQ(Sequence.stHead.lVolume, -65536);
    EXPECT_FLOAT_EQ(SND_fn_fGetResourceDuration(&Sequence.stHead), 2.5f);
    EXPECT_EQ(Sequence.stSequence.pElements[2], appPointerToWord(&Element(2)));

    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lInstance = SND_fn_lPlayResource(&Sequence.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lInstance, -1);
    EXPECT_EQ(SND_fn_lRunningSequenceCount(), 1);
    EXPECT_EQ(SND_fn_fGetInstancePosition(lInstance), -1.0f);
    EXPECT_EQ(ElementsUntilTheEnd(lInstance, 40), (std::vector<s32>{0, 1, 0, 1, 0, 1, 2}));
    EXPECT_EQ(SND_fn_lRunningSequenceCount(), 0);
    EXPECT_TRUE(BoundInstances().empty());
}

TEST_F(Composites, AnEndlessLoopNeverReachesTheElementsAfterIt)
{
    for (u32 i = 0; i < 3; ++i)
        PutWord(&Data, 16 + 4 * i, i);
    std::vector<u8> Record = CompositeRecord(0x201, SND_C_lTypeSequence, 16, {1, 0, 1, 0, 3, 0, 0});
    SND_tdstAnyResource Sequence = {};
    ASSERT_TRUE(Prepare(Record, &Sequence.stHead));
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lInstance = SND_fn_lPlayResource(&Sequence.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lInstance, -1);
    const std::vector<s32> Played = ElementsUntilTheEnd(lInstance, 30);
    ASSERT_GE(Played.size(), 10u);
    for (size_t i = 0; i < Played.size(); ++i)
        EXPECT_EQ(Played[i], s32(i % 2)) << i;
    // Pausing reaches the element; stopping ends both.
    SND_fn_vPauseResourceInstance(lInstance);
    EXPECT_EQ(SND_g_ResourceInstances[lInstance].lPaused, 1);
    SND_fn_vStopResourceInstance(lInstance);
    EXPECT_TRUE(BoundInstances().empty());
    EXPECT_EQ(SND_fn_lRunningSequenceCount(), 0);
}

TEST_F(Composites, ASequenceWhoseTableLiesOutsideTheDataHasNoElements)
{
    std::vector<u8> Record = CompositeRecord(0x202, SND_C_lTypeSequence, 500, {0, 0, 0, 0, 4, 0, 0});
    SND_tdstAnyResource Sequence = {};
    EXPECT_TRUE(Prepare(Record, &Sequence.stHead));
    EXPECT_EQ(Sequence.stSequence.ulElementCount, 0u);
    SND_tdstVoiceParams P = PlainVoiceParams();
    EXPECT_EQ(SND_fn_lPlayResource(&Sequence.stHead, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(BoundInstances().empty());
}

TEST_F(Composites, ASwitchPlaysTheCaseOfItsGameParameter)
{
    // Cases {element 0: 10, element 1: 20, element 2: 30} on parameter 2.
    const u32 Cases[6] = {0, 10, 1, 20, 2, 30};
    for (u32 i = 0; i < 6; ++i)
        PutWord(&Data, 32 + 4 * i, Cases[i]);
    SND_tdstAnyResource Switch = {};
    ASSERT_TRUE(Prepare(CompositeRecord(0x300, SND_C_lTypeSwitch, 32, {3, 2, u32(-1), 0}), &Switch.stHead));

    SND_tdstVoiceParams P = PlainVoiceParams();
    P.a14_lExtra[2] = 20;
    EXPECT_EQ(SND_fn_pChooseSwitchCase(&Switch.stSwitch, &P), &Element(1));
    P.a14_lExtra[2] = 99;
    EXPECT_EQ(SND_fn_pChooseSwitchCase(&Switch.stSwitch, &P), nullptr);
    Switch.stSwitch.lDefault = 30;
    EXPECT_EQ(SND_fn_pChooseSwitchCase(&Switch.stSwitch, &P), &Element(2));
    Switch.stSwitch.lDefault = -1;

    // Without a case the voice is kept, failed, and its first update ends it.
    const s32 lNone = SND_fn_lPlayResource(&Switch.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lNone, -1);
    EXPECT_EQ(BoundInstances(), std::vector<s32>{lNone});
    EXPECT_EQ(SND_fn_fGetInstancePosition(lNone), -1.0f);
    EXPECT_EQ(SND_fn_lGetInstanceWaveMarkers(lNone, nullptr), 1);
    // The voice layer's row of switches reaches the same voice.
    const SND_tdstResourceHandlerRow* pRow = SND_fn_pGetResourceHandlerRow(SND_C_lTypeSwitch);
    const s32 lVoice = SND_g_ResourceInstances[lNone].lVoice;
    EXPECT_EQ(pRow->pfnGetPosition(lVoice), -1.0f);
    EXPECT_TRUE(pRow->pfnUpdateWaveMarkers(lVoice, nullptr));
    SND_tdstVoiceParams Update = PlainVoiceParams();
    EXPECT_FALSE(SND_fn_bUpdateResourceInstance(lNone, &Update, nullptr, nullptr));
    EXPECT_TRUE(BoundInstances().empty());

    // Re-choosing while it plays: a new value switches the element.
    Switch.stSwitch.ulOptions = SND_C_ulSwitchRechooses;
    Element(0).fDuration = Element(1).fDuration = 10.0f;
    P.a14_lExtra[2] = 10;
    const s32 lInstance = SND_fn_lPlayResource(&Switch.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lInstance, -1);
    EXPECT_EQ(PlayingElement(lInstance), 0);
    P.a14_lExtra[2] = 20;
    EXPECT_TRUE(SND_fn_bUpdateResourceInstance(lInstance, &P, nullptr, nullptr));
    EXPECT_EQ(PlayingElement(lInstance), 1);
    EXPECT_EQ(BoundInstances().size(), 2u);
    P.a14_lExtra[2] = 99; // no case any more: the switch ends
    EXPECT_FALSE(SND_fn_bUpdateResourceInstance(lInstance, &P, nullptr, nullptr));
    EXPECT_TRUE(BoundInstances().empty());
}

TEST_F(Composites, ASwitchParameterPastTheGameParametersIsRefused)
{
    SND_tdstAnyResource Switch = {};
    EXPECT_FALSE(Prepare(CompositeRecord(0x301, SND_C_lTypeSwitch, 32, {0, 20, u32(-1), 0}), &Switch.stHead));
    EXPECT_EQ(Switch.stHead.ulFlags & 1, 0u);
    EXPECT_TRUE(Prepare(CompositeRecord(0x301, SND_C_lTypeSwitch, 32, {0, 13, u32(-1), 0}), &Switch.stHead));
}

TEST_F(Composites, AShufflePlaysEveryEntryOncePerRoundAndNeverRepeatsAcrossRounds)
{
    for (u32 i = 0; i < 4; ++i)
    {
        PutWord(&Data, 64 + 12 * i, i);
        PutWord(&Data, 64 + 12 * i + 4, 0x4000);
    }
    SND_tdstAnyResource Random = {};
    ASSERT_TRUE(Prepare(CompositeRecord(0x400, SND_C_lTypeRandom, 64, {4, 0, SND_C_ulRandomShuffle}),
                        &Random.stHead));
    SND_fn_vSeedRandom(); // the manual clock fixes the seed
    s32 lLastOfRound = -1;
    for (u32 ulRound = 0; ulRound < 40; ++ulRound)
    {
        std::vector<bool> Seen(4, false);
        for (u32 i = 0; i < 4; ++i)
        {
            _SND_tdstResource* pPick = SND_fn_pPickRandom(&Random.stRandom);
            ASSERT_NE(pPick, nullptr);
            const s32 lEntry = s32(reinterpret_cast<SND_tdstAnyResource*>(pPick) - GBankObjects);
            EXPECT_FALSE(Seen[lEntry]) << ulRound;
            Seen[lEntry] = true;
            if (i == 0)
            {
                EXPECT_NE(lEntry, lLastOfRound) << ulRound;
            }
            if (i == 3) lLastOfRound = lEntry;
        }
    }
    EXPECT_EQ(Random.stRandom.lLastPick, lLastOfRound);
}

TEST_F(Composites, SilenceMayNotFollowSilenceUnlessTheRandomAllowsIt)
{
    for (u32 i = 0; i < 2; ++i)
    {
        PutWord(&Data, 64 + 12 * i, i);
        PutWord(&Data, 64 + 12 * i + 4, 0x8000);
        PutWord(&Data, 64 + 12 * i + 8, 1);
    }
    SND_tdstAnyResource Random = {};
    ASSERT_TRUE(Prepare(CompositeRecord(0x401, SND_C_lTypeRandom, 64, {2, 0x10000, 0}), &Random.stHead));
    SND_fn_vSeedRandom();
    std::vector<bool> Silences;
    for (u32 i = 0; i < 40; ++i)
        Silences.push_back(SND_fn_pPickRandom(&Random.stRandom) == nullptr);
    for (u32 i = 0; i < 40; ++i)
        EXPECT_EQ(Silences[i], i % 2 == 0) << i;

    Random.stRandom.ulOptions |= SND_C_ulRandomSilenceRepeats;
    for (u32 i = 0; i < 10; ++i)
        EXPECT_EQ(SND_fn_pPickRandom(&Random.stRandom), nullptr);

    // A silence pick keeps a failed voice that ends at its first update.
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lInstance = SND_fn_lPlayResource(&Random.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lInstance, -1);
    EXPECT_EQ(SND_fn_fGetInstancePosition(lInstance), -1.0f);
    const SND_tdstObjectPair Pair = {0xFFFFFFFFu, SND_C_NoObject};
    EXPECT_FALSE(SND_fn_bUpdateInactiveResourceInstance(lInstance, &Pair));
    EXPECT_TRUE(BoundInstances().empty());
}

// A theme record with its parts at 128: {element index, part flags}.
std::vector<u8> ThemeRecord(std::vector<u8>* pData, const std::vector<std::pair<u32, u32>>& Parts,
                            u32 ulStart = 0, u32 ulExtra = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < Parts.size(); ++i)
    {
        PutWord(pData, u32(128 + 16 * i), Parts[i].first);
        PutWord(pData, u32(128 + 16 * i + 4), Parts[i].second);
    }
    return CompositeRecord(0x500, SND_C_lTypeTheme, 128,
                           {ulStart, 0, FloatWord(30.0f), 3, u32(Parts.size()), ulExtra, u32(-65536), 2,
                            0x20000, 1, 1, 0x5, 0x77});
}

TEST_F(Composites, ThemesAreValidatedAtPreparation)
{
    SND_tdstAnyResource Theme = {};
    // Two sections opened before one closes: invalid, and nothing is said.
    EXPECT_FALSE(Prepare(ThemeRecord(&Data, {{0, 1}, {1, 1}, {2, 2}, {3, 2}}), &Theme.stHead));
    EXPECT_EQ(Theme.stHead.ulFlags & 1, 0u);
    EXPECT_EQ(Debug.Text(), "");

    struct Case
    {
        std::vector<std::pair<u32, u32>> Parts;
        u32 ulStart;
        bool bValid;
    };
    for (const Case& C : {Case{{{0, 1}, {1, 0}, {2, 2}}, 0, true}, Case{{{0, 0}, {1, 3}}, 1, true},
                          Case{{{0, 2}, {1, 1}}, 0, false}, Case{{{0, 1}, {1, 0}}, 0, false},
                          Case{{{0, 0}, {1, 0}}, 2, false}})
    {
        EXPECT_EQ(Prepare(ThemeRecord(&Data, C.Parts, C.ulStart), &Theme.stHead), C.bValid) << C.Parts.size();
    }

    // The fields the theme player reads; the first transition time takes the
    // settings' default.
    SND_fn_vSetPlainWord(272, 0x18000);
    SND_fn_vSetPlainWord(296, 4);
    Data.assign(512, 0);
    ASSERT_TRUE(Prepare(ThemeRecord(&Data, {{0, 0}, {1, 0}}, 1, 32), &Theme.stHead));
    const SND_tdstThemeResource& T = Theme.stTheme;
    EXPECT_EQ(T.lLoopStart, 1);
    EXPECT_EQ(T.ulPartCount, 2u);
    EXPECT_EQ(T.lTransitionMode, 3);
    EXPECT_EQ(T.lFadeIn, 0x18000);
    EXPECT_EQ(T.lFadeCurve, 4);
    EXPECT_EQ(T.lFadeOut, 0x20000);
    EXPECT_EQ(T.lFadeOutCurve, 1);
    EXPECT_EQ(T.ulThemeFlags, 1u);
    EXPECT_EQ(T.ulFadeOutTrackMask, 0x5u);
    EXPECT_FLOAT_EQ(SND_fn_fGetResourceDuration(&Theme.stHead), 30.0f);
    EXPECT_EQ(SND_fn_pPartResource(&T.pParts[1]), &Element(1));
    ASSERT_EQ(T.pEndPart, &T.pParts[2]);
    EXPECT_EQ(SND_fn_pPartResource(T.pEndPart), &Element(0));

    // An extra part past the data block is refused.
    EXPECT_FALSE(Prepare(ThemeRecord(&Data, {{0, 0}}, 0, 512 - 128 - 8), &Theme.stHead));
    EXPECT_TRUE(Prepare(ThemeRecord(&Data, {{0, 0}}, 0, 512 - 128 - 16), &Theme.stHead));
}

TEST_F(Composites, ThemesWithoutPartsOrWithOtherPartTypesAreReported)
{
    SND_tdstAnyResource Theme = {};
    EXPECT_FALSE(Prepare(ThemeRecord(&Data, {}), &Theme.stHead));
    EXPECT_EQ(Debug.Text(), " Invalid dynamic parameters for resource : \nThe Theme have no part\n\n");
    SND_fn_vClearReportMarks();
    Debug.Clear();
    GBankObjects[4].stHead.lType = SND_C_lTypeSequence;
    GBankObjects[4].stHead.ulFlags = 1;
    EXPECT_FALSE(Prepare(ThemeRecord(&Data, {{0, 0}, {4, 0}}), &Theme.stHead));
    EXPECT_EQ(Debug.Text(),
              " Invalid dynamic parameters for resource : \nTheme resource only accept TYPE_SAMPLE, "
              "TYPE_MULTITRACK or TYPE_SILENCE as a part.\n");
}

// A theme of the given parts (resource indices, no part flags) played
// max(loop count, 1) times from loop start 0, without an end part.
std::vector<u8> PlainThemeRecord(std::vector<u8>* pData, const std::vector<u32>& Parts, u32 ulLoopCount)
{
    for (size_t i = 0; i < Parts.size(); ++i)
        PutWord(pData, u32(128 + 16 * i), Parts[i]);
    return CompositeRecord(
        0x501, SND_C_lTypeTheme, 128,
        {0, ulLoopCount, FloatWord(0.03f), 0, u32(Parts.size()), 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0});
}

// The theme play's sequence (its instance's voice) and the transition
// instance its theme voice plays (the other bound instance).
const CThemeSequence* SequenceOf(s32 lTheme)
{
    return appWordToPointer<const CThemeSequence>(u32(SND_g_ResourceInstances[lTheme].lVoice));
}
s32 ThemeVoiceOf(s32 lTheme)
{
    for (s32 lInstance : BoundInstances())
        if (lInstance != lTheme) return lInstance;
    return -1;
}

TEST_F(Composites, AThemePlaysItsPartsThroughTheThemePlayer)
{
    // Three short software-mixed samples.
    for (u32 i = 0; i < 3; ++i)
    {
        MakePcmSample(&SamplePart(i), &GSamplePartData[i], 8000, std::vector<s16>(4000, s16(1000 * (i + 1))),
                      0, 0x600 + i);
        SamplePart(i).ulSampleFlags &= ~SND_C_ulSampleLoops;
        SamplePart(i).ulFlags |= 1;
    }
    SND_tdstAnyResource Theme = {};
    ASSERT_TRUE(Prepare(PlainThemeRecord(&Data, {5, 6, 7}, 1), &Theme.stHead));
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lTheme = SND_fn_lPlayResource(&Theme.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lTheme, -1);
    EXPECT_EQ(SND_fn_lThemePlayerCount(), 1);

    // The player started part 0 on a transition voice and handed it part 1.
    const CThemeSequence* pSequence = SequenceOf(lTheme);
    ASSERT_EQ(pSequence->lGetEntryCount(), 3);
    const s32 lVoice = ThemeVoiceOf(lTheme);
    ASSERT_NE(lVoice, -1);
    EXPECT_TRUE(SND_g_ResourceInstances[lVoice].ulState & SND_C_ulInstanceTransition);
    EXPECT_EQ(SND_g_ResourceInstances[lVoice].pResource, &SamplePart(1));
    EXPECT_EQ(pSequence->lGetPosition(), 0);

    // Each transition of the voice reaches the player, which takes the part
    // now heard and hands the voice the next: positions 1 and 2 (then the
    // wrap after the last entry), the voice queued with part 2. The voice
    // ends after the last part, and with it the play.
    std::vector<s32> Positions = {0};
    std::vector<const _SND_tdstResource*> Queued = {&SamplePart(1)};
    bool bEnded = false;
    for (u32 i = 0; i < 600 && !bEnded; ++i)
    {
        Mix();
        SND_tdstVoiceParams Update = PlainVoiceParams();
        if (!SND_fn_bUpdateResourceInstance(lTheme, &Update, nullptr, nullptr))
        {
            bEnded = true;
            break;
        }
        if (pSequence->lGetPosition() != Positions.back()) Positions.push_back(pSequence->lGetPosition());
        const _SND_tdstResource* pQueued = SND_g_ResourceInstances[lVoice].pResource;
        if (pQueued && pQueued != Queued.back()) Queued.push_back(pQueued);
    }
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(Positions, (std::vector<s32>{0, 1, 2, 0}));
    EXPECT_EQ(Queued, (std::vector<const _SND_tdstResource*>{&SamplePart(1), &SamplePart(2)}));
    // After the last part the player finished and was removed; no instance
    // stays bound.
    EXPECT_EQ(SND_fn_lThemePlayerCount(), 0);
    EXPECT_TRUE(BoundInstances().empty());
    for (std::vector<u8>& Frames : GSamplePartData)
        std::vector<u8>().swap(Frames);
}

TEST_F(Composites, ThemeInstancesPauseStopAndAreRefusedWithoutLoadedParts)
{
    SND_tdstAnyResource Theme = {};
    ASSERT_TRUE(Prepare(PlainThemeRecord(&Data, {0, 1}, 0), &Theme.stHead));
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lTheme = SND_fn_lPlayResource(&Theme.stHead, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_NE(lTheme, -1);
    const s32 lVoice = ThemeVoiceOf(lTheme);
    ASSERT_NE(lVoice, -1);
    SND_fn_vPauseResourceInstance(lTheme);
    EXPECT_EQ(SND_g_ResourceInstances[lVoice].lPaused, 1);
    SND_fn_vResumeResourceInstance(lTheme);
    EXPECT_EQ(SND_g_ResourceInstances[lVoice].lPaused, 0);
    // The voice layer's row of themes reaches the same player.
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(SND_C_lTypeTheme)
                  ->pfnGetPosition(SND_g_ResourceInstances[lTheme].lVoice),
              SND_fn_fGetInstancePosition(lTheme));
    // Stopping the only play stops the voice and removes the player.
    SND_fn_vStopResourceInstance(lTheme);
    EXPECT_EQ(SND_fn_lThemePlayerCount(), 0);
    EXPECT_TRUE(BoundInstances().empty());

    // A part that is not loaded stops the play.
    Element(1).ulFlags = 0;
    EXPECT_EQ(SND_fn_lPlayResource(&Theme.stHead, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(Debug.Text().find("One or more parts of Theme is not loaded.") != std::string::npos);
    EXPECT_EQ(SND_fn_lThemePlayerCount(), 0);
}

// A MultiLayer bank record (84 bytes) whose layers lie at LayerOffset of the
// data block.
std::vector<u8> MultiLayerRecord(u32 ulLayerCount, u32 ulLayerOffset)
{
    std::vector<u8> R(84, 0);
    PutWord(&R, SND_C_ulBinaryId, 0x700);
    PutWord(&R, SND_C_ulBinaryType, u32(SND_C_lTypeMultiLayer));
    PutWord(&R, 28, ulLayerCount);
    PutWord(&R, 32, ulLayerOffset);
    return R;
}

TEST_F(Composites, AMultiLayerRelocatedAtPreparationPlaysItsLayersThroughTheResourceLayer)
{
    // Layer 0: element 0 with a volume curve over parameter 3; layer 1:
    // element 1 while parameter bit 2 is set.
    // Relocation rewrites the block in place, so each preparation gets the
    // bank's words afresh.
    const auto WriteBankWords = [this]
    {
        const std::vector<u32> Layers = {0, 1, 64, u32(-1), 0, 0, 0, 1, 0, 0, 2, 0, 0, 0};
        for (size_t i = 0; i < Layers.size(); ++i)
            PutWord(&Data, u32(8 + 4 * i), Layers[i]);
        const std::vector<u32> Curve = {SND_C_lCurveVolume, 3, 2, 96, 0, 0, 0, u32(-10 * 65536), 100, 0};
        for (size_t i = 0; i < Curve.size(); ++i)
            PutWord(&Data, u32(64 + 4 * i), Curve[i]);
    };
    WriteBankWords();
    SND_tdstAnyResource MultiLayer = {};
    ASSERT_TRUE(Prepare(MultiLayerRecord(2, 8), &MultiLayer.stHead));
    EXPECT_EQ(MultiLayer.stHead.ulFlags & 1, 1u);
    // Relocated in place: resources and curves are address words now.
    const SND_tdstMultiLayerResource& M = MultiLayer.stMultiLayer;
    ASSERT_EQ(M.ulLayerCount, 2u);
    EXPECT_EQ(M.pLayers[0].ulResource, appPointerToWord(&Element(0)));
    EXPECT_EQ(M.pLayers[1].ulResource, appPointerToWord(&Element(1)));
    EXPECT_EQ(M.pLayers[0].ulCurves, appPointerToWord(Data.data() + 64));
    // Two layers have no one length.
    EXPECT_EQ(SND_fn_fGetResourceDuration(&MultiLayer.stHead), -1.0f);

    SND_tdstMultiLayerParams Values = {};
    Values.a32_lValues[3] = 50;
    Values.ulFlags = 1u << 2;
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lInstance = SND_fn_lPlayResource(&MultiLayer.stHead, -1, &P, 0, 0, &Values, nullptr);
    ASSERT_NE(lInstance, -1);
    // The MultiLayer's instance and one instance per layer, each on its
    // element's voice.
    std::vector<const _SND_tdstResource*> Playing;
    for (s32 l : BoundInstances())
        Playing.push_back(SND_g_ResourceInstances[l].pResource);
    EXPECT_EQ(Playing, (std::vector<const _SND_tdstResource*>{&MultiLayer.stHead, &Element(0), &Element(1)}));

    // Updates reach the layers with the resource layer's own records.
    SND_tdstVoiceParams Update = PlainVoiceParams();
    EXPECT_TRUE(SND_fn_bUpdateResourceInstance(lInstance, &Update, &Values, nullptr));
    const SND_tdstObjectPair Pair = {0, 0};
    EXPECT_TRUE(SND_fn_bUpdateInactiveResourceInstance(lInstance, &Pair));
    EXPECT_EQ(BoundInstances().size(), 3u);
    SND_fn_vStopResourceInstance(lInstance);
    EXPECT_TRUE(BoundInstances().empty());

    // One layer: its element's length. A layer array past the data block is
    // refused at preparation, and the MultiLayer does not play.
    WriteBankWords();
    ASSERT_TRUE(Prepare(MultiLayerRecord(1, 8), &MultiLayer.stHead));
    EXPECT_FLOAT_EQ(SND_fn_fGetResourceDuration(&MultiLayer.stHead), 0.01f);
    EXPECT_FALSE(Prepare(MultiLayerRecord(2, u32(Data.size()) - 28), &MultiLayer.stHead));
    Debug.Clear();
    EXPECT_EQ(SND_fn_lPlayResource(&MultiLayer.stHead, -1, &P, 0, 0, &Values, nullptr), -1);
    EXPECT_NE(Debug.Text().find("The sound resource 0x700 is not loaded."), std::string::npos);
}
} // namespace

TEST(CompositeRows, WithoutTheResourceLayerTheVoiceLayersCompositeRowsFail)
{
    for (s32 lType = SND_C_lTypeSequence; lType <= SND_C_lTypeTheme; ++lType)
    {
        const SND_tdstResourceHandlerRow* pRow = SND_fn_pGetResourceHandlerRow(lType);
        EXPECT_EQ(pRow->pfnGetPosition(0), -1.0f) << lType;
        EXPECT_FALSE(pRow->pfnUpdate(0, nullptr)) << lType;
        EXPECT_FALSE(pRow->pfnSetParams(0, nullptr, 0)) << lType;
    }
}
