// Fuzz target: console paths as the file calls resolve them to host paths
// (every name a disc, an ini file, a URL or the command line hands over),
// from a current directory the input picks, over a small file root: folders
// and names in other cases, links that stay on their device and links that
// lead off it. Whatever the path, an answer names its device's folder or
// something inside it, and never a component that climbs.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_io_path.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

// A path inside Base once links are followed, or not there at all.
bool InsideOrAbsent(const std::string& Base, const std::string& Path)
{
    std::error_code Error;
    if (!fs::exists(fs::symlink_status(Path, Error))) return true;
    char Real[PATH_MAX];
    if (!realpath(Path.c_str(), Real)) return true; // a link to nowhere: nothing is reached
    return host::StaysInside(Base, Path);
}

const std::string& PathRoot()
{
    static const std::string Root = []
    {
        const std::string Folder = FuzzTempFolder("host_path_fuzz");
        const std::string Game = Folder + "/disc0/PSP_GAME/USRDIR";
        fs::create_directories(Game + "/SYSTEM");
        fs::create_directories(Game + "/Maps/Inner");
        fs::create_directories(Folder + "/ms0/GAME00000/SLOT0");
        fs::create_directories(Folder + "/host0/Sub");
        fs::create_directories(Folder + "/secret");
        std::ofstream(Game + "/SYSTEM/Default.ini") << "[x]\n";
        std::ofstream(Game + "/Maps/a.vnt") << "map";
        std::ofstream(Folder + "/ms0/GAME00000/SLOT0/DATA.BIN") << "save";
        std::ofstream(Folder + "/host0/File.bin") << "file";
        std::ofstream(Folder + "/secret/key") << "secret";
        std::error_code Error;
        fs::create_symlink("Sub", Folder + "/host0/Inside", Error);
        fs::create_symlink("../secret", Folder + "/host0/Outside", Error);
        fs::create_symlink(Folder + "/secret/key", Folder + "/host0/Key", Error);
        fs::create_symlink("../../ms0", Folder + "/host0/Sub/Stick", Error);
        fs::create_symlink("Loop", Folder + "/ms0/Loop", Error);
        fs::create_symlink("../../../../secret", Game + "/Maps/Off", Error);
        host::SetFileRoot(Folder);
        return Folder;
    }();
    return Root;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string& Root = PathRoot();
    if (Size == 0) return 0;
    static const char* const kCurrent[] = {nullptr, "disc0:/PSP_GAME/USRDIR/Maps", "host0:/Sub", "ms0:/"};
    std::string Path(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    Path.resize(std::strlen(Path.c_str())); // the name ends at its first zero, as a C string does
    std::lock_guard<std::mutex> Held(host::IoLock());
    host::ResetPathState();
    if (const char* Current = kCurrent[Data[0] % 4])
    {
        host::ResolvedPath Directory;
        if (host::ResolvePath(Current, &Directory) != 0) __builtin_trap();
        host::SetCurrentDirectory(Directory);
    }
    host::ResolvedPath Out;
    if (host::ResolvePath(Path.c_str(), &Out) < 0) return 0;

    if (Out.DeviceDir != Root + "/disc0" && Out.DeviceDir != Root + "/ms0" &&
        Out.DeviceDir != Root + "/host0")
        __builtin_trap();
    if (Out.IsRawSector) return 0;
    if (Out.HostPath.compare(0, Out.DeviceDir.size(), Out.DeviceDir) != 0 ||
        (Out.HostPath.size() > Out.DeviceDir.size() && Out.HostPath[Out.DeviceDir.size()] != '/'))
        __builtin_trap();
    for (const std::string& Part : Out.Parts)
        if (Part.empty() || Part == "." || Part == ".." || Part.find_first_of("/\\") != std::string::npos)
            __builtin_trap();
    // What the answer names, and the folder a create would make it in, lie
    // on the device.
    if (!InsideOrAbsent(Out.DeviceDir, Out.HostPath)) __builtin_trap();
    const std::string Parent = Out.HostPath.substr(0, Out.HostPath.rfind('/'));
    if (Out.HostPath != Out.DeviceDir && !InsideOrAbsent(Out.DeviceDir, Parent)) __builtin_trap();
    return 0;
}
