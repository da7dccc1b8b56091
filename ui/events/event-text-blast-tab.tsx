/** A blast to one event's guests, sent at once, and the event's blast history. */
import { mutationOptions, queryOptions, skipToken, useMutation, useQuery } from "@tanstack/react-query";
import { Send } from "lucide-react";
import { useState } from "react";
import { textBlastsApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { errorMessageOf } from "../frame/error-message";
import { formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { Panel } from "../frame/panel";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

type TextBlast = Awaited<ReturnType<typeof textBlastsApi.getEventBlasts>>[number];

/** What one SMS may carry split into parts; the backend refuses longer texts. */
const MESSAGE_LIMIT = 1600;
/** The tab writes to the whole guest list. */
const AUDIENCE = "all";

const eventBlastsKey = keyFamily<[OptionalId]>("event-text-blasts");
const eventRecipientCountKey = keyFamily<[OptionalId, string]>("event-recipient-count");

export const eventBlastsQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: eventBlastsKey.of(eventId),
    queryFn: hasId(eventId) ? () => textBlastsApi.getEventBlasts(eventId) : skipToken,
    staleTime: 30 * SECOND_MS,
  });

export const eventRecipientCountQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: eventRecipientCountKey.of(eventId, AUDIENCE),
    queryFn: hasId(eventId) ? () => textBlastsApi.getEventRecipientCount(eventId, AUDIENCE) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

const sendEventBlastMutation = mutationOptions({
  mutationFn: ({ eventId, message }: { eventId: BackendId; message: string }) =>
    textBlastsApi.sendEventBlast(eventId, message, AUDIENCE),
  onSuccess: (_answer, { eventId }) => invalidateQueries(eventBlastsKey.of(eventId)),
});

/** The message on one line: its line breaks read as spaces. */
export function flowingText(message: string): string {
  return message.replace(/\s*[\r\n]+\s*/g, " ");
}

function BlastRow({ blast }: { blast: TextBlast }) {
  const failed = blast.failedCount ?? 0;
  return (
    <li className="flex flex-col gap-1 px-4 py-3">
      <p className="break-words text-sm text-white">{flowingText(blast.message ?? "")}</p>
      <div className="flex items-center justify-between text-xs">
        <span className="flex gap-3">
          <span className="text-quiet">{blast.recipientCount ?? 0} sent</span>
          {blast.deliveredCount != null && (
            <span className="text-emerald-400/80">{blast.deliveredCount} delivered</span>
          )}
          {failed > 0 && <span className="text-red-400/80">{failed} failed</span>}
        </span>
        <span className="text-quiet">{blast.createdAt != null && formatRelativeTime(blast.createdAt)}</span>
      </div>
    </li>
  );
}

export function EventTextBlastTab({ eventId }: { eventId: BackendId }) {
  const [message, setMessage] = useState("");
  const [failure, setFailure] = useState("");
  const { data: counted } = useQuery(eventRecipientCountQuery(eventId));
  const { data, isPending } = useQuery(eventBlastsQuery(eventId));
  const sending = useMutation(sendEventBlastMutation);
  const blasts = Array.isArray(data) ? data : [];
  const trimmed = message.trim();

  const send = () => {
    if (trimmed === "" || sending.isPending) return;
    setFailure("");
    sending.mutate(
      { eventId, message: trimmed },
      {
        onSuccess: () => setMessage(""),
        onError: (reason) => {
          console.error("Send failed:", reason);
          const why = errorMessageOf(reason);
          setFailure(why === "" ? "The blast could not be sent; try again." : `Not sent: ${why}`);
        },
      },
    );
  };

  return (
    <div className="flex flex-col gap-6 p-6">
      <h1 className="text-xl font-semibold text-white">Event Text Blast</h1>
      <Panel as="section" aria-label="Compose" className="flex flex-col gap-3 p-5">
        <textarea
          rows={4}
          aria-label="Message"
          placeholder="Type your message..."
          maxLength={MESSAGE_LIMIT}
          value={message}
          onChange={(change) => setMessage(change.target.value)}
          className="resize-none rounded-lg border border-white/10 bg-white/[0.03] p-3 text-sm text-white placeholder:text-quiet focus:border-white/25 focus:outline-none"
        />
        <div className="flex items-center justify-between">
          <span className="text-xs text-quiet">
            {message.length}/{MESSAGE_LIMIT} · {counted?.count ?? 0} recipients
          </span>
          <button
            type="button"
            disabled={trimmed === "" || sending.isPending}
            onClick={send}
            className="flex items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500 disabled:opacity-40"
          >
            <Send size={15} aria-hidden="true" />
            {sending.isPending ? "Sending..." : "Send"}
          </button>
        </div>
        {failure !== "" && (
          <p role="alert" className="text-sm text-red-400">
            {failure}
          </p>
        )}
      </Panel>
      <Panel as="section" aria-labelledby="event-blast-history-title">
        <h2 id="event-blast-history-title" className="px-4 pt-4 text-base font-semibold text-white">
          History
        </h2>
        {isPending ? (
          <LoadingBlock />
        ) : blasts.length === 0 ? (
          <MessageBlock message="No blasts sent" />
        ) : (
          <ul className="divide-y divide-white/5">
            {blasts.map((blast, index) => (
              <BlastRow key={blast.id ?? `blast-${index}`} blast={blast} />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
