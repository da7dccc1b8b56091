/** An event's header, its four headline figures and its description. */
import { useQuery } from "@tanstack/react-query";
import { Calendar, CircleCheck, Eye, TrendingUp, Users } from "lucide-react";
import type { BackendId } from "../backend/index";
import { Badge, statusBadgeColour } from "../frame/badges";
import { formatCompact, formatLongDate, formatPercent } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { figure } from "../frame/metrics/metric-series";
import { StatCard } from "../frame/metrics/stat-card";
import { palette } from "../frame/palette";
import { Panel } from "../frame/panel";
import { marketingStatsQuery } from "../frame/queries";
import { eventQuery } from "./event-queries";

export function EventOverviewTab({ eventId }: { eventId: BackendId }) {
  const { data: event, isPending } = useQuery(eventQuery(eventId));
  const { data: stats } = useQuery(marketingStatsQuery(eventId));
  if (isPending) return <LoadingBlock />;
  if (event === undefined || event === null) return <MessageBlock message="Event not found" />;

  // Until the statistics arrive, or when they lack it, the event's attendees stand in for its RSVPs.
  const rsvps = typeof stats?.totalRSVPs === "number" ? stats.totalRSVPs : figure(event.attendeeCount);
  const tiles = [
    { label: "Views", value: formatCompact(figure(stats?.eventLinkViews)), icon: Eye },
    { label: "RSVPs", value: formatCompact(rsvps), icon: Users },
    { label: "Check-Ins", value: formatCompact(figure(stats?.totalCheckIns)), icon: CircleCheck },
    { label: "Conversion", value: formatPercent(figure(stats?.conversionRate)), icon: TrendingUp },
  ];
  const when = event.startDate == null ? "" : formatLongDate(event.startDate);
  const description = typeof event.description === "string" ? event.description : "";

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-center gap-4">
        {event.imageUrl ? (
          <img src={event.imageUrl} alt="" className="size-16 shrink-0 rounded-xl object-cover" />
        ) : (
          <div className="flex size-16 shrink-0 items-center justify-center rounded-xl bg-white/[0.06] text-slate-400">
            <Calendar size={26} aria-hidden="true" />
          </div>
        )}
        <div className="min-w-0">
          <h1 className="truncate text-2xl font-semibold text-white">{event.name ?? ""}</h1>
          <p className="text-sm text-slate-400">{event.location ? `${when} \u00b7 ${event.location}` : when}</p>
          <div className="mt-1.5">
            <Badge colour={statusBadgeColour(event.status)}>{event.status ?? ""}</Badge>
          </div>
        </div>
      </header>
      <div className="grid grid-cols-4 gap-3">
        {tiles.map((tile) => (
          <StatCard key={tile.label} {...tile} accent={palette.brand} />
        ))}
      </div>
      {description !== "" && (
        <Panel as="section" aria-labelledby="event-description" className="p-5">
          <h2 id="event-description" className="mb-2 text-sm font-semibold text-white">
            Description
          </h2>
          <p className="text-sm whitespace-pre-line text-slate-300">{description}</p>
        </Panel>
      )}
    </div>
  );
}
