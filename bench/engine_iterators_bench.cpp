// Script iterator loops over a level: AllActors over 2,000 actors and
// RadiusActors over 500, each a whole script function whose body counts the
// yielded actors, against the baseline of the same walk and filter written in
// C++. Items are actors visited; heap_calls counts the engine allocator's
// calls per loop (the iterators allocate nothing).
#include "bench/counting_forwarder.h"
#include "bench/engine_heap_setup.h"
#include "core/memory/allocator.h"
#include "core/object/class.h"
#include "engine/world/tests/support/test_level.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{

constexpr s32 kAllActors = 2000;
constexpr s32 kRadiusActors = 500;
// The native radius walk uses this constant, while the script loop gets its radius as the text
// "FloatConst 200.0" in RadiusWorld. Change both together, or the two benchmarks filter different
// sets of actors.
constexpr float kRadius = 200.0f;

class ABenchIterActor : public ATestActor
{
    DECLARE_CLASS(ABenchIterActor, ATestActor, 0, Core)
public:
    ABenchIterActor() {}
};

// A level of Count actors spread on a line 10 units apart, and a script
// class below the test actor with one counting loop function.
struct FIterWorld
{
    FTestLevelBuilder* Builder = nullptr;
    UClass* Class = nullptr;
    AActor* Self = nullptr;
    UFunction* Loop = nullptr;
    FArchive Ar;
    // Filled by Prop and read while the bytecode is assembled, so a property must be made before
    // code that names it.
    std::map<std::string, UObject*> Symbols;

    // CallOperands is assembler text for the iterator's arguments and NativeIndex picks the native
    // to call. Order matters: the function's properties are made and laid out, its code is
    // assembled against them and bound, the class is laid out, and then Self is created from that
    // class.
    FIterWorld(const char* Prefix, s32 Count, const std::string& CallOperands, s32 NativeIndex)
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText(Prefix, 1));
        Builder = new FTestLevelBuilder(Pkg, Prefix);
        Class = CreateObject<UClass>(UClass::StaticClass(), Pkg,
                                     FName::FromText((std::string(Prefix) + "Walker").c_str(), 1), 0);
        Class->SuperField = ABenchIterActor::StaticClass();
        // The script class has no C++ constructor of its own, so it borrows its parent's.
        Class->ClassConstructor = ABenchIterActor::StaticClass()->ClassConstructor;
        Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
        Loop = CreateObject<UFunction>(UFunction::StaticClass(), Class, FName::FromText("CountLoop", 1), 0);
        Class->Children = Loop;
        // Count has to stay the first property made, because Run reads the result from the first
        // bytes of the parameter block.
        Prop<UIntProperty>(Loop, "Count", CPF_Parm | CPF_ReturnParm);
        Prop<UObjectProperty>(Loop, "A", 0);
        Loop->LayoutProperties(Ar, 1);
        Loop->ComputeParms();
        // Count += 1 in the body; the end offset is patched in after a draft.
        const std::string Call =
            "Native " + std::to_string(NativeIndex) + " " + CallOperands + " EndFunctionParms ";
        const std::string Rest =
            "Native 161 LocalVariable Count IntOne EndFunctionParms IteratorNext end: IteratorPop "
            "Return LocalVariable Count";
        // The count test keeps an unknown name from being inserted into the map by operator[];
        // such a name resolves to null.
        auto Resolve = [this](const std::string& Symbol)
        { return Symbols.count(Symbol) ? Symbols[Symbol] : nullptr; };
        // The iterator call carries the offset of its end, which is not known until the code is
        // assembled. Two zero Raw operands hold its place, so the label falls where it will in the
        // final code.
        const FAssembledCode Draft = AssembleBytecode((Call + "Raw 0 Raw 0 " + Rest).c_str(), Resolve);
        if (!Draft.Ok()) Fail(Draft.Error);
        const s32 End = Draft.Labels.at("end");
        // The offset goes in low byte first: an end at 300 becomes "Raw 44 Raw 1", since 300 = 1 *
        // 256 + 44. Two bytes limit it to 65535.
        const FAssembledCode Code = AssembleInto(
            Loop,
            (Call + "Raw " + std::to_string(End & 0xFF) + " Raw " + std::to_string(End >> 8) + " " + Rest)
                .c_str(),
            Resolve);
        if (!Code.Ok()) Fail(Code.Error);
        Loop->BindCode();
        Class->LayoutProperties(Ar, 1);

        Self = static_cast<AActor*>(
            UObject::CreateObject(Class, Pkg, FName::FromText((std::string(Prefix) + "Self").c_str(), 1), 0,
                                  nullptr, GErrorDevice, 0));
        Self->Level = Builder->Level;
        Self->LevelInfo = Builder->Info;
        Self->Location = {0, 0, 0, 0};
        // Self joins the level's actors too, so both the script loops and the native walks meet
        // it.
        Self->LevelIndex = Builder->Level->Actors.AddItem(Self);
        for (s32 i = 0; i < Count; i++)
        {
            const std::string Name = "A" + std::to_string(i);
            AActor* Actor = Builder->AddActor<ABenchIterActor>(Name.c_str(), 3);
            // The first actor shares Self's place at the origin; actor 20 stands at 200 and actor
            // 21 at 210.
            Actor->Location = {10.0f * float(i), 0, 0, 0};
            Actor->CollisionRadius = 5.0f;
        }
    }
    template <class P> void Prop(UStruct* Owner, const char* Name, u32 Flags)
    {
        P* Property = CreateObject<P>(P::StaticClass(), Owner, FName::FromText(Name, 1), 0);
        Property->PropertyFlags = Flags;
        // Walking the address of each link lets an empty list and a filled one be appended to
        // alike, and keeps properties in the order they were made.
        UField** Tail = &Owner->Children;
        while (*Tail)
            Tail = &(*Tail)->Next;
        *Tail = Property;
        Symbols[Name] = Property;
    }
    [[noreturn]] static void Fail(const std::string& Error)
    {
        std::fprintf(stderr, "bench script: %s\n", Error.c_str());
        std::abort();
    }
    // Each call gets a fresh zeroed block, so no count carries over from the previous loop.
    s32 Run()
    {
        alignas(16) u8 Parms[32] = {};
        Self->CallEvent(Loop, Parms);
        s32 Count;
        std::memcpy(&Count, Parms, 4);
        return Count;
    }
};

// Built on first use, not at static initialization, because creating objects needs the heap and
// object system that main sets up first. The script benchmark and its baseline share this one
// world.
FIterWorld& AllWorld()
{
    static FIterWorld World("ItAll", kAllActors, "NoObject LocalVariable A", 304);
    return World;
}
FIterWorld& RadiusWorld()
{
    static FIterWorld World("ItRadius", kRadiusActors, "NoObject LocalVariable A FloatConst 200.0", 310);
    return World;
}

// Body's world must exist before this is called, or building it would be counted as well. Counting
// is a local object, so GAllocator has to be put back before returning.
template <class FRun> void RunCounted(benchmark::State& State, s32 Visited, FRun&& Body)
{
    FAllocator* Saved = GAllocator;
    FCountingForwarder Counting(Saved);
    GAllocator = &Counting;
    for (auto _ : State)
        benchmark::DoNotOptimize(Body());
    GAllocator = Saved;
    State.SetItemsProcessed(State.iterations() * Visited);
    State.counters["heap_calls"] = benchmark::Counter(double(Counting.Calls) / double(State.iterations()));
}

void BM_ScriptAllActors(benchmark::State& State)
{
    FIterWorld& W = AllWorld();
    // The expected 2,002 are the 2,000 spread actors, Self and one more actor in the level. This
    // untimed run also builds nothing into the measured loop.
    if (W.Run() != kAllActors + 2) State.SkipWithError("AllActors counted wrong");
    RunCounted(State, W.Builder->Level->Actors.Num(), [&W] { return W.Run(); });
}
BENCHMARK(BM_ScriptAllActors);

// The same walk in C++: every non-null entry of any actor class.
void BM_NativeAllActorsBaseline(benchmark::State& State)
{
    FIterWorld& W = AllWorld();
    ULevel* Level = W.Builder->Level;
    RunCounted(State, Level->Actors.Num(),
               [Level]
               {
                   s32 Count = 0;
                   for (s32 i = 0; i < Level->Actors.Num(); i++)
                       if (AActor* Actor = Level->Actors[i]) Count += Actor->IsA(AActor::StaticClass());
                   return Count;
               });
}
BENCHMARK(BM_NativeAllActorsBaseline);

void BM_ScriptRadiusActors(benchmark::State& State)
{
    FIterWorld& W = RadiusWorld();
    RunCounted(State, W.Builder->Level->Actors.Num(), [&W] { return W.Run(); });
}
BENCHMARK(BM_ScriptRadiusActors);

void BM_NativeRadiusActorsBaseline(benchmark::State& State)
{
    FIterWorld& W = RadiusWorld();
    ULevel* Level = W.Builder->Level;
    const FVector Origin = W.Self->Location;
    RunCounted(State, Level->Actors.Num(),
               [Level, Origin]
               {
                   s32 Count = 0;
                   for (s32 i = 0; i < Level->Actors.Num(); i++)
                       if (AActor* Actor = Level->Actors[i])
                       {
                           // An actor's own collision radius widens the reach: 200 + 5 = 205.
                           // Actor 20 counts, as 200 squared is 40000 and below 42025, but actor
                           // 21 does not, with 44100. Comparing squares avoids a square root.
                           const float Reach = kRadius + Actor->CollisionRadius;
                           Count += Actor->IsA(AActor::StaticClass()) &&
                                    (Actor->Location - Origin).SizeSquared() < Reach * Reach;
                       }
                   return Count;
               });
}
BENCHMARK(BM_NativeRadiusActorsBaseline);

// Runs after the engine heap is in place and before the benchmarks, whose first use of a world
// creates classes and objects.
void Prepare()
{
    UObject::StartObjectSystem();
    ReadyForScripts = 1;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "IteratorBench", &Prepare);
}
