/** The console's overview: four headline cards, four small tiles and the recent activity. */
import { useQuery } from "@tanstack/react-query";
import { Calendar, FileText, Users } from "lucide-react";
import { createElement } from "react";
import type { ActivityEntry, PlatformStats } from "../backend/index";
import { formatCompact, formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { ACTIVITY_SHOWN, adminActivityQuery } from "./admin-queries";

const count = (value: number | null | undefined) => value ?? 0;

function StatCard({ label, value, note }: { label: string; value: string; note?: string }) {
  return (
    <Panel className="p-4">
      <p className="text-xs text-quiet">{label}</p>
      <p className="mt-1 text-2xl font-semibold text-white">{value}</p>
      {note !== undefined && <p className="mt-1 text-xs text-quiet">{note}</p>}
    </Panel>
  );
}

function Tile({ value, label, colour }: { value: number; label: string; colour: string }) {
  return (
    <Panel className="p-3 text-center">
      <p className={`text-lg font-bold ${colour}`}>{value}</p>
      <p className="text-[11px] text-quiet">{label}</p>
    </Panel>
  );
}

const ACTIVITY_ICONS: Record<string, { icon: typeof Users; tone: string }> = {
  user_joined: { icon: Users, tone: "bg-blue-500/15 text-blue-400" },
  event_created: { icon: Calendar, tone: "bg-emerald-500/15 text-emerald-400" },
};
const OTHER_ACTIVITY = { icon: FileText, tone: "bg-amber-500/15 text-amber-400" };

function ActivityRow({ entry }: { entry: ActivityEntry }) {
  const { icon, tone } = ACTIVITY_ICONS[entry.type ?? ""] ?? OTHER_ACTIVITY;
  return (
    <li className="flex items-center gap-3 py-2">
      <span className={`flex size-8 shrink-0 items-center justify-center rounded-full ${tone}`}>
        {createElement(icon, { size: 15, "aria-hidden": true })}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm text-white">{entry.title}</span>
        <span className="block truncate text-xs text-quiet">{entry.subtitle}</span>
      </span>
      <span className="shrink-0 text-xs text-quiet">
        {entry.createdAt !== undefined && entry.createdAt !== null ? formatRelativeTime(entry.createdAt) : ""}
      </span>
    </li>
  );
}

export function AdminOverview({ stats, loading }: { stats: PlatformStats | undefined; loading: boolean }) {
  const { data: activity } = useQuery(adminActivityQuery);
  const big = (value: number | null | undefined) => (loading ? "..." : formatCompact(count(value)));
  const entries = (Array.isArray(activity) ? activity : []).slice(0, ACTIVITY_SHOWN);
  return (
    <div className="space-y-4">
      <div className="grid grid-cols-4 gap-3">
        <StatCard
          label="Total Users"
          value={big(stats?.users?.total)}
          note={`${count(stats?.users?.newThisWeek)} this week`}
        />
        <StatCard
          label="Total Events"
          value={big(stats?.events?.total)}
          note={`${count(stats?.events?.published)} published`}
        />
        <StatCard label="Total Posts" value={big(stats?.posts?.total)} />
        <StatCard label="Total RSVPs" value={big(stats?.rsvps?.total)} />
      </div>
      {stats !== undefined && (
        <div className="grid grid-cols-4 gap-3" data-testid="admin-tiles">
          <Tile value={count(stats.users?.active)} label="Active" colour="text-emerald-400" />
          <Tile value={count(stats.users?.verified)} label="Verified" colour="text-blue-400" />
          <Tile value={count(stats.users?.blocked)} label="Blocked" colour="text-red-400" />
          <Tile value={count(stats.events?.draft)} label="Draft Events" colour="text-amber-400" />
        </div>
      )}
      <Panel className="p-4">
        <h2 className="mb-2 text-sm font-semibold text-white">Recent Activity</h2>
        {entries.length === 0 ? (
          <p className="flex h-40 items-center justify-center text-sm text-quiet">No recent activity</p>
        ) : (
          <ul className="divide-y divide-white/5">
            {entries.map((entry) => (
              <ActivityRow key={`${entry.type ?? ""}:${String(entry.id)}`} entry={entry} />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
