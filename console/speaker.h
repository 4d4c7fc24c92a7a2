// The speaker the real consoles drive: the PC speaker's square-wave tones, played through the
// sound card (console/sound/ holds the model and the devices behind it).
//
// The console's tone changes arrive here stamped on a logical clock that pauses advance by
// exactly their length, so tones last exactly as long as the pauses between them.
#pragma once

#include <cstdint>

namespace vsf::sound {

// Starts opening the sound device on a thread of its own and returns at once: the speaker is
// silent until the device is up, then it joins on the logical clock, with the tone asked for
// last. Without a device it stays silent: every other call is then a no-op. Whatever the audio
// libraries print meanwhile is kept off the terminal. Once the device is up, a byte is written
// to wake_fd (unless -1; on Windows the event of that handle is set), so that a presenter that
// waits calls take_up() at once.
void start(int wake_fd = -1);
// A device that has come up joins now (every other call does this first as well).
void take_up();
// The device is still coming up: it has neither joined nor failed yet.
bool joining();
// As start(), and waits for the outcome: false when there is no device.
bool open();
// Silences the speaker and closes the device (waiting for an opening under way).
void close();
// Sounds hz (as the timer divides it; 0 is silence) from the current logical time on.
void set_tone(uint32_t hz);
// A pause of ms milliseconds: the logical clock advances by exactly that much.
void advance(uint16_t ms);
// After an idle stretch (a key read): brings the logical clock back to the device's position
// plus a small margin, so the sound never lags the picture.
void resync();
// Silence from now on (exit, suspend, a child program's run): a sounding tone stops within the
// time ahead that every change has (a device block and a margin, 22 ms), what was already due
// plays out (the click of the key that quits), and nothing queued after that sounds. Returns
// once the device has rendered it (a block or two, 200 ms at most; at once when nothing sounds
// or is queued).
// ahead_too: the logical clock runs ahead of the present by pauses not slept yet (a stop or a
// window too small in the middle of them), and the tones stamped for those are cut too.
void silence(bool ahead_too = false);

}  // namespace vsf::sound
