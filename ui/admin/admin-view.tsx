/**
 * The administration console: platform figures and activity, and the users, events and posts
 * lists. The view checks no role: the backend refuses anybody but an administrator, and a refused
 * load shows like any failed one.
 */
import { useQuery } from "@tanstack/react-query";
import { Activity, Calendar, FileText, Shield, Users } from "lucide-react";
import { useState } from "react";
import type { LucideIcon } from "lucide-react";
import { AdminEventsTab } from "./admin-events-tab";
import { AdminOverview } from "./admin-overview";
import { AdminPostsTab } from "./admin-posts-tab";
import { adminStatsQuery } from "./admin-queries";
import { AdminUsersTab } from "./admin-users-tab";
import { useDeleteWithUndo } from "./undo-bar";

type Tab = "overview" | "users" | "events" | "posts";

const TABS: readonly { id: Tab; label: string; icon: LucideIcon }[] = [
  { id: "overview", label: "Overview", icon: Activity },
  { id: "users", label: "Users", icon: Users },
  { id: "events", label: "Events", icon: Calendar },
  { id: "posts", label: "Posts", icon: FileText },
];

export function AdminView() {
  const [tab, setTab] = useState<Tab>("overview");
  // The overview's figures load whichever tab is chosen.
  const stats = useQuery(adminStatsQuery);
  const deletion = useDeleteWithUndo();
  const actions = { onDelete: deletion.ask, onFailure: deletion.report };
  return (
    <div className="mx-auto max-w-6xl space-y-5 p-6">
      <h1 className="flex items-center gap-2 text-xl font-semibold text-white">
        <Shield size={20} className="text-blue-400" aria-hidden="true" />
        Admin Panel
      </h1>
      <div role="tablist" aria-label="Admin sections" className="inline-flex gap-1 rounded-lg bg-white/5 p-1">
        {TABS.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            onClick={() => setTab(id)}
            className={`flex items-center gap-1.5 rounded-md px-3 py-1.5 text-sm ${
              tab === id ? "bg-white/10 text-white" : "text-quiet hover:text-slate-200"
            }`}
          >
            <Icon size={14} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TABS.find((t) => t.id === tab)?.label}>
        {tab === "overview" && <AdminOverview stats={stats.data} loading={stats.isPending} />}
        {tab === "users" && <AdminUsersTab onFailure={deletion.report} />}
        {tab === "events" && <AdminEventsTab {...actions} />}
        {tab === "posts" && <AdminPostsTab {...actions} />}
      </div>
      {deletion.ui}
    </div>
  );
}
