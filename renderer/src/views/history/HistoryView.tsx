// Stand-in until the view is built: the tab's heading only.
export function HistoryView() {
  return (
    <section class="p-8">
      <h1 class="font-display text-3xl" style={{ color: 'var(--text-heading)' }}>
        History
      </h1>
    </section>
  );
}
