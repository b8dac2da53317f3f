import { useEffect } from 'preact/hooks';
import { useStore } from '../stores/useStore';
import { MainLayout } from '../views/main/MainLayout';
import { MiniPlayer } from '../views/mini/MiniPlayer';
import { StoresProvider, type Stores } from './context';
import { wireNetworkRestored } from './networkRestored';
import { wirePresence } from './presence';
import { wireSongNotices } from './songNotices';
import { createSpectrumLink } from './spectrumChannel';
import { startSpectrumReceiver, startSpectrumSender } from './spectrumRelay';
import { wireMainWindow, wireMiniWindow } from './sync';
import { wireTheme } from './theme';

export interface AppProps {
  stores: Stores;
  root: Element;
}

const documentVisibility = (listener: () => void) => {
  document.addEventListener('visibilitychange', listener);
  return () => document.removeEventListener('visibilitychange', listener);
};

export function App({ stores, root }: AppProps) {
  const { ui, presence, bridge } = stores;
  const shown = useStore(presence, (s) => s.selfShown);

  useEffect(() => wireTheme(ui, root, stores.role === 'main' ? bridge : null), [ui, root, bridge, stores.role]);
  // A window nobody can see runs no style animation either (the pulsing dots, the marquee).
  useEffect(() => void root.classList.toggle('window-hidden', !shown), [root, shown]);

  // Wired once for the page's life: the stores and the window's role do not change after load.
  useEffect(() => {
    const stopPresence = wirePresence({
      bridge,
      presence,
      label: stores.role,
      documentHidden: () => document.hidden === true,
      onDocumentVisibility: documentVisibility,
    });
    if (stores.role === 'mini') {
      const stopSpectrum = startSpectrumReceiver(stores.mirror, createSpectrumLink());
      const stopMirror = wireMiniWindow(stores.mirror, bridge);
      return () => {
        stopMirror();
        stopSpectrum();
        stopPresence();
      };
    }
    const { player, frames, spectrum } = stores;
    const stopSync = wireMainWindow(player, bridge);
    const stopRelay = startSpectrumSender({ player, presence, link: createSpectrumLink(), frames, spectrum });
    const stopNotices = wireSongNotices({ player, presence, ui, bridge });
    const stopRetries = wireNetworkRestored(player, bridge);
    return () => {
      stopRetries();
      stopNotices();
      stopRelay();
      stopSync();
      stopPresence();
    };
  }, [stores, ui, presence, bridge]);

  return <StoresProvider value={stores}>{stores.role === 'mini' ? <MiniPlayer /> : <MainLayout />}</StoresProvider>;
}
