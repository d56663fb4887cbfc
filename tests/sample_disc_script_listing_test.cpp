// The disc's script listings: a block is read as written and assembles into
// the bytes its lines name (natives by name in one or two bytes, an
// iterator's @label word, comments and texts kept apart), its assembler's
// line numbers count from its "code" line, and a malformed line is refused
// with its line and what is wrong; the disc's own listings read.
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/bytecode_assembler/script_listings.h"
#include "tools/make_sample_disc/script_building.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(SampleDiscScriptListing, ABlockAssemblesIntoTheBytesItsLinesName)
{
    const char* Text = "# two blocks\n"
                       "code Thing.Go          ; the first\n"
                       "    Native EqualEqual_IntInt\n"
                       "        IntZero\n"
                       "        IntOne\n"
                       "\n"
                       "    EndFunctionParms\n"
                       "    Native ProcessImpact\n"
                       "    EndFunctionParms\n"
                       "Done:\n"
                       "    Word @Done   # the label's offset\n"
                       "    Return\n"
                       "    Nothing\n"
                       "code Thing.Say\n"
                       "    StringConst \"a # b ; c\"\n"
                       "    ObjectConst Missing\n";
    FScriptListings Listings;
    std::string Error;
    ASSERT_TRUE(ParseScriptListings(Text, "t.txt", Listings, Error)) << Error;
    ASSERT_EQ(Listings.size(), 2u);
    EXPECT_EQ(Listings.at("Thing.Go").Where, "t.txt:2");
    EXPECT_EQ(Listings.at("Thing.Say").Where, "t.txt:14");

    const FAssembledCode Go = AssembleBytecode(Listings.at("Thing.Go").Code.c_str(), nullptr);
    ASSERT_TRUE(Go.Ok()) << Go.Error;
    // 154 in one byte; 1221 = 4 * 256 + 197 as the fifth high-native byte
    // and 197; Done at offset 7.
    const std::vector<u8> Expected = {154, 0x25, 0x26, 0x16, u8(EX_HighNative0 + 4), 197, 0x16,
                                      7,   0,    0x04, 0x0B};
    EXPECT_EQ(Go.Code, Expected);

    // The text keeps its "#" and ";"; the unknown symbol is on the block's
    // second line, the file's 16th.
    const FAssembledCode Say = AssembleBytecode(Listings.at("Thing.Say").Code.c_str(), nullptr);
    EXPECT_EQ(Say.Error, "line 2: unknown symbol Missing");
    const FAssembledCode Said = AssembleBytecode(
        Listings.at("Thing.Say").Code.substr(0, Listings.at("Thing.Say").Code.find('\n')).c_str(), nullptr);
    ASSERT_TRUE(Said.Ok()) << Said.Error;
    EXPECT_EQ(std::string(Said.Code.begin(), Said.Code.end()), std::string("\x1F"
                                                                           "a # b ; c",
                                                                           10) +
                                                                   '\0');
}

TEST(SampleDiscScriptListing, AMalformedLineIsRefusedWithItsLine)
{
    struct FCase
    {
        const char* Text;
        const char* Error;
    };
    const FCase Cases[] = {
        {"    Return\n", "s.txt:1: \"Return\" before the first \"code\" line"},
        {"code Thing\n", "s.txt:1: \"code\" takes one block name"},
        {"code A.B C.D\n", "s.txt:1: \"code\" takes one block name"},
        {"code A.B\n    Bogus\n", "s.txt:2: \"Bogus\" is no token of the assembler"},
        {"code A.B\n    IntConst\n", "s.txt:2: \"IntConst\" takes 1 operand(s), not 0"},
        {"code A.B\n    Return Nothing\n", "s.txt:2: \"Return\" takes 0 operand(s), not 1"},
        {"code A.B\n    SkipSize >L\n", "s.txt:2: \"SkipSize\" takes 2 operand(s), not 1"},
        {"code A.B\n    Native NoSuchThing\n", "s.txt:2: \"NoSuchThing\" is no native"},
        {"code A.B\n    Word Done\n", "s.txt:2: \"Word\" takes an @label"},
        {"code A.B\nDone: Return\n", "s.txt:2: a label stands alone on its line"},
        {"code A.B\n    StringConst \"open\n", "s.txt:2: a text without its closing quote"},
        {"code A.B\n    LabelTable X @X Y\n", "s.txt:2: \"LabelTable\" takes pairs"},
        {"code A.B\n    LabelTable X Y None\n", "s.txt:2: \"LabelTable\" takes pairs"},
        {"code A.B\n    Return\ncode A.B\n", "s.txt:3: the block A.B is named twice"},
        {"code A.B\nL:\n# none\ncode A.C\n    Return\n", "s.txt:4: the block A.B has no instructions"},
        {"code A.B\n    Return\ncode A.C\n\n", "s.txt:4: the block A.C has no instructions"},
    };
    for (const FCase& Case : Cases)
    {
        FScriptListings Listings;
        std::string Error;
        EXPECT_FALSE(ParseScriptListings(Case.Text, "s.txt", Listings, Error)) << Case.Text;
        EXPECT_EQ(Error.rfind(Case.Error, 0), 0u) << Case.Text << " gave: " << Error;
    }
}

TEST(SampleDiscScriptListing, TheDiscsListingsRead)
{
    std::string Error;
    const FScriptListings* Listings = disc_script::SampleDiscScriptListings(Error);
    ASSERT_NE(Listings, nullptr) << Error;
    EXPECT_GT(Listings->size(), 40u);
}
} // namespace
