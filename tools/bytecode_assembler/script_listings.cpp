/*
 * Turns the text of a listing file into named blocks of cleaned instructions for the assembler.
 * Each line is split into words, checked by its first word and appended, with single blanks, to
 * the block that the last "code" line opened. The checks cover form only: operand counts, native
 * names, @ signs; whether a label exists is not looked up. Parsing stops at the first bad line and
 * leaves the blocks added so far in the map, so use the map only after true. DataLineWords is a
 * separate splitter for plain data files and knows neither quotes nor ";".
 */
#include "tools/bytecode_assembler/script_listings.h"

#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// The words of Line up to its comment, a "quoted text" (with its quotes)
// one word; false for a text without its closing quote.
bool SplitWords(const std::string& Line, std::vector<std::string>& Words)
{
    Words.clear();
    size_t At = 0;
    while (At < Line.size())
    {
        const char C = Line[At];
        if (std::isspace(u8(C)))
        {
            At++;
            continue;
        }
        if (C == '#' || C == ';') break;
        std::string Word;
        if (C == '"')
        {
            Word += Line[At++];
            while (At < Line.size() && Line[At] != '"')
            {
                // A backslash takes the next character along, so an escaped quote does not end the
                // text; both characters stay in the word. The bound keeps a backslash at the
                // line's end from reading past it.
                if (Line[At] == '\\' && At + 1 < Line.size()) Word += Line[At++];
                Word += Line[At++];
            }
            if (At == Line.size()) return false;
            Word += Line[At++];
        }
        else
            while (At < Line.size() && !std::isspace(u8(Line[At])) && Line[At] != '#' && Line[At] != ';')
                Word += Line[At++];
        Words.push_back(Word);
    }
    return true;
}
} // namespace

bool ParseScriptListings(const std::string& Text, const std::string& Source, FScriptListings& Listings,
                         std::string& Error)
{
    std::istringstream In(Text);
    std::string Line;
    size_t Number = 0;
    FScriptListing* Block = nullptr;
    std::string BlockName;
    bool Instructions = false;
    auto Fail = [&](const std::string& What)
    {
        Error = Source + ":" + std::to_string(Number) + ": " + What;
        return false;
    };
    // Labels do not count as instructions, so a block of labels alone is refused too. Asked at the
    // two places where a block closes: the next "code" line and the end of the text.
    auto Empty = [&] { return Block && !Instructions; };
    std::vector<std::string> Words;
    while (std::getline(In, Line))
    {
        ++Number;
        if (!SplitWords(Line, Words)) return Fail("a text without its closing quote");
        if (Words.empty())
        {
            // Kept so that the block's line N is the N-th line after its "code" line.
            if (Block) Block->Code += "\n";
            continue;
        }
        const std::string& First = Words[0];
        if (First == "code")
        {
            if (Words.size() != 2 || Words[1].find('.') == std::string::npos)
                return Fail("\"code\" takes one block name (\"Owner.Name\")");
            if (Empty()) return Fail("the block " + BlockName + " has no instructions");
            // Listings may already hold blocks from earlier calls, so a name must be unique across
            // them as well.
            if (Listings.count(Words[1])) return Fail("the block " + Words[1] + " is named twice");
            BlockName = Words[1];
            // The pointer stays valid while later blocks are added, as a std::map does not move
            // its elements.
            Block = &Listings[BlockName];
            Instructions = false;
            Block->Where = Source + ":" + std::to_string(Number);
            continue;
        }
        if (!Block) return Fail("\"" + First + "\" before the first \"code\" line");
        if (First.size() > 1 && First.back() == ':')
        {
            if (Words.size() != 1) return Fail("a label stands alone on its line");
        }
        else if (First == "LabelTable")
        {
            // Pairs of a name and its @label, ended by None.
            if (Words.size() % 2 != 0 || Words.back() != "None")
                return Fail("\"LabelTable\" takes pairs of a name and its @label, ended by None");
            for (size_t i = 2; i < Words.size(); i += 2)
                if (Words[i][0] != '@') return Fail("\"LabelTable\" takes pairs of a name and its @label");
        }
        else
        {
            const s32 Operands = BytecodeOperandCount(First);
            if (Operands < 0) return Fail("\"" + First + "\" is no token of the assembler");
            if (s32(Words.size()) != 1 + Operands)
                return Fail("\"" + First + "\" takes " + std::to_string(Operands) + " operand(s), not " +
                            std::to_string(Words.size() - 1));
            // Only a name is looked up; an operand that starts with a digit passes as a number.
            if (First == "Native" && !std::isdigit(u8(Words[1][0])) && NativeNumber(Words[1]) < 0)
                return Fail("\"" + Words[1] + "\" is no native the assembler names");
            if (First == "Word" && Words[1][0] != '@') return Fail("\"Word\" takes an @label");
        }
        if (First.back() != ':') Instructions = true;
        for (size_t i = 0; i < Words.size(); i++)
            Block->Code += (i ? " " : "") + Words[i];
        Block->Code += "\n";
    }
    if (Empty()) return Fail("the block " + BlockName + " has no instructions");
    return true;
}

bool ReadListingText(const std::string& Path, std::string& Text, std::string& Error)
{
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Read;
    if (In) Read << In.rdbuf();
    // An empty file sets only Read's fail state, so it counts as read and gives an empty Text.
    if (!In)
    {
        Error = Path + ": cannot be read";
        return false;
    }
    Text = Read.str();
    return true;
}

bool ReadScriptListings(const std::string& Path, FScriptListings& Listings, std::string& Error)
{
    std::string Text;
    return ReadListingText(Path, Text, Error) && ParseScriptListings(Text, Path, Listings, Error);
}

std::vector<std::string> DataLineWords(std::string Line)
{
    if (const size_t Hash = Line.find('#'); Hash != std::string::npos) Line.erase(Hash);
    std::istringstream Words(Line);
    std::vector<std::string> Fields;
    for (std::string Word; Words >> Word;)
        Fields.push_back(Word);
    return Fields;
}
