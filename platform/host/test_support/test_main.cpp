// Main of every test program: maps the console memory (which may re-execute
// the program once with address randomisation off), then runs the tests.
//
// A program holds the tests of a whole tests/ folder; CTest runs each file's
// cases as a test of its own with --tests-of=<name>_test.cpp, which selects
// the cases defined in that file (unless --gtest_filter names cases itself);
// a test made of several files names each with a --tests-of of its own.
// A file may define no case in a build (cases only for the sanitizer build):
// then none runs.
#include "platform/host/kernel/host_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Whether Path (as the compiler saw it) names File.
bool IsFile(const std::string& Path, const std::string& File)
{
    if (Path.size() < File.size() || Path.compare(Path.size() - File.size(), File.size(), File) != 0)
        return false;
    return Path.size() == File.size() || Path[Path.size() - File.size() - 1] == '/';
}

// Sets the filter to the full names of the cases the Files define.
void SelectTestsOf(const std::vector<std::string>& Files)
{
    std::string Filter;
    int Count = 0;
    const testing::UnitTest& Tests = *testing::UnitTest::GetInstance();
    for (int i = 0; i < Tests.total_test_suite_count(); i++)
    {
        const testing::TestSuite& Suite = *Tests.GetTestSuite(i);
        for (int j = 0; j < Suite.total_test_count(); j++)
        {
            const testing::TestInfo& Info = *Suite.GetTestInfo(j);
            bool Selected = false;
            for (const std::string& File : Files)
                Selected = Selected || IsFile(Info.file(), File);
            if (!Selected) continue;
            Filter += Count++ ? ":" : "";
            Filter += std::string(Info.test_suite_name()) + "." + Info.name();
        }
    }
    GTEST_FLAG_SET(filter, Count ? Filter : "-*");
}
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    // A static left on the heap a soft restart discards halts the tests.
    setenv("HALVORN_RESTART_CHECK", "halt", 0);
    testing::InitGoogleTest(&argc, argv);
    static const char kTestsOf[] = "--tests-of=";
    std::vector<std::string> Files;
    for (int i = 1; i < argc; i++)
    {
        if (std::strncmp(argv[i], kTestsOf, sizeof(kTestsOf) - 1) == 0)
            Files.emplace_back(argv[i] + sizeof(kTestsOf) - 1);
    }
    if (!Files.empty() && GTEST_FLAG_GET(filter) == "*") SelectTestsOf(Files);
    return RUN_ALL_TESTS();
}
