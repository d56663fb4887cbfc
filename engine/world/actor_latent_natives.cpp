// The actor's latent waits (Sleep, FinishInterpolation), its clock readings,
// Error and ConsoleCommand, the level and launcher values (the URL's map,
// the map transition) and the AI group hooks.
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/navigation.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

namespace
{
// The only kind that looks at a group's GROUP_Alertable flag; other nonzero kinds reach groups
// with or without it.
constexpr u8 kAlertAlertableGroupsOnly = 1;
} // namespace

// Only records the wait on the actor and returns at once: the latent action says what is waited
// for, LatentValue how long.
u32 AActor::execSleep(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Operands are evaluated from the byte code in declaration order, so each read must come
    // before FinishParms, which closes the parameter list.
    const float Seconds = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    SetLatentAction(this, kLatentSleep);
    LatentValue = Seconds;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, Sleep, 256)

u32 AActor::execFinishInterpolation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Needed even without parameters, so that the code pointer moves past the end of the call.
    FinishParms(Stack);
    // Unlike Sleep, this wait leaves LatentValue untouched.
    SetLatentAction(this, kLatentFinishInterpolation);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, FinishInterpolation, 301)

u32 AActor::execGetSystemTime(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // The count becomes a float before the scaling, so large counts are rounded; GetCpuCycles
    // returns the count without this conversion.
    return WriteResult(Result, float(appCpuCycles()) * GSecondsPerCycle);
}
IMPLEMENT_NATIVE(AActor, GetSystemTime, 838)

u32 AActor::execGetCpuCycles(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult(Result, appCpuCycles());
}
IMPLEMENT_INDEX_NATIVE(AActor, GetCpuCycles, 837)

u32 AActor::execError(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Kept as a local because its text is still needed after FinishParms, for the log line written
    // before the actor is destroyed.
    const FTextOperand Message(Stack);
    FinishParms(Stack);
    // The line once went out empty, the message read and dropped: write it.
    Stack.CategoryPrintf(FName(NAME_Log), "%s", Message.Text);
    // Unlike Destroy, the pool is not asked first.
    if (ULevel* L = NativeLevel(this, "Error")) L->DestroyActor(this, 0);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, Error, 233)

u32 AActor::execConsoleCommand(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Command(Stack);
    FinishParms(Stack);
    // Exec prints into this device, and the gathered text becomes the script's return value.
    // Without a level or an engine nothing runs, the log names the absent one and the result is
    // empty.
    FCollectingOutputDevice Output;
    if (Level && Level->Engine)
        Level->Engine->Exec(Command.Text, Output, nullptr, 0);
    else
        appLogNativeWithoutContext("ConsoleCommand", Level ? "engine" : "level");
    return WriteString(Result, *Output.Collected);
}
IMPLEMENT_NATIVE(AActor, ConsoleCommand, -1)

u32 AActor::execGetURLMapName(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    ULevel* L = NativeLevel(this, "GetURLMapName");
    // Without a level the script gets an empty string.
    return WriteString(Result, L ? *L->URL.Map : "");
}
IMPLEMENT_INDEX_NATIVE(AActor, GetURLMapName, 687)

u32 AActor::execSetMapTransition(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 Value = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    // The value is global, not per actor or level: the latest call from whichever actor replaces
    // the one before.
    GMapTransitionParameter = Value;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, SetMapTransition, 1321)

u32 AActor::execEnableAITicking(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Group = ReadParamOr<AActor*>(Stack, nullptr);
    // The read still has to happen, because it moves the code pointer past this operand.
    ReadParamOr<s32>(Stack, 0); // read and not used
    FinishParms(Stack);
    // The calling actor is the one that joins; a null group leaves it as it was.
    if (Group) Group->AddGroupMember(this);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, EnableAITicking, 2001)

u32 AActor::execTickAIActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 On = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    SetAITickActive(On);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, TickAIActor, 2000)

u32 AActor::execAlertGroups(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 Kind = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    // Kind 0 alerts nobody. The test follows FinishParms so that the early return still leaves the
    // code pointer past the call.
    if (Kind == 0) return NR_NoValue;
    ULevel* L = NativeLevel(this, "AlertGroups");
    if (!L) return NR_NoValue;
    for (s32 i = 0; i < L->GroupActors.Num(); i++)
    {
        AGroupAI* Group = L->GroupActors[i];
        if (!Group || Group->HasNoMembers()) continue;
        // With Kind 1 a group lacking the flag is skipped; with Kind 2 the second test holds and
        // the same group is alerted.
        if ((Group->GroupFlags & GROUP_Alertable) || Kind != kAlertAlertableGroupsOnly)
            Group->AlertNearGrenadeLanding(this, Kind);
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, AlertGroups, 1518)

u32 AActor::execFindListedActorByTag(FScriptFrame& Stack, void* Result)
{
    const FName Tag = ReadParamOr<FName>(Stack, FName(NAME_None));
    AActor* Holder = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    return WriteResult(Result, FindListedActorByTag(Tag, Holder));
}
IMPLEMENT_INDEX_NATIVE(AActor, FindListedActorByTag, 1322)
