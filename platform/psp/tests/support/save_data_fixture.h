// Test support: the save-data dialog on the host's utility, a stick in
// the relaunch fixture's file root, the campaign table built, the manager
// set up for the game "HALV00001" and pumped until its status is final.
#pragma once

#include "core/tests/support/memory_file_manager.h"
#include "engine/actor/map_list.h"
#include "platform/host/save/psp_savedata.h"
#include "platform/psp/save/save_data_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"

#include <optional>

class SaveDataTest : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        if (CampaignOnCLibrary()) Allocator.emplace();
        host::ResetSavedata();
        // The dialog's own steering has tests of its own; here a pick is
        // taken at once.
        host::ChooseSavedataEntry(kSavedataFocusedEntry);
        GMapList.Empty();
        GMapListBuilt = 0;
        GMapListCurrent = 0;
        FMapList::BuildCampaignTable();
        Manager = FPSPSaveDataManager::Get();
        Manager->Setup("HALV00001", "Halvorn", "Empty profile");
    }
    void TearDown() override
    {
        FPSPSaveDataManager::Release();
        GMapList.Empty();
        GMapListBuilt = GCampaignMapCount = GMapListCurrent = 0;
        host::ResetSavedata();
        Allocator.reset();
        RelaunchTest::TearDown();
    }
    // The C library serves the campaign table, unless a fixture that runs
    // the object system lets its heap serve it.
    virtual bool CampaignOnCLibrary() const { return true; }
    // Updates until the status is final (a dialog takes four frames).
    s32 Pump(FPSPSaveDataManager* M = nullptr)
    {
        if (!M) M = Manager;
        for (s32 Frame = 0; Frame < 8 && M->Status == SAVEDATA_Running; Frame++)
            M->Update();
        return M->Status;
    }
    std::string Stored(const char* Slot) const
    {
        return Files->Get(std::string("ms0/HALV00001/") + Slot + "/DATA.BIN");
    }

    std::optional<ScopedCLibraryAllocator> Allocator;
    FPSPSaveDataManager* Manager = nullptr;
};
