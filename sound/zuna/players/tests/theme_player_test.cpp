/*
 * These tests run the theme sequences and the theme player against a fake voice that logs what it
 * is asked to play, queue, fade and stop. A sequence expands a theme's parts into an ordered list;
 * the player starts its first part, queues the following one, and queues another after each
 * transition. The tests stand in for the voice by calling those transitions themselves, then
 * compare the log, the player's state and its clock. The part lengths are powers of two, so a
 * total tells which parts were counted. Much of the rest concerns ownership: when the player
 * destroys a sequence and when it gives it back.
 */
#include "core/base/address_word.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/players/snd_player_hooks.h"
#include "sound/zuna/players/snd_theme_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace theme_player_test
{
// Parts A, B, C, D and an end part E: multitracks of 4 tracks, ready, whose
// lengths are 1, 2, 4, 8 and 16 seconds.
constexpr int kThemeParts = 5;

struct ThemeDouble
{
    SND_tdstMultitrackResource* Parts = nullptr; // sound memory: parts name them by address word
    // One log for play, queue, parameter and stop calls, so a test checks their order as well as
    // their number.
    std::vector<std::string> Calls;
    // These make the voice answer false; the call is logged all the same.
    bool bRefuseNext = false;
    bool bRefuseParams = false;
    // Seconds into the part that is playing, set by the test because no real time passes.
    float fPosition = 0.0f;
    struct Fade
    {
        s32 lLevel, lDuration, lCurve, lTrack;
        char cPart;
        // Lets whole lists of fades be compared with ==.
        bool operator==(const Fade&) const = default;
    };
    std::vector<Fade> Fades;
    CThemePlayer* pCalledBack = nullptr;
};
// The voice operations carry no pointer to the double, so they reach the current test's one
// through this global.
ThemeDouble* GTheme = nullptr;

char ThemePartName(const _SND_tdstResource* pPart)
{
    for (int i = 0; i < kThemeParts; ++i)
        if (pPart == &GTheme->Parts[i]) return char('A' + i);
    return '?';
}
s32 ThemePlay(const SND_tdstThemeResource*, const _SND_tdstResource* pFirst, const SND_tdstPlayRecord*, s32,
              s32, s32, CThemePlayer* pPlayer)
{
    GTheme->Calls.push_back(std::string("play ") + ThemePartName(pFirst));
    GTheme->pCalledBack = pPlayer;
    // A fixed voice handle, which later shows up in the log as "params 77" or "stop 77".
    return 77;
}
bool ThemeSetParams(s32 lVoice, const SND_tdstPlayRecord*, s32)
{
    GTheme->Calls.push_back("params " + std::to_string(lVoice));
    return !GTheme->bRefuseParams;
}
bool ThemeSetNext(s32, const _SND_tdstResource* pPart)
{
    GTheme->Calls.push_back(std::string("next ") + ThemePartName(pPart));
    return !GTheme->bRefuseNext;
}
void ThemeStop(s32 lVoice)
{
    GTheme->Calls.push_back("stop " + std::to_string(lVoice));
}
void ThemePause(s32)
{
    GTheme->Calls.push_back("pause");
}
void ThemeResume(s32)
{
    GTheme->Calls.push_back("resume");
}
float ThemePosition(s32)
{
    return GTheme->fPosition;
}
// Fades go into their own list, so they do not disturb the order checked in Calls.
void ThemeFade(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, const _SND_tdstResource* pPart)
{
    GTheme->Fades.push_back({lLevel, lDuration, lCurve, lTrack, ThemePartName(pPart)});
}
bool ThemeFlush(s32, const SND_tdstWaveMarkerPair*)
{
    return true;
}
bool ThemeMarkers(s32, void*)
{
    return true;
}
const SND_tdstThemeVoiceOps kThemeVoiceDouble = {ThemePlay,  ThemeSetParams, ThemeSetNext,  ThemeStop,
                                                 ThemePause, ThemeResume,    ThemePosition, ThemeFade,
                                                 ThemeFlush, ThemeMarkers};

float ThemeLength(const _SND_tdstResource* pPart)
{
    const char c = ThemePartName(pPart);
    // Doubles from part to part: A is 1 << 0, D is 1 << 3, which is 8. An unknown part has the
    // length -1.
    return c == '?' ? -1.0f : float(1 << (c - 'A'));
}
SND_tdstResourceLayerOps ThemeResourceOps()
{
    SND_tdstResourceLayerOps Ops = {};
    // Only the length operation is filled in and the others stay null, as theme timing needs
    // nothing else from this table.
    Ops.pfnGetResourceLength = ThemeLength;
    return Ops;
}
const SND_tdstResourceLayerOps kThemeResourceOps = ThemeResourceOps();
} // namespace theme_player_test
using namespace theme_player_test;

class ThemePlayer : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Messages that print once would otherwise stay silent in this test if an earlier one had
        // caused them.
        SND_fn_vClearReportMarks();
        GTheme = &Double;
        Double.Parts = SND_fn_pAllocFor<SND_tdstMultitrackResource>(kThemeParts);
        for (int i = 0; i < kThemeParts; ++i)
        {
            Double.Parts[i] = {};
            Double.Parts[i].lType = SND_C_lTypeMultitrack;
            // This marks the part as ready; a sequence leaves out a part whose flags are 0.
            Double.Parts[i].ulFlags = 1;
            // The number of tracks starts at bit 3 of this word, so 4 << 3 stands for four tracks.
            Double.Parts[i].ulTrackFlags = 4u << 3;
        }
        SND_fn_vSetThemeVoiceOps(&kThemeVoiceDouble);
        SND_fn_vSetResourceLayerOps(&kThemeResourceOps);
        Record = {};
        // Without a jump index, playing begins at the first part. A test that wants a jump
        // overwrites this before it hands the sequence over.
        Record.lThemePartIndex = SND_C_lNoThemeJump;
        Record.lMarkerKey = -1;
    }
    void TearDown() override
    {
        SND_fn_vSetThemeVoiceOps(nullptr);
        SND_fn_vSetResourceLayerOps(nullptr);
        GTheme = nullptr;
        SND_fn_vFreeFor(Double.Parts);
        SoundTest::TearDown();
    }

    // A theme of the parts named ("ABC"), with flags and repeats per part.
    SND_tdstThemeResource MakeTheme(const char* szParts, s32 lLoopStart, s32 lLoopCount, bool bEnd,
                                    std::vector<u32> Flags = {}, std::vector<u32> Repeats = {})
    {
        // Each theme gets its own inner vector, which the fixture keeps. When the outer vector
        // grows, the inner ones are moved with their buffers, so the pParts of themes made earlier
        // stay valid.
        PartRecords.emplace_back();
        std::vector<SND_tdstThemePart>& Records = PartRecords.back();
        // Each letter picks a part by its distance from 'A'. Where Flags or Repeats is shorter
        // than the name, the part gets flags 0 and one repeat.
        for (size_t i = 0; szParts[i]; ++i)
            Records.push_back({appPointerToWord(&Double.Parts[szParts[i] - 'A']),
                               i < Flags.size() ? Flags[i] : 0,
                               {i < Repeats.size() ? Repeats[i] : 1, 0}});
        // One record shared by all themes of the test, holding part E each time.
        EndRecord = {appPointerToWord(&Double.Parts[4]), 0, {1, 0}};
        SND_tdstThemeResource Theme = {};
        Theme.lType = SND_C_lTypeTheme;
        Theme.lLoopStart = lLoopStart;
        Theme.lLoopCount = lLoopCount;
        Theme.pParts = Records.data();
        Theme.ulPartCount = u32(Records.size());
        Theme.pEndPart = bEnd ? &EndRecord : nullptr;
        return Theme;
    }
    static std::string Names(const CThemeSequence& S)
    {
        std::string Out;
        // Prints the letter and the index in the theme's own part list, not the place in the
        // sequence, so a repeated part shows the same number again.
        for (auto* N = S.Entries.Head(); N; N = N->pNext)
            Out += ThemePartName(N->Value->pPart) + std::to_string(N->Value->lIndex) + " ";
        return Out;
    }
    // One transition of the voice, then the player queues the next part.
    void Transit(CThemePlayer& Player)
    {
        // The order matters: the player must first move on to the queued part before it can choose
        // what follows it.
        Player.vOnTransition();
        Player.vAdvance();
    }

    ThemeDouble Double;
    std::vector<std::vector<SND_tdstThemePart>> PartRecords;
    SND_tdstThemePart EndRecord = {};
    SND_tdstPlayRecord Record = {};
};

TEST_F(ThemePlayer, SequencesExpandGroupsRepeatsLoopsAndLeaveUnreadyPartsOut)
{
    struct Case
    {
        const char* Name;
        SND_tdstThemeResource Theme;
        const char* Expected;
    };
    // A loop count of 0 lists the parts once and wraps later; other counts write the passes out,
    // repeating from the loop start. Flag 1 opens a group and flag 3 ends it. The repeat count of
    // the part that opens the group applies to all of it, so B's 2 counts and C's 9 does not. A
    // group that is never closed runs to the last part.
    const Case Cases[] = {
        {"plain, endless", MakeTheme("ABC", 1, 0, false), "A0 B1 C2 "},
        {"group of two, twice", MakeTheme("BC", 0, 1, false, {1, 3}, {2, 9}), "B0 C1 B0 C1 "},
        {"single repeat", MakeTheme("AB", 0, 1, false, {3, 0}, {3}), "A0 A0 A0 B1 "},
        {"twice without intro", MakeTheme("AB", 0, 2, true), "A0 B1 A0 B1 "},
        {"twice with intro", MakeTheme("ABC", 1, 2, false), "A0 B1 C2 B1 C2 "},
        {"group open to the end", MakeTheme("ABC", 0, 1, false, {0, 1, 0}, {1, 2}), "A0 B1 C2 B1 C2 "},
    };
    for (const Case& C : Cases)
    {
        CThemeSequence Sequence(&C.Theme);
        EXPECT_EQ(Names(Sequence), C.Expected) << C.Name;
    }
    Double.Parts[1].ulFlags = 0; // B not ready
    SND_tdstThemeResource Theme = MakeTheme("ABC", 0, 1, true);
    CThemeSequence Sequence(&Theme);
    // C keeps index 2 although B is left out, since indices refer to the theme and not to the
    // shortened list.
    EXPECT_EQ(Names(Sequence), "A0 C2 ");
    // The end part is kept beside the list with index -1, so it never appears among the names
    // above.
    ASSERT_NE(Sequence.pGetEndEntry(), nullptr);
    EXPECT_EQ(Sequence.pGetEndEntry()->pPart, &Double.Parts[4]);
    EXPECT_EQ(Sequence.pGetEndEntry()->lIndex, -1);
}

TEST_F(ThemePlayer, AnEndlessThemeWrapsToItsLoopStartWithTheIntroTime)
{
    SND_tdstThemeResource Theme = MakeTheme("ABC", 1, 0, false);
    CThemeSequence S(&Theme);
    CThemePartEntry* A = S.pGetFirstEntry();
    CThemePartEntry* B = S.pGetNextEntry(A);
    CThemePartEntry* C = S.pGetNextEntry(B);
    // The loop start is 1, so after the last part comes B and the intro A is not repeated.
    EXPECT_EQ(S.pGetNextEntry(C), B);

    // Each call counts the length of the part it names: 1 after A, then 1 + 2 = 3 after B.
    S.vOnPartStarted(77, A, {-1, 0});
    EXPECT_EQ(S.fGetTime(), 1.0f);
    S.vOnPartStarted(77, B, {-1, 0});
    EXPECT_EQ(S.fGetTime(), 3.0f);
    S.vOnPartStarted(77, C, {-1, 0}); // the wrap
    // Not 7: the wrap sets the time back to that of the loop start, which is the 1 second of the
    // intro.
    EXPECT_EQ(S.fGetTime(), 1.0f);
    EXPECT_EQ(S.lGetPosition(), 1);
    EXPECT_EQ(S.lLoopCounter, 1);

    float fTime = 0.0f;
    EXPECT_EQ(S.pGetEntryAt(2, &fTime), C);
    // The time handed back is what lies before the entry, here A and B.
    EXPECT_EQ(fTime, 3.0f);
    EXPECT_EQ(S.pGetEntryAt(3, &fTime), A); // past the end: the first
    EXPECT_EQ(fTime, 0.0f);
    S.vSetPosition(9);
    // A position beyond the list falls back to the first entry.
    EXPECT_EQ(S.lGetPosition(), 0);
}

TEST_F(ThemePlayer, FiniteSequencesEndWithTheEndPartOrFinish)
{
    SND_tdstThemeResource WithEnd = MakeTheme("AB", 0, 2, true);
    CThemeSequence S(&WithEnd);
    // The list is A B A B, so the tail is the second B.
    const CThemePartEntry* pLast = S.Entries.Tail()->Value;
    EXPECT_EQ(S.pGetNextEntry(pLast), nullptr);
    S.vOnPartStarted(77, pLast, {-1, 0});
    EXPECT_EQ(S.fGetTime(), 2.0f);
    S.vOnPartStarted(77, S.pGetEndEntry(), {-1, 0});
    EXPECT_FALSE(S.bIsAlive());

    SND_tdstThemeResource Without = MakeTheme("AB", 0, 1, false);
    CThemeSequence T(&Without);
    T.vOnPartStarted(77, T.Entries.Tail()->Value, {-1, 0});
    // With no end part to follow, the time turns negative: -2.0 here, where the theme with an end
    // part gave 2.0.
    EXPECT_EQ(T.fGetTime(), -2.0f);
    T.vSetPlaying(0);
    EXPECT_TRUE(T.bIsFinished());
}

TEST_F(ThemePlayer, PlaysPartsInOrderAndKeepsTime)
{
    SND_tdstThemeResource Theme = MakeTheme("ABC", 1, 0, false);
    CThemePlayer Player(5, 6);
    // Made with new because the player takes it over: stopping the sequence destroys it.
    CThemeSequence* S = new CThemeSequence(&Theme);
    Player.vSetSequence(S, &Record);
    // An idle player takes the sequence as current at once. One that is already playing keeps it
    // as the next.
    EXPECT_EQ(Player.pCurrent, S);
    EXPECT_EQ(Player.lStart(&Record, 0, 0, 0), 77);
    EXPECT_EQ(Double.pCalledBack, &Player);
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeNextPart);
    Transit(Player); // A -> B
    Transit(Player); // B -> C
    Transit(Player); // C -> B
    // The start makes two calls, one to play and one to queue, and each transition queues one more
    // part. The voice is thus one part ahead.
    EXPECT_EQ(Double.Calls, (std::vector<std::string>{"play A", "next B", "next C", "next B", "next C"}));
    EXPECT_EQ(S->fGetTime(), 1.0f); // after the wrap: A's length
    Double.fPosition = 0.5f;
    // The sequence's 1 second before B plus the voice's half second inside B.
    EXPECT_EQ(Player.fGetTime(S), 1.5f);
    Double.fPosition = 9.0f; // past the part: its length counts
    // B lasts 2 seconds, so the position counts as 2 and the total is 1 + 2.
    EXPECT_EQ(Player.fGetTime(S), 3.0f);
    EXPECT_TRUE(Player.bIsSequenceInUse(S));

    Player.vPause();
    Player.vResume();
    Player.vStop(S);
    EXPECT_EQ(Double.Calls.back(), "stop 77");
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeFinished);
    EXPECT_EQ(Player.lVoice, -1);
    EXPECT_TRUE(Player.bIsIdle()); // the stopped sequence was destroyed
}

TEST_F(ThemePlayer, ANextSequenceFollowsTheEndPartThenStartsAtItsFirstPart)
{
    // This theme loops without end and would never reach E by itself. Only the arrival of a second
    // sequence sends it there.
    SND_tdstThemeResource First = MakeTheme("AB", 0, 0, true);
    SND_tdstThemeResource Second = MakeTheme("CD", 0, 1, false);
    CThemePlayer Player(5, 6);
    CThemeSequence* S1 = new CThemeSequence(&First);
    CThemeSequence* S2 = new CThemeSequence(&Second);
    Player.vSetSequence(S1, &Record);
    ASSERT_EQ(Player.lStart(&Record, 0, 0, 0), 77); // A playing, B queued
    Player.vSetSequence(S2, &Record);
    // B is already queued in the voice, so the new sequence has to wait and is kept aside.
    EXPECT_EQ(Player.pNext, S2);
    Transit(Player); // A -> B; the end part E is queued
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeEndPart);
    EXPECT_EQ(S1->lStopping, 1);
    Transit(Player); // B -> E; the second sequence's first part is queued
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeNextSequence);
    // Current is the sequence that parts are queued from, playing is the one being heard. They
    // differ while E sounds and C waits in the queue.
    EXPECT_EQ(Player.pCurrent, S2);
    EXPECT_EQ(Player.pPlaying, S1);
    Transit(Player); // E -> C: the second sequence plays, the first is finished
    EXPECT_EQ(Player.pPlaying, S2);
    EXPECT_TRUE(S1->bIsFinished());
    EXPECT_EQ(Double.Calls, (std::vector<std::string>{"play A", "next B", "next E", "next C", "next D"}));

    // The finished sequence is released by its owner; the playing one stays.
    EXPECT_FALSE(Player.bReleaseSequence(S1, -1));
    EXPECT_FALSE(Player.bIsSequenceInUse(S1));
    EXPECT_TRUE(Player.bReleaseSequence(S2, 0));
    Transit(Player); // C -> D: nothing follows
    // The second theme has one pass and no end part, so after D there is nothing left to queue.
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeFinished);
    EXPECT_EQ(Player.pCurrent, nullptr);
    Player.vStop(S2);
    EXPECT_TRUE(Player.bIsIdle());
}

TEST_F(ThemePlayer, AJumpIndexStartsThereAndCountsTheTimeBefore)
{
    SND_tdstThemeResource Theme = MakeTheme("ABCD", 0, 1, false);
    CThemePlayer Player(5, 6);
    CThemeSequence* S = new CThemeSequence(&Theme);
    // Set before the sequence is handed over, since that call already receives the record.
    Record.lThemePartIndex = 2;
    Player.vSetSequence(S, &Record);
    ASSERT_EQ(Player.lStart(&Record, 0, 0, 0), 77);
    EXPECT_EQ(Double.Calls, (std::vector<std::string>{"play C", "next D"}));
    EXPECT_EQ(S->lGetPosition(), 2);
    // The lengths of the skipped parts A and B, 1 + 2, so the clock reads as if they had been
    // played.
    EXPECT_EQ(Player.fTimeOffset, 3.0f);
    Player.vStop(S);
}

TEST_F(ThemePlayer, RefusedPartsAndRecordsEndThePlayer)
{
    SND_tdstThemeResource Theme = MakeTheme("AB", 0, 0, false);
    CThemePlayer Player(5, 6);
    CThemeSequence* S = new CThemeSequence(&Theme);
    Player.vSetSequence(S, &Record);
    // Set before the start, so A is accepted and only the queueing of B fails.
    Double.bRefuseNext = true;
    // The start still succeeds because A is playing; the refusal only means that nothing follows
    // it.
    ASSERT_EQ(Player.lStart(&Record, 0, 0, 0), 77);
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeFinished);
    EXPECT_EQ(Player.pCurrent, nullptr);
    EXPECT_TRUE(Player.bIsSequenceInUse(S)); // retired, still playing its part

    // A record the voice refuses: the voice is gone and the retired
    // sequence, still marked playing, leaves the list to its owner.
    Double.bRefuseParams = true;
    EXPECT_FALSE(Player.bRefreshSequence(S, &Record, 0));
    EXPECT_EQ(Player.lVoice, -1);
    EXPECT_FALSE(Player.bIsSequenceInUse(S));
    // The player has let go of the sequence without destroying it, so the test has to delete it.
    delete S;

    // Without theme voice operations nothing plays.
    SND_fn_vSetThemeVoiceOps(nullptr);
    // A second player, since the first has already lost its voice and its sequence.
    CThemePlayer Silent(5, 6);
    CThemeSequence* T = new CThemeSequence(&Theme);
    Silent.vSetSequence(T, &Record);
    EXPECT_EQ(Silent.lStart(&Record, 0, 0, 0), -1);
    Silent.vStop(T); // retires and destroys it
    EXPECT_TRUE(Silent.bIsIdle());
}

TEST_F(ThemePlayer, TransitionsInPlaceFadeTheMaskedTracksAndRestoreThem)
{
    SND_tdstThemeResource First = MakeTheme("AB", 0, 0, false);
    First.lTransitionMode = 3;
    First.ulThemeFlags = 1; // fade at once
    // One bit per track: 0x5 picks tracks 0 and 2.
    First.ulFadeOutTrackMask = 0x5;
    // Fade times are seconds in 16.16, so this is half a second and the fade-in below is two
    // seconds.
    First.lFadeOut = 0x8000;
    First.lFadeIn = 0x20000;
    First.lFadeCurve = 2;
    // The parts are in another order here, so the position where this sequence takes over can be
    // told from the part that is queued.
    SND_tdstThemeResource Second = MakeTheme("DCAB", 0, 0, false);
    Second.lTransitionMode = 3;
    CThemePlayer Player(5, 6);
    CThemeSequence* S1 = new CThemeSequence(&First);
    CThemeSequence* S2 = new CThemeSequence(&Second);
    Player.vSetSequence(S1, &Record);
    ASSERT_EQ(Player.lStart(&Record, 0, 0, 0), 77); // A playing, B queued
    Player.vSetSequence(S2, &Record);               // mode 3: tracks 0 and 2 of A fade now
    using F = ThemeDouble::Fade;
    // -0x600000 is -96 dB in 16.16. The fade falls on A, the part being heard, not on B, which is
    // only queued.
    EXPECT_EQ(Double.Fades, (std::vector<F>{{-0x600000, 0x8000, 2, 0, 'A'}, {-0x600000, 0x8000, 2, 2, 'A'}}));
    EXPECT_TRUE(Player.bTracksFaded);

    // A -> B: the second sequence goes on at the position after B's (2),
    // its part A, after D and C (12 s).
    Transit(Player);
    EXPECT_EQ(Player.eGetState(), SND_C_lThemeNextSequenceHere);
    EXPECT_EQ(Double.Calls.back(), "next A");
    EXPECT_EQ(S2->lGetPosition(), 2);
    EXPECT_EQ(Player.pCurrent, S2);
    // Emptied so that the next comparison sees only the fades that bring the tracks back.
    Double.Fades.clear();
    Transit(Player); // B -> A: the tracks of A come back, the second sequence plays from 12 s
    // The tracks in the mask rise to 0 dB over the 2-second fade-in. The other two get the same
    // level with a duration of 0.
    EXPECT_EQ(Double.Fades,
              (std::vector<F>{
                  {0, 0x20000, 2, 0, 'A'}, {0, 0, 2, 1, 'A'}, {0, 0x20000, 2, 2, 'A'}, {0, 0, 2, 3, 'A'}}));
    EXPECT_FALSE(Player.bTracksFaded);
    EXPECT_EQ(Player.pPlaying, S2);
    // The lengths of D and C, 8 + 4, which this sequence skipped by starting at its third part.
    EXPECT_EQ(S2->fGetTime(), 12.0f);
    EXPECT_EQ(Double.Calls.back(), "next B");
    Player.vStop(S2);
    EXPECT_FALSE(Player.bReleaseSequence(S1, -1));
    EXPECT_TRUE(Player.bIsIdle());
}

TEST_F(ThemePlayer, APendingFadeWaitsUntilTheRemainingTimeIsTheFadeOut)
{
    // The theme flags stay 0 here, so the fade is put off instead of starting at once.
    SND_tdstThemeResource First = MakeTheme("CD", 0, 0, false);
    First.lTransitionMode = 3;
    First.ulFadeOutTrackMask = 0x2;
    First.lFadeOut = 0x10000; // one second
    SND_tdstThemeResource Second = MakeTheme("AB", 0, 0, false);
    CThemePlayer Player(5, 6);
    CThemeSequence* S1 = new CThemeSequence(&First);
    CThemeSequence* S2 = new CThemeSequence(&Second);
    Player.vSetSequence(S1, &Record);
    ASSERT_EQ(Player.lStart(&Record, 0, 0, 0), 77); // C (4 s) playing
    Double.fPosition = 1.0f;
    Player.vSetSequence(S2, &Record); // 3 s remain: pending
    EXPECT_TRUE(Player.bFadeOutPending);
    EXPECT_TRUE(Double.Fades.empty());
    Double.fPosition = 2.5f;
    // 4 - 2.5 leaves 1.5 seconds, still more than the 1-second fade, so nothing happens yet.
    Player.vUpdateTrackFade();
    EXPECT_TRUE(Double.Fades.empty());
    Double.fPosition = 3.25f; // 0.75 s remain
    Player.vUpdateTrackFade();
    // The fade is cut to the time that is left: 4 - 3.25 = 0.75 seconds, or 0xC000 in 16.16,
    // instead of the full second. Mask 0x2 means track 1 alone.
    EXPECT_EQ(Double.Fades, (std::vector<ThemeDouble::Fade>{{-0x600000, 0xC000, 0, 1, 'C'}}));
    EXPECT_FALSE(Player.bFadeOutPending);
    Player.vStop(S1);
    // The second sequence never got to play; it is released separately, as stopping the first one
    // does not cover it.
    EXPECT_FALSE(Player.bReleaseSequence(S2, -1));
}
