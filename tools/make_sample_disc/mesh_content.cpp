#include "tools/make_sample_disc/mesh_content.h"

#include "core/object/properties.h"
#include "core/script/script_verifier.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/texture.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/make_sample_disc/level_art.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/mesh_build/mesh_build.h"
#include "tools/package_writer/package_writer.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The maps' package version: the meshes' collision and key blocks need it.
constexpr u32 kMeshFileVersion = 104 | (35u << 16);
// The actor's native LoopAnim(Sequence, ...).
constexpr u16 kLoopAnimNative = 260;

FName Named(const char* Text)
{
    return FName::FromText(Text, 1);
}

UObject* MeshPackage()
{
    return UObject::FindOrCreatePackage(nullptr, Named(kSampleDiscMeshPackage));
}

template <class C, class M> s32 MemberOffset(M C::*Member)
{
    return s32(std::bit_cast<std::ptrdiff_t>(Member));
}

bool HasField(UStruct* Owner, const char* Name)
{
    for (UField* F = Owner->Children; F; F = F->Next)
        if (std::strcmp(F->GetName(), Name) == 0) return true;
    return false;
}

void AppendField(UStruct* Owner, UField* Field)
{
    UField** Tail = &Owner->Children;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = Field;
    Field->Next = nullptr;
}

// var T Name over Size bytes at Offset of Owner, unless Owner has it already.
template <class T> T* Declare(UClass* Owner, const char* Name, s32 Offset, s32 Size)
{
    if (HasField(Owner, Name)) return nullptr;
    T* Property = static_cast<T*>(
        UObject::CreateObject(T::StaticClass(), Owner, Named(Name), OF_Public, nullptr, GErrorDevice, 0));
    Property->ArrayDim = 1;
    Property->ElementSize = u16(Size);
    Property->Offset = Offset;
    AppendField(Owner, Property);
    return Property;
}

void DeclareActorDrawing()
{
    UClass* Actor = AActor::StaticClass();
    Declare<UByteProperty>(Actor, "DrawType", MemberOffset(&AActor::DrawType), 1);
    if (auto* P = Declare<UObjectProperty>(Actor, "StaticMesh", MemberOffset(&AActor::StaticMesh),
                                           s32(sizeof(UObject*))))
        P->PropertyClass = UObject::StaticClass(); // a class of Core: no mesh class goes into the package
    if (auto* P = Declare<UObjectProperty>(Actor, "Mesh", MemberOffset(&AActor::Mesh), s32(sizeof(UObject*))))
        P->PropertyClass = UObject::StaticClass();
    // The actor's level info, which a map keeps (the events of a map's actors
    // reach script only through it), is the engine block's "Level".
    // The actor's mesh instance, never saved: as a reference the collector
    // sees, an instance made at begin play outlives the collection after
    // the map's load.
    if (auto* P = Declare<UObjectProperty>(Actor, "MeshInstance", MemberOffset(&AActor::MeshInstance),
                                           s32(sizeof(UObject*))))
    {
        P->PropertyClass = UObject::StaticClass();
        P->PropertyFlags |= CPF_Transient;
    }
    Declare<UFloatProperty>(Actor, "DrawScale", MemberOffset(&AActor::DrawScale), 4);
    // The 3D scale is the level art's DrawScale3D vector.
    Declare<UFloatProperty>(Actor, "CollisionRadius", MemberOffset(&AActor::CollisionRadius), 4);
    Declare<UFloatProperty>(Actor, "CollisionHeight", MemberOffset(&AActor::CollisionHeight), 4);
    Declare<UIntProperty>(Actor, "CollisionFlags", MemberOffset(&AActor::CollisionFlags), 4);
}

// native final function LoopAnim(name Sequence) (the other parameters are
// optional) and event PostBeginPlay() { LoopAnim('Idle'); }: an actor shown
// with a skeletal mesh idles from the start; on any other actor the call
// does nothing.
bool DefineIdleOnBeginPlay(std::string& Error)
{
    UClass* Actor = AActor::StaticClass();
    if (HasField(Actor, "PostBeginPlay")) return true;
    auto Function = [&](const char* Name, u32 Flags)
    {
        UFunction* F = static_cast<UFunction*>(UObject::CreateObject(
            UFunction::StaticClass(), Actor, Named(Name), OF_Public, nullptr, GErrorDevice, 0));
        F->FunctionFlags = Flags;
        F->ReturnValueOffset = 0xffff;
        return F;
    };
    if (!HasField(Actor, "LoopAnim"))
    {
        UFunction* Loop = Function("LoopAnim", FUNC_Native);
        Loop->NativeIndex = kLoopAnimNative;
        UNameProperty* Sequence = static_cast<UNameProperty*>(UObject::CreateObject(
            UNameProperty::StaticClass(), Loop, Named("Sequence"), OF_Public, nullptr, GErrorDevice, 0));
        Sequence->ArrayDim = 1;
        Sequence->PropertyFlags = CPF_Parm;
        AppendField(Loop, Sequence);
        FArchive Layout;
        Loop->LayoutProperties(Layout, 1);
        Loop->ComputeParms();
        Loop->BindCode();
        AppendField(Actor, Loop);
    }
    UFunction* Event = Function("PostBeginPlay", 0);
    FArchive Layout;
    Event->LayoutProperties(Layout, 1);
    Event->ComputeParms();
    const FAssembledCode Code =
        AssembleInto(Event, "Native 260 NameConst Idle EndFunctionParms Return Nothing",
                     [](const std::string&) -> UObject* { return nullptr; });
    if (!Code.Ok())
    {
        Error = "PostBeginPlay: " + Code.Error;
        return false;
    }
    Event->BindCode();
    AppendField(Actor, Event);
    // A map's actors hear the begin-play probe only where their class asks
    // for it: the actor's probe mask gains the event's bit, and it ignores
    // no probe.
    const u32 Probe = u32(GNameIndexOf(Named("PostBeginPlay"))) - 300u;
    if (Probe < 64u)
    {
        const u64 Mask = Actor->GetProbeMask() | (u64(1) << Probe);
        Actor->ProbeMaskIndex = u8(ProbeMaskTables.Probe.AddItem(Mask));
        Actor->IgnoreMaskIndex = u8(ProbeMaskTables.Ignore.AddItem(~u64(0)));
    }
    const char* Reason = nullptr;
    if (const s32 At = appFindScriptFault(Event, &Reason); At >= 0)
    {
        Error = "PostBeginPlay fails the verifier at " + std::to_string(At) + ": " + (Reason ? Reason : "");
        return false;
    }
    return true;
}

// The textures of a mesh's materials, made once in the package (meshes
// share materials by name).
std::vector<UMaterial*> MeshTextures(const FMeshSource& Mesh, UObject* Package)
{
    std::vector<UMaterial*> Out;
    for (const FMeshSourceMaterial& M : Mesh.Materials)
    {
        UObject* Found = UObject::FindObject(UTexture::StaticClass(), Package, Named(M.Name.c_str()), 0);
        Out.push_back(static_cast<UMaterial*>(Found ? Found : BuildMeshTexture(M, Package)));
    }
    return Out;
}

template <class T> T* FindMesh(const char* Name)
{
    return static_cast<T*>(UObject::FindObject(T::StaticClass(), MeshPackage(), Named(Name), 0));
}

// The meshes of the descriptions in the mesh package, built on the first
// call (the game package's character refers to the figure before the mesh
// package is written).
bool BuildSampleMeshes(std::string& Error)
{
    if (FindMesh<USkeletalMesh>(kSampleDiscCharacterMesh)) return true;
    UObject* Package = MeshPackage();
    for (const char* File : {"pieces.txt", "figure.txt", "shot.txt"})
    {
        std::vector<FMeshSource> Meshes;
        if (!ReadMeshSources(std::string(SAMPLE_DISC_MESH_DIR) + "/" + File, Meshes, Error)) return false;
        for (const FMeshSource& Mesh : Meshes)
        {
            const std::vector<UMaterial*> Materials = MeshTextures(Mesh, Package);
            if (!Mesh.bSkeletal)
            {
                BuildStaticMesh(Mesh, Materials, Package);
                continue;
            }
            USkeletalMesh* Skeletal = BuildSkeletalMesh(Mesh, Materials, Package);
            Skeletal->DefaultAnimation = BuildMeshAnimation(Mesh, Package);
            // A pawn wearing the character may move and fire in any of its
            // sequences (flags 1 and 2).
            if (Skeletal->DefaultAnimation)
                for (FMeshAnimSequence& Sequence : Skeletal->DefaultAnimation->Sequences)
                    Sequence.SequenceFlag |= 0x3;
            if (Mesh.Name != kSampleDiscCharacterMesh) continue;
            // The soldier: the character in its own uniform, sharing its
            // animations.
            FMeshSource Soldier = Mesh;
            Soldier.Name = kSampleDiscSoldierMesh;
            for (FMeshSourceMaterial& Material : Soldier.Materials)
                for (const FSoldierColour& Colour : kSoldierColours)
                    if (Material.Name == Colour.Material)
                    {
                        Material.Name = Colour.Name;
                        std::memcpy(Material.Colors, Colour.Colors, sizeof(Material.Colors));
                    }
            USkeletalMesh* SoldierMesh = BuildSkeletalMesh(Soldier, MeshTextures(Soldier, Package), Package);
            SoldierMesh->DefaultAnimation = Skeletal->DefaultAnimation;
        }
    }
    return true;
}
} // namespace

bool WriteSampleMeshPackage(TArray<u8>& Bytes, std::string& Error)
{
    UObject* Package = MeshPackage();
    std::vector<UObject*> Exports;
    if (!BuildSampleMeshes(Error)) return false;
    for (const char* Name : kSampleDiscPieceMeshes)
    {
        UStaticMesh* Piece = FindMesh<UStaticMesh>(Name);
        if (!Piece)
        {
            Error = std::string("the mesh descriptions hold no piece ") + Name;
            return false;
        }
        Exports.push_back(Piece);
    }
    USkeletalMesh* Character = FindMesh<USkeletalMesh>(kSampleDiscCharacterMesh);
    if (!Character)
    {
        Error = std::string("the mesh descriptions hold no character ") + kSampleDiscCharacterMesh;
        return false;
    }
    Exports.push_back(Character);
    if (USkeletalMesh* Soldier = FindMesh<USkeletalMesh>(kSampleDiscSoldierMesh)) Exports.push_back(Soldier);
    UStaticMesh* Shot = FindMesh<UStaticMesh>(kSampleDiscShotMesh);
    if (!Shot)
    {
        Error = std::string("the mesh descriptions hold no shot ") + kSampleDiscShotMesh;
        return false;
    }
    Exports.push_back(Shot);
    for (const char* Name : {kSampleDiscSparkMesh, kSampleDiscShotStopMesh})
    {
        UStaticMesh* Mesh = FindMesh<UStaticMesh>(Name);
        if (!Mesh)
        {
            Error = std::string("the mesh descriptions hold no ") + Name;
            return false;
        }
        Exports.push_back(Mesh);
    }
    // The aim overlay's pictures, blended by their alpha.
    std::vector<std::pair<const char*, std::string>> Pictures = {{kSampleDiscAimRing, "aim_ring.png"},
                                                                 {kSampleDiscAimMarker, "aim_marker.png"}};
    for (size_t Step = 0; Step < std::size(kSampleDiscAimHealth); Step++)
        Pictures.emplace_back(kSampleDiscAimHealth[Step], "aim_health_" + std::to_string(Step) + ".png");
    for (const auto& [Name, File] : Pictures)
    {
        UTexture* Picture = FindObject<UTexture>(Package, Named(Name));
        if (!Picture) Picture = MakeLevelTexture(Package, Name, File.c_str(), false, Error);
        if (!Picture) return false;
        Picture->TextureFlags |= TF_Alpha;
        Picture->UWrapMode = Picture->VWrapMode = 1; // clamp: a single picture
        Exports.push_back(Picture);
    }
    FPackageWriter Writer(Package);
    Writer.Options.FileVersion = kMeshFileVersion;
    for (UObject* Object : Exports)
        Writer.AddExport(Object);
    if (!Writer.Save(Bytes))
    {
        Error = "the mesh package cannot be written";
        return false;
    }
    return true;
}

bool DeclareSampleMeshScript(std::string& Error)
{
    DeclareActorDrawing();
    return DefineIdleOnBeginPlay(Error);
}

namespace
{
// The figure Name on Actor, at its own size, standing on its feet.
bool WearFigure(AActor* Actor, const char* Name)
{
    USkeletalMesh* Mesh = FindMesh<USkeletalMesh>(Name);
    if (!Mesh) return false;
    Actor->DrawType = DT_Mesh;
    Actor->Mesh = Mesh;
    Actor->DrawScale = 1.0f;
    Actor->DrawScale3D = {1, 1, 1, 0};
    Actor->CollisionHeight = Mesh->Origin.Z;
    return true;
}
} // namespace

bool WearSampleDiscSoldier(AActor* Actor)
{
    return WearFigure(Actor, kSampleDiscSoldierMesh);
}

bool WearSampleDiscCharacter(AActor* Actor)
{
    return WearFigure(Actor, kSampleDiscCharacterMesh);
}

void WearSampleDiscShot(UObject* ProjectileDefaults)
{
    // The mesh itself is given to each shot as it is fired (see
    // AddSampleDiscShotLook).
    appObjectField(ProjectileDefaults, &AActor::DrawType) = DT_StaticMesh;
    appObjectField(ProjectileDefaults, &AActor::DrawScale) = 1.0f;
    appObjectField(ProjectileDefaults, &AActor::DrawScale3D) = FVector{1, 1, 1, 0};
    // Drawn unlit, in its texture's own colours: a shot glows in either room.
    appObjectField(ProjectileDefaults, &AActor::Brightness) = 1.0f;
    appObjectField(ProjectileDefaults, &AActor::AttachFlags) |= AF_Unlit;
    appObjectField(ProjectileDefaults, &AActor::ListFlags) |= kDrawnListFlag;
}

void AddSampleDiscShotLook(FMapPackageBuilder& Builder, const FVector& At)
{
    UStaticMesh* Mesh = FindMesh<UStaticMesh>(kSampleDiscShotMesh);
    if (!Mesh) return;
    AActor* Look = Builder.AddActor(AInfo::StaticClass(), "ShotLook0", At);
    Look->StaticMesh = Mesh; // drawn as nothing: DrawType stays 0
    if (UStaticMesh* Spark = FindMesh<UStaticMesh>(kSampleDiscSparkMesh))
        Builder.AddActor(AInfo::StaticClass(), "ShotLook1", At)->StaticMesh = Spark;
    AActor* Aim = Builder.AddActor(AInfo::StaticClass(), "AimLook0", At);
    std::vector<const char*> Pictures = {kSampleDiscAimRing, kSampleDiscAimMarker};
    Pictures.insert(Pictures.end(), std::begin(kSampleDiscAimHealth), std::end(kSampleDiscAimHealth));
    for (const char* Name : Pictures)
        if (UObject* Picture = UObject::FindObject(UTexture::StaticClass(), MeshPackage(), Named(Name), 0))
            Aim->MaterialOverrides.AddItem(static_cast<UMaterial*>(Picture));
}

void WearSampleDiscSpark(UObject* EffectDefaults)
{
    WearSampleDiscShot(EffectDefaults);
}

void AddSampleDiscShotStop(FMapPackageBuilder& Builder, const char* Name, const FVector& At, s32 Yaw,
                           const FVector& Size, u32 TraceGroup)
{
    UStaticMesh* Mesh = FindMesh<UStaticMesh>(kSampleDiscShotStopMesh);
    if (!Mesh) return;
    constexpr float kBlockSide = 64.0f;
    AActor* Stop = Builder.AddActor(AInfo::StaticClass(), Name, At);
    Stop->Rotation = FRotator{0, Yaw, 0};
    Stop->StaticMesh = Mesh; // drawn as nothing: DrawType stays 0
    Stop->DrawScale = 1.0f;
    Stop->DrawScale3D = {Size.X / kBlockSide, Size.Y / kBlockSide, Size.Z / kBlockSide, 0};
    // In the collision structure for the shots' traces only: it blocks no
    // one's moves or sight.
    Stop->CollisionFlags = CF_CollideActors | TraceGroup;
    Stop->ListFlags |= LF_ShowsImpactEffects;
}

void ShowSampleDiscPiece(AActor* Piece, s32 Index)
{
    UStaticMesh* Mesh = FindMesh<UStaticMesh>(kSampleDiscPieceMeshes[Index % 3]);
    if (!Mesh) return;
    Piece->DrawType = DT_StaticMesh;
    Piece->StaticMesh = Mesh;
    Piece->DrawScale = 1.0f;
    Piece->DrawScale3D = {1, 1, 1, 0};
    Piece->Brightness = 1.0f; // the zone's ambient light at full strength
    Piece->CollisionFlags |= CF_CollideActors | CF_BlockActors | CF_BlockPlayers;
    Piece->ListFlags |= kDrawnListFlag;
}

AActor* AddSampleDiscCharacter(FMapPackageBuilder& Builder, const FVector& Start, float Floor)
{
    USkeletalMesh* Mesh = FindMesh<USkeletalMesh>(kSampleDiscCharacterMesh);
    if (!Mesh) return nullptr;
    // Behind the start and to its side, out of the ways a player walks from
    // it and clear of the network map's pieces, on the floor below it,
    // turned towards the start.
    const float Height = Mesh->Origin.Z;
    const FVector At = {Start.X - 300.0f, Start.Y - 300.0f, Floor + Height, 0.0f};
    AActor* Character = Builder.AddActor(AActor::StaticClass(), "Character0", At);
    Character->Rotation = {0, 8192, 0};
    Character->DrawType = DT_Mesh;
    Character->Mesh = Mesh;
    Character->DrawScale = 1.0f;
    Character->DrawScale3D = {1, 1, 1, 0};
    Character->CollisionRadius = 16.0f;
    Character->CollisionHeight = Height;
    Character->CollisionFlags |= CF_CollideActors | CF_BlockActors | CF_BlockPlayers;
    // It is drawn, and it animates: it ticks from the level's flagged list,
    // which both programs serve (the single-player program's zone-sector
    // tick serves no zone list).
    Character->ListFlags |= kDrawnListFlag | LF_FlaggedTick;
    return Character;
}

namespace
{
// A probe event's bit in a class's probe mask (events named outside the
// probe range have none).
u64 ProbeBit(const char* Event)
{
    const u32 Probe = u32(GNameIndexOf(Named(Event))) - 300u;
    return Probe < 64u ? u64(1) << Probe : 0;
}

UFunction* NewEvent(UClass* Owner, const char* Name)
{
    UFunction* Event = static_cast<UFunction*>(UObject::CreateObject(
        UFunction::StaticClass(), Owner, Named(Name), OF_Public, nullptr, GErrorDevice, 0));
    Event->ReturnValueOffset = 0xffff;
    return Event;
}

template <class T> T* NewLocal(UFunction* Function, const char* Name, u32 Flags = 0)
{
    T* Local = static_cast<T*>(
        UObject::CreateObject(T::StaticClass(), Function, Named(Name), OF_Public, nullptr, GErrorDevice, 0));
    Local->ArrayDim = 1;
    Local->PropertyFlags = Flags;
    AppendField(Function, Local);
    return Local;
}

// Assembles Listing into Event (laid out first), checks it and adds it to
// Owner; false with the reason.
bool DefineEventCode(UClass* Owner, UFunction* Event, const std::string& Listing,
                     const FSymbolResolver& Resolve, std::string& Error)
{
    FArchive Layout;
    Event->LayoutProperties(Layout, 1);
    Event->ComputeParms();
    const FAssembledCode Code = AssembleInto(Event, Listing.c_str(), Resolve);
    if (!Code.Ok())
    {
        Error = std::string(Event->GetName()) + ": " + Code.Error;
        return false;
    }
    Event->BindCode();
    AppendField(Owner, Event);
    const char* Reason = nullptr;
    if (const s32 At = appFindScriptFault(Event, &Reason); At >= 0)
    {
        Error = std::string(Event->GetName()) + " fails the verifier at " + std::to_string(At) + ": " +
                (Reason ? Reason : "");
        return false;
    }
    return true;
}

std::string FloatText(float Value)
{
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%.6g", Value);
    return Text;
}
} // namespace

std::string LandingAnimationListing()
{
    return "Native 259 NameConst Land FloatConst 1 FloatConst " + FloatText(kCharacterLandTween) +
           " EndFunctionParms ";
}

bool WearSampleDiscCharacter(UObject* PawnDefaults, float CollisionHeight, std::string& Error)
{
    if (!BuildSampleMeshes(Error)) return false;
    USkeletalMesh* Mesh = FindMesh<USkeletalMesh>(kSampleDiscCharacterMesh);
    if (!Mesh || Mesh->Origin.Z <= 0.0f)
    {
        Error = std::string("the mesh descriptions hold no character ") + kSampleDiscCharacterMesh;
        return false;
    }
    // The mesh itself is loaded at the pawn's first tick (see
    // DefineCharacterAnimation): a class default would load it with the
    // script packages, before the render device can build its skin.
    appObjectField(PawnDefaults, &AActor::DrawType) = DT_Mesh;
    // Scaled so that its feet meet the floor the pawn's cylinder stands on.
    appObjectField(PawnDefaults, &AActor::DrawScale) = CollisionHeight / Mesh->Origin.Z;
    appObjectField(PawnDefaults, &AActor::DrawScale3D) = FVector{1, 1, 1, 0};
    appObjectField(PawnDefaults, &AActor::ListFlags) |= kDrawnListFlag;
    return true;
}

// event Tick(float DeltaTime):
//   if (Mesh == None) Mesh = DynamicLoadObject("HvMeshes.Figure", class'Object', true);
//   GetAnimParams(0, Sequence, Frame, Rate);
//   if (Physics == PHYS_Falling)
//   {
//       if (Sequence != 'Jump') PlayAnim('Jump', 1.0, JumpTween);
//       return;
//   }
//   if (Sequence == 'Land' && IsAnimating(0)) return;
//   Speed2 = Velocity.X * Velocity.X + Velocity.Y * Velocity.Y;
//   Wanted = 'Run';
//   if (Speed2 < RunSpeed * RunSpeed) Wanted = 'Walk';
//   if (Speed2 < WalkSpeed * WalkSpeed) Wanted = 'Idle';
//   if (Sequence != Wanted) LoopAnim(Wanted, 1.0, MoveTween);
// event Landed(vector HitNormal): PlayAnim('Land', 1.0, LandTween);
// (The mesh loads in the first tick, not at begin play, so the framework
// pawn's PostBeginPlay, which gives the pawn its weapon, stays its own.)
// A jump plays once and holds its last frame while the pawn falls; the
// landing plays to its end; on the floor the speed picks the loop, blended
// in from the one before.
bool DefineCharacterAnimation(UClass* PawnClass, std::string& Error)
{
    UFunction* Tick = NewEvent(PawnClass, "Tick");
    NewLocal<UFloatProperty>(Tick, "DeltaTime", CPF_Parm);
    UNameProperty* Sequence = NewLocal<UNameProperty>(Tick, "Sequence");
    UFloatProperty* Frame = NewLocal<UFloatProperty>(Tick, "Frame");
    UFloatProperty* Rate = NewLocal<UFloatProperty>(Tick, "Rate");
    UFloatProperty* Speed2 = NewLocal<UFloatProperty>(Tick, "Speed2");
    UNameProperty* Wanted = NewLocal<UNameProperty>(Tick, "Wanted");
    const std::string Listing =
        std::string("JumpIfNot @Loaded Native 114 InstanceVariable Mesh NoObject EndFunctionParms "
                    "Let InstanceVariable Mesh Native 817 StringConst \"") +
        kSampleDiscMeshPackage + "." + kSampleDiscCharacterMesh +
        "\" ObjectConst Object True EndFunctionParms "
        "Loaded: "
        "Native 864 IntZero LocalVariable Sequence LocalVariable Frame LocalVariable Rate EndFunctionParms "
        "JumpIfNot @OnFloor Native 154 PrimitiveCast 58 InstanceVariable Physics IntConst 2 EndFunctionParms "
        "JumpIfNot @Done Native 255 LocalVariable Sequence NameConst Jump EndFunctionParms "
        "Native 259 NameConst Jump FloatConst 1 FloatConst " +
        FloatText(kCharacterJumpTween) +
        " EndFunctionParms "
        "Jump @Done "
        "OnFloor: "
        "JumpIfNot @Moving Native 254 LocalVariable Sequence NameConst Land EndFunctionParms "
        "JumpIfNot @Moving Native 282 IntZero EndFunctionParms "
        "Jump @Done "
        "Moving: "
        "Let LocalVariable Speed2 Native 174 "
        "Native 171 InstanceVariable VelocityX InstanceVariable VelocityX EndFunctionParms "
        "Native 171 InstanceVariable VelocityY InstanceVariable VelocityY EndFunctionParms EndFunctionParms "
        "Let LocalVariable Wanted NameConst Run "
        "JumpIfNot @Walked Native 176 LocalVariable Speed2 FloatConst " +
        FloatText(kCharacterRunSpeed * kCharacterRunSpeed) +
        " EndFunctionParms "
        "Let LocalVariable Wanted NameConst Walk "
        "Walked: "
        "JumpIfNot @Chosen Native 176 LocalVariable Speed2 FloatConst " +
        FloatText(kCharacterWalkSpeed * kCharacterWalkSpeed) +
        " EndFunctionParms "
        "Let LocalVariable Wanted NameConst Idle "
        "Chosen: "
        "JumpIfNot @Done Native 255 LocalVariable Sequence LocalVariable Wanted EndFunctionParms "
        "Native 260 LocalVariable Wanted FloatConst 1 FloatConst " +
        FloatText(kCharacterMoveTween) +
        " EndFunctionParms "
        "Done: Return Nothing";
    auto Resolve = [&](const std::string& Symbol) -> UObject*
    {
        if (Symbol == "Sequence") return Sequence;
        if (Symbol == "Frame") return Frame;
        if (Symbol == "Rate") return Rate;
        if (Symbol == "Speed2") return Speed2;
        if (Symbol == "Wanted") return Wanted;
        if (Symbol == "Object") return UObject::StaticClass();
        // The actor's script fields (Physics, VelocityX, VelocityY).
        for (UField* F = AActor::StaticClass()->Children; F; F = F->Next)
            if (std::strcmp(F->GetName(), Symbol.c_str()) == 0) return F;
        return nullptr;
    };
    if (!DefineEventCode(PawnClass, Tick, Listing, Resolve, Error)) return false;

    UFunction* Landed = NewEvent(PawnClass, "Landed");
    NewLocal<UFloatProperty>(Landed, "HitNormalX", CPF_Parm);
    NewLocal<UFloatProperty>(Landed, "HitNormalY", CPF_Parm);
    NewLocal<UFloatProperty>(Landed, "HitNormalZ", CPF_Parm);
    if (!DefineEventCode(PawnClass, Landed, LandingAnimationListing() + "Return Nothing", Resolve, Error))
        return false;

    // The pawn hears the two events (and what its supers hear: the
    // framework pawn's begin play gives it its weapon), and ignores no probe.
    u64 Mask = ProbeBit("Tick") | ProbeBit("Landed");
    for (UClass* Class = PawnClass; Class; Class = Class->GetSuperClass())
        Mask |= Class->GetProbeMask();
    PawnClass->ProbeMaskIndex = u8(ProbeMaskTables.Probe.AddItem(Mask));
    PawnClass->IgnoreMaskIndex = u8(ProbeMaskTables.Ignore.AddItem(~u64(0)));
    return true;
}
