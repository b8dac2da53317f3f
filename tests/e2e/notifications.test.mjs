// Song notifications in the real program: a stand-in notification service on the private session
// bus records what the player sends while the local station changes songs.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { clickIn, holdsFor, launch, serviceBase, startDesktop, stationBase, stopDesktop, waitFor } from './harness.mjs';
import { station } from './station_kit.mjs';
import { startNotificationService } from './desktop_kit.mjs';

const ID = 'org.lumrafm.fm.desktop';

let desktop;
let service;
let app;

before(async () => {
  desktop = await startDesktop();
  service = await startNotificationService(desktop);
  await station.reset();
  app = await launch(desktop);
  await app.waitForPage('main');
});

after(async () => {
  if (app?.running) await app.kill();
  await service?.stop();
  if (desktop) await stopDesktop(desktop);
});

const page = (script) => app.eval('main', script);
const focused = () => page("return await window.__lumraHost.invoke('get_window_focus', {});");

/** Hears the station's current song now, as the page's next poll would. */
async function poll() {
  return page(`
    const player = window.__lumraTest.player;
    await player.getState().fetchNowPlaying();
    return player.getState().nowPlaying;`);
}

/** Puts a song on air (a catalogue song when none is given) and lets the page hear of it. */
async function nextSong(song) {
  if (song) await station.playSong(song);
  else await station.advanceSong();
  const heard = await poll();
  assert.ok(heard, 'the page heard the song');
  return heard;
}

/**
 * The notices that arrive from now until `count` of them have, then a little longer for any
 * extra one. A held-back song is shown held back by a later song that does arrive: requests
 * reach the host in the order the page made them.
 */
function watch() {
  const start = service.notices.length;
  return {
    all: () => service.notices.slice(start),
    async take(count, what, timeout = 15000) {
      await waitFor(what, () => service.notices.length >= start + count, { timeout });
      return service.notices.slice(start);
    },
  };
}

async function hideMain() {
  await page("await window.__lumraHost.invoke('window.hide', {}); return true;");
  await waitFor('the main window losing the focus', async () => (await focused()) === null);
  await waitFor('the page hearing of it', () => page('return !window.__lumraTest.presence.getState().mainFocused;'));
}

async function showMain() {
  await page("await window.__lumraHost.invoke('window.show', {}); await window.__lumraHost.invoke('window.set_focus', {}); return true;");
  await waitFor('the main window focused', async () => (await focused()) === 'main');
  await waitFor('the page hearing of it', () => page('return window.__lumraTest.presence.getState().mainFocused;'));
}

/** The RGB pixels of one of the station's pictures (written unfiltered, 8-bit truecolour). */
async function stationPicture(path) {
  const png = Buffer.from(await (await fetch(`${stationBase}${path}`)).arrayBuffer());
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rows = [];
  for (let y = 0; y < height; y++) rows.push(raw.subarray(y * (width * 3 + 1) + 1, (y + 1) * (width * 3 + 1)));
  return { width, height, rows };
}

function imageRows(image) {
  const data = Buffer.from(image.data, 'base64');
  const rows = [];
  for (let y = 0; y < image.height; y++) {
    rows.push(data.subarray(y * image.rowstride, y * image.rowstride + image.width * image.channels));
  }
  return rows;
}

// The emblem the player shows when a song has no picture: the 32 px window icon, with alpha.
function assertStationIcon(notice) {
  const image = notice.hints['image-data'];
  assert.ok(image, 'a picture is sent');
  assert.deepEqual([image.width, image.height, image.has_alpha, image.channels], [32, 32, true, 4]);
}

describe('song notifications', () => {
  let first;

  it('announce nothing at start-up, when playback starts, or while the main window has the focus', async () => {
    const seen = watch();
    await poll();
    await page('window.__lumraTest.player.getState().play(); return true;');
    await waitFor('playing', () => page('return window.__lumraTest.player.getState().isPlaying;'), { timeout: 30000 });
    await showMain();
    await nextSong();
    // The barrier: hidden, the next song is announced, and it is the only notice.
    await hideMain();
    const song = await nextSong();
    const notices = await seen.take(1, 'a notification once the main window is hidden');
    assert.equal(notices.length, 1, JSON.stringify(notices.map((n) => n.summary)));
    assert.equal(notices[0].summary, song.title);
    first = notices[0];
  });

  it('while hidden: one notification with the title, artist and album, the cover, the name and icon', async () => {
    const seen = watch();
    const song = await nextSong({ title: 'Evening Gatha', artist: 'Lumra Chanting Circle', album: 'Dusk', art: 'metta-sutta' });
    const [notice, ...more] = await seen.take(1, 'the notification');
    assert.equal(more.length, 0);
    assert.equal(song.title, 'Evening Gatha');
    assert.equal(notice.summary, 'Evening Gatha');
    assert.equal(notice.body, 'Lumra Chanting Circle\nDusk');
    assert.equal(notice.app_name, 'Lumra FM');
    assert.equal(notice.app_icon, ID);
    assert.equal(notice.hints['desktop-entry'], ID);
    assert.ok(notice.actions.includes('default'), `a click action: ${notice.actions}`);
    // The cover, pixel for pixel as the station serves it.
    const cover = await stationPicture('/art/metta-sutta.png');
    const image = notice.hints['image-data'];
    assert.deepEqual([image.width, image.height, image.channels, image.bits_per_sample], [cover.width, cover.height, 3, 8]);
    const rows = imageRows(image);
    for (let y = 0; y < cover.height; y++) assert.ok(rows[y].equals(cover.rows[y]), `row ${y} of the cover`);
    // The next song replaces it rather than stacking.
    const next = watch();
    await nextSong({ title: 'Night Chant', artist: 'Velasondra Temple Choir', album: '' });
    const [replacing] = await next.take(1, 'the next notification');
    assert.equal(replacing.summary, 'Night Chant');
    assert.equal(replacing.body, 'Velasondra Temple Choir');
    assert.equal(replacing.replaces_id, notice.id);
    assert.equal(notice.replaces_id, first.id);
    // A song without a picture shows the station's emblem.
    assertStationIcon(replacing);
  });

  it('a cover that fails to load leaves the station emblem', async () => {
    await station.fault('/art/jayamangala.png', { kind: 'status', status: 404 });
    try {
      const seen = watch();
      await nextSong({ title: 'Jayamangala Gatha', artist: 'Lumra Chanting Circle', album: 'Eight Victories', art: 'jayamangala' });
      const [notice] = await seen.take(1, 'the notification');
      assert.equal(notice.summary, 'Jayamangala Gatha');
      assertStationIcon(notice);
    } finally {
      await station.reset();
    }
  });

  it('a cover that is no PNG or JPEG picture (an SVG, an XPM, a TGA) shows the station emblem', async () => {
    const announce = (title, cover) =>
      page(`return await window.__lumraHost.invoke('notify_song', ${JSON.stringify({ title, artist: 'A', album: '', cover })});`);
    // Asked for directly, a real cover still shows.
    const real = watch();
    await announce('A real cover', `${stationBase}/art/metta-sutta.png`);
    const [shown] = await real.take(1, 'the notification with a real cover');
    const cover = await stationPicture('/art/metta-sutta.png');
    assert.deepEqual([shown.hints['image-data'].width, shown.hints['image-data'].height], [cover.width, cover.height]);
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="red"/></svg>';
    const xpm = '/* XPM */\nstatic char *x[] = {\n"2 2 1 1",\n". c #FF0000",\n"..",\n".."};\n';
    const tga = '\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\x20' + '\x7f'.repeat(12);
    for (const [what, body] of [
      ['svg', svg],
      ['xpm', xpm],
      ['tga', tga],
    ]) {
      const seen = watch();
      await announce(what, `${serviceBase}/__test/text?body=${encodeURIComponent(body)}`);
      const [notice] = await seen.take(1, `the notification with the ${what} cover`);
      assert.equal(notice.summary, what);
      assertStationIcon(notice);
    }
  });

  it('Do Not Disturb holds every one back; off again, the next song is announced', async () => {
    await showMain();
    await clickIn(desktop, app, 'main', '[data-testid="dnd"]', { scroll: true });
    await waitFor('Do Not Disturb on', () => page('return window.__lumraTest.player.getState().dndMode;'));
    await hideMain();
    const seen = watch();
    await nextSong({ title: 'Held Back', artist: 'Nobody', album: '' });
    await nextSong({ title: 'Held Back Too', artist: 'Nobody', album: '' });
    await showMain();
    await clickIn(desktop, app, 'main', '[data-testid="dnd"]', { scroll: true });
    await waitFor('Do Not Disturb off', () => page('return !window.__lumraTest.player.getState().dndMode;'));
    await hideMain();
    await nextSong({ title: 'Announced', artist: 'Somebody', album: '' });
    const notices = await seen.take(1, 'the song after Do Not Disturb');
    assert.deepEqual(
      notices.map((n) => n.summary),
      ['Announced'],
    );
  });

  it('the "Song notifications" setting off holds them back, and is stored', async () => {
    const seen = watch();
    await page('window.__lumraTest.ui.getState().setSongNotifications(false); return true;');
    assert.equal(await page("return localStorage.getItem('lumrafm_song_notifications');"), '0');
    await nextSong({ title: 'Not Announced', artist: 'Nobody', album: '' });
    await page('window.__lumraTest.ui.getState().setSongNotifications(true); return true;');
    assert.equal(await page("return localStorage.getItem('lumrafm_song_notifications');"), null);
    await nextSong({ title: 'Announced Again', artist: 'Somebody', album: '' });
    const notices = await seen.take(1, 'the song after the setting is on again');
    assert.deepEqual(
      notices.map((n) => n.summary),
      ['Announced Again'],
    );
  });

  it('station texts arrive as text: the summary as sent, the body escaped for a service that reads markup', async () => {
    const song = { title: '<b>Bold</b> & "Loud"', artist: '<i>Choir</i> & Friends', album: "Tom's <u>Album</u>" };
    const seen = watch();
    await nextSong(song);
    const [notice] = await seen.take(1, 'the notification');
    assert.equal(notice.summary, song.title);
    assert.equal(notice.body, '&lt;i&gt;Choir&lt;/i&gt; &amp; Friends\nTom&apos;s &lt;u&gt;Album&lt;/u&gt;');
  });

  it('a click on it shows and focuses the main window; a button drawn for it says so', async () => {
    const last = service.notices.at(-1);
    assert.deepEqual(last.actions, ['default', 'Show Lumra FM']);
    assert.equal((await app.window('main')).visible, false);
    await service.click(last.id);
    await waitFor('the main window shown', async () => (await app.window('main')).visible);
    await waitFor('the main window focused', async () => (await focused()) === 'main');
    await hideMain();
  });

  it('a dismissal on a service whose click invokes the action shows nothing', async () => {
    const last = service.notices.at(-1);
    await service.dismiss(last.id);
    await holdsFor('the main window hidden', async () => !(await app.window('main')).visible, 1500);
  });

  it('a service without markup or actions gets the texts as they are and no click action', async () => {
    await service.stop();
    service = await startNotificationService(desktop, ['body']);
    const song = { title: 'Plain <b>', artist: 'A & B', album: '' };
    const seen = watch();
    await nextSong(song);
    const [notice] = await seen.take(1, 'the notification');
    assert.equal(notice.body, 'A & B');
    assert.deepEqual(notice.actions, []);
  });

  it('without a notification service the player plays on and says so once', async () => {
    await service.stop();
    await nextSong({ title: 'Nobody Listens', artist: 'A', album: '' });
    await nextSong({ title: 'Nobody Listens Again', artist: 'A', album: '' });
    await waitFor('the log line', () => app.stderr.includes('song notifications unavailable'));
    assert.equal(app.stderr.split('song notifications unavailable').length - 1, 1, app.stderr);
    assert.equal(await page('return window.__lumraTest.player.getState().isPlaying;'), true);
    // A service that comes back gets the next song.
    service = await startNotificationService(desktop);
    const seen = watch();
    await nextSong({ title: 'Back Again', artist: 'A', album: '' });
    const [notice] = await seen.take(1, 'the notification');
    assert.equal(notice.summary, 'Back Again');
  });

  it('a service that takes the call and never answers holds up nothing: commands and the mini player go on', async () => {
    await service.stop();
    service = await startNotificationService(desktop, ['--hang']);
    // The bus gives up on an unanswered call after 25 s; a UI thread waiting on it would answer
    // nothing until then. The bound is generous for a loaded machine yet well short of that.
    const started = Date.now();
    const bound = 15000;
    const seen = watch();
    await nextSong({ title: 'Stuck', artist: 'A', album: '' });
    await seen.take(1, 'the call the service keeps');
    const heardAt = Date.now() - started;
    assert.equal(await page("return await window.__lumraHost.invoke('store_get', { key: 'never-set' });"), null);
    const storeAt = Date.now() - started;
    await app.request({ op: 'open_mini_task' });
    await waitFor('the mini page', async () => (await app.window('mini'))?.visible, { timeout: bound });
    await app.waitForPage('mini');
    await page("await window.__lumraHost.invoke('close_mini_player'); return true;");
    await waitFor('the mini window closed', async () => !(await app.window('mini'))?.visible, { timeout: bound });
    const took = Date.now() - started;
    assert.ok(took < bound, `the song and commands took ${took} ms (call kept at ${heardAt} ms, store_get back at ${storeAt} ms)`);
    // Songs that come meanwhile do not queue up behind the kept call: once the bus gives up on
    // it, only the newest is sent.
    await hideMain();
    await nextSong({ title: 'Superseded', artist: 'A', album: '' });
    await nextSong({ title: 'Newest', artist: 'A', album: '' });
    const calls = await seen.take(2, 'the newest song once the kept call timed out', 40000);
    assert.deepEqual(
      calls.map((n) => n.summary),
      ['Stuck', 'Newest'],
    );
    // Once the stuck service is gone, the next one is used.
    await service.stop();
    service = await startNotificationService(desktop);
    const next = watch();
    await nextSong({ title: 'Unstuck', artist: 'A', album: '' });
    const [notice] = await next.take(1, 'the notification');
    assert.equal(notice.summary, 'Unstuck');
  });

  it('only the main window may ask for one', async () => {
    await page('window.__lumraTest.player.getState().pause(); return true;');
    const refusal = await page(`
      return await window.__lumraHost.invoke('notify_song', { title: 'T', artist: 'A', album: '', cover: '' }).then(() => 'sent', (e) => e.message);`);
    assert.equal(refusal, 'sent');
    await app.request({ op: 'open_mini_task' });
    await waitFor('the mini page', async () => (await app.window('mini'))?.visible);
    await app.waitForPage('mini');
    const fromMini = await app.eval(
      'mini',
      `return await window.__lumraHost.invoke('notify_song', { title: 'T', artist: 'A', album: '', cover: '' }).then(() => 'sent', (e) => e.message);`,
    );
    assert.equal(fromMini, 'Command notify_song not allowed by ACL');
  });

  it('a quit while the service holds a call ends the player at once, cleanly', async () => {
    await service.stop();
    service = await startNotificationService(desktop, ['--hang']);
    await page("await window.__lumraHost.invoke('close_mini_player'); return true;");
    await page('window.__lumraTest.player.getState().play(); return true;');
    await waitFor('playing', () => page('return window.__lumraTest.player.getState().isPlaying;'), { timeout: 30000 });
    await showMain();
    await hideMain();
    const seen = watch();
    const started = Date.now();
    await nextSong({ title: 'Last Words', artist: 'A', album: '' });
    await seen.take(1, 'the call the service keeps');
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
    const took = Date.now() - started;
    assert.ok(took < 15000, `the quit took until ${took} ms`);
  });
});
