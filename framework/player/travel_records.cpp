// The travel records' text: escape, names and the line parser.
#include "framework/player/travel_records.h"

#include "core/base/runtime_helpers.h"
#include "core/text/parse.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Turns string values into single unbroken words and back, and splits a travel text into records
// for a sink. ParseTravelRecords reads line by line and picks a branch by the first word; the goal
// and statistics helpers collect all their keys before they call the sink, so it never gets a
// half-filled record. String values pass through UnescapeTravelText on the way in, the counterpart
// of AppendTravelEscaped. Nothing is kept between calls, so whatever a sink wants to hold on to it
// must copy.
bool IsTravelPlainChar(unsigned char C)
{
    return std::isalnum(C) || C == '_' || C == '-' || C == '.';
}

// Takes both letter cases, though the writer uses upper case only. The -1 also covers the closing
// zero, which UnescapeTravelText relies on.
s32 TravelHexDigit(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

// A string key's value, unescaped; 0 when the key is absent.
s32 ParseTravelString(const char* Line, const char* Key, FString& Value)
{
    FString Raw;
    if (!ParseKeyString(Line, Key, Raw)) return 0;
    Value = UnescapeTravelText(*Raw);
    return 1;
}

void ParseGoalRecord(const char* Line, FTravelRecordSink& Sink)
{
    FAddGoalParms Goal;
    FString Id;
    // The chain stops at the first key that is missing, and the partly filled Goal is then
    // dropped.
    const bool Complete =
        ParseTravelString(Line, "NOTESECTION=", Goal.NoteSection) &&
        ParseTravelString(Line, "NOTEKEY=", Goal.NoteKey) &&
        ParseTravelString(Line, "NOTEPACKAGE=", Goal.NotePackage) &&
        ParseTravelString(Line, "SHRINKSECTION=", Goal.ShrinkSection) &&
        ParseTravelString(Line, "SHRINKKEY=", Goal.ShrinkKey) &&
        ParseTravelString(Line, "SHRINKPACKAGE=", Goal.ShrinkPackage) && ParseTravelString(Line, "ID=", Id) &&
        ParseKeyInt(Line, "PRIORITY=", Goal.Priority) && ParseKeyInt(Line, "COMPLETED=", Goal.Completed);
    if (!Complete) return;
    // A name holds at most 63 characters.
    char IdText[NAME_SIZE];
    // A longer ID is cut to fit the buffer and still gets its closing zero.
    std::snprintf(IdText, sizeof(IdText), "%s", *Id);
    Goal.NoteId = TravelNameFromText(IdText);
    Sink.OnGoal(Goal);
}

void ParsePlayerStatsRecord(const char* Line, FTravelRecordSink& Sink)
{
    FTravelPlayerStats Stats;
    // The map number is only passed on; whether it is the right map is for the sink to decide.
    if (ParseKeyInt(Line, "MAPID=", Stats.MapId) && ParseKeyFloat(Line, "TIMEPLAYED=", Stats.TimePlayed) &&
        ParseKeyInt(Line, "FNA=", Stats.Counters[0]) && ParseKeyInt(Line, "FNK=", Stats.Counters[1]) &&
        ParseKeyInt(Line, "NBKN=", Stats.Counters[2]) && ParseKeyInt(Line, "NBKL=", Stats.Counters[3]) &&
        ParseKeyFloat(Line, "NOISYN=", Stats.Values[0]) && ParseKeyFloat(Line, "LUMIN=", Stats.Values[1]))
        Sink.OnPlayerStats(Stats);
}

} // namespace

void AppendTravelEscaped(FString& Out, const char* Text)
{
    static const char Hex[] = "0123456789ABCDEF";
    // The result is built apart and added at the end, so Text may point into Out itself. A null
    // Text adds nothing.
    FString Escaped;
    for (const unsigned char* At = reinterpret_cast<const unsigned char*>(Text); At && *At; At++)
    {
        char Piece[4] = {char(*At), 0, 0, 0};
        if (!IsTravelPlainChar(*At))
        {
            Piece[0] = '%';
            // The upper four bits give the first digit and the lower four the second: "|" is 0x7C
            // and becomes "%7C".
            Piece[1] = Hex[*At >> 4];
            Piece[2] = Hex[*At & 15];
        }
        Escaped += Piece;
    }
    Out += Escaped;
}

FString UnescapeTravelText(const char* Text)
{
    const size_t Length = std::strlen(Text);
    // The result is never longer than the input, since an escape shrinks from three bytes to one
    // and other bytes are copied singly.
    char* Buffer = static_cast<char*>(std::malloc(Length + 1));
    char* Out = Buffer;
    for (const char* At = Text; *At;)
    {
        // Each digit is read only if the character before it fitted, so a "%" at the very end
        // never leads to a read past the closing zero.
        const s32 High = At[0] == '%' ? TravelHexDigit(At[1]) : -1;
        const s32 Low = High >= 0 ? TravelHexDigit(At[2]) : -1;
        // "%00" is refused and copied as it stands, because a zero byte would cut the result
        // short.
        if (Low >= 0 && (High || Low))
        {
            *Out++ = char(High * 16 + Low);
            At += 3;
        }
        else
            *Out++ = *At++;
    }
    *Out = 0;
    FString Result(Buffer);
    std::free(Buffer);
    return Result;
}

FName TravelNameFromText(const char* Text)
{
    const size_t Length = std::strlen(Text);
    if (Length == 0) return FName(NAME_None);
    // In this mode "0012ABCD" becomes the hash 0x0012ABCD. A word with another length, or with one
    // character that is no hexadecimal digit, is looked up as ordinary text.
    if (g_bNoFName && Length == 8)
    {
        bool Hex = true;
        for (size_t i = 0; i < 8; i++)
            Hex = Hex && TravelHexDigit(Text[i]) >= 0;
        if (Hex) return FName::FromHash(u32(std::strtoul(Text, nullptr, 16)));
    }
    return FName::FromOuterText(Text, 1);
}

void ParseTravelRecords(const char* Text, FTravelRecordSink& Sink)
{
    const char* Cursor = Text;
    FString Line;
    while (ReadLineString(Cursor, Line, 0) && Line.Len() > 0)
    {
        // Rest serves to match the first word; the keys are searched in the whole line.
        const char* Rest = *Line;
        if (ParseCommandWord(Rest, "HEALTH"))
        {
            s32 Health = 0;
            if (ParseKeyInt(*Line, "HEALTH=", Health)) Sink.OnHealth(Health);
        }
        else if (ParseCommandWord(Rest, "SELECTEDITEM"))
        {
        }
        else if (ParseCommandWord(Rest, "ICON"))
        {
            // NEWNOTE= and NEWRECON= are read by the format but carry nothing.
            s32 NewGoal = 0;
            // When the key is absent NewGoal stays 0, and the sink is called all the same.
            ParseKeyInt(*Line, "NEWGOAL=", NewGoal);
            Sink.OnIcon(NewGoal);
        }
        else if (ParseCommandWord(Rest, "ITEM") || ParseCommandWord(Rest, "WEAPON"))
        {
        }
        else if (ParseCommandWord(Rest, "GOAL"))
            ParseGoalRecord(*Line, Sink);
        else if (ParseCommandWord(Rest, "PINFO"))
            ParsePlayerStatsRecord(*Line, Sink);
    }
}
