// Test support of the pages that read and write saves (the front end, the
// in-game menus, the save pages): a menu test whose scenes are loaded and
// whose fake engine holds a scripted save-game device, the campaign's map
// list built, and the HUD actor's resume recorded on request; the engine,
// the map list, the travel parameter and the HUD access go back as they were.
#pragma once

#include "engine/runtime/tests/support/fake_engine.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/tests/support/scripted_save_device.h"
#include "ui/menus/tests/support/menu_fixture.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace menus::test
{
// Records the HUD actor's resume.
class ResumeRecorder final : public HudGameAccess
{
public:
    UObject* GetHudActor(UObject* Player) override { return Player; }
    void ResumeFromFullInventory(UObject* Hud) override { Resumed.push_back(Hud); }
    std::vector<UObject*> Resumed;
};

class SaveDevicePagesTest : public AudibleMenuTest
{
protected:
    // Stores the scenes (file name, bytes) and loads them in order, one a
    // slot from 0; points the manager at the viewport and the player; puts
    // a scripted device (an object of PackageName) on the engine. A scene
    // that does not load is a fatal failure.
    void SetUpPages(std::initializer_list<std::pair<const char*, std::vector<u8>>> Scenes,
                    const char* PackageName);
    // The HUD access is the recorder until the test ends.
    void RecordHudResume();
    void TearDown() override;

    template <class Handler> Handler* Open(u32 PageId, s32 Parameter = 0)
    {
        Manager->PageParameter = Parameter;
        return dynamic_cast<Handler*>(Manager->OpenPageById(s32(PageId), true));
    }
    // A key pressed and released.
    void Press(u32 Code);

    UFakeEngine* Engine = nullptr;
    UScriptedSaveDevice* Device = nullptr;
    UGameEngine* SavedEngine = nullptr;
    s32 SavedTransition = 0;
    ResumeRecorder Recorder;

private:
    HudGameAccess* SavedAccess = nullptr;
    bool bRecordingResume = false;
};
} // namespace menus::test
