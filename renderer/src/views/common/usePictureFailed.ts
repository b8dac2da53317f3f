import { useState } from 'preact/hooks';

/**
 * Whether the picture at `src` failed to load, and the handler that says so. Kept per address,
 * so a new address is tried again and the view draws its stand-in instead of the engine's
 * broken-picture box.
 */
export function usePictureFailed(src: string | undefined): [boolean, () => void] {
  const [failed, setFailed] = useState<string | undefined>(undefined);
  return [src !== undefined && failed === src, () => setFailed(src)];
}
