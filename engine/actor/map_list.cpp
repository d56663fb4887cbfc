// The campaign map table's accessors, the language codes and the save paths.
#include "engine/actor/map_list.h"

#include "core/core_startup.h"

#include <new>

#include "core/base/runtime_helpers.h"
#include "core/io/file_manager.h"
#include "core/object/utility_classes.h"
#include "core/text/output_device.h"

#include <cstring>

TArray<FMapListEntry> GMapList;
s32 GMapListCurrent = 0;
s32 GCampaignMapCount = 0;
s32 GMapListBuilt = 0;
bool (*GCampaignMapHeld)(const char* MapName) = nullptr;
// The list lives on the heap a soft restart rebuilds: the next pass builds it again.
static const bool GMapListForgotten = (appForgetAtRestart(
                                           []
                                           {
                                               new (&GMapList) TArray<FMapListEntry>();
                                               GMapListBuilt = 0;
                                           }),
                                       true);

namespace
{
const FMapListEntry* RowAt(s32 Index)
{
    return Index >= 0 && Index < GMapList.Num() ? &GMapList[Index] : nullptr;
}

} // namespace

namespace FMapList
{
const char* GetNextMapName()
{
    const s32 Next = GMapListCurrent == GCampaignMapCount - 1 ? 0 : GMapListCurrent + 1;
    return GetMapNameByIndex(Next);
}

s32 GetCurrentChapter()
{
    return GetChapterByIndex(GMapListCurrent);
}

s32 GetCurrentIndex()
{
    return GMapListCurrent;
}

s32 GetLastIndex()
{
    return GMapList.Num() - 1;
}

s32 GetChapterByIndex(s32 Index)
{
    const FMapListEntry* Row = RowAt(Index);
    return Row ? Row->Chapter : 0;
}

const char* GetMapNameByIndex(s32 Index)
{
    const FMapListEntry* Row = RowAt(Index);
    return Row ? Row->MapName : nullptr;
}

bool IsFlaggedByIndex(s32 Index)
{
    const FMapListEntry* Row = RowAt(Index);
    return Row && Row->ChapterStart != 0;
}

bool IsMapHeld(s32 Index)
{
    const char* Name = Index > 0 && Index < GetLastIndex() ? GetMapNameByIndex(Index) : nullptr;
    return Name && (!GCampaignMapHeld || GCampaignMapHeld(Name));
}

s32 GetLastHeldIndex()
{
    s32 Index = 0;
    while (IsMapHeld(Index + 1))
        Index++;
    return Index;
}

s32 FindIndexByName(const char* Name)
{
    if (!Name) return 0;
    // The name up to its first '.', compared in place rather than copied.
    const s32 Length = s32(std::strcspn(Name, "."));
    const s32 Count = GCampaignMapCount < GMapList.Num() ? GCampaignMapCount : GMapList.Num();
    for (s32 i = 0; i < Count; i++)
    {
        const char* MapName = GMapList[i].MapName;
        if (appStrlen(MapName) == Length && appStrnicmp(MapName, Name, Length) == 0) return i;
    }
    return 0;
}

s32 FindCampaignIndex(const char* Name)
{
    const FString Text = FString::Printf("%s", Name ? Name : "");
    // What follows ".vnt" does not matter: the last four characters go,
    // whatever they are ("a.vnt?won" keeps "a.vnt").
    s32 Length = Text.Len();
    if (std::strstr(*Text, ".vnt")) Length = Length > 4 ? Length - 4 : 0;
    for (s32 i = 0; i < GMapList.Num(); i++)
    {
        const char* MapName = GMapList[i].MapName;
        if (appStrlen(MapName) == Length && std::strncmp(MapName, *Text, size_t(Length)) == 0) return i;
    }
    return -1;
}

void SetCurrentByName(const char* Name)
{
    GMapListCurrent = 0;
    GMapListCurrent = FindIndexByName(Name);
}

s32 GetCampaignProgress(s32 Index)
{
    if (GCampaignMapCount < 2) return 0;
    return s32(float(Index) * 100.0f / float(GCampaignMapCount - 1));
}
} // namespace FMapList

s32 GetLanguageCode(const char* Suffix)
{
    struct FLanguage
    {
        const char* Suffix;
        s32 Code;
    };
    static const FLanguage Languages[] = {{"int", 1}, {"fra", 4}, {"ita", 6}, {"esp", 5}, {"deu", 3}};
    if (Suffix)
        for (const FLanguage& Language : Languages)
            if (appStricmp(Suffix, Language.Suffix) == 0) return Language.Code;
    return 1;
}

bool PathLeavesItsFolder(const char* Path)
{
    for (const char* Part = Path; *Part;)
    {
        const s32 Length = s32(std::strcspn(Part, "/\\"));
        if (Length == 2 && Part[0] == '.' && Part[1] == '.') return true;
        Part += Length;
        if (*Part) Part++;
    }
    return false;
}

bool MakeSavePath(const char* FileName, FString& Out)
{
    // No fixed buffers: a long save folder makes a long path, not an overrun.
    const char* Dir = GSys ? *GSys->SavePath : "";
    Out.Empty();
    // A save path that climbs out of its folder is refused.
    if (PathLeavesItsFolder(Dir))
    {
        GLogDevice->Printf("Save path %s refused: it leaves its folder", Dir);
        return false;
    }
    bool Made = true;
    // The folder's creation is checked, not ignored; the path is still given.
    if (*Dir && !GFileManagerMain->MakeDirectory(Dir, false))
    {
        GLogDevice->Printf("Save folder %s could not be made", Dir);
        Made = false;
    }
    Out = FString(Dir) + "/" + FileName;
    return Made;
}

bool MakeQuickSavePath(FString& Out)
{
    return MakeSavePath("QuickSave.sav", Out);
}

bool MakeTempSavePath(FString& Out)
{
    return MakeSavePath("TempSave.sav", Out);
}
