#include "console/windows/console_input.h"

#include <algorithm>

#include "console/windows/key_map.h"

namespace vsf::windows {

bool ConsoleInput::read(HANDLE in, LiveEvents& events) {
    bool resized = false;
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(in, &waiting)) {
            dead_ = true;
            events.input_ended();
            return resized;
        }
        if (waiting == 0) return resized;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(waiting, static_cast<DWORD>(records_.size()));
        if (!ReadConsoleInputW(in, records_.data(), want, &got)) {
            dead_ = true;
            events.input_ended();
            return resized;
        }
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records_[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                resized = true;
                continue;
            }
            if (record.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            KeyRecord key;
            key.down = k.bKeyDown != FALSE;
            key.repeat = k.wRepeatCount;
            key.virtual_key = k.wVirtualKeyCode;
            key.scan = k.wVirtualScanCode;
            key.character = static_cast<char16_t>(k.uChar.UnicodeChar);
            key.modifiers = k.dwControlKeyState;
            const MappedKey mapped = map_key(key);
            if (mapped.action == KeyAction::ctrl_break) {
                events.ctrl_break();
            } else if (mapped.action == KeyAction::key) {
                for (int n = 0; n < std::max<int>(1, key.repeat); ++n) events.key(mapped.key);
            }
        }
        if (got < want) return resized;
    }
}

}  // namespace vsf::windows
