// Test support for the mesh classes: concrete LOD and skeletal meshes (the
// primitive collision slots answer "no hit" until the primitive code
// exists), an instance whose update runs a test's callback inside the update
// bracket, a skin converter that records every call, a skinned-draw host
// that records the set-up, and a builder of small skeletal meshes in memory.
#pragma once

#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/world/collision/trace_hit.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

template <class TBase> class TPlainPrimitiveSlots : public TBase
{
public:
    s32 CheckPoint(FTraceHit&, AActor*, const FVector&, const FVector&) override { return 1; }
    s32 CheckLine(FTraceHit&, AActor*, const FVector&, const FVector&, const FVector&, u32, u32) override
    {
        return 1;
    }
    FVector GetCollisionExtent(AActor*) override { return FVector{}; }
    FVector GetCollisionCentre(AActor*) override { return FVector{}; }
};

// An instance whose UpdateAnimation runs OnUpdate between BeginUpdate and
// EndUpdate, as the skeletal instance's update does around its events.
class UTestMeshInstance : public ULodMeshInstance
{
    DECLARE_CLASS(UTestMeshInstance, ULodMeshInstance, 0, Core)
public:
    UTestMeshInstance() {}
    static inline std::function<void(UTestMeshInstance*)> OnUpdate;
    static inline bool AliveAtEndOfUpdate = false;
    static inline s32 Destroyed = 0; // instances destroyed so far
    void DestroyObject() override
    {
        Destroyed++;
        ULodMeshInstance::DestroyObject();
    }
    s32 UpdateAnimation(s32 Flag, float DeltaTime) override
    {
        (void)Flag, (void)DeltaTime;
        BeginUpdate();
        if (OnUpdate) OnUpdate(this);
        AliveAtEndOfUpdate = UObject::IsValidObject(this);
        EndUpdate();
        return 1;
    }
};

class UTestLodMesh : public TPlainPrimitiveSlots<ULodMesh>
{
    DECLARE_CLASS(UTestLodMesh, ULodMesh, 0, Core)
public:
    UTestLodMesh() {}
    // The instance class to answer; null keeps the LOD mesh's.
    static inline UClass* InstanceClass = nullptr;
    UClass* GetInstanceClass() override
    {
        return InstanceClass ? InstanceClass : ULodMesh::GetInstanceClass();
    }
    FBox GetDrawBox(AActor*) override { return BoundingBox; }
    FSphere GetDrawSphere(AActor*) override { return BoundingSphere; }
    FBox GetCollisionBox(AActor*) override { return BoundingBox; }
};

class UTestSkeletalMesh : public TPlainPrimitiveSlots<USkeletalMesh>
{
    DECLARE_CLASS(UTestSkeletalMesh, USkeletalMesh, 0, Core)
public:
    UTestSkeletalMesh() {}
};

// Records every converter call as one line of text; BuildBatches appends one
// batch naming the bone count.
class FRecordingSkinConverter : public FSkinConverter
{
public:
    std::vector<std::string> Calls;
    void ResizePoints(s32 Count) override { Note("ResizePoints " + std::to_string(Count)); }
    void SetPoint(s32 Index, const FVector& Position, const FVector& Normal, float Scale) override
    {
        Note("SetPoint " + std::to_string(Index) + " " + F(Position.X) + "," + F(Position.Y) + "," +
             F(Position.Z) + " n" + F(Normal.X) + "," + F(Normal.Y) + "," + F(Normal.Z) + " s" + F(Scale));
    }
    void AddInfluence(s32 Index, u16 Weight, u16 Bone) override
    {
        Note("AddInfluence " + std::to_string(Index) + " " + std::to_string(Weight) + " " +
             std::to_string(Bone));
    }
    void NormalizeWeights(s32 Index) override { Note("NormalizeWeights " + std::to_string(Index)); }
    void ReserveVertices(s32 Count) override { Note("ReserveVertices " + std::to_string(Count)); }
    void AddVertex(s32 PointIndex, float U, float V) override
    {
        Note("AddVertex " + std::to_string(PointIndex) + " " + F(U) + "," + F(V));
    }
    void ClearPoints() override { Note("ClearPoints"); }
    void AddTriangles(s32 Count, const u16* Indices) override
    {
        std::string Text = "AddTriangles " + std::to_string(Count);
        for (s32 i = 0; i < Count * 3; i++)
            Text += " " + std::to_string(Indices[i]);
        Note(Text);
    }
    void BuildBatches(s32 BoneCount, TArray<FSkinBatch>& Batches) override
    {
        Note("BuildBatches " + std::to_string(BoneCount));
        FSkinBatch Batch;
        Batch.BoneCount = BoneCount;
        Batches.AddItem(Batch);
    }
    void ClearVertices() override { Note("ClearVertices"); }

private:
    void Note(std::string Text) { Calls.push_back(std::move(Text)); }
    static std::string F(float Value)
    {
        char Buffer[32];
        std::snprintf(Buffer, sizeof(Buffer), "%g", double(Value));
        return Buffer;
    }
};

// Records the skinned set-up as text.
class FRecordingSkinnedDraw : public FLayeredRenderBackend
{
public:
    FRecordingSkinnedDraw() : FLayeredRenderBackend(RBP_SkinnedDraw) {}
    bool Open = true;
    std::vector<std::string> Calls;
    bool IsDrawingStarted() override { return Open; }
    void QueueCommand(u32 Word) override { Calls.push_back(Hex(Word)); }
    void QueueCommands4(const u32 (&Words)[4]) override
    {
        Calls.push_back(Hex(Words[0]) + " " + Hex(Words[1]) + " " + Hex(Words[2]) + " " + Hex(Words[3]));
    }
    void SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags) override
    {
        Calls.push_back("blend " + std::to_string(BlendMode) + " +" + Hex(SetFlags) + " -" + Hex(ClearFlags));
    }

private:
    static std::string Hex(u32 Value)
    {
        char Text[16];
        std::snprintf(Text, sizeof(Text), "%x", Value);
        return Text;
    }
};

// Installs a recording converter for a scope.
class FScopedRecordingConverter
{
public:
    FScopedRecordingConverter() : SavedConverter(GPSPSkinConverter) { GPSPSkinConverter = &Converter; }
    ~FScopedRecordingConverter() { GPSPSkinConverter = SavedConverter; }
    FRecordingSkinConverter Converter;

private:
    FSkinConverter* SavedConverter;
};

// An object's stored form through the object-reference archives of the
// object tests (package-like when Persistent), and the load of such bytes
// into an object; LoadObjectBytes returns the reader's error word.
TArray<u8> SaveObjectBytes(UObject* Object, bool Persistent = true);
u32 LoadObjectBytes(TArray<u8>& Bytes, UObject* Object, bool Persistent = true);

// Fills a skeletal mesh in memory: BoneNames.size() bones in a chain (bone i
// under bone i - 1), one alias, one bound sphere and one capsule, four points
// on the corners of a unit square with one or two influences each, four
// wedges and two faces making one section, and a 2 x 1 cell table.
void BuildTestSkeleton(USkeletalMesh& Mesh, const std::vector<const char*>& BoneNames);
