// Failures of the UI runtime are fatal errors through the engine's error
// device: in the guarded state the caller gets control back and leaves its
// operation by itself (the runtime's callers check the result they get).
#pragma once

namespace pyrel
{
void UiError(const char* Format, ...) __attribute__((format(printf, 1, 2)));
} // namespace pyrel
