// Actor render records: transform, bounds, blending, zones, fog zone and
// ambient colour of an actor the scene draws.
#include "engine/render/actor_render_record.h"

#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/world/level.h"

// Works out what the renderer must know about one actor before drawing it. Update runs in stages
// that feed each other: the matrix decides whether bounds and zones are recomputed, the zones give
// the ambient colour, and that colour may be written back to the actor's cache. A refresh skips
// blending, and skips bounds and zones too while the matrix stays equal. The fog choice reads
// GRenderViewZone, so that must be set before Update runs. A group takes its blending from its
// members' records, so those have to be up to date first.
s32 GRenderViewZone = -1;

namespace
{
constexpr u32 kRecordZoneFog = 0x4; // AZoneInfo::ZoneFlags: distance fog
constexpr s32 kMaxRecordZones = 4;

u8 ActorLightType(const AActor* Actor)
{
    return Actor->LightType;
}

// The zone actor of a model zone: its table entry, or the level info.
AZoneInfo* RecordZoneActor(const AActor* Actor, s32 Zone)
{
    const UModel* Model = Actor->Level ? Actor->Level->Model : nullptr;
    if (Model && Zone >= 0 && Zone < MODEL_MAX_ZONES && Model->Zones[Zone].ZoneActor)
        return Model->Zones[Zone].ZoneActor;
    return Actor->LevelInfo;
}

// The leaf's zone, or -1 for a leaf index the model lacks (leaf lists come
// from level data).
s32 LeafZone(const UModel* Model, s32 Leaf)
{
    if (!Model || Leaf < 0 || Leaf >= Model->Leaves.Num()) return -1;
    return Model->Leaves[Leaf].Zone;
}
} // namespace

// Members left out of the initializer list take their defaults from the class, among them
// ZoneCount 0. A copy therefore carries a finished ambient colour but no zones to work it out from
// again.
FActorRenderRecord::FActorRenderRecord(const FActorRenderRecord& Other)
    : Actor(Other.Actor), LocalToWorld(Other.LocalToWorld), WorldBox(Other.WorldBox),
      WorldSphere(Other.WorldSphere), AmbientColour(Other.AmbientColour), NeedsBlending(Other.NeedsBlending),
      Reserved(Other.Reserved), FogZone(Other.FogZone),
      Flags((Other.Flags & (ARR_DeferredLast | ARR_LevelState)) | ARR_Built)
{
}

void FActorRenderRecord::Update(s32 Full)
{
    Lights = nullptr;
    // A refresh leaves ARR_Built clear; only a full update sets it again.
    Flags &= ~(ARR_Inherited | ARR_Built);
    if (Full) Flags |= ARR_Built;

    // Transform.
    UMeshInstance* Instance =
        (Actor->DrawType == DT_Mesh && Actor->Mesh) ? Actor->Mesh->GetInstanceForActor(Actor) : nullptr;
    const FMatrix Matrix = Instance ? Instance->GetMeshToWorldMatrix() : Actor->GetLocalToWorldMatrix();
    bool bChanged = Full != 0;
    bool bCopyAmbient = false;
    const bool bNeverRendered = Actor->LastDrawnTime == 0.0f;
    if (Full)
    {
        PersistentLights = nullptr;
        LocalToWorld = Matrix;
        if (Actor->DrawType == DT_Mesh && bNeverRendered && ActorLightType(Actor) == 0) bCopyAmbient = true;
        if (Actor->DrawType == DT_StaticMesh && Actor->StaticMesh)
        {
            StaticMeshToWorld = FMatrix::FromLocationRotationScale(
                Actor->Rotation, Actor->DrawScale3D, Actor->Location, Actor->PivotOffset,
                Actor->DrawScale * Actor->StaticMesh->DrawnScale());
            LocalToWorld = Actor->GetLocalToWorldMatrix();
        }
    }
    else
    {
        // Float by float: only an exact match of all 16 skips the bounds and zones.
        for (s32 Row = 0; Row < 4; Row++)
            for (s32 Col = 0; Col < 4; Col++)
                bChanged |= Matrix.M[Row][Col] != LocalToWorld.M[Row][Col];
        if (bChanged) LocalToWorld = Matrix;
    }

    if (bChanged)
    {
        // Bounds.
        UPrimitive* Primitive = Actor->GetPrimitive(0);
        // A group's box is taken over as it stands, without LocalToWorld, while its sphere is
        // transformed like that of other actors. Without a primitive the former sphere stays, and
        // outside groups the former box too.
        if (Actor->IsA(AStaticMeshGroup::StaticClass()))
        {
            WorldBox = static_cast<AStaticMeshGroup*>(Actor)->GroupBounds;
            if (Primitive) WorldSphere = Primitive->GetDrawSphere(Actor).TransformByMatrix(LocalToWorld);
        }
        else if (Primitive)
        {
            WorldBox = Primitive->GetDrawBox(Actor).TransformByMatrix(LocalToWorld);
            WorldSphere = Primitive->GetDrawSphere(Actor).TransformByMatrix(LocalToWorld);
        }
    }

    // Worked out only on a full update: a material swapped later leaves NeedsBlending as it was
    // until the next one.
    if (Full)
    {
        // Blending.
        NeedsBlending = 0;
        Reserved = 0;
        Flags &= ~ARR_LevelState;
        if (Actor->IsA(AStaticMeshGroup::StaticClass()))
        {
            // One blending member makes the whole group blend. Members that are null or have no
            // record yet add nothing.
            for (AStaticMeshActor* Member : static_cast<AStaticMeshGroup*>(Actor)->Members)
                if (Member && Member->RenderProxy)
                    NeedsBlending |= static_cast<FActorRenderRecord*>(Member->RenderProxy)->NeedsBlending;
        }
        else if (Actor->DrawType == DT_StaticMesh && Actor->StaticMesh)
        {
            if (bNeverRendered && !(Actor->RenderFlags & (RNF_StaticLighting | RNF_NoAmbientCopy)) &&
                ActorLightType(Actor) == 0)
                bCopyAmbient = true;
            UStaticMesh* Mesh = Actor->StaticMesh;
            for (s32 i = 0; i < Mesh->Sections.Array.Num(); i++)
            {
                // The display list hangs on the mesh, not on this record, so an override on one
                // actor changes the path for others that draw the same mesh.
                UMaterial* Material = Actor->GetMaterialOverride(i);
                // An override sends the mesh down the per-section path (a
                // mesh not yet built has no record to mark).
                if (Material && Mesh->m_displayList) Mesh->m_displayList->m_MeshDisplayList = 0;
                if (!Material) Material = Mesh->Sections.Array[i].Material;
                if (Material && Material->NeedsBlending()) NeedsBlending = 1;
            }
        }
        else if (Actor->DrawType == DT_Emitter)
            NeedsBlending = 1;
    }

    const UModel* Model = Actor->Level ? Actor->Level->Model : nullptr;
    if (bChanged)
    {
        // Zones: those of the actor's leaves connected to its own zone.
        ZoneCount = 0;
        // One bit for each zone already listed. The range test in the loop must come before the
        // shift, as shifting by a negative count or by 64 or more is undefined.
        u64 Seen = 0;
        const s32 OwnZone = Actor->ZoneNumber;
        for (s32 Leaf : Actor->RenderLeaves)
        {
            if (ZoneCount == kMaxRecordZones) break;
            const s32 Z = LeafZone(Model, Leaf);
            if (Z < 0 || Z >= MODEL_MAX_ZONES || (Seen & (1ull << Z))) continue;
            // An own zone of 0 accepts each leaf zone. Otherwise its mask decides: with OwnZone 3,
            // only bit 5 set and leaves in zones 5, 5 and 7, the list becomes just 5. Model is not
            // null here, since LeafZone gives -1 for a null model.
            if (OwnZone == 0 || (Model->Zones[OwnZone].ConnectedZones & (1ull << Z)))
            {
                Zones[ZoneCount++] = Z;
                Seen |= 1ull << Z;
            }
        }
        // Fog zone: the view's own zone decides at once; otherwise the last
        // fogged leaf zone wins.
        FogZone = nullptr;
        // This pass looks at leaves whether connected or not, and past the four-zone limit. With
        // GRenderViewZone at -1 no leaf matches the view, so the last fogged one is used.
        for (s32 Leaf : Actor->RenderLeaves)
        {
            const s32 Z = LeafZone(Model, Leaf);
            if (Z < 0) continue;
            AZoneInfo* ZoneActor = RecordZoneActor(Actor, Z);
            const bool bFog = ZoneActor && (ZoneActor->ZoneFlags & kRecordZoneFog);
            // A view zone without fog also clears what earlier leaves set, and the break keeps
            // later leaves from setting it again.
            if (Z == GRenderViewZone)
            {
                FogZone = bFog ? ZoneActor : nullptr;
                break;
            }
            if (bFog) FogZone = ZoneActor;
        }
    }

    // Ambient colour, every update.
    FPlane Sum = {};
    if (ZoneCount > 0)
    {
        for (s32 i = 0; i < ZoneCount; i++)
        {
            const AZoneInfo* Z = RecordZoneActor(Actor, Zones[i]);
            if (!Z || !Actor->Level) continue;
            const FPlane C =
                Actor->Level->ConvertHSVToColor(Z->AmbientHue, Z->AmbientSaturation, Z->AmbientBrightness);
            Sum = FPlane{Sum.X + C.X, Sum.Y + C.Y, Sum.Z + C.Z, Sum.W + C.W};
        }
        // The plain average: 0.2 in one zone and 0.6 in another give 0.4.
        const float Inv = 1.0f / float(ZoneCount);
        Sum = FPlane{Sum.X * Inv, Sum.Y * Inv, Sum.Z * Inv, Sum.W * Inv};
    }
    else
    {
        // Without zones the level's default is used as a grey: a brightness of 51 gives 0.2 in the
        // first three channels.
        const float Default =
            Actor->LevelInfo ? float(Actor->LevelInfo->DefaultAmbientBrightness) / 255.0f : 0.0f;
        Sum = FPlane{Default, Default, Default, 0.0f};
    }
    const float Glow = float(Actor->Glow) / 255.0f;
    AmbientColour = FColor::FromFloatRGBA(Sum.X + Glow, Sum.Y + Glow, Sum.Z + Glow, Sum.W);

    Queued = 0;
    if (bCopyAmbient)
    {
        Actor->AmbientCache[0] = AmbientColour.R;
        Actor->AmbientCache[1] = AmbientColour.G;
        Actor->AmbientCache[2] = AmbientColour.B;
    }
}
