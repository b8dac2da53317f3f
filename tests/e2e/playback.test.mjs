// Playback in the real program: the page's player against the local station's live stream,
// observed through the test hook (window.__lumraTest, present only in LUMRA_TEST_HOOKS builds).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { STREAM_MOUNT as STREAM_PATH, station } from './station_kit.mjs';
import { startApp as startPlayer } from './views_kit.mjs';

const NOW_PLAYING_PATH = '/api/nowplaying/lumra-fm';

let desktop;

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

// The main window's player, or the mini window's mirror of it.
const storeOf = (label) => `window.__lumraTest.${label === 'mini' ? 'mirror' : 'player'}`;

function playerState(app, label = 'main') {
  return app.eval(
    label,
    `const s = ${storeOf(label)}.getState();
     return { isPlaying: s.isPlaying, isLoading: s.isLoading, isBuffering: s.isBuffering,
              volume: s.volume, isMuted: s.isMuted, error: s.error, nowPlaying: s.nowPlaying };`,
  );
}

function act(app, label, action) {
  return app.eval(label, `${storeOf(label)}.getState().${action}; return true;`);
}

const startApp = () => startPlayer(desktop);

/** Whether a file of the web profile on disk holds `value` as the engine keeps local storage's values (UTF-16). */
function localStorageOnDiskHolds(value) {
  const profile = path.join(desktop.env.XDG_DATA_HOME, 'org.lumrafm.fm.desktop', 'webkit');
  const wanted = Buffer.from(value, 'utf16le');
  return fs
    .readdirSync(profile, { recursive: true, withFileTypes: true })
    .some((entry) => entry.isFile() && fs.readFileSync(path.join(entry.parentPath, entry.name)).includes(wanted));
}

async function waitForState(app, label, what, predicate, timeout = 30000) {
  let last;
  try {
    return await waitFor(
      what,
      async () => {
        last = await playerState(app, label);
        return predicate(last) ? last : null;
      },
      { timeout, interval: 200 },
    );
  } catch (error) {
    error.message += `; last state ${JSON.stringify(last)}`;
    throw error;
  }
}

describe('playback against the local station', () => {
  it('plays the live stream with a real spectrum, and pause closes the stream', async () => {
    await station.reset();
    const app = await startApp();
    try {
      const before = await station.listeners();
      await act(app, 'main', 'togglePlay()');
      await waitForState(app, 'main', 'playing', (s) => s.isPlaying && !s.isLoading);
      assert.equal(await station.listeners(), before + 1);

      const spectrum = await waitFor(
        'a spectrum that is not all zeros',
        async () => {
          const values = await app.eval(
            'main',
            'const d = window.__lumraTest.player.getState().getFrequencyData(); return d ? Array.from(d) : null;',
          );
          return values && values.some((v) => v > 0) ? values : null;
        },
        { timeout: 15000, interval: 250 },
      );
      assert.equal(spectrum.length, 128);
      const analyser = await app.eval('main', 'return window.__lumraTest.player.getState().analyser !== null;');
      assert.equal(analyser, true, 'the spectrum comes from the Web Audio analyser, not the imitation');

      await act(app, 'main', 'togglePlay()');
      await waitForState(app, 'main', 'stopped', (s) => !s.isPlaying && !s.isLoading);
      await waitFor('the stream connection to close', async () => (await station.listeners()) === before, {
        timeout: 15000,
        interval: 250,
      });
    } finally {
      await app.kill();
    }
  });

  it('keeps the volume across a restart', async () => {
    const first = await startApp();
    try {
      await act(first, 'main', 'setVolume(0.35)');
      const stored = await first.eval('main', "return localStorage.getItem('lumrafm_volume');");
      assert.equal(stored, '0.35');
      // local storage reaches the disk asynchronously; wait until it is there before quitting
      await waitFor('the volume in local storage on disk', () => localStorageOnDiskHolds('0.35'), { timeout: 10000 });
      const exit = await first.quit();
      assert.equal(exit.code, 0);
    } finally {
      await first.kill();
    }
    const second = await startApp();
    try {
      await act(second, 'main', 'initAudio()');
      const state = await playerState(second);
      assert.equal(state.volume, 0.35);
    } finally {
      await second.kill();
    }
  });

  it('the mini window mirrors the main window and its togglePlay drives it', async () => {
    await station.reset();
    const app = await startApp();
    try {
      await act(app, 'main', 'setVolume(0.6)');
      await app.eval('main', 'await window.electronAPI.openMiniPlayer(); return true;');
      await app.waitForPage('mini');
      const mirrored = await waitForState(app, 'mini', 'the first snapshot', (s) => s.volume === 0.6);
      assert.equal(mirrored.isPlaying, false);

      await act(app, 'mini', 'togglePlay()');
      await waitForState(app, 'main', 'main playing', (s) => s.isPlaying);
      await waitForState(app, 'mini', 'mini mirrors playing', (s) => s.isPlaying && !s.isLoading);
      const main = await playerState(app, 'main');
      const mini = await playerState(app, 'mini');
      assert.deepEqual(mini.nowPlaying, main.nowPlaying);
      const relayed = await waitFor(
        'the spectrum relayed to the mini window',
        async () => {
          const values = await app.eval(
            'mini',
            'const d = window.__lumraTest.mirror.getState().frequencyData; return d ? Array.from(d) : null;',
          );
          return values && values.some((v) => v > 0) ? values : null;
        },
        { timeout: 15000, interval: 250 },
      );
      assert.equal(relayed.length, 128);
      // the mini window never plays itself: it has no player and its mirror holds no audio
      assert.equal(
        await app.eval('mini', "const t = window.__lumraTest; return !('player' in t) && !('audioElement' in t.mirror.getState());"),
        true,
      );

      await act(app, 'mini', 'togglePlay()');
      await waitForState(app, 'main', 'main paused', (s) => !s.isPlaying);
      await waitForState(app, 'mini', 'mini mirrors paused', (s) => !s.isPlaying);

      await act(app, 'mini', 'togglePlay()');
      await waitForState(app, 'main', 'main resumed', (s) => s.isPlaying);
      await act(app, 'main', 'pause()');
    } finally {
      await app.kill();
    }
  });

  it('a stream without CORS ends in the error state (reconnecting switched off)', async () => {
    await station.reset();
    await station.fault(STREAM_PATH, { kind: 'no-cors' });
    const app = await startApp();
    try {
      await act(app, 'main', 'setAutoReconnect(false)');
      await act(app, 'main', 'play()');
      const state = await waitForState(app, 'main', 'the error state', (s) => s.error !== null && !s.isLoading);
      assert.equal(state.isPlaying, false);
      // The element reports the failed source through its error event and then refuses the pending
      // play request; which of the two lands last depends on the engine's ordering, so either text is
      // the honest outcome, never a silent stop.
      assert.ok(
        ['Stream connection failed. Please try again.', 'Could not play stream. Check your connection.'].includes(state.error),
        `error text: ${state.error}`,
      );
    } finally {
      await app.kill();
      await station.reset();
    }
  });

  it('a failing now-playing API keeps the last song', async () => {
    await station.reset();
    const app = await startApp();
    try {
      await act(app, 'main', 'initAudio()');
      const first = await waitForState(app, 'main', 'a now-playing record', (s) => s.nowPlaying !== null);
      await station.fault(NOW_PLAYING_PATH, { kind: 'status', status: 500 });
      await station.advanceSong();
      await app.eval('main', 'await window.__lumraTest.player.getState().fetchNowPlaying(); return true;');
      await station.fault(NOW_PLAYING_PATH, { kind: 'bad-json' });
      await app.eval('main', 'await window.__lumraTest.player.getState().fetchNowPlaying(); return true;');
      const song = (s) => ({ title: s.nowPlaying.title, artist: s.nowPlaying.artist, album: s.nowPlaying.album });
      const after = await playerState(app);
      assert.deepEqual(song(after), song(first));

      await station.fault(NOW_PLAYING_PATH, null);
      await app.eval('main', 'await window.__lumraTest.player.getState().fetchNowPlaying(); return true;');
      const recovered = await playerState(app);
      assert.notDeepEqual(song(recovered), song(first), 'the next good answer replaces the song');
    } finally {
      await app.kill();
      await station.reset();
    }
  });
});
