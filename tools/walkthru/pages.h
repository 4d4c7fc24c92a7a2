// The pages of WALKTHRU.COM, the release's solver program, and the text of each screen row;
// shared by its POSIX and its Windows console front.
#pragma once

#include <cstdio>
#include <string_view>

namespace walkthru {

constexpr int width = 80;
constexpr int page_rows = 22;

struct Page {
    const char* title;
    const char* lines[page_rows];
};

constexpr Page pages[] = {
    {"Walkthrough, part 1: The Thawing Road",
     {
         "You wake in the wayhouse at Cold Harrow. Before leaving, take the tinder box",
         "from the shelf above the hearth and speak to Mother Ysolde twice: the second",
         "time she gives you the first lantern, still unlit.",
         "",
         "Follow the road north until the frozen mill. The mill wheel is stuck; oil it",
         "with the grease pot from the cellar (behind the barrels, use the tinder box to",
         "see) and the wheel turns the gate open.",
         "",
         "Beyond the mill the road splits. Take the left fork: the right one loops back",
         "after a long walk and a wolf pack that you cannot beat yet.",
         "",
         "At the shrine of the Nine Wicks, light your lantern from the eternal flame.",
         "A lit lantern keeps the frost spirits away for one day of game time; relight",
         "it at every shrine you pass.",
         "",
         "Tip: rest only at shrines. Resting in the open lets the frost take one point",
         "of warmth, and at zero warmth the journey ends.",
     }},
    {"Walkthrough, part 2: The Glass Marsh",
     {
         "The marsh is frozen, but the ice is thin where it shines blue. Step only on",
         "white ice; the pattern from the marsh's edge is: north, north, east, north,",
         "west, west, north, east.",
         "",
         "In the reed hut lives Pell the ferryman. He asks for a song; choose the second",
         "verse you learned from Mother Ysolde. He then gives you the brass key.",
         "",
         "The brass key opens the drowned chapel. Inside, the second lantern hangs from",
         "the bell rope. Pull the rope once to lower it; pulling it twice wakes the",
         "warden, who guards the door until you leave and come back.",
         "",
         "With two lanterns lit, the frost spirits of the marsh stand aside and the",
         "causeway to the Lantern Tower opens.",
     }},
    {"Walkthrough, part 3: The Lantern Tower",
     {
         "Climb the tower floor by floor. On each floor one brazier is cold: light it",
         "with a lantern and the stair to the next floor appears.",
         "",
         "Floor three holds a riddle: \"I grow by eating and die by drinking.\" The",
         "answer is fire; say it to the statue and it steps aside.",
         "",
         "At the top, set both lanterns on the great lamp's hooks and light it. The",
         "long night ends, the frost recedes from the valley and the last scene plays.",
         "",
         "The whole journey takes about six hours of play.",
     }},
    {"Saved games",
     {
         "The saved games of this release are in the SAVES folder. Copy them into the",
         "game's own SAVE folder to start at any of these points:",
         "",
         "  SAVE1.LUF   Cold Harrow, the first lantern in hand",
         "  SAVE2.LUF   The frozen mill, the gate open",
         "  SAVE3.LUF   The shrine of the Nine Wicks, lantern lit",
         "  SAVE4.LUF   The Glass Marsh, at the reed hut",
         "  SAVE5.LUF   The drowned chapel, both lanterns lit",
         "  SAVE6.LUF   The Lantern Tower, floor three",
         "  SAVE7.LUF   Before the great lamp",
         "",
         "Each save has full warmth and the tinder box. Older saves of the game load",
         "as well; the game asks nothing when you overwrite a slot, so keep copies.",
     }},
};
constexpr int page_count = static_cast<int>(sizeof pages / sizeof pages[0]);

// The text of row (1 to 25) of page index: the heading, a blank row, the page's lines, and the
// prompt on row 25; buffer holds it.
inline std::string_view page_row(int index, int row, char (&buffer)[width]) {
    const Page& page = pages[index];
    int n = 0;
    if (row == 1) {
        n = std::snprintf(buffer, sizeof buffer, " LANTERNS UNDER FROST  -  %s", page.title);
    } else if (row >= 3 && row < 3 + page_rows) {
        const char* line = page.lines[row - 3];
        // An empty row is an empty string, never a null pointer: callers copy from it.
        return std::string_view(line ? line : "");
    } else if (row == 25) {
        if (index + 1 < page_count) {
            n = std::snprintf(buffer, sizeof buffer,
                              " Page %d of %d - any key for the next page, Esc to end", index + 1,
                              page_count);
        } else {
            n = std::snprintf(buffer, sizeof buffer, " Page %d of %d - any key to end", index + 1,
                              page_count);
        }
    }
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof buffer)) n = sizeof buffer - 1;
    return {buffer, static_cast<std::size_t>(n)};
}
inline constexpr int screen_rows = 25;

}  // namespace walkthru
