import { useStores } from '../../app/context';
import { APP_VERSION } from '../../config/builtins';
import { platformName } from './platformName';

export function VersionLine() {
  const { bridge } = useStores();
  return (
    <p data-testid="version-line" class="text-[80%] text-[var(--text-tertiary)]">
      Version {APP_VERSION} ({platformName(bridge.platform)})
    </p>
  );
}
