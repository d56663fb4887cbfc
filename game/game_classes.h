// The game package's shared helpers (state names, bone attachments, the
// companion's leader). The classes are declared by family: spawning.h,
// creatures.h, turrets.h, projectiles.h, game_rules.h, interactions.h,
// movie_player.h, camera/camera_volume.h and player/character.h.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/ai/ai_controller.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"

constexpr u32 CLASS_ConfigTransient = CLASS_Config | CLASS_Transient;

// The name of Object's current state; None without one (or in the class's
// own code).
FName KorvathStateName(const UObject* Object);
// Puts every actor attached to one of Actor's bones at that bone (nothing
// without a skeletal mesh).
void PlaceBoneAttachedActors(AActor* Actor);
// The player controller a companion's controller serves: the first own field
// of its LeaderLink object; null without a controller, a link or a player
// controller there.
APlayerController* KorvathLeaderController(const AEAIController* Controller);
