/**
 * Spreadsheet exports. The page asks for an export with its signed-in request and gets a one-time
 * download address; the file itself comes from that address, a piece at a time, so progress can
 * be shown while a long list arrives.
 */
import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

export interface ExportAddress {
  url?: string | null;
  expiresAt?: string | null;
  /** Rows the file will hold, for progress. */
  rows?: number | null;
  fileName?: string | null;
}

export interface AttendeeExportFilters {
  search?: string;
  status?: string;
}

export interface DownloadedExport {
  fileName: string;
  text: string;
}

/** Rows received so far (the header row not counted). */
export type ExportProgress = (rowsReceived: number) => void;

/** Rows end in CRLF; a line break inside a quoted cell is a bare LF, so CRLF counts rows exactly. */
function countRowEnds(chunk: string, previousEndedInCr: boolean): number {
  let rows = previousEndedInCr && chunk.startsWith("\n") ? 1 : 0;
  for (let at = chunk.indexOf("\r\n"); at !== -1; at = chunk.indexOf("\r\n", at + 2)) rows += 1;
  return rows;
}

/** Fetches the file behind an export address, reporting rows as they arrive. */
export async function downloadExport(address: ExportAddress, onProgress?: ExportProgress): Promise<DownloadedExport> {
  if (!address.url) throw new Error("The backend handed out no download address");
  // The address carries its own one-time token; no bearer token leaves for it.
  const response = await fetch(address.url);
  if (!response.ok || response.body === null) {
    let message = `The export failed (${response.status})`;
    try {
      const body = (await response.json()) as { message?: unknown };
      if (typeof body.message === "string" && body.message !== "") message = body.message;
    } catch {
      // Not JSON: keep the status.
    }
    throw new Error(message);
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const parts: string[] = [];
  let lineEnds = 0;
  let endedInCr = false;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const chunk = decoder.decode(value, { stream: true });
    lineEnds += countRowEnds(chunk, endedInCr);
    endedInCr = chunk.endsWith("\r");
    parts.push(chunk);
    onProgress?.(Math.max(0, lineEnds - 1));
  }
  parts.push(decoder.decode());
  return { fileName: address.fileName || "export.csv", text: parts.join("") };
}

export const exportsApi = {
  exportEventAttendees: (eventId: BackendId, filters: AttendeeExportFilters = {}) =>
    apiClient.post<ExportAddress>(apiPath`/api/events/${eventId}/attendees/export`, filters),
  /** The organiser's contacts, people met at events first, then imported ones. */
  exportContacts: (search = "") =>
    apiClient.post<ExportAddress>("/api/owner-contacts/export", search === "" ? {} : { search }),
} as const;
