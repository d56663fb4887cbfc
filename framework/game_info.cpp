// The framework's game info (tick and input action natives) and level info
// (the group-weapon pass).
#include "framework/game_info.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_natives.h"
#include "engine/runtime/engine.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"

#include "core/base/runtime_helpers.h"
#include "core/natives/natives_operands.h"

#include <cstring>

namespace
{

// Codes 1 to 4 take three names each, 9 to 21 one; the first name listed
// is the one a code gives back. Names are tested in this order.
struct FInputAction
{
    s32 Code;
    // Entries that list a single name leave the other two pointers null, so a search through the
    // names has to test each pointer before comparing.
    const char* Names[3];
};
const FInputAction kInputActions[] = {
    {1, {"AnalogUp", "DPadUp", "MoveForward"}},
    {2, {"AnalogDown", "DPadDown", "MoveBackward"}},
    {3, {"AnalogLeft", "DPadLeft", "StrafeLeft"}},
    {4, {"AnalogRight", "DPadRight", "StrafeRight"}},
    {9, {"Interaction"}},
    {10, {"Scope"}},
    {11, {"Jump"}},
    {12, {"Duck"}},
    {13, {"Fire"}},
    {14, {"AltFire"}},
    {15, {"ChangeROF"}},
    {16, {"QuickInventory"}},
    {17, {"FullInventory"}},
    {18, {"ResetCamera"}},
    {19, {"WorldInteract"}},
    {20, {"SwitchROF"}},
    {21, {"BackButton"}},
};

} // namespace

// Several names share a code, so a round trip may change the name: "DPadUp" gives 1, and
// GetInputActionName(1) gives "AnalogUp". Name must not be null, because strcmp reads it.
s32 ATarsisGameInfo::GetInputActionCode(const char* Name)
{
    for (const FInputAction& Action : kInputActions)
        for (const char* Text : Action.Names)
            if (Text && std::strcmp(Text, Name) == 0) return Action.Code;
    return 0;
}

const char* ATarsisGameInfo::GetInputActionName(s32 Code)
{
    // Codes 5 to 8 have no entry, so they fall through to the empty string just as 0 does.
    for (const FInputAction& Action : kInputActions)
        if (Action.Code == Code) return Action.Names[0];
    return "";
}

u32 ATarsisGameInfo::execGetInputActionName(FScriptFrame& Stack, void* Result)
{
    const s32 Code = ReadParam<s32>(Stack);
    FinishParms(Stack);
    return WriteString(Result, GetInputActionName(Code));
}
IMPLEMENT_INDEX_NATIVE(ATarsisGameInfo, GetInputActionName, 552)

u32 ATarsisGameInfo::execGetInputActionCode(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Name(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, GetInputActionCode(Name.Text));
}
IMPLEMENT_INDEX_NATIVE(ATarsisGameInfo, GetInputActionCode, 553)

s32 ATarsisGameInfo::Tick(float DeltaTime, s32 TickType)
{
    // The wrap tests for exactly 3, so the slot must not start above 2; from there it would keep
    // counting up.
    if (++CurrentPerceptionSlot == 3) CurrentPerceptionSlot = 0;

    ATarsisLevelInfo* Info =
        Level && Level->Actors.Num() > 0 ? ATarsisLevelInfo::CastObject(Level->Actors[0]) : nullptr;
    if (Info)
    {
        const s32 Count = Info->RandomPickList.Num();
        // An empty list gives no passes, which also keeps the modulo below from dividing by zero.
        // Draws may repeat: with 5 entries, one of them pickable, 10 even draws all miss about one
        // time in nine. RandomPickIndex then stays on the last draw, so whoever reads it must
        // still check that entry for null and for the flag.
        for (s32 Draw = 0; Draw < 2 * Count; Draw++)
        {
            Info->RandomPickIndex = appRand() % Count;
            const AActor* Pick = Info->RandomPickList[Info->RandomPickIndex];
            if (Pick && (Pick->KindFlags & KF_RandomPickable)) break;
        }
    }

    // Comparing for equality limits the command to a single frame; setting the flag after frame 5
    // has no effect.
    if ((GameInfoFlags & GAMEINFO_QuickSaveOnStart) && GFrameCounter == 5 && GGameEngine)
        GGameEngine->Exec("QUICKSAVE", *GLogDevice, nullptr, 0);

    PerceptionWorkCount = 0;
    return AActor::Tick(DeltaTime, TickType);
}

void ATarsisLevelInfo::MarkGroupWeapons()
{
    if (!Level) return;
    for (AGroupAI* Group : Level->GroupActors)
    {
        if (!Group || !Group->MemberList) continue;
        for (UEListNode* Node = Group->MemberList->Head; Node; Node = Node->Next)
        {
            // A node that holds no controller, or a controller whose pawn is not an AEPawn, ends
            // as a null Pawn and is skipped below.
            const AController* Member = AController::CastObject(Node->Value);
            AEPawn* Pawn = Member ? AEPawn::CastObject(Member->Pawn) : nullptr;
            if (!Pawn || !(Pawn->KindFlags & KF_Pawn) || Pawn->Health <= 0) continue;
            // Either slot may be empty, and setting the bit again on a marked weapon changes
            // nothing.
            for (AEWeapon* Held : {Pawn->Weapon, Pawn->SecondWeapon})
                if (Held) Held->WeaponFlags |= WEAPON_GroupMarked;
        }
    }
}
