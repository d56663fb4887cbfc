/*
 * Checks the converter that maps event ids to values: its balanced tree directly, and the loading
 * and unloading of a map's events from table files. Tables come from a builder, which one test
 * pins to hand-written bytes, and are stored under a single file name for the converter to open.
 * Results are judged by copying the tree into a std::map and by verifying its structure, and
 * captured debug lines show which failures are reported.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/files/snd_event_names.h"
#include "sound/zuna/files/tests/support/stream_script.h"
#include "tools/sound_fixtures/event_table_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
const std::vector<EventTableMap> kLevelAndOther = {
    {"Level1", {{1, 10}, {2, 20}, {3, 30}}},
    {"Other", {}},
};

std::string AsText(const std::vector<u8>& Bytes)
{
    return std::string(Bytes.begin(), Bytes.end());
}

// The tree's pairs in key order.
void CollectPairs(const CEventNameConverter& C, const CEventIdPair* t, std::map<u32, u32>& Out)
{
    if (t == C.pSentinel) return;
    CollectPairs(C, t->pLeft, Out);
    // A key stored twice would overwrite itself here and go unseen, which is why some tests also
    // compare the node count from CheckAaTree.
    Out[t->ulKey] = t->ulValue;
    CollectPairs(C, t->pRight, Out);
}
std::map<u32, u32> PairsOf(const CEventNameConverter& C)
{
    std::map<u32, u32> Out;
    CollectPairs(C, C.pRoot, Out);
    return Out;
}

// The AA invariants below t; the number of nodes, or -1 when one is broken.
int CheckAaTree(const CEventNameConverter& C, const CEventIdPair* t)
{
    if (t == C.pSentinel) return 0;
    const bool bLeaf = t->pLeft == C.pSentinel && t->pRight == C.pSentinel;
    // The left child sits exactly one level down, the right child on the same level or one down,
    // and two right links in a row may not stay on one level. If pRight is the sentinel, the last
    // test reads the sentinel's own pRight, so that link must be valid too.
    if ((bLeaf && t->lLevel != 1) || t->pLeft->lLevel != t->lLevel - 1 ||
        (t->pRight->lLevel != t->lLevel && t->pRight->lLevel != t->lLevel - 1) ||
        t->pRight->pRight->lLevel >= t->lLevel)
        return -1;
    const int Left = CheckAaTree(C, t->pLeft);
    const int Right = CheckAaTree(C, t->pRight);
    return Left < 0 || Right < 0 ? -1 : Left + Right + 1;
}
} // namespace

class EventNames : public SoundFilesTest
{
protected:
    void SetUp() override
    {
        SoundFilesTest::SetUp();
        // Marks left by an earlier test could hide the one line that the missing-file test counts.
        SND_fn_vClearReportMarks();
        Converter = new CEventNameConverter();
    }
    void TearDown() override
    {
        delete Converter;
        SoundFilesTest::TearDown();
    }
    void PutTable(const std::vector<u8>& Bytes) { PutSound("game.et5", AsText(Bytes)); }
    // What was printed beside the file layer's notes of the paths it opens.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> Out;
        for (const std::string& Line : Debug.Lines())
            if (Line.rfind("ZUNA_EXT: opening file", 0) != 0) Out.push_back(Line);
        return Out;
    }

    CEventNameConverter* Converter = nullptr;
};

TEST(EventTableBuilder, MatchesTheHandWrittenFile)
{
    // The directory is 8 bytes of header, 16 for Level1 (2 + 6 + 4 + 4) and 15 for Other, 39 in
    // all. Three pairs of 8 bytes follow, so Other's empty list sits at 39 + 24 = 63, the file's
    // end.
    const std::vector<u8> Golden = {
        39, 0, 0,   0,   2,   0,   0,   0,                             // directory size, map count
        6,  0, 'L', 'e', 'v', 'e', 'l', '1', 39, 0, 0, 0, 3,  0, 0, 0, // Level1: list at 39, 3 events
        5,  0, 'O', 't', 'h', 'e', 'r', 63,  0,  0, 0, 0, 0,  0, 0,    // Other: list at 63, none
        1,  0, 0,   0,   10,  0,   0,   0,   2,  0, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0, 30, 0, 0, 0,
    };
    EXPECT_EQ(BuildEventTable(kLevelAndOther), Golden);
}

TEST_F(EventNames, KeysOneTwoThreeBalanceUnderTwo)
{
    // Ascending keys chain to the right on level 1; the third makes two such links in a row, so 2
    // is lifted to level 2 above 1 and 3.
    for (u32 Key : {1u, 2u, 3u})
        Converter->Insert({Key, Key * 100}, Converter->pRoot);
    const CEventIdPair* Root = Converter->pRoot;
    EXPECT_EQ(Root->ulKey, 2u);
    EXPECT_EQ(Root->lLevel, 2);
    EXPECT_EQ(Root->pLeft->ulKey, 1u);
    EXPECT_EQ(Root->pLeft->lLevel, 1);
    EXPECT_EQ(Root->pRight->ulKey, 3u);
    EXPECT_EQ(Root->pRight->lLevel, 1);
    EXPECT_EQ(Root->ulOne, 1u);
    EXPECT_EQ(Converter->pSentinel->lLevel, 0);
    EXPECT_EQ(Converter->pSentinel->ulKey, 0xFFFFFFFFu);
}

TEST_F(EventNames, InsertsAndRemovalsKeepTheTreeBalancedAndOrdered)
{
    std::map<u32, u32> Expected;
    for (u32 i = 0; i < 200; ++i)
    {
        // 7919 shares no factor with 1000, so 200 distinct keys come out, starting 0, 919, 838.
        const u32 Key = (i * 7919u) % 1000u; // scattered, unsigned order includes 0
        Converter->Insert({Key, i}, Converter->pRoot);
        Expected.emplace(Key, i); // a key already present keeps its first value
    }
    Converter->Insert({0xFFFFFFF0u, 1}, Converter->pRoot);
    Expected.emplace(0xFFFFFFF0u, 1);
    EXPECT_EQ(CheckAaTree(*Converter, Converter->pRoot), int(Expected.size()));
    EXPECT_EQ(PairsOf(*Converter), Expected);

    // The 334 removals outnumber the 201 nodes, so absent keys are mixed in and must leave the
    // tree valid too. Checking after each one stops the test at the removal that broke it.
    for (u32 Key = 0; Key < 1000; Key += 3)
    {
        Converter->Remove(Key, Converter->pRoot);
        Expected.erase(Key);
        ASSERT_EQ(CheckAaTree(*Converter, Converter->pRoot), int(Expected.size()))
            << "after removing " << Key;
    }
    Converter->Remove(5000, Converter->pRoot); // absent: unchanged
    EXPECT_EQ(PairsOf(*Converter), Expected);
    EXPECT_EQ(Converter->pSentinel->lLevel, 0);
}

TEST_F(EventNames, ARemovalThatFoundNothingLeavesNoWalkIntoFreedNodes)
{
    Converter->Insert({3, 30}, Converter->pRoot);
    Converter->Insert({7, 70}, Converter->pRoot);
    Converter->Remove(5, Converter->pRoot); // walks right at 3, finds nothing
    EXPECT_TRUE(Converter->bClear());
    EXPECT_EQ(Converter->pRoot, Converter->pSentinel);
    Converter->Insert({10, 100}, Converter->pRoot);
    // From 10 this walk follows a left link and never goes right. Anything remembered from the
    // earlier walk at 3 would now point to a node freed by the clear.
    Converter->Remove(1, Converter->pRoot); // walks only left
    EXPECT_EQ(PairsOf(*Converter), (std::map<u32, u32>{{10, 100}}));
}

TEST_F(EventNames, MapsLoadByNameIgnoringCaseAndUnloadWithOneCall)
{
    PutTable(BuildEventTable(kLevelAndOther));
    EXPECT_TRUE(Converter->bLoadMapEvents("LEVEL1", "game.et5"));
    const std::map<u32, u32> Level1 = {{1, 10}, {2, 20}, {3, 30}};
    EXPECT_EQ(PairsOf(*Converter), Level1);
    // Loading a map again adds nothing, and the node count of 3 shows that no key was doubled.
    // Loads are not counted either: one unload below empties the tree.
    EXPECT_TRUE(Converter->bLoadMapEvents("level1", "game.et5"));
    EXPECT_EQ(PairsOf(*Converter), Level1);
    EXPECT_EQ(CheckAaTree(*Converter, Converter->pRoot), 3);

    EXPECT_TRUE(Converter->bLoadMapEvents("Other", "game.et5")); // no events: true, nothing inserted
    EXPECT_EQ(PairsOf(*Converter), Level1);

    EXPECT_TRUE(Converter->bUnloadMapEvents("Level1", "game.et5"));
    EXPECT_EQ(Converter->pRoot, Converter->pSentinel);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(EventNames, MapsOfSeveralMapsShareTheTreeAndKeepTheFirstValue)
{
    PutTable(BuildEventTable({{"A", {{5, 1}, {6, 2}}}, {"B", {{6, 9}, {7, 3}}}}));
    EXPECT_TRUE(Converter->bLoadMapEvents("a", "game.et5"));
    EXPECT_TRUE(Converter->bLoadMapEvents("b", "game.et5")); // the last entry of the directory
    EXPECT_EQ(PairsOf(*Converter), (std::map<u32, u32>{{5, 1}, {6, 2}, {7, 3}}));
    // Removal goes by key alone: 6 leaves with A although B lists it as well, and only 7 remains.
    EXPECT_TRUE(Converter->bUnloadMapEvents("A", "game.et5"));
    EXPECT_EQ(PairsOf(*Converter), (std::map<u32, u32>{{7, 3}}));
}

TEST_F(EventNames, AMissingFileIsReportedOnceAndChangesNothing)
{
    Converter->Insert({1, 1}, Converter->pRoot);
    EXPECT_FALSE(Converter->bLoadMapEvents("Level1", "nothing.et5"));
    EXPECT_FALSE(Converter->bLoadMapEvents("Level1", "nothing.et5"));
    EXPECT_FALSE(Converter->bUnloadMapEvents("Level1", "nothing.et5"));
    const std::vector<std::string> Lines = Reports();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0],
              "Cannot open file: Event table file name is invalid ! Cannot find the following file : "
              "nothing.et5\n");
    EXPECT_EQ(PairsOf(*Converter), (std::map<u32, u32>{{1, 1}}));

    s32 Handle = 0;
    EXPECT_FALSE(Converter->bOpenEventTableFile("nothing.et5", &Handle));
    EXPECT_EQ(Handle, -1);
}

// Files that do not hold what their words say: each load fails silently and
// inserts nothing.
TEST_F(EventNames, DirectoriesAndListsOutsideTheFileAreRefused)
{
    // The cases alter this 63-byte file: header at 0 to 7, Level1's entry at 8 to 23, Other's at
    // 24 to 38, then the event list.
    const std::vector<u8> Good = BuildEventTable(kLevelAndOther);
    struct Case
    {
        const char* Name;
        std::vector<u8> Bytes;
        const char* Map;
    };
    std::vector<Case> Cases;
    Cases.push_back({"unlisted map", Good, "Level2"});
    Cases.push_back({"header cut short", std::vector<u8>(Good.begin(), Good.begin() + 6), "Level1"});
    {
        std::vector<u8> B = Good;
        B[0] = 20; // the directory ends inside the first entry
        Cases.push_back({"directory shorter than its entries", B, "Level1"});
    }
    {
        std::vector<u8> B = Good;
        B[0] = 30; // ends inside the second entry, which is the one asked for
        Cases.push_back({"directory shorter than the second entry", B, "Other"});
    }
    {
        std::vector<u8> B = Good;
        B[0] = 0xFF; // longer than the file
        Cases.push_back({"directory past the end", B, "Level1"});
    }
    {
        std::vector<u8> B = Good;
        // No entry matches, so the walk goes on past the second one and must stop at the
        // directory's end, 39.
        B[4] = 9; // nine maps announced, two present
        Cases.push_back({"more maps than entries", B, "Nothing"});
    }
    {
        std::vector<u8> B = Good;
        B[18] = 200; // Level1's list offset (bytes 16-19) past the end
        Cases.push_back({"list offset past the end", B, "Level1"});
    }
    {
        std::vector<u8> B = Good;
        // 0x1FFFFFFF events take 0xFFFFFFF8 bytes; adding the list offset 39 in 32 bits gives 31,
        // which would seem to lie inside the file.
        B[20] = 0xFF; // Level1's event count (bytes 20-23): 8 bytes each wrap 32 bits
        B[21] = 0xFF;
        B[22] = 0xFF;
        B[23] = 0x1F;
        Cases.push_back({"event count beyond the file", B, "Level1"});
    }
    {
        std::vector<u8> B = Good;
        B.resize(B.size() - 4); // Level1's list is cut
        Cases.push_back({"list cut short", B, "Level1"});
    }
    for (const Case& C : Cases)
    {
        PutTable(C.Bytes);
        EXPECT_FALSE(Converter->bLoadMapEvents(C.Map, "game.et5")) << C.Name;
        EXPECT_FALSE(Converter->bUnloadMapEvents(C.Map, "game.et5")) << C.Name;
        EXPECT_EQ(Converter->pRoot, Converter->pSentinel) << C.Name;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(EventNames, NamesLongerThanTheBufferAreNoMapsName)
{
    const std::string Long(40, 'x');
    // The long entry stands first, so finding Level1 also shows that all 40 of its characters are
    // stepped over.
    PutTable(BuildEventTable({{Long, {{1, 1}}}, {"Level1", {{2, 2}}}}));
    EXPECT_FALSE(Converter->bLoadMapEvents(Long.c_str(), "game.et5"));
    // A prefix of 35 characters must not match either: an entry's name may not be cut to the
    // buffer and then compared.
    EXPECT_FALSE(Converter->bLoadMapEvents(Long.substr(0, 35).c_str(), "game.et5"));
    EXPECT_TRUE(Converter->bLoadMapEvents("Level1", "game.et5"));
    EXPECT_EQ(PairsOf(*Converter), (std::map<u32, u32>{{2, 2}}));

    const std::string Fits(35, 'y');
    PutTable(BuildEventTable({{Fits, {{3, 3}}}}));
    EXPECT_TRUE(Converter->bLoadMapEvents(Fits.c_str(), "game.et5"));
}
