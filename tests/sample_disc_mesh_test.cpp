// The disc's meshes as its maps carry them: the network map's three pieces
// show their static meshes from the mesh package and a trace against each
// placed piece hits its mesh; every zoned map has the character standing on
// the floor in front of the player start, facing it, with its skeletal mesh
// and animation set; and the mesh package loads back whole.
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/network_map.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include "engine/gameplay/navigation.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/texture.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{

class SampleDiscMeshTest : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        std::filesystem::remove_all(Root);
        ASSERT_TRUE(WriteSampleDisc(Root));
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
        // The network map's game info is the game package's.
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Korvath")), {}, "Korvath.u"));
        // The mesh package, as the disc holds it, under a name of its own:
        // the written one is still in memory under its own name.
        Files.Files["LoadedHvMeshes.u"] =
            ReadFile(SampleDiscSystemFolder(Root) + "/" + kSampleDiscMeshPackage + ".u");
        Files.Files[std::string(kSampleDiscMeshPackage) + ".u"] = Files.Files["LoadedHvMeshes.u"];
    }
    void TearDown() override
    {
        std::filesystem::remove_all(Root);
        PackageTest::TearDown();
    }
    static std::vector<u8> ReadFile(const std::string& Path)
    {
        std::ifstream In(Path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(In), {});
    }
    ULevel* LoadMap(const std::string& File, const std::string& As)
    {
        Files.Files[As + ".u"] = ReadFile(SampleDiscMapsFolder(Root) + "/" + File);
        return static_cast<ULevel*>(UObject::LoadObject(
            ULevel::StaticClass(), nullptr, (As + ".MyLevel").c_str(), nullptr, LOAD_ReportMissing));
    }
    AActor* Find(ULevel* Level, const char* Name)
    {
        for (AActor* Actor : Level->Actors)
            if (Actor && std::string(Actor->GetName()) == Name) return Actor;
        return nullptr;
    }
    const std::string Root =
        (std::filesystem::temp_directory_path() / ("sample_disc_mesh_root_" + std::to_string(getpid())))
            .string();
};

TEST_F(SampleDiscMeshTest, TheMeshPackageLoadsBackWithThePiecesTheCharacterAndItsAnimations)
{
    for (const char* Name : kSampleDiscPieceMeshes)
    {
        UStaticMesh* Piece = static_cast<UStaticMesh*>(UObject::LoadObject(
            UStaticMesh::StaticClass(), nullptr, (std::string("LoadedHvMeshes.") + Name).c_str(), nullptr,
            LOAD_ReportMissing));
        ASSERT_NE(Piece, nullptr) << Name;
        EXPECT_TRUE(Piece->BoundingBox.IsValid);
        ASSERT_GT(Piece->Sections.Array.Num(), 0);
        for (const FStaticMeshSection& Section : Piece->Sections.Array)
        {
            UTexture* Texture = UTexture::CastObject(Section.Material);
            ASSERT_NE(Texture, nullptr) << Name;
            // A true-colour 16 x 16 texture: its kind bits, format and
            // sizes (script fields) come back with its texels.
            EXPECT_EQ(Texture->KindFlags & (MK_Texture | MK_Bitmap), u32(MK_Texture | MK_Bitmap)) << Name;
            EXPECT_EQ(Texture->Format, 5) << Name;
            EXPECT_EQ(Texture->USize, 16) << Name;
            EXPECT_EQ(Texture->VSize, 16) << Name;
            EXPECT_EQ(Texture->ULog2, 4) << Name;
            ASSERT_EQ(Texture->Mips.Num(), 1);
            EXPECT_EQ(Texture->Mips[0].USize, 16);
            EXPECT_EQ(Texture->Mips[0].DataArray.Array.Num(), 16 * 16 * 4);
        }
    }
    USkeletalMesh* Figure = static_cast<USkeletalMesh*>(UObject::LoadObject(
        USkeletalMesh::StaticClass(), nullptr, "LoadedHvMeshes.Figure", nullptr, LOAD_ReportMissing));
    ASSERT_NE(Figure, nullptr);
    EXPECT_GT(Figure->RefSkeleton.Num(), 10);
    ASSERT_NE(Figure->DefaultAnimation, nullptr);
    for (const char* Sequence : {"Idle", "Walk", "Run"})
        EXPECT_GE(Figure->DefaultAnimation->FindSequenceIndex(N(Sequence)), 0) << Sequence;
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(SampleDiscMeshTest, ThePiecesShowTheirMeshesAndTracesHitThem)
{
    ULevel* Level = LoadMap(std::string(kSampleDiscNetworkMap) + ".vnt", "LoadedMeshNetworkMap");
    ASSERT_NE(Level, nullptr);
    s32 Index = 0;
    for (const char* Name : {"SpinnerNorth", "SpinnerSouth", "SpinnerEast"})
    {
        AActor* Piece = Find(Level, Name);
        ASSERT_NE(Piece, nullptr) << Name;
        EXPECT_EQ(Piece->DrawType, DT_StaticMesh);
        ASSERT_NE(Piece->StaticMesh, nullptr) << Name;
        EXPECT_STREQ(Piece->StaticMesh->GetName(), kSampleDiscPieceMeshes[Index++]);
        EXPECT_STREQ(Piece->StaticMesh->GetOuter()->GetName(), kSampleDiscMeshPackage);
        EXPECT_EQ(Piece->DrawScale, 1.0f);
        EXPECT_EQ(Piece->DrawScale3D, (FVector{1, 1, 1, 0}));
        EXPECT_NE(Piece->CollisionFlags & CF_CollideActors, 0u);
        EXPECT_NE(Piece->CollisionFlags & CF_BlockActors, 0u);
        EXPECT_EQ(Piece->GetPrimitive(0), Piece->StaticMesh);
        // Its collision box is the mesh's carried to where it stands, and a
        // trace down onto it from above stops on its top.
        Piece->StaticMesh->LoadDeferredData();
        const FBox Box = Piece->StaticMesh->GetCollisionBox(Piece);
        EXPECT_NEAR(Box.Max.Z, Piece->Location.Z + Piece->StaticMesh->BoundingBox.Max.Z, 0.01f) << Name;
        const FVector Above = Piece->Location + FVector{3, 2, 300, 0};
        FTraceHit Hit;
        ASSERT_EQ(Piece->StaticMesh->CheckLine(Hit, Piece, Piece->Location + FVector{3, 2, -300, 0}, Above,
                                               {0, 0, 0, 0}, 0, 0),
                  0)
            << Name;
        EXPECT_EQ(Hit.Actor, Piece);
        EXPECT_NEAR(Hit.Location.Z, Box.Max.Z, 0.5f) << Name;
        EXPECT_GT(Hit.Normal.Z, 0.9f) << Name;
    }
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(SampleDiscMeshTest, TheCharacterStandsInFrontOfThePlayerStartInEveryZonedMap)
{
    const std::vector<std::string> Maps = {std::string(kSampleDiscMap) + ".vnt",
                                           std::string(kSampleDiscNetworkMap) + ".vnt"};
    s32 Index = 0;
    for (const std::string& File : Maps)
    {
        ULevel* Level = LoadMap(File, "LoadedCharacterMap" + std::to_string(Index++));
        ASSERT_NE(Level, nullptr) << File;
        AActor* Start = Find(Level, "PlayerStart0");
        AActor* Character = Find(Level, "Character0");
        ASSERT_NE(Start, nullptr);
        ASSERT_NE(Character, nullptr) << File;
        EXPECT_EQ(Character->DrawType, DT_Mesh);
        USkeletalMesh* Mesh = USkeletalMesh::CastObject(Character->Mesh);
        ASSERT_NE(Mesh, nullptr) << File;
        EXPECT_STREQ(Mesh->GetName(), kSampleDiscCharacterMesh);
        EXPECT_NE(Mesh->DefaultAnimation, nullptr);
        // On the floor: its feet (the mesh's lowest point, Origin below the
        // actor) at the start's floor; behind the start and off to its side
        // (out of a player's way), turned towards it.
        EXPECT_NEAR(Character->Location.Z - Mesh->Origin.Z + Mesh->BoundingBox.Min.Z, 0.0f, 0.01f);
        EXPECT_EQ(Character->CollisionHeight, Mesh->Origin.Z);
        EXPECT_EQ(Character->Location.X, Start->Location.X - 300.0f);
        EXPECT_EQ(Character->Location.Y, Start->Location.Y - 300.0f);
        EXPECT_EQ(Character->Rotation.Yaw, 8192);
        EXPECT_NE(Character->ListFlags & LF_FlaggedTick, 0u);
        EXPECT_EQ(Character->DrawScale, 1.0f);
        // The engine's script part of the actor idles it from the start.
        EXPECT_NE(FindFieldOfClass<UFunction>(AActor::StaticClass(), N("PostBeginPlay")), nullptr);
    }
    EXPECT_TRUE(Errors.Messages.empty());
}

} // namespace
