/*
 * Writes a Core package file and instantiates the classes found directly inside a package.
 */
#include "fuzz/support/fuzz_package.h"

#include "core/object/class.h"
#include "tools/package_writer/package_writer.h"

#include <vector>

void FuzzWriteCorePackage()
{
    FPackageWriter CoreWriter(UObject::FindOrCreatePackage(nullptr, FName::FromText("Core", 1)));
    CoreWriter.SaveToFile("Core.u");
}

void FuzzInstanceClasses(UObject* Package)
{
    if (!Package) return;
    // Gathered first, so the walk over the object table is finished before new objects are made.
    std::vector<UClass*> Classes;
    for (s32 i = 0; i < GObjectTable.Num(); i++)
        if (UClass* Class = UClass::CastObject(UObject::GetIndexedObject(i)))
            if (Class->Outer == Package) Classes.push_back(Class);
    for (UClass* Class : Classes)
        UObject::CreateObject(Class, Package, FName(NAME_None), 0, nullptr, nullptr, 0);
}
