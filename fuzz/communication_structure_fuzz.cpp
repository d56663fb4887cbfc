// Fuzz target: the communication structure as the other program left it in
// video memory, read back through "-uEdram": the record's check (a field out
// of range back at its default, a record that cannot serve refused), the
// stored command line, the travel data, the language, the launch device and
// next executable, and the default line built on top of the stored one.
#include "core/containers/array.h"
#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static host::ManualClock Clock;
    static const bool Ready = []
    {
        char Name[] = "communication_structure_fuzz";
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
        GAllocator = &GHeapAllocator;
        // Display waits move a manual clock instead of sleeping.
        host::SetClock(&Clock);
        host::SetLoadExecHook([](const std::string&, const std::vector<std::string>&) { return 0; });
        InstallEdramCommandLine();
        return true;
    }();
    (void)Ready;

    u8* Video = reinterpret_cast<u8*>(host::kVideoMemoryBase) + kCommunicationStructureVramOffset;
    const size_t Length = Size < kCommunicationStructureSize ? Size : kCommunicationStructureSize;
    std::memset(Video, 0, kCommunicationStructureSize);
    std::memcpy(Video, Data, Length);
    // Inputs from four bytes on are read as a valid record.
    if (Length >= 4) std::memcpy(Video, &kCommunicationStructureMagic, 4);

    const char* Line = GEdramCommandLine();
    if (Line && !std::memchr(Line, 0, kCommandLineSize)) __builtin_trap();
    if (!CommunicationStructureValid()) return 0;
    // A record the launcher takes has every field in range (those that were
    // not are back at their defaults); the rest still runs on one it refuses.
    if (!LoaderRecordFault())
    {
        const CommunicationStructure& Record = *CommunicationStructurePtr;
        if (!UserConfigInRange(Record.UserConfig) ||
            (Record.Restarted && !UserConfigInRange(Record.Profile)) ||
            Record.TravelDataSize > kTravelDataLimit || Record.LanguageIndex > 4 ||
            Record.NextExecutable > 1 || Record.LaunchDevice >= u32(kLaunchDeviceCount) ||
            Record.EndGame > 1 || Record.NextMenuPage > NEXTMENU_Join || Record.Restarted > 2 ||
            Record.NextUseLinkList || Record.NextUseMemoryImage)
            __builtin_trap();
    }

    {
        TArray<u8> Travel;
        ReadTravelData(&Travel);
        if (u32(Travel.Num()) > kTravelDataLimit) __builtin_trap();
    }
    ApplyLanguageFromCommunicationStructure();
    InitCommunicationStructure(false);
    const CommunicationStructure& Record = *CommunicationStructurePtr;
    if (!std::memchr(Record.CommandLine, 0, kCommandLineSize) || Record.CommandLineLength >= kCommandLineSize)
        __builtin_trap();
    LaunchPRX();
    // The launcher registers its exit callback once per process; drop this input's so the kernel table stays
    // flat.
    sceKernelDeleteCallback(GExitCallbackId);
    return 0;
}
