/*
 * Opens files named by a path only when they are regular files, and words each refusal so that it
 * can follow the file's name. Reading and appending both check the path before opening it and the
 * descriptor afterwards. The read also enforces a size limit, and the write test is an append open
 * that is closed at once.
 */
#include "platform/host/kernel/setting_files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
namespace
{
std::string KindOf(mode_t Mode)
{
    if (S_ISDIR(Mode)) return "is a folder";
    if (S_ISFIFO(Mode)) return "is a named pipe, not a regular file";
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "is a device, not a regular file";
    if (S_ISSOCK(Mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}
} // namespace

bool ReadSettingFile(const char* Path, size_t MaxBytes, std::string& Text, std::string& Why)
{
    Text.clear();
    struct stat Info;
    // Checking before the open matters because opening a pipe or device can itself have effects.
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(Path, &Info) != 0)
    {
        Why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(Info.st_mode))
    {
        Why = KindOf(Info.st_mode);
        return false;
    }
    // Non-blocking: the path may have been swapped for a pipe since the stat.
    const int Fd = open(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
    {
        Why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    // fstat describes the file really opened, whatever the path names by now.
    bool Ok = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode);
    if (!Ok) Why = KindOf(Info.st_mode);
    if (Ok && size_t(Info.st_size) > MaxBytes)
    {
        Why = "is larger than " + std::to_string(MaxBytes) + " bytes";
        Ok = false;
    }
    // Read up to one byte more than allowed: a file that grows meanwhile is
    // still refused rather than read without end.
    char Buffer[65536];
    while (Ok)
    {
        const ssize_t Got = read(Fd, Buffer, sizeof(Buffer));
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (Got < 0 && errno == EINTR) continue;
        if (Got < 0)
        {
            Why = std::string("cannot be read (") + std::strerror(errno) + ")";
            Ok = false;
            break;
        }
        if (Got == 0) break;
        Text.append(Buffer, size_t(Got));
        // Tested after each read, so Text passes the limit by at most one buffer before the loop
        // ends.
        if (Text.size() > MaxBytes)
        {
            Why = "is larger than " + std::to_string(MaxBytes) + " bytes";
            Ok = false;
        }
    }
    close(Fd);
    // A caller never sees part of a file: after any failure Text is empty.
    if (!Ok) Text.clear();
    return Ok;
}

int OpenSettingFileToAppend(const char* Path, std::string& Why)
{
    struct stat Info = {};
    // A failed stat is no refusal here: the file may be missing, and the open below creates it or
    // reports the error.
    if (stat(Path, &Info) == 0 && !S_ISREG(Info.st_mode))
    {
        Why = KindOf(Info.st_mode);
        return -1;
    }
    // Non-blocking: the path may have been swapped for a pipe since the stat.
    const int Fd = open(Path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (Fd < 0)
    {
        Why = std::string("cannot be written (") + std::strerror(errno) + ")";
        return -1;
    }
    if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
    {
        Why = KindOf(Info.st_mode);
        close(Fd);
        return -1;
    }
    return Fd;
}

bool CanWriteSettingFile(const char* Path, std::string& Why)
{
    // The test leaves a missing file behind, created empty; an existing file keeps its contents
    // because nothing is truncated or written.
    const int Fd = OpenSettingFileToAppend(Path, Why);
    if (Fd < 0) return false;
    close(Fd);
    return true;
}
} // namespace host
