// The URL record: parsing, printing, options and the ini defaults.
#include "engine/runtime/url.h"

#include "core/core_startup.h"

#include <new>

#include "core/base/runtime_helpers.h"
#include "core/text/config_cache.h"
#include "engine/world/package_helpers.h"

#include <cstring>

FURLDefaults GURLDefaults;

namespace
{
// Parsing works on a copy of at most this many characters.
constexpr s32 kURLTextMax = 1023;
// What ReadOptionsFromIni takes of a section.
constexpr s32 kOptionSectionMax = 32000;

// Options a URL of mode 0 takes over from its base: the player's identity.
const char* const kIdentityPrefixes[] = {
    "Name=", "Team=", "Class=", "Skin=", "Face=", "Voice=", "OverrideClass="};
// Options never kept from the base in modes 1 and 2.
const char* const kTransientOptions[] = {"PUSH", "POP", "PEER", "LOAD"};

bool IsLetterOrDigit(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool StartsWithNoCase(const char* Text, const char* Prefix)
{
    return appStrnicmp(Text, Prefix, appStrlen(Prefix)) == 0;
}

// True when the text after a '.' is Ext (case ignored) and no letter or
// digit follows it: the dot starts a file extension, not a host name.
bool IsExtensionAt(const char* AfterDot, const FString& Ext)
{
    // The character after the extension is read only once the extension matched, so the index
    // stays inside the text. With the extension "abc", "abc/Gate" passes and "abcd" fails.
    const s32 Length = Ext.Len();
    return appStrnicmp(AfterDot, *Ext, Length) == 0 && !IsLetterOrDigit(AfterDot[Length]);
}

// The number of characters of an option's key: up to and including its
// first '=', or the whole text with its terminator.
s32 OptionKeyLength(const char* Option)
{
    // For "Name=Bob" the length is 5, so a comparison covers just "Name=". For "PUSH" it is also
    // 5, terminator included, so neither "PUSHED" nor "PUSH=1" matches it.
    const char* Equals = std::strchr(Option, '=');
    return Equals ? s32(Equals - Option) + 1 : appStrlen(Option) + 1;
}
} // namespace

FURLRecord::FURLRecord(const char* MapText) : Map(MapText ? MapText : *GURLDefaults.Map), bValid(1) {}

void FURLRecord::Parse(const FURLRecord* Base, const char* Text, EURLParseMode Mode)
{
    // The text and the base may be this record's own: both are copied before
    // the record is reset.
    char Buffer[kURLTextMax + 1];
    // The parser cuts the text by writing zeros over its separators, so it needs a writable copy.
    // Null reads as an empty text.
    appStrncpy(Buffer, Text ? Text : "", kURLTextMax + 1);
    FURLRecord BaseCopy;
    if (Base == this)
    {
        BaseCopy = *this;
        Base = &BaseCopy;
    }

    Protocol = GURLDefaults.Protocol;
    Host = GURLDefaults.Host;
    Port = GURLDefaults.Port;
    Map = GURLDefaults.Map;
    Portal = GURLDefaults.Portal;
    Options.Empty();
    bValid = 1;

    if (Base && Mode == URLMODE_Relative)
    {
        Protocol = Base->Protocol;
        Host = Base->Host;
        Map = Base->Map;
        Portal = Base->Portal;
        Port = Base->Port;
    }
    // Base options go in before the text is read, so SetOption can replace them by key. A
    // transient word is dropped only as a whole option: "PEER" goes, "PEER=1" stays.
    if (Base && (Mode == URLMODE_KeepOptions || Mode == URLMODE_Relative))
        for (const FString& Option : Base->Options)
        {
            bool Transient = false;
            for (const char* Word : kTransientOptions)
                Transient |= appStricmp(*Option, Word) == 0;
            if (!Transient) Options.AddItem(Option);
        }

    char* URL = Buffer;
    while (*URL == ' ')
        URL++;

    bool HostPresent = false;
    bool MapPresent = false;
    // The constructor sets bValid to 1, so the flag must be cleared after the assignment. Callers
    // return at once, since what was parsed so far is gone.
    auto Invalid = [this]()
    {
        *this = FURLRecord(nullptr);
        bValid = 0;
    };

    // Options and portals after the first '?' or '#'.
    if (char* Mark = FindFirstOf(URL, '?', '#'))
    {
        char Kind = *Mark;
        *Mark = 0;
        char* Piece = Mark + 1;
        // Kind belongs to the current piece and NextKind to the one behind it, because the
        // separator itself is overwritten. "Dock?Team=1#Gate" leaves "Dock" in URL, then sets the
        // option "Team=1" and the portal "Gate".
        for (;;)
        {
            char* Next = FindFirstOf(Piece, '?', '#');
            const char NextKind = Next ? *Next : 0;
            if (Next) *Next = 0;
            if (!HasNoSpace(Piece)) return Invalid();
            if (Kind == '?')
                SetOption(Piece);
            else
                Portal = Piece;
            if (!Next) break;
            Kind = NextKind;
            Piece = Next + 1;
        }
    }

    if (appStrlen(URL) > 2 && URL[1] == ':')
    {
        // A drive letter: a local file name.
        Protocol = GURLDefaults.Protocol;
        Host = "";
        Map = URL;
        Portal = GURLDefaults.Portal;
        HostPresent = MapPresent = true;
    }
    else
    {
        char* Colon = std::strchr(URL, ':');
        char* Dot = std::strchr(URL, '.');
        // A protocol needs two or more characters and no dot before its colon. In "a.b:7777/Dock"
        // the dot comes first, so the colon is left for the port.
        if (Colon && Colon - URL >= 2 && (!Dot || Colon < Dot))
        {
            *Colon = 0;
            Protocol = URL;
            URL = Colon + 1;
        }

        if (*URL == '/')
        {
            if (URL[1] != '/') return Invalid();
            URL += 2;
            Host = "";
            HostPresent = true;
        }

        Dot = std::strchr(URL, '.');
        // A dot marks a host unless it begins the text or one of the two file extensions.
        // "a.b:7777/Dock" gives host "a.b" and port 7777 and leaves "Dock" for the map step;
        // without a slash that step is skipped.
        if (Dot && Dot > URL && !IsExtensionAt(Dot + 1, GURLDefaults.MapExt) &&
            !IsExtensionAt(Dot + 1, GURLDefaults.SaveExt))
        {
            char* HostText = URL;
            char* Slash = std::strchr(URL, '/');
            if (Slash)
            {
                *Slash = 0;
                URL = Slash + 1;
            }
            else
                URL += appStrlen(URL);
            if (char* PortText = std::strchr(HostText, ':'))
            {
                *PortText = 0;
                Port = appAtoi(PortText + 1);
            }
            Host = HostText;
            Map = UsesDefaultProtocol() ? GURLDefaults.Map : FString();
            HostPresent = true;
        }

        if (*URL)
        {
            // Only the default protocol splits off a portal: "Dock/Gate" and "Dock/Gate/" give
            // "Gate", while "Dock/Gate/x" is invalid. Being stored later, this portal overrides
            // one given after '#'.
            if (UsesDefaultProtocol())
            {
                MapPresent = true;
                if (char* Slash = std::strchr(URL, '/'))
                {
                    *Slash = 0;
                    char* PortalText = Slash + 1;
                    if (char* Second = std::strchr(PortalText, '/'))
                    {
                        *Second = 0;
                        if (Second[1]) return Invalid();
                    }
                    Portal = PortalText;
                }
            }
            // "MAPNAME=" is expected at the start; the name is taken from the
            // ninth character wherever it stands.
            Map = std::strstr(URL, "MAPNAME=") ? URL + 8 : URL;
        }
    }

    // Runs after the text's options are in, so those win: with "Name=Ann" in the base and
    // "Name=Bob" in the text, the key "Name" is found and Ann is not added.
    if (Base && Mode == URLMODE_New && UsesDefaultProtocol())
        for (const FString& Option : Base->Options)
        {
            bool Identity = false;
            for (const char* Prefix : kIdentityPrefixes)
                Identity |= StartsWithNoCase(*Option, Prefix);
            if (!Identity) continue;
            FString Key;
            if (!Option.Split("=", &Key, nullptr)) Key = Option;
            if (!FindOptionValue(*Key, nullptr)) Options.AddItem(Option);
        }

    // The map is left out of this test, so a map name may contain spaces.
    if (!HasNoSpace(*Protocol) || !HasNoSpace(*Host) || !HasNoSpace(*Portal)) return Invalid();
    // Options taken from the base count here, so an empty text is valid against a base that
    // supplies one and invalid otherwise.
    if (!HostPresent && !MapPresent && Options.Num() == 0) return Invalid();
}

FString FURLRecord::ToString(s32 FullyQualified) const
{
    FString Result;
    // Host and port are left out when both equal the defaults, which Parse fills in for missing
    // parts. Host "a.b", port 7777 and map "Dock" print as "a.b:7777/Dock" when the protocol is
    // omitted.
    const bool OtherHost = appStricmp(*Host, *GURLDefaults.Host) != 0;
    const bool OtherPort = Port != GURLDefaults.Port;
    if (!UsesDefaultProtocol() || FullyQualified)
    {
        Result += Protocol;
        Result += ":";
        if (OtherHost) Result += "//";
    }
    if (OtherHost || OtherPort)
    {
        Result += Host;
        if (OtherPort) Result += FString::Printf(":%i", Port);
        Result += "/";
    }
    if (Map.Len()) Result += Map;
    for (const FString& Option : Options)
    {
        Result += "?";
        Result += Option;
    }
    if (Portal.Len())
    {
        Result += "#";
        Result += Portal;
    }
    return Result;
}

void FURLRecord::LoadURLConfig()
{
    struct FKey
    {
        const char* Name;
        FString* Value;
    };
    const FKey Keys[] = {
        {"Protocol", &GURLDefaults.Protocol}, {"Map", &GURLDefaults.Map},
        {"LocalMap", &GURLDefaults.LocalMap}, {"Host", &GURLDefaults.Host},
        {"Portal", &GURLDefaults.Portal},     {"MapExt", &GURLDefaults.MapExt},
        {"SaveExt", &GURLDefaults.SaveExt},
    };
    for (const FKey& Key : Keys)
        *Key.Value = GConfigCache->GetText("URL", Key.Name, nullptr);
    GURLDefaults.Port = appAtoi(GConfigCache->GetText("URL", "Port", nullptr));
}

// Constructs fresh defaults over the old object without running its destructor; emptying or
// assigning the strings would hand their old blocks to the rebuilt heap. LoadURLConfig has to run
// again afterwards.
void FURLRecord::ForgetURLDefaults()
{
    // Forgotten, not freed: the texts' blocks are no longer the heap's.
    new (&GURLDefaults) FURLDefaults{};
}

// The defaults' texts lived on the heap a soft restart rebuilds.
static const bool GURLDefaultsForgotten = (appForgetAtRestart(&FURLRecord::ForgetURLDefaults), true);

// Releases the texts through the strings themselves, so it must run while their heap still exists.
// Port keeps its value.
void FURLRecord::ClearURLDefaults()
{
    for (FString* Text :
         {&GURLDefaults.Protocol, &GURLDefaults.Map, &GURLDefaults.LocalMap, &GURLDefaults.Host,
          &GURLDefaults.Portal, &GURLDefaults.MapExt, &GURLDefaults.SaveExt})
        Text->Empty();
}

bool FURLRecord::UsesDefaultProtocol() const
{
    return appStricmp(*Protocol, *GURLDefaults.Protocol) == 0;
}

// Tests for an empty host, not for the default one: if the defaults name a host, a parsed bare map
// name is not local.
bool FURLRecord::IsLocalMap() const
{
    return UsesDefaultProtocol() && Host.Len() == 0;
}

bool FURLRecord::HasOptionText(const char* Text) const
{
    for (const FString& Option : Options)
        if (appStricmp(*Option, Text) == 0) return true;
    return false;
}

// Pass the prefix with its '=': on "Name=Bob", "Name=" gives "Bob" but "Name" gives "=Bob". The
// result points into the option's own text and lasts only until that option changes.
const char* FURLRecord::FindOptionValue(const char* Prefix, const char* Fallback) const
{
    const s32 Length = appStrlen(Prefix);
    for (const FString& Option : Options)
        if (appStrnicmp(*Option, Prefix, Length) == 0) return *Option + Length;
    return Fallback;
}

// The replaced option keeps its place in the order: "Team=2" takes the slot of "team=1". Later
// options with the same key are left alone.
void FURLRecord::SetOption(const char* Text)
{
    const s32 KeyLength = OptionKeyLength(Text);
    for (FString& Option : Options)
        if (appStrnicmp(*Option, Text, KeyLength) == 0)
        {
            Option = Text;
            return;
        }
    Options.AddItem(FString(Text));
}

void FURLRecord::ReadOptionsFromIni(const char* Section, const char* File)
{
    TArray<char> Buffer;
    Buffer.AddZeroed(kOptionSectionMax);
    GConfigCache->GetSection(Section, Buffer.GetData(), kOptionSectionMax, File);
    const char* End = Buffer.GetData() + kOptionSectionMax;
    // The section arrives as zero-terminated lines, one behind the other, and an empty line ends
    // it. The zeroed buffer makes a section without lines stop at once, and End bounds a full one.
    for (const char* Line = Buffer.GetData(); Line < End && *Line; Line += appStrlen(Line) + 1)
        SetOption(Line);
}

// Each matching option is written to the same key in order. Without a match the ini is not
// touched.
void FURLRecord::WriteOptionToIni(const char* Section, const char* Key, const char* File) const
{
    for (const FString& Option : Options)
    {
        FString OptionKey, Value;
        if (Option.Split("=", &OptionKey, &Value) && appStricmp(*OptionKey, Key) == 0)
            GConfigCache->SetString(Section, Key, *Value, File);
    }
}
