#include "tools/make_sample_disc/sample_disc.h"

#include <string>

namespace
{
// Square pressed with L held every 400 ms from From to To (each press 100 ms).
std::string FightPresses(int From, int To)
{
    std::string Lines;
    for (int At = From; At < To; At += 400)
        Lines += std::to_string(At) + " 0x8100\n" + std::to_string(At + 100) + " 0x100\n";
    return Lines;
}
} // namespace

std::string SampleDiscCampaignPadScript()
{
    // Each press is held 100 ms. The name is typed as on the keyboard.
    return "# ms buttons: start 0x8, right 0x20, L 0x100, R 0x200, cross 0x4000, square 0x8000\n"
           "# the title page: start\n"
           "3000 0x8\n3100 0\n"
           "# the profile page: New profile\n"
           "3600 0x4000\n3700 0\n"
           "# the name entry: HALVORN typed (the seventh letter fills the name)\n"
           "4200 type HALVORN\n"
           "# OK, and in the save dialog's list the new profile: the profile is saved\n"
           "8400 0x4000\n8500 0\n"
           "9800 0x4000\n9900 0\n"
           "# the main menu: Campaign; the campaign menu: New game; the difficulty: the middle row\n"
           "10600 0x4000\n10700 0\n"
           "11200 0x4000\n11300 0\n"
           "11800 0x4000\n11900 0\n"
           "# the first campaign map: the stick right towards the room's right-hand wall, then\n"
           "# forward (the view stays behind the pawn) along it into the checkpoint and on into\n"
           "# the corner; left along the end wall to the doorway, and forward through it into\n"
           "# the far room\n"
           "15000 0 255 128\n"
           "15700 0 128 0\n"
           "18000 0 0 128\n"
           "18550 0 128 0\n"
           "# the fight: the stick let go, R held with the stick right turns the view to the\n"
           "# soldier; L held locks onto it and square fires, a shot every 0.4 s, until it is down\n"
           "20100 0\n"
           "20200 0x200 255 128\n"
           "20900 0\n"
           "21000 0x100\n" +
           FightPresses(21300, 26300) +
           "# L let go; the stick left walks the pawn (facing where the soldier stood) to the\n"
           "# room's left wall, and forward along it into the exit in the far corner\n"
           "26500 0\n"
           "26600 0 0 128\n"
           "28100 0 128 0\n"
           "# at the exit, the mission-end page: the stick let go, then cross saves and goes on\n"
           "31500 0\n"
           "32100 0x4000\n32200 0\n";
}
