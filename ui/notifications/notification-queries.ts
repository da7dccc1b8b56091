/** What the notifications view loads through `appQueryCache`, and its two marks. */
import { mutationOptions, queryOptions } from "@tanstack/react-query";
import { notificationsApi } from "../backend/index";
import type { AppNotification, BackendId } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";
import { unreadCountKey } from "../frame/unread-count-query";

const notificationsKey = keyFamily<[number]>("notifications");

/** The view shows the first page only. */
export const FIRST_PAGE = 1;

export const notificationsQuery = (page: number) =>
  queryOptions({
    queryKey: notificationsKey.of(page),
    queryFn: async (): Promise<AppNotification[]> => (await notificationsApi.getNotifications(page)).items ?? [],
    staleTime: 15 * SECOND_MS,
  });

const reloadNotifications = () =>
  Promise.all([invalidateQueries(notificationsKey.all), invalidateQueries(unreadCountKey.all)]);

export const markReadMutation = mutationOptions({
  mutationFn: (notificationId: BackendId) => notificationsApi.markRead(notificationId),
  onSuccess: reloadNotifications,
});

export const markAllReadMutation = mutationOptions({
  mutationFn: () => notificationsApi.markAllRead(),
  onSuccess: reloadNotifications,
});
