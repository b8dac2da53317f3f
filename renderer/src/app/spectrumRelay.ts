// The spectrum's trip from the main window to the mini window: sending (main page) and
// receiving (mini page) of the relayed payload, a JSON array of whole numbers 0 to 255.
import type { StoreApi } from 'zustand/vanilla';
import type { MirrorState } from '../stores/mirrorStore';
import type { PlayerState } from '../stores/playerStore';
import type { PresenceState } from '../stores/presenceStore';
import { spectrumPayload } from '../stores/spectrum';
import type { FrameLoop } from './frameLoop';
import type { SpectrumLink } from './spectrumChannel';
import type { SpectrumReader } from './spectrumReader';

export interface SenderDeps {
  player: StoreApi<PlayerState>;
  presence: StoreApi<PresenceState>;
  link: Pick<SpectrumLink, 'send'>;
  frames: FrameLoop;
  spectrum: SpectrumReader;
}

/**
 * Sends the spectrum once per frame, but only while the stream plays and a mini window is
 * shown to receive it: stopped, or with nobody listening, the relay costs nothing.
 */
export function startSpectrumSender({ player, presence, link, frames, spectrum }: SenderDeps): () => void {
  let removeTask: (() => void) | null = null;
  const send = (_now: number, frame: number) => {
    const data = spectrum.read(frame);
    if (data) link.send(spectrumPayload(data));
  };
  const update = () => {
    const wanted = player.getState().isPlaying && presence.getState().miniShown;
    if (wanted && removeTask === null) removeTask = frames.add(send);
    else if (!wanted && removeTask !== null) {
      removeTask();
      removeTask = null;
    }
  };
  const unsubscribePlayer = player.subscribe(update);
  const unsubscribePresence = presence.subscribe(update);
  update();
  return () => {
    unsubscribePlayer();
    unsubscribePresence();
    removeTask?.();
    removeTask = null;
  };
}

/**
 * Reads a payload of the strict form "[n,n,...]" (whole numbers 0..255, no blanks) into
 * `buffer` without allocating; answers how many entries it read, or -1 for any other text.
 */
export function readSpectrumInto(text: string, buffer: Uint8Array): number {
  const length = text.length;
  if (length < 2 || text.charCodeAt(0) !== 91 || text.charCodeAt(length - 1) !== 93) return -1;
  if (length === 2) return 0;
  let count = 0;
  let value = 0;
  let digits = 0;
  for (let i = 1; i < length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      value = value * 10 + (c - 48);
      if (++digits > 3 || value > 255) return -1;
    } else if (c === 44 || c === 93) {
      if (digits === 0 || count >= buffer.length) return -1;
      buffer[count++] = value;
      value = 0;
      digits = 0;
    } else {
      return -1;
    }
  }
  return count;
}

/**
 * Reception in the mini window. The usual payload is read into the store's buffer in place
 * (the visualizer reads the buffer on every frame, so nothing needs to be told); any other
 * JSON list still gets through, as a new buffer.
 */
export function receiveFreqData(payload: unknown, mirror: StoreApi<MirrorState>): void {
  const text = String(payload);
  const buffer = mirror.getState().frequencyData;
  if (buffer && readSpectrumInto(text, buffer) === buffer.length) return;
  if (!buffer) {
    const fresh = new Uint8Array(128);
    if (readSpectrumInto(text, fresh) === fresh.length) {
      mirror.setState({ frequencyData: fresh });
      return;
    }
  }
  let values: unknown;
  try {
    values = JSON.parse(text);
  } catch {
    return;
  }
  if (!Array.isArray(values)) return;
  mirror.setState({ frequencyData: Uint8Array.from(values as number[], (v) => Number(v)) });
}

/** Mini window: mirrors the relayed spectrum into its store; answers the function that stops it. */
export function startSpectrumReceiver(mirror: StoreApi<MirrorState>, link: Pick<SpectrumLink, 'listen'>): () => void {
  return link.listen((payload) => receiveFreqData(payload, mirror));
}
