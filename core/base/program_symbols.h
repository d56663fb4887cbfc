// The program's own symbol table, read from its file: the names of its
// statics (for the restart's check) and of its virtual tables (for the class
// tables' tests). Read on demand; nothing is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FProgramSymbol
{
    uintptr_t Value; // its address (a thread-local one: its offset in the thread's block)
    size_t Size;
    unsigned Type;    // the ELF symbol type (STT_OBJECT, STT_TLS, ...)
    std::string Name; // as the table holds it (mangled)
};

// Every symbol of the program's symbol tables for which Keep(Type, Name)
// holds, in the tables' order; empty when the program's file cannot be read
// (a table that does not read whole is left out).
std::vector<FProgramSymbol>
appReadProgramSymbols(const std::function<bool(unsigned Type, const char* Name)>& Keep);
