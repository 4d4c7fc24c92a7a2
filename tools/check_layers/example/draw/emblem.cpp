// Reaches up into screens/; the menus' record alone is allowed.
#include "console/console.h"
#include "menu/menu_state.h"
#include "screens/release_texts.h"
