/** The relaunch client is loaded on first use, keeping it out of the start-up bundle. */
async function relaunch(): Promise<void> {
  const client = await import("./relaunch-client");
  await client.relaunch();
}

/** The strip under the top bar offering a restart into the release that is ready. */
export function UpdateBanner({ version }: { version: string }) {
  return (
    <div
      role="status"
      className="flex h-9 shrink-0 items-center justify-center gap-3 bg-brand/15 text-sm text-slate-100"
    >
      <span>Update {version} is ready.</span>
      <button
        type="button"
        // A failed relaunch leaves the banner in place, so the user can try again.
        onClick={() => void relaunch().catch(() => undefined)}
        className="rounded-md bg-brand px-2.5 py-1 text-xs font-semibold text-white hover:opacity-90"
      >
        Restart now
      </button>
    </div>
  );
}
