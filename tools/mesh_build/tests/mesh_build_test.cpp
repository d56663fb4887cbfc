// The mesh builder: its description's rules, and the disc's meshes as the
// engine sees them after a package save and load: the pieces' bounds and
// their collision (traces against a placed, turned piece hit its faces),
// the character's skeleton, skin sections, aim bones and animation set, and
// its pose at known frames of its idle, walk and run.
#include "tools/mesh_build/mesh_build.h"

#include "core/base/launcher_services.h"
#include "core/io/block_file.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/texture.h"
#include "engine/world/collision/trace_hit.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

const std::string kPieces = std::string(HALVORN_DATA_DIR) + "/meshes/pieces.txt";
const std::string kFigure = std::string(HALVORN_DATA_DIR) + "/meshes/figure.txt";

TEST(MeshSources, MalformedDescriptionsAreRefusedWithTheirLine)
{
    const std::string Piece = "static_mesh P\nmaterial M 1 2 3 4 5 6\n";
    const std::string Figure = "skeletal_mesh F\nmaterial M 1 2 3 4 5 6\nbone Root - 0 0 1\n";
    struct FCase
    {
        std::string Text;
        const char* Reason;
    };
    const FCase Cases[] = {
        {"box M 0 0 0 1 1 1\n", "before any mesh"},
        {Piece, "has no shape"},
        {Piece + "box M 0 0 0 1 1\n", "expected box"},
        {Piece + "box N 0 0 0 1 1 1\n", "unknown material"},
        {Piece + "box M 0 0 0 0 1 1\n", "not below"},
        {Piece + "box M 0 0 0 nan 1 1\n", "expected box"},
        {Piece + "box M 0 0 0 1e30 1 1\n", "expected box"},
        {Piece + "prism M 2 10 0 1\n", "sides 3 to 64"},
        {Piece + "prism M 6 0 0 1\n", "radius"},
        {Piece + "material N 1 2 3 4 5 300\n", "0 to 255"},
        {Piece + "material M 1 2 3 4 5 6\n", "second material"},
        {Piece + "bone B - 0 0 0\n", "unknown item"},
        {Piece + "box M 0 0 0 1 1 1\nstatic_mesh P\n", "second mesh"},
        {Figure + "part Root M 0 0 0 1 1 1\n", "no sequence"},
        {Figure + "sequence S 4 10\n", "no shape"},
        {Figure + "bone Arm Leg 0 0 1\n", "unknown parent"},
        {Figure + "bone Root2 - 0 0 1\n", "only the first bone"},
        {Figure + "bone Root Root 0 0 1\n", "second bone"},
        {Figure + "part Leg M 0 0 0 1 1 1\n", "unknown bone"},
        {Figure + "sequence S 0 10\n", "frames 1 to 255"},
        {Figure + "sequence S 256 10\n", "frames 1 to 255"},
        {Figure + "sequence S 4 0\n", "rate above 0"},
        {Figure + "sequence S 4 10\nkey S Root 4 0 0 0\n", "outside its sequence"},
        {Figure + "sequence S 4 10\nkey S Root 1 0 0 0\nkey S Root 1 5 0 0\n", "second key"},
        {Figure + "sequence S 4 10\nkey T Root 1 0 0 0\n", "unknown sequence"},
        {Figure + "sequence S 4 10\nkey S Root 1 0 0\n", "expected key"},
        {"skeletal_mesh \"F\nbone\n", "unclosed quote"},
    };
    for (const FCase& C : Cases)
    {
        std::vector<FMeshSource> Meshes;
        std::string Error;
        EXPECT_FALSE(ParseMeshSources(C.Text, Meshes, Error)) << C.Text;
        EXPECT_NE(Error.find(C.Reason), std::string::npos) << C.Text << " -> " << Error;
        EXPECT_TRUE(Meshes.empty());
    }
    std::vector<FMeshSource> Meshes;
    std::string Error;
    ASSERT_TRUE(ParseMeshSources(Figure + "part Root M 0 0 0 1 1 1 # a comment\nsequence S 4 10\n"
                                          "key S Root 2 0 90 0 0 0 5\n",
                                 Meshes, Error))
        << Error;
    ASSERT_EQ(Meshes.size(), 1u);
    // Sampled between the key and itself a sequence later: the key's turn
    // at its frame, the halfway blend back from the far side.
    FQuat Q;
    FVector P;
    SampleSourceBone(Meshes[0], Meshes[0].Sequences[0], 0, 2, Q, P);
    EXPECT_NEAR(P.Z, 6.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(Q.W), std::sqrt(0.5f), 1e-4f);
}

// The disc's meshes built into a package, written by the package writer at
// the maps' version and loaded back.
class DiscMeshes : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        std::string Error;
        ASSERT_TRUE(ReadMeshSources(kPieces, Pieces, Error)) << Error;
        ASSERT_TRUE(ReadMeshSources(kFigure, Figures, Error)) << Error;
        ASSERT_EQ(Pieces.size(), 3u);
        ASSERT_EQ(Figures.size(), 1u);
        UObject* Package = UObject::FindOrCreatePackage(nullptr, N("BuiltMeshes"));
        std::vector<UObject*> Exports;
        auto Textures = [&](const FMeshSource& Mesh)
        {
            std::vector<UMaterial*> Out;
            for (const FMeshSourceMaterial& M : Mesh.Materials)
            {
                UObject* Found = UObject::FindObject(UTexture::StaticClass(), Package, N(M.Name.c_str()), 0);
                Out.push_back(static_cast<UMaterial*>(Found ? Found : BuildMeshTexture(M, Package)));
            }
            return Out;
        };
        for (const FMeshSource& Piece : Pieces)
            Exports.push_back(BuildStaticMesh(Piece, Textures(Piece), Package));
        USkeletalMesh* Figure = BuildSkeletalMesh(Figures[0], Textures(Figures[0]), Package);
        Figure->DefaultAnimation = BuildMeshAnimation(Figures[0], Package);
        Exports.push_back(Figure);
        FPackageWriteOptions Options;
        Options.FileVersion = 104 | (35u << 16);
        ASSERT_TRUE(Write(Package, Exports, "LoadedMeshes.u", Options));
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
    }
    template <class T> T* Load(const char* Name)
    {
        return static_cast<T*>(UObject::LoadObject(T::StaticClass(), nullptr,
                                                   (std::string("LoadedMeshes.") + Name).c_str(), nullptr,
                                                   LOAD_ReportMissing));
    }
    ATestActor* Place(const char* Name, const FVector& Location, const FRotator& Rotation)
    {
        ATestActor* Actor = new (Scratch, N(Name)) ATestActor;
        Actor->Location = Location;
        Actor->Rotation = Rotation;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = {1, 1, 1, 0};
        return Actor;
    }

    std::vector<FMeshSource> Pieces;
    std::vector<FMeshSource> Figures;
};

TEST_F(DiscMeshes, ThePiecesLoadWithTheirBoundsSectionsAndCollisionTree)
{
    for (const FMeshSource& Source : Pieces)
    {
        UStaticMesh* Mesh = Load<UStaticMesh>(Source.Name.c_str());
        ASSERT_NE(Mesh, nullptr) << Source.Name;
        std::vector<FVector> Corners;
        for (const FMeshSourceShape& Shape : Source.Shapes)
        {
            Corners.push_back(Shape.Min);
            Corners.push_back(Shape.Max);
        }
        const FBox Expected = FBox::FromPoints(Corners.data(), s32(Corners.size()));
        // Prisms reach their radius along X only at a corner: the box is
        // within the source's and touches it along X and Z.
        EXPECT_NEAR(Mesh->BoundingBox.Max.X, Expected.Max.X, 0.01f) << Source.Name;
        EXPECT_NEAR(Mesh->BoundingBox.Min.Z, Expected.Min.Z, 0.01f) << Source.Name;
        EXPECT_NEAR(Mesh->BoundingBox.Max.Z, Expected.Max.Z, 0.01f) << Source.Name;
        EXPECT_LE(Mesh->BoundingBox.Max.Y, Expected.Max.Y + 0.01f) << Source.Name;
        EXPECT_GT(Mesh->BoundingSphere.W, 0.0f);
        ASSERT_EQ(Mesh->Sections.Array.Num(), s32(Source.Materials.size())) << Source.Name;
        s32 Triangles = 0;
        for (const FStaticMeshSection& Section : Mesh->Sections.Array)
        {
            ASSERT_NE(Section.Material, nullptr);
            EXPECT_EQ(Section.Material->GetClass(), UTexture::StaticClass());
            EXPECT_EQ(Section.FirstIndex, 3 * Triangles);
            Triangles += Section.NumTriangles;
        }
        EXPECT_EQ(Mesh->CollisionIndexBuffers[0].Indices.Num(), 3 * Triangles);
        EXPECT_EQ(Mesh->TriangleMarker, -1);

        Mesh->LoadDeferredData();
        EXPECT_EQ(Mesh->RawCollisionNodes.Array.Num(), 0);
        EXPECT_EQ(Mesh->CollisionNodes.Array.Num(), 1 + s32(Source.Shapes.size())) << Source.Name;
        EXPECT_EQ(Mesh->CollisionTriangles.Array.Num(), Triangles) << Source.Name;
        EXPECT_TRUE(Mesh->IsCollisionTreeSound());
    }
    // The textures come along, checked in their two colours.
    UTexture* Amber = Load<UTexture>("PieceAmber");
    ASSERT_NE(Amber, nullptr);
    ASSERT_EQ(Amber->Mips.Num(), 1);
    EXPECT_EQ(Amber->Mips[0].USize, 16);
    const u8* Texels = Amber->Mips[0].DataArray.Array.GetData();
    // Blue, green, red, alpha: amber (230, 160, 40), then its darker check
    // (190, 120, 20).
    EXPECT_EQ(Texels[0], 40);
    EXPECT_EQ(Texels[1], 160);
    EXPECT_EQ(Texels[2], 230);
    EXPECT_EQ(Texels[3], 255);
    EXPECT_EQ(Texels[4 * 4 + 2], 190);
    EXPECT_EQ(Texels[4 * 4], 20);
}

// Triangles go clockwise seen from their front, as the engine takes them:
// the static-mesh draw culls the other side, and the skin's point normals
// are made from the faces' turn ((P0 - P1) x (P2 - P0) points out). A
// mesh wound the other way is drawn inside out and lit from within.
TEST_F(DiscMeshes, TrianglesTurnClockwiseSeenFromTheirFront)
{
    UObject* Package = UObject::FindOrCreatePackage(nullptr, N("WoundMeshes"));
    auto Outward = [](const FVector& P0, const FVector& P1, const FVector& P2)
    { return (P0 - P1).Cross(P2 - P0); };
    for (const FMeshSource& Source : Pieces)
    {
        UStaticMesh* Mesh = BuildStaticMesh(Source, {}, Package);
        const TArray<u16>& Indices = Mesh->CollisionIndexBuffers[0].Indices;
        const TArray<FMeshVertex>& V = Mesh->CollisionVertexRecords;
        ASSERT_GT(Indices.Num(), 0);
        for (s32 i = 0; i + 2 < Indices.Num(); i += 3)
        {
            const FMeshVertex &A = V[Indices[i]], &B = V[Indices[i + 1]], &C = V[Indices[i + 2]];
            EXPECT_GT(Outward(A.Position, B.Position, C.Position).Dot(A.Normal), 0.0f)
                << Source.Name << " triangle " << i / 3;
        }
    }
    // The figure's parts are boxes: each face's outward turn points away
    // from the middle of the part it lies on (its material's and its bone's).
    const FMeshSource& Figure = Figures[0];
    USkeletalMesh* Mesh = BuildSkeletalMesh(Figure, {}, Package);
    ASSERT_GT(Mesh->LodFaces.Num(), 0);
    for (s32 f = 0; f < Mesh->LodFaces.Num(); f++)
    {
        const FLodFace& Face = Mesh->LodFaces[f];
        const FVector P0 = Mesh->SkinPoints[Mesh->LodWedges[Face.Wedge0].PointIndex];
        const FVector P1 = Mesh->SkinPoints[Mesh->LodWedges[Face.Wedge1].PointIndex];
        const FVector P2 = Mesh->SkinPoints[Mesh->LodWedges[Face.Wedge2].PointIndex];
        const FVector Centre = (P0 + P1 + P2) * (1.0f / 3.0f);
        const FMeshSourceShape* Part = nullptr;
        const s32 Bone = Mesh->InfluencePairs[Mesh->LodWedges[Face.Wedge0].PointIndex].Bone;
        for (const FMeshSourceShape& Shape : Figure.Shapes)
            if (Shape.Material == s32(Face.Value) && Shape.Bone == Bone && Centre.X >= Shape.Min.X - 0.01f &&
                Centre.X <= Shape.Max.X + 0.01f && Centre.Y >= Shape.Min.Y - 0.01f &&
                Centre.Y <= Shape.Max.Y + 0.01f && Centre.Z >= Shape.Min.Z - 0.01f &&
                Centre.Z <= Shape.Max.Z + 0.01f)
                Part = &Shape;
        ASSERT_NE(Part, nullptr) << "face " << f;
        const FVector Middle = (Part->Min + Part->Max) * 0.5f;
        EXPECT_GT(Outward(P0, P1, P2).Dot(Centre - Middle), 0.0f) << "face " << f;
    }
}

TEST_F(DiscMeshes, TracesAgainstAPlacedTurnedPieceHitItsFaces)
{
    UStaticMesh* Cross = Load<UStaticMesh>("SpinnerCross");
    ASSERT_NE(Cross, nullptr);
    Cross->LoadDeferredData();
    const FVector At = {-384, 384, 96, 0};
    struct FCase
    {
        FRotator Turn;
        FVector From;
        FVector To;
        float Distance; // to the first face along the trace, or < 0: a miss
        FVector Normal;
    };
    // The cross: arms of 64 along X (half thickness 10 in Y, 8 in Z) and Y,
    // a hub of eight sides, radius 20 and half height 24. The traces pass a
    // little off the shapes' middles, clear of the faces' diagonals.
    const float Hub = 20.0f * std::cos(3.14159265f / 8);
    const FCase Cases[] = {
        {{0, 0, 0}, {-184, 387, 98, 0}, {-584, 387, 98, 0}, 200 - 64, {1, 0, 0, 0}},    // the +X arm's end
        {{0, 0, 0}, {-381, 386, 296, 0}, {-381, 386, -104, 0}, 200 - 24, {0, 0, 1, 0}}, // the hub's top
        {{0, 0, 0}, {-384 + 40, 384 + 40, 296, 0}, {-384 + 40, 384 + 40, -104, 0}, -1, {}},
        // Turned a quarter about Z: the arms change places, the hub stays.
        {{0, 16384, 0}, {-184, 387, 98, 0}, {-584, 387, 98, 0}, 200 - 64, {1, 0, 0, 0}},
        // An eighth: the diagonal now meets an arm's top.
        {{0, 8192, 0}, {-384 + 40, 384 + 40, 296, 0}, {-384 + 40, 384 + 40, -104, 0}, 200 - 8, {0, 0, 1, 0}},
        // A sixteenth, above the arms: a side of the hub faces the trace.
        {{0, 4096, 0}, {-184, 387, 112, 0}, {-584, 387, 112, 0}, 200 - Hub, {1, 0, 0, 0}},
    };
    s32 Index = 0;
    for (const FCase& C : Cases)
    {
        ATestActor* Owner = Place(("CrossOwner" + std::to_string(Index++)).c_str(), At, C.Turn);
        FTraceHit Hit;
        const s32 Result = Cross->CheckLine(Hit, Owner, C.To, C.From, {0, 0, 0, 0}, 0, 0);
        const std::string Where = std::to_string(C.Turn.Yaw) + " from " + std::to_string(C.From.X) + "," +
                                  std::to_string(C.From.Y) + "," + std::to_string(C.From.Z);
        if (C.Distance < 0)
        {
            EXPECT_EQ(Result, 1) << Where;
            continue;
        }
        ASSERT_EQ(Result, 0) << Where;
        EXPECT_EQ(Hit.Actor, Owner);
        EXPECT_NEAR((Hit.Location - C.From).Size(), C.Distance, 0.5f) << Where;
        EXPECT_NEAR(Hit.Normal.X, C.Normal.X, 1e-3f) << Where;
        EXPECT_NEAR(Hit.Normal.Y, C.Normal.Y, 1e-3f) << Where;
        EXPECT_NEAR(Hit.Normal.Z, C.Normal.Z, 1e-3f) << Where;
        // A swept cylinder stops short of the same face by its reach.
        FTraceHit Swept;
        ASSERT_EQ(Cross->CheckLine(Swept, Owner, C.To, C.From, {8, 8, 8, 0}, 0, 0), 0) << Where;
        EXPECT_LT((Swept.Location - C.From).Size(), C.Distance - 7.0f) << Where;
        // A point check on the hub's top touches, one above the piece does not.
        EXPECT_EQ(Cross->CheckPoint(Hit, Owner, At + FVector{3, 2, 24.5f, 0}, {1, 1, 1, 0}), 0);
        EXPECT_EQ(Cross->CheckPoint(Hit, Owner, At + FVector{0, 0, 100, 0}, {1, 1, 1, 0}), 1);
    }
}

TEST_F(DiscMeshes, TheCharacterLoadsWithItsSkeletonSkinAndAnimationSet)
{
    const FMeshSource& Source = Figures[0];
    USkeletalMesh* Mesh = Load<USkeletalMesh>("Figure");
    ASSERT_NE(Mesh, nullptr);
    ASSERT_EQ(Mesh->RefSkeleton.Num(), s32(Source.Bones.size()));
    for (s32 b = 0; b < Mesh->RefSkeleton.Num(); b++)
    {
        EXPECT_STREQ(*Mesh->RefSkeleton[b].Name, Source.Bones[size_t(b)].Name.c_str());
        EXPECT_LT(Mesh->RefSkeleton[b].ParentIndex, b > 0 ? b : 1);
    }
    // The aim bones by their names; the sections by material, each with its texture.
    auto Named = [&](u8 Index) { return std::string(*Mesh->RefSkeleton[Index].Name); };
    EXPECT_EQ(Named(Mesh->AimHeadBone), "B Head");
    EXPECT_EQ(Named(Mesh->AimNeckBone), "B Neck");
    EXPECT_EQ(Named(Mesh->AimSpineBone), "B Spine2");
    EXPECT_EQ(Named(Mesh->AimUpperArmBone), "B R UpperArm");
    EXPECT_EQ(Named(Mesh->AimForearmBone), "B R ForeArm");
    EXPECT_EQ(Named(Mesh->AimHandBone), "B R Hand");
    ASSERT_EQ(Mesh->Sections.Num(), s32(Source.Materials.size()));
    ASSERT_EQ(Mesh->Materials.Num(), Mesh->Sections.Num());
    for (s32 s = 0; s < Mesh->Sections.Num(); s++)
    {
        EXPECT_EQ(Mesh->Sections[s].MaterialIndex, s);
        ASSERT_NE(Mesh->Materials[s], nullptr);
        EXPECT_STREQ(Mesh->Materials[s]->GetName(), Source.Materials[size_t(s)].Name.c_str());
    }
    EXPECT_EQ(Mesh->Origin, Source.Origin);
    EXPECT_NEAR(Mesh->BoundingBox.Min.Z, 0.0f, 1e-4f);
    EXPECT_NEAR(Mesh->BoundingBox.Max.Z, 86.0f, 1e-4f);
    EXPECT_FALSE(Mesh->BoundCapsules.Num() == 0);
    EXPECT_EQ(Mesh->BoundSpheres.Num(), 1);

    UMeshAnimation* Anim = Mesh->DefaultAnimation;
    ASSERT_NE(Anim, nullptr);
    EXPECT_EQ(Anim, Load<UMeshAnimation>("FigureAnims"));
    ASSERT_EQ(Anim->AnimBones.Num(), Mesh->RefSkeleton.Num());
    for (const char* Name : {"Idle", "Walk", "Run"})
    {
        const s32 Index = Anim->FindSequenceIndex(N(Name));
        ASSERT_GE(Index, 0) << Name;
        const FAnimSequenceData* Data = Anim->GetSequenceData(Index);
        ASSERT_NE(Data, nullptr);
        ASSERT_NE(Data->KeyBlock, nullptr) << Name;
        EXPECT_EQ(Data->FrameCount, float(Anim->Sequences[Index].NumFrames));
        EXPECT_TRUE(KeyBlockIsWellFormed(Data->KeyBlock, Data->KeyBlockSize, Anim->AnimBones.Num())) << Name;
    }
}

// A turn keyed on the root turns the whole skeleton the way the keys say,
// as a turn on any other bone turns what hangs from it: a quarter turn
// about Z carries a bone standing out along +X round to +Y.
TEST_F(DiscMeshes, ATurnOfTheRootTurnsTheSkeletonAsTheKeysSay)
{
    const std::string Text = "skeletal_mesh Arm\n"
                             "material Plain 1 2 3 4 5 6\n"
                             "bone Root - 0 0 0\n"
                             "bone Out Root 10 0 0\n"
                             "bone Tip Out 10 0 0\n"
                             "part Root Plain -1 -1 -1 1 1 1\n"
                             "part Out Plain 0 -1 -1 10 1 1\n"
                             "sequence TurnRoot 1 10\n"
                             "key TurnRoot Root 0 0 0 90\n"
                             "sequence TurnOut 1 10\n"
                             "key TurnOut Out 0 0 0 90\n";
    std::vector<FMeshSource> Sources;
    std::string Error;
    ASSERT_TRUE(ParseMeshSources(Text, Sources, Error)) << Error;
    UObject* Package = UObject::FindOrCreatePackage(nullptr, N("TurnedMeshes"));
    USkeletalMesh* Mesh = BuildSkeletalMesh(Sources[0], {}, Package);
    Mesh->DefaultAnimation = BuildMeshAnimation(Sources[0], Package);
    ATestActor* Actor = Place("ArmOwner", {0, 0, 0, 0}, {0, 0, 0});
    Actor->Mesh = Mesh;
    Actor->DrawType = DT_Mesh;
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Actor));
    ASSERT_NE(Instance, nullptr);
    struct FCase
    {
        const char* Sequence;
        FVector Out, Tip; // the two joints in the mesh
    };
    const FCase Cases[] = {{"TurnRoot", {0, 10, 0, 0}, {0, 20, 0, 0}},
                           {"TurnOut", {10, 0, 0, 0}, {10, 10, 0, 0}}};
    for (const FCase& C : Cases)
    {
        ASSERT_EQ(Instance->PlayAnimation(0, N(C.Sequence), 1, 0, 0, 0, 1.0f, 0.0f), 1);
        Instance->SetChannelFrame(0, 0.0f); // no tween from the pose before
        GFrameCounter++;
        Instance->EvaluatePose(Actor, USkeletalMeshInstance::POSE_Normal);
        ASSERT_EQ(Instance->FinalBoneCoords.Num(), 3);
        EXPECT_NEAR((Instance->FinalBoneCoords[1].Origin - C.Out).Size(), 0.0f, 0.01f) << C.Sequence;
        EXPECT_NEAR((Instance->FinalBoneCoords[2].Origin - C.Tip).Size(), 0.0f, 0.01f) << C.Sequence;
    }
}

// The character posed by its animation set at known frames.
class CharacterPose : public DiscMeshes
{
protected:
    void SetUp() override
    {
        DiscMeshes::SetUp();
        Mesh = Load<USkeletalMesh>("Figure");
        ASSERT_NE(Mesh, nullptr);
        Actor = Place("Character", {0, 0, 44, 0}, {0, 0, 0});
        Actor->Mesh = Mesh;
        Actor->DrawType = DT_Mesh;
        Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Actor));
        ASSERT_NE(Instance, nullptr);
    }
    s32 Bone(const char* Name)
    {
        for (s32 b = 0; b < Mesh->RefSkeleton.Num(); b++)
            if (std::string(*Mesh->RefSkeleton[b].Name) == Name) return b;
        ADD_FAILURE() << Name;
        return 0;
    }
    // Where the bone stands in the world at a whole frame of the sequence.
    FVector At(const char* Sequence, s32 Frame, const char* BoneName)
    {
        const FMeshAnimSequence* Seq = Mesh->DefaultAnimation->FindSequenceByName(N(Sequence));
        EXPECT_NE(Seq, nullptr);
        if (!Seq) return {};
        EXPECT_EQ(Instance->PlayAnimation(0, N(Sequence), 1, 0, 0, 0, 1.0f, 0.0f), 1);
        Instance->SetChannelFrame(0, float(Frame) / float(Seq->NumFrames));
        GFrameCounter++;
        Instance->EvaluatePose(Actor, USkeletalMeshInstance::POSE_Normal);
        return Instance->GetBoneCoords(Bone(BoneName)).Origin;
    }
    USkeletalMesh* Mesh = nullptr;
    ATestActor* Actor = nullptr;
    USkeletalMeshInstance* Instance = nullptr;
};

TEST_F(CharacterPose, TheReferencePoseStandsOnTheFloorUnderTheActor)
{
    // Frame 0 of the walk keeps the pelvis where the skeleton has it: its
    // mesh place less the origin, moved to the actor.
    const FVector Pelvis = At("Walk", 0, "B Pelvis");
    EXPECT_NEAR(Pelvis.X, 0.0f, 0.01f);
    EXPECT_NEAR(Pelvis.Y, 0.0f, 0.01f);
    EXPECT_NEAR(Pelvis.Z, 40.0f, 0.05f);
    // Idle keeps the feet still at the floor, whatever the frame.
    for (s32 Frame : {0, 7, 15, 29})
    {
        const FVector Foot = At("Idle", Frame, "B L Foot");
        EXPECT_NEAR(Foot.X, 0.0f, 0.5f) << Frame;
        EXPECT_NEAR(Foot.Z, 3.0f, 1.0f) << Frame;
    }
}

TEST_F(CharacterPose, BonesMoveAsTheTracksSay)
{
    // The sampled local pose equals the description's at every whole frame.
    const FMeshSource& Source = Figures[0];
    for (const FMeshSourceSequence& Seq : Source.Sequences)
        for (s32 Frame : {0, Seq.Frames / 3, Seq.Frames - 1})
        {
            At(Seq.Name.c_str(), Frame, "B Pelvis");
            for (s32 b = 0; b < s32(Source.Bones.size()); b++)
            {
                FQuat Q;
                FVector P;
                SampleSourceBone(Source, Seq, b, Frame, Q, P);
                const FQuat& Posed = Instance->BoneRotations[b];
                const float Dot = Q.X * Posed.X + Q.Y * Posed.Y + Q.Z * Posed.Z + Q.W * Posed.W;
                EXPECT_NEAR(std::fabs(Dot), 1.0f, 1e-3f) << Seq.Name << " " << Frame << " " << b;
                EXPECT_NEAR((Instance->BonePositions[b] - P).Size(), 0.0f, 1e-3f) << Seq.Name << " " << Frame;
            }
        }

    // Walking, the feet swing against each other along the facing (X) and
    // are back where they started one stride later; running swings them
    // further.
    const float WalkLeft0 = At("Walk", 0, "B L Foot").X, WalkLeft10 = At("Walk", 10, "B L Foot").X;
    const float WalkRight0 = At("Walk", 0, "B R Foot").X, WalkRight10 = At("Walk", 10, "B R Foot").X;
    EXPECT_GT(std::fabs(WalkLeft0 - WalkLeft10), 20.0f);
    EXPECT_NEAR(WalkLeft0, WalkRight10, 0.5f);
    EXPECT_NEAR(WalkLeft10, WalkRight0, 0.5f);
    EXPECT_LT(WalkLeft0 * WalkRight0, 0.0f);
    const float RunLeft0 = At("Run", 0, "B L Foot").X, RunLeft6 = At("Run", 6, "B L Foot").X;
    EXPECT_GT(std::fabs(RunLeft0 - RunLeft6), std::fabs(WalkLeft0 - WalkLeft10) + 5.0f);
    // Idle turns the head: the visor's bone (the head) keeps its place, the
    // neck to head frame turns, and the pelvis sinks a little mid-breath.
    const FCoords Head0 = (At("Idle", 0, "B Head"), Instance->GetBoneCoords(Bone("B Head")));
    const FCoords Head8 = (At("Idle", 8, "B Head"), Instance->GetBoneCoords(Bone("B Head")));
    EXPECT_LT(std::fabs(Head0.XAxis.Dot(Head8.XAxis)), 0.99f);
    EXPECT_NEAR(At("Idle", 15, "B Pelvis").Z, 40.0f - 0.8f, 0.05f);
}

// The character holds together in motion. Each pose is the one a frame
// draws: the bones' frames and the GE's skinning of every skin point (its
// packed position, a 16-bit fraction of the skin scale, taken as a row
// vector through its bone's matrix). Every joint stays at its parent's end
// (the reference bone lengths kept within 1%), and every skin point keeps
// its distances to its bone's joint and to the joint at the bone's end,
// through every frame of every sequence, the tweens between the loops and a
// turn with the head, spine and arms aimed aside.
class CharacterMotion : public CharacterPose
{
protected:
    void SetUp() override
    {
        CharacterPose::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const s32 Bones = Mesh->RefSkeleton.Num();
        for (s32 b = 0; b < Bones; b++)
        {
            EndOf.push_back(-1);
            for (s32 c = Bones - 1; c > b; c--)
                if (Mesh->RefSkeleton[c].ParentIndex == b) EndOf[size_t(b)] = c;
        }
        // The reference pose's joints, as the skeleton chains them.
        Instance->bForceRefPose = 1;
        Evaluate();
        for (s32 b = 0; b < Bones; b++)
            RefJoints.push_back(Instance->FinalBoneCoords[b].Origin);
        Instance->bForceRefPose = 0;
        // Every skin point with its one bone, from the skin as the builder
        // makes it (the loaded mesh keeps only its GE batches).
        const USkeletalMesh* Skin =
            BuildSkeletalMesh(Figures[0], {}, UObject::FindOrCreatePackage(nullptr, N("FigureSkin")));
        for (const FInfluenceList& List : Skin->InfluenceLists)
        {
            s32 Pair = List.FirstPair;
            for (u16 Point : List.PointIndices)
                Points.push_back({Skin->SkinPoints[Point], s32(Skin->InfluencePairs[Pair++].Bone)});
        }
        ASSERT_EQ(Points.size(), size_t(Skin->SkinPoints.Num()));
        ASSERT_GT(Points.size(), 100u);
        ASSERT_GT(Mesh->SkinScale, 0.0f);
    }
    void Evaluate()
    {
        GFrameCounter++;
        Instance->EnsurePoseEvaluated(Actor, Mesh);
    }
    FVector SkinnedByGE(const FVector& P, s32 Bone) const
    {
        const FMatrix M = SkinningBoneMatrix(Instance->SkinningMatrices[Bone]);
        const float Scale = Mesh->SkinScale;
        auto Packed = [Scale](float C) { return float(s32(C * 32768.0f / Scale)) / 32768.0f; };
        const float X = Packed(P.X), Y = Packed(P.Y), Z = Packed(P.Z);
        return {X * M.M[0][0] + Y * M.M[1][0] + Z * M.M[2][0] + M.M[3][0],
                X * M.M[0][1] + Y * M.M[1][1] + Z * M.M[2][1] + M.M[3][1],
                X * M.M[0][2] + Y * M.M[1][2] + Z * M.M[2][2] + M.M[3][2], 0.0f};
    }
    // Evaluates the pose of this frame and notes how far it comes apart.
    void Check(const std::string& What)
    {
        Evaluate();
        const TArray<FCoords>& Final = Instance->FinalBoneCoords;
        ASSERT_EQ(Final.Num(), s32(RefJoints.size()));
        for (s32 b = 1; b < Final.Num(); b++)
        {
            const s32 Parent = Mesh->RefSkeleton[b].ParentIndex;
            const float Ref = (RefJoints[size_t(b)] - RefJoints[size_t(Parent)]).Size();
            const float Posed = (Final[b].Origin - Final[Parent].Origin).Size();
            const float Change = std::fabs(Posed - Ref) / Ref;
            if (Change > WorstLength)
                WorstLength = Change, WorstLengthAt = What + ", bone " + std::to_string(b);
        }
        for (const FSkinPoint& P : Points)
        {
            const FVector Skinned = SkinnedByGE(P.Position, P.Bone);
            for (s32 Joint : {P.Bone, EndOf[size_t(P.Bone)]})
            {
                if (Joint < 0) continue;
                const float Ref = (P.Position - RefJoints[size_t(Joint)]).Size();
                const float Posed = (Skinned - Final[Joint].Origin).Size();
                const float Change = std::fabs(Posed - Ref);
                if (Change > WorstSkin)
                    WorstSkin = Change, WorstSkinAt = What + ", a point of bone " + std::to_string(P.Bone);
            }
        }
    }
    void Step(float DeltaTime, s32 bAim) { Instance->UpdateAnimation(bAim, DeltaTime); }

    struct FSkinPoint
    {
        FVector Position;
        s32 Bone;
    };
    std::vector<s32> EndOf; // the joint at a bone's end: its first child, or -1
    std::vector<FVector> RefJoints;
    std::vector<FSkinPoint> Points;
    float WorstLength = 0.0f, WorstSkin = 0.0f;
    std::string WorstLengthAt, WorstSkinAt;
};

TEST_F(CharacterMotion, EveryLimbStaysOnTheBodyInEveryFrameBlendAndTurn)
{
    // Every half frame of every sequence, the actor turned a little more each time.
    for (const FMeshSourceSequence& Seq : Figures[0].Sequences)
    {
        ASSERT_EQ(Instance->PlayAnimation(0, N(Seq.Name.c_str()), 1, 0, 0, 0, 1.0f, 0.0f), 1);
        for (s32 Half = 0; Half < 2 * Seq.Frames; Half++)
        {
            Instance->SetChannelFrame(0, float(Half) / float(2 * Seq.Frames));
            Actor->Rotation.Yaw += 1500;
            Check(Seq.Name + " at half frame " + std::to_string(Half));
        }
    }
    // The loops as the character's tick plays them: each tweened in from the one before.
    struct FLoop
    {
        const char* Sequence;
        float Tween;
    };
    const FLoop Loops[] = {{"Idle", 0.0f}, {"Walk", 0.2f}, {"Run", 0.2f}, {"Walk", 0.25f}, {"Idle", 0.3f}};
    for (const FLoop& Loop : Loops)
    {
        ASSERT_EQ(Instance->PlayAnimation(0, N(Loop.Sequence), 1, 0, 0, 0, 1.0f, Loop.Tween), 1);
        for (s32 Frame = 0; Frame < 24; Frame++)
        {
            Step(1.0f / 30.0f, 0);
            Check(std::string("into ") + Loop.Sequence + ", frame " + std::to_string(Frame));
        }
    }
    // Turning while walking and running: the actor turns, the aim steers the
    // head, spine and arms toward a direction well to the side of the body.
    const s32 AimModes[] = {1, 3, 6, 2, 4, 5};
    for (const char* Sequence : {"Walk", "Run"})
    {
        ASSERT_EQ(Instance->PlayAnimation(0, N(Sequence), 1, 0, 0, 0, 1.0f, 0.2f), 1);
        for (s32 Mode : AimModes)
            for (s32 Frame = 0; Frame < 15; Frame++)
            {
                Actor->Rotation.Yaw += 900;
                const float Facing = float(Actor->Rotation.Yaw) * (6.2831853f / 65536.0f);
                const FVector Body = {std::cos(Facing), std::sin(Facing), 0.3f, 0.0f};
                const FVector Aim = {std::cos(Facing + 1.2f), std::sin(Facing + 1.2f), 0.0f, 0.0f};
                Instance->SetAimControl(Mode, Body, Aim, -80.0f, 80.0f, -40.0f, 40.0f);
                Step(1.0f / 30.0f, 1);
                Check(std::string(Sequence) + " turning with aim mode " + std::to_string(Mode) + ", frame " +
                      std::to_string(Frame));
            }
    }
    EXPECT_LT(WorstLength, 0.01f) << WorstLengthAt;
    EXPECT_LT(WorstSkin, 0.05f) << WorstSkinAt;
}

} // namespace
