// Names: a case-insensitive text of at most 63 characters kept as one 32-bit
// word. In the classic mode the word indexes the global name table GNames; in
// the hashed-name mode (g_bNoFName, chosen once before Core starts) there is
// no table and the word is the name hash of the upper-cased text. "None" is 0
// in both modes. Comparing, copying and hashing a name costs one word; text
// is touched only when a name is made from text or printed. Entries are
// carved back to back from 8 KB chunks and never freed.
// The hashed mode also keeps two name-file maps (".fna") that turn hashes of
// package and ini file names back into file names.
#pragma once

#include "core/containers/containers.h"
#include "core/base/core_types.h"

#include <array>

class FArchive;
class FString;

// Text limit of a name, terminator included.
constexpr s32 NAME_SIZE = 64;

// Entry flag bits.
constexpr u32 NAMEF_InUse = 0x2;           // cleared by the garbage collector's marking archive
constexpr u32 NAMEF_TypeOrKeyword = 0x400; // type names and keywords of the script language
constexpr u32 NAMEF_Suppressed = 0x1000;   // log category suppressed by the system object
constexpr u32 NAMEF_Native = 0x4000000;    // hard-coded names and names added with find mode 2

// Every hard-coded name with its fixed index and whether it is a type name or
// keyword of the script language (flag NAMEF_TypeOrKeyword).
#define FOR_EACH_HARDCODED_NAME(X)                                                                           \
    X(0, None, 1)                                                                                            \
    X(1, ByteProperty, 0)                                                                                    \
    X(2, IntProperty, 0)                                                                                     \
    X(3, BoolProperty, 0)                                                                                    \
    X(4, FloatProperty, 0)                                                                                   \
    X(5, ObjectProperty, 0)                                                                                  \
    X(6, NameProperty, 0)                                                                                    \
    X(7, StringProperty, 0)                                                                                  \
    X(8, ClassProperty, 0)                                                                                   \
    X(9, ArrayProperty, 0)                                                                                   \
    X(10, StructProperty, 0)                                                                                 \
    X(11, VectorProperty, 0)                                                                                 \
    X(12, RotatorProperty, 0)                                                                                \
    X(13, StrProperty, 0)                                                                                    \
    X(14, DelegateProperty, 0)                                                                               \
    X(15, MapProperty, 0)                                                                                    \
    X(16, FixedArrayProperty, 0)                                                                             \
    X(20, Core, 0)                                                                                           \
    X(21, Engine, 0)                                                                                         \
    X(22, Editor, 0)                                                                                         \
    X(23, Gameplay, 0)                                                                                       \
    X(80, Byte, 1)                                                                                           \
    X(81, Int, 1)                                                                                            \
    X(82, Bool, 1)                                                                                           \
    X(83, Float, 1)                                                                                          \
    X(84, Name, 1)                                                                                           \
    X(85, String, 1)                                                                                         \
    X(86, Struct, 1)                                                                                         \
    X(87, Vector, 1)                                                                                         \
    X(88, Rotator, 1)                                                                                        \
    X(90, Color, 1)                                                                                          \
    X(91, Plane, 1)                                                                                          \
    X(92, Button, 1)                                                                                         \
    X(100, Begin, 0)                                                                                         \
    X(102, State, 1)                                                                                         \
    X(103, Function, 1)                                                                                      \
    X(104, Self, 1)                                                                                          \
    X(105, True, 1)                                                                                          \
    X(106, False, 1)                                                                                         \
    X(107, Transient, 1)                                                                                     \
    X(117, Enum, 1)                                                                                          \
    X(119, Replication, 1)                                                                                   \
    X(120, Reliable, 1)                                                                                      \
    X(121, Unreliable, 1)                                                                                    \
    X(122, Always, 1)                                                                                        \
    X(150, Field, 0)                                                                                         \
    X(151, Object, 0)                                                                                        \
    X(152, TextBuffer, 0)                                                                                    \
    X(153, Linker, 0)                                                                                        \
    X(154, LinkerLoad, 0)                                                                                    \
    X(155, LinkerSave, 0)                                                                                    \
    X(156, Subsystem, 0)                                                                                     \
    X(157, Factory, 0)                                                                                       \
    X(158, TextBufferFactory, 0)                                                                             \
    X(159, Exporter, 0)                                                                                      \
    X(160, StackNode, 0)                                                                                     \
    X(161, Property, 0)                                                                                      \
    X(162, Camera, 0)                                                                                        \
    X(163, PlayerInput, 0)                                                                                   \
    X(300, Spawned, 0)                                                                                       \
    X(301, Destroyed, 0)                                                                                     \
    X(302, GainedChild, 0)                                                                                   \
    X(303, LostChild, 0)                                                                                     \
    X(304, Probe4, 0)                                                                                        \
    X(305, Probe5, 0)                                                                                        \
    X(306, Trigger, 0)                                                                                       \
    X(307, UnTrigger, 0)                                                                                     \
    X(308, Timer, 0)                                                                                         \
    X(309, HitWall, 0)                                                                                       \
    X(310, Falling, 0)                                                                                       \
    X(311, Landed, 0)                                                                                        \
    X(312, PhysicsVolumeChange, 0)                                                                           \
    X(313, Touch, 0)                                                                                         \
    X(314, UnTouch, 0)                                                                                       \
    X(315, Bump, 0)                                                                                          \
    X(316, BeginState, 0)                                                                                    \
    X(317, EndState, 0)                                                                                      \
    X(318, BaseChange, 0)                                                                                    \
    X(319, Attach, 0)                                                                                        \
    X(320, Detach, 0)                                                                                        \
    X(321, ActorEntered, 0)                                                                                  \
    X(322, ActorLeaving, 0)                                                                                  \
    X(323, KillCredit, 0)                                                                                    \
    X(324, AnimEnd, 0)                                                                                       \
    X(325, EndedRotation, 0)                                                                                 \
    X(326, InterpolateEnd, 0)                                                                                \
    X(327, EncroachingOn, 0)                                                                                 \
    X(328, EncroachedBy, 0)                                                                                  \
    X(329, NotifyTurningInPlace, 0)                                                                          \
    X(331, PainTimer, 0)                                                                                     \
    X(332, SpeechTimer, 0)                                                                                   \
    X(333, MayFall, 0)                                                                                       \
    X(334, CheckDirectionChange, 0)                                                                          \
    X(335, Die, 0)                                                                                           \
    X(336, Tick, 0)                                                                                          \
    X(337, PlayerTick, 0)                                                                                    \
    X(338, Expired, 0)                                                                                       \
    X(339, CheckMovementTransition, 0)                                                                       \
    X(340, SeePlayer, 0)                                                                                     \
    X(341, EnemyNotVisible, 0)                                                                               \
    X(342, HearNoise, 0)                                                                                     \
    X(343, UpdateEyeHeight, 0)                                                                               \
    X(344, SeeMonster, 0)                                                                                    \
    X(345, SeeFriend, 0)                                                                                     \
    X(346, SpecialHandling, 0)                                                                               \
    X(347, BotDesireability, 0)                                                                              \
    X(348, NotifyBump, 0)                                                                                    \
    X(349, NotifyPhysicsVolumeChange, 0)                                                                     \
    X(350, AIHearSound, 0)                                                                                   \
    X(351, NotifyHeadVolumeChange, 0)                                                                        \
    X(352, NotifyLanded, 0)                                                                                  \
    X(353, NotifyHitWall, 0)                                                                                 \
    X(354, ThrowPawn, 0)                                                                                     \
    X(355, Probe55, 0)                                                                                       \
    X(356, Probe56, 0)                                                                                       \
    X(357, Probe57, 0)                                                                                       \
    X(358, Probe58, 0)                                                                                       \
    X(359, Probe59, 0)                                                                                       \
    X(360, Probe60, 0)                                                                                       \
    X(361, Probe61, 0)                                                                                       \
    X(362, Probe62, 0)                                                                                       \
    X(363, All, 0)                                                                                           \
    X(364, SceneStarted, 0)                                                                                  \
    X(365, SceneEnded, 0)                                                                                    \
    X(600, Vect, 1)                                                                                          \
    X(601, Rot, 1)                                                                                           \
    X(605, ArrayCount, 1)                                                                                    \
    X(606, EnumCount, 1)                                                                                     \
    X(607, Rng, 1)                                                                                           \
    X(620, Else, 1)                                                                                          \
    X(621, If, 1)                                                                                            \
    X(622, Goto, 1)                                                                                          \
    X(623, Stop, 1)                                                                                          \
    X(625, Until, 1)                                                                                         \
    X(626, While, 1)                                                                                         \
    X(627, Do, 1)                                                                                            \
    X(628, Break, 1)                                                                                         \
    X(629, For, 1)                                                                                           \
    X(630, ForEach, 1)                                                                                       \
    X(631, Assert, 1)                                                                                        \
    X(632, Switch, 1)                                                                                        \
    X(633, Case, 1)                                                                                          \
    X(634, Default, 1)                                                                                       \
    X(635, Continue, 1)                                                                                      \
    X(640, Private, 1)                                                                                       \
    X(641, Const, 1)                                                                                         \
    X(642, Out, 1)                                                                                           \
    X(643, Export, 1)                                                                                        \
    X(644, EdFindable, 1)                                                                                    \
    X(646, Skip, 1)                                                                                          \
    X(647, Coerce, 1)                                                                                        \
    X(648, Optional, 1)                                                                                      \
    X(649, Input, 1)                                                                                         \
    X(650, Config, 1)                                                                                        \
    X(652, Travel, 1)                                                                                        \
    X(653, EditConst, 1)                                                                                     \
    X(654, Localized, 1)                                                                                     \
    X(655, GlobalConfig, 1)                                                                                  \
    X(656, SafeReplace, 1)                                                                                   \
    X(657, New, 1)                                                                                           \
    X(658, Protected, 1)                                                                                     \
    X(659, Public, 1)                                                                                        \
    X(660, EditInline, 1)                                                                                    \
    X(661, EditInlineUse, 1)                                                                                 \
    X(662, Depreciated, 1)                                                                                   \
    X(671, Intrinsic, 1)                                                                                     \
    X(672, Within, 1)                                                                                        \
    X(673, Abstract, 1)                                                                                      \
    X(674, Package, 1)                                                                                       \
    X(675, Guid, 1)                                                                                          \
    X(676, Parent, 1)                                                                                        \
    X(677, Class, 1)                                                                                         \
    X(678, Extends, 1)                                                                                       \
    X(679, NoExport, 1)                                                                                      \
    X(680, Placeable, 1)                                                                                     \
    X(681, PerObjectConfig, 1)                                                                               \
    X(682, NativeReplication, 1)                                                                             \
    X(683, NotPlaceable, 1)                                                                                  \
    X(684, EditInlineNew, 1)                                                                                 \
    X(685, NotEditInlineNew, 1)                                                                              \
    X(686, HideCategories, 1)                                                                                \
    X(687, ShowCategories, 1)                                                                                \
    X(688, CollapseCategories, 1)                                                                            \
    X(689, DontCollapseCategories, 1)                                                                        \
    X(690, Auto, 1)                                                                                          \
    X(691, Ignores, 1)                                                                                       \
    X(692, NoTextExport, 1)                                                                                  \
    X(695, Global, 1)                                                                                        \
    X(696, Super, 1)                                                                                         \
    X(697, Outer, 1)                                                                                         \
    X(700, Operator, 1)                                                                                      \
    X(701, PreOperator, 1)                                                                                   \
    X(702, PostOperator, 1)                                                                                  \
    X(703, Final, 1)                                                                                         \
    X(704, Iterator, 1)                                                                                      \
    X(705, Latent, 1)                                                                                        \
    X(706, Return, 1)                                                                                        \
    X(707, Singular, 1)                                                                                      \
    X(708, Simulated, 1)                                                                                     \
    X(709, Exec, 1)                                                                                          \
    X(710, Event, 1)                                                                                         \
    X(711, Static, 1)                                                                                        \
    X(712, Native, 1)                                                                                        \
    X(713, Invariant, 1)                                                                                     \
    X(714, Delegate, 1)                                                                                      \
    X(720, Var, 1)                                                                                           \
    X(721, Local, 1)                                                                                         \
    X(722, Import, 1)                                                                                        \
    X(723, From, 1)                                                                                          \
    X(730, Spawn, 1)                                                                                         \
    X(731, Array, 1)                                                                                         \
    X(732, Map, 1)                                                                                           \
    X(740, Tag, 0)                                                                                           \
    X(744, System, 0)                                                                                        \
    X(745, User, 0)                                                                                          \
    X(760, Log, 0)                                                                                           \
    X(761, Critical, 0)                                                                                      \
    X(762, Init, 0)                                                                                          \
    X(763, Exit, 0)                                                                                          \
    X(764, Cmd, 0)                                                                                           \
    X(765, Play, 0)                                                                                          \
    X(766, Console, 0)                                                                                       \
    X(767, Warning, 0)                                                                                       \
    X(768, ExecWarning, 0)                                                                                   \
    X(769, ScriptWarning, 0)                                                                                 \
    X(770, ScriptLog, 0)                                                                                     \
    X(771, Dev, 0)                                                                                           \
    X(772, DevNet, 0)                                                                                        \
    X(773, DevPath, 0)                                                                                       \
    X(774, DevNetTraffic, 0)                                                                                 \
    X(775, DevAudio, 0)                                                                                      \
    X(776, DevLoad, 0)                                                                                       \
    X(777, DevSave, 0)                                                                                       \
    X(778, DevGarbage, 0)                                                                                    \
    X(779, DevKill, 0)                                                                                       \
    X(780, DevReplace, 0)                                                                                    \
    X(781, DevMusic, 0)                                                                                      \
    X(782, DevSound, 0)                                                                                      \
    X(783, DevCompile, 0)                                                                                    \
    X(784, DevBind, 0)                                                                                       \
    X(785, Localization, 0)                                                                                  \
    X(786, Compatibility, 0)                                                                                 \
    X(787, NetComeGo, 0)                                                                                     \
    X(788, Title, 0)                                                                                         \
    X(789, Error, 0)                                                                                         \
    X(790, Heading, 0)                                                                                       \
    X(791, SubHeading, 0)                                                                                    \
    X(792, FriendlyError, 0)                                                                                 \
    X(793, Progress, 0)                                                                                      \
    X(794, UserPrompt, 0)                                                                                    \
    X(800, White, 0)                                                                                         \
    X(801, Black, 0)                                                                                         \
    X(802, Red, 0)                                                                                           \
    X(803, Green, 0)                                                                                         \
    X(804, Blue, 0)                                                                                          \
    X(805, Cyan, 0)                                                                                          \
    X(806, Magenta, 0)                                                                                       \
    X(807, Yellow, 0)                                                                                        \
    X(808, DefaultColor, 0)                                                                                  \
    X(820, KeyType, 0)                                                                                       \
    X(821, KeyEvent, 0)                                                                                      \
    X(822, Write, 0)                                                                                         \
    X(823, Message, 0)                                                                                       \
    X(824, InitialState, 0)                                                                                  \
    X(825, Texture, 0)                                                                                       \
    X(826, Sound, 0)                                                                                         \
    X(832, Main, 0)                                                                                          \
    X(833, NotifyLevelChange, 0)                                                                             \
    X(834, VideoChange, 0)                                                                                   \
    X(835, SendText, 0)                                                                                      \
    X(836, SendBinary, 0)                                                                                    \
    X(837, ConnectFailure, 0)                                                                                \
    X(838, Length, 0)                                                                                        \
    X(839, Insert, 0)                                                                                        \
    X(840, Remove, 0)

enum EName : u32
{
#define DECLARE_HARDCODED_NAME(Index, Text, Keyword) NAME_##Text = Index,
    FOR_EACH_HARDCODED_NAME(DECLARE_HARDCODED_NAME)
#undef DECLARE_HARDCODED_NAME
};

// One past the highest hard-coded index: the first name added gets it.
constexpr u32 NAME_FirstFree = 841;

// Nonzero in the hashed-name mode. Set by the launcher before Core starts
// ("-usecrc") and never changed afterwards.
extern u32 g_bNoFName;

// The table behind the name hash (MSB-first CRC-32, polynomial 0x04C11DB7).
extern u32 GNameCrcTable[256];

// Builds GNameCrcTable (already built at static initialisation) and returns
// g_bNoFName.
u32 InitNameCrcTable();

// Name hash of a text: bytes 'a'..'z' upper-cased, CRC update shifting right;
// the hash of "NONE" is replaced by 0 and a null text hashes to 0.
u32 appNameHash(const char* Text);

// The name hash of each hard-coded index, 0 for indices no name uses.
extern const std::array<u32, NAME_FirstFree> GHardcodedNameHashes;

// The text of a hard-coded name, or null when the index has none.
const char* appHardcodedNameText(u32 Index);

class FName
{
public:
    // Leaves the word unset, like a plain word.
    FName() = default;
    // A hard-coded name: its index in the classic mode, its hash in the hashed mode.
    FName(EName N) : Index(static_cast<u32>(N))
    {
        if (g_bNoFName) Index = Index < NAME_FirstFree ? GHardcodedNameHashes[Index] : 0;
    }

    // Store the given word as it is (an index, or a hash in the hashed mode).
    static FName FromNumber(s32 Number) { return FromWord(static_cast<u32>(Number)); }
    static FName FromHash(u32 Hash) { return FromWord(Hash); }

    // The name of a text: its hash in the hashed mode, else FindOrAdd.
    // Find mode 0 only finds, 1 finds or adds, 2 finds or adds and marks a new
    // entry NAMEF_Native.
    static FName FromText(const char* Text, s32 FindMode = 1);
    // FromText for text that comes from outside the program (ini files,
    // console commands, default values, object paths): a text of NAME_SIZE
    // characters or more cannot be a name, so it gives "None" in either mode
    // instead of FindOrAdd's fatal check.
    static FName FromOuterText(const char* Text, s32 FindMode);
    // The name of a string's text (the empty text for an empty string),
    // looked up without adding: "None" when the table lacks it.
    static FName FindFromString(const FString& String);
    // Classic mode look-up; builds the table on first use. A missing name is
    // "None" in find mode 0. A text of 64 characters or more is a fatal check.
    static FName FindOrAdd(const char* Text, s32 FindMode);
    // Builds the classic table once; nothing in the hashed mode.
    static void InitNameTable();
    // Drops the classic table, its entries and the event-name map without
    // freeing them, so that the next InitNameTable builds them afresh. Run it
    // before the engine heap is reset for a restart within the process: they
    // all live in that heap, which hands the memory out again.
    static void ForgetNameTable();

    u32 GetIndex() const { return Index; }
    bool IsNone() const { return Index == 0; }
    void Copy(const FName& Other) { Index = Other.Index; }
    bool operator==(const FName& Other) const { return Index == Other.Index; }
    bool operator!=(const FName& Other) const { return Index != Other.Index; }

    // The text: the entry's text in the classic mode; in the hashed mode the
    // hash as "%08x" in a rotating static buffer (valid for 64 further calls).
    const char* operator*() const;

private:
    static FName FromWord(u32 Word)
    {
        FName Result;
        Result.Index = Word;
        return Result;
    }
    u32 Index;
};
static_assert(sizeof(FName) == 4);

inline u32 GetTypeHash(const FName N)
{
    return N.GetIndex();
}

// One name-table entry. It is carved only as long as its text needs, so Text
// must never be read past its terminator.
struct FNameEntry
{
    u32 Index;
    u32 Flags;
    FNameEntry* HashNext;
    char Text[NAME_SIZE];
};

// Archive form of an entry: the text as an FString (replacing the stored text
// in place when loading) and then the flags word.
FArchive& operator<<(FArchive& Ar, FNameEntry& Entry);

extern TArray<FNameEntry*> GNames;
constexpr u32 NAME_HASH_BUCKETS = 4096;
extern FNameEntry* GNameHash[NAME_HASH_BUCKETS];

// Event-name index callback: the hard-coded index of a name, which tells the
// script VM whether an event is a probe event (300 to 363). The identity in
// the classic mode; a hash look-up in the hashed mode.
typedef s32 (*FNameIndexOfFunc)(FName Name);
extern FNameIndexOfFunc GNameIndexOf;
void InitNameIndexCallback();

// Name-file record: a flags byte (package file only; bit 0 = the package does
// not exist) and the text the hash resolves to.
struct FNameFileRecord
{
    u8 Flags = 0;
    FString Text;
};
constexpr u8 NAMEFILE_PackageMissing = 0x1;

// The two name-file maps of the hashed mode. The package map exists only with
// link-list recording ("-ml"); the settings map always once loaded.
struct FNameHashMaps
{
    TMap<u32, FNameFileRecord>* Packages = nullptr;
    TMap<u32, FString>* Settings = nullptr;
};
extern FNameHashMaps GNameHashMaps;

// Loads the name files: with link-list recording ("-ml", GMakeLinkList
// of core/base/launcher_services.h) writes "packages.fna" into
// PackageFileBuffer and loads it into a new package map; always loads
// SettingsFile into a new settings map. Returns 1, or 0 when a file holds a
// bad record.
s32 InitNameHashFiles(char* PackageFileBuffer, const char* SettingsFile, s32 HashedMode);

// Loads one name file through GFileManagerMain into its map (the package map
// when WithFlags, else the settings map). A missing file is a fatal check.
// Returns 1, or 0 when a record is bad (the records before it stay loaded).
s32 LoadNameFile(s32 WithFlags, const char* FileName);

// The same over an open archive holding Size bytes of records.
s32 LoadNameFileFrom(FArchive& Ar, s32 Size, s32 WithFlags);

// Frees the package map (hashed mode with "-ml"); the settings map stays.
// Returns 1.
s32 ShutdownNameHashFiles();
