// Tagged-property load throughput: reading the tagged list of an object with
// integers, an indexed integer array, floats, strings and a structure, in
// MB/s of stream.
#include "bench/engine_heap_setup.h"
#include "core/object/object.h"
#include "core/object/tagged_properties.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// Measures loading by saving one filled object to a byte array once, then reading that array into
// a second object of the same class on each timed pass. The test class registers its own members
// as properties, and a writer and reader pair handles names as plain numbers. After each load the
// two objects are compared, and a difference ends the run with an error.
FName N(const char* Text)
{
    return FName::FromText(Text, 1);
}

s32 OffsetIn(const void* Base, const void* Member)
{
    return s32(static_cast<const u8*>(Member) - static_cast<const u8*>(Base));
}

class UBenchRecord : public UObject
{
    DECLARE_CLASS(UBenchRecord, UObject, 0, Core)
    UBenchRecord() {}
    // Offsets are measured on the instance this runs on, as the byte distance from this to each
    // member, so they hold for every object of the class.
    void StaticConstructor()
    {
        UClass* C = GetClass();
        char Name[32];
        for (s32 i = 0; i < 16; i++)
        {
            std::snprintf(Name, sizeof(Name), "Value%d", i);
            new (C, N(Name)) UIntProperty(EC_CppProperty, OffsetIn(this, &Values[i]), "", 0);
            std::snprintf(Name, sizeof(Name), "Scale%d", i);
            new (C, N(Name)) UFloatProperty(EC_CppProperty, OffsetIn(this, &Scales[i]), "", 0);
        }
        UIntProperty* G = new (C, N("Grid")) UIntProperty(EC_CppProperty, OffsetIn(this, Grid), "", 0);
        // One property covers the whole array: 64 matches the length of Grid, and the two must
        // change together.
        G->ArrayDim = 64;
        for (s32 i = 0; i < 4; i++)
        {
            std::snprintf(Name, sizeof(Name), "Label%d", i);
            new (C, N(Name)) UStrProperty(EC_CppProperty, OffsetIn(this, &Labels[i]), "", 0);
        }
        // Spot is two s32 values, so the layout has to put X at byte 0 and Y at byte 4. Both
        // members must exist before the layout call below.
        UStruct* Pair = new (C, N("BenchPair")) UStruct(nullptr);
        new (Pair, N("X")) UIntProperty(EC_CppProperty, 0, "", 0);
        new (Pair, N("Y")) UIntProperty(EC_CppProperty, 0, "", 0);
        FArchive Layout;
        Pair->LayoutProperties(Layout, 1);
        new (C, N("Spot")) UStructProperty(EC_CppProperty, OffsetIn(this, Spot), "", 0, Pair);
    }

    s32 Values[16];
    float Scales[16];
    s32 Grid[64];
    FString Labels[4];
    s32 Spot[2];

    // True when every loaded value equals Other's.
    bool SameValues(const UBenchRecord& Other) const
    {
        // Labels are compared by their text; the plain number arrays below can be compared byte
        // for byte.
        for (s32 i = 0; i < 4; i++)
            if (std::strcmp(*Labels[i], *Other.Labels[i]) != 0) return false;
        return std::memcmp(Values, Other.Values, sizeof(Values)) == 0 &&
               std::memcmp(Scales, Other.Scales, sizeof(Scales)) == 0 &&
               std::memcmp(Grid, Other.Grid, sizeof(Grid)) == 0 &&
               std::memcmp(Spot, Other.Spot, sizeof(Spot)) == 0;
    }
};

class FNameWordWriter : public FArrayWriter
{
public:
    explicit FNameWordWriter(TArray<u8>& Bytes) : FArrayWriter(Bytes) {}
    FArchive& SerializeName(FName& Name) override
    {
        // The name goes out as a 4-byte index, which means something only while the same name
        // table is live. FNameWordReader must read the same width.
        u32 Word = Name.GetIndex();
        return *this << Word;
    }
};

class FNameWordReader : public FArrayReader
{
public:
    explicit FNameWordReader(TArray<u8>& Bytes) : FArrayReader(Bytes) { Loading = 1; }
    FArchive& SerializeName(FName& Name) override
    {
        u32 Word = 0;
        *this << Word;
        Name = FName::FromNumber(s32(Word));
        return *this;
    }
};

void BM_TaggedLoad(benchmark::State& State)
{
    UClass* Class = UBenchRecord::StaticClass();
    UBenchRecord* Source = CreateObject<UBenchRecord>(Class, OUTER_Transient, N("Source"), 0);
    UBenchRecord* Target = CreateObject<UBenchRecord>(Class, OUTER_Transient, N("Target"), 0);
    for (s32 i = 0; i < 16; i++)
        Source->Values[i] = i + 1, Source->Scales[i] = 0.5f * float(i + 1);
    // Runs from 1 to 190 and is never zero, so an element left cleared in Target shows up as a
    // difference.
    for (s32 i = 0; i < 64; i++)
        Source->Grid[i] = i * 3 + 1;
    for (s32 i = 0; i < 4; i++)
        Source->Labels[i] = "a label of moderate length";
    Source->Spot[0] = 7, Source->Spot[1] = 9;

    TArray<u8> Bytes;
    FNameWordWriter Writer(Bytes);
    SerializeTaggedProperties(Class, Writer, Source, Class);
    for (auto _ : State)
    {
        // A new reader for each pass starts again at the beginning of Bytes.
        FNameWordReader Reader(Bytes);
        SerializeTaggedProperties(Class, Reader, Target, Class);
        benchmark::DoNotOptimize(Target->Grid[63]);
        // This check runs inside the timed loop, so its cost is part of the reported throughput.
        if (!Target->SameValues(*Source))
        {
            State.SkipWithError("the loaded values differ from the saved ones");
            break;
        }
        // Cleared again, so each pass must load every value.
        std::memset(Target->Grid, 0, sizeof(Target->Grid));
        Target->Spot[1] = 0;
    }
    State.SetBytesProcessed(s64(State.iterations()) * Bytes.Num());
    State.counters["stream_bytes"] = double(Bytes.Num());
}
BENCHMARK(BM_TaggedLoad);
} // namespace

int main(int argc, char** argv)
{
    // The benchmark creates its objects without starting the object system itself, so the setup
    // callback has to do it.
    return bench::RunOnEngineHeap(argc, argv, "TaggedBench",
                                  []
                                  {
                                      UObject::StartObjectSystem();
                                      InstallTaggedPropertyHooks();
                                  });
}
