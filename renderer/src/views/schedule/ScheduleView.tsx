import { ExternalLink } from 'lucide-preact';
import { useStores } from '../../app/context';
import { EMBEDS, STATION_LINKS } from '../../config/builtins';
import { EmbeddedPage } from './EmbeddedPage';
import { ViewHeader } from './ViewHeader';

export function ScheduleView() {
  const { bridge } = useStores();
  return (
    <div data-testid="schedule-view" class="flex h-full flex-col p-6">
      <ViewHeader
        title="Program Schedule"
        subtitle="Dhamma talks, pirith chanting, meditation & more"
        action={{
          label: 'Open in Browser',
          icon: <ExternalLink size={12} />,
          testId: 'open-schedule',
          onClick: () => void bridge.openExternal(`${STATION_LINKS.website}#schedule`),
        }}
      />
      <EmbeddedPage src={EMBEDS.schedule} title="Program Schedule" frameClass="program-schedule" />
    </div>
  );
}
