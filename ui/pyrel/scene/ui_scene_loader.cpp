/*
 * Reads a scene file into a Scene as a visitor: a Visit method reads one record's fields in file
 * order and calls Accept on the nested objects it creates, which leads back to the Visit method
 * for their type. OpenSceneFile must succeed first, since it sets up the reader and checks the
 * header. Failed is the shared error state: once it is set, the primitive reads return 0 and the
 * record loops stop. References that cannot be found are only counted in ErrorCount, and loading
 * goes on. Fields have no tags, so a read added, dropped or moved shifts everything after it.
 */
#include "ui/pyrel/scene/ui_scene_loader.h"

#include "core/base/runtime_helpers.h"
#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_factory_registry.h"
#include "ui/pyrel/files/ui_file_stream.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/scene/ui_link_registry.h"
#include "ui/pyrel/scene/ui_reference_check.h"
#include "ui/pyrel/scene/ui_scene_manager.h"
#include "ui/pyrel/text/ui_string_table.h"

#include <cstring>

namespace pyrel
{
namespace
{
// Five separate characters with no terminator, so sizeof gives exactly the bytes to read and
// compare.
constexpr char kMagic[5] = {'P', 'Y', 'R', 'E', 'L'};
constexpr u32 kMarkByte = 0xAB;
constexpr u32 kVersion = 17;
constexpr u32 kMinScratch = 1024;
constexpr u32 kDiscardedValues = 56;

// The fewest bytes a record of each kind takes in the file, so that a count
// can be checked against the bytes left before anything is made for it.
constexpr u32 kMinBitmap = 4 + 4 + 4 * 2;
// A kind and two texts, each text taking at least its 4-byte length: 12 bytes.
constexpr u32 kMinFontEntry = 4 + 4 + 4;
constexpr u32 kMinNamedFont = 4 + 4;
// Kind, id, frame rate, start frame and child count, 4 bytes each: 20 bytes.
constexpr u32 kMinSymbol = 4 + 4 * 4;
// Kind, id, two flag bytes, mask mode, the single-key flag and the keyframe count: 19 bytes. A
// field added to VisitElementBehaviour changes this sum.
constexpr u32 kMinChild = 4 + 4 + 1 + 1 + 4 + 1 + 4;
// Frame, curve, the colour that every key begins with, and the action count.
constexpr u32 kMinKeyframe = 4 + 4 + 4 + 4;
constexpr u32 kMinAction = 4 + 1;
// The handler's kind, then one action count for each event, even when the event has no actions.
constexpr u32 kMinHandler = 4 + EVENT_Count * 4;
constexpr u32 kMinStringEntry = 4 + 4;

// Values of *flag1* fields count as set only when they are exactly 1.
bool IsOne(u8 Byte)
{
    return Byte == 1;
}

// Stores Value at Index of Frames, growing it when a host's symbol holds
// fewer frames.
void SetStateFrame(UiVector<s32>& Frames, u32 Index, s32 Value)
{
    // An index past the end appends at the end, not at Index, so callers must go up from 0 one
    // step at a time.
    if (Index < Frames.Num())
        Frames[Index] = Value;
    else
        Frames.Add(Value);
}
} // namespace

SceneLoader::~SceneLoader()
{
    UiFree(Scratch);
    delete ReferencePath;
}

// Leaves the file, stream and reader open on success for the reads that follow. On failure all
// three are closed and null again. LoadedScene must be set beforehand.
s32 SceneLoader::OpenSceneFile(UiPathBase& Path)
{
    File = g_UiFileSystem ? g_UiFileSystem->CreateFile(UIFILE_Scene) : nullptr;
    if (!File) return SCENELOAD_CannotOpen;
    Stream = new FileStream(&Path, File);
    if (!Stream || !Stream->Open())
    {
        // Deleted here rather than by CloseSceneFile, which would call Close on a stream that did
        // not open.
        delete Stream;
        Stream = nullptr;
        CloseSceneFile();
        return SCENELOAD_CannotOpen;
    }
    Reader = g_UiFactoryRegistry ? g_UiFactoryRegistry->CreateReader() : nullptr;
    if (!Reader)
    {
        CloseSceneFile();
        return SCENELOAD_CannotOpen;
    }
    Reader->Source = Stream;
    const s32 Result = CheckSceneHeader();
    if (Result != SCENELOAD_Ok)
    {
        CloseSceneFile();
        return Result;
    }
    // The scene gets its path only after the header passes. VisitAreaLink later uses it for links
    // that stay inside this scene.
    UiString Text;
    Path.GetText(Text);
    LoadedScene->SetPath(Text.CStr());
    return SCENELOAD_Ok;
}

s32 SceneLoader::CheckSceneHeader()
{
    char Magic[sizeof(kMagic)] = {};
    Reader->ReadBytes(Magic, sizeof(Magic));
    if (Reader->HasShortRead() || std::memcmp(Magic, kMagic, sizeof(kMagic)) != 0) return SCENELOAD_BadMagic;
    // Only the top byte counts: 0xAB000001 passes, and the low 24 bits are ignored.
    u32 Mark = 0;
    Reader->ReadU32(&Mark);
    if (Reader->HasShortRead() || (Mark >> 24) != kMarkByte) return SCENELOAD_BadMark;
    u32 Version = 0;
    Reader->ReadU32(&Version);
    if (Reader->HasShortRead() || Version != kVersion) return SCENELOAD_BadVersion;
    // Read only to move past the byte; its value is not used.
    u8 Ignored = 0;
    Reader->ReadBool(&Ignored);
    return SCENELOAD_Ok;
}

// The reader draws on the stream and the stream on the file, so they go in that order. Members
// that are still null are skipped, which lets OpenSceneFile call this at any stage of a failed
// open.
void SceneLoader::CloseSceneFile()
{
    delete Reader;
    Reader = nullptr;
    if (Stream)
    {
        Stream->Close();
        delete Stream;
        Stream = nullptr;
    }
    delete File;
    File = nullptr;
}

// Primitive reads. After a failure nothing more is read.

#define PYREL_LOADER_READ(Name, Type, ReaderCall)                                                            \
    Type SceneLoader::Name()                                                                                 \
    {                                                                                                        \
        Type Value = 0;                                                                                      \
        if (Failed || !Reader) return 0;                                                                     \
        Reader->ReaderCall(&Value);                                                                          \
        if (Reader->HasShortRead())                                                                          \
        {                                                                                                    \
            Fail();                                                                                          \
            return 0;                                                                                        \
        }                                                                                                    \
        return Value;                                                                                        \
    }

// A result of 0 can be a stored 0 or a failure, so callers test Failed before a 0 could pick a
// kind, size a buffer or count as an id.
PYREL_LOADER_READ(ReadI32, s32, ReadI32)
PYREL_LOADER_READ(ReadU32, u32, ReadU32)
PYREL_LOADER_READ(ReadI16, s16, ReadI16)
PYREL_LOADER_READ(ReadU16, u16, ReadU16)
PYREL_LOADER_READ(ReadI8, s8, ReadI8)
PYREL_LOADER_READ(ReadU8, u8, ReadU8)
PYREL_LOADER_READ(ReadF32, float, ReadF32)
#undef PYREL_LOADER_READ

bool SceneLoader::CheckCount(u32 Count, u32 MinBytes)
{
    // After an earlier failure the count is not judged at all; the caller just gets false.
    if (Failed) return false;
    // Counts come from the file: one that cannot fit in the bytes left is refused before anything is
    // reserved.
    if (u64(Count) * MinBytes > Stream->BytesLeft())
    {
        Fail();
        return false;
    }
    return true;
}

// A negative count reads as an empty list and is no failure: -1 gives 0. A count too large for the
// bytes left also gives 0, but with Failed set.
u32 SceneLoader::ReadCount(u32 MinBytes)
{
    const s32 Count = ReadI32();
    const u32 Checked = Count > 0 ? u32(Count) : 0;
    return CheckCount(Checked, MinBytes) ? Checked : 0;
}

// All texts share this one buffer, and growing it does not keep the old contents. A text from
// ReadText or ReadWideText is valid only until the next such call, so it must be used or copied
// before then.
u8* SceneLoader::GetScratch(u32 Size)
{
    if (Size < kMinScratch) Size = kMinScratch;
    if (ScratchCapacity >= Size) return Scratch;
    UiFree(Scratch);
    // Cleared before the allocation, so that a failed one does not leave a capacity that promises
    // memory already freed.
    ScratchCapacity = 0;
    Scratch = static_cast<u8*>(UiAlloc(Size));
    if (!Scratch)
    {
        Fail();
        return nullptr;
    }
    ScratchCapacity = Size;
    return Scratch;
}

// Returns a terminated string in the scratch buffer, or "" on failure, never null.
const char* SceneLoader::ReadText(u32* OutLength)
{
    // Stays 0 on every failing path, so a caller that tests for length 0 catches failures too.
    if (OutLength) *OutLength = 0;
    const u32 Length = ReadU32();
    // The length comes from the file: n + 1 must neither wrap nor ask for more than the file still holds.
    if (!CheckCount(Length, 1) || Length == 0xFFFFFFFFu) Fail();
    u8* Buffer = Failed ? nullptr : GetScratch(Length + 1);
    if (!Buffer) return "";
    Reader->ReadBytes(Buffer, Length);
    if (Reader->HasShortRead())
    {
        Fail();
        return "";
    }
    Buffer[Length] = 0;
    if (OutLength) *OutLength = Length;
    return reinterpret_cast<const char*>(Buffer);
}

// The same contract as ReadText, in 16-bit units: a count of 3 needs 3 * 2 + 2 = 8 bytes with the
// terminator.
const char16_t* SceneLoader::ReadWideText()
{
    const u32 Count = ReadU32();
    // 2n + 2 bytes are checked in 64 bits against the bytes left (and 32 bits) before the buffer is sized.
    if (!CheckCount(Count, 2) || u64(Count) * 2 + 2 > 0xFFFFFFFFu) Fail();
    u8* Buffer = Failed ? nullptr : GetScratch(u32(u64(Count) * 2 + 2));
    if (!Buffer) return u"";
    char16_t* Units = reinterpret_cast<char16_t*>(Buffer);
    Reader->ReadWide(Units, Count);
    if (Reader->HasShortRead())
    {
        Fail();
        return u"";
    }
    Units[Count] = 0;
    return Units;
}

// References.

Scene* SceneLoader::FindSceneByPathText(const char* Text)
{
    // Made on first use and then reused for later references.
    if (!ReferencePath && g_UiFileSystem) ReferencePath = g_UiFileSystem->CreatePath(UIFILE_Scene);
    if (!ReferencePath || !BasePath || !Scenes) return nullptr;
    // The text is taken relative to BasePath and compared with scenes already in the list. A scene
    // that is not there gives null; nothing is loaded.
    ReferencePath->SetRelative(*BasePath, Text);
    return FindSceneByPath(*Scenes, *ReferencePath);
}

Bitmap* SceneLoader::ReadBitmapReference()
{
    // Both fields are read before any test, so the stream stands after the reference whether or
    // not the bitmap is found.
    const u32 Id = ReadU32();
    const char* Path = ReadText();
    if (Failed) return nullptr;
    // An empty path means the scene being read. Its bitmaps come before its symbols in the file,
    // so their ids are already known here.
    Scene* Holder = Path[0] ? FindSceneByPathText(Path) : LoadedScene;
    Bitmap* Found = Holder ? Holder->FindBitmapById(Id) : nullptr;
    // A missing target is counted, not fatal: the caller gets null and reading goes on.
    if (!Found) ++ErrorCount;
    return Found;
}

FontBase* SceneLoader::ReadFontReference()
{
    u32 Length = 0;
    const char* Name = ReadText(&Length);
    // An empty name means no font, and then no path follows in the file, so reading one here would
    // take bytes of the next field. A failed read ends here too.
    if (Length == 0) return nullptr;
    UiString FontName;
    // Copied because reading the path reuses the scratch buffer that Name points into.
    FontName.Set(Name, Length);
    const char* Path = ReadText();
    if (Failed) return nullptr;
    Scene* Holder = Path[0] ? FindSceneByPathText(Path) : LoadedScene;
    FontBase* Found = Holder ? Holder->FindFont(FontName.CStr()) : nullptr;
    if (!Found) ++ErrorCount;
    return Found;
}

NamedFont* SceneLoader::ReadNamedFontReference()
{
    u32 Length = 0;
    const char* Name = ReadText(&Length);
    if (Length == 0) return nullptr;
    UiString FontName;
    FontName.Set(Name, Length);
    const char* SceneName = ReadText();
    if (Failed) return nullptr;
    // The holder is given by scene name here, not by path. An empty name becomes the loaded
    // scene's own, so the comparison below picks it without needing Scenes.
    if (!SceneName[0]) SceneName = LoadedScene->GetName().CStr();
    Scene* Holder = appStrcmpNoCase(SceneName, LoadedScene->GetName().CStr()) == 0
                        ? LoadedScene
                        : (Scenes ? FindSceneByName(*Scenes, SceneName) : nullptr);
    NamedFont* Found = Holder ? Holder->FindNamedFont(FontName.CStr(), Length) : nullptr;
    if (!Found) ++ErrorCount;
    return Found;
}

// Add returns whether it took ownership of the action; if not, the action is destroyed here and
// the load fails.
template <class F> void SceneLoader::ReadActions(u32 Count, F&& Add)
{
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        // An unknown kind makes no action: the file is refused instead of visiting nothing.
        Action* Created = g_UiFactoryRegistry->CreateAction(ReadI32());
        // A failed read gives kind 0, which may still create an action, so Failed is tested as
        // well as null.
        if (Failed || !Created)
        {
            delete Created;
            Fail();
            return;
        }
        Created->Accept(*this);
        if (!Add(Created))
        {
            delete Created;
            Fail();
        }
    }
}

void SceneLoader::ReadOptionalLink(AreaLink& Link)
{
    if (ReadBool() && !Failed) Link.Accept(*this);
}

// The scene record.

void SceneLoader::VisitScene(Scene* Object)
{
    // The sections build on each other: named fonts look up the embedded and shared fonts, and
    // symbols look up bitmaps and named fonts. An earlier section must therefore be complete
    // before the next is read.
    ErrorCount = 0;
    UnloadedFont.Clear();
    if (g_LinkRegistry) g_LinkRegistry->BeginScene();
    FactoryRegistry* Registry = g_UiFactoryRegistry;
    ResourceManager* Resources = GetResourceManager();

    Object->SetName(ReadText());
    Object->Width = ReadI16();
    Object->Height = ReadI16();

    u32 Count = ReadU32();
    if (!CheckCount(Count, kMinBitmap) || !Object->Bitmaps.Reserve(Object->Bitmaps.Num() + Count)) Fail();
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        Bitmap* Created = Registry->CreateBitmap();
        // Added before it is read, so the scene already owns the bitmap if its record fails
        // halfway.
        if (!Created || !Object->Bitmaps.Add(Created))
        {
            delete Created;
            Fail();
            return;
        }
        Created->Accept(*this);
    }
    if (Failed) return;

    // Set before the font sections, which load files through the resource manager. Without a
    // BasePath the text is empty.
    UiString BaseText;
    if (BasePath) BasePath->GetText(BaseText);
    if (Resources) Resources->SetBasePath(BaseText.CStr());

    Count = ReadU32();
    CheckCount(Count, kMinFontEntry);
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        const s32 Kind = ReadI32();
        FontBase* Font = (Resources && !Failed) ? Resources->CreateResource(Kind) : nullptr;
        // Must be used before the next text is read, as Load does below; RegisterName then
        // overwrites the buffer.
        const char* LoadName = ReadText();
        if (Font && !Failed)
        {
            Font->Load(nullptr, LoadName, Object);
            Font->Accept(*this);
        }
        const char* RegisterName = ReadText();
        // A second font under a taken name stays the loader's: it is destroyed, not leaked.
        if (Font && (Failed || !Object->AddEmbeddedFont(RegisterName, Font))) delete Font;
    }

    Count = ReadU32();
    CheckCount(Count, kMinFontEntry);
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        const s32 Kind = ReadI32();
        UiString FontName;
        // Copied because reading FileName overwrites the scratch buffer.
        FontName.Set(ReadText());
        const char* FileName = ReadText();
        if (Failed || !Resources || Object->FindEmbeddedFont(FontName.CStr())) continue;
        FontBase* Shared = nullptr;
        Resources->GetFont(Shared, FontName.CStr(), FileName, Kind, Object);
        if (!Shared)
        {
            // Texts set in it draw nothing: counted, and the first one named for the owner.
            ++ErrorCount;
            if (UnloadedFont.Length() == 0) UnloadedFont.Set(FileName);
            continue;
        }
        Shared->Accept(*this);
        // Shared holds the reference from GetFont. The list gets one of its own and the local one
        // is released, so if Add fails the loader keeps none.
        if (Object->Fonts.Add(Shared))
            UiAddRef(Shared);
        else
            Fail();
        UiRelease(Shared);
    }

    Count = ReadU32();
    CheckCount(Count, kMinNamedFont);
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        NamedFont* Created = Resources ? Resources->CreateNamedFont() : nullptr;
        if (!Created)
        {
            Fail();
            return;
        }
        Created->Accept(*this);
        // Unlike bitmaps, a named font is read first and added afterwards, so until then the
        // loader has to destroy it.
        if (!Object->AddNamedFont(Created))
        {
            delete Created;
            Fail();
        }
    }

    // These 56 * 4 = 224 bytes lie between the named fonts and the symbols and are read only to
    // step over them.
    for (u32 I = 0; I < kDiscardedValues; ++I)
        ReadI32();

    Count = ReadU32();
    if (!CheckCount(Count, kMinSymbol) || !Object->Symbols.Reserve(Object->Symbols.Num() + Count)) Fail();
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        const s32 Kind = ReadI32();
        // An unknown symbol kind makes no symbol: the file is refused.
        Area* Created = Failed ? nullptr : Registry->CreateSymbol(Kind);
        // Owned by the scene from here on, so a record that fails later needs no cleanup in the
        // loader.
        if (!Created || !Object->AddSymbol(Created))
        {
            delete Created;
            Fail();
            return;
        }
        Created->Accept(*this);
    }

    if (IsOne(ReadBool()) && !Failed)
    {
        StringTable* Table = Registry->CreateStringTable();
        if (!Table)
        {
            Fail();
            return;
        }
        // The old table goes only once the new one exists, and the new one is attached before it
        // is read so that the scene owns it if reading fails.
        delete Object->Strings;
        Object->Strings = Table;
        Table->Accept(*this);
    }

    const char* CurrentName = ReadText();
    if (Failed) return;
    // The file stores a name, and NameToId turns it into the id that bitmaps are found by. An
    // empty name leaves the current bitmap alone; an unknown one sets it to null.
    if (CurrentName[0]) Object->SetCurrentBitmap(Object->FindBitmapById(NameToId(CurrentName)));

    // Checks the scene as a whole once all records are in, adding to the missing references
    // counted while reading.
    ReferenceCheckVisitor Check(Object, Scenes);
    Object->Accept(Check);
    ErrorCount += u32(Check.Failures);

    // Links may point at symbols that come later in the file, so they are resolved last, and only
    // for a scene read without failure.
    if (g_LinkRegistry) g_LinkRegistry->ResolveLinks(Object);
}

// Symbols.

void SceneLoader::VisitArea(Area* Object)
{
    Object->Id = ReadU32();
    const s32 Rate = ReadI32();
    // A frame rate below 1 has no frame duration (1000 / 0): the file is refused.
    if (Rate < 1) Fail();
    if (Failed) return;
    // Whole milliseconds: 30 frames a second gives 33. A start frame of 10 then sets the state to
    // 330.
    Object->FrameDuration = u16(1000 / Rate);
    const s32 Frame = ReadI32();
    // The file's frame times the duration wraps as 32-bit arithmetic does; never a signed overflow.
    Object->SetState(s32(u32(Frame) * Object->FrameDuration), true);

    const u32 Count = ReadCount(kMinChild);
    if (Failed) return;
    Object->ReserveChildren(s32(Count));
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        const s32 Kind = ReadI32();
        // MOVIE, kinds 12 and above and unknown kinds make no behaviour: the file is refused.
        ElementBehaviour* Created = Failed ? nullptr : g_UiFactoryRegistry->CreateBehaviour(Kind);
        // VisitElementBehaviour uses PlacedElement and its CurrentKey without testing them, so a
        // behaviour lacking either is refused here.
        if (!Created || !Created->PlacedElement || !Created->PlacedElement->CurrentKey ||
            !Object->AddChild(Created))
        {
            delete Created;
            Fail();
            return;
        }
        Created->Accept(*this);
        // Called again after each child that was read, with 0 in place of the file's start frame.
        if (!Failed) Object->SetState(0, false);
    }
}

void SceneLoader::VisitPage(Page* Object)
{
    VisitArea(Object);
    // Neighbours are stored as ids, and a child may name one that comes after it, so they are
    // resolved only when all children are read.
    if (!Failed) ResolveNeighbourLinks(*Object);
}

void SceneLoader::VisitButton(Button* Object)
{
    VisitArea(Object);
    // The five frames follow the area record, and the rising index suits SetStateFrame.
    for (u32 I = 0; I < 5 && !Failed; ++I)
        SetStateFrame(Object->StateFrames, I, ReadI32());
}

void SceneLoader::VisitCheckBox(CheckBox* Object)
{
    VisitArea(Object);
    for (u32 I = 0; I < 10 && !Failed; ++I)
        SetStateFrame(Object->StateFrames, I, ReadI32());
}

void SceneLoader::VisitCursor(Cursor* Object)
{
    VisitArea(Object);
    const s16 X = ReadI16();
    const s16 Y = ReadI16();
    // The file's value is stored negated: 16 becomes -16.
    Object->HotSpotX = s16(-s32(X));
    Object->HotSpotY = s16(-s32(Y));
}

// Behaviours and key frames.

void SceneLoader::VisitElementBehaviour(ElementBehaviour* Object)
{
    Object->Id = ReadU32();
    // The byte means hidden: 0 makes the element visible, any other value hides it.
    Object->SetVisible(ReadBool() == 0);
    Object->SetCopyFlag(ReadBool() != 0);
    // Keeps the low three bits, so the mode is 0 to 7: 9 becomes 1.
    Object->SetMaskMode(ReadI32() & 7);
    const bool Single = ReadBool() != 0;
    // Present in the file in both cases, but used only when the keyframes are read as a list.
    const s32 Count = ReadI32();
    if (Failed) return;
    Element* Placed = Object->PlacedElement;
    const s32 Kind = Placed->GetKind();

    if (Single)
    {
        ColorKey* Key = g_UiFactoryRegistry->CreateKeyForElement(Kind);
        if (!Key)
        {
            Fail();
            return;
        }
        // Marks the end of the pending list, so that exactly the links added while this key is
        // read can be dropped later.
        const u32 PendingBefore = g_LinkRegistry ? g_LinkRegistry->Pending.Num() : 0;
        {
            // Held takes over Key and destroys it at the end of this block, so the copy into the
            // element's own key has to happen inside it.
            Keyframe Held(Key);
            Held.Accept(*this);
            if (!Failed)
            {
                Placed->CurrentKey->CopyFrom(*Key);
                Object->SetFixedKey();
            }
        }
        // The held key frame's actions die with it: links they left pending must not outlive them.
        if (g_LinkRegistry) g_LinkRegistry->DropPendingFrom(PendingBefore);
        if (Failed) return;
    }
    else
    {
        // A negative count is taken as no keyframes.
        const u32 Frames = Count > 0 ? u32(Count) : 0;
        if (!CheckCount(Frames, kMinKeyframe)) return;
        Object->ReserveKeyframes(s32(Frames));
        for (u32 I = 0; I < Frames && !Failed; ++I)
        {
            Keyframe* Created = g_UiFactoryRegistry->CreateKeyframe(Kind);
            if (!Created || !Created->Key)
            {
                delete Created;
                Fail();
                return;
            }
            // Read before it is added: the behaviour sorts its keyframes by
            // the frame the record holds.
            const u32 PendingBefore = g_LinkRegistry ? g_LinkRegistry->Pending.Num() : 0;
            Created->Accept(*this);
            if (Failed || !Object->AddKeyframe(Created))
            {
                // Not kept: links its actions left pending must not outlive it.
                if (g_LinkRegistry) g_LinkRegistry->DropPendingFrom(PendingBefore);
                delete Created;
                Fail();
                return;
            }
        }
    }
    // The element's own fields come after the keys in the file, in the single-key case too.
    if (!Failed) Placed->Accept(*this);
}

void SceneLoader::VisitInteractiveBehaviour(InteractiveBehaviour* Object)
{
    VisitElementBehaviour(Object);
    // Each direction has a flag byte, and an id follows only when it is set; otherwise the stored
    // neighbour stays as it was.
    for (u32 Direction = 0; Direction < FOCUS_Count && !Failed; ++Direction)
        if (ReadBool()) Object->NeighbourIds[Direction] = ReadU32();
    if (IsOne(ReadBool()))
        Object->Flags |= InteractiveBehaviour::FLAG_DefaultFocus;
    else
        Object->Flags &= u8(~InteractiveBehaviour::FLAG_DefaultFocus);

    const u32 Count = ReadCount(kMinHandler);
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        // Only action handlers are stored in files: another kind is refused, not visited as nothing.
        EventHandler* Created = g_UiFactoryRegistry->CreateEventHandler(ReadI32());
        if (Failed || !Created)
        {
            if (Created) UiRelease(Created);
            Fail();
            return;
        }
        // This reference is for the handler list, and the release below gives up the loader's own.
        // The handler is read only after a successful add, when the list keeps it alive.
        UiAddRef(Created);
        if (!Object->AddHandler(Created)) Fail();
        UiRelease(Created);
        if (!Failed) Created->Accept(*this);
    }
}

void SceneLoader::VisitKeyframe(Keyframe* Object)
{
    Object->SetFrame(ReadI32());
    // Only the low four bits pick the curve: 0x12 gives 2.
    Object->SetCurve(ReadI32() & 0xF);
    if (Failed) return;
    Object->Key->Accept(*this);
    const u32 Count = ReadU32();
    if (!CheckCount(Count, kMinAction)) return;
    // ReserveActions takes a signed count, so 0x7FFFFFFF or more reserves nothing and the list
    // grows as actions are added.
    Object->ReserveActions(s32(Count < 0x7FFFFFFFu ? Count : 0));
    ReadActions(Count, [Object](Action* Created) { return Object->AddAction(Created); });
}

// Keys: each reads its base's fields first.

void SceneLoader::VisitColorKey(ColorKey* Object)
{
    Object->Color = ReadU32();
}

void SceneLoader::VisitRotationKey(RotationKey* Object)
{
    VisitColorKey(Object);
    Object->Angle = ReadF32();
    Object->Pivot.X = ReadI16();
    Object->Pivot.Y = ReadI16();
}

void SceneLoader::VisitPositionKey(PositionKey* Object)
{
    VisitRotationKey(Object);
    Object->Position.X = ReadI16();
    Object->Position.Y = ReadI16();
}

// The chain of bases reads colour, angle, pivot and position first, 16 bytes, and then the two
// scales.
void SceneLoader::VisitScaleKey(ScaleKey* Object)
{
    VisitPositionKey(Object);
    Object->ScaleX = ReadF32();
    Object->ScaleY = ReadF32();
}

void SceneLoader::VisitRectKey(RectKey* Object)
{
    VisitRotationKey(Object);
    // The order is left, right, top, bottom here, but left, top, right, bottom in VisitBitmap.
    Object->Rect.Left = ReadI16();
    Object->Rect.Right = ReadI16();
    Object->Rect.Top = ReadI16();
    Object->Rect.Bottom = ReadI16();
}

void SceneLoader::VisitTextScrollKey(TextScrollKey* Object)
{
    VisitRectKey(Object);
    Object->Scroll = ReadF32();
    Object->Offset = ReadI16();
}

void SceneLoader::VisitTextKey(TextKey* Object)
{
    VisitTextScrollKey(Object);
    Object->ShadowColor = ReadU32();
    // Stored as a whole number of 16 bits and widened to float.
    Object->FontHeight = float(ReadU16());
    Object->ShadowX = ReadI8();
    Object->ShadowY = ReadI8();
    Object->LineHeight = ReadI16();
    Object->Tracking = ReadI16();
}

void SceneLoader::VisitImageKey(ImageKey* Object)
{
    VisitRectKey(Object);
    Object->TextureScaleU = ReadF32();
    Object->TextureScaleV = ReadF32();
    Object->TextureOffsetU = ReadF32();
    Object->TextureOffsetV = ReadF32();
    // Cleared first, so only bits set by this record remain.
    Object->Switches = 0;
    if (IsOne(ReadBool())) Object->Switches |= ImageKey::IMAGE_MirrorX;
    if (IsOne(ReadBool())) Object->Switches |= ImageKey::IMAGE_MirrorY;
    if (IsOne(ReadBool())) Object->Switches |= ImageKey::IMAGE_NaturalSize;
    // All four values must be read to reach the next field. The last one stays in Color and
    // replaces the one VisitColorKey read.
    for (u32 I = 0; I < 4; ++I)
        Object->Color = ReadU32();
}

void SceneLoader::VisitShapeKey(ShapeKey* Object)
{
    VisitRectKey(Object);
    Object->BorderWidth = ReadU8();
    Object->BorderColor = ReadU32();
}

// Area links, actions and handlers.

void SceneLoader::VisitAreaLink(AreaLink* Object)
{
    // Comparing as unsigned also refuses negative modes: -1 becomes 0xFFFFFFFF, while 0, 1 and 2
    // pass.
    const s32 Mode = ReadI32();
    // The mode indexes the three-entry time-mode table: another value refuses the file.
    if (u32(Mode) >= u32(kTimeModeCount)) Fail();
    if (Failed) return;
    Object->SetTimeMode(Mode);
    const char* Path = ReadText();
    if (Failed) return;
    AreaReference* Reference = Object->Reference;
    if (Reference && Reference->Path && BasePath && Path[0])
    {
        // Path still points into the scratch buffer, so it is used before any other text is read.
        Reference->Path->SetRelative(*BasePath, Path);
    }
    else if (Reference && Reference->Path)
    {
        UiString Own;
        // With an empty path, or with no BasePath to resolve against, the link refers to the scene
        // being read.
        LoadedScene->GetPathText(Own);
        Reference->Path->Set(Own.CStr());
    }
    if (ReadBool())
    {
        // The id is read even without a Reference, to keep the place in the file.
        const u32 Id = ReadU32();
        if (Reference) Reference->AreaId = Id;
    }
    if (ReadBool() && !Failed)
    {
        Object->Flags |= AreaLink::LINK_Instantiate;
        // The registry keeps the link's address until ResolveLinks runs at the end of VisitScene.
        // This is why VisitElementBehaviour drops pending links of keyframes it destroys.
        if (g_LinkRegistry && !g_LinkRegistry->AddPending(Object)) Fail();
    }
}

void SceneLoader::VisitGotoFrameAction(GotoFrameAction* Object)
{
    Object->Target.Accept(*this);
    // Read as signed and stored as unsigned: -1 becomes 0xFFFFFFFF.
    Object->Frame = u32(ReadI32());
}

void SceneLoader::VisitContinueAction(ContinueAction* Object)
{
    Object->Target.Accept(*this);
}

void SceneLoader::VisitStopAction(StopAction* Object)
{
    Object->Target.Accept(*this);
}

void SceneLoader::VisitPushPageAction(PushPageAction* Object)
{
    Object->Target.Accept(*this);
    // Only a byte of exactly 1 makes the page modal.
    Object->Modal = IsOne(ReadBool()) ? 1 : 0;
    Object->Layer = ReadI8();
}

void SceneLoader::VisitPopPageAction(PopPageAction* Object)
{
    Object->Layer = ReadI8();
}

void SceneLoader::VisitActionEventHandler(ActionEventHandler* Object)
{
    // The lists are stored in event order with no event number, so the position alone tells which
    // event the actions belong to.
    for (s32 Event = 0; Event < EVENT_Count && !Failed; ++Event)
    {
        const u32 Count = ReadCount(kMinAction);
        Object->ReserveActions(s32(Count), Event);
        ReadActions(Count, [Object, Event](Action* Created) { return Object->AddAction(Created, Event); });
    }
}

// Bitmaps, fonts and string tables.

void SceneLoader::VisitBitmap(Bitmap* Object)
{
    Object->Id = ReadU32();
    const char* FileName = ReadText();
    // With an empty file name nothing is loaded, but the four edges below are still read.
    if (!Failed && FileName[0]) Object->Load(LoadedScene, BasePath, FileName);
    Object->Left = ReadI16();
    Object->Top = ReadI16();
    Object->Right = ReadI16();
    Object->Bottom = ReadI16();
}

void SceneLoader::VisitExternalFont(ExternalFont* Object)
{
    const u8 NoMargins[4] = {};
    // Only the low 8 bits are kept: 300 becomes 44.
    Object->SetMetrics(u8(ReadI32()), NoMargins);
    Object->Value = u32(ReadI32());
}

void SceneLoader::VisitNamedFont(NamedFont* Object)
{
    u32 Length = 0;
    const char* Name = ReadText(&Length);
    // Copied before ReadFontReference, which reuses the scratch buffer.
    Object->Name.Set(Name, Length);
    // When no font is found, the named font keeps the one it already had.
    if (FontBase* Font = ReadFontReference()) Object->Font = Font;
}

void SceneLoader::VisitStringTable(StringTable* Object)
{
    Object->Id = s32(ReadU32());
    const u32 Count = ReadCount(kMinStringEntry);
    for (u32 I = 0; I < Count && !Failed; ++I)
    {
        StringEntry* Created = g_UiFactoryRegistry->CreateStringEntry();
        if (!Created)
        {
            Fail();
            return;
        }
        Created->Accept(*this);
        // AddEntry destroys an entry it cannot take.
        if (!Object->AddEntry(Created)) Fail();
    }
}

void SceneLoader::VisitStringEntry(StringEntry* Object)
{
    Object->Id = s32(ReadU32());
    // ReadWideText returns an empty text on failure, so Set does not receive null.
    Object->Text.Set(ReadWideText());
}

// Elements.

void SceneLoader::VisitTextElementBase(TextElementBase* Object)
{
    Object->Text.Set(ReadWideText());
    // Dropped because it belonged to the text just replaced.
    Object->ResolvedString = nullptr;
    // Read into locals first: C++ does not fix the order in which call arguments are evaluated, so
    // two reads inside the call could swap the values.
    const s32 Horizontal = ReadI32();
    const s32 Vertical = ReadI32();
    Object->SetAlignment(Horizontal & 7, Vertical & 7);
    Object->SetFormatBit(TextElementBase::TEXT_WordWrap, IsOne(ReadBool()));
    Object->SetFormatBit(TextElementBase::TEXT_Clip, IsOne(ReadBool()));
    Object->SetFormatBit(TextElementBase::TEXT_Ellipsis, IsOne(ReadBool()));
    Object->SetFormatBit(TextElementBase::TEXT_AutoSize, IsOne(ReadBool()));
    // An optional value that is read only to step over it.
    if (ReadBool()) ReadU32();
}

void SceneLoader::VisitTextElement(TextElement* Object)
{
    VisitTextElementBase(Object);
    // Finds fonts of this scene because VisitScene reads the named fonts before the symbols. An
    // empty name gives null.
    Object->Font = ReadNamedFontReference();
    Object->Style = 0;
    if (IsOne(ReadBool())) Object->Style |= TextElement::STYLE_0;
    // The file holds the flag for STYLE_2 before the one for STYLE_1.
    if (IsOne(ReadBool())) Object->Style |= TextElement::STYLE_2;
    if (IsOne(ReadBool())) Object->Style |= TextElement::STYLE_1;
}

void SceneLoader::VisitImageElement(ImageElement* Object)
{
    // The reference is in the file only when the flag is set, so it must not be read otherwise.
    Object->Image = ReadBool() ? ReadBitmapReference() : nullptr;
    Object->SetBlendMode(ReadI32());
    Object->SetAddressMode(0, ReadI32());
    Object->SetAddressMode(1, ReadI32());
}

void SceneLoader::VisitRectShapeElement(RectShapeElement* Object)
{
    // Any nonzero byte sets these flags, unlike the fields tested with IsOne.
    Object->SetShapeFlag(RectShapeElement::SHAPE_Filled, ReadBool() != 0);
    Object->SetShapeFlag(RectShapeElement::SHAPE_Outlined, ReadBool() != 0);
}

void SceneLoader::VisitListElement(ListElement* Object)
{
    Object->RowGap = ReadI8();
    Object->Switches = 0;
    if (IsOne(ReadBool())) Object->Switches |= ListElement::LISTSWITCH_Wrap;
    if (IsOne(ReadBool())) Object->Switches |= ListElement::LISTSWITCH_Second;
    if (IsOne(ReadBool()))
        Object->Flags |= ListElement::LIST_Horizontal;
    else
        Object->Flags &= u8(~ListElement::LIST_Horizontal);
    Object->RowsPerPage = ReadU8();
    // Runs once the row gap, direction and rows per page are set; the arrow placement and the
    // links are read after it.
    Object->Layout();
    Object->ArrowPlacement = ReadI32();
    if (ReadBool()) ReadU32();
    ReadOptionalLink(Object->RowLink);
    ReadOptionalLink(Object->UpArrowLink);
    ReadOptionalLink(Object->DownArrowLink);
}

void SceneLoader::VisitEditBoxElement(EditBoxElement* Object)
{
    // Keeps the low 16 bits of the stored value.
    Object->MaxLength = u16(ReadI32());
    // The mask character follows only when its flag is set; otherwise the current one stays.
    if (ReadBool()) Object->SetMaskChar(char16_t(ReadU16()));
    ReadOptionalLink(Object->TextBoxLink);
    ReadOptionalLink(Object->CaretLink);
}

void SceneLoader::VisitAreaInstance(AreaInstance* Object)
{
    Object->Text.Set(ReadWideText());
    // Cleared with the new text, as in VisitTextElementBase.
    Object->ResolvedText = nullptr;
    Object->OwnBitmap = ReadBool() ? ReadBitmapReference() : nullptr;
    ReadOptionalLink(Object->Link);
}
} // namespace pyrel
