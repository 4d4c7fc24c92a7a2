// Program entry: no arguments, no environment, no files; the presenter never returns.
#include "app/presenter.h"
#include "console/terminal/terminal_console.h"

int main() {
    vsf::run_presenter(vsf::open_terminal_console());
}
