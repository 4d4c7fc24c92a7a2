// The speaker where the build has no sound library: every call is accepted and nothing sounds.
#include "console/sound/speaker_device.h"
#include "console/speaker.h"

namespace vsf::sound {

void start(int) {}
void take_up() {}
bool joining() {
    return false;
}
bool open() {
    return false;
}
void close() {}
void set_tone(uint32_t) {}
void advance(uint16_t) {}
void resync() {}
void silence(bool) {}

DeviceReport device_report() {
    return {};
}
uint64_t logical_clock() {
    return 0;
}

}  // namespace vsf::sound
