#include "console/posix/input_charset.h"

#include <langinfo.h>

#include <array>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "console/vt/terminal_family.h"

namespace vsf {

InputCharset locale_input_charset() {
    InputCharset charset;
    const char* name = nl_langinfo(CODESET);
    const std::string_view codeset = name != nullptr ? name : "";
    if (codeset.empty() || is_utf8_codeset(codeset) || codeset == "ANSI_X3.4-1968" ||
        codeset == "ASCII" || codeset == "US-ASCII") {
        return charset;
    }
    charset.utf8 = false;
    // A multibyte set leaves every byte a key without a character, as does a system whose wide
    // characters are not Unicode code points.
#if defined(__STDC_ISO_10646__)
    if (MB_CUR_MAX != 1) return charset;
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        std::mbstate_t state{};
        wchar_t wide = 0;
        if (std::mbrtowc(&wide, &byte, 1, &state) == 1) {
            charset.upper[b - 0x80] = static_cast<char32_t>(wide);
        }
    }
#endif
    return charset;
}

}  // namespace vsf
