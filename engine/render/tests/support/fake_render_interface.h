// Test support: a render interface that records every slot called (by slot
// number), keeps the transforms, materials, primitives and display-list
// offset it was given, and draws nothing. Engine drawing code is tested
// against it in place of the console's render interface.
#pragma once

#include "engine/render/render_interface.h"
#include "engine/render/render_resource.h"

#include <algorithm>
#include <vector>

// Each override pushes its own literal slot number first, and the literals run from 0 to 128 in
// declaration order. The number does not come from the virtual table, so adding or moving an
// override means renumbering by hand, or the log names the wrong slot. Nothing resets the log or
// the stored values between calls; a test that wants a clean start clears them or makes a new
// object.
class FFakeRenderInterface : public FRenderInterface
{
public:
    // The type, first and count arguments of one DrawPrimitive. The index range passed with them
    // is dropped, so a test cannot check it from here.
    struct FPrimitiveCall
    {
        s32 Type;
        s32 First;
        s32 Count;
    };

    struct FFogCall
    {
        s32 Enabled;
        FColor Color;
        float Start;
        float End;
    };

    // Slot numbers in call order.
    std::vector<s32> Calls;
    std::vector<FFogCall> Fog; // every SetDistanceFog in order
    // Filled by both SetMaterial and SetBatchMaterial in one sequence. To tell which call gave an
    // entry, match it against the order of slots 25 and 50 in Calls.
    std::vector<UMaterial*> Materials;
    std::vector<FPrimitiveCall> Primitives;
    struct FBatchCall
    {
        // The caller's pointer, not a copy of the vertices. Compare it for identity; its contents
        // may have changed or gone by the time a test looks.
        const void* Vertices;
        s32 Triangles;
        s32 Count;
    };
    std::vector<FBatchCall> Batches;
    FVertexStreamInterface* VertexStream = nullptr; // the last SetVertexStream
    // Stays as it was when a draw comes with no vertex stream set, so it can hold the bytes of an
    // earlier draw.
    std::vector<u8> DrawnBytes;                     // its bytes at the last DrawPrimitive
    // A test sets this before the drawing code runs to steer the branch that code takes on the
    // result; nothing in this class changes it.
    s32 BatchMaterialAnswer = 1;                    // what SetBatchMaterial answers
    FMatrix Transforms[4] = {};
    u32 DisplayList = 0;
    // Shared by slots 55 and 56: what SelectMaterialApplicator stores is what
    // GetMaterialApplicator answers, starting from 0.
    s32 Applicator = 0;
    // What slots 29, 83 and 84 were last given.
    s32 HeightFogEnabled = -1;
    float HeightFogValues[6] = {};
    FColor HeightFogColor = {};
    FColor FlatColor = {};
    s32 FlatFrame = -1;

    // How many times Slot was called.
    s32 CountOf(s32 Slot) const
    {
        // Adds one for each matching entry, since a true comparison counts as 1: with Calls {23,
        // 25, 23}, CountOf(23) gives 2 and CountOf(24) gives 0.
        s32 N = 0;
        for (s32 S : Calls)
            N += S == Slot;
        return N;
    }

    // Slots that return a value but have no state behind them here answer zero, as this one does.
    // Code that branches on such a result takes its zero path under test.
    s32 Slot0() override
    {
        Calls.push_back(0);
        return 0;
    }
    void Slot1() override { Calls.push_back(1); }
    void Slot2() override { Calls.push_back(2); }
    void Slot3() override { Calls.push_back(3); }
    void Slot4() override { Calls.push_back(4); }
    // Only logged: no state is saved, and PopState restores none. Transforms, Applicator and the
    // other kept values stay as last set across a push and pop pair, so tests check the balance by
    // counting slots 5 and 6.
    void PushState() override { Calls.push_back(5); }
    void PopState() override { Calls.push_back(6); }
    void Slot7() override { Calls.push_back(7); }
    void Slot8() override { Calls.push_back(8); }
    void SetSlot9Value(u32 Word) override
    {
        Calls.push_back(9);
        (void)Word;
    }
    void Slot10() override { Calls.push_back(10); }
    void Clear(s32 ClearColor, FColor Color, s32 ClearDepth, float Depth, s32 ClearStencil,
               u32 Stencil) override
    {
        Calls.push_back(11);
        // Keeps the first three arguments; the depth value and both stencil arguments are dropped.
        // Clears is declared further down, which is fine because member function bodies see the
        // whole class.
        Clears.push_back({ClearColor, Color, ClearDepth});
        (void)Depth;
        (void)ClearStencil;
        (void)Stencil;
    }
    // What each clear asked for.
    struct FClearCall
    {
        s32 ClearColor;
        FColor Color;
        s32 ClearDepth;
        // Compares member by member, so a test can check an entry, or the whole Clears vector,
        // against expected values in one comparison.
        bool operator==(const FClearCall&) const = default;
    };
    std::vector<FClearCall> Clears;
    void Slot12() override { Calls.push_back(12); }
    void Slot13() override { Calls.push_back(13); }
    void PrepareViewItemDraw(s32 Word) override
    {
        Calls.push_back(14);
        (void)Word;
    }
    void SetGlobalColor(u32 PackedColor) override
    {
        Calls.push_back(15);
        (void)PackedColor;
    }
    void SetLighting(s32 Enabled, u32 Parameter, s32 StageOneTexture) override
    {
        Calls.push_back(16);
        (void)Enabled;
        (void)Parameter;
        (void)StageOneTexture;
    }
    void Slot17() override { Calls.push_back(17); }
    s32 AddDirectionalLight(s32 LightIndex, const FVector& Direction) override
    {
        Calls.push_back(18);
        (void)Direction;
        // Accepts indices 0 to 3 and refuses the rest: 3 answers 1, while 4 and -1 answer 0. The
        // call is logged either way, so slot 18 counts attempts and not accepted lights.
        return LightIndex >= 0 && LightIndex < 4 ? 1 : 0;
    }
    // The record is neither read nor kept, so a test sees that slot 19 was called but not which
    // light it was given.
    void SetLight(s32 LightIndex, const FLightRenderRecord* Light) override
    {
        Calls.push_back(19);
        (void)LightIndex;
        (void)Light;
    }
    void SetPointLight(s32 LightIndex, const FVector& Position, const FPlane& Color, float Ignored,
                       float Scale) override
    {
        Calls.push_back(20);
        (void)LightIndex;
        (void)Position;
        (void)Color;
        (void)Ignored;
        (void)Scale;
    }
    void SetDistanceFog(s32 Enabled, FColor Color, float Start, float End) override
    {
        Calls.push_back(21);
        // Appended on each call, unlike the height fog, which keeps its last values only. A test
        // can therefore follow fog being switched on and off again within one frame.
        Fog.push_back({Enabled, Color, Start, End});
    }
    void Slot22() override { Calls.push_back(22); }
    void SetTransform(s32 TransformType, const FMatrix& Matrix) override
    {
        Calls.push_back(23);
        // The mask keeps the index inside the four entries, so types that differ by a multiple of
        // 4 share one: type 5 lands in entry 1. GetTransform masks the same way, so a set and a
        // get of one type always meet.
        Transforms[TransformType & 3] = Matrix;
    }
    void GetTransform(s32 TransformType, FMatrix& Matrix) override
    {
        // Reads are logged too. Code that fetches a transform to restore it later adds a 24 to the
        // sequence, which a test comparing the whole of Calls must expect.
        Calls.push_back(24);
        Matrix = Transforms[TransformType & 3];
    }
    void SetMaterial(UMaterial* Material) override
    {
        Calls.push_back(25);
        Materials.push_back(Material);
    }
    void Slot26() override { Calls.push_back(26); }
    void Slot27() override { Calls.push_back(27); }
    void Slot28() override { Calls.push_back(28); }
    void SetHeightFog(s32 Enabled, const float* HeightFog, FColor Color) override
    {
        Calls.push_back(29);
        HeightFogEnabled = Enabled;
        // Copies six floats whatever Enabled says, so the caller must pass a readable array of six
        // even when it turns the fog off.
        std::copy(HeightFog, HeightFog + 6, HeightFogValues);
        HeightFogColor = Color;
    }
    s32 Slot30() override
    {
        Calls.push_back(30);
        return 0;
    }
    void SetZBias(s32 Bias) override
    {
        Calls.push_back(31);
        (void)Bias;
    }
    // Does not touch VertexStream. A draw that follows still copies from the stream last given to
    // slot 33.
    void SetVertexStreams(void** Streams, s32 Count) override
    {
        Calls.push_back(32);
        (void)Streams;
        (void)Count;
    }
    void SetVertexStream(void* Stream) override
    {
        Calls.push_back(33);
        // The cast back from void* is right only if the caller's pointer was an
        // FVertexStreamInterface* when it became void*; a derived pointer could have a different
        // address. The stream is not owned: it must live until the last draw that uses it, or be
        // replaced, with null if need be.
        VertexStream = static_cast<FVertexStreamInterface*>(Stream);
    }
    void SetIndexData(const void* IndexData, s32 BaseIndex) override
    {
        Calls.push_back(34);
        (void)IndexData;
        (void)BaseIndex;
    }
    void SetIndexStream(void* IndexStream, s32 BaseIndex) override
    {
        Calls.push_back(35);
        (void)IndexStream;
        (void)BaseIndex;
    }
    void DrawPrimitive(s32 PrimitiveType, s32 First, s32 Count, s32 MinIndex, s32 MaxIndex) override
    {
        Calls.push_back(36);
        (void)MinIndex;
        (void)MaxIndex;
        // Recorded before the stream is looked at, so a draw without a vertex stream still leaves
        // its entry.
        Primitives.push_back({PrimitiveType, First, Count});
        if (VertexStream)
        {
            // What the stream holds at draw time, for callers that reuse it after.
            DrawnBytes.resize(size_t(VertexStream->GetSize()));
            // Takes the entire stream, not just the range drawn. The last argument is a vertex
            // count: a 96-byte stream with a stride of 24 gives 4. Each draw overwrites the bytes
            // of the one before.
            VertexStream->CopyVertices(DrawnBytes.data(), 0,
                                       VertexStream->GetSize() / VertexStream->GetStride());
        }
    }
    // Logs no offset. The list meant is the one in DisplayList at that moment, and a later
    // SetDisplayList overwrites it.
    void CallDisplayList() override { Calls.push_back(37); }
    void DrawSkinnedPrimitive(void* SkinnedSection, const FMatrix* BoneMatrices) override
    {
        Calls.push_back(38);
        (void)SkinnedSection;
        (void)BoneMatrices;
    }
    void EnableDepthOverride() override { Calls.push_back(39); }
    void DisableDepthOverride() override { Calls.push_back(40); }
    void DisableLights() override { Calls.push_back(41); }
    // Clears nothing here: the vertex stream, transforms and applicator recorded earlier remain.
    void InvalidateState() override { Calls.push_back(42); }
    void Slot43() override { Calls.push_back(43); }
    void Slot44() override { Calls.push_back(44); }
    void Slot45() override { Calls.push_back(45); }
    void DrawRectangles(s32 Count, const void* Vertices) override
    {
        Calls.push_back(46);
        (void)Count;
        (void)Vertices;
    }
    void NotifyHostTool(u32 Word) override
    {
        Calls.push_back(47);
        (void)Word;
    }
    // The parameter hides the member of the same name and is ignored, so this call does not change
    // which stream DrawPrimitive copies.
    void SetVertexData(void* VertexStream) override
    {
        Calls.push_back(48);
        (void)VertexStream;
    }
    void SetVertexFormat(const void* VertexData) override
    {
        Calls.push_back(49);
        (void)VertexData;
    }
    s32 SetBatchMaterial(UMaterial* Material) override
    {
        Calls.push_back(50);
        // Recorded before the answer is given, so a material that is refused through
        // BatchMaterialAnswer still appears in the list.
        Materials.push_back(Material);
        return BatchMaterialAnswer;
    }
    void DrawBatch(const void* Vertices, s32 Triangles, s32 Count) override
    {
        Calls.push_back(51);
        Batches.push_back({Vertices, Triangles, Count});
    }
    void Slot52() override { Calls.push_back(52); }
    void Slot53() override { Calls.push_back(53); }
    void Slot54() override { Calls.push_back(54); }
    s32 GetMaterialApplicator() override
    {
        Calls.push_back(55);
        return Applicator;
    }
    void SelectMaterialApplicator(s32 Index) override
    {
        Calls.push_back(56);
        // Stored without a range check, so a test sees exactly the index the drawing code passed.
        Applicator = Index;
    }
    s32 Slot57() override
    {
        Calls.push_back(57);
        return 0;
    }
    void DisableColorDoubling() override { Calls.push_back(58); }
    s32 Slot59() override
    {
        Calls.push_back(59);
        return 0;
    }
    void Slot60() override { Calls.push_back(60); }
    void Slot61() override { Calls.push_back(61); }
    void Slot62() override { Calls.push_back(62); }
    void Slot63() override { Calls.push_back(63); }
    void Slot64() override { Calls.push_back(64); }
    s32 Slot65() override
    {
        Calls.push_back(65);
        return 0;
    }
    void Slot66() override { Calls.push_back(66); }
    void Slot67() override { Calls.push_back(67); }
    void Slot68() override { Calls.push_back(68); }
    s32 Slot69() override
    {
        Calls.push_back(69);
        return 0;
    }
    void Slot70() override { Calls.push_back(70); }
    void Slot71() override { Calls.push_back(71); }
    // FFrameRecordingInterface overrides this to count level frames and calls this version first,
    // which keeps slot 72 in the log.
    void DrawGlow() override { Calls.push_back(72); }
    void DrawScreenEffect(s32 Tint, FColor TintColor, s32 Grey, float Intensity) override
    {
        Calls.push_back(73);
        (void)Tint;
        (void)TintColor;
        (void)Grey;
        (void)Intensity;
    }
    void Slot74() override { Calls.push_back(74); }
    void DrawScreenFlash() override { Calls.push_back(75); }
    void Slot76() override { Calls.push_back(76); }
    void Slot77() override { Calls.push_back(77); }
    void Slot78() override { Calls.push_back(78); }
    void Slot79() override { Calls.push_back(79); }
    void Slot80() override { Calls.push_back(80); }
    void Slot81() override { Calls.push_back(81); }
    void Slot82() override { Calls.push_back(82); }
    void SetFlatFrameColor(FColor Color) override
    {
        Calls.push_back(83);
        FlatColor = Color;
    }
    void SetFlatFrame(s32 bFlat) override
    {
        Calls.push_back(84);
        FlatFrame = bFlat;
    }
    void Slot85() override { Calls.push_back(85); }
    void SetTargetPair(u32 A, u32 B) override
    {
        Calls.push_back(86);
        Target = A;
        TargetExtra = B;
        // Tells which of the two setters ran last. After SetTargetPair(5, 6) and then
        // SetTarget(7), Target is 7 and TargetSet is 0, while TargetExtra still holds 6.
        TargetSet = 1;
    }
    void SetTarget(u32 A) override
    {
        Calls.push_back(87);
        Target = A;
        TargetSet = 0;
    }
    void Slot88() override { Calls.push_back(88); }
    void Slot89() override { Calls.push_back(89); }
    void Slot90() override { Calls.push_back(90); }
    void Slot91() override { Calls.push_back(91); }
    void Slot92() override { Calls.push_back(92); }
    s32 Slot93() override
    {
        Calls.push_back(93);
        return 0;
    }
    void Slot94() override { Calls.push_back(94); }
    void Slot95() override { Calls.push_back(95); }
    float Slot96() override
    {
        Calls.push_back(96);
        return 0.0f;
    }
    float Slot97() override
    {
        Calls.push_back(97);
        return 0.0f;
    }
    void Slot98() override { Calls.push_back(98); }
    void Slot99() override { Calls.push_back(99); }
    void Slot100() override { Calls.push_back(100); }
    s32 Slot101() override
    {
        Calls.push_back(101);
        return 0;
    }
    s32 Slot102() override
    {
        Calls.push_back(102);
        return 0;
    }
    s32 Slot103() override
    {
        Calls.push_back(103);
        return 0;
    }
    s32 Slot104() override
    {
        Calls.push_back(104);
        return 0;
    }
    void Slot105() override { Calls.push_back(105); }
    void Slot106() override { Calls.push_back(106); }
    void Slot107() override { Calls.push_back(107); }
    void Slot108() override { Calls.push_back(108); }
    void Slot109() override { Calls.push_back(109); }
    void Slot110() override { Calls.push_back(110); }
    void Slot111() override { Calls.push_back(111); }
    void Slot112() override { Calls.push_back(112); }
    void Slot113() override { Calls.push_back(113); }
    void Slot114() override { Calls.push_back(114); }
    void Slot115() override { Calls.push_back(115); }
    void Slot116() override { Calls.push_back(116); }
    void SetDisplayList(u32 Offset) override
    {
        Calls.push_back(117);
        // Round trip with slot 118: the offset is handed back unchanged, so code that saves and
        // later restores it works against this class.
        DisplayList = Offset;
    }
    u32 GetDisplayList() override
    {
        Calls.push_back(118);
        return DisplayList;
    }
    void Slot119() override { Calls.push_back(119); }
    s32 Slot120() override
    {
        Calls.push_back(120);
        return 0;
    }
    void HandleRenderRequest() override { Calls.push_back(121); }
    void DrawOverlay() override { Calls.push_back(122); }
    void Slot123() override { Calls.push_back(123); }
    s32 Slot124() override
    {
        Calls.push_back(124);
        return 0;
    }
    void Slot125() override { Calls.push_back(125); }
    void Slot126() override { Calls.push_back(126); }
    void Slot127() override { Calls.push_back(127); }
    s32 Slot128() override
    {
        Calls.push_back(128);
        return 0;
    }
};
