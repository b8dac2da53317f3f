import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { openableAddress } from '../src/bridge/openableAddress';
import { webAddress } from '../src/update/updateCheck';

// The same table the host's rule is tested against, so the two cannot drift apart.
const table = JSON.parse(readFileSync(join(__dirname, '../../tests/open_url_cases.json'), 'utf8')) as {
  cases: { url: string; openable: boolean }[];
};

describe('openable address', () => {
  it('reads the whole shared table', () => {
    expect(table.cases.length).toBeGreaterThanOrEqual(58);
  });

  it.each(table.cases.map((c) => [c.url, c.openable] as const))('%j openable: %j', (url, openable) => {
    expect(openableAddress(url)).toBe(openable);
  });
});

describe('download address under the host rule', () => {
  it.each([
    ['HTTPS://lumrafm.org/x.deb', 'https://lumrafm.org/x.deb'],
    ['https://-x.org/x.deb', null],
    ['mailto:info@lumrafm.org', null],
    ['tel:0112345678', null],
  ])('%j is handed on as %j', (candidate, expected) => {
    expect(webAddress(candidate)).toBe(expected);
  });
});
