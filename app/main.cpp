// Program entry: no arguments, no environment, no files; the presenter never returns.
#include "app/platform_console.h"
#include "app/presenter.h"

int main() {
    vsf::run_presenter(vsf::open_platform_console());
}
