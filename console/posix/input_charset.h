// The character set the keyboard types in, as the locale (LC_CTYPE, set from the environment)
// names it: what the key decoder needs to know of the locale, found once at start-up.
#pragma once

#include "console/vt/key_decoder.h"

namespace vsf {

// UTF-8 for a UTF-8 locale, and for the 7-bit ASCII of the C locale, whose terminals send
// UTF-8 all the same; otherwise the upper half of the locale's single-byte set, each byte a
// character or none (a C1 control, or a byte of a multibyte set such as EUC-JP: still a key).
InputCharset locale_input_charset();

}  // namespace vsf
