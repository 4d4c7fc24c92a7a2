#include "tests/support/runs.h"

#include "app/presenter.h"

namespace vsf::test {

headless::RunResult run_presenter(headless::HeadlessConsole& console) {
    return headless::run_headless(console, [] { presenter_main(); });
}

void run_presenter_body() {
    presenter_main();
}

}  // namespace vsf::test
