// The local station's own routes, shared by the end-to-end files: fault injection, reset and
// switches, its request logs and its listener count. `station` is the stream side (Icecast
// and the radio API), `service` the maker's web service (tools/station/README.md).
import { serviceBase, stationBase } from './harness.mjs';

// Every request here is safe to repeat: one more try covers a kept-alive connection that the
// station closed just as it was reused.
async function stationFetch(url, init) {
  try {
    return await fetch(url, init);
  } catch {
    return fetch(url, init);
  }
}

async function post(base, action, body) {
  const response = await stationFetch(`${base}/__control/${action}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (response.status !== 200) throw new Error(`control ${action}: ${response.status} ${await response.text()}`);
}

/**
 * The log of requests for one path, oldest first (the station keeps the last 200).
 * @returns {Promise<any[]>}
 */
async function requests(base, path) {
  const response = await stationFetch(`${base}/__control/requests?path=${encodeURIComponent(path)}&limit=200`);
  return /** @type {any} */ (await response.json()).requests;
}

/** The path of the station's stream. */
export const STREAM_MOUNT = '/listen/lumra-fm/radio.mp3';

export const station = {
  fault: (path, fault) => post(stationBase, 'fault', { path, fault }),
  reset: () => post(stationBase, 'reset', {}),
  /** Moves the radio API to its next song now. */
  advanceSong: () => post(stationBase, 'nowplaying', { advance: true }),
  /** Puts `{title, artist, album, art?}` on air now (`art`: a catalogue song's picture). */
  playSong: (song) => post(stationBase, 'nowplaying', { song }),
  requests: (path) => requests(stationBase, path),
  /** @returns {Promise<any>} the document as the test knows its shape */
  json: async (path) => (await stationFetch(`${stationBase}${path}`)).json(),
  /**
   * How many listeners the stream's mount has now.
   * @returns {Promise<number>}
   */
  listeners: async () => /** @type {any} */ (await (await stationFetch(`${stationBase}/__listeners`)).json()).icecast,
};

export const service = {
  fault: (path, fault) => post(serviceBase, 'fault', { path, fault }),
  reset: () => post(serviceBase, 'reset', {}),
  promotions: (document) => post(serviceBase, 'promotions', { document }),
  /** Serves `document` as the configuration record; null restores the default. */
  config: (document) => post(serviceBase, 'config', { document }),
  /**
   * The configuration record as the service serves it now.
   * @returns {Promise<any>}
   */
  json: async (path) => (await stationFetch(`${serviceBase}${path}`)).json(),
  /** What the update check is told: `{ available, latest_version? }`. */
  update: (offer) => post(serviceBase, 'update', offer),
  requests: (path) => requests(serviceBase, path),
};
