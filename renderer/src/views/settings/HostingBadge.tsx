import { STATION_LINKS } from '../../config/builtins';

export const HOSTING_BADGE_IMAGE = 'https://web-platforms.sfo2.cdn.digitaloceanspaces.com/WWW/Badge%201.svg';

// An ordinary link: the host hands a new-window link to the desktop's browser, so the page
// itself never leaves.
export function HostingBadge() {
  return (
    <div class="mt-4 flex justify-center">
      <a href={STATION_LINKS.hosting} target="_blank" rel="noopener noreferrer">
        {/* A fixed box: without the network the picture has no size of its own to keep. */}
        <img
          src={HOSTING_BADGE_IMAGE}
          alt="DigitalOcean Referral Badge"
          width={200}
          height={65}
          class="h-[65px] w-[200px] object-contain"
        />
      </a>
    </div>
  );
}
