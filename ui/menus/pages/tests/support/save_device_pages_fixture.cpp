/*
 * Prepares and takes down tests of pages that work with saves. SetUpPages loads the scenes, gives
 * the player's fake engine a scripted device and makes that engine the global one, keeping the
 * earlier globals in members. TearDown writes those members back and empties the map list.
 */
#include "ui/menus/pages/tests/support/save_device_pages_fixture.h"

#include "core/base/launcher_services.h"
#include "engine/actor/map_list.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"
#include "ui/menus/page_registry.h"

#include <gtest/gtest.h>

namespace menus::test
{
void SaveDevicePagesTest::SetUpPages(std::initializer_list<std::pair<const char*, std::vector<u8>>> Scenes,
                                     const char* PackageName)
{
    // Every file is stored before the first load, so a scene may be loaded whatever its place in
    // the list.
    for (const auto& [File, Bytes] : Scenes)
        Put(File, Bytes);
    s32 Slot = 0;
    for (const auto& [File, Bytes] : Scenes)
        ASSERT_NE(Manager->LoadUiScene(File, Slot++, nullptr), nullptr) << File;
    Manager->SetViewport(Viewport);
    Manager->PlayerActor = Player;
    Engine = static_cast<UFakeEngine*>(Player->Level->Engine);
    {
        ScopedEngineHeap Heap(*this);
        Device = new (Package(PackageName), Named("Device")) UScriptedSaveDevice;
        // Built under the engine heap because TearDown empties the list under that same heap.
        if (!GMapListBuilt) FMapList::BuildCampaignTable();
    }
    Device->Init(Engine);
    Engine->SaveGameDevice = Device;
    SavedEngine = GGameEngine;
    GGameEngine = Engine;
    SavedTransition = GMapTransitionParameter;
}

void SaveDevicePagesTest::RecordHudResume()
{
    // Call this once a test: a second call would save the recorder itself as the access to
    // restore.
    SavedAccess = g_HudGameAccess;
    g_HudGameAccess = &Recorder;
    bRecordingResume = true;
}

void SaveDevicePagesTest::TearDown()
{
    // The test level outlives the test: its map name goes back to the heap it came from.
    if (Player && Player->Level) Player->Level->URL.Map.Empty();
    {
        ScopedEngineHeap Heap(*this);
        GMapList.Empty();
    }
    GMapListBuilt = GCampaignMapCount = GMapListCurrent = 0;
    GGameEngine = SavedEngine;
    if (bRecordingResume) g_HudGameAccess = SavedAccess;
    GMapTransitionParameter = SavedTransition;
    // The base goes last, since the steps above still use its player and heap.
    AudibleMenuTest::TearDown();
}

void SaveDevicePagesTest::Press(u32 Code)
{
    Manager->SendUiKey(UiKeyForCode(s32(Code)), true);
    Manager->SendUiKey(UiKeyForCode(s32(Code)), false);
}
} // namespace menus::test
