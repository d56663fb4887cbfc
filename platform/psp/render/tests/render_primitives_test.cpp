// Primitive submission and the conversion of immediate engine streams,
// checked on the decoded display list and the data written into it.
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/psp/tests/support/fake_vertex_stream.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include <cstring>

namespace
{
using namespace host::ge;

// Checks both the commands and the memory they point to. Read follows the address in the last
// matching command, and Last returns that command itself.
class Primitives : public RenderInterfaceFixture
{
protected:
    // The bytes at the GE address of the last command Op's target.
    template <class T> std::vector<T> Read(uint8_t Op, size_t Count) const
    {
        std::vector<Decoded> C = Since();
        uint32_t Base = 0, Address = 0;
        for (const Decoded& D : C)
        {
            // A GE address is split: BASE supplies bits 24 to 27 from its argument bits 16 to 19,
            // and the later command supplies the low 24 bits. The BASE in force at that moment
            // must therefore be used.
            if (D.Op == BASE) Base = (D.Argument & 0x0F0000) << 8;
            if (D.Op == Op) Address = Base | D.Argument;
        }
        std::vector<T> Out(Count);
        // The command must have been sent since the mark, otherwise the address is still 0.
        // Copying bytes also avoids any alignment demand on T.
        std::memcpy(Out.data(), host::GeToHost(Address), Count * sizeof(T));
        return Out;
    }
    // Needs at least one matching command since the mark, as back() on an empty vector is
    // undefined.
    Decoded Last(uint8_t Op) const { return Only(Since(), Op).back(); }
};

TEST_F(Primitives, DrawBatchCopiesTrianglesOrSprites)
{
    std::vector<u8> Vertices(24 * 30);
    // The step of 7 runs through all 256 byte values before repeating, so a copy from a wrong
    // offset is unlikely to match.
    for (size_t I = 0; I < Vertices.size(); ++I)
        Vertices[I] = u8(I * 7);
    struct Case
    {
        s32 Triangles;
        u32 Primitive;
        u32 Count;
    };
    // Ten triangles need 30 vertices. Ten sprites need 20, since the GE draws a sprite from two
    // corners.
    for (const Case& K : {Case{1, GU_TRIANGLES, 30}, Case{0, GU_SPRITES, 20}})
    {
        host::GeRecorder Recorder;
        Mark();
        RI->DrawBatch(Vertices.data(), K.Triangles, 10);
        EXPECT_EQ(Last(PRIM).Argument, K.Primitive << 16 | K.Count);
        // 0x19F is float texture coordinates (0x3), 8888 colour (0x1C) and float position (0x180):
        // 8 + 4 + 12 = 24 bytes a vertex.
        EXPECT_EQ(Last(VTYPE).Argument, 0x19Fu);
        const std::vector<u8> Copied = Read<u8>(VADDR, 24 * K.Count);
        EXPECT_TRUE(std::equal(Copied.begin(), Copied.end(), Vertices.begin()));
        bool Reserved = false;
        // The vertex bytes plus 16 are reserved: 736 for the triangles, 496 for the sprites.
        for (const auto& R : Recorder.Reservations)
            Reserved |= R.Bytes == 24 * K.Count + 16;
        EXPECT_TRUE(Reserved) << "the copy is budgeted";
        EXPECT_EQ(Last(ZMSK).Argument, 0u) << "depth writes on";
    }
}

TEST_F(Primitives, ZBiasIsCappedAtFifteen)
{
    RI->SetZBias(0);
    const float Plain = ArgumentFloat(Last(ZPOS).Argument);
    RI->SetZBias(40);
    // Comparing with the unbiased value keeps the test independent of the depth offset itself. The
    // later step from 40 back to 3 shows that a bias replaces the previous one and does not add to
    // it.
    EXPECT_EQ(ArgumentFloat(Last(ZPOS).Argument) - Plain, 15.0f);
    RI->SetZBias(3);
    EXPECT_EQ(ArgumentFloat(Last(ZPOS).Argument) - Plain, 3.0f);
}

TEST_F(Primitives, GlowMaskWithoutGlowMaterialSendsNothing)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position}}, 16, 4);
    RI->SetVertexStream(&Stream);
    RI->SetDisplayList(0x100);
    RI->SetDistanceFog(1, FColor{1, 2, 3, 4}, 10.0f, 20.0f);
    // The pending fog must survive the four skipped draws, so it can go out with the first one
    // that really draws.
    RI->FogPending = 1;
    RI->CurrentApplicatorIndex = FPSPRenderInterface::kGlowMaskApplicator;
    RI->MaterialApplied = 0;
    Mark();
    RI->DrawPrimitive(0, 0, 1, 0, 0);
    RI->DrawTriangles(Stream.Bytes.data(), 1, 0x180);
    RI->CallDisplayList();
    RI->DrawSkinnedPrimitive(nullptr, nullptr);
    EXPECT_TRUE(Since().empty());

    RI->MaterialApplied = 1;
    RI->DrawTriangles(Stream.Bytes.data(), 1, 0x180);
    EXPECT_EQ(Last(PRIM).Argument, u32(GU_TRIANGLES) << 16 | 3);
    EXPECT_EQ(Only(Since(), FCOL).size(), 1u) << "the pending fog goes out with the draw";
}

TEST_F(Primitives, CallDisplayListCallsIntoTheOfflineBlock)
{
    // In console memory: the GE may call into it.
    static u32* Block = static_cast<u32*>(host::CarveUserMemory(64 * sizeof(u32), 64, "offline block"));
    u8* const Saved = GPSPOfflineBlockBase;
    GPSPOfflineBlockBase = reinterpret_cast<u8*>(Block);
    {
        ScopedThrowingHalt Halt;
        // No display list has been selected yet, which halts.
        EXPECT_THROW(RI->CallDisplayList(), FFatalCheckFailed);
    }
    // The value is a byte offset from the block's base: 0x40 bytes are 16 words, hence Block + 16
    // below. CALL carries the low 24 bits of that address.
    RI->SetDisplayList(0x40);
    Mark();
    RI->CallDisplayList();
    const std::vector<Decoded> C = Since();
    ASSERT_FALSE(Only(C, CALL).empty());
    EXPECT_EQ(Only(C, CALL).back().Argument, host::GeAddress(Block + 16) & 0xFFFFFF);
    GPSPOfflineBlockBase = Saved;
}

TEST_F(Primitives, SecondVertexSourceIsRefused)
{
    FFakeVertexStream A({{CT_Float3, FVF_Position}}, 16, 1), B = A;
    RI->SetVertexStream(&A);
    const void* Data = RI->VertexData;
    void* Two[2] = {&A, &B};
    // Of two sources the second is ignored, and because the first is unchanged its fetched data
    // stays valid.
    RI->SetVertexStreams(Two, 2);
    EXPECT_EQ(RI->VertexStreamCount, 1);
    EXPECT_EQ(RI->VertexDataSet, 1);
    EXPECT_EQ(RI->VertexData, Data);
    RI->SetVertexStreams(Two + 1, 1);
    EXPECT_EQ(RI->VertexSources[0], &B);
    // A different source clears the flag, so data belonging to the old stream is not taken for the
    // new one's.
    EXPECT_EQ(RI->VertexDataSet, 0);
}

// A stream of position and colour, drawn indexed.
TEST_F(Primitives, IndexedPositionColourStream)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position}, {CT_Color, FVF_Diffuse}}, 20, 3);
    for (s32 V = 0; V < 3; ++V)
    {
        // The position occupies 16 bytes of the stream, but its fourth float must not reach the
        // output. The 9 would reveal it.
        const float P[4] = {float(V), float(V) + 0.5f, -1.0f, 9.0f};
        Stream.Put(V, 0, P);
        Stream.Put(V, 16, 0xAABBCC00u + u32(V));
    }
    // The draw starts at index 2. The two leading 9s name a vertex that does not exist and must be
    // skipped.
    const u16 Indices[5] = {9, 9, 2, 1, 0};
    RI->SetVertexData(&Stream);
    RI->SetVertexFormat(Stream.Bytes.data());
    RI->SetIndexData(Indices, 0);
    RI->SetSlot9Value(5);
    host::GeRecorder Recorder;
    RI->DrawPrimitive(0, 2, 1, 0, 0);
    // 8888 colour (0x1C), float position (0x180) and 16-bit indices (0x1000).
    EXPECT_EQ(Last(VTYPE).Argument, 0x1Cu | 0x180u | 0x1000u);
    EXPECT_EQ(Last(PRIM).Argument, u32(GU_TRIANGLES) << 16 | 3);
    EXPECT_EQ(Read<u16>(IADDR, 3), (std::vector<u16>{2, 1, 0}));
    bool Reserved = false;
    for (const auto& R : Recorder.Reservations)
        Reserved |= R.Bytes == 3 * 16 + 16;
    EXPECT_TRUE(Reserved) << "16-byte output vertices";
    // The GE expects colour before position, so the converter reverses the stream's order.
    struct Out
    {
        u32 Color;
        float X, Y, Z;
    };
    const std::vector<Out> V = Read<Out>(VADDR, 3);
    EXPECT_EQ(V[2].Color, 0xAABBCC02u);
    EXPECT_EQ(V[2].X, 2.0f);
    EXPECT_EQ(V[2].Y, 2.5f);
    EXPECT_EQ(V[2].Z, -1.0f);
    EXPECT_EQ(RI->Slot9Value, 0u);
}

TEST_F(Primitives, PackedTextureCoordinatesAndNormals)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position},
                              {CT_PackedNormal, FVF_Normal},
                              {CT_PackedTexCoord, FVF_TexCoord0},
                              {CT_Float2, FVF_TexCoord1}},
                             32, 1);
    // Packed coordinates are divided by 4096, so these become 0.5 and 1.0. The normal's bytes are
    // converted to float without scaling, so -127 stays -127.
    const u16 UV[2] = {2048, 4096};
    const s8 Normal[4] = {-127, 5, 0, 0};
    const float P[4] = {1.0f, 2.0f, 3.0f, 0.0f};
    Stream.Put(0, 0, P);
    Stream.Put(0, 16, Normal);
    Stream.Put(0, 20, UV);
    FFakeIndexStream Index({0, 0, 0});
    RI->SetVertexStream(&Stream);
    RI->SetIndexStream(&Index, 0);
    RI->DrawPrimitive(0, 0, 1, 0, 0);
    EXPECT_EQ(Last(VTYPE).Argument, 0x3u | 0x60u | 0x180u | 0x1000u);
    const std::vector<float> V = Read<float>(VADDR, 8);
    // The order is texture, normal, position. The second texture set is declared in the stream but
    // left out.
    EXPECT_EQ(V, (std::vector<float>{0.5f, 1.0f, -127.0f, 5.0f, 0.0f, 1.0f, 2.0f, 3.0f}));
}

// An index stream set to none (the screen's index-free quads) draws the
// vertices in order, with no index format and no index buffer read.
TEST_F(Primitives, NoIndexStreamDrawsTheVerticesInOrder)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position}, {CT_Color, FVF_Diffuse}, {CT_Float2, FVF_TexCoord0}},
                             24, 3);
    FFakeIndexStream Index({0, 0, 0});
    RI->SetVertexStream(&Stream);
    RI->SetIndexStream(&Index, 0);
    // An index stream is set first so that the null has something to clear.
    RI->SetIndexStream(nullptr, 0);
    RI->DrawPrimitive(0, 0, 1, 0, 0);
    EXPECT_EQ(Last(PRIM).Argument, u32(GU_TRIANGLES) << 16 | 3);
    EXPECT_EQ(Last(VTYPE).Argument & 0x1800u, 0u) << "no index format";
}

TEST_F(Primitives, StripsAndFansCopyCountPlusTwoIndices)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position}}, 16, 8);
    const u16 Indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    RI->SetVertexStream(&Stream);
    RI->SetIndexData(Indices, 0);
    struct Case
    {
        s32 Type;
        u32 Primitive;
        u32 Count;
    };
    // Four strip or fan triangles share vertices and need 4 + 2 indices. Four lines or sprites
    // take two each, so 8.
    for (const Case& K : {Case{1, GU_TRIANGLE_STRIP, 6}, Case{2, GU_TRIANGLE_FAN, 6}, Case{4, GU_LINES, 8},
                          Case{6, GU_SPRITES, 8}})
    {
        Mark();
        RI->DrawPrimitive(K.Type, 0, 4, 0, 0);
        EXPECT_EQ(Last(PRIM).Argument, K.Primitive << 16 | K.Count) << K.Type;
        EXPECT_EQ(Read<u16>(IADDR, K.Count), std::vector<u16>(Indices, Indices + K.Count));
    }
    ScopedThrowingHalt Halt;
    EXPECT_THROW(RI->DrawPrimitive(3, 0, 1, 0, 0), FFatalCheckFailed);
}

TEST_F(Primitives, BaseIndexConvertsOnlyToTheStreamsEnd)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position}}, 16, 4);
    for (s32 V = 0; V < 4; ++V)
    {
        const float P[4] = {float(V), 0.0f, 0.0f, 0.0f};
        Stream.Put(V, 0, P);
    }
    const u16 Indices[3] = {0, 1, 0};
    RI->SetVertexStream(&Stream);
    // The base is applied by converting from vertex 2 onwards, so the indices are copied
    // unchanged: index 0 now means vertex 2. Of four vertices two remain, at 12 bytes each.
    RI->SetIndexData(Indices, 2);
    {
        host::GeRecorder Recorder;
        RI->DrawPrimitive(0, 0, 1, 0, 0);
        bool TwoVertices = false;
        for (const auto& R : Recorder.Reservations)
            TwoVertices |= R.Bytes == 2 * 12 + 16;
        EXPECT_TRUE(TwoVertices);
    }
    EXPECT_EQ(Read<float>(VADDR, 6), (std::vector<float>{2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f}));

    // The base equals the vertex count, so no vertices remain and the draw is dropped.
    RI->SetIndexData(Indices, 4);
    Mark();
    RI->DrawPrimitive(0, 0, 1, 0, 0);
    EXPECT_TRUE(Only(Since(), PRIM).empty()) << "nothing left to convert";
}

TEST_F(Primitives, StreamsWithoutColourDrawWhite)
{
    FFakeVertexStream Stream({{CT_Float3, FVF_Position},
                              {CT_Float3, FVF_Normal},
                              {CT_Float2, FVF_TexCoord0},
                              {CT_Float2, FVF_TexCoord1}},
                             48, 4);
    for (s32 V = 0; V < 4; ++V)
    {
        const float P[4] = {float(V), 1.0f, 2.0f, 0.0f};
        const float T0[2] = {0.25f, 0.5f}, T1[2] = {float(V) / 8, 0.75f};
        Stream.Put(V, 0, P);
        Stream.Put(V, 32, T0);
        Stream.Put(V, 40, T1);
    }
    RI->SetVertexStream(&Stream);
    RI->SetIndexData(nullptr, 0);
    // One sprite starting at vertex 1 with texture set 1, so vertices 1 and 2 are converted. The
    // normals are dropped and white fills the colour slot.
    RI->DrawConvertedStreams(6, 1, 1, 1);
    EXPECT_EQ(Last(VTYPE).Argument, 0x19Fu);
    EXPECT_EQ(Last(PRIM).Argument, u32(GU_SPRITES) << 16 | 2);
    struct Out
    {
        float U, V;
        u32 Color;
        float X, Y, Z;
    };
    const std::vector<Out> V = Read<Out>(VADDR, 2);
    for (s32 I = 0; I < 2; ++I)
    {
        EXPECT_EQ(V[I].Color, 0xFFFFFFFFu);
        EXPECT_EQ(V[I].U, float(I + 1) / 8) << "the second texture set, from vertex 1";
        EXPECT_EQ(V[I].X, float(I + 1));
    }
    ScopedThrowingHalt Halt;
    // The stream has sets 0 and 1, so set 2 halts. Below, even set 0 halts on a stream without
    // texture coordinates.
    EXPECT_THROW(RI->DrawConvertedStreams(0, 0, 1, 2), FFatalCheckFailed);
    FFakeVertexStream NoTexture({{CT_Float3, FVF_Position}}, 16, 4);
    RI->SetVertexStream(&NoTexture);
    EXPECT_THROW(RI->DrawConvertedStreams(0, 0, 1, 0), FFatalCheckFailed);
}

class BatchMaterial : public TRenderInterfaceFixture<ObjectSystemTest>
{
protected:
    template <class T> T* Make()
    {
        // The counter gives each object its own name within the shared package.
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("BatchTests", 1)),
                    FName::FromText(("B" + std::to_string(Count++)).c_str(), 1)) T;
    }
    int Count = 0;
};

TEST_F(BatchMaterial, TextureAndFinalBlendSetTheRecord)
{
    UTexture* Texture = Make<UTexture>();
    Texture->TextureFlags = TF_Alpha;
    EXPECT_EQ(RI->SetBatchMaterialState(Texture), 1);
    EXPECT_EQ(RI->RenderState.Cached.BlendMode, 2);
    EXPECT_EQ(RI->RenderState.StageTexture[0], Texture->GetRenderInterface());
    EXPECT_EQ(Only(Since(), UOFFSET).back().Argument, 0u);

    UFinalBlend* Blend = Make<UFinalBlend>();
    Blend->Material = Texture;
    Blend->BlendMode = 5;
    Blend->DepthTest = 0;
    Blend->AlphaRef = 99;
    Blend->FinalFlags = FBF_TwoSided;
    // The final blend's own blend mode, reference and depth test end up in the record, while the
    // alpha test still comes from the texture beneath it.
    Texture->TextureFlags = TF_Masked;
    EXPECT_EQ(RI->SetBatchMaterialState(Blend), 1);
    EXPECT_EQ(RI->ScratchRecords[0].BlendMode, 5);
    EXPECT_EQ(RI->ScratchRecords[0].AlphaRef, 99);
    EXPECT_EQ(RI->ScratchRecords[0].DepthTest, 0);
    EXPECT_NE(RI->ScratchRecords[0].Flags & PSPMaterialRecord::kTwoSided, 0u);
    EXPECT_NE(RI->ScratchRecords[0].Flags & PSPMaterialRecord::kAlphaTest, 0u) << "the masked texture";

    Blend->Material = nullptr;
    EXPECT_EQ(RI->SetBatchMaterialState(Blend), 0);
    ScopedThrowingHalt Halt;
    // A blend that names itself never leads to a texture. The lookup must halt here instead of
    // following the chain for ever.
    Blend->Material = Blend;
    EXPECT_THROW(RI->SetBatchMaterialState(Blend), FFatalCheckFailed);
}

} // namespace
