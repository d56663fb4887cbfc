// Text parsing: the small parsers every subsystem uses on 8-bit engine text
// (key=value options of a command line or URL, "-switch" words, console
// command words, lines and tokens of a multi-line text), the loaders that
// turn a whole file into a string or a byte array and write a string back,
// and the process command line.
// Costs: the parsers work in place on the caller's text with no allocation;
// the key parsers copy into fixed stack buffers (4096, 64 or 16 bytes), so a
// longer value is cut. The file loaders read a file with one Serialize into
// one allocation.
#pragma once

#include "core/base/core_types.h"
#include "core/text/names.h"
#include "core/containers/string.h"

class FFileManager;

// ---------------------------------------------------------------------------
// Keys and switches. A key or switch is found only at a word start (the
// preceding character is not an ASCII letter or digit); case is ignored. Keys
// carry their "=" where one is expected ("LOG="). Outputs are left untouched
// when the key is absent.

// The first occurrence of Word at a word start, or null. A word that is the
// tail of a longer word is not found; one followed by more letters is.
const char* FindKeyWord(const char* Text, const char* Word);
// Copies the key's value into Buffer (at most Size - 1 characters). A quoted
// value runs to the closing quote; otherwise the value ends at a blank, tab,
// CR, LF or comma. Returns 1 when the key is present, even with an empty value.
s32 ParseKeyText(const char* Text, const char* Key, char* Buffer, s32 Size);
s32 ParseKeyString(const char* Text, const char* Key, FString& Value);
// Adds the value to the name table when needed.
s32 ParseKeyName(const char* Text, const char* Key, FName& Value);
// Convert whatever follows the key (no quoting or separator rules).
s32 ParseKeyFloat(const char* Text, const char* Key, float& Value);
s32 ParseKeyInt(const char* Text, const char* Key, s32& Value);
// Value 1 for "On", "True" or "1" (any case), else 0.
s32 ParseKeyBool(const char* Text, const char* Key, s32& Value);
// 1 when Switch occurs at a word start right after a "-" or "/"; the switch
// also matches the start of a longer word ("psp" in "-pspmp").
s32 appFindSwitch(const char* Text, const char* Switch);

// ---------------------------------------------------------------------------
// Cursor parsers: each advances the cursor past what it consumes.

// 1 when the next word (after blanks and tabs) is Word and is not followed by
// another word character; the cursor then moves past it and the blanks after
// it. On 0 the cursor rests on the first non-blank.
s32 ParseCommandWord(const char*& Cursor, const char* Word);
// Moves past blanks, line breaks and ";" comments.
void SkipBlanksAndComments(const char*& Cursor);
// Reads one logical line into Buffer (at most Size - 1 characters). Normal
// mode (Exact 0): "//" outside quotes starts a comment, "|" ends the line, and
// every following CR, LF and "|" is skipped. Exact mode keeps everything and
// skips one CR and one LF. Returns 1 while there was anything to read.
s32 ReadLine(const char*& Cursor, char* Buffer, s32 Size, s32 Exact);
s32 ReadLineString(const char*& Cursor, FString& Line, s32 Exact);
// Reads one blank-separated or double-quoted token; with Escapes a backslash
// in a quoted token takes the next character literally. Returns 1 when the
// token is not empty.
s32 ReadTextToken(const char*& Cursor, char* Buffer, s32 Size, s32 Escapes);

// ---------------------------------------------------------------------------
// Whole files. Readers and writers report to GSilentDevice.

// Reads the whole file into Text. A file starting with a 16-bit byte-order
// mark (0xFF 0xFE or 0xFE 0xFF, even length) is narrowed, units above 255
// becoming 127; anything else is taken byte for byte. Returns the reader's
// Close result, 0 when the file cannot be opened.
s32 LoadTextFile(FString& Text, const char* FileName, FFileManager* FileManager);
// Replaces Bytes with the file's bytes; same result as LoadTextFile.
s32 LoadFileBytes(TArray<u8>& Bytes, const char* FileName, FFileManager* FileManager);
// Writes the characters without the terminator to a new file. An empty string
// writes nothing, creates no file and returns 0.
s32 SaveTextFile(const FString& Text, const char* FileName, FFileManager* FileManager);
// Opens the file for appending (creating it) through GFileManagerMain and
// closes it at once; 1 when that worked.
s32 TouchFile(const char* FileName);

// ---------------------------------------------------------------------------
// Process command line.

enum : s32
{
    COMMAND_LINE_SIZE = 4096
};
extern char GCommandLine[COMMAND_LINE_SIZE];
const char* appGetCommandLine();
// Copies Text into GCommandLine; a text of 4096 characters or more is cut to
// 4095. Null empties it.
void appSetCommandLine(const char* Text);

// Number of significant bits, computed through single precision: values that
// round up to the next power of two (above 2^24) count one bit more.
s32 appSignificantBits(u32 Value);
