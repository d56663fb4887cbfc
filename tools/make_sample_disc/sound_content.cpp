#include "tools/make_sample_disc/sound_content.h"

#include "core/object/object.h"
#include "engine/audio/audio_subsystem.h"
#include "tools/package_writer/package_writer.h"
#include "tools/sound_fixtures/bank_records.h"
#include "tools/sound_fixtures/ima_encoder.h"
#include "tools/sound_fixtures/maps_builder.h"
#include "tools/sound_fixtures/project_builder.h"
#include "tools/sound_fixtures/snd_toc_block.h"
#include "tools/sound_fixtures/vag_encoder.h"
#include "ui/menus/ui_sounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// Editor ids of the disc's sound events, in list order from here.
constexpr u32 kSampleSoundFirstId = 0x1000;
constexpr u32 kSampleSoundMapId = 1;
// Sample record options: encoded (mixed in software), looped.
constexpr u32 kSampleOptionEncoded = 0x8;
constexpr u32 kSampleOptionLoops = 0x10;
constexpr u32 kImaCodec = 3;
// Sub-block kinds: by a sample's encoding (0: VAG, 1: encoded).
constexpr s32 kVagSubBlock = 0;
constexpr s32 kEncodedSubBlock = 1;
constexpr u32 kSampleDataAlign = 16;
// A play event's words: no pitch variation, no fade-in, the sample at its
// own pitch (a factor of 1.0, 16.16) and no roll-off of its own (-2).
const std::vector<u32> kPlayEventWords = {0, 0, 0, 0x10000, u32(-2), u32(-2), u32(-2), u32(-2)};
// A stop event's words: its fade (16.16 seconds) and curve. A theme that the
// menus stop fades out over half a second under the next one rather than
// cutting off mid-note; effects stop at once.
const std::vector<u32> kMusicStopEventWords = {0x8000, 0};
constexpr float kSamplePi = 3.14159265f;

// Peak levels, with headroom for a fight: the soldier fires a shot each
// frame of its bursts and each one that reaches the player plays a hit, so
// some six hits and four shots sound at once (nearly in phase: the same
// tone started at a steady pace), over the health alarm and the music.
// Twelve effects at 2000 and the music at 8000 stay below full scale even
// where all their peaks meet.
constexpr float kMusicAmplitude = 8000.0f;
constexpr float kEffectAmplitude = 2000.0f;

// A tone of Seconds at Hertz, rising over its first 5 ms and falling to
// silence at its end (so that a loop joins without a click); Decay shapes
// the fall in between (0: level, 1: linear to silence).
void AppendTone(std::vector<s16>& Frames, float Hertz, float Seconds, float Decay, float Amplitude)
{
    const u32 Count = u32(Seconds * float(kSampleDiscSoundRate));
    const u32 Edge = kSampleDiscSoundRate / 200;
    for (u32 i = 0; i < Count; ++i)
    {
        float Level = 1.0f - Decay * float(i) / float(Count);
        if (i < Edge) Level *= float(i) / float(Edge);
        if (Count - i < Edge) Level *= float(Count - i) / float(Edge);
        const float Phase = 2.0f * kSamplePi * Hertz * float(i) / float(kSampleDiscSoundRate);
        Frames.push_back(s16(Amplitude * Level * std::sin(Phase)));
    }
}

// "Pkg.Name" split at its dot.
bool SplitPath(const char* Path, std::string& Package, std::string& Name)
{
    const char* Dot = std::strchr(Path, '.');
    if (!Dot) return false;
    Package.assign(Path, Dot);
    Name = Dot + 1;
    return true;
}

bool StartsWith(const std::string& Text, const char* Prefix)
{
    return Text.rfind(Prefix, 0) == 0;
}

void AlignData(std::vector<u8>& Data)
{
    Data.resize((Data.size() + kSampleDataAlign - 1) / kSampleDataAlign * kSampleDataAlign, 0);
}

// The sample record of a playing sound whose encoded Bytes lie at Offset
// of the data area.
std::vector<u8> SampleRecord(const FSampleSound& Sound, u32 Offset, const std::vector<u8>& Bytes, u32 Frames)
{
    BankSample S;
    S.ulId = 0x10000 + Sound.EditorId;
    S.ulRate = kSampleDiscSoundRate;
    S.ulChannels = 1;
    S.ulDataOffset = Offset;
    S.ulByteLength = u32(Bytes.size());
    // The whole sample is the loop of a looped one (no intro).
    S.ulLoopFrames = Frames;
    S.ulLoopBytes = u32(Bytes.size());
    S.ulCodec = 0;
    if (Sound.Kind == SAMPLESOUND_Music)
    {
        S.ulOptions = kSampleOptionEncoded | kSampleOptionLoops;
        S.ulCodec = kImaCodec;
    }
    else if (Sound.Kind == SAMPLESOUND_Loop)
        S.ulOptions = kSampleOptionLoops;
    return MakeSampleRecord(S);
}

// The levels' map: an event per sound, a sample record per
// playing sound with its data in the data area, the fixed SubMap
// referencing every sample in the sub-block of its encoding.
MapSpec CommonMenuMap(const std::vector<FSampleSound>& Sounds)
{
    MapSpec Map;
    Map.Name = kSampleDiscSoundMap;
    Map.lId = s32(kSampleSoundMapId);
    SubMapSpec Fixed;
    Fixed.lId = -1;
    std::vector<u32> ResourceOf(Sounds.size(), 0);
    for (size_t i = 0; i < Sounds.size(); ++i)
    {
        const FSampleSound& Sound = Sounds[i];
        if (Sound.Kind == SAMPLESOUND_Stop) continue;
        const std::vector<s16> Frames = SampleDiscSoundFrames(Sound);
        const std::vector<u8> Bytes = Sound.Kind == SAMPLESOUND_Music
                                          ? EncodeImaResource(Frames)
                                          : EncodeVag(Frames, Sound.Kind == SAMPLESOUND_Loop);
        const u32 Coded = Sound.Kind == SAMPLESOUND_Music ? u32(Frames.size()) : u32(Bytes.size() / 16 * 28);
        const u32 Offset = u32(Map.DataArea.size());
        Map.DataArea.insert(Map.DataArea.end(), Bytes.begin(), Bytes.end());
        AlignData(Map.DataArea);
        ResourceOf[i] = u32(Map.First.size());
        Map.First.push_back(SampleRecord(Sound, Offset, Bytes, Coded));
        Fixed.References.push_back({ResourceOf[i], 0});
    }
    for (const FSampleSound& Sound : Sounds)
    {
        const size_t Index = size_t(&Sound - Sounds.data());
        const bool StopsMusic = Sound.Kind == SAMPLESOUND_Stop && Sound.Stopped >= 0 &&
                                Sounds[size_t(Sound.Stopped)].Kind == SAMPLESOUND_Music;
        Map.Events.push_back(Sound.Kind == SAMPLESOUND_Stop
                                 ? MapEvent(Sound.EditorId, 2, u32(Sound.Stopped),
                                            StopsMusic ? kMusicStopEventWords : std::vector<u32>{})
                                 : MapEvent(Sound.EditorId, 1, ResourceOf[Index], kPlayEventWords));
    }
    // The records' header data: no marker tables, no stream names.
    for (s32 Kind : {kVagSubBlock, kEncodedSubBlock})
        Fixed.SubBlocks.push_back({Kind, 0, std::vector<u8>(kSampleDataAlign, 0)});
    Map.SubMaps.push_back(Fixed);
    return Map;
}

// Its localised part: no sound.
MapSpec LocalisedMenuMap()
{
    MapSpec Map;
    Map.Name = kSampleDiscSoundMap;
    Map.lId = s32(kSampleSoundMapId);
    Map.SubMaps.push_back({-1, {}, {}});
    return Map;
}

ProjectSpec SampleProject()
{
    ProjectSpec Spec;
    Spec.ulLocalised = 1;
    Spec.NameTable = BuildSndTocBlock({{"MAPS.SM5", false}, {"MAPS.LM5", true}});
    return Spec;
}

bool WriteSoundFile(const std::filesystem::path& Path, const std::vector<u8>& Bytes)
{
    std::error_code Error;
    std::filesystem::create_directories(Path.parent_path(), Error);
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    if (Out) Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    if (!Out)
    {
        std::fprintf(stderr, "make_sample_disc: %s cannot be written\n", Path.c_str());
        return false;
    }
    return true;
}

// The listing of notes names each playing sound of the disc and nothing
// else; false, with the reason on standard error, when it does not.
bool CheckNoteListing(const std::vector<FSampleSound>& Sounds)
{
    FSoundNoteListing Listing;
    std::string Error;
    if (!ReadSampleDiscSoundNotes(Listing, Error))
    {
        std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
        return false;
    }
    for (const FSampleSound& Sound : Sounds)
        if (Sound.Kind != SAMPLESOUND_Stop && !FindSoundNotes(Listing, Sound.Package + "." + Sound.Name))
        {
            std::fprintf(stderr, "make_sample_disc: %s lists no notes for the sound %s.%s\n",
                         SAMPLE_DISC_SOUND_NOTES_FILE, Sound.Package.c_str(), Sound.Name.c_str());
            return false;
        }
    for (const auto& [Path, Notes] : Listing)
    {
        bool Playing = false;
        for (const FSampleSound& Sound : Sounds)
            Playing = Playing || (Sound.Kind != SAMPLESOUND_Stop && Sound.Package + "." + Sound.Name == Path);
        if (!Playing)
        {
            std::fprintf(stderr, "make_sample_disc: %s lists %s, which is no sound the disc plays\n",
                         SAMPLE_DISC_SOUND_NOTES_FILE, Path.c_str());
            return false;
        }
    }
    return true;
}
} // namespace

std::vector<FSampleSound> SampleDiscSounds()
{
    std::vector<const char*> Paths;
    for (const UiSoundCue& Cue : kUiSoundCueTable)
        Paths.push_back(Cue.Path);
    Paths.insert(Paths.end(), std::begin(kSampleDiscPlaySounds), std::end(kSampleDiscPlaySounds));
    std::vector<FSampleSound> Sounds;
    for (const char* Path : Paths)
    {
        FSampleSound Sound{};
        if (!SplitPath(Path, Sound.Package, Sound.Name)) continue;
        bool Listed = false;
        for (const FSampleSound& Other : Sounds)
            Listed = Listed || (Other.Package == Sound.Package && Other.Name == Sound.Name);
        if (Listed) continue;
        Sound.EditorId = kSampleSoundFirstId + u32(Sounds.size());
        Sound.Stopped = -1;
        if (StartsWith(Sound.Name, "Stop_"))
            Sound.Kind = SAMPLESOUND_Stop;
        else if (Sound.Name.find("_Mus_") != std::string::npos)
            Sound.Kind = SAMPLESOUND_Music;
        else
            Sound.Kind =
                Sound.Name.find("_Alarm") != std::string::npos ? SAMPLESOUND_Loop : SAMPLESOUND_Effect;
        Sounds.push_back(Sound);
    }
    // Each stop's twin: the same name after "Play_".
    for (FSampleSound& Sound : Sounds)
        if (Sound.Kind == SAMPLESOUND_Stop)
            for (size_t i = 0; i < Sounds.size(); ++i)
                if (Sounds[i].Package == Sound.Package && Sounds[i].Name == "Play_" + Sound.Name.substr(5))
                    Sound.Stopped = s32(i);
    return Sounds;
}

bool ReadSampleDiscSoundNotes(FSoundNoteListing& Listing, std::string& Error)
{
    // Read afresh at each call: a small file, and a listing kept in a static
    // would outlive the heap of a test that made it.
    return ReadSoundNotes(SAMPLE_DISC_SOUND_NOTES_FILE, Listing, Error);
}

std::vector<FSampleNote> SampleDiscSoundNotes(const FSampleSound& Sound)
{
    if (Sound.Kind == SAMPLESOUND_Stop) return {};
    FSoundNoteListing Listing;
    std::string Error;
    const std::vector<FSampleNote>* Notes = ReadSampleDiscSoundNotes(Listing, Error)
                                                ? FindSoundNotes(Listing, Sound.Package + "." + Sound.Name)
                                                : nullptr;
    return Notes ? *Notes : std::vector<FSampleNote>();
}

std::vector<s16> SampleDiscSoundFrames(const FSampleSound& Sound)
{
    // Music falls to half its level over each note, a looped beep holds its
    // level, the other effects fade out whole; effects sound below the music.
    const float Decay = Sound.Kind == SAMPLESOUND_Music ? 0.5f : Sound.Kind == SAMPLESOUND_Loop ? 0.0f : 1.0f;
    const float Amplitude = Sound.Kind == SAMPLESOUND_Music ? kMusicAmplitude : kEffectAmplitude;
    std::vector<s16> Frames;
    for (const FSampleNote& Note : SampleDiscSoundNotes(Sound))
        if (Note.Hertz > 0)
            AppendTone(Frames, Note.Hertz, Note.Seconds, Decay, Amplitude);
        else
            Frames.resize(Frames.size() + u32(Note.Seconds * float(kSampleDiscSoundRate)), 0);
    return Frames;
}

std::string SampleDiscSoundFolder(const std::string& Root)
{
    return Root + "/disc0/PSP_GAME/USRDIR/DataPSP/Sounds";
}

bool WriteSampleSoundFiles(const std::string& Root)
{
    const std::filesystem::path Folder = SampleDiscSoundFolder(Root);
    const std::vector<FSampleSound> Sounds = SampleDiscSounds();
    if (!CheckNoteListing(Sounds)) return false;
    MapsSpec Common, Localised;
    Common.Maps.push_back(CommonMenuMap(Sounds));
    Localised.Maps.push_back(LocalisedMenuMap());
    return WriteSoundFile(Folder / (std::string(kSampleDiscSoundProject) + ".SP5"),
                          BuildProjectDescriptor(SampleProject())) &&
           WriteSoundFile(Folder / "MAPS.SM5", BuildMapsBigFile(Common)) &&
           WriteSoundFile(Folder / kSampleDiscSoundLanguage / "MAPS.LM5", BuildMapsBigFile(Localised));
}

USound* SampleDiscSoundObject(const char* Path)
{
    std::string PackageName, Name;
    if (!SplitPath(Path, PackageName, Name)) return nullptr;
    for (const FSampleSound& Sound : SampleDiscSounds())
    {
        if (Sound.Package != PackageName || Sound.Name != Name) continue;
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(PackageName.c_str(), 1));
        const FName ObjectName = FName::FromText(Name.c_str(), 1);
        USound* Object =
            static_cast<USound*>(UObject::FindObject(USound::StaticClass(), Package, ObjectName, 0));
        if (!Object)
            Object = static_cast<USound*>(UObject::CreateObject(USound::StaticClass(), Package, ObjectName,
                                                                OF_Public, nullptr, GErrorDevice, 0));
        Object->SoundId = s32(Sound.EditorId);
        return Object;
    }
    return nullptr;
}

bool WriteSampleSoundPackage(const char* Name, TArray<u8>& Bytes)
{
    UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(Name, 1));
    FPackageWriter Writer(Package);
    for (const FSampleSound& Sound : SampleDiscSounds())
        if (Sound.Package == Name)
            Writer.AddExport(SampleDiscSoundObject((Sound.Package + "." + Sound.Name).c_str()));
    if (!Writer.Save(Bytes))
    {
        std::fprintf(stderr, "make_sample_disc: the sound package %s cannot be written\n", Name);
        return false;
    }
    return true;
}

u32 SampleDiscSoundEventId(const char* Path)
{
    for (const FSampleSound& Sound : SampleDiscSounds())
        if (Sound.Package + "." + Sound.Name == Path) return Sound.EditorId;
    return 0;
}
