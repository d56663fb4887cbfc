// The noises the sounds of pawns make: after every sound an actor plays,
// the animation its mesh plays on channel 0 decides whether the sound is a
// noise the AI hears, how far it carries and of which type; the audio
// subsystem asks the same classing whether a sound of the player's pawn is
// an ordinary movement sound. Both are installed in the engine's sound
// hooks with the framework's natives. A call costs a few dozen name
// compares.
#pragma once

#include "core/base/core_types.h"

class AActor;
class AEPawn;

// The four noise radii of the framework game info, in this order.
struct FNoiseRadii
{
    float WalkNoiseMin;
    float WalkNoiseMax;
    float SpecialNoise;
    float RollNoise;
};

// 0 quiet animation, 1 roll or special animation, 2 no framework pawn or no
// mesh instance, 3 or 4 ordinary movement (4 at a sound speed of at most
// 0.65). May mark the actor's pending noise, its type and radius.
s32 ClassifyMovementSound(AActor* Actor);
// Classes the sound and makes the noise it marks: type 1 or 10 at the
// actor's location, SoundNoiseRadius as loudness and radius.
void MakeSoundNoise(AActor* Actor);
// The radii of the game info the pawn's local player leads to (its
// controller's level info's game); all 0 when that chain is broken.
FNoiseRadii GetNoiseRadii(AEPawn* Pawn);
