// Room-model builder: turns a plain description of axis-aligned box rooms in
// a row along X, with doorways through the walls between neighbours, into a
// level model (BSP nodes, surfaces, polygons, vertex stream, leaves, zones and
// collision hulls) that the engine traces against and draws. It is no
// general brush compiler: rooms must follow each other along X with a wall
// between each pair, and a doorway joins two neighbours only.
//
// The description is text, one item a line ('#' starts a comment):
//   room <name> <min x> <min y> <min z> <max x> <max y> <max z>
//   door <room> <room> <min y> <max y> <height>
// A doorway cuts through the whole wall between its rooms, from the higher of
// the two floors up Height units, between Min Y and Max Y.
//
// The model it builds: the space outside the rooms and doorways is solid.
// Each room is a zone of its own (room i is zone i + 1); a doorway belongs to
// the zone of the room before it, and its opening on the next room's wall is
// a portal polygon (invisible, no solid boundary) between the two zones.
// Costs: built once at disc-making time; a handful of nodes per room.
#pragma once

#include "core/base/core_types.h"
#include "core/math/engine_math.h"

#include <string>
#include <vector>

class UModel;

struct FRoomBox
{
    std::string Name;
    FVector Min;
    FVector Max;
};

struct FRoomDoorway
{
    s32 From; // room indices, From before To along X
    s32 To;
    float MinY;
    float MaxY;
    float Height;
};

struct FRoomLayout
{
    std::vector<FRoomBox> Rooms;
    std::vector<FRoomDoorway> Doorways;
};

// Parses a description; false with the line and the reason in Error when a
// line is malformed, a number is not finite or the layout breaks the rules
// above (rooms out of order or overlapping, a doorway between rooms that are
// not neighbours, outside either room's side walls or higher than either).
bool ParseRoomLayout(const std::string& Text, FRoomLayout& Layout, std::string& Error);
// Reads and parses the description file at Path.
bool ReadRoomLayout(const std::string& Path, FRoomLayout& Layout, std::string& Error);

// The doorway's open box: through the wall between its rooms.
FBox DoorwayBox(const FRoomLayout& Layout, const FRoomDoorway& Doorway);

// Fills an empty model with the layout's geometry and collision, its zone
// count and the zone of each leaf. The caller sets the zone table's actors.
// Room i is zone i + 1; at most 63 rooms.
void BuildRoomModel(const FRoomLayout& Layout, UModel& Model);
