// Stand-in until the view is built: the tab's heading only.
export function SettingsView() {
  return (
    <section class="p-8">
      <h1 class="font-display text-3xl" style={{ color: 'var(--text-heading)' }}>
        Settings
      </h1>
    </section>
  );
}
