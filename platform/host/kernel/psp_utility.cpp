/*
 * Answers the language query from a stored setting and keeps two logs of module loads and unloads.
 * The logs do not influence the answers: an unload without an earlier load succeeds, and so does a
 * second load. Only the two flag arrays, set per module, turn a valid request into a refusal.
 * GUtilityLock guards all of this state.
 */
#include "platform/host/kernel/psp_utility.h"

#include <array>
#include <mutex>

namespace
{
std::mutex GUtilityLock;
int32_t GLanguage = PSP_SYSTEMPARAM_LANGUAGE_ENGLISH;
std::array<bool, kAvModuleCount> GFailUnload{};
std::array<bool, kAvModuleCount> GAlreadyLoaded{};
std::array<int32_t, 16> GLoaded{};
int32_t GLoadedCount = 0;
std::array<int32_t, 16> GUnloaded{};
int32_t GUnloadedCount = 0;
} // namespace

int32_t sceUtilityGetSystemParamInt(int32_t Id, int32_t* Value)
{
    // A null Value gets the same answer as an unknown id.
    if (Id != PSP_SYSTEMPARAM_ID_INT_LANGUAGE || !Value) return kSceErrorUtilityInvalidId;
    std::lock_guard<std::mutex> Held(GUtilityLock);
    *Value = GLanguage;
    return 0;
}

int32_t sceUtilityLoadAvModule(int32_t Module)
{
    if (Module < 0 || Module >= kAvModuleCount) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GUtilityLock);
    // Returns before the log is written, so a refused load leaves no entry.
    if (GAlreadyLoaded[size_t(Module)]) return kSceErrorUtilityModuleAlreadyLoaded;
    // The log holds the first 16 loads; later ones still answer 0 but are not recorded.
    if (GLoadedCount < int32_t(GLoaded.size())) GLoaded[size_t(GLoadedCount++)] = Module;
    return 0;
}

int32_t sceUtilityUnloadAvModule(int32_t Module)
{
    if (Module < 0 || Module >= kAvModuleCount) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GUtilityLock);
    if (GFailUnload[size_t(Module)]) return kSceErrorUtilityModuleNotLoaded;
    if (GUnloadedCount < int32_t(GUnloaded.size())) GUnloaded[size_t(GUnloadedCount++)] = Module;
    return 0;
}

void host::SetSystemLanguage(int32_t Language)
{
    std::lock_guard<std::mutex> Held(GUtilityLock);
    GLanguage = Language;
}

void host::FailAvModuleUnload(int32_t Module, bool Fail)
{
    std::lock_guard<std::mutex> Held(GUtilityLock);
    // The flag stays set until it is cleared here or by ResetUtility; a module out of range is
    // ignored.
    if (Module >= 0 && Module < kAvModuleCount) GFailUnload[size_t(Module)] = Fail;
}

void host::AnswerAvModuleAlreadyLoaded(int32_t Module, bool Loaded)
{
    std::lock_guard<std::mutex> Held(GUtilityLock);
    if (Module >= 0 && Module < kAvModuleCount) GAlreadyLoaded[size_t(Module)] = Loaded;
}

const int32_t* host::LoadedAvModules(int32_t* Count)
{
    std::lock_guard<std::mutex> Held(GUtilityLock);
    *Count = GLoadedCount;
    // This points into the log itself, not to a copy, so only the first Count entries have
    // meaning.
    return GLoaded.data();
}

const int32_t* host::UnloadedAvModules(int32_t* Count)
{
    std::lock_guard<std::mutex> Held(GUtilityLock);
    *Count = GUnloadedCount;
    return GUnloaded.data();
}

void host::ResetUtility()
{
    std::lock_guard<std::mutex> Held(GUtilityLock);
    GLanguage = PSP_SYSTEMPARAM_LANGUAGE_ENGLISH;
    GFailUnload.fill(false);
    GAlreadyLoaded.fill(false);
    // Zero counts are enough to empty the logs: old entries remain in the arrays but are
    // overwritten from the front.
    GUnloadedCount = GLoadedCount = 0;
}
