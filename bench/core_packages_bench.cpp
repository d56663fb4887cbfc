// Package loading speed: opening a package of 5,000 exports and creating all
// of them, and reading their tagged property data (MB/s of export data).
// Every pass checks what it loaded, outside the timed part.
#include "bench/engine_heap_setup.h"
#include "core/io/file_manager.h"
#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/object/properties.h"
#include "core/tests/support/memory_file_manager.h"
#include "tools/package_writer/package_writer.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The exported type, with a string, an object reference, a float and an int, so a load covers
// variable-length data and links between exports as well as plain numbers.
class UBenchThing : public UObject
{
    DECLARE_CLASS(UBenchThing, UObject, 0, Core)
    UBenchThing() {}
    // Describes the members to the property system by name and byte offset. A member added to the
    // class needs an entry here too before its value can travel as a tagged property.
    void StaticConstructor()
    {
        UClass* C = GetClass();
        new (C, FName::FromText("Label", 1))
            UStrProperty(EC_CppProperty, offsetof(UBenchThing, Label), "", 0);
        new (C, FName::FromText("Next", 1))
            UObjectProperty(EC_CppProperty, offsetof(UBenchThing, Next), "", 0, UObject::StaticClass());
        new (C, FName::FromText("Scale", 1))
            UFloatProperty(EC_CppProperty, offsetof(UBenchThing, Scale), "", 0);
        new (C, FName::FromText("Count", 1))
            UIntProperty(EC_CppProperty, offsetof(UBenchThing, Count), "", 0);
    }
    s32 Count;
    float Scale;
    UObject* Next;
    FString Label;
};
#pragma GCC diagnostic pop

// Used to build the package, to check each load and to count items, so the three cannot drift
// apart.
constexpr s32 kExports = 5000;

// Serves as GFileManagerMain, so packages are written to and read from memory and no disk access
// enters the timings.
FMemoryFileManager GBenchFiles;
TArray<FString>* GBenchPaths;

void Put(const char* Name, UObject* Root, const std::vector<UObject*>& Exports)
{
    FPackageWriter Writer(Root);
    for (UObject* O : Exports)
        Writer.AddExport(O);
    TArray<u8> Bytes;
    Writer.Save(Bytes);
    GBenchFiles.Files[Name].assign(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
}

void MakePackages()
{
    UObject::StartObjectSystem();
    GFileManagerMain = &GBenchFiles;
    GBenchPaths = new TArray<FString>;
    GBenchPaths->AddItem(FString("*.u"));
    GPackageSearchPaths = GBenchPaths;
    // The exports' class is declared in Core, so a Core.u with no exports is stored beside
    // Bench.u.
    Put("Core.u", UObject::FindOrCreatePackage(nullptr, FName::FromText("Core", 1)), {});
    UPackage* Source = UObject::FindOrCreatePackage(nullptr, FName::FromText("Source", 1));
    std::vector<UObject*> Things;
    for (s32 i = 0; i < kExports; i++)
    {
        char Name[32];
        std::snprintf(Name, sizeof(Name), "Thing%d", i);
        UBenchThing* T = static_cast<UBenchThing*>(UObject::CreateObject(UBenchThing::StaticClass(), Source,
                                                                         FName::FromText(Name, 1), OF_Public,
                                                                         nullptr, GErrorDevice, 0));
        // Each value follows from i: Thing7 gets Count 8, Scale 3.5 and Next Thing6, while Thing0
        // has no Next. Halves up to 2499.5 are exact in a float, so LoadedValuesMatch can compare
        // Scale without a tolerance.
        T->Count = i + 1;
        T->Scale = float(i) * 0.5f;
        T->Label = FString::Printf("label of thing number %d", i);
        T->Next = Things.empty() ? nullptr : Things.back();
        Things.push_back(T);
    }
    Put("Bench.u", Source, Things);
    for (UObject* T : Things)
        UObject::DeleteObject(T, 3);
}

// True when every export of the loaded package holds the values it was saved
// with (its number comes from its name, "Thing<i>").
bool LoadedValuesMatch(ULinkerLoad* Linker)
{
    s32 Checked = 0;
    for (FExportEntry& Export : Linker->ExportMap)
    {
        const UBenchThing* T = static_cast<const UBenchThing*>(Export.Object);
        s32 i = -1;
        if (!T || std::sscanf(*T->Name, "Thing%d", &i) != 1) return false;
        const std::string Label = *FString::Printf("label of thing number %d", i);
        // For i = 0 this is "Thing-1", which goes unused because the first object must have a null
        // Next.
        const std::string Previous = "Thing" + std::to_string(i - 1);
        if (T->Count != i + 1 || T->Scale != float(i) * 0.5f || Label != *T->Label ||
            (i == 0 ? T->Next != nullptr : !T->Next || Previous != *T->Next->Name))
            return false;
        Checked++;
    }
    // The count matters because a package with no exports would otherwise pass without a single
    // check.
    return Checked == kExports;
}

// Deletes the package's objects and its linker so the next pass starts over.
void Unload(ULinkerLoad* Linker)
{
    if (!Linker) return;
    // Pointers are copied out first so that no object is deleted while the export map is being
    // walked. The linker owns that map and goes last.
    std::vector<UObject*> Objects;
    for (FExportEntry& Export : Linker->ExportMap)
        if (Export.Object) Objects.push_back(Export.Object);
    for (UObject* O : Objects)
        UObject::DeleteObject(O, 3);
    UObject::DeleteObject(Linker, 3);
}

ULinkerLoad* BenchLinker()
{
    return FindPackageLoader(nullptr, "Bench.u", 0);
}

// The timed span runs through LeaveLoad, so it includes reading the exports' data as well as
// opening and creating them.
void BM_OpenPackageAndCreateAllExports(benchmark::State& State)
{
    for (auto _ : State)
    {
        EnterLoad();
        ULinkerLoad* Linker = BenchLinker();
        // A null linker skips the loop but still reaches LeaveLoad, which keeps the pair balanced.
        for (s32 i = 0; Linker && i < Linker->ExportMap.Num(); i++)
            Linker->CreateExport(i);
        LeaveLoad();
        State.PauseTiming();
        // Taken before Unload, which deletes the linker and its export map.
        const bool Created = Linker && Linker->ExportMap.Num() == kExports;
        Unload(Linker);
        // Timing must resume before SkipWithError, since the library does not allow ResumeTiming
        // on a skipped run.
        State.ResumeTiming();
        if (!Created)
        {
            State.SkipWithError("the package did not open with all its exports");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations() * kExports);
}
BENCHMARK(BM_OpenPackageAndCreateAllExports)->Unit(benchmark::kMillisecond);

void BM_TaggedPropertyLoad(benchmark::State& State)
{
    // Sums the export sizes over all passes, so the total is reported without multiplying by the
    // iteration count.
    s64 Bytes = 0;
    for (auto _ : State)
    {
        // Opening and creating stay untimed here; the clock runs only around LeaveLoad.
        State.PauseTiming();
        EnterLoad();
        ULinkerLoad* Linker = BenchLinker();
        for (s32 i = 0; Linker && i < Linker->ExportMap.Num(); i++)
        {
            Linker->CreateExport(i);
            Bytes += Linker->ExportMap[i].SerialSize;
        }
        State.ResumeTiming();
        LeaveLoad(); // reads every export's data
        State.PauseTiming();
        // Has to precede Unload, which deletes the objects being compared.
        const bool Loaded = Linker && LoadedValuesMatch(Linker);
        Unload(Linker);
        State.ResumeTiming();
        if (!Loaded)
        {
            State.SkipWithError("a loaded export differs from what was saved");
            break;
        }
    }
    State.SetBytesProcessed(Bytes);
}
BENCHMARK(BM_TaggedPropertyLoad)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The benchmarks can open Bench.u only after MakePackages has stored it.
    return bench::RunOnEngineHeap(argc, argv, "PackageBench", MakePackages);
}
