// The texture managers' icon natives: the getters of an icon's rectangle and
// the three draws at the canvas pen. Every native bounds its index by the
// icon list; a missing icon draws nothing and answers 0.
#include "framework/hud/hud.h"

#include "core/base/runtime_math.h"
#include "engine/actor/actor_natives.h"

#include <cstring>

namespace
{
// A float through an out parameter's variable (none: dropped).
void WriteIconFloat(u8* Address, float Value)
{
    if (Address) std::memcpy(Address, &Value, sizeof(Value));
}

// The getters' shared form: one int operand, one truncated field of the icon.
template <float FIconEntry::*Field>
u32 GetIconField(AETextureManager* Manager, FScriptFrame& Stack, void* Result)
{
    const s32 Index = ReadParam<s32>(Stack);
    FinishParms(Stack);
    // The index comes from script: past either end it answers 0 instead
    // of reading beside the array.
    const FIconEntry* Icon = Manager->FindIcon(Index);
    return WriteResult<s32>(Result, Icon ? appTruncToInt(Icon->*Field) : 0);
}
} // namespace

FIconEntry* AETextureManager::FindIcon(s32 Index)
{
    return Index >= 0 && Index < Icons.Num() ? &Icons[Index] : nullptr;
}

void AETextureManager::DrawIconRegion(UCanvas* Canvas, s32 Index, float Width, float Height, float UOffset,
                                      float VOffset, float SourceWidth, float SourceHeight)
{
    // Negative indexes are skipped on purpose; one past the end as well,
    // since nothing lies there to draw.
    const FIconEntry* Icon = FindIcon(Index);
    if (!Icon || !Canvas) return;
    Canvas->DrawTile(Icon->Material, Width, Height, Icon->U + UOffset, Icon->V + VOffset, SourceWidth,
                     SourceHeight);
}

u32 AETextureManager::execGetIconU(FScriptFrame& Stack, void* Result)
{
    return GetIconField<&FIconEntry::U>(this, Stack, Result);
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, GetIconU, 665)

u32 AETextureManager::execGetIconU2(FScriptFrame& Stack, void* Result)
{
    return GetIconField<&FIconEntry::U>(this, Stack, Result);
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, GetIconU2, 664)

u32 AETextureManager::execGetIconVSize(FScriptFrame& Stack, void* Result)
{
    return GetIconField<&FIconEntry::VSize>(this, Stack, Result);
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, GetIconVSize, 663)

u32 AETextureManager::execGetIconUSize(FScriptFrame& Stack, void* Result)
{
    return GetIconField<&FIconEntry::USize>(this, Stack, Result);
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, GetIconUSize, 662)

u32 AETextureManager::execGetIcon(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Index = ReadParam<s32>(Stack);
    u8* Material = ReadOutParam(Stack);
    u8* U = ReadOutParam(Stack);
    u8* V = ReadOutParam(Stack);
    u8* Width = ReadOutParam(Stack);
    u8* Height = ReadOutParam(Stack);
    FinishParms(Stack);
    // A missing icon leaves the caller's variables as they were.
    const FIconEntry* Icon = FindIcon(Index);
    if (!Icon) return NR_NoValue;
    if (Material) std::memcpy(Material, &Icon->Material, sizeof(Icon->Material));
    WriteIconFloat(U, Icon->U);
    WriteIconFloat(V, Icon->V);
    WriteIconFloat(Width, Icon->USize);
    WriteIconFloat(Height, Icon->VSize);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, GetIcon, 661)

u32 AETextureManager::execDrawIconStretched(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UCanvas* Canvas = ReadParam<UCanvas*>(Stack);
    const s32 Index = ReadParam<s32>(Stack);
    const float Width = ReadParam<float>(Stack), Height = ReadParam<float>(Stack);
    FinishParms(Stack);
    const FIconEntry* Icon = FindIcon(Index);
    if (!Icon || !Canvas) return NR_NoValue;
    Canvas->DrawTileStretchedRect(Icon->Material, Canvas->PenX, Canvas->PenY, Width, Height, Icon->U, Icon->V,
                                  Icon->USize, Icon->VSize);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, DrawIconStretched, 660)

u32 AETextureManager::execDrawIconRegion(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UCanvas* Canvas = ReadParam<UCanvas*>(Stack);
    const s32 Index = ReadParam<s32>(Stack);
    const float Width = ReadParam<float>(Stack), Height = ReadParam<float>(Stack);
    const float UOffset = ReadParam<float>(Stack), VOffset = ReadParam<float>(Stack);
    const float SourceWidth = ReadParam<float>(Stack), SourceHeight = ReadParam<float>(Stack);
    FinishParms(Stack);
    DrawIconRegion(Canvas, Index, Width, Height, UOffset, VOffset, SourceWidth, SourceHeight);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, DrawIconRegion, 659)

u32 AETextureManager::execDrawIcon(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UCanvas* Canvas = ReadParam<UCanvas*>(Stack);
    const s32 Index = ReadParam<s32>(Stack);
    const float Width = ReadParam<float>(Stack), Height = ReadParam<float>(Stack);
    FinishParms(Stack);
    const FIconEntry* Icon = FindIcon(Index);
    if (!Icon || !Canvas) return NR_NoValue;
    Canvas->DrawTile(Icon->Material, Width, Height, Icon->U, Icon->V, Icon->USize, Icon->VSize);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AETextureManager, DrawIcon, 658)
