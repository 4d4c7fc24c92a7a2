// Headless runs of the whole presenter, from console start-up on.
#pragma once

#include "console/headless/headless_console.h"

namespace vsf::test {

// Runs the presenter on the console until it ends or its key script runs out.
headless::RunResult run_presenter(headless::HeadlessConsole& console);
// The presenter after console start-up, for runs that wrap it in their own body.
[[noreturn]] void run_presenter_body();

}  // namespace vsf::test
