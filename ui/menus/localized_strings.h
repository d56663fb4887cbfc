// Localised strings: every text the menus and the HUD show comes from the
// strings scene's table 0xcfc6ac10, by 32-bit string identifier (the CRC-32
// of the string's name). Scene texts that begin with '@' are bound to the
// table once, after all scenes are loaded (UiManager::LocalizeAllScenes);
// page handlers fetch texts by reference at run time, with "\n" marks turned
// into line breaks and one placeholder filled. Results live in small rings of
// static buffers, valid until the ring comes back to the same buffer; callers
// copy what they keep. Everything runs on "user_main" (not reentrant).
#pragma once

#include "core/base/core_types.h"

constexpr u32 kUiStringTableId = 0xcfc6ac10;
// Units of a ring buffer, terminator included.
constexpr u32 kUiTextBufferUnits = 256;
constexpr u32 kExpandRingSize = 4;
constexpr u32 kWidenRingSize = 8;

struct LocalizedStringRef
{
    u32 TableId = 0;
    u32 StringId = 0;
};

// ExpandLocalizedString without an argument.
const char16_t* GetLocalizedString(const LocalizedStringRef& Ref);
// Value formatted with "%d" as the argument.
const char16_t* GetLocalizedStringFormatted(const LocalizedStringRef& Ref, s32 Value);
// The table's own text when it has no "\n" mark and (with an argument) no
// "%d", "%n" or "%s" placeholder; else a copy in the next of four buffers
// with every mark turned into CR LF and the first placeholder replaced by the
// argument's bytes. An unresolved reference gives an empty text; a result
// that would not fit in the buffer is cut at 255 units.
const char16_t* ExpandLocalizedString(const LocalizedStringRef& Ref, const char* Argument);
// The narrow text widened byte by byte (unsigned) into the next of eight
// buffers; cut at 255 units.
const char16_t* WidenToUiBuffer(const char* Text);
const char16_t* CharToWide(char C);
// Position of the first C before the terminator, or -1.
s32 WideFindChar(const char16_t* Text, char16_t C);
s32 WideLength(const char16_t* Text);
// {table 0xcfc6ac10, CRC-32 of the narrowed name}; {0, 0} for no name or a
// CRC of 0.
LocalizedStringRef MakeLocalizedStringRef(const char16_t* Name);
