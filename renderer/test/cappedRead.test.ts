import { describe, expect, it } from 'vitest';
import { DocumentTooLargeError, readCappedJson, readCappedText } from '../src/app/cappedRead';

/** A body of the given chunks, then (when `endless`) chunks for ever; counts what was pulled. */
function body(chunks: string[], endless = false) {
  const encoder = new TextEncoder();
  const state = { pulled: 0, cancelled: false };
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = state.pulled < chunks.length ? chunks[state.pulled] : endless ? 'x'.repeat(1024) : null;
      state.pulled++;
      if (next === null) controller.close();
      else controller.enqueue(encoder.encode(next));
    },
    cancel() {
      state.cancelled = true;
    },
  });
  return { stream, state };
}

describe('a capped read', () => {
  it.each([
    ['under the cap', ['{"a":', '1}'], 10, '{"a":1}'],
    ['exactly the cap', ['12345', '67890'], 10, '1234567890'],
    ['text split inside a character', ['"\u00e9'.slice(0, 2), '"'], 10, '"\u00e9"'],
    ['an empty body', [], 10, ''],
  ])('%s gives the whole text', async (_, chunks, cap, text) => {
    const { stream } = body(chunks);
    expect(await readCappedText({ body: stream }, cap)).toBe(text);
  });

  it('a body one byte past the cap fails, and what is left is not read', async () => {
    const { stream, state } = body(['12345', '678901', 'more', 'and more']);
    await expect(readCappedText({ body: stream }, 10)).rejects.toBeInstanceOf(DocumentTooLargeError);
    expect(state.cancelled).toBe(true);
    expect(state.pulled).toBeLessThanOrEqual(3);
  });

  it('an endless body fails once past the cap and is cancelled', async () => {
    const { stream, state } = body([], true);
    await expect(readCappedText({ body: stream }, 64 * 1024)).rejects.toBeInstanceOf(DocumentTooLargeError);
    expect(state.cancelled).toBe(true);
    expect(state.pulled).toBeLessThan(70);
  });

  it('a declared length past the cap fails before any byte is read', async () => {
    const { stream, state } = body(['{}']);
    const headers = new Headers({ 'content-length': '11' });
    await expect(readCappedText({ body: stream, headers }, 10)).rejects.toBeInstanceOf(DocumentTooLargeError);
    expect(state.cancelled).toBe(true);
  });

  it('parses JSON, and a body that is not JSON fails as such', async () => {
    expect(await readCappedJson(new Response('{"x":[1,2]}'))).toEqual({ x: [1, 2] });
    await expect(readCappedJson(new Response('<html>'))).rejects.toBeInstanceOf(SyntaxError);
  });
});
