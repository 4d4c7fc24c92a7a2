// The solver's run: started from the current folder only, on the console the presenter hands
// it, in a job object that ends whatever it leaves running.
#pragma once

#include <string_view>

#include "console/windows/win32.h"

namespace vsf::windows {

class Solver {
  public:
    // Makes the job. Where none can be made (an old Windows inside another job), the solver
    // runs without one.
    void open();
    // Runs path with parameters (at most 255 characters of each), its standard handles in and
    // out, and waits for its end, or for the console's close (wake set and console_closing()).
    // Start failures are not reported.
    void run(std::string_view path, std::string_view parameters, HANDLE in, HANDLE out,
             HANDLE wake);

  private:
    HANDLE job_ = nullptr;
};

}  // namespace vsf::windows
