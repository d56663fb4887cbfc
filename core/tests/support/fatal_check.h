// Test support: turns a failed fatal check into a C++ exception for the life
// of a scope, so tests can expect one.
#pragma once

#include "core/base/trace.h"
#include "core/text/output_device.h"

#include <stdexcept>
#include <string>

struct FFatalCheckFailed : std::runtime_error
{
    explicit FFatalCheckFailed(const char* Expression) : std::runtime_error(Expression) {}
};

class ScopedThrowingHalt
{
public:
    ScopedThrowingHalt() : Saved(GHaltHook)
    {
        GHaltHook = [](const char* E) { throw FFatalCheckFailed(E); };
    }
    ~ScopedThrowingHalt() { GHaltHook = Saved; }

private:
    FHaltHook Saved;
};

// The program's fatal-error device in its guarded state, for the checks that
// engine code reports and survives (seen in GErrorHistory).
class FGuardedErrorDevice
{
public:
    FGuardedErrorDevice() : SavedDevice(GErrorDevice), SavedRelease(GReleaseAllOnFatalError)
    {
        GErrorDevice = &Device;
        GReleaseAllOnFatalError = nullptr;
        GErrorGuarded = 1;
        GCriticalError = 0;
        GErrorHistory[0] = 0;
    }
    ~FGuardedErrorDevice()
    {
        GErrorDevice = SavedDevice;
        GReleaseAllOnFatalError = SavedRelease;
        GErrorGuarded = GCriticalError = 0;
        GErrorHistory[0] = 0;
    }
    bool Reported(const std::string& Text) const
    {
        return std::string(GErrorHistory).rfind(Text + "\r\n", 0) == 0;
    }

private:
    FOutputDeviceAnsiError Device;
    FOutputDeviceError* SavedDevice;
    void (*SavedRelease)();
};
