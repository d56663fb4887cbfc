/*
 * Builds the script functions that pick a lock-on target, turn the pawn to the aim point and load
 * the health gauge's pictures, along with the script properties they use. Functions follow one
 * path: make the function, add its parameters and locals, lay it out, then assemble its code
 * through a lookup from symbol names to objects. Most lookups try the function's own variables
 * first and then fall back on LockOnSymbol, which finds engine and player fields by name.
 * DeclareLockOnEngineFields therefore has to run before the two Define functions. Those stop at
 * the first listing that fails and leave the functions already made in place.
 */
#include "tools/make_sample_disc/lock_on.h"

#include "engine/gameplay/pawn.h"
#include "engine/render/material.h"
#include "engine/world/controller.h"
#include "framework/gameplay/lights_volumes.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "game/creatures.h"
#include "game/player/player_controller.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/script_building.h"

#include <string>

using namespace disc_script;

namespace
{
// The overlay's entries of the health gauge: entry 12 - N takes the arc of N
// sevenths.
constexpr s32 kFirstHealthEntry = 5;

// The symbols of the lock-on's listings.
UObject* LockOnSymbol(const std::string& Symbol)
{
    // Each name is looked up on the class given beside it, which need not be the class whose
    // function is being assembled. AIPawnClass is the exception among the names: it yields a
    // class, not a field.
    UClass* Player = AKVTPlayerController::StaticClass();
    if (Symbol == "bLeftTriggerHeld" || Symbol == "RotationYaw")
        return Variable(APlayerController::StaticClass(), Symbol.c_str());
    if (Symbol == "EPawn") return Variable(AEPlayerController::StaticClass(), "EPawn");
    if (Symbol == "LockedTarget") return Variable(AController::StaticClass(), "LockedTarget");
    if (Symbol == "Health" || Symbol == "HealthMax" || Symbol == "TargetFlags")
        return Variable(ATargetable::StaticClass(), Symbol.c_str());
    if (Symbol == "LocationX" || Symbol == "LocationY" || Symbol == "LocationZ")
        return Variable(AActor::StaticClass(), Symbol.c_str());
    if (Symbol == "HudModeFlags" || Symbol == "bDrawAimOverlay") return Variable(Player, Symbol.c_str());
    if (Symbol == "AIPawnClass") return AEAIPawn::StaticClass();
    // These two are searched for at the moment of asking, so a listing can call them only after
    // DefineLockOnScript has made them.
    for (const char* Function : {"FindLockTarget", "FaceAimPoint"})
        if (Symbol == Function) return FindFieldOfClass<UFunction>(Player, ScriptName(Function));
    // Null tells the caller that the symbol is not known here.
    return nullptr;
}

// function LoadHealthPictures():
//   OverlayMaterials[12 - N] = Material(DynamicLoadObject("HvMeshes.AimHealthN", class'Object', true));
// for N from 0 to 7, the gauge's arcs (the map holds the pictures).
bool DefineLoadHealthPictures(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Load = MakeFunction(Player, "LoadHealthPictures", 0);
    LayOut(Load);
    std::string Listing;
    // The picture array sets the number of steps. With eight pictures the highest entry is 5 + 8 -
    // 1 = 12, and the assertion stops the build if that would pass the end of the overlay array.
    constexpr s32 Steps = s32(std::size(kSampleDiscAimHealth));
    static_assert(kFirstHealthEntry + Steps - 1 < KVT_OVERLAY_MATERIALS);
    // The loop runs here, not in the script: each pass appends one whole assignment. With eight
    // pictures N = 0 fills entry 12 and N = 7 fills entry 5. The cast is needed because
    // DynamicLoadObject returns a plain Object, and the closing space keeps one statement's last
    // word apart from the next.
    for (s32 N = 0; N < Steps; N++)
        Listing += "Let ArrayElement IntConst " + std::to_string(kFirstHealthEntry + Steps - 1 - N) +
                   " InstanceVariable OverlayMaterials DynamicCast MaterialClass Native DynamicLoadObject "
                   "StringConst \"" +
                   kSampleDiscMeshPackage + "." + kSampleDiscAimHealth[N] +
                   "\" ObjectConst ObjectClass True EndFunctionParms ";
    Listing += "Return Nothing";
    // This lookup has no fallback, since the listing names just these three symbols.
    return DefineCode(
        Player, Load, Listing.c_str(),
        [](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "OverlayMaterials") return DeclareOverlayMaterials();
            if (Symbol == "MaterialClass") return UMaterial::StaticClass();
            if (Symbol == "ObjectClass") return UObject::StaticClass();
            return nullptr;
        },
        Error);
}

} // namespace

// Exposes native members to script at their C++ offsets, so script and native code share the same
// storage.
void DeclareLockOnEngineFields()
{
    // CPF_Input marks an input variable, the kind that Unreal's key bindings can drive.
    DeclareWord<UByteProperty>(APlayerController::StaticClass(), "bLeftTriggerHeld",
                               MemberOffset(&APlayerController::bLeftTriggerHeld), 1)
        ->PropertyFlags |= CPF_Input;
    // An object property also needs the class it may refer to, so it is set on the returned
    // property.
    DeclareMember<UObjectProperty>(AController::StaticClass(), "LockedTarget", &AController::LockedTarget)
        ->PropertyClass = AActor::StaticClass();
    DeclareMember<UIntProperty>(ATargetable::StaticClass(), "TargetFlags", &ATargetable::TargetFlags);
}

bool DefineLockOnFrameworkScript(std::string& Error)
{
    // function bool ExitBarred(): a living hostile stands (the exit opens
    // only once the first fight is won).
    UClass* Volume = AEVolume::StaticClass();
    UFunction* Barred = MakeFunction(Volume, "ExitBarred", 0);
    // The return value goes in ahead of the locals, keeping parameters at the front of the
    // function's frame.
    AddParm<UBoolProperty>(Barred, "ReturnValue", CPF_ReturnParm);
    UObjectProperty* Guard = AddLocalObject(Barred, "Guard", AActor::StaticClass());
    UBoolProperty* Flag = AddLocal<UBoolProperty>(Barred, "Barred");
    LayOut(Barred);
    if (!DefineListedCode(
            Volume, Barred,
            [&](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "Guard") return Guard;
                // The symbol Barred means the local flag, whereas the C++ variable Barred holds
                // the function itself.
                if (Symbol == "Barred") return Flag;
                return LockOnSymbol(Symbol);
            },
            Error))
        return false;

    // event GetHPRatio(out float Ratio)
    // { if (HealthMax > 0) Ratio = float(Health) / float(HealthMax); }
    UClass* Pawn = AEPawn::StaticClass();
    UFunction* Ratio = MakeFunction(Pawn, "GetHPRatio", 0);
    // The flags turn this local into an out parameter, through which the result reaches the
    // caller.
    UFloatProperty* Out = AddLocal<UFloatProperty>(Ratio, "Ratio", CPF_Parm | CPF_OutParm);
    LayOut(Ratio);
    return DefineListedCode(
        Pawn, Ratio,
        [Out](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Ratio") return Out;
            return LockOnSymbol(Symbol);
        },
        Error);
}

bool DefineLockOnScript(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    // Declared before any listing is assembled, because LockOnSymbol finds it by name.
    DeclareWord<UIntProperty>(Player, "HudModeFlags", MemberOffset(&AKVTPlayerController::HudModeFlags), 4);
    // The listings hold these bits as plain numbers (8 is 1 << 3, 256 is 1 << 8), so changing
    // either constant must break the build until the listings are changed to match.
    static_assert(KVTHUD_LockedOn == 8, "the listing sets and clears bit 3");
    static_assert(KVTTARGET_Hostile == 256, "the listings take a target with bit 8");

    // function Actor FindLockTarget(): the nearest target in the cone, or None.
    UFunction* Find = MakeFunction(Player, "FindLockTarget", 0);
    AddObjectParm(Find, "ReturnValue", CPF_ReturnParm, AActor::StaticClass());
    UObjectProperty* Found = AddLocalObject(Find, "Found", AActor::StaticClass());
    UObjectProperty* Best = AddLocalObject(Find, "Best", AActor::StaticClass());
    UFloatProperty* BestDist = AddLocal<UFloatProperty>(Find, "BestDist");
    UFloatProperty* Dist = AddLocal<UFloatProperty>(Find, "Dist");
    UFloatProperty* A = AddLocal<UFloatProperty>(Find, "A");
    // One vector struct serves the locals D and Fwd here and Aim in FaceAimPoint.
    UStruct* Vector = VectorStruct(Player);
    UStructProperty* D = AddVectorLocal(Find, Vector, "D");
    UStructProperty* Fwd = AddVectorLocal(Find, Vector, "Fwd");
    // Comes after the last local, as the layout gives places only to variables already added.
    LayOut(Find);
    // Passes the C++ constants into the listing as text, so tuning them needs no edit there. For a
    // floating-point constant std::to_string keeps six decimals, and finer digits are lost.
    const FListedValues Values = {{"LockOnRange", std::to_string(kLockOnRange)},
                                  {"LockOnCone", std::to_string(kLockOnCone)}};
    if (!DefineListedCode(
            Player, Find,
            [&](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "Found") return Found;
                if (Symbol == "Best") return Best;
                if (Symbol == "BestDist") return BestDist;
                if (Symbol == "Dist") return Dist;
                if (Symbol == "A") return A;
                if (Symbol == "D") return D;
                if (Symbol == "Fwd") return Fwd;
                return LockOnSymbol(Symbol);
            },
            Error, Values))
        return false;

    // function FaceAimPoint(): the pawn turns to face the aim overlay's
    // point: the locked target, or else the view's line through the pawn.
    UFunction* Face = MakeFunction(Player, "FaceAimPoint", 0);
    UStructProperty* Aim = AddVectorLocal(Face, Vector, "Aim");
    LayOut(Face);
    // Fetched before assembly so that the lookup can hand the function over when the listing calls
    // it.
    UFunction* AimPoint = DeclareLockedAimPoint();
    if (!DefineListedCode(
            Player, Face,
            [&](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "Aim") return Aim;
                if (Symbol == "GetLockedAimPoint") return AimPoint;
                return LockOnSymbol(Symbol);
            },
            Error))
        return false;

    // function UpdateLockOn(): each frame, before the camera's placement.
    UFunction* Update = MakeFunction(Player, "UpdateLockOn", 0);
    LayOut(Update);
    // Assembled after FindLockTarget and FaceAimPoint, which LockOnSymbol can resolve only now. It
    // has no locals, so LockOnSymbol is passed directly.
    if (!DefineListedCode(Player, Update, LockOnSymbol, Error) || !DefineLoadHealthPictures(Error))
        return false;

    // Set on the class's default object, from which new instances take their starting values. The
    // |= keeps the other target flags. This is reached only when all the listings above have been
    // assembled.
    appObjectField(AKVTAIProfessional::StaticClass()->GetDefaultObject(), &ATargetable::TargetFlags) |=
        KVTTARGET_Hostile;
    return true;
}
