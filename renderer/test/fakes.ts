import { vi } from 'vitest';
import { createBridge } from '../src/bridge/bridge';
import type { ElectronAPI, LumraHost } from '../src/bridge/types';

/** A promise whose settlement the test controls. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface Listener {
  event: string;
  handler: (payload: unknown) => void;
  active: boolean;
  confirm(): void;
}

/**
 * Stands in for the host's injected script: commands answer from `replies` (a value, or
 * a function of the arguments; an Error rejects), listeners are confirmed when the test says.
 */
export class FakeHost implements LumraHost {
  readonly label: string;
  readonly calls: Array<{ name: string; args: Record<string, unknown> | undefined }> = [];
  readonly listeners: Listener[] = [];
  readonly unlistenOrder: string[] = [];
  replies = new Map<string, unknown>();
  autoConfirm = true;

  constructor(label = 'main') {
    this.label = label;
    this.replies.set('get_platform', 'linux');
  }

  invoke = vi.fn((name: string, args?: Record<string, unknown>): Promise<unknown> => {
    // The host's script serialises the arguments when called, so record them as they were then.
    this.calls.push({ name, args: args === undefined ? undefined : structuredClone(args) });
    if (!this.replies.has(name)) return Promise.reject(new Error(`Command ${name} not found`));
    const reply = this.replies.get(name);
    const value = typeof reply === 'function' ? (reply as (a: unknown) => unknown)(args) : reply;
    return value instanceof Error ? Promise.reject(value) : Promise.resolve(value);
  });

  listen = vi.fn((event: string, handler: (payload: unknown) => void) => {
    const gate = deferred<() => Promise<void>>();
    const listener: Listener = {
      event,
      handler,
      active: true,
      confirm: () =>
        gate.resolve(async () => {
          listener.active = false;
          this.unlistenOrder.push(event);
        }),
    };
    this.listeners.push(listener);
    if (this.autoConfirm) listener.confirm();
    return gate.promise;
  });

  confirmAll(): void {
    for (const l of this.listeners) l.confirm();
  }

  /** Delivers an event the way the host does: to every handler registered at that moment. */
  emit(event: string, payload: unknown): void {
    for (const l of this.listeners) if (l.event === event && l.active) l.handler(payload);
  }

  callNames(): string[] {
    return this.calls.map((c) => c.name);
  }
}

/** Lets pending promise callbacks run (works with fake timers too). */
export async function flush(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

/** An audio element that records what the engine asks of it and fires events on demand. */
export class FakeAudio extends EventTarget {
  preload = 'auto';
  crossOrigin: string | null = null;
  src = '';
  paused = true;
  ended = false;
  loads = 0;
  sources: string[] = [];
  playResults: Array<Promise<void>> = [];
  private currentVolume = 1;

  get volume(): number {
    return this.currentVolume;
  }

  set volume(value: number) {
    // The media element refuses values outside 0..1, so must the fake.
    if (!(value >= 0 && value <= 1)) throw new RangeError(`volume ${value} out of range`);
    const changed = value !== this.currentVolume;
    this.currentVolume = value;
    if (changed) this.fire('volumechange');
  }

  // The playback clock: it runs (with the test's clock) from "playing" until the element
  // pauses, starves or loads a new source.
  private clockBase = 0;
  private clockFrom: number | null = null;

  get currentTime(): number {
    return this.clockBase + (this.clockFrom === null ? 0 : (Date.now() - this.clockFrom) / 1000);
  }

  /** Sound comes (again): the clock runs from now. */
  flow(): void {
    this.clockFrom ??= Date.now();
  }

  /** No more data: the clock stops where it is, and no event says so. */
  starve(): void {
    this.clockBase = this.currentTime;
    this.clockFrom = null;
  }

  load(): void {
    this.loads++;
    this.sources.push(this.src);
    this.clockBase = 0;
    this.clockFrom = null;
  }

  play(): Promise<void> {
    this.paused = false;
    return this.playResults.shift() ?? Promise.resolve();
  }

  pause(): void {
    this.paused = true;
    this.starve();
  }

  fire(type: string): void {
    if (type === 'playing') this.flow();
    this.dispatchEvent(new Event(type));
  }
}

export class FakeAnalyser {
  fftSize = 2048;
  smoothingTimeConstant = 0;
  connectedTo: unknown[] = [];
  fillValue = 0;
  get frequencyBinCount(): number {
    return this.fftSize / 2;
  }
  connect(node: unknown) {
    this.connectedTo.push(node);
    return node;
  }
  getByteFrequencyData(buffer: Uint8Array) {
    buffer.fill(this.fillValue);
  }
}

/** A gain node whose level is the last value it was given, set outright or as a target. */
export class FakeGain {
  connectedTo: unknown[] = [];
  gain = {
    value: 1,
    setTargetAtTime: (target: number, _startTime: number, timeConstant: number) => {
      if (!(timeConstant > 0)) throw new RangeError(`time constant ${timeConstant}`);
      this.gain.value = target;
    },
  };
  connect(node: unknown) {
    this.connectedTo.push(node);
    return node;
  }
}

export class FakeAudioContext {
  state: 'suspended' | 'running' | 'closed' = 'running';
  currentTime = 0;
  destination = { name: 'destination' };
  analysers: FakeAnalyser[] = [];
  gains: FakeGain[] = [];
  sources: Array<{ element: unknown; connectedTo: unknown[] }> = [];
  resume = vi.fn(() => {
    this.state = 'running';
    return Promise.resolve();
  });
  suspend = vi.fn(() => {
    this.state = 'suspended';
    return Promise.resolve();
  });
  close = vi.fn(() => Promise.resolve());
  createAnalyser() {
    const a = new FakeAnalyser();
    this.analysers.push(a);
    return a;
  }
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createMediaElementSource(element: unknown) {
    const source = {
      element,
      connectedTo: [] as unknown[],
      connect(node: unknown) {
        source.connectedTo.push(node);
        return node;
      },
    };
    this.sources.push(source);
    return source;
  }
}

/** A local-storage stand-in that can be told to fail. */
export class MemoryStorage {
  data = new Map<string, string>();
  failReads = false;
  failWrites = false;

  constructor(initial: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(initial)) this.data.set(k, v);
  }
  getItem(key: string): string | null {
    if (this.failReads) throw new Error('storage unavailable');
    return this.data.has(key) ? this.data.get(key)! : null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('quota exceeded');
    this.data.set(key, String(value));
  }
  removeItem(key: string): void {
    if (this.failWrites) throw new Error('storage unavailable');
    this.data.delete(key);
  }
  asStorage(): Storage {
    return this as unknown as Storage;
  }
}

export function jsonResponse(body: unknown, status = 200): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** The bridge as the page has it in an ordinary browser: no host behind it. */
export function noHostBridge(): ElectronAPI {
  return createBridge({ host: () => undefined, userAgent: () => '' });
}
