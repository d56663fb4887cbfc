/*
 * Finds or makes a folder that belongs to the running user, and creates temporary files with fresh
 * names. The runtime folder from the environment is preferred, and one under /tmp is the fallback;
 * both must pass the same ownership and mode check. CreatePrivateFile does not repeat that check
 * on its folder.
 */
#include "platform/host/files/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host
{
bool IsPrivateFolder(const std::string& Folder)
{
    // lstat looks at the name itself, so a link to a folder fails the S_ISDIR test.
    struct stat Info;
    return !Folder.empty() && lstat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) &&
           Info.st_uid == getuid() && (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakePrivateFolder(const std::string& Folder)
{
    if (Folder.empty()) return false;
    if (IsPrivateFolder(Folder)) return true;
    if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // An existing name is no failure above, since another process may have just made the folder,
    // so what is there now decides.
    return IsPrivateFolder(Folder);
}

std::string PrivateTempFolder()
{
    if (const char* Runtime = std::getenv("XDG_RUNTIME_DIR"); Runtime && Runtime[0] == '/')
        if (IsPrivateFolder(Runtime)) return Runtime;
    const std::string Folder = "/tmp/halvorn-" + std::to_string(getuid());
    return MakePrivateFolder(Folder) ? Folder : std::string();
}

int CreatePrivateFile(const std::string& Folder, const std::string& Prefix, std::string* Path)
{
    std::string Name = Folder + "/" + Prefix + "XXXXXX";
    std::vector<char> Template(Name.begin(), Name.end());
    Template.push_back(0);
    // mkstemp opens with O_CREAT | O_EXCL and mode 0600: a planted name or
    // link makes it choose another.
    const int Fd = mkostemp(Template.data(), O_CLOEXEC);
    if (Fd < 0) return -1;
    if (Path) *Path = Template.data();
    return Fd;
}

bool IsOwnRegularFile(const std::string& Path)
{
    struct stat Info;
    return lstat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_uid == getuid();
}
} // namespace host
