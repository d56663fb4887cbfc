// Fuzz target: a subtitle file as the subtitle manager loads it from the
// host, then the frame updates and the drawing into an open list. Whatever
// the file holds, nothing is read or written outside the buffer it loads into.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/files/psp_io.h"
#include "platform/psp/movie/subtitle_manager.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static host::ManualClock Clock;
    static std::string File;
    static const bool Ready = []
    {
        char Name[] = "subtitle_file_fuzz";
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        // A file larger than its header says is a fatal check: it ends the input.
        GHaltHook = [](const char*) { throw FFuzzFatalCheck(); };
        host::SetClock(&Clock);
        const std::string Folder = FuzzTempFolder("subtitle_file_fuzz");
        host::SetFileRoot(Folder);
        std::filesystem::create_directories(Folder + "/host0");
        File = Folder + "/host0/FUZZ.STE";
        return true;
    }();
    (void)Ready;
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    if (!Out) return 0;
    std::fwrite(Data, 1, Size, Out);
    std::fclose(Out);

    qelVolatileRelease();
    FMovieVolatileAllocator Allocator;
    SubtitleManagerPreRendered Manager(&Allocator);
    u32* List = static_cast<u32*>(qelVolatileAllocAligned(4096, 64, 0));
    FuzzGuarded(
        [&]
        {
            if (!Manager.Initialize("FUZZ.STE")) return;
            for (s32 Frame = -2; Frame < 64; ++Frame)
            {
                Manager.Update(Frame);
                sceGuStart(GU_CALL, List, 4096);
                Manager.Draw();
                sceGuFinish();
            }
        });
    Manager.Unload();
    qelVolatileRelease();
    return 0;
}
