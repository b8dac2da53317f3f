// Per-frame work of the main window's page: the spectrum relay runs once per animation
// frame (about 60 times a second), the snapshot once per store update. Figures only.
import { bench, describe } from 'vitest';
import { buildSnapshot, parseSnapshot } from '../src/app/sync';
import { receiveFreqData } from '../src/app/spectrumRelay';
import { createMirrorStore } from '../src/stores/mirrorStore';
import { fillSyntheticSpectrum, spectrumPayload } from '../src/stores/spectrum';
import { noHostBridge } from '../test/fakes';
import { makePlayer } from '../test/playerHarness';

const buffer = new Uint8Array(128);
let t = 1_780_000_000;

describe('spectrum relay, one frame', () => {
  bench('synthetic spectrum, 128 bands', () => {
    fillSyntheticSpectrum(buffer, (t += 0.016));
  });
  bench('payload text', () => {
    spectrumPayload(buffer);
  });
  bench('payload text via JSON.stringify(Array.from())', () => {
    JSON.stringify(Array.from(buffer));
  });
});

describe('mini window, one frame', () => {
  const mirror = createMirrorStore(noHostBridge());
  const payload = spectrumPayload(fillSyntheticSpectrum(new Uint8Array(128), 5));
  bench('receive spectrum payload into the existing buffer', () => {
    receiveFreqData(payload, mirror);
  });
});

describe('radio state snapshot', () => {
  const main = makePlayer();
  main.player.setState({
    nowPlaying: {
      title: 'Morning Pirith Chanting',
      artist: 'Velasondra Temple Choir',
      album: 'Dawn Blessings',
      artUrl: 'http://127.0.0.1:8780/art/morning-pirith.png',
      isLive: false,
      listeners: 12,
      stationName: 'Lumra FM',
    },
  });
  const text = buildSnapshot(main.player.getState());
  bench('build', () => {
    buildSnapshot(main.player.getState());
  });
  bench('parse in the mini window', () => {
    parseSnapshot(text);
  });
});
