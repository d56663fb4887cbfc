// Byte-code assembler: turns a listing of tokens and operands into the
// in-memory Script of a function or state (object and name operands as
// 4-byte words, labels resolved to code offsets), so that tests read like the
// script they run. One pass over the listing plus one patch per label use.
//
// Listing: words separated by blanks; "//", "#" or ";" at the start of a word
// starts a comment to the end of the line. A word ending in ":" defines a
// label at the current offset. Every other word is a token name
// (LocalVariable, Let, JumpIfNot, IntConst, FinalFunction, Return, ...;
// "Native N" calls native N, a number or a name of the natives table below,
// in one or two bytes; "Raw B" emits one byte; "Word W" emits a 16-bit value
// (a number or @label, as an iterator's loop end); "SkipSize >label N" writes
// a context's skip word and result-size byte) followed by its fixed operands:
//   byte, word, int     a number (decimal or 0x...), or for words:
//                       @label = the label's offset, >label = the distance from
//                       the end of this token's fixed operands to the label
//   float               a number
//   object              a symbol the resolver knows, or None
//   name                a name text ('None' is none)
//   text                a "quoted" text
// Nested operand expressions and argument lists are simply the tokens that
// follow. LabelTable takes pairs "Name @label" ended by "None".
#pragma once

#include "core/script/script.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct FAssembledCode
{
    std::vector<u8> Code;
    std::map<std::string, s32> Labels;
    std::string Error; // empty on success
    bool Ok() const { return Error.empty(); }
};

typedef std::function<UObject*(const std::string& Symbol)> FSymbolResolver;

// The number of the native Name in the assembler's table of natives named
// in listings (the engine's names: Add_IntInt, Spawn, ...); -1 if unknown.
s32 NativeNumber(const std::string& Name);
// How many fixed operand words follow the token or directive Word on its
// line (Native, Raw and Word: 1; SkipSize: 2); -1 for an unknown word or
// LabelTable, whose operands run to its "None".
s32 BytecodeOperandCount(const std::string& Word);

// Assembles a listing; Error names the first problem.
FAssembledCode AssembleBytecode(const char* Listing, const FSymbolResolver& Resolve);

// Assembles into Struct->Script (replacing it). Returns the result for its
// labels; the script stays unchanged on an error.
FAssembledCode AssembleInto(UStruct* Struct, const char* Listing, const FSymbolResolver& Resolve);
