// Map-package builder: makes a level object "MyLevel" in a package, with a
// level info at actor index 0 and the actors a test or the disc maker adds,
// and saves them as a map package. Nothing in the shipped program writes
// maps. Actors are created beside the level in its package, as spawning
// does.
// Costs: the package is built in memory by the package writer.
#pragma once

#include "engine/world/level.h"
#include "tools/package_writer/package_writer.h"

class FMapPackageBuilder
{
public:
    // Creates "MyLevel" in Package and its level info of InfoClass (an
    // ALevelInfo class).
    FMapPackageBuilder(UObject* Package, UClass* InfoClass);

    // A new actor of Class in the level, appended to its actor list.
    AActor* AddActor(UClass* Class, const char* Name, const FVector& Location);
    // Saves the package: the level, every listed actor and what they own.
    // Written at package version 104 so that the level needs no obsolete
    // block. False when the writer refuses.
    bool Save(TArray<u8>& Bytes);
    bool SaveToFile(const char* FileName);

    FPackageWriteOptions Options;
    UObject* Package;
    ULevel* Level;
    ALevelInfo* Info;

private:
    void AddExports(FPackageWriter& Writer);
};
