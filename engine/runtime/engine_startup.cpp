// The engine base's start-up and shutdown: the event names, the URL
// defaults, the engine's memory stack and cache, the default primitive, the
// temporary-object holder and the script parts of the native classes; the
// audio subsystem's creation; the frame count.
#include "core/memory/memory_stack.h"
#include "core/object/class.h"
#include "core/object/object.h"
#include "core/object/properties.h"
#include "engine/actor/engine_events.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/render/model.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

s32 GEngineFrameCount = 0;

namespace
{
// Loads of a native class's script part.
constexpr u32 kNativeClassLoadFlags = 0x2002;
} // namespace

void UEngine::StaticConstructor()
{
    UClass* Class = GetClass();
    const s32 CacheOffset = s32(reinterpret_cast<u8*>(&CacheSizeMegs) - reinterpret_cast<u8*>(this));
    const s32 SoundOffset = s32(reinterpret_cast<u8*>(&UseSound) - reinterpret_cast<u8*>(this));
    new (Class, FName::FromText("CacheSizeMegs", 1), OF_Public)
        UIntProperty(EC_CppProperty, CacheOffset, "Settings", CPF_Config);
    new (Class, FName::FromText("UseSound", 1), OF_Public)
        UBoolProperty(EC_CppProperty, SoundOffset, "Settings", CPF_Config, 0x1);
    // MeasuredTickRate stays 0 in the zeroed defaults: the block is no
    // constructed engine (the class is abstract), so no member is written.
}

void UEngine::Init()
{
    RegisterEngineEventNames();
    FURLRecord::LoadURLConfig();
    GEngineMemoryStack.Init(65536);
    GCache.Init(65536, 4096);

    DefaultPrimitive =
        ::CreateObject<UPrimitive>(UPrimitive::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
    AddToRootSet(this);
    GGlobalTempObjects = ::CreateObject<UGlobalTempObjects>(UGlobalTempObjects::StaticClass(),
                                                            OUTER_Transient, FName(NAME_None), 0);
    AddToRootSet(GGlobalTempObjects);

    // Every class that exists only natively so far gets its script part.
    TArray<UClass*> NativeOnly;
    for (UObject* Object : GObjectTable)
        if (Object && Object->Class == UClass::StaticClass() && !Object->Linker)
            NativeOnly.AddItem(static_cast<UClass*>(Object));
    for (UClass* Class : NativeOnly)
        LoadObject(UClass::StaticClass(), Class->GetOuter(), Class->GetName(), nullptr,
                   kNativeClassLoadFlags);
}

void UEngine::Exit()
{
    if (!Audio) return;
    Audio->StopAllSounds();
    DeleteObject(Audio, 3);
    Audio = nullptr;
}

void UEngine::DestroyObject()
{
    RemoveFromRootSet(this);
    Audio = nullptr;
    Client = nullptr;
    FURLRecord::ClearURLDefaults();
    FMemoryStack::FreeUnusedChunks();
    GCache.Flush();
    USubsystem::DestroyObject();
}

void UEngine::Serialize(FArchive& Ar)
{
    USubsystem::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(DefaultPrimitive) << reinterpret_cast<UObject*&>(Client)
       << reinterpret_cast<UObject*&>(Audio) << reinterpret_cast<UObject*&>(RenderDevice);
    // Nothing else references the save-game and network devices: without
    // them here the first collection (the map load's) deleted both.
    Ar << reinterpret_cast<UObject*&>(SaveGameDevice) << reinterpret_cast<UObject*&>(NetworkDevice);
}

void UEngine::IncrementFrameCount()
{
    GEngineFrameCount++;
}

void UEngine::PassActorToAudio(AActor* Actor)
{
    if (Audio) Audio->UpdateActorAmbient(Actor);
}
