/** What the root knows of the self-update: its status and the release that is ready. */
import { useEffect, useState } from "react";
import type { UpdateHandle } from "./updater-client";

export type UpdateStatus = "idle" | "checking" | "available" | "downloading" | "ready" | "error";

export interface UpdateState {
  status: UpdateStatus;
  /** The release being fetched or ready, once one was found. */
  version: string | null;
}

/** The first check waits for the start-up work to settle; later ones follow every 30 minutes. */
export const FIRST_CHECK_DELAY_MS = 5_000;
export const CHECK_INTERVAL_MS = 1_800_000;

export interface UpdaterClient {
  check(): Promise<UpdateHandle | null>;
  downloadAndInstall(update: UpdateHandle): Promise<void>;
}

export interface WatcherDeps {
  /** Whether the shell's bridge is there; outside the shell the watcher does nothing at all. */
  bridgePresent: () => Promise<boolean>;
  loadClient: () => Promise<UpdaterClient>;
  onChange: (state: UpdateState) => void;
}

const IDLE: UpdateState = { status: "idle", version: null };

/**
 * Checks for a release 5 s after start and every 30 minutes, installs what it finds and reports
 * "ready" with its version. Once a release is ready, later runs that find the same one neither
 * install it again nor hide the banner: the installed release waits for the restart. Answers the
 * teardown, after which runs still under way change nothing.
 */
export function startUpdateWatcher(deps: WatcherDeps): () => void {
  let alive = true;
  let readyVersion: string | null = null;
  const set = (state: UpdateState) => {
    if (alive) deps.onChange(state);
  };
  // With a release ready, what a run meets on its way (checking, failures) leaves the banner up.
  const settle = (state: UpdateState) =>
    set(readyVersion === null ? state : { status: "ready", version: readyVersion });

  const run = async () => {
    try {
      if (!(await deps.bridgePresent())) {
        stop();
        return;
      }
      const client = await deps.loadClient();
      if (!alive) return;
      if (readyVersion === null) set({ status: "checking", version: null });
      const update = await client.check();
      if (!alive) return;
      if (update === null) {
        settle(IDLE);
        return;
      }
      if (update.version === readyVersion) return;
      set({ status: "available", version: update.version });
      set({ status: "downloading", version: update.version });
      await client.downloadAndInstall(update);
      if (!alive) return;
      readyVersion = update.version;
      set({ status: "ready", version: update.version });
    } catch {
      // Nothing is shown for a failure; the next scheduled run tries again.
      settle({ status: "error", version: null });
    }
  };

  const first = setTimeout(() => void run(), FIRST_CHECK_DELAY_MS);
  const repeat = setInterval(() => void run(), CHECK_INTERVAL_MS);
  function stop() {
    clearTimeout(first);
    clearInterval(repeat);
  }
  return () => {
    alive = false;
    stop();
  };
}

const realDeps = {
  bridgePresent: async () => (await import("../backend/native-bridge")).hasNativeBridge(),
  loadClient: () => import("./updater-client"),
};

/** The root's source of the update status, from the moment the root first renders. */
export function useUpdateWatcher(): UpdateState {
  const [state, setState] = useState<UpdateState>(IDLE);
  useEffect(() => startUpdateWatcher({ ...realDeps, onChange: setState }), []);
  return state;
}
