import type { StoreApi } from 'zustand/vanilla';
import type { PlayerState } from '../stores/playerStore';

export interface SpectrumReader {
  /** The spectrum for loop frame `frame`: the analyser is read once per frame, whoever asks. */
  read(frame: number): Uint8Array | null;
}

export function createSpectrumReader(player: StoreApi<PlayerState>): SpectrumReader {
  let lastFrame = -1;
  let last: Uint8Array | null = null;
  return {
    read(frame) {
      if (frame !== lastFrame) {
        lastFrame = frame;
        last = player.getState().getFrequencyData();
      }
      return last;
    },
  };
}
