import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, FieldRecord, MediaLink, UserRecord } from "./backend-records";

/** Posts shown on a profile grid. */
export const USER_POSTS_PAGE_SIZE = 20;

export interface UserPost {
  id?: BackendId;
  text?: string | null;
  imageUrl?: string | null;
  media?: Array<MediaLink & { thumbnailUrl?: string | null }> | null;
}

export interface UserPostsPage {
  items?: UserPost[] | null;
}

export function getUserPosts(userId: BackendId, page = 1): Promise<UserPostsPage> {
  return apiClient.get(apiPath`/api/users/${userId}/posts?page=${page}&limit=${USER_POSTS_PAGE_SIZE}`);
}

/** The signed-in user's own profile. */
export const profileApi = {
  getProfile: () => apiClient.get<UserRecord>("/api/auth/me"),
  updateProfile: (fields: FieldRecord) => apiClient.patch<UserRecord>("/api/auth/me", fields),
  getUserPosts,
} as const;
