/*
 * Fills both vertex arrays of one stream with different counts and values, then flips bCompact to
 * check that the count, the format and the copied vertices all follow the array in use.
 */
#include "engine/mesh/static_mesh_vertex_stream.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

namespace
{

class StaticMeshVertexStream : public ObjectSystemTest
{
};

TEST_F(StaticMeshVertexStream, TheArrayInUseAnswers)
{
    FStaticMeshVertexStream Stream;
    FMeshVertex Full = {};
    FMeshCompactVertex Compact = {};
    for (s32 i = 0; i < 3; i++)
    {
        // V equals the index, so the copy below proves its range: start 1, count 2 must give 1.0
        // and 2.0.
        Full.V = float(i);
        Stream.Vertices.AddItem(Full);
    }
    Compact.V = 9;
    Stream.CompactVertices.AddItem(Compact);

    FVertexComponent Format[3];
    EXPECT_EQ(Stream.GetBaseCount(), 3);
    ASSERT_EQ(Stream.GetFormat(Format), 3);
    EXPECT_EQ(Format[0].Type, 1);
    EXPECT_EQ(Format[0].Function, 0);
    EXPECT_EQ(Format[1].Type, 1);
    EXPECT_EQ(Format[1].Function, 1);
    EXPECT_EQ(Format[2].Type, 2);
    EXPECT_EQ(Format[2].Function, 4);
    FMeshVertex Out[2] = {};
    Stream.CopyVertices(Out, 1, 2);
    EXPECT_EQ(Out[0].V, 1.0f);
    EXPECT_EQ(Out[1].V, 2.0f);

    Stream.bCompact = 1;
    EXPECT_EQ(Stream.GetBaseCount(), 1);
    Stream.GetFormat(Format);
    EXPECT_EQ(Format[1].Type, 13);
    FMeshCompactVertex Small = {};
    Stream.CopyVertices(&Small, 0, 1);
    EXPECT_EQ(Small.V, 9);
}

} // namespace
