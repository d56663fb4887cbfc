// Small routines of the engine package that the game engine, the renderer
// and the controllers share: the per-viewport player login after a map
// load, the test for which actors get a render record, one step of a pawn's
// own destination move and a random unit vector. None allocates; none
// reports an error.
#pragma once

#include "core/math/vector.h"

class AActor;
class APawn;
class UClient;
class ULevel;
struct FURLRecord;

// Logs a player in for every viewport of the client, in order; each
// login's error text is dropped.
void SpawnViewportPlayers(UClient* Client, ULevel* Level, const FURLRecord& URL);

// Whether the map's post-load set-up builds a render record for the actor:
// not for hidden or empty groups, info, navigation, brush, camera and
// keypoint actors, nor for lights that neither move nor flicker.
bool NeedsRenderRecord(AActor* Actor);

// One step of the pawn's move to its MoveDestination at MoveToPointSpeed:
// the acceleration that reaches the point without passing it, a bounded
// turn toward DesiredYaw, and PlayMoveToDest for a player controller that
// asks for it. False, with the pawn untouched, within 0.01 of the point or
// at speed 0. The pawn has a controller.
bool MoveTowardDestinationStep(APawn* Pawn, float DeltaTime);

// A unit vector in a uniformly drawn direction (appSeededFrand).
void RandomUnitVector(FVector& Out);

// URL text scanners of the URL parser: whether Text holds no ' ', and the
// first occurrence of A or B in Text (null when neither occurs).
bool HasNoSpace(const char* Text);
const char* FindFirstOf(const char* Text, char A, char B);
inline char* FindFirstOf(char* Text, char A, char B)
{
    return const_cast<char*>(FindFirstOf(static_cast<const char*>(Text), A, B));
}

// True for 6 and 7 only: the level info's fixed-rate rotation effects.
bool IsValueSixOrSeven(u32 Value);
