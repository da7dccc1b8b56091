/** One event at a venue: its name, its date and its RSVPs. */
import { Calendar } from "lucide-react";
import type { EventSummary } from "../backend/index";
import { formatLongDate } from "../frame/format";

export function VenueEventRow({ event }: { event: EventSummary }) {
  return (
    <li className="flex items-center gap-3 px-4 py-3">
      <Calendar size={16} aria-hidden="true" className="shrink-0 text-quiet" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-white">{event.name ?? ""}</p>
        <p className="text-xs text-quiet">{event.startDate != null ? formatLongDate(event.startDate) : ""}</p>
      </div>
      <p className="text-sm text-body tabular-nums">{`${event.attendeeCount ?? 0} RSVPs`}</p>
    </li>
  );
}
