import { describe, expect, it } from 'vitest';
import {
  createMiniPainter,
  drawMainVisualizer,
  drawMiniVisualizer,
  drawMirrored,
  waitingAlpha,
  type Context2D,
} from '../src/views/visualizer/draw';

type Call = [string, ...unknown[]];

/** Records every canvas call and style assignment, in order. */
function recorder() {
  const calls: Call[] = [];
  let gradients = 0;
  const target = {
    createLinearGradient: (...args: number[]) => {
      const id = `g${++gradients}`;
      calls.push(['createLinearGradient', ...args]);
      return { addColorStop: (offset: number, colour: string) => calls.push([`${id}.stop`, offset, colour]), id };
    },
  } as Record<string, unknown>;
  const ctx = new Proxy(target, {
    get: (t, key: string) => (key in t ? t[key] : (...args: unknown[]) => void calls.push([key, ...args])),
    set: (_t, key: string, value) => {
      calls.push([`set ${key}`, typeof value === 'object' && value && 'id' in value ? value.id : value]);
      return true;
    },
  });
  return { ctx: ctx as unknown as Context2D, calls };
}

const names = (calls: Call[]) => calls.map((c) => c[0]);

describe('main visualizer', () => {
  it('stopped: clears and draws the faint idle line, whatever the style or spectrum', () => {
    for (const style of ['bars', 'smooth', 'circles']) {
      const { ctx, calls } = recorder();
      drawMainVisualizer(ctx, 180, 36, false, new Uint8Array([255, 255]), style, 0);
      expect(calls).toEqual([
        ['clearRect', 0, 0, 180, 36],
        ['beginPath'],
        ['moveTo', 0, 18],
        ['lineTo', 180, 18],
        ['set strokeStyle', 'rgba(196, 94, 26, 0.15)'],
        ['set lineWidth', 1],
        ['stroke'],
      ]);
    }
  });

  it('playing without a spectrum: the waiting line, its opacity swinging between 0.4 and 0.7', () => {
    const { ctx, calls } = recorder();
    drawMainVisualizer(ctx, 100, 20, true, null, 'bars', 0);
    expect(calls).toContainEqual(['set strokeStyle', 'rgba(196, 94, 26, 0.55)']);
    expect(calls).toContainEqual(['set lineWidth', 2]);
    const period = Math.PI * 1000;
    expect(waitingAlpha(period / 4)).toBeCloseTo(0.7);
    expect(waitingAlpha((3 * period) / 4)).toBeCloseTo(0.4);
    expect(waitingAlpha(period / 4 + period)).toBeCloseTo(0.7);
  });

  it('bars: one rounded bar per entry with its own gradient stretched from its top to the foot, the flat top r below the bar top', () => {
    const { ctx, calls } = recorder();
    drawMainVisualizer(ctx, 12, 255, true, new Uint8Array([255, 0]), 'bars', 0);
    expect(calls.slice(1, 21)).toEqual([
      ['createLinearGradient', 0, 0, 0, 1],
      ['g1.stop', 0, 'hsl(0, 100%, 60%)'],
      ['g1.stop', 1, 'hsl(30, 100%, 45%)'],
      ['createLinearGradient', 0, 0, 0, 1],
      ['g2.stop', 0, 'hsl(30, 100%, 60%)'],
      ['g2.stop', 1, 'hsl(60, 100%, 45%)'],
      ['beginPath'],
      ['moveTo', 2, 2],
      ['lineTo', 3, 2],
      ['arcTo', 5, 0, 5, 2, 2],
      ['lineTo', 5, 255],
      ['lineTo', 0, 255],
      ['lineTo', 0, 2],
      ['arcTo', 0, 0, 2, 0, 2],
      ['save'],
      ['transform', 1, 0, 0, 255, 0, 0],
      ['set fillStyle', 'g1'],
      ['fill'],
      ['restore'],
      ['beginPath'],
    ]);
    expect(calls.filter((c) => c[0] === 'moveTo').map((c) => c[1])).toEqual([2, 8]);
    // A bar of height 0 is a gradient from a point to itself, which paints nothing.
    expect(calls.filter((c) => c[0] === 'fill')).toHaveLength(1);
  });

  it.each([
    ['main bars', (ctx: Context2D, s: Uint8Array) => drawMainVisualizer(ctx, 180, 36, true, s, 'bars', 0), 36, 1],
    ['mini strip', (ctx: Context2D, s: Uint8Array) => drawMiniVisualizer(ctx, true, s), 26, 1],
  ])(
    '%s: the gradients are made once per canvas and spectrum length, not at each frame',
    (_name, draw, foot, least) => {
      const { ctx, calls } = recorder();
      const made = () => calls.filter((c) => c[0] === 'createLinearGradient').length;
      draw(ctx, new Uint8Array(128).fill(40));
      expect(made()).toBe(128);
      const frame = (n: number) => new Uint8Array(128).map((_, i) => 30 + ((i * n * 7) % 200));
      for (let n = 1; n <= 20; n++) draw(ctx, frame(n));
      expect(made()).toBe(128);
      // Each bar is still filled with its own gradient, stretched from its top in this frame to
      // the foot of the canvas.
      const lastFrame = calls.slice(calls.map((c) => c[0]).lastIndexOf('clearRect'));
      const fills = lastFrame.flatMap((c, i) => (c[0] === 'fill' ? [[lastFrame[i - 2], lastFrame[i - 1]]] : []));
      expect(fills).toEqual(
        [...frame(20)].map((v, i) => {
          const top = foot - Math.max(least, (v / 255) * foot);
          return [
            ['transform', 1, 0, 0, foot - top, 0, top],
            ['set fillStyle', `g${i + 1}`],
          ];
        }),
      );
      // Another number of bands, or another canvas, gets gradients of its own.
      draw(ctx, new Uint8Array(64).fill(40));
      expect(made()).toBe(192);
      const other = recorder();
      draw(other.ctx, new Uint8Array(128).fill(40));
      expect(other.calls.filter((c) => c[0] === 'createLinearGradient')).toHaveLength(128);
    },
  );

  it('bars keep unrounded hues and a 0.5 minimum width for narrow slots', () => {
    const { ctx, calls } = recorder();
    drawMainVisualizer(ctx, 180, 36, true, new Uint8Array(128).fill(10), 'bars', 0);
    expect(calls).toContainEqual(['g2.stop', 0, 'hsl(0.46875, 100%, 60%)']);
    const firstBar = calls.find((c) => c[0] === 'lineTo')!;
    // slot 1.40625, width max(0.5, 0.40625) = 0.5, so the corners shrink to 0.25
    expect(firstBar).toEqual(['lineTo', 0.25, 36 - (10 / 255) * 36 + 0.25]);
  });

  it.each([['waveform'], ['bars'], ['anything else']])('"%s" draws exactly what bars draws', (style) => {
    const spectrum = new Uint8Array([10, 200, 30, 90]);
    const a = recorder();
    const b = recorder();
    drawMainVisualizer(a.ctx, 100, 50, true, spectrum, style, 0);
    drawMainVisualizer(b.ctx, 100, 50, true, spectrum, 'bars', 0);
    expect(a.calls).toEqual(b.calls);
  });

  it('smooth: a stroked curve of 64 points at step 2 for 128 entries, without fill', () => {
    const spectrum = new Uint8Array(128).map((_, i) => i);
    const { ctx, calls } = recorder();
    drawMainVisualizer(ctx, 640, 255, true, spectrum, 'smooth', 0);
    expect(calls.slice(1, 7)).toEqual([
      ['set strokeStyle', 'rgba(212, 168, 83, 0.8)'],
      ['set lineWidth', 3],
      ['set lineCap', 'round'],
      ['set lineJoin', 'round'],
      ['beginPath'],
      ['moveTo', 0, 255],
    ]);
    const lines = calls.filter((c) => c[0] === 'lineTo');
    expect(lines).toHaveLength(65);
    expect(lines[1]).toEqual(['lineTo', 10, 253]);
    expect(lines[63]).toEqual(['lineTo', 630, 255 - 126]);
    expect(lines[64]).toEqual(['lineTo', 640, 255]);
    expect(names(calls)).not.toContain('fill');
    expect(names(calls).at(-1)).toBe('stroke');
  });

  it('circles: 32 dots at step 4, clockwise from the right; silence gathers them in the centre', () => {
    const spectrum = new Uint8Array(128);
    spectrum[0] = 255;
    spectrum[32] = 255;
    const { ctx, calls } = recorder();
    drawMainVisualizer(ctx, 200, 100, true, spectrum, 'circles', 0);
    const arcs = calls.filter((c) => c[0] === 'arc');
    expect(arcs).toHaveLength(32);
    // R = 0.6 × min(100, 50) = 30
    expect(arcs[0]).toEqual(['arc', 130, 50, 7, 0, Math.PI * 2]);
    const down = arcs[8] as number[];
    expect(down[1]).toBeCloseTo(100);
    expect(down[2]).toBeCloseTo(80);
    expect(arcs[1]).toEqual(['arc', 100, 50, 3, 0, Math.PI * 2]);
    expect(calls).toContainEqual(['set fillStyle', 'hsl(11.25, 100%, 50%)']);
  });
});

describe('mini visualizer', () => {
  const idle = [
    ['clearRect', 0, 0, 148, 26],
    ['beginPath'],
    ['moveTo', 0, 13],
    ['lineTo', 148, 13],
    ['set strokeStyle', 'rgba(196, 94, 26, 0.25)'],
    ['set lineWidth', 1],
    ['stroke'],
  ];
  it.each([
    ['stopped', false, new Uint8Array([9, 9])],
    ['no buffer', true, null],
    ['all zero while playing', true, new Uint8Array(128)],
  ])('%s: the idle line', (_name, playing, spectrum) => {
    const { ctx, calls } = recorder();
    drawMiniVisualizer(ctx, playing, spectrum);
    expect(calls).toEqual(idle);
  });

  it('bars of at least 1 px, the top flat at the bar top, closed paths and translucent stops', () => {
    const { ctx, calls } = recorder();
    drawMiniVisualizer(ctx, true, new Uint8Array([0, 255]));
    expect(calls.slice(1, 24)).toEqual([
      ['createLinearGradient', 0, 0, 0, 1],
      ['g1.stop', 0, 'hsla(0, 100%, 65%, 0.9)'],
      ['g1.stop', 1, 'hsla(25, 100%, 40%, 0.5)'],
      ['createLinearGradient', 0, 0, 0, 1],
      ['g2.stop', 0, 'hsla(27.5, 100%, 65%, 0.9)'],
      ['g2.stop', 1, 'hsla(52.5, 100%, 40%, 0.5)'],
      ['beginPath'],
      ['moveTo', 1, 25],
      ['lineTo', 72, 25],
      ['arcTo', 73, 25, 73, 26, 1],
      ['lineTo', 73, 26],
      ['lineTo', 0, 26],
      ['lineTo', 0, 26],
      ['arcTo', 0, 25, 1, 25, 1],
      ['closePath'],
      ['save'],
      ['transform', 1, 0, 0, 1, 0, 25],
      ['set fillStyle', 'g1'],
      ['fill'],
      ['restore'],
      ['beginPath'],
      ['moveTo', 75, 0],
      ['lineTo', 146, 0],
    ]);
    expect(calls).toContainEqual(['transform', 1, 0, 0, 26, 0, 0]);
  });
});

describe('mini painter', () => {
  const a = () => new Uint8Array([10, 200, 30]);
  const b = () => new Uint8Array([10, 201, 30]);
  it.each([
    ['the first frame, stopped', [[false, null]], 1],
    ['the first frame, playing', [[true, a()]], 1],
    [
      'the same spectrum again',
      [
        [true, a()],
        [true, a()],
        [true, a()],
      ],
      1,
    ],
    [
      'a spectrum that changed',
      [
        [true, a()],
        [true, b()],
        [true, a()],
      ],
      3,
    ],
    [
      'still no spectrum',
      [
        [true, null],
        [true, null],
      ],
      1,
    ],
    [
      'a spectrum after none, and none again',
      [
        [true, null],
        [true, a()],
        [true, null],
      ],
      3,
    ],
    [
      'stopped after playing the same spectrum',
      [
        [true, a()],
        [false, a()],
      ],
      2,
    ],
    [
      'a longer spectrum with the same start',
      [
        [true, a()],
        [true, new Uint8Array([10, 200, 30, 0])],
      ],
      2,
    ],
  ] as const)('%s: %i draws', (_name, frames, draws) => {
    const { ctx, calls } = recorder();
    const paint = createMiniPainter(ctx);
    for (const [playing, spectrum] of frames) paint(playing, spectrum);
    expect(calls.filter((c) => c[0] === 'clearRect')).toHaveLength(draws);
  });

  it('compares with what it drew, not with a buffer that was filled in place since', () => {
    const { ctx, calls } = recorder();
    const paint = createMiniPainter(ctx);
    const buffer = a();
    paint(true, buffer);
    buffer[1] = 0;
    paint(true, buffer);
    paint(true, buffer);
    expect(calls.filter((c) => c[0] === 'clearRect')).toHaveLength(2);
  });
});

describe('bar corners', () => {
  /** Each bar's path: its top edge's start and end and every corner radius. */
  function bars(calls: Call[]) {
    const paths: { from: number; to: number; radii: number[] }[] = [];
    for (let i = 0; i < calls.length; i++) {
      if (calls[i][0] !== 'moveTo' || calls[i + 1]?.[0] !== 'lineTo') continue;
      const radii: number[] = [];
      for (let j = i + 1; j < calls.length && calls[j][0] !== 'fill'; j++) {
        if (calls[j][0] === 'arcTo') radii.push(calls[j][5] as number);
      }
      paths.push({ from: calls[i][1] as number, to: calls[i + 1][1] as number, radii });
    }
    return paths;
  }

  it.each([
    ['the player bar strip, 128 bands in 180 px', 180, 128, 0.5],
    ['the home card, 64 bands in 300 px', 300, 64, 300 / 64 - 1],
    ['two wide bands', 12, 2, 5],
    ['bands 3 px wide', 8, 2, 3],
  ])('main bars, %s: no corner wider than half the bar, no top edge running backwards', (_n, width, n, bar) => {
    const { ctx, calls } = recorder();
    drawMainVisualizer(ctx, width, 36, true, new Uint8Array(n).fill(128), 'bars', 0);
    const paths = bars(calls);
    expect(paths).toHaveLength(n);
    for (const path of paths) {
      expect(path.radii).toHaveLength(2);
      for (const r of path.radii) expect(r).toBeCloseTo(Math.min(2, bar / 2));
      expect(path.to).toBeGreaterThanOrEqual(path.from);
    }
  });

  it.each([
    ['128 bands', 128],
    ['64 bands', 64],
  ])('mini bars, %s: no corner wider than half the bar', (_n, n) => {
    const { ctx, calls } = recorder();
    drawMiniVisualizer(ctx, true, new Uint8Array(n).fill(128));
    const bar = Math.max(0.5, 148 / n - 1);
    const paths = bars(calls);
    expect(paths).toHaveLength(n);
    for (const path of paths) {
      for (const r of path.radii) expect(r).toBeCloseTo(Math.min(1, bar / 2));
      expect(path.to).toBeGreaterThanOrEqual(path.from);
    }
  });
});

describe('mirror image', () => {
  it('paints the source flipped left to right and leaves the transform as it was', () => {
    const { ctx, calls } = recorder();
    const source = {} as CanvasImageSource;
    drawMirrored(ctx, source, 180, 36);
    expect(calls).toEqual([
      ['setTransform', 1, 0, 0, 1, 0, 0],
      ['clearRect', 0, 0, 180, 36],
      ['setTransform', -1, 0, 0, 1, 180, 0],
      ['drawImage', source, 0, 0],
      ['setTransform', 1, 0, 0, 1, 0, 0],
    ]);
  });
});
