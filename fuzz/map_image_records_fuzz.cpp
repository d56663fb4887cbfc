// Fuzz target: the memory image's per-actor static-mesh records as the map
// load reads them back into a level. The first byte says which of the
// level's four actors hold a static-mesh instance (bits 0-3); the rest is the
// image: per actor a flag word, and after a flag of 1 the instance's data
// array and word.
#include "fuzz/support/fuzz_support.h"

#include "core/io/archive.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/static_mesh.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            if (Size == 0) return;
            const u8 Holders = Data[0];
            UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("FuzzImageMap", 1));
            ULevel* Level = new (Package, FName::FromText("MyLevel", 1)) ULevel;
            for (s32 i = 0; i < 4; i++)
            {
                const char ActorName[] = {'A', char('0' + i), 0}, InstanceName[] = {'I', char('0' + i), 0};
                AActor* Actor = new (Package, FName::FromText(ActorName, 1)) ATestActor;
                if (Holders & (1 << i))
                    Actor->StaticMeshInstance =
                        new (Package, FName::FromText(InstanceName, 1)) UStaticMeshInstance;
                Level->Actors.AddItem(Actor);
            }
            Level->Actors.AddItem(nullptr); // an emptied slot takes no record
            TArray<u8> Bytes;
            Bytes.Add(s32(Size - 1));
            for (size_t i = 1; i < Size; i++)
                Bytes[s32(i - 1)] = Data[i];
            FArrayReader Reader(Bytes);
            ReadMapImageRecords(Level, Reader);
            for (AActor* Actor : Level->Actors)
                if (Actor && Actor->StaticMeshInstance)
                {
                    const auto* Instance = static_cast<UStaticMeshInstance*>(Actor->StaticMeshInstance);
                    if (Instance->InstanceData.Num() > Instance->InstanceData.Max()) __builtin_trap();
                }
        });
    return 0;
}
