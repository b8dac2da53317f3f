// The main window without a mouse: real key presses through the X server walk the controls in
// order with a visible focus ring, play and pause, switch tabs, move the sliders and open and
// close the sleep dialog; a real click shows no ring.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickIn, launch, run, settled, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { playIcon } from './views_kit.mjs';

let desktop;
let app;

before(async () => {
  desktop = await startDesktop();
  app = await launch(desktop);
  await app.waitForPage('main');
  await waitFor('the main layout', () => page('return document.querySelector(\'[data-testid="sidebar"]\') !== null'));
  const { xid } = await app.window('main');
  await run('xdotool', ['windowactivate', '--sync', String(xid)], { env: desktop.env });
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

const page = (body) => app.eval('main', body);
const press = (...keys) => run('xdotool', ['key', '--delay', '40', ...keys], { env: desktop.env });

/** What has the focus: its test id or, failing that, the name a listener hears, and its ring. */
const FOCUSED = `
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const style = getComputedStyle(el);
  return {
    id: el.dataset.testid ?? null,
    name: (el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent || '').trim(),
    ring: el.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2
      ? style.outlineColor : null,
    inDialog: el.closest('[role="dialog"]')?.getAttribute('aria-label') ?? null,
  };
`;
const focused = () => page(FOCUSED);
// The theme's --saffron, #c45e1a.
const SAFFRON = 'rgb(196, 94, 26)';

/**
 * Presses a key that moves the focus and waits until the page has moved it: the key reaches
 * the page through the X server and the window system, after xdotool has returned.
 */
async function step(key) {
  await page('window.__focusBefore = document.activeElement; return true;');
  await press(key);
  // Under load the page can be caught between the old element's blur and the new one's focus
  // (the body holds it for that moment), so wait for an element that is not the body.
  await waitFor(
    `the focus to move on ${key}`,
    () => page('const el = document.activeElement; return el !== window.__focusBefore && el !== document.body;'),
    // A key can take seconds to come through the X server when the machine is busy.
    { timeout: 15000, interval: 50 },
  );
  return focused();
}

/** Presses Tab until `wanted` has the focus; returns every stop on the way, in order. */
async function tabTo(wanted, { limit = 60, back = false, rings = false } = {}) {
  const stops = [];
  for (let i = 0; i < limit; i++) {
    let now = await step(back ? 'shift+Tab' : 'Tab');
    if (rings && now) {
      // Some controls fade their look in, the ring with it: judge it once it has settled.
      now = await waitFor(
        'the ring',
        async () => {
          const settled = await focused();
          return settled?.ring === SAFFRON ? settled : null;
        },
        { timeout: 2000, interval: 50 },
      ).catch(() => now);
    }
    stops.push(now);
    if (now && wanted(now)) return stops;
  }
  assert.fail(`never reached the wanted control; stops: ${JSON.stringify(stops.map((s) => s?.id ?? s?.name))}`);
}

/** Focus back at the top of the page, as after the window opened. */
async function fromTheTop() {
  await page('document.activeElement?.blur(); return true;');
}

const activeTab = () => page('return document.querySelector(\'[role="tab"][aria-selected="true"]\')?.textContent.trim() ?? null');

describe('keyboard', () => {
  it('Tab walks title bar, sidebar, view and player bar in order, each stop with the saffron ring', async () => {
    await fromTheTop();
    const stops = await tabTo((s) => s.id === 'volume', { rings: true });
    const order = stops.map((s) => s?.id ?? s?.name);
    const at = (key) => {
      const i = order.indexOf(key);
      assert.ok(i >= 0, `${key} reached; order: ${JSON.stringify(order)}`);
      return i;
    };
    const landmarks = [
      'Minimize',
      'Close',
      'tab-home',
      'tab-settings',
      'sleep-timer',
      'dnd',
      'theme-switch',
      'play-live',
      'play',
      'mute',
      'volume',
    ];
    const positions = landmarks.map(at);
    assert.deepEqual(
      [...positions].sort((a, b) => a - b),
      positions,
      `order: ${JSON.stringify(order)}`,
    );
    for (const stop of stops) {
      assert.ok(stop, 'the focus never falls out of the page');
      assert.equal(stop.ring, SAFFRON, `a saffron ring on ${stop.id ?? stop.name}`);
    }
  });

  it('Space on the play button starts the stream and pauses it again', async () => {
    await fromTheTop();
    await tabTo((s) => s.id === 'play');
    assert.equal(await playIcon(app), 'play');
    await press('space');
    await waitFor('playing', async () => (await playIcon(app)) === 'pause', { timeout: 30000, interval: 200 });
    assert.equal((await focused()).id, 'play', 'the focus stays on the button');
    await press('space');
    await waitFor('paused', async () => (await playIcon(app)) === 'play', { timeout: 15000, interval: 200 });
  });

  it('the volume slider moves with the arrow keys', async () => {
    await fromTheTop();
    await tabTo((s) => s.id === 'volume');
    const percent = () => page('return document.querySelector(\'[data-testid="volume-percent"]\').textContent');
    const before = Number.parseInt(await percent(), 10);
    await press('Left', 'Left', 'Left');
    await waitFor('three steps down', async () => Number.parseInt(await percent(), 10) === before - 3, { timeout: 5000 });
    await press('Right');
    await waitFor('one step up', async () => Number.parseInt(await percent(), 10) === before - 2, { timeout: 5000 });
  });

  it('Enter chooses a tab, and the arrow keys move between the tabs', async () => {
    await fromTheTop();
    await tabTo((s) => s.id === 'tab-home');
    assert.equal((await step('Tab')).id, 'tab-schedule');
    assert.equal(await activeTab(), 'Now Playing', 'moving the focus chooses nothing');
    await press('Return');
    await waitFor('the schedule', async () => (await activeTab()) === 'Schedule', { timeout: 5000 });
    assert.equal(await page('return document.querySelector(\'[data-testid="schedule-view"]\') !== null'), true);
    assert.equal((await step('Down')).id, 'tab-history');
    await press('space');
    await waitFor('the history', async () => (await activeTab()) === 'History', { timeout: 5000 });
    await press('Home', 'Return');
    await waitFor('back home', async () => (await activeTab()) === 'Now Playing', { timeout: 5000 });
  });

  it('the sleep dialog opens from the keyboard with the focus inside, its slider moves, Escape closes it and the focus returns', async () => {
    const dialogOpen = () => page('return document.querySelector(\'[role="dialog"][aria-label="Sleep Timer"]\') !== null');
    const minutes = () => page('return document.querySelector(\'[data-testid="sleep-custom-minutes"]\')?.textContent ?? null');
    await fromTheTop();
    await tabTo((s) => s.id === 'sleep-timer');
    await press('Return');
    await waitFor('the dialog', dialogOpen, { timeout: 5000 });
    await waitFor('the focus inside it', async () => (await focused())?.inDialog === 'Sleep Timer', { timeout: 5000 });
    const first = await focused();
    assert.equal(first.inDialog, 'Sleep Timer', 'the focus moved into the dialog');
    assert.equal(first.name, 'Close');
    // Tab stays inside the dialog, round and round.
    const stops = await tabTo((s) => s.name === 'Set');
    assert.ok(
      stops.every((s) => s.inDialog === 'Sleep Timer'),
      JSON.stringify(stops),
    );
    assert.equal((await step('Tab')).name, 'Close', 'after the last control comes the first again');
    await tabTo((s) => s.name === 'Custom duration in minutes');
    await press('Right', 'Right', 'Right', 'Left');
    await waitFor('32 minutes', async () => (await minutes()) === '32', { timeout: 5000 });

    await press('Escape');
    await waitFor('the dialog closed', async () => !(await dialogOpen()), { timeout: 5000 });
    await waitFor('the focus back', async () => (await focused())?.id === 'sleep-timer', { timeout: 5000 });
    // The button fades its look in, the ring with it.
    await waitFor('the ring on it', async () => (await focused())?.ring === SAFFRON, { timeout: 3000, interval: 50 });
    assert.equal(await page('return window.__lumraTest.player.getState().sleepTimer.active'), false, 'Escape starts nothing');
  });

  it('a real click moves no ring into view', async () => {
    await clickIn(desktop, app, 'main', '[data-testid="tab-history"]');
    await waitFor('the history', async () => (await activeTab()) === 'History', { timeout: 5000 });
    const after = await focused();
    assert.equal(after?.ring ?? null, null, `no ring after a click: ${JSON.stringify(after)}`);
    await clickIn(desktop, app, 'main', '[data-testid="tab-home"]');

    // Nor does a sleep dialog opened and closed with the mouse.
    const dialog = '[role="dialog"][aria-label="Sleep Timer"]';
    await clickIn(desktop, app, 'main', '[data-testid="sleep-timer"]');
    await waitFor('the dialog', () => page(`return document.querySelector('${dialog}') !== null`), { timeout: 5000 });
    // A ring fades in: judged once the focus is inside and every fade has ended.
    await waitFor('the focus inside it', async () => (await focused())?.inDialog === 'Sleep Timer', { timeout: 5000 });
    await settled(app, 'main', 'body');
    const inside = await focused();
    assert.equal(inside?.inDialog ?? null, 'Sleep Timer', 'the dialog has the focus');
    assert.equal(inside.ring, null, `no ring in a dialog opened with a click: ${JSON.stringify(inside)}`);
    await clickIn(desktop, app, 'main', `${dialog} button[aria-label="Close"]`);
    await waitFor('closed', () => page(`return document.querySelector('${dialog}') === null`), { timeout: 5000 });
    await settled(app, 'main', 'body');
    const back = await focused();
    assert.equal(back?.ring ?? null, null, `no ring after closing with a click: ${JSON.stringify(back)}`);
  });
});
