#include "tools/make_sample_disc/campaign_maps.h"

#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/level_effects.h"

#include "core/object/properties.h"
#include "engine/gameplay/info.h"
#include "framework/game_info.h"
#include "framework/gameplay/lights_volumes.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/sound_content.h"
#include "tools/map_package/map_package_builder.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <string>

namespace
{
// A member's offset in its actor class, from the member pointer (a class's
// default data is no object of the class).
template <class C, class M> s32 CheckPointFieldOffset(M C::*Member)
{
    return s32(std::bit_cast<std::ptrdiff_t>(Member));
}

// A script property of Class at the native member's offset, appended to the
// class's fields (the package's layout sorts them by offset).
template <class T> T* AddCheckPointField(UClass* Class, const char* Name, s32 Offset, s32 ElementSize)
{
    T* Field = static_cast<T*>(UObject::CreateObject(T::StaticClass(), Class, FName::FromText(Name, 1),
                                                     OF_Public, nullptr, GErrorDevice, 0));
    Field->ArrayDim = 1;
    Field->ElementSize = ElementSize;
    Field->Offset = Offset;
    UField** Tail = &Class->Children;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = Field;
    Field->Next = nullptr;
    return Field;
}

bool HasField(UClass* Class, const char* Name)
{
    const FName Wanted = FName::FromText(Name, 1);
    for (UField* Field = Class->Children; Field; Field = Field->Next)
        if (Field->Name == Wanted) return true;
    return false;
}

// One campaign map: the box room's zones, the framework level info naming
// the sound map, the two checkpoints and the exit (a mark on each one's
// floor). The checkpoints are tagged with the map's goals (GoalIds, in the
// checkpoints' order).
bool WriteCampaignMap(const std::filesystem::path& Folder, const char* Name, const char* const* GoalIds)
{
    UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(Name, 1));
    FMapPackageBuilder Builder(Package, ATarsisLevelInfo::StaticClass());
    if (!AddSampleDiscZones(Builder, Name) || !AddSampleDiscOpponent(Builder, 0.0f)) return false;
    ATarsisLevelInfo* Info = static_cast<ATarsisLevelInfo*>(Builder.Info);
    Info->SoundMapName = FString(kSampleDiscSoundMap);
    for (size_t i = 0; i < std::size(kCampaignCheckPointIds); i++)
    {
        char ActorName[32];
        std::snprintf(ActorName, sizeof(ActorName), "ESaveCheckPointVolume%zu", i);
        AESaveCheckPointVolume* CheckPoint = static_cast<AESaveCheckPointVolume*>(
            Builder.AddActor(AESaveCheckPointVolume::StaticClass(), ActorName, FVector{}));
        if (!CheckPoint || !GiveCampaignVolumeBox(Builder, CheckPoint, kCampaignCheckPointBoxes[i]))
            return false;
        CheckPoint->CheckPointId = kCampaignCheckPointIds[i];
        CheckPoint->Tag = FName::FromText(GoalIds[i], 1);
        Info->CheckPoints.AddItem(CheckPoint);
    }
    // The volumes are never drawn: each checkpoint's floor shows a mark, and
    // so does the exit's.
    FFloorRect Marks[std::size(kCampaignCheckPointBoxes) + 1];
    for (size_t i = 0; i < std::size(Marks); i++)
    {
        const FCampaignBox& Box =
            i < std::size(kCampaignCheckPointBoxes) ? kCampaignCheckPointBoxes[i] : kCampaignExitBox;
        Marks[i] = {Box.Min.X, Box.Min.Y, Box.Max.X, Box.Max.Y, Box.Min.Z};
    }
    std::string Error;
    if (!AddCheckPointMarks(Builder, Marks, std::size(Marks), Error))
    {
        std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
        return false;
    }
    AEVolume* Exit = static_cast<AEVolume*>(Builder.AddActor(AEVolume::StaticClass(), "EVolume0", FVector{}));
    if (!Exit || !GiveCampaignVolumeBox(Builder, Exit, kCampaignExitBox)) return false;
    TArray<u8> Bytes;
    if (!Builder.Save(Bytes))
    {
        std::fprintf(stderr, "make_sample_disc: the map %s cannot be written\n", Name);
        return false;
    }
    return WriteSampleDiscFile(Folder / (std::string(Name) + "." + kSampleDiscMapExt), Bytes);
}
} // namespace

void DeclareCheckPointProperties()
{
    UClass* Info = ATarsisLevelInfo::StaticClass();
    if (!HasField(Info, "CurrentCheckPoint"))
    {
        AddCheckPointField<UIntProperty>(Info, "CurrentCheckPoint",
                                         CheckPointFieldOffset(&ATarsisLevelInfo::CurrentCheckPoint), 4);
        UArrayProperty* List = AddCheckPointField<UArrayProperty>(
            Info, "CheckPoints", CheckPointFieldOffset(&ATarsisLevelInfo::CheckPoints), sizeof(FArray));
        UObjectProperty* Inner = static_cast<UObjectProperty*>(
            UObject::CreateObject(UObjectProperty::StaticClass(), List, FName::FromText("CheckPoints", 1), 0,
                                  nullptr, GErrorDevice, 0));
        Inner->ArrayDim = 1;
        Inner->ElementSize = sizeof(UObject*);
        Inner->PropertyClass = AESaveCheckPointVolume::StaticClass();
        List->Inner = Inner;
    }
    UClass* Volume = AESaveCheckPointVolume::StaticClass();
    if (!HasField(Volume, "CheckPointId"))
    {
        AddCheckPointField<UIntProperty>(Volume, "CheckPointFlags",
                                         CheckPointFieldOffset(&AESaveCheckPointVolume::CheckPointFlags), 4);
        AddCheckPointField<UIntProperty>(Volume, "CheckPointId",
                                         CheckPointFieldOffset(&AESaveCheckPointVolume::CheckPointId), 4);
        AddCheckPointField<UObjectProperty>(Volume, "LinkedCheckPoint",
                                            CheckPointFieldOffset(&AESaveCheckPointVolume::LinkedCheckPoint),
                                            sizeof(UObject*))
            ->PropertyClass = Volume;
    }
}

bool WriteCampaignMaps(const std::filesystem::path& Folder)
{
    // Each map gives goals of its own; the second also has the first one's,
    // done, which the travel records carry.
    static_assert(std::size(kCampaignGoalIds) == std::size(kCampaignCheckPointIds) &&
                  std::size(kCampaignSecondMapGoalIds) == std::size(kCampaignCheckPointIds));
    if (!WriteCampaignMap(Folder, kSampleDiscCampaignMaps[0], kCampaignGoalIds) ||
        !WriteCampaignMap(Folder, kSampleDiscCampaignMaps[1], kCampaignSecondMapGoalIds))
        return false;
    return true;
}
