/*
 * Builds binary scene files in memory, feeds them to the scene loader and checks the objects,
 * error codes and registries that result. A SceneWriter appends records to its byte vector in the
 * order the loader reads them, so the order of the chained calls is the file format. Load returns
 * the scene and a code through the manager, while Read also reports the loader's unresolved count
 * and scratch size. The tests then walk from the scene to its symbols, their children and the
 * element each child places. Malformed files must give a null scene and leave the manager's scene
 * list and the global registries as they were.
 */
#include "ui/pyrel/tests/support/ui_scene_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_link_registry.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/scene/ui_scene_loader.h"
#include "ui/pyrel/text/ui_string_table.h"

#include <array>
#include <cstring>

using namespace pyrel;
using namespace pyrel::fixtures;
using pyrel::test::BeginScene;
using pyrel::test::EndScene;
using pyrel::test::LoaderResult;
using pyrel::test::SceneFileTest;

namespace
{
// A placeholder child with a fixed rectangle key.
void Placeholder(SceneWriter& W, u32 Id, RectKeyFields Key = {})
{
    // Even a fixed key is stored as one key frame with its key and action list, although the
    // child's key frame count is 0. The element's own record comes last.
    W.Child(KIND_Placeholder, Id, true, 0).Keyframe(0, 0).RectKey(Key).ActionCount(0).PlaceholderElement();
}

// An IMAGE child with a fixed image key of colour 1..4 (the last wins).
void Image(SceneWriter& W, u32 Id, bool HasBitmap, u32 BitmapId, std::string_view ScenePath = "")
{
    W.Child(KIND_Image, Id, true, 0).Keyframe(0, 0);
    // Four different colours are written so that a test can tell which one was kept: colour 4
    // means the last, colour 1 would mean the first.
    W.ImageKey({}, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 0, {1, 2, 3, 4}).ActionCount(0);
    W.ImageElement(HasBitmap, BitmapId, ScenePath, 0x1205, 0x13, 0x22);
}

// Symbols are indexed in file order, not by id. Both the scene and the child are dereferenced at
// once, so a test asserts that the load succeeded before calling this.
ElementBehaviour* OnlyChild(Scene* Loaded, u32 Symbol = 0)
{
    return Loaded->Symbols[Symbol]->Children[0];
}

// A file the loader must refuse as malformed.
struct RefusedFile
{
    const char* What;
    std::vector<u8> Bytes;
};

class UiSceneLoaderTest : public SceneFileTest
{
protected:
    // Each file fails with SCENELOAD_BadRecords and leaves no scene.
    void ExpectRefused(const std::vector<RefusedFile>& Files)
    {
        for (const RefusedFile& File : Files)
        {
            // Reset for each file, since otherwise the code left by the previous refusal could
            // pass for this one's.
            s32 Error = -1;
            EXPECT_EQ(Load(File.Bytes, Error), nullptr) << File.What;
            EXPECT_EQ(Error, SCENELOAD_BadRecords) << File.What;
        }
        // Checked once for the whole batch, so a test that uses this helper must not have loaded a
        // scene beforehand.
        EXPECT_EQ(Manager->Scenes.Num(), 0u);
    }
};

TEST_F(UiSceneLoaderTest, TheGoldenEmptySceneIsWhatTheWriterWritesAndLoadsEmpty)
{
    SceneWriter W;
    W.Header().EmptyScene();
    // Ties the writer to the golden bytes. The other tests build their files with the writer, so a
    // mismatch here would make their results meaningless.
    ASSERT_EQ(W.Bytes, GoldenEmptyScene());

    s32 Error = -1;
    Scene* Loaded = Load(GoldenEmptyScene(), Error);
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Error, SCENELOAD_Ok);
    EXPECT_EQ(Loaded->Width, 640);
    EXPECT_EQ(Loaded->Height, 480);
    EXPECT_EQ(Loaded->Symbols.Num(), 0u);
    EXPECT_EQ(Loaded->Bitmaps.Num(), 0u);
    // A scene without a string table has a null pointer here, not an empty table, so users of the
    // field must check it.
    EXPECT_EQ(Loaded->Strings, nullptr);
    EXPECT_EQ(Loaded->CurrentBitmap, nullptr);
    UiString Path;
    Loaded->GetPathText(Path);
    EXPECT_STREQ(Path.CStr(), "ui\\menu.pyb");
    ASSERT_EQ(Manager->Scenes.Num(), 1u);
    EXPECT_EQ(Manager->Scenes[0], Loaded);
}

TEST_F(UiSceneLoaderTest, TheGoldenPageLoadsItsBitmapFontsTextAndStringTable)
{
    s32 Error = -1;
    Scene* Loaded = Load(GoldenPageWithText(), Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    EXPECT_STREQ(Loaded->GetName().CStr(), "Menu");
    ASSERT_EQ(Loaded->Bitmaps.Num(), 1u);
    const Bitmap& Picture = *Loaded->Bitmaps[0];
    EXPECT_EQ(Picture.Id, 7u);
    EXPECT_EQ(Picture.Right, 32);
    EXPECT_EQ(Picture.Bottom, 16);
    // The whole list is compared, so creating the bitmap twice, or creating a second one, would
    // fail as well.
    EXPECT_EQ(Created, (std::vector<std::string>{"Bitmap"}));

    auto* Sans = static_cast<ExternalFont*>(Loaded->FindEmbeddedFont("Sans"));
    ASSERT_NE(Sans, nullptr);
    EXPECT_STREQ(Sans->Name, "Sans");
    EXPECT_EQ(Sans->Height, 12);
    NamedFont* Body = Loaded->FindNamedFont("Body", 4);
    ASSERT_NE(Body, nullptr);
    // Pointers are compared: the named font must refer to the very font object embedded in the
    // scene, not to an equal one.
    EXPECT_EQ(Body->Font, Sans);

    ASSERT_EQ(Loaded->Symbols.Num(), 1u);
    Area* Menu = Loaded->Symbols[0];
    EXPECT_EQ(Menu->GetSymbolKind(), OBJECT_Page);
    EXPECT_EQ(Menu->Id, 1u);
    EXPECT_EQ(Menu->FrameDuration, 100);
    ElementBehaviour* Child = OnlyChild(Loaded);
    EXPECT_EQ(Child->Id, 2u);
    EXPECT_EQ(Child->GetKeyIndex(), ElementBehaviour::kFixedKey);
    auto* Text = static_cast<TextElement*>(Child->PlacedElement);
    // The cast above checks nothing at run time, so the kind is asserted before any field of the
    // text element is read.
    ASSERT_EQ(Text->GetKind(), ELEMENT_Text);
    EXPECT_EQ(std::u16string(Text->Text.CStr()), u"Hi");
    EXPECT_EQ(Text->GetHAlign(), 1);
    EXPECT_NE(Text->Format & TextElementBase::TEXT_WordWrap, 0u);
    EXPECT_EQ(Text->Format & TextElementBase::TEXT_Ellipsis, 0u);
    EXPECT_EQ(Text->Font, Body);
    // The fixed key is already current after the load. No time update is needed before the
    // element's rectangle and colours can be read.
    const TextKey& Key = *static_cast<const TextKey*>(Text->CurrentKey);
    EXPECT_EQ(Key.Rect.Left, 10);
    EXPECT_EQ(Key.Rect.Right, 110);
    EXPECT_EQ(Key.Rect.Bottom, 40);
    EXPECT_EQ(Key.ShadowColor, 0xFF000000u);
    EXPECT_EQ(Key.FontHeight, 12.0f);
    EXPECT_EQ(Key.ShadowY, 2);
    EXPECT_EQ(Key.LineHeight, 14);

    ASSERT_NE(Loaded->Strings, nullptr);
    EXPECT_EQ(Loaded->Strings->Id, 3);
    ASSERT_EQ(Loaded->Strings->GetCount(), 1);
    EXPECT_EQ(std::u16string(Loaded->Strings->GetEntry(0)->Text.CStr()), u"Hi");
    // The registry is searched by table id and entry id together, and must return the scene's own
    // entry object. That is also why an unload has to take the table out of the registry.
    EXPECT_EQ(g_UiStringTableRegistry->Find(StringKey{3, 1}), Loaded->Strings->GetEntry(0));
}

TEST_F(UiSceneLoaderTest, HeaderChecksRefuseInTheirOrderAndLeaveNoScene)
{
    struct Case
    {
        const char* Magic;
        u32 Mark;
        u32 Version;
        s32 Error;
    };
    // Rows with several wrong fields fix the order of the checks. "PYRAL" with mark 0xAC000000 and
    // version 16 is wrong three times and reports the magic; with the magic right it reports the
    // mark, and with both right the version. Only the high byte of the mark counts: 0xAB123456
    // passes, while 0x00AB0000 fails because its high byte is 0.
    const Case Cases[] = {
        {"PYRAL", kSceneMark, 17, SCENELOAD_BadMagic}, {"PYRAL", 0xAC000000u, 16, SCENELOAD_BadMagic},
        {"PYREL", 0xAC000000u, 16, SCENELOAD_BadMark}, {"PYREL", 0xAB000000u, 16, SCENELOAD_BadVersion},
        {"PYREL", 0xAB123456u, 17, SCENELOAD_Ok},      {"PYREL", 0x00AB0000u, 17, SCENELOAD_BadMark},
    };
    for (const Case& C : Cases)
    {
        SceneWriter W;
        W.Header(C.Mark, C.Version, C.Magic).EmptyScene();
        s32 Error = -1;
        Scene* Loaded = Load(W.Bytes, Error);
        EXPECT_EQ(Error, C.Error) << C.Magic << " " << std::hex << C.Mark << " " << C.Version;
        EXPECT_EQ(Loaded != nullptr, C.Error == SCENELOAD_Ok);
        // The accepted case has to be unloaded before the count below, which expects zero in every
        // round.
        if (Loaded) Manager->UnloadScene(Loaded);
        EXPECT_EQ(Manager->Scenes.Num(), 0u);
    }
    s32 Error = -1;
    UiPath Missing;
    // This path was never put into the fake files, so the load stops at opening, before any header
    // check.
    Missing.Set("ui\\none.pyb");
    EXPECT_EQ(Manager->LoadSceneFile(Missing, Error), nullptr);
    EXPECT_EQ(Error, SCENELOAD_CannotOpen);
}

TEST_F(UiSceneLoaderTest, HandPatchedGoldenHeadersGiveTheirCodes)
{
    // The golden empty scene holds "PYREL" at 0, the mark at 5 (its high
    // byte at 8) and the version at 9.
    struct Case
    {
        std::vector<std::pair<size_t, u8>> Patches;
        s32 Error;
    };
    // The fields are little-endian. Writing 0x56, 0x34 and 0x12 at offsets 5 to 7 under the
    // untouched 0xAB at 8 gives 0xAB123456, which still passes. 0x10 at offset 9 makes the version
    // 16, and the lower-case 'l' shows that the magic is compared with case.
    const Case Cases[] = {
        {{{4, 'l'}}, SCENELOAD_BadMagic},
        {{{8, 0xAC}}, SCENELOAD_BadMark},
        {{{9, 0x10}}, SCENELOAD_BadVersion},
        {{{5, 0x56}, {6, 0x34}, {7, 0x12}}, SCENELOAD_Ok}, // mark 0xAB123456
    };
    for (const Case& C : Cases)
    {
        std::vector<u8> Bytes = GoldenEmptyScene();
        for (const auto& [Offset, Byte] : C.Patches)
            Bytes[Offset] = Byte;
        s32 Error = -1;
        Scene* Loaded = Load(Bytes, Error);
        EXPECT_EQ(Error, C.Error) << C.Patches[0].first;
        if (Loaded) Manager->UnloadScene(Loaded);
    }
}

// Two kinds of byte are told apart by writing a 2 in each. The string table flag counts only when
// it is exactly 1, while the has-area byte counts for any non-zero value. Mixing up the two rules
// would shift the reading position, since the loader would then skip an area id that is there or
// read a table that is not.
TEST_F(UiSceneLoaderTest, FlagOneFieldsNeedExactlyOnePresenceBoolsAnyNonZero)
{
    // Symbol 5 is an empty area; page 1 holds an area instance whose link
    // says "has area" with a 2.
    SceneWriter W = BeginScene(2);
    W.Symbol(SYMBOL_Area, 5, 10, 0, 0);
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1);
    W.Child(KIND_AreaInstance, 3, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
    W.WStr(u"").Bool(0).Bool(1);             // no bitmap, a link:
    W.I32(0).Str("").Bool(2).U32(5).Bool(0); // has-area byte 2
    W.StringTableFlag(2).SceneEnd();         // flag 2: no table
    s32 Error = -1;
    Scene* Loaded = Load(W.Bytes, Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    EXPECT_EQ(Loaded->Strings, nullptr);
    auto* Instance = static_cast<AreaInstance*>(OnlyChild(Loaded, 1)->PlacedElement);
    // The link stores only the id 5; the loader turns it into a pointer to the area, and into this
    // scene as the target scene.
    EXPECT_EQ(Instance->Link.TargetArea, Loaded->Symbols[0]);
    EXPECT_EQ(Instance->Link.TargetScene, Loaded);
    EXPECT_EQ(Instance->Link.Reference, nullptr); // dropped once resolved
}

TEST_F(UiSceneLoaderTest, WideTextEndsAtItsFirstZeroAndTheImageKeyKeepsTheLastColour)
{
    SceneWriter W = BeginScene(1);
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1);
    Image(W, 2, false, 0);
    // The explicit length 3 keeps the zero and the 'B' in the file; a plain literal would end at
    // the 'A'. The loader must still consume all three units, or the scene end that follows would
    // be read from the wrong place.
    W.StringTableFlag(1).StringTable(4, {{8, std::u16string(u"A\0B", 3)}}).SceneEnd();
    s32 Error = -1;
    Scene* Loaded = Load(W.Bytes, Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    EXPECT_EQ(std::u16string(Loaded->Strings->FindEntry(8)->Text.CStr()), u"A");
    auto* Picture = static_cast<ImageElement*>(OnlyChild(Loaded)->PlacedElement);
    EXPECT_EQ(Picture->CurrentKey->Color, 4u);
    EXPECT_EQ(Picture->GetBlendMode(), 5);    // low byte of 0x1205
    EXPECT_EQ(Picture->GetAddressMode(0), 3); // low bits of 0x13
    EXPECT_EQ(Picture->GetAddressMode(1), 2); // low bits of 0x22
}

// At 25 frames per second a frame lasts 1000 / 25 = 40 ms, so the stored frame 50 becomes a time
// of 50 * 40 = 2000 ms. With a child in the area the time is back at 0 after the load, whatever
// frame the file gave.
TEST_F(UiSceneLoaderTest, FrameRateSetsTheDurationAndChildrenRestartTheTime)
{
    for (s32 Children : {0, 1})
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Area, 1, 25, 50, Children);
        if (Children) Placeholder(W, 2);
        s32 Error = -1;
        Scene* Loaded = Load(EndScene(W), Error);
        ASSERT_NE(Loaded, nullptr) << Error;
        EXPECT_EQ(Loaded->Symbols[0]->FrameDuration, 40);
        EXPECT_EQ(Loaded->Symbols[0]->Time, Children ? 0 : 2000);
        Manager->UnloadScene(Loaded);
    }
}

TEST_F(UiSceneLoaderTest, TheScratchBufferGrowsToTheLongestTextAndIsReused)
{
    SceneWriter W;
    // The long text comes first and the short one last. In the other order a buffer that was
    // remade for each text would end at the same size and go unnoticed.
    W.Header().EmptyScene(std::string(5000, 'n'));
    std::vector<u8> Bytes = W.Bytes;
    // Cuts off the last four bytes, the length of the closing text, so that Tail can supply a
    // longer closing text in its place.
    Bytes.resize(Bytes.size() - 4);
    SceneWriter Tail;
    Tail.SceneEnd("0123456789"); // a later text of 10 bytes
    Bytes.insert(Bytes.end(), Tail.Bytes.begin(), Tail.Bytes.end());

    const LoaderResult Result = Read(Bytes);
    ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
    // The capacity is the 5000 characters and one terminating zero.
    EXPECT_EQ(Result.ScratchCapacity, 5001u); // not shrunk or remade for the 10 bytes
    // Starts at 4990 of 5000, so exactly the last ten characters and the terminator are compared.
    // A text cut short while the buffer grew would show here.
    EXPECT_STREQ(Result.Loaded->GetName().CStr() + 4990, "nnnnnnnnnn");
    EXPECT_EQ(Result.Loaded->GetName().Length(), 5000u);

    // A short scene's texts all fit the 1024-byte minimum: one scratch block.
    SceneWriter Short;
    Short.Header().EmptyScene("abc");
    const LoaderResult Small = Read(Short.Bytes, "ui\\short.pyb");
    EXPECT_EQ(Small.ScratchCapacity, 1024u);
}

TEST_F(UiSceneLoaderTest, LengthsAndCountsBeyondTheFileFailTheLoad)
{
    std::vector<RefusedFile> Cases;
    {
        SceneWriter W;
        // Room for a terminator would make this length 0xFFFFFFFF + 1, which wraps to 0 in 32
        // bits. It therefore has to be refused before a buffer is sized from it.
        W.Header().U32(0xFFFFFFFFu).Raw("abc"); // scene name of 4 GB - 1
        Cases.push_back({"name 0xFFFFFFFF", W.Bytes});
    }
    {
        SceneWriter W;
        // One less than the name above: 0xFFFFFFFE + 1 does not wrap, so a check for overflow
        // alone would let it through. Only one byte follows it.
        W.Header().SceneStart("").Count(1).U32(7).U32(0xFFFFFFFEu).Raw("x"); // bitmap file name
        Cases.push_back({"bitmap name", W.Bytes});
    }
    {
        SceneWriter W = BeginScene(0xFFFFFFFFu);
        Cases.push_back({"symbol count", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(1);
        // The largest positive signed value, so a check for negative counts does not catch it.
        W.Symbol(SYMBOL_Page, 1, 10, 0, 0x7FFFFFFF);
        Cases.push_back({"child count", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Text, 2, true, 0).Keyframe(0, 0);
        // This many UTF-16 units take 0x80000000 * 2 bytes, which is 0 in 32 bits. The comparison
        // with the file must not be made on the wrapped product.
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).U32(0x80000000u).U16('A');
        Cases.push_back({"wide text", EndScene(W)});
    }
    ExpectRefused(Cases);
}

TEST_F(UiSceneLoaderTest, WithoutAKnownFileSizeLengthsStillCannotOverrunABuffer)
{
    // With sizes hidden the loader cannot compare a length with the bytes that remain. These files
    // must fail because reading runs out of data or the length is impossible. The switch has to be
    // set before the first load.
    Files.HideSizes = true;
    std::vector<RefusedFile> Cases;
    {
        SceneWriter W;
        W.Header().U32(0xFFFFFFFFu).Raw("abc");
        Cases.push_back({"name 0xFFFFFFFF", W.Bytes});
    }
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Text, 2, true, 0).Keyframe(0, 0);
        // With a terminator this is 0x80000000 units, and at two bytes each the size wraps to 0 in
        // 32 bits. A buffer sized that way would be overrun by the first character.
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).U32(0x7FFFFFFFu).U16('A');
        Cases.push_back({"wide text of 2 GB", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(0x10000000u);
        Cases.push_back({"symbol count", EndScene(W)});
    }
    ExpectRefused(Cases);
    s32 Error = -1;
    // The counterpart to the refusals: an unknown size is not an error in itself, and a
    // well-formed page still loads.
    EXPECT_NE(Load(GoldenPageWithText(), Error), nullptr) << Error;
}

TEST_F(UiSceneLoaderTest, KindsAndValuesWithoutAnObjectRefuseTheFile)
{
    std::vector<RefusedFile> Cases;
    // The frame duration is 1000 divided by the rate. A rate of 0 would divide by zero, and -25
    // would give a duration of -40 ms.
    for (s32 Rate : {0, -25})
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Area, 1, Rate, 0, 0);
        Cases.push_back({"frame rate", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(5, 1, 10, 0, 0);
        Cases.push_back({"symbol kind 5", EndScene(W)});
    }
    for (s32 Kind : {7, 12, 13, 14, -1})
    {
        SceneWriter W = BeginScene(1);
        // The records are well formed up to the point where the element would be created, which
        // leaves the kind as the reason for the refusal.
        W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(Kind, 2, true, 0).Keyframe(0, 0).RectKey({}).ActionCount(0);
        Cases.push_back({"element kind", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Placeholder, 2, true, 0).Keyframe(0, 0).RectKey({});
        W.ActionCount(1).I32(5).I8(0);
        Cases.push_back({"action kind 5", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Placeholder, 2, true, 0).Keyframe(0, 0).RectKey({});
        LinkFields Link;
        // All other fields of the link keep their defaults, so the time mode alone makes this
        // action unacceptable.
        Link.TimeMode = 3;
        W.ActionCount(1).StopAction(Link);
        Cases.push_back({"time mode 3", EndScene(W)});
    }
    {
        SceneWriter W = BeginScene(1);
        W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_ButtonInstance, 2, true, 0).Keyframe(0, 0);
        W.ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0).AreaInstance(u"", false, 0, "", nullptr);
        W.InteractiveTail({}, false, 1).I32(0); // a client-defined handler
        // Twelve zero words follow the handler kind so that the loader does not simply run out of
        // data. The refusal has to come from the kind itself.
        for (int I = 0; I < 12; ++I)
            W.I32(0);
        Cases.push_back({"handler kind 0", EndScene(W)});
    }
    ExpectRefused(Cases);
}

TEST_F(UiSceneLoaderTest, EveryTruncationOfAFileFailsAndLeavesNothing)
{
    const std::vector<u8> Whole = GoldenPageWithText();
    // Stops one byte short of the whole file, since the full length would load.
    for (size_t Size = 0; Size < Whole.size(); ++Size)
    {
        const std::vector<u8> Prefix(Whole.begin(), Whole.begin() + Size);
        s32 Error = -1;
        ASSERT_EQ(Load(Prefix, Error), nullptr) << Size;
        // The header is 5 bytes of magic, 4 of mark and 4 of version, 13 in all. A field that is
        // cut short counts as a wrong one: a prefix of 7 bytes holds half the mark and reports
        // BadMark. From 13 bytes on, the failure belongs to the records.
        if (Size < 5)
            EXPECT_EQ(Error, SCENELOAD_BadMagic) << Size;
        else if (Size < 9)
            EXPECT_EQ(Error, SCENELOAD_BadMark) << Size;
        else if (Size < 13)
            EXPECT_EQ(Error, SCENELOAD_BadVersion) << Size;
        else
            EXPECT_EQ(Error, SCENELOAD_BadRecords) << Size;
    }
    EXPECT_EQ(Manager->Scenes.Num(), 0u);
    // The longer prefixes contain the string table in part or whole, so a failed load must also
    // withdraw a table it has already registered.
    EXPECT_EQ(g_UiStringTableRegistry->Tables.Num(), 0u);
    EXPECT_EQ(g_LinkRegistry->Pending.Num(), 0u);
}

TEST_F(UiSceneLoaderTest, BitmapReferencesResolveInThisSceneOrALoadedOneElseCount)
{
    SceneWriter Common;
    Common.Header().SceneStart("Common").Count(1).Bitmap(9, "", 0, 0, 8, 8).Count(0).Count(0).Count(0);
    Common.DiscardedBlock().Count(0);
    // This scene has to be loaded first, because a reference to another scene's bitmap is resolved
    // among the scenes already loaded. The loader does not fetch the other file itself.
    ASSERT_NE(Read(EndScene(Common), "ui\\common.pyb").Loaded, nullptr);

    SceneWriter W;
    W.Header().SceneStart("Menu").Count(1).Bitmap(7, "", 0, 0, 4, 4).Count(0).Count(0).Count(0);
    W.DiscardedBlock().Count(1).Symbol(SYMBOL_Page, 1, 10, 0, 4);
    Image(W, 2, true, 7);               // this scene's
    Image(W, 3, true, 8);               // no bitmap 8 here
    Image(W, 4, true, 9, "common.pyb"); // a loaded scene's, by relative path
    Image(W, 5, true, 9, "other.pyb");  // a scene not loaded
    const LoaderResult Result = Read(EndScene(W));
    ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
    // The misses are child 3, whose bitmap 8 does not exist, and child 5, whose scene is not
    // loaded. Each leaves a null image and adds one to the count, but the load succeeds.
    EXPECT_EQ(Result.ErrorCount, 2u);
    Area* Menu = Result.Loaded->Symbols[0];
    auto ImageOf = [Menu](u32 I)
    { return static_cast<ImageElement*>(Menu->Children[I]->PlacedElement)->Image; };
    EXPECT_EQ(ImageOf(0), Result.Loaded->Bitmaps[0]);
    EXPECT_EQ(ImageOf(1), nullptr);
    // The common scene was loaded first and so stands at index 0. The image shares its bitmap
    // object, which therefore belongs to the other scene.
    EXPECT_EQ(ImageOf(2), Manager->Scenes[0]->Bitmaps[0]);
    EXPECT_EQ(ImageOf(3), nullptr);
}

TEST_F(UiSceneLoaderTest, SharedFontsThatDoNotLoadAreCountedAndTheFirstNamedToTheOwner)
{
    // The fixture's resource factory makes external fonts only: the two
    // glyph fonts cannot be had, as when their files are missing.
    SceneWriter W;
    W.Header().SceneStart("Menu").Count(0).Count(0).Count(3);
    // The first number is the font's kind. The factory can make kind 2, while the two fonts of
    // kind 0 below fail.
    W.SharedFont(2, "Title", "fonts\\title.pyf", true, 20, 1);
    W.SharedFont(0, "Body", "fonts\\body.pyf").SharedFont(0, "Small", "fonts\\small.pyf");
    W.Count(0).DiscardedBlock().Count(0);
    s32 Error = -1;
    Scene* Loaded = Load(EndScene(W), Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    // Only "Title" joins the list. Fonts that did not load leave no null entry, so an index here
    // need not match the font's position in the file.
    EXPECT_EQ(Loaded->Fonts.Num(), 1u);
    EXPECT_EQ(Manager->LastUnresolved, 2u);
    // Body comes before Small in the file, and the first failure is the one kept. The count above
    // tells that there was more than one.
    EXPECT_STREQ(Manager->LastUnloadedFont.CStr(), "fonts\\body.pyf");

    // The next load that has every font forgets them.
    SceneWriter Whole;
    Whole.Header().SceneStart("Other").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(0);
    ASSERT_NE(Load(EndScene(Whole), Error, "ui\\other.pyb"), nullptr) << Error;
    EXPECT_EQ(Manager->LastUnresolved, 0u);
    EXPECT_STREQ(Manager->LastUnloadedFont.CStr(), "");
}

TEST_F(UiSceneLoaderTest, AnEmptyFontNameIsANullReferenceOfFourBytesWithoutAnError)
{
    SceneWriter W = BeginScene(1);
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Text, 2, true, 0).Keyframe(0, 0);
    // The three style values stand for bits 0, 2 and 1 in that order, so {1, 1, 0} sets bits 0 and
    // 2. Reading them in bit order would give bits 0 and 1 instead.
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"x", "", "", {1, 1, 0});
    const LoaderResult Result = Read(EndScene(W));
    ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
    EXPECT_EQ(Result.ErrorCount, 0u);
    auto* Text = static_cast<TextElement*>(OnlyChild(Result.Loaded)->PlacedElement);
    EXPECT_EQ(Text->Font, nullptr);
    EXPECT_EQ(Text->Style, TextElement::STYLE_0 | TextElement::STYLE_2); // file order: bit 0, bit 2, bit 1
}

TEST_F(UiSceneLoaderTest, SymbolsKeyframesActionsAndInteractiveChildrenLoad)
{
    SceneWriter W = BeginScene(3);
    W.Symbol(SYMBOL_Button, 10, 10, 0, 0).ButtonFrames({1, 2, 3, 4, 5});
    W.Symbol(SYMBOL_CheckBox, 11, 10, 0, 0).CheckBoxFrames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    W.Symbol(SYMBOL_Page, 1, 10, 0, 3);
    // Two key frames, written out of order, the second with two actions.
    W.Child(KIND_RectShape, 2, false, 2, true, true, 0x0B);
    W.Keyframe(20, 0x11).ShapeKey({0x11223344, 0, 0, 0, 5, 6, 7, 8}, 3, 0xFF00FF00u).ActionCount(0);
    LinkFields ToButton;
    ToButton.AreaId = 10;
    W.Keyframe(0x1005, 1).ShapeKey({}, 1, 0).ActionCount(2).GotoFrameAction(ToButton, 4).PopPageAction(-2);
    W.RectShapeElement(0, 7);
    // Two buttons that are each other's neighbours; the first takes the
    // default focus and runs a pop on activation.
    for (u32 Id : {3u, 4u})
    {
        W.Child(KIND_ButtonInstance, Id, true, 0)
            .Keyframe(0, 0)
            .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
            .ActionCount(0);
        // Both buttons link to the check box symbol 11. The target is found by id alone, and its
        // kind need not match the kind of the instance.
        LinkFields ToCheckBox;
        ToCheckBox.AreaId = 11;
        W.AreaInstance(u"OK", false, 0, "", &ToCheckBox);
        // Button 3 names button 4 before that child has been read, so neighbours can only be
        // turned into pointers once the children of the page exist. The second of the four ids is
        // the neighbour below.
        W.InteractiveTail({0, Id == 3 ? 4u : 3u, 0, 0}, Id == 3, 1).ActionEventHandler({1, 2});
    }
    s32 Error = -1;
    Scene* Loaded = Load(EndScene(W), Error);
    ASSERT_NE(Loaded, nullptr) << Error;

    auto* Frames = &static_cast<Button*>(Loaded->Symbols[0])->StateFrames;
    EXPECT_EQ((std::vector<s32>(Frames->begin(), Frames->end())), (std::vector<s32>{1, 2, 3, 4, 5}));
    Frames = &static_cast<CheckBox*>(Loaded->Symbols[1])->StateFrames;
    EXPECT_EQ(Frames->Num(), 10u);
    EXPECT_EQ((*Frames)[9], 9);

    Area* Menu = Loaded->Symbols[2];
    ElementBehaviour* Shape = Menu->Children[0];
    EXPECT_FALSE(Shape->IsVisible());
    EXPECT_TRUE(Shape->GetCopyFlag());
    EXPECT_EQ(Shape->GetMaskMode(), 3);
    ASSERT_EQ(Shape->Keyframes->Num(), 2u);
    // Frame 5 was written second but comes first here, because the key frames are kept in frame
    // order.
    Keyframe* First = (*Shape->Keyframes)[0];
    Keyframe* Second = (*Shape->Keyframes)[1];
    EXPECT_EQ(First->GetFrame(), 5); // 0x1005 keeps its low 12 bits
    EXPECT_EQ(First->GetCurve(), 1);
    EXPECT_EQ(Second->GetFrame(), 20);
    EXPECT_EQ(static_cast<ShapeKey*>(Second->Key)->BorderWidth, 3);
    EXPECT_EQ(static_cast<ShapeKey*>(Second->Key)->Rect.Bottom, 8);
    ASSERT_EQ(First->Actions->Num(), 2u);
    auto* Goto = static_cast<GotoFrameAction*>((*First->Actions)[0]);
    EXPECT_EQ(Goto->Frame, 4u);
    EXPECT_EQ(Goto->Target.TargetArea, Loaded->Symbols[0]);
    EXPECT_EQ(static_cast<PopPageAction*>((*First->Actions)[1])->Layer, -2);
    auto* ShapeElement = static_cast<RectShapeElement*>(Shape->PlacedElement);
    EXPECT_FALSE(ShapeElement->IsFilled());
    EXPECT_TRUE(ShapeElement->IsOutlined());

    auto* OkButton = static_cast<InteractiveBehaviour*>(Menu->Children[1]);
    auto* Other = static_cast<InteractiveBehaviour*>(Menu->Children[2]);
    EXPECT_EQ(OkButton->Neighbours[FOCUS_Down], Other);
    EXPECT_EQ(Other->Neighbours[FOCUS_Down], OkButton);
    EXPECT_NE(OkButton->Flags & InteractiveBehaviour::FLAG_DefaultFocus, 0);
    EXPECT_EQ(Other->Flags & InteractiveBehaviour::FLAG_DefaultFocus, 0);
    ASSERT_EQ(OkButton->Handlers.Num(), 1u);
    auto* Handler = static_cast<ActionEventHandler*>(OkButton->Handlers[0]);
    // One reference remains after the load, so the loader must not keep one of its own.
    EXPECT_EQ(Handler->RefCount, 1u);
    EXPECT_EQ(Handler->GetActionCount(EVENT_Activate), 2u);
    EXPECT_EQ(Handler->GetActionCount(EVENT_SetFocus), 0u);
    auto* Instance = static_cast<ButtonInstance*>(OkButton->PlacedElement);
    EXPECT_EQ(std::u16string(Instance->Text.CStr()), u"OK");
    EXPECT_EQ(Instance->Link.TargetArea, Loaded->Symbols[1]);
}

TEST_F(UiSceneLoaderTest, ListsLayOutAndEditBoxesMaskThroughTheirOwnCalls)
{
    SceneWriter W = BeginScene(3);
    for (u32 Id : {10u, 11u})
    {
        RectKeyFields Size;
        // Rows are 100 by 20 and arrows 40 by 10. The different sizes let the bounds below show
        // which of the two was measured.
        Size.Right = Id == 10 ? 100 : 40;
        Size.Bottom = Id == 10 ? 20 : 10;
        W.Symbol(SYMBOL_Button, Id, 10, 0, 1);
        W.Child(KIND_RectShape, 5, true, 0).Keyframe(0, 0).ShapeKey(Size, 1, 0).ActionCount(0);
        W.RectShapeElement(1, 0).ButtonFrames({0, 1, 2, 3, 4});
    }
    W.Symbol(SYMBOL_Page, 1, 10, 0, 2);
    LinkFields Row, Arrow;
    Row.AreaId = 10;
    Arrow.AreaId = 11;
    W.Child(KIND_List, 2, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 7, 9, 1, 1).ActionCount(0);
    W.ListElement(2, 0, 0, 0, 3, 0, &Row, &Arrow, &Arrow).InteractiveTail({}, false, 0);
    W.Child(KIND_EditBox, 3, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
    W.EditBoxElement(6, u'*', &Row, nullptr).InteractiveTail({}, false, 0);
    s32 Error = -1;
    Scene* Loaded = Load(EndScene(W), Error);
    ASSERT_NE(Loaded, nullptr) << Error;

    // The list was laid out as its fields arrived, before its links were
    // resolved: empty rectangles at its key position.
    auto* List = static_cast<ListElement*>(Loaded->Symbols[2]->Children[0]->PlacedElement);
    EXPECT_EQ((std::array<s16, 4>{List->RowsRect.Left, List->RowsRect.Right, List->RowsRect.Top,
                                  List->RowsRect.Bottom}),
              (std::array<s16, 4>{7, 7, 9, 9}));
    // Resolved, it measures its arrows and rows (and no longer asks itself
    // for its bounds).
    UiRect Bounds;
    List->GetBounds(Bounds);
    // The list sits at its key position (7, 9). Its width is that of the wider row button, 7 + 100
    // = 107, not that of the arrows at 40.
    EXPECT_EQ((std::array<s16, 4>{Bounds.Left, Bounds.Right, Bounds.Top, Bounds.Bottom}),
              (std::array<s16, 4>{7, 107, 9, 93}));

    // The mask came through the setter: what the box shows is masked.
    auto* Edit = static_cast<EditBoxElement*>(Loaded->Symbols[2]->Children[1]->PlacedElement);
    EXPECT_EQ(Edit->MaxLength, 6);
    // Seven characters are given to a box that holds six, so the text is cut to "secret" and shown
    // as six asterisks.
    Edit->SetText(u"secret!");
    EXPECT_EQ(std::u16string(Edit->GetDisplayed().CStr()), u"******");
    Edit->GetBounds(Bounds);
    EXPECT_EQ(Bounds.Right, 100);
}

TEST_F(UiSceneLoaderTest, LinksOfAHeldKeyFrameDoNotStayPendingAfterIt)
{
    // A fixed key whose key frame carries an instantiating link; the file
    // ends right after it, so the load stops there.
    SceneWriter W = BeginScene(1);
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Placeholder, 2, true, 0).Keyframe(0, 0).RectKey({});
    LinkFields Link;
    Link.AreaId = 1;
    Link.Instantiate = true;
    W.ActionCount(1).StopAction(Link);
    Files.Put("ui\\held.pyb", W.Bytes);
    UiPath File;
    File.Set("ui\\held.pyb");
    // The loader is driven by hand here, because the manager would give back only a null scene.
    // This scene never joins the manager's list, so the test has to delete it.
    Scene* Loaded = g_UiFactoryRegistry->CreateScene();
    SceneLoader Loader(Loaded, &File, &Manager->Scenes);
    ASSERT_EQ(Loader.OpenSceneFile(File), SCENELOAD_Ok);
    Loaded->Accept(Loader);
    Loader.CloseSceneFile();
    EXPECT_TRUE(Loader.HasFailed());
    // Checked while the scene still exists, so the links must have been withdrawn by the failed
    // load and not by the scene's destruction.
    EXPECT_EQ(g_LinkRegistry->Pending.Num(), 0u);
    delete Loaded;
}

TEST_F(UiSceneLoaderTest, KeyframesAreSortedByTheFramesTheyHold)
{
    // Frames 10, 21, 0 and 10 again (curves 1 to 4 tell them apart): each
    // is read before it is placed, and equal frames keep the file's order.
    SceneWriter W = BeginScene(1);
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_RectShape, 2, false, 4);
    const s32 Frames[4] = {10, 21, 0, 10};
    for (s32 I = 0; I < 4; ++I)
        W.Keyframe(Frames[I], I + 1).ShapeKey({}, 0, 0).ActionCount(0);
    W.RectShapeElement(1, 0);
    s32 Error = -1;
    Scene* Loaded = Load(EndScene(W), Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    const auto* Keys = Loaded->Symbols[0]->Children[0]->Keyframes;
    ASSERT_EQ(Keys->Num(), 4u);
    std::vector<std::pair<s32, s32>> Order;
    for (const Keyframe* Key : *Keys)
        Order.push_back({Key->GetFrame(), Key->GetCurve()});
    // The second frame 10 (curve 4) goes behind the first (curve 1) and in front of 21, and frame
    // 0 moves to the front. The pairs show both the sorting and that equal frames do not change
    // places.
    EXPECT_EQ(Order, (std::vector<std::pair<s32, s32>>{{0, 3}, {10, 1}, {10, 4}, {21, 2}}));

    // A keyframe the file ends in (after the first of its two actions) is
    // not kept, nor are the links its actions left pending.
    SceneWriter Cut = BeginScene(1);
    Cut.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_RectShape, 2, false, 1);
    LinkFields Link;
    Link.AreaId = 1;
    Link.Instantiate = true;
    // The count promises two actions but only one is written, so the file ends while the key frame
    // is still being read.
    Cut.Keyframe(0, 0).ShapeKey({}, 0, 0).ActionCount(2).StopAction(Link);
    Files.Put("ui\\cut.pyb", Cut.Bytes);
    UiPath File;
    File.Set("ui\\cut.pyb");
    Scene* Partial = g_UiFactoryRegistry->CreateScene();
    SceneLoader Loader(Partial, &File, &Manager->Scenes);
    ASSERT_EQ(Loader.OpenSceneFile(File), SCENELOAD_Ok);
    Partial->Accept(Loader);
    Loader.CloseSceneFile();
    EXPECT_TRUE(Loader.HasFailed());
    EXPECT_EQ(g_LinkRegistry->Pending.Num(), 0u);
    delete Partial;
}

TEST_F(UiSceneLoaderTest, InstantiatingLinksArePendingUntilTheSceneEnds)
{
    SceneWriter W = BeginScene(2);
    W.Symbol(SYMBOL_Area, 5, 10, 0, 0);
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1);
    W.Child(KIND_AreaInstance, 3, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
    LinkFields Link;
    Link.AreaId = 5;
    Link.Instantiate = true;
    W.AreaInstance(u"", false, 0, "", &Link);
    s32 Error = -1;
    Scene* Loaded = Load(EndScene(W), Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    auto* Instance = static_cast<AreaInstance*>(OnlyChild(Loaded, 1)->PlacedElement);
    // The scene's end made the copy, which took the flag.
    EXPECT_EQ(Instance->Link.Flags & AreaLink::LINK_Instantiate, 0);
    // The link no longer points at area 5 but at a copy of it, which can be found in the scene
    // under an id made from the name "5_copy1".
    EXPECT_EQ(Instance->Link.TargetArea, Loaded->FindPageById(NameToId("5_copy1")));
    EXPECT_EQ(g_LinkRegistry->Pending.Num(), 0u);
    ASSERT_EQ(g_LinkRegistry->Copies.Num(), 1u);
    // Each copy is recorded with the scene it belongs to. Unloading that scene has to remove the
    // record, which would otherwise keep a dangling pointer.
    EXPECT_EQ(g_LinkRegistry->Copies[0].Loaded, Loaded);
    Manager->UnloadScene(Loaded);
    EXPECT_EQ(g_LinkRegistry->Copies.Num(), 0u);
}
} // namespace

namespace
{
TEST_F(UiSceneLoaderTest, TheSampleSceneOfEveryRecordKindLoadsWhole)
{
    const LoaderResult Result = Read(SampleScene(3, 8, 2));
    ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
    EXPECT_EQ(Result.ErrorCount, 0u);
    EXPECT_EQ(Result.Loaded->Width, 480);
    EXPECT_EQ(Result.Loaded->Symbols.Num(), 8u); // seven and the copy for the instantiating link
    EXPECT_EQ(Result.Loaded->Symbols[2]->GetSymbolKind(), OBJECT_Cursor);
    EXPECT_EQ(static_cast<Cursor*>(Result.Loaded->Symbols[2])->HotSpotX, -4);
    EXPECT_EQ(Result.Loaded->Fonts.Num(), 1u); // the shared "Title"
    EXPECT_EQ(Result.Loaded->NamedFonts[1]->Font, Result.Loaded->Fonts[0]);
    EXPECT_EQ(Result.Loaded->CurrentBitmap, nullptr); // "menu" names no bitmap of the scene
    ASSERT_NE(Result.Loaded->Strings, nullptr);
    EXPECT_EQ(Result.Loaded->Strings->GetCount(), 2);
    // The three pages are symbols 4 to 6, each with the 8 children and 2 key frames asked for
    // above. The copy made at the scene's end is appended as symbol 7, so it does not shift these
    // indices.
    for (u32 Page = 4; Page < 7; ++Page)
    {
        Area* Symbol = Result.Loaded->Symbols[Page];
        EXPECT_EQ(Symbol->Children.Num(), 8u) << Page;
        EXPECT_EQ(Symbol->Children[0]->Keyframes->Num(), 2u) << Page;
    }
}
} // namespace
