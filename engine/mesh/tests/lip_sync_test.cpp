// Lip sync: the lip file name of a map, the ini settings, the ".lip" parser
// with its bounds, entries with their start delay, the refresh periods of
// jaw and lips, the closing key, and pause and resume on the game clock.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/lip_sync.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/base/runtime_helpers.h"
#include "core/tests/support/game_clock.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Little-endian words of a lip file.
std::vector<u8> Words(const std::vector<u32>& Values)
{
    // The lowest byte goes first: 500 (0x1F4) becomes F4 01 00 00.
    std::vector<u8> Bytes;
    for (u32 V : Values)
        for (s32 i = 0; i < 4; i++)
            Bytes.push_back(u8(V >> (8 * i)));
    return Bytes;
}

// Gives each test a speaker with a small skeleton, its mesh instance and a fresh manager. Tests
// hand times straight to Step, while pause and resume read the game clock.
class LipSync : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // Resume measures from the game clock, so each test starts it at a known 0.
        GameClock.Set(0.0f);
        Mesh = new (UObject::FindOrCreatePackage(nullptr, N("LipTests")), N("Mesh")) UTestSkeletalMesh;
        // BJaw and Blips are the bones whose overrides the tests look at: a local rotation for the
        // jaw and a scale for the lips.
        BuildTestSkeleton(*Mesh, {"Root", "BJaw", "Blips"});
        Actor = new (UObject::FindOrCreatePackage(nullptr, N("LipTests")), N("Speaker")) ATestActor;
        Actor->Mesh = Mesh;
        Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Actor));
    }
    void TearDown() override { ObjectSystemTest::TearDown(); }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    void Step(float Time)
    {
        Manager.ApplyLipSync(Actor, Instance->BoneCoords, Instance->BonePositions, Instance->BoneRotations,
                             Time);
    }
    // Jaw and lips as the last steps left them, then forgotten.
    bool JawSet()
    {
        // Emptying the overrides makes the next call report only what moved since this one, which
        // lets a test tell single frames apart.
        const bool Set = Instance->BoneLocalOverrides.Num() > 0;
        Instance->BoneLocalOverrides.Empty();
        return Set;
    }
    bool LipsSet()
    {
        // A count above zero is not enough here: a slot whose scale went back to 1 stays in the
        // array with bone index -1.
        const bool Set =
            Instance->BoneScaleOverrides.Num() > 0 && Instance->BoneScaleOverrides[0].BoneIndex >= 0;
        Instance->BoneScaleOverrides.Empty();
        return Set;
    }

    FLipSynchManager Manager;
    UTestSkeletalMesh* Mesh = nullptr;
    ATestActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;
    ScopedGameClock GameClock;
};

TEST_F(LipSync, TheLipFileIsNamedByLanguageAndMapPrefix)
{
    struct FCase
    {
        const char* Map;
        const char* Language;
        const char* Name;
    } Cases[] = {
        {"LvS02A1_Orbalis", "fra", "..\\DataPS2\\Sounds\\French\\LvS02A1.lip"},
        {"TrainingMap", "int", "..\\DataPS2\\Sounds\\English\\Train.lip"},
        {"Cave", "deu", "..\\DataPS2\\Sounds\\German\\Cave.lip"},
    };
    for (const FCase& C : Cases)
    {
        char Name[128];
        FormLipFileName(C.Map, C.Language, Name, sizeof(Name));
        EXPECT_STREQ(Name, C.Name) << C.Map;
    }
}

TEST_F(LipSync, SettingsComeFromTheIniAndMissingKeysKeepTheirValue)
{
    FMemoryFileManager Files;
    ScopedMainFileManager UseFiles{Files};
    // Sets three keys only; the other values checked below have to be the manager's own defaults.
    Files.SetText("Game.ini", "[Engine.LipSynch]\nMinRot=1200\nDelay=1500\nMinScale=0.25\n");
    FIniConfigCache Cache;
    Cache.Init("Game.ini", "GameUser.ini", 0);
    FConfigCache* Saved = GConfigCache;
    // LoadSettings reads the global cache. The old one is put back before the checks, since Cache
    // is local and must not stay reachable through the global after the test.
    GConfigCache = &Cache;
    Manager.LoadSettings("TrainingMap");
    GConfigCache = Saved;
    EXPECT_EQ(Manager.MinRot, 1200);
    EXPECT_EQ(Manager.Delay, 1500);
    EXPECT_FLOAT_EQ(Manager.MinScale, 0.25f);
    EXPECT_EQ(Manager.AlmostMaxRot, 400);
    EXPECT_EQ(Manager.RefreshRotationInFrames, 8);
    EXPECT_FLOAT_EQ(Manager.AngleStep, 1.5f);
    // Compares just the last nine characters, because the folder depends on the language in use.
    EXPECT_EQ(std::string(Manager.LipFileName).substr(std::strlen(Manager.LipFileName) - 9), "Train.lip");
    EXPECT_EQ(Manager.LipData.Num(), 0) << "no lip file is read";
}

TEST_F(LipSync, TheParserTakesOnlyWholeRecords)
{
    // A record is the sound key, a pair count n, a first state and time, then n more pairs of
    // state and time. It takes 16 + 8n bytes and yields n + 1 keys. Three pairs need 40 bytes
    // where the second case has 24. With n = 0xFFFFFFFF the size wraps in 32 bits to 8, which a
    // plain comparison with the 16 bytes present would accept.
    struct FCase
    {
        const char* What;
        std::vector<u8> Bytes;
        s32 Records;
    } Cases[] = {
        {"two records", Words({7, 1, 0, 0, 1, 500, 9, 0, 1, 100}), 2},
        {"a record whose pairs run past the end", Words({7, 3, 0, 0, 1, 500}), 0},
        {"a count that would overflow", Words({7, 0xFFFFFFFF, 0, 0}), 0},
        {"a tail of five bytes",
         []
         {
             std::vector<u8> B = Words({7, 0, 0, 0});
             B.insert(B.end(), {1, 2, 3, 4, 5});
             return B;
         }(),
         1},
        {"nothing", {}, 0},
    };
    for (const FCase& C : Cases)
    {
        // Starts from a reset manager, so the number of records is this case's own.
        Manager.Reset();
        Manager.ParseLipData(C.Bytes.data(), s32(C.Bytes.size()));
        ASSERT_EQ(Manager.LipData.Num(), C.Records) << C.What;
        for (const FLipData& Data : Manager.LipData)
        {
            EXPECT_EQ(Data.KeyTimes.Num(), Data.LipKeyCount + 1) << C.What;
            EXPECT_EQ(Data.KeyStates.Num(), Data.LipKeyCount + 1) << C.What;
        }
    }
    Manager.Reset();
    const std::vector<u8> Two = Words({7, 1, 0, 0, 1, 500, 9, 0, 1, 100});
    Manager.ParseLipData(Two.data(), s32(Two.size()));
    EXPECT_EQ(Manager.LipData[0].KeyStates[1], 1);
    EXPECT_EQ(Manager.LipData[0].KeyTimes[1], 500u);
    EXPECT_EQ(Manager.LipData[1].SoundKey, 9);
}

TEST_F(LipSync, EntriesStartAfterTheDelayInWholeSeconds)
{
    const std::vector<u8> Data = Words({7, 1, 0, 0, 1, 500});
    Manager.ParseLipData(Data.data(), s32(Data.size()));
    Manager.AddEntry(Actor, 8, 5.0f);
    EXPECT_FALSE(Manager.IsActive()) << "a sound without lip data";
    // The delay is in milliseconds and divided as a whole number: 100 adds 0 seconds and 1500 adds
    // 1, giving starts at 5 and 6.
    for (s32 Delay : {100, 1500})
    {
        Manager.Entries.Empty();
        Manager.Delay = Delay;
        Manager.AddEntry(Actor, 7, 5.0f);
        ASSERT_TRUE(Manager.HasEntry(Actor));
        EXPECT_FLOAT_EQ(Manager.Entries[0].StartTime, Delay == 100 ? 5.0f : 6.0f) << Delay;
        // No key has been reached yet; the first step moves on to key 0.
        EXPECT_EQ(Manager.Entries[0].KeyIndex, -1);
        EXPECT_EQ(Manager.Entries[0].MouthState, 1);
    }
}

TEST_F(LipSync, JawAndLipsMoveEveryNinthFrameBetweenKeys)
{
    // Key 0 (talking) is reached; the next key lies far ahead.
    const std::vector<u8> Data = Words({7, 2, 0, 100000, 0, 200000, 1, 300000});
    Manager.ParseLipData(Data.data(), s32(Data.size()));
    Manager.AddEntry(Actor, 7, 0.0f);
    // Places the entry on key 0 by hand, so no key change moves the mouth and only the periodic
    // refresh is counted. Key 0 lasts until 100 s, far beyond the 1 s used below.
    Manager.Entries[0].KeyIndex = 0;
    Manager.Entries[0].MouthState = 0;
    std::vector<s32> JawCalls, LipsCalls;
    for (s32 Call = 1; Call <= 30; Call++)
    {
        Step(1.0f);
        // JawSet and LipsSet clear what they report, so a call is listed only if it moved the bone
        // itself.
        if (JawSet()) JawCalls.push_back(Call);
        if (LipsSet()) LipsCalls.push_back(Call);
    }
    // With RefreshRotationInFrames at 8 the first refresh comes on call 8, and the later ones are
    // 9 calls apart.
    EXPECT_EQ(JawCalls, (std::vector<s32>{8, 17, 26}));
    EXPECT_EQ(LipsCalls, (std::vector<s32>{8, 17, 26}));

    // Talking: the jaw opens by MinRot to MinRot + AlmostMaxRot.
    Manager.RotationCounter = 7;
    // With the counter at 7, this single step reaches the refresh.
    Step(1.0f);
    ASSERT_EQ(Instance->BoneLocalOverrides.Num(), 1);
    // The jaw opens toward negative roll. The amount varies within a range, so the test checks the
    // bounds 1000 and 1400 rather than one value.
    const s32 Roll = Instance->BoneLocalOverrides[0].Rotation.Roll;
    EXPECT_LE(Roll, -1000);
    EXPECT_GE(Roll, -1400);
}

TEST_F(LipSync, TheLastKeyClosesTheMouthAndEndsTheEntry)
{
    // A key's time is when it gives way to the next one. Key 0 talks until 1 s, and the closing
    // key 1 then ends the entry at once, without waiting for its own 2 s.
    const std::vector<u8> Data = Words({7, 1, 0, 1000, 1, 2000});
    Manager.ParseLipData(Data.data(), s32(Data.size()));
    Manager.AddEntry(Actor, 7, 0.0f);
    Step(0.0f); // key 0: talking, the jaw opens at once
    EXPECT_TRUE(JawSet());
    Step(0.5f); // key 0's time (1 s) not reached
    // Gives the lips a scale other than 1, so the closing key has something to undo.
    Instance->SetBoneScale3D(0, FVector{0.5f, 1, 1, 0}, N("Blips"));
    Step(1.0f); // past the last key
    EXPECT_FALSE(Manager.IsActive());
    // The jaw's override stays in the array with a zero rotation, unlike the lips' slot, which is
    // released.
    ASSERT_EQ(Instance->BoneLocalOverrides.Num(), 1);
    EXPECT_EQ(Instance->BoneLocalOverrides[0].Rotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Instance->BoneScaleOverrides[0].BoneIndex, -1) << "the lips back at scale 1";
}

TEST_F(LipSync, ResumeShiftsEveryEntryByThePausedSpan)
{
    const std::vector<u8> Data = Words({7, 1, 0, 1000, 1, 2000});
    Manager.ParseLipData(Data.data(), s32(Data.size()));
    Manager.AddEntry(Actor, 7, 0.0f);
    // No pause was recorded, so the span is the clock's whole 3 s and the start moves from 0 to 3.
    GameClock.Set(3.0f);
    Manager.Resume();
    EXPECT_FLOAT_EQ(Manager.Entries[0].StartTime, 3.0f) << "a resume without a pause counts from 0";

    GameClock.Set(10.0f);
    Manager.Pause();
    // Time 20 is far past the entry's start, so only the pause can keep the key index at -1.
    Step(20.0f);
    EXPECT_EQ(Manager.Entries[0].KeyIndex, -1) << "paused: not stepped";
    GameClock.Set(12.0f);
    Manager.Resume();
    // The pause lasted from 10 to 12, and the earlier start of 3 moves by those 2 s to 5.
    EXPECT_FLOAT_EQ(Manager.Entries[0].StartTime, 5.0f);
}

} // namespace
