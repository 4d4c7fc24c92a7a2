// Program entry in a web page: the presenter on the page's terminal.
#include "app/presenter.h"
#include "console/web/web_console.h"

int main() {
    vsf::run_presenter(vsf::open_web_console());
}
