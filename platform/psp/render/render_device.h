// The engine's render device on the console: created from the ini file like
// every device, it owns the one FPSPRenderInterface and maps the device's
// frame bracket (Lock, Unlock) onto the display-list frame. Movies do not go
// through it, so its video slots do nothing. "PSPToggle <switch>" flips one
// of the render debug switches.
#pragma once

#include "engine/render/render_interface.h"

class UPSPRenderDevice : public URenderDevice
{
    DECLARE_CLASS(UPSPRenderDevice, URenderDevice, CLASS_Config, PSPRender)
public:
    // The block the render interface is built in.
    static constexpr u32 kInterfaceBytes = 3728;
    // TextureSwizzle's scratch holds one band of 8 rows.
    static constexpr s32 kSwizzleScratchBytes = 16384;

    UPSPRenderDevice();

    s32 Init() override;                                                                               // 30
    void DeviceOperationA() override {}                                                                // 31
    void Exit(UViewport*) override;                                                                    // 32
    void Flush(UViewport*) override;                                                                   // 33
    s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode) override; // 38
    // The command interface: slot 38 without an action list.
    bool Exec(const char* Command, FOutputDevice& Ar) override { return Exec(Command, Ar, nullptr, 0) != 0; }
    FRenderInterface* Lock(UViewport* Viewport, s32 HitTesting, void* HitData) override; // 39
    void Unlock(FRenderInterface* RI) override;                                          // 40
    void Present(UViewport*) override {}                                                 // 41
    void DeviceOperationB() override {}                                                  // 42
    s32 VideoOpen(const char*) override { return 0; }                                    // 44
    void VideoClose() override {}                                                        // 45
    void VideoPlay() override {}                                                         // 48
    void VideoStop() override {}                                                         // 49

    // Reorders Rows rows of RowBytes bytes in place into the GE's swizzled
    // layout: each band of 8 rows becomes 16-byte x 8-row blocks, left to
    // right. RowBytes a multiple of 16; returns 0 (data untouched) when a
    // band would not fit the scratch.
    static s32 TextureSwizzle(u8* Data, s32 RowBytes, s32 Rows);
};

// Render debug switches flipped by "PSPToggle"; nothing reads them.
struct FPSPRenderSwitches
{
    s32 Terrain = 0;
    s32 StaticMesh = 0;
    s32 Skeletal = 0;
    s32 Fans = 0;
    s32 Tiles = 0;
};
extern FPSPRenderSwitches GPSPRenderSwitches;
