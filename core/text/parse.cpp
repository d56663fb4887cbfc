/*
 * Picks keys, switches, commands, lines and tokens out of plain text, and moves whole files to and
 * from strings and byte arrays. Key lookups start in FindKeyWord; ParseKeyText cuts out the value,
 * which the string, name and bool readers then convert, while the number readers convert straight
 * from the text. The readers that take a Cursor advance the caller's pointer, so repeated calls
 * walk through a text. Results are 1 for success and 0 for failure, and a key that is not found
 * leaves the caller's value unchanged.
 */
#include "core/text/parse.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/text/output_device.h"
#include "core/base/runtime_helpers.h"

#include <cstring>

char GCommandLine[COMMAND_LINE_SIZE];

namespace
{
inline bool IsWordChar(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9');
}
inline char FoldUpper(char C)
{
    return (C >= 'a' && C <= 'z') ? char(C - ('a' - 'A')) : C;
}
inline bool IsBlank(char C)
{
    return C == ' ' || C == '\t';
}
// Cuts Buffer at the first occurrence of C.
void CutAt(char* Buffer, char C)
{
    if (char* At = std::strchr(Buffer, C)) *At = 0;
}
} // namespace

// Finds Word, ignoring case, where no letter or digit stands directly before it. Thus "LOG=" is
// not found inside "ABSLOG=". What follows the word is not checked, so keys carry their own "=".
// An empty Word matches nothing.
const char* FindKeyWord(const char* Text, const char* Word)
{
    if (!Text || !Word) return nullptr;
    const char First = FoldUpper(Word[0]);
    const s32 Rest = appStrlen(Word) - 1;
    bool PreviousWasWordChar = false;
    for (const char* At = Text; *At; At++)
    {
        const char C = FoldUpper(*At);
        if (C == First && !PreviousWasWordChar && (Rest <= 0 || appStrnicmp(At + 1, Word + 1, Rest) == 0))
            return At;
        PreviousWasWordChar = IsWordChar(C);
    }
    return nullptr;
}

s32 ParseKeyText(const char* Text, const char* Key, char* Buffer, s32 Size)
{
    const char* Found = FindKeyWord(Text, Key);
    if (!Found || Size <= 0) return 0;
    const char* Value = Found + appStrlen(Key);
    if (*Value == '"')
    {
        // A quoted value runs to the closing quote and may hold blanks and commas. The terminator
        // is set before CutAt, whose search needs one.
        appStrncpy(Buffer, Value + 1, Size);
        Buffer[Size - 1] = 0;
        CutAt(Buffer, '"');
    }
    else
    {
        appStrncpy(Buffer, Value, Size);
        // Each cut shortens what the next one searches, so the earliest separator wins whatever
        // the order: "run.log,x y" is cut to "run.log,x" and then to "run.log".
        for (char Separator : {' ', '\r', '\n', '\t', ','})
            CutAt(Buffer, Separator);
    }
    return 1;
}

s32 ParseKeyString(const char* Text, const char* Key, FString& Value)
{
    char Buffer[4096];
    if (!ParseKeyText(Text, Key, Buffer, sizeof(Buffer))) return 0;
    Value = Buffer;
    return 1;
}

s32 ParseKeyName(const char* Text, const char* Key, FName& Value)
{
    char Buffer[NAME_SIZE];
    if (!ParseKeyText(Text, Key, Buffer, sizeof(Buffer))) return 0;
    Value = FName::FromText(Buffer, 1);
    return 1;
}

s32 ParseKeyFloat(const char* Text, const char* Key, float& Value)
{
    const char* Found = FindKeyWord(Text, Key);
    if (!Found) return 0;
    Value = appAtof(Found + appStrlen(Key));
    return 1;
}

s32 ParseKeyInt(const char* Text, const char* Key, s32& Value)
{
    const char* Found = FindKeyWord(Text, Key);
    if (!Found) return 0;
    Value = appAtoi(Found + appStrlen(Key));
    return 1;
}

s32 ParseKeyBool(const char* Text, const char* Key, s32& Value)
{
    char Buffer[16];
    if (!ParseKeyText(Text, Key, Buffer, sizeof(Buffer))) return 0;
    // Any other value, such as "Off" or "yes", gives 0. The return value still says 1, since the
    // key was found.
    Value = (appStricmp(Buffer, "On") == 0 || appStricmp(Buffer, "True") == 0 || appStricmp(Buffer, "1") == 0)
                ? 1
                : 0;
    return 1;
}

s32 appFindSwitch(const char* Text, const char* Switch)
{
    if (!Text || !*Text) return 0;
    // The search starts at the second character so that At[-1] always exists; a switch needs its
    // "-" or "/" anyway. In "a-log -log" the first hit already counts, as only the character
    // directly before it matters.
    for (const char* At = FindKeyWord(Text + 1, Switch); At; At = FindKeyWord(At + 1, Switch))
        if (At[-1] == '-' || At[-1] == '/') return 1;
    return 0;
}

s32 ParseCommandWord(const char*& Cursor, const char* Word)
{
    // These blanks stay skipped even when the word does not match, so a caller can try one word
    // after another on the same cursor.
    while (IsBlank(*Cursor))
        Cursor++;
    const s32 Length = appStrlen(Word);
    // The character after the word must not be a letter or digit: "get" does not match "getall",
    // but does match "get all".
    if (appStrnicmp(Cursor, Word, Length) != 0 || IsWordChar(Cursor[Length])) return 0;
    Cursor += Length;
    while (IsBlank(*Cursor))
        Cursor++;
    return 1;
}

void SkipBlanksAndComments(const char*& Cursor)
{
    for (;;)
    {
        while (*Cursor == ' ' || *Cursor == '\t' || *Cursor == '\r' || *Cursor == '\n')
            Cursor++;
        // A ";" comment runs to the end of its line; the loop then skips the line end and looks
        // for another comment.
        if (*Cursor != ';') return;
        while (*Cursor && *Cursor != '\r' && *Cursor != '\n')
            Cursor++;
    }
}

s32 ReadLine(const char*& Cursor, char* Buffer, s32 Size, s32 Exact)
{
    char* Out = Buffer;
    bool InQuotes = false, InComment = false, Consumed = false;
    s32 Room = Size;
    // Room counts characters read, including dropped comment text, and stops at Size - 1. The rest
    // of an overlong line stays at the cursor for the next call.
    while (*Cursor && *Cursor != '\r' && *Cursor != '\n' && --Room > 0)
    {
        if (!Exact && !InQuotes)
        {
            if (Cursor[0] == '/' && Cursor[1] == '/') InComment = true;
            // Outside quotes a "|" ends the line, even within a comment: "a=1 // x|b=2" gives "a=1
            // " and then "b=2". In Exact mode neither mark is special.
            if (*Cursor == '|') break;
        }
        if (*Cursor == '"') InQuotes = !InQuotes;
        Consumed = true;
        if (!InComment) *Out++ = *Cursor;
        Cursor++;
    }
    if (Exact)
    {
        // Exact takes one line end, so empty lines are returned as such. The other mode takes a
        // whole run of them, and empty lines vanish.
        if (*Cursor == '\r') Cursor++;
        if (*Cursor == '\n') Cursor++;
    }
    else
    {
        while (*Cursor == '\r' || *Cursor == '\n' || *Cursor == '|')
            Cursor++;
    }
    if (Size > 0) *Out = 0;
    // An empty line still counts as read while text remains behind it; 0 means that the text is
    // used up.
    return (*Cursor != 0 || Consumed) ? 1 : 0;
}

s32 ReadLineString(const char*& Cursor, FString& Line, s32 Exact)
{
    char Buffer[4096];
    const s32 Result = ReadLine(Cursor, Buffer, sizeof(Buffer), Exact);
    Line = Buffer;
    return Result;
}

s32 ReadTextToken(const char*& Cursor, char* Buffer, s32 Size, s32 Escapes)
{
    while (*Cursor == ' ' || *Cursor == '\t' || *Cursor == '\r' || *Cursor == '\n')
        Cursor++;
    s32 Length = 0;
    if (*Cursor == '"')
    {
        Cursor++;
        while (*Cursor && *Cursor != '"' && Length < Size - 1)
        {
            // The backslash is dropped and the next character is taken as it stands, so an escaped
            // quote does not end the token. A backslash at the very end of the text is dropped
            // too.
            if (Escapes && *Cursor == '\\')
            {
                if (!Cursor[1])
                {
                    Cursor++;
                    break;
                }
                Cursor++;
            }
            Buffer[Length++] = *Cursor++;
        }
        if (*Cursor == '"') Cursor++;
    }
    else
    {
        for (; *Cursor && *Cursor != ' ' && *Cursor != '\t' && *Cursor != '\r' && *Cursor != '\n'; Cursor++)
            if (Length < Size - 1) Buffer[Length++] = *Cursor;
    }
    if (Size > 0) Buffer[Length] = 0;
    // An empty quoted token also returns 0, although the cursor has moved past it.
    return Length > 0 ? 1 : 0;
}

s32 LoadTextFile(FString& Text, const char* FileName, FFileManager* FileManager)
{
    FArchive* Reader = FileManager ? FileManager->CreateFileReader(FileName, 0, GSilentDevice) : nullptr;
    if (!Reader) return 0;
    // An archive that does not know its size reads as empty rather than
    // sizing a buffer from -1.
    s32 Size = Reader->TotalSize();
    if (Size < 0) Size = 0;
    TArray<u8> Bytes;
    Bytes.Empty(Size + 2);
    // The two extra zero bytes end the text even when the file holds no terminator.
    Bytes.AddZeroed(Size + 2);
    if (Size > 0) Reader->Serialize(Bytes.GetData(), Size);
    const s32 Result = Reader->Close() ? 1 : 0;
    delete Reader;
    Bytes[Size] = Bytes[Size + 1] = 0;

    Text.Empty();
    const u8* Data = Bytes.GetData();
    const bool LowFirst = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE;
    const bool HighFirst = Size >= 2 && Data[0] == 0xFE && Data[1] == 0xFF;
    // A byte order mark selects 16-bit text; with an odd size the bytes are taken as plain text.
    // An 8-byte file with a mark holds (8 - 2) / 2 = 3 units.
    if (Size >= 2 && (Size & 1) == 0 && (LowFirst || HighFirst))
    {
        // Narrow the 16-bit units in place: unit i is read before character
        // i is written, and character i sits below unit i + 1.
        const s32 Units = (Size - 2) / 2;
        char* Out = reinterpret_cast<char*>(Bytes.GetData());
        for (s32 i = 0; i < Units; i++)
        {
            const u8* Unit = Data + 2 + 2 * i;
            const u32 Code = LowFirst ? (Unit[0] | (u32(Unit[1]) << 8)) : ((u32(Unit[0]) << 8) | Unit[1]);
            // Codes from 256 up do not fit one byte and become character 127.
            Out[i] = Code < 256 ? char(Code) : char(127);
        }
        Out[Units] = 0;
        Text.Assign(Out, Units + 1);
    }
    else
    {
        // An empty file still gives the terminator.
        Text.Assign(reinterpret_cast<const char*>(Data), Size + 1);
    }
    return Result;
}

s32 LoadFileBytes(TArray<u8>& Bytes, const char* FileName, FFileManager* FileManager)
{
    FArchive* Reader = FileManager ? FileManager->CreateFileReader(FileName, 0, GSilentDevice) : nullptr;
    if (!Reader) return 0;
    const s32 Size = Reader->TotalSize() > 0 ? Reader->TotalSize() : 0;
    Bytes.Empty(Size);
    if (Size > 0)
    {
        // The array holds exactly the file's bytes; unlike LoadTextFile, no terminator is added.
        Bytes.Add(Size);
        Reader->Serialize(Bytes.GetData(), Size);
    }
    const s32 Result = Reader->Close() ? 1 : 0;
    delete Reader;
    return Result;
}

s32 SaveTextFile(const FString& Text, const char* FileName, FFileManager* FileManager)
{
    // Num() counts the terminator, so 1 or less means empty text: nothing is written and no file
    // is created.
    if (Text.Num() <= 1 || !FileManager) return 0;
    FArchive* Writer = FileManager->CreateFileWriter(FileName, 0, GSilentDevice);
    if (!Writer) return 0;
    Writer->Serialize(const_cast<char*>(*Text), Text.Num() - 1);
    delete Writer;
    return 1;
}

s32 TouchFile(const char* FileName)
{
    FArchive* Writer =
        GFileManagerMain ? GFileManagerMain->CreateFileWriter(FileName, 0x10, GSilentDevice) : nullptr;
    if (!Writer) return 0;
    delete Writer;
    return 1;
}

const char* appGetCommandLine()
{
    return GCommandLine;
}

void appSetCommandLine(const char* Text)
{
    // Null clears the command line. FLogFileDevice reads it when choosing its file name, so a
    // later change does not move a log that is already named.
    appStrncpy(GCommandLine, Text ? Text : "", COMMAND_LINE_SIZE);
}

s32 appSignificantBits(u32 Value)
{
    if (Value == 0) return 0;
    const float AsFloat = static_cast<float>(Value);
    u32 Bits;
    std::memcpy(&Bits, &AsFloat, sizeof(Bits));
    // The float's exponent gives the position of the highest set bit: 8 is 2 to the power 3,
    // stored as 3 + 127 = 130, and 130 - 126 = 4 bits. Zero has no such bit and is handled above.
    return static_cast<s32>(((Bits >> 23) - 126) & 0xFF);
}
