// While the stream plays the player asks the desktop not to suspend the machine, and lets go
// when it stops: against a stand-in session manager and a stand-in inhibit portal on the
// test's session bus, each recording what the player asks.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { holdsFor, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { startDesktopService } from './desktop_kit.mjs';
import { station } from './station_kit.mjs';
import { setPlaying, startApp } from './views_kit.mjs';

// GTK's flag for suspending the session (GTK_APPLICATION_INHIBIT_SUSPEND); the session manager
// and the portal count it the same way.
const SUSPEND = 4;
const REASON = 'Playing Lumra FM';

// Each stand-in's way of naming a request and the call that ends it.
const SERVICES = [
  { name: 'session-manager', id: (c) => c.cookie, ends: (c) => c.call === 'Uninhibit' && c.known, endOf: (c) => c.cookie },
  { name: 'portal', id: (c) => c.handle, ends: (c) => c.call === 'Close', endOf: (c) => c.handle },
];

describe('no idle suspend while the stream plays', () => {
  for (const kind of SERVICES) {
    describe(`through the ${kind.name}`, () => {
      let desktop;
      let service;
      let app;

      before(async () => {
        desktop = await startDesktop();
        // GTK looks for the service when the application starts.
        service = await startDesktopService(desktop, kind.name);
        app = await startApp(desktop);
      });

      after(async () => {
        if (desktop) await stopDesktop(desktop);
      });

      const inhibits = () => service.calls.filter((c) => c.call === 'Inhibit');
      const ends = () => service.calls.filter(kind.ends);

      it('asks nothing while the player is stopped', async () => {
        // The page has told the host its stopped state by the time its volume reached the host's
        // media state; a short while more shows that nothing follows it.
        await holdsFor('no request while stopped', () => service.calls.length === 0, 1500);
      });

      it('asks once when playback starts, with the reason the desktop shows, and lets go when it stops', async () => {
        await station.reset();
        for (let round = 1; round <= 2; round++) {
          await setPlaying(app, true);
          const asked = await waitFor('a request', () => inhibits()[round - 1]);
          assert.equal(asked.reason, REASON);
          assert.equal(asked.flags & SUSPEND, SUSPEND, `suspend among the flags: ${asked.flags}`);
          assert.equal(asked.flags & ~SUSPEND, 0, `nothing but suspend: ${asked.flags}`);
          if (kind.name === 'session-manager') assert.equal(asked.app_id, 'org.lumrafm.fm.desktop');
          // The song and volume snapshots while it plays ask nothing more.
          await app.eval('main', 'window.__lumraTest.player.getState().setVolume(0.3); return true;');
          await holdsFor('one request while playing', () => inhibits().length === round && ends().length === round - 1, 1500);

          await setPlaying(app, false);
          const ended = await waitFor('the request let go', () => ends()[round - 1]);
          assert.equal(kind.endOf(ended), kind.id(asked), 'the request the player was given is the one it ends');
        }
        assert.equal(service.calls.length, 4, JSON.stringify(service.calls));
      });
    });
  }
});

describe('a session manager that takes the request and never answers', () => {
  let desktop;

  before(async () => {
    desktop = await startDesktop();
  });

  after(async () => {
    if (desktop) await stopDesktop(desktop);
  });

  it('holds up nothing, and playback toggled meanwhile asks no more of it', async () => {
    await station.reset();
    const service = await startDesktopService(desktop, 'session-manager', { hang: true });
    const app = await startApp(desktop);
    await setPlaying(app, true);
    await waitFor('the request', () => service.calls.length === 1);
    // The bus gives up on an unanswered call after 25 s; a UI thread waiting on it would answer
    // nothing until then. The bound is generous for a loaded machine yet well short of that.
    const started = Date.now();
    const bound = 15000;
    assert.equal(await app.eval('main', "return await window.__lumraHost.invoke('store_get', { key: 'never-set' });"), null);
    await setPlaying(app, false);
    await setPlaying(app, true);
    const took = Date.now() - started;
    assert.ok(took < bound, `a command and a pause and play took ${took} ms`);
    await holdsFor('still the one request', () => service.calls.length === 1, 1000);
  });
});
