// Test support: a render device that draws nothing. Its Lock hands out a
// recording render interface (or null when the test refuses the frame); it
// records the calls the engine and the viewport make and answers the
// commands the test lists.
#pragma once

#include "engine/render/render_interface.h"
#include "engine/render/tests/support/fake_render_interface.h"

#include <set>
#include <string>
#include <vector>

class UNullRenderDevice : public URenderDevice
{
    DECLARE_CLASS(UNullRenderDevice, URenderDevice, 0, Core)
public:
    UNullRenderDevice() {}
    s32 Init() override { return 1; }
    void DeviceOperationA() override {}
    void Exit(UViewport*) override { Calls.emplace_back("Exit"); }
    void Flush(UViewport*) override { Calls.emplace_back("Flush"); }
    void UpdateDisplaySettings(UViewport*) override { Calls.emplace_back("UpdateDisplaySettings"); }
    void DisplayCall() override { Calls.emplace_back("DisplayCall"); }
    s32 Exec(const char* Command, FOutputDevice&, void*, s32 TriggerMode) override
    {
        Commands.emplace_back(Command);
        TriggerModes.push_back(TriggerMode);
        return Handled.count(Command) ? 1 : 0;
    }
    bool Exec(const char* Command, FOutputDevice& Ar) override { return Exec(Command, Ar, nullptr, 0) != 0; }
    FRenderInterface* Lock(UViewport*, s32 HitTesting, void*) override
    {
        Calls.emplace_back(HitTesting ? "Lock hit" : "Lock");
        return RefuseFrames ? nullptr : &Interface;
    }
    void Unlock(FRenderInterface* RI) override
    {
        Calls.emplace_back("Unlock");
        Unlocked = RI;
    }
    void Present(UViewport*) override { Calls.emplace_back("Present"); }
    void DeviceOperationB() override {}
    s32 VideoOpen(const char*) override { return 0; }
    void VideoClose() override {}
    void VideoPlay() override {}
    void VideoStop() override {}

    FFakeRenderInterface Interface;
    FRenderInterface* Unlocked = nullptr;
    bool RefuseFrames = false;
    std::vector<std::string> Calls;
    std::vector<std::string> Commands;
    std::vector<s32> TriggerModes;
    std::set<std::string> Handled;
};
