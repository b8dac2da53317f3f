// Stand-in until the view is built: the tab's heading only.
export function ScheduleView() {
  return (
    <section class="p-8">
      <h1 class="font-display text-3xl" style={{ color: 'var(--text-heading)' }}>
        Schedule
      </h1>
    </section>
  );
}
