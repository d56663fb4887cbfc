// The player's lock-on on the sample disc (data/scripts/lock_on.txt): L held
// (the left shoulder, Q at the desk) locks the controller onto the nearest
// living hostile within kLockOnRange in the view's cone that the pawn has a
// clear line to. While it holds, the controller's LockedTarget is set with
// its bLockedOn flag, the pawn faces the target (also as it fires, so its
// shots fly at it), the aim point is the target's middle, the follow camera
// frames the target from behind the pawn, and the aim overlay shows the
// target's health as a gauge around the mark; let go, or the target down
// with none other in view, the lock ends and the plain mark returns.
// Costs: built in memory in the disc maker's process, which it changes (the
// classes gain the script's functions and variables).
#pragma once

#include <string>

// How far a target may stand, and the cosine of the half angle of the cone
// around the view's heading it must stand in (45 degrees: a little wider
// than the half of the view's field).
inline constexpr float kLockOnRange = 1600.0f;
inline constexpr float kLockOnCone = 0.7f;
// The follow camera's lock-on framing: how far toward the target its aim
// turns from the pawn (0 the pawn, 1 the target), and the speed of its moves.
inline constexpr float kLockOnAimWeight = 0.4f;
inline constexpr float kLockOnMoveSpeed = 1200.0f;

// var input byte bLeftTriggerHeld (the bindings' left shoulder), the
// controller's var Actor LockedTarget and the targetable's var int
// TargetFlags. Part of the Engine package's script classes.
void DeclareLockOnEngineFields();

// The framework pawn's answer to the overlay's "GetHPRatio" (its health over
// its maximum), and the campaign exit's ExitBarred: true while a living
// hostile stands, so that the way out opens once the first fight is won
// (campaign_script.h). Call while the framework's package is being made,
// before the campaign's script.
bool DefineLockOnFrameworkScript(std::string& Error);

// The game controller's UpdateLockOn, FindLockTarget, FaceAimPoint and
// LoadHealthPictures, and the soldier marked hostile (the camera's lock-on
// tuning comes with the camera's controls, play_script.h). Call while the game's package is being made,
// before the player's camera controls (which call UpdateLockOn) and the aim overlay's script.
bool DefineLockOnScript(std::string& Error);
