// Level art: what the disc's rooms are drawn with. The level renderer draws
// no model surface itself (the model serves visibility); the geometry reaches
// the screen as static-mesh actors, built here from the room model's own
// polygons: a room's floor, walls and ceiling, each a mesh with its material,
// are the members of the room's static-mesh group. The doorway's portal
// polygon also goes to a brush actor, which the visibility pass reads to see
// through the doorway into the next zone. Textures come from the PNG
// pictures under data/textures (tools/texture_build); the ceiling is drawn
// through a shader. Each room has a point and a spot light, the level a
// directional light; the zones get their view distances and ambient light.
//
// The map keeps these actors' and objects' fields only as script properties:
// DeclareLevelArtScript adds them to the engine's script classes before
// Engine.u is written, and LevelArtScriptClasses names the classes that
// must then be written with their native layout.
// Costs: built once at disc-making time.
#pragma once

#include <string>
#include <vector>

class FMapPackageBuilder;
class UClass;
class UModel;
class UObject;
class UTexture;
struct FRoomLayout;

// The script properties the level art needs (idempotent).
void DeclareLevelArtScript();
// The engine classes that carry them, for Engine.u.
std::vector<UClass*> LevelArtScriptClasses();

// Adds the textures, the rooms' static-mesh actors and the doorway's portal
// brush to the map of Builder, whose model was built from Layout. False (with
// the reason on standard error) when a texture source cannot be read.
bool AddLevelArt(FMapPackageBuilder& Builder, const FRoomLayout& Layout, UModel& Model);

// The folder of the texture sources.
std::string LevelArtTextureFolder();

// The texture Name of Package from the picture File of that folder: 8-bit
// indexed with its palette, or 32-bit. Null (with Error set) when the picture
// cannot be read or has too many colours for a palette.
UTexture* MakeLevelTexture(UObject* Package, const char* Name, const char* File, bool bIndexed,
                           std::string& Error);
