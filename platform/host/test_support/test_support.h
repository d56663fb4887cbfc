// Helpers for test programs. The shared test main maps the console memory
// before any test runs.
#pragma once

#include <cstddef>
#include <functional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host
{
// Runs Body on a thread whose stack lies in main memory, so that addresses of
// locals fit in 32-bit words (script out parameters, for example). Returns
// when Body has finished. Calls do not overlap; one stack is reused.
void RunOnMainMemoryStack(const std::function<void()>& Body);
constexpr size_t kTestStackSize = 1024 * 1024;

// A fresh temporary folder installed as the file root for the lifetime of the
// object (the console devices are folders below it; "ms0" is there, a stick
// in), with the simulated disc drive reset. Removed again, with everything in
// it, at the end.
class ScopedFileRoot
{
public:
    ScopedFileRoot();
    ~ScopedFileRoot();
    const std::string& Path() const { return Root; }
    // Writes a host file below the root, making its folders.
    void Put(const std::string& Relative, const void* Bytes, size_t Size) const;
    void Put(const std::string& Relative, const std::string& Bytes) const
    {
        Put(Relative, Bytes.data(), Bytes.size());
    }
    // The whole content of a host file below the root ("" when missing).
    std::string Get(const std::string& Relative) const;

private:
    std::string Root;
};

// Console memory for test buffers that the GE reads (vertices, indices,
// textures, palettes, lists), which must lie in console memory: blocks of a
// power-of-two size class from one arena of user memory, reused once
// released. Aborts when the arena is exhausted.
void* AllocateConsoleTestMemory(size_t Bytes);
void ReleaseConsoleTestMemory(void* Block);
// A standard allocator over it, for containers whose data the GE reads.
template <class T> struct ConsoleTestAllocator
{
    using value_type = T;
    ConsoleTestAllocator() = default;
    template <class U> ConsoleTestAllocator(const ConsoleTestAllocator<U>&) {}
    T* allocate(size_t N) { return static_cast<T*>(AllocateConsoleTestMemory(N * sizeof(T))); }
    void deallocate(T* P, size_t) { ReleaseConsoleTestMemory(P); }
    template <class U> bool operator==(const ConsoleTestAllocator<U>&) const { return true; }
};
template <class T> using ConsoleTestVector = std::vector<T, ConsoleTestAllocator<T>>;

// A new empty folder /tmp/<Prefix>XXXXXX (mode 0700) for the lifetime of the
// object, removed with all it holds at the end; Path() is empty when it
// could not be made.
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder(const char* Prefix = "halvorn-test-");
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    const std::string& Path() const { return Folder; }

private:
    std::string Folder;
};

class AdhocStation;

// A fresh ad hoc registry folder for the lifetime of the object, so that
// tests running at the same time never see each other's stations; removed at
// the end. Also makes stations (consoles) with the addresses 02:00:00:00:00:NN
// and selects one: every ad hoc console call acts on the selected station.
class ScopedAdhocRegistry
{
public:
    ScopedAdhocRegistry();
    ~ScopedAdhocRegistry();
    const std::string& Path() const { return Folder; }
    // The station with last address byte Number (made on first use).
    AdhocStation* Station(uint8_t Number);
    // Selects that station.
    void Use(uint8_t Number);
    static void Address(uint8_t Number, uint8_t Out[6]);

private:
    std::string Folder;
    std::vector<std::pair<uint8_t, AdhocStation*>> Stations;
};
} // namespace host
