/*
 * Builds the text of a timed pad script that plays from the title page through a new profile and
 * the first campaign map to its mission-end page. Each step is a line with an absolute time in
 * milliseconds, then a button mask, with two stick values where the pawn walks, or a name to type.
 * The fixed steps are one literal, and a helper generates the repeated shots spliced into its
 * middle.
 */
#include "tools/make_sample_disc/sample_disc.h"

#include <string>

namespace
{
// Square pressed with L held every 400 ms from From to To (each press 100 ms).
std::string FightPresses(int From, int To)
{
    std::string Lines;
    // To is exclusive: 20400 to 27600 gives 18 presses, the last at 27200 and released at 27300.
    // The release line writes 0x100, not 0, so L stays down between shots and the lock is kept.
    for (int At = From; At < To; At += 400)
        Lines += std::to_string(At) + " 0x8100\n" + std::to_string(At + 100) + " 0x100\n";
    // The text ends in a newline with L still held, so the caller's next line starts cleanly and
    // has to let L go.
    return Lines;
}
} // namespace

// No step waits for the game, so a step that takes longer means moving every later time, the
// FightPresses range included.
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
           "# the fight: the stick let go, the view faces into the far room, where the soldier\n"
           "# stands, patrols or takes cover (all within the lock-on's cone); L held locks onto it\n"
           "# as soon as it is in the cone, and square fires, a shot every 0.4 s for 7 s, which\n"
           "# brings it down wherever it stands, however early or late it saw the pawn\n"
           "20100 0\n"
           "20200 0x100\n" +
           FightPresses(20400, 27600) +
           "# L let go. The pawn faces where the soldier fell (ahead, or up to some 60 degrees to\n"
           "# either side), and the view swings behind it: the stick forward and to the left walks\n"
           "# it away from the doorway towards the room's left wall, and on along that wall into\n"
           "# the exit in the far left corner\n"
           "27800 0\n"
           "27900 0 85 9\n"
           "# at the exit, the mission-end page: the stick let go, then cross saves and goes on\n"
           "34400 0\n"
           "35000 0x4000\n35100 0\n";
}
