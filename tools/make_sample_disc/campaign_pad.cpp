#include "tools/make_sample_disc/sample_disc.h"

const char* SampleDiscCampaignPadScript()
{
    // Each press is held 100 ms. The name is typed as on the keyboard.
    return "# ms buttons: start 0x8, right 0x20, cross 0x4000\n"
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
           "# forward (the view turns with the pawn, so the walk meets the wall) along it into\n"
           "# the checkpoint and on into the corner; left, and forward along the end wall to the\n"
           "# doorway, through it, across the far room past the soldier to its left wall and\n"
           "# along it into the exit in the far corner (each wall leads the walk, whatever the\n"
           "# clock's pace)\n"
           "15000 0 255 128\n"
           "15700 0 128 0\n"
           "18000 0 0 128\n"
           "18400 0 128 0\n"
           "# at the exit, the mission-end page: the stick let go, then cross saves and goes on\n"
           "23500 0\n"
           "24100 0x4000\n24200 0\n";
}
