/** What the host injects at document start (docs/ipc.md). */
export interface LumraHost {
  readonly label: string;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A command whose reply nobody reads: no request, no promise (hosts without it: invoke). */
  post?(name: string, args?: Record<string, unknown>): void;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

export type Platform = 'darwin' | 'win32' | 'linux';

export type RadioEvent = 'radio-state' | 'radio-execute' | 'radio-request-state' | 'radio-freq-data';
export type HostEvent = RadioEvent | 'window-visibility' | 'window-focus' | 'network-restored';

/** What a song notification shows (docs/ipc.md, notify_song). */
export interface SongNotice {
  title: string;
  artist: string;
  album: string;
  /** The cover's address; empty for none. */
  cover: string;
}

export interface ElectronAPI {
  minimizeWindow(): Promise<void>;
  maximizeWindow(): Promise<void>;
  closeWindow(): Promise<void>;
  isWindowMaximized(): Promise<boolean>;
  openMiniPlayer(): Promise<unknown>;
  closeMiniPlayer(): Promise<unknown>;
  setItem(key: string, value: string): Promise<unknown>;
  getItem(key: string): Promise<unknown>;
  removeItem(key: string): Promise<unknown>;
  setAutoStart(enabled: boolean): Promise<boolean>;
  getAutoStart(): Promise<boolean>;
  openExternal(url: string): Promise<boolean>;
  /**
   * The colour scheme the host's web views prefer, which framed pages of other sites see as
   * `prefers-color-scheme`: true once the host took it, false without a host or on refusal.
   */
  setAppTheme(theme: 'dark' | 'light'): Promise<boolean>;
  getPlatform(): Platform;
  readonly platform: Platform;
  readonly isElectron: false;
  /** Whether the host is there (false in an ordinary browser); members work either way. */
  readonly hosted: boolean;
  fetchJson(url: string): Promise<unknown>;
  broadcastRadioState(json: string): void;
  // The subscribing members return at once; the promise (which never rejects) tells whether
  // and when the host confirmed the listener, for callers that must not miss an answer.
  onRadioState(callback: (payload: unknown) => void): Promise<boolean>;
  onRadioExecute(callback: (payload: unknown) => void): Promise<boolean>;
  onRadioRequestState(callback: () => void): Promise<boolean>;
  sendRadioCommand(cmd: string): Promise<unknown>;
  requestRadioState(): Promise<unknown>;
  offRadioListeners(): void;
  // Only for the contract: the page's spectrum goes to the mini player on its own broadcast
  // channel, not through the host (docs/ipc.md).
  broadcastFreqData(json: string): void;
  onFreqData(callback: (payload: unknown) => void): Promise<boolean>;
  offFreqData(): void;
  /** The host's map of window labels to "shown to the listener", at every change. */
  onWindowVisibility(callback: (payload: unknown) => void): Promise<boolean>;
  /** The same map now; null without a host or when the request fails. */
  getWindowVisibility(): Promise<unknown>;
  /** The label of the window that has the desktop's focus (null: none), at every change. */
  onWindowFocus(callback: (payload: unknown) => void): Promise<boolean>;
  /** The same label now; undefined without a host or when the request fails. */
  getWindowFocus(): Promise<unknown>;
  /**
   * The host saw the network come back or the machine wake ("network", "wake"), while the main
   * window's player played or tried to.
   */
  onNetworkRestored(callback: (cause: unknown) => void): Promise<boolean>;
  /** Asks the host for a song notification (main window only); nothing happens without a host. */
  notifySong(song: SongNotice): void;
}

declare global {
  interface Window {
    __lumraHost?: LumraHost;
    electronAPI?: ElectronAPI;
  }
}
