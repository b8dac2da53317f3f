// Command-line options of tools/station/run.

export const USAGE = `usage: tools/station/run [--station-port N] [--service-port N] [--icecast-port N]
                        [--tls-port N] [--rotate-seconds N] [--tone HZ] [--no-parent-watch]`;

const DEFAULTS = { stationPort: 8780, servicePort: 8781, icecastPort: 8700, tlsPort: 8782, rotateSeconds: 30, toneHz: null };
const PORT_OPTIONS = { '--station-port': 'stationPort', '--service-port': 'servicePort', '--icecast-port': 'icecastPort', '--tls-port': 'tlsPort' };

export function parseArgs(argv) {
  const opts = { ...DEFAULTS, parentWatch: true };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    if (arg === '--help' || arg === '-h') return { help: true };
    if (arg === '--no-parent-watch') {
      opts.parentWatch = false;
      continue;
    }
    const key =
      PORT_OPTIONS[arg] ?? (arg === '--rotate-seconds' ? 'rotateSeconds' : arg === '--tone' ? 'toneHz' : null);
    if (!key) throw new Error(`unknown option ${arg}`);
    if (value === undefined) value = argv[++i];
    if (value === undefined) throw new Error(`${arg} needs a value`);
    if (key === 'rotateSeconds') {
      const n = Number(value);
      if (!/^\d+(\.\d+)?$/.test(value) || !(n >= 0.5) || n > 86400) throw new Error(`${arg} must be a number of seconds from 0.5 to 86400`);
      opts[key] = n;
    } else if (key === 'toneHz') {
      const n = Number(value);
      if (!/^\d{2,5}$/.test(value) || n < 20 || n > 20000) throw new Error(`${arg} must be a whole number of hertz from 20 to 20000`);
      opts[key] = n;
    } else {
      const n = Number(value);
      if (!/^\d{1,5}$/.test(value) || n < 1 || n > 65535) throw new Error(`${arg} must be a port from 1 to 65535`);
      opts[key] = n;
    }
  }
  const ports = [opts.stationPort, opts.servicePort, opts.icecastPort, opts.tlsPort];
  if (new Set(ports).size !== ports.length) throw new Error('the four ports must differ');
  return opts;
}
