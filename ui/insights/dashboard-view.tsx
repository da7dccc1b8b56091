/** The organiser's home: greeting, six headline figures, quick links and the event list. */
import { useQuery } from "@tanstack/react-query";
import { ArrowRight, Calendar, CircleCheck, Eye, TrendingUp, Users } from "lucide-react";
import { formatCompact, formatPercent } from "../frame/format";
import { dashboardStatsQuery } from "../frame/queries";
import type { ViewContext } from "../frame/view-table";
import { DashboardEvents } from "./dashboard-events";
import { DashboardHeader } from "./dashboard-header";
import { LOADING_TEXT } from "./metric";
import { figure } from "./metric-series";
import { StatCard } from "./stat-card";

const QUICK_LINKS = [
  { label: "Analytics", view: "analytics" },
  { label: "Revenue", view: "revenue" },
  { label: "Text Blast", view: "text-blasts" },
] as const;

export function DashboardView({ navigate, openEvent }: ViewContext) {
  const { data: stats, isPending } = useQuery(dashboardStatsQuery);
  const shown = (text: string) => (isPending ? LOADING_TEXT : text);
  const tiles = [
    { label: "Total Events", value: formatCompact(figure(stats?.totalEvents)), icon: Calendar, accent: "#3390ff" },
    { label: "Total RSVPs", value: formatCompact(figure(stats?.totalRSVPs)), icon: Users, accent: "#34d399" },
    { label: "Total Views", value: formatCompact(figure(stats?.totalViews)), icon: Eye, accent: "#fbbf24" },
    { label: "Check-Ins", value: formatCompact(figure(stats?.totalCheckIns)), icon: CircleCheck, accent: "#c084fc" },
    { label: "Unique Visitors", value: formatCompact(figure(stats?.totalUniqueVisitors)), icon: TrendingUp, accent: "#f472b6" },
    { label: "Engagement Rate", value: formatPercent(figure(stats?.engagementRate)), icon: TrendingUp, accent: "#22d3ee" },
  ];

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6">
      <DashboardHeader />
      <div className="grid grid-cols-3 gap-3">
        {tiles.map((tile) => (
          <StatCard key={tile.label} {...tile} value={shown(tile.value)} />
        ))}
      </div>
      <div className="grid grid-cols-3 gap-3">
        {QUICK_LINKS.map((link) => (
          <button
            key={link.view}
            type="button"
            onClick={() => navigate(link.view)}
            className="flex items-center justify-between rounded-xl border border-white/10 bg-white/[0.02] px-4 py-3 text-sm font-medium text-white transition-colors hover:border-white/20 hover:bg-white/[0.04]"
          >
            {link.label}
            <ArrowRight size={16} aria-hidden="true" className="text-slate-400" />
          </button>
        ))}
      </div>
      <DashboardEvents events={Array.isArray(stats?.events) ? stats.events : []} loading={isPending} onOpen={openEvent} />
    </div>
  );
}
