/** The dashboard's "My Events" panel: one row per event, each opening the event's workspace. */
import { Calendar, ChevronRight } from "lucide-react";
import type { BackendId, EventSummary } from "../backend/index";
import { Badge, statusBadgeColour } from "../frame/badges";
import { formatLongDate } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { Panel } from "../frame/panel";

function EventRow({ event, onOpen }: { event: EventSummary; onOpen: () => void }) {
  return (
    <button
      type="button"
      onClick={onOpen}
      className="flex w-full items-center gap-3 rounded-lg px-3 py-2.5 text-left transition-colors hover:bg-white/[0.04]"
    >
      {event.imageUrl ? (
        <img src={event.imageUrl} alt="" className="size-10 shrink-0 rounded-lg object-cover" />
      ) : (
        <div className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-white/[0.06] text-slate-400">
          <Calendar size={18} aria-hidden="true" />
        </div>
      )}
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium text-white">{event.name ?? ""}</div>
        <div className="text-xs text-slate-400">{event.startDate == null ? "" : formatLongDate(event.startDate)}</div>
      </div>
      <span className="text-xs whitespace-nowrap text-slate-400">{`${event.attendeeCount ?? 0} RSVPs`}</span>
      <Badge colour={statusBadgeColour(event.status)}>{event.status ?? ""}</Badge>
      <ChevronRight size={16} aria-hidden="true" className="shrink-0 text-slate-600" />
    </button>
  );
}

export interface DashboardEventsProps {
  events: readonly EventSummary[];
  loading: boolean;
  onOpen: (eventId: BackendId) => void;
}

export function DashboardEvents({ events, loading, onOpen }: DashboardEventsProps) {
  return (
    <Panel as="section" aria-labelledby="dashboard-events">
      <div className="flex items-center justify-between border-b border-white/10 px-4 py-3">
        <h2 id="dashboard-events" className="text-sm font-semibold text-white">
          My Events
        </h2>
        <span data-testid="dashboard-event-count" className="text-xs text-slate-400">{`${events.length} events`}</span>
      </div>
      <div className="p-1.5">
        {loading ? (
          <LoadingBlock />
        ) : events.length === 0 ? (
          <p className="px-3 py-6 text-center text-sm text-slate-400">No events yet</p>
        ) : (
          events.map((event, index) => (
            <EventRow
              key={event.id ?? `row-${index}`}
              event={event}
              onOpen={() => {
                if (event.id !== undefined && event.id !== null) onOpen(event.id);
              }}
            />
          ))
        )}
      </div>
    </Panel>
  );
}
