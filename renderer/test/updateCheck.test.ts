import { DOCUMENT_CAP_BYTES } from '../src/app/cappedRead';
import { describe, expect, it, vi } from 'vitest';
import { checkForUpdate, offerFromAnswer, updateCheckAddress, webAddress } from '../src/update/updateCheck';

const RECORD = {
  update_available: true,
  current_version: '1.0.0',
  latest_version: '1.1.0',
  changelog: { features: ['Faster start', 'A new style'] },
  download_url: 'https://lumrafm.org/downloads/lumra-fm-1.1.0.deb',
};

describe('update request', () => {
  it('asks with the version and the platform value, unescaped', () => {
    expect(updateCheckAddress('http://127.0.0.1:8781/api/update.php', '1.0.0', 'linux')).toBe(
      'http://127.0.0.1:8781/api/update.php?current_version=1.0.0&device=linux',
    );
  });
});

describe('update record rules', () => {
  it.each([
    ['no data member', { other: RECORD }],
    ['data null', { data: null }],
    ['update_available false', { data: { ...RECORD, update_available: false } }],
    ['update_available as text', { data: { ...RECORD, update_available: 'true' } }],
    ['an answer that is not an object', 'update'],
    ['null', null],
  ])('offers nothing for %s', (_, answer) => {
    expect(offerFromAnswer(answer)).toBeNull();
  });

  it('offers the record as it is, even when both versions are equal', () => {
    expect(offerFromAnswer({ data: { ...RECORD, latest_version: '1.0.0' } })).toEqual({
      currentVersion: '1.0.0',
      latestVersion: '1.0.0',
      features: ['Faster start', 'A new style'],
      downloadUrl: RECORD.download_url,
    });
  });

  it.each([
    ['no changelog', undefined],
    ['a changelog without features', {}],
    ['features that are not a list', { features: 'all of them' }],
  ])('shows an empty change list for %s', (_, changelog) => {
    expect(offerFromAnswer({ data: { ...RECORD, changelog } })?.features).toEqual([]);
  });
});

describe('update check', () => {
  const answer = (body: string) => vi.fn(async () => new Response(body));

  it('reads the answer whatever the status, and logs nothing for "no update"', async () => {
    const log = vi.fn();
    const failing = vi.fn(async () => new Response(JSON.stringify({ data: RECORD }), { status: 503 }));
    expect(await checkForUpdate('u', { fetch: failing, log })).toMatchObject({ latestVersion: '1.1.0' });
    expect(await checkForUpdate('u', { fetch: answer('{"data":{"update_available":false}}'), log })).toBeNull();
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    ['an answer that is not JSON', answer('<html>busy</html>')],
    ['a failed request', vi.fn(async () => Promise.reject(new TypeError('Load failed')))],
    ['an answer past the size cap', answer(`{"data":{"update_available":true}}${' '.repeat(DOCUMENT_CAP_BYTES)}`)],
  ])('logs "Update check failed" for %s and offers nothing', async (_, fetch) => {
    const log = vi.fn();
    expect(await checkForUpdate('u', { fetch, log })).toBeNull();
    expect(log).toHaveBeenCalledWith('Update check failed', expect.any(Error));
  });
});

describe('download address', () => {
  it.each([
    ['https://lumrafm.org/downloads/x.deb', 'https://lumrafm.org/downloads/x.deb'],
    ['http://127.0.0.1:8781/downloads/', 'http://127.0.0.1:8781/downloads/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['lumra://localhost/index.html', null],
    ['downloads/x.deb', null],
    ['', null],
  ])('%j is handed on as %j', (candidate, expected) => {
    expect(webAddress(candidate)).toBe(expected);
  });
});
