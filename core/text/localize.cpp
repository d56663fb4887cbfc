/*
 * Turns a section, key and package into a display text. Localize builds a file name from the
 * package and language, asks GConfigCache for the value and falls back to a text made from its
 * arguments. The error, progress and query helpers only fix the section and pass through it.
 */
#include "core/text/localize.h"

#include "core/text/config_cache.h"
#include "core/base/runtime_helpers.h"
#include "core/containers/string.h"

#include <cstdio>
#include <cstring>

char GLanguageExt[LANGUAGE_EXT_SIZE] = "int";
s32 GCoreStarted = 0;

namespace
{
enum : s32
{
    kPathSize = 256,
};
} // namespace

const char* appLanguageFolder(const char* LanguageExt)
{
    // The comparison is case-sensitive, so "DEU" ends up in the English folder.
    if (std::strcmp(LanguageExt, "deu") == 0) return "German\\";
    if (std::strcmp(LanguageExt, "fra") == 0) return "French\\";
    if (std::strcmp(LanguageExt, "esp") == 0) return "Spanish\\";
    if (std::strcmp(LanguageExt, "ita") == 0) return "Italian\\";
    return "English\\";
}

const char* Localize(const char* Section, const char* Key, const char* Package, const char* Language,
                     s32 Optional)
{
    char* Result = appStaticString();
    if (!GCoreStarted || !GConfigCache)
    {
        appStrncpy(Result, Key, kStaticStringSize);
        return Result;
    }

    char Path[kPathSize];
    static const char kFolder[] = "Localization";
    if (const char* At = std::strstr(Package, kFolder))
    {
        // Skip the folder word and the separator after it.
        const char* Rest = At + sizeof(kFolder) - 1;
        // A package ending right after the folder word has no separator; stepping on would pass
        // the terminator.
        if (*Rest) Rest++;
        // Anything before the folder word is dropped: with "int" current, "..\Localization\HUD"
        // becomes "Localization\English\HUD", and ".int" is appended below.
        std::snprintf(Path, sizeof(Path), "Localization\\%s%s", appLanguageFolder(GLanguageExt), Rest);
    }
    else
    {
        appStrncpy(Path, Package, sizeof(Path));
    }
    if (!Language) Language = GLanguageExt;

    char FileName[kPathSize];
    appStrncpy(FileName, Path, sizeof(FileName));
    appStrncat(FileName, ".", sizeof(FileName));
    appStrncat(FileName, Language, sizeof(FileName));
    if (GConfigCache->GetString(Section, Key, Result, kStaticStringSize, FileName)) return Result;
    // The marker shows Package as the caller passed it, not the rebuilt path.
    if (Optional)
        std::snprintf(Result, kStaticStringSize, "%s", Key);
    else
        std::snprintf(Result, kStaticStringSize, "<?%s?%s.%s.%s?>", Language, Package, Section, Key);
    return Result;
}

const char* LocalizeError(const char* Key, const char* Package, const char* Language)
{
    // Optional is 0, so a failed look-up yields the marker, while a call before start-up still
    // yields the bare key.
    return Localize("Errors", Key, Package, Language, 0);
}

const char* LocalizeProgress(const char* Key, const char* Package, const char* Language)
{
    return Localize("Progress", Key, Package, Language, 0);
}

const char* LocalizeQuery(const char* Key, const char* Package, const char* Language)
{
    return Localize("Query", Key, Package, Language, 0);
}
