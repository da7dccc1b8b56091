/**
 * A list as a spreadsheet file: every page, with the search and filter in use. The file arrives a
 * piece at a time with a progress bar, then the desktop's save dialog (or the browser's download)
 * keeps it.
 */
import { Download } from "lucide-react";
import { useState } from "react";
import { downloadExport } from "../backend/index";
import type { ExportAddress } from "../backend/index";
import { errorMessageOf } from "./error-message";
import { saveTextFile } from "./save-file";

type ExportState =
  | { kind: "idle" }
  | { kind: "asking" }
  | { kind: "receiving"; received: number; total: number }
  | { kind: "saving" }
  | { kind: "saved"; fileName: string }
  | { kind: "failed"; message: string };

const count = new Intl.NumberFormat("en-US");

function progressText(state: ExportState): string {
  switch (state.kind) {
    case "asking":
      return "Preparing export…";
    case "receiving":
      return `Exporting ${count.format(Math.min(state.received, state.total))} of ${count.format(state.total)} rows…`;
    case "saving":
      return "Saving…";
    case "saved":
      return `Saved ${state.fileName}`;
    case "failed":
      return `Export failed: ${state.message}`;
    default:
      return "";
  }
}

export interface ExportButtonProps {
  /** Asks the backend for the export of the list as it is filtered now. */
  ask: () => Promise<ExportAddress>;
}

export function ExportButton({ ask }: ExportButtonProps) {
  const [state, setState] = useState<ExportState>({ kind: "idle" });
  const busy = state.kind === "asking" || state.kind === "receiving" || state.kind === "saving";

  async function exportList() {
    setState({ kind: "asking" });
    try {
      const address = await ask();
      const total = typeof address.rows === "number" ? address.rows : 0;
      setState({ kind: "receiving", received: 0, total });
      const file = await downloadExport(address, (received) => setState({ kind: "receiving", received, total }));
      setState({ kind: "saving" });
      const outcome = await saveTextFile(file.fileName, file.text);
      setState(outcome.saved ? { kind: "saved", fileName: outcome.fileName } : { kind: "idle" });
    } catch (failure) {
      setState({ kind: "failed", message: errorMessageOf(failure) || "the file could not be made" });
    }
  }

  const text = progressText(state);
  return (
    <div className="flex items-center gap-3">
      <div aria-live="polite" className="flex items-center gap-2 text-xs">
        {state.kind === "receiving" ? (
          <progress
            aria-label="Export progress"
            value={Math.min(state.received, state.total)}
            max={Math.max(state.total, 1)}
            className="h-1.5 w-28 accent-indigo-400"
          />
        ) : null}
        {text === "" ? null : (
          <span
            role={state.kind === "failed" ? "alert" : "status"}
            className={state.kind === "failed" ? "text-red-300" : "text-slate-400"}
          >
            {text}
          </span>
        )}
      </div>
      <button
        type="button"
        disabled={busy}
        onClick={() => void exportList()}
        className="flex items-center gap-2 rounded-lg bg-white/[0.06] px-3 py-2 text-sm text-slate-200 hover:bg-white/10 disabled:opacity-50"
      >
        <Download size={16} aria-hidden="true" />
        Export CSV
      </button>
    </div>
  );
}
