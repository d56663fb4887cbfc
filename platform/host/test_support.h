// Helpers for test programs. The shared test main maps the console memory
// before any test runs.
#pragma once

#include <cstddef>
#include <functional>

namespace host
{
// Runs Body on a thread whose stack lies in main memory, so that addresses of
// locals fit in 32-bit words (script out parameters, for example). Returns
// when Body has finished. Calls do not overlap; one stack is reused.
void RunOnMainMemoryStack(const std::function<void()>& Body);
constexpr size_t kTestStackSize = 1024 * 1024;
} // namespace host
