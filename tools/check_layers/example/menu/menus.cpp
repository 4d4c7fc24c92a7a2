// Reaches up into app/.
#include "app/presenter.h"
#include "draw/draw_params.h"
