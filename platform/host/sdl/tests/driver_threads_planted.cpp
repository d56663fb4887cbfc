// The ThreadSanitizer build's planted runs of the driver's threads (see
// platform/host/sdl/tsan_driver_threads.cpp), over a stand-in driver that
// the program loads as the desk loads the real one:
//   driver_threads_planted own      the driver's own threads race over its
//                                   memory: no report, status 0
//   driver_threads_planted program  a program thread writes a buffer while
//                                   the driver reads it on another program
//                                   thread: reported (status 66)
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
char GBuffer[256];
}

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    void* Driver = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (!Driver)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto* RaceOfItsOwn = reinterpret_cast<void (*)()>(dlsym(Driver, "StandInDriverRaceOfItsOwn"));
    auto* Read = reinterpret_cast<void (*)(const void*, size_t)>(dlsym(Driver, "StandInDriverRead"));
    if (!RaceOfItsOwn || !Read) return 2;
    if (std::strcmp(argv[2], "own") == 0)
        RaceOfItsOwn();
    else
    {
        std::thread Writer(
            []
            {
                for (size_t I = 0; I < sizeof(GBuffer); I++)
                    GBuffer[I] = char(I);
            });
        Read(GBuffer, sizeof(GBuffer));
        Writer.join();
    }
    std::puts("end");
    return 0;
}
