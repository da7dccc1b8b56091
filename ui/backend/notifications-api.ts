import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

export const NOTIFICATIONS_PAGE_SIZE = 20;

export interface AppNotification {
  id?: BackendId;
  type?: string | null;
  title?: string | null;
  body?: string | null;
  read?: boolean | null;
  createdAt?: string | number | null;
}

export const notificationsApi = {
  getNotifications: (page = 1) =>
    apiClient.get<{ items?: AppNotification[] | null }>(
      apiPath`/api/notifications?page=${page}&limit=${NOTIFICATIONS_PAGE_SIZE}`,
    ),
  getUnreadCount: () => apiClient.get<{ count?: number | null }>("/api/notifications/unread-count"),
  markRead: (notificationId: BackendId) => apiClient.patch(apiPath`/api/notifications/${notificationId}/read`),
  markAllRead: () => apiClient.post("/api/notifications/read-all"),
} as const;
