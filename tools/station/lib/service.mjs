// The maker's web service: station configuration, promotions, update check, the site root,
// and helper routes for the host's fetch tests.
import { ControlError, createApp, baseOf } from './http-kit.mjs';
import { configRecord, updateRecord } from './catalog.mjs';
import { PROMOTION_PICTURES, PromotionsSource } from './promotions.mjs';
import { artPicture } from './png.mjs';
import { schemeFromQuery, websitePage } from './pages.mjs';

export const MAX_TEST_JSON = 10 * 1024 * 1024;

// A valid JSON document of exactly `bytes` bytes (or the smallest one when fewer are asked):
// whole items, then one padding string that fills the rest.
export function jsonOfSize(bytes) {
  const head = `{"bytes":${bytes},"items":[`;
  const tail = ']}';
  const item = '"lumra-fm-0123456789",';
  const room = bytes - head.length - tail.length;
  if (room < 2) return `{"bytes":${bytes}}`;
  const n = Math.floor((room - 2) / item.length);
  const pad = room - n * item.length - 2;
  return `${head}${item.repeat(n)}"${'x'.repeat(pad)}"${tail}`;
}

export function createService({ stationBase }) {
  let offer = { available: false };
  const pictures = new Map();
  const promotions = new PromotionsSource();
  // A test's own configuration record, served as it is; undefined serves the default.
  let config;

  function json(value) {
    return { type: 'application/json; charset=utf-8', body: JSON.stringify(value) };
  }

  const routes = new Map([
    ['/desktop/config.json', (req) => json(config === undefined ? configRecord(stationBase, baseOf(req)) : config)],
    ['/promotion/ads.json', (req) => json(promotions.document(baseOf(req)))],
    ['/api/update.php', (req, res, url) => json({ data: updateRecord(offer, url.searchParams.get('current_version'), baseOf(req)) })],
    ['/', (req, res, url) => ({ type: 'text/html; charset=utf-8', body: websitePage(schemeFromQuery(url.searchParams)) })],
    [
      '/__test/json',
      (req, res, url) => {
        const raw = url.searchParams.get('bytes') ?? '1024';
        if (!/^\d{1,9}$/.test(raw) || Number(raw) > MAX_TEST_JSON) {
          throw new ControlError(400, `bytes must be a whole number up to ${MAX_TEST_JSON}`);
        }
        return { type: 'application/json', body: jsonOfSize(Number(raw)) };
      },
    ],
    ['/__test/headers', (req) => json(req.headers)],
    ['/__test/text', (req, res, url) => ({ type: 'text/html; charset=utf-8', body: url.searchParams.get('body') ?? '' })],
  ]);

  function pictureRoute(req, res, url) {
    const name = url.pathname.slice('/promotion/img/'.length);
    if (!PROMOTION_PICTURES.includes(name)) return { status: 404, type: 'application/json', body: '{"error":"not found"}' };
    if (!pictures.has(name)) {
      const wide = name.startsWith('banner');
      pictures.set(name, artPicture(name, wide ? 960 : 400, wide ? 360 : 300));
    }
    return { type: 'image/png', body: pictures.get(name), headers: { 'Cache-Control': 'public, max-age=3600' } };
  }

  const app = createApp({
    name: 'service',
    routes,
    prefixRoutes: [{ prefix: '/promotion/img/', handler: pictureRoute }],
    control: {
      update(body) {
        if (typeof body.available !== 'boolean') throw new ControlError(400, 'available must be true or false');
        const next = { available: body.available };
        for (const key of ['current_version', 'latest_version', 'download_url']) {
          if (key in body) {
            if (typeof body[key] !== 'string') throw new ControlError(400, `${key} must be a text`);
            next[key] = body[key];
          }
        }
        if ('changelog' in body) next.changelog = body.changelog;
        offer = next;
        return { update: offer };
      },
      promotions: (body) => promotions.control(body),
      config(body) {
        if (!Object.hasOwn(body, 'document')) throw new ControlError(400, 'document must be given (null restores the default)');
        config = body.document === null ? undefined : body.document;
        return { config: config === undefined ? 'default' : 'custom' };
      },
    },
    state: () => ({
      update: offer,
      promotions: promotions.override === undefined ? 'default' : 'custom',
      config: config === undefined ? 'default' : 'custom',
    }),
    onReset: () => {
      offer = { available: false };
      config = undefined;
      promotions.reset();
    },
  });
  return app;
}
