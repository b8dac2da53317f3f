// What the listener hears, judged at the sound server: the player against the local station's
// steady 440 Hz tone, the null sink's monitor recorded while the volume, mute and the media
// controls change the level; the player's streams as a volume mixer lists them; the media
// players on the bus while it plays.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { holdsFor, run, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { startApp, setPlaying } from './views_kit.mjs';
import { TONE_RMS, mediaPlayers, record, rms, settledLevel, sinkInputs } from './sound_kit.mjs';

let desktop;
let app;

const player = 'window.__lumraTest.player.getState()';
const act = (action) => app.eval('main', `${player}.${action}; return true;`);
const playerctl = (...args) => run('playerctl', ['--player=lumrafm', ...args], { env: desktop.env });

before(async () => {
  desktop = await startDesktop({ stationArgs: ['--tone', '440'] });
  app = await startApp(desktop);
  await act('setVolume(0.7)');
  await setPlaying(app, true);
  // The element reports playing before its sound has reached the sink.
  await waitFor('the tone at the sound server', async () => rms(await record(desktop, 300)) > 0.05, { timeout: 30000, interval: 0 });
});

after(async () => {
  await app?.kill();
  if (desktop) await stopDesktop(desktop);
});

describe('the level at the sound server', () => {
  it('follows the volume, mute and the media controls', async () => {
    const full = await settledLevel(desktop);
    // the tone at 70 %, give or take what MP3 and resampling change
    assert.ok(Math.abs(full - 0.7 * TONE_RMS) < 0.1 * TONE_RMS, `RMS ${full} at 70 %`);

    // Each step from the one before; `heard` is the expected level as a share of 70 %'s.
    const steps = [
      ['volume 20 %', () => act('setVolume(0.2)'), 0.2 / 0.7],
      ['volume 0', () => act('setVolume(0)'), 0],
      ['volume 70 % again', () => act('setVolume(0.7)'), 1],
      ['muted', () => act('toggleMute()'), 0],
      ['unmuted', () => act('toggleMute()'), 1],
      ['35 % from the media controls', () => playerctl('volume', '0.35'), 0.5],
      ['muted at 35 %', () => act('toggleMute()'), 0],
      ['unmuted from the media controls', () => playerctl('volume', '0.7'), 1],
    ];
    const heard = [];
    for (const [name, change, share] of steps) {
      await change();
      const level = await settledLevel(desktop);
      heard.push(`${name}: ${level.toFixed(4)}`);
      if (share === 0) assert.ok(level < 0.002, `${name}: RMS ${level}, not silent (${heard.join(', ')})`);
      else
        assert.ok(
          Math.abs(level / full - share) < 0.05 * share,
          `${name}: RMS ${level}, ${(level / full).toFixed(3)} of 70 %'s, not ${share.toFixed(3)} (${heard.join(', ')})`,
        );
    }
  });
});

describe('the player at the sound server and on the bus', () => {
  it('names its streams "Lumra FM" with its icon, and only one of them is heard', async () => {
    await settledLevel(desktop);
    const streams = (await sinkInputs(desktop)).filter((s) => s.properties['application.process.binary'] === 'WebKitWebProcess');
    assert.ok(streams.length >= 1, 'the player has a stream');
    for (const s of streams) {
      assert.equal(s.properties['application.name'], 'Lumra FM', JSON.stringify(s.properties));
      assert.equal(s.properties['application.icon_name'], 'org.lumrafm.fm.desktop', JSON.stringify(s.properties));
    }
    const levels = [];
    for (const s of streams) levels.push(rms((await record(desktop, 600, { stream: s.index })).subarray(RATE_QUARTER)));
    assert.equal(levels.filter((l) => l > 0.01).length, 1, `levels of the player's streams: ${levels.join(', ')}`);
  });

  it('leaves exactly one media player on the bus while it plays: its own', async () => {
    // Sound at the server is the sign that the engine has started its element, which is when
    // it would register a player of its own.
    assert.ok((await settledLevel(desktop)) > 0.05, 'the tone plays');
    await waitFor('the player on the bus', async () => (await mediaPlayers(desktop)).includes('lumrafm'));
    await holdsFor('one media player on the bus', async () => {
      const players = await mediaPlayers(desktop);
      return players.length === 1 && players[0] === 'lumrafm' ? true : assert.fail(`players: ${players.join(', ')}`);
    }, 3000, { interval: 250 });
  });
});

// A quarter of a 600 ms recording: its start can hold what the server had buffered before it.
const RATE_QUARTER = Math.floor((44100 * 0.6) / 4);
