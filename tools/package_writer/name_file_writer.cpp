// Name-file records, field by field and little-endian.
#include "tools/package_writer/name_file_writer.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/text/names.h"

#include <cstring>

void FNameFileWriter::Add(const char* Name, const char* Text, u8 Flags)
{
    AddHash(appNameHash(Name), Text, Flags);
}

void FNameFileWriter::AddHash(u32 Hash, const char* Text, u8 Flags)
{
    // A null text is stored like an empty one: length 0, then the terminator.
    if (!Text) Text = "";
    if (WithFlags) Bytes.AddItem(Flags);
    PutWord(Hash);
    // The length leaves out the terminator, yet the loop below writes it too: "ab" is stored as
    // length 2 and three bytes.
    const u32 Length = u32(std::strlen(Text));
    PutWord(Length);
    for (u32 i = 0; i <= Length; i++)
        Bytes.AddItem(u8(Text[i]));
}

void FNameFileWriter::PutWord(u32 Word)
{
    for (s32 Shift = 0; Shift < 32; Shift += 8)
        Bytes.AddItem(u8(Word >> Shift));
}

bool FNameFileWriter::SaveToFile(const char* FileName) const
{
    FArchive* Writer = GFileManagerMain->CreateFileWriter(FileName, 0, nullptr);
    if (!Writer) return false;
    Writer->Serialize(const_cast<u8*>(Bytes.GetData()), Bytes.Num());
    // The error state is read before the delete, since the writer is gone afterwards.
    const bool Ok = !Writer->Error;
    delete Writer;
    return Ok;
}
