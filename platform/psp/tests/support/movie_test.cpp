/*
 * Creates a movie player on freshly reset host devices before each test and destroys it through
 * the relaunch hooks afterwards. The resets and the display list Init come before the player is
 * created, and the player goes before the display lists end.
 */
#include "platform/psp/tests/support/movie_test.h"

#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/tests/support/display_list_test.h"

void MoviePlayerTest::SetUp()
{
    ResetDisplayListTest();
    Files.emplace();
    host::Mpeg::Reset();
    host::ResetAudio();
    host::ResetPad();
    host::ResetUtility();
    host::ResetPowerCallbacks();
    GConsoleSuspended = GMoviePausedBySuspend = 0;
    PSPDisplayListManager::Init();
    // A relaunch from a movie fades the screen as in the program, whose main installs it.
    GRelaunchHooks.FadeScreenToBlack = &FadeScreenToBlack;
    CreateMoviePlayer(true, PlayerOnDisc());
    Player = MoviePlayer::GetInstance();
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_NE(Player, nullptr);
}

void MoviePlayerTest::TearDown()
{
    host::Mpeg::SetAfterVideoDecode(nullptr);
    // The player is destroyed through the hook table, so this must come before the table is
    // cleared.
    if (GRelaunchHooks.DestroyMoviePlayer) GRelaunchHooks.DestroyMoviePlayer();
    GRelaunchHooks = {};
    host::ResetPad();
    host::ResetUtility();
    EndDisplayListTest();
}
