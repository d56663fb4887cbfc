// The text parsers every subsystem runs on outside text (command lines, URL
// options, console commands, multi-line texts): the first line of the input
// gives the keys and switches looked for, the rest is the text they are
// looked for in, which is also read line by line and token by token and set
// as the process command line.
#include "core/text/parse.h"
#include "fuzz/support/fuzz_support.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            const std::string Input(reinterpret_cast<const char*>(Data), Size);
            const size_t Break = Input.find('\n');
            const std::string KeyLine = Break == std::string::npos ? Input : Input.substr(0, Break);
            const std::string Text = Break == std::string::npos ? std::string() : Input.substr(Break + 1);
            const char* Body = Text.c_str();

            // Blank-separated keys of the first line, each also with "=".
            std::vector<std::string> Keys;
            for (size_t At = 0; At < KeyLine.size() && Keys.size() < 16;)
            {
                const size_t End = KeyLine.find(' ', At);
                const std::string Word =
                    KeyLine.substr(At, End == std::string::npos ? std::string::npos : End - At);
                // A key ends at a terminator the input may hold.
                if (!Word.empty() && Word[0] != 0)
                {
                    Keys.push_back(Word);
                    Keys.push_back(Word + "=");
                }
                if (End == std::string::npos) break;
                At = End + 1;
            }
            for (const std::string& Key : Keys)
            {
                const char* K = Key.c_str();
                char Small[16], Medium[64], Large[4096];
                ParseKeyText(Body, K, Small, sizeof(Small));
                ParseKeyText(Body, K, Medium, sizeof(Medium));
                ParseKeyText(Body, K, Large, sizeof(Large));
                FString String;
                ParseKeyString(Body, K, String);
                FName Name = FName(NAME_None);
                ParseKeyName(Body, K, Name);
                float Float = 0;
                ParseKeyFloat(Body, K, Float);
                s32 Int = 0;
                ParseKeyInt(Body, K, Int);
                ParseKeyBool(Body, K, Int);
                appFindSwitch(Body, K);
                FindKeyWord(Body, K);
                const char* Cursor = Body;
                for (s32 Guard = 0; Guard < 4096 && ParseCommandWord(Cursor, K); Guard++)
                {
                }
            }

            // Line and token readers in every mode, to the end of the text.
            for (s32 Exact = 0; Exact < 2; Exact++)
            {
                const char* Cursor = Body;
                char Line[256];
                for (s32 Guard = 0; Guard < 4096 && ReadLine(Cursor, Line, sizeof(Line), Exact); Guard++)
                {
                }
                Cursor = Body;
                FString Whole;
                for (s32 Guard = 0; Guard < 4096 && ReadLineString(Cursor, Whole, Exact); Guard++)
                {
                }
                Cursor = Body;
                char Token[32];
                for (s32 Guard = 0; Guard < 4096 && *Cursor; Guard++)
                {
                    SkipBlanksAndComments(Cursor);
                    if (!ReadTextToken(Cursor, Token, sizeof(Token), Exact) && *Cursor) Cursor++;
                }
            }

            appSetCommandLine(Body);
            const char* Line = appGetCommandLine();
            for (const std::string& Key : Keys)
                appFindSwitch(Line, Key.c_str());
            appSetCommandLine(nullptr);
        });
    return 0;
}
