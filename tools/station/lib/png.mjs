// Small RGB PNG writer for the generated cover art and promotion pictures.
// Pictures are made once per name and kept in memory, so their count bounds the memory.
import zlib from 'node:zlib';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// pixel(x, y) returns [r, g, b] in 0..255.
export function encodePng(width, height, pixel) {
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    raw[y * stride] = 0; // no filter
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      const o = y * stride + 1 + x * 3;
      raw[o] = r;
      raw[o + 1] = g;
      raw[o + 2] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function hsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

function seedOf(text) {
  let h = 2166136261;
  for (const ch of Buffer.from(text)) h = Math.imul(h ^ ch, 16777619) >>> 0;
  return h;
}

// A diagonal two-colour gradient with concentric rings; the name picks the colours, so
// each picture is recognisably different and the same name always gives the same bytes.
export function artPicture(name, width, height) {
  const seed = seedOf(name);
  const hue1 = seed % 360;
  const hue2 = (hue1 + 40 + ((seed >>> 9) % 120)) % 360;
  const c1 = hsl(hue1, 0.65, 0.45);
  const c2 = hsl(hue2, 0.7, 0.25);
  const ringStep = 10 + ((seed >>> 17) % 14);
  const cx = width * (0.3 + ((seed >>> 3) % 40) / 100);
  const cy = height * (0.3 + ((seed >>> 11) % 40) / 100);
  return encodePng(width, height, (x, y) => {
    const t = (x / width + y / height) / 2;
    const d = Math.hypot(x - cx, y - cy);
    const ring = Math.floor(d / ringStep) % 2 === 0 ? 1 : 0.85;
    return [0, 1, 2].map((i) => Math.round((c1[i] * (1 - t) + c2[i] * t) * ring));
  });
}
