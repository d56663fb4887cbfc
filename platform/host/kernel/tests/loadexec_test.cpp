// The executable loader's request as the host sees it, and the utility
// service's language and AV modules.
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/kernel/psp_utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(LoadExec, ArgumentsAndUnknownPrograms)
{
    // Eleven bytes: "s" and its terminator, then "-uEdram " with its trailing space and the
    // literal's own terminator. The space must survive the split.
    char Block[] = "s\0-uEdram ";
    SceKernelLoadExecParam Parameters{16, sizeof(Block), Block, nullptr};
    EXPECT_EQ(host::LoadExecArguments(&Parameters), (std::vector<std::string>{"s", "-uEdram "}));
    // Five bytes cover s, its terminator, -, u and E, so the second argument has no terminator
    // within the size. Expecting "-uE" shows that the split ends at args and does not read on
    // through Block.
    Parameters.args = 5; // cut inside the second argument
    EXPECT_EQ(host::LoadExecArguments(&Parameters), (std::vector<std::string>{"s", "-uE"}));

    std::vector<std::string> Seen;
    // The hook's result becomes the call's result. kSceErrorIo differs from the
    // kSceErrorNoSuchFile expected below without a hook, so the two paths cannot be confused.
    host::SetLoadExecHook(
        [&Seen](const std::string& Path, const std::vector<std::string>& Arguments)
        {
            Seen.push_back(Path);
            Seen.insert(Seen.end(), Arguments.begin(), Arguments.end());
            return kSceErrorIo;
        });
    Parameters.args = sizeof(Block);
    EXPECT_EQ(sceKernelLoadExec("host0:HALVORN_PSP.PRX", &Parameters), kSceErrorIo);
    EXPECT_EQ(Seen, (std::vector<std::string>{"host0:HALVORN_PSP.PRX", "s", "-uEdram "}));
    // The lambda refers to the local Seen, so it must be gone before the test returns.
    host::SetLoadExecHook(nullptr);
    // No such program beside the test: the real loader refuses and returns.
    EXPECT_EQ(sceKernelLoadExec("disc0:/PSP_GAME/USRDIR/SYSTEM/NO_SUCH_PROGRAM.PRX", &Parameters),
              kSceErrorNoSuchFile);
}

TEST(Utility, LanguageAndAvModules)
{
    host::ResetUtility();
    int32_t Value = -1;
    EXPECT_EQ(sceUtilityGetSystemParamInt(PSP_SYSTEMPARAM_ID_INT_LANGUAGE, &Value), 0);
    EXPECT_EQ(Value, PSP_SYSTEMPARAM_LANGUAGE_ENGLISH);
    host::SetSystemLanguage(PSP_SYSTEMPARAM_LANGUAGE_GERMAN);
    sceUtilityGetSystemParamInt(PSP_SYSTEMPARAM_ID_INT_LANGUAGE, &Value);
    EXPECT_EQ(Value, PSP_SYSTEMPARAM_LANGUAGE_GERMAN);
    EXPECT_EQ(sceUtilityGetSystemParamInt(1, &Value), kSceErrorUtilityInvalidId);

    host::FailAvModuleUnload(3, true);
    EXPECT_EQ(sceUtilityUnloadAvModule(1), 0);
    EXPECT_EQ(sceUtilityUnloadAvModule(3), kSceErrorUtilityModuleNotLoaded);
    EXPECT_EQ(sceUtilityUnloadAvModule(kAvModuleCount), kSceErrorInvalidArgument);
    // Of the three unloads tried, only the one that returned 0 is listed: the refused module 3 and
    // the out-of-range index leave no entry.
    int32_t Count = 0;
    const int32_t* Unloaded = host::UnloadedAvModules(&Count);
    EXPECT_EQ(std::vector<int32_t>(Unloaded, Unloaded + Count), std::vector<int32_t>{1});
    host::ResetUtility();
}
} // namespace
