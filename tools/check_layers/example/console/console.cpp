// Reaches down into a backend.
#include "console/headless/headless_console.h"
