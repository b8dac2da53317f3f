// The documents the page fetches itself come from servers the player does not control: an
// answer of any size, or one that never ends, must not grow the page without bound. Every such
// read goes through here, stops past the cap and fails like any other bad answer.

/** Far above any real answer the page reads (the now-playing document is a few kB). */
export const DOCUMENT_CAP_BYTES = 512 * 1024;

export class DocumentTooLargeError extends Error {
  constructor(cap: number) {
    super(`the answer is larger than ${cap} bytes`);
    this.name = 'DocumentTooLargeError';
  }
}

/** What is read of an answer: its declared length and its body as a stream. */
export interface CappableResponse {
  headers?: { get(name: string): string | null };
  body: ReadableStream<Uint8Array> | null;
}

/**
 * The answer's body as text, read chunk by chunk. Past `cap` bytes the read stops, the rest of
 * the body is cancelled (which closes the connection) and the returned promise rejects.
 */
export async function readCappedText(response: CappableResponse, cap = DOCUMENT_CAP_BYTES): Promise<string> {
  const body = response.body;
  const declared = Number(response.headers?.get('content-length') ?? Number.NaN);
  if (Number.isFinite(declared) && declared > cap) {
    await body?.cancel().catch(() => undefined);
    throw new DocumentTooLargeError(cap);
  }
  if (!body) return '';
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let received = 0;
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received > cap) {
      await reader.cancel().catch(() => undefined);
      throw new DocumentTooLargeError(cap);
    }
    text += decoder.decode(value, { stream: true });
  }
  return text + decoder.decode();
}

/** The answer's body parsed as JSON, read as `readCappedText` reads it. */
export async function readCappedJson(response: CappableResponse, cap = DOCUMENT_CAP_BYTES): Promise<unknown> {
  return JSON.parse(await readCappedText(response, cap)) as unknown;
}
