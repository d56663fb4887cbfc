// Package search: turns a package name (or a file name) into the name of an
// existing file. The name is tried as it stands, then as a name hash through
// the package map of the hashed-name mode, then under each search path, with
// the language variant of each file name first when the language is not the
// default. Every answer can be recorded into a link list and replayed from
// one, so a replaying run asks the file system nothing.
// Costs: one file-size query per candidate, at most four per search path.
#pragma once

#include "core/containers/containers.h"
#include "core/base/core_types.h"

// The search paths in order, each a directory, a "*" and an extension
// ("../System/*.u"). The system object points this at its configured paths;
// null searches no path.
extern const TArray<FString>* GPackageSearchPaths;

// Size of the path buffers the search and its callers use.
constexpr s32 PACKAGE_PathSize = 1024;

// Returns 1 with the found file's name in Out (OutSize bytes, terminator
// included), else 0. A candidate that does not fit in Out is never tested; a
// replayed answer that does not fit is consumed and counts as not found.
s32 appLocatePackageFile(const char* In, char* Out, s32 OutSize);
