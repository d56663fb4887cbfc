// Garbage collection over a graph of 28,000 objects: a third rooted chains,
// a third referenced from those, a third garbage (with references among
// themselves), marked and purged each iteration, then rebuilt outside the
// timed loop. Every pass checks that exactly the reachable two thirds survive.
#include "bench/engine_heap_setup.h"
#include "core/memory/allocator.h"
#include "core/object/object.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class UBenchNode : public UObject
{
    DECLARE_CLASS(UBenchNode, UObject, 0, Core)
    UBenchNode() {}
    void StaticConstructor()
    {
        UClass* C = GetClass();
        new (C, FName::FromText("Second", 1))
            UObjectProperty(EC_CppProperty, offsetof(UBenchNode, Second), "", 0, UObject::StaticClass());
        new (C, FName::FromText("First", 1))
            UObjectProperty(EC_CppProperty, offsetof(UBenchNode, First), "", 0, UObject::StaticClass());
        new (C, FName::FromText("Label", 1))
            UNameProperty(EC_CppProperty, offsetof(UBenchNode, Label), "", 0);
    }
    UObject* First;
    UObject* Second;
    FName Label;
};
#pragma GCC diagnostic pop

constexpr s32 kObjects = 28000;

UPackage* GBenchPackage = nullptr;

// Builds the graph: two thirds reachable, one third garbage.
void BuildGraph()
{
    UBenchNode* Nodes[kObjects];
    for (s32 i = 0; i < kObjects; i++)
        Nodes[i] = CreateObject<UBenchNode>(UBenchNode::StaticClass(), GBenchPackage, FName(NAME_None), 0);
    const s32 Third = kObjects / 3;
    for (s32 i = 0; i < kObjects; i++)
    {
        UBenchNode* N = Nodes[i];
        if (i < Third)
        {
            // Rooted region: chains of 100 plus a cross link into the second third.
            if (i % 100 == 0) UObject::AddToRootSet(N);
            N->First = (i % 100 != 99 && i + 1 < Third) ? Nodes[i + 1] : nullptr;
            N->Second = Nodes[Third + (i * 7) % Third];
        }
        else if (i < 2 * Third)
        {
            N->First = Nodes[Third + (i * 13) % Third];
            N->Second = nullptr;
        }
        else
        {
            // Garbage that points at live objects and at itself.
            N->First = Nodes[(i * 3) % kObjects];
            N->Second = Nodes[2 * Third + (i * 5) % (kObjects - 2 * Third)];
        }
    }
}

// The nodes the last collection kept.
s32 LiveNodes()
{
    s32 Count = 0;
    for (s32 i = 0; i < GObjectTable.Num(); i++)
        if (UObject* Object = GObjectTable[i]; Object && Object->IsA(UBenchNode::StaticClass())) Count++;
    return Count;
}

void BM_MarkAndPurge(benchmark::State& State)
{
    if (!GObjectSystemStarted)
    {
        UObject::StartObjectSystem();
        GBenchPackage = UObject::FindOrCreatePackage(nullptr, FName::FromText("Bench", 1));
    }
    for (auto _ : State)
    {
        State.PauseTiming();
        // Drop the previous graph: only the transient and bench packages stay rooted.
        GRootObjects.Empty();
        UObject::AddToRootSet(GTransientPackage);
        UObject::AddToRootSet(GBenchPackage);
        UObject::RunGarbageCollection(0, nullptr);
        BuildGraph();
        State.ResumeTiming();
        UObject::RunGarbageCollection(0, nullptr);
        State.PauseTiming();
        const s32 Survivors = LiveNodes();
        State.ResumeTiming();
        if (Survivors != 2 * (kObjects / 3))
        {
            State.SkipWithError("the collection kept the wrong objects");
            break;
        }
    }
    State.counters["objects"] = kObjects;
}
BENCHMARK(BM_MarkAndPurge)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "ObjectsBench");
}
