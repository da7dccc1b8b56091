/**
 * One event in My Events: its picture with the status (and a mark when review holds it back from
 * the public), then its name, dates, place and attendance.
 */
import { Calendar, MapPin, Users } from "lucide-react";
import type { EventSummary } from "../backend/index";
import { Badge, statusBadgeColour } from "../frame/badges";
import { formatCompact, formatShortDate } from "../frame/format";
import { Panel } from "../frame/panel";

const text = (value: string | null | undefined) => (typeof value === "string" && value !== "" ? value : undefined);

/** "Mar 30", or "Mar 30 – Apr 2" when the event has an end. */
function dateLine(event: EventSummary): string {
  const start = event.startDate == null ? "" : formatShortDate(event.startDate);
  if (event.endDate == null || event.endDate === "") return start;
  return `${start} \u2013 ${formatShortDate(event.endDate)}`;
}

function attendanceLine(event: EventSummary): string {
  const attendees = `${formatCompact(event.attendeeCount ?? 0)} attendees`;
  const capacity = event.maxCapacity ?? 0;
  return capacity > 0 ? `${attendees} / ${formatCompact(capacity)}` : attendees;
}

/** Why nobody but the organisers sees the event: rejected in review, or put forward again and awaiting a new one. */
function heldBackLabel(event: EventSummary): string | undefined {
  if (event.reviewDecision !== "rejected") return undefined;
  return event.reviewState === "pending" ? "in review again" : "rejected";
}

export function EventCard({ event, onSelect }: { event: EventSummary; onSelect: () => void }) {
  const picture = text(event.flyer?.url) ?? text(event.imageUrl);
  const heldBack = heldBackLabel(event);
  const location = text(event.location);
  return (
    <Panel
      as="button"
      type="button"
      interactive
      onClick={onSelect}
      className="group overflow-hidden text-left transition-colors"
    >
      <div className="relative h-36 w-full bg-white/[0.04]">
        {picture !== undefined ? (
          <>
            <img src={picture} alt="" className="absolute inset-0 size-full object-cover" />
            <div className="absolute inset-0 bg-gradient-to-t from-black/80 via-black/20 to-transparent" />
          </>
        ) : (
          <div className="flex h-full items-center justify-center text-slate-600">
            <Calendar size={40} aria-hidden="true" />
          </div>
        )}
        <div className="absolute top-2.5 right-2.5 flex gap-1.5">
          {heldBack !== undefined && <Badge colour={statusBadgeColour("rejected")}>{heldBack}</Badge>}
          <Badge colour={statusBadgeColour(event.status)}>{event.status ?? ""}</Badge>
        </div>
      </div>
      <div className="flex flex-col gap-1.5 p-4">
        <h3 className="truncate text-sm font-semibold text-white">{event.name ?? ""}</h3>
        <p className="flex items-center gap-2 text-xs text-slate-400">
          <Calendar size={13} aria-hidden="true" className="shrink-0" />
          {dateLine(event)}
        </p>
        {location !== undefined && (
          <p className="flex items-center gap-2 text-xs text-slate-400">
            <MapPin size={13} aria-hidden="true" className="shrink-0" />
            <span className="truncate">{location}</span>
          </p>
        )}
        <p className="flex items-center gap-2 text-xs text-slate-400">
          <Users size={13} aria-hidden="true" className="shrink-0" />
          {attendanceLine(event)}
        </p>
      </div>
    </Panel>
  );
}
