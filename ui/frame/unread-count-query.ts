/** The unread notification count, shared by the sidebar's pill and the notifications view. */
import { queryOptions } from "@tanstack/react-query";
import { notificationsApi } from "../backend/index";
import { SECOND_MS } from "./durations";
import { keyFamily } from "./query-keys";

export const unreadCountKey = keyFamily("unread-count");

export const unreadCountQuery = queryOptions({
  queryKey: unreadCountKey.of(),
  queryFn: async (): Promise<number> => (await notificationsApi.getUnreadCount()).count ?? 0,
  staleTime: 10 * SECOND_MS,
});
