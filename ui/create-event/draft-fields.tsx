/** The form fields of the wizard's first three steps. */
import type { ReactNode } from "react";
import type { VenueSummary } from "../backend/index";
import { capacityOf, dollarsToCents, endsBeforeStart } from "./event-draft";
import type { EventDraft } from "./event-draft";

export interface StepProps {
  draft: EventDraft;
  change: (fields: Partial<EventDraft>) => void;
}

const INPUT =
  "w-full rounded-lg border border-white/10 bg-white/[0.03] px-3 py-2 text-sm text-white placeholder:text-quiet focus:border-white/25 focus:outline-none";

function Field({ label, id, children }: { label: string; id: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={id} className="text-sm text-quiet">
        {label}
      </label>
      {children}
    </div>
  );
}

export function BasicInfoStep({ draft, change }: StepProps) {
  return (
    <>
      <Field label="Event Name *" id="event-name">
        <input
          id="event-name"
          className={INPUT}
          placeholder="My Event"
          value={draft.name}
          onChange={(e) => change({ name: e.target.value })}
        />
      </Field>
      <Field label="Description" id="event-description">
        <textarea
          id="event-description"
          rows={4}
          className={INPUT}
          placeholder="Tell people about your event..."
          value={draft.description}
          onChange={(e) => change({ description: e.target.value })}
        />
      </Field>
      <Field label="Event Type" id="event-type">
        <input
          id="event-type"
          className={INPUT}
          placeholder="Party, Concert, Networking..."
          value={draft.eventType}
          onChange={(e) => change({ eventType: e.target.value })}
        />
      </Field>
    </>
  );
}

export function DateTimeStep({ draft, change }: StepProps) {
  const endTooEarly = endsBeforeStart(draft);
  return (
    <>
      <Field label="Start Date & Time *" id="event-start">
        <input
          id="event-start"
          type="datetime-local"
          className={INPUT}
          value={draft.startDate}
          onChange={(e) => change({ startDate: e.target.value })}
        />
      </Field>
      <Field label="End Date & Time" id="event-end">
        <input
          id="event-end"
          type="datetime-local"
          className={INPUT}
          aria-invalid={endTooEarly}
          aria-describedby={endTooEarly ? "event-end-error" : undefined}
          value={draft.endDate}
          onChange={(e) => change({ endDate: e.target.value })}
        />
      </Field>
      {endTooEarly ? (
        <p id="event-end-error" role="alert" className="text-sm text-red-400">
          The end must not be before the start.
        </p>
      ) : null}
    </>
  );
}

/** The door cover box shows what was typed while it has focus and the stored amount otherwise. */
export function DetailsStep({
  draft,
  change,
  venues,
  doorCoverText,
  setDoorCoverText,
}: StepProps & { venues: VenueSummary[]; doorCoverText: string; setDoorCoverText: (text: string) => void }) {
  return (
    <>
      <Field label="Location" id="event-location">
        <input
          id="event-location"
          className={INPUT}
          placeholder="Address or venue name"
          value={draft.location}
          onChange={(e) => change({ location: e.target.value })}
        />
      </Field>
      {venues.length > 0 ? (
        <Field label="Venue" id="event-venue">
          <select
            id="event-venue"
            className={INPUT}
            value={String(draft.venueId)}
            onChange={(e) => {
              const chosen = venues.find((venue) => String(venue.id) === e.target.value);
              change({ venueId: chosen?.id ?? 0 });
            }}
          >
            <option value="0">No venue</option>
            {venues.map((venue) => (
              <option key={String(venue.id)} value={String(venue.id)}>
                {venue.name ?? ""}
              </option>
            ))}
          </select>
        </Field>
      ) : null}
      <Field label="Max Capacity" id="event-capacity">
        <input
          id="event-capacity"
          type="number"
          min={0}
          className={INPUT}
          placeholder="0 = unlimited"
          value={draft.maxCapacity === 0 ? "" : String(draft.maxCapacity)}
          onChange={(e) => change({ maxCapacity: capacityOf(e.target.value) })}
        />
      </Field>
      <div className="flex gap-6">
        <label className="flex items-center gap-2 text-sm text-body">
          <input type="checkbox" checked={draft.isPublic} onChange={(e) => change({ isPublic: e.target.checked })} />
          Public Event
        </label>
        <label className="flex items-center gap-2 text-sm text-body">
          <input type="checkbox" checked={draft.isPaid} onChange={(e) => change({ isPaid: e.target.checked })} />
          Paid Event
        </label>
      </div>
      {draft.isPaid ? (
        <Field label="Door Cover ($)" id="event-door-cover">
          <input
            id="event-door-cover"
            type="number"
            min={0}
            step={0.01}
            className={INPUT}
            placeholder="0.00"
            value={doorCoverText}
            onChange={(e) => {
              setDoorCoverText(e.target.value);
              change({ doorCoverPriceCents: dollarsToCents(e.target.value) });
            }}
            onBlur={() =>
              setDoorCoverText(draft.doorCoverPriceCents === 0 ? "" : (draft.doorCoverPriceCents / 100).toFixed(2))
            }
          />
        </Field>
      ) : null}
    </>
  );
}
