// Set-up files made at start: the looped MP3, the TLS certificate and Icecast's configuration.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { MOUNT } from './catalog.mjs';

const run = promisify(execFile);

// Four "tracks" of 15 s each with their own pitch, rhythm and timbre, so a spectrum display
// has something to follow and a listener can hear the loop move on.
const TRACKS = [
  // plucked melody stepping through the circle of fifths over a kick drum
  '0.35*sin(2*PI*220*pow(2,mod(floor(t*4)*7,12)/12)*t)*exp(-6*mod(t,0.25))' +
    '+0.3*sin(2*PI*(45+90*exp(-25*mod(t,0.5)))*t)*exp(-8*mod(t,0.5))',
  // a slow siren sweep, noise hats on the eighth notes and a pulsing bass
  '0.3*sin(2*PI*(300+250*sin(2*PI*0.2*t))*t)+0.25*(random(0)-0.5)*exp(-30*mod(t,0.125))' +
    '+0.3*sin(2*PI*110*t)*(0.5+0.5*sin(2*PI*1.5*t))',
  // a swelling major chord with a fast high arpeggio
  '(0.15*sin(2*PI*330*t)+0.15*sin(2*PI*415.3*t)+0.15*sin(2*PI*494*t))*(0.6+0.4*sin(2*PI*0.5*t))' +
    '+0.25*sin(2*PI*880*pow(2,mod(floor(t*6),4)*3/12)*t)*exp(-10*mod(t,1/6))',
  // a beating low drone under temple-bell strikes with bright partials
  '0.3*sin(2*PI*98*t)*(0.7+0.3*sin(2*PI*0.25*t))+0.15*sin(2*PI*99.5*t)' +
    '+0.25*exp(-3*mod(t,1.5))*(sin(2*PI*1200*t)+0.5*sin(2*PI*2750*t)+0.3*sin(2*PI*5100*t))',
];
export const TRACK_SECONDS = 15;
const AUDIO_VERSION = crypto.createHash('sha256').update(TRACKS.join('\n')).digest('hex').slice(0, 12);

async function generateAudio(target) {
  const args = ['-hide_banner', '-loglevel', 'error', '-nostdin', '-y'];
  for (const expr of TRACKS) args.push('-f', 'lavfi', '-i', `aevalsrc=exprs='${expr}':s=44100:d=${TRACK_SECONDS}`);
  const inputs = TRACKS.map((_, i) => `[${i}]`).join('');
  args.push(
    '-filter_complex',
    `${inputs}concat=n=${TRACKS.length}:v=0:a=1,aformat=channel_layouts=stereo`,
    '-c:a', 'libmp3lame', '-b:a', '128k', '-id3v2_version', '0', '-write_xing', '0',
    '-f', 'mp3', target,
  );
  await run('ffmpeg', args, { maxBuffer: 1024 * 1024 });
}

// A steady sine at half of full scale, encoded as it goes rather than looped from a file, so the
// stream has no seam: what a listener hears is one level and one pitch for as long as it plays.
// Sound tests compare levels and look for gaps in it.
export const TONE_AMPLITUDE = 0.5;

export function toneInput(hz) {
  const channel = `${TONE_AMPLITUDE}*sin(2*PI*${hz}*t)`;
  return [
    '-f', 'lavfi', '-i', `aevalsrc=exprs='${channel}|${channel}':s=44100`,
    '-c:a', 'libmp3lame', '-b:a', '128k',
  ];
}

function cacheDir() {
  const base = process.env.XDG_CACHE_HOME || (os.homedir() ? path.join(os.homedir(), '.cache') : null);
  return base ? path.join(base, 'lumra-station') : null;
}

// The MP3 is kept in the user's cache so later starts skip the encoding; when there is no
// usable cache folder it is made inside the instance's own folder.
export async function ensureAudio(workDir) {
  const name = `tracks-${AUDIO_VERSION}.mp3`;
  const dir = cacheDir();
  if (dir) {
    const cached = path.join(dir, name);
    try {
      fs.accessSync(cached, fs.constants.R_OK);
      if (fs.statSync(cached).size > 0) return cached;
    } catch {
      // not there yet
    }
    try {
      fs.mkdirSync(dir, { recursive: true });
      // Written under a private name and renamed, so parallel starts never read half a file.
      const partial = path.join(dir, `.${name}.${process.pid}.${crypto.randomBytes(4).toString('hex')}`);
      await generateAudio(partial);
      fs.renameSync(partial, cached);
      return cached;
    } catch {
      // fall through to the instance folder
    }
  }
  const local = path.join(workDir, name);
  await generateAudio(local);
  return local;
}

export async function makeCertificate(workDir) {
  const key = path.join(workDir, 'key.pem');
  const cert = path.join(workDir, 'cert.pem');
  await run('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '7', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost',
  ]);
  return { keyPath: key, certPath: cert, key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

const xml = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export function icecastConfig({ port, logDir, sourcePassword, adminPassword, runAs }) {
  const security = runAs
    ? `<changeowner><user>${xml(runAs.user)}</user><group>${xml(runAs.group)}</group></changeowner>`
    : '';
  return `<icecast>
  <location>loopback</location>
  <admin>station@localhost</admin>
  <hostname>127.0.0.1</hostname>
  <limits>
    <clients>200</clients>
    <sources>2</sources>
    <queue-size>524288</queue-size>
    <client-timeout>30</client-timeout>
    <header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect>
    <burst-size>65535</burst-size>
  </limits>
  <authentication>
    <source-password>${xml(sourcePassword)}</source-password>
    <admin-user>admin</admin-user>
    <admin-password>${xml(adminPassword)}</admin-password>
  </authentication>
  <listen-socket>
    <port>${port}</port>
    <bind-address>127.0.0.1</bind-address>
  </listen-socket>
  <mount type="normal">
    <mount-name>${xml(MOUNT)}</mount-name>
    <stream-name>Lumra FM</stream-name>
    <stream-description>Velasondra - Memorial Radio Station</stream-description>
    <http-headers>
      <header name="Access-Control-Allow-Origin" value="*" />
    </http-headers>
  </mount>
  <fileserve>1</fileserve>
  <paths>
    <logdir>${xml(logDir)}</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging>
    <accesslog>access.log</accesslog>
    <errorlog>error.log</errorlog>
    <loglevel>2</loglevel>
    <logsize>1000</logsize>
  </logging>
  <security>
    <chroot>0</chroot>
    ${security}
  </security>
</icecast>
`;
}

function idsFrom(file, name) {
  const line = fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .find((l) => l.startsWith(`${name}:`));
  return line ? Number(line.split(':')[2]) : null;
}

// Icecast refuses to run as root; it then needs an unprivileged user to switch to.
export function unprivilegedAccount() {
  if (process.getuid() !== 0) return null;
  const uid = idsFrom('/etc/passwd', 'nobody');
  const group = ['nogroup', 'nobody'].find((g) => idsFrom('/etc/group', g) !== null);
  if (uid === null || !group) throw new Error('running as root needs the user "nobody" and the group "nogroup"');
  return { user: 'nobody', group, uid, gid: idsFrom('/etc/group', group) };
}
