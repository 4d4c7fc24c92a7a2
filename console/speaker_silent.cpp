// The speaker where the build has no sound library: every call is accepted and nothing sounds.
#include "console/speaker.h"

namespace vsf::speaker {

bool open() { return false; }
void close() {}
void set_tone(uint32_t) {}
void advance(uint16_t) {}
void resync() {}
void silence() {}

}  // namespace vsf::speaker
