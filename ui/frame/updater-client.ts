/**
 * Interface side of the shell's updater. Loaded on first use only; it reaches the bridge the
 * same way, so nothing of the native path is in the start-up bundle.
 */

/** A newer release offered by the update endpoint, as the shell's check describes it. */
export interface UpdateHandle {
  version: string;
  currentVersion: string;
  /** Publication time (RFC 3339), when the release names one. */
  date: string | null;
  /** Release notes, when the release carries them. */
  body: string | null;
  /** The release manifest exactly as the endpoint answered it. */
  rawJson: Record<string, unknown>;
}

const loadBridge = () => import("../backend/native-bridge");

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const optionalText = (value: unknown): string | null => (typeof value === "string" ? value : null);

function toUpdateHandle(answer: Record<string, unknown>): UpdateHandle {
  const { version, currentVersion } = answer;
  if (typeof version !== "string" || version === "" || typeof currentVersion !== "string") {
    throw new Error("updater_check answered an update without a version");
  }
  return {
    version,
    currentVersion,
    date: optionalText(answer["date"]),
    body: optionalText(answer["body"] ?? answer["notes"]),
    rawJson: isRecord(answer["rawJson"]) ? answer["rawJson"] : {},
  };
}

/** Asks the shell whether a newer release exists; null when there is none. */
export async function check(): Promise<UpdateHandle | null> {
  const { invoke } = await loadBridge();
  const answer = await invoke("updater_check");
  if (answer === null) return null;
  if (!isRecord(answer)) throw new Error("updater_check answered something other than an update");
  return toUpdateHandle(answer);
}

/** Downloads, verifies and installs the release; resolves once it is in place. */
export async function downloadAndInstall(update: UpdateHandle): Promise<void> {
  const { invoke } = await loadBridge();
  await invoke("updater_download_and_install", { version: update.version });
}
