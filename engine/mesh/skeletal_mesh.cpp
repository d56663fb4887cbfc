/*
 * Loads a skinned mesh, turns its source geometry into skin batches ready to draw, and answers
 * bounds and material queries for the mesh and its per-actor instance. Control runs from Serialize
 * into BuildAtLoad, which checks the skeleton, the bound primitives and the skin source in that
 * order, builds one batch list per section and then empties the source arrays. The batch lists can
 * instead come from, or also be written to, the global link-list archive. SkinDataRefs owns the
 * lists by raw pointer and must stay parallel to Sections. The instance part holds copies of the
 * mesh's bounds, which the box and sphere queries choose between.
 */
#include "engine/mesh/skeletal_mesh.h"

#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "engine/actor/actor.h"

#include <cmath>

USkeletalMesh::USkeletalMesh()
{
    // 0 is also the index of the first bone, so an aim bone that FinishLoad does not find cannot
    // be told apart from bone 0.
    AimSpineBone = AimNeckBone = AimHeadBone = AimUpperArmBone = AimForearmBone = AimHandBone = 0;
    SkinScale = 0.0f;
    RawWord = 0;
    DefaultAnimation = nullptr;
}

UClass* USkeletalMesh::GetInstanceClass()
{
    return USkeletalMeshInstance::StaticClass();
}

void USkeletalMesh::FinishLoad()
{
    ULodMesh::FinishLoad();
    if (RefSkeleton.Num() == 0) return;
    struct FAimBone
    {
        const char* Name;
        u8 USkeletalMesh::*Field;
    };
    static constexpr FAimBone AimBones[] = {
        {"B Head", &USkeletalMesh::AimHeadBone},         {"B Neck", &USkeletalMesh::AimNeckBone},
        {"B Spine2", &USkeletalMesh::AimSpineBone},      {"B R UpperArm", &USkeletalMesh::AimUpperArmBone},
        {"B R ForeArm", &USkeletalMesh::AimForearmBone}, {"B R Hand", &USkeletalMesh::AimHandBone},
    };
    // The texts are turned into names once, so the bone loop below compares names and not strings.
    FName Names[6];
    for (s32 k = 0; k < 6; k++)
        Names[k] = FName::FromText(AimBones[k].Name, 0);
    // Bones past 255 do not fit the byte fields; a missing bone leaves its field as it was.
    const s32 Count = RefSkeleton.Num() < 256 ? RefSkeleton.Num() : 256;
    // Bones are visited in rising order and a match overwrites the field, so when two bones share
    // a name the later one wins. A none name is skipped, since it would otherwise match a bone
    // without a name.
    for (s32 i = 0; i < Count; i++)
        for (s32 k = 0; k < 6; k++)
            if (!Names[k].IsNone() && RefSkeleton[i].Name == Names[k])
            {
                this->*AimBones[k].Field = u8(i);
                break;
            }
}

void USkeletalMesh::FreeSkinData()
{
    // Entries may be null, because BuildSection pads the list with null pointers; deleting null
    // does nothing. Emptying the list afterwards makes a second call harmless, which matters as
    // both the load and DestroyObject come here.
    for (TArray<FSkinBatch>* Batches : SkinDataRefs)
        delete Batches;
    SkinDataRefs.Empty();
}

void USkeletalMesh::DestroyObject()
{
    FreeSkinData();
    ULodMesh::DestroyObject();
}

void USkeletalMesh::Serialize(FArchive& Ar)
{
    ULodMesh::Serialize(Ar);
    if (Ar.IsSaving()) LodFormat = 1;
    // The scale is derived from the bounds and not stored, and it must be set before BuildAtLoad
    // passes it to the converter. A box of 2 x 4 x 4 has the half-extent (1, 2, 2) of length 3,
    // which gives 9.
    SkinScale = 3.0f * ((BoundingBox.Max - BoundingBox.Min) * 0.5f).Size();
    // With "-ul" the skin source data come from the link-list file instead.
    const bool LinkListRead = GUseLinkList != 0;
    if (!LinkListRead) Ar << SkinPoints;
    // The order of these statements is the file layout, so loading and saving must go through the
    // same sequence. The skin source is left out in link-list mode, so such a file is laid out
    // differently.
    Ar << RefSkeleton << DefaultAnimation << RawWord;
    if (!LinkListRead) Ar << InfluenceLists << InfluencePairs;
    Ar << BoneAliases << BoneAliasTargets << AliasCoords;
    Ar << BoundPoints << BoundCapsules << BoundSpheres;
    Ar << Sections << CellTable;
    // A persistent archive carries no normals, which is why BuildAtLoad computes them when the
    // array is empty.
    if (!Ar.IsPersistent())
    {
        Ar << PointNormals;
        for (FLodModel& Group : SectionGroups)
            Ar << Group;
        Ar << InverseRefPose;
    }
    // This has to come last: the build reads nearly everything loaded above and then empties the
    // source arrays.
    if (Ar.IsLoading()) BuildAtLoad(Ar);
}

// Bone 0 is not tested, as it has no earlier bone to name. Bone 3 may name 0, 1 or 2; a parent
// below its child also rules out cycles. An empty skeleton passes.
bool USkeletalMesh::SkeletonIsValid() const
{
    // Parent indices come from the file: each must name an earlier bone.
    for (s32 i = 1; i < RefSkeleton.Num(); i++)
        if (RefSkeleton[i].ParentIndex < 0 || RefSkeleton[i].ParentIndex >= i) return false;
    return true;
}

bool USkeletalMesh::BoundPrimitivesAreValid() const
{
    // Points are checked against the skeleton first, then capsules and spheres against the points,
    // so a primitive that passes leads to an existing bone.
    for (const FBoundPoint& Point : BoundPoints)
        if (Point.Bone < 0 || Point.Bone >= RefSkeleton.Num()) return false;
    const s32 Points = BoundPoints.Num();
    auto InRange = [Points](s32 Index) { return Index >= 0 && Index < Points; };
    for (const FBoundCapsule& Capsule : BoundCapsules)
        if (!InRange(Capsule.PointA) || !InRange(Capsule.PointB)) return false;
    for (const FBoundSphere& Sphere : BoundSpheres)
        if (!InRange(Sphere.Point)) return false;
    return true;
}

bool USkeletalMesh::SkinSourceIsValid() const
{
    const s32 Points = SkinPoints.Num();
    // Influence point indices, pair ranges and the bones the pairs name come
    // from the file: a bone the skeleton lacks would have the skin's batches
    // index past the pose's bone matrices.
    for (s32 i = 0; i < InfluenceLists.Num(); i++)
    {
        const FInfluenceList& List = InfluenceLists[i];
        // List i holds the points with exactly i + 1 influences, stored as consecutive pairs. List
        // 2 with 10 points therefore needs 30 pairs from FirstPair on. The 64-bit product and sum
        // keep a large count from wrapping round and passing the test.
        const s64 Needed = s64(List.PointIndices.Num()) * (i + 1);
        if (List.FirstPair < 0 || List.FirstPair + Needed > InfluencePairs.Num()) return false;
        for (u16 Point : List.PointIndices)
            if (Point >= Points) return false;
        for (s64 Pair = List.FirstPair; Pair < List.FirstPair + Needed; Pair++)
            if (InfluencePairs[s32(Pair)].Bone >= RefSkeleton.Num()) return false;
    }
    // Normals may be absent, since they can be computed, but a list shorter than the points would
    // be read past its end in BuildSection.
    if (PointNormals.Num() != 0 && PointNormals.Num() < Points) return false;
    // Wedge point indices and face wedge indices come from the file.
    for (const FLodWedge& Wedge : LodWedges)
        if (Wedge.PointIndex >= Points) return false;
    for (const FLodFace& Face : LodFaces)
        if (Face.Wedge0 >= LodWedges.Num() || Face.Wedge1 >= LodWedges.Num() ||
            Face.Wedge2 >= LodWedges.Num())
            return false;
    // Each section's faces must lie in the face list and use its own wedges.
    for (const FLodSection& Section : Sections)
    {
        if (Section.FirstWedge + Section.NumWedges > LodWedges.Num()) return false;
        if (Section.FirstFace + Section.NumFaces > LodFaces.Num()) return false;
        // BuildSection subtracts FirstWedge from these indices and keeps 16 bits, so a wedge below
        // the section's range would wrap to a large vertex number.
        for (s32 f = Section.FirstFace; f < Section.FirstFace + Section.NumFaces; f++)
            for (u16 Wedge : {LodFaces[f].Wedge0, LodFaces[f].Wedge1, LodFaces[f].Wedge2})
                if (Wedge < Section.FirstWedge || Wedge >= Section.FirstWedge + Section.NumWedges)
                    return false;
    }
    return true;
}

bool USkeletalMesh::SkinBatchesAreValid() const
{
    for (const TArray<FSkinBatch>* Batches : SkinDataRefs)
        for (const FSkinBatch& Batch : *Batches)
        {
            // The count is tested before the loop uses it, so Bones is not read beyond kMaxBones
            // entries.
            if (Batch.BoneCount < 1 || Batch.BoneCount > FSkinBatch::kMaxBones) return false;
            for (s32 k = 0; k < Batch.BoneCount; k++)
                if (Batch.Bones[k] >= RefSkeleton.Num()) return false;
        }
    return true;
}

void USkeletalMesh::BuildPointNormals()
{
    PointNormals.Empty(SkinPoints.Num() > 0 ? SkinPoints.Num() : 0);
    PointNormals.AddZeroed(SkinPoints.Num());
    for (const FLodFace& Face : LodFaces)
    {
        const s32 I0 = LodWedges[Face.Wedge0].PointIndex;
        const s32 I1 = LodWedges[Face.Wedge1].PointIndex;
        const s32 I2 = LodWedges[Face.Wedge2].PointIndex;
        const FVector P0 = SkinPoints[I0], P1 = SkinPoints[I1], P2 = SkinPoints[I2];
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // large faces weigh more in the sum at each point.
        const FVector N = (P0 - P1).Cross(P2 - P0);
        PointNormals[I0] = PointNormals[I0] + N;
        PointNormals[I1] = PointNormals[I1] + N;
        PointNormals[I2] = PointNormals[I2] + N;
    }
    // The small term keeps the divisor above zero. A point that no face uses has a zero sum and
    // ends with a zero normal instead of a division by zero.
    for (FVector& Sum : PointNormals)
        Sum = Sum * (1.0f / std::sqrt(Sum.SizeSquared() + 0.001f));
}

// Fills the converter with weighted points, then the section's vertices, then its triangles, and
// lets it write the batches. Needs source data that passed SkinSourceIsValid and a normal for
// every point, as the indices are used here without further checks.
void USkeletalMesh::BuildSection(FLodSection& Section, s32 Index)
{
    while (SkinDataRefs.Num() <= Index)
        SkinDataRefs.AddItem(nullptr);
    delete SkinDataRefs[Index];
    // The new list is stored before the converter is asked for, so without a converter the section
    // still has an empty list and the two arrays stay parallel.
    SkinDataRefs[Index] = new TArray<FSkinBatch>();
    FSkinConverter* Converter = GetSkinConverter();
    if (!Converter) return;

    Converter->ResizePoints(SkinPoints.Num());
    for (s32 i = 0; i < InfluenceLists.Num(); i++)
    {
        // Pair runs on across the points of the list. With i = 1 and FirstPair = 10, the first
        // point takes pairs 10 and 11 and the second takes 12 and 13.
        s32 Pair = InfluenceLists[i].FirstPair;
        for (u16 Point : InfluenceLists[i].PointIndices)
        {
            Converter->SetPoint(Point, SkinPoints[Point], PointNormals[Point], SkinScale);
            for (s32 k = 0; k <= i; k++, Pair++)
                Converter->AddInfluence(Point, InfluencePairs[Pair].Weight, InfluencePairs[Pair].Bone);
            // Weights can only be normalised once all of the point's influences have been added.
            Converter->NormalizeWeights(Point);
        }
    }
    Converter->ReserveVertices(Section.NumWedges);
    for (s32 w = Section.FirstWedge; w < Section.FirstWedge + Section.NumWedges; w++)
        Converter->AddVertex(LodWedges[w].PointIndex, LodWedges[w].U, LodWedges[w].V);
    // The points are cleared only after the vertices, which refer to them by index, have been
    // added.
    Converter->ClearPoints();

    TArray<u16> Triangles;
    if (Section.NumFaces > 0) Triangles.Empty(Section.NumFaces * 3);
    // Wedge indices count through the whole mesh, while the converter holds this section's
    // vertices only. With FirstWedge 100, wedge 103 becomes vertex 3.
    for (s32 f = Section.FirstFace; f < Section.FirstFace + Section.NumFaces; f++)
        for (u16 Wedge : {LodFaces[f].Wedge0, LodFaces[f].Wedge1, LodFaces[f].Wedge2})
            Triangles.AddItem(u16(Wedge - Section.FirstWedge));
    Converter->AddTriangles(Section.NumFaces, Triangles.GetData());
    Converter->BuildBatches(RefSkeleton.Num(), *SkinDataRefs[Index]);
    Converter->ClearVertices();
}

void USkeletalMesh::SerializeSkinData(FArchive& Ar)
{
    // When saving this is the number of lists; when loading the value is overwritten by the one
    // read.
    FPackedIndex Count{SkinDataRefs.Num()};
    Ar << Count;
    if (Ar.IsLoading())
    {
        FreeSkinData();
        // A refused count leaves no lists, and a read error ends the loop early; BuildAtLoad
        // compares the number of lists with Sections to notice a shortfall.
        if (!CheckArchiveCount(Ar, Count.Value, 1)) return;
        for (s32 i = 0; i < Count.Value && !Ar.Error; i++)
        {
            TArray<FSkinBatch>* Batches = new TArray<FSkinBatch>();
            Ar << *Batches;
            SkinDataRefs.AddItem(Batches);
        }
        return;
    }
    for (TArray<FSkinBatch>* Batches : SkinDataRefs)
    {
        // A null entry is written as an empty array, so the number of arrays still matches the
        // count written before them.
        TArray<FSkinBatch> Empty;
        Ar << (Batches ? *Batches : Empty);
    }
}

void USkeletalMesh::BuildAtLoad(FArchive& Ar)
{
    if (!SkeletonIsValid())
    {
        Ar.Error = 1;
        // With no bones left, any bound point or influence pair fails the checks that follow, so a
        // bad skeleton also costs the mesh its primitives and its skin.
        RefSkeleton.Empty();
    }
    // Mended: bound point bones and primitive point indices come from the file and are checked here, once;
    // a mesh whose primitives do not hold together keeps none, so traces test its cylinder.
    if (!BoundPrimitivesAreValid())
    {
        Ar.Error = 1;
        BoundPoints.Empty();
        BoundCapsules.Empty();
        BoundSpheres.Empty();
    }
    const bool LinkListRead = GUseLinkList != 0;
    if (!LinkListRead)
    {
        // Lists from an earlier load go first, so a refused skin leaves none behind.
        FreeSkinData();
        if (!SkinSourceIsValid())
        {
            // Nothing of the skin can be drawn safely: keep no sections.
            Ar.Error = 1;
            Sections.Empty();
        }
        else
        {
            if (PointNormals.Num() == 0) BuildPointNormals();
            for (s32 i = 0; i < Sections.Num(); i++)
            {
                FLodSection& Section = Sections[i];
                Section.DrawState = 0;
                BuildSection(Section, i);
                Section.Indices.Indices.Empty();
                Section.TempCount = 0;
            }
        }
    }
    // Runs after the build, as it writes the batches just made. A mesh whose skin was refused
    // still writes its count, which is 0.
    if (GMakeLinkList && GLinkListArchive) SerializeSkinData(*GLinkListArchive);
    if (LinkListRead)
    {
        if (GLinkListArchive) SerializeSkinData(*GLinkListArchive);
        // The batches come from outside: a section without its batches is not
        // kept, nor are any when a batch names a bone the skeleton lacks (its
        // draw would read a bone matrix past the pose's).
        if (SkinDataRefs.Num() != Sections.Num() || !SkinBatchesAreValid())
        {
            // The error is set on the mesh's own archive, although the batches were read from the
            // link-list one.
            Ar.Error = 1;
            FreeSkinData();
            Sections.Empty();
        }
    }
    // Both paths end here. From now on the sections have nothing to be rebuilt from, so
    // BuildSection must not be called again until the source is loaded anew.
    SkinPoints.Empty();
    PointNormals.Empty();
    LodWedges.Empty();
    InfluenceLists.Empty();
    InfluencePairs.Empty();
    LodFaces.Empty();
    LodIndices.Empty();
}

namespace
{
UMeshInstance* InstanceFor(USkeletalMesh* Mesh, AActor* Actor)
{
    return Mesh->GetInstanceForActor(Actor);
}
// The instance's box for an actor whose bounds follow its pose, else the mesh's.
bool UsesInstanceBounds(UMeshInstance* Instance, AActor* Actor)
{
    return Actor && Instance && (Actor->ListFlags & LF_AnimatedBounds) && Instance->BoundingBox.IsValid;
}
} // namespace

FBox USkeletalMesh::GetDrawBox(AActor* Actor)
{
    UMeshInstance* Instance = InstanceFor(this, Actor);
    // Unlike the sphere and collision queries, this one takes the instance's box without asking
    // for LF_AnimatedBounds.
    if (Actor && Instance && Instance->BoundingBox.IsValid) return Instance->BoundingBox;
    return BoundingBox;
}

FSphere USkeletalMesh::GetDrawSphere(AActor* Actor)
{
    UMeshInstance* Instance = InstanceFor(this, Actor);
    return UsesInstanceBounds(Instance, Actor) ? Instance->BoundingSphere : BoundingSphere;
}

FBox USkeletalMesh::GetCollisionBox(AActor* Actor)
{
    UMeshInstance* Instance = InstanceFor(this, Actor);
    const FBox& Box = UsesInstanceBounds(Instance, Actor) ? Instance->BoundingBox : BoundingBox;
    // Without an instance there is no matrix, so the box is returned in mesh space.
    if (!Instance) return Box;
    return Box.TransformByMatrix(Instance->GetMeshToWorldMatrix());
}

// ---------------------------------------------------------------------------
// The instance.

USkeletalMeshInstance::USkeletalMeshInstance()
{
    // Rates multiply the step time: 8 over a step of 0.05 seconds allows an aim angle to move 0.4
    // radians.
    AimSteerRate = 8.0f;
    AimRelaxRate = 8.0f;
}

void USkeletalMeshInstance::Serialize(FArchive& Ar)
{
    ULodMeshInstance::Serialize(Ar);
    if (Ar.IsPersistent()) return;
    // SkinningMatrices, BoneMatrices and WorldBoundPoints are not in the list; they are derived
    // from the pose.
    Ar << Channels << BoneScaleOverrides << BoneLocalOverrides << BoneWorldOverrides << LinkedAnims
       << LinkedAnimState << BoneRotations << BonePositions << PoseWordsA << PoseVectors << PoseWordsB
       << PoseBytes << BoneCoords << FinalBoneCoords;
}

void USkeletalMeshInstance::SetActor(AActor* InActor)
{
    Actor = InActor;
    if (InActor && InActor->Mesh)
    {
        // These are copies, so later changes to the instance's box leave the mesh alone. A null
        // actor, or one without a mesh, keeps the bounds the instance had.
        BoundingBox = InActor->Mesh->BoundingBox;
        BoundingSphere = InActor->Mesh->BoundingSphere;
    }
}

UObject* USkeletalMeshInstance::GetMaterial(s32 Index, AActor* InActor)
{
    ULodMesh* Lod = ULodMesh::CastObject(Mesh);
    const s32 Count = Lod ? Lod->Materials.Num() : 0;
    // Dereferences Lod, so it may only be called with an index below Count: a Count above 0
    // implies that Lod is not null.
    auto MaterialAt = [&](s32 i) { return reinterpret_cast<UObject*>(Lod->Materials[i]); };
    // A negative index has no override: the list starts at 0.
    if (InActor && Index >= 0)
        if (UMaterial* Override = InActor->GetMaterialOverride(Index))
            return reinterpret_cast<UObject*>(Override);
    // Only positive indices here: a negative one would read before the list.
    if (Index > 0 && Index < Count) return MaterialAt(Index);
    // Reached by index 0, negative indices and those past the end. With 3 materials, index 5 gives
    // the actor's first override if its list has entries, else material 0; index -1 gives that
    // override or null.
    if (InActor && InActor->MaterialOverrides.Num() > 0)
        return reinterpret_cast<UObject*>(InActor->MaterialOverrides[0]);
    if (Index < 0) return nullptr;
    if (Index < Count) return MaterialAt(Index);
    return Count > 0 ? MaterialAt(0) : nullptr;
}
