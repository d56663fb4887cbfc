/*
 * Turns a text listing of notes into an ordered list of sounds, and looks sounds up in it. The
 * file's text goes through a line-by-line parser whose state is the listing itself: a note or
 * pause joins the last sound added, so the order of lines matters. The first bad line ends the
 * parse.
 */
#include "tools/make_sample_disc/sound_notes.h"

#include "tools/bytecode_assembler/script_listings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace
{
// The disc's samples are made at 22050 Hz: a tone above half that rate
// cannot be held in them.
constexpr float kHighestHertz = 11025.0f;
constexpr float kLongestSeconds = 10.0f;

// Word as a number above Low and up to High.
bool ParseNumber(const std::string& Word, float Low, float High, float& Value)
{
    // strtod reads nothing from an empty word and leaves End at its start, which is also its end,
    // so the check for leftover characters would let it through.
    if (Word.empty()) return false;
    errno = 0;
    char* End = nullptr;
    const double Parsed = std::strtod(Word.c_str(), &End);
    // Trailing characters are refused: "440Hz" leaves End at the "H". errno catches values out of
    // double's range.
    if (errno != 0 || End != Word.c_str() + Word.size()) return false;
    // Written as a negated "in range" so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(Parsed > double(Low) && Parsed <= double(High))) return false;
    Value = float(Parsed);
    return true;
}
} // namespace

// After a failure Listing still holds the sounds read before the bad line, so use it only on true.
// Text without statements succeeds with an empty listing.
bool ParseSoundNotes(const std::string& Text, const std::string& Source, FSoundNoteListing& Listing,
                     std::string& Error)
{
    Listing.clear();
    std::istringstream In(Text);
    std::string Line;
    size_t Number = 0;
    auto Fail = [&](const std::string& What)
    {
        Error = Source + ":" + std::to_string(Number) + ": " + What;
        return false;
    };
    auto Unfinished = [&] { return !Listing.empty() && Listing.back().second.empty(); };
    while (std::getline(In, Line))
    {
        ++Number;
        const std::vector<std::string> Fields = DataLineWords(Line);
        if (Fields.empty()) continue;
        const std::string& Keyword = Fields[0];
        if (Keyword == "sound")
        {
            if (Fields.size() != 2) return Fail("\"sound\" takes one path (\"Package.Name\")");
            const std::string& Path = Fields[1];
            // Only the first dot counts: ".Play" and "Package." fail, while "A.B.C" passes.
            const size_t Dot = Path.find('.');
            if (Dot == 0 || Dot == std::string::npos || Dot + 1 == Path.size())
                return Fail("\"" + Path + "\" is no sound path (\"Package.Name\")");
            if (Unfinished()) return Fail("the sound " + Listing.back().first + " lists no notes");
            if (FindSoundNotes(Listing, Path)) return Fail("the sound " + Path + " is listed twice");
            Listing.push_back({Path, {}});
            continue;
        }
        // Hertz stays 0 for a pause, which sets only the length.
        FSampleNote Note{0.0f, 0.0f};
        if (Keyword == "note")
        {
            if (Fields.size() != 3)
                return Fail("\"note\" takes a frequency in hertz and a length in seconds");
            if (!ParseNumber(Fields[1], 0.0f, kHighestHertz, Note.Hertz))
                return Fail("the frequency \"" + Fields[1] +
                            "\" is no number of hertz above 0 and up to 11025");
            if (!ParseNumber(Fields[2], 0.0f, kLongestSeconds, Note.Seconds))
                return Fail("the length \"" + Fields[2] + "\" is no number of seconds above 0 and up to 10");
        }
        else if (Keyword == "pause")
        {
            if (Fields.size() != 2) return Fail("\"pause\" takes a length in seconds");
            if (!ParseNumber(Fields[1], 0.0f, kLongestSeconds, Note.Seconds))
                return Fail("the length \"" + Fields[1] + "\" is no number of seconds above 0 and up to 10");
        }
        else
            return Fail("\"" + Keyword + "\" is none of \"sound\", \"note\" and \"pause\"");
        if (Listing.empty()) return Fail("a " + Keyword + " before the first sound");
        Listing.back().second.push_back(Note);
    }
    // The check at the next "sound" line cannot catch the last sound, so it is made again here.
    if (Unfinished()) return Fail("the sound " + Listing.back().first + " lists no notes");
    return true;
}

bool ReadSoundNotes(const std::string& Path, FSoundNoteListing& Listing, std::string& Error)
{
    std::string Text;
    // When the file cannot be read the parser does not run, and Listing keeps its former contents.
    return ReadListingText(Path, Text, Error) && ParseSoundNotes(Text, Path, Listing, Error);
}

// The result points into Listing and is valid only until Listing changes.
const std::vector<FSampleNote>* FindSoundNotes(const FSoundNoteListing& Listing, const std::string& Path)
{
    for (const auto& [Name, Notes] : Listing)
        if (Name == Path) return &Notes;
    return nullptr;
}
