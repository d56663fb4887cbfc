/*
 * Turns a text description of meshes into engine objects. ParseMeshSources reads the lines into
 * mesh sources, checking every name, index and range, and the builders rely on those checks. Both
 * mesh builders expand each shape through ShapePolygons into flat polygons and cut these into
 * triangle fans. The animation builder samples a bone's sparse keys at every whole frame and packs
 * the poses into one key block per sequence. Bones, materials and key lists are tied together by
 * their position in the source's lists, so that order must not change between the steps.
 */
#include "tools/mesh_build/mesh_build.h"

#include "core/memory/allocator.h"
#include "core/object/object.h"
#include "core/text/names.h"
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr s32 kTextureSize = 16;
constexpr s32 kCheckSize = 4;
constexpr u8 kTrueColorFormat = 5;
constexpr s32 kMaxFrames = 255; // one key a frame, counted in a byte
constexpr s32 kMaxBones = 255;  // the aim-bone indices are bytes
constexpr s32 kMaxSides = 64;
// Limits every number read by ParseFloat, so coordinates, angles, moves, frames and rates alike.
constexpr float kLargest = 100000.0f;

// --- Parsing.

// Splits a line into words; a word in double quotes may hold spaces.
bool SplitWords(const std::string& Line, std::vector<std::string>& Words)
{
    Words.clear();
    size_t i = 0;
    while (i < Line.size())
    {
        if (Line[i] == ' ' || Line[i] == '\t' || Line[i] == '\r')
        {
            i++;
            continue;
        }
        // A "#" starts a comment only where a word could start: a#b stays one word, and inside
        // quotes it is an ordinary character.
        if (Line[i] == '#') break;
        if (Line[i] == '"')
        {
            const size_t End = Line.find('"', i + 1);
            if (End == std::string::npos) return false;
            // Empty quotes give an empty word, which still counts as a field; NameFits and the
            // number parsers refuse it.
            Words.push_back(Line.substr(i + 1, End - i - 1));
            i = End + 1;
            continue;
        }
        size_t End = i;
        while (End < Line.size() && Line[End] != ' ' && Line[End] != '\t' && Line[End] != '\r')
            End++;
        Words.push_back(Line.substr(i, End - i));
        i = End;
    }
    return true;
}

bool ParseFloat(const std::string& Word, float& Out)
{
    char* End = nullptr;
    // strtod also accepts "inf" and "nan", hence the finite test below. The end pointer must reach
    // the end of the word, so "12x" is refused instead of being read as 12.
    const double Value = std::strtod(Word.c_str(), &End);
    if (Word.empty() || *End != '\0' || !std::isfinite(Value) || std::fabs(Value) > kLargest) return false;
    Out = float(Value);
    return true;
}

bool ParseInt(const std::string& Word, s32 Low, s32 High, s32& Out)
{
    char* End = nullptr;
    // A number too big for a long comes back as the largest or smallest long, which the range test
    // then refuses.
    const long Value = std::strtol(Word.c_str(), &End, 10);
    if (Word.empty() || *End != '\0' || Value < Low || Value > High) return false;
    Out = s32(Value);
    return true;
}

// The caller must have checked that First + Count words exist; the parser does so by testing the
// word count earlier in the same condition. On failure Out may be partly filled.
bool ParseFloats(const std::vector<std::string>& Words, size_t First, size_t Count, float* Out)
{
    for (size_t i = 0; i < Count; i++)
        if (!ParseFloat(Words[First + i], Out[i])) return false;
    return true;
}

// A valid name for the engine: not empty, not too long for the name table.
bool NameFits(const std::string& Name)
{
    return !Name.empty() && Name.size() < 60;
}

// The position returned is what other items store as their reference, and -1 means not found. The
// comparison is exact, including case.
template <class T> s32 FindNamed(const std::vector<T>& List, const std::string& Name)
{
    for (size_t i = 0; i < List.size(); i++)
        if (List[i].Name == Name) return s32(i);
    return -1;
}

// Whether the mesh holds what its kind needs; the reason otherwise.
bool MeshComplete(const FMeshSource& Mesh, std::string& Why)
{
    // Materials need no test here, because a shape is only stored once its material has been found
    // in the same mesh.
    if (Mesh.Shapes.empty())
        Why = "has no shape";
    else if (Mesh.bSkeletal && Mesh.Bones.empty())
        Why = "has no bone";
    else if (Mesh.bSkeletal && Mesh.Sequences.empty())
        Why = "has no sequence";
    else
        return true;
    return false;
}

// --- Geometry.

// A flat polygon of a shape, corners counter-clockwise seen from outside.
struct FShapeFace
{
    // U and V run parallel to Corners, one pair for each corner. The normal is shared by the whole
    // face, which keeps the edges between faces sharp.
    std::vector<FVector> Corners;
    std::vector<float> U, V;
    FVector Normal;
};

FVector Vec(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

FVector Unit(const FVector& V)
{
    // A vector of no length is returned as it is, which avoids a division by zero.
    const float Size = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
    return Size > 0.0f ? V * (1.0f / Size) : V;
}

// Corners run along the lower edge from A to B, then back along the upper edge from C to D, so V
// is 1 at the bottom and 0 at the top.
void AddQuad(std::vector<FShapeFace>& Out, const FVector& A, const FVector& B, const FVector& C,
             const FVector& D)
{
    FShapeFace P;
    P.Corners = {A, B, C, D};
    P.U = {0.0f, 1.0f, 1.0f, 0.0f};
    P.V = {1.0f, 1.0f, 0.0f, 0.0f};
    // The corner order decides which way the face looks. On a box's +X face, B - A points along +Y
    // and C - A along +Y and +Z, so the cross product points along +X. Swapping two corners would
    // turn the face inward.
    P.Normal = Unit((B - A).Cross(C - A));
    Out.push_back(std::move(P));
}

// A box gives six quads, so 24 corners. A prism gives one quad a side and two caps: with 8 sides
// that is 10 faces and 48 corners. Corners are repeated for each face, since every face has its
// own normal and texture coordinates.
std::vector<FShapeFace> ShapePolygons(const FMeshSourceShape& S)
{
    std::vector<FShapeFace> Out;
    if (!S.bPrism)
    {
        const FVector& L = S.Min;
        const FVector& H = S.Max;
        AddQuad(Out, Vec(H.X, L.Y, L.Z), Vec(H.X, H.Y, L.Z), Vec(H.X, H.Y, H.Z), Vec(H.X, L.Y, H.Z)); // +X
        AddQuad(Out, Vec(L.X, H.Y, L.Z), Vec(L.X, L.Y, L.Z), Vec(L.X, L.Y, H.Z), Vec(L.X, H.Y, H.Z)); // -X
        AddQuad(Out, Vec(H.X, H.Y, L.Z), Vec(L.X, H.Y, L.Z), Vec(L.X, H.Y, H.Z), Vec(H.X, H.Y, H.Z)); // +Y
        AddQuad(Out, Vec(L.X, L.Y, L.Z), Vec(H.X, L.Y, L.Z), Vec(H.X, L.Y, H.Z), Vec(L.X, L.Y, H.Z)); // -Y
        AddQuad(Out, Vec(L.X, L.Y, H.Z), Vec(H.X, L.Y, H.Z), Vec(H.X, H.Y, H.Z), Vec(L.X, H.Y, H.Z)); // +Z
        AddQuad(Out, Vec(L.X, H.Y, L.Z), Vec(H.X, H.Y, L.Z), Vec(H.X, L.Y, L.Z), Vec(L.X, L.Y, L.Z)); // -Z
        return Out;
    }
    // The parser stores a prism's radius as the half width of its bounds, so it is read back from
    // Max.X. The prism stands around the Z axis, with its first corner on +X.
    const float Radius = S.Max.X;
    std::vector<FVector> Ring;
    for (s32 i = 0; i < S.Sides; i++)
    {
        const float Angle = 2.0f * kPi * float(i) / float(S.Sides);
        Ring.push_back(Vec(Radius * std::cos(Angle), Radius * std::sin(Angle), 0.0f));
    }
    for (s32 i = 0; i < S.Sides; i++)
    {
        const FVector& A = Ring[size_t(i)];
        // The remainder joins the last side back to the first corner of the ring.
        const FVector& B = Ring[size_t((i + 1) % S.Sides)];
        AddQuad(Out, Vec(A.X, A.Y, S.Min.Z), Vec(B.X, B.Y, S.Min.Z), Vec(B.X, B.Y, S.Max.Z),
                Vec(A.X, A.Y, S.Max.Z));
    }
    FShapeFace Top, Bottom;
    for (s32 i = 0; i < S.Sides; i++)
    {
        const FVector& A = Ring[size_t(i)];
        // The bottom cap walks the ring backwards (3, 2, 1, 0 for four sides), so that its corners
        // are counter-clockwise when seen from below.
        const FVector& B = Ring[size_t(S.Sides - 1 - i)];
        Top.Corners.push_back(Vec(A.X, A.Y, S.Max.Z));
        // Fits the cap's circle into the unit square: a corner at (Radius, 0) gets U 1 and V 0.5.
        // V has the opposite sign on the bottom cap, which is seen from the other side.
        Top.U.push_back(0.5f + 0.5f * A.X / Radius);
        Top.V.push_back(0.5f - 0.5f * A.Y / Radius);
        Bottom.Corners.push_back(Vec(B.X, B.Y, S.Min.Z));
        Bottom.U.push_back(0.5f + 0.5f * B.X / Radius);
        Bottom.V.push_back(0.5f + 0.5f * B.Y / Radius);
    }
    Top.Normal = Vec(0, 0, 1);
    Bottom.Normal = Vec(0, 0, -1);
    Out.push_back(std::move(Top));
    Out.push_back(std::move(Bottom));
    return Out;
}

FBox BoxOfPoints(const std::vector<FVector>& Points)
{
    return FBox::FromPoints(Points.data(), s32(Points.size()));
}

// --- Animation.

// The Hamilton product A B: B's turn first, then A's.
FQuat Product(const FQuat& A, const FQuat& B)
{
    return {A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y, A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
            A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W, A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
}

// Turns about X, then Y, then Z, in degrees.
FQuat TurnQuat(const FVector& Degrees)
{
    auto About = [](float D, s32 Axis)
    {
        // Half the angle in radians: 180 degrees gives a quarter of a full circle, so W becomes 0
        // and the axis component 1.
        const float Half = D * kPi / 360.0f;
        FQuat Q = {0, 0, 0, std::cos(Half)};
        (Axis == 0 ? Q.X : Axis == 1 ? Q.Y : Q.Z) = std::sin(Half);
        return Q;
    };
    // The innermost product is applied first, which gives the order X, Y, Z.
    return Product(About(Degrees.Z, 2), Product(About(Degrees.Y, 1), About(Degrees.X, 0)));
}

float QuatDot(const FQuat& A, const FQuat& B)
{
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W;
}

FQuat Blend(const FQuat& A, FQuat B, float Alpha)
{
    // A quaternion and its negative are the same turn, so B is flipped to blend along the short
    // way. Between 0 and 350 degrees the blend goes back through -10 instead of forward through
    // 350. A turn of more than 180 degrees therefore needs keys in between.
    if (QuatDot(A, B) < 0.0f) B = {-B.X, -B.Y, -B.Z, -B.W};
    FQuat Q = FQuat::Slerp(A, B, Alpha);
    const float Size = std::sqrt(QuatDot(Q, Q));
    // A result of almost no length cannot be scaled to 1, so no turn is used instead.
    if (Size < 1e-6f) return {0, 0, 0, 1};
    return {Q.X / Size, Q.Y / Size, Q.Z / Size, Q.W / Size};
}

s16 PackComponent(float Value)
{
    // Clamping keeps a component that rounding pushed just past 1 from overflowing 16 bits. 1
    // gives 32767, -1 gives -32767 and 0.5 gives 16384, as halves round away from zero.
    return s16(std::lround(std::clamp(Value, -1.0f, 1.0f) * 32767.0f));
}

void PutFloat(std::vector<u8>& B, float Value)
{
    u8 Raw[4];
    // Takes the bytes in the host's order, which agrees with the low-byte-first words of PutS16 on
    // a little-endian host.
    std::memcpy(Raw, &Value, 4);
    B.insert(B.end(), Raw, Raw + 4);
}

void PutS16(std::vector<u8>& B, s16 Value)
{
    B.push_back(u8(u16(Value) & 0xff));
    B.push_back(u8(u16(Value) >> 8));
}
} // namespace

// Items belong to the mesh named last above them, and a name must be listed before it is used: a
// material before its shapes, a parent bone before its children, a sequence and a bone before
// their keys. After a failure Meshes is empty, so no half-read list gets out.
bool ParseMeshSources(const std::string& Text, std::vector<FMeshSource>& Meshes, std::string& Error)
{
    Meshes.clear();
    std::istringstream In(Text);
    std::string Line;
    s32 LineNumber = 0;
    std::vector<std::string> W;
    // Callers must return at once, as clearing Meshes leaves any reference to the current mesh
    // dangling.
    auto Fail = [&](const std::string& Why)
    {
        Error = "line " + std::to_string(LineNumber) + ": " + Why;
        Meshes.clear();
        return false;
    };
    // Checks the mesh just ended, which can only be judged when the next one starts or the text
    // runs out. The message names the mesh instead of a line because what is wrong is something
    // absent.
    auto Finish = [&]() -> bool
    {
        if (Meshes.empty()) return true;
        std::string Why;
        if (MeshComplete(Meshes.back(), Why)) return true;
        Error = "mesh " + Meshes.back().Name + " " + Why;
        Meshes.clear();
        return false;
    };
    while (std::getline(In, Line))
    {
        LineNumber++;
        if (!SplitWords(Line, W)) return Fail("an unclosed quote");
        if (W.empty()) continue;
        const std::string& Kind = W[0];
        if (Kind == "static_mesh" || Kind == "skeletal_mesh")
        {
            if (W.size() != 2 || !NameFits(W[1])) return Fail("expected " + Kind + " <name>");
            // Must come before the new mesh is appended, since it looks at the last one in the
            // list.
            if (!Finish()) return false;
            if (FindNamed(Meshes, W[1]) >= 0) return Fail("a second mesh named " + W[1]);
            FMeshSource Mesh;
            Mesh.Name = W[1];
            Mesh.bSkeletal = Kind == "skeletal_mesh";
            Meshes.push_back(std::move(Mesh));
            continue;
        }
        if (Meshes.empty()) return Fail("'" + Kind + "' before any mesh");
        // The reference stays valid for the rest of the pass, because meshes are only appended in
        // the branch above, which continues with the next line.
        FMeshSource& M = Meshes.back();
        if (Kind == "material")
        {
            if (W.size() != 8 || !NameFits(W[1]))
                return Fail("expected material <name> and six colour values");
            if (FindNamed(M.Materials, W[1]) >= 0) return Fail("a second material named " + W[1]);
            FMeshSourceMaterial Material;
            Material.Name = W[1];
            for (s32 i = 0; i < 6; i++)
            {
                s32 Value = 0;
                if (!ParseInt(W[size_t(2 + i)], 0, 255, Value)) return Fail("a colour value is not 0 to 255");
                // The first three values are one colour and the next three the other: value 4 goes
                // to Colors[1][1], the second colour's green.
                Material.Colors[i / 3][i % 3] = u8(Value);
            }
            M.Materials.push_back(Material);
        }
        else if ((Kind == "box" || Kind == "prism") && !M.bSkeletal)
        {
            FMeshSourceShape S;
            // An unknown material is reported only after the word count has been checked, so W[1]
            // exists when the message quotes it.
            S.Material = W.size() > 1 ? FindNamed(M.Materials, W[1]) : -1;
            if (Kind == "box")
            {
                float V[6];
                if (W.size() != 8 || !ParseFloats(W, 2, 6, V))
                    return Fail("expected box <material> and six numbers");
                S.Min = Vec(V[0], V[1], V[2]);
                S.Max = Vec(V[3], V[4], V[5]);
                // A box flat along one axis is refused as well, since some of its faces would have
                // no area and so no normal.
                if (!(V[0] < V[3] && V[1] < V[4] && V[2] < V[5]))
                    return Fail("a box's minimum is not below its maximum");
            }
            else
            {
                float V[3];
                if (W.size() != 6 || !ParseInt(W[2], 3, kMaxSides, S.Sides) || !ParseFloats(W, 3, 3, V))
                    return Fail("expected prism <material> <sides 3 to 64> <radius> <min z> <max z>");
                S.bPrism = true;
                if (!(V[0] > 0.0f) || !(V[1] < V[2])) return Fail("a prism needs a radius and a height");
                // The radius is kept as a square around the Z axis, which lets a prism use the
                // same two fields as a box.
                S.Min = Vec(-V[0], -V[0], V[1]);
                S.Max = Vec(V[0], V[0], V[2]);
            }
            if (S.Material < 0) return Fail("unknown material " + W[1]);
            M.Shapes.push_back(S);
        }
        else if (Kind == "origin" && M.bSkeletal)
        {
            float V[3];
            if (W.size() != 4 || !ParseFloats(W, 1, 3, V)) return Fail("expected origin <x> <y> <z>");
            M.Origin = Vec(V[0], V[1], V[2]);
        }
        else if (Kind == "collision" && M.bSkeletal)
        {
            float V[2];
            if (W.size() != 3 || !ParseFloats(W, 1, 2, V) || V[0] <= 0.0f || V[1] <= 0.0f)
                return Fail("expected collision <radius> <half height>, both above 0");
            M.CollisionRadius = V[0];
            M.CollisionHeight = V[1];
        }
        else if (Kind == "bone" && M.bSkeletal)
        {
            float V[3];
            if (W.size() != 6 || !NameFits(W[1]) || !ParseFloats(W, 3, 3, V))
                return Fail("expected bone <name> <parent or -> <x> <y> <z>");
            if (FindNamed(M.Bones, W[1]) >= 0) return Fail("a second bone named " + W[1]);
            if (s32(M.Bones.size()) >= kMaxBones) return Fail("too many bones");
            FMeshSourceBone Bone;
            Bone.Name = W[1];
            Bone.Offset = Vec(V[0], V[1], V[2]);
            // Only the first bone may be without a parent, and every other parent must already be
            // listed. The bones thus form one tree with its root at index 0, and a parent's index
            // is below those of its children.
            if (W[2] == "-")
            {
                if (!M.Bones.empty()) return Fail("only the first bone has no parent");
            }
            else if ((Bone.Parent = FindNamed(M.Bones, W[2])) < 0)
                return Fail("unknown parent bone " + W[2]);
            if (M.Bones.empty() && Bone.Parent >= 0) return Fail("the first bone has no parent");
            M.Bones.push_back(Bone);
        }
        else if (Kind == "part" && M.bSkeletal)
        {
            float V[6];
            if (W.size() != 9 || !ParseFloats(W, 3, 6, V))
                return Fail("expected part <bone> <material> and six numbers");
            // A part is a box fixed to a single bone, so it has the same corners as a static box,
            // plus the bone's index.
            FMeshSourceShape S;
            S.Bone = FindNamed(M.Bones, W[1]);
            S.Material = FindNamed(M.Materials, W[2]);
            if (S.Bone < 0) return Fail("unknown bone " + W[1]);
            if (S.Material < 0) return Fail("unknown material " + W[2]);
            S.Min = Vec(V[0], V[1], V[2]);
            S.Max = Vec(V[3], V[4], V[5]);
            if (!(V[0] < V[3] && V[1] < V[4] && V[2] < V[5]))
                return Fail("a part's minimum is not below its maximum");
            M.Shapes.push_back(S);
        }
        else if (Kind == "sequence" && M.bSkeletal)
        {
            FMeshSourceSequence Seq;
            if (W.size() != 4 || !NameFits(W[1]) || !ParseInt(W[2], 1, kMaxFrames, Seq.Frames) ||
                !ParseFloat(W[3], Seq.Rate) || Seq.Rate <= 0.0f)
                return Fail("expected sequence <name> <frames 1 to 255> <rate above 0>");
            if (FindNamed(M.Sequences, W[1]) >= 0) return Fail("a second sequence named " + W[1]);
            Seq.Name = W[1];
            M.Sequences.push_back(std::move(Seq));
        }
        else if (Kind == "key" && M.bSkeletal)
        {
            // Seven words give a turn alone, ten a turn and a move.
            if (W.size() != 7 && W.size() != 10)
                return Fail("expected key <sequence> <bone> <frame> <turn> [<move>]");
            const s32 SeqIndex = FindNamed(M.Sequences, W[1]);
            const s32 Bone = FindNamed(M.Bones, W[2]);
            if (SeqIndex < 0) return Fail("unknown sequence " + W[1]);
            if (Bone < 0) return Fail("unknown bone " + W[2]);
            FMeshSourceSequence& Seq = M.Sequences[size_t(SeqIndex)];
            FMeshSourceKey Key;
            // Zeroed so that a key without a move gets a move of 0.
            float V[6] = {};
            // A frame may be fractional: a sequence of 10 frames takes 9.5 but not 10, which is
            // frame 0 of the next round.
            if (!ParseFloat(W[3], Key.Frame) || Key.Frame < 0.0f || Key.Frame >= float(Seq.Frames))
                return Fail("a key's frame lies outside its sequence");
            if (!ParseFloats(W, 4, W.size() - 4, V)) return Fail("a key's turn or move is not a number");
            Key.Turn = Vec(V[0], V[1], V[2]);
            Key.Move = Vec(V[3], V[4], V[5]);
            // Covers the bones listed so far, enough for this key's bone; bones listed later are
            // covered by the pass at the end.
            if (Seq.Keys.size() < M.Bones.size()) Seq.Keys.resize(M.Bones.size());
            std::vector<FMeshSourceKey>& List = Seq.Keys[size_t(Bone)];
            // Two keys at one frame would leave the pose there undecided.
            for (const FMeshSourceKey& Other : List)
                if (Other.Frame == Key.Frame) return Fail("a second key at that frame");
            List.push_back(Key);
            // Keys may come in any order in the text, but SampleSourceBone needs them in rising
            // frame order.
            std::sort(List.begin(), List.end(),
                      [](const FMeshSourceKey& A, const FMeshSourceKey& B) { return A.Frame < B.Frame; });
        }
        else
            return Fail("unknown item '" + Kind + "' in " + (M.bSkeletal ? "a skeletal" : "a static") +
                        " mesh");
    }
    if (!Finish()) return false;
    // Gives every sequence one key list per bone, also for sequences without a key and for bones
    // listed after the last key.
    for (FMeshSource& M : Meshes)
        for (FMeshSourceSequence& Seq : M.Sequences)
            Seq.Keys.resize(M.Bones.size());
    return true;
}

bool ReadMeshSources(const std::string& Path, std::vector<FMeshSource>& Meshes, std::string& Error)
{
    // Binary mode keeps carriage returns, which SplitWords treats as blanks.
    std::ifstream In(Path, std::ios::binary);
    if (!In)
    {
        Error = Path + " cannot be read";
        return false;
    }
    std::ostringstream Text;
    // An empty file inserts nothing, which only sets the stream's fail bit; the text is then empty
    // and parses as a list of no meshes.
    Text << In.rdbuf();
    if (ParseMeshSources(Text.str(), Meshes, Error)) return true;
    Error = Path + ": " + Error;
    return false;
}

// Treats the keys as a loop. With 10 frames and keys at 2 and 8, frame 9 lies between 8 and 12
// (the first key one round later), so Alpha is 0.25. Frame 0 lies between -2 (the last key one
// round earlier) and 2, so Alpha is 0.5.
void SampleSourceBone(const FMeshSource& Mesh, const FMeshSourceSequence& Sequence, s32 Bone, s32 Frame,
                      FQuat& OutRotation, FVector& OutPosition)
{
    const FMeshSourceBone& Source = Mesh.Bones[size_t(Bone)];
    OutRotation = {0, 0, 0, 1};
    OutPosition = Source.Offset;
    // A bone without keys keeps its reference pose, already set above.
    if (size_t(Bone) >= Sequence.Keys.size() || Sequence.Keys[size_t(Bone)].empty()) return;
    const std::vector<FMeshSourceKey>& Keys = Sequence.Keys[size_t(Bone)];
    const float T = float(Frame);
    // The keys around T: the last at or before it and the next, the first
    // key again one sequence later.
    size_t Before = Keys.size() - 1;
    // The last match wins because the keys are sorted. If none lies at or before T, Before stays
    // at the last key, which is then moved back by one round.
    for (size_t i = 0; i < Keys.size(); i++)
        if (Keys[i].Frame <= T) Before = i;
    float BeforeFrame = Keys[Before].Frame;
    if (BeforeFrame > T) BeforeFrame -= float(Sequence.Frames); // T before the first key
    const size_t After = (Before + 1) % Keys.size();
    float AfterFrame = Keys[After].Frame;
    // Also catches a bone with a single key, where both neighbours are the same key: the span
    // becomes one whole round and the blend gives that key's pose at every frame.
    if (AfterFrame <= BeforeFrame) AfterFrame += float(Sequence.Frames);
    const float Span = AfterFrame - BeforeFrame;
    const float Alpha = Span > 0.0f ? (T - BeforeFrame) / Span : 0.0f;
    const FMeshSourceKey& A = Keys[Before];
    const FMeshSourceKey& B = Keys[After];
    // The skeleton keeps a bone's turn as its inverse, the root's as it is
    // (the root's frame turns the mesh, the others are chained to their
    // parents as inverses).
    const FQuat Turn = Blend(TurnQuat(A.Turn), TurnQuat(B.Turn), Alpha);
    OutRotation = Source.Parent < 0 ? Turn : FQuat{-Turn.X, -Turn.Y, -Turn.Z, Turn.W};
    // A move is added to the bone's reference offset, so a key without one leaves the bone in
    // place. Moves blend in a straight line.
    OutPosition = Source.Offset + A.Move + (B.Move - A.Move) * Alpha;
}

UTexture* BuildMeshTexture(const FMeshSourceMaterial& Material, UObject* Outer)
{
    UTexture* Texture = new (Outer, FName::FromText(Material.Name.c_str(), 1), OF_Public) UTexture;
    Texture->Format = kTrueColorFormat;
    Texture->Init(kTextureSize, kTextureSize);
    u8* Out = Texture->Mips[0].DataArray.Array.GetData();
    // Draws 4 by 4 squares of 4 texels each. Texel (5, 2) lies in square (1, 0), whose sum is odd,
    // so it takes the second colour.
    for (s32 Y = 0; Y < kTextureSize; Y++)
        for (s32 X = 0; X < kTextureSize; X++, Out += 4)
        {
            // The engine's true-colour texel is blue, green, red, alpha.
            const u8* Color = Material.Colors[((X / kCheckSize) + (Y / kCheckSize)) & 1];
            // The source colours are red, green, blue, so the first and last channels change
            // places.
            Out[0] = Color[2];
            Out[1] = Color[1];
            Out[2] = Color[0];
            Out[3] = 255;
        }
    return Texture;
}

// Materials must follow the order of the source's material list; a missing one leaves a null. The
// triangles are collected twice because the sections need them grouped by material and the
// collision nodes need them grouped by shape.
UStaticMesh* BuildStaticMesh(const FMeshSource& Mesh, const std::vector<UMaterial*>& Materials,
                             UObject* Outer)
{
    UStaticMesh* Out = new (Outer, FName::FromText(Mesh.Name.c_str(), 1), OF_Public) UStaticMesh;
    TArray<FMeshVertex>& Vertices = Out->CollisionVertexRecords;
    TArray<u16>& Indices = Out->CollisionIndexBuffers[0].Indices;
    // Triangles by shape (for the collision tree) and by material (for the
    // sections): three vertex indices each.
    std::vector<std::vector<std::array<u16, 3>>> ByShape(Mesh.Shapes.size());
    std::vector<std::vector<std::array<u16, 3>>> ByMaterial(Mesh.Materials.size());
    for (size_t s = 0; s < Mesh.Shapes.size(); s++)
    {
        const FMeshSourceShape& Shape = Mesh.Shapes[s];
        for (const FShapeFace& P : ShapePolygons(Shape))
        {
            // The polygon's corners follow from this number on, so the triangles below can be
            // given as offsets from it.
            const u16 First = u16(Vertices.Num());
            for (size_t c = 0; c < P.Corners.size(); c++)
                Vertices.AddItem(FMeshVertex{P.Corners[c], P.Normal, P.U[c], P.V[c]});
            // The polygon's corners go round its normal counter-clockwise;
            // the engine's triangles go clockwise seen from the front (the
            // draw culls by it and the skin's normals are made from it).
            for (size_t c = 2; c < P.Corners.size(); c++)
            {
                // A fan around the first corner: a quad becomes (0, 2, 1) and (0, 3, 2).
                const std::array<u16, 3> T = {First, u16(First + c), u16(First + c - 1)};
                ByShape[s].push_back(T);
                ByMaterial[size_t(Shape.Material)].push_back(T);
            }
        }
    }
    // A material that no shape uses still gets its section, with no triangles, so sections,
    // materials and the material numbers in the collision leaves keep the same order.
    for (size_t m = 0; m < Mesh.Materials.size(); m++)
    {
        FStaticMeshSection Section;
        Section.Material = m < Materials.size() ? Materials[m] : nullptr;
        Section.FirstIndex = u16(Indices.Num());
        Section.NumTriangles = u16(ByMaterial[m].size());
        // The stored index values: the first index, the lowest and the
        // highest vertex the section uses.
        Section.IndexValues[0] = Section.FirstIndex;
        for (const auto& T : ByMaterial[m])
            for (u16 i : T)
            {
                // The indices of one material are appended in one go, so each section is a single
                // run from FirstIndex on, three for each triangle.
                Indices.AddItem(i);
                Section.IndexValues[1] = std::min(Section.IndexValues[1], i);
                // 0xFFFF counts as no vertex yet and is replaced by the first index; a plain
                // maximum would keep it for good. The minimum needs no such test, as any index
                // replaces 0xFFFF.
                Section.IndexValues[2] =
                    Section.IndexValues[2] == 0xFFFF ? i : std::max(Section.IndexValues[2], i);
            }
        Out->Sections.Array.AddItem(Section);
        Out->Materials.AddItem(FStaticMeshMaterial{Section.Material, 1});
        Out->CollisionMaterials.Array.AddItem(Section.Material);
    }

    // Collision: the corners, and the raw node list: the root, a node per
    // shape, a leaf per triangle (its corners in the same order, and its
    // material).
    std::vector<FVector> All;
    for (const FMeshVertex& V : Vertices)
    {
        Out->CollisionVertices.Array.AddItem(V.Position);
        All.push_back(V.Position);
    }
    TArray<FStaticCollisionNode>& Raw = Out->RawCollisionNodes.Array;
    // The root and the shape nodes are made first, so their numbers are known before any leaf
    // exists. Two boxes give the root 0, shapes 1 and 2, leaves 3 to 14 for the first box and 15
    // to 26 for the second.
    Raw.AddZeroed(1 + s32(Mesh.Shapes.size()));
    Raw[0].Bounds = BoxOfPoints(All);
    for (size_t s = 0; s < Mesh.Shapes.size(); s++)
    {
        const u16 ShapeNode = u16(1 + s);
        Raw[0].Children.AddItem(ShapeNode);
        std::vector<FVector> Corners;
        for (const auto& T : ByShape[s])
        {
            // Adding a leaf can move the array's storage, so nodes are looked up by index each
            // time instead of being held by reference.
            const s32 Leaf = Raw.AddZeroed(1);
            Raw[ShapeNode].Children.AddItem(u16(Leaf));
            const u16 Values[4] = {T[0], T[1], T[2], u16(Mesh.Shapes[s].Material)};
            std::memcpy(Raw[Leaf].Values, Values, sizeof(Values));
            for (u16 i : T)
                Corners.push_back(Vertices[i].Position);
        }
        // Corners shared by triangles occur several times in the list, which does not change the
        // box.
        Raw[ShapeNode].Bounds = BoxOfPoints(Corners);
    }
    Out->BoundingBox = BoxOfPoints(All);
    Out->BoundingSphere = FSphere::FromPoints(All.data(), s32(All.size()));
    // The render triangles are rebuilt from the vertices when the mesh loads.
    Out->TriangleMarker = -1;
    return Out;
}

USkeletalMesh* BuildSkeletalMesh(const FMeshSource& Mesh, const std::vector<UMaterial*>& Materials,
                                 UObject* Outer)
{
    USkeletalMesh* Out = new (Outer, FName::FromText(Mesh.Name.c_str(), 1), OF_Public) USkeletalMesh;
    const s32 Bones = s32(Mesh.Bones.size());
    // The reference skeleton, and every bone's place in the mesh.
    std::vector<FVector> Joints(static_cast<size_t>(Bones));
    std::vector<s32> Children(static_cast<size_t>(Bones), 0);
    for (s32 b = 0; b < Bones; b++)
    {
        const FMeshSourceBone& Source = Mesh.Bones[size_t(b)];
        Joints[size_t(b)] =
            Source.Parent >= 0 ? Joints[size_t(Source.Parent)] + Source.Offset : Source.Offset;
        if (Source.Parent >= 0) Children[size_t(Source.Parent)]++;
    }
    // A second pass is needed because a bone's children are listed after it, so their count is
    // known only once all bones have been seen.
    for (s32 b = 0; b < Bones; b++)
    {
        const FMeshSourceBone& Source = Mesh.Bones[size_t(b)];
        FMeshBone& Bone = Out->RefSkeleton[Out->RefSkeleton.Add()];
        Bone.Name = FName::FromText(Source.Name.c_str(), 1);
        // Every bone rests without a turn, so the offsets of a chain simply add up in the
        // reference pose.
        Bone.Joint.Orientation = {0, 0, 0, 1};
        Bone.Joint.Position = Source.Offset;
        Bone.Joint.Length = Source.Offset.Size();
        // The root names itself as its parent, so code that walks up the chain has to stop at
        // index 0 and cannot wait for a negative parent.
        Bone.ParentIndex = Source.Parent >= 0 ? Source.Parent : 0;
        Bone.NumChildren = Children[size_t(b)];
    }

    // Skin: four points a face of every part, one influence each (the
    // part's bone); the wedges, faces and a section per material, in
    // material order so each section owns a run of wedges and faces.
    std::vector<FVector> All;
    // One list serves the whole skin. Each corner adds one point and one pair together, so entry n
    // of the list belongs to pair n, counting from FirstPair.
    FInfluenceList Single;
    Single.FirstPair = 0;
    for (size_t m = 0; m < Mesh.Materials.size(); m++)
    {
        FLodSection Section;
        Section.MaterialIndex = u16(m);
        Section.FirstWedge = u16(Out->LodWedges.Num());
        Section.FirstFace = u16(Out->LodFaces.Num());
        for (const FMeshSourceShape& Shape : Mesh.Shapes)
        {
            // Going through all shapes once for each material is what puts the wedges and faces of
            // one material next to each other.
            if (Shape.Material != s32(m)) continue;
            for (const FShapeFace& P : ShapePolygons(Shape))
            {
                const u16 First = u16(Out->LodWedges.Num());
                for (size_t c = 0; c < P.Corners.size(); c++)
                {
                    // The corner is stored as written in the source, without the bone's place
                    // added, so a part's numbers are positions in the mesh and not relative to its
                    // bone.
                    const u16 Point = u16(Out->SkinPoints.AddItem(P.Corners[c]));
                    All.push_back(P.Corners[c]);
                    Single.PointIndices.AddItem(Point);
                    Out->InfluencePairs.AddItem(FInfluencePair{65535, u16(Shape.Bone)});
                    Out->LodWedges.AddItem(FLodWedge{Point, P.U[c], P.V[c]});
                }
                // The same fan and winding as in BuildStaticMesh; the two must agree for both
                // kinds of mesh to face outward.
                for (size_t c = 2; c < P.Corners.size(); c++)
                    Out->LodFaces.AddItem(FLodFace{First, u16(First + c), u16(First + c - 1), u16(m)});
            }
        }
        // The counts are what was added since the section's first wedge and face were noted.
        Section.NumWedges = u16(Out->LodWedges.Num() - Section.FirstWedge);
        Section.NumFaces = u16(Out->LodFaces.Num() - Section.FirstFace);
        if (Section.NumFaces == 0) continue;
        Out->Sections.AddItem(Section);
        Out->Materials.AddItem(m < Materials.size() ? Materials[m] : nullptr);
    }
    Out->InfluenceLists.AddItem(Single);

    // Bound primitives: a point at every bone, a capsule from each bone to
    // each child it has, and a sphere around the head (the last bone without
    // children under the neck, else the root).
    for (s32 b = 0; b < Bones; b++)
        Out->BoundPoints.AddItem(FBoundPoint{b, FVector{}});
    for (s32 b = 1; b < Bones; b++)
    {
        const s32 Parent = Mesh.Bones[size_t(b)].Parent;
        // Skips the bones that hang directly from the root, so capsules start with the root's
        // grandchildren.
        if (Parent <= 0) continue;
        // The radius is three tenths of the bone's length, kept between 2 and 8: a length of 20
        // gives 6, a length of 5 gives 2 instead of 1.5, and a length of 40 gives 8 instead of 12.
        const float Length = Mesh.Bones[size_t(b)].Offset.Size();
        Out->BoundCapsules.AddItem(
            FBoundCapsule{Parent, b, Parent, 1, std::clamp(0.3f * Length, 2.0f, 8.0f)});
    }
    // Chosen by name: every childless bone with "Head" in its name, in that exact case, gets a
    // sphere, and without such a bone none is added.
    for (s32 b = 0; b < Bones; b++)
        if (Children[size_t(b)] == 0 && Mesh.Bones[size_t(b)].Name.find("Head") != std::string::npos)
            Out->BoundSpheres.AddItem(FBoundSphere{b, b, 2, 7.0f});

    Out->Scale = Vec(1, 1, 1);
    Out->Origin = Mesh.Origin;
    // Bounds of the skin in its reference pose; the movement of the sequences is not included.
    Out->BoundingBox = BoxOfPoints(All);
    Out->BoundingSphere = FSphere::FromPoints(All.data(), s32(All.size()));
    Out->LodFormat = 1;
    (void)Joints;
    return Out;
}

// The tracks follow each other in bone order without any table of offsets, so a reader has to walk
// them from the start with the same padding rules. An error in one track's size would shift all
// later ones.
std::vector<u8> BuildSequenceKeyBlock(const FMeshSource& Mesh, const FMeshSourceSequence& Sequence)
{
    // No step tables; every track keyed: one key a frame, float positions,
    // byte counts (a count byte is padded to an even address, float keys to
    // a multiple of four).
    std::vector<u8> B = {0, 0, 0, 0};
    const s32 Frames = Sequence.Frames;
    for (s32 Bone = 0; Bone < s32(Mesh.Bones.size()); Bone++)
    {
        std::vector<FQuat> Rotations(static_cast<size_t>(Frames));
        std::vector<FVector> Positions(static_cast<size_t>(Frames));
        bool bMoves = false;
        for (s32 f = 0; f < Frames; f++)
        {
            SampleSourceBone(Mesh, Sequence, Bone, f, Rotations[size_t(f)], Positions[size_t(f)]);
            // Compared exactly. Equal moves blend to the very same value, so a bone whose keys all
            // share one move still counts as still.
            if (!(Positions[size_t(f)] == Positions[0])) bMoves = true;
        }
        B.push_back(KEYTRACK_FloatPos);
        B.push_back(u8(Frames));
        // A bone that stays in place stores one position for the whole sequence, which saves 12
        // bytes for every further frame.
        const s32 PositionKeys = bMoves ? Frames : 1;
        B.push_back(u8(PositionKeys));
        if (B.size() & 1) B.push_back(0);
        // The first track's three bytes end at 7, so its floats start at 8. With one position and
        // 10 frames that track ends at 102; the next one's bytes then end at 105 and its floats
        // start at 108.
        while (B.size() & 3)
            B.push_back(0);
        for (s32 f = 0; f < PositionKeys; f++)
        {
            PutFloat(B, Positions[size_t(f)].X);
            PutFloat(B, Positions[size_t(f)].Y);
            PutFloat(B, Positions[size_t(f)].Z);
        }
        // Rotations are not shortened like positions: there is one for every frame, 8 bytes each,
        // even if the bone never turns.
        B.push_back(u8(Frames));
        if (B.size() & 1) B.push_back(0);
        for (s32 f = 0; f < Frames; f++)
        {
            const FQuat& Q = Rotations[size_t(f)];
            PutS16(B, PackComponent(Q.X));
            PutS16(B, PackComponent(Q.Y));
            PutS16(B, PackComponent(Q.Z));
            PutS16(B, PackComponent(Q.W));
        }
    }
    return B;
}

// Makes one track name per bone, in the order in which BuildSequenceKeyBlock writes the tracks,
// and one entry per sequence in each of two parallel arrays, so a sequence's data is found at the
// sequence's own index.
UMeshAnimation* BuildMeshAnimation(const FMeshSource& Mesh, UObject* Outer)
{
    const std::string Name = Mesh.Name + "Anims";
    UMeshAnimation* Out = new (Outer, FName::FromText(Name.c_str(), 1), OF_Public) UMeshAnimation;
    for (const FMeshSourceBone& Bone : Mesh.Bones)
    {
        // The reference is used up before the next Add, which may move the array's storage.
        FAnimBone& Track = Out->AnimBones[Out->AnimBones.Add()];
        Track.Name = FName::FromText(Bone.Name.c_str(), 1);
    }
    for (const FMeshSourceSequence& Source : Mesh.Sequences)
    {
        FMeshAnimSequence& Seq = Out->Sequences[Out->Sequences.Add()];
        Seq.Name = FName::FromText(Source.Name.c_str(), 1);
        Seq.NumFrames = Source.Frames;
        Seq.Rate = Source.Rate;
        FAnimSequenceData& Data = Out->SequenceData[Out->SequenceData.Add()];
        Data.FrameCount = float(Source.Frames);
        const std::vector<u8> Block = BuildSequenceKeyBlock(Mesh, Source);
        // Block is gone at the end of this pass, so its bytes are copied into memory from the
        // engine's allocator, which the animation data can keep pointing to.
        Data.KeyBlock = static_cast<u8*>(GAllocator->Malloc(u32(Block.size()), "AnimRaw"));
        std::memcpy(Data.KeyBlock, Block.data(), Block.size());
        Data.KeyBlockSize = s32(Block.size());
    }
    return Out;
}
