// The script machine against the Lua 5.4 interpreter, run in this process and
// interleaved with it: a counter loop to 10,000,000 (compare, increment,
// jump), 1,000,000 script-to-script calls with three parameters and a local,
// and a small realistic script (a function that walks an array of 1,000
// structures and sums one field through a call per element). Also the event
// call from native code alone, and a class's native called on another object
// through a context (the check of the object's class on every call). Then
// scripts that take the machine's general paths, each beside the same work in
// Lua: float arithmetic, string building, properties read and written through
// other objects, an iterator loop over a level's actors, and a state's latent
// code (a sleep each tick). The byte code comes from the
// assembler listings below; the Lua side is the same work written as Lua. Without Lua (the library was
// missing at build time) the Lua side is skipped with a message.
#include "bench/engine_heap_setup.h"
#include "bench/peer_comparison.h"
#include "core/natives/natives_scalar.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/tests/support/test_level.h"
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
constexpr s32 kFloatCount = 2000000;
constexpr s32 kStringCount = 200000;
constexpr s32 kObjectCount = 2000000;
constexpr s32 kObjectStep = 3;
constexpr s32 kIteratorActors = 1000;
constexpr s32 kIteratorLoops = 200;
constexpr s32 kStateTicks = 1000000;

// The class the bench functions live in. The scripts use Core's own natives,
// each one byte in the code: 144 Multiply, 150 Less, 154 EqualEqual, 161
// AddEqual (ints) and 163 PreIncrement(out int).
class UBenchScript : public UObject
{
    DECLARE_CLASS(UBenchScript, UObject, 0, Core)
    UBenchScript() {}
    DECLARE_NATIVE(Bump)
};

// 4090 Bump(int By): a native of the bench class, which script calls on
// another object through a context; it adds By to GBumps.
s32 GBumps = 0;
} // namespace
u32 UBenchScript::execBump(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 By = ReadParam<s32>(Stack);
    FinishParms(Stack);
    GBumps += By;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UBenchScript, Bump, 4090)
namespace
{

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

// The length total the string script computes: "item" and the decimal i.
s32 ExpectedStringTotal()
{
    s32 Total = 0;
    for (s32 i = 0; i < kStringCount; i++)
        Total += 4 + s32(std::to_string(i).size());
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
    UFunction* Floats = nullptr;   // x = x * 0.5 + 1.25; y = y + x / 4.0, kFloatCount times
    UFunction* Strings = nullptr;  // S = "item" $ string(i); Total += Len(S), kStringCount times
    UFunction* Objects = nullptr;  // Other.Count = Other.Count + Other.Peer.Step, kObjectCount times
    UFunction* Natives = nullptr;  // Other.Bump(1), kObjectCount times
    UObject* Other = nullptr;
    UObject* Peer = nullptr;
    UIntProperty* CountProperty = nullptr;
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

        // var BenchClass Other, Peer; var int Count, Step;
        UObjectProperty* OtherProperty = Prop<UObjectProperty>(Class, "Other", 0);
        UObjectProperty* PeerProperty = Prop<UObjectProperty>(Class, "Peer", 0);
        OtherProperty->PropertyClass = PeerProperty->PropertyClass = Class;
        CountProperty = Prop<UIntProperty>(Class, "Count", 0);
        UIntProperty* StepProperty = Prop<UIntProperty>(Class, "Step", 0);

        // Floats() { x = 0; y = 0; for (i = 0; i < N; ++i) { x = x * 0.5 + 1.25; y = y + x / 4.0; }
        //     return x; } (171 Multiply, 172 Divide, 174 Add: floats)
        Floats = Function("Floats");
        Prop<UFloatProperty>(Floats, "FloatsResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Floats, "fi", 0);
        Prop<UFloatProperty>(Floats, "x", 0);
        Prop<UFloatProperty>(Floats, "y", 0);
        Finish(Floats,
               "Let LocalVariable x FloatConst 0 Let LocalVariable y FloatConst 0 " +
                   CountedLoop("fi", IntConst(kFloatCount),
                               "Let LocalVariable x Native 174 Native 171 LocalVariable x FloatConst 0.5 "
                               "EndFunctionParms FloatConst 1.25 EndFunctionParms "
                               "Let LocalVariable y Native 174 LocalVariable y Native 172 LocalVariable x "
                               "FloatConst 4 EndFunctionParms EndFunctionParms") +
                   "Return LocalVariable x");

        // Strings() { Total = 0; for (i = 0; i < N; ++i) { S = "item" $ string(i); Total += Len(S); }
        //     return Total; } (112 Concat, 125 Len, cast 83 IntToString)
        Strings = Function("Strings");
        Prop<UIntProperty>(Strings, "StringsResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Strings, "si", 0);
        Prop<UIntProperty>(Strings, "STotal", 0);
        Prop<UStrProperty>(Strings, "S", 0);
        Finish(Strings,
               "Let LocalVariable STotal IntZero " +
                   CountedLoop("si", IntConst(kStringCount),
                               "Let LocalVariable S Native 112 StringConst \"item\" PrimitiveCast 83 "
                               "LocalVariable si EndFunctionParms "
                               "Native 161 LocalVariable STotal Native 125 LocalVariable S "
                               "EndFunctionParms EndFunctionParms") +
                   "Return LocalVariable STotal");

        // Objects() { for (i = 0; i < N; ++i) Other.Count = Other.Count + Other.Peer.Step; return i; }
        Objects = Function("Objects");
        Prop<UIntProperty>(Objects, "ObjectsResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Objects, "oi", 0);
        Finish(
            Objects,
            CountedLoop("oi", IntConst(kObjectCount),
                        "Let Context InstanceVariable Other SkipSize >a 4 InstanceVariable Count a: "
                        "Native 146 Context InstanceVariable Other SkipSize >b 4 InstanceVariable Count b: "
                        "Context Context InstanceVariable Other SkipSize >c 4 InstanceVariable Peer c: "
                        "SkipSize >d 4 InstanceVariable Step d: EndFunctionParms") +
                "Return LocalVariable oi");

        // Natives() { for (i = 0; i < N; ++i) Other.Bump(1); return i; }
        Natives = Function("Natives");
        Prop<UIntProperty>(Natives, "NativesResult", CPF_Parm | CPF_ReturnParm);
        Prop<UIntProperty>(Natives, "ni", 0);
        Finish(Natives,
               CountedLoop(
                   "ni", IntConst(kObjectCount),
                   "Context InstanceVariable Other SkipSize >a 0 Native 4090 IntOne EndFunctionParms a: ") +
                   "Return LocalVariable ni");

        Class->LayoutProperties(Ar, 1);
        Object =
            UObject::CreateObject(Class, Pkg, FName::FromText("BenchObject", 1), 0, nullptr, GErrorDevice, 0);
        Other =
            UObject::CreateObject(Class, Pkg, FName::FromText("BenchOther", 1), 0, nullptr, GErrorDevice, 0);
        Peer =
            UObject::CreateObject(Class, Pkg, FName::FromText("BenchPeer", 1), 0, nullptr, GErrorDevice, 0);
        auto Set = [](UObject* On, UProperty* Property, const void* Value, size_t Size)
        { std::memcpy(reinterpret_cast<u8*>(On) + Property->Offset, Value, Size); };
        Set(Object, OtherProperty, &Other, sizeof(UObject*));
        Set(Other, PeerProperty, &Peer, sizeof(UObject*));
        Set(Peer, StepProperty, &kObjectStep, 4);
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
    bool RunFloats()
    {
        float Parms[4] = {};
        Object->CallEvent(Floats, Parms);
        return Parms[0] > 2.4999f && Parms[0] < 2.5001f;
    }
    bool RunStrings()
    {
        s32 Parms[4] = {};
        Object->CallEvent(Strings, Parms);
        return Parms[0] == ExpectedStringTotal();
    }
    bool RunObjects()
    {
        const s32 Zero = 0;
        std::memcpy(reinterpret_cast<u8*>(Other) + CountProperty->Offset, &Zero, 4);
        s32 Parms[4] = {};
        Object->CallEvent(Objects, Parms);
        s32 Count;
        std::memcpy(&Count, reinterpret_cast<u8*>(Other) + CountProperty->Offset, 4);
        return Parms[0] == kObjectCount && Count == kObjectCount * kObjectStep;
    }
    bool RunNatives()
    {
        GBumps = 0;
        s32 Parms[4] = {};
        Object->CallEvent(Natives, Parms);
        return Parms[0] == kObjectCount && GBumps == kObjectCount;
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

// A level of actors for the iterator loop, and an actor whose state code
// runs a tick at a time.
class ABenchScriptActor : public ATestActor
{
    DECLARE_CLASS(ABenchScriptActor, ATestActor, 0, Core)
public:
    ABenchScriptActor() {}
};

struct FActorWorld
{
    FTestLevelBuilder* Builder = nullptr;
    UClass* Class = nullptr;
    AActor* Self = nullptr;
    UFunction* Walk = nullptr; // foreach AllActors(class'Actor', A) { Count += 1; Total += Count; }
    UState* Busy = nullptr;    // top: Ticks += Step; Heat = Heat * 0.5 + 1; Sleep(0); goto top
    UIntProperty* TicksProperty = nullptr;
    UFloatProperty* HeatProperty = nullptr;
    FArchive Ar;
    std::map<std::string, UObject*> Symbols;

    template <class P> P* Prop(UStruct* Owner, const char* Name, u32 Flags)
    {
        P* Property = CreateObject<P>(P::StaticClass(), Owner, FName::FromText(Name, 1), 0);
        Property->PropertyFlags = Flags;
        UField** Tail = &Owner->Children;
        while (*Tail)
            Tail = &(*Tail)->Next;
        *Tail = Property;
        Symbols[Name] = Property;
        return Property;
    }
    [[noreturn]] static void Fail(const std::string& Error)
    {
        std::fprintf(stderr, "bench script: %s\n", Error.c_str());
        std::abort();
    }
    FAssembledCode Assemble(UStruct* Into, const std::string& Listing)
    {
        auto Resolve = [this](const std::string& Symbol)
        { return Symbols.count(Symbol) ? Symbols[Symbol] : nullptr; };
        const FAssembledCode Code =
            Into ? AssembleInto(Into, Listing.c_str(), Resolve) : AssembleBytecode(Listing.c_str(), Resolve);
        if (!Code.Ok()) Fail(Code.Error);
        return Code;
    }

    void Build()
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("ScriptBenchActors", 1));
        Builder = new FTestLevelBuilder(Pkg, "SB");
        Class = CreateObject<UClass>(UClass::StaticClass(), Pkg, FName::FromText("SBWalker", 1), 0);
        Class->SuperField = ABenchScriptActor::StaticClass();
        Class->ClassConstructor = ABenchScriptActor::StaticClass()->ClassConstructor;
        Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
        TicksProperty = Prop<UIntProperty>(Class, "Ticks", 0);
        Prop<UIntProperty>(Class, "TickStep", 0);
        HeatProperty = Prop<UFloatProperty>(Class, "Heat", 0);

        Walk = CreateObject<UFunction>(UFunction::StaticClass(), Class, FName::FromText("Walk", 1), 0);
        Prop<UIntProperty>(Walk, "WalkResult", CPF_Parm | CPF_ReturnParm);
        Prop<UObjectProperty>(Walk, "A", 0);
        Prop<UIntProperty>(Walk, "Count", 0);
        Walk->LayoutProperties(Ar, 1);
        Walk->ComputeParms();
        // AllActors (304) runs the body once an actor; the end offset (the
        // IteratorPop) is patched in after a draft.
        const std::string Call = "Native 304 NoObject LocalVariable A EndFunctionParms ";
        const std::string Rest = "Native 161 LocalVariable Count IntOne EndFunctionParms "
                                 "Native 161 LocalVariable WalkResult LocalVariable Count EndFunctionParms "
                                 "IteratorNext end: IteratorPop Return LocalVariable WalkResult";
        const s32 End = Assemble(nullptr, Call + "Raw 0 Raw 0 " + Rest).Labels.at("end");
        Assemble(Walk, Call + "Raw " + std::to_string(End & 0xFF) + " Raw " + std::to_string(End >> 8) + " " +
                           Rest);
        Walk->BindCode();

        Busy = CreateObject<UState>(UState::StaticClass(), Class, FName::FromText("Busy", 1), 0);
        Busy->SuperField = Class;
        Assemble(Busy, "top: Native 161 InstanceVariable Ticks InstanceVariable TickStep EndFunctionParms "
                       "Let InstanceVariable Heat Native 174 Native 171 InstanceVariable Heat FloatConst 0.5 "
                       "EndFunctionParms FloatConst 1 EndFunctionParms "
                       "Native 256 FloatConst 0 EndFunctionParms Jump @top");
        Class->Children = Walk;
        Walk->Next = Busy;
        Busy->Next = TicksProperty;
        Class->LayoutProperties(Ar, 1);

        Self = static_cast<AActor*>(
            UObject::CreateObject(Class, Pkg, FName::FromText("SBSelf", 1), 0, nullptr, GErrorDevice, 0));
        Self->Level = Builder->Level;
        Self->LevelInfo = Builder->Info;
        Self->LevelIndex = Builder->Level->Actors.AddItem(Self);
        for (s32 i = 0; i < kIteratorActors; i++)
            Builder->AddActor<ABenchScriptActor>(("SBA" + std::to_string(i)).c_str(), 3);
        const s32 Step = 3;
        std::memcpy(reinterpret_cast<u8*>(Self) + static_cast<UProperty*>(Symbols["TickStep"])->Offset, &Step,
                    4);
        Self->CreateStateFrame();
        if (!Self->StateFrame) Fail("no state frame");
    }
    // Every actor the level lists: those built, the level's info and Self.
    s32 ActorCount() const
    {
        s32 Count = 0;
        for (s32 i = 0; i < Builder->Level->Actors.Num(); i++)
            Count += Builder->Level->Actors[i] != nullptr;
        return Count;
    }
    bool RunWalks()
    {
        const s32 Count = ActorCount();
        bool Ok = true;
        for (s32 i = 0; i < kIteratorLoops; i++)
        {
            alignas(16) u8 Parms[32] = {};
            Self->CallEvent(Walk, Parms);
            s32 Total;
            std::memcpy(&Total, Parms, 4);
            Ok = Ok && Total == Count * (Count + 1) / 2;
        }
        return Ok;
    }
    bool RunTicks()
    {
        const s32 Zero = 0;
        const float Cold = 0.0f;
        std::memcpy(reinterpret_cast<u8*>(Self) + TicksProperty->Offset, &Zero, 4);
        std::memcpy(reinterpret_cast<u8*>(Self) + HeatProperty->Offset, &Cold, 4);
        FObjectStateFrame* Frame = Self->StateFrame;
        Frame->Node = Frame->StateNode = Busy;
        Frame->Code = Busy->Script.GetData();
        Frame->LatentAction = 0;
        for (s32 i = 0; i < kStateTicks; i++)
            Self->RunStateCode(0.02f);
        s32 Ticks;
        float Heat;
        std::memcpy(&Ticks, reinterpret_cast<u8*>(Self) + TicksProperty->Offset, 4);
        std::memcpy(&Heat, reinterpret_cast<u8*>(Self) + HeatProperty->Offset, 4);
        return Ticks == 3 * kStateTicks && Heat > 1.999f && Heat < 2.001f;
    }
};

FActorWorld* GActors = nullptr;
FActorWorld& Actors()
{
    if (!GActors)
    {
        GActors = new FActorWorld;
        GActors->Build();
    }
    return *GActors;
}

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

void BM_ScriptFloatArithmetic(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        if (!W.RunFloats()) State.SkipWithError("the float loop went wrong");
    State.SetItemsProcessed(State.iterations() * kFloatCount);
}
BENCHMARK(BM_ScriptFloatArithmetic)->Unit(benchmark::kMillisecond);

void BM_ScriptStringBuilding(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        if (!W.RunStrings()) State.SkipWithError("the string lengths are wrong");
    State.SetItemsProcessed(State.iterations() * kStringCount);
}
BENCHMARK(BM_ScriptStringBuilding)->Unit(benchmark::kMillisecond);

void BM_ScriptPropertiesThroughObjects(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        if (!W.RunObjects()) State.SkipWithError("the count through the other object is wrong");
    State.SetItemsProcessed(State.iterations() * kObjectCount);
}
BENCHMARK(BM_ScriptPropertiesThroughObjects)->Unit(benchmark::kMillisecond);

// A class's native called on another object through a context: the check
// that the object lies below the native's class runs on every call.
void BM_ScriptNativeThroughObjects(benchmark::State& State)
{
    FBenchWorld& W = World();
    for (auto _ : State)
        if (!W.RunNatives()) State.SkipWithError("the native through the other object ran wrong");
    State.SetItemsProcessed(State.iterations() * kObjectCount);
}
BENCHMARK(BM_ScriptNativeThroughObjects)->Unit(benchmark::kMillisecond);

void BM_ScriptIteratorOverActors(benchmark::State& State)
{
    World();
    FActorWorld& A = Actors();
    for (auto _ : State)
        if (!A.RunWalks()) State.SkipWithError("the iterator loop counted wrong");
    State.SetItemsProcessed(State.iterations() * kIteratorLoops * A.ActorCount());
}
BENCHMARK(BM_ScriptIteratorOverActors)->Unit(benchmark::kMillisecond);

void BM_ScriptStateLatentCode(benchmark::State& State)
{
    World();
    FActorWorld& A = Actors();
    for (auto _ : State)
        if (!A.RunTicks()) State.SkipWithError("the state code ran wrong");
    State.SetItemsProcessed(State.iterations() * kStateTicks);
}
BENCHMARK(BM_ScriptStateLatentCode)->Unit(benchmark::kMillisecond);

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
    explicit FLuaPeer(s32 InActorTotal) : L(luaL_newstate()), ActorTotal(InActorTotal)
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
        Floats = Load("local x = 0.0 local y = 0.0 local i = 0 while i < " + std::to_string(kFloatCount) +
                      " do x = x * 0.5 + 1.25 y = y + x / 4.0 i = i + 1 end return x");
        Strings = Load("local total = 0 local i = 0 while i < " + std::to_string(kStringCount) +
                       " do local s = \"item\" .. i total = total + #s i = i + 1 end return total");
        // The object and its two others are tables; the script's self is the chunk's local.
        Objects = Load("local peer = {count = 0, step = " + std::to_string(kObjectStep) +
                       "} local other = {count = 0, step = 0, peer = peer} "
                       "local self = {count = 0, step = 0, other = other} local i = 0 while i < " +
                       std::to_string(kObjectCount) +
                       " do self.other.count = self.other.count + self.other.peer.step i = i + 1 end "
                       "if other.count ~= " +
                       std::to_string(kObjectCount * kObjectStep) +
                       " then return -1 end "
                       "return i");
        // The sum chunk hands back the function that runs the sums.
        lua_rawgeti(L, LUA_REGISTRYINDEX, Sums);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) std::abort();
        luaL_unref(L, LUA_REGISTRYINDEX, Sums);
        Sums = luaL_ref(L, LUA_REGISTRYINDEX);
        // The level's actors as a list of tables; the loop over them is
        // the iterator's. Only in a state of its own (ActorTotal given), so
        // that its live tables do not slow the other chunks' collections.
        if (!ActorTotal) return;
        Walks = Load("local actors = {} for i = 1, " + std::to_string(ActorTotal) +
                     " do actors[i] = {count = 0} end local function walk() local count, total = 0, 0 "
                     "for i = 1, #actors do local a = actors[i] if a ~= nil then count = count + 1 "
                     "total = total + count end end return total end "
                     "return function() local last = 0 for r = 1, " +
                     std::to_string(kIteratorLoops) + " do last = walk() end return last end");
        Unwrap(Walks);
        // A coroutine yields where the state code sleeps, resumed once a tick.
        Ticks = Load("local self = {ticks = 0, step = 3, heat = 0.0} local co = coroutine.wrap(function() "
                     "while true do self.ticks = self.ticks + self.step self.heat = self.heat * 0.5 + 1 "
                     "coroutine.yield() end end) for t = 1, " +
                     std::to_string(kStateTicks) + " do co() end return self.ticks");
    }
    ~FLuaPeer() { lua_close(L); }

    bool RunLoop() { return Run(Loop) == kLoopCount; }
    bool RunCalls() { return Run(Calls) == kCallCount; }
    bool RunSums() { return Run(Sums) == ExpectedSum(); }
    bool RunFloats()
    {
        const double X = RunNumber(Floats);
        return X > 2.4999 && X < 2.5001;
    }
    bool RunStrings() { return Run(Strings) == ExpectedStringTotal(); }
    bool RunObjects() { return Run(Objects) == kObjectCount; }
    bool RunWalks() { return Run(Walks) == ActorTotal * (ActorTotal + 1) / 2; }
    bool RunTicks() { return Run(Ticks) == 3 * kStateTicks; }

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
    double RunNumber(int Chunk)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, Chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) return -1;
        const double Value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return Value;
    }
    // Runs a chunk that hands back a function, which takes its place.
    void Unwrap(int& Chunk)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, Chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) std::abort();
        luaL_unref(L, LUA_REGISTRYINDEX, Chunk);
        Chunk = luaL_ref(L, LUA_REGISTRYINDEX);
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
    s32 ActorTotal;
    int Loop, Calls, Sums, Floats, Strings, Objects, Walks = 0, Ticks = 0;
};
#endif

void CompareWithLua()
{
#if HALVORN_BENCH_LUA
    FBenchWorld& W = World();
    FActorWorld& A = Actors();
    FLuaPeer Lua(0);
    FLuaPeer LuaActors(A.ActorCount());
    bench::CompareInterleaved("Counter loop to 10,000,000", [&W] { return W.RunLoop(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunLoop(); }}});
    bench::CompareInterleaved("1,000,000 calls, three parameters and a local", [&W] { return W.RunCalls(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunCalls(); }}});
    bench::CompareInterleaved("Sum of a field over 1,000 structures, a call each (200 sums)",
                              [&W] { return W.RunSums(); }, {{"Lua 5.4", [&Lua] { return Lua.RunSums(); }}});
    bench::CompareInterleaved("Float arithmetic, 2,000,000 passes of two assignments",
                              [&W] { return W.RunFloats(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunFloats(); }}});
    bench::CompareInterleaved("String building, 200,000 joins of a text and an int, with lengths",
                              [&W] { return W.RunStrings(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunStrings(); }}});
    bench::CompareInterleaved("Properties through other objects, 2,000,000 read-read-write passes",
                              [&W] { return W.RunObjects(); },
                              {{"Lua 5.4", [&Lua] { return Lua.RunObjects(); }}});
    bench::CompareInterleaved("Iterator loop over a level's actors, 200 loops", [&A] { return A.RunWalks(); },
                              {{"Lua 5.4", [&LuaActors] { return LuaActors.RunWalks(); }}});
    bench::CompareInterleaved("State code, 1,000,000 ticks with a sleep each", [&A] { return A.RunTicks(); },
                              {{"Lua 5.4", [&LuaActors] { return LuaActors.RunTicks(); }}});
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
