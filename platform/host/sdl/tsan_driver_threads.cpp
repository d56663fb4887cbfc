// The ThreadSanitizer build only: the threads the software OpenGL driver
// starts for itself (its rasteriser's) run with their memory accesses
// ignored. The driver is not instrumented; its threads' only visible
// accesses are the C library calls it makes (its mutexes, condition
// variables and copies of its own memory), and their races are its own.
// The program's threads stay checked, the driver's code they run included:
// a program thread that writes a buffer the driver reads on another program
// thread (a texture's upload) is still reported. This replaces a
// suppression of every report with a frame in the driver, which also hid
// such races of the program's.
//
// The program defines pthread_create, so every caller (the driver, loaded
// later, too) reaches this one; it hands on to the next definition,
// ThreadSanitizer's own.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace
{
// The file name part that marks the driver's module.
constexpr const char* kDriverModule = "swrast_dri.so";

struct FDriverThreadStart
{
    void* (*Start)(void*);
    void* Argument;
};

void EndDriverThreadIgnores(void*)
{
    __tsan_ignore_thread_end();
}

void* RunDriverThread(void* Data)
{
    const FDriverThreadStart Start = *static_cast<FDriverThreadStart*>(Data);
    std::free(Data);
    void* Result = nullptr;
    __tsan_ignore_thread_begin();
    // Ended however the thread ends (a return, or pthread_exit).
    pthread_cleanup_push(EndDriverThreadIgnores, nullptr);
    Result = Start.Start(Start.Argument);
    pthread_cleanup_pop(1);
    return Result;
}

bool CalledFromDriver(const void* ReturnAddress)
{
    Dl_info Info;
    return dladdr(ReturnAddress, &Info) && Info.dli_fname && std::strstr(Info.dli_fname, kDriverModule);
}
} // namespace

// What the build's link option names, so that every program takes this file.
extern "C"
{
    int HalvornDriverThreadsIgnored = 1;
}

extern "C" int pthread_create(pthread_t* Thread, const pthread_attr_t* Attributes, void* (*Start)(void*),
                              void* Argument)
{
    using FCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const FCreate Next = reinterpret_cast<FCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    if (CalledFromDriver(__builtin_return_address(0)))
        if (auto* Data = static_cast<FDriverThreadStart*>(std::malloc(sizeof(FDriverThreadStart))))
        {
            *Data = {Start, Argument};
            const int Result = Next(Thread, Attributes, &RunDriverThread, Data);
            if (Result != 0) std::free(Data);
            return Result;
        }
    return Next(Thread, Attributes, Start, Argument);
}
