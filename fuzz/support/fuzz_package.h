// Package loading for the fuzz targets: the Core package file a loaded
// package imports from, and the instances a loaded package's classes make.
#pragma once

class UObject;

// Writes "Core.u" through the main file manager: Core's classes are native,
// so its file has no exports.
void FuzzWriteCorePackage();
// Makes one object of every class Package defines.
void FuzzInstanceClasses(UObject* Package);
