// The animation update of skeletal instances: 20 characters with 3 looping
// channels each, on a sequence with a notify every 1/32 of its length, played
// fast enough that every channel hits the cap of four events per update.
// The baseline is the same scene with notifies switched off (each channel
// then advances in one pass). Notify handlers are not present, so the
// figures are the channel advance and the notify search, not script calls.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/tests/support/heap_fixture.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/host_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

void BM_UpdateAnimation(benchmark::State& State)
{
    constexpr s32 kCharacters = 20;
    constexpr s32 kChannels = 3;
    constexpr s32 kNotifies = 32;
    const bool NotifiesOn = State.range(0) != 0;
    EnsureObjectTestHeap();
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("MeshBench", 1));
        UTestSkeletalMesh* Mesh = new (Pkg, FName::FromText("Mesh", 1)) UTestSkeletalMesh;
        UMeshAnimation* Anim = new (Pkg, FName::FromText("Anim", 1)) UMeshAnimation;
        Mesh->DefaultAnimation = Anim;
        FMeshAnimSequence& Sequence = Anim->Sequences[Anim->Sequences.Add()];
        Sequence.Name = FName::FromText("Run", 1);
        Sequence.NumFrames = 64;
        Sequence.Rate = 30.0f;
        for (s32 i = 0; i < kNotifies; i++)
        {
            FMeshAnimNotify& Notify = Sequence.Notifies[Sequence.Notifies.Add()];
            Notify.Time = (float(i) + 0.5f) / float(kNotifies);
            Notify.FunctionName = FName::FromText(i % 2 ? "Step" : "Hit", 1);
        }

        std::vector<USkeletalMeshInstance*> Instances;
        char Name[32];
        for (s32 i = 0; i < kCharacters; i++)
        {
            std::snprintf(Name, sizeof(Name), "Actor%d", i);
            ATestActor* Actor = new (Pkg, FName::FromText(Name, 1)) ATestActor;
            Actor->Mesh = Mesh;
            Actor->DrawType = DT_Mesh;
            std::snprintf(Name, sizeof(Name), "Instance%d", i);
            auto* Instance = new (Pkg, FName::FromText(Name, 1)) USkeletalMeshInstance;
            Instance->SetMesh(Mesh);
            Instance->SetActor(Actor);
            Actor->MeshInstance = Instance;
            for (s32 c = 0; c < kChannels; c++)
            {
                // Eight times the sequence's rate: four notifies per 1/30 s frame.
                Instance->PlayAnimation(c, Sequence.Name, 1, 0, 0, 0, 8.0f, 0.0f);
                Instance->SetChannelBlendAlpha(c, 1.0f);
                Instance->EnableChannelNotify(c, NotifiesOn);
                Instance->SetChannelFrame(c, float(i * kChannels + c) / 97.0f);
            }
            Instances.push_back(Instance);
        }

        for (auto _ : State)
            for (USkeletalMeshInstance* Instance : Instances)
                Instance->UpdateAnimation(0, 1.0f / 30.0f);
        float Sum = 0.0f;
        for (USkeletalMeshInstance* Instance : Instances)
            Sum += Instance->GetChannelFrame(0);
        benchmark::DoNotOptimize(Sum);
        State.SetItemsProcessed(State.iterations() * kCharacters * kChannels);
    }
    UObject::ForgetObjectSystem();
}
BENCHMARK(BM_UpdateAnimation)->ArgName("notifies")->Arg(1)->Arg(0);

} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
