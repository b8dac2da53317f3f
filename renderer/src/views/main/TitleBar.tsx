import type { ComponentChildren } from 'preact';
import { Copy, Minus, X } from 'lucide-preact';
import { useStores } from '../../app/context';
import { STATION_NAME } from '../../config/builtins';
import { useStore } from '../../stores/useStore';

const ICON = './assets/icon.png';
// The strip's own tint in each theme, over which the content scrolls blurred.
const TINT = { light: 'rgba(245,240,235,0.9)', dark: 'rgba(10,6,16,0.8)' };

function Caption({ platform }: { platform: string }) {
  return (
    <>
      <img src={ICON} alt="" class="no-drag h-5 w-5 rounded-full" data-no-drag />
      <span data-testid="caption" class="text-[11px] font-medium uppercase tracking-wider text-[var(--text-tertiary)]">
        {`${STATION_NAME} - ${platform}`}
      </span>
    </>
  );
}

/** Minimize and maximize: muted icons that fade a little under the pointer. */
function QuietControl({ title, onClick, children }: { title: string; onClick(): void; children: ComponentChildren }) {
  return (
    <button
      type="button"
      title={title}
      class="flex h-9 w-11 items-center justify-center transition-opacity hover:opacity-80 text-[var(--icon-muted)] focus-visible:outline-offset-[-2px]"
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** The page's own caption strip: the window's drag region, with its controls. */
export function TitleBar() {
  const { ui, bridge } = useStores();
  const light = useStore(ui, (s) => s.theme === 'light');
  // Read at every drawing: the bridge settles the value shortly after the page starts.
  const platform = bridge.getPlatform();
  const minimize = () => void bridge.minimizeWindow().catch(() => undefined);
  const maximize = () => void bridge.maximizeWindow().catch(() => undefined);
  const close = () => void bridge.closeWindow().catch(() => undefined);

  return (
    <header
      data-testid="title-bar"
      data-drag-region
      class="drag-region relative z-10 flex h-9 shrink-0 items-center border-b border-[var(--border)] px-3 backdrop-blur-[8px]"
      style={{ background: light ? TINT.light : TINT.dark }}
    >
      {platform === 'darwin' ? (
        <>
          <div class="no-drag flex items-center gap-1" data-testid="mac-controls">
            <button
              type="button"
              aria-label="Close"
              class="h-3 w-3 rounded-full bg-red-500 hover:brightness-110"
              onClick={close}
            />
            <button
              type="button"
              aria-label="Minimize"
              class="h-3 w-3 rounded-full bg-yellow-500 hover:brightness-110"
              onClick={minimize}
            />
            <button
              type="button"
              aria-label="Maximize"
              class="h-3 w-3 rounded-full bg-green-500 hover:brightness-110"
              onClick={maximize}
            />
          </div>
          <div class="pointer-events-none absolute inset-0 flex items-center justify-center gap-2">
            <Caption platform={platform} />
          </div>
        </>
      ) : (
        <>
          <div class="flex items-center gap-2">
            <Caption platform={platform} />
          </div>
          <div class="no-drag ml-auto -mr-3 flex h-full" data-testid="window-controls">
            <QuietControl title="Minimize" onClick={minimize}>
              <Minus size={14} />
            </QuietControl>
            <QuietControl title="Maximize" onClick={maximize}>
              <Copy size={11} />
            </QuietControl>
            <button
              type="button"
              title="Close"
              class="flex h-9 w-11 items-center justify-center bg-red-500/50 text-white/40 transition-colors hover:bg-red-500/80 hover:text-white focus-visible:outline-offset-[-2px]"
              onClick={close}
            >
              <X size={14} />
            </button>
          </div>
        </>
      )}
    </header>
  );
}
