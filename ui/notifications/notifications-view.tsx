/**
 * Notifications: the first page of the user's notifications, newest first as the backend answers,
 * the unread count, and marking one (by clicking an unread row) or all as read. Nothing changes on
 * screen before the backend answers a mark; then the list and the count reload.
 */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Bell, CheckCheck } from "lucide-react";
import { createElement } from "react";
import type { AppNotification } from "../backend/index";
import { formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { Spinner } from "../frame/spinner";
import { unreadCountQuery } from "../frame/unread-count-query";
import { iconForType } from "./notification-icons";
import { FIRST_PAGE, markAllReadMutation, markReadMutation, notificationsQuery } from "./notification-queries";

function NotificationRow({ item, onOpen }: { item: AppNotification; onOpen: () => void }) {
  const unread = item.read !== true;
  return (
    <button
      type="button"
      onClick={onOpen}
      className={`flex w-full cursor-pointer items-start gap-3 px-4 py-3 text-left hover:bg-white/5 ${unread ? "bg-blue-500/[0.06]" : ""}`}
    >
      <span
        className={`flex size-8 shrink-0 items-center justify-center rounded-full ${unread ? "bg-blue-500/15 text-blue-400" : "bg-white/10 text-quiet"}`}
      >
        {createElement(iconForType(item.type), { size: 16, "aria-hidden": true })}
      </span>
      <span className="min-w-0 flex-1">
        <span className={`block text-sm ${unread ? "font-medium text-white" : "text-slate-300"}`}>{item.title}</span>
        {item.body && <span className="block text-xs text-slate-300">{item.body}</span>}
        {item.createdAt !== undefined && item.createdAt !== null && (
          <span className="mt-0.5 block text-[11px] text-quiet">{formatRelativeTime(item.createdAt)}</span>
        )}
      </span>
      {unread && <span aria-hidden="true" className="mt-1.5 size-2 shrink-0 rounded-full bg-blue-500" />}
      {unread && <span className="sr-only">Unread</span>}
    </button>
  );
}

export function NotificationsView() {
  const list = useQuery(notificationsQuery(FIRST_PAGE));
  const { data: count = 0 } = useQuery(unreadCountQuery);
  const markOne = useMutation(markReadMutation);
  const markAll = useMutation(markAllReadMutation);
  const items = list.data ?? [];

  return (
    <div className="mx-auto max-w-2xl space-y-6 p-6">
      <div className="flex items-center gap-3">
        <h1 className="text-2xl font-semibold text-white">Notifications</h1>
        {count > 0 && (
          <span className="rounded-full bg-blue-500/15 px-2 py-0.5 text-xs font-medium text-blue-300">{count}</span>
        )}
        {count > 0 && (
          <button
            type="button"
            onClick={() => markAll.mutate()}
            className="ml-auto flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm text-quiet hover:bg-white/5 hover:text-white"
          >
            <CheckCheck size={16} aria-hidden="true" />
            Mark all read
          </button>
        )}
      </div>
      <Panel>
        {list.isPending ? (
          <div className="flex h-48 items-center justify-center text-quiet" role="status" aria-label="Loading">
            <Spinner size={24} />
          </div>
        ) : items.length === 0 ? (
          <div className="flex h-48 flex-col items-center justify-center gap-2 text-sm text-faint">
            <Bell size={24} strokeWidth={1.25} aria-hidden="true" />
            No notifications
          </div>
        ) : (
          <ul aria-label="Notifications" className="divide-y divide-white/5">
            {items.map((item, index) => (
              <li key={item.id ?? `notification-${index}`}>
                <NotificationRow
                  item={item}
                  onOpen={() => {
                    if (item.read !== true && item.id !== undefined) markOne.mutate(item.id);
                  }}
                />
              </li>
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
