// The program's entry run whole over the sample disc on the host's manual
// clock: the box room loads as "MyLevel", both viewports' players log in
// through the game info's script "Login", and the display list of the tenth
// frame, decoded as the GE walks it, stays within the list budget.

// The entry file is compiled into the programs, not into a library: it is
// compiled in here with its entry renamed.
#define main SampleDiscPlayEntry
#include "platform/psp/launcher_main.cpp"
#undef main

#include "engine/runtime/info.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"
#include "platform/host/ge_recorder.h"
#include "platform/psp/tests/support/relaunch_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// What each played frame leaves, seen from the host-pipe poll at its end.
struct FPlayedFrame
{
    bool LevelIsMyLevel = false;
    bool PlayersLoggedIn = false;
    // The list queued last (the previous frame's), decoded.
    size_t QueuedListBytes = 0;
    bool QueuedListComplete = false;
    s32 BytesCounted = 0; // this frame's reservations
    // The engine classes the disc has script for, each at its native size
    // once its script part is loaded, and the game info's "Login" there.
    bool ScriptClassesLaidOutAsNative = false;
};

std::vector<FPlayedFrame>* GPlayed = nullptr;
host::GeRecorder* GRecorder = nullptr;

void NoteFrame()
{
    FPlayedFrame Frame;
    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
    Frame.LevelIsMyLevel = Level && appStricmp(Level->GetName(), *FName::FromText("MyLevel", 1)) == 0;
    Frame.PlayersLoggedIn = true;
    for (s32 i = 0; i < 2; i++)
    {
        APlayerController* Player = GPlayerControllers[i];
        Frame.PlayersLoggedIn = Frame.PlayersLoggedIn && Player && GViewports[i] &&
                                GViewports[i]->Actor == Player && Player->Player == GViewports[i];
    }
    if (!GRecorder->Lists.empty())
    {
        const host::ge::DecodedList List = GRecorder->DecodeQueued(GRecorder->Lists.size() - 1);
        Frame.QueuedListBytes = List.Commands.size() * 4;
        Frame.QueuedListComplete = List.Complete;
    }
    Frame.BytesCounted = PSPDisplayListManager::m_bytesUsed;
    const std::pair<UClass*, size_t> Scripted[] = {
        {AActor::StaticClass(), sizeof(AActor)},
        {AInfo::StaticClass(), sizeof(AInfo)},
        {AGameInfo::StaticClass(), sizeof(AGameInfo)},
        {AController::StaticClass(), sizeof(AController)},
        {APlayerController::StaticClass(), sizeof(APlayerController)}};
    Frame.ScriptClassesLaidOutAsNative =
        FindFieldOfClass<UFunction>(AGameInfo::StaticClass(), FName::FromText("Login", 1)) != nullptr;
    for (const auto& [Class, Size] : Scripted)
        Frame.ScriptClassesLaidOutAsNative =
            Frame.ScriptClassesLaidOutAsNative && size_t(Class->GetStructSize()) == Size;
    GPlayed->push_back(Frame);
}

class SampleDiscPlay : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        std::filesystem::copy(SAMPLE_DISC_DIR, Files->Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        GPlayed = &Played;
        GRecorder = &Recorder;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteFrame;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GPlayed = nullptr;
        GRecorder = nullptr;
        GRelaunchHook = nullptr;
        GLauncherPackageHooks = {};
        ForgetLauncherHeapObjects();
        GUseLinkList = GMakeLinkList = GUseMemoryImage = 0;
        appResetCoreForRestart();
        FName::ForgetNameTable();
        GHeapAllocator.Reset();
        GAllocatorReady = 0;
        RelaunchTest::TearDown();
    }
    int Run(std::vector<const char*> Args)
    {
        std::vector<char*> Argv{const_cast<char*>("prog")};
        for (const char* Arg : Args)
            Argv.push_back(const_cast<char*>(Arg));
        return LauncherMain(int(Argv.size()), Argv.data());
    }

    host::GeRecorder Recorder;
    std::vector<FPlayedFrame> Played;
    FHostPipePoll SavedPoll = nullptr;
};

TEST_F(SampleDiscPlay, TheBoxRoomLoadsThePlayersLogInAndTheTenthFrameFitsTheListBudget)
{
    ASSERT_EQ(Run({"-framelimit", "11"}), 0);
    ASSERT_EQ(Played.size(), 11u);
    for (size_t i = 0; i < Played.size(); i++)
    {
        EXPECT_TRUE(Played[i].LevelIsMyLevel) << "frame " << i + 1;
        EXPECT_TRUE(Played[i].PlayersLoggedIn) << "frame " << i + 1;
        EXPECT_TRUE(Played[i].ScriptClassesLaidOutAsNative) << "frame " << i + 1;
        EXPECT_LE(Played[i].BytesCounted, PSPDisplayListManager::kBytesLimit) << "frame " << i + 1;
    }
    // The eleventh frame queued the tenth frame's list.
    const FPlayedFrame& Eleventh = Played[10];
    EXPECT_TRUE(Eleventh.QueuedListComplete);
    EXPECT_GT(Eleventh.QueuedListBytes, 0u);
    EXPECT_LE(Eleventh.QueuedListBytes, size_t(PSPDisplayListManager::kBytesLimit));
}

} // namespace
