// Render resources: the vertex data sizes of every stream kind, the stored
// layout (colour bytes reversed, words in order, counts packed), byte-exact
// load-then-save and refusal of counts the stream cannot hold.
#include "engine/render/render_resource.h"

#include "core/tests/support/object_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
class RenderResources : public ObjectSystemTest
{
protected:
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("ResourceTests")); }
    template <class T> T* Make(const char* Name) { return new (Outer(), N(Name)) T; }

    // The bytes of the object's own fields: its serialisation after the base object's.
    static std::vector<u8> OwnBytes(UObject* Object)
    {
        // The qualified call writes only the base part, and its length is then cut off the front
        // of the full output. This holds as long as a class writes its base before its own fields.
        TArray<u8> Base;
        FObjectWriter BaseWriter(Base);
        Object->UObject::Serialize(BaseWriter);
        TArray<u8> All;
        FObjectWriter Writer(All);
        Object->Serialize(Writer);
        return std::vector<u8>(All.GetData() + Base.Num(), All.GetData() + All.Num());
    }
    static TArray<u8> Save(UObject* Object)
    {
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        Object->Serialize(Writer);
        return Bytes;
    }
    static std::vector<u8> AsVector(const TArray<u8>& Bytes)
    {
        return std::vector<u8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
    }
};

// Ten elements make the size per element easy to read off: 640 means 64 bytes each.
template <class T> s32 SizeWithTen(T* Stream)
{
    Stream->Vertices.AddZeroed(10);
    return Stream->GetVertexDataSize();
}

TEST_F(RenderResources, VertexDataSizeIsCountTimesElementSizeInMemory)
{
    // These are sizes in memory, which can exceed the stored ones: a full vertex takes 64 bytes
    // here but 44 in the stream, and a PosNormTex vertex 48 against 40.
    EXPECT_EQ(SizeWithTen(Make<UVertexBuffer>("Full")), 640);
    EXPECT_EQ(SizeWithTen(Make<UVertexStreamVECTOR>("Vectors")), 160);
    EXPECT_EQ(SizeWithTen(Make<UVertexStreamCOLOR>("Colours")), 40);
    EXPECT_EQ(SizeWithTen(Make<UVertexStreamUV>("UVs")), 80);
    EXPECT_EQ(SizeWithTen(Make<UVertexStreamPosNormTex>("PosNormTex")), 480);

    UVertexStreamPosNormTex* Empty = Make<UVertexStreamPosNormTex>("Empty");
    EXPECT_EQ(Empty->GetVertexDataSize(), 0);
    UVertexStreamVECTOR* Vectors = Make<UVertexStreamVECTOR>("Data");
    Vectors->Vertices.AddZeroed(3);
    // The pointer must be the array's own storage, not a copy.
    EXPECT_EQ(Vectors->GetVertexData(), static_cast<void*>(Vectors->Vertices.GetData()));
}

TEST_F(RenderResources, StoredLayoutWordsThenPackedCountThenElements)
{
    UVertexStreamCOLOR* Colours = Make<UVertexStreamCOLOR>("Colours");
    // Four different bytes make the byte order visible: the lowest, 0x44, is stored first.
    Colours->ResourceWord = 0x11223344;
    Colours->StreamWord1 = 1;
    Colours->StreamWord2 = 2;
    Colours->StreamWord3 = 3;
    // Stored as 3, 2, 1, 4: the first and third bytes change places and the fourth stays last.
    Colours->Vertices.AddItem(FColor{1, 2, 3, 4});
    const std::vector<u8> Expected = {0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                      1, // packed count
                                      3,    2,    1,    4};
    EXPECT_EQ(OwnBytes(Colours), Expected);

    // An empty stream writes the count 0 alone after its words.
    UVertexStreamUV* Empty = Make<UVertexStreamUV>("Empty");
    Empty->ResourceWord = Empty->StreamWord1 = Empty->StreamWord2 = Empty->StreamWord3 = 0;
    // Four words of 4 bytes and a one-byte count make 17 bytes, all zero.
    EXPECT_EQ(OwnBytes(Empty), std::vector<u8>(17, 0));

    // Indices are two bytes each; vertices store three floats per vector.
    UIndexBuffer* Indices = Make<UIndexBuffer>("Indices");
    Indices->ResourceWord = 0;
    Indices->Indices.AddItem(0x0102);
    Indices->Indices.AddItem(0xFFFE);
    // An index buffer has a single word before its count, not four, and each index is stored low
    // byte first: 0x0102 becomes 02 01.
    EXPECT_EQ(OwnBytes(Indices), (std::vector<u8>{0, 0, 0, 0, 2, 0x02, 0x01, 0xFE, 0xFF}));
    USkinVertexBuffer* Skin = Make<USkinVertexBuffer>("Skin");
    Skin->ResourceWord = 0;
    Skin->Vertices.AddZeroed(2);
    // One word, a one-byte count and 64 bytes for each of the two vertices.
    EXPECT_EQ(OwnBytes(Skin).size(), 4u + 1u + 2u * 64u);
    UVertexBuffer* Full = Make<UVertexBuffer>("Full");
    Full->ResourceWord = Full->StreamWord1 = Full->StreamWord2 = Full->StreamWord3 = 0;
    Full->Vertices.AddZeroed(1);
    EXPECT_EQ(OwnBytes(Full).size(), 16u + 1u + 44u);
    UVertexStreamPosNormTex* Tex = Make<UVertexStreamPosNormTex>("Tex");
    Tex->ResourceWord = Tex->StreamWord1 = Tex->StreamWord2 = Tex->StreamWord3 = 0;
    Tex->Vertices.AddZeroed(1);
    EXPECT_EQ(OwnBytes(Tex).size(), 16u + 1u + 40u);
}

// Fills every byte the stored layout carries with a distinct value.
template <class T> void FillWords(T& Element, u32 Seed)
{
    u8* Bytes = reinterpret_cast<u8*>(&Element);
    // The factor 7 is odd, so the values repeat only after 256 bytes. Seed 1 starts with 31, 38,
    // 45. Bytes that are not stored get filled as well, which does no harm because only saved
    // streams are compared.
    for (size_t i = 0; i < sizeof(T); i++)
        Bytes[i] = u8(Seed * 31 + i * 7);
}

// Loads Bytes into a fresh object of the same class and saves it again.
template <class T> std::vector<u8> ReloadAndSave(UObject* Outer, TArray<u8>& Bytes)
{
    T* Loaded = new (Outer, FName::FromText("Loaded", 1)) T;
    FObjectReader Reader(Bytes);
    Loaded->Serialize(Reader);
    // The reader must finish without an error, otherwise equal bytes would prove little.
    EXPECT_FALSE(Reader.GetError());
    TArray<u8> Again;
    FObjectWriter Writer(Again);
    Loaded->Serialize(Writer);
    return std::vector<u8>(Again.GetData(), Again.GetData() + Again.Num());
}

// Compares two saved streams rather than the elements, because parts of an element that are not
// stored, such as a vector's fourth float, cannot survive the trip.
template <class T> void ExpectRoundTrip(UObject* Outer, T* Source, s32 Count)
{
    Source->ResourceWord = 0xCAFE0001;
    // Resolved at compile time for each class: the index and skin buffers have no stream words and
    // skip this block.
    if constexpr (requires { Source->StreamWord1; })
    {
        Source->StreamWord1 = 7;
        Source->StreamWord2 = 8;
        Source->StreamWord3 = 9;
    }
    // Classes without Vertices are index buffers and take the else branch, where 4099 gives each
    // index two differing bytes once i is above 0.
    if constexpr (requires { Source->Vertices; })
    {
        Source->Vertices.AddZeroed(Count);
        for (s32 i = 0; i < Count; i++)
            FillWords(Source->Vertices[i], u32(i));
    }
    else
        for (s32 i = 0; i < Count; i++)
            Source->Indices.AddItem(u16(i * 4099));
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    Source->Serialize(Writer);
    EXPECT_EQ(ReloadAndSave<T>(Outer, Bytes), std::vector<u8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num()))
        << Source->GetClass()->GetName();
}

TEST_F(RenderResources, LoadThenSaveReproducesTheBytes)
{
    ExpectRoundTrip(Outer(), Make<UVertexBuffer>("A"), 3);
    ExpectRoundTrip(Outer(), Make<UVertexStreamVECTOR>("B"), 70); // a two-byte packed count
    ExpectRoundTrip(Outer(), Make<UVertexStreamCOLOR>("C"), 5);
    ExpectRoundTrip(Outer(), Make<UVertexStreamUV>("D"), 4);
    ExpectRoundTrip(Outer(), Make<UVertexStreamPosNormTex>("E"), 2);
    ExpectRoundTrip(Outer(), Make<USkinVertexBuffer>("F"), 2);
    ExpectRoundTrip(Outer(), Make<UIndexBuffer>("G"), 9);
    // An empty array has to make the trip too, as a bare count of 0.
    ExpectRoundTrip(Outer(), Make<UIndexBuffer>("H"), 0);
}

TEST_F(RenderResources, LoadingEmptiesTheArrayAndReservesExactlyTheCount)
{
    UVertexStreamVECTOR* Source = Make<UVertexStreamVECTOR>("Source");
    Source->ResourceWord = Source->StreamWord1 = Source->StreamWord2 = Source->StreamWord3 = 0;
    Source->Vertices.AddZeroed(3);
    TArray<u8> Bytes = Save(Source);

    UVertexStreamVECTOR* Target = Make<UVertexStreamVECTOR>("Target");
    // Twenty old elements, so that appending to them or keeping their memory would show up in Num
    // or Max below.
    Target->Vertices.AddZeroed(20);
    FObjectReader Reader(Bytes);
    Target->Serialize(Reader);
    EXPECT_EQ(Target->Vertices.Num(), 3);
    EXPECT_EQ(Target->Vertices.Max(), 3);
}

TEST_F(RenderResources, CountBeyondTheRemainingBytesLoadsNothing)
{
    // A stored count is checked against what the stream still holds before
    // anything is reserved.
    struct FCase
    {
        const char* Name;
        UObject* Object;
        // The size of one element in the stream, not in memory; the shortfall built below depends
        // on it.
        s32 ElementBytes;
    };
    UIndexBuffer* Indices = Make<UIndexBuffer>("Indices");
    USkinVertexBuffer* Skin = Make<USkinVertexBuffer>("Skin");
    UVertexStreamUV* UVs = Make<UVertexStreamUV>("UVs");
    UVertexStreamCOLOR* Colours = Make<UVertexStreamCOLOR>("Colours");
    const FCase Cases[] = {{"index", Indices, 2}, {"skin", Skin, 64}, {"uv", UVs, 8}, {"colour", Colours, 4}};
    for (const FCase& Case : Cases)
    {
        TArray<u8> Bytes = Save(Case.Object);
        // Replace the (empty) count by 60 and supply one element's bytes less than that.
        ASSERT_EQ(Bytes.Last(), 0) << Case.Name;
        Bytes.Last() = 60;
        // For the index buffer this supplies 118 bytes where 60 indices need 120.
        Bytes.AddZeroed(59 * Case.ElementBytes);
        FObjectReader Reader(Bytes);
        // Loads back into the same object, which was empty when saved, so any element found
        // afterwards came from this load.
        Case.Object->Serialize(Reader);
        EXPECT_TRUE(Reader.GetError()) << Case.Name;
    }
    EXPECT_EQ(Indices->Indices.Num(), 0);
    // Max shows that not even memory was reserved, which Num alone would not reveal.
    EXPECT_EQ(Indices->Indices.Max(), 0);
    EXPECT_EQ(Skin->Vertices.Num(), 0);
    EXPECT_EQ(UVs->Vertices.Num(), 0);
    EXPECT_EQ(Colours->Vertices.Num(), 0);
}
} // namespace
