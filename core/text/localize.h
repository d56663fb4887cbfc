// Localised texts: Localize looks a text up by section and key in the
// localisation file of a package and language ("Core.int",
// "Localization\German\HUD.deu", ...) through the configuration cache. A
// missing text comes back as a visible marker, "<?int?Core.Errors.Key?>", or
// as the key itself when the caller asked for an optional text.
// Costs: one configuration-cache look-up (the file is loaded on first use);
// results live in the ring of 64 static 1024-byte buffers, so a caller copies
// a result before taking 64 further static texts.
#pragma once

#include "core/base/core_types.h"

// The current language extension ("int", "fra", "deu", "ita", "esp"); "int" at
// start. The object system changes it.
enum : s32
{
    LANGUAGE_EXT_SIZE = 64
};
extern char GLanguageExt[LANGUAGE_EXT_SIZE];

// Set by the launcher before Core start-up; until it is set and the
// configuration cache exists, Localize answers with the key.
extern s32 GCoreStarted;

// Language null means the current one; the language folder follows the
// current language whatever the argument.
const char* Localize(const char* Section, const char* Key, const char* Package,
                     const char* Language = nullptr, s32 Optional = 0);
const char* LocalizeError(const char* Key, const char* Package, const char* Language = nullptr);
const char* LocalizeProgress(const char* Key, const char* Package, const char* Language = nullptr);
const char* LocalizeQuery(const char* Key, const char* Package, const char* Language = nullptr);

// The folder of a language extension under "Localization\": "German\" for
// "deu", "French\", "Spanish\", "Italian\", and "English\" for any other.
const char* appLanguageFolder(const char* LanguageExt);
