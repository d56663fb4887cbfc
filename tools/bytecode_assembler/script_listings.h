// Script listings: files of named code blocks for the byte-code assembler,
// one instruction a line, which the disc maker assembles into the functions
// and states it declares. Costs: one pass over a small text file.
//
//   # a comment ("#" or ";" to the end of the line, outside a "text")
//   code EPawn.PostBeginPlay      the block of the function or state
//       Native LoopAnim           a token (or directive) and its operands
//           NameConst Idle
//       EndFunctionParms
//   Done:                         a label, alone on its line
//       Return
//       Nothing
//
// A line holds one token of the assembler with exactly its fixed operands
// (BytecodeOperandCount); a native is named by the assembler's table of
// natives (or given by number); "Word" takes an @label; "LabelTable" takes
// pairs of a name and its @label, ended by None. Indentation is for
// the reader: it shows the operands of a call.
#pragma once

#include <map>
#include <string>
#include <vector>

struct FScriptListing
{
    std::string Code;  // the instructions, one a line, comments removed (line N of
                       // the block is the N-th line after its "code" line)
    std::string Where; // "<source>:<line>" of its "code" line
};

// Block name ("Owner.Name") to its listing.
using FScriptListings = std::map<std::string, FScriptListing>;

// Adds the blocks of Text to Listings: false, with "<Source>:<line>: <what
// is wrong>" in Error, at the first malformed line (an unknown token or
// native, too few or too many operands, a line before the first block, a
// block named twice or without instructions, an unterminated text).
bool ParseScriptListings(const std::string& Text, const std::string& Source, FScriptListings& Listings,
                         std::string& Error);
// The whole text of the listing file at Path; false, with "<Path>: cannot be
// read" in Error, when it cannot be read.
bool ReadListingText(const std::string& Path, std::string& Text, std::string& Error);
// ParseScriptListings of the file at Path (false when it cannot be read).
bool ReadScriptListings(const std::string& Path, FScriptListings& Listings, std::string& Error);
// The words of one line of a data file (the disc's sound notes, its UI
// table), separated by blanks, with "#" and what follows it dropped.
std::vector<std::string> DataLineWords(std::string Line);
