// The browser console: the console model on an xterm.js terminal in a web page, the keyboard
// from the terminal's input, pauses on the page's clock, the speaker in an audio worklet and the
// solver as a WebAssembly module of its own. Built with emscripten only.
#pragma once

#include "console/console.h"

namespace vsf {

// The console of the page that loaded the module (its host object, Module.vsfHost, is set up by
// the page before the module starts).
ConsoleBackend& open_web_console();

}  // namespace vsf
