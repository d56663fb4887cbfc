#include "tools/make_sample_disc/mesh_content.h"

#include "core/object/properties.h"
#include "core/script/script_verifier.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/texture.h"
#include "engine/runtime/info.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/mesh_build/mesh_build.h"
#include "tools/package_writer/package_writer.h"

#include <bit>
#include <cstddef>
#include <cstring>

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
} // namespace

bool WriteSampleMeshPackage(TArray<u8>& Bytes, std::string& Error)
{
    UObject* Package = MeshPackage();
    std::vector<UObject*> Exports;
    if (!FindMesh<USkeletalMesh>(kSampleDiscCharacterMesh))
    {
        for (const char* File : {"pieces.txt", "figure.txt"})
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
                // A pawn wearing the character may move and fire in any of
                // its sequences (flags 1 and 2).
                if (Skeletal->DefaultAnimation)
                    for (FMeshAnimSequence& Sequence : Skeletal->DefaultAnimation->Sequences)
                        Sequence.SequenceFlag |= 0x3;
            }
        }
    }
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

bool WearSampleDiscCharacter(AActor* Actor)
{
    USkeletalMesh* Mesh = FindMesh<USkeletalMesh>(kSampleDiscCharacterMesh);
    if (!Mesh) return false;
    Actor->DrawType = DT_Mesh;
    Actor->Mesh = Mesh;
    Actor->DrawScale = 1.0f;
    Actor->DrawScale3D = {1, 1, 1, 0};
    Actor->CollisionHeight = Mesh->Origin.Z;
    return true;
}

void ShowSampleDiscPiece(AActor* Piece, s32 Index)
{
    UStaticMesh* Mesh = FindMesh<UStaticMesh>(kSampleDiscPieceMeshes[Index % 3]);
    if (!Mesh) return;
    Piece->DrawType = DT_StaticMesh;
    Piece->StaticMesh = Mesh;
    Piece->DrawScale = 1.0f;
    Piece->DrawScale3D = {1, 1, 1, 0};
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
