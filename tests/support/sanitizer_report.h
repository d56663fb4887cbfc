// Whether a program's output holds a sanitizer's report: the tests that start
// a program fail on one, whatever the program's exit status (the sanitizers
// end a program with status 1, which is also a status of the program's own).
// The marks are read from sanitizer_report_marks.txt, which the shell tests
// share; the test target defines SANITIZER_REPORT_MARKS as its path.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// The marks' file's lines other than comments and empty ones; empty when the
// file cannot be read.
inline std::vector<std::string> SanitizerReportMarks()
{
    std::vector<std::string> Marks;
    std::ifstream In(SANITIZER_REPORT_MARKS);
    for (std::string Line; std::getline(In, Line);)
        if (!Line.empty() && Line[0] != '#') Marks.push_back(Line);
    return Marks;
}

// The report in Output, from the start of the first line that holds a mark
// to the end (at most MaxBytes of it); empty when there is none. Without its
// marks every output is taken as holding a report, so that a lost file fails
// the tests rather than passing them unchecked.
inline std::string SanitizerReportIn(const std::string& Output, size_t MaxBytes = 8000)
{
    static const std::vector<std::string> Marks = SanitizerReportMarks();
    if (Marks.empty()) return std::string("(no sanitizer report marks in ") + SANITIZER_REPORT_MARKS + ")";
    size_t First = std::string::npos;
    for (const std::string& Mark : Marks)
    {
        const size_t At = Output.find(Mark);
        if (At < First) First = At;
    }
    if (First == std::string::npos) return {};
    const size_t LineStart = Output.rfind('\n', First);
    const size_t From = LineStart == std::string::npos ? 0 : LineStart + 1;
    return Output.substr(From, MaxBytes);
}

// The last Bytes of a program's output, to show with a failure.
inline std::string OutputTail(const std::string& Output, size_t Bytes = 3000)
{
    return Output.size() > Bytes ? "...\n" + Output.substr(Output.size() - Bytes) : Output;
}
