/** The organiser's home: greeting, six headline figures, quick links and the event list. */
import { useQuery } from "@tanstack/react-query";
import { ArrowRight, Calendar, CircleCheck, Eye, Plus, TrendingUp, Users } from "lucide-react";
import { formatCompact, formatPercent } from "../frame/format";
import { LOADING_TEXT } from "../frame/metrics/metric";
import { figure } from "../frame/metrics/metric-series";
import { StatCard } from "../frame/metrics/stat-card";
import { palette } from "../frame/palette";
import { Panel } from "../frame/panel";
import { dashboardStatsQuery } from "../frame/queries";
import type { ViewContext } from "../frame/view-context";
import { DashboardEvents } from "./dashboard-events";
import { DashboardHeader } from "./dashboard-header";

const QUICK_LINKS = [
  { label: "Analytics", view: "analytics" },
  { label: "Revenue", view: "revenue" },
  { label: "Text Blast", view: "text-blasts" },
] as const;

export function DashboardView({ navigate, openEvent }: ViewContext) {
  const { data: stats, isPending } = useQuery(dashboardStatsQuery);
  const shown = (text: string) => (isPending ? LOADING_TEXT : text);
  const tiles = [
    { label: "Total Events", value: formatCompact(figure(stats?.totalEvents)), icon: Calendar, accent: palette.brand },
    {
      label: "Total RSVPs",
      value: formatCompact(figure(stats?.totalRSVPs)),
      icon: Users,
      accent: palette.series.emerald,
    },
    { label: "Total Views", value: formatCompact(figure(stats?.totalViews)), icon: Eye, accent: palette.series.amber },
    {
      label: "Check-Ins",
      value: formatCompact(figure(stats?.totalCheckIns)),
      icon: CircleCheck,
      accent: palette.series.purple,
    },
    {
      label: "Unique Visitors",
      value: formatCompact(figure(stats?.totalUniqueVisitors)),
      icon: TrendingUp,
      accent: palette.series.pink,
    },
    {
      label: "Engagement Rate",
      value: formatPercent(figure(stats?.engagementRate)),
      icon: TrendingUp,
      accent: palette.series.cyan,
    },
  ];

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6">
      <div className="flex items-start justify-between gap-4">
        <DashboardHeader />
        <button
          type="button"
          onClick={() => navigate("create-event")}
          className="flex shrink-0 items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white"
        >
          <Plus size={16} aria-hidden="true" />
          New event
        </button>
      </div>
      <div className="grid grid-cols-3 gap-3">
        {tiles.map((tile) => (
          <StatCard key={tile.label} {...tile} value={shown(tile.value)} />
        ))}
      </div>
      <div className="grid grid-cols-3 gap-3">
        {QUICK_LINKS.map((link) => (
          <Panel
            as="button"
            key={link.view}
            type="button"
            interactive
            onClick={() => navigate(link.view)}
            className="flex items-center justify-between px-4 py-3 text-sm font-medium text-white transition-colors hover:bg-white/[0.04]"
          >
            {link.label}
            <ArrowRight size={16} aria-hidden="true" className="text-slate-400" />
          </Panel>
        ))}
      </div>
      <DashboardEvents
        events={Array.isArray(stats?.events) ? stats.events : []}
        loading={isPending}
        onOpen={openEvent}
      />
    </div>
  );
}
