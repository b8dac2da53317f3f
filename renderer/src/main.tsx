import './styles/fonts.css';
import './styles/index.css';
import { render } from 'preact';
import { App } from './app/App';
import { composePage } from './app/page';
import { testTimings } from './app/testTimings';
import { browserStorage } from './stores/storage';

// Made before anything is drawn: the bridge exists before any store is created.
const stores = composePage(window);

if (import.meta.env.VITE_LUMRA_TEST_HOOKS === '1') {
  // End-to-end builds only: lets the harness read and drive the stores.
  (window as unknown as { __lumraTest: unknown }).__lumraTest = {
    config: stores.config,
    ...(stores.role === 'main' ? { player: stores.player } : { mirror: stores.mirror }),
    ui: stores.ui,
    presence: stores.presence,
    timings: testTimings,
    // The storage the stores read and write: the engine's, or the session's own.
    storage: browserStorage,
  };
}

// Set before the first paint, so the mini player's page never flashes the main background.
document.documentElement.classList.toggle('route-mini', stores.role === 'mini');

const mount = document.getElementById('root');
if (mount) render(<App stores={stores} root={document.documentElement} />, mount);
