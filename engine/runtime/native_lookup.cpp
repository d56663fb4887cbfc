// The engine package's native look-ups in their launcher slots, the
// interaction tick fan-out and the canvas video natives' text copy.
#include "engine/runtime/native_lookup.h"

#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/runtime/input.h"
#include "engine/world/controller.h"

#include <cstring>

// Only the name is needed, since the table below uses UCanvas as a template argument and no code
// here touches its members.
class UCanvas;

// Each FindNative member below passes Text unchanged to FindNativeOf for its own class, which
// gives the table one plain function per class. A look-up covers that one class's names, so a miss
// here says nothing about the other slots.
FNativeEntry* ALevelInfo::FindNative(const char* Text)
{
    return FindNativeOf<ALevelInfo>(Text);
}
FNativeEntry* AGameInfo::FindNative(const char* Text)
{
    return FindNativeOf<AGameInfo>(Text);
}
FNativeEntry* AZoneInfo::FindNative(const char* Text)
{
    return FindNativeOf<AZoneInfo>(Text);
}
FNativeEntry* AHUD::FindNative(const char* Text)
{
    return FindNativeOf<AHUD>(Text);
}
FNativeEntry* AController::FindNative(const char* Text)
{
    return FindNativeOf<AController>(Text);
}
FNativeEntry* APlayerController::FindNative(const char* Text)
{
    return FindNativeOf<APlayerController>(Text);
}
FNativeEntry* UInteraction::FindNative(const char* Text)
{
    return FindNativeOf<UInteraction>(Text);
}
FNativeEntry* UInteractionMaster::FindNative(const char* Text)
{
    return FindNativeOf<UInteractionMaster>(Text);
}
FNativeEntry* AProjector::FindNative(const char* Text)
{
    return FindNativeOf<AProjector>(Text);
}
FNativeEntry* AVolume::FindNative(const char* Text)
{
    return FindNativeOf<AVolume>(Text);
}
FNativeEntry* AEmitter::FindNative(const char* Text)
{
    return FindNativeOf<AEmitter>(Text);
}
FNativeEntry* ASceneManager::FindNative(const char* Text)
{
    return FindNativeOf<ASceneManager>(Text);
}

// The canvas and particle-emitter classes answer from their name tables,
// which fill as their natives register.
const FNativeLookup GEngineNativeLookups[ENGINE_NATIVE_LOOKUP_COUNT] = {
    &AActor::FindNative,             // 2
    &ALevelInfo::FindNative,         // 3
    &AGameInfo::FindNative,          // 4
    &AZoneInfo::FindNative,          // 5
    &AController::FindNative,        // 6
    &APlayerController::FindNative,  // 7
    &FindNativeOf<UCanvas>,          // 8
    &UInteraction::FindNative,       // 9
    &AProjector::FindNative,         // 10
    &AVolume::FindNative,            // 11
    &FindNativeOf<UParticleEmitter>, // 12
    &AHUD::FindNative,               // 13
    nullptr,                         // 14
    &ASceneManager::FindNative,      // 15
    &UInteractionMaster::FindNative, // 16
    &AEmitter::FindNative,           // 17
};

void FillEngineNativeLookups()
{
    // Index 0 goes to slot 2 and index 15 to slot 17. The null at index 12 is copied too, so slot
    // 14 is cleared whatever stood there.
    for (s32 i = 0; i < ENGINE_NATIVE_LOOKUP_COUNT; i++)
        GNativeLookups[ENGINE_NATIVE_LOOKUP_FIRST + i] = GEngineNativeLookups[i];
}

void TickInteractionList(const TArray<UInteraction*>& Interactions, float DeltaSeconds)
{
    const FName Tick = FName::FromText("Tick", 1);
    // Num is read again on each pass, because a script handler may change the list while it is
    // being walked.
    for (s32 i = 0; i < Interactions.Num(); i++)
    {
        UInteraction* Interaction = Interactions[i];
        // The mask keeps both flags and compares them with WantsTick alone, so an entry passes
        // only with that flag set and Native clear. The null test has to come first.
        if (!Interaction ||
            (Interaction->InteractionFlags & (INTERACT_WantsTick | INTERACT_Native)) != INTERACT_WantsTick)
            continue;
        if (!appProbeDelivers(Interaction, Tick)) continue;
        // The event takes its arguments as one block of memory, so this struct must match the
        // parameters of the script's Tick: a single float.
        struct
        {
            float DeltaSeconds;
        } Parms{DeltaSeconds};
        Interaction->CallEvent(Interaction->FindEventFunction(Tick, 0), &Parms);
    }
}

void CopyStringText(const FString& String, char* Buffer)
{
    const char* Text = *String;
    // For "abc" four bytes are written. Buffer must not overlap the string's own text.
    std::memcpy(Buffer, Text, std::strlen(Text) + 1);
}
