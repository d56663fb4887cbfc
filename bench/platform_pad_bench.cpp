// Pad key events: one press and one release of the cross button through the
// compiled action list that the console viewport's first input read builds
// ("Button bFire"), against the same binding run as text by the input's
// interpreter (no list) in the same run. Items are key events;
// heap_calls counts the engine allocator's calls per event. The interleaved
// comparison prints the ratio compiled / text for 100,000 events.
#include "bench/counting_forwarder.h"
#include "bench/engine_heap_setup.h"
#include "bench/peer_comparison.h"
#include "core/object/class.h"
#include "core/object/properties.h"
#include "core/memory/memory_stack.h"
#include "engine/runtime/input.h"
#include "engine/world/tests/support/test_player.h"
#include "platform/psp/psp_client.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr s32 kComparedEvents = 100000;

FName NameOf(const char* Text)
{
    return FName::FromText(Text, 1);
}

// A player controller class with one input byte "bFire", an input object
// with the cross bound to it, and a console viewport that has compiled its
// pad lists.
struct FPadBench
{
    static FPadBench& Get()
    {
        static FPadBench Bench;
        return Bench;
    }
    FPadBench()
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, NameOf("PadBench"));
        // The key names, which the input's configuration properties are made from.
        UEnum* Keys =
            CreateObject<UEnum>(UEnum::StaticClass(), UInteractions::StaticClass(), NameOf("EInputKey"), 0);
        for (s32 Key = 0; Key < INPUT_KEYS; Key++)
            Keys->Names.AddItem(
                NameOf(Key == PADKEY_Cross ? "IK_Cross" : ("IK_Key" + std::to_string(Key)).c_str()));
        UInteractions::StaticClass()->AddCppField(Keys);

        UClass* Class = CreateObject<UClass>(UClass::StaticClass(), Pkg, NameOf("PadBenchController"), 0);
        Class->SuperField = ATestPlayerController::StaticClass();
        Class->ClassConstructor = ATestPlayerController::StaticClass()->ClassConstructor;
        Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
        UByteProperty* Fire =
            CreateObject<UByteProperty>(UByteProperty::StaticClass(), Class, NameOf("bFire"), 0);
        Fire->PropertyFlags = CPF_Input;
        Class->Children = Fire;
        FArchive Ar;
        Class->LayoutProperties(Ar, 1);
        Controller = static_cast<APlayerController*>(
            UObject::CreateObject(Class, Pkg, NameOf("PadBenchPlayer"), 0, nullptr, GErrorDevice, 0));
        FireByte = reinterpret_cast<u8*>(Controller) + Fire->Offset;

        // A bare viewport of a console client: only its input and its lists are used.
        UPSPClient* Client = new (Pkg, NameOf("PadBenchClient")) UPSPClient;
        Viewport = new (Client, NameOf("PadBenchViewport")) UPSPViewport;
        Viewport->Actor = Controller;
        Input = static_cast<UInput*>(UObject::CreateObject(
            UInput::StaticClass(), Pkg, NameOf("PadBenchInput"), 0, nullptr, GErrorDevice, 0));
        Input->Viewport = Viewport;
        Viewport->Input = Input;
        Input->Bindings[PADKEY_Cross] = "Button bFire";
        Viewport->CompileKeyBindings();
        if (Viewport->ButtonActions[2].Num() != 1)
        {
            std::fprintf(stderr, "pad bench: the cross binding did not compile\n");
            std::abort();
        }
    }
    // One press and one release; the byte follows both.
    bool PressAndRelease(void* List)
    {
        Input->ProcessKeyEvent(*GLogDevice, PADKEY_Cross, IE_Press, List, 0.0f);
        const bool Pressed = *FireByte == 1;
        Input->ProcessKeyEvent(*GLogDevice, PADKEY_Cross, IE_Release, List, 0.0f);
        return Pressed && *FireByte == 0;
    }
    void* CompiledList() { return Viewport->GetKeyActionList(PADKEY_Cross); }

    APlayerController* Controller = nullptr;
    u8* FireByte = nullptr;
    UPSPViewport* Viewport = nullptr;
    UInput* Input = nullptr;
};

void RunEvents(benchmark::State& State, bool Compiled)
{
    FPadBench& Bench = FPadBench::Get();
    void* List = Compiled ? Bench.CompiledList() : nullptr;
    FAllocator* Saved = GAllocator;
    FCountingForwarder Counting(Saved);
    GAllocator = &Counting;
    bool Ok = true;
    for (auto _ : State)
        Ok &= Bench.PressAndRelease(List);
    GAllocator = Saved;
    if (!Ok) State.SkipWithError("the button byte did not follow the events");
    State.SetItemsProcessed(State.iterations() * 2);
    State.counters["heap_calls"] =
        benchmark::Counter(double(Counting.Calls) / double(State.iterations() * 2));
}

void BM_PadEventCompiled(benchmark::State& State)
{
    RunEvents(State, true);
}
BENCHMARK(BM_PadEventCompiled);

void BM_PadEventTextBaseline(benchmark::State& State)
{
    RunEvents(State, false);
}
BENCHMARK(BM_PadEventTextBaseline);

bool RunMany(void* List)
{
    FPadBench& Bench = FPadBench::Get();
    bool Ok = true;
    for (s32 i = 0; i < kComparedEvents / 2; i++)
        Ok &= Bench.PressAndRelease(List);
    return Ok;
}

void Prepare()
{
    UObject::StartObjectSystem();
    ReadyForScripts = 1;
    GCache.Init(65536, 4096);
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartEngineHeap(argc, argv, "PadBench");
    Prepare();
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    FPadBench& Bench = FPadBench::Get();
    bench::CompareInterleaved("Pad key events, 100000 through the cross button's binding",
                              [&] { return RunMany(Bench.CompiledList()); },
                              {{"text binding", [] { return RunMany(nullptr); }}});
    benchmark::Shutdown();
    return 0;
}
