// The speaker in the audio graph: the speaker model's module (speaker.wasm, given by the page)
// renders the square wave at 48 kHz from tone changes stamped in samples of this rendering.
class VsfSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.wasm);
    this.model = new WebAssembly.Instance(module, {}).exports;
    this.muted = false;
    this.push(options.processorOptions.tones || []);
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.cut !== undefined) this.model.speaker_cut(m.cut);
      if (m.tones) this.push(m.tones);
      if (m.mute !== undefined) this.muted = m.mute;
    };
  }

  // Tone changes as [sample, hz] pairs, in stamp order.
  push(tones) {
    for (const [at, hz] of tones) this.model.speaker_push(at, hz);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const frames = out.length;
    const at = this.model.speaker_render(frames);
    const samples = new Int16Array(this.model.memory.buffer, at, frames);
    if (this.muted) {
      out.fill(0);
    } else {
      for (let i = 0; i < frames; i++) out[i] = samples[i] / 32768;
    }
    return true;
  }
}

registerProcessor('vsf-speaker', VsfSpeaker);
