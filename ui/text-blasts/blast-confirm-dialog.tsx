/** Asks before a cross-event blast goes out: the text as typed, a sample preview and the audience. */
import { Modal } from "../frame/modal";
import { hasVariable, samplePreview } from "./template-variables";

export interface BlastConfirmDialogProps {
  message: string;
  recipients: number;
  sending: boolean;
  failure: string;
  onCancel: () => void;
  onSend: () => void;
}

export function AudienceLine({ recipients }: { recipients: number }) {
  return (
    <p className="text-xs text-quiet">
      Audience: <span className="text-body">All Contacts</span> · {recipients} recipients
    </p>
  );
}

export function BlastConfirmDialog({
  message,
  recipients,
  sending,
  failure,
  onCancel,
  onSend,
}: BlastConfirmDialogProps) {
  return (
    <Modal labelledBy="blast-confirm-title" onClose={onCancel} panelClassName="max-w-lg gap-4 p-6">
      <h2 id="blast-confirm-title" className="text-lg font-semibold text-white">
        Confirm Send
      </h2>
      <p className="text-sm text-body">This will send to {recipients} contacts.</p>
      <section aria-label="Message" className="rounded-lg border border-white/10 bg-white/[0.03] p-3">
        <h3 className="mb-1 text-xs font-medium text-quiet">Message</h3>
        <p className="whitespace-pre-wrap break-words text-sm text-white">{message}</p>
      </section>
      {hasVariable(message) && (
        <section aria-label="Preview (sample)" className="rounded-lg border border-white/10 bg-white/[0.03] p-3">
          <h3 className="mb-1 text-xs font-medium text-quiet">Preview (sample)</h3>
          <p className="whitespace-pre-wrap break-words text-sm text-white">{samplePreview(message)}</p>
        </section>
      )}
      <AudienceLine recipients={recipients} />
      {failure !== "" && (
        <p role="alert" className="text-sm text-red-400">
          {failure}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={onCancel}
          className="rounded-lg px-4 py-2 text-sm text-body hover:bg-white/[0.06]"
        >
          Cancel
        </button>
        <button
          type="button"
          disabled={sending}
          onClick={onSend}
          className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500 disabled:opacity-40"
        >
          {sending ? "Sending..." : `Send to ${recipients}`}
        </button>
      </div>
    </Modal>
  );
}
