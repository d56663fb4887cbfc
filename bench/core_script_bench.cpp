// The script machine: a tight byte-code loop (an int counter to 10,000,000
// with a compare and a jump), compared with the same loop in the Lua 5.4
// interpreter run as a child process in the same run; a script-to-script call
// with three parameters and a local; and the event call from native code.
// The byte code is written by hand here (the bench links Core only).
#include "core/heap_allocator.h"
#include "core/launcher_services.h"
#include "core/script.h"
#include "platform/host/host_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
// Bench natives at numbers Core leaves free, each one byte in the code:
// 200 Less(int, int) -> bool, 201 PreIncrement(out int) -> int.
class UBenchScript : public UObject
{
    DECLARE_CLASS(UBenchScript, UObject, 0, Core)
    UBenchScript() {}
    DECLARE_NATIVE(BenchLess)
    DECLARE_NATIVE(BenchPreIncrement)
};

u32 UBenchScript::execBenchLess(FScriptFrame& Stack, void* Result)
{
    const s32 A = ReadParam<s32>(Stack);
    const s32 B = ReadParam<s32>(Stack);
    FinishParms(Stack);
    *static_cast<u32*>(Result) = A < B;
    return NR_Value;
}
IMPLEMENT_NATIVE(UBenchScript, BenchLess, 200)

u32 UBenchScript::execBenchPreIncrement(FScriptFrame& Stack, void* Result)
{
    s32* Variable = reinterpret_cast<s32*>(ReadOutParam(Stack));
    FinishParms(Stack);
    *static_cast<s32*>(Result) = ++*Variable;
    return NR_Value;
}
IMPLEMENT_NATIVE(UBenchScript, BenchPreIncrement, 201)

// A byte-code emitter with backward and forward jump patching.
struct FCode
{
    std::vector<u8> Bytes;
    void Byte(u8 B) { Bytes.push_back(B); }
    void Int(s32 V)
    {
        const u8* P = reinterpret_cast<const u8*>(&V);
        Bytes.insert(Bytes.end(), P, P + 4);
    }
    void Word(u16 V)
    {
        Byte(u8(V));
        Byte(u8(V >> 8));
    }
    void Object(UObject* O) { Int(s32(appPointerToWord(O))); }
    u16 Here() const { return u16(Bytes.size()); }
    void Patch(u16 At, u16 V) { std::memcpy(&Bytes[At], &V, 2); }
    void Into(UStruct* S)
    {
        S->Script.Empty();
        S->Script.FSArray::Num = s32(Bytes.size());
        S->Script.FSArray::Realloc(1);
        std::memcpy(S->Script.GetData(), Bytes.data(), Bytes.size());
    }
};

struct FBenchWorld
{
    UClass* Class = nullptr;
    UObject* Object = nullptr;
    UFunction* Loop = nullptr;     // i = 0; while (i < N) ++i; return i
    UFunction* Callee = nullptr;   // Callee(A, B, C) { T = A; return C }
    UFunction* CallLoop = nullptr; // 1,000,000 calls of Callee
    UFunction* Event = nullptr;    // Event(int A) { T = A }
    FArchive Ar;

    template <class T> T* Make(UObject* Outer, const char* Name)
    {
        return CreateObject<T>(T::StaticClass(), Outer, FName::FromText(Name, 1), 0);
    }
    template <class P> P* Prop(UStruct* Owner, const char* Name, u32 Flags)
    {
        P* Property = Make<P>(Owner, Name);
        Property->PropertyFlags = Flags;
        Append(Owner, Property);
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
        return F;
    }
    void Finish(UFunction* F, FCode& Code)
    {
        F->LayoutProperties(Ar, 1);
        F->ComputeParms();
        Code.Into(F);
        F->BindCode();
    }
    // while (i < Count) { Body }  with i a local
    void CountedLoop(FCode& C, UProperty* I, s32 Count, void (*Body)(FCode&, FBenchWorld&))
    {
        C.Byte(EX_Let), C.Byte(EX_LocalVariable), C.Object(I), C.Byte(EX_IntZero);
        const u16 Top = C.Here();
        C.Byte(EX_JumpIfNot);
        const u16 Exit = C.Here();
        C.Word(0);
        C.Byte(200), C.Byte(EX_LocalVariable), C.Object(I), C.Byte(EX_IntConst), C.Int(Count);
        C.Byte(EX_EndFunctionParms);
        if (Body) Body(C, *this);
        C.Byte(201), C.Byte(EX_LocalVariable), C.Object(I), C.Byte(EX_EndFunctionParms);
        C.Byte(EX_Jump), C.Word(Top);
        C.Patch(Exit, C.Here());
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
        UIntProperty* I = Prop<UIntProperty>(Loop, "i", 0);
        FCode LoopCode;
        CountedLoop(LoopCode, I, 10000000, nullptr);
        LoopCode.Byte(EX_Return), LoopCode.Byte(EX_LocalVariable), LoopCode.Object(I);
        Finish(Loop, LoopCode);

        Callee = Function("Callee");
        UIntProperty* A = Prop<UIntProperty>(Callee, "A", CPF_Parm);
        Prop<UIntProperty>(Callee, "B", CPF_Parm);
        UIntProperty* C = Prop<UIntProperty>(Callee, "C", CPF_Parm);
        Prop<UIntProperty>(Callee, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        UIntProperty* T = Prop<UIntProperty>(Callee, "T", 0);
        FCode CalleeCode;
        CalleeCode.Byte(EX_Let), CalleeCode.Byte(EX_LocalVariable), CalleeCode.Object(T);
        CalleeCode.Byte(EX_LocalVariable), CalleeCode.Object(A);
        CalleeCode.Byte(EX_Return), CalleeCode.Byte(EX_LocalVariable), CalleeCode.Object(C);
        Finish(Callee, CalleeCode);

        CallLoop = Function("CallLoop");
        UIntProperty* J = Prop<UIntProperty>(CallLoop, "j", 0);
        Prop<UIntProperty>(CallLoop, "Sum", 0);
        FCode CallCode;
        CountedLoop(CallCode, J, 1000000,
                    [](FCode& C, FBenchWorld& W)
                    {
                        C.Byte(EX_FinalFunction), C.Object(W.Callee);
                        C.Byte(EX_IntOne), C.Byte(EX_IntConstByte), C.Byte(2), C.Byte(EX_IntConst), C.Int(3);
                        C.Byte(EX_EndFunctionParms);
                    });
        CallCode.Byte(EX_Return), CallCode.Byte(EX_ReturnNothing);
        Finish(CallLoop, CallCode);

        Event = Function("BenchEvent");
        UIntProperty* EA = Prop<UIntProperty>(Event, "A", CPF_Parm);
        UIntProperty* ET = Prop<UIntProperty>(Event, "T", 0);
        FCode EventCode;
        EventCode.Byte(EX_Let), EventCode.Byte(EX_LocalVariable), EventCode.Object(ET);
        EventCode.Byte(EX_LocalVariable), EventCode.Object(EA);
        EventCode.Byte(EX_Return), EventCode.Byte(EX_ReturnNothing);
        Finish(Event, EventCode);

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
    std::strcpy(GStartupMapName, "ScriptBench");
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
