// Test support: turns a failed fatal check into a C++ exception for the life
// of a scope, so tests can expect one.
#pragma once

#include "core/base/trace.h"

#include <stdexcept>
#include <string>

struct FFatalCheckFailed : std::runtime_error
{
    explicit FFatalCheckFailed(const char* Expression) : std::runtime_error(Expression) {}
};

class ScopedThrowingHalt
{
public:
    ScopedThrowingHalt() : Saved(GHaltHook) { GHaltHook = [](const char* E) { throw FFatalCheckFailed(E); }; }
    ~ScopedThrowingHalt() { GHaltHook = Saved; }

private:
    FHaltHook Saved;
};
