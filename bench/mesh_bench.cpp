// The animation update of skeletal instances: 20 characters with 3 looping
// channels each, on a sequence with a notify every 1/32 of its length, played
// fast enough that every channel hits the cap of four events per update.
// The baseline is the same scene with notifies switched off (each channel
// then advances in one pass). Notify handlers are not present, so the
// figures are the channel advance and the notify search, not script calls.
//
// The pose evaluation of the same 20 characters, each with 3 channels (a
// full-body channel and two layers) on a 60-bone skeleton with 30-key tracks:
// one full evaluation per character and engine frame, with the engine
// allocator's calls counted (steady state: none), and as its baseline the
// second evaluation of a character in the same frame, which recomputes only
// the mesh-to-world frame.
//
// The static-mesh build (load time): 1,000 loaded meshes of 48 vertices with
// a list and a strip section each, converted into packed GE vertices and
// 8-bit indices and recorded into fresh offline lists, against copying the
// same engine vertex and index bytes into a buffer.
#include "bench/engine_heap_setup.h"
#include "bench/counting_forwarder.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/static_mesh.h"
#include "engine/mesh/tests/support/mesh_animation_builder.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/io/block_file.h"
#include "core/tests/support/heap_fixture.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/psp/render/offline_display_list.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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

// A key block of Tracks tracks with KeyCount keys each, every key different.
std::vector<u8> PoseBenchKeyBlock(s32 Tracks, s32 KeyCount, s32 Seed)
{
    std::vector<FTestKeyTrack> List(static_cast<size_t>(Tracks));
    for (s32 t = 0; t < Tracks; t++)
    {
        FTestKeyTrack& Track = List[size_t(t)];
        Track.KeyCount = KeyCount;
        for (s32 k = 0; k < KeyCount; k++)
        {
            const float Angle = 0.05f * float(k + t + Seed);
            Track.PosKeys.push_back({float(t), float(k % 7), float(Seed)});
            Track.RotKeys.push_back({0, 0, s16(std::sin(Angle) * 32767.0f), s16(std::cos(Angle) * 32767.0f)});
        }
    }
    return EncodeKeyBlock({0.25f}, {}, List);
}

void BM_EvaluatePose(benchmark::State& State)
{
    constexpr s32 kCharacters = 20;
    constexpr s32 kChannels = 3;
    constexpr s32 kBones = 60;
    constexpr s32 kKeys = 30;
    const bool SecondCall = State.range(0) != 0;
    EnsureObjectTestHeap();
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("PoseBench", 1));
        UTestSkeletalMesh* Mesh = new (Pkg, FName::FromText("Mesh", 1)) UTestSkeletalMesh;
        // A chain of bones, each 10 units along X from its parent.
        for (s32 b = 0; b < kBones; b++)
        {
            FMeshBone& Bone = Mesh->RefSkeleton[Mesh->RefSkeleton.Add()];
            Bone.Name = FName::FromText(("Bone" + std::to_string(b)).c_str(), 1);
            Bone.Joint.Orientation = {0, 0, 0, 1};
            Bone.Joint.Position = {10.0f, 0, 0, 0};
            Bone.ParentIndex = b > 0 ? b - 1 : 0;
        }
        Mesh->Scale = {1, 1, 1, 0};
        UMeshAnimation* Anim = new (Pkg, FName::FromText("Anim", 1)) UMeshAnimation;
        AddAnimBones(Anim, kBones);
        const char* Sequences[kChannels] = {"Run", "Aim", "Wave"};
        for (s32 q = 0; q < kChannels; q++)
        {
            FMeshAnimSequence& Info = Anim->Sequences[Anim->Sequences.Add()];
            Info.Name = FName::FromText(Sequences[q], 1);
            Info.NumFrames = kKeys;
            FAnimSequenceData& Data = Anim->SequenceData[Anim->SequenceData.Add()];
            Data.FrameCount = float(kKeys);
            SetKeyBlock(Data, PoseBenchKeyBlock(kBones, kKeys, q));
        }

        std::vector<std::pair<AActor*, USkeletalMeshInstance*>> Characters;
        char Name[32];
        for (s32 i = 0; i < kCharacters; i++)
        {
            std::snprintf(Name, sizeof(Name), "PoseActor%d", i);
            ATestActor* Actor = new (Pkg, FName::FromText(Name, 1)) ATestActor;
            Actor->Mesh = Mesh;
            Actor->DrawType = DT_Mesh;
            Actor->DrawScale = 1.0f;
            Actor->DrawScale3D = {1, 1, 1, 0};
            std::snprintf(Name, sizeof(Name), "PoseInstance%d", i);
            auto* Instance = new (Pkg, FName::FromText(Name, 1)) USkeletalMeshInstance;
            Instance->SetMesh(Mesh);
            Instance->SetActor(Actor);
            Instance->LinkAnimation(Anim);
            for (s32 c = 0; c < kChannels; c++)
            {
                Instance->EnsureChannel(c);
                FAnimChannel& C = Instance->Channels[c];
                C.AnimIndex = 0;
                C.Sequence = FName::FromText(Sequences[c], 1);
                C.Frame = float(i * kChannels + c) / 97.0f;
                C.EndFrame = 1.0f - 1.0f / float(kKeys);
                C.bLooping = 1;
                C.BlendAlpha = c == 0 ? 1.0f : 0.5f;
                C.StartBone = c == 0 ? 0 : 20 * c;
            }
            Characters.emplace_back(Actor, Instance);
        }

        // Every character posed once: the scratch arrays and caches reach their size.
        GFrameCounter++;
        for (auto& [Actor, Instance] : Characters)
            Instance->EvaluatePose(Actor, USkeletalMeshInstance::POSE_Normal);

        FCountingForwarder Counter(GAllocator);
        FAllocator* Saved = GAllocator;
        GAllocator = &Counter;
        for (auto _ : State)
        {
            if (!SecondCall)
            {
                GFrameCounter++;
                for (auto& [Actor, Instance] : Characters)
                    for (FAnimChannel& C : Instance->Channels)
                        C.Frame = C.Frame + 0.013f < 1.0f ? C.Frame + 0.013f : C.Frame + 0.013f - 1.0f;
            }
            for (auto& [Actor, Instance] : Characters)
                Instance->EvaluatePose(Actor, USkeletalMeshInstance::POSE_Normal);
        }
        GAllocator = Saved;
        float Sum = 0.0f;
        for (auto& [Actor, Instance] : Characters)
            Sum += Instance->FinalBoneCoords[kBones - 1].Origin.X;
        benchmark::DoNotOptimize(Sum);
        State.counters["allocations_per_frame"] = double(Counter.Calls) / double(State.iterations());
        State.SetItemsProcessed(State.iterations() * kCharacters);
    }
    UObject::ForgetObjectSystem();
}
BENCHMARK(BM_EvaluatePose)->ArgName("second_call_in_frame")->Arg(0)->Arg(1);

constexpr s32 kBuildMeshes = 1000;
constexpr s32 kBuildVertices = 48;
constexpr s32 kBuildIndices = 90 + 48;

// kBuildMeshes meshes as their serializer leaves them: engine vertices, the
// render index buffer, a 30-triangle list section and a 46-triangle strip.
// Made once (the benchmark functions run several times) and kept.
const std::vector<UStaticMesh*>& BuildMeshes()
{
    static std::vector<UStaticMesh*> Meshes;
    if (!Meshes.empty()) return Meshes;
    EnsureObjectTestHeap();
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("BuildBench", 1));
    for (s32 m = 0; m < kBuildMeshes; ++m)
    {
        const std::string Name = "Mesh" + std::to_string(m);
        UStaticMesh* Mesh = new (Pkg, FName::FromText(Name.c_str(), 1)) UStaticMesh;
        for (s32 v = 0; v < kBuildVertices; ++v)
        {
            const float A = float(v) * 0.37f;
            Mesh->CollisionVertexRecords.AddItem({{std::sin(A) * 90.0f, std::cos(A) * 90.0f, float(v), 0},
                                                  {std::sin(A), std::cos(A), 0.0f, 0},
                                                  float(v % 10) * 0.1f,
                                                  float(v % 7) * 0.15f});
        }
        for (s32 i = 0; i < kBuildIndices; ++i)
            Mesh->CollisionIndexBuffers[0].Indices.AddItem(u16((i * 13) % kBuildVertices));
        FStaticMeshSection List, Strip;
        List.NumTriangles = 30;
        Strip.bStrip = 1;
        Strip.NumStripTriangles = 46;
        Strip.FirstIndex = 90;
        Mesh->Sections.Array.AddItem(List);
        Mesh->Sections.Array.AddItem(Strip);
        Meshes.push_back(Mesh);
    }
    return Meshes;
}

void BM_StaticMeshBuildThousand(benchmark::State& State)
{
    const std::vector<UStaticMesh*>& Meshes = BuildMeshes();
    for (auto _ : State)
    {
        State.PauseTiming();
        qelVolatileRelease();
        PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::CreateForRecording();
        for (UStaticMesh* Mesh : Meshes)
        {
            delete Mesh->m_displayList;
            Mesh->m_displayList = nullptr;
        }
        State.ResumeTiming();
        for (UStaticMesh* Mesh : Meshes)
            Lists->BuildStaticMesh(Mesh, 1.0f / 101.0f, true);
        State.PauseTiming();
        PSPRenderOfflineDisplayList::DestroySingleton();
        State.ResumeTiming();
    }
    qelVolatileRelease();
    State.SetItemsProcessed(State.iterations() * kBuildMeshes);
}

// The same engine bytes copied, with no conversion or recording.
void BM_CopyStaticMeshSourceBaseline(benchmark::State& State)
{
    const std::vector<UStaticMesh*>& Meshes = BuildMeshes();
    constexpr size_t kVertexBytes = size_t(kBuildVertices) * sizeof(FMeshVertex);
    std::vector<u8> Out(kVertexBytes + kBuildIndices * 2);
    for (auto _ : State)
        for (UStaticMesh* Mesh : Meshes)
        {
            std::memcpy(Out.data(), Mesh->CollisionVertexRecords.GetData(), kVertexBytes);
            std::memcpy(Out.data() + kVertexBytes, Mesh->CollisionIndexBuffers[0].Indices.GetData(),
                        kBuildIndices * 2);
            benchmark::DoNotOptimize(Out.data());
        }
    State.SetItemsProcessed(State.iterations() * kBuildMeshes);
}
BENCHMARK(BM_StaticMeshBuildThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStaticMeshSourceBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}
