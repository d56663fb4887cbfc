// The first network map's content ("LvM01A_Voidhold", map number 0 of the
// network maps): the box room's two zones with a player start for each of
// the two players, the game's own game info, which runs the match's rules
// (match_rules.h), and the arena's moving pieces, which give the two
// consoles' lockstep frames state to agree on.
#pragma once

class FMapPackageBuilder;

inline constexpr const char* kSampleDiscNetworkMap = "LvM01A_Voidhold";

// What the network map adds to the box room's layout (its first player start
// is the layout's own): the second player start, the game info and the
// moving pieces.
void AddNetworkMapContent(FMapPackageBuilder& Builder);
