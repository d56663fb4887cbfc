// The files the settings name, opened to append: a regular file keeps what it
// holds, a missing one is made, and a folder, a named pipe (which has no
// reader here, so an open that waited would never return) or a device is
// refused with its kind.
#include "platform/host/kernel/setting_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Contents(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

TEST(SettingFiles, OnlyARegularFileOpensToAppend)
{
    const std::string Folder = ::testing::TempDir() + "halvorn_setting_files_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(Folder.c_str(), 0700), 0);
    const std::string Kept = Folder + "/kept.log", Made = Folder + "/made.log", Pipe = Folder + "/pipe";
    {
        std::ofstream Out(Kept);
        Out << "before\n";
    }
    ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);

    for (const std::string& Path : {Kept, Made})
    {
        std::string Why;
        const int Fd = host::OpenSettingFileToAppend(Path.c_str(), Why);
        ASSERT_GE(Fd, 0) << Path << ": " << Why;
        EXPECT_EQ(write(Fd, "after\n", 6), 6);
        close(Fd);
        EXPECT_TRUE(host::CanWriteSettingFile(Path.c_str(), Why)) << Path;
    }
    EXPECT_EQ(Contents(Kept), "before\nafter\n");
    EXPECT_EQ(Contents(Made), "after\n");

    const struct
    {
        std::string Path;
        const char* Why;
    } Refused[] = {
        {Folder, "is a folder"},
        {Pipe, "is a named pipe, not a regular file"},
        {"/dev/null", "is a device, not a regular file"},
        {Folder + "/no/such/file", "cannot be written"},
    };
    for (const auto& R : Refused)
    {
        std::string Why;
        EXPECT_EQ(host::OpenSettingFileToAppend(R.Path.c_str(), Why), -1) << R.Path;
        EXPECT_EQ(Why.rfind(R.Why, 0), 0u) << R.Path << ": " << Why;
        Why.clear();
        EXPECT_FALSE(host::CanWriteSettingFile(R.Path.c_str(), Why)) << R.Path;
        EXPECT_EQ(Why.rfind(R.Why, 0), 0u) << R.Path << ": " << Why;
    }
    for (const std::string& Path : {Kept, Made, Pipe})
        std::remove(Path.c_str());
    rmdir(Folder.c_str());
}
} // namespace
