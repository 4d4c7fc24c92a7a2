// Reaches across into the sound backend.
#include "console/console.h"
#include "console/sound/speaker_link.h"
