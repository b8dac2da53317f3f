import { useEffect, useState } from 'preact/hooks';
import { useStore } from '../stores/useStore';
import { MainLayout } from '../views/main/MainLayout';
import { MiniPlayer } from '../views/mini/MiniPlayer';
import { StoresProvider, type Stores } from './context';
import { wirePresence } from './presence';
import { isMiniRoute } from './route';
import { wireSongNotices } from './songNotices';
import { startSpectrumReceiver, startSpectrumSender } from './spectrumRelay';
import { applyThemeClass, startConfigLoad, wireMainWindow, wireMiniWindow } from './sync';

export interface AppProps {
  stores: Stores;
  root: Element;
}

function useHash(): string {
  const [hash, setHash] = useState(() => window.location.hash);
  useEffect(() => {
    const update = () => setHash(window.location.hash);
    window.addEventListener('hashchange', update);
    return () => window.removeEventListener('hashchange', update);
  }, []);
  return hash;
}

const documentVisibility = (listener: () => void) => {
  document.addEventListener('visibilitychange', listener);
  return () => document.removeEventListener('visibilitychange', listener);
};

export function App({ stores, root }: AppProps) {
  const { config, player, ui, presence, bridge, frames, spectrum } = stores;
  const theme = useStore(ui, (s) => s.theme);
  const shown = useStore(presence, (s) => s.selfShown);
  const mini = isMiniRoute(useHash());

  useEffect(() => applyThemeClass(root, theme), [root, theme]);
  // The main window, where the theme is switched, tells the host: the station's framed pages
  // (schedule, history) cannot read the page's theme, only the engine's colour scheme.
  useEffect(() => {
    if (!isMiniRoute(window.location.hash)) void bridge.setAppTheme(theme === 'light' ? 'light' : 'dark');
  }, [bridge, theme]);
  // A window nobody can see runs no style animation either (the pulsing dots, the marquee).
  useEffect(() => void root.classList.toggle('window-hidden', !shown), [root, shown]);

  // Wired once for the page's life: the window's role does not change after load.
  useEffect(() => {
    const isMini = isMiniRoute(window.location.hash);
    const stopPresence = wirePresence({
      bridge,
      presence,
      label: isMini ? 'mini' : 'main',
      documentHidden: () => document.hidden === true,
      onDocumentVisibility: documentVisibility,
    });
    if (isMini) {
      startSpectrumReceiver(player, bridge);
      const stopMirror = wireMiniWindow(player, bridge);
      return () => {
        stopMirror();
        stopPresence();
      };
    }
    void startConfigLoad(config);
    const stopSync = wireMainWindow(player, bridge);
    const stopRelay = startSpectrumSender({ player, presence, bridge, frames, spectrum });
    const stopNotices = wireSongNotices({ player, presence, ui, bridge });
    return () => {
      stopNotices();
      stopRelay();
      stopSync();
      stopPresence();
    };
  }, []);

  return <StoresProvider value={stores}>{mini ? <MiniPlayer /> : <MainLayout />}</StoresProvider>;
}
