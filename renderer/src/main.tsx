// Import order matters: the bridge is installed before the stores are created.
import './bridge/install';
import './styles/index.css';
import { render } from 'preact';
import { configStore, playerStore, uiStore } from './stores';
import { App } from './app/App';

if (import.meta.env.VITE_LUMRA_TEST_HOOKS === '1') {
  // End-to-end builds only: lets the harness read and drive the three stores.
  (window as unknown as { __lumraTest: unknown }).__lumraTest = {
    config: configStore,
    player: playerStore,
    ui: uiStore,
  };
}

const mount = document.getElementById('root');
if (mount) {
  render(
    <App
      config={configStore}
      player={playerStore}
      ui={uiStore}
      bridge={() => window.electronAPI}
      root={document.documentElement}
    />,
    mount,
  );
}
