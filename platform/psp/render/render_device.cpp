/*
 * Builds the one render interface, lends it to the engine frame by frame and tears it down. Init
 * allocates and constructs it, Lock and Unlock open and close a frame on it, and Exit flushes,
 * terminates and destroys it. The global pointer is the state they share: null means no interface,
 * which Init, Flush and Exit test for, while a frame needs a successful Init first. Two jobs stand
 * apart: Exec flips debug switches by name, and TextureSwizzle reorders texture rows in place.
 */
#include "platform/psp/render/render_device.h"

#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "core/object/class.h"
#include "core/text/parse.h"
#include "engine/runtime/input_actions.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/skin_converter.h"
#include "platform/psp/render/render_backend.h"

#include <cstring>
#include <new>

FPSPRenderSwitches GPSPRenderSwitches;

namespace
{
// The block came from GAllocator with placement new, so the destructor and Free are called by
// hand, in that order. Clearing the pointer afterwards lets a later Init build a new interface.
void DestroyInterface()
{
    GPSPRenderInterface->~FPSPRenderInterface();
    GAllocator->Free(GPSPRenderInterface);
    GPSPRenderInterface = nullptr;
}

u8 GSwizzleScratch[UPSPRenderDevice::kSwizzleScratchBytes];

// The engine reaches the console's back end from start-up on: the offline
// display lists may exist before the device's Init, and each part of the back
// end follows the life of what stands behind it (FPSPRenderBackend::Parts).
const bool GRenderBackendInstalled = (GRenderBackend = &GPSPRenderBackend, true);
} // namespace

// The block's size is a fixed constant, so an interface that outgrows it must stop the build, not
// write past the allocation.
static_assert(sizeof(FPSPRenderInterface) <= UPSPRenderDevice::kInterfaceBytes);

UPSPRenderDevice::UPSPRenderDevice()
{
    DeviceArray.Num = 0;
    DeviceArray.Max = 0;
    bInitialised = 0;
    GPSPRenderInterface = nullptr;
}

s32 UPSPRenderDevice::Init()
{
    if (GPSPRenderInterface) return 1;
    void* Memory = GAllocator->Malloc(kInterfaceBytes, "FPSPRenderInterface");
    if (!Memory) check(0);
    GPSPRenderInterface = new (Memory) FPSPRenderInterface(this);
    GCreateSkinConverter = &PSPSkinConverter::Create;
    if (GPSPRenderInterface->Init())
    {
        bInitialised = 1;
        return 1;
    }
    DestroyInterface();
    return 0;
}

void UPSPRenderDevice::Exit(UViewport* Viewport)
{
    // Flushing empties the cache map, so the destructor run by DestroyInterface finds no cached
    // block left to free.
    Flush(Viewport);
    if (!GPSPRenderInterface) return;
    GPSPRenderInterface->Term();
    DestroyInterface();
}

void UPSPRenderDevice::Flush(UViewport*)
{
    if (GPSPRenderInterface) GPSPRenderInterface->FlushCaches();
}

s32 UPSPRenderDevice::Exec(const char* Command, FOutputDevice&, void* CompiledActions, s32 TriggerMode)
{
    const char* Cursor = Command;
    if (!ParseCommandWord(Cursor, "PSPToggle")) return 0;
    struct FSwitch
    {
        const char* Name;
        s32& Value;
    };
    FPSPRenderSwitches& S = GPSPRenderSwitches;
    const FSwitch Switches[] = {{"Terrain", S.Terrain},
                                {"StaticMesh", S.StaticMesh},
                                {"Skeletal", S.Skeletal},
                                {"Fans", S.Fans},
                                {"Tiles", S.Tiles}};
    // The first table entry found anywhere in the text wins, and case matters: "Tiles Fans" flips
    // Fans alone.
    for (const FSwitch& Switch : Switches)
        if (std::strstr(Cursor, Switch.Name))
        {
            Switch.Value = !Switch.Value;
            // While a key binding compiles, the key keeps the command to run
            // again on its events.
            if (CompiledActions && GCompilingKeyBinding)
            {
                const FString Text = FString::Printf("PSPToggle %s", Cursor);
                static_cast<FInputActionList*>(CompiledActions)
                    ->AddItem(new FInputCommandAction(TriggerMode, *Text));
            }
            return 1;
        }
    return 0;
}

FRenderInterface* UPSPRenderDevice::Lock(UViewport* Viewport, s32, void*)
{
    GPSPRenderInterface->BeginFrame(Viewport);
    return GPSPRenderInterface;
}

void UPSPRenderDevice::Unlock(FRenderInterface*)
{
    GPSPRenderInterface->EndFrame();
}

s32 UPSPRenderDevice::TextureSwizzle(u8* Data, s32 RowBytes, s32 Rows)
{
    constexpr s32 kBandRows = 8;
    constexpr s32 kColumnBytes = 16;
    const s32 BandBytes = kBandRows * RowBytes;
    // A band wider than the scratch would overrun it: refused.
    if (RowBytes <= 0 || BandBytes > kSwizzleScratchBytes) return 0;
    // With 64-byte rows and 16 rows there are 2 bands of 512 bytes; in each, scratch offsets 0, 64
    // and 128 go to output offsets 0, 16 and 32. Rows past the last whole band stay as they are.
    for (s32 Band = 0; Band < Rows / kBandRows; ++Band)
    {
        u8* Out = Data + Band * BandBytes;
        std::memcpy(GSwizzleScratch, Out, BandBytes);
        for (s32 Column = 0; Column < RowBytes / kColumnBytes; ++Column)
            for (s32 Row = 0; Row < kBandRows; ++Row)
            {
                std::memcpy(Out, GSwizzleScratch + Row * RowBytes + Column * kColumnBytes, kColumnBytes);
                Out += kColumnBytes;
            }
    }
    return 1;
}
