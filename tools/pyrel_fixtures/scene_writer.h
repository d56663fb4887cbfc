// The scene writer: builds UI scene files (".pyb") field by field for tests,
// fuzz seeds, benchmarks and the sample disc. A scene file is a depth-first
// serialisation: each record is followed directly by the records of the
// objects it owns. Every helper writes the fields of one record kind (or the
// fixed part of one, when owned records follow it); the caller writes the
// owned records after it, in order, and the counts it gave must match.
// Nothing is checked: a test can write any malformed file on purpose.
#pragma once

#include "core/base/core_types.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace pyrel::fixtures
{
// Kinds as the file stores them.
enum ESceneSymbolKind : s32
{
    SYMBOL_Page = 0,
    SYMBOL_Area = 1,
    SYMBOL_Button = 2,
    SYMBOL_CheckBox = 3,
    SYMBOL_Cursor = 4,
};

enum ESceneElementKind : s32
{
    KIND_AreaInstance = 0,
    KIND_AutonomousAreaInstance = 1,
    KIND_ButtonInstance = 2,
    KIND_CheckBoxInstance = 3,
    KIND_RadioButtonInstance = 4,
    KIND_Image = 5,
    KIND_RectShape = 6,
    KIND_Text = 8,
    KIND_EditBox = 9,
    KIND_List = 10,
    KIND_Placeholder = 11,
};

enum ESceneActionKind : s32
{
    ACTIONKIND_GotoFrame = 0,
    ACTIONKIND_Stop = 1,
    ACTIONKIND_Continue = 2,
    ACTIONKIND_PushPage = 3,
    ACTIONKIND_PopPage = 4,
};

constexpr s32 kActionHandlerKind = 1;
constexpr u32 kSceneMark = 0xAB000000u;
constexpr u32 kSceneVersion = 17;

// The fields of an area link.
struct LinkFields
{
    s32 TimeMode = 0;
    std::string ScenePath; // empty: the scene being read
    bool HasArea = true;
    u32 AreaId = 0;
    bool Instantiate = false;
};

// The values of a rectangle-based key (colour, rotation, rectangle).
struct RectKeyFields
{
    u32 Color = 0xFFFFFFFFu;
    float Angle = 0.0f;
    s16 PivotX = 0;
    s16 PivotY = 0;
    s16 Left = 0;
    s16 Right = 20;
    s16 Top = 0;
    s16 Bottom = 20;
};

class SceneWriter
{
public:
    std::vector<u8> Bytes;

    // Primitives, little-endian.
    SceneWriter& U8(u8 Value);
    SceneWriter& I8(s8 Value) { return U8(u8(Value)); }
    SceneWriter& Bool(u8 Value) { return U8(Value); }
    SceneWriter& U16(u16 Value);
    SceneWriter& I16(s16 Value) { return U16(u16(Value)); }
    SceneWriter& U32(u32 Value);
    SceneWriter& I32(s32 Value) { return U32(u32(Value)); }
    SceneWriter& F32(float Value);
    SceneWriter& Raw(std::string_view Text);
    // str: u32 byte count, the bytes.
    SceneWriter& Str(std::string_view Text);
    // wstr: u32 unit count, the units.
    SceneWriter& WStr(std::u16string_view Text);

    // The 14-byte header.
    SceneWriter& Header(u32 Mark = kSceneMark, u32 Version = kSceneVersion, std::string_view Magic = "PYREL");

    // Scene record, fields 1-2; then the bitmap count and the bitmaps.
    SceneWriter& SceneStart(std::string_view Name, s16 Width = 640, s16 Height = 480);
    SceneWriter& Count(u32 Value) { return U32(Value); }
    SceneWriter& Bitmap(u32 Id, std::string_view FileName, s16 Left, s16 Top, s16 Right, s16 Bottom);
    // Embedded font entry of a kind without a record of its own (kind 0, or
    // a kind the host does not make).
    SceneWriter& EmbeddedFont(s32 Kind, std::string_view LoadName, std::string_view RegisterName);
    // Embedded font entry of an external font (kind 2) with its record.
    SceneWriter& EmbeddedExternalFont(std::string_view LoadName, std::string_view RegisterName,
                                      s32 BaseHeight, u32 Value);
    // Shared font entry; an external font's record follows when WithRecord.
    SceneWriter& SharedFont(s32 Kind, std::string_view Name, std::string_view FileName,
                            bool WithRecord = false, s32 BaseHeight = 0, u32 Value = 0);
    // NamedFont: its name and a font reference.
    SceneWriter& NamedFont(std::string_view Name, std::string_view FontName, std::string_view ScenePath = "");
    // Field 7: the 56 values the runtime discards.
    SceneWriter& DiscardedBlock();
    // Field 9 (and, when Present is 1, the string table record follows).
    SceneWriter& StringTableFlag(u8 Present) { return Bool(Present); }
    // StringTable with its entries.
    SceneWriter& StringTable(u32 TableId, const std::vector<std::pair<u32, std::u16string>>& Entries);
    // Field 11.
    SceneWriter& SceneEnd(std::string_view CurrentBitmap = "") { return Str(CurrentBitmap); }
    // An empty scene: no bitmaps, fonts, symbols or string table.
    SceneWriter& EmptyScene(std::string_view Name = "", s16 Width = 640, s16 Height = 480);

    // A symbol's kind, then the Area record's fixed part; ChildCount children
    // (ChildStart and their records) follow, then the symbol's own tail.
    SceneWriter& Symbol(s32 Kind, u32 AreaId, s32 FrameRate, s32 CurrentFrame, s32 ChildCount);
    SceneWriter& ButtonFrames(const std::array<s32, 5>& Frames);
    SceneWriter& CheckBoxFrames(const std::array<s32, 10>& Frames);
    SceneWriter& CursorHotSpot(s16 X, s16 Y) { return I16(X).I16(Y); }

    // A child's element kind, then the ElementBehaviour record's fixed part:
    // keyframes (one when Single) follow, then the element's record, then for
    // interactive kinds InteractiveTail and the handlers.
    SceneWriter& Child(s32 Kind, u32 BehaviourId, bool Single, s32 KeyframeCount, bool Hidden = false,
                       bool Copy = false, s32 MaskMode = 0);
    // Neighbour ids (0: absent), the default-focus flag, the handler count.
    SceneWriter& InteractiveTail(const std::array<u32, 4>& Neighbours, bool DefaultFocus, s32 HandlerCount);
    // Keyframe's fixed part; its key follows, then ActionCount and the actions.
    SceneWriter& Keyframe(s32 Frame, s32 Curve);
    SceneWriter& ActionCount(u32 Count) { return U32(Count); }

    // Keys.
    SceneWriter& ColorKey(u32 Color) { return U32(Color); }
    SceneWriter& RotationKey(u32 Color, float Angle, s16 PivotX, s16 PivotY);
    SceneWriter& PositionKey(u32 Color, float Angle, s16 PivotX, s16 PivotY, s16 X, s16 Y);
    SceneWriter& ScaleKey(u32 Color, float Angle, s16 PivotX, s16 PivotY, s16 X, s16 Y, float ScaleX,
                          float ScaleY);
    SceneWriter& RectKey(const RectKeyFields& Key);
    SceneWriter& TextScrollKey(const RectKeyFields& Key, float Scroll, s16 Offset);
    SceneWriter& TextKey(const RectKeyFields& Key, float Scroll, s16 Offset, u32 ShadowColor, u16 FontHeight,
                         s8 ShadowX, s8 ShadowY, s16 LineHeight, s16 Tracking);
    SceneWriter& ImageKey(const RectKeyFields& Key, float ScaleU, float ScaleV, float OffsetU, float OffsetV,
                          u8 MirrorX, u8 MirrorY, u8 NaturalSize, const std::array<u32, 4>& Colors);
    SceneWriter& ShapeKey(const RectKeyFields& Key, u8 BorderWidth, u32 BorderColor);

    // Area link and actions (each action with its kind first).
    SceneWriter& AreaLink(const LinkFields& Link);
    SceneWriter& GotoFrameAction(const LinkFields& Link, s32 Frame);
    SceneWriter& StopAction(const LinkFields& Link);
    SceneWriter& ContinueAction(const LinkFields& Link);
    SceneWriter& PushPageAction(const LinkFields& Link, u8 Modal, s8 Layer);
    SceneWriter& PopPageAction(s8 Layer);
    // An action event handler (with its kind first) whose twelve events have
    // no actions but PopPage actions of the given layers on the Activate event.
    SceneWriter& ActionEventHandler(const std::vector<s8>& ActivatePops = {});

    // Elements.
    SceneWriter& TextElementBase(std::u16string_view Text, s32 HAlign = 0, s32 VAlign = 0, u8 WordWrap = 0,
                                 u8 LayoutSwitch = 0, u8 Ellipsis = 0, u8 AutoSize = 0);
    // TEXT: the base, a named-font reference, the three style switches.
    SceneWriter& TextElement(std::u16string_view Text, std::string_view FontName,
                             std::string_view SceneName = "", const std::array<u8, 3>& Styles = {});
    // IMAGE; HasBitmap false writes no reference.
    SceneWriter& ImageElement(bool HasBitmap, u32 BitmapId, std::string_view ScenePath = "",
                              s32 BlendMode = 0, s32 Address1 = 0, s32 Address2 = 0);
    SceneWriter& RectShapeElement(u8 Filled, u8 Outlined) { return Bool(Filled).Bool(Outlined); }
    // LIST; each absent link pointer writes a clear presence byte.
    SceneWriter& ListElement(s8 RowGap, u8 Wrap, u8 Second, u8 Horizontal, u8 RowsPerPage, s32 ArrowPlacement,
                             const LinkFields* Row, const LinkFields* Up, const LinkFields* Down);
    SceneWriter& EditBoxElement(s32 MaxLength, char16_t MaskCharacter, const LinkFields* TextBox,
                                const LinkFields* Caret);
    SceneWriter& PlaceholderElement() { return *this; }
    // AREAINST and the kinds that share its record.
    SceneWriter& AreaInstance(std::u16string_view Text, bool HasBitmap, u32 BitmapId,
                              std::string_view BitmapScene, const LinkFields* Link);
};

// A scene of every record kind: a bitmap, an external font with a named
// font, a shared font, Pages pages (ids 1..) of Children children each, with
// Keyframes animated key frames per child, button, check box and cursor
// symbols, lists, edit boxes, instances with links (one instantiating),
// actions of every kind, action handlers and a string table.
std::vector<u8> SampleScene(u32 Pages, u32 Children, u32 Keyframes);

// Hand-assembled byte arrays of small files, independent of the writer.
// The 14-byte header and an empty 640 x 480 scene record.
std::vector<u8> GoldenEmptyScene();
// One page (id 1) with one TEXT child (named font "Body" of the scene's
// external font "Sans"), a bitmap (id 7, "a.tga", 0 0 32 16) and a string
// table (id 3: string 1 "Hi").
std::vector<u8> GoldenPageWithText();
} // namespace pyrel::fixtures
