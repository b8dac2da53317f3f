// Plain HTML pages of the station and of the station's web site. Each page follows the
// colour scheme it is given: a "color-scheme" (or "theme") query of "dark" or "light" wins,
// otherwise the embedding frame's or the system's preference applies through the media query.
import { SCHEDULE, STATION_NAME } from './catalog.mjs';

export function escapeHtml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

export function schemeFromQuery(searchParams) {
  const value = (searchParams.get('color-scheme') ?? searchParams.get('theme') ?? '').toLowerCase();
  return value === 'dark' || value === 'light' ? value : null;
}

const LIGHT = '--bg:#fbf7f2;--fg:#2a1a10;--muted:#7a6555;--line:#e6d9cc;--accent:#c45e1a;';
const DARK = '--bg:#17110d;--fg:#f5ece4;--muted:#b09a88;--line:#3a2c22;--accent:#f08a3c;';

function page(title, scheme, body) {
  const forced = scheme ? `:root{color-scheme:${scheme};${scheme === 'dark' ? DARK : LIGHT}}` : '';
  return `<!doctype html>
<html lang="en" data-color-scheme="${scheme ?? 'auto'}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="${scheme ?? 'light dark'}">
<title>${escapeHtml(title)}</title>
<style>
:root{color-scheme:light dark;${LIGHT}}
@media (prefers-color-scheme: dark){:root{${DARK}}}
${forced}
body{margin:0;padding:16px;font:14px/1.5 system-ui,sans-serif;background:var(--bg);color:var(--fg)}
h1{font-size:18px;margin:0 0 12px}
table{width:100%;border-collapse:collapse}
td,th{padding:8px;border-bottom:1px solid var(--line);text-align:left}
th{color:var(--muted);font-weight:600}
.time{color:var(--muted);white-space:nowrap}
a{color:var(--accent)}
</style>
</head>
<body>
${body}
</body>
</html>
`;
}

export function schedulePage(scheme) {
  const rows = SCHEDULE.map(
    (p) => `<tr><td>${escapeHtml(p.days)}</td><td class="time">${escapeHtml(p.time)}</td><td>${escapeHtml(p.title)}</td></tr>`,
  ).join('\n');
  return page(
    `${STATION_NAME} programme schedule`,
    scheme,
    `<h1>${STATION_NAME} programme schedule</h1>
<table id="schedule"><thead><tr><th>Days</th><th>Time</th><th>Programme</th></tr></thead>
<tbody>
${rows}
</tbody></table>`,
  );
}

export function historyPage(scheme, entries) {
  const rows = entries
    .map((e) => {
      const at = new Date(e.played_at * 1000).toISOString().slice(11, 19);
      return `<tr><td class="time">${at} UTC</td><td>${escapeHtml(e.song.title)}</td><td>${escapeHtml(e.song.artist)}</td></tr>`;
    })
    .join('\n');
  return page(
    `${STATION_NAME} play history`,
    scheme,
    `<h1>${STATION_NAME} play history</h1>
<table id="history"><thead><tr><th>Played</th><th>Title</th><th>Artist</th></tr></thead>
<tbody>
${rows}
</tbody></table>`,
  );
}

export function websitePage(scheme) {
  return page(
    `${STATION_NAME} — Velasondra - Memorial Radio Station`,
    scheme,
    `<h1>${STATION_NAME}</h1>
<p>Velasondra - Memorial Radio Station. This is the local stand-in of the station's web site.</p>
<h2 id="schedule">Schedule</h2>
<p>See the programme schedule in the player.</p>
<h2 id="donate">Donate</h2>
<p>Thank you for supporting the station.</p>`,
  );
}
