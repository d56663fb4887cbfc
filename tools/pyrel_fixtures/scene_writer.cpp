/*
 * Builds UI scene files in memory by appending to one byte vector that is never rewound or
 * patched, so call order is file order and a count has to be known before the records it covers.
 * Composite writers chain smaller ones until the bytes reach U8 or Raw, and each returns the
 * writer so the next field can follow. Optional parts are written as a presence byte or an empty
 * name, with the dependent fields left out when absent. SampleScene drives the writer through a
 * large mixed scene. The golden functions spell out their bytes without using the writer, so the
 * two can be compared.
 */
#include "tools/pyrel_fixtures/scene_writer.h"

#include <cstring>

namespace pyrel::fixtures
{
namespace
{
constexpr u32 kDiscardedValues = 56;

// Writes one presence byte, then the link only when there is one. A null pointer is therefore a
// valid way to say "no link" and costs a single zero byte.
void WriteOptionalLink(SceneWriter& Writer, const LinkFields* Link)
{
    Writer.Bool(Link ? 1 : 0);
    if (Link) Writer.AreaLink(*Link);
}
} // namespace

SceneWriter& SceneWriter::U8(u8 Value)
{
    Bytes.push_back(Value);
    return *this;
}

// Low byte first: 0x1234 becomes 34 12. U32 splits its value the same way into two halves, so the
// byte order of the whole format is decided here and does not depend on the host.
SceneWriter& SceneWriter::U16(u16 Value)
{
    return U8(u8(Value)).U8(u8(Value >> 8));
}

SceneWriter& SceneWriter::U32(u32 Value)
{
    return U16(u16(Value)).U16(u16(Value >> 16));
}

SceneWriter& SceneWriter::F32(float Value)
{
    // The bit pattern is copied rather than the value converted, so 1.0f goes out as 0x3F800000,
    // bytes 00 00 80 3F. A plain cast to u32 would drop the fraction, and reading the float
    // through a u32 pointer would break the aliasing rules.
    u32 Bits;
    std::memcpy(&Bits, &Value, sizeof(Bits));
    return U32(Bits);
}

SceneWriter& SceneWriter::Raw(std::string_view Text)
{
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    return *this;
}

// No terminator is written; the count alone marks where the text ends. "Menu" gives 04 00 00 00
// and four characters, and an empty text is just four zero bytes.
SceneWriter& SceneWriter::Str(std::string_view Text)
{
    return U32(u32(Text.size())).Raw(Text);
}

SceneWriter& SceneWriter::WStr(std::u16string_view Text)
{
    // Counts UTF-16 units, not bytes or characters: u"Hi" writes 2 and then four bytes, and a
    // character outside the basic plane counts as two.
    U32(u32(Text.size()));
    // Units go through U16 one by one instead of as a raw copy, which keeps them little-endian on
    // any host.
    for (char16_t Unit : Text)
        U16(u16(Unit));
    return *this;
}

SceneWriter& SceneWriter::Header(u32 Mark, u32 Version, std::string_view Magic)
{
    // The magic goes out through Raw because it has no length prefix. With the defaults that is 5
    // + 4 + 4 + 1 = 14 bytes; a magic of another length shifts everything after it.
    return Raw(Magic).U32(Mark).U32(Version).Bool(0);
}

SceneWriter& SceneWriter::SceneStart(std::string_view Name, s16 Width, s16 Height)
{
    return Str(Name).I16(Width).I16(Height);
}

SceneWriter& SceneWriter::Bitmap(u32 Id, std::string_view FileName, s16 Left, s16 Top, s16 Right, s16 Bottom)
{
    return U32(Id).Str(FileName).I16(Left).I16(Top).I16(Right).I16(Bottom);
}

SceneWriter& SceneWriter::EmbeddedFont(s32 Kind, std::string_view LoadName, std::string_view RegisterName)
{
    return I32(Kind).Str(LoadName).Str(RegisterName);
}

// The external font's record sits between the two names, so this cannot be written as EmbeddedFont
// followed by the record.
SceneWriter& SceneWriter::EmbeddedExternalFont(std::string_view LoadName, std::string_view RegisterName,
                                               s32 BaseHeight, u32 Value)
{
    return I32(2).Str(LoadName).I32(BaseHeight).U32(Value).Str(RegisterName);
}

// Here the record comes after both names, unlike in EmbeddedExternalFont. WithRecord is not
// derived from Kind, so the caller has to keep the two in step; when it is false, BaseHeight and
// Value are ignored.
SceneWriter& SceneWriter::SharedFont(s32 Kind, std::string_view Name, std::string_view FileName,
                                     bool WithRecord, s32 BaseHeight, u32 Value)
{
    I32(Kind).Str(Name).Str(FileName);
    if (WithRecord) I32(BaseHeight).U32(Value);
    return *this;
}

SceneWriter& SceneWriter::NamedFont(std::string_view Name, std::string_view FontName,
                                    std::string_view ScenePath)
{
    Str(Name).Str(FontName);
    // An empty font name ends the reference, and ScenePath is then dropped even if given. With a
    // font name the path is written even when empty: "Body" with "Sans" takes 8 + 8 + 4 = 20
    // bytes.
    if (!FontName.empty()) Str(ScenePath);
    return *this;
}

// Writes 56 * 4 = 224 zero bytes. The block has no count in front of it, so its length is part of
// the format.
SceneWriter& SceneWriter::DiscardedBlock()
{
    for (u32 I = 0; I < kDiscardedValues; ++I)
        I32(0);
    return *this;
}

// Entries are written in the order given, with no sorting and no check for repeated ids. An empty
// vector leaves only the table id and a zero count.
SceneWriter& SceneWriter::StringTable(u32 TableId, const std::vector<std::pair<u32, std::u16string>>& Entries)
{
    U32(TableId).I32(s32(Entries.size()));
    for (const auto& [Id, Text] : Entries)
        U32(Id).WStr(Text);
    return *this;
}

// Writes the scene record only, so Header has to be called first. Header().EmptyScene() yields 14
// + 257 = 271 bytes, the same as GoldenEmptyScene.
SceneWriter& SceneWriter::EmptyScene(std::string_view Name, s16 Width, s16 Height)
{
    // The four zero counts before the block stand for bitmaps, embedded fonts, shared fonts and
    // named fonts; the one after it is the symbol count.
    SceneStart(Name, Width, Height).Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(0);
    return StringTableFlag(0).SceneEnd();
}

SceneWriter& SceneWriter::Symbol(s32 Kind, u32 AreaId, s32 FrameRate, s32 CurrentFrame, s32 ChildCount)
{
    return I32(Kind).U32(AreaId).I32(FrameRate).I32(CurrentFrame).I32(ChildCount);
}

// The array has a fixed size and no count in the file, so the five frames always take 20 bytes.
// They are a button's tail and must come after its last child.
SceneWriter& SceneWriter::ButtonFrames(const std::array<s32, 5>& Frames)
{
    for (s32 Frame : Frames)
        I32(Frame);
    return *this;
}

SceneWriter& SceneWriter::CheckBoxFrames(const std::array<s32, 10>& Frames)
{
    for (s32 Frame : Frames)
        I32(Frame);
    return *this;
}

// The file order differs from the parameter order: Hidden, Copy and MaskMode go before Single and
// KeyframeCount.
SceneWriter& SceneWriter::Child(s32 Kind, u32 BehaviourId, bool Single, s32 KeyframeCount, bool Hidden,
                                bool Copy, s32 MaskMode)
{
    I32(Kind).U32(BehaviourId).Bool(Hidden ? 1 : 0).Bool(Copy ? 1 : 0).I32(MaskMode);
    // The count is written even for a single key, where it is not used. Callers pass true and 0
    // and still write one keyframe after it.
    return Bool(Single ? 1 : 0).I32(KeyframeCount);
}

// Each neighbour has its own presence byte, so an absent one keeps its place in the four. {0, 101,
// 0, 0} becomes 00, then 01 65 00 00 00, then 00 and 00. HandlerCount handlers must follow.
SceneWriter& SceneWriter::InteractiveTail(const std::array<u32, 4>& Neighbours, bool DefaultFocus,
                                          s32 HandlerCount)
{
    for (u32 Id : Neighbours)
    {
        Bool(Id ? 1 : 0);
        if (Id) U32(Id);
    }
    return Bool(DefaultFocus ? 1 : 0).I32(HandlerCount);
}

SceneWriter& SceneWriter::Keyframe(s32 Frame, s32 Curve)
{
    return I32(Frame).I32(Curve);
}

// The common start of the larger keys, 12 bytes long. PositionKey extends it to 16 and ScaleKey to
// 24, while RectKey adds a rectangle instead; a field added here would move the contents of all of
// them.
SceneWriter& SceneWriter::RotationKey(u32 Color, float Angle, s16 PivotX, s16 PivotY)
{
    return U32(Color).F32(Angle).I16(PivotX).I16(PivotY);
}

SceneWriter& SceneWriter::PositionKey(u32 Color, float Angle, s16 PivotX, s16 PivotY, s16 X, s16 Y)
{
    return RotationKey(Color, Angle, PivotX, PivotY).I16(X).I16(Y);
}

SceneWriter& SceneWriter::ScaleKey(u32 Color, float Angle, s16 PivotX, s16 PivotY, s16 X, s16 Y, float ScaleX,
                                   float ScaleY)
{
    return PositionKey(Color, Angle, PivotX, PivotY, X, Y).F32(ScaleX).F32(ScaleY);
}

SceneWriter& SceneWriter::RectKey(const RectKeyFields& Key)
{
    RotationKey(Key.Color, Key.Angle, Key.PivotX, Key.PivotY);
    // The order is left, right, top, bottom, whereas Bitmap writes left, top, right, bottom.
    // Swapping the middle two would still give a file of the right size, with the wrong rectangle.
    return I16(Key.Left).I16(Key.Right).I16(Key.Top).I16(Key.Bottom);
}

SceneWriter& SceneWriter::TextScrollKey(const RectKeyFields& Key, float Scroll, s16 Offset)
{
    return RectKey(Key).F32(Scroll).I16(Offset);
}

// Extends TextScrollKey's 26 bytes to 38. GoldenPageWithText holds the same layout byte by byte,
// from the colour to the tracking.
SceneWriter& SceneWriter::TextKey(const RectKeyFields& Key, float Scroll, s16 Offset, u32 ShadowColor,
                                  u16 FontHeight, s8 ShadowX, s8 ShadowY, s16 LineHeight, s16 Tracking)
{
    TextScrollKey(Key, Scroll, Offset).U32(ShadowColor).U16(FontHeight);
    return I8(ShadowX).I8(ShadowY).I16(LineHeight).I16(Tracking);
}

SceneWriter& SceneWriter::ImageKey(const RectKeyFields& Key, float ScaleU, float ScaleV, float OffsetU,
                                   float OffsetV, u8 MirrorX, u8 MirrorY, u8 NaturalSize,
                                   const std::array<u32, 4>& Colors)
{
    // The three switches go between the offsets and the four colours, so the colours start at an
    // odd offset in the key, 20 + 16 + 3 = 39. Nothing is padded for alignment.
    RectKey(Key).F32(ScaleU).F32(ScaleV).F32(OffsetU).F32(OffsetV).Bool(MirrorX).Bool(MirrorY).Bool(
        NaturalSize);
    for (u32 Color : Colors)
        U32(Color);
    return *this;
}

SceneWriter& SceneWriter::ShapeKey(const RectKeyFields& Key, u8 BorderWidth, u32 BorderColor)
{
    return RectKey(Key).U8(BorderWidth).U32(BorderColor);
}

SceneWriter& SceneWriter::AreaLink(const LinkFields& Link)
{
    I32(Link.TimeMode).Str(Link.ScenePath).Bool(Link.HasArea ? 1 : 0);
    // AreaId is ignored when HasArea is false. With an empty path a link takes 14 bytes with an
    // area and 10 without.
    if (Link.HasArea) U32(Link.AreaId);
    return Bool(Link.Instantiate ? 1 : 0);
}

// The kind goes first because it decides which fields follow. The frame comes after the whole
// link, whose length varies with its path and area.
SceneWriter& SceneWriter::GotoFrameAction(const LinkFields& Link, s32 Frame)
{
    return I32(ACTIONKIND_GotoFrame).AreaLink(Link).I32(Frame);
}

SceneWriter& SceneWriter::StopAction(const LinkFields& Link)
{
    return I32(ACTIONKIND_Stop).AreaLink(Link);
}

SceneWriter& SceneWriter::ContinueAction(const LinkFields& Link)
{
    return I32(ACTIONKIND_Continue).AreaLink(Link);
}

SceneWriter& SceneWriter::PushPageAction(const LinkFields& Link, u8 Modal, s8 Layer)
{
    return I32(ACTIONKIND_PushPage).AreaLink(Link).Bool(Modal).I8(Layer);
}

// The one action without a link: kind and layer, five bytes in all.
SceneWriter& SceneWriter::PopPageAction(s8 Layer)
{
    return I32(ACTIONKIND_PopPage).I8(Layer);
}

SceneWriter& SceneWriter::ActionEventHandler(const std::vector<s8>& ActivatePops)
{
    constexpr s32 kEvents = 12;
    constexpr s32 kActivate = 2;
    I32(kActionHandlerKind);
    // Events are told apart by position alone, so each of the twelve needs its own action count
    // even when it is zero. Skipping one would shift the actions to another event. With no pops
    // the handler is 4 + 12 * 4 = 52 bytes; two pops add 10.
    for (s32 Event = 0; Event < kEvents; ++Event)
    {
        if (Event != kActivate)
        {
            I32(0);
            continue;
        }
        I32(s32(ActivatePops.size()));
        for (s8 Layer : ActivatePops)
            PopPageAction(Layer);
    }
    return *this;
}

SceneWriter& SceneWriter::TextElementBase(std::u16string_view Text, s32 HAlign, s32 VAlign, u8 WordWrap,
                                          u8 LayoutSwitch, u8 Ellipsis, u8 AutoSize)
{
    WStr(Text).I32(HAlign).I32(VAlign);
    // The last byte is a presence flag kept clear, so no further value follows it before the font
    // reference.
    return Bool(WordWrap).Bool(LayoutSwitch).Bool(Ellipsis).Bool(AutoSize).Bool(0);
}

SceneWriter& SceneWriter::TextElement(std::u16string_view Text, std::string_view FontName,
                                      std::string_view SceneName, const std::array<u8, 3>& Styles)
{
    // Only the text is passed on, so alignment and the four switches stay at zero. For other
    // values, call TextElementBase and write the font reference and styles by hand.
    TextElementBase(Text).Str(FontName);
    // Follows the same rule as NamedFont: the scene name exists only behind a font name that is
    // not empty.
    if (!FontName.empty()) Str(SceneName);
    return Bool(Styles[0]).Bool(Styles[1]).Bool(Styles[2]);
}

SceneWriter& SceneWriter::ImageElement(bool HasBitmap, u32 BitmapId, std::string_view ScenePath,
                                       s32 BlendMode, s32 Address1, s32 Address2)
{
    Bool(HasBitmap ? 1 : 0);
    // Without a bitmap both the id and the path are left out, but the three modes are written
    // either way: 13 bytes without, 21 with an empty path.
    if (HasBitmap) U32(BitmapId).Str(ScenePath);
    return I32(BlendMode).I32(Address1).I32(Address2);
}

SceneWriter& SceneWriter::ListElement(s8 RowGap, u8 Wrap, u8 Second, u8 Horizontal, u8 RowsPerPage,
                                      s32 ArrowPlacement, const LinkFields* Row, const LinkFields* Up,
                                      const LinkFields* Down)
{
    // The closing zero byte is fixed and has no parameter. The three links follow in the order
    // row, up, down, each with its own presence byte.
    I8(RowGap).Bool(Wrap).Bool(Second).Bool(Horizontal).U8(RowsPerPage).I32(ArrowPlacement).Bool(0);
    WriteOptionalLink(*this, Row);
    WriteOptionalLink(*this, Up);
    WriteOptionalLink(*this, Down);
    return *this;
}

SceneWriter& SceneWriter::EditBoxElement(s32 MaxLength, char16_t MaskCharacter, const LinkFields* TextBox,
                                         const LinkFields* Caret)
{
    // A zero character means no mask and leaves just a clear flag. u'*' writes 01 2A 00.
    I32(MaxLength).Bool(MaskCharacter ? 1 : 0);
    if (MaskCharacter) U16(u16(MaskCharacter));
    WriteOptionalLink(*this, TextBox);
    WriteOptionalLink(*this, Caret);
    return *this;
}

SceneWriter& SceneWriter::AreaInstance(std::u16string_view Text, bool HasBitmap, u32 BitmapId,
                                       std::string_view BitmapScene, const LinkFields* Link)
{
    WStr(Text).Bool(HasBitmap ? 1 : 0);
    if (HasBitmap) U32(BitmapId).Str(BitmapScene);
    WriteOptionalLink(*this, Link);
    return *this;
}

// Children take turns by Child % 8, so eight children per page are needed to reach every case, and
// two pages to reach the copied instance. With Keyframes at 0 the image and text children have no
// keys, and the stop action is not written.
std::vector<u8> SampleScene(u32 Pages, u32 Children, u32 Keyframes)
{
    // These ids share one number range with the pages, which take 1 to Pages, so the ids stay
    // distinct while Pages is below 900.
    constexpr u32 kButton = 900, kCheckBox = 901, kCursor = 902, kArea = 903;
    SceneWriter W;
    W.Header().SceneStart("Sample", 480, 272);
    W.Count(1).Bitmap(7, "images\\menu.tga", 0, 0, 32, 16);
    W.Count(1).EmbeddedExternalFont("Sans", "Sans", 12, 0);
    W.Count(1).SharedFont(2, "Title", "fonts\\title.pyf", true, 20, 1);
    // "Body" refers to the embedded font and "Head" to the shared one, so both sources are reached
    // through named fonts.
    W.Count(2).NamedFont("Body", "Sans").NamedFont("Head", "Title");
    W.DiscardedBlock();
    // The four fixed symbols below, then one per page. Adding a symbol means raising this count
    // too.
    W.Count(4 + Pages);
    W.Symbol(SYMBOL_Button, kButton, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    // ButtonFrames comes last because a symbol's own tail follows its children, here the one shape
    // with its key, action count and element.
    W.ShapeKey({}, 2, 0xFF00FF00u).ActionCount(0).RectShapeElement(1, 1).ButtonFrames({0, 5, 10, 15, 20});
    W.Symbol(SYMBOL_CheckBox, kCheckBox, 25, 0, 0).CheckBoxFrames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    W.Symbol(SYMBOL_Cursor, kCursor, 25, 0, 0).CursorHotSpot(4, 8);
    W.Symbol(SYMBOL_Area, kArea, 30, 3, 1).Child(KIND_Text, 1, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0xFF000000u, 12, 1, 1, 14, 0)
        .ActionCount(0)
        .TextElement(u"Caption", "Head", "Sample");

    // The empty path keeps all these links inside this scene. The time modes 0, 1 and 2 are each
    // used, and only Copied sets Instantiate.
    LinkFields ToButton{0, "", true, kButton, false};
    LinkFields ToArea{1, "", true, kArea, false};
    LinkFields Copied{2, "", true, kArea, true};
    LinkFields ToCursor{0, "", true, kCursor, false};
    for (u32 Page = 0; Page < Pages; ++Page)
    {
        const u32 PageId = Page + 1;
        // Links each page to the next and the last to the first: with three pages, 1 goes to 2, 2
        // to 3 and 3 to 1. A single page links to itself.
        LinkFields ToNext{0, "", true, PageId % Pages + 1, false}; // the loop runs only when Pages > 0
        W.Symbol(SYMBOL_Page, PageId, 25, 0, s32(Children));
        for (u32 Child = 0; Child < Children; ++Child)
        {
            const u32 Id = 100 + Child;
            // Every rectangle is 40 wide and 20 high, moved right by one unit per child, so the
            // keys differ between children.
            const RectKeyFields Key{0xFF808080u, 0.0f, 0, 0, s16(Child), s16(Child + 40), 0, 20};
            // The key must suit the element kind: ImageKey for images, TextKey for text, RectKey
            // for the placeholder and ScaleKey for the instances, list and edit box. Each case
            // also has to write as many keys, actions and handlers as it announces.
            switch (Child % 8)
            {
            case 0: // an animated image
                W.Child(KIND_Image, Id, false, s32(Keyframes));
                for (u32 K = 0; K < Keyframes; ++K)
                {
                    W.Keyframe(s32(K * 5), 1).ImageKey(Key, 1, 1, 0, 0, 0, 0, K % 2, {1, 2, 3, 0xFFFFFFFFu});
                    // Only the last key has an action, so the count and the condition on the next
                    // line must agree. Three keyframes sit at frames 0, 5 and 10, with the stop at
                    // 10.
                    W.ActionCount(K + 1 == Keyframes ? 1 : 0);
                    if (K + 1 == Keyframes) W.StopAction(LinkFields{0, "", false, 0, false});
                }
                W.ImageElement(true, 7, "", 1, 0, 2);
                break;
            case 1: // animated text
                W.Child(KIND_Text, Id, false, s32(Keyframes));
                for (u32 K = 0; K < Keyframes; ++K)
                    W.Keyframe(s32(K * 5), 2).TextKey(Key, 0, 0, 0xFF000000u, 12, 1, 1, 14, 0).ActionCount(0);
                W.TextElement(u"Item", "Body", "", {1, 0, 1});
                break;
            case 2: // a button leading to the next page
                W.Child(KIND_ButtonInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
                W.ActionCount(0).AreaInstance(u"Next", false, 0, "", &ToButton);
                // The second neighbour is the following child, wrapping to the first: of eight
                // children, 102 points to 103; of three, 102 points to 100. Child == 2 rather than
                // Child % 8 == 2 leaves one default focus per page.
                W.InteractiveTail({0, 100 + (Child + 1) % Children, 0, 0}, Child == 2, 1);
                // Written out by hand because ActionEventHandler can only give pop actions, and
                // this one pushes a page first. It is the single handler announced just above.
                W.I32(kActionHandlerKind);
                for (int Event = 0; Event < 12; ++Event)
                {
                    W.I32(Event == 2 ? 2 : 0);
                    if (Event == 2) W.PushPageAction(ToNext, 1, 0).PopPageAction(0);
                }
                break;
            case 3: // an instance of the caption area, copied for itself on odd pages
                // Two keyframes are announced and both are written below, at frames 0 and 10. The
                // second one's action sends the area back to frame 0.
                W.Child(KIND_AutonomousAreaInstance, Id, false, 2, false, true);
                W.Keyframe(0, 1).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
                W.Keyframe(10, 1)
                    .ScaleKey(~0u, 0, 0, 0, 10, 10, 2, 2)
                    .ActionCount(1)
                    .GotoFrameAction(ToArea, 0);
                // Page counts from zero, so the copied instance lands on the pages with ids 2, 4
                // and so on.
                W.AreaInstance(u"", true, 7, "", Page % 2 ? &Copied : &ToArea);
                break;
            case 4:
                W.Child(KIND_List, Id, true, 0)
                    .Keyframe(0, 0)
                    .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
                    .ActionCount(0);
                // The empty neighbour array is four zeros, so the tail is four clear bytes, a
                // clear focus flag and a zero handler count.
                W.ListElement(2, 1, 0, 0, 5, 0, &ToButton, &ToButton, &ToButton)
                    .InteractiveTail({}, false, 0);
                break;
            case 5:
                W.Child(KIND_EditBox, Id, true, 0)
                    .Keyframe(0, 0)
                    .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
                    .ActionCount(0);
                W.EditBoxElement(16, u'*', &ToArea, &ToCursor).InteractiveTail({}, false, 0);
                break;
            case 6:
                W.Child(KIND_CheckBoxInstance, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
                W.ActionCount(0).AreaInstance(u"Tick", false, 0, "", &ToButton).InteractiveTail({}, false, 0);
                break;
            default:
                W.Child(KIND_Placeholder, Id, true, 0).Keyframe(0, 0).RectKey(Key).ActionCount(1);
                // PlaceholderElement writes nothing; the call marks where the element's record
                // would stand.
                W.ContinueAction(ToArea).PlaceholderElement();
                break;
            }
        }
    }
    W.StringTableFlag(1).StringTable(3, {{1, u"One"}, {2, u"Two"}});
    W.SceneEnd("menu");
    return W.Bytes;
}

namespace
{
// The header of every golden file: "PYREL", mark 0xAB000000, version 17,
// the ignored byte.
const std::vector<u8> GGoldenHeader = {'P',  'Y',  'R',  'E',  'L',  0x00, 0x00,
                                       0x00, 0xAB, 0x11, 0x00, 0x00, 0x00, 0x00};

void Append(std::vector<u8>& Out, std::initializer_list<u8> Bytes)
{
    Out.insert(Out.end(), Bytes);
}

// The size is repeated as a literal instead of using kDiscardedValues, so changing that constant
// alone makes the writer's output differ from the golden bytes.
void AppendDiscardedBlock(std::vector<u8>& Out)
{
    Out.insert(Out.end(), 56 * 4, 0x00);
}
} // namespace

// Starts from a copy of the shared header, adds the scene fields up to the named font count, then
// the block and the closing fields: 14 + 24 + 224 + 9 = 271 bytes.
std::vector<u8> GoldenEmptyScene()
{
    std::vector<u8> Out = GGoldenHeader;
    Append(Out, {0x00, 0x00, 0x00, 0x00,   // name ""
                 0x80, 0x02, 0xE0, 0x01,   // 640 x 480
                 0x00, 0x00, 0x00, 0x00,   // no bitmaps
                 0x00, 0x00, 0x00, 0x00,   // no embedded fonts
                 0x00, 0x00, 0x00, 0x00,   // no shared fonts
                 0x00, 0x00, 0x00, 0x00}); // no named fonts
    AppendDiscardedBlock(Out);
    Append(Out, {0x00, 0x00, 0x00, 0x00,   // no symbols
                 0x00,                     // no string table
                 0x00, 0x00, 0x00, 0x00}); // no current bitmap
    return Out;
}

// To match this with the writer, use TextElementBase(u"Hi", 1, 0, 1) and write the font name,
// scene name and styles after it, since TextElement leaves the alignment and word wrap at zero.
std::vector<u8> GoldenPageWithText()
{
    std::vector<u8> Out = GGoldenHeader;
    Append(Out, {0x04, 0x00, 0x00, 0x00, 'M',  'e',  'n',  'u', // name "Menu"
                 0x80, 0x02, 0xE0, 0x01,                        // 640 x 480
                 0x01, 0x00, 0x00, 0x00,                        // one bitmap:
                 0x07, 0x00, 0x00, 0x00,                        //   id 7
                 0x05, 0x00, 0x00, 0x00, 'a',  '.',  't',  'g',  'a',
                 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x10, 0x00, // left 0, top 0, right 32, bottom 16
                 0x01, 0x00, 0x00, 0x00,                         // one embedded font:
                 0x02, 0x00, 0x00, 0x00,                         //   kind 2 (external)
                 0x04, 0x00, 0x00, 0x00, 'S',  'a',  'n',  's',  //   loaded as "Sans"
                 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //   base height 12, value 0
                 0x04, 0x00, 0x00, 0x00, 'S',  'a',  'n',  's',  //   registered as "Sans"
                 0x00, 0x00, 0x00, 0x00,                         // no shared fonts
                 0x01, 0x00, 0x00, 0x00,                         // one named font:
                 0x04, 0x00, 0x00, 0x00, 'B',  'o',  'd',  'y',  //   "Body"
                 0x04, 0x00, 0x00, 0x00, 'S',  'a',  'n',  's',  //   font "Sans"
                 0x00, 0x00, 0x00, 0x00});                       //   of this scene
    // The block lies between the named fonts and the symbol count, which is why the array is
    // appended in two pieces.
    AppendDiscardedBlock(Out);
    Append(Out, {0x01, 0x00, 0x00, 0x00,                         // one symbol:
                 0x00, 0x00, 0x00, 0x00,                         //   a page
                 0x01, 0x00, 0x00, 0x00,                         //   id 1
                 0x0A, 0x00, 0x00, 0x00,                         //   10 frames a second
                 0x00, 0x00, 0x00, 0x00,                         //   at frame 0
                 0x01, 0x00, 0x00, 0x00,                         //   one child:
                 0x08, 0x00, 0x00, 0x00,                         //     TEXT
                 0x02, 0x00, 0x00, 0x00,                         //     behaviour id 2
                 0x00, 0x00,                                     //     not hidden, not copied
                 0x00, 0x00, 0x00, 0x00,                         //     no mask
                 0x01,                                           //     one fixed key
                 0x00, 0x00, 0x00, 0x00,                         //     (count unused)
                 0x00, 0x00, 0x00, 0x00,                         //     key frame 0
                 0x00, 0x00, 0x00, 0x00,                         //     curve 0
                 0xFF, 0xFF, 0xFF, 0xFF,                         //     text key: colour
                 0x00, 0x00, 0x00, 0x00,                         //       rotation 0.0
                 0x00, 0x00, 0x00, 0x00,                         //       pivot (0, 0)
                 0x0A, 0x00, 0x6E, 0x00,                         //       left 10, right 110
                 0x14, 0x00, 0x28, 0x00,                         //       top 20, bottom 40
                 0x00, 0x00, 0x00, 0x00,                         //       scroll 0.0
                 0x00, 0x00,                                     //       offset 0
                 0x00, 0x00, 0x00, 0xFF,                         //       shadow colour 0xFF000000
                 0x0C, 0x00,                                     //       font height 12
                 0x01, 0x02,                                     //       shadow offset (1, 2)
                 0x0E, 0x00, 0x00, 0x00,                         //       line height 14, tracking 0
                 0x00, 0x00, 0x00, 0x00,                         //     no actions
                 0x02, 0x00, 0x00, 0x00, 'H',  0x00, 'i',  0x00, // text "Hi"
                 0x01, 0x00, 0x00, 0x00,                         //     centred
                 0x00, 0x00, 0x00, 0x00,                         //     top
                 0x01, 0x00, 0x00, 0x00,                         //     word wrap only
                 0x00,                                           //     no discarded value
                 0x04, 0x00, 0x00, 0x00, 'B',  'o',  'd',  'y',  // named font "Body"
                 0x00, 0x00, 0x00, 0x00,                         //     of this scene
                 0x00, 0x00, 0x00,                               //     no styles
                 0x01,                                           // a string table:
                 0x03, 0x00, 0x00, 0x00,                         //   id 3
                 0x01, 0x00, 0x00, 0x00,                         //   one entry:
                 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                 'H',  0x00, 'i',  0x00, 0x00, 0x00, 0x00, 0x00}); // no current bitmap
    return Out;
}
} // namespace pyrel::fixtures
