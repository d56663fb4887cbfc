// The system parameters and the audio-visual modules of the console's utility
// service. The language is a host setting (English unless changed); the AV
// modules load and unload without doing anything, and tests can make an
// unload fail or a load answer that the module was already loaded.
#pragma once

#include "platform/host/kernel/psp_types.h"

// The common head of a utility dialog's parameters.
struct SceUtilityDialogBase
{
    uint32_t size;
    int32_t language;
    int32_t buttonSwap;
    int32_t graphicsThread;
    int32_t accessThread;
    int32_t fontThread;
    int32_t soundThread;
    int32_t result;
    int32_t reserved[4];
};
static_assert(sizeof(SceUtilityDialogBase) == 48);

// Dialog states.
constexpr int32_t PSP_UTILITY_DIALOG_NONE = 0;
constexpr int32_t PSP_UTILITY_DIALOG_INIT = 1;
constexpr int32_t PSP_UTILITY_DIALOG_VISIBLE = 2;
constexpr int32_t PSP_UTILITY_DIALOG_QUIT = 3;
constexpr int32_t PSP_UTILITY_DIALOG_FINISHED = 4;
// The dialog's result when the user left it.
constexpr int32_t PSP_UTILITY_DIALOG_RESULT_CANCEL = 1;

constexpr int32_t PSP_SYSTEMPARAM_ID_INT_LANGUAGE = 8;
constexpr int32_t PSP_SYSTEMPARAM_LANGUAGE_JAPANESE = 0;
constexpr int32_t PSP_SYSTEMPARAM_LANGUAGE_ENGLISH = 1;
constexpr int32_t PSP_SYSTEMPARAM_LANGUAGE_FRENCH = 2;
constexpr int32_t PSP_SYSTEMPARAM_LANGUAGE_SPANISH = 3;
constexpr int32_t PSP_SYSTEMPARAM_LANGUAGE_GERMAN = 4;
constexpr int32_t PSP_SYSTEMPARAM_LANGUAGE_ITALIAN = 5;
constexpr int32_t kAvModuleCount = 8;
constexpr int32_t kSceErrorUtilityBusy = int32_t(0x80110001);
constexpr int32_t kSceErrorUtilityInvalidId = int32_t(0x80110103);
constexpr int32_t kSceErrorUtilityModuleNotLoaded = int32_t(0x80110F02);
// The same code, answered by a load: the module is loaded already.
constexpr int32_t kSceErrorUtilityModuleAlreadyLoaded = int32_t(0x80110F02);

extern "C"
{
    // The language only; any other id answers kSceErrorUtilityInvalidId.
    int32_t sceUtilityGetSystemParamInt(int32_t Id, int32_t* Value);
    int32_t sceUtilityLoadAvModule(int32_t Module);
    int32_t sceUtilityUnloadAvModule(int32_t Module);
}

namespace host
{
void SetSystemLanguage(int32_t Language);
// The next unloads of Module answer kSceErrorUtilityModuleNotLoaded (tests).
void FailAvModuleUnload(int32_t Module, bool Fail);
// The next loads of Module answer kSceErrorUtilityModuleAlreadyLoaded (tests).
void AnswerAvModuleAlreadyLoaded(int32_t Module, bool Loaded);
// Modules loaded (answered 0) since the last reset, in order.
const int32_t* LoadedAvModules(int32_t* Count);
// Modules unloaded since the last reset, in order.
const int32_t* UnloadedAvModules(int32_t* Count);
// English, no scripted answers, nothing loaded or unloaded.
void ResetUtility();
} // namespace host
