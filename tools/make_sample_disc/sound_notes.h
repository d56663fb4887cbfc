// The notes the disc's sounds are made of, as the disc's sound sources list
// them (data/sounds/notes.txt): per sound its path ("Package.Name") and its
// notes in order. The disc maker synthesises the sounds from them, and the
// tests that listen to the programs compare what they hear with them.
// Costs: one pass over a small text file.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One note of a playing sound as it is made: a tone of Hertz for Seconds
// (Hertz 0: a pause of silence).
struct FSampleNote
{
    float Hertz;
    float Seconds;
};

// The sounds of a listing in the order they are listed, each with its notes.
using FSoundNoteListing = std::vector<std::pair<std::string, std::vector<FSampleNote>>>;

// Reads a listing from Text, one statement a line ("sound <path>",
// "note <hertz> <seconds>", "pause <seconds>"; "#" starts a comment):
// false, with "<Source>:<line>: <what is wrong>" in Error, at the first
// malformed line (an unknown word, a missing, extra or malformed number, a
// frequency outside 0..11025 Hz or a length outside 0..10 s, a note before
// any sound, a sound listed twice or without notes).
bool ParseSoundNotes(const std::string& Text, const std::string& Source, FSoundNoteListing& Listing,
                     std::string& Error);
// The same from the file at Path (false when it cannot be read).
bool ReadSoundNotes(const std::string& Path, FSoundNoteListing& Listing, std::string& Error);
// The notes of Path in Listing; null when it lists no such sound.
const std::vector<FSampleNote>* FindSoundNotes(const FSoundNoteListing& Listing, const std::string& Path);
