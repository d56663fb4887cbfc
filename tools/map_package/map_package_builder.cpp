/*
 * Creates the level and its level info up front, appends later actors to the level's list, and
 * hands the level and its actors to a package writer when a save is asked for. Each save makes a
 * fresh writer, so both ways of saving give it the same exports in the same order.
 */
#include "tools/map_package/map_package_builder.h"

#include "core/object/class.h"
#include "engine/gameplay/info.h"

namespace
{
// The level archive stores no obsolete block from this version on, and its
// colour factors from secondary version 18 on.
constexpr u32 kMapFileVersion = 104 | (35u << 16);
} // namespace

FMapPackageBuilder::FMapPackageBuilder(UObject* InPackage, UClass* InfoClass) : Package(InPackage)
{
    Options.FileVersion = kMapFileVersion;
    Level = static_cast<ULevel*>(UObject::CreateObject(
        ULevel::StaticClass(), Package, FName::FromText("MyLevel", 1), OF_Public, nullptr, GErrorDevice, 0));
    Level->HueScale = Level->SaturationScale = Level->ValueScale = 1.0f;
    Level->RedScale = Level->GreenScale = Level->BlueScale = 1.0f;
    // Must be the first actor added, since AddActor takes entry 0 of the list as the level info of
    // every later one.
    Info = static_cast<ALevelInfo*>(AddActor(InfoClass, "LevelInfo0", {0, 0, 0, 0}));
}

AActor* FMapPackageBuilder::AddActor(UClass* Class, const char* Name, const FVector& Location)
{
    AActor* Actor = static_cast<AActor*>(
        UObject::CreateObject(Class, Package, FName::FromText(Name, 1), OF_Public, nullptr, GErrorDevice, 0));
    if (!Actor) return nullptr;
    Actor->Location = Location;
    Actor->Level = Level;
    // The list is still empty for the first actor, which therefore becomes its own level info.
    Actor->LevelInfo = static_cast<ALevelInfo*>(Level->Actors.Num() ? Level->Actors[0] : Actor);
    Actor->LevelIndex = Level->Actors.AddItem(Actor);
    return Actor;
}

void FMapPackageBuilder::AddExports(FPackageWriter& Writer)
{
    // Copied at save time, so changes made to Options after construction still count.
    Writer.Options = Options;
    Writer.AddExport(Level);
    for (AActor* Actor : Level->Actors)
        if (Actor) Writer.AddExport(Actor);
}

bool FMapPackageBuilder::Save(TArray<u8>& Bytes)
{
    FPackageWriter Writer(Package);
    AddExports(Writer);
    return Writer.Save(Bytes);
}

bool FMapPackageBuilder::SaveToFile(const char* FileName)
{
    FPackageWriter Writer(Package);
    AddExports(Writer);
    return Writer.SaveToFile(FileName);
}
