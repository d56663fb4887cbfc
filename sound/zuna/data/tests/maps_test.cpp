/*
 * Builds small maps files in memory, stores them under the names the engine opens, and checks how
 * maps and SubMaps are loaded, linked, refused and released. A MapsSpec is turned into bytes, the
 * cached descriptors are dropped so that the new bytes are read, and a map is then loaded by name.
 * Results are read back from the global slots and caches, failures also from the text gathered in
 * Debug. Because that state is global, the looping cases clear the report marks and text between
 * rounds and unload a map that did load.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/project_fixture.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/resources/snd_resources.h"

#include "tools/sound_fixtures/event_table_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace maps_test
{
// Searches for a part of the text, because Debug joins the reports of several calls into one
// string.
bool Said(const std::string& Text, const std::string& Message)
{
    return Text.find(Message) != std::string::npos;
}

// A slot has two parts: part 0 comes from the common MAPS.SM5 and part 1 from the localised
// MAPS.LM5. The reference is to the global slot itself, so later loads and unloads show through
// it.
SND_tdstMapPart& Part(u32 ulSlot, u32 ulPart = 0)
{
    return SND_g_a2_stMapSlots[ulSlot].a2_stParts[ulPart];
}

// The slot for an ordinary map such as Level1; the map named Fix lives in its own slot,
// SND_C_ulMapFixSlot.
SND_tdstMapPart& Level(u32 ulPart = 0)
{
    return Part(SND_C_ulCurrentMapSlot, ulPart);
}

class SoundMaps : public SoundProjectTest
{
protected:
    // Replaces MAPS.SM5 and forgets the cached descriptors.
    void PutMaps(const MapsSpec& Spec)
    {
        PutBytes("MAPS.SM5", BuildMapsBigFile(Spec));
        // Must follow the write: a load that still found the earlier descriptors cached would look
        // for blocks at the old file's offsets.
        SND_fn_vDropMapsCache(false);
    }
    // A report code that has printed is marked and stays quiet until the marks are cleared.
    // Clearing the text alone would therefore hide a repeated error, and clearing the marks alone
    // would let an old message satisfy a new check.
    void Fresh()
    {
        SND_fn_vClearReportMarks();
        Debug.Clear();
    }
};
} // namespace maps_test
using namespace maps_test;

// Reads the writer's output by raw offsets without running the loader, so a layout mistake in the
// fixture shows up here and not as a puzzling load failure in the later cases.
TEST(SoundMapsFixture, TheBigFileWriterPlacesEveryFieldWhereTheTablesSay)
{
    const MapsSpec Spec = StandardMaps(false);
    const std::vector<u8> File = BuildMapsBigFile(Spec);
    // The header's three words are the version, the offset of the descriptor table and the number
    // of descriptors, here Fix and Level1.
    EXPECT_EQ(FixtureWord(File, 0x00), 0x00180007u);
    EXPECT_EQ(FixtureWord(File, 0x04), kMapsHeaderBytes);
    EXPECT_EQ(FixtureWord(File, 0x08), 2u);
    // Descriptor 1 (Level1): not the fix, id 2, its block right after Fix's.
    const u32 ulLevel = kMapsHeaderBytes + kMapsDescriptorBytes;
    EXPECT_EQ(FixtureWord(File, kMapsHeaderBytes + 0x00), 1u);
    EXPECT_EQ(FixtureWord(File, ulLevel + 0x00), 0u);
    EXPECT_EQ(FixtureWord(File, ulLevel + 0x04), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&File[ulLevel + kDescriptorNameAt])), "Level1");
    const u32 ulFixBlock = FixtureWord(File, kMapsHeaderBytes + kDescriptorBlockOffsetAt);
    const u32 ulBlock = FixtureWord(File, ulLevel + kDescriptorBlockOffsetAt);
    // Map blocks start right behind the table, so with two descriptors the first block lies at the
    // header size plus 2 x 52 bytes.
    EXPECT_EQ(ulFixBlock, kMapsHeaderBytes + 2 * kMapsDescriptorBytes);
    EXPECT_EQ(ulBlock, ulFixBlock + FixtureWord(File, kMapsHeaderBytes + kDescriptorBlockSizeAt));
    // Level1's header: E 7, R1 2, R2 1, S 2, data area at R2 x 84, 40 bytes.
    EXPECT_EQ(FixtureWord(File, ulBlock + kMapEventCountAt), 7u);
    EXPECT_EQ(FixtureWord(File, ulBlock + kMapFirstCountAt), 2u);
    EXPECT_EQ(FixtureWord(File, ulBlock + kMapSecondCountAt), 1u);
    EXPECT_EQ(FixtureWord(File, ulBlock + kMapSubMapCountAt), 2u);
    EXPECT_EQ(FixtureWord(File, ulBlock + kMapDataOffsetAt), kMapRecordBytes);
    EXPECT_EQ(FixtureWord(File, ulBlock + kMapDataSizeAt), 40u);
    // Events, then the first table's silences, the second table's sequence.
    const u32 ulEvents = ulBlock + kMapHeaderBytes;
    // An event's second word is its type; this one belongs to event 5, counted from 0.
    EXPECT_EQ(FixtureWord(File, ulEvents + 5 * kMapEventBytes + 4), 11u);
    // Seven events lie between the block's header and the resource records, so the first table
    // starts after 7 x kMapEventBytes.
    const u32 ulFirst = ulEvents + 7 * kMapEventBytes;
    EXPECT_EQ(FixtureWord(File, ulFirst), kLevelSilenceA);
    // A record starts with its id, followed by its type word.
    EXPECT_EQ(FixtureWord(File, ulFirst + 4), 8u);
    EXPECT_EQ(FixtureWord(File, ulFirst + 2 * kMapRecordBytes), kLevelSequence);
    // The SubMap block: record 1 is SubMap 5 with two references and one
    // 16-byte sub-block of kind 1 whose data lies after the last block.
    const u32 ulSubMaps = ulFirst + 3 * kMapRecordBytes + 40;
    const u32 ulRecord = ulSubMaps + kSubMapRecordBytes;
    // Record 0 has the id -1, which marks the fixed SubMap that is loaded together with its map.
    EXPECT_EQ(FixtureWord(File, ulSubMaps), u32(-1));
    EXPECT_EQ(FixtureWord(File, ulRecord), u32(kLevelSubMap));
    EXPECT_EQ(FixtureWord(File, ulRecord + 0x08), 2u);
    EXPECT_EQ(FixtureWord(File, ulRecord + 0x10), 1u);
    // The sub-block list's offset counts from the start of the SubMap block, while the data offset
    // in the sub-block's last word counts from the start of the file.
    const u32 ulSubBlock = ulSubMaps + FixtureWord(File, ulRecord + 0x0C);
    EXPECT_EQ(FixtureWord(File, ulSubBlock), 1u);
    EXPECT_EQ(FixtureWord(File, ulSubBlock + 4), 16u);
    EXPECT_EQ(FixtureWord(File, ulSubBlock + 8), 16u);
    // The data is the last 16 bytes of the file, so its offset is the file size minus 16 and the
    // file's last byte is the data's byte 15.
    EXPECT_EQ(FixtureWord(File, ulSubBlock + 12), u32(File.size() - 16));
    EXPECT_EQ(File.back(), 0xA5);
}

// Follows one load from the file's index words to linked pointers: resources first, then the
// events that refer to them, then the limits of the lookups and the unload.
TEST_F(SoundMaps, ALevelMapLoadsItsResourcesAndLinksItsEvents)
{
    LoadStandardProject();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1")) << Debug.Text();
    const SND_tdstMapPart& L = Level();
    EXPECT_EQ(L.lMapId, 2);
    // The fixed SubMap came in with the map; no SubMap has been asked for yet.
    EXPECT_TRUE(L.bFixedSubMapLoaded);
    // Both tables end up in one array: two resources from the first table at 0 and 1, one from the
    // second at 2.
    ASSERT_EQ(L.lResourceCount, 3);
    // With R1 = 2 and R2 = 1 the second table's first record is resource 2.
    EXPECT_EQ(L.pResources[2].stHead.ulId, kLevelSequence);
    EXPECT_EQ(L.pResources[2].stHead.lType, SND_C_lTypeSequence);
    EXPECT_TRUE(SND_fn_lIsResourceLoaded(&L.pResources[2].stHead));
    EXPECT_EQ(SND_fn_pResolveMapResourceById(kLevelSequence), &L.pResources[2].stHead);
    EXPECT_EQ(SND_fn_pResolveResourceById(kLevelSilenceB), &L.pResources[1].stHead);
    // The sequence's elements are the two silences.
    const SND_tdstSequenceResource& Sequence = L.pResources[2].stSequence;
    ASSERT_EQ(Sequence.ulElementCount, 2u);
    EXPECT_EQ(appWordToPointer<_SND_tdstResource>(Sequence.pElements[1]), &L.pResources[1].stHead);
    // The first table is gone once the map is loaded.
    EXPECT_EQ(L.pHeader->ulFirstTable, 0u);
    // A plain index word points into the first table, so even index 0 finds nothing once that
    // table has been released.
    EXPECT_EQ(SND_fn_pGetMapBinaryRecord(0), nullptr);

    // Events: every one linked, references as address words.
    SND_tdstEvent* pEvents = appWordToPointer<SND_tdstEvent>(L.pHeader->ulEvents);
    for (u32 i = 0; i < 7; ++i)
        EXPECT_TRUE(pEvents[i].ulFlags & SND_C_ulEventLoaded) << i;
    // Linking replaces the index words of the file by addresses. A target may be a resource
    // (events 0 and 1), another event (event 2) or a list whose words are linked in turn (event
    // 6).
    EXPECT_EQ(appWordToPointer<_SND_tdstResource>(pEvents[0].ulTarget), &L.pResources[0].stHead);
    EXPECT_EQ(appWordToPointer<_SND_tdstResource>(pEvents[1].ulTarget), &L.pResources[2].stHead);
    EXPECT_EQ(appWordToPointer<SND_tdstEvent>(pEvents[2].ulTarget), &pEvents[1]);
    EXPECT_EQ(appWordToPointer<SND_tdstEvent>(pEvents[4].a10_ulWords[0]), &pEvents[0]);
    const u32* pList = appWordToPointer<u32>(pEvents[6].ulTarget);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(appWordToPointer<SND_tdstEvent>(pList[1]), &pEvents[1]);
    EXPECT_NE(pEvents[5].a10_ulWords[1], 0u);
    SND_tdstEvent* pFound = nullptr;
    // The editor ids of the level's events run on from kLevelEventFirst, so the id plus 3 must
    // give event 3. The result 1 means found.
    EXPECT_EQ(SND_fn_lResolveEventByEditorId(&pFound, kLevelEventFirst + 3), 1);
    EXPECT_EQ(pFound, &pEvents[3]);

    // Index words past their counts name nothing.
    EXPECT_EQ(SND_fn_pGetMapResource(3), nullptr);
    EXPECT_EQ(SND_fn_pGetMapResource(0xFFFF), nullptr);
    EXPECT_EQ(SND_fn_pGetMapEvent(7), nullptr);
    // With the second-table bit set, the index still counts over both tables. With R1 = 2 and R2 =
    // 1, index 2 is the one valid value: 1 falls in the first table and 3 lies past the end.
    EXPECT_EQ(SND_fn_pGetMapBinaryRecord(SND_C_ulIndexSecondTable | 3), nullptr);
    EXPECT_EQ(SND_fn_pGetMapBinaryRecord(SND_C_ulIndexSecondTable | 1), nullptr);
    EXPECT_NE(SND_fn_pGetMapBinaryRecord(SND_C_ulIndexSecondTable | 2), nullptr);

    // Asking for the loaded map again keeps it.
    const SND_tdstMapHeader* pHeader = L.pHeader;
    // Map names are compared without regard to case. An unchanged header address shows that the
    // map was kept and not loaded afresh.
    EXPECT_TRUE(SND_fn_bLoadSoundMapByName("LEVEL1"));
    EXPECT_EQ(Level().pHeader, pHeader);
    EXPECT_TRUE(SND_fn_bUnloadCurrentMap(false));
    EXPECT_EQ(Level().pHeader, nullptr);
    EXPECT_EQ(Level().lMapId, SND_C_lNoMap);
}

// Plays event 1, whose target is the sequence of two silences, and then takes the map away while
// it plays.
TEST_F(SoundMaps, AnEventOfTheLoadedMapPlays)
{
    LoadStandardProject();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1"));
    SND_tdstEvent* pEvent = nullptr;
    SND_fn_lResolveEventByEditorId(&pEvent, kLevelEventFirst + 1);
    ASSERT_NE(pEvent, nullptr);
    SND_tdstObjectCallbacks Callbacks = {};
    // The play call needs a registered object type, so an empty set of callbacks is registered to
    // obtain one.
    const u32 ulType = SND_fn_vRegisterObjectCallbacks(&Callbacks, nullptr);
    const s32 lHandle = SND_fn_lPlaySoundEvent(1, ulType, pEvent, nullptr, 0, 0, 0.0f);
    EXPECT_NE(lHandle, -1);
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(lHandle));
    // Unloading the map stops what plays from it, its event instances at once
    // (they would keep the freed event record).
    EXPECT_TRUE(SND_fn_bUnloadCurrentMap(false));
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(lHandle));
    // No check follows: the update has to get through with the map and its event record already
    // freed.
    SND_fn_vUpdateSnd();
}

// The version word is one below the 0x00180007 that the writer normally stores. The load must stop
// there without keeping descriptors from the file.
TEST_F(SoundMaps, AMapsFileOfAnotherVersionLeavesTheCacheEmpty)
{
    LoadStandardProject();
    MapsSpec Spec = StandardMaps(false);
    Spec.ulVersion = 0x00180006;
    PutMaps(Spec);
    EXPECT_FALSE(SND_fn_bLoadSoundMapByName("Level1"));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Invalid Maps BigFile version number."));
    EXPECT_FALSE(SND_g_a2_stMapsCaches[0].bLoaded);
    // A refused file leaves the version entry at -2 and not at the number that was read.
    EXPECT_EQ(SND_g_a2_stMapsCaches[0].lVersion, -2);
    EXPECT_EQ(SND_g_a2_stMapsCaches[0].pDescriptors, nullptr);
}

// Walks through the order the two slots demand: Fix must be loaded before another map and unloaded
// after it. Loading Fix again while it is in place succeeds even with Level1 loaded, because
// nothing has to be done.
TEST_F(SoundMaps, TheMapFixComesFirstAndGoesLast)
{
    LoadStandardProject();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1"));
    EXPECT_FALSE(SND_fn_bLoadSoundMapByName("Fix"));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot load Map Fix, another Map is already loaded."));
    ASSERT_TRUE(SND_fn_bUnloadCurrentMap(false));
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Fix")) << Debug.Text();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1"));
    EXPECT_TRUE(SND_fn_bLoadSoundMapByName("Fix")); // loaded already
    Fresh();
    EXPECT_FALSE(SND_fn_bUnloadMapFix(false));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot unload Map Fix, Current Map must be unloaded first."));
    // Both slots resolve: the fix's event through its own index words.
    SND_tdstEvent* pEvent = nullptr;
    SND_fn_lResolveEventByEditorId(&pEvent, kFixEvent);
    ASSERT_NE(pEvent, nullptr);
    // The event's target has to be a resource of Fix's slot. Index 0 is valid in both maps, so
    // linking against the wrong slot would give Level1's first silence.
    EXPECT_EQ(appWordToPointer<_SND_tdstResource>(pEvent->ulTarget),
              &Part(SND_C_ulMapFixSlot).pResources[0].stHead);
    EXPECT_NE(SND_fn_pResolveMapResourceById(kFixSilence), nullptr);
    // Unloading the layer takes both maps down by itself, without the separate unload calls that
    // the order rule above would ask for.
    EXPECT_TRUE(SND_fn_bUnloadMapLayer());
    EXPECT_FALSE(SND_g_a2_stMapSlots[SND_C_ulMapFixSlot].bLoaded);
    EXPECT_EQ(Part(SND_C_ulMapFixSlot).pHeader, nullptr);
    // The project is still loaded and a layer that is not running refuses to be unloaded, so it is
    // started again before the case ends.
    SND_fn_bInitMapLayer();
}

// The fixed SubMap is found after the map itself is in memory, so its absence has to undo a load
// that was nearly finished.
TEST_F(SoundMaps, AMapWithoutItsFixedSubMapIsUnloadedAgain)
{
    LoadStandardProject();
    MapsSpec Spec = StandardMaps(false);
    // The first SubMap in the list is the fixed one with the id -1; SubMap 5 stays in the file.
    Spec.Maps[1].SubMaps.erase(Spec.Maps[1].SubMaps.begin());
    PutMaps(Spec);
    EXPECT_FALSE(SND_fn_bLoadSoundMapByName("Level1"));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot find SubMap."));
    EXPECT_EQ(Level().lMapId, SND_C_lNoMap);
    EXPECT_EQ(Level().pHeader, nullptr);
    EXPECT_EQ(Level().pResources, nullptr);
    EXPECT_FALSE(SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].bLoaded);
    // The caches were dropped with the failure.
    EXPECT_FALSE(SND_g_a2_stMapsCaches[0].bLoaded);
}

// Takes SubMap 5 through load, repeated load and unload, then tries the requests that have to be
// refused. Fresh stands between the refusals so that a message can only come from the call just
// made.
TEST_F(SoundMaps, SubMapsChangeLoadAndUnloadOnce)
{
    LoadStandardProject();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1"));
    ASSERT_TRUE(SND_fn_bChangeSubMap(kLevelSubMap)) << Debug.Text();
    EXPECT_EQ(Level().lSubMapId, kLevelSubMap);
    ASSERT_EQ(Level().lSubBlockCount, 1);
    // Byte 15 is the last of the 16 data bytes, so this shows that the data was read to its end
    // from the right place.
    EXPECT_EQ(static_cast<const u8*>(Level().pSubBlocks[0].pData)[15], 0xA5);
    EXPECT_TRUE(SND_fn_bChangeSubMap(kLevelSubMap)); // already loaded: nothing happens
    EXPECT_EQ(Level().lSubBlockCount, 1);
    EXPECT_TRUE(SND_fn_bUnloadSubMap(kLevelSubMap, false));
    EXPECT_EQ(Level().pSubBlocks, nullptr);
    Fresh();
    EXPECT_FALSE(SND_fn_bUnloadSubMap(kLevelSubMap, false));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Can't unload SubMap, there's no SubMap currently loaded."));
    Fresh();
    // The id -1 cannot be loaded by hand, since the fixed SubMap is already there for as long as
    // its map is.
    EXPECT_FALSE(SND_fn_bLoadSubMap(-1, false));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Submap fix of map already loaded."));
    Fresh();
    // The level has the SubMaps -1 and 5, so 9 passes the check for a loaded map and fails in the
    // search.
    EXPECT_FALSE(SND_fn_bChangeSubMap(9));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot find SubMap."));
    Fresh();
    // (Stopping the sounds of SubMap -2 reports first, under the same code.)
    EXPECT_FALSE(SND_fn_bUnloadSubMap(SND_C_lNoMap, false));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot stop sounds of SubMap, SubMap not found."));
    ASSERT_TRUE(SND_fn_bUnloadCurrentMap(false));
    Fresh();
    EXPECT_FALSE(SND_fn_bChangeSubMap(kLevelSubMap));
    EXPECT_TRUE(Said(Debug.Text(), "No map is currenlty loaded; cannot change SubMap."));
}

// A missing sub-block kind does not stop the map from loading. It comes to light when SubMap 7 is
// requested, and that load must then be undone as a whole.
TEST_F(SoundMaps, ASampleWhoseSubBlockKindTheSubMapLacksIsNotPrepared)
{
    LoadStandardProject();
    MapsSpec Spec = StandardMaps(false);
    // A memory sample (kind 0 by its flags) in the second table, record 3,
    // named by SubMap 7, which carries only a sub-block of kind 1.
    std::vector<u8> Sample(kMapRecordBytes, 0);
    // The first two words of a record are its id and its type; the rest stays zero, which includes
    // the flags that select kind 0.
    PutFixtureWord(&Sample, 0, 0x00010003);
    PutFixtureWord(&Sample, 4, SND_C_lTypeSample);
    Spec.Maps[1].Second.push_back(Sample);
    // The new record is number 3 because the count runs over both tables: two silences, the
    // sequence, then this sample. The SubMap names it by that number with the second-table bit
    // set.
    Spec.Maps[1].SubMaps.push_back(
        {7, {{SND_C_ulIndexSecondTable | 3, 0}}, {{1, 0, std::vector<u8>(16, 1)}}});
    PutMaps(Spec);
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1")) << Debug.Text();
    // The map load leaves the sample unprepared, since its data would have to come from a SubMap.
    EXPECT_FALSE(SND_fn_lIsResourceLoaded(&Level().pResources[3].stHead));
    EXPECT_FALSE(SND_fn_bChangeSubMap(7));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot find SubBlock in SubMap list.")) << Debug.Text();
    EXPECT_EQ(Level().pSubBlocks, nullptr);
    EXPECT_EQ(Level().lSubMapId, SND_C_lNoMap);
}

// Counts, offsets, sizes and names read from the big file are checked before
// use: each broken file fails the load and leaves the slot empty.
TEST_F(SoundMaps, BrokenBigFilesFailTheLoad)
{
    // The project is loaded once for the whole table; a case replaces the maps file and not the
    // project.
    LoadStandardProject();
    const struct
    {
        const char* szCase;
        void (*pfnBreak)(std::vector<u8>*);
        const char* szMessage;
    } kCases[] = {
        {"descriptor count x 52 overflowing", [](std::vector<u8>* F) { PutFixtureWord(F, 8, 0x04EC4EC5); },
         "ERROR: Maps file is corrupted."},
        {"descriptor table past the file", [](std::vector<u8>* F) { PutFixtureWord(F, 4, 0x10000); },
         "ERROR: Maps file is corrupted."},
        {"unterminated map name",
         [](std::vector<u8>* F)
         {
             // Overwrites 36 characters of Level1's name so that no terminating zero is left for a
             // string function to stop at.
             for (u32 i = 0; i < 36; ++i)
                 (*F)[kMapsHeaderBytes + kMapsDescriptorBytes + kDescriptorNameAt + i] = 'L';
         },
         "ERROR: Maps file is corrupted."},
        {"map block past the file",
         [](std::vector<u8>* F)
         { PutFixtureWord(F, kMapsHeaderBytes + kMapsDescriptorBytes + 0x0C, 0x100000); },
         "ERROR: Maps file is corrupted."},
        {"event count past the block",
         [](std::vector<u8>* F)
         {
             // The offsets 8 and 12 inside a descriptor hold the block's offset in the file and
             // its size.
             const u32 ulBlock = FixtureWord(*F, kMapsHeaderBytes + kMapsDescriptorBytes + 8);
             PutFixtureWord(F, ulBlock + kMapEventCountAt, 0x03FFFFFF);
         },
         "ERROR: Maps file is corrupted."},
        {"SubMap block going negative",
         [](std::vector<u8>* F)
         {
             const u32 ulBlock = FixtureWord(*F, kMapsHeaderBytes + kMapsDescriptorBytes + 8);
             const u32 ulSize = FixtureWord(*F, kMapsHeaderBytes + kMapsDescriptorBytes + 12);
             // The data area now claims as many bytes as the whole block. Header, events and
             // records come on top, so what remains for the SubMap block is less than zero, which
             // in unsigned arithmetic would turn into a huge size.
             PutFixtureWord(F, ulBlock + kMapDataSizeAt, ulSize);
         },
         "ERROR: Maps file is corrupted."},
        {"SubMap records past the block",
         [](std::vector<u8>* F)
         {
             const u32 ulBlock = FixtureWord(*F, kMapsHeaderBytes + kMapsDescriptorBytes + 8);
             // Claims 65,536 SubMap records where the block holds two.
             PutFixtureWord(F, ulBlock + kMapSubMapCountAt, 0x10000);
         },
         "ERROR: Maps file is corrupted."},
        {"SubMap reference list past the SubMap block",
         [](std::vector<u8>* F)
         {
             const u32 ulBlock = FixtureWord(*F, kMapsHeaderBytes + kMapsDescriptorBytes + 8);
             const u32 ulSubMaps = ulBlock + kMapHeaderBytes + 7 * kMapEventBytes + 3 * kMapRecordBytes + 40;
             // The second word of a SubMap record is the offset of its reference list. The sum
             // above skips the header, 7 events, 3 records and 40 data bytes to reach the records,
             // and one record more leads to SubMap 5.
             PutFixtureWord(F, ulSubMaps + kSubMapRecordBytes + 4, 0x1000);
         },
         "ERROR: Maps file is corrupted."},
        {"data area past the second block",
         [](std::vector<u8>* F)
         {
             const u32 ulBlock = FixtureWord(*F, kMapsHeaderBytes + kMapsDescriptorBytes + 8);
             // The second block is one record of 84 bytes plus 40 data bytes, 124 in all, so a
             // data area starting at 200 lies outside it.
             PutFixtureWord(F, ulBlock + kMapDataOffsetAt, 200);
         },
         "ERROR: Maps file is corrupted."},
    };
    // Built once and copied for each round, so one case's damage does not carry over into the
    // next.
    const std::vector<u8> Good = BuildMapsBigFile(StandardMaps(false));
    for (const auto& Case : kCases)
    {
        // These cases share one message, so without clearing marks and text a later round would
        // either stay silent or pass on the text of an earlier one.
        Fresh();
        std::vector<u8> File = Good;
        Case.pfnBreak(&File);
        PutBytes("MAPS.SM5", File);
        SND_fn_vDropMapsCache(false);
        EXPECT_FALSE(SND_fn_bLoadSoundMapByName("Level1")) << Case.szCase;
        EXPECT_TRUE(Said(Debug.Text(), Case.szMessage)) << Case.szCase << "\n" << Debug.Text();
        EXPECT_EQ(Level().pHeader, nullptr) << Case.szCase;
        EXPECT_EQ(Level().lMapId, SND_C_lNoMap) << Case.szCase;
    }
}

// The damage sits in SubMap 5, which is not read in full until it is requested. The map itself
// must load, and the failed change must leave it without a SubMap but still loaded.
TEST_F(SoundMaps, BrokenSubMapsFailTheirLoad)
{
    LoadStandardProject();
    const struct
    {
        const char* szCase;
        void (*pfnBreak)(SubMapSpec*);
    } kCases[] = {
        {"read size above the allocation", [](SubMapSpec* S) { S->SubBlocks[0].ulReadSize = 64; }},
        {"allocation larger than the file", [](SubMapSpec* S) { S->SubBlocks[0].ulAllocSize = 0x7FFFFFF0; }},
    };
    for (const auto& Case : kCases)
    {
        Fresh();
        MapsSpec Spec = StandardMaps(false);
        // Index 1 is the level in the map list and SubMap 5 in its SubMap list; index 0 would be
        // Fix and the fixed SubMap.
        Case.pfnBreak(&Spec.Maps[1].SubMaps[1]);
        PutMaps(Spec);
        ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1")) << Case.szCase << Debug.Text();
        EXPECT_FALSE(SND_fn_bChangeSubMap(kLevelSubMap)) << Case.szCase;
        EXPECT_TRUE(Said(Debug.Text(), "ERROR: Maps file is corrupted.")) << Case.szCase;
        EXPECT_EQ(Level().pSubBlocks, nullptr) << Case.szCase;
        EXPECT_EQ(Level().lSubMapId, SND_C_lNoMap) << Case.szCase;
        // Needed for the next round: a load by name keeps a map that is already loaded, so the
        // next file would not be read.
        ASSERT_TRUE(SND_fn_bUnloadCurrentMap(false));
    }
}

// With a localised project both parts of a slot are filled. A language change has to bring in the
// other file while the slots, the chosen SubMap and the header addresses stay as they were.
TEST_F(SoundMaps, ALanguageChangeReloadsBothSlotsAndKeepsTheirSubMaps)
{
    LoadStandardProject(true);
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Fix")) << Debug.Text();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1")) << Debug.Text();
    ASSERT_TRUE(SND_fn_bChangeSubMap(kLevelSubMap)) << Debug.Text();
    // One change of SubMap applies to both parts, so the localised part has followed.
    EXPECT_EQ(Level(1).lSubMapId, kLevelSubMap);
    const SND_tdstMapHeader* pCommonHeader = Level().pHeader;
    const SND_tdstMapHeader* pLocalHeader = Level(1).pHeader;
    SND_tdstEvent* pEvent = nullptr;
    // This event belongs to the localised part, and its target is that part's own first resource.
    SND_fn_lResolveEventByEditorId(&pEvent, kLocalEvent + 2);
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(appWordToPointer<_SND_tdstResource>(pEvent->ulTarget), &Level(1).pResources[0].stHead);

    // The German file gives the localised parts another data size.
    PutBytes("DEU/MAPS.LM5", BuildMapsBigFile(StandardMaps(true, 4096)));
    ASSERT_TRUE(SND_fn_bSetLanguageSnd("DEU")) << Debug.Text();
    // Level1 and Fix both have to come back, with common and localised part alike and with the
    // fixed SubMap loaded again.
    for (u32 ulSlot : {SND_C_ulCurrentMapSlot, SND_C_ulMapFixSlot})
    {
        EXPECT_TRUE(SND_g_a2_stMapSlots[ulSlot].bLoaded) << ulSlot;
        EXPECT_NE(Part(ulSlot, 0).lMapId, SND_C_lNoMap) << ulSlot;
        EXPECT_NE(Part(ulSlot, 1).lMapId, SND_C_lNoMap) << ulSlot;
        EXPECT_TRUE(Part(ulSlot, 1).bFixedSubMapLoaded) << ulSlot;
    }
    EXPECT_EQ(Level().lSubMapId, kLevelSubMap);
    EXPECT_EQ(Level(1).lSubMapId, kLevelSubMap);
    // The headers are kept; the localised data area has its new size.
    EXPECT_EQ(Level().pHeader, pCommonHeader);
    EXPECT_EQ(Level(1).pHeader, pLocalHeader);
    // 8 + 4,096 = 4,104 bytes, taken from the new file, though the header's address has not moved.
    EXPECT_EQ(Level(1).pHeader->ulDataSize, 8u + 4096u);
    // The second cache belongs to the localised file. Its descriptor for Level1 must carry the
    // block size found at offset 12 of the new file's descriptor, which shows that the cache was
    // read again.
    EXPECT_EQ(SND_g_a2_stMapsCaches[1].pDescriptors[1].ulBlockSize,
              FixtureWord(BuildMapsBigFile(StandardMaps(true, 4096)),
                          kMapsHeaderBytes + kMapsDescriptorBytes + 12));
    // The event is looked up afresh, since a reload links events anew. Its target must be a
    // resource of the part as it is now.
    SND_fn_lResolveEventByEditorId(&pEvent, kLocalEvent + 2);
    ASSERT_NE(pEvent, nullptr);
    EXPECT_TRUE(pEvent->ulFlags & SND_C_ulEventLoaded);
    EXPECT_EQ(appWordToPointer<_SND_tdstResource>(pEvent->ulTarget), &Level(1).pResources[0].stHead);
}

// With the event table switch on, a map load also reads the map's event names. A failure there is
// reported but does not take the map away again.
TEST_F(SoundMaps, EventNamesFollowTheLoadedMaps)
{
    ProjectSpec Spec = StandardProject();
    Spec.ulEventTableSwitch = 1;
    PutBytes("TESTPROJ.SP5", BuildProjectDescriptor(Spec));
    PutBytes("MAPS.SM5", BuildMapsBigFile(StandardMaps(false)));
    ASSERT_TRUE(SND_fn_bLoadProjectSnd("TESTPROJ"));
    // Without the event table file the map loads but the load reports failure.
    EXPECT_FALSE(SND_fn_bLoadSoundMapByName("Level1"));
    EXPECT_TRUE(SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].bLoaded);
    ASSERT_TRUE(SND_fn_bUnloadCurrentMap(false));
    // Brings the global back to empty whether or not the failed load left an object; deleting a
    // null pointer does nothing.
    delete SND_g_pMapEventNames;
    SND_g_pMapEventNames = nullptr;

    PutBytes("TESTPROJ.ET5", BuildEventTable({{"Level1", {{1, 2}}}, {"Fix", {{3, 4}}}}));
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1")) << Debug.Text();
    ASSERT_NE(SND_g_pMapEventNames, nullptr);
    // In an empty tree the root is the sentinel, so a different root means that at least one name
    // was entered.
    EXPECT_NE(SND_g_pMapEventNames->pRoot, SND_g_pMapEventNames->pSentinel);
    ASSERT_TRUE(SND_fn_bUnloadCurrentMap(false));
    EXPECT_EQ(SND_g_pMapEventNames, nullptr);
}

// Level1 has two silences and a sequence, none of them streamed. A walk with nothing to visit
// counts as a success, and the counter passed through pUser shows that the callback did not run.
TEST_F(SoundMaps, TheStreamFileWalkVisitsNothingWithoutStreamedSamples)
{
    LoadStandardProject();
    ASSERT_TRUE(SND_fn_bLoadSoundMapByName("Level1"));
    int Calls = 0;
    EXPECT_TRUE(SND_fn_bForEachMapStreamFile(
        [](const char*, void* pUser)
        {
            ++*static_cast<int*>(pUser);
            return false;
        },
        &Calls));
    EXPECT_EQ(Calls, 0);
}

// No project is loaded on purpose: loading one is what starts the map layer, and both calls have
// to notice that it is not running.
TEST_F(SoundMaps, WithoutTheLayerMapOperationsAreRefused)
{
    EXPECT_FALSE(SND_fn_bLoadSoundMapByName("Level1"));
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Project has not been initialized yet."));
    SND_fn_vClearReportMarks();
    EXPECT_FALSE(SND_fn_bUnloadMapLayer());
    EXPECT_TRUE(Said(Debug.Text(), "ERROR: Cannot unload project, project has not been initialized yet."));
}
