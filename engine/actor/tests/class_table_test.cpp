// Every engine class: registered name, super class, package, class flags,
// configuration file and constructor (the check the packages' tables share),
// the number of virtual slots its table has, and no tail padding after the
// last field of the classes whose layout script extends (a script subclass
// starts its fields at the native class's size).
#include "engine/actor/actor.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_resource.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/texture.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/gameplay/mover.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/runtime/viewport.h"
#include "engine/gameplay/volumes.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/tests/support/test_pawn.h"

#include "core/base/program_symbols.h"
#include "core/object/class.h"
#include "core/tests/support/class_registration.h"
#include "core/tests/support/object_fixture.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

// The virtual tables of this program, by symbol name: address and size, read
// once from the program's own symbol table.
struct FVirtualTable
{
    // ProgramVirtualSlots reads memory through this value as it stands, so it has to be the
    // table's address in the running process and not an offset within the program file.
    uintptr_t Address = 0;
    // Counted in bytes and including the two header words: with 8-byte words, a table of 80 bytes
    // has 10 words and room for 8 functions.
    size_t Size = 0;
};
// Builds the map on the first call and returns the same function static afterwards, so references
// into it stay valid for later lookups. An empty map means that no symbol passed the name filter;
// the registration test checks for that before it looks up a class.
const std::map<std::string, FVirtualTable>& ProgramVirtualTables()
{
    static const std::map<std::string, FVirtualTable> Tables = []
    {
        std::map<std::string, FVirtualTable> Found;
        // _ZTV is the prefix of virtual table symbols in the Itanium C++ ABI, and comparing four
        // characters lets through just the names that start with it. Should a name turn up twice,
        // the later symbol replaces the earlier one.
        for (const FProgramSymbol& Symbol : appReadProgramSymbols(
                 [](unsigned, const char* Name) { return std::strncmp(Name, "_ZTV", 4) == 0; }))
            Found[Symbol.Name] = {Symbol.Value, Symbol.Size};
        return Found;
    }();
    return Tables;
}

// The function slots of the primary virtual table of the class of Type in
// this program: the table's words after its two header words (offset to top,
// type information), up to the first table of a second base, which starts
// with a negative offset and the same type information. Slots -1 when the
// program holds no table of the class.
struct FProgramSlots
{
    // The default of -1 makes a missing table fail: the test wants at least one slot more than the
    // row's count, which -1 cannot meet for a count of zero or more.
    s32 Slots = -1;
    // Set when the scan stopped at a second header instead of at the end of the table; the test
    // then accepts more slots than the row's count calls for.
    bool SecondBase = false;
};
FProgramSlots ProgramVirtualSlots(const std::type_info& Type)
{
    const auto& Tables = ProgramVirtualTables();
    // With this ABI, type_info::name() gives the mangled type name, so the prefix plus that name
    // is the symbol: a global class AActor has the name 6AActor and the table _ZTV6AActor.
    const auto Found = Tables.find(std::string("_ZTV") + Type.name());
    // A table shorter than its two header words is treated like a missing one, which keeps the
    // read of Words[1] below inside the table.
    if (Found == Tables.end() || Found->second.Size < 2 * sizeof(uintptr_t)) return {};
    // The words are read as signed because the header of a second base is recognised by an offset
    // below zero. Unsigned words would never compare that way, and the scan would run on through
    // the second table.
    const auto* Words = reinterpret_cast<const intptr_t*>(Found->second.Address);
    const size_t Count = Found->second.Size / sizeof(intptr_t);
    size_t End = 2;
    // Take 10 words with five functions at 2 to 6, an offset of -16 at 7, the type information
    // again at 8 and one more function at 9: the scan stops at 7 and gives 5 slots with SecondBase
    // true. Without a second header it reaches 10 and gives 8 slots. Testing End + 1 against Count
    // first keeps the look at the following word inside the table.
    while (End < Count && !(End + 1 < Count && Words[End] < 0 && Words[End + 1] == Words[1]))
        End++;
    return {s32(End - 2), End < Count};
}

// A row of the shared registration check, with what this table adds: the
// class's type and virtual slot count, and where its last field ends.
struct FClassRow
{
    FPackageClassRow Class;
    // A type_info object lives until the program ends, so a row can keep a plain pointer to it.
    const std::type_info* Type;
    s32 Slots;
    size_t LastFieldEnd; // 0: not checked
};

template <class T, class M> size_t EndOf(M T::*Member)
{
    // The Itanium ABI stores a pointer to a data member as the field's byte offset, so its bits
    // can be read as a number: a 4-byte field at offset 396 ends at 400. T is deduced as the class
    // that declares the field, and the offset counts from the start of that class. std::bit_cast
    // does not compile on a host where the two sizes differ.
    return size_t(std::bit_cast<std::ptrdiff_t>(Member)) + sizeof(M);
}

// The caller names T, and the registration part, the type and the slot count all come from it, so
// they cannot belong to different classes. LastFieldEnd is passed separately and must be the end
// of T's own last field; leaving it out gives 0, which skips the tail check for that row.
template <class T> FClassRow Row(const char* Name, const char* SuperName, u32 Flags, size_t LastFieldEnd = 0)
{
    return {ClassRow<T>(Name, SuperName, Flags), &typeid(T), T::VirtualSlotCount, LastFieldEnd};
}

// A row whose class keeps its configuration in the user's file.
FClassRow InUserConfig(FClassRow R)
{
    // R is a copy, so the change touches just the row being built, and the call can wrap Row
    // inside the table's initializer.
    R.Class.ConfigName = "User";
    return R;
}

class EngineClasses : public ObjectSystemTest
{
};

// Registration is checked in one call for the whole table. After that each row is checked by
// itself: its slot count against the program's virtual table, the same count against its super
// class, and its size against the end of its last field. These use EXPECT with the class name in
// the message, so one wrong class does not hide the others.
TEST_F(EngineClasses, RegistrationSlotsAndLayout)
{
    // Without symbols each lookup would give -1 and the rows would fail for a reason that has
    // nothing to do with their classes, so the test stops here with one message.
    ASSERT_FALSE(ProgramVirtualTables().empty()) << "the program has no symbol table";
    // The order of the rows does not matter to the super class check, which searches the whole
    // array. When a field is added at the end of a class whose row uses EndOf, the row has to name
    // the new field; otherwise the class size is compared with an end that is too small and the
    // tail check fails.
    const FClassRow Rows[] = {
        Row<AActor>("Actor", "Object", 0, EndOf(&AActor::HostPadding)),
        Row<AController>("Controller", "Actor", 0, EndOf(&AController::HostPadding)),
        Row<APlayerController>("PlayerController", "Controller", 0, EndOf(&APlayerController::HostPadding)),
        Row<ACamera>("Camera", "PlayerController", 0),
        Row<AAIController>("AIController", "Controller", 0),
        Row<ATargetable>("Targetable", "Actor", CLASS_Config, EndOf(&ATargetable::ScriptBlockT)),
        Row<APawn>("Pawn", "Targetable", CLASS_Config, EndOf(&APawn::PawnHostPadding)),
        Row<AScout>("Scout", "Pawn", CLASS_Config, EndOf(&AScout::ScriptBlockS)),
        Row<AInfo>("Info", "Actor", 0),
        Row<AZoneInfo>("ZoneInfo", "Info", 0, EndOf(&AZoneInfo::HostPadding)),
        Row<ASkyZoneInfo>("SkyZoneInfo", "ZoneInfo", 0),
        Row<ALevelInfo>("LevelInfo", "ZoneInfo", CLASS_Config, EndOf(&ALevelInfo::HostPadding)),
        Row<AGameInfo>("GameInfo", "Info", CLASS_Config, EndOf(&AGameInfo::HostPadding)),
        Row<ULevelBase>("LevelBase", "Object", CLASS_Abstract),
        Row<ULevel>("Level", "LevelBase", 0),
        Row<UPrimitive>("Primitive", "Object", 0),
        Row<UModel>("Model", "Primitive", 0),
        Row<UProjectorRenderInfo>("ProjectorRenderInfo", "Object", CLASS_Localized),
        Row<UProjectorPrimitive>("ProjectorPrimitive", "Primitive", 0),
        Row<USortedPathList>("SortedPathList", "Object", 0),
        Row<UMesh>("Mesh", "Primitive", 0),
        Row<UMeshInstance>("MeshInstance", "Primitive", 0),
        Row<ULodMesh>("LodMesh", "Mesh", 0x40),
        Row<ULodMeshInstance>("LodMeshInstance", "MeshInstance", CLASS_Transient),
        Row<USkeletalMesh>("SkeletalMesh", "LodMesh", 0x40),
        Row<USkeletalMeshInstance>("SkeletalMeshInstance", "LodMeshInstance", CLASS_Transient),
        Row<UAudioSubsystem>("AudioSubsystem", "Subsystem", CLASS_Abstract | CLASS_Config),
        Row<USound>("Sound", "Object", 0x40),
        Row<URenderDevice>("RenderDevice", "Subsystem", CLASS_Abstract | CLASS_Config | 0x4000),
        Row<UEngine>("Engine", "Subsystem", CLASS_Abstract | CLASS_Config | CLASS_Transient),
        Row<UGameEngine>("GameEngine", "Engine", CLASS_Config | CLASS_Transient),
        Row<UGlobalTempObjects>("GlobalTempObjects", "Object", CLASS_Transient),
        Row<AMover>("Mover", "Targetable", CLASS_Config, EndOf(&AMover::HostPadding)),
        Row<AEmitter>("Emitter", "Actor", 0, EndOf(&AEmitter::HostPadding)),
        Row<AEPathNodeGroup>("EPathNodeGroup", "Actor", 0),
        Row<ALight>("Light", "Actor", 0),
        Row<AMainActorShadowLight>("MainActorShadowLight", "Light", 0),
        Row<AAntiPortalActor>("AntiPortalActor", "Actor", 0),
        Row<ABrush>("Brush", "Actor", 0, EndOf(&ABrush::OuterScale)),
        Row<AVolume>("Volume", "Brush", 0, EndOf(&AVolume::HostPadding)),
        Row<APhysicsVolume>("PhysicsVolume", "Volume", 0, EndOf(&APhysicsVolume::HostPadding)),
        Row<ADefaultPhysicsVolume>("DefaultPhysicsVolume", "PhysicsVolume", 0),
        Row<ATriggers>("Triggers", "Actor", 0),
        Row<ALineOfSightTrigger>("LineOfSightTrigger", "Triggers", 0),
        Row<ATrigger>("Trigger", "Triggers", 0),
        Row<ADamageType>("DamageType", "Actor", 0),
        Row<ASimpleHUD>("SimpleHUD", "Actor", 0),
        Row<AHUD>("HUD", "Actor", 0),
        Row<ANavigationPoint>("NavigationPoint", "Actor", 0, EndOf(&ANavigationPoint::HostPadding)),
        Row<APlayerStart>("PlayerStart", "NavigationPoint", 0),
        Row<ATeleporter>("Teleporter", "NavigationPoint", 0),
        Row<ACheckPointStart>("CheckPointStart", "NavigationPoint", 0),
        Row<APathNode>("PathNode", "NavigationPoint", 0),
        Row<AProjectile>("Projectile", "Actor", 0),
        Row<ANote>("Note", "Actor", 0),
        Row<AResetAttachedActorsDelayed>("ResetAttachedActorsDelayed", "Actor", 0),
        Row<AResetAttachedActors>("ResetAttachedActors", "Actor", 0),
        Row<AGroupAI>("GroupAI", "Actor", 0),
        Row<AStaticMeshActor>("StaticMeshActor", "Actor", 0, EndOf(&AStaticMeshActor::HostPadding)),
        Row<ACollisionMeshActor>("CollisionMeshActor", "StaticMeshActor", 0),
        Row<AColCancelStickyCamMeshActor>("ColCancelStickyCamMeshActor", "CollisionMeshActor", 0),
        Row<AStaticMeshGroup>("StaticMeshGroup", "Actor", 0),
        Row<AKeypoint>("Keypoint", "Actor", 0),
        Row<ALookTarget>("LookTarget", "Keypoint", 0),
        Row<AInterpolationPoint>("InterpolationPoint", "Keypoint", 0),
        Row<APolyMarker>("PolyMarker", "Keypoint", 0),
        Row<AClipMarker>("ClipMarker", "Keypoint", 0),
        Row<AProjector>("Projector", "Actor", 0),
        Row<UPlayer>("Player", "Object", CLASS_Abstract | CLASS_Config | CLASS_Transient),
        Row<UClient>("Client", "Object", CLASS_Abstract | CLASS_Config),
        Row<UViewport>("Viewport", "Player", CLASS_Abstract | CLASS_Transient),
        Row<UStaticMesh>("StaticMesh", "Primitive", 0x2040),
        Row<UStaticMeshInstance>("StaticMeshInstance", "Object", 0),
        Row<UTerrainSector>("TerrainSector", "Object", 0),
        Row<ATerrainInfo>("TerrainInfo", "Info", 0),
        Row<UTerrainPrimitive>("TerrainPrimitive", "Primitive", 0),
        Row<USaveGameDevice>("SaveGameDevice", "Subsystem", CLASS_Abstract),
        Row<UNetworkDevice>("NetworkDevice", "Subsystem", 0),
        InUserConfig(Row<UInput>("Input", "Subsystem", CLASS_Config | CLASS_Transient)),
        InUserConfig(Row<UInput2>("Input2", "Input", CLASS_Config | CLASS_Transient)),
        Row<UInteractions>("Interactions", "Object", 0),
        Row<UInteractionMaster>("InteractionMaster", "Interactions", CLASS_Transient),
        Row<UInteraction>("Interaction", "Interactions", 0, EndOf(&UInteraction::OwningMaster)),
        Row<UBaseGUIController>("BaseGUIController", "Interaction", 0),
        Row<UConsole>("Console", "Interaction", CLASS_Config),
        Row<UReachSpec>("ReachSpec", "Object", 0),
        Row<ULevelSummary>("LevelSummary", "Object", 0),
        Row<UESpawnableLight>("ESpawnableLight", "Object", 0),
        Row<UPlayerInput>("PlayerInput", "Object", CLASS_Config | CLASS_Transient),
        Row<UCheatManager>("CheatManager", "Object", 0),
        Row<UEModifier>("EModifier", "Object", 0),
        Row<UTarsisEnums>("TarsisEnums", "Object", 0),
        Row<UZoneInfoLink>("ZoneInfoLink", "Object", 0),
        Row<ASceneManager>("SceneManager", "Info", CLASS_Config, EndOf(&ASceneManager::FollowHostPadding)),
        Row<UMatObject>("MatObject", "Object", 0),
        Row<UMatAction>("MatAction", "MatObject", 0, EndOf(&UMatAction::HostPadding)),
        Row<UActionPause>("ActionPause", "MatAction", 0),
        Row<UActionMoveCamera>("ActionMoveCamera", "MatAction", CLASS_Config),
        Row<UMatSubAction>("MatSubAction", "MatObject", 0, EndOf(&UMatSubAction::HostPadding)),
        Row<USubActionCameraShake>("SubActionCameraShake", "MatSubAction", 0),
        Row<USubActionPatternCue>("SubActionPatternCue", "MatSubAction", 0),
        Row<USubActionSceneSpeed>("SubActionSceneSpeed", "MatSubAction", 0),
        Row<USubActionGameSpeed>("SubActionGameSpeed", "MatSubAction", 0),
        Row<USubActionOrientation>("SubActionOrientation", "MatSubAction", 0),
        Row<USubActionFOV>("SubActionFOV", "MatSubAction", 0),
        Row<USubActionTrigger>("SubActionTrigger", "MatSubAction", 0),
        Row<USubActionFade>("SubActionFade", "MatSubAction", 0),
        Row<UIFactory>("IFactory", "Object", 0),
        Row<UESList>("ESList", "Object", 0),
        Row<UEListNode>("EListNode", "Object", 0),
        Row<UEPatrolInfo>("EPatrolInfo", "Object", 0),
        Row<UEAIEvent>("EAIEvent", "Object", 0),
        Row<UTargetInfoNode>("TargetInfoNode", "Object", 0),
        Row<UTargetInfoManager>("TargetInfoManager", "Object", 0),
        Row<URibbonTrailManager>("RibbonTrailManager", "Object", 0),
        Row<URadialBlurManager>("RadialBlurManager", "Object", 0),
        Row<URenderResource>("RenderResource", "Object", CLASS_Abstract),
        Row<UVertexStreamBase>("VertexStreamBase", "RenderResource", CLASS_Abstract),
        Row<UVertexBuffer>("VertexBuffer", "VertexStreamBase", 0),
        Row<UVertexStreamVECTOR>("VertexStreamVECTOR", "VertexStreamBase", 0),
        Row<UVertexStreamCOLOR>("VertexStreamCOLOR", "VertexStreamBase", 0),
        Row<UVertexStreamUV>("VertexStreamUV", "VertexStreamBase", 0),
        Row<UVertexStreamPosNormTex>("VertexStreamPosNormTex", "VertexStreamBase", 0),
        Row<USkinVertexBuffer>("SkinVertexBuffer", "RenderResource", 0),
        Row<UIndexBuffer>("IndexBuffer", "RenderResource", 0),
        Row<UMaterial>("Material", "Object", CLASS_Abstract, EndOf(&UMaterial::HostPadding)),
        Row<URenderedMaterial>("RenderedMaterial", "Material", CLASS_Abstract),
        Row<UBitmapMaterial>("BitmapMaterial", "RenderedMaterial", CLASS_Abstract),
        Row<UProxyBitmapMaterial>("ProxyBitmapMaterial", "BitmapMaterial", 0),
        Row<UTexCoordMaterial>("TexCoordMaterial", "RenderedMaterial", 0),
        Row<UBicolorMaterial>("BicolorMaterial", "RenderedMaterial", 0),
        Row<UParticleMaterial>("ParticleMaterial", "RenderedMaterial", 0),
        Row<UParticleEmitter>("ParticleEmitter", "Object", 0),
        Row<USpriteEmitter>("SpriteEmitter", "ParticleEmitter", 0),
        Row<USparkEmitter>("SparkEmitter", "ParticleEmitter", 0),
        Row<UConstantMaterial>("ConstantMaterial", "RenderedMaterial", 0),
        Row<UFadeColor>("FadeColor", "ConstantMaterial", 0),
        Row<UShader>("Shader", "RenderedMaterial", 0),
        Row<UModifier>("Modifier", "Material", 0),
        Row<UEGlow>("EGlow", "Modifier", 0),
        Row<UFinalBlend>("FinalBlend", "Modifier", 0),
        Row<UColorModifier>("ColorModifier", "Modifier", 0),
        Row<UCombiner>("Combiner", "Material", 0),
        Row<UTexModifier>("TexModifier", "Modifier", 0),
        Row<UTexMatrix>("TexMatrix", "TexModifier", 0),
        Row<UTexEnvMap>("TexEnvMap", "TexModifier", 0),
        Row<UTexOscillator>("TexOscillator", "TexModifier", 0),
        Row<UTexRotator>("TexRotator", "TexModifier", 0),
        Row<UTexScaler>("TexScaler", "TexModifier", 0),
        Row<UTexPanner>("TexPanner", "TexModifier", 0),
        Row<UPalette>("Palette", "Object", 0x40),
        Row<UTexture>("Texture", "BitmapMaterial", 0x40),
        Row<UCubemap>("Cubemap", "Texture", 0x40),
        Row<UVolumeTexture>("VolumeTexture", "Texture", 0x40),
        Row<UFont>("Font", "Object", 0),
    };
    // The shared check takes plain registration rows, so that part of each row is copied into a
    // list of its own, without the type, slot count and field end.
    std::vector<FPackageClassRow> Classes;
    for (const FClassRow& R : Rows)
        Classes.push_back(R.Class);
    ExpectPackageClasses(Classes, {.Package = "Engine"});
    for (const FClassRow& R : Rows)
    {
        // Its slot count is the number of functions of its real virtual table,
        // less one: this host's table holds the destructor twice (the
        // complete and the deleting one), where the counts give it one slot.
        // A class with a second base (an interface) has more here: this
        // host's table repeats the class's overriders of the second base's
        // functions, which the counts leave to the second base's table.
        const FProgramSlots Real = ProgramVirtualSlots(*R.Type);
        // With a row count of 30, a class without a second base must have exactly 31 slots here.
        // With a second base 31 is the least: two repeated overriders make 33 and pass, while 30
        // fails.
        if (Real.SecondBase)
        {
            EXPECT_GE(Real.Slots, R.Slots + 1) << R.Class.Name << ": virtual slots";
        }
        else
        {
            EXPECT_EQ(Real.Slots, R.Slots + 1) << R.Class.Name << ": virtual slots";
        }
        // A class keeps every slot of its super class and may add more.
        for (const FClassRow& Super : Rows)
            if (Super.Class.Get() == R.Class.GetSuper())
            {
                // Super classes are matched by their class objects, not by name. A class whose
                // super class has no row here, such as Object or Subsystem, finds no match and
                // skips this check. Comparing with the direct super class is enough for longer
                // chains, since the super class's own row is compared with the next one up.
                EXPECT_GE(R.Slots, Super.Slots) << R.Class.Name;
            }
        if (R.LastFieldEnd)
        {
            // A 4-byte last field at offset 396 ends at 400, which passes for a class of size 400.
            // At offset 392 it ends at 396, and the 4 bytes the compiler adds for alignment make
            // the check fail.
            EXPECT_EQ(R.Class.HostSize, R.LastFieldEnd) << R.Class.Name << ": tail padding";
        }
    }
}

// The flag bits the actor's own queries read, each set by its number in its
// word (as the console's data holds them): that bit alone turns the query on.
TEST_F(EngineClasses, ActorQueriesReadTheirFlagBits)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("ActorFlagBits", 1));
    // Both objects are created inside the test's package under their own names. The test does not
    // delete them, and the cases below share them.
    AActor* Actor = new (Pkg, FName::FromText("Actor", 1)) ATestActor;
    APawn* Pawn = new (Pkg, FName::FromText("Pawn", 1)) ATestPawn;
    struct FCase
    {
        const char* What;
        AActor* Owner;
        // A pointer to member picks the flag word, so one loop can serve words of different names.
        // The words are fields of AActor, which is why the pawn's case can go through an AActor
        // pointer too.
        u32 AActor::*Word;
        s32 Bit;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer. A result other than zero counts as on.
        s32 (*Query)(AActor*);
    };
    // Bits are counted from the lowest, starting at 0: bit 19 is the mask 0x80000, bit 20 is
    // 0x100000 and bit 4 is 0x10. The text is used just in failure messages.
    const FCase Cases[] = {
        {"being deleted: word 1 bit 19", Actor, &AActor::RuntimeFlags, 19,
         [](AActor* A) { return A->IsBeingDeleted(); }},
        {"no collision structure: word 2 bit 20", Actor, &AActor::AttachFlags, 20,
         [](AActor* A) { return A->QueryFlagBit(0); }},
        {"the pawn flag: word 4 bit 4", Pawn, &AActor::KindFlags, 4,
         [](AActor* A) { return A->HasPawnFlag(); }},
    };
    for (const FCase& C : Cases)
    {
        // Trying all 32 bits shows both that the right bit turns the query on and that no other
        // bit of the word does. Each bit is tried set and then cleared, with the rest of the word
        // left as it was.
        for (s32 Bit = 0; Bit < 32; Bit++)
        {
            const u32 Saved = C.Owner->*C.Word;
            // The constant is unsigned so that the shift by 31 in the last round is well defined.
            C.Owner->*C.Word = Saved | (1u << Bit);
            const bool On = C.Query(C.Owner) != 0;
            C.Owner->*C.Word = Saved & ~(1u << Bit);
            const bool Off = C.Query(C.Owner) != 0;
            // The word is put back before the results are judged, so each bit starts from the same
            // state and no flag, such as the one for being deleted, stays set on an object that
            // later cases or the fixture still use.
            C.Owner->*C.Word = Saved;
            // The right side reads as (Bit == C.Bit) || Off. For bit 19 of the first case it is
            // true, so the query must be on. For bit 3 it comes down to Off, so setting the bit
            // must give the same answer as clearing it.
            EXPECT_EQ(On, Bit == C.Bit || Off) << C.What << ", bit " << Bit << " set";
            if (Bit == C.Bit)
            {
                // With its own bit cleared the query must be off, which shows that nothing else in
                // the object's state turns it on.
                EXPECT_FALSE(Off) << C.What << ": cleared";
            }
        }
    }
}

} // namespace
