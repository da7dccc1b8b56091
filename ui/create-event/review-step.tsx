/** The summary of the draft before it is sent. */
import type { EventDraft } from "./event-draft";

const localDateTime = (local: string) => new Date(local).toLocaleString();

function Line({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex gap-2 text-sm">
      <dt className="text-quiet">{label}</dt>
      <dd className="text-white">{value}</dd>
    </div>
  );
}

export function ReviewStep({ draft }: { draft: EventDraft }) {
  return (
    <>
      <h2 className="text-lg font-semibold text-white">Review your event</h2>
      <dl className="flex flex-col gap-2">
        <Line label="Name:" value={draft.name === "" ? "—" : draft.name} />
        <Line label="Start:" value={draft.startDate === "" ? "—" : localDateTime(draft.startDate)} />
        {draft.endDate !== "" ? <Line label="End:" value={localDateTime(draft.endDate)} /> : null}
        {draft.location !== "" ? <Line label="Location:" value={draft.location} /> : null}
        <Line label="Public:" value={draft.isPublic ? "Yes" : "No"} />
        {draft.description !== "" ? <Line label="Description:" value={draft.description} /> : null}
      </dl>
    </>
  );
}
