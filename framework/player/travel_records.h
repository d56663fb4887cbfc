// The travel records' text: the lines that carry the player's health, mission
// goals, new-goal icon and per-map statistics across a level change, and the
// escape that keeps a string value one word. The player controller writes
// and applies them (player_travel.cpp); the parser here only reads a text
// and hands each complete record to a sink, so it runs on any bytes.
//
// Escape: every byte of a string value other than an ASCII letter, digit,
// "_", "-" or "." is written "%XX" (two upper-case hexadecimal digits), so a
// value never holds a blank, comma, quote, "=", "|", "//" or a line break;
// reading turns "%XX" back into its byte and keeps any other character as it
// stands (plain single words read the same either way).
#pragma once

#include "core/containers/string.h"
#include "core/text/names.h"

// The parameters of the script event "AddGoal", in script order. Owns its
// eight strings.
struct FAddGoalParms
{
    FName NoteId;
    FString Unused1;
    FString NoteSection;
    FString NoteKey;
    FString NotePackage;
    s32 Priority = 0;
    FString Unused2;
    FString ShrinkSection;
    FString ShrinkKey;
    FString ShrinkPackage;
    s32 Completed = 0;
};

// The statistics of a PINFO line.
struct FTravelPlayerStats
{
    s32 MapId = 0;
    float TimePlayed = 0.0f;
    s32 Counters[4] = {}; // FNA, FNK, NBKN, NBKL
    float Values[2] = {}; // NOISYN, LUMIN
};

// What the parser found, one call per complete record.
class FTravelRecordSink
{
public:
    virtual ~FTravelRecordSink() = default;
    virtual void OnHealth(s32 Health) = 0;
    virtual void OnIcon(s32 NewGoal) = 0;
    virtual void OnGoal(FAddGoalParms& Goal) = 0;
    virtual void OnPlayerStats(const FTravelPlayerStats& Stats) = 0;
};

// Appends Text with the escape above.
void AppendTravelEscaped(FString& Out, const char* Text);
// Text with its escapes turned back into bytes.
FString UnescapeTravelText(const char* Text);
// A name read from a record (added to the table when new); in the
// hashed-name mode eight hexadecimal digits are the hash itself. None for an
// empty text.
FName TravelNameFromText(const char* Text);

// Reads the lines of a zero-terminated text until none is left or one is
// empty. A line is matched by its first word (any case, whole word): HEALTH
// with HEALTH=, ICON (NEWGOAL= defaults to 0), GOAL and PINFO with all their
// keys reach the sink; SELECTEDITEM, ITEM, WEAPON, a GOAL or PINFO line that
// lacks a key and any other line are skipped.
void ParseTravelRecords(const char* Text, FTravelRecordSink& Sink);
