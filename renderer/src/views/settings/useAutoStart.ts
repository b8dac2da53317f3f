import { useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../../bridge/types';

/**
 * The start-at-login state as the host last confirmed it: read at every mount, and changed
 * only when the host reports that the change was made, so the switch never shows a state
 * the desktop does not have.
 */
export function useAutoStart(bridge: ElectronAPI): [boolean, () => void] {
  const [enabled, setEnabled] = useState(false);

  useEffect(() => {
    let live = true;
    bridge.getAutoStart().then((answer) => {
      if (live) setEnabled(answer === true);
    });
    return () => {
      live = false;
    };
  }, [bridge]);

  const toggle = () => {
    const next = !enabled;
    bridge.setAutoStart(next).then((done) => {
      if (done === true) setEnabled(next);
    });
  };

  return [enabled, toggle];
}
