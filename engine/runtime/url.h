// The URL record: protocol, host, port, map, options and portal of a level
// address, as the game engine browses to it and the level keeps it. A value
// type of strings. The engine keeps the last loaded URL in one, builds the
// next from a text and the last one when it travels, hands the options to
// the game at login and writes the record back as text.
//
// Text form: [protocol:][//host[:port]/]map[/portal][?option...][#portal].
// Parsing works on a copy of at most 1023 characters and allocates only the
// record's strings; a text that breaks the rules gives an invalid record
// (bValid 0) holding the default map, and nothing is logged.
//
// The URL defaults come from the section "URL" of the main ini file, read
// once at engine start-up and cleared at shutdown; main thread only.
#pragma once

#include "core/containers/string.h"

enum EURLParseMode : s32
{
    URLMODE_New = 0,         // carries only the base's identity options
    URLMODE_KeepOptions = 1, // keeps the base's options
    URLMODE_Relative = 2,    // keeps the base's protocol, host, port, map, portal and options
};

// The process-wide URL defaults (keys of the same names in [URL]).
struct FURLDefaults
{
    FString Protocol;
    FString Map;
    FString LocalMap; // the engine's start-up map
    FString Host;
    FString Portal;
    FString MapExt;
    FString SaveExt;
    s32 Port = 0;
};
extern FURLDefaults GURLDefaults;

struct FURLRecord
{
    FString Protocol;
    FString Host;
    s32 Port = 0;
    FString Map;
    TArray<FString> Options; // "key=value" or a bare word, in order
    FString Portal;
    s32 bValid = 0;

    // An empty record (what a level holds before its archive is read).
    FURLRecord() = default;
    // A valid local record of MapText, or of the default map for null.
    explicit FURLRecord(const char* MapText);

    // Builds the record from Text against Base (may be null) in Mode.
    void Parse(const FURLRecord* Base, const char* Text, EURLParseMode Mode);
    // The text form; the protocol is always written when FullyQualified.
    FString ToString(s32 FullyQualified) const;

    // Reads the defaults from [URL] of the main ini file.
    static void LoadURLConfig();
    // Empties every default text.
    static void ClearURLDefaults();
    // Drops the defaults' texts without freeing them: their storage went with
    // a heap that a restart rebuilt.
    static void ForgetURLDefaults();

    // Protocol is the default protocol (case ignored).
    bool UsesDefaultProtocol() const;
    // The default protocol and no host.
    bool IsLocalMap() const;
    // Some option equals Text (case ignored).
    bool HasOptionText(const char* Text) const;
    // What follows Prefix in the first option that starts with it (case
    // ignored), or Fallback.
    const char* FindOptionValue(const char* Prefix, const char* Fallback) const;
    // Replaces the first option with the same key ("key=" or, without "=",
    // the whole word) or appends the text.
    void SetOption(const char* Text);
    // SetOption of every "key=value" line of the ini section.
    void ReadOptionsFromIni(const char* Section, const char* File);
    // Writes the value of every "Key=value" option under Key in the section.
    void WriteOptionToIni(const char* Section, const char* Key, const char* File) const;
};
