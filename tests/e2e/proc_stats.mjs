// What a process and the helper processes it started cost: CPU time and proportional memory,
// read from /proc. Shared by the benchmarks.
import fs from 'node:fs';

export const USER_HZ = 100;

// A benchmark's smoke pass (`--smoke`, or LUMRA_BENCH_SMOKE=1): every measurement once and as
// briefly as it can be taken, so a broken benchmark fails the test command; the figures mean
// nothing then.
export const smoke = process.argv.includes('--smoke') || process.env.LUMRA_BENCH_SMOKE === '1';

/** The full figure's amount, or the smoke pass's. */
export const amount = (full, brief) => (smoke ? brief : full);

// The process and the engine's helper processes it started.
export function family(pid) {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d));
  const parent = new Map();
  for (const d of all) {
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const members = [pid];
  for (let i = 0; i < members.length; i++) {
    for (const [child, p] of parent) if (p === members[i]) members.push(child);
  }
  return members;
}

/** 'web' or 'network' for the engine's helper processes, 'host' for any other, 'gone' once it ended. */
export function processKind(pid) {
  let cmdline;
  try {
    cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return 'gone';
  }
  if (cmdline.includes('WebKitWebProcess')) return 'web';
  if (cmdline.includes('WebKitNetworkProcess')) return 'network';
  return 'host';
}

export function cpuTicks(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(fields[11]) + Number(fields[12]);
    } catch {}
  }
  return total;
}

export function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

/**
 * PSS and USS of one process in KiB: USS is what the process alone holds (its private pages),
 * PSS adds its share of what it maps with others, so another program of the engine starting or
 * ending on the machine moves PSS and leaves USS as it is. Null once the process ended.
 */
export function memoryKiB(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { pss: field('Pss'), uss: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return null;
  }
}

/** Unique set size: the memory only these processes map (private clean and dirty pages), KiB. */
export function ussKiB(pids) {
  let total = 0;
  for (const pid of pids) total += memoryKiB(pid)?.uss ?? 0;
  return total;
}

/** CPU (% of one core), PSS and USS (MB) of a process family over `seconds`, read at the end. */
export async function sample(pid, seconds) {
  const pids = family(pid);
  const t0 = cpuTicks(pids);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  // CPU over the same processes at both ends, so one started meanwhile adds no earlier time.
  return {
    cpu: ((cpuTicks(pids) - t0) / USER_HZ / seconds) * 100,
    pss: pssKiB(family(pid)) / 1024,
    uss: ussKiB(family(pid)) / 1024,
    processes: pids.length,
  };
}
