// The desktop's media controls in the real program: the player as an MPRIS media player on the
// private session bus, driven with playerctl (what media keys and panel widgets do) and read
// back in the page's player bar.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { closeRequest, launch, run, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { station } from './station_kit.mjs';
import { busCall, busProperty, nameHasOwner, ownerPid, startWatcher } from './desktop_kit.mjs';

const NAME = 'org.mpris.MediaPlayer2.lumrafm';
const PATH = '/org/mpris/MediaPlayer2';
const ROOT = 'org.mpris.MediaPlayer2';
const PLAYER = 'org.mpris.MediaPlayer2.Player';

let desktop;
let watcher;
let app;

before(async () => {
  desktop = await startDesktop();
  // A tray, so that closing the main window only hides it.
  watcher = await startWatcher(desktop);
  await station.reset();
  app = await launch(desktop);
  await app.waitForPage('main');
});

after(async () => {
  if (app?.running) await app.kill();
  await watcher?.stop();
  if (desktop) await stopDesktop(desktop);
});

function playerctl(...args) {
  return run('playerctl', ['--player=lumrafm', ...args], { env: desktop.env }).then((out) => out.trim());
}

function setVolume(variant) {
  return busCall(desktop, NAME, PATH, 'org.freedesktop.DBus.Properties.Set', PLAYER, 'Volume', variant);
}

function page(script) {
  return app.eval('main', script);
}

const PLAYER_STATE = `
  const s = window.__lumraTest.player.getState();
  const slider = document.querySelector('[data-testid="volume"]');
  return { isPlaying: s.isPlaying, isLoading: s.isLoading, volume: s.volume, isMuted: s.isMuted,
           nowPlaying: s.nowPlaying, src: s.audioElement ? s.audioElement.src : null,
           slider: slider ? slider.value : null,
           percent: document.querySelector('[data-testid="volume-percent"]')?.textContent ?? null };
`;

const playerState = () => page(PLAYER_STATE);

async function waitForPlayer(what, predicate, timeout = 30000) {
  let last;
  try {
    return await waitFor(what, async () => ((last = await playerState()), predicate(last) ? last : null), {
      timeout,
      interval: 150,
    });
  } catch (error) {
    error.message += `; last state ${JSON.stringify(last)}`;
    throw error;
  }
}

// Relayed words reach the page in the order they were sent, so once a later volume word shows,
// an earlier word has been handled too (or ignored).
let barrierStep = 0;
async function afterEarlierWords() {
  const volume = [0.41, 0.42][barrierStep++ % 2];
  await playerctl('volume', String(volume));
  await waitForPlayer(`the volume ${volume}`, (s) => s.volume === volume);
}

// Lines of `playerctl --follow`, which prints a line for each PropertiesChanged it hears.
function follow(...args) {
  const child = spawn('playerctl', ['--player=lumrafm', '--follow', ...args], {
    env: desktop.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  desktop.children.push(child);
  const lines = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => lines.push(line));
  return {
    lines,
    stop: () => {
      if (child.exitCode === null && child.signalCode === null) child.kill();
    },
  };
}

describe('MPRIS media player', () => {
  it('is on the session bus under its own name, with its identity and abilities', async () => {
    assert.equal(await ownerPid(desktop, NAME), app.child.pid);
    assert.match(await playerctl('--list-all'), /^lumrafm$/m);
    const cases = [
      [ROOT, 'Identity', "<'Lumra FM'>"],
      [ROOT, 'DesktopEntry', "<'org.lumrafm.fm.desktop'>"],
      [ROOT, 'CanRaise', '<true>'],
      [ROOT, 'CanQuit', '<true>'],
      [ROOT, 'HasTrackList', '<false>'],
      [PLAYER, 'CanPlay', '<true>'],
      [PLAYER, 'CanPause', '<true>'],
      [PLAYER, 'CanControl', '<true>'],
      [PLAYER, 'CanSeek', '<false>'],
      [PLAYER, 'CanGoNext', '<false>'],
      [PLAYER, 'CanGoPrevious', '<false>'],
    ];
    for (const [iface, name, expected] of cases) {
      assert.equal((await busProperty(desktop, NAME, PATH, iface, name)).trim(), `(${expected},)`, name);
    }
  });

  it('shows the track of the first now-playing answer, and the next one when it changes', async () => {
    const first = (await waitForPlayer('the first now-playing answer', (s) => s.nowPlaying?.title)).nowPlaying;
    const format = '{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:artUrl}}';
    const read = async () => (await playerctl('metadata', '--format', format)).split('|');
    const [trackId, title, artist, album, artUrl] = await waitFor('the metadata', async () => {
      const fields = await read();
      return fields[1] === first.title ? fields : null;
    });
    // playerctl prints an object path in quotes.
    assert.match(trackId, /^'?\/org\/lumrafm\/fm\/track\/\d+'?$/);
    assert.deepEqual([title, artist, album, artUrl], [first.title, first.artist, first.album, first.artUrl]);
    assert.match(artUrl, /^http:\/\/127\.0\.0\.1:8780\//);
    // xesam:artist is a list of names.
    const raw = await busProperty(desktop, NAME, PATH, PLAYER, 'Metadata');
    assert.ok(raw.includes(`'xesam:artist': <['${first.artist}']>`), raw);

    const changes = follow('metadata', 'xesam:title');
    try {
      await waitFor('the follower to start', () => changes.lines.length > 0);
      await station.advanceSong();
      await page('await window.__lumraTest.player.getState().fetchNowPlaying(); return true;');
      const next = (await playerState()).nowPlaying;
      assert.notEqual(next.title, first.title);
      await waitFor('the new title', () => changes.lines.includes(next.title));
      const [nextId] = await read();
      assert.notEqual(nextId, trackId, 'a new track has a new id');
    } finally {
      changes.stop();
    }
  });

  it('play-pause, play, pause and stop drive the player; status follows, and no-ops stay no-ops', async () => {
    const statuses = follow('status');
    try {
      await waitFor('the first status line', () => statuses.lines.length > 0);
      assert.deepEqual(statuses.lines, ['Stopped']);
      assert.equal(await playerctl('status'), 'Stopped');

      // Pause and stop while stopped start nothing.
      await playerctl('pause');
      await playerctl('stop');
      await afterEarlierWords();
      let s = await playerState();
      assert.equal(s.isPlaying || s.isLoading, false);

      await playerctl('play-pause');
      s = await waitForPlayer('playing', (p) => p.isPlaying && !p.isLoading);
      await waitFor('status Playing', async () => (await playerctl('status')) === 'Playing');

      // Play while playing does not start the stream anew (a new start has a new address).
      const src = s.src;
      await playerctl('play');
      await afterEarlierWords();
      s = await playerState();
      assert.equal(s.src, src);
      assert.ok(s.isPlaying && !s.isLoading);

      await playerctl('play-pause');
      await waitForPlayer('paused', (p) => !p.isPlaying && !p.isLoading);
      await waitFor('status Stopped', async () => (await playerctl('status')) === 'Stopped');

      await playerctl('play');
      await waitForPlayer('playing again', (p) => p.isPlaying && !p.isLoading);
      await playerctl('stop');
      await waitForPlayer('stopped', (p) => !p.isPlaying && !p.isLoading);
      await waitFor('status Stopped again', async () => (await playerctl('status')) === 'Stopped');

      // One line per change of status, none for the volume words or buffering in between.
      assert.deepEqual(statuses.lines, ['Stopped', 'Playing', 'Stopped', 'Playing', 'Stopped']);
    } finally {
      statuses.stop();
    }
  });

  it('a volume set from outside shows in the player bar; bad values are clamped or refused', async () => {
    await playerctl('volume', '0.3');
    let s = await waitForPlayer('volume 0.3', (p) => p.volume === 0.3);
    assert.equal(s.slider, '0.3');
    assert.equal(s.percent, '30%');
    assert.equal(s.isMuted, false);
    await waitFor('Volume read back', async () => Number(await playerctl('volume')) === 0.3);

    const cases = /** @type {[string, number, boolean][]} */ ([
      ['1e300', 1, false],
      ['-5.0', 0, true],
      ['0.654321', 0.6543, false],
    ]);
    for (const [variant, volume, muted] of cases) {
      await setVolume(`<${variant}>`);
      s = await waitForPlayer(`volume ${volume} from ${variant}`, (p) => p.volume === volume);
      assert.equal(s.isMuted, muted, variant);
      // The slider moves in hundredths.
      assert.equal(Number(s.slider), Math.round(volume * 100) / 100, variant);
    }

    // NaN and values of other types name no volume: refused, and nothing reaches the page.
    for (const variant of ['<nan>', "<'loud'>", '<int32 1>', '<true>']) {
      await assert.rejects(setVolume(variant), /InvalidArgs|Expected type|not a volume/, variant);
    }
    await afterEarlierWords();
    s = await playerState();
    assert.ok(s.volume === 0.41 || s.volume === 0.42, JSON.stringify(s));
  });

  it('Raise shows and focuses the hidden main window', async () => {
    const main = await app.window('main');
    await closeRequest(desktop, main.xid);
    await waitFor('main hidden', async () => (await app.window('main')).visible === false);
    await busCall(desktop, NAME, PATH, `${ROOT}.Raise`);
    await waitFor('main shown', async () => (await app.window('main')).visible === true);
    await waitFor('main focused', async () => {
      const active = await run('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { env: desktop.env });
      const id = /window id # (0x[0-9a-f]+)/.exec(active)?.[1];
      return id !== undefined && Number(id) === main.xid;
    });
  });

  it('Quit ends the player with exit code 0 and leaves the bus', async () => {
    await busCall(desktop, NAME, PATH, `${ROOT}.Quit`);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await waitFor('the name to go', async () => !(await nameHasOwner(desktop, NAME)));
  });
});
