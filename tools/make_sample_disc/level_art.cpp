#include "tools/make_sample_disc/level_art.h"

#include "tools/make_sample_disc/art_fields.h"
#include "tools/make_sample_disc/level_effects.h"

#include "core/base/runtime_helpers.h"
#include "core/object/properties.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/render/texture.h"
#include "engine/world/controller.h"
#include "framework/player/player_controller.h"
#include "game/player/player_controller.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/room_model/room_model.h"
#include "tools/texture_build/texture_build.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

using namespace art_fields;

namespace
{
// The player's field of view, in degrees.
constexpr float kViewFieldOfView = 90.0f;
// The near and far distances of views in the rooms.
constexpr s32 kZoneNearDistance = 8;
constexpr s32 kZoneFarDistance = 4096;
// RuntimeFlags: a static actor of the map (it keeps a persistent render record).
constexpr u32 kStaticLevelActor = 1u << 15;
// Light types and effects (ALight): steady; point, spot, directional.
constexpr u8 kSteadyLight = 1;
constexpr u8 kPointEffect = 0;
constexpr u8 kSpotEffect = 12;
constexpr u8 kDirectionalEffect = 20;
// RuntimeFlags: the light group the level's lights and lit actors share
// (a light reaches an actor only when their low bytes share a bit), and the
// channels a light reaches through: the records made for one frame (B) and
// the kept ones (C).
constexpr u32 kLevelLightGroup = 1u << 0;
constexpr u32 kLightChannelFrame = 1u << 10;
constexpr u32 kLightChannelKept = 1u << 11;
// The zones' ambient light (hue, saturation, brightness; saturation 255 is
// white).
constexpr u8 kZoneAmbientHue = 28;
constexpr u8 kZoneAmbientSaturation = 220;
constexpr u8 kZoneAmbientBrightness = 48;
// The largest side of a tile of the rooms' meshes.
constexpr float kTileSize = 64.0f;
// The portal surface's flags (invisible, portal), as the room model sets them.
constexpr u32 kPortalFlag = 0x4000000;

// One texture of the disc: its source picture and its format.
struct FTextureArt
{
    const char* Name;
    const char* File;
    bool bIndexed;
};
constexpr FTextureArt kTextures[] = {
    {"FloorTexture", "floor.png", true},
    {"WallTexture", "wall.png", false},
    {"CeilingTexture", "ceiling.png", true},
};
enum ESurfaceKind
{
    SK_Floor,
    SK_Wall,
    SK_Ceiling,
    SK_Count
};

UTexture* MakeTexture(UObject* Package, const FTextureArt& Art, std::string& Error)
{
    return MakeLevelTexture(Package, Art.Name, Art.File, Art.bIndexed, Error);
}

ESurfaceKind KindOf(const FVector& Normal)
{
    if (Normal.Z > 0.5f) return SK_Floor;
    if (Normal.Z < -0.5f) return SK_Ceiling;
    return SK_Wall;
}

const char* const kSurfaceKindNames[SK_Count] = {"Floor", "Walls", "Ceiling"};

// The static mesh of one zone's visible polygons of one kind, around Centre,
// with its texture: one section (a stored section carries no first index,
// so each kind is a mesh of its own).
UStaticMesh* MakeZoneMesh(UObject* Package, const UModel& Model, s32 Zone, ESurfaceKind Wanted,
                          const FVector& Centre, UMaterial* Texture)
{
    std::vector<FMeshVertex> Vertices;
    std::vector<u16> Indices;
    for (const FModelNode& Node : Model.Nodes)
    {
        if (Node.VertexCount < 3 || Node.FrontZone != Zone || Node.StreamIndex != 0) continue;
        const FModelSurface& Surface = Model.Surfaces[Node.SurfaceIndex];
        if (Surface.SurfaceFlags & kPortalFlag) continue;
        const FVector Normal = Model.Vectors[Surface.NormalIndex];
        if (KindOf(Normal) != Wanted) continue;
        // The rectangle in tiles of at most kTileSize units a side: the GE
        // drops a triangle that reaches past its guard band, which large
        // triangles near the eye do.
        if (Node.VertexCount != 4) continue;
        const FModelVertex* Corner = &Model.VertexStreams[0].Vertices[Node.StreamVertexIndex];
        const s32 Columns =
            std::max(1, s32(std::ceil((Corner[1].Position - Corner[0].Position).Size() / kTileSize)));
        const s32 Rows =
            std::max(1, s32(std::ceil((Corner[3].Position - Corner[0].Position).Size() / kTileSize)));
        const u16 First = u16(Vertices.size());
        for (s32 r = 0; r <= Rows; r++)
            for (s32 c = 0; c <= Columns; c++)
            {
                const float A = float(c) / float(Columns), B = float(r) / float(Rows);
                auto Mix = [&](auto Get)
                {
                    return Get(Corner[0]) * ((1 - A) * (1 - B)) + Get(Corner[1]) * (A * (1 - B)) +
                           Get(Corner[2]) * (A * B) + Get(Corner[3]) * ((1 - A) * B);
                };
                FMeshVertex Out{};
                Out.Position = Mix([](const FModelVertex& V) { return V.Position; }) - Centre;
                Out.Position.W = 0;
                Out.Normal = Normal;
                Out.U = Mix([](const FModelVertex& V) { return V.U; });
                Out.V = Mix([](const FModelVertex& V) { return V.V; });
                Vertices.push_back(Out);
            }
        for (s32 r = 0; r < Rows; r++)
            for (s32 c = 0; c < Columns; c++)
            {
                const u16 A = u16(First + r * (Columns + 1) + c), B = u16(A + 1), D = u16(A + Columns + 1),
                          C = u16(D + 1);
                // Clockwise seen from the front: the static-mesh draw culls
                // with counter-clockwise fronts on the y-down screen.
                for (u16 Index : {A, C, B, A, D, C})
                    Indices.push_back(Index);
            }
    }
    if (Vertices.empty()) return nullptr;
    UStaticMesh* Mesh = NewArtObject<UStaticMesh>(Package, std::string("Room") + std::to_string(Zone) +
                                                               kSurfaceKindNames[Wanted]);
    FBox Box{Vertices[0].Position, Vertices[0].Position, 1};
    for (const FMeshVertex& V : Vertices)
    {
        Mesh->CollisionVertexRecords.AddItem(V);
        Box.Min = {std::min(Box.Min.X, V.Position.X), std::min(Box.Min.Y, V.Position.Y),
                   std::min(Box.Min.Z, V.Position.Z), 0};
        Box.Max = {std::max(Box.Max.X, V.Position.X), std::max(Box.Max.Y, V.Position.Y),
                   std::max(Box.Max.Z, V.Position.Z), 0};
    }
    FStaticMeshSection Section;
    Section.Material = Texture;
    Section.NumTriangles = u16(Indices.size() / 3);
    for (u16 Index : Indices)
        Mesh->CollisionIndexBuffers[0].Indices.AddItem(Index);
    Mesh->Sections.Array.AddItem(Section);
    FStaticMeshMaterial Entry{Texture, 0};
    Mesh->Materials.AddItem(Entry);
    // A flat floor's box would lie on the boundary of its room's leaf and
    // touch none: the box reaches a unit past the surface on every side.
    Box.Min = Box.Min - FVector{1.0f, 1.0f, 1.0f, 0.0f};
    Box.Max = Box.Max + FVector{1.0f, 1.0f, 1.0f, 0.0f};
    Mesh->BoundingBox = Box;
    const FVector Middle = (Box.Min + Box.Max) * 0.5f;
    Mesh->BoundingSphere = {Middle.X, Middle.Y, Middle.Z, (Box.Max - Middle).Size()};
    Mesh->TriangleMarker = -1; // the triangles are rebuilt from the render data at load
    return Mesh;
}

// Drawn, at its place, at scale 1.
void PlaceDrawn(AActor* Actor, u8 DrawType)
{
    Actor->DrawType = DrawType;
    Actor->DrawScale = 1.0f;
    Actor->DrawScale3D = {1.0f, 1.0f, 1.0f, 0.0f};
    Actor->ListFlags |= LF_PoolDormant; // the scene draws only actors with this bit
}

// One light of a room, placed relative to the room's centre on the floor.
struct FRoomLight
{
    const char* Name;
    u8 Effect;
    FVector Offset; // from the room's floor centre
    FRotator Facing;
    u8 Hue, Saturation, Brightness;
    u8 RadiusClass; // radius 25 x (class + 1)
    u8 Cone;        // spot cone, 256 a half turn
};
constexpr FRoomLight kRoomLights[] = {
    // A warm lamp under the ceiling.
    {"Lamp", kPointEffect, {0.0f, 0.0f, 320.0f, 0.0f}, {0, 0, 0}, 24, 170, 255, 23, 0},
    // A cold spot from a corner, down onto the floor by a side wall.
    {"Spot", kSpotEffect, {-256.0f, 384.0f, 352.0f, 0.0f}, {-12000, 0, 0}, 150, 150, 255, 19, 48},
};
// The level's sun, for the meshes' main light: from above, at a slant.
constexpr FRotator kSunFacing = {-10000, 8192, 0};

ALight* AddLight(FMapPackageBuilder& Builder, const std::string& Name, const FVector& At, u8 Effect,
                 const FRotator& Facing, u8 Hue, u8 Saturation, u8 Brightness, u8 RadiusClass, u8 Cone)
{
    ALight* Light = static_cast<ALight*>(Builder.AddActor(ALight::StaticClass(), Name.c_str(), At));
    Light->ListFlags |= LF_PoolDormant; // listed by the scene, which refreshes its render record
    Light->RuntimeFlags |= kLevelLightGroup | kLightChannelFrame | kLightChannelKept;
    Light->Rotation = Facing;
    Light->LightType = kSteadyLight;
    Light->LightEffect = Effect;
    Light->LightHue = Hue;
    Light->LightSaturation = Saturation;
    Light->LightBrightness = Brightness;
    Light->LightColourScale = 255;
    Light->RadiusClass = RadiusClass;
    Light->LightCone = Cone;
    Light->DrawScale = 1.0f;
    Light->DrawScale3D = {1.0f, 1.0f, 1.0f, 0.0f};
    return Light;
}

// A point and a spot light in each room and the level's directional light;
// each leaf's run of the model's light list names the lights of its zone.
void AddLights(FMapPackageBuilder& Builder, const FRoomLayout& Layout, UModel& Model)
{
    std::vector<std::vector<ALight*>> ZoneLights(size_t(Model.ZoneCount));
    for (size_t r = 0; r < Layout.Rooms.size(); r++)
    {
        const FRoomBox& Room = Layout.Rooms[r];
        const FVector Floor = {0.5f * (Room.Min.X + Room.Max.X), 0.5f * (Room.Min.Y + Room.Max.Y), Room.Min.Z,
                               0.0f};
        const s32 Zone = s32(r) + 1;
        for (const FRoomLight& L : kRoomLights)
        {
            // The second room's lights mirror the first's across its middle.
            FVector Offset = L.Offset;
            FRotator Facing = L.Facing;
            if (r % 2)
            {
                Offset.X = -Offset.X;
                Offset.Y = -Offset.Y;
                Facing.Yaw += 32768;
            }
            ZoneLights[size_t(Zone)].push_back(AddLight(Builder, "Room" + std::to_string(Zone) + L.Name,
                                                        Floor + Offset, L.Effect, Facing, L.Hue, L.Saturation,
                                                        L.Brightness, L.RadiusClass, L.Cone));
        }
    }
    const FRoomBox& First = Layout.Rooms[0];
    AddLight(Builder, "Sun", {0.5f * (First.Min.X + First.Max.X), 0.0f, First.Max.Z - 16.0f, 0.0f},
             kDirectionalEffect, kSunFacing, 32, 230, 160, 0, 0);
    for (FModelLeaf& Leaf : Model.Leaves)
    {
        Leaf.FirstLight = -1;
        if (Leaf.Zone <= 0 || Leaf.Zone >= Model.ZoneCount || ZoneLights[size_t(Leaf.Zone)].empty()) continue;
        Leaf.FirstLight = Model.Lights.Num();
        for (ALight* Light : ZoneLights[size_t(Leaf.Zone)])
            Model.Lights.AddItem(Light);
        Model.Lights.AddItem(nullptr);
    }
}

// The portal polygons of the model go to one brush actor's polygon list,
// each surface naming the brush and its polygon.
void AddPortalBrush(FMapPackageBuilder& Builder, const FRoomLayout& Layout, UModel& Model)
{
    if (Layout.Doorways.empty()) return;
    // The brush stands in the first doorway, on the side of its first room;
    // its polygons are kept relative to it.
    const FBox Door = DoorwayBox(Layout, Layout.Doorways[0]);
    const FVector At = {Door.Min.X + 0.25f * (Door.Max.X - Door.Min.X), 0.5f * (Door.Min.Y + Door.Max.Y),
                        Door.Min.Z, 0.0f};
    ABrush* Brush = nullptr;
    for (s32 s = 0; s < Model.Surfaces.Num(); s++)
    {
        FModelSurface& Surface = Model.Surfaces[s];
        if (!(Surface.SurfaceFlags & kPortalFlag)) continue;
        if (!Brush)
        {
            Brush = static_cast<ABrush*>(Builder.AddActor(ABrush::StaticClass(), "DoorwayPortal0", At));
            PlaceDrawn(Brush, 0);
            Brush->ListFlags &= ~u32(LF_PoolDormant); // the portal itself is never drawn
            Brush->Brush = NewArtObject<UModel>(Builder.Package, "DoorwayPortalModel");
            Brush->Brush->Polys = NewArtObject<UPolys>(Builder.Package, "DoorwayPortalPolys");
        }
        // The polygon of the first node on the surface.
        for (const FModelNode& Node : Model.Nodes)
        {
            if (Node.SurfaceIndex != s || Node.VertexCount < 3) continue;
            FPolygon Polygon;
            Polygon.NumVertices = std::min<s32>(Node.VertexCount, POLYGON_MAX_LOADED_VERTICES);
            for (s32 k = 0; k < Polygon.NumVertices; k++)
            {
                Polygon.Vertices[k] =
                    Model.VertexStreams[0].Vertices[Node.StreamVertexIndex + k].Position - At;
                Polygon.Vertices[k].W = 0;
            }
            Polygon.Base = Polygon.Vertices[0];
            Polygon.Normal = Model.Vectors[Surface.NormalIndex];
            Polygon.TextureU = Model.Vectors[Surface.TextureUIndex];
            Polygon.TextureV = Model.Vectors[Surface.TextureVIndex];
            Polygon.PolyFlags = Surface.SurfaceFlags & ~u32(MSF_PolygonSets);
            Polygon.Actor = Brush;
            Surface.Actor = Brush;
            Surface.BrushPolyIndex = Brush->Brush->Polys->Polygons.AddItem(Polygon);
            break;
        }
    }
}
} // namespace

UTexture* MakeLevelTexture(UObject* Package, const char* Name, const char* File, bool bIndexed,
                           std::string& Error)
{
    FTextureImage Image;
    if (!ReadTextureSource(LevelArtTextureFolder() + "/" + File, Image, Error)) return nullptr;
    UTexture* Texture = NewArtObject<UTexture>(Package, Name);
    Texture->KindFlags = MK_Texture | MK_Bitmap;
    Texture->USize = Image.Width;
    Texture->VSize = Image.Height;
    Texture->ULog2 = TextureSideLog2(Image.Width);
    Texture->VLog2 = TextureSideLog2(Image.Height);
    Texture->UWrapMode = Texture->VWrapMode = 0; // repeat: the textures tile
    std::vector<u8> Texels;
    if (bIndexed)
    {
        FIndexedTexels Indexed;
        if (!MakeIndexedTexels(Image, Indexed, Error))
        {
            Error = std::string(File) + ": " + Error;
            return nullptr;
        }
        Texture->Format = 0;
        UPalette* Palette = NewArtObject<UPalette>(Package, std::string(Name) + "Palette");
        for (const FColor& Colour : Indexed.Palette)
            Palette->Colors.AddItem(Colour);
        // The GE's palette holds 256 entries for 8-bit indices.
        while (Palette->Colors.Num() < 256)
            Palette->Colors.AddItem(FColor{0, 0, 0, 255});
        Texture->Palette = Palette;
        Texels = std::move(Indexed.Indices);
    }
    else
    {
        Texture->Format = 5;
        Texels = MakeTrueColourTexels(Image);
    }
    FMipLevel& Mip = Texture->Mips[Texture->Mips.Add()];
    Mip.USize = Image.Width;
    Mip.VSize = Image.Height;
    Mip.ULog2 = Texture->ULog2;
    Mip.VLog2 = Texture->VLog2;
    for (u8 Byte : Texels)
        Mip.DataArray.Array.AddItem(Byte);
    return Texture;
}

std::string LevelArtTextureFolder()
{
    return SAMPLE_DISC_TEXTURE_DIR;
}

void DeclareLevelArtScript()
{
    UClass* Actor = AActor::StaticClass();
    DeclareArtMember(Actor, "DrawType", &AActor::DrawType);
    DeclareArtMember(Actor, "StaticMesh", &AActor::StaticMesh);
    DeclareArtMember(Actor, "Brush", &AActor::Brush);
    DeclareArtMember(Actor, "DrawScale", &AActor::DrawScale);
    DeclareArtVector(Actor, "DrawScale3D", &AActor::DrawScale3D);
    DeclareArtMember(Actor, "RuntimeFlags", &AActor::RuntimeFlags);
    DeclareArtMember(AStaticMeshActor::StaticClass(), "Group", &AStaticMeshActor::Group);
    DeclareArtMember(Actor, "RadiusClass", &AActor::RadiusClass);
    DeclareArtMember(Actor, "Brightness", &AActor::Brightness);
    // var array<Material> Skins, over the actor's material overrides.
    UArrayProperty* Skins = DeclareArtField<UArrayProperty>(
        Actor, "Skins", ArtOffset(&AActor::MaterialOverrides), s32(sizeof(FArray)));
    if (!Skins->Inner)
    {
        UObjectProperty* Skin = static_cast<UObjectProperty*>(UObject::CreateObject(
            UObjectProperty::StaticClass(), Skins, ArtName("Skin"), OF_Public, nullptr, GErrorDevice, 0));
        Skin->ArrayDim = 1;
        Skin->ElementSize = u16(sizeof(UMaterial*));
        Skin->PropertyClass = UMaterial::StaticClass();
        Skins->Inner = Skin;
    }
    // The lights.
    UClass* Light = ALight::StaticClass();
    DeclareArtMember(Light, "LightType", &ALight::LightType);
    DeclareArtMember(Light, "LightEffect", &ALight::LightEffect);
    DeclareArtMember(Light, "LightBrightness", &ALight::LightBrightness);
    DeclareArtMember(Light, "LightHue", &ALight::LightHue);
    DeclareArtMember(Light, "LightSaturation", &ALight::LightSaturation);
    DeclareArtMember(Light, "LightCone", &ALight::LightCone);
    DeclareArtMember(Light, "LightColourScale", &ALight::LightColourScale);
    DeclareArtMember(ALevelInfo::StaticClass(), "LightScale", &ALevelInfo::LightScale);

    DeclareArtMember(UMaterial::StaticClass(), "KindFlags", &UMaterial::KindFlags);
    // A material's kind bits are its class's defaults: every texture and
    // shader made or loaded after this has them (the mesh package's textures
    // carry none of their own).
    appObjectField(UTexture::StaticClass()->GetDefaultObject(), &UMaterial::KindFlags) |=
        MK_Texture | MK_Bitmap;
    appObjectField(UShader::StaticClass()->GetDefaultObject(), &UMaterial::KindFlags) |= MK_Shader;
    UClass* Bitmap = UBitmapMaterial::StaticClass();
    DeclareArtMember(Bitmap, "Format", &UBitmapMaterial::Format);
    DeclareArtMember(Bitmap, "UClampMode", &UBitmapMaterial::UWrapMode);
    DeclareArtMember(Bitmap, "VClampMode", &UBitmapMaterial::VWrapMode);
    DeclareArtMember(Bitmap, "UBits", &UBitmapMaterial::ULog2);
    DeclareArtMember(Bitmap, "VBits", &UBitmapMaterial::VLog2);
    DeclareArtMember(Bitmap, "USize", &UBitmapMaterial::USize);
    DeclareArtMember(Bitmap, "VSize", &UBitmapMaterial::VSize);
    // The views' field of view, from the player controller's defaults.
    UClass* Player = APlayerController::StaticClass();
    DeclareArtMember(Player, "FieldOfView", &APlayerController::FieldOfView);
    for (UClass* Class : {Player, AEPlayerController::StaticClass(), AKVTPlayerController::StaticClass()})
        appObjectField(Class->GetDefaultObject(), &APlayerController::FieldOfView) = kViewFieldOfView;
    // The zones' view distances, fog and ambient light.
    UClass* Zone = AZoneInfo::StaticClass();
    DeclareArtMember(Zone, "NearDistance", &AZoneInfo::NearDistance);
    DeclareArtMember(Zone, "FarDistance", &AZoneInfo::FarDistance);
    DeclareArtMember(Zone, "ZoneFlags", &AZoneInfo::ZoneFlags);
    DeclareArtMember(Zone, "FogNear", &AZoneInfo::FogNear);
    DeclareArtMember(Zone, "FogFar", &AZoneInfo::FogFar);
    DeclareArtMember(Zone, "AmbientBrightness", &AZoneInfo::AmbientBrightness);
    DeclareArtMember(Zone, "AmbientHue", &AZoneInfo::AmbientHue);
    DeclareArtMember(Zone, "AmbientSaturation", &AZoneInfo::AmbientSaturation);

    UClass* Shader = UShader::StaticClass();
    DeclareArtMember(Shader, "Diffuse", &UShader::Diffuse);
    DeclareArtMember(Shader, "OutputBlending", &UShader::OutputBlending);

    UClass* Texture = UTexture::StaticClass();
    DeclareArtMember(Texture, "Palette", &UTexture::Palette);
    DeclareArtMember(Texture, "TextureFlags", &UTexture::TextureFlags);
}

std::vector<UClass*> LevelArtScriptClasses()
{
    return {ALight::StaticClass(),     AStaticMeshActor::StaticClass(),  AStaticMeshGroup::StaticClass(),
            UMaterial::StaticClass(),  URenderedMaterial::StaticClass(), UBitmapMaterial::StaticClass(),
            UTexture::StaticClass(),   UShader::StaticClass(),           UPalette::StaticClass(),
            UPrimitive::StaticClass(), UStaticMesh::StaticClass(),       UModel::StaticClass(),
            UPolys::StaticClass()};
}

bool AddLevelArt(FMapPackageBuilder& Builder, const FRoomLayout& Layout, UModel& Model)
{
    std::string Error;
    UTexture* Textures[SK_Count] = {};
    for (s32 i = 0; i < SK_Count; i++)
        if (!(Textures[i] = MakeTexture(Builder.Package, kTextures[i], Error)))
        {
            std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
            return false;
        }
    // The ceiling is drawn through a shader over its texture (its diffuse
    // stage); the floor and walls with their textures alone.
    UMaterial* Materials[SK_Count] = {Textures[SK_Floor], Textures[SK_Wall], Textures[SK_Ceiling]};
    {
        UShader* Shader = NewArtObject<UShader>(Builder.Package, "CeilingShader");
        Shader->KindFlags = MK_Shader;
        Shader->Diffuse = Textures[SK_Ceiling];
        Shader->OutputBlending = 0;
        Materials[SK_Ceiling] = Shader;
    }
    // The first room's walls shine: a shader over the wall texture with an
    // environment stage (level_effects.h).
    UMaterial* ShinyWalls = MakeShinyWallMaterial(Builder.Package, Textures[SK_Wall], Error);
    if (!ShinyWalls)
    {
        std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
        return false;
    }
    for (s32 Zone = 1; Zone < Model.ZoneCount; Zone++)
        if (AZoneInfo* Info = Model.Zones[Zone].ZoneActor)
        {
            Info->NearDistance = kZoneNearDistance;
            Info->FarDistance = kZoneFarDistance;
            Info->AmbientHue = kZoneAmbientHue;
            Info->AmbientSaturation = kZoneAmbientSaturation;
            Info->AmbientBrightness = kZoneAmbientBrightness;
        }
    // Lights are scaled by the level's light scale.
    Builder.Info->LightScale = 1.0f;
    // Each room's floor, walls and ceiling are static members of a
    // static-mesh group of the room's own: the scene draws a group whole
    // once one of its members is seen.
    for (size_t r = 0; r < Layout.Rooms.size(); r++)
    {
        const FRoomBox& Room = Layout.Rooms[r];
        FVector Centre = (Room.Min + Room.Max) * 0.5f;
        Centre.W = 0;
        const s32 Zone = s32(r) + 1;
        const std::string RoomName = "Room" + std::to_string(Zone);
        AStaticMeshGroup* Group = static_cast<AStaticMeshGroup*>(
            Builder.AddActor(AStaticMeshGroup::StaticClass(), (RoomName + "Group").c_str(), Centre));
        PlaceDrawn(Group, 0);
        // Its leaves are its members' (the group flag); the lights reach it.
        Group->MotionFlags |= MF_Hidden;
        Group->RuntimeFlags |= kLevelLightGroup;
        for (s32 Kind = 0; Kind < SK_Count; Kind++)
        {
            UMaterial* Material = Kind == SK_Wall && r == 0 ? ShinyWalls : Materials[Kind];
            UStaticMesh* Mesh =
                MakeZoneMesh(Builder.Package, Model, Zone, ESurfaceKind(Kind), Centre, Material);
            if (!Mesh) continue;
            AStaticMeshActor* Actor = static_cast<AStaticMeshActor*>(
                Builder.AddActor(AStaticMeshActor::StaticClass(),
                                 (RoomName + kSurfaceKindNames[Kind] + "Actor").c_str(), Centre));
            PlaceDrawn(Actor, DT_StaticMesh);
            Actor->StaticMesh = Mesh;
            Actor->Group = Group;
            Actor->Brightness = 1.0f; // the zone's ambient light at full strength
            // A static level actor, with its persistent render record, whose
            // matrix the first draw builds with the mesh's position scale.
            Actor->RuntimeFlags |= kStaticLevelActor;
            Actor->MotionFlags |= MF_MatrixDirty;
        }
    }
    AddLights(Builder, Layout, Model);
    AddPortalBrush(Builder, Layout, Model);
    if (!AddLevelEffects(Builder, Layout, Model, Error))
    {
        std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
        return false;
    }
    return true;
}
