import { describe, expect, it } from 'vitest';
import { wirePresence } from '../src/app/presence';
import { songKey, wireSongNotices, worthAnnouncing } from '../src/app/songNotices';
import { createBridge } from '../src/bridge/bridge';
import { createPresenceStore } from '../src/stores/presenceStore';
import { createUiStore } from '../src/stores/uiStore';
import { FakeHost, flush, jsonResponse, MemoryStorage } from './fakes';
import { makePlayer } from './playerHarness';

const SONGS = {
  A: { title: 'Morning', artist: 'Choir', album: 'Dawn', art: 'http://127.0.0.1:8780/art/a.png' },
  B: { title: '<b>Bold</b> & co', artist: 'Circle', album: '', art: '' },
  C: { title: 'Night', artist: 'Choir', album: 'Moon', art: 'http://127.0.0.1:8780/art/c.png' },
} as const;
type SongName = keyof typeof SONGS;

// One step of what happens to the main window's page: a poll that hears a song, the listener's
// presses, the host's word about the focus.
type Step = `song ${SongName}` | 'play' | 'stop' | 'dnd' | 'setting off' | 'focus main' | 'focus mini' | 'focus none';

async function page(steps: Step[], focusAtStart: string | null = 'main') {
  const host = new FakeHost('main');
  host.replies.set('get_window_visibility', { main: true });
  host.replies.set('get_window_focus', focusAtStart);
  host.replies.set('notify_song', null);
  const bridge = createBridge({ host: () => host, userAgent: () => '' });
  const h = makePlayer();
  let current: SongName | null = null;
  h.fetch.mockImplementation(async () =>
    current === null ? jsonResponse({}, 503) : jsonResponse({ now_playing: { song: SONGS[current] } }),
  );
  const presence = createPresenceStore({ selfShown: true, miniShown: false });
  const ui = createUiStore(() => new MemoryStorage().asStorage());
  wirePresence({
    bridge,
    presence,
    label: 'main',
    documentHidden: () => false,
    onDocumentVisibility: () => () => undefined,
  });
  const stop = wireSongNotices({ player: h.player, presence, ui, bridge });
  h.player.getState().initAudio();
  await flush(10);

  for (const step of steps) {
    if (step.startsWith('song ')) {
      current = step.slice(5) as SongName;
      await h.player.getState().fetchNowPlaying();
    } else if (step === 'play') {
      h.player.getState().play();
      h.audios[0].fire('playing');
    } else if (step === 'stop') {
      h.player.getState().pause();
    } else if (step === 'dnd') {
      h.player.getState().toggleDnd();
    } else if (step === 'setting off') {
      ui.getState().setSongNotifications(false);
    } else {
      const label = step.slice(6);
      host.emit('window-focus', label === 'none' ? null : label);
    }
    await flush();
  }
  h.player.getState().cleanup();
  stop();
  return host.calls.filter((c) => c.name === 'notify_song').map((c) => c.args);
}

const notice = (name: SongName) => {
  const s = SONGS[name];
  return { title: s.title, artist: s.artist, album: s.album, cover: s.art };
};

describe('when a song notification is asked for', () => {
  it.each<[string, Step[], SongName[]]>([
    ['a change while hidden in the tray', ['focus none', 'song A', 'play', 'song B'], ['B']],
    ['a change while the mini player is shown', ['focus mini', 'song A', 'play', 'song C'], ['C']],
    ['each of two changes', ['focus none', 'song A', 'play', 'song B', 'song C'], ['B', 'C']],
    ['a change while the main window has the focus', ['song A', 'play', 'song B'], []],
    ['the focus back on the main window', ['focus none', 'song A', 'play', 'focus main', 'song B'], []],
    ['the first song heard, while playing', ['focus none', 'play', 'song A'], []],
    ['the same song polled again', ['focus none', 'song A', 'play', 'song A'], []],
    ['a change while stopped', ['focus none', 'song A', 'song B'], []],
    ['playback starting after a change heard while stopped', ['focus none', 'song A', 'song B', 'play'], []],
    ['a change after stopping', ['focus none', 'song A', 'play', 'stop', 'song B'], []],
    ['a change with Do Not Disturb on', ['focus none', 'song A', 'play', 'dnd', 'song B'], []],
    [
      'the next change once Do Not Disturb is off',
      ['focus none', 'song A', 'play', 'dnd', 'song B', 'dnd', 'song C'],
      ['C'],
    ],
    ['a change with the setting off', ['focus none', 'song A', 'play', 'setting off', 'song B'], []],
  ])('%s: %j', async (_name, steps, expected) => {
    expect(await page(steps)).toEqual(expected.map(notice));
  });

  it('a change while the host reported no focused window at start', async () => {
    expect(await page(['song A', 'play', 'song B'], null)).toEqual([notice('B')]);
  });
});

describe('the rule and the song identity', () => {
  it.each([
    [{ playing: true, mainFocused: false, doNotDisturb: false, enabled: true }, true],
    [{ playing: false, mainFocused: false, doNotDisturb: false, enabled: true }, false],
    [{ playing: true, mainFocused: true, doNotDisturb: false, enabled: true }, false],
    [{ playing: true, mainFocused: false, doNotDisturb: true, enabled: true }, false],
    [{ playing: true, mainFocused: false, doNotDisturb: false, enabled: false }, false],
  ])('%j is announced: %s', (moment, announced) => {
    expect(worthAnnouncing(moment)).toBe(announced);
  });

  it('tells songs apart by title, artist and album, not by the picture or the listeners', () => {
    const base = { title: 'T', artist: 'A', album: 'B', artUrl: 'x', isLive: false, listeners: 1, stationName: 'S' };
    expect(songKey(null)).toBeNull();
    expect(songKey({ ...base, artUrl: 'y', listeners: 9, isLive: true })).toBe(songKey(base));
    for (const field of ['title', 'artist', 'album'] as const) {
      expect(songKey({ ...base, [field]: 'other' })).not.toBe(songKey(base));
    }
    // No two songs share a key by moving text from one field to the next.
    expect(songKey({ ...base, title: 'T","A', artist: '' })).not.toBe(songKey({ ...base, title: 'T', artist: 'A' }));
  });
});
