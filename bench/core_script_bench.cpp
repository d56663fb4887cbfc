// The script machine: a tight byte-code loop (an int counter to 10,000,000
// with a compare and a jump), compared with the same loop in the Lua 5.4
// interpreter run as a child process in the same run; a script-to-script call
// with three parameters and a local; and the event call from native code.
// The byte code comes from the assembler listings below.
#include "core/memory/heap_allocator.h"
#include "core/base/launcher_services.h"
#include "core/script/script.h"
#include "platform/host/host_memory.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <ctime>
#include <vector>

namespace
{
// The class the bench functions live in. The loop uses Core's own natives,
// each one byte in the code: 150 Less(int, int), 163 PreIncrement(out int).
class UBenchScript : public UObject
{
    DECLARE_CLASS(UBenchScript, UObject, 0, Core)
    UBenchScript() {}
};

// Functions of one script class, their bodies written as assembler listings
// whose symbols are the function's own parameters and locals, and the
// functions made before.
struct FBenchWorld
{
    UClass* Class = nullptr;
    UObject* Object = nullptr;
    UFunction* Loop = nullptr;     // i = 0; while (i < N) ++i; return i
    UFunction* Callee = nullptr;   // Callee(A, B, C) { T = A; return C }
    UFunction* CallLoop = nullptr; // 1,000,000 calls of Callee
    UFunction* Event = nullptr;    // Event(int A) { T = A }
    FArchive Ar;
    std::map<std::string, UObject*> Symbols;

    template <class T> T* Make(UObject* Outer, const char* Name)
    {
        return CreateObject<T>(T::StaticClass(), Outer, FName::FromText(Name, 1), 0);
    }
    template <class P> P* Prop(UStruct* Owner, const char* Name, u32 Flags)
    {
        P* Property = Make<P>(Owner, Name);
        Property->PropertyFlags = Flags;
        Append(Owner, Property);
        Symbols[Name] = Property;
        return Property;
    }
    void Append(UStruct* Owner, UField* Field)
    {
        UField** Tail = &Owner->Children;
        while (*Tail)
            Tail = &(*Tail)->Next;
        *Tail = Field;
    }
    UFunction* Function(const char* Name)
    {
        UFunction* F = Make<UFunction>(Class, Name);
        Append(Class, F);
        Symbols[Name] = F;
        return F;
    }
    void Finish(UFunction* F, const std::string& Listing)
    {
        F->LayoutProperties(Ar, 1);
        F->ComputeParms();
        const FAssembledCode Code = AssembleInto(
            F, Listing.c_str(),
            [this](const std::string& Symbol) { return Symbols.count(Symbol) ? Symbols[Symbol] : nullptr; });
        if (!Code.Ok())
        {
            std::fprintf(stderr, "bench script: %s\n", Code.Error.c_str());
            std::abort();
        }
        F->BindCode();
    }
    // i = 0; while (i < Count) { Body ++i }, with Core's Less (150) and
    // PreIncrement (163) natives.
    static std::string CountedLoop(const char* I, s32 Count, const std::string& Body)
    {
        return std::string("Let LocalVariable ") + I +
               " IntZero top: JumpIfNot @done Native 150 LocalVariable " + I + " IntConst " +
               std::to_string(Count) + " EndFunctionParms " + Body + " Native 163 LocalVariable " + I +
               " EndFunctionParms Jump @top done: ";
    }

    void Build()
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("ScriptBench", 1));
        Class = Make<UClass>(Pkg, "BenchClass");
        Class->SuperField = UBenchScript::StaticClass();
        Class->ClassConstructor = UBenchScript::StaticClass()->ClassConstructor;
        Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;

        Loop = Function("Loop");
        Prop<UIntProperty>(Loop, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Loop, "i", 0);
        Finish(Loop, CountedLoop("i", 10000000, "") + "Return LocalVariable i");

        Callee = Function("Callee");
        Prop<UIntProperty>(Callee, "A", CPF_Parm);
        Prop<UIntProperty>(Callee, "B", CPF_Parm);
        Prop<UIntProperty>(Callee, "C", CPF_Parm);
        Prop<UIntProperty>(Callee, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Callee, "T", 0);
        Finish(Callee, "Let LocalVariable T LocalVariable A Return LocalVariable C");

        CallLoop = Function("CallLoop");
        Prop<UIntProperty>(CallLoop, "j", 0);
        Prop<UIntProperty>(CallLoop, "Sum", 0);
        Finish(CallLoop,
               CountedLoop("j", 1000000,
                           "FinalFunction Callee IntOne IntConstByte 2 IntConst 3 EndFunctionParms") +
                   "Return ReturnNothing");

        Event = Function("BenchEvent");
        Prop<UIntProperty>(Event, "A", CPF_Parm);
        Prop<UIntProperty>(Event, "T", 0);
        Finish(Event, "Let LocalVariable T LocalVariable A Return ReturnNothing");

        Class->LayoutProperties(Ar, 1);
        Object =
            UObject::CreateObject(Class, Pkg, FName::FromText("BenchObject", 1), 0, nullptr, GErrorDevice, 0);
    }
};

FBenchWorld* GWorld = nullptr;
double GBestLoopSeconds = 0;

// Processor time of this process: Lua's os.clock() measures the same, so the
// two sides compare alike on a loaded machine.
double ProcessSeconds()
{
    timespec T;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

FBenchWorld& World()
{
    if (!GWorld)
    {
        UObject::StartObjectSystem();
        ReadyForScripts = 1;
        GWorld = new FBenchWorld;
        GWorld->Build();
    }
    return *GWorld;
}

void BM_ScriptLoopTo10M(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
    {
        const double Start = ProcessSeconds();
        s32 Parms[4] = {};
        W.Object->CallEvent(W.Loop, Parms);
        benchmark::DoNotOptimize(Parms[0]);
        const double Seconds = ProcessSeconds() - Start;
        if (Parms[0] != 10000000) State.SkipWithError("the loop did not count to 10,000,000");
        if (GBestLoopSeconds == 0 || Seconds < GBestLoopSeconds) GBestLoopSeconds = Seconds;
    }
    State.SetItemsProcessed(State.iterations() * 10000000);
}
BENCHMARK(BM_ScriptLoopTo10M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScriptCallThreeParmsAndLocal(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        W.Object->CallEvent(W.CallLoop, nullptr);
    State.SetItemsProcessed(State.iterations() * 1000000);
}
BENCHMARK(BM_ScriptCallThreeParmsAndLocal)->Unit(benchmark::kMillisecond);

void BM_CallEventFromNative(benchmark::State& State)
{
    FBenchWorld& W = World();
    s32 Parms[4] = {7, 0, 0, 0};
    for (auto _ : State)
    {
        W.Object->CallEvent(W.Event, Parms);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CallEventFromNative);

// The same loop in Lua 5.4, timed inside Lua; negative when lua5.4 is missing.
double LuaLoopSeconds()
{
    FILE* Pipe = popen("lua5.4 -e 'local t = os.clock() local i = 0 while i < 10000000 do i = i + 1 end "
                       "print(os.clock() - t)' 2>/dev/null",
                       "r");
    if (!Pipe) return -1;
    double Best = -1;
    char Line[128];
    if (std::fgets(Line, sizeof(Line), Pipe)) Best = std::atof(Line);
    if (pclose(Pipe) != 0) return -1;
    return Best;
}
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    std::strcpy(GCurrentMapName, "ScriptBench");
    GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
    GAllocator = &GHeapAllocator;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double Lua = -1;
    for (s32 i = 0; i < 3; i++)
    {
        const double Run = LuaLoopSeconds();
        if (Run < 0) break;
        Lua = Lua < 0 ? Run : std::min(Lua, Run);
    }
    if (Lua <= 0)
        std::printf("Lua comparison skipped: lua5.4 is not installed\n");
    else if (GBestLoopSeconds > 0)
        std::printf("Counter loop to 10,000,000 (processor time): script %.3f s, Lua 5.4 %.3f s, "
                    "script/Lua time ratio %.2f\n",
                    GBestLoopSeconds, Lua, GBestLoopSeconds / Lua);
    return 0;
}
