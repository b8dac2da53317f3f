// What the player's slices share, and only that: each slice keeps the rest of its working state
// to itself. The listener's wish and the play generation are read and changed by several slices;
// the ports are how one slice reaches work another one owns (a try opens the stream, a failed
// stream is tried again, the element's end stops the poll), linked when the store is composed.
import type { PlayerState } from '../playerStore';

/** The element's stream, opened and closed by the playback slice. */
export interface StreamLink {
  /** Sets a new source with a fresh cache buster and asks the element to play; `busy` is what the store shows meanwhile. */
  open(element: HTMLAudioElement, busy: Partial<PlayerState>): void;
  /** Closes the element's connection; the failed source it then reports is expected. */
  close(element: HTMLAudioElement): void;
}

/** Watching a wanted stream and trying it again, by the reconnecting slice. */
export interface StreamRecovery {
  /** A new source was set: its clock is watched from now. */
  opened(): void;
  /** The element waits for data: its stillness counts from now. */
  waiting(): void;
  /** The stream plays: no try waits any more. */
  playing(): void;
  /** A wanted stream failed: tried again, or stopped with the text that says why. */
  failed(text: string): void;
  /** Nothing is awaited any more: no tries, no watch. */
  stop(): void;
  /** A try is waiting or under way. */
  retrying(): boolean;
}

/** Work that runs while the element lives: started with it, stopped by `cleanup`. */
export interface Companion {
  start(): void;
  stop(): void;
}

export interface PlayerShared {
  /**
   * The listener's wish, as opposed to what the element reports: set by a start, cleared by a
   * pause (the listener's or the sleep timer's). Only a stream that fails while it is wanted is
   * tried again.
   */
  wanted: boolean;
  /**
   * Each start or stop supersedes the play request before it; a superseded request's rejection
   * (the element's AbortError) must not mark the newer start as failed.
   */
  playGeneration: number;
  stream: StreamLink;
  recovery: StreamRecovery;
  /** The now-playing poll. */
  poll: Companion;
  /** The sleep timer's ticker (started by the listener's choice, stopped with the element too). */
  sleepTicker: Pick<Companion, 'stop'>;
}

function unlinked(slice: string): never {
  throw new Error(`the player store was composed without its ${slice} slice`);
}

/** A fresh shared part, its ports still to be linked by the slices that own them. */
export function createPlayerShared(): PlayerShared {
  return {
    wanted: false,
    playGeneration: 0,
    stream: { open: () => unlinked('playback'), close: () => unlinked('playback') },
    recovery: {
      opened: () => unlinked('reconnecting'),
      waiting: () => unlinked('reconnecting'),
      playing: () => unlinked('reconnecting'),
      failed: () => unlinked('reconnecting'),
      stop: () => unlinked('reconnecting'),
      retrying: () => unlinked('reconnecting'),
    },
    poll: { start: () => unlinked('now-playing poll'), stop: () => unlinked('now-playing poll') },
    sleepTicker: { stop: () => unlinked('sleep timer') },
  };
}
