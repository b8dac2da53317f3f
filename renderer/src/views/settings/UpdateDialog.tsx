import { createPortal } from 'preact/compat';
import { useRef } from 'preact/hooks';
import { useDialogFocus } from '../dialog/useDialogFocus';
import { webAddress, type UpdateOffer } from '../../update/updateCheck';

// Read when drawn: the dialog follows the web views' colour scheme, which the main window sets
// to the player's theme.
function prefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

const BUTTON = 'cursor-pointer rounded-[6px] border-0 px-4 py-2.5';
// The dialog's own colours, by the desktop's colour scheme rather than the player's palette.
const SCHEME_LOOK = {
  dark: { box: '#1e1e1e', text: '#ffffff', later: 'bg-[#333] text-white' },
  light: { box: '#ffffff', text: '#000000', later: 'bg-[#ddd] text-black' },
};
const DOWNLOAD = 'bg-[#4CAF50] text-white';

function openDownload(address: string) {
  const url = webAddress(address);
  if (url) window.open(url, '_blank', 'noopener');
  else console.warn('Update download address refused:', address);
}

export function UpdateDialog({ offer, onLater }: { offer: UpdateOffer; onLater: () => void }) {
  const look = SCHEME_LOOK[prefersDark() ? 'dark' : 'light'];
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box);
  // On the body, so that no stacking context of the layout can put the title bar or the
  // player bar above it.
  return createPortal(
    <div class="fixed inset-0 z-[9999] flex items-center justify-center bg-black/60">
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label="New Version Available"
        tabIndex={-1}
        class="update-dialog outline-none w-[420px] rounded-[10px] p-[30px] text-center"
        style={{ background: look.box, color: look.text }}
      >
        <h3>New Version Available</h3>
        <p>
          Current Version: <b>{offer.currentVersion}</b>
        </p>
        <p>
          Latest Version: <b>{offer.latestVersion}</b>
        </p>
        <h4>What's New</h4>
        <ul>
          {offer.features.map((feature, i) => (
            <li key={i}>{feature}</li>
          ))}
        </ul>
        <div class="mt-5">
          <button type="button" class={`${BUTTON} ${DOWNLOAD}`} onClick={() => openDownload(offer.downloadUrl)}>
            Download Update
          </button>
          <button type="button" class={`${BUTTON} ml-2.5 ${look.later}`} onClick={onLater}>
            Later
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
