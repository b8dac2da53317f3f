import { useEffect, useState } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { ConfigState } from '../stores/configStore';
import type { PlayerState } from '../stores/playerStore';
import type { UiState } from '../stores/uiStore';
import { isMiniRoute } from './route';
import { applyThemeClass, startConfigLoad, wireMainWindow, wireMiniWindow } from './sync';
import { useStore } from '../stores/useStore';
import { MainPlaceholder, MiniPlaceholder } from '../views/Placeholder';

export interface AppProps {
  config: StoreApi<ConfigState>;
  player: StoreApi<PlayerState>;
  ui: StoreApi<UiState>;
  bridge: () => ElectronAPI | undefined;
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

export function App({ config, player, ui, bridge, root }: AppProps) {
  const theme = useStore(ui, (s) => s.theme);
  const hash = useHash();
  const mini = isMiniRoute(hash);

  useEffect(() => applyThemeClass(root, theme), [root, theme]);

  // Wired once for the page's life: the window's role does not change after load.
  useEffect(() => {
    if (isMiniRoute(window.location.hash)) return wireMiniWindow(player, bridge);
    void startConfigLoad(config);
    return wireMainWindow(player, bridge);
  }, []);

  return mini ? (
    <MiniPlaceholder player={player} bridge={bridge} />
  ) : (
    <MainPlaceholder player={player} bridge={bridge} />
  );
}
