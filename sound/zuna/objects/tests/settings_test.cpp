/*
 * Checks the sound settings: switches, stream limits, copied tables, track value lists and words
 * addressed by byte offset. Most setters only take effect between initialisation and shutdown, so
 * the tests call the initialisation themselves and the fixture only shuts down. Record tables are
 * built as raw bytes, loaded through the setters and read back through the lookups or the shared
 * settings structure. The last test follows which values survive a shutdown and a new start.
 */
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <cstring>
#include <vector>

namespace
{
// There is no SetUp on purpose: one test needs the state before initialisation, and the others
// choose when to start it.
class SoundSettings : public SoundTest
{
protected:
    void TearDown() override
    {
        SND_fn_vDesInitSettings();
        SoundTest::TearDown();
    }
};

// A 260-byte track value record: name, then the resource id.
std::vector<u8> TrackValueRecords(std::initializer_list<std::pair<const char*, u32>> Records)
{
    std::vector<u8> Bytes;
    for (const auto& [Name, Id] : Records)
    {
        // The zero fill ends shorter names with a terminator, since only the characters themselves
        // are copied in.
        u8 Record[SND_C_ulTrackValueRecordSize] = {};
        std::memcpy(Record, Name, std::strlen(Name));
        std::memcpy(Record + SND_C_ulTrackValueNameSize, &Id, 4);
        Bytes.insert(Bytes.end(), Record, Record + sizeof(Record));
    }
    return Bytes;
}

TEST_F(SoundSettings, GuardedSettersWaitForInitialisation)
{
    // Before initialisation these calls are ignored without a failure, and the getters below
    // answer with 0 or null.
    SND_fn_vSetLocalised(1);
    SND_fn_vSetStreamLimit(7);
    SND_fn_vSetStreamPrefetchLength(0x4000);
    SND_fn_vSetSettingsWord(SND_C_ulWord140, 3);
    const SND_tdstOcclusionMaterial Material{9, -6.0f};
    SND_fn_vSetOcclusionMaterials(&Material, 1);
    const auto Tracks = TrackValueRecords({{"Music", 12}});
    SND_fn_vSetTrackValueLists(Tracks.data(), 1);
    EXPECT_FALSE(SND_fn_bIsLocalised());
    EXPECT_EQ(SND_fn_lGetStreamLimit(), 0);
    EXPECT_EQ(SND_fn_ulGetStreamPrefetchLength(), 0u);
    EXPECT_EQ(SND_g_stSettings.bWord140Set, 0u);
    EXPECT_EQ(SND_fn_pFindOcclusionMaterial(9), nullptr);
    EXPECT_EQ(SND_fn_pFindValueList(12), nullptr);

    SND_fn_vInitSettings();
    SND_fn_vSetLocalised(1);
    SND_fn_vSetStreamLimit(7);
    EXPECT_TRUE(SND_fn_bIsLocalised());
    // The limit reads 0 until the prefetch length is set.
    EXPECT_EQ(SND_fn_lGetStreamLimit(), 0);
    SND_fn_vSetStreamPrefetchLength(0x4000);
    // The limit set earlier was kept all along; setting the prefetch length only makes it visible.
    EXPECT_EQ(SND_fn_lGetStreamLimit(), 7);
    EXPECT_EQ(SND_fn_ulGetStreamPrefetchLength(), 0x4000u);
}

TEST_F(SoundSettings, TablesCopyTheirRecordsAndLookUpTheFirstMatch)
{
    SND_fn_vInitSettings();
    // Id 9 appears twice with different factors, so the result shows which record a lookup takes:
    // the earlier one, -6.0.
    const SND_tdstOcclusionMaterial Materials[] = {{4, -3.0f}, {9, -6.0f}, {9, -9.0f}};
    SND_fn_vSetOcclusionMaterials(Materials, 3);
    ASSERT_NE(SND_fn_pFindOcclusionMaterial(9), nullptr);
    EXPECT_EQ(SND_fn_pFindOcclusionMaterial(9)->fFactor, -6.0f);
    EXPECT_NE(SND_fn_pFindOcclusionMaterial(9), &Materials[1]); // a copy
    EXPECT_EQ(SND_fn_pFindOcclusionMaterial(5), nullptr);

    SND_tdstReverbPreset Presets[2] = {{1, {10}}, {2, {20}}};
    SND_fn_vSetReverbPresets(Presets, 2);
    EXPECT_EQ(SND_fn_pFindReverbPreset(2)->a5_ulWords[0], 20u);

    // A count of 0 or a null pointer clears a table.
    SND_fn_vSetOcclusionMaterials(Materials, 0);
    // Id 4 was in the table before, so null here means that the old records are gone and not just
    // unmatched.
    EXPECT_EQ(SND_fn_pFindOcclusionMaterial(4), nullptr);
    SND_fn_vSetReverbPresets(nullptr, 2);
    EXPECT_EQ(SND_g_stSettings.pReverbPresets, nullptr);
    EXPECT_EQ(SND_g_stSettings.ulReverbPresetCount, 0u);
}

TEST_F(SoundSettings, RegisteredSoundsStartUnresolved)
{
    SND_fn_vInitSettings();
    u8 Records[32] = {};
    // Two records of four words each: a number, an editor id and two floats given as their bits,
    // 0x3F800000 for 1.0 and 0x40000000 for 2.0.
    const u32 Words[8] = {5, 0x1234, 0x3F800000u, 0x40000000u, 6, 0x5678, 0, 0};
    std::memcpy(Records, Words, sizeof(Records));
    SND_fn_vSetRegisteredSounds(Records, 2);
    ASSERT_EQ(SND_g_stSettings.ulRegisteredSoundCount, 2u);
    const SND_tdstRegisteredSound& Second = SND_g_stSettings.pRegisteredSounds[1];
    EXPECT_EQ(SND_g_stSettings.pRegisteredSounds[0].a2_fValues[1], 2.0f);
    EXPECT_EQ(Second.lWord, 6);
    EXPECT_EQ(Second.ulEditorId, 0x5678u);
    // The source records carry no event pointer, so loading has to set it to null.
    EXPECT_EQ(Second.pEvent, nullptr);
    // Without a data layer in this program nothing resolves, and without the
    // voice layer up no renderer takes the settings.
    SND_fn_vResolveRegisteredSounds();
    EXPECT_EQ(Second.pEvent, nullptr);
    EXPECT_FALSE(SND_fn_bRendererAcceptsSettings(nullptr));
    SND_fn_vSetRegisteredSounds(nullptr, 0);
    EXPECT_EQ(SND_g_stSettings.pRegisteredSounds, nullptr);
}

TEST_F(SoundSettings, TrackValueListsKeepRecordOrder)
{
    SND_fn_vInitSettings();
    auto Records = TrackValueRecords({{"Drums", 7}, {"Strings", 7}, {"Choir", 8}});
    // A name that fills its 256 bytes without a terminator.
    std::memset(Records.data() + 2 * SND_C_ulTrackValueRecordSize, 'n', SND_C_ulTrackValueNameSize);
    SND_fn_vSetTrackValueLists(Records.data(), 3);
    EXPECT_EQ(SND_g_stSettings.ulTrackValueRecordCount, 3u);
    EXPECT_EQ(SND_g_TrackValueLists.Count(), 3);
    // Two lists share id 7, and the lookup gives the one loaded first.
    EXPECT_EQ(SND_fn_pFindValueList(7), &SND_g_TrackValueLists.Nth(0)->Value->stValues);
    EXPECT_STREQ(SND_g_TrackValueLists.Nth(1)->Value->stName.CStr(), "Strings");
    EXPECT_EQ(SND_g_TrackValueLists.Nth(2)->Value->stName.Length(), SND_C_ulTrackValueNameSize);
    EXPECT_EQ(SND_fn_pFindValueList(7)->ulCount, 0u);
    EXPECT_EQ(SND_fn_pFindValueList(9), nullptr);
    // A second load replaces the lists.
    const auto Again = TrackValueRecords({{"Bass", 9}});
    SND_fn_vSetTrackValueLists(Again.data(), 1);
    EXPECT_EQ(SND_g_TrackValueLists.Count(), 1);
    // Id 7 belonged only to the first load, so finding nothing proves that the old lists were
    // dropped and not added to.
    EXPECT_EQ(SND_fn_pFindValueList(7), nullptr);
}

TEST_F(SoundSettings, WordsPlainWordsAndTheFloatThatOutlivesShutdown)
{
    SND_fn_vInitSettings();
    SND_fn_vSetSettingsFloat148(2.5f);
    // The offset picks the slot as (offset - 152) / 4: 156 lands in slot 1 and 172 in slot 5.
    SND_fn_vSetSettingsWord(152, 1);
    SND_fn_vSetSettingsWord(156, 2);
    SND_fn_vSetSettingsWord(172, 6);
    SND_fn_vSetSettingsWord(174, 9); // not a word of the header
    EXPECT_EQ(SND_g_stSettings.a6_ulWords152[1], 2u);
    EXPECT_EQ(SND_g_stSettings.a6_ulWords152[5], 6u);
    EXPECT_EQ(SND_g_stSettings.a3_bWords152Set[1], 1u);

    // Each word gets its own offset as value, so a write to the wrong slot would show up.
    for (u32 Offset = 256; Offset <= 300; Offset += 4)
        SND_fn_vSetPlainWord(Offset, Offset);
    EXPECT_EQ(SND_fn_ulGetPlainWord(256), 256u);
    EXPECT_EQ(SND_fn_ulGetPlainWord(300), 300u);
    // Offsets 264 and 288 fall inside the range but don't take plain writes, so they still read 0.
    EXPECT_EQ(SND_fn_ulGetPlainWord(264), 0u);
    EXPECT_EQ(SND_fn_ulGetPlainWord(288), 0u);
    SND_fn_vSetEventTableSwitch(1);
    EXPECT_EQ(SND_fn_ulGetEventTableSwitch(), 1u);

    // Shutdown and restart keep the float together with its set mark. Slot 1 keeps its value 2 but
    // loses its mark, so value and mark have to be read separately.
    SND_fn_vDesInitSettings();
    SND_fn_vSetSettingsFloat148(9.0f); // ignored: not initialised
    SND_fn_vInitSettings();
    EXPECT_EQ(SND_g_stSettings.fValue148, 2.5f);
    EXPECT_EQ(SND_g_stSettings.bFloat148Set, 1u);
    EXPECT_EQ(SND_g_stSettings.a6_ulWords152[0], 0u); // +152 and +160 are cleared
    EXPECT_EQ(SND_g_stSettings.a6_ulWords152[1], 2u);
    EXPECT_EQ(SND_g_stSettings.a3_bWords152Set[1], 0u);
}
} // namespace
