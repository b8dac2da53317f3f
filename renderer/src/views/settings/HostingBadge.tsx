import { STATION_LINKS } from '../../config/builtins';

export const HOSTING_BADGE_IMAGE = 'https://web-platforms.sfo2.cdn.digitaloceanspaces.com/WWW/Badge%201.svg';

// An ordinary link: the host hands a new-window link to the desktop's browser, so the page
// itself never leaves.
export function HostingBadge() {
  return (
    <div class="mt-4 flex justify-center">
      <a href={STATION_LINKS.hosting} target="_blank" rel="noopener noreferrer">
        <img src={HOSTING_BADGE_IMAGE} alt="DigitalOcean Referral Badge" width={200} height={65} />
      </a>
    </div>
  );
}
