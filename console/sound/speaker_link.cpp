#include "console/sound/speaker_link.h"

#include <algorithm>

namespace vsf::sound {

const ToneEvent* SpeakerLink::Reader::peek() const {
    const uint64_t read = link.read_.load(std::memory_order_relaxed);
    if (read == link.write_.load(std::memory_order_acquire)) return nullptr;
    return &link.slots_[read % queue_capacity];
}

void SpeakerLink::Reader::pop() {
    link.last_taken_at_ =
        link.slots_[link.read_.load(std::memory_order_relaxed) % queue_capacity].at;
    link.read_.store(link.read_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool SpeakerLink::publish(ToneEvent event) {
    const uint64_t write = write_.load(std::memory_order_relaxed);
    if (write - read_.load(std::memory_order_acquire) >= queue_capacity) return false;
    slots_[write % queue_capacity] = event;
    write_.store(write + 1, std::memory_order_release);
    return true;
}

void SpeakerLink::publish_pending() {
    if (has_pending_ && publish(pending_)) has_pending_ = false;
}

uint64_t SpeakerLink::device() const {
    const uint64_t done = rendered();
    for (;;) {
        const uint64_t before = block_sequence_.load(std::memory_order_acquire);
        if (before == 0) return done;  // no block noted: the rendering position
        const uint64_t end = block_end_.load(std::memory_order_acquire);
        const int64_t at = block_ns_.load(std::memory_order_acquire);
        if ((before & 1) != 0 || block_sequence_.load(std::memory_order_acquire) != before) {
            continue;
        }
        const int64_t since = std::max<int64_t>(0, now_ns_ - at);
        const uint64_t clock = end + static_cast<uint64_t>(since) / 1000 * sample_rate / 1000000;
        return std::max(done, clock);
    }
}

void SpeakerLink::note_block(std::size_t frames, int64_t now_ns) {
    const uint64_t sequence = block_sequence_.load(std::memory_order_relaxed);
    block_sequence_.store(sequence + 1, std::memory_order_release);
    block_end_.store(rendered() + frames, std::memory_order_release);
    block_ns_.store(now_ns, std::memory_order_release);
    block_sequence_.store(sequence + 2, std::memory_order_release);
}

void SpeakerLink::catch_up(uint32_t hz) {
    const uint64_t device = this->device();
    if (logical_ < device) {
        // A change stamped behind the rendering would play late and cut the tone before it
        // short; the clock moves forward to where the rendering can still place it.
        logical_ = device + margin_;
        ++late_resyncs_;
    } else if (last_hz_ == 0 && hz != 0 && logical_ < device + margin_ / 2) {
        // Sleeps that overran have eaten half the margin: win it back while the speaker is
        // silent, where a slightly longer gap goes unheard, rather than in the middle of a tone.
        logical_ = device + margin_;
    }
}

void SpeakerLink::set_tone(uint32_t hz) {
    catch_up(hz);
    const ToneEvent event{logical_, hz};
    last_stamp_ = logical_;
    last_hz_ = hz;
    publish_pending();
    if (has_pending_) {
        // The queue is full: keep only the newest change, which decides what sounds next.
        pending_ = event;
        return;
    }
    if (!publish(event)) {
        pending_ = event;
        has_pending_ = true;
    }
}

void SpeakerLink::advance(uint16_t ms) {
    logical_ += uint64_t{ms} * samples_per_ms;
    publish_pending();
}

void SpeakerLink::resync() {
    publish_pending();
    // Never behind a change already queued, so that stamps stay in order.
    logical_ = std::max({logical_, last_stamp_, device() + margin_});
}

void SpeakerLink::silence(bool ahead_too) {
    const uint64_t soon = device() + margin_;
    // Already off at the presenter's now: what is queued plays out and ends in silence. With
    // ahead_too, changes stamped past the margin are not due yet, and are cut below.
    if (last_hz_ == 0 && !has_pending_ && (!ahead_too || last_stamp_ <= soon)) return;
    last_hz_ = 0;
    // The tone stops where a change stamped now lands, but no later than the margin ahead of
    // the rendering.
    const uint64_t cut = std::min(logical_, soon);
    if (!has_pending_ && last_stamp_ <= soon && publish({cut, 0})) {
        last_stamp_ = cut;
        return;
    }
    // The presenter is far ahead of the device, or the queue is full: drop what is queued; the
    // rendering falls silent where it stands.
    has_pending_ = false;
    drop_before_.store(write_.load(std::memory_order_relaxed), std::memory_order_release);
}

std::size_t SpeakerLink::render(int16_t* out, std::size_t frames) {
    // Woken from a park: what the device would have asked for meanwhile was silence.
    const uint64_t skip = skip_to_.load(std::memory_order_acquire);
    if (skip > wave_.position() && wave_.quiet()) {
        wave_.skip(skip - wave_.position());
        quiet_for_ = 0;
    }
    const uint64_t drop = drop_before_.load(std::memory_order_acquire);
    if (drop > dropped_to_) {
        dropped_to_ = drop;
        if (read_.load(std::memory_order_relaxed) < drop) {
            read_.store(drop, std::memory_order_release);
        }
        wave_.change_now(0);
    }
    Reader reader{*this};
    const std::size_t taken = wave_.render(out, frames, reader);
    rendered_.store(wave_.position(), std::memory_order_release);
    const bool quiet = wave_.quiet();
    quiet_for_ = quiet && taken == 0 ? quiet_for_ + frames : 0;
    quiet_.store(quiet, std::memory_order_release);
    return taken;
}

bool SpeakerLink::ready_to_park() const {
    return quiet_for_ >= park_after && !no_parking_.load(std::memory_order_acquire) &&
           read_.load(std::memory_order_relaxed) == write_.load(std::memory_order_acquire);
}

bool SpeakerLink::park(int64_t now_ns) {
    if (!ready_to_park()) return false;
    park_position_.store(wave_.position(), std::memory_order_relaxed);
    park_ns_.store(now_ns, std::memory_order_relaxed);
    parked_.store(1, std::memory_order_seq_cst);
    // A change queued, or the parking stopped, between the checks above and the flag: the
    // presenter may not have seen the flag, so do not wait for it.
    if (read_.load(std::memory_order_relaxed) != write_.load(std::memory_order_seq_cst) ||
        no_parking_.load(std::memory_order_seq_cst)) {
        parked_.store(0, std::memory_order_seq_cst);
        return false;
    }
    parks_.fetch_add(1, std::memory_order_relaxed);
    parked_.wait(1, std::memory_order_seq_cst);
    quiet_for_ = 0;
    return true;
}

uint64_t SpeakerLink::moved_on(int64_t now_ns) const {
    // Where the rendering would stand now, had the device gone on asking for samples.
    const int64_t parked_ns =
        std::max<int64_t>(0, now_ns - park_ns_.load(std::memory_order_relaxed));
    return park_position_.load(std::memory_order_relaxed) +
           static_cast<uint64_t>(parked_ns) / 1000 * sample_rate / 1000000;
}

void SpeakerLink::move_on(int64_t now_ns) {
    if (parked_.load(std::memory_order_seq_cst) == 0) return;
    skip_to_.store(std::max(skip_to_.load(std::memory_order_relaxed), moved_on(now_ns)),
                   std::memory_order_release);
}

void SpeakerLink::wake(int64_t now_ns) {
    // The change just queued is seen before the flag is read, as the audio side sets the flag
    // before it looks at the queue: one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (parked_.load(std::memory_order_seq_cst) == 0) return;
    if (skip_to_.load(std::memory_order_relaxed) < park_position_.load(std::memory_order_relaxed)) {
        skip_to_.store(moved_on(now_ns), std::memory_order_release);
    }
    parked_.store(0, std::memory_order_seq_cst);
    parked_.notify_one();
}

void SpeakerLink::stop_parking(int64_t now_ns) {
    no_parking_.store(true, std::memory_order_seq_cst);
    wake(now_ns);
}

}  // namespace vsf::sound
