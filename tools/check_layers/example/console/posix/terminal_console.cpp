// Reaches across into another backend.
#include "console/console.h"
#include "console/web/web_console.h"
