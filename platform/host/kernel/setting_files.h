// The files that the program's settings name (HALVORN_PAD_SCRIPT,
// HALVORN_WAV_FILE, HALVORN_STATE_HASH_FILE, ...), checked once at start, so
// that a wrong path is reported with the setting that named it instead of
// blocking, aborting or being ignored later.
#pragma once

#include <cstddef>
#include <string>

namespace host
{
// Reads Path whole when it is a regular file of at most MaxBytes; otherwise
// false with the reason in Why ("is a folder", "is not a regular file",
// "is larger than ... bytes", the system's error). A named pipe or a device
// is never opened for reading, so it can neither block nor stream forever.
bool ReadSettingFile(const char* Path, size_t MaxBytes, std::string& Text, std::string& Why);

// Opens Path to append to it (created when missing, its contents kept) when
// it is a regular file, never waiting for a pipe's reader; otherwise -1 with
// the reason in Why. The caller closes the descriptor.
int OpenSettingFileToAppend(const char* Path, std::string& Why);
// True when Path can be opened for writing (OpenSettingFileToAppend);
// otherwise false with the reason in Why.
bool CanWriteSettingFile(const char* Path, std::string& Why);
} // namespace host
