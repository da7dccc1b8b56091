import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

export interface FollowUser {
  id?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  avatarUrl?: string | null;
}

export interface FollowVenue {
  id?: BackendId;
  name?: string | null;
  logoUrl?: string | null;
}

export interface Followers {
  totalFollowers?: number | null;
  userFollowers?: FollowUser[] | null;
}

export interface Following {
  totalFollowing?: number | null;
  followingUsers?: FollowUser[] | null;
  followingVenues?: FollowVenue[] | null;
}

export const followApi = {
  getFollowers: (userId: BackendId) => apiClient.get<Followers>(apiPath`/api/users/${userId}/followers`),
  getFollowing: (userId: BackendId) => apiClient.get<Following>(apiPath`/api/users/${userId}/following`),
  follow: (userId: BackendId) => apiClient.post(apiPath`/api/users/${userId}/follow`),
  unfollow: (userId: BackendId) => apiClient.del(apiPath`/api/users/${userId}/follow`),
} as const;
