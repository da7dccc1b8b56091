import { useQuery } from "@tanstack/react-query";
import { ChevronLeft, ChevronRight, LogOut } from "lucide-react";
import type { MouseEvent } from "react";
import { ProfileButton } from "./profile-button";
import { myEventsQuery, profileQuery } from "./queries";
import { entriesFor, headingBefore, isEntryActive, MY_EVENTS_ENTRY, NOTIFICATIONS_ENTRY } from "./sidebar-entries";
import type { NavEntry } from "./sidebar-entries";
import type { ViewId } from "./view-ids";
import { preloadView } from "./view-table";
import { unreadCountQuery } from "./unread-count-query";
import { startWindowDrag, toggleWindowMaximize } from "./window-commands";

export const SIDEBAR_WIDTH = 240;
export const SIDEBAR_COLLAPSED_WIDTH = 60;

export interface SidebarProps {
  activeView: ViewId;
  selectedEvent: string | number | null;
  collapsed?: boolean;
  onNavigate: (view: ViewId) => void;
  onSelectEvent: (eventId: string | number | null) => void;
  onLogOut?: () => void;
  onToggleCollapse?: () => void;
}

// The window's own buttons sit over the top-left corner on macOS; the header leaves them room there.
const isMac = () => typeof navigator !== "undefined" && (navigator.platform ?? "").includes("Mac");

/** Presses on the header strip move the window, except on its buttons; a double click maximises. */
function dragFromHeader(event: MouseEvent) {
  if (event.button !== 0 || event.detail > 1) return;
  if ((event.target as Element).closest("[data-no-drag]") !== null) return;
  startWindowDrag();
}

export function Sidebar(props: SidebarProps) {
  const { activeView, collapsed = false, onNavigate, onSelectEvent, onLogOut, onToggleCollapse } = props;
  const { data: myEvents } = useQuery(myEventsQuery);
  const { data: unread } = useQuery(unreadCountQuery);

  const { data: profile } = useQuery(profileQuery);
  const entries = entriesFor(profile?.role);

  function open(entry: NavEntry) {
    onNavigate(entry.id);
    // My Events keeps the selection, so going back to it returns to the same event.
    if (entry.id !== MY_EVENTS_ENTRY) onSelectEvent(null);
  }

  return (
    <nav
      aria-label="Sidebar"
      data-collapsed={collapsed}
      style={{ width: collapsed ? SIDEBAR_COLLAPSED_WIDTH : SIDEBAR_WIDTH }}
      className="relative flex h-full shrink-0 flex-col border-r border-white/10 bg-black transition-[width] duration-200"
    >
      <div
        data-drag-region
        onMouseDown={dragFromHeader}
        onDoubleClick={(event) => {
          if ((event.target as Element).closest("[data-no-drag]") === null) toggleWindowMaximize();
        }}
        className={`flex px-3 ${isMac() ? "pt-8 pb-3" : "py-4"} ${collapsed ? "justify-center" : ""}`}
      >
        <ProfileButton
          collapsed={collapsed}
          onOpen={() => {
            onNavigate("profile");
            onSelectEvent(null);
          }}
        />
      </div>

      <ul className="flex-1 overflow-x-hidden overflow-y-auto px-3 pb-3">
        {entries.map((entry, index) => {
          const heading = headingBefore(entries, index);
          const active = isEntryActive(entry.id, activeView);
          const Icon = entry.icon;
          return (
            <li key={entry.id}>
              {heading !== undefined &&
                (collapsed ? (
                  <div aria-hidden="true" className="h-3" />
                ) : (
                  <div className="px-2.5 pt-4 pb-1.5 text-[11px] font-semibold tracking-[0.12em] text-slate-400 uppercase">
                    {heading}
                  </div>
                ))}
              <button
                type="button"
                data-no-drag
                aria-current={active ? "page" : undefined}
                aria-label={collapsed ? entry.label : undefined}
                title={collapsed ? entry.label : undefined}
                onClick={() => open(entry)}
                // The pointer resting on an entry, or the focus reaching it, is time to fetch its view.
                onPointerEnter={() => preloadView(entry.id)}
                onFocus={() => preloadView(entry.id)}
                className={`mb-0.5 flex h-9 w-full items-center gap-2.5 rounded-lg px-2.5 text-sm transition-colors ${
                  collapsed ? "justify-center" : ""
                } ${active ? "bg-white/8 text-white" : "text-quiet hover:bg-white/4 hover:text-slate-200"}`}
              >
                <Icon size={15} strokeWidth={active ? 2 : 1.5} className="shrink-0" />
                {!collapsed && <span className="flex-1 truncate text-left">{entry.label}</span>}
                {!collapsed && entry.id === MY_EVENTS_ENTRY && myEvents !== undefined && (
                  <span
                    data-testid="event-count"
                    className="rounded-full bg-white/10 px-1.5 py-px text-[11px] text-slate-300"
                  >
                    {myEvents.length}
                  </span>
                )}
                {!collapsed && entry.id === NOTIFICATIONS_ENTRY && unread !== undefined && unread > 0 && (
                  <span
                    data-testid="unread-count"
                    aria-label={`${unread} unread`}
                    className="rounded-full bg-blue-500/20 px-1.5 py-px text-[11px] text-blue-200"
                  >
                    {unread}
                  </span>
                )}
              </button>
            </li>
          );
        })}
      </ul>

      {onLogOut !== undefined && (
        <div className="border-t border-white/10 p-3">
          <button
            type="button"
            data-no-drag
            onClick={onLogOut}
            aria-label={collapsed ? "Log out" : undefined}
            title={collapsed ? "Log out" : undefined}
            className={`flex h-9 w-full items-center gap-2.5 rounded-lg px-2.5 text-sm text-red-400 hover:bg-red-500/10 ${
              collapsed ? "justify-center" : ""
            }`}
          >
            <LogOut size={15} className="shrink-0" />
            {!collapsed && <span>Log out</span>}
          </button>
        </div>
      )}

      {onToggleCollapse !== undefined && (
        <button
          type="button"
          data-no-drag
          onClick={onToggleCollapse}
          title={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          aria-label={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          className="absolute top-1/2 -right-3 z-10 flex size-6 -translate-y-1/2 items-center justify-center rounded-full border border-white/15 bg-neutral-900 text-slate-400 hover:text-white"
        >
          {collapsed ? <ChevronRight size={14} /> : <ChevronLeft size={14} />}
        </button>
      )}
    </nav>
  );
}
