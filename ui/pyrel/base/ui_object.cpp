/*
 * Hashes names, formats and converts text, and moves rectangles for the scene objects. The hash
 * table and the scratch buffer are the only state kept between calls; the other helpers work on
 * their arguments alone.
 */
#include "ui/pyrel/base/ui_object.h"

#include <cstdarg>
#include <cstdio>

namespace pyrel
{
namespace
{
u32 GCrcTable[256];
// Set until the table has been built.
bool GCrcTableEmpty = true;

void BuildCrcTable()
{
    for (u32 I = 0; I < 256; ++I)
    {
        u32 C = I;
        // Eight shifts, low bit first, fold one byte into an entry; entry 1 becomes 0x77073096.
        for (int Bit = 0; Bit < 8; ++Bit)
            C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
        GCrcTable[I] = C;
    }
    GCrcTableEmpty = false;
}

char GScratch[kScratchSize];
} // namespace

u32 NameToId(const char* Name)
{
    if (GCrcTableEmpty) BuildCrcTable();
    u32 Hash = 0xFFFFFFFFu;
    // Bytes are read unsigned so that those above 127 hash the same whether char is signed or not.
    for (const u8* P = reinterpret_cast<const u8*>(Name); *P; ++P)
        Hash = GCrcTable[(Hash ^ *P) & 0xFF] ^ (Hash >> 8);
    return Hash ^ 0xFFFFFFFFu;
}

const char* FormatScratch(const char* Format, ...)
{
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(GScratch, sizeof(GScratch), Format, Args);
    va_end(Args);
    GScratch[kScratchSize - 1] = 0;
    return GScratch;
}

const char* FileExtension(const UiString& Name)
{
    const char* Text = Name.CStr();
    const char* Dot = nullptr;
    for (const char* P = Text; *P; ++P)
        if (*P == '.') Dot = P;
    return Dot ? Dot + 1 : Text + Name.Length();
}

void WideToNarrow(const char16_t* Text, UiString& Out)
{
    const u32 Count = UiStrLen16(Text);
    UiVector<char>& Units = Out.GetUnits();
    Units.Reset();
    if (!Units.Reserve(Count + 1)) return;
    for (u32 I = 0; I < Count; ++I)
        Units.Add(Text[I] <= 255 ? char(Text[I]) : char(127));
    Units.Add(0);
}

void NarrowToWide(const char* Text, UiWideString& Out)
{
    UiVector<char16_t>& Units = Out.GetUnits();
    u32 Count = 0;
    while (Text[Count])
        ++Count;
    // Text is still read after this release, so it must not point into Out's own storage.
    Units.Release();
    if (!Units.Reserve(Count + 1)) return;
    // The u8 cast prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (u32 I = 0; I < Count; ++I)
        Units.Add(char16_t(u8(Text[I])));
    Units.Add(0);
}

s32 LineLength(const char16_t* Text, s32 Index)
{
    if (Index < 0) return 0;
    const char16_t* P = Text;
    for (s32 Line = 0; Line < Index; ++Line)
    {
        // Each unit below 32 ends a line, so a CR LF pair counts as two ends with an empty line
        // between.
        while (*P >= 32)
            ++P;
        if (*P == 0) return 0;
        ++P;
    }
    s32 Count = 0;
    while (P[Count] >= 32)
        ++Count;
    return Count;
}

u32 UiStrLen16(const char16_t* Text)
{
    u32 Count = 0;
    while (Text[Count])
        ++Count;
    return Count;
}

void UiRect::MoveTo(s16 X, s16 Y)
{
    // Right and Bottom move first because the shift is measured from the old corner: Left 10,
    // Right 30 and X 15 give Right 35.
    Right = s16(Right + (X - Left));
    Bottom = s16(Bottom + (Y - Top));
    Left = X;
    Top = Y;
}
} // namespace pyrel
