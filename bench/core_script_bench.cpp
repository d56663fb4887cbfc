// The script machine against the Lua 5.4 interpreter, run in this process and
// interleaved with it: a counter loop to 10,000,000 (compare, increment,
// jump), 1,000,000 script-to-script calls with three parameters and a local,
// and a small realistic script (a function that walks an array of 1,000
// structures and sums one field through a call per element). Also the event
// call from native code alone. The byte code comes from the assembler
// listings below; the Lua side is the same work written as Lua. Without Lua
// (the library was missing at build time) the Lua side is skipped with a
// message.
#include "bench/engine_heap_setup.h"
#include "bench/peer_comparison.h"
#include "core/natives/natives_scalar.h"
#include "core/script/script.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <benchmark/benchmark.h>

#if HALVORN_BENCH_LUA
#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
constexpr s32 kLoopCount = 10000000;
constexpr s32 kCallCount = 1000000;
constexpr s32 kItemCount = 1000;
constexpr s32 kSumsPerRun = 200;

// The class the bench functions live in. The scripts use Core's own natives,
// each one byte in the code: 144 Multiply, 150 Less, 154 EqualEqual, 161
// AddEqual (ints) and 163 PreIncrement(out int).
class UBenchScript : public UObject
{
    DECLARE_CLASS(UBenchScript, UObject, 0, Core)
    UBenchScript() {}
};

// The sum the realistic script computes over the items: Value, doubled
// where Kind is 2.
s32 ItemValue(s32 i)
{
    return i % 100;
}
s32 ItemKind(s32 i)
{
    return i % 3;
}
s32 ExpectedSum()
{
    s32 Total = 0;
    for (s32 i = 0; i < kItemCount; i++)
        Total += ItemKind(i) == 2 ? ItemValue(i) * 2 : ItemValue(i);
    return Total;
}

// Functions of one script class, their bodies written as assembler listings
// whose symbols are the function's own parameters and locals, the class's
// instance variables and the functions made before.
struct FBenchWorld
{
    UClass* Class = nullptr;
    UObject* Object = nullptr;
    UFunction* Loop = nullptr;     // i = 0; while (i < N) ++i; return i
    UFunction* Callee = nullptr;   // Callee(A, B, C) { T = A; return C }
    UFunction* CallLoop = nullptr; // 1,000,000 calls of Callee; returns the count
    UFunction* Event = nullptr;    // Event(int A) { T = A }
    UFunction* Sum = nullptr;      // the sum of Weigh(Item.Value, Item.Kind) over Items
    UArrayProperty* Items = nullptr;
    UIntProperty* ItemValueProperty = nullptr;
    UIntProperty* ItemKindProperty = nullptr;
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
    // i = 0; while (i < Limit) { Body ++i }, with Core's Less (150) and
    // PreIncrement (163) natives; Limit is an operand expression.
    static std::string CountedLoop(const char* I, const std::string& Limit, const std::string& Body)
    {
        return std::string("Let LocalVariable ") + I +
               " IntZero top: JumpIfNot @done Native 150 LocalVariable " + I + " " + Limit +
               " EndFunctionParms " + Body + " Native 163 LocalVariable " + I +
               " EndFunctionParms Jump @top done: ";
    }
    static std::string IntConst(s32 Value) { return "IntConst " + std::to_string(Value); }

    void Build()
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("ScriptBench", 1));
        Class = Make<UClass>(Pkg, "BenchClass");
        Class->SuperField = UBenchScript::StaticClass();
        Class->ClassConstructor = UBenchScript::StaticClass()->ClassConstructor;
        Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;

        // struct BenchItem { int Kind; int Value; float Scale; }; var array<BenchItem> Items;
        UStruct* Item = Make<UStruct>(Class, "BenchItem");
        ItemKindProperty = Prop<UIntProperty>(Item, "Kind", 0);
        ItemValueProperty = Prop<UIntProperty>(Item, "Value", 0);
        Prop<UFloatProperty>(Item, "Scale", 0);
        Item->LayoutProperties(Ar, 1);
        Items = Prop<UArrayProperty>(Class, "Items", 0);
        UStructProperty* Inner = Make<UStructProperty>(Items, "ItemsInner");
        Inner->Struct = Item;
        Items->Inner = Inner;

        Loop = Function("Loop");
        Prop<UIntProperty>(Loop, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Loop, "i", 0);
        Finish(Loop, CountedLoop("i", IntConst(kLoopCount), "") + "Return LocalVariable i");

        Callee = Function("Callee");
        Prop<UIntProperty>(Callee, "A", CPF_Parm);
        Prop<UIntProperty>(Callee, "B", CPF_Parm);
        Prop<UIntProperty>(Callee, "C", CPF_Parm);
        Prop<UIntProperty>(Callee, "CalleeResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Callee, "T", 0);
        Finish(Callee, "Let LocalVariable T LocalVariable A Return LocalVariable C");

        CallLoop = Function("CallLoop");
        Prop<UIntProperty>(CallLoop, "CallLoopResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(CallLoop, "j", 0);
        Finish(CallLoop,
               CountedLoop("j", IntConst(kCallCount),
                           "FinalFunction Callee IntOne IntConstByte 2 IntConst 3 EndFunctionParms") +
                   "Return LocalVariable j");

        Event = Function("BenchEvent");
        Prop<UIntProperty>(Event, "EventA", CPF_Parm);
        Prop<UIntProperty>(Event, "EventT", 0);
        Finish(Event, "Let LocalVariable EventT LocalVariable EventA Return ReturnNothing");

        // Weigh(V, K) { if (K == 2) return V * 2; return V; }
        UFunction* Weigh = Function("Weigh");
        Prop<UIntProperty>(Weigh, "V", CPF_Parm);
        Prop<UIntProperty>(Weigh, "K", CPF_Parm);
        Prop<UIntProperty>(Weigh, "WeighResult", CPF_Parm | CPF_ReturnParm);
        Finish(Weigh, "JumpIfNot @plain Native 154 LocalVariable K IntConstByte 2 EndFunctionParms "
                      "Return Native 144 LocalVariable V IntConstByte 2 EndFunctionParms "
                      "plain: Return LocalVariable V");

        // Sum() { Total = 0; for (n = 0; n < Items.Length; ++n)
        //     Total += Weigh(Items[n].Value, Items[n].Kind); return Total; }
        Sum = Function("Sum");
        Prop<UIntProperty>(Sum, "SumResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Sum, "n", 0);
        Prop<UIntProperty>(Sum, "Total", 0);
        Finish(Sum,
               "Let LocalVariable Total IntZero " +
                   CountedLoop("n", "DynArrayLength InstanceVariable Items",
                               "Native 161 LocalVariable Total FinalFunction Weigh "
                               "StructMember Value DynArrayElement LocalVariable n InstanceVariable Items "
                               "StructMember Kind DynArrayElement LocalVariable n InstanceVariable Items "
                               "EndFunctionParms EndFunctionParms") +
                   "Return LocalVariable Total");

        Class->LayoutProperties(Ar, 1);
        Object =
            UObject::CreateObject(Class, Pkg, FName::FromText("BenchObject", 1), 0, nullptr, GErrorDevice, 0);
        FArray& Array = *reinterpret_cast<FArray*>(reinterpret_cast<u8*>(Object) + Items->Offset);
        if (!appResizeScriptArray(Array, Inner, kItemCount)) std::abort();
        for (s32 i = 0; i < kItemCount; i++)
        {
            u8* Element = static_cast<u8*>(Array.Data) + size_t(i) * Inner->ElementSize;
            const s32 Kind = ItemKind(i), Value = ItemValue(i);
            std::memcpy(Element + ItemKindProperty->Offset, &Kind, 4);
            std::memcpy(Element + ItemValueProperty->Offset, &Value, 4);
        }
    }

    // Each run checks what the script computed.
    bool RunLoop()
    {
        s32 Parms[4] = {};
        Object->CallEvent(Loop, Parms);
        return Parms[0] == kLoopCount;
    }
    bool RunCalls()
    {
        s32 Parms[4] = {};
        Object->CallEvent(CallLoop, Parms);
        return Parms[0] == kCallCount;
    }
    bool RunSums()
    {
        bool Ok = true;
        for (s32 i = 0; i < kSumsPerRun; i++)
        {
            s32 Parms[4] = {};
            Object->CallEvent(Sum, Parms);
            Ok = Ok && Parms[0] == ExpectedSum();
        }
        return Ok;
    }
};

FBenchWorld* GWorld = nullptr;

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
        if (!W.RunLoop()) State.SkipWithError("the loop did not count to 10,000,000");
    State.SetItemsProcessed(State.iterations() * kLoopCount);
}
BENCHMARK(BM_ScriptLoopTo10M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScriptCallThreeParmsAndLocal(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        if (!W.RunCalls()) State.SkipWithError("the call loop did not make 1,000,000 calls");
    State.SetItemsProcessed(State.iterations() * kCallCount);
}
BENCHMARK(BM_ScriptCallThreeParmsAndLocal)->Unit(benchmark::kMillisecond);

void BM_ScriptSumOfStructField(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        if (!W.RunSums()) State.SkipWithError("the sum over the items is wrong");
    State.SetItemsProcessed(State.iterations() * kSumsPerRun * kItemCount);
}
BENCHMARK(BM_ScriptSumOfStructField)->Unit(benchmark::kMillisecond);

void BM_CallEventFromNative(benchmark::State& State)
{
    FBenchWorld& W = World();
    s32 Parms[4] = {7, 0, 0, 0};
    for (auto _ : State)
    {
        W.Object->CallEvent(W.Event, Parms);
        benchmark::ClobberMemory();
    }
    if (Parms[0] != 7) State.SkipWithError("the event changed its parameter");
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CallEventFromNative);

#if HALVORN_BENCH_LUA
// The same three pieces of work in Lua 5.4, each a chunk compiled once and
// run per round; every run checks the value the chunk returns.
class FLuaPeer
{
public:
    FLuaPeer() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        Loop = Load("local i = 0 while i < " + std::to_string(kLoopCount) + " do i = i + 1 end return i");
        Calls = Load("local function callee(a, b, c) local t = a return c end "
                     "local j = 0 while j < " +
                     std::to_string(kCallCount) + " do callee(1, 2, 3) j = j + 1 end return j");
        Sums = Load("local items = {} for i = 0, " + std::to_string(kItemCount - 1) +
                    " do items[i + 1] = {kind = i % 3, value = i % 100, scale = 0.0} end "
                    "local function weigh(v, k) if k == 2 then return v * 2 end return v end "
                    "local function sum() local total = 0 for n = 1, #items do "
                    "total = total + weigh(items[n].value, items[n].kind) end return total end "
                    "return function() local last = 0 for r = 1, " +
                    std::to_string(kSumsPerRun) + " do last = sum() end return last end");
        // The sum chunk hands back the function that runs the sums.
        lua_rawgeti(L, LUA_REGISTRYINDEX, Sums);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) std::abort();
        luaL_unref(L, LUA_REGISTRYINDEX, Sums);
        Sums = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~FLuaPeer() { lua_close(L); }

    bool RunLoop() { return Run(Loop) == kLoopCount; }
    bool RunCalls() { return Run(Calls) == kCallCount; }
    bool RunSums() { return Run(Sums) == ExpectedSum(); }

private:
    int Load(const std::string& Source)
    {
        if (luaL_loadstring(L, Source.c_str()) != LUA_OK)
        {
            std::fprintf(stderr, "bench Lua: %s\n", lua_tostring(L, -1));
            std::abort();
        }
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    long long Run(int Chunk)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, Chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) return -1;
        const long long Value = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return Value;
    }

    lua_State* L;
    int Loop, Calls, Sums;
};
#endif

void CompareWithLua()
{
#if HALVORN_BENCH_LUA
    FBenchWorld& W = World();
    FLuaPeer Lua;
    bench::CompareInterleaved("Counter loop to 10,000,000", [&W] { return W.RunLoop(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunLoop(); }}});
    bench::CompareInterleaved("1,000,000 calls, three parameters and a local", [&W] { return W.RunCalls(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunCalls(); }}});
    bench::CompareInterleaved("Sum of a field over 1,000 structures, a call each (200 sums)",
                              [&W] { return W.RunSums(); }, {{"Lua 5.4", [&Lua] { return Lua.RunSums(); }}});
#else
    std::fprintf(bench::SummaryStream(),
                 "Lua comparison skipped: Lua 5.4 (liblua5.4-dev) was not installed when this was built\n");
#endif
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartEngineHeap(argc, argv, "ScriptBench");
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareWithLua();
    return 0;
}
