/** What the root knows of the self-update: its status and the release that is ready. */

export type UpdateStatus = "idle" | "checking" | "available" | "downloading" | "ready" | "error";

export interface UpdateState {
  status: UpdateStatus;
  /** The release being fetched or ready, once one was found. */
  version: string | null;
}

const IDLE: UpdateState = { status: "idle", version: null };

/**
 * The root's source of the update status. Checking for releases is not wired in yet, so the status
 * stays "idle" and the banner never shows.
 */
export function useUpdateWatcher(): UpdateState {
  return IDLE;
}
