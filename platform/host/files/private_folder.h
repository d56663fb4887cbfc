// Private temporary files: the folders and files the host layer keeps
// outside the file root for itself (the ad hoc registry, the frame held
// through a relaunch). Another user of the machine can neither plant links
// in them nor read them: the folder is the user's own, mode 0700, and every
// file is created exclusively. Costs: a few system calls per use.
#pragma once

#include <string>

namespace host
{
// Whether Folder is a real folder (not a link) owned by this user that no
// one else may write to.
bool IsPrivateFolder(const std::string& Folder);

// Makes Folder (its parent must exist) with mode 0700 when it is missing;
// true when it then is a private folder.
bool MakePrivateFolder(const std::string& Folder);

// The user's own temporary folder: $XDG_RUNTIME_DIR when it is private,
// else /tmp/halvorn-<user id> (made 0700). Empty when neither is private
// (another user owns the name, or it is a link).
std::string PrivateTempFolder();

// Creates a new file Folder/Prefix<random> exclusively (never through a
// link, never over a file), mode 0600; the open descriptor, or -1. Path
// receives the file's name.
int CreatePrivateFile(const std::string& Folder, const std::string& Prefix, std::string* Path);

// Whether Path is a regular file (not a link) owned by this user.
bool IsOwnRegularFile(const std::string& Path);
} // namespace host
