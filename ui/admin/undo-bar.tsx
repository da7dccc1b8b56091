/**
 * Deleting from the console asks first, then offers an undo for a few seconds; a failed delete or
 * undo says so. The undo calls the restore endpoint, as deletions are soft on the backend.
 */
import { useEffect, useState } from "react";
import { errorMessageOf } from "../frame/error-message";
import { Modal } from "../frame/modal";

/** Long enough to read the notice and reach the button, short enough not to linger. */
export const UNDO_WINDOW_MS = 6_000;

export interface PendingDelete {
  /** What is deleted, for the question and the notice: "the event “Night market”". */
  what: string;
  remove: () => Promise<unknown>;
  restore: () => Promise<unknown>;
}

type Notice = { kind: "undo"; what: string; restore: () => Promise<unknown> } | { kind: "failed"; text: string };

export function useDeleteWithUndo() {
  const [asking, setAsking] = useState<PendingDelete | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);

  useEffect(() => {
    if (notice?.kind !== "undo") return;
    const timer = setTimeout(() => setNotice(null), UNDO_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  async function confirm() {
    if (asking === null) return;
    const pending = asking;
    setAsking(null);
    try {
      await pending.remove();
      setNotice({ kind: "undo", what: pending.what, restore: pending.restore });
    } catch (failure) {
      setNotice({ kind: "failed", text: `Could not delete ${pending.what}: ${errorMessageOf(failure)}` });
    }
  }

  async function undo(restore: () => Promise<unknown>, what: string) {
    setNotice(null);
    try {
      await restore();
    } catch (failure) {
      setNotice({ kind: "failed", text: `Could not restore ${what}: ${errorMessageOf(failure)}` });
    }
  }

  const ui = (
    <>
      {asking !== null && (
        <Modal label="Confirm deletion" onClose={() => setAsking(null)} panelClassName="w-96">
          <div className="space-y-4 p-5">
            <p className="text-sm text-white">Delete {asking.what}?</p>
            <p className="text-xs text-quiet">It disappears for everybody at once; an administrator can restore it.</p>
            <div className="flex justify-end gap-2">
              <button
                type="button"
                onClick={() => setAsking(null)}
                className="rounded-lg px-3 py-1.5 text-sm text-slate-300 hover:bg-white/5"
              >
                Cancel
              </button>
              <button
                type="button"
                onClick={() => void confirm()}
                className="rounded-lg bg-red-700 px-3 py-1.5 text-sm text-white hover:bg-red-600"
              >
                Delete
              </button>
            </div>
          </div>
        </Modal>
      )}
      {notice !== null && (
        <div
          role={notice.kind === "failed" ? "alert" : "status"}
          className="fixed bottom-6 left-1/2 z-40 flex -translate-x-1/2 items-center gap-3 rounded-lg border border-white/10 bg-neutral-900 px-4 py-2 text-sm text-white shadow-lg"
        >
          {notice.kind === "undo" ? (
            <>
              <span>Deleted {notice.what}</span>
              <button
                type="button"
                onClick={() => void undo(notice.restore, notice.what)}
                className="font-semibold text-blue-400 hover:text-blue-300"
              >
                Undo
              </button>
            </>
          ) : (
            <>
              <span>{notice.text}</span>
              <button type="button" onClick={() => setNotice(null)} className="text-quiet hover:text-white">
                Dismiss
              </button>
            </>
          )}
        </div>
      )}
    </>
  );
  return { ask: setAsking, ui, report: (text: string) => setNotice({ kind: "failed", text }) };
}
