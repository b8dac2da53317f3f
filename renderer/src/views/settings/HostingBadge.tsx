import { STATION_LINKS } from '../../config/builtins';
import { usePictureFailed } from '../common/usePictureFailed';

export const HOSTING_BADGE_IMAGE = 'https://web-platforms.sfo2.cdn.digitaloceanspaces.com/WWW/Badge%201.svg';

// An ordinary link: the host hands a new-window link to the desktop's browser, so the page
// itself never leaves.
export function HostingBadge() {
  const [failed, onError] = usePictureFailed(HOSTING_BADGE_IMAGE);
  // Offline the badge leaves nothing behind rather than a broken picture.
  if (failed) return null;
  return (
    <div data-testid="hosting-badge" class="mt-4 flex justify-center">
      <a href={STATION_LINKS.hosting} target="_blank" rel="noopener noreferrer">
        {/* A fixed box: without the network the picture has no size of its own to keep. */}
        <img
          src={HOSTING_BADGE_IMAGE}
          alt="DigitalOcean Referral Badge"
          width={200}
          height={65}
          class="h-[65px] w-[200px] object-contain"
          onError={onError}
        />
      </a>
    </div>
  );
}
