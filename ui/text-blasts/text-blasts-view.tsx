/** Blasts to every contact across the organiser's events: composer with variables, and the history. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { MessageSquare, Plus, Send } from "lucide-react";
import { useEffect, useState } from "react";
import { SECOND_MS } from "../frame/durations";
import { formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { LoadingBlock } from "../frame/loading-block";
import { BlastCounts } from "./blast-counts";
import type { TextBlast } from "./blast-counts";
import { AudienceLine, BlastConfirmDialog } from "./blast-confirm-dialog";
import { crossEventBlastsQuery, crossEventRecipientCountQuery, sendCrossEventBlastMutation } from "./blast-queries";
import { sendFailureText } from "./failure-text";
import { MESSAGE_LIMIT, TEMPLATE_VARIABLES, appendVariable } from "./template-variables";

/** How long "Sent!" stays after a blast goes out. */
const SENT_NOTICE_MS = 3 * SECOND_MS;

function HistoryEntry({ blast }: { blast: TextBlast }) {
  return (
    <li className="flex flex-col items-end gap-1">
      <p className="max-w-[85%] whitespace-pre-wrap break-words rounded-2xl rounded-br-sm bg-blue-600 px-4 py-2 text-sm text-white">
        {blast.message ?? ""}
      </p>
      <span className="flex items-center gap-2 text-xs text-quiet">
        <span className="rounded-full bg-white/[0.06] px-2 py-0.5 text-body">
          {blast.audienceFilter ?? "All Contacts"}
        </span>
        {blast.createdAt != null && formatRelativeTime(blast.createdAt)}
      </span>
      <BlastCounts blast={blast} />
    </li>
  );
}

function History() {
  const { data, isPending } = useQuery(crossEventBlastsQuery);
  const blasts = Array.isArray(data) ? data : [];
  return (
    <Panel as="section" aria-labelledby="blast-history-title" className="flex min-h-0 flex-1 flex-col p-5">
      <h2 id="blast-history-title" className="mb-4 text-base font-semibold text-white">
        Message History
      </h2>
      {isPending ? (
        <LoadingBlock />
      ) : blasts.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 text-sm text-faint">
          <MessageSquare size={32} aria-hidden="true" />
          No blasts sent yet
        </div>
      ) : (
        // Focusable so that the keyboard can scroll a long history too.
        <ul tabIndex={0} aria-label="Sent blasts" className="flex flex-col gap-5 overflow-y-auto">
          {blasts.map((blast, index) => (
            <HistoryEntry key={blast.id ?? `blast-${index}`} blast={blast} />
          ))}
        </ul>
      )}
    </Panel>
  );
}

export function TextBlastsView() {
  const [message, setMessage] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [sent, setSent] = useState(false);
  const [failure, setFailure] = useState("");
  const { data: counted } = useQuery(crossEventRecipientCountQuery);
  const sending = useMutation(sendCrossEventBlastMutation);
  const recipients = counted?.count ?? 0;
  const trimmed = message.trim();

  useEffect(() => {
    if (!sent) return;
    const timer = setTimeout(() => setSent(false), SENT_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [sent]);

  const send = () => {
    if (trimmed === "" || sending.isPending) return;
    setFailure("");
    sending.mutate(trimmed, {
      onSuccess: () => {
        setMessage("");
        setConfirming(false);
        setSent(true);
      },
      onError: (reason) => {
        console.error("Send failed:", reason);
        setFailure(sendFailureText(reason));
      },
    });
  };

  return (
    <div className="flex h-full min-h-0 flex-col gap-5 p-6">
      <header>
        <h1 className="text-2xl font-semibold text-white">Text Blasts</h1>
        <p className="text-sm text-quiet">Send SMS to {recipients.toLocaleString()} contacts across all events</p>
      </header>
      <div className="flex min-h-0 flex-1 gap-5">
        <Panel
          as="section"
          aria-labelledby="blast-compose-title"
          className="flex w-[380px] shrink-0 flex-col gap-3 self-start p-5"
        >
          <h2 id="blast-compose-title" className="text-base font-semibold text-white">
            Compose
          </h2>
          <div className="flex flex-wrap gap-2">
            {TEMPLATE_VARIABLES.map((variable) => (
              <button
                key={variable.text}
                type="button"
                onClick={() => setMessage((current) => appendVariable(current, variable))}
                className="flex items-center gap-1 rounded-full border border-white/10 bg-white/[0.03] px-2.5 py-1 text-xs text-body hover:bg-white/[0.08]"
              >
                <Plus size={12} aria-hidden="true" />
                {variable.label}
              </button>
            ))}
          </div>
          <textarea
            rows={6}
            aria-label="Message"
            placeholder="Type your message..."
            maxLength={MESSAGE_LIMIT}
            value={message}
            onChange={(change) => setMessage(change.target.value)}
            className="resize-none rounded-lg border border-white/10 bg-white/[0.03] p-3 text-sm text-white placeholder:text-quiet focus:border-white/25 focus:outline-none"
          />
          <div className="flex items-center justify-between">
            <span className="text-xs text-quiet">
              {message.length}/{MESSAGE_LIMIT}
            </span>
            <span className="flex items-center gap-3">
              {sent && <span className="text-sm text-emerald-400">Sent!</span>}
              <button
                type="button"
                disabled={trimmed === "" || recipients === 0}
                onClick={() => {
                  setFailure("");
                  setConfirming(true);
                }}
                className="flex items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500 disabled:opacity-40"
              >
                <Send size={15} aria-hidden="true" />
                Send
              </button>
            </span>
          </div>
          <AudienceLine recipients={recipients} />
        </Panel>
        <History />
      </div>
      {confirming && (
        <BlastConfirmDialog
          message={message}
          recipients={recipients}
          sending={sending.isPending}
          failure={failure}
          onCancel={() => setConfirming(false)}
          onSend={send}
        />
      )}
    </div>
  );
}
