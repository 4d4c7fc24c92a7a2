// The console's input records: keys mapped to DOS codes (key_map.h) and handed to the live core,
// Ctrl-C and Ctrl-Break as breaks, and the buffer-size events that tell of a resized window.
#pragma once

#include <array>

#include "console/live/live_port.h"
#include "console/windows/win32.h"

namespace vsf::windows {

class ConsoleInput {
  public:
    // Window size events, quick edit off (a click would freeze the program), and processed
    // input off so that Ctrl-C arrives as a key record.
    static constexpr DWORD presenter_mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

    // Reads only what is there: a read never blocks (under Wine a key that comes after a child
    // program died inside a read may go to the dead reader, and a blocking read would hang).
    // True when a buffer-size event came.
    bool read(HANDLE in, LiveEvents& events);
    // The console's input is gone.
    bool dead() const { return dead_; }

  private:
    std::array<INPUT_RECORD, 128> records_{};
    bool dead_ = false;
};

}  // namespace vsf::windows
