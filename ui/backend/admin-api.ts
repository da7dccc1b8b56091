import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, MediaLink } from "./backend-records";

/** Every console list is a page of this size. */
export const ADMIN_PAGE_SIZE = 20;

type Count = number | null | undefined;

export interface PlatformStats {
  users?: { total?: Count; active?: Count; blocked?: Count; verified?: Count; newThisWeek?: Count } | null;
  events?: { total?: Count; published?: Count; draft?: Count } | null;
  posts?: { total?: Count } | null;
  rsvps?: { total?: Count } | null;
}

export interface ActivityEntry {
  id?: BackendId;
  type?: string | null;
  title?: string | null;
  subtitle?: string | null;
  createdAt?: string | number | null;
}

export interface AdminUser {
  id?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  phoneNumber?: string | null;
  avatarUrl?: string | null;
  role?: string | null;
  status?: string | null;
  isVerified?: boolean | null;
  createdAt?: string | number | null;
}

type PersonName = { firstName?: string | null; lastName?: string | null; userName?: string | null } | null;

export interface AdminEvent {
  id?: BackendId;
  name?: string | null;
  status?: string | null;
  /** "pending" while an event out of draft awaits review, then "approved" or "rejected"; "none" for drafts. */
  reviewState?: string | null;
  /** The decision taken before: "rejected" on a pending event means its owner put it forward again. */
  reviewDecision?: string | null;
  createdAt?: string | number | null;
  owner?: PersonName;
}

export interface AdminPost {
  id?: BackendId;
  text?: string | null;
  media?: MediaLink[] | null;
  likeCount?: number | null;
  commentCount?: number | null;
  createdAt?: string | number | null;
  author?: PersonName;
}

export type UserStatus = "active" | "blocked";

function getUsers(page = 1, search?: string) {
  const path = apiPath`/api/admin/users?page=${page}&limit=${ADMIN_PAGE_SIZE}`;
  return apiClient.get<{ users?: AdminUser[] | null; total?: number | null }>(
    search ? path + apiPath`&search=${search}` : path,
  );
}

const deleteEvent = (eventId: BackendId) => apiClient.del(apiPath`/api/admin/events/${eventId}`);
const deletePost = (postId: BackendId) => apiClient.del(apiPath`/api/admin/posts/${postId}`);

/** The administration console: platform figures, activity and moderation. */
export const adminApi = {
  getStats: () => apiClient.get<PlatformStats>("/api/admin/stats"),
  getActivity: (limit = ADMIN_PAGE_SIZE) => apiClient.get<ActivityEntry[]>(apiPath`/api/admin/activity?limit=${limit}`),
  getUsers,
  getEvents: (page = 1) =>
    apiClient.get<{ events?: AdminEvent[] | null }>(apiPath`/api/admin/events?page=${page}&limit=${ADMIN_PAGE_SIZE}`),
  getPosts: (page = 1) =>
    apiClient.get<{ posts?: AdminPost[] | null }>(apiPath`/api/admin/posts?page=${page}&limit=${ADMIN_PAGE_SIZE}`),
  updateUserStatus: (userId: BackendId, status: UserStatus) =>
    apiClient.patch(apiPath`/api/admin/users/${userId}/status`, { status }),
  updateUserVerified: (userId: BackendId, verified: boolean) =>
    apiClient.patch(apiPath`/api/admin/users/${userId}/verified`, { verified }),
  deleteAdminEvent: deleteEvent,
  deleteAdminPost: deletePost,
  deleteEvent,
  deletePost,
  deleteUser: (userId: BackendId) => apiClient.del(apiPath`/api/admin/users/${userId}`),
  approveEvent: (eventId: BackendId) => apiClient.patch(apiPath`/api/admin/events/${eventId}/approve`),
  rejectEvent: (eventId: BackendId) => apiClient.patch(apiPath`/api/admin/events/${eventId}/reject`),
  /** Deletions are soft: within the restore period these bring the event or post back. */
  restoreEvent: (eventId: BackendId) => apiClient.patch(apiPath`/api/admin/events/${eventId}/restore`),
  restorePost: (postId: BackendId) => apiClient.patch(apiPath`/api/admin/posts/${postId}/restore`),
} as const;
