// The main window as a screen reader meets it: the accessibility tree read over AT-SPI (with
// pyatspi, as Orca does), not the page's own attributes. Every control that acts like a button
// is a button there, under its name.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

let desktop;
let app;

const BUTTON_ROLES = new Set(['push button', 'toggle button']);

/** The player's accessibility tree: [role, name, states] per object, depth first. */
async function tree() {
  const script = path.join(h.root, 'tests/e2e/a11y_tree.py');
  const text = await h.run('/usr/bin/python3', [script, 'lumra-fm'], { env: desktop.env, timeout: 60000 });
  return JSON.parse(text);
}

describe('the accessibility tree', { timeout: 180000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    // The harness keeps toolkits off the accessibility bus; this test wants them on it.
    app = await h.launch(desktop, { env: { NO_AT_BRIDGE: '0' } });
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('shows every button of the main window as a button under its name', async () => {
    // The page's buttons and the name each one carries: its label, else its text as drawn
    // (capitals included), else its title.
    const buttons = await app.eval(
      'main',
      `return [...document.querySelectorAll('button')]
         .filter((b) => b.getClientRects().length > 0 && !b.closest('[aria-hidden="true"]'))
         .filter((b) => !b.hasAttribute('role') || b.getAttribute('role') === 'button')
         .map((b) => b.getAttribute('aria-label') || b.innerText.replace(/\\s+/g, ' ').trim() || b.getAttribute('title'));`,
    );
    assert.ok(!buttons.includes(''), `a button without a name: ${buttons}`);
    assert.ok(buttons.includes('Sleep Timer'), `the page's buttons: ${buttons}`);
    const nodes = await h.waitFor(
      'the page in the accessibility tree',
      async () => {
        const all = await tree().catch(() => null);
        return all && all.some(([, name]) => name === 'Sleep Timer') ? all : null;
      },
      { timeout: 60000, interval: 1000 },
    );
    const roleOf = new Map();
    for (const [role, name] of nodes) if (name) roleOf.set(name, [...(roleOf.get(name) ?? []), role]);
    const wrong = buttons.filter((name) => !(roleOf.get(name) ?? []).some((role) => BUTTON_ROLES.has(role)));
    assert.deepEqual(
      wrong.map((name) => [name, roleOf.get(name) ?? 'absent']),
      [],
      'controls a screen reader does not hear as buttons',
    );
    assert.deepEqual(
      nodes.filter(([role]) => role === 'combo box').map(([, name]) => name),
      [],
      'combo boxes in the main window',
    );
  });
});
