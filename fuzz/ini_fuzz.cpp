// Ini and localisation text: the text is read as a game ini and as a
// localisation file, every section and key it names is looked up, values
// are written back and the file saved and read again. The first byte picks
// the name mode.
#include "core/io/file_manager.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "fuzz/support/fuzz_support.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Mode = In.Byte();
    FFuzzCore Core((Mode & 1) != 0);
    FuzzGuarded(
        [&]
        {
            const std::string Text(reinterpret_cast<const char*>(In.Rest()), In.Left());
            FMemoryFileManager Files;
            ScopedMainFileManager Main(Files);
            Files.SetText("Game.ini", Text);
            Files.SetText("Core.int", Text);
            FIniConfigCache Cache;
            Cache.Init("Game.ini", "GameUser.ini", 0);
            GConfigCache = &Cache; // the next input's reset forgets it
            GCoreStarted = 1;

            // The sections and keys the text names, as callers would ask.
            std::vector<std::string> Sections, Keys;
            size_t At = 0;
            while (At < Text.size() && Sections.size() + Keys.size() < 64)
            {
                size_t End = Text.find_first_of("\r\n", At);
                if (End == std::string::npos) End = Text.size();
                const std::string Line = Text.substr(At, End - At);
                if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']')
                    Sections.push_back(Line.substr(1, Line.size() - 2));
                else if (size_t Equals = Line.find('='); Equals != std::string::npos)
                    Keys.push_back(Line.substr(0, Equals));
                At = End + 1;
            }
            Sections.push_back("Core.System");
            Keys.push_back("Paths");
            char Value[256];
            char SectionText[4096];
            for (const std::string& Section : Sections)
            {
                Cache.GetSection(Section.c_str(), SectionText, sizeof(SectionText), "Game.ini");
                for (const std::string& Key : Keys)
                {
                    Cache.GetString(Section.c_str(), Key.c_str(), Value, sizeof(Value), "Game.ini");
                    s32 Int;
                    float Float;
                    Cache.GetInt(Section.c_str(), Key.c_str(), Int, "Core.int");
                    Cache.GetFloat(Section.c_str(), Key.c_str(), Float, "Core.int");
                    Localize(Section.c_str(), Key.c_str(), "Core", nullptr, 1);
                }
                if (!Keys.empty())
                    Cache.SetString(Section.c_str(), Keys[0].c_str(), "Fuzz\r\n[x]", "Game.ini");
            }
            Cache.Flush(1);
            Cache.GetString("Core.System", "Paths", Value, sizeof(Value), "Game.ini");
        });
    return 0;
}
