// Ctrl-C, Ctrl-Break and the console's close, as the control handler hears them on a thread of
// its own. It only sets flags and an event; the port reads them in its own calls.
#pragma once

#include <cstdint>

#include "console/windows/win32.h"

namespace vsf::windows {

// The performance counter in nanoseconds: the port's clock.
int64_t now_ns();

// Installs the handler; wake is set whenever it notes something. Clears the "Ctrl-C ignored"
// flag that a start with it (start /b, a parent that ignores Ctrl-C) leaves, which the solver
// would inherit: Ctrl-C could not end it.
void install_control_handler(HANDLE wake);
// A Ctrl-C or Ctrl-Break for the presenter came since the last call.
bool take_break();
// The console is closing (its window closed, a logoff, a shutdown).
bool console_closing();

// While the solver runs, Ctrl-C and Ctrl-Break are its own: the presenter lets them pass.
void solver_started();
// The solver has ended (ran: it had started). The Ctrl-C that ended it reaches the presenter
// too, on a thread of its own, which a busy machine may start only after the solver is gone:
// when none has come yet, the next one within a second is still the solver's.
void solver_ended(bool ran);

}  // namespace vsf::windows
