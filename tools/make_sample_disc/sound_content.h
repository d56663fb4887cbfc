// The sample disc's sound: the sound project the engine's audio subsystem
// loads ("Halvorn.SP5", MAP load mode, localised), the maps big files
// "MAPS.SM5" and "<language>/MAPS.LM5" holding the front-end level's sound
// map, and the sound packages whose sounds the menus and the HUD play
// ("HV_Music_Common", "HV_SFX_Menu", "HV_SFX_HUD") and the level's script
// plays ("HV_SFX_Player").
//
// The sounds come from the menu code's cue table (kUiSoundCueTable) and the
// sounds of play (kSampleDiscPlaySounds): each sound object path there is
// one sound of its package, with an event of the map under the sound's
// editor id. A "Play_" sound plays a sample: the menu
// music (the main theme, the credits) as looped IMA-ADPCM samples mixed in
// software, the menu and HUD effects as VAG samples on the SAS core's
// voices (the health alarm looped). A "Stop_" sound stops the event of its
// "Play_" twin. The samples' data lies in the map's data area; each sample
// is referenced from the map's fixed SubMap in the sub-block of its encoding
// (VAG: kind 0, encoded: kind 1), which holds the records' header data (no
// markers, no stream names). The localised part of the map (MAPS.LM5) holds
// no sound: the menus and the HUD carry no speech.
// Costs: the samples are synthesised and encoded in memory (about a second
// of music, a tenth of a second per effect).
#pragma once

#include "core/base/core_types.h"
#include "core/containers/array.h"
#include "tools/make_sample_disc/sound_notes.h"

#include <string>
#include <vector>

// The project the audio subsystem loads by name.
inline constexpr const char* kSampleDiscSoundProject = "Halvorn";
// The sound map of every level of the disc (its level info's SoundMapName).
inline constexpr const char* kSampleDiscSoundMap = "LvS00A1_Menu";
// The language folder of the localised maps file: the subsystem's language
// for the disc's "int" files.
inline constexpr const char* kSampleDiscSoundLanguage = "English";
inline constexpr const char* kSampleDiscSoundPackages[] = {"HV_Music_Common", "HV_SFX_Menu", "HV_SFX_HUD",
                                                           "HV_SFX_Player"};

// The sounds the level's script plays (PlaySound with the sound object as a
// constant, play_script.h): the player's steps, jump and landing, the
// level's theme (looped music) and a weapon's shot and hit.
inline constexpr const char* kSampleDiscFootstepSound = "HV_SFX_Player.Play_Footstep";
inline constexpr const char* kSampleDiscJumpSound = "HV_SFX_Player.Play_Jump";
inline constexpr const char* kSampleDiscLandSound = "HV_SFX_Player.Play_Land";
inline constexpr const char* kSampleDiscShotSound = "HV_SFX_Player.Play_Shot";
inline constexpr const char* kSampleDiscHitSound = "HV_SFX_Player.Play_Hit";
inline constexpr const char* kSampleDiscLevelTheme = "HV_Music_Common.Play_Mus_Level_Theme";
inline constexpr const char* kSampleDiscPlaySounds[] = {kSampleDiscFootstepSound, kSampleDiscJumpSound,
                                                        kSampleDiscLandSound,     kSampleDiscShotSound,
                                                        kSampleDiscHitSound,      kSampleDiscLevelTheme};

enum ESampleSoundKind : u8
{
    SAMPLESOUND_Music,  // IMA-ADPCM, looped, mixed in software
    SAMPLESOUND_Effect, // VAG, one shot
    SAMPLESOUND_Loop,   // VAG, looped
    SAMPLESOUND_Stop,   // stops its "Play_" twin's event
};

// One sound of the disc: its package and name (the cue table's path), the
// editor id of its event, what it plays and, for a stop, the sound whose
// event it stops (an index into the list).
struct FSampleSound
{
    std::string Package;
    std::string Name;
    u32 EditorId;
    ESampleSoundKind Kind;
    s32 Stopped; // -1: none
};

// The disc's sounds in cue-table order, then the sounds of play, each path
// once.
std::vector<FSampleSound> SampleDiscSounds();
// The editor id of the disc's sound at Path ("Package.Name"); 0 for none.
u32 SampleDiscSoundEventId(const char* Path);
// The notes a playing sound is made of, in order (a looped sound repeats
// them), as the disc's sound sources list them (data/sounds/notes.txt);
// empty for a stop, and for any sound when the listing cannot be read. Its
// frames are these notes and nothing else.
std::vector<FSampleNote> SampleDiscSoundNotes(const FSampleSound& Sound);
// Reads the disc's listing of notes: false, with the reason in Error, when
// it cannot be read or is malformed.
bool ReadSampleDiscSoundNotes(FSoundNoteListing& Listing, std::string& Error);
// The PCM frames (mono, 16-bit) of a playing sound, before encoding.
std::vector<s16> SampleDiscSoundFrames(const FSampleSound& Sound);
inline constexpr u32 kSampleDiscSoundRate = 22050;

// The sound engine's data folder on the disc ("disc0:/PSP_GAME/USRDIR/
// DataPSP/Sounds"; the disc's names match without regard to case, and the
// engine asks for them in upper case).
std::string SampleDiscSoundFolder(const std::string& Root);
// Writes the project and the maps files under the sound folder; false, with
// the reason on standard error, when one cannot be written or the listing of
// notes is malformed, misses a playing sound or lists one the disc has not.
bool WriteSampleSoundFiles(const std::string& Root);
// The sound object of the disc's sound at Path ("Package.Name"), made in its
// package when first asked for (null for a path that is no sound of the
// disc). A script constant naming it makes the package that holds the code
// import it, so the sound loads with that package: once a level has loaded,
// the engine loads no further objects.
class USound;
USound* SampleDiscSoundObject(const char* Path);
// The sound package Name (one of kSampleDiscSoundPackages) with its sounds.
bool WriteSampleSoundPackage(const char* Name, TArray<u8>& Bytes);
