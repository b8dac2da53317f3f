// The sleep dialog in the real program: opened from the sidebar, driven with the real pointer
// and keyboard, and a timer running out pausing the real stream from the local station.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickAt, clickIn, launch, onScreen, run, settled, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { station } from './station_kit.mjs';

let desktop;
let app;

before(async () => {
  desktop = await startDesktop();
  app = await launch(desktop);
  await app.waitForPage('main');
  await waitFor('the main layout', () => page('return document.querySelector(\'[data-testid="sidebar"]\') !== null'));
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

const page = (body) => app.eval('main', body);
const byText = (text, scope = 'document') =>
  `[...${scope}.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;
const DIALOG = 'document.querySelector(\'[role="dialog"][aria-label="Sleep Timer"]\')';
const SLIDER = `${DIALOG}?.querySelector('input[type="range"]')`;
const xdo = (...args) => run('xdotool', args, { env: desktop.env });

/** A real pointer click at the centre of the element the expression finds. */
const click = (expression) => clickIn(desktop, app, 'main', { expression });

const isOpen = () => page(`return ${DIALOG} !== null`);
async function openDialog() {
  // Found by its id: while a timer runs the button also carries the minutes left.
  await click('document.querySelector(\'[data-testid="sleep-timer"]\')');
  await waitFor('the sleep dialog', isOpen);
  // Let the fade-in finish so the pointer meets the card where it stays.
  await settled(app, 'main', 'body');
}
async function choose(label) {
  await click(byText(label, DIALOG));
  await waitFor('the dialog closed', async () => !(await isOpen()));
}
/** "1h 2m 5s" back to seconds. */
function seconds(text) {
  const m = /^(?:(\d+)h )?(?:(\d+)m )?(\d+)s$/.exec(text ?? '');
  assert.ok(m, `a remaining-time text: ${text}`);
  return Number(m[1] ?? 0) * 3600 + Number(m[2] ?? 0) * 60 + Number(m[3]);
}
/** The dialog shows a timer of `minutes` set at `since` (or a little later), counted down. */
async function assertCountingFrom(minutes, since) {
  const left = seconds(await remaining());
  const gone = (Date.now() - since) / 1000;
  assert.ok(left <= minutes * 60 && left >= minutes * 60 - gone - 1, `${left} s left ${gone} s after a ${minutes}-minute choice`);
}
const remaining = () => page(`return ${DIALOG}?.querySelector('[data-testid="sleep-remaining"]')?.textContent ?? null`);
const customMinutes = () => page(`return ${DIALOG}?.querySelector('[data-testid="sleep-custom-minutes"]')?.textContent ?? null`);
/** Puts the slider at an end from the keyboard, as a listener can: click it, then Home or End. */
async function sliderTo(key) {
  await click(SLIDER);
  await waitFor('the slider focused', () => page(`return document.activeElement === ${SLIDER}`));
  await xdo('key', key);
  await waitFor(`the slider at ${key}`, async () => (await customMinutes()) === (key === 'Home' ? '1' : '180'));
}

describe('sleep dialog', () => {
  it('a quick choice starts a timer, and a second one replaces it', async () => {
    await openDialog();
    assert.equal(await remaining(), null);
    let since = Date.now();
    await choose('5 min');
    await openDialog();
    await assertCountingFrom(5, since);
    since = Date.now();
    await choose('2 hours');
    await openDialog();
    await assertCountingFrom(120, since);
    const first = await remaining();
    await waitFor('the countdown', async () => (await remaining()) !== first, { timeout: 3000 });
  });

  it('"Set" starts the custom duration at the slider\'s ends, 1 and 180 minutes', async () => {
    await sliderTo('Home');
    let since = Date.now();
    await choose('Set');
    await openDialog();
    await assertCountingFrom(1, since);
    assert.equal(await customMinutes(), '30', 'a new opening starts again at 30');
    await sliderTo('End');
    since = Date.now();
    await choose('Set');
    await openDialog();
    await assertCountingFrom(180, since);
  });

  it('"Cancel Timer" ends the timer', async () => {
    await click(byText('Cancel Timer', DIALOG));
    await waitFor('the dialog closed', async () => !(await isOpen()));
    await openDialog();
    assert.equal(await remaining(), null);
  });

  it('the X and the backdrop close it without starting anything; the slider starts at 30 again', async () => {
    await sliderTo('Home');
    await click(`${DIALOG}.querySelector('button[aria-label="Close"]')`);
    await waitFor('closed by the X', async () => !(await isOpen()));
    await openDialog();
    assert.equal(await customMinutes(), '30');
    // The backdrop, well away from the card: near the window's bottom left corner.
    const height = await page('return innerHeight');
    await clickAt(desktop, ...(await onScreen(desktop, app, 'main', 40, height - 40)));
    await waitFor('closed by the backdrop', async () => !(await isOpen()));
    await openDialog();
    assert.equal(await remaining(), null);
    await click(`${DIALOG}.querySelector('button[aria-label="Close"]')`);
    await waitFor('closed by the X', async () => !(await isOpen()));
  });

  it('a 1-minute timer pauses the real stream within its last second, the open dialog staying', async () => {
    const playing = () => page('return window.__lumraTest.player.getState().isPlaying');
    await click('document.querySelector(\'[data-testid="play"]\')');
    await waitFor('playback', playing, { timeout: 60000 }).catch(async (error) => {
      const s = await page('const s = window.__lumraTest.player.getState(); return [s.isLoading, s.isBuffering, s.error]');
      assert.fail(`${error.message}: loading, buffering, error = ${JSON.stringify(s)}`);
    });
    await waitFor('the station counting the player', async () => (await station.listeners()) === 1, { timeout: 15000 });

    // The page's own clock notes when the timer starts and when playback stops, so a busy
    // machine's slow polling does not blur the measure.
    await page(
      `const p = window.__lumraTest.player;
       window.__e2eSleep = { setAt: null, pausedAt: null };
       p.subscribe((s) => {
         const e = window.__e2eSleep;
         if (s.sleepTimer.active && e.setAt === null) e.setAt = s.sleepTimer.endTime - 60000;
         if (e.setAt !== null && !s.isPlaying && e.pausedAt === null) e.pausedAt = Date.now();
       });
       return true;`,
    );
    await openDialog();
    await sliderTo('Home');
    await choose('Set');
    await openDialog();
    await waitFor('playback paused', async () => !(await playing()), { timeout: 90000, interval: 200 });
    const { setAt, pausedAt } = await page('return window.__e2eSleep');
    const elapsed = (pausedAt - setAt) / 1000;
    // The last tick before the end comes within its final second; a busy machine may run it late.
    assert.ok(elapsed >= 59 && elapsed < 62, `paused after ${elapsed} s`);
    assert.equal(await page("return document.querySelector('[data-testid=\"play\"]').getAttribute('aria-label')"), 'Play');
    await waitFor('the station losing its listener', async () => (await station.listeners()) === 0, { timeout: 15000 });
    assert.equal(await isOpen(), true);
    assert.equal(await remaining(), null);
  });
});
