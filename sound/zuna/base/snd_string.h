// SndString: the sound engine's small owning string (file names, directory
// names, formatted texts, value-list names). The text lives in sound memory
// (a 12-byte pool block for short texts); an empty string holds no memory.
#pragma once

#include "core/base/core_types.h"

#include <cstdarg>

// The status of a formatting call without a format.
constexpr u32 SND_E_ulInvalidArgument = 0x80070057u;

class SndString
{
public:
    SndString() = default;
    SndString(const char* szText);
    SndString(const SndString& Other);
    ~SndString();

    // Copies the first n characters of the text; n = 0 empties the string. A
    // null text, or one shorter than n, leaves the string unchanged. The
    // storage only grows.
    void Assign(const char* szText, u32 ulCount);
    void Assign(const char* szText);
    // Null empties the string.
    SndString& operator=(const char* szText);
    SndString& operator=(const SndString& Other);

    void AppendChar(char cCharacter);
    u32 Length() const;
    // Never null: the empty string gives "".
    const char* CStr() const;
    u32 Capacity() const { return ulCapacity; }

    // 0 when both are empty or null, -1 when only this string is empty, 1 when
    // only the argument is null; otherwise the difference of the first
    // characters that differ with ASCII letters folded to lower case.
    s32 Compare(const char* szText) const;

    // Formats into a buffer of exactly 513 bytes, cutting the result at 512
    // characters. A null format answers SND_E_ulInvalidArgument and changes
    // nothing; otherwise 0.
    u32 Format(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    u32 FormatV(const char* szFormat, va_list Arguments) __attribute__((format(printf, 2, 0)));

private:
    void Free();

    char* pText = nullptr;
    u32 ulCapacity = 0;
};
